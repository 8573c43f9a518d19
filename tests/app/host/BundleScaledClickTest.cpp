// A click in a frame that the board draws at another size than its page's reaches the page at the
// matching point, in the real bundle with input at the window: the link under the pointer is
// followed in that frame.

#include "BundleCommandBar.h"

#include <QThread>

#include <cstdlib>
#include <mutex>

namespace plenix::testing {
namespace {

using BundleScaledClick = BundleCommandBar;

// Red's right half is a link to green, its left half to blue; red tells its own width.
class SizedPages {
public:
    SizedPages()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http =
                std::make_unique<LoopbackHttp>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                    const auto page = [](const char* colour, const QByteArray& inside) {
                        return "<html><body style='margin:0;height:100vh;background:" + QByteArray(colour) + "'>"
                            + inside + "</body></html>";
                    };
                    const QByteArray half = "display:block;position:absolute;top:0;height:100vh;width:50vw;";
                    if (path == "/red")
                        LoopbackHttp::respond(socket, "text/html",
                            page("#ff0000",
                                "<a href='/blue' style='" + half + "left:0'></a><a href='/green' style='" + half
                                    + "left:50vw'></a><script>fetch('/width?' + innerWidth)</script>"));
                    else if (path == "/green")
                        LoopbackHttp::respond(socket, "text/html", page("#00ff00", {}));
                    else if (path == "/blue")
                        LoopbackHttp::respond(socket, "text/html", page("#0000ff", {}));
                    else if (path.startsWith("/width?")) {
                        const std::lock_guard held(m_lock);
                        m_width = path.mid(7).toInt();
                        LoopbackHttp::respond(socket, "text/plain", "ok");
                    } else
                        LoopbackHttp::notFound(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~SizedPages()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(const char* path) const { return m_http->url(path); }
    int width()
    {
        const std::lock_guard held(m_lock);
        return m_width;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
    std::mutex m_lock;
    int m_width = 0;
};

TEST_F(BundleScaledClick, AClickOnALinkInAFrameDrawnScaledFollowsThatLinkInTheFrame)
{
    SizedPages pages;
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xff, 0), blue = qRgb(0, 0, 0xff);
    QProcess process;
    start(process);
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    ASSERT_TRUE(logged(process, " with 0 frames")) << m_output.toStdString();

    // Ctrl+T and the red page's address make a frame that the board draws scaled.
    for (int attempt = 0; attempt < 3 && !m_output.contains("The command bar is visible (opening 1)"); ++attempt) {
        ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 40));
        QThread::msleep(300);
        ASSERT_TRUE(strokes({{"t", "Control_L"}}));
        waitFor(
            process, [&] { return m_output.contains("The command bar is visible (opening 1)"); },
            std::chrono::seconds(8));
    }
    ASSERT_TRUE(xtestType(pages.address("/red")));
    ASSERT_TRUE(chooseWithReturn(process, 1)) << m_output.toStdString();
    ColourArea page;
    ASSERT_TRUE(waitFor(process, [&] {
        page = colourArea(grabScreen(), area, red);
        return page.fillsBox() && page.box.width() > 200 && pages.width() > 0;
    })) << m_output.toStdString();
    ASSERT_GT(std::abs(page.box.width() - pages.width()), 20) << "the frame is drawn at the page's own size";

    // A click on the frame's right half follows the green link, in the same frame.
    const QPoint right(page.box.right() - page.box.width() / 4, page.box.center().y());
    ColourArea followed;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(xtestClick(right.x(), right.y()));
        shown = waitFor(
            process,
            [&] {
            followed = colourArea(grabScreen(), area, green);
            return followed.fillsBox() && followed.box.width() > 200;
            },
            std::chrono::seconds(10));
    }
    save(grabScreen(), area, "bundle-scaled-click");
    ASSERT_TRUE(shown) << m_output.toStdString();
    EXPECT_LT((followed.box.center() - page.box.center()).manhattanLength(), 40);
    EXPECT_EQ(colourArea(grabScreen(), area, blue).samples, 0) << "the click landed on the left half";
    stop(process);
}

} // namespace
} // namespace plenix::testing
