/*
 * Pins down how named switches become the settings a view runs with. The tests put the switches in
 * a map, pass it through lookup() and compare what ViewSettings::read gives back, mostly row by
 * row from tables. A read takes the size of the view's frame at once, or leaves it for madeWith()
 * to fill in later, and both ways must agree. Some values count only when the test mode switch is
 * on, and a root view and a child view read the same switches differently.
 */
#include "native/view/ViewSettings.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace plenix::view {
namespace {

using Environment = std::map<std::string, std::string>;

// Stands in for the process environment. A map passed as a temporary lives until the end of the
// full expression, so the read that uses the lookup is finished before the map goes.
EnvironmentLookup lookup(const Environment& values)
{
    return testing::environment(values);
}

constexpr ViewSize construction {1280, 800};

TEST(ViewSettingsTest, shippedRoadWithoutSwitches)
{
    // The frame given is 1000 by 700, so the page size of 1280 by 800 expected below can only come
    // from the settings themselves.
    const ViewSettings settings = ViewSettings::read(lookup({}), {1000, 700}, true);
    EXPECT_TRUE(settings.manualFrames);
    EXPECT_TRUE(settings.lifecycleDemo);
    EXPECT_TRUE(settings.sceneDemo);
    EXPECT_TRUE(settings.runsPage);
    EXPECT_TRUE(settings.plenixFocus);
    EXPECT_TRUE(settings.fixedPageSize);
    EXPECT_EQ(settings.plenixID, 1u);
    EXPECT_EQ(settings.pageSize, (ViewSize {1280, 800}));
    EXPECT_DOUBLE_EQ(settings.pickupHoldDuration, 0.5);
}

// One set of switches with the settings it must give. The focus and the plenix ID have no column,
// because the loop derives them from sceneDemo and root.
struct ModeRow {
    const char* name;
    Environment environment;
    bool root;
    bool manualFrames, lifecycleDemo, sceneDemo, runsPage, fixedPageSize;
    // 0 when no fixture is asked for. A count that is refused reads as 1001, one above the largest
    // accepted.
    std::uint32_t fixtureCount;
    // 0 is both the default and the answer to an unknown name; overlap gives 2 and far gives 4.
    std::uint32_t layout;
    ViewSize pageSize;
};

TEST(ViewSettingsTest, modesFromTheSwitches)
{
    // Some switches count by being present and others by their value: an empty PLENIX_RENDERER
    // already leaves the shipped road, while PLENIX_LIFECYCLE has to be exactly 1. Counts from 1
    // to 1000 stand as given in these rows, and -4 ends up as 1001, just as 1001 does. Lifecycle
    // without a count gets 300. A child view takes none of the fixture settings, even with a count
    // set.
    const ModeRow rows[] = {
        {"none", {}, true, true, true, true, true, true, 0, 0, {1280, 800}},
        {"manual frames with a count", {{"PLENIX_MANUAL_FRAMES", "1"}, {"PLENIX_SCENE_COUNT", "40"}}, true, true, true,
            true, true, true, 40, 0, {1280, 800}},
        {"renderer present with any value", {{"PLENIX_RENDERER", ""}}, true, false, false, false, true, false, 0, 0,
            construction},
        {"lifecycle without count gets 300", {{"PLENIX_LIFECYCLE", "1"}}, true, false, true, true, true, true, 300, 0,
            {800, 600}},
        {"lifecycle not one", {{"PLENIX_LIFECYCLE", "true"}}, true, false, false, false, true, false, 0, 0,
            construction},
        {"fixture", {{"PLENIX_SCENE_COUNT", "12"}, {"PLENIX_SCENE_LAYOUT", "overlap"}}, true, false, false, true, false,
            true, 12, 2, {800, 600}},
        {"live fixture, far", {{"PLENIX_SCENE_COUNT", "3"}, {"PLENIX_SCENE_LIVE", "1"}, {"PLENIX_SCENE_LAYOUT", "far"}},
            true, false, false, true, true, true, 3, 4, {800, 600}},
        {"unknown layout", {{"PLENIX_SCENE_COUNT", "3"}, {"PLENIX_SCENE_LAYOUT", "spiral"}}, true, false, false, true,
            false, true, 3, 0, {800, 600}},
        {"1,000 accepted", {{"PLENIX_SCENE_COUNT", "1000"}}, true, false, false, true, false, true, 1000, 0,
            {800, 600}},
        {"1,001 refused", {{"PLENIX_SCENE_COUNT", "1001"}}, true, false, false, true, false, true, 1001, 0, {800, 600}},
        {"negative refused", {{"PLENIX_SCENE_COUNT", "-4"}}, true, false, false, true, false, true, 1001, 0,
            {800, 600}},
        {"child in fixture mode", {{"PLENIX_SCENE_COUNT", "3"}}, false, false, false, false, true, false, 0, 0,
            construction},
        {"child of the shipped road", {}, false, true, true, false, true, false, 0, 0, construction},
        {"placement offset", {{"PLENIX_RENDERER", "1"}, {"PLENIX_PLACEMENT", "offset"}}, true, false, false, false,
            true, true, 0, 0, construction},
        {"placement identity", {{"PLENIX_RENDERER", "1"}, {"PLENIX_PLACEMENT", "identity"}}, true, false, false, false,
            true, false, 0, 0, construction},
        {"oversized outside test mode", {{"PLENIX_RENDERER", "1"}, {"PLENIX_VIEWPORT", "oversized"}}, true, false,
            false, false, true, false, 0, 0, construction},
        {"oversized in test mode",
            {{"PLENIX_RENDERER", "1"}, {"PLENIX_VIEWPORT", "oversized"}, {"PLENIX_TEST_MODE", "1"}}, true, false, false,
            false, true, true, 0, 0, {8192, 8192}},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ViewSettings settings = ViewSettings::read(lookup(row.environment), construction, row.root);
        EXPECT_EQ(settings.manualFrames, row.manualFrames);
        EXPECT_EQ(settings.lifecycleDemo, row.lifecycleDemo);
        EXPECT_EQ(settings.sceneDemo, row.sceneDemo);
        // The focus is on exactly when the scene demo is, so both are compared with the same
        // column.
        EXPECT_EQ(settings.plenixFocus, row.sceneDemo);
        EXPECT_EQ(settings.runsPage, row.runsPage);
        EXPECT_EQ(settings.fixedPageSize, row.fixedPageSize);
        EXPECT_EQ(settings.fixtureCount, row.fixtureCount);
        EXPECT_EQ(settings.fixtureLayout, row.layout);
        EXPECT_EQ(settings.pageSize, row.pageSize);
        // A root view starts on plenix 1; 0 is the ID a child gets.
        EXPECT_EQ(settings.plenixID, row.root ? 1u : 0u);
    }
}

TEST(ViewSettingsTest, pickupHoldAndPlacement)
{
    // The text is whole milliseconds from 0 to 10000, both ends included, and comes out in
    // seconds: 250 gives 0.25. Text that is out of range, has a unit after it or is no finite
    // number falls back to the default of 0.5 and is not clamped, so 10001 gives 0.5 and not 10.
    const struct {
        const char* text;
        double seconds;
    } holds[] = {{"0", 0}, {"250", 0.25}, {"10000", 10}, {"10001", 0.5}, {"-1", 0.5}, {"300ms", 0.5}, {"", 0.5},
        {"nan", 0.5}, {"inf", 0.5}};
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.text);
        const auto settings = ViewSettings::read(lookup({{"PLENIX_PICKUP_HOLD_MS", hold.text}}), construction, true);
        EXPECT_DOUBLE_EQ(settings.pickupHoldDuration, hold.seconds);
    }

    // An unknown name gives the same placement as identity, so a misspelt value leaves the page
    // where it was.
    const struct {
        const char* text;
        Placement placement;
    } placements[] = {{"half", {0, 0, 0.5}}, {"double", {0, 0, 2}}, {"offset", {80, 40, 1}}, {"identity", {0, 0, 1}},
        {"sideways", {0, 0, 1}}};
    for (const auto& row : placements) {
        SCOPED_TRACE(row.text);
        const auto settings = ViewSettings::read(lookup({{"PLENIX_PLACEMENT", row.text}}), construction, true);
        EXPECT_EQ(settings.placement, row.placement);
    }
}

