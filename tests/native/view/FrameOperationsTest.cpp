// Frame operations over real scenes: the guards the view adds, the viewport it measures and
// the follow-ups it asks for.
#include "native/view/FrameOperations.h"

#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

// The tests run FrameOperations against real scenes, while the rest of the view is played by
// lambdas over the fixture's members. Changing a member such as closing or focused alters what the
// operations are told the next time they ask. The follow-ups they request are added by name to one
// list, so comparing it checks both which were asked for and in what order. The scenes are read
// through the C functions, which shows whether a refused operation left them alone. Reveals take
// several calls: one starts the wait, then published headers or a measured size carry it on or
// drop it.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool restore(PlenixScene* scene, std::uint64_t frame, double x, double y, double width, double height,
    std::uint32_t kind = PlenixFrameKindWebpage)
{
    const PlenixRestoredFrame record {frame, frame, x, y, width, height};
    return plenix_scene_restore(scene, &record, kind, 36);
}

// Reads the camera from the scene's status, so a test compares what the scene holds and not what
// an operation reports.
PlenixCamera camera(const PlenixScene* scene)
{
    const PlenixSceneStatus status = plenix_scene_status(scene);
    return {status.camera_x, status.camera_y, status.camera_scale};
}

// A view of two plenixes (1 shown, 2 kept) in manual-frames mode at backing scale 2, whose
// follow-ups are recorded by name.
class FrameOperationsTest : public ::testing::Test {
protected:
    FrameOperationsTest()
    {
        settings.manualFrames = true;
        scenes[1].reset(plenix_scene_empty(1));
        scenes[2].reset(plenix_scene_empty(2));
    }

    // Builds a new set of callbacks at each call, so a test can add to its own copy before moving
    // it into the operations. The lambdas read the fixture's members when they are called, which
    // lets a test change a member after the operations exist.
    FrameOperationsHost host()
    {
        FrameOperationsHost host;
        host.settings = &settings;
        host.clock = &clock;
        host.sceneForPlenix = [this](std::uint64_t plenix) -> PlenixScene* {
            // Uses find because operator[] would add an empty entry for a plenix the view does not
            // hold, such as 9.
            auto found = scenes.find(plenix);
            return found != scenes.end() ? found->second.get() : nullptr;
        };
        host.scene = [this] { return scenes.count(current) != 0 ? scenes[current].get() : nullptr; };
        host.plenixID = [this] { return current; };
        host.closing = [this] { return closing; };
        host.plenixFocus = [this] { return plenixFocus; };
        host.focusFrame = [this] { return focused; };
        host.boundsSize = [] { return ViewSize {1280, 800}; };
        host.windowSize = [this] { return window; };
        host.backingScale = [] { return 2.0; };
        host.windowIsKey = [] { return true; };
        host.windowHasSheet = [] { return false; };
        host.contextualControlsVisible = [this] { return contextual; };
        // The pointed frame is given only to a caller that asks with images included; any other
        // caller gets 0. The location tests therefore also check how the question is asked.
        host.frameUnderPointer = [this](bool images) { return images ? pointed : 0; };
        host.scheduleScene = [this] { calls.push_back("schedule"); };
        host.requestRender = [this] { calls.push_back("render"); };
        host.invalidateOutputGeneration = [this] { calls.push_back("invalidate"); };
        host.interruptRelatedFocus = [this] { calls.push_back("interrupt"); };
        host.focusPlenix = [this] { calls.push_back("focusPlenix"); };
        host.syncViewportForFrame = [this](std::uint64_t frame, std::uint64_t plenix, bool live) {
            calls.push_back("sync " + std::to_string(frame) + " " + std::to_string(plenix) + (live ? " live" : ""));
        };
        // Recorded in whole milliseconds, so 0.15 seconds reads "travel 150".
        host.travelFor = [this](double seconds) { calls.push_back("travel " + std::to_string(int(seconds * 1000))); };
        // A pair names the plenix first and then the frame, so frame 2 of plenix 1 reads "dropTap
        // 1 2". Without a pair no single frame is named.
        host.dropSpaceTap = [this](std::optional<std::pair<std::uint64_t, std::uint64_t>> only) {
            calls.push_back(
                only ? "dropTap " + std::to_string(only->first) + " " + std::to_string(only->second) : "dropTap");
        };
        host.cornerGripCaptured = [this] { return gripCaptured; };
        host.abandonCornerResize = [this] { calls.push_back("abandonCorner"); };
        host.replaceScene = [this](OwnedScene scene) {
            calls.push_back("replace");
            // The assignment lets go of the scene held before, so a pointer taken earlier must not
            // be used afterwards; tests call scene() again.
            scenes[current] = std::move(scene);
        };
        return host;
    }

    // Pass only 1 or 2: operator[] would add an empty entry for another number, and the answer
    // would be null.
    PlenixScene* scene(std::uint64_t plenix = 1) { return scenes[plenix].get(); }
    std::size_t count(const std::string& call) const
    {
        return std::size_t(std::count(calls.begin(), calls.end(), call));
    }

