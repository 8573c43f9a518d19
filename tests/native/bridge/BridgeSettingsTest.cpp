/*
 * Checks how environment variables become settings for the bridge, its pages, the pressure sampler
 * and the runtime. A test fills a TestEnvironment with values and hands its lookup to a read
 * function, often once per row of a table. Two rules recur: a malformed or out-of-range number
 * falls back to the default, and the test switches count only while PLENIX_TEST_MODE is exactly 1.
 * The last test ties the defaults of the settings types to the result of reading an empty
 * environment.
 */
#include "native/bridge/BridgeSettings.h"

#include "native/bridge/MediaNavigation.h"
#include "native/bridge/PagePressure.h"
#include "native/bridge/Runtime.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

using testing::TestEnvironment;
using Values = std::map<std::string, std::string>;

TEST(BridgeSettings, HostingModeFromTheFourSwitches)
{
    struct Row {
        const char* name;
        Values values;
        bool registry;
        bool manualFrames;
    };
    // Manual frames set to 1 settles the mode: both flags are on. Otherwise, if renderer, scene
    // count and lifecycle are all unset, the shipped mode applies, which is the same pair. Once
    // one of those three is set, manual frames are off and the registry is on only if the
    // lifecycle is exactly 1, so renderer gl with lifecycle 1 gives true and false.
    const Row rows[] = {
        {"no switch: the shipped mode", {}, true, true},
        {"manual frames", {{"PLENIX_MANUAL_FRAMES", "1"}}, true, true},
        {"manual frames win over the lifecycle", {{"PLENIX_MANUAL_FRAMES", "1"}, {"PLENIX_LIFECYCLE", "0"}}, true,
            true},
        {"manual frames win over the renderer", {{"PLENIX_MANUAL_FRAMES", "1"}, {"PLENIX_RENDERER", "gl"}}, true, true},
        {"manual frames other than 1", {{"PLENIX_MANUAL_FRAMES", "true"}}, true, true},
        {"renderer alone is legacy", {{"PLENIX_RENDERER", "gl"}}, false, false},
        {"empty scene count counts as set", {{"PLENIX_SCENE_COUNT", ""}}, false, false},
        {"renderer with lifecycle", {{"PLENIX_RENDERER", "gl"}, {"PLENIX_LIFECYCLE", "1"}}, true, false},
        {"scene count with lifecycle", {{"PLENIX_SCENE_COUNT", "3"}, {"PLENIX_LIFECYCLE", "1"}}, true, false},
        {"scene count with lifecycle other than 1", {{"PLENIX_SCENE_COUNT", "3"}, {"PLENIX_LIFECYCLE", "true"}}, false,
            false},
        {"lifecycle 1", {{"PLENIX_LIFECYCLE", "1"}}, true, false},
        {"lifecycle 0", {{"PLENIX_LIFECYCLE", "0"}}, false, false},
        {"lifecycle empty", {{"PLENIX_LIFECYCLE", ""}}, false, false},
        {"manual frames 0 with lifecycle 1", {{"PLENIX_MANUAL_FRAMES", "0"}, {"PLENIX_LIFECYCLE", "1"}}, true, false},
    };
    for (const Row& row : rows) {
        const TestEnvironment environment {row.values};
        const BridgeHostingMode mode = chooseHostingMode(environment.lookup());
        EXPECT_EQ(mode.registry, row.registry) << row.name;
        EXPECT_EQ(mode.manualFrames, row.manualFrames) << row.name;
    }
}

