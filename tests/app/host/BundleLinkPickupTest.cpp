// The real bundle on a stored plenix of one web page frame whose loopback page shows a link. The
// user drags the link out of the page with the real pointer (XTest): while it is carried the link
// opens in a staging page of its own, and dropped on the board that very page becomes the new
// frame's, joined to its source, without loading the link again. A link that downloads a file
// stages nothing, and its drop is refused with the reason.

#include "BundleSession.h"
#include "StoredPlenix.h"
#include "support/XTestInput.h"

#include <atomic>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0, 0xff);
const QRgb linkColour = qRgb(0, 0xc0, 0);
const QRgb nextColour = qRgb(0xff, 0, 0);

// "/page" is blue with a green link block in its top left corner to `link`; "/next" is red and
// "/file" an attachment. Each request of the linked address is counted.
class LinkSite {
public:
    explicit LinkSite(QByteArray link)
    {
        m_site =
            std::make_unique<ThreadedSite>([this, link](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                if (path == "/page") {
                    LoopbackHttp::respond(socket, "text/html",
                        "<html><head><title>Links</title></head><body style='margin:0;height:100vh;background:#0000ff'>"
                        "<a href='"
                            + link
                            + "' style='position:absolute;left:0;top:0;width:160px;height:120px;display:block;"
                              "background:#00c000'></a></body></html>");
                    return;
                }
                if (path == link)
                    ++requests;
                if (path == "/next") {
                    LoopbackHttp::respond(socket, "text/html",
                        "<html><head><title>Next</title></head><body "
                        "style='margin:0;height:100vh;background:#ff0000'></body></html>");
                } else if (path == "/file") {
                    LoopbackHttp::respond(socket, "application/octet-stream", QByteArray(4096, 'x'), "200 OK",
                        "Content-Disposition: attachment; filename=\"report.bin\"\r\n");
                } else {
                    LoopbackHttp::notFound(socket);
                }
            });
    }
    std::string url(const char* path) const { return m_site->url(path); }
    std::atomic<int> requests {0};

private:
    std::unique_ptr<ThreadedSite> m_site;
};

class BundleLinkPickup : public BundleWindow {
protected:
    // Starts on the link page, then pulls the link out and lets go over the empty board to the
    // page's right, far enough to clear the page. Where it was let go, or none.
    std::optional<QPoint> dropLinkBesideThePage(QProcess& process, const LinkSite& site, const fs::path& library)
    {
        plenix::host::testing::writeFramesShowing(library, {site.url("/page")});
        const auto shown = startOnPageWithPiece(process, pageColour, linkColour);
        if (!shown)
            return std::nullopt;
        m_area = shown->area;
        m_pageBox = shown->page.box.united(shown->piece.box);
        const QPoint target(m_pageBox.right() + 450, m_pageBox.center().y());
        if (target.x() >= m_area.right() - 100 || !pullOutOfPage(process, shown->piece.box.center(), target))
            return std::nullopt;
        return target;
    }

    QRect m_area;
    QRect m_pageBox;
};

TEST_F(BundleLinkPickup, ADroppedLinkBecomesAFrameWithItsStagedPageJoinedToItsSource)
{
    LinkSite site("/next");
    const fs::path library = m_root / "library";
    QProcess process;
    const auto target = dropLinkBesideThePage(process, site, library);
    ASSERT_TRUE(target) << m_output.toStdString();

    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("with its staged page"); }, std::chrono::seconds(30)))
        << m_output.toStdString();
    // The staging page was laid out at the size the link preview gives a page in this window.
    EXPECT_TRUE(m_output.contains("A dragged link opens in a staging page of ")) << m_output.toStdString();
    EXPECT_EQ(storedFrames(library), 2);
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "1");
    EXPECT_EQ(storedText(library, "SELECT origin FROM frame_connectors"), plenix::library::testing::frame1);
    const std::string payload = storedText(library,
        "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)");
    EXPECT_NE(payload.find(site.url("/next")), std::string::npos) << payload;
    // Named by the staged page's title.
    EXPECT_NE(payload.find("\"Next\""), std::string::npos) << payload;

    QImage screen;
    ColourArea next;
    const bool drawn = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        next = colourArea(screen, m_area, nextColour);
        return next.box.width() > 300 && next.box.contains(*target) && !next.box.intersects(m_pageBox);
        },
        std::chrono::seconds(20));
    screen.copy(m_area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-link-pickup.png"));
    EXPECT_TRUE(drawn) << "its colour at " << next.box.x() << "," << next.box.y() << " " << next.box.width() << "x"
                       << next.box.height() << "\n"
                       << m_output.toStdString();
    // One load: the staging page's; the frame kept that page.
    EXPECT_EQ(site.requests.load(), 1);
    stop(process);
}

TEST_F(BundleLinkPickup, ALinkThatDownloadsAFileIsRefusedWithTheReason)
{
    LinkSite site("/file");
    const fs::path library = m_root / "library";
    QProcess process;
    const auto target = dropLinkBesideThePage(process, site, library);
    ASSERT_TRUE(target) << m_output.toStdString();

    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("library \"This link downloads a file.\""); },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    // The picture for a person to read the notice on, once it has come in.
    QElapsedTimer shown;
    shown.start();
    waitFor(process, [&] { return shown.elapsed() > 1500; });
    const QImage screen = application().primaryScreen()->grabWindow(0).toImage();
    screen.copy(m_area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-link-pickup-download.png"));
    EXPECT_GE(site.requests.load(), 1);
    EXPECT_EQ(storedFrames(library), 1);
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "0");
    stop(process);
}

} // namespace
