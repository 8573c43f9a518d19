// The swipe tracking behind the island's capsule in a real window: touchpad wheel events of a
// test device, without phases as X11 sends them, made into gestures by the plenix view's wheel
// sequencer on a fake clock; the 4-point decision, what is swallowed and what passes, the
// derived end, interruptions by the window's notifications, a left press and Escape, and
// removal.

#include "app/plenixes/island/PlenixSwipeTracking.h"
#include "app/uikit/WindowNotifications.h"

#include "tests/app/uikit/UikitTestSupport.h"

#include <QPointingDevice>
#include <QTest>

#include "IslandTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace plenix::island {
namespace {

using namespace std::chrono_literals;
using Action = PlenixSwipeAction;
using Kind = PlenixSwipeAction::Kind;

// The window's bridge: the one callback it would offer every scroll.
class TestChromeScroll final : public ChromeScrollHost {
public:
    std::uint64_t setChromeScroll(Callback next) override
    {
        if (bridgeGone)
            return 0;
        callback = std::move(next);
        return ++holder;
    }
    void clearChromeScroll(std::uint64_t from) override
    {
        if (from != holder)
            return;
        callback = nullptr;
        ++clears;
    }
    // What the plenix view would do with the record: false lets it go on to the plenix.
    bool offer(const view::WheelRecord& wheel) const { return callback && callback(wheel); }

    Callback callback;
    bool bridgeGone = false;
    int clears = 0;
    std::uint64_t holder = 0;
};

// Counts the keys and presses that reach the window's focused widget.
class KeyTarget final : public QWidget {
public:
    using QWidget::QWidget;
    int keys = 0;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QPointingDevice& touchpad()
{
    static QPointingDevice device(QStringLiteral("test touchpad"), 4101, QInputDevice::DeviceType::TouchPad,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2,
        0);
    return device;
}

QPointingDevice& mouse()
{
    static QPointingDevice device(QStringLiteral("test mouse"), 4102, QInputDevice::DeviceType::Mouse,
        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1,
        3);
    return device;
}

// The capsule: 200 × 43 at (100, 60) of the window.
const QRect capsule(100, 60, 200, 43);
const QPoint centre = capsule.center();

class SwipeTrackingTest : public uikit::testing::KitWindowTest {
protected:
    void SetUp() override
    {
        window.resize(400, 240);
        uikit::ViewEnvironment::setValue<uikit::WindowNotificationsKey>(&window, &notifications);
        target = new KeyTarget(&window);
        target->setGeometry(0, 0, 400, 240);
        target->setFocusPolicy(Qt::StrongFocus);
        tracking.emplace(
            &host, true, [this](const Action& action) { reports.push_back(action); }, &window);
        tracking->view()->setGeometry(capsule);
        KitWindowTest::SetUp();
        target->setFocus();
    }
    void TearDown() override { tracking.reset(); }

    PlenixSwipeTrackingView& view() const { return *tracking->view(); }

    // One wheel event entering the window at `at`, offered as the plenix view would.
    bool scroll(QPoint at, QPoint angle, const QPointingDevice& device = touchpad(),
        Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = {})
    {
        QWheelEvent event(at, window.mapToGlobal(at), pixels, angle, Qt::NoButton, {}, phase, false,
            Qt::MouseEventNotSynthesized, &device);
        return host.offer(sequencer.take(event, &window, at));
    }
    // The run goes quiet: the sequencer's derived end is offered; whether it was swallowed.
    std::optional<bool> quiet()
    {
        derivedEnds.clear();
        clock.advance(view::WheelSequencer::quietInterval);
        queue.runUntilIdle();
        if (derivedEnds.empty())
            return std::nullopt;
        return derivedEnds.back();
    }

