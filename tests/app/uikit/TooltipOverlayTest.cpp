#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <QDir>
#include <QEnterEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace plenix::uikit {
namespace {

using namespace std::chrono_literals;

// A board stand-in: a real GL surface cleared to one colour.
class SolidGLWidget : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    int frames = 0;

protected:
    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.1f, 0.7f, 0.2f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        ++frames;
    }
};

// Page views and GL widgets need a real display: this binary runs on the X server of the test
// run, with contexts shared as the web engine requires.
bool startOnDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The engine's sandbox refuses to start as root; users never run the tests as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testing::testApplication();
    return true;
}

themes::ResolvedTheme darkTooltips()
{
    themes::ResolvedTheme theme = testing::presetTheme(themes::ThemeMode::dark);
    theme.tooltip = {
        {0.10, 0.10, 0.12, 0.96},
        {1, 1, 1, 0.06},
        {1, 1, 1, 0},
        {0.97, 0.97, 0.98, 1},
        {1, 1, 1, 0.16},
        {0, 0, 0, 0.22},
        {0, 0, 0, 0.35},
    };
    return theme;
}

class TooltipOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!application.onDisplay)
            GTEST_SKIP() << "needs an X display";
        window.resize(800, 400);
        setChromeClock(&window, ChromeClock {&timers, &platform::MainQueue::executor()});
        setBrowserTheme(&window, darkTooltips());
        // Other tests share the display and take the activation; this window stays key for its
        // tooltips whatever the window manager says.
        setControlActiveState(&window, ControlActiveState::key);
        host = ChromeTooltipHost::apply(&window);
    }

    // The window as the widgets compose it, GL and page textures included. The X server's own
    // pixels would do as well, but other tests share the display and their windows may cover it.
    QImage composed() { return window.grab().toImage(); }

    // Hovers `owner` until its bubble shows, then returns the composed window.
    QImage showBubble(QWidget* owner, const char* name)
    {
        const QPointF centre = QRectF(owner->rect()).center();
        QEnterEvent enter(centre, centre, owner->mapToGlobal(centre));
        QCoreApplication::sendEvent(owner, &enter);
        clock.advance(650ms);
        if (host->bubble() == nullptr)
            return {};
        // Let the window repaint and the compositor of GL and page textures run.
        QTest::qWait(200);
        const QImage image = composed();
        QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
        image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/uikit-tooltip-over-%1.png").arg(QLatin1String(name)));
        return image;
    }

    // The bubble's middle, inside its text's left margin, in window pixels.
    QPoint bubblePoint(const QImage& image) const
    {
        const ChromeTooltipLabel* bubble = host->bubble();
        const QRect rect = bubble->geometry().marginsRemoved(bubble->contentsMargins());
        const double scale = image.width() / double(window.width());
        return QPoint(int((rect.left() + 3) * scale), int(rect.center().y() * scale));
    }

    // The application comes first, on the display when there is one, so the window can be built.
    struct ApplicationFirst {
        ApplicationFirst()
            : onDisplay(startOnDisplay())
        {
            testing::testApplication();
        }
        bool onDisplay;
    } application;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    QWidget window;
    ChromeTooltipHost* host = nullptr;
};

bool isDark(QRgb pixel)
{
    return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 70;
}

TEST_F(TooltipOverlayTest, bubbleShowsAboveTheGLBoard)
{
    auto* board = new SolidGLWidget(&window);
    board->setGeometry(0, 0, 800, 400);
    auto* owner = new QWidget(&window);
    owner->setGeometry(380, 150, 40, 20);
    chromeTooltip(owner, QStringLiteral("Zoom to fit"), QStringLiteral("board.zoom"), true, ChromeTooltipSize::regular);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->frames > 0; }, 5000));

    const QImage image = showBubble(owner, "gl-board");
    ASSERT_FALSE(image.isNull());
    // Away from the bubble the board's green shows; inside it the tooltip's dark fill does.
    const QRgb board_ = image.pixel(50, 50);
    EXPECT_GT(qGreen(board_), 150);
    EXPECT_LT(qRed(board_), 60);
    const QRgb inside = image.pixel(bubblePoint(image));
    EXPECT_TRUE(isDark(inside)) << std::hex << inside;
}

TEST_F(TooltipOverlayTest, bubbleShowsAboveALivePageView)
{
    auto* board = new SolidGLWidget(&window);
    board->setGeometry(0, 0, 800, 400);
    auto* page = new QWebEngineView(&window);
    page->setGeometry(200, 40, 560, 320);
    QSignalSpy loaded(page, &QWebEngineView::loadFinished);
    page->setHtml(QStringLiteral("<html><body style='margin:0;background:#2050e0'></body></html>"));
    auto* owner = new QWidget(&window);
    owner->setGeometry(400, 100, 40, 20);
    chromeTooltip(owner, QStringLiteral("Open in new plenix"), QStringLiteral("frame.open"), true,
        ChromeTooltipSize::small);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(loaded.wait(20000));
    // The page paints some frames after it has loaded.
    const bool pageShown = QTest::qWaitFor(
        [&] {
        const QImage shot = composed();
        const QRgb pixel = shot.pixel(shot.width() * 700 / 800, shot.height() * 300 / 400);
        return qBlue(pixel) > 180 && qRed(pixel) < 80;
        },
        15000);
    ASSERT_TRUE(pageShown);
    // The owner was created after the page view, but the page came into the window later; the
    // bubble still goes on top of it.
    page->raise();

    const QImage image = showBubble(owner, "page-view");
    ASSERT_FALSE(image.isNull());
    const QRgb pagePixel = image.pixel(image.width() * 700 / 800, image.height() * 300 / 400);
    EXPECT_GT(qBlue(pagePixel), 180);
    const QPoint point = bubblePoint(image);
    EXPECT_GT(point.x(), 200 * image.width() / 800); // inside the page view's area
    const QRgb inside = image.pixel(point);
    EXPECT_TRUE(isDark(inside)) << std::hex << inside;
}

} // namespace
} // namespace plenix::uikit