TEST(ViewSettingsTest, testValuesCountOnlyInTestMode)
{
    const Environment switches {{"PLENIX_EMBEDDED_HANDOFF_DELAY_MS", "9000"}, {"PLENIX_TIDY_MEASURE", "1"},
        {"PLENIX_TIDY_DELAY_MS", "250"}, {"PLENIX_RESIZE_PAINT_DELAY_MS", "-5"}, {"PLENIX_FAULT", "gpu"}};
    // The same switches are read twice, first without test mode, where they must leave the
    // defaults in place.
    const auto off = ViewSettings::read(lookup(switches), construction, true);
    EXPECT_EQ(off.testEmbeddedHandoffDelay, 0);
    EXPECT_FALSE(off.tidyMeasure);
    EXPECT_EQ(off.testTidyDelay, 0);
    EXPECT_EQ(off.fault, "");

    Environment testing = switches;
    testing["PLENIX_TEST_MODE"] = "1";
    const auto on = ViewSettings::read(lookup(testing), construction, true);
    // Delays are given in milliseconds and kept in seconds within limits: 9000 is cut to 5, 250
    // becomes 0.25, and -5 is raised to 0.
    EXPECT_DOUBLE_EQ(on.testEmbeddedHandoffDelay, 5);
    EXPECT_TRUE(on.tidyMeasure);
    EXPECT_DOUBLE_EQ(on.testTidyDelay, 0.25);
    EXPECT_DOUBLE_EQ(on.testResizePaintDelay, 0);
    EXPECT_EQ(on.fault, "gpu");

    // With the presentation hold set as well, the same 9000 ms reads as 14 seconds and no longer
    // as 5.
    testing["PLENIX_TEST_HOLD_PRESENTATION"] = "1";
    EXPECT_DOUBLE_EQ(ViewSettings::read(lookup(testing), construction, true).testEmbeddedHandoffDelay, 14);
}