    ViewSettings settings;
    platform::FakeClock clock;
    std::map<std::uint64_t, OwnedScene> scenes;
    std::uint64_t current = 1;
    bool closing = false;
    bool plenixFocus = false;
    bool contextual = false;
    bool gripCaptured = false;
    std::uint64_t focused = 0;
    std::uint64_t pointed = 0;
    // Differs from the bounds of 1280 by 800, so a size in a result shows which of the two it was
    // taken from.
    std::optional<ViewSize> window = ViewSize {1440, 900};
    std::vector<std::string> calls;
};

TEST_F(FrameOperationsTest, TabSlotsAreTakenWholeUpToTwoHundredFiftySix)
{
    struct Case {
        const char* name;
        std::size_t count;
        std::uint64_t plenix;
        std::size_t kept;
    };
    const Case cases[] = {
        {"all 256 pass", 256, 1, 256},
        {"257 are ignored whole", 257, 1, 3},
        {"another plenix is ignored", 4, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameOperations operations(host());
        // The rows share one scene, so three known slots are set first to give each row the same
        // start.
        const std::uint32_t first[] = {0, 1, 2};
        operations.setTabSlots(first, 1);
        std::vector<std::uint32_t> slots(c.count);
        std::iota(slots.begin(), slots.end(), 0u);
        // Cleared after the three starting slots, so that only the call under test is counted.
        calls.clear();
        operations.setTabSlots(slots, c.plenix);
        // A list of 257 is not cut down to 256: the three earlier slots must remain. For plenix 2
        // the count is still read from plenix 1, which must not have changed.
        EXPECT_EQ(scene()->scene.tab_slots().size(), c.kept);
        EXPECT_EQ(count("schedule"), c.kept == c.count ? 1u : 0u);
    }
}

TEST_F(FrameOperationsTest, ResizeKeepsPageTexturesWithinTheirLargestEdge)
{
    struct Case {
        const char* name;
        double width;
        double height;
        bool resized;
    };
    // At backing scale 2 the 4,096-pixel edge is 2,048 points.
    const Case cases[] = {
        {"largest", 2048, 2048, true},
        {"half a point wider", 2048.5, 2048, false},
        {"half a point taller", 2048, 2048.5, false},
        {"below one point", 0.5, 600, false},
        {"one point", 1, 1, true},
        {"not finite", nan, 600, false},
        {"infinite", 800, inf, false},
        {"negative", -800, 600, false},
    };
    // An image keeps fractions of a point where a webpage is cut to whole ones, so 2048.5 is
    // really tried as 2048.5. At scale 2 that makes 4,097 pixels, one more than the edge allows.
    ASSERT_TRUE(restore(scene(), 1, 0, 0, 640, 400, PlenixFrameKindImage));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameOperations operations(host());
        // The frame carries over from row to row, so a refusal is measured against the last
        // accepted size: 2048 by 2048 for the second row, and 1 by 1 for the rows after "one
        // point".
        const PlenixSavedGeometry before = plenix_scene_geometry(scene(), 1);
        calls.clear();
        EXPECT_EQ(operations.resizeFrame(1, 1, c.width, c.height), c.resized);
        const PlenixSavedGeometry after = plenix_scene_geometry(scene(), 1);
        if (c.resized) {
            EXPECT_EQ(after.width, c.width);
            // The viewport is synced before the scene is scheduled and drawn, and a refused size
            // must ask for none of the three.
            EXPECT_EQ(calls, (std::vector<std::string> {"sync 1 1 live", "schedule", "render"}));
        } else {
            EXPECT_EQ(after.width, before.width);
            EXPECT_EQ(after.height, before.height);
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(FrameOperationsTest, WebpagesAreSizedInWholePoints)
{
    // Both frames get the same size and differ in kind, so the cut to 800 by 600 can only come
    // from being a webpage. It goes down and does not round: 900.7 becomes 900 further below.
    ASSERT_TRUE(restore(scene(), 1, 0, 0, 800.6, 600.4, PlenixFrameKindWebpage));
    ASSERT_TRUE(restore(scene(), 2, 2000, 0, 800.6, 600.4, PlenixFrameKindImage));
    FrameOperations operations(host());
    EXPECT_EQ(operations.frameSize(1, 1), (ViewSize {800, 600}));
    EXPECT_EQ(operations.frameSize(2, 1), (ViewSize {800.6, 600.4}));
    EXPECT_EQ(operations.frameSize(1, 9), (ViewSize {0, 0})) << "a plenix the view does not hold";

    ASSERT_TRUE(operations.resizeFrame(1, 1, 900.7, 700.2));
    EXPECT_EQ(operations.frameSize(1, 1), (ViewSize {900, 700}));
    EXPECT_EQ(plenix_scene_geometry(scene(), 1).width, 900) << "the scene is given whole points";
}

TEST_F(FrameOperationsTest, ChangedFramesComeOutAtMostTwoHundredFiftySixAtATime)
{
    // Restoring a frame counts as a change, so all 300 wait to be taken. They are placed 700 apart
    // and are 640 wide, so none overlaps the next.
    for (std::uint64_t frame = 1; frame <= 300; ++frame)
        ASSERT_TRUE(restore(scene(2), frame, double(frame) * 700, 0, 640, 400));
    FrameOperations operations(host());
    EXPECT_TRUE(operations.hasFrameChanges(2));
    const std::vector<std::uint64_t> first = operations.changedFrames(2);
    ASSERT_EQ(first.size(), 256u);
    EXPECT_EQ(first.front(), 1u);
    // Taking a batch removes it from what waits, so the second holds the other 300 - 256 = 44. A
    // caller has to go on asking until the answer is empty.
    const std::vector<std::uint64_t> rest = operations.changedFrames(2);
    ASSERT_EQ(rest.size(), 44u);
    EXPECT_EQ(rest.back(), 300u);
    EXPECT_TRUE(operations.changedFrames(2).empty());
    EXPECT_FALSE(operations.hasFrameChanges(2));
    // A plenix the view does not hold answers an empty list, the same as one without changes.
    EXPECT_TRUE(operations.changedFrames(7).empty());
}

TEST_F(FrameOperationsTest, ViewportsAndCreationSizes)
{
    FrameOperations operations(host());
    // The insets run top, left, bottom, right. The width is 1280 - 10 - 30 = 1240, and the height
    // is 800 - 52 - 20 = 728.
    operations.updateCameraFitInsets({52, 10, 20, 30});
    const PlenixRect viewport = operations.cameraViewportForSize({1280, 800});
    EXPECT_EQ(viewport.x, 10);
    EXPECT_EQ(viewport.y, 52);
    EXPECT_EQ(viewport.width, 1240);
    EXPECT_EQ(viewport.height, 728);
    EXPECT_EQ(operations.creationWindowSizeWithFallback({1, 2}), (ViewSize {1440, 900}));
    // The fallback is used only once the window has no size to give; before that the 1 by 2 passed
    // in was ignored.
    window.reset();
    EXPECT_EQ(operations.creationWindowSizeWithFallback({1, 2}), (ViewSize {1, 2}));
    const PlenixSize adjacent = operations.adjacentPageSize();
    // The expected size comes from the scene's own function, so this checks which size goes in,
    // the bounds and not the window, and leaves the formula to the scene.
    const PlenixSize expected = plenix_adjacent_page_size(1280, 800);
    EXPECT_EQ(adjacent.width, expected.width);
    EXPECT_EQ(adjacent.height, expected.height);
}

TEST_F(FrameOperationsTest, CreationNeedsManualFramesAndFocusesThePlenix)
{
    {
        settings.manualFrames = false;
        FrameOperations operations(host());
        EXPECT_EQ(operations.createFrame(false, 88, true), 0u);
        EXPECT_EQ(calls, std::vector<std::string> {"interrupt"}) << "related focus is interrupted first in every case";
    }
    settings.manualFrames = true;
    calls.clear();
    FrameOperations operations(host());
    const std::uint64_t made = operations.createFrame(false, 88, true);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(calls, (std::vector<std::string> {"interrupt", "focusPlenix", "schedule"}));
    EXPECT_EQ(plenix_scene_status(scene()).frames, 1u);

    calls.clear();
    const std::uint64_t beside = operations.createFrameAdjacent(made, 2, 88, 24, true);
    EXPECT_EQ(beside, 0u) << "plenix 2 has no source frame";
    const std::uint64_t next = operations.createFrameAdjacent(made, 1, 88, 24, true);
    ASSERT_NE(next, 0u);
    // The list covers both calls since it was cleared: the refused one added nothing, and a
    // creation beside a frame does not interrupt the related focus as createFrame does.
    EXPECT_EQ(calls, (std::vector<std::string> {"focusPlenix", "schedule"}));

    closing = true;
    EXPECT_EQ(operations.createFrame(false, 88, true), 0u);
    EXPECT_EQ(operations.placeLink(next, 1, 88, 1), PlacedLink {});
}

TEST_F(FrameOperationsTest, RemovalDropsWhatWaitsOnTheFrame)
{
    ASSERT_TRUE(restore(scene(), 1, 0, 0, 640, 400));
    ASSERT_TRUE(restore(scene(), 2, 800, 0, 640, 400));
    // A reveal waits only for the selected frame, so the selection has to come before the wait
    // begins.
    plenix_scene_select(scene(), 2);
    FrameOperations operations(host());
    operations.beginRevealLayoutForFrame(2, 1);
    ASSERT_TRUE(operations.pendingReveal());
    // With the grip held, the removal also has to give up the corner resize, and it must do so
    // before the scene is scheduled.
    gripCaptured = true;
    calls.clear();
    EXPECT_TRUE(operations.removeFrame(2, 1));
    EXPECT_FALSE(operations.pendingReveal());
    EXPECT_EQ(calls, (std::vector<std::string> {"dropTap 1 2", "abandonCorner", "schedule"}));
    EXPECT_FALSE(operations.removeFrame(0, 1));
    settings.manualFrames = false;
    EXPECT_FALSE(operations.removeFrame(1, 1));
    // Frame 1 is still there: neither frame 0 nor a removal without manual frames took anything
    // away.
    EXPECT_EQ(plenix_scene_status(scene()).frames, 1u);
}

TEST_F(FrameOperationsTest, CommandCodes)
{
    struct Case {
        std::uint32_t code;
        const char* name;
        double x;
        double y;
        double scale;
        std::uint64_t selected;
    };
    // The scene starts at camera (100, 50) scale 1, with frame 1 selected; NAN: any value but the start.
    const Case cases[] = {
        {0, "zoom in", nan, nan, 1.25, 1},
        {1, "zoom out", nan, nan, 0.8, 1},
        {2, "reset camera", 0, 0, 1, 1},
        {3, "pan left", 20, 50, 1, 1},
        {4, "pan right", 180, 50, 1, 1},
        {5, "pan down", 100, 130, 1, 1},
        {6, "pan up", 100, -30, 1, 1},
        {7, "fixtures outside the demonstration", 100, 50, 1, 1},
        {8, "select next", 100, 50, 1, 2},
        {9, "half", nan, nan, 0.5, 1},
        {10, "actual", 100, 50, 1, 1},
        {11, "double", nan, nan, 2, 1},
        {12, "fit", nan, nan, nan, 1},
        {13, "fit selection", nan, nan, nan, 1},
        {14, "unknown", 100, 50, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each code gets a new scene, because a pan or a changed selection would otherwise carry
        // over into the next row.
        scenes[1].reset(plenix_scene_empty(1));
        ASSERT_TRUE(restore(scene(), 1, 300, 200, 400, 300));
        ASSERT_TRUE(restore(scene(), 2, 900, 200, 400, 300));
        plenix_scene_select(scene(), 1);
        ASSERT_TRUE(plenix_scene_restore_camera(scene(), 100, 50, 1));
        FrameOperations operations(host());
        calls.clear();
        operations.plenixCommand(c.code, true);
        const PlenixCamera after = camera(scene());
        const auto check = [](double expected, double actual, double start) {
            // An expected nan only asks that the value differ from the start. It has to be found
            // with isnan, since nan compares unequal even to itself.
            if (std::isnan(expected))
                EXPECT_NE(actual, start);
            else
                EXPECT_DOUBLE_EQ(actual, expected);
        };
        // Pans move the camera by 80 at scale 1: left takes x from 100 to 20, and up takes y from
        // 50 to -30. Zooming in multiplies the scale by 1.25 and zooming out by its inverse, 0.8.
        check(c.x, after.x, 100);
        check(c.y, after.y, 50);
        check(c.scale, after.scale, 1);
        EXPECT_EQ(plenix_scene_status(scene()).selected_frame, c.selected);
        // One list fits every row: with manual frames on, even the codes that change nothing here,
        // 7, 10 and 14, travel and schedule.
        EXPECT_EQ(calls, (std::vector<std::string> {"interrupt", "travel 150", "schedule"}));
    }
}

TEST_F(FrameOperationsTest, CommandsNeedPlenixFocusOrManualFrames)
{
    struct Case {
        const char* name;
        bool plenixFocus;
        bool manualFrames;
        std::uint32_t code;
        std::vector<std::string> calls;
        bool moved;
    };
    const Case cases[] = {
        {"fit without manual frames only schedules", true, false, 12, {"interrupt", "schedule"}, false},
        {"code 14 only schedules", true, false, 14, {"interrupt", "schedule"}, false},
        {"zoom with plenix focus", true, false, 0, {"interrupt", "schedule"}, true},
        {"neither does nothing at all", false, false, 0, {"interrupt"}, false},
        {"manual frames travel", false, true, 14, {"interrupt", "travel 150", "schedule"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenes[1].reset(plenix_scene_empty(1));
        ASSERT_TRUE(restore(scene(), 1, 300, 200, 400, 300));
        ASSERT_TRUE(plenix_scene_restore_camera(scene(), 100, 50, 1));
        plenixFocus = c.plenixFocus;
        settings.manualFrames = c.manualFrames;
        FrameOperations operations(host());
        calls.clear();
        operations.plenixCommand(c.code, true);
        // Every expected list starts with the interruption, since it comes before the check of
        // whether the command may run. Travel appears only in the row with manual frames; plenix
        // focus alone just schedules.
        EXPECT_EQ(calls, c.calls);
        // The scale is enough to tell a move for these codes: a zoom changes it, and so would a
        // fit that was carried out.
        EXPECT_EQ(camera(scene()).scale != 1, c.moved);
    }

    plenixFocus = true;
    settings.manualFrames = true;
    FrameOperations operations(host());
    // The first pass focuses frame 1 in an open view, the second has no focused frame but a
    // closing view. Either one alone must stop a zoom that plenix focus and manual frames would
    // both permit.
    for (const bool focusedFrame : {true, false}) {
        focused = focusedFrame ? 1 : 0;
        closing = !focusedFrame;
        calls.clear();
        operations.plenixCommand(0, true);
        EXPECT_EQ(calls, std::vector<std::string> {"interrupt"});
    }
}

TEST_F(FrameOperationsTest, RegeneratingFixturesReplacesTheDemonstrationScene)
{
    settings = {};
    settings.sceneDemo = true;
    settings.plenixFocus = true;
    settings.fixtureCount = 12;
    settings.fixtureLayout = 1;
    plenixFocus = true;
    FrameOperations operations(host());
    operations.plenixCommand(std::uint32_t(PlenixCommand::regenerateFixtures), false);
    EXPECT_EQ(count("replace"), 1u);
    EXPECT_EQ(operations.sceneEpoch(), 1u);
    // The scene is fetched again here because the replacement put another one in its place.
    EXPECT_EQ(plenix_scene_status(scene()).frames, 12u);

    // A refused fixture keeps the scene shown.
    settings.fixtureCount = 1001;
    operations.plenixCommand(std::uint32_t(PlenixCommand::regenerateFixtures), false);
    EXPECT_EQ(count("replace"), 1u);
    // The epoch rises from 1 to 2 although no scene was replaced, so a new epoch alone does not
    // mean that another scene is shown.
    EXPECT_EQ(operations.sceneEpoch(), 2u);
    EXPECT_EQ(plenix_scene_status(scene()).frames, 12u);
}

// A selected frame far off screen, so that a reveal moves the camera.
class PendingRevealTest : public FrameOperationsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(restore(scene(), 1, 0, 0, 400, 300));
        ASSERT_TRUE(restore(scene(), 2, 6000, 4000, 400, 300));
        plenix_scene_select(scene(), 2);
        // Taken after the restores and the selection, so that moved() counts only what an
        // operation did later.
        start = camera(scene());
    }
    bool moved() const
    {
        // Goes through at() because this method is const and operator[] is not. The values are
        // compared exactly, as a camera left alone keeps the very same numbers.
        const PlenixCamera now = camera(scenes.at(1).get());
        return now.x != start.x || now.y != start.y || now.scale != start.scale;
    }
    PlenixCamera start {};
};

TEST_F(PendingRevealTest, StagesFromHeaderPublicationToMeasuredViewport)
{
    struct Case {
        const char* name;
        bool contextualAfter; // the chrome after the header publication
        ViewSize measured;    // sent by the app; 0 × 0 for none
        bool moveCamera;      // the user moves the camera meanwhile
        bool revealed;
        bool measuredKept;
    };
    const Case cases[] = {
        {"chrome unchanged: dropped at publication", false, {0, 0}, false, false, false},
        {"chrome changed, then measured", true, {1280, 700}, false, true, true},
        {"zero size drops", true, {0, 700}, false, false, false},
        {"infinite size drops", true, {inf, 700}, false, false, false},
        {"camera moved: measured, dropped, left alone", true, {1280, 700}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one scene, so the camera goes back to its start after a row that revealed
        // the frame.
        ASSERT_TRUE(plenix_scene_restore_camera(scene(), start.x, start.y, start.scale));
        // Set before the wait begins, because the wait notes the chrome of that moment and the
        // publication compares the new chrome with it.
        contextual = false;
        FrameOperations operations(host());
        operations.beginRevealLayoutForFrame(2, 1);
        ASSERT_TRUE(operations.pendingReveal());
        // Stage 0 waits for the headers to be published; stage 1 waits for the size measured under
        // the changed chrome.
        EXPECT_EQ(operations.pendingReveal()->stage, 0);
        EXPECT_FALSE(operations.pendingReveal()->contextual);

        contextual = c.contextualAfter;
        operations.headersPublished();
        // With the chrome unchanged there is no new size to wait for, so the publication ends the
        // wait without moving the camera, and the row has nothing left to measure.
        if (!c.contextualAfter) {
            EXPECT_FALSE(operations.pendingReveal());
            EXPECT_FALSE(moved());
            continue;
        }
        ASSERT_TRUE(operations.pendingReveal());
        EXPECT_EQ(operations.pendingReveal()->stage, 1);
        if (c.moveCamera) {
            ASSERT_TRUE(plenix_scene_restore_camera(scene(), start.x + 5, start.y, start.scale));
        }
        // Read after the user's move of 5, so that only a reveal shows up as a difference.
        const PlenixCamera before = camera(scene());
        calls.clear();
        operations.completeRevealLayout(c.measured, true);
        EXPECT_FALSE(operations.pendingReveal());
        // Keeping the size is decided apart from revealing: in the last row the size is kept
        // although the reveal is dropped, while a zero or infinite size is not kept at all.
        EXPECT_EQ(operations.measuredViewport().has_value(), c.measuredKept);
        const PlenixCamera after = camera(scene());
        EXPECT_EQ(after.x != before.x || after.y != before.y || after.scale != before.scale, c.revealed);
        EXPECT_EQ(count("schedule"), c.revealed ? 1u : 0u);
    }
}

TEST_F(PendingRevealTest, AMeasuredViewportOfTheNewChromeCompletesAtPublication)
{
    FrameOperations operations(host());
    // No reveal is waiting yet, but the size is kept along with its second argument, the chrome it
    // was measured under.
    operations.completeRevealLayout({1280, 700}, true);
    contextual = false;
    operations.beginRevealLayoutForFrame(2, 1);
    ASSERT_TRUE(operations.pendingReveal());
    EXPECT_TRUE(operations.pendingReveal()->contextual) << "taken from the measured viewport";
    // The chrome went back; then it came again with the size already measured.
    operations.headersPublished();
    ASSERT_TRUE(operations.pendingReveal());
    EXPECT_EQ(operations.pendingReveal()->stage, 1);
    EXPECT_FALSE(moved()) << "the measured viewport is of the other chrome";
    // This size belongs to the chrome now shown, so it ends the wait and the camera moves. The
    // earlier 1280 by 700 could not, being measured with the contextual controls.
    operations.completeRevealLayout({1280, 760}, false);
    EXPECT_FALSE(operations.pendingReveal());
    EXPECT_TRUE(moved());
}

TEST_F(PendingRevealTest, OnlyTheSelectedFrameWaitsAndCameraMovesDropIt)
{
    FrameOperations operations(host());
    operations.beginRevealLayoutForFrame(1, 1);
    EXPECT_FALSE(operations.pendingReveal()) << "frame 1 is not selected";
    operations.beginRevealLayoutForFrame(2, 2);
    EXPECT_FALSE(operations.pendingReveal()) << "another plenix";

    // Each entry has to drop the wait by itself, either by selecting another frame, by moving the
    // camera, by resizing the waiting frame or by cancelling outright.
    const std::function<void(FrameOperations&)> drops[] = {
        [](FrameOperations& o) { o.selectFrame(1); },
        [](FrameOperations& o) { o.revealOpenedTab(2, true); },
        [](FrameOperations& o) { o.resizeFrame(2, 1, 500, 400); },
        [](FrameOperations& o) { o.plenixCommand(3, true); },
        [](FrameOperations& o) { o.plenixCommand(0, true); },
        [](FrameOperations& o) { o.cancelPendingReveal(); },
    };
    for (const auto& drop : drops) {
        // Frame 2 is selected again before each entry, as the first one selects frame 1 and a wait
        // cannot begin for a frame that is not selected.
        plenix_scene_select(scene(), 2);
        operations.beginRevealLayoutForFrame(2, 1);
        ASSERT_TRUE(operations.pendingReveal());
        drop(operations);
        EXPECT_FALSE(operations.pendingReveal());
    }
    plenix_scene_select(scene(), 2);
    operations.beginRevealLayoutForFrame(2, 1);
    operations.selectFrame(2);
    EXPECT_TRUE(operations.pendingReveal()) << "selecting the same frame keeps it";
    operations.resizeFrame(1, 1, 500, 400);
    EXPECT_TRUE(operations.pendingReveal()) << "another frame's resize keeps it";
}

TEST_F(FrameOperationsTest, RevealsAreRefusedWhileAFrameIsFocused)
{
    ASSERT_TRUE(restore(scene(), 1, 6000, 4000, 400, 300));
    ASSERT_TRUE(restore(scene(2), 1, 6000, 4000, 400, 300));
    FrameOperations operations(host());
    // The focused frame is one of the shown plenix, yet it also refuses the overview reveal in
    // plenix 2.
    focused = 1;
    EXPECT_FALSE(operations.revealFrame(1, 1, false, true));
    EXPECT_FALSE(operations.prepareOverviewReveal(1, 2, true));
    focused = 0;
    EXPECT_FALSE(operations.revealFrame(1, 2, false, true)) << "not the current plenix";
    calls.clear();
    EXPECT_TRUE(operations.prepareOverviewReveal(1, 2, true));
    EXPECT_TRUE(calls.empty()) << "a kept plenix opens framed without scheduling";
    // The kept plenix's camera is moved at once, although nothing is scheduled for it, so it is
    // already in place when that plenix is shown.
    EXPECT_NE(camera(scene(2)).x, 0);
    EXPECT_TRUE(operations.revealFrame(1, 1, false, true));
    EXPECT_EQ(calls, (std::vector<std::string> {"interrupt", "invalidate", "schedule"}));
}

TEST_F(FrameOperationsTest, TheLocationObserverHearsEachTargetOnce)
{
    ASSERT_TRUE(restore(scene(), 1, 0, 0, 400, 300));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
    std::function<void()> becameKey;
    FrameOperationsHost withWindow = host();
    // Keeps whatever observer is handed over, so the test can play the window becoming key by
    // calling it. An empty function handed over ends the observation.
    withWindow.observeWindowBecameKey = [&](std::function<void()> observer) { becameKey = std::move(observer); };
    FrameOperations operations(std::move(withWindow));
    const auto observer = [&](std::uint64_t plenix, std::uint64_t frame) { heard.emplace_back(plenix, frame); };
    pointed = 1;
    operations.setLocationTargetChanged(observer);
    ASSERT_TRUE(becameKey);
    operations.refreshLocationTarget();
    becameKey();
    // Setting the observer tells it the target at once. The refresh and the window's event then
    // find the same target and add nothing.
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{1, 1}}));
    pointed = 0;
    operations.refreshLocationTarget();
    focused = 1;
    operations.refreshLocationTarget();
    // With the pointer off every frame the target becomes frame 0. The focused frame then makes it
    // 1 again, though the pointer is still on none.
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{1, 1}, {1, 0}, {1, 1}}));
    operations.setLocationTargetChanged(observer);
    EXPECT_EQ(heard.size(), 4u) << "a new observer hears the target again";
    operations.setLocationTargetChanged({});
    EXPECT_FALSE(becameKey);
}

