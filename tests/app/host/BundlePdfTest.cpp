// The real bundle on a stored plenix of one web page frame whose loopback address serves a PDF of
// 200 KiB. The engine's PDF viewer shows the document in the frame, the page offers its original
// to the window's library, and the library keeps exactly the bytes the site served.

#include "BundleSession.h"
#include "StoredPlenix.h"

#include <QBuffer>
#include <QThread>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
#include <functional>
#include <fstream>

namespace {

using namespace plenix::testing;

constexpr qsizetype documentSize = 200 * 1024;
const QRgb pageColour = qRgb(0xff, 0, 0);

// One page with a large red block, padded after its end to exactly 200 KiB with a comment line,
// which a reader of the document passes over.
QByteArray redDocument()
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(pageColour));
    }
    if (bytes.size() + 2 < documentSize)
        bytes += "%" + QByteArray(documentSize - bytes.size() - 2, 'x') + "\n";
    return bytes;
}

// Serves the document at /report.pdf. The page's own fetch of it (not a navigation) can be held
// back, so that the engine's viewer shows the document before the library takes it over.
std::unique_ptr<ThreadedSite> pdfSite(const QByteArray& document, std::chrono::milliseconds holdFetch = {})
{
    return std::make_unique<ThreadedSite>(
        [&document, holdFetch](QTcpSocket* socket, const QByteArray& path, const QByteArray& request) {
        if (path != "/report.pdf")
            return LoopbackHttp::notFound(socket);
        if (!request.contains("Sec-Fetch-Dest: document"))
            QThread::msleep(static_cast<unsigned long>(holdFetch.count()));
        LoopbackHttp::respond(socket, "application/pdf", document);
    });
}

// The file under `root` that holds exactly `bytes`, if one does.
std::optional<fs::path> fileHolding(const fs::path& root, const QByteArray& bytes)
{
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (!entry->is_regular_file(error) || entry->file_size(error) != std::uintmax_t(bytes.size()))
            continue;
        std::ifstream file(entry->path(), std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (QByteArray::fromStdString(kept) == bytes)
            return entry->path();
    }
    return std::nullopt;
}

class BundlePdf : public BundleWindow {
protected:
    // Starts the bundle on a frame showing `address` and waits until the frame draws the red
    // page while `drawnBy` holds, saving what it shows as `name`.
    bool startOnDocument(QProcess& process, const std::string& address, const char* name,
        const std::function<bool()>& drawnBy)
    {
        plenix::host::testing::writeFramesShowing(m_root / "library", {address});
        start(process);
        if (!waitFor(process, [&] { return m_output.contains(" with 1 frames"); }))
            return false;
        const std::optional<QRect> area = shownArea(process);
        if (!area)
            return false;
        QImage screen;
        const bool drawn = waitFor(
            process,
            [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            const ColourArea page = colourArea(screen, *area, pageColour);
            return page.box.width() > 100 && page.box.height() > 100 && drawnBy();
            },
            std::chrono::seconds(30));
        screen.copy(*area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QLatin1String(name)));
        return drawn;
    }

    // The first line of the output that holds `text`.
    QString lineWith(const QString& text) const
    {
        const qsizetype at = m_output.indexOf(text);
        if (at < 0)
            return {};
        return m_output.mid(m_output.lastIndexOf('\n', at) + 1).section('\n', 0, 0);
    }
};

TEST_F(BundlePdf, APDFPageShowsInTheViewerAndIsOfferedToTheLibraryWithItsLength)
{
    const QByteArray document = redDocument();
    ASSERT_EQ(document.size(), documentSize);
    const auto site = pdfSite(document, std::chrono::seconds(6));
    QProcess process;
    // Drawn before any offer: the engine's own viewer shows the page, not the library's.
    ASSERT_TRUE(startOnDocument(process, site->url("/report.pdf"), "bundle-pdf-viewer", [&] {
        return !m_output.contains("\"kind\":\"candidate\"");
    })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("\"kind\":\"candidate\""); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    const QString line = lineWith("\"kind\":\"candidate\"");
    EXPECT_TRUE(line.contains("The page's PDF sends")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"bytes\":204800")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"mediaKind\":\"pdf\"")) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromStdString("\"url\":\"" + site->url("/report.pdf") + "\"")))
        << line.toStdString();
    EXPECT_FALSE(m_output.contains("The download of")) << "the page's own fetch never reaches the downloads";
    stop(process);
}

TEST_F(BundlePdf, TheLibraryThatAcceptsThePDFKeepsExactlyTheServedBytes)
{
    const QByteArray document = redDocument();
    const auto site = pdfSite(document);
    QProcess process;
    ASSERT_TRUE(startOnDocument(process, site->url("/report.pdf"), "bundle-pdf-kept", [] { return true; }))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The library takes the page's PDF at "); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("\"kind\":\"acquired\""); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    std::optional<fs::path> kept;
    EXPECT_TRUE(waitFor(
        process, [&] { return (kept = fileHolding(m_root / "library", document)).has_value(); },
        std::chrono::seconds(10)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("\"kind\":\"failed\"")) << m_output.toStdString();
    stop(process);
}

} // namespace
