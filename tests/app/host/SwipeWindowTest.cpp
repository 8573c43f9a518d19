// The swipe between plenixes in the real window parts of a regular window in this process, over
// a library of three plenixes written by SQL: touchpad wheel events of a test device, without
// phases as X11 sends them, entering the window over the island's capsule.

// The renderer's scene headers come before Qt's, whose keyword macros they do not expect.
#include "renderer/capi/SceneHandle.h"

#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/rail/FrameNavigationList.h"
#include "app/plenixes/island/PlenixIsland.h"
#include "app/window/content/BrowserWindowContent.h"
#include "support/EventLoopWait.h"
#include "tests/app/library/session/SceneFixtures.h"
#include "WindowPartsFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace plenix::host {
namespace {

namespace fixtures = library::testing;
using plenix::testing::waitFor;

const QPointingDevice& touchpad()
{
    static const QPointingDevice device(QStringLiteral("test touchpad"), 4301, QInputDevice::DeviceType::TouchPad,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2,
        0);
    return device;
}

// Counts the wheel events Qt delivers to one widget.
class WheelCount final : public QObject {
public:
    explicit WheelCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Wheel;
        return false;
    }
};

class SwipeWindow : public testing::WindowPartsFixture {
protected:
    SwipeWindow()
        : WindowPartsFixture("swipe-window")
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        if (IsSkipped())
            return;
        // A (closed), B (open, shown) and C in the catalogue; B's two tabs in the rail.
        fixtures::writeThreePlenixes(m_root);
        openWindow(handlersNotingQuit());
        ASSERT_TRUE(sessionShowsAPlenix());
        // Asked again until it holds: a request made before the window is mapped goes nowhere.
        ASSERT_TRUE(waitFor([&] {
            if (QApplication::activeWindow() == m_window.get())
                return true;
            m_window->activateWindow();
            return false;
        })) << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
        ASSERT_TRUE(
            waitFor([&] { return (m_rail = m_content->findChild<frames::rail::FrameNavigationBar*>()) != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return m_rail->isVisible() && m_rail->listedCount() == 2; }));
        ASSERT_TRUE(waitFor([&] {
            island::PlenixIsland* shown = island();
            return shown && shown->isVisible() && shown->swipeTracking() && shown->swipeTracking()->installed()
                && shown->width() > 0;
        }));
        ASSERT_EQ(session()->selectedPlenixIndex(), 1u);
    }

    island::PlenixIsland* island() const { return m_content->content().plenixContent().plenixIsland(); }
    island::PlenixSwipePresentation& swipe() const { return *m_content->content().plenixContent().swipe(); }
    QPoint capsuleCentre() const { return island()->mapTo(m_window.get(), island()->rect().center()); }
    std::pair<double, double> camera() const
    {
        const PlenixSceneStatus status = plenix_scene_status(m_view->scenes().scene());
        return {status.camera_x, status.camera_y};
    }

    // One touchpad step entering the window at `at`: eight units of angle delta a point.
    void scroll(QPoint at, QPoint points)
    {
        QWheelEvent event(at, m_window->mapToGlobal(at), {}, points * 8, Qt::NoButton, {}, Qt::NoScrollPhase, false,
            Qt::MouseEventNotSynthesized, &touchpad());
        QCoreApplication::sendEvent(m_window->windowHandle(), &event);
    }
    // `count` steps of `points` back to back, then what they queued (the rail's refresh) without
    // the timers: the run cannot go quiet in between, however loaded the machine.
    void scrollRun(QPoint at, QPoint points, int count)
    {
        for (int step = 0; step < count; ++step)
            scroll(at, points);
        QCoreApplication::sendPostedEvents();
    }
    // The run has gone quiet: its derived end was offered and the board has drawn what followed.
    void quiet()
    {
        QElapsedTimer gap;
        gap.start();
        ASSERT_TRUE(waitFor([&] { return gap.elapsed() > 400; }));
    }

    frames::rail::FrameNavigationBar* m_rail = nullptr;
};

