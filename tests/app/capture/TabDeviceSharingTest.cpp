// The window's registry of tabs sharing a device: counts, replacement, stale reports, the one
// sharing popover and who is told of which change.

#include "app/capture/TabDeviceSharing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace plenix::capture {
namespace {

using Summary = TabDeviceSharing::Summary;
using Session = TabSharingSession;

// Builds an active session without registering it. The id defaults to 1, so two calls for the same
// target give sessions with equal ids and targets, and only the object tells them apart.
std::shared_ptr<Session> session(const char* target, CaptureDevices devices, std::uint64_t id = 1)
{
    auto made = std::make_shared<Session>();
    made->id = id;
    made->target = target;
    made->devices = devices;
    made->active = true;
    return made;
}

// Records the stop and leaves the session as it is, so a test can see what the registry does by
// itself between a stop request and the reported end.
struct StoppingOwner final : TabSharingOwner {
    void stopSharing(const std::shared_ptr<TabSharingSession>& stopped) override { this->stopped.push_back(stopped); }
    std::vector<std::shared_ptr<TabSharingSession>> stopped;
};

TEST(TabDeviceSharing, CountsEachTabOnceAndEachDeviceItCaptures)
{
    TabDeviceSharing sharing;
    const auto call = session("5:1", CaptureDevices::microphone);
    sharing.started(call);
    // The three numbers are tabs, cameras and microphones. The extra parentheses keep the macro
    // from splitting the braces at their commas.
    EXPECT_EQ(sharing.summary(), (Summary {1, 0, 1}));
    sharing.changed(call, CaptureDevices::cameraAndMicrophone);
    EXPECT_EQ(sharing.summary(), (Summary {1, 1, 1}));
    // The registry writes the new devices into the session object itself, so holders of the
    // pointer see them too.
    EXPECT_EQ(call->devices, CaptureDevices::cameraAndMicrophone);
    sharing.started(call);
    EXPECT_EQ(sharing.summary(), (Summary {1, 1, 1})) << "started twice counts once";
    const auto other = session("5:2", CaptureDevices::camera, 2);
    sharing.started(other);
    // Call counts under both devices and other under camera: two tabs, two cameras, one
    // microphone.
    EXPECT_EQ(sharing.summary(), (Summary {2, 2, 1}));
    sharing.ended(call);
    EXPECT_EQ(sharing.summary(), (Summary {1, 1, 0}));
    EXPECT_FALSE(call->active);
    EXPECT_EQ(sharing.sessions(), std::vector<std::shared_ptr<Session>> {other});
}

TEST(TabDeviceSharing, AReplacingSessionEndsTheOldOneAndStaleReportsAreIgnored)
{
    TabDeviceSharing sharing;
    const auto first = session("5:1", CaptureDevices::camera);
    const auto neighbour = session("5:2", CaptureDevices::microphone, 2);
    sharing.started(first);
    sharing.started(neighbour);
    sharing.toggle(first, "frame.camera.1");
    ASSERT_EQ(sharing.controls(), first);

    // Same target and same id as first, so the checks below hold only if the registry compares
    // session objects.
    const auto replacing = session("5:1", CaptureDevices::camera);
    sharing.started(replacing);
    EXPECT_FALSE(first->active);
    EXPECT_EQ(sharing.controls(), nullptr) << "its popover closed";
    EXPECT_EQ(sharing.presented(first, "frame.camera.1"), nullptr);
    // The replacement joins at the end and does not take over the old session's place ahead of
    // neighbour.
    EXPECT_EQ(sharing.sessions(), (std::vector<std::shared_ptr<Session>> {neighbour, replacing}));
    EXPECT_EQ(sharing.summary(), (Summary {2, 1, 1}));

    // The replaced session's later reports change nothing.
    sharing.changed(first, CaptureDevices::cameraAndMicrophone);
    EXPECT_EQ(first->devices, CaptureDevices::camera);
    // Both sessions have the target 5:1, so an end looked up by target alone would remove the
    // replacement.
    sharing.ended(first);
    sharing.toggle(first, "frame.camera.1");
    EXPECT_EQ(sharing.summary(), (Summary {2, 1, 1}));
    EXPECT_EQ(sharing.session("5:1"), replacing);
    EXPECT_EQ(sharing.controls(), nullptr);
    // A session that was never started can also be reported as ended, without effect on the
    // counts.
    const auto never = session("9:9", CaptureDevices::camera);
    sharing.ended(never);
    EXPECT_EQ(sharing.summary(), (Summary {2, 1, 1}));
}

TEST(TabDeviceSharing, BoardReadersAreToldOnlyOfTheFirstAndLastSessionOfTheirBoard)
{
    TabDeviceSharing sharing;
    QSignalSpy boards(&sharing, &TabDeviceSharing::boardChanged);
    QSignalSpy frames(&sharing, &TabDeviceSharing::frameChanged);
    const auto one = session("5:1", CaptureDevices::camera);
    const auto two = session("5:2", CaptureDevices::camera, 2);
    sharing.started(one);
    sharing.started(two);
    // Both sessions are on board 5, the number before the colon. The first start changes whether
    // the board shares at all; the second changes only a frame.
    EXPECT_EQ(boards.count(), 1);
    EXPECT_EQ(frames.count(), 2);
    EXPECT_TRUE(sharing.sharesOnBoard(5));
    sharing.ended(one);
    EXPECT_EQ(boards.count(), 1) << "one of two ended: only its frame is told";
    EXPECT_EQ(frames.count(), 3);
    // The signal's second argument is the frame number, here 1 from the target 5:1.
    EXPECT_EQ(frames.last().at(1).toULongLong(), 1u);
    EXPECT_TRUE(sharing.sharesOnBoard(5));
    sharing.ended(two);
    EXPECT_EQ(boards.count(), 2);
    EXPECT_FALSE(sharing.sharesOnBoard(5));
    EXPECT_EQ(sharing.session("5:2"), nullptr);
}

TEST(TabDeviceSharing, ThePopoverOpensMovesAndClosesAndStopGoesToTheOwner)
{
    TabDeviceSharing sharing;
    const auto call = session("5:1", CaptureDevices::camera);
    const auto owner = std::make_shared<StoppingOwner>();
    call->owner = owner;
    sharing.dismiss();
    EXPECT_EQ(sharing.controls(), nullptr) << "nothing open stays closed";
    sharing.started(call);
    sharing.toggle(call, "frame.camera.1");
    EXPECT_EQ(sharing.presented(call, "frame.camera.1"), call);
    // The popover is tied to a session and a control name. Another name moves it; the same name
    // again closes it.
    sharing.toggle(call, "window.sharing");
    EXPECT_EQ(sharing.presented(call, "frame.camera.1"), nullptr) << "moved to the second control";
    EXPECT_EQ(sharing.presented(call, "window.sharing"), call);
    sharing.toggle(call, "window.sharing");
    EXPECT_EQ(sharing.controls(), nullptr);
    sharing.toggle(call, "frame.camera.1");
    sharing.ended(call);
    EXPECT_EQ(sharing.controls(), nullptr) << "ending its session closes the popover";

    const auto again = session("5:1", CaptureDevices::camera);
    again->owner = owner;
    sharing.started(again);
    sharing.stop(again);
    // The ended session has the same owner, so a stop wrongly passed on for it would show up in
    // the same list.
    sharing.stop(call);
    EXPECT_EQ(owner->stopped, std::vector<std::shared_ptr<Session>> {again});
    EXPECT_EQ(sharing.session("5:1"), again) << "registered until the page reports its end";
    EXPECT_TRUE(again->active);
}

TEST(TabDeviceSharing, TargetsAreBoardAndFrameNumbers)
{
    EXPECT_EQ(sharingTarget("12:34"), (SharingTarget {12, 34}));
    // Both numbers must be present and made of digits alone, with nothing after the second: a
    // missing side, a sign, a trailing letter or a third part gives no target.
    for (const char* bad : {"", "12", "12:", ":34", "a:1", "1:2x", "1:2:3", "-1:2"})
        EXPECT_EQ(sharingTarget(bad), std::nullopt) << bad;
}

} // namespace
} // namespace plenix::capture
