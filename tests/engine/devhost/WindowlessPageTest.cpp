// A windowless page over a loopback page: its frames reach the shared texture, and a click handed
// in reaches the page.

#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/WindowlessQuickPage.h"
#include "platform/MainThread.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtWebEngineQuick/QQuickWebEngineProfile>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <cstdlib>
#include <unistd.h>

namespace plenix::engine::devhost::testing {
namespace {

using plenix::testing::LoopbackHttp;
using plenix::testing::waitFor;

bool centreIs(const QImage& image, QRgb colour)
{
    return !image.isNull() && (image.pixel(image.width() / 2, image.height() / 2) & 0xffffff) == (colour & 0xffffff);
}

void click(WindowlessQuickPage& page, QPointF at, QEvent::Type type, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    page.sendInput(event);
}

TEST(WindowlessPage, FramesReachTheSharedTextureAndInputReachesThePage)
{
    if (!quickModulesPresent())
        GTEST_SKIP() << "the QML modules QtQuick and QtWebEngine are not installed (qml6-module-qtquick, qml6-module-qtwebengine)";
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0;background:#20a040;height:100vh'"
            " onmousedown=\"document.body.style.background='#2040c0'\"></body></html>");
    });
    QQuickWebEngineProfile profile;
    std::string error;
    const auto page = WindowlessQuickPage::create(profile, QSize(400, 300), server.url("/"), error);
    ASSERT_NE(page, nullptr) << error;
    int frames = 0;
    page->frameRendered = [&] { ++frames; };

    QImage image;
    ASSERT_TRUE(waitFor([&] { return centreIs(image = page->grab(), qRgb(0x20, 0xa0, 0x40)); }, 30000))
        << "centre " << std::hex << (image.isNull() ? 0u : image.pixel(200, 150));
    EXPECT_GT(frames, 0);
    EXPECT_NE(page->texture(), 0u);
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(page->mainFrameAddress(), server.url("/"));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-windowless.png"));

    // Input goes in only through the page's window, which no one shows.
    ASSERT_TRUE(waitFor([&] {
        click(*page, {200, 150}, QEvent::MouseButtonPress, Qt::LeftButton);
        click(*page, {200, 150}, QEvent::MouseButtonRelease, Qt::NoButton);
        return waitFor([&] { return centreIs(page->grab(), qRgb(0x20, 0x40, 0xc0)); }, 1000);
    }, 20000));

    page->resize(QSize(200, 100));
    EXPECT_EQ(page->size(), QSize(200, 100));
    EXPECT_TRUE(waitFor([&] { return page->grab().size() == QSize(200, 100) && centreIs(page->grab(), qRgb(0x20, 0x40, 0xc0)); }, 10000));
}

} // namespace
} // namespace plenix::engine::devhost::testing

// The engine's Quick views need their set-up before the application object exists.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QtWebEngineQuick::initialize();
    QApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
