/*
 * Builds the settings a window runs with from environment variables, which it sees only through
 * the lookup function passed in. Reading happens first and gives one value for the host; forWindow
 * then copies that value and adjusts the copy, so the shared one stays as read. Test values are
 * looked up only when PLENIX_TEST_MODE is exactly "1", while the telemetry directory, the initial
 * URL and the library path flag are read in either mode. Fixture names that match nothing give the
 * empty set instead of an error.
 */
#include "app/window/WindowSwitches.h"

#include "app/library/session/FrameNavigationFixtureSets.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace plenix::window {

namespace {

// from_chars takes no leading plus, so one is stripped first, and the whole text must be consumed:
// "+0.25" gives 0.25, while "0.5x" stops early and gives none.
std::optional<double> swipeFraction(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::string_view digits = *text;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    // from_chars also parses "nan" and "inf". A NaN would pass the range test, since each
    // comparison with it is false, so finiteness is checked separately.
    if (!std::isfinite(value) || std::abs(value) > 1.0)
        return std::nullopt;
    return value;
}

} // namespace

library::FrameNavigationFixtureSet tabFixtures(const EnvironmentLookup& environment)
{
    using Set = library::FrameNavigationFixtureSet;
    if (environment("PLENIX_TEST_MODE") != std::optional<std::string>("1"))
        return Set::empty;
    const auto name = environment("PLENIX_TEST_FRAME_TABS");
    if (!name)
        return Set::empty;
    return library::frameNavigationFixtureSet(*name).value_or(Set::empty);
}

BookmarkFixtureSet bookmarkFixtures(const EnvironmentLookup& environment)
{
    using Set = BookmarkFixtureSet;
    if (environment("PLENIX_TEST_MODE") != std::optional<std::string>("1"))
        return Set::empty;
    const auto name = environment("PLENIX_TEST_BOOKMARKS");
    if (!name)
        return Set::empty;
    static const std::pair<std::string_view, Set> sets[] = {{"compact", Set::compact}, {"single", Set::single},
        {"empty", Set::empty}, {"overflow", Set::overflow}};
    for (const auto& [text, set] : sets)
        if (*name == text)
            return set;
    return Set::empty;
}

WindowSwitches WindowSwitches::read(const EnvironmentLookup& environment)
{
    WindowSwitches switches;
    switches.testMode = environment("PLENIX_TEST_MODE") == std::optional<std::string>("1");
    switches.testReducesMotion =
        switches.testMode && environment("PLENIX_TEST_REDUCE_MOTION") == std::optional<std::string>("1");
    if (switches.testMode) {
        switches.testPlenixSwipeFraction = swipeFraction(environment("PLENIX_TEST_SWIPE_FRACTION"));
        switches.testPinchSequence = environment("PLENIX_TEST_PINCH_SEQUENCE");
        switches.testCommandBarRecents = environment("PLENIX_TEST_COMMAND_BAR_RECENTS");
        switches.testDelaysCommandCovers =
            environment("PLENIX_TEST_DELAY_COMMAND_COVERS") == std::optional<std::string>("1");
    }
    switches.frameNavigationFixtures = window::tabFixtures(environment);
    switches.bookmarkFixtures = window::bookmarkFixtures(environment);
    switches.telemetryDirectory = environment("PLENIX_TELEMETRY_DIR");
    switches.initialURL = environment("PLENIX_INITIAL_URL");
    switches.libraryPathSet = environment("PLENIX_LIBRARY_PATH").has_value();
    return switches;
}

WindowSwitches WindowSwitches::forWindow(bool isPrivate, bool joinsBudget) const
{
    WindowSwitches switches = *this;
    switches.isPrivate = isPrivate;
    switches.recordsSession = !isPrivate && !joinsBudget;
    // Only the fixture sets are emptied here; the other test switches carry over into a private
    // window unchanged.
    if (isPrivate) {
        switches.frameNavigationFixtures = library::FrameNavigationFixtureSet::empty;
        switches.bookmarkFixtures = BookmarkFixtureSet::empty;
    }
    return switches;
}

} // namespace plenix::window