TEST(ViewSettingsTest, thePageSizeNoSwitchFixesIsTheOneOfTheFrameTheViewIsMadeWith)
{
    const struct {
        const char* name;
        Environment environment;
        bool root;
        ViewSize fixed; // empty: the frame's
    } rows[] = {
        {"shipped road", {}, true, {1280, 800}},
        {"child of the shipped road", {}, false, {}},
        {"renderer present", {{"PLENIX_RENDERER", "1"}}, true, {}},
        {"placement half", {{"PLENIX_RENDERER", "1"}, {"PLENIX_PLACEMENT", "half"}}, true, {}},
        {"fixture", {{"PLENIX_SCENE_COUNT", "3"}}, true, {800, 600}},
        {"oversized in test mode",
            {{"PLENIX_RENDERER", "1"}, {"PLENIX_VIEWPORT", "oversized"}, {"PLENIX_TEST_MODE", "1"}}, true,
            {8192, 8192}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Read without a frame, the settings keep an empty page size unless a switch or the
        // shipped road fixes one.
        const ViewSettings read = ViewSettings::read(lookup(row.environment), row.root);
        EXPECT_EQ(read.pageSize, row.fixed);
        // Two different frames show that an unfixed page size follows the frame, and that a fixed
        // one ignores it.
        for (const ViewSize frame : {ViewSize {640, 480}, ViewSize {1000, 700}}) {
            const ViewSettings made = read.madeWith(frame);
            const ViewSize expected = row.fixed == ViewSize {} ? frame : row.fixed;
            EXPECT_EQ(made.pageSize, expected);
            // Once filled in, the size counts as fixed: settings made with 640 by 480 stay so when
            // made again with 320 by 200.
            EXPECT_EQ(made.madeWith({320, 200}).pageSize, expected) << "a made view keeps its page size";
            // Reading with the frame at once must give the same page size as reading first and
            // filling in the frame afterwards.
            EXPECT_EQ(ViewSettings::read(lookup(row.environment), frame, row.root).pageSize, expected);
        }
    }
}

TEST(ViewSettingsTest, theShippedRoadIsTheReadOfNoSwitchesAndNoSwitchMakesAViewPrivate)
{
    // The settings are compared as a whole with a read of an empty map, so a default changed in
    // one place but not in the other fails here.
    const ViewSettings shipped = ViewSettings::shipped();
    const ViewSettings none = ViewSettings::read(lookup({}), true);
    EXPECT_TRUE(shipped == none);
    EXPECT_TRUE(shipped.manualFrames);
    EXPECT_FALSE(shipped.startupMoments);
    EXPECT_EQ(shipped.telemetryFolder, "");
    EXPECT_FALSE(shipped.privateWindow);

    // The telemetry folder counts in and out of test mode; a private view is its maker's word.
    for (const Environment& environment : {Environment {{"PLENIX_TELEMETRY_DIR", "/tmp/records"}},
             Environment {{"PLENIX_TELEMETRY_DIR", "/tmp/records"}, {"PLENIX_TEST_MODE", "1"}}}) {
        const ViewSettings settings = ViewSettings::read(lookup(environment), true);
        EXPECT_EQ(settings.telemetryFolder, "/tmp/records");
        EXPECT_FALSE(settings.privateWindow);
    }
}

} // namespace
} // namespace plenix::view
