#pragma once

// The page's report of a loaded PDF, for an engine that hands out no PDF bytes. When the main
// document of a page turns out to be a PDF (its content type, read once it has loaded), the page
// downloads the same address once more through its own profile into a private file that the
// downloads path leaves alone, and sends the document up the view's parents as an open file
// without a name (`plenixLoadedPDF(QString,int,quint32)`; the first parent that answers owns the
// descriptor). Nothing of a private page's PDF stays on disk. Documents of 4 GiB or more are not
// reported.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>

class QWebEngineDownloadRequest;
class QWebEnginePage;

namespace plenix::engine {

class EnginePageView;

class PDFReports final : public QObject {
public:
    // The page property that marks a download as this fetch; the downloads path skips the
    // download whose address it holds.
    static constexpr const char* fetchProperty = "plenixPDFFetch";
    static constexpr const char* pdfType = "application/pdf";

    PDFReports(EnginePageView* view, QWebEnginePage* page);
    // A fetch still running is cancelled and its folder removed: nothing of a page's PDF stays
    // on disk after the page.
    ~PDFReports() override;

private:
    void loaded(bool ok);
    void fetch(const QUrl& address);
    void take(QWebEngineDownloadRequest* request);
    void fetched(QWebEngineDownloadRequest* request, const QString& folder, std::uint64_t document);

    QPointer<EnginePageView> m_view;
    QPointer<QWebEnginePage> m_page;
    // Counts the page's loads: a fetch of an earlier document reports nothing.
    std::uint64_t m_document = 0;
    QUrl m_fetching;
    QPointer<QWebEngineDownloadRequest> m_request;
    QString m_folder;
};

} // namespace plenix::engine
