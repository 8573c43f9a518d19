// The real bundle on a stored plenix of one web page frame whose loopback page shows a link. The
// user drags the link out of the page with the real pointer (XTest) and lets go over the board:
// it is kept as a web frame of its own beside the page's frame, joined to it, saved in the
// library, and showing the linked page live.

#include "BundleSession.h"
#include "StoredPlenix.h"
#include "support/XTestInput.h"

#include <atomic>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0, 0xff);
const QRgb linkColour = qRgb(0, 0xc0, 0);
const QRgb nextColour = qRgb(0xff, 0, 0);

// A page on 127.0.0.1 with a green link block in its top left corner, and the red page it links to.
std::unique_ptr<ThreadedSite> linkSite(std::atomic<int>& nextRequests)
{
    return std::make_unique<ThreadedSite>(
        [&nextRequests](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/page") {
            LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Links</title></head><body style='margin:0;height:100vh;background:#0000ff'>"
                "<a href='/next' style='position:absolute;left:0;top:0;width:160px;height:120px;display:block;"
                "background:#00c000'></a></body></html>");
        } else if (path == "/next") {
            ++nextRequests;
            LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Next</title></head><body "
                "style='margin:0;height:100vh;background:#ff0000'></body></html>");
        } else {
            LoopbackHttp::notFound(socket);
        }
    });
}

TEST_F(BundleWindow, ALinkDraggedOutOfAPageOntoTheBoardIsKeptAsAConnectedFrameShowingItsPage)
{
    std::atomic<int> nextRequests {0};
    const auto site = linkSite(nextRequests);
    const fs::path library = m_root / "library";
    plenix::host::testing::writeFramesShowing(library, {site->url("/page")});
    QProcess process;
    const auto shown = startOnPageWithPiece(process, pageColour, linkColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const ColourArea link = shown->piece;
    const QRect pageBox = shown->page.box.united(link.box);
    QImage screen;

    // The pointer rests on the link, presses and holds still until the hold lifts it out of the
    // page, drags it over the empty board to the page's right and lets go there. The link lands
    // as large as a link preview, centred where it is let go: far enough right to clear the page.
    const QPoint grip = link.box.center();
    const QPoint target(pageBox.right() + 450, pageBox.center().y());
    ASSERT_LT(target.x(), area.right() - 100);
    ASSERT_TRUE(pullOutOfPage(process, grip, target));

    // Kept: a second frame in the library, joined to the page's frame, whose live page is the
    // linked one, drawn where the link was let go, beside the first page.
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("A dropped link is kept as frame"); }, std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_EQ(storedFrames(library), 2);
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "1");
    EXPECT_EQ(storedText(library, "SELECT origin FROM frame_connectors"), plenix::library::testing::frame1);
    const std::string payload = storedText(library,
        "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)");
    EXPECT_NE(payload.find(site->url("/next")), std::string::npos) << payload;
    ColourArea next;
    const bool drawn = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        next = colourArea(screen, area, nextColour);
        return nextRequests > 0 && next.box.width() > 300 && next.box.contains(target) && !next.box.intersects(pageBox);
        },
        std::chrono::seconds(20));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-keep-link.png"));
    EXPECT_TRUE(drawn) << "requests of the linked page " << nextRequests << ", its colour at " << next.box.x() << ","
                       << next.box.y() << " " << next.box.width() << "x" << next.box.height() << "\n"
                       << m_output.toStdString();
    stop(process);
}

} // namespace
