// A held press on a live page alone: its hold, its drag past the threshold, its release, and the
// monitor's own click count, over a host that records what it is told and a fake clock.
#include "native/view/WebPress.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Writes each callback down as a word and the frame number, such as "held 3", so one vector shows
// which callbacks came, for which frame, in what order and how often. Each test declares the host
// before the WebPress that refers to it, so the host is destroyed last.
struct FakeWebPressHost final : WebPressHost {
    testing::FakeRenderTime time;
    bool releaseTaken = true;
    std::vector<std::string> calls;

    // The override is const but must give out a non-const reference, and time is not mutable here,
    // hence the cast. It is well defined because the tests create their hosts as non-const
    // objects.
    platform::TimerService& webPressTimers() const override { return const_cast<platform::TimerService&>(time.timers); }
    platform::Executor& webPressQueue() const override { return const_cast<platform::ManualExecutor&>(time.queue); }
    void webPressHeld(const FrameBodyPress& press) override { calls.push_back("held " + std::to_string(press.frame)); }
    void webPressDragged(const FrameBodyPress& press, const QMouseEvent&) override
    {
        calls.push_back("dragged " + std::to_string(press.frame));
    }
    void webPressBackgroundClick(const FrameBodyPress& press, const QMouseEvent&) override
    {
        calls.push_back("background " + std::to_string(press.frame));
    }
    bool webPressReleased(const FrameBodyPress& press, const QMouseEvent&) override
    {
        calls.push_back("released " + std::to_string(press.frame));
        return releaseTaken;
    }
};

// Only the frame varies between presses, and the fourth value follows it: frame 7 gives 17. Both
// pointers are null.
FrameBodyPress pressOn(std::uint64_t frame)
{
    return FrameBodyPress {nullptr, 1, frame, 10 + frame, 1, nullptr};
}

// One point serves as local, scene and global position, so these tests cannot tell which of the
// three the press reads.
QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, at, at, at, button, buttons, Qt::NoModifier);
}

TEST(WebPressAlone, TheRestOfTheGestureDecidesWhatAHeldPressBecomes)
{
    struct Row {
        const char* name;
        bool background;
        QEvent::Type type;
        QPointF at;
        Qt::MouseButton button;
        bool used;
        bool stillPending;
        std::vector<std::string> calls;
    };
    const QPointF start(50, 50);
    // Distances are from (50, 50). A move to (51, 51) leaves the press pending, while three points
    // to the side drags. For a background press, a release two points off still clicks and one
    // four points off does not, though that release counts as used.
    const Row rows[] = {
        {"a short drag stays a press", false, QEvent::MouseMove, {51, 51}, Qt::NoButton, true, true, {}},
        {"a drag past the threshold drags the frame", false, QEvent::MouseMove, {53, 50}, Qt::NoButton, true, false,
            {"dragged 7"}},
        {"a release in place is a frame's click", false, QEvent::MouseButtonRelease, {51, 50}, Qt::LeftButton, true,
            false, {"released 7"}},
        {"a release of another button ends it unused", false, QEvent::MouseButtonRelease, start, Qt::RightButton, false,
            false, {}},
        {"a background release in place clicks the page", true, QEvent::MouseButtonRelease, {52, 50}, Qt::LeftButton,
            true, false, {"background 7"}},
        {"a background release elsewhere is nothing", true, QEvent::MouseButtonRelease, {50, 54}, Qt::LeftButton, true,
            false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeWebPressHost host;
        WebPress press(host);
        press.arm(pressOn(7), row.background, start, 1s);
        // A move reports the left button as still down. Qt leaves the released button out of a
        // release event's buttons, so that set is empty.
        const Qt::MouseButtons buttons = row.type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton;
        EXPECT_EQ(press.route(mouse(row.type, row.at, row.button, buttons)), row.used);
        EXPECT_EQ(press.pending().has_value(), row.stillPending);
        EXPECT_EQ(host.calls, row.calls);
        // Nothing holds once the gesture ended.
        host.time.run(2s);
        // Two seconds is past the one second hold. The short drag is still pending here and is not
        // held either; unlike the hold tests, this one never calls pointerAt.
        EXPECT_EQ(host.calls, row.calls);
    }
}

TEST(WebPressAlone, AStillPressIsHeldOnceAtItsOwnTimeAndAMovedOrBackgroundOneNever)
{
    struct Row {
        const char* name;
        bool background;
        QPointF pointer;
        std::vector<std::string> calls;
    };
    // A pointer at (51, 52) still counts as resting on (50, 50); (50, 53) does not. The background
    // row has not moved at all, so only its background flag keeps it from being held.
    const Row rows[] = {
        {"still", false, {51, 52}, {"held 3"}},
        {"moved", false, {50, 53}, {}},
        {"background", true, {50, 50}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeWebPressHost host;
        WebPress press(host);
        press.arm(pressOn(3), row.background, {50, 50}, 500ms);
        press.pointerAt(row.pointer);
        // Stopping one millisecond short of the 500 pins the exact moment of the hold; the two
        // seconds after it show that it does not repeat.
        host.time.run(499ms);
        EXPECT_TRUE(host.calls.empty());
        host.time.run(1ms);
        host.time.run(2s);
        EXPECT_EQ(host.calls, row.calls);
    }
}

TEST(WebPressAlone, ARearmedPressKeepsOnlyItsOwnHold)
{
    FakeWebPressHost host;
    WebPress press(host);
    press.arm(pressOn(1), false, {10, 10}, 300ms);
    host.time.run(200ms);
    // The first hold was due at 300 ms. Arming again at 200 ms moves the only hold to 500 ms, so
    // the check at 400 ms, past the first due time, must find no call, and the one at 500 ms finds
    // frame 2 alone.
    press.arm(pressOn(2), false, {10, 10}, 300ms);
    press.pointerAt({10, 10});
    host.time.run(200ms);
    EXPECT_TRUE(host.calls.empty());
    host.time.run(100ms);
    EXPECT_EQ(host.calls, (std::vector<std::string> {"held 2"}));
    // Being held uses the press up, so nothing is left pending for a later move or release.
    EXPECT_FALSE(press.pending().has_value());
}

TEST(WebPressAlone, PressesCountAsOneClickMoreOnlyWithinTheIntervalAndDistance)
{
    struct Row {
        const char* name;
        std::uint64_t secondAt;
        QPointF secondPoint;
        int count;
    };
    // Times are added to a first press at 1000, with an interval of 400 and a distance of 4. A gap
    // of exactly 400 still counts as a second click, 401 starts again at one. Two points apart
    // counts on, five does not.
    const Row rows[] = {
        {"again", 300, {12, 10}, 2},
        {"at the interval", 400, {10, 10}, 2},
        {"too late", 401, {10, 10}, 1},
        {"too far", 100, {10, 15}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeWebPressHost host;
        WebPress press(host);
        EXPECT_EQ(press.clickCount(), 0);
        press.countPress(1000, {10, 10}, 400, 4);
        EXPECT_EQ(press.clickCount(), 1);
        press.countPress(1000 + row.secondAt, row.secondPoint, 400, 4);
        EXPECT_EQ(press.clickCount(), row.count);
    }
}

} // namespace
} // namespace plenix::view
