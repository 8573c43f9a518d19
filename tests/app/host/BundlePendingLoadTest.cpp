// The real bundle on a stored frame whose page the loopback server never answers: the window
// tells the load that lasts, and the notice's Stop ends it.

#include "BundleSession.h"

#include <atomic>

namespace {

using namespace plenix::testing;

// One page at http://127.0.0.1:<port>/held whose request is taken and never answered. It counts
// the requests it holds and the ones the browser gave up (their connection closed).
class HeldPage {
public:
    HeldPage()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http =
                std::make_unique<LoopbackHttp>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                    if (path != "/held") {
                        LoopbackHttp::notFound(socket);
                        return;
                    }
                    if (m_held++ == 0)
                        m_firstHeld.start();
                    QObject::connect(socket, &QTcpSocket::disconnected, &m_context, [this] { ++m_released; });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~HeldPage()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address() const { return m_http->url("/held"); }
    int held() const { return m_held; }
    int released() const { return m_released; }
    // Since the first request arrived.
    qint64 heldFor() const { return m_held > 0 ? m_firstHeld.elapsed() : 0; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
    std::atomic<int> m_held = 0;
    std::atomic<int> m_released = 0;
    QElapsedTimer m_firstHeld;
};

TEST_F(BundleWindow, APageTheServerHoldsIsToldAfterEightSecondsAndTheNoticesStopEndsItsLoad)
{
    HeldPage page;
    plenix::host::testing::writeFramesShowing(m_root / "library", {page.address()});
    QProcess process;
    // Waits at most `seconds`, reading the bundle's output.
    const auto within = [&](int seconds, const std::function<bool()>& ready) {
        QElapsedTimer waited;
        waited.start();
        waitFor(process, [&] { return ready() || waited.elapsed() > seconds * 1000; });
        return ready();
    };
    start(process);
    ASSERT_TRUE(within(15, [&] { return m_output.contains(" with 1 frames"); })) << m_output.toStdString();
    ASSERT_TRUE(within(15, [&] { return page.held() > 0; })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(within(15, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // The user picks the frame whose page they wait for.
    const DrawnBoard board =
        readBoard(application().primaryScreen()->grabWindow(0).toImage(), window->adjusted(12, 12, -12, -12));
    ASSERT_EQ(board.frames.size(), 1u);
    ASSERT_TRUE(xtestClick(board.frames[0].center().x(), board.frames[0].center().y()));
    // The board as it is while the page loads, before anything is told.
    QThread::msleep(1500);
    const QImage before = application().primaryScreen()->grabWindow(0).toImage();
    before.copy(*window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-pending-load-before.png"));

    // The frame loads without an answer; 8 s after its load began the window tells it.
    const QString told = QStringLiteral("page.loading \"The website is still loading.\"");
    ASSERT_TRUE(within(25, [&] { return m_output.contains(told); })) << m_output.toStdString();
    const qint64 after = page.heldFor();
    EXPECT_GE(after, 7000) << "told too early";
    EXPECT_LE(after, 20000);
    EXPECT_FALSE(m_output.contains("page.loading \"Plenix is still opening this page.\"")) << m_output.toStdString();

    // It shows as a bubble at the bottom centre of the board.
    const QRect band(window->center().x() - 300, window->bottom() - 110, 600, 90);
    QRect notice;
    QImage screen;
    ASSERT_TRUE(within(15, [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        notice = changedBox(screen, before, band);
        return notice.width() > 200 && notice.height() > 16;
    })) << m_output.toStdString();
    screen.copy(*window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-pending-load-notice.png"));
    EXPECT_EQ(page.released(), 0) << "the browser gave the page up by itself";

    // Its Stop, at the bubble's trailing end, ends the load: the browser lets the request go
    // and the notice leaves.
    const int lines = m_output.count("The window's notices:");
    ASSERT_TRUE(xtestClick(notice.right() - 30, notice.center().y()));
    EXPECT_TRUE(within(10, [&] { return page.released() > 0; })) << m_output.toStdString();
    EXPECT_TRUE(within(15, [&] {
        const auto last = m_output.lastIndexOf("The window's notices:");
        return m_output.count("The window's notices:") > lines
            && !m_output.mid(last).section('\n', 0, 0).contains("page.loading");
    })) << m_output.toStdString();
    EXPECT_TRUE(within(15, [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        return changedBox(screen, before, band).width() < 100;
    })) << m_output.toStdString();
    screen.copy(*window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-pending-load-stopped.png"));
    // Stopped, it asks for nothing more.
    QThread::msleep(1000);
    EXPECT_EQ(page.held(), page.released());
    stop(process);
}

} // namespace
