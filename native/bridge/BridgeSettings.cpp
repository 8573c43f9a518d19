/*
 * Turns environment variables into the settings of a bridge and its pages. Each read goes through
 * the EnvironmentLookup passed in, and nothing is cached between calls. BridgeSettings::read is
 * the widest entry: it picks the hosting mode, checks test mode, reads the timings and hands the
 * same lookup to PageSwitches::read. Numbers that are malformed or out of range raise no error;
 * they become 0 or the caller's default.
 */
#include "native/bridge/BridgeSettings.h"

#include "platform/Environment.h"

#include <charconv>

namespace plenix::native {

EnvironmentLookup processEnvironment()
{
    return [](std::string_view name) { return platform::environmentValue(name); };
}

bool testModeOn(const EnvironmentLookup& environment)
{
    const auto mode = environment("PLENIX_TEST_MODE");
    return mode && *mode == "1";
}

// The first match wins. PLENIX_MANUAL_FRAMES "1" beats the rest; after it the mere presence of
// PLENIX_RENDERER or PLENIX_SCENE_COUNT, whatever the text, turns manual frames off and leaves the
// registry to PLENIX_LIFECYCLE.
BridgeHostingMode chooseHostingMode(const EnvironmentLookup& environment)
{
    const auto lifecycle = environment("PLENIX_LIFECYCLE");
    const bool lifecycleOn = lifecycle && *lifecycle == "1";
    if (const auto manual = environment("PLENIX_MANUAL_FRAMES"); manual && *manual == "1")
        return {.registry = true, .manualFrames = true};
    if (environment("PLENIX_RENDERER") || environment("PLENIX_SCENE_COUNT"))
        return {.registry = lifecycleOn, .manualFrames = false};
    // Only an unset PLENIX_LIFECYCLE gets the default. Set to "0" it falls through to the last
    // line and gives a legacy page without manual frames.
    if (!lifecycle)
        return {.registry = true, .manualFrames = true};
    return {.registry = lifecycleOn, .manualFrames = false};
}

std::int64_t environmentInteger(const EnvironmentLookup& environment, std::string_view name)
{
    const auto value = environment(name);
    if (!value)
        return 0;
    std::string_view text = *value;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is dropped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use, so the end must be checked too:
    // "12ms" parses 12 but reads as 0. A number too large for 64 bits sets the error and also
    // reads as 0.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return 0;
    return number;
}

// An unset or malformed variable arrives as 0, which lies below the range, so it takes the same
// way out as "999": the fallback.
std::uint64_t lifecycleSetting(const EnvironmentLookup& environment, std::string_view name, std::uint64_t fallback)
{
    const std::int64_t value = environmentInteger(environment, name);
    if (value >= 1000 && value <= 3'600'000)
        return static_cast<std::uint64_t>(value);
    return fallback;
}

PageSwitches PageSwitches::read(const EnvironmentLookup& environment)
{
    PageSwitches switches;
    // Calling an empty std::function throws, so an empty lookup yields the defaults instead.
    if (!environment)
        return switches;
    switches.plenixRenderer = environment("PLENIX_RENDERER") == std::optional<std::string>("plenix");
    switches.testMode = testModeOn(environment);
    // The renderer switch above is already read, so it counts outside test mode as well.
    if (!switches.testMode)
        return switches;
    switches.creationDelayMs = environmentInteger(environment, "PLENIX_CREATION_DELAY_MS");
    switches.creationFailure = environment("PLENIX_CREATION_FAILURE");
    switches.lifecyclePreflight = environment("PLENIX_LIFECYCLE_PREFLIGHT") == std::optional<std::string>("1");
    switches.remoteProbe = environment("PLENIX_REMOTE_PROBE").has_value();
    return switches;
}

BridgeSettings BridgeSettings::read(const EnvironmentLookup& environment)
{
    BridgeSettings settings;
    settings.mode = chooseHostingMode(environment);
    const bool testMode = testModeOn(environment);
    if (settings.mode.registry && testMode) {
        settings.testUnavailableResource = environment("PLENIX_TEST_UNAVAILABLE_RESOURCE");
        const std::int64_t failures = environmentInteger(environment, "PLENIX_TEST_RELATED_FAILURES");
        // A negative count would wrap to a huge unsigned number, so "-1" becomes 0.
        settings.testRelatedFailures = failures > 0 ? static_cast<std::uint64_t>(failures) : 0;
    }
    // Unlike the background idle time below, the grace time can be set outside test mode.
    settings.graceMs = lifecycleSetting(environment, "PLENIX_PAGE_GRACE_MS", defaultGraceMs);
    settings.backgroundIdleMs = testMode
        ? lifecycleSetting(environment, "PLENIX_BACKGROUND_IDLE_MS", defaultBackgroundIdleMs)
        : defaultBackgroundIdleMs;
    settings.lifecyclePreflight =
        testMode && environment("PLENIX_LIFECYCLE_PREFLIGHT") == std::optional<std::string>("1");
    settings.telemetryDirectory = environment("PLENIX_TELEMETRY_DIR").value_or(std::string());
    settings.page = PageSwitches::read(environment);
    return settings;
}

} // namespace plenix::native