TEST(BridgeSettings, GraceTakesOnlyWholeNumbersInRange)
{
    struct Row {
        std::optional<std::string> value;
        std::uint64_t expected;
    };
    // Both ends of the range count as inside, so 1000 and 3600000 are taken while 999 and 3600001
    // give 30000. Surrounding spaces and a leading plus are accepted. Trailing text such as ms, or
    // a number too large for 64 bits, falls back to the default and is not cut down to the nearest
    // limit.
    const Row rows[] = {
        {std::nullopt, 30'000},
        {"999", 30'000},
        {"1000", 1000},
        {"3600000", 3'600'000},
        {"3600001", 30'000},
        {"abc", 30'000},
        {"", 30'000},
        {"-5000", 30'000},
        {"5000ms", 30'000},
        {" 5000 ", 5000},
        {"+2500", 2500},
        {"99999999999999999999", 30'000},
    };
    for (const Row& row : rows) {
        TestEnvironment environment;
        // An absent variable and an empty one are separate rows, so the variable is set only when
        // the row holds a value.
        if (row.value)
            environment.values["PLENIX_PAGE_GRACE_MS"] = *row.value;
        EXPECT_EQ(BridgeSettings::read(environment.lookup()).graceMs, row.expected) << row.value.value_or("(unset)");
    }
}

TEST(BridgeSettings, BackgroundIdleOnlyInTestMode)
{
    struct Row {
        std::optional<std::string> testMode;
        std::string value;
        std::uint64_t expected;
    };
    // Two conditions must hold together: test mode is exactly 1 and the number is acceptable. With
    // test mode on, 999 is still too low, and 11 shows that merely starting with 1 is not enough.
    const Row rows[] = {
        {std::nullopt, "5000", 300'000},
        {"1", "5000", 5000},
        {"true", "5000", 300'000},
        {"11", "5000", 300'000},
        {"1", "999", 300'000},
        {"1", "3600000", 3'600'000},
        {"1", "soon", 300'000},
    };
    for (const Row& row : rows) {
        TestEnvironment environment {{{"PLENIX_BACKGROUND_IDLE_MS", row.value}}};
        if (row.testMode)
            environment.values["PLENIX_TEST_MODE"] = *row.testMode;
        EXPECT_EQ(BridgeSettings::read(environment.lookup()).backgroundIdleMs, row.expected)
            << row.testMode.value_or("(unset)") << " " << row.value;
    }
}

TEST(BridgeSettings, TestSwitchesNeedTestMode)
{
    const Values switches = {{"PLENIX_TEST_UNAVAILABLE_RESOURCE", "preview"}, {"PLENIX_TEST_RELATED_FAILURES", "3"}};
    const BridgeSettings outside = BridgeSettings::read(TestEnvironment {switches}.lookup());
    // Outside test mode the switches read as if unset: no resource name and a failure count of 0.
    EXPECT_FALSE(outside.testUnavailableResource.has_value());
    EXPECT_EQ(outside.testRelatedFailures, 0u);

    Values inTestMode = switches;
    inTestMode["PLENIX_TEST_MODE"] = "1";
    const BridgeSettings inside = BridgeSettings::read(TestEnvironment {inTestMode}.lookup());
    EXPECT_EQ(inside.testUnavailableResource, "preview");
    EXPECT_EQ(inside.testRelatedFailures, 3u);

    // A negative count reads as 0 even though test mode is on.
    inTestMode["PLENIX_TEST_RELATED_FAILURES"] = "-2";
    EXPECT_EQ(BridgeSettings::read(TestEnvironment {inTestMode}.lookup()).testRelatedFailures, 0u);
}

// A page's switches: the renderer choice always, the rest only with PLENIX_TEST_MODE exactly "1".
TEST(BridgeSettings, PageSwitchesNeedTestModeExactly)
{
    // The values are ones that take effect in test mode, so a row that sees none of them shows the
    // mode at work. The remote probe is empty because its presence alone turns it on, and the
    // spaces around 250 must be trimmed.
    const Values switches = {{"PLENIX_RENDERER", "plenix"}, {"PLENIX_CREATION_DELAY_MS", " 250 "},
        {"PLENIX_CREATION_FAILURE", "4"}, {"PLENIX_LIFECYCLE_PREFLIGHT", "1"}, {"PLENIX_REMOTE_PROBE", ""},
        {"PLENIX_MEDIA_SETUP_FAILURE", "fetch"}, {"PLENIX_TEST_PRESSURE_FILE", "/tmp/pressure"},
        {"PLENIX_TEST_INCOMPLETE_SAMPLE", "1"}, {"PLENIX_TELEMETRY_DIR", "/tmp/telemetry"}};
    struct Row {
        std::optional<std::string> testMode;
        bool honoured;
    };
    const Row rows[] = {{"1", true}, {std::nullopt, false}, {"true", false}, {"11", false}, {"", false}};
    for (const Row& row : rows) {
        // Starts from a fresh copy for each row, so the test mode of one row cannot leak into the
        // row with none.
        Values values = switches;
        if (row.testMode)
            values["PLENIX_TEST_MODE"] = *row.testMode;
        const TestEnvironment environment {values};
        const PageSwitches page = PageSwitches::read(environment.lookup());
        SCOPED_TRACE(row.testMode.value_or("<absent>"));
        EXPECT_TRUE(page.plenixRenderer);
        EXPECT_EQ(page.testMode, row.honoured);
        EXPECT_EQ(page.creationDelayMs, row.honoured ? 250 : 0);
        EXPECT_EQ(page.creationFailure, row.honoured ? std::optional<std::string>("4") : std::nullopt);
        EXPECT_EQ(page.lifecyclePreflight, row.honoured);
        EXPECT_EQ(page.remoteProbe, row.honoured);
        // The bridge's own settings read this switch too and have to agree with the page's.
        EXPECT_EQ(BridgeSettings::read(environment.lookup()).lifecyclePreflight, row.honoured);
        EXPECT_EQ(mediaSetupFailureFromEnvironment(environment.lookup()),
            row.honoured ? MediaSetupFailure::fetch : MediaSetupFailure::none);
        // The bridge takes its pages' switches and its telemetry folder from the same reading.
        const BridgeSettings settings = BridgeSettings::read(environment.lookup());
        EXPECT_EQ(settings.page, page);
        // Unlike the test switches, the folder is expected in each row, with or without test mode.
        EXPECT_EQ(settings.telemetryDirectory, "/tmp/telemetry");
        const PagePressureSwitches pressure = PagePressureSwitches::read(environment.lookup());
        // The sampler has its own read function, so the test mode gate is checked there
        // separately. Its footprint sampling stays on in each row.
        EXPECT_EQ(pressure.testPressureFile, row.honoured ? std::optional<std::string>("/tmp/pressure") : std::nullopt);
        EXPECT_EQ(pressure.testIncompleteSample, row.honoured);
        EXPECT_TRUE(pressure.samplesFootprint);
        EXPECT_EQ(RuntimeSwitches::read(environment.lookup()).testMode, row.honoured);
    }
    EXPECT_EQ(PageSwitches::read({}).plenixRenderer, false) << "no environment handed in reads as none";
}

// Whoever makes a bridge, sampler or runtime without reading an environment gets the switches of
// one that sets none: the shipped configuration.
TEST(BridgeSettings, UnreadSwitchesAreThoseOfAnEnvironmentThatSetsNone)
{
    const EnvironmentLookup none = TestEnvironment {}.lookup();
    // A default changed in the type but not in its read function, or the other way round, fails
    // one of these comparisons.
    EXPECT_EQ(BridgeSettings {}, BridgeSettings::read(none));
    EXPECT_EQ(PagePressureSwitches {}, PagePressureSwitches::read(none));
    EXPECT_EQ(RuntimeSwitches {}, RuntimeSwitches::read(none));
}

} // namespace
} // namespace plenix::native