// The window outlives the operations: its observer must not call into them once they are gone.
TEST_F(FrameOperationsTest, GoneOperationsNoLongerObserveTheWindow)
{
    std::function<void()> becameKey;
    FrameOperationsHost withWindow = host();
    withWindow.observeWindowBecameKey = [&](std::function<void()> observer) { becameKey = std::move(observer); };
    {
        FrameOperations operations(std::move(withWindow));
        operations.setLocationTargetChanged([](std::uint64_t, std::uint64_t) {});
        ASSERT_TRUE(becameKey);
    }
    // The callback variable outlives the inner scope, so it is empty only if the operations handed
    // over an empty observer as they were destroyed.
    EXPECT_FALSE(becameKey);
}

TEST_F(FrameOperationsTest, LocationTargetOfASelection)
{
    ASSERT_TRUE(restore(scene(), 1, 0, 0, 400, 300));
    FrameOperations operations(host());
    pointed = 1;
    EXPECT_EQ(operations.locationFrameForPlenix(2), 0u) << "another plenix";
    EXPECT_EQ(operations.locationFrameForPlenix(1), 1u) << "the frame under the pointer";
    plenix_scene_select(scene(), 1);
    // The scene is asked whether the header is detached, so the check follows whichever answer it
    // gives. The pointer is still on frame 1, so an answer of 0 means the selection counts before
    // the pointer.
    const std::uint64_t expected = plenix_scene_has_detached_header(scene(), 1) ? 1 : 0;
    EXPECT_EQ(operations.locationFrameForPlenix(1), expected) << "a selected frame only with its header detached";
    closing = true;
    EXPECT_EQ(operations.locationFrameForPlenix(1), 0u);
}