    TestChromeScroll host;
    uikit::WindowNotifications notifications;
    KeyTarget* target = nullptr;
    std::vector<Action> reports;
    std::optional<PlenixSwipeTracking> tracking;
    platform::ManualExecutor queue;
    std::vector<bool> derivedEnds;
    view::WheelSequencer sequencer {timers, queue,
        [this](const view::WheelRecord& end) { derivedEnds.push_back(host.offer(end)); }};
};

TEST_F(SwipeTrackingTest, AHorizontalTouchpadRunOverTheCapsuleIsAFourPointSwipeAndNothingElseReachesThePlenix)
{
    struct Step {
        QPoint at;
        // Angle delta: eight units a point on a touchpad without pixel deltas.
        QPoint angle;
        const QPointingDevice* device = &touchpad();
    };
    const struct {
        const char* name;
        bool enabled;
        std::vector<Step> steps;
        // Every step and the derived end: swallowed, or on to the plenix.
        bool swallowed;
        std::vector<Action> reports;
    } rows[] = {
        {"four points", true, {{centre, {32, 0}}, {centre, {-16, 8}}}, true,
            {{Kind::begin, 4}, {Kind::move, -2}, {Kind::end, 0}}},
        {"four points over two steps, backwards", true, {{centre, {-16, 0}}, {centre, {-16, 0}}}, true,
            {{Kind::begin, -4}, {Kind::end, 0}}},
        // Integer angle deltas come closest to 3.9 points at 31 eighths.
        {"3.875 points", true, {{centre, {31, 0}}}, true, {}},
        {"twelve across, ten down: undecided", true, {{centre, {96, 80}}}, true, {}},
        {"vertical first, swallowed to its end", true, {{centre, {0, 40}}, {centre, {160, 0}}, {centre, {160, 0}}},
            true, {}},
        {"swiping disabled", false, {{centre, {160, 0}}, {centre, {160, 0}}}, true, {}},
        {"a notched wheel", true, {{centre, {120, 0}, &mouse()}, {centre, {0, -240}, &mouse()}}, false, {}},
        {"begun outside, across the capsule", true, {{{20, 20}, {160, 0}}, {centre, {160, 0}}, {centre, {160, 0}}},
            false, {}},
        {"begun in the rounded corner", true, {{capsule.topLeft() + QPoint(1, 1), {160, 0}}, {centre, {160, 0}}}, false,
            {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        view().setSwipeEnabled(row.enabled);
        for (const Step& step : row.steps)
            EXPECT_EQ(scroll(step.at, step.angle, *step.device), row.swallowed);
        // A notched wheel makes no run, so nothing ends it.
        const std::optional<bool> end = quiet();
        if (row.steps.front().device == &mouse())
            EXPECT_EQ(end, std::nullopt);
        else
            EXPECT_EQ(end, row.swallowed);
        EXPECT_EQ(reports, row.reports);
        EXPECT_FALSE(view().tracking());
    }
}

TEST_F(SwipeTrackingTest, PixelDeltasAndRealPhasesAreTakenAsTheyComeAndMomentumDrainsUntilTheNextGesture)
{
    EXPECT_TRUE(scroll(centre, {}, mouse(), Qt::ScrollBegin, {3, 0}));
    EXPECT_TRUE(scroll(centre, {}, mouse(), Qt::ScrollUpdate, {2, 1}));
    EXPECT_TRUE(scroll(centre, {}, mouse(), Qt::ScrollUpdate, {-6, 0}));
    EXPECT_TRUE(scroll(centre, {}, mouse(), Qt::ScrollEnd, {}));
    EXPECT_EQ(reports, (std::vector<Action> {{Kind::begin, 5}, {Kind::move, -6}, {Kind::end, 0}}));
    // The momentum tail after the fingers lifted, even away from the capsule.
    EXPECT_TRUE(scroll({20, 20}, {}, mouse(), Qt::ScrollMomentum, {-9, 0}));
    EXPECT_TRUE(scroll({20, 20}, {}, mouse(), Qt::ScrollEnd, {}));
    EXPECT_EQ(view().input().state(), PlenixSwipeInput::State::draining);
    // The next gesture outside is not ours, and neither is its momentum.
    EXPECT_FALSE(scroll({20, 20}, {}, mouse(), Qt::ScrollBegin, {0, 4}));
    EXPECT_FALSE(scroll({20, 20}, {}, mouse(), Qt::ScrollEnd, {}));
    EXPECT_FALSE(scroll({20, 20}, {}, mouse(), Qt::ScrollMomentum, {0, 4}));
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(SwipeTrackingTest, EscapeCancelsASwipeAndIsSwallowedWhileDecidingItGoesOnAndALeftPressCancelsAndGoesOn)
{
    ASSERT_TRUE(scroll(centre, {40, 0}));
    ASSERT_TRUE(view().tracking());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(reports.back(), Action {Kind::cancel});
    EXPECT_EQ(target->keys, 0);
    // The rest of the gesture is swallowed and reports nothing more.
    EXPECT_TRUE(scroll(centre, {40, 0}));
    EXPECT_EQ(quiet(), true);
    EXPECT_EQ(reports.size(), 2u);

    // Deciding: Escape is the window's.
    ASSERT_TRUE(scroll(centre, {16, 0}));
    ASSERT_FALSE(view().tracking());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(target->keys, 1);
    EXPECT_EQ(quiet(), true);
    EXPECT_EQ(reports.size(), 2u);

    ASSERT_TRUE(scroll(centre, {-40, 0}));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 200));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 200));
    EXPECT_EQ(reports, (std::vector<Action> {{Kind::begin, 5}, {Kind::cancel}, {Kind::begin, -5}, {Kind::cancel}}));
    EXPECT_EQ(target->presses, 1);
    EXPECT_TRUE(scroll(centre, {-40, 0}));
    EXPECT_EQ(quiet(), true);
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(SwipeTrackingTest, TheWindowsNotificationsCancelASwipeAndDuringDecidingStillSwallowTheRest)
{
    const struct {
        const char* name;
        void (uikit::WindowNotifications::*post)();
    } rows[] = {
        {"no longer key", &uikit::WindowNotifications::postResignKey},
        {"a sheet begins", &uikit::WindowNotifications::postSheetBegins},
        {"closing", &uikit::WindowNotifications::postWillClose},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        ASSERT_TRUE(scroll(centre, {40, 0}));
        (notifications.*row.post)();
        EXPECT_EQ(reports, (std::vector<Action> {{Kind::begin, 5}, {Kind::cancel}}));
        EXPECT_TRUE(scroll(centre, {40, 0}));
        EXPECT_EQ(quiet(), true);

        reports.clear();
        ASSERT_TRUE(scroll(centre, {8, 0}));
        (notifications.*row.post)();
        EXPECT_TRUE(scroll(centre, {40, 0}));
        EXPECT_EQ(quiet(), true);
        EXPECT_EQ(reports, std::vector<Action> {});
    }

    // A menu opening while the window is key cancels, and no gesture is taken until it closes.
    reports.clear();
    QObject menu;
    ASSERT_TRUE(scroll(centre, {40, 0}));
    notifications.menuShown(&menu);
    EXPECT_TRUE(view().menuOpen());
    EXPECT_EQ(reports, (std::vector<Action> {{Kind::begin, 5}, {Kind::cancel}}));
    EXPECT_EQ(quiet(), true);
    EXPECT_FALSE(scroll(centre, {40, 0}));
    EXPECT_EQ(quiet(), false);
    notifications.menuHidden(&menu);
    EXPECT_FALSE(view().menuOpen());
    EXPECT_TRUE(scroll(centre, {40, 0}));
    EXPECT_EQ(reports.back(), (Action {Kind::begin, 5}));
}

TEST_F(SwipeTrackingTest, RemovalReportsNothingAndClearsTheCallbackAndAGoneBridgeLeavesTheViewInert)
{
    ASSERT_TRUE(scroll(centre, {40, 0}));
    ASSERT_TRUE(host.callback);
    reports.clear();
    view().hide();
    EXPECT_FALSE(host.callback);
    EXPECT_EQ(host.clears, 1);
    EXPECT_FALSE(view().tracking());
    EXPECT_EQ(view().input().state(), PlenixSwipeInput::State::idle);
    // The rest of the run goes on to the plenix.
    EXPECT_EQ(quiet(), false);
    // Back in the window it takes the callback again, with a fresh gesture.
    view().show();
    ASSERT_TRUE(host.callback);
    EXPECT_TRUE(scroll(centre, {40, 0}));
    EXPECT_EQ(reports, (std::vector<Action> {{Kind::begin, 5}}));
    tracking.reset();
    EXPECT_FALSE(host.callback);
    EXPECT_EQ(reports.size(), 1u);
    // Nothing is left watching the window.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(target->keys, 1);

    host.bridgeGone = true;
    tracking.emplace(
        &host, true, [this](const Action& action) { reports.push_back(action); }, &window);
    tracking->view()->setGeometry(capsule);
    EXPECT_FALSE(view().installed());
    EXPECT_FALSE(host.callback);
}

} // namespace
} // namespace plenix::island