TEST_F(SwipeWindow, AHorizontalTouchpadRunOverTheCapsuleSlidesTheRailAndLandsOnTheNextPlenix)
{
    const auto before = camera();
    const auto* selected = m_rail->selectedList();
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->x(), 0);

    // Fingers moving towards the leading edge: towards the next plenix. The rail's columns slide
    // with the fingers, and the next plenix's column comes in beside them.
    const auto slid = [&] {
        const auto lists = m_rail->findChildren<frames::rail::FrameNavigationList*>();
        int visible = 0;
        for (const auto* list : lists)
            visible += list->isVisible();
        return swipe().showsPreview.peek() && selected->x() <= -16 && visible >= 2;
    };
    QWidget* under = m_window->childAt(capsuleCentre());
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(island()->isAncestorOf(under));
    WheelCount reaching(under);
    // Six tenths of the band's width: well past the three tenths that decide the landing.
    const int steps = int(std::ceil(0.6 * island()->geometry().bandWidth / 20));
    scrollRun(capsuleCentre(), {-20, 0}, steps);
    ASSERT_TRUE(slid());
    EXPECT_EQ(swipe().anchor.peek(), 1);
    EXPECT_GT(swipe().position.peek().value_or(0), 1.3);
    EXPECT_TRUE(island()->swipeTracking()->tracking());
    EXPECT_EQ(session()->selectedPlenixIndex(), 1u);
    // Nothing of the swipe reached the island's controls or moved B's board.
    EXPECT_EQ(reaching.count, 0);
    EXPECT_EQ(camera(), before);

    // Released by going quiet: the swipe lands on C.
    ASSERT_TRUE(waitFor([&] { return !swipe().active.peek(); }));
    EXPECT_EQ(session()->selectedPlenixIndex(), 2u);
    EXPECT_EQ(session()->selected.peek()->rawValue.text(), fixtures::plenixC);
    EXPECT_FALSE(island()->swipeTracking()->tracking());
}

TEST_F(SwipeWindow, AnOlderHolderLettingGoOfTheChromeScrollLeavesTheNewerOnesCallback)
{
    island::PlenixSwipeTrackingView* tracking = island()->swipeTracking();
    island::ChromeScrollHost* host = tracking->chromeScrollHost();
    ASSERT_NE(host, nullptr);
    int offered = 0;
    const std::uint64_t newer = host->setChromeScroll([&](const view::WheelRecord&) {
        ++offered;
        return true;
    });
    ASSERT_NE(newer, 0u);
    // The tracking view, the older holder, detaches as it hides.
    tracking->hide();
    EXPECT_FALSE(tracking->installed());
    const QPoint board = m_view->mapTo(m_window.get(), m_view->rect().center());
    scrollRun(board, {0, -20}, 3);
    EXPECT_EQ(offered, 3) << "the newer holder's callback was cleared by the older one";
    host->clearChromeScroll(newer);
    scrollRun(board, {0, -20}, 1);
    EXPECT_EQ(offered, 3);
    tracking->show();
    EXPECT_TRUE(waitFor([&] { return tracking->installed(); }));
}

TEST_F(SwipeWindow, AVerticalTouchpadRunOverTheCapsuleMovesNothingWhileBesideItTheBoardPans)
{
    const QPoint centre = capsuleCentre();
    const struct {
        const char* name;
        QPoint at;
        bool pans;
    } rows[] = {
        {"over the capsule", centre, false},
        {"beside it", centre + QPoint(island()->width() / 2 + 40, 0), true},
    };
    WheelCount reaching(m_window->childAt(centre));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = camera();
        scrollRun(row.at, {0, -20}, 8);
        quiet();
        // Swallowed over the capsule, not passed on to the island's controls either.
        EXPECT_EQ(reaching.count, 0);
        EXPECT_EQ(camera() != before, row.pans);
        EXPECT_FALSE(swipe().active.peek());
        EXPECT_EQ(session()->selectedPlenixIndex(), 1u);
    }
}

} // namespace
} // namespace plenix::host