TEST_F(FrameOperationsTest, OverlayInputCutsGesturesShort)
{
    FrameOperationsHost overlay = host();
    // host() leaves out these four callbacks, so they are added here for their place in the order
    // to be recorded.
    overlay.endWheelZoom = [this] { calls.push_back("endWheelZoom"); };
    overlay.clearPendingWebPress = [this] { calls.push_back("clearWebPress"); };
    overlay.cancelFocusPinch = [this] { calls.push_back("cancelPinch"); };
    overlay.cancelMediaBodyPress = [this] { calls.push_back("cancelMedia"); };
    FrameOperations operations(std::move(overlay));
    operations.setOverlayInput(3);
    // The tap is dropped without naming a frame, so a tap waiting on any frame is meant.
    EXPECT_EQ(calls,
        (std::vector<std::string> {"endWheelZoom", "clearWebPress", "interrupt", "dropTap", "cancelPinch",
            "cancelMedia"}));
    EXPECT_EQ(operations.overlayInput(), 3u);
    calls.clear();
    // Going back to 0 sets the value but cuts nothing short, so the gesture calls belong only to
    // the overlay taking input.
    operations.setOverlayInput(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(operations.overlayInput(), 0u);
}

TEST_F(FrameOperationsTest, SavedPlenixRoundTrip)
{
    FrameOperations operations(host());
    const PlenixSavedGeometry saved {7, 3, 120, 80, 640, 400};
    EXPECT_TRUE(operations.restoreFrame(saved, 2, PlenixFrameKindWebpage, 36));
    EXPECT_TRUE(calls.empty()) << "a kept plenix is not scheduled";
    const PlenixSavedGeometry read = operations.geometryForFrame(7, 2);
    EXPECT_EQ(read.frame, 7u);
    EXPECT_EQ(read.x, 120);
    EXPECT_EQ(read.width, 640);
    EXPECT_FALSE(operations.restoreFrame(saved, 9, PlenixFrameKindWebpage, 36));
    // An unknown plenix answers no camera at all, so a caller cannot mistake it for a saved camera
    // at the origin.
    EXPECT_FALSE(operations.readCameraToSave(9));
    operations.restoreCamera(2, 40, 30, 2);
    const std::optional<PlenixCamera> kept = operations.readCameraToSave(2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->scale, 2);
    EXPECT_TRUE(operations.isWebpage(7, 2));
    // Mind the argument order: the plenix comes before the frame here, while isWebpage takes the
    // frame first.
    operations.setContentKind(PlenixFrameKindImage, 2, 7);
    EXPECT_FALSE(operations.isWebpage(7, 2));
}

TEST_F(FrameOperationsTest, LinksAreReservedPlacedAndConnected)
{
    const PlenixRestoredFrame opener {1, 1, 0, 0, 1200, 796};
    ASSERT_TRUE(plenix_scene_restore(scene(), &opener, PlenixFrameKindWebpage, 88));
    FrameOperations operations(host());
    // The leading 5 identifies the reservation; placeLink passes the same number last to claim it.
    operations.reserveLink(5, 1, 1, 88);
    calls.clear();
    const PlacedLink placed = operations.placeLink(1, 1, 88, 5);
    ASSERT_NE(placed.frame, 0u);
    EXPECT_FALSE(placed.noSpace);
    EXPECT_EQ(calls, std::vector<std::string> {"schedule"});
    // The width is the window's 1440, neither the opener's 1200 nor the bounds' 1280.
    EXPECT_EQ(operations.frameSize(placed.frame, 1).width, 1440) << "sized for the creation window";
    calls.clear();
    EXPECT_TRUE(operations.connectOrigin(1, placed.frame, 1, 0));
    EXPECT_FALSE(operations.connectOrigin(1, 99, 1, 0));
    // One entry covers both connections: the one to the missing frame 99 is refused and schedules
    // nothing.
    EXPECT_EQ(calls, std::vector<std::string> {"schedule"});
    EXPECT_EQ(operations.placeLink(9, 1, 88, 6), PlacedLink {}) << "no such opener";

    const PlenixSavedGeometry landing {50, 0, 0, 5000, 100, 100};
    EXPECT_TRUE(operations.reserveLanding(landing, 1, 88));
    EXPECT_FALSE(operations.reserveLanding(landing, 9, 88));
    operations.releaseLanding(50, 1);

    settings.manualFrames = false;
    operations.reserveLink(6, 1, 1, 88);
    EXPECT_EQ(operations.placeLink(1, 1, 88, 6), PlacedLink {}) << "manual frames only";
}

TEST_F(FrameOperationsTest, TabFitsKeepTheInsetsAndTheirMotion)
{
    ASSERT_TRUE(restore(scene(), 1, 6000, 4000, 400, 300));
    FrameOperations operations(host());
    const std::uint32_t slots[] = {0};
    operations.setTabSlots(slots, 1);
    const CameraFitInsets insets {52, 0, 0, 0};
    focused = 1;
    calls.clear();
    operations.fitTab(0, 1, insets, true);
    EXPECT_EQ(calls, std::vector<std::string> {"interrupt"}) << "refused while a frame is focused";
    // A refused fit must not leave its insets behind, or later fits would use a margin that was
    // never applied.
    EXPECT_EQ(operations.cameraFitInsets(), CameraFitInsets {});
    focused = 0;
    calls.clear();
    operations.fitTab(0, 2, insets, true);
    // The plenix is checked before the related focus is interrupted and the focused frame after
    // it: the refusal above recorded an interruption, this one records nothing.
    EXPECT_TRUE(calls.empty()) << "another plenix";
    operations.fitTab(0, 1, insets, true);
    EXPECT_EQ(operations.cameraFitInsets(), insets);
    // The motion choice passed to the fit is kept next to the insets and can be read back later.
    EXPECT_TRUE(operations.tabReducedMotion());
    EXPECT_EQ(calls, (std::vector<std::string> {"interrupt", "invalidate", "schedule"}));
}

TEST_F(FrameOperationsTest, ImagesFitOnlyInTheShownPlenix)
{
    ASSERT_TRUE(restore(scene(), 7, 2000, 2000, 100, 100, PlenixFrameKindImage));
    // Frame 7 exists in both plenixes, so the last check can show that fitting it in plenix 1 left
    // its namesake in plenix 2 at width 100.
    ASSERT_TRUE(restore(scene(2), 7, 2000, 2000, 100, 100, PlenixFrameKindImage));
    FrameOperations operations(host());
    EXPECT_FALSE(operations.fitImage(7, 2, {400, 300}));
    closing = true;
    EXPECT_FALSE(operations.fitImage(7, 1, {400, 300}));
    closing = false;
    calls.clear();
    EXPECT_TRUE(operations.fitImage(7, 1, {400, 300}));
    EXPECT_EQ(calls, std::vector<std::string> {"schedule"});
    EXPECT_EQ(plenix_scene_geometry(scene(2), 7).width, 100);
}

TEST_F(FrameOperationsTest, ANewSpaceFocusActionDropsTheWaitingTap)
{
    FrameOperations operations(host());
    operations.setSpaceFocusAction([](std::uint64_t, std::uint64_t frame) -> std::function<void()> {
        // The action answers a function for a frame it can focus and an empty one for frame 0; the
        // operations must pass both on unchanged.
        return frame != 0 ? [] {} : std::function<void()> {};
    });
    // The waiting tap is dropped as soon as the action is set, without waiting for the next key,
    // and no single frame is named.
    EXPECT_EQ(calls, std::vector<std::string> {"dropTap"});
    ASSERT_TRUE(operations.spaceFocusAction());
    EXPECT_TRUE(operations.spaceFocusAction()(1, 3));
    EXPECT_FALSE(operations.spaceFocusAction()(1, 0));
}

} // namespace
} // namespace plenix::view
