#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::native {

// Reads one environment variable; injectable so tests need not touch the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
EnvironmentLookup processEnvironment();

// PLENIX_TEST_MODE exactly "1".
bool testModeOn(const EnvironmentLookup& environment);

// How a bridge hosts its pages, chosen once at construction.
struct BridgeHostingMode {
    bool registry = false; // a lifecycle registry and a plenix view; else one legacy page
    bool manualFrames = false;

    friend bool operator==(const BridgeHostingMode&, const BridgeHostingMode&) = default;
};

// From PLENIX_MANUAL_FRAMES, PLENIX_RENDERER, PLENIX_SCENE_COUNT and PLENIX_LIFECYCLE; with none of
// them set, registry mode with manual frames (the shipped configuration).
BridgeHostingMode chooseHostingMode(const EnvironmentLookup& environment);

// A whole signed 64-bit number, optionally surrounded by blanks; anything else reads as 0.
std::int64_t environmentInteger(const EnvironmentLookup& environment, std::string_view name);

// The variable's value when it lies in 1,000…3,600,000 ms, else `fallback`.
std::uint64_t lifecycleSetting(const EnvironmentLookup& environment, std::string_view name, std::uint64_t fallback);

// The switches a page and its client honour, read from the environment by the bridge (or the
// host) that makes the page, so the page itself never reads it.
struct PageSwitches {
    bool plenixRenderer = false;                // PLENIX_RENDERER "plenix"
    bool testMode = false;                      // the rest count only in test mode
    std::int64_t creationDelayMs = 0;           // PLENIX_CREATION_DELAY_MS
    std::optional<std::string> creationFailure; // PLENIX_CREATION_FAILURE: the page id whose creation fails
    bool lifecyclePreflight = false;            // PLENIX_LIFECYCLE_PREFLIGHT "1"
    bool remoteProbe = false;                   // PLENIX_REMOTE_PROBE set

    static PageSwitches read(const EnvironmentLookup& environment);

    friend bool operator==(const PageSwitches&, const PageSwitches&) = default;
};

// Every switch a bridge and its pages honour, read from the environment once by whoever makes
// the bridge; the defaults are those of an environment that sets none.
struct BridgeSettings {
    static constexpr std::uint64_t defaultGraceMs = 30'000;
    static constexpr std::uint64_t defaultBackgroundIdleMs = 300'000;

    BridgeHostingMode mode {.registry = true, .manualFrames = true};
    std::uint64_t graceMs = defaultGraceMs;
    std::uint64_t backgroundIdleMs = defaultBackgroundIdleMs;
    // Test switches, honoured only in test mode.
    std::optional<std::string> testUnavailableResource;
    std::uint64_t testRelatedFailures = 0;
    bool lifecyclePreflight = false;
    // PLENIX_TELEMETRY_DIR: where a regular window's budget writes diagnosis files; empty for none.
    std::string telemetryDirectory;
    PageSwitches page;

    static BridgeSettings read(const EnvironmentLookup& environment);

    friend bool operator==(const BridgeSettings&, const BridgeSettings&) = default;
};

} // namespace plenix::native
