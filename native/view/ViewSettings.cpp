/*
 * Builds a ViewSettings value from an environment lookup that the caller passes in. The order
 * inside read matters: manual frames decide the lifecycle demo, that decides whether a missing
 * frame count gets a default, and the count decides whether a root view shows the fixture. Later
 * steps overwrite earlier ones, so the test switches can replace the fixture's page size and the
 * closing root step replaces both. madeWith then fills a page size that is still empty.
 */
#include "native/view/ViewSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plenix::view {
namespace {

// The position of a name is the value stored in fixtureLayout, so "overlap" is 2. Reordering the
// names changes what a stored index means, and a name more than fixtureLayoutCount does not
// compile.
constexpr std::array<std::string_view, fixtureLayoutCount> layoutNames {"grid", "cluster", "overlap", "offscreen",
    "far"};

bool isOne(const std::optional<std::string>& text)
{
    return text && *text == "1";
}

// The whole text as a finite number, or none.
std::optional<double> wholeNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // from_chars stops at the first character it cannot use, so the end check refuses "500ms". It
    // also reads "inf" and "nan", which the finite check turns away before a caller clamps or
    // compares them.
    if (error != std::errc {} || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Milliseconds clamped to 0..limit, as seconds; an absent or unreadable number is 0.
double clampedSeconds(const std::optional<std::string>& text, double limit)
{
    // With a limit of 5000, "7000" gives 5.0 seconds and "-20" gives 0.
    const double value = wholeNumber(text).value_or(0);
    return std::clamp(value, 0.0, limit) / 1000.0;
}

// The count text's leading integer taken as unsigned, as the fixture has always read it:
// a negative number wraps around and so lands above the limit with the refused value.
std::uint32_t fixtureCountOf(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    const auto unsignedValue = static_cast<unsigned long long>(value);
    // 1000 is the largest count that passes unchanged. "-1" has become 2^64 - 1 by now and returns
    // 1001, while text without a leading number was read as 0. The narrowing below therefore loses
    // nothing.
    if (unsignedValue > refusedFixtureCount - 1)
        return refusedFixtureCount;
    return static_cast<std::uint32_t>(unsignedValue);
}

} // namespace

bool PlenixManualFrames(const EnvironmentLookup& environment)
{
    if (isOne(environment("PLENIX_MANUAL_FRAMES")))
        return true;
    // Presence alone counts here, not the value: PLENIX_LIFECYCLE set to "0" still turns manual
    // frames off unless they were asked for above.
    return !environment("PLENIX_RENDERER") && !environment("PLENIX_SCENE_COUNT") && !environment("PLENIX_LIFECYCLE");
}

ViewSettings ViewSettings::shipped()
{
    // With every lookup empty, manual frames come out true, so read ends in its root step with a
    // fixed 1280 by 800 page.
    return read([](std::string_view) -> std::optional<std::string> { return std::nullopt; }, true);
}

ViewSettings ViewSettings::madeWith(ViewSize frame) const
{
    ViewSettings made = *this;
    // A size of 0 by 0 means that no switch chose one. The placement "half" fixes the page size
    // without choosing it, so such a view still takes its frame's size here.
    if (made.pageSize == ViewSize {})
        made.pageSize = frame;
    return made;
}

ViewSettings ViewSettings::read(const EnvironmentLookup& environment, bool root)
{
    ViewSettings settings;
    settings.root = root;
    settings.telemetryFolder = environment("PLENIX_TELEMETRY_DIR").value_or("");

    const std::optional<double> hold = wholeNumber(environment("PLENIX_PICKUP_HOLD_MS"));
    // A hold outside 0 to 10000 falls back to 500 instead of being clamped: "10000" gives 10
    // seconds, "20000" gives 0.5.
    settings.pickupHoldDuration = (hold && *hold >= 0 && *hold <= 10'000 ? *hold : 500.0) / 1000.0;

    settings.manualFrames = PlenixManualFrames(environment);
    settings.lifecycleDemo = settings.manualFrames || isOne(environment("PLENIX_LIFECYCLE"));
    settings.plenixID = root ? 1 : 0;

    std::optional<std::string> count = environment("PLENIX_SCENE_COUNT");
    // Manual frames also switch lifecycleDemo on, so they are excluded here; otherwise each such
    // root view would fill the fixture with 300 frames.
    if (settings.lifecycleDemo && !count && !settings.manualFrames)
        count = "300";

    settings.sceneDemo = root && count.has_value();
    settings.runsPage = settings.lifecycleDemo || !root || !count || isOne(environment("PLENIX_SCENE_LIVE"));
    settings.plenixFocus = settings.sceneDemo;

    if (settings.sceneDemo) {
        const std::string layout = environment("PLENIX_SCENE_LAYOUT").value_or("grid");
        const auto found = std::ranges::find(layoutNames, std::string_view(layout));
        settings.fixtureLayout = found == layoutNames.end() ? 0 : std::uint32_t(found - layoutNames.begin());
        settings.fixtureCount = fixtureCountOf(*count);
        if (const auto scale = environment("PLENIX_SCENE_SCALE"))
            settings.fixtureScale = std::strtod(scale->c_str(), nullptr);
        settings.pageSize = {800, 600};
    }

    const std::string placement = environment("PLENIX_PLACEMENT").value_or("");
    if (placement == "half")
        settings.placement.scale = 0.5;
    else if (placement == "double")
        settings.placement.scale = 2;
    else if (placement == "offset")
        settings.placement = {80, 40, 1};
    settings.fixedPageSize = settings.sceneDemo || (!placement.empty() && placement != "identity");

    if (isOne(environment("PLENIX_TEST_MODE"))) {
        settings.testEmbeddedHandoffDelay = clampedSeconds(environment("PLENIX_EMBEDDED_HANDOFF_DELAY_MS"), 5'000);
        // Set after the delay switch, so it wins over it and may exceed that switch's limit of 5
        // seconds.
        if (isOne(environment("PLENIX_TEST_HOLD_PRESENTATION")))
            settings.testEmbeddedHandoffDelay = 14;
        settings.tidyMeasure = isOne(environment("PLENIX_TIDY_MEASURE"));
        settings.testTidyDelay = clampedSeconds(environment("PLENIX_TIDY_DELAY_MS"), 10'000);
        settings.testResizePaintDelay = clampedSeconds(environment("PLENIX_RESIZE_PAINT_DELAY_MS"), 5'000);
        settings.fault = environment("PLENIX_FAULT").value_or("");
        settings.startupMoments = true;
        const std::string delay = environment("PLENIX_SCENE_RENDER_DELAY_MS").value_or("");
        long long milliseconds = 0;
        const auto [end, error] = std::from_chars(delay.data(), delay.data() + delay.size(), milliseconds);
        // Only a whole positive integer counts: "1500" is held at 1000 ms, while "10x", "-5" and
        // an empty text leave the delay at 0.
        if (error == std::errc {} && end == delay.data() + delay.size() && milliseconds > 0)
            settings.testSceneRenderDelay = std::chrono::milliseconds(std::min(milliseconds, 1000LL));
        if (environment("PLENIX_VIEWPORT").value_or("") == "oversized") {
            settings.fixedPageSize = true;
            settings.pageSize = {8192, 8192};
        }
    }

    // The shipped road: the plenix fills the window and owns the keyboard until a page takes it.
    if (root && settings.manualFrames) {
        // Set after the fixture block was passed, so fixtureCount stays 0 unless a count was
        // given.
        settings.sceneDemo = true;
        settings.fixedPageSize = true;
        settings.plenixFocus = true;
        settings.pageSize = {1280, 800};
    }
    return settings;
}

} // namespace plenix::view
