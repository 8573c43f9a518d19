#pragma once

// The engine's report of a loaded PDF, for an engine that hands out no PDF bytes. When the main
// document of a page turns out to be a PDF (its content type, read once it has loaded), the page
// downloads the same address once more through its own profile into a private file that the
// downloads path leaves alone, and the clip hears of the document with a reader of byte ranges
// over that file. The file has no name once open, so nothing of a private page's PDF stays on
// disk. Documents of 4 GiB or more are not reported.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>

class QWebEngineDownloadRequest;
class QWebEnginePage;

namespace plenix::host {

class ChromiumViewportClip;
class PlenixChromiumPage;

class PagePDFReport final : public QObject {
public:
    // The page property that marks a download as this fetch; the engine's downloads path skips
    // the download whose address it holds.
    static constexpr const char* fetchProperty = "plenixPDFFetch";
    static constexpr const char* pdfType = "application/pdf";

    // False when the page's view is not an engine view.
    static bool install(PlenixChromiumPage& adapter);

private:
    PagePDFReport(ChromiumViewportClip* clip, QWebEnginePage* page);

    void loaded(bool ok);
    void fetch(const QUrl& address);
    void take(QWebEngineDownloadRequest* request);
    void fetched(QWebEngineDownloadRequest* request, const QString& folder, std::uint64_t document);

    QPointer<ChromiumViewportClip> m_clip;
    QPointer<QWebEnginePage> m_page;
    // Counts the page's loads: a fetch of an earlier document reports nothing.
    std::uint64_t m_document = 0;
    QUrl m_fetching;
};

} // namespace plenix::host
