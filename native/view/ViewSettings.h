#pragma once

// The modes and test values a plenix view fixes when it is made, read from the environment once
// by whoever makes the view.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::view {

// Reads one environment variable; none when it is not set. Tests hand in a table.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Manual frames when PLENIX_MANUAL_FRAMES is "1", or when none of the mode switches is present.
bool PlenixManualFrames(const EnvironmentLookup& environment);

// Fixture layouts, by their index in "grid", "cluster", "overlap", "offscreen", "far".
inline constexpr std::uint32_t fixtureLayoutCount = 5;
// A fixture of more frames is refused; larger counts are held at this value.
inline constexpr std::uint32_t refusedFixtureCount = 1001;

struct ViewSize {
    double width = 0;
    double height = 0;
    bool operator==(const ViewSize&) const = default;
};

struct Placement {
    double x = 0;
    double y = 0;
    double scale = 1;
    bool operator==(const Placement&) const = default;
};

struct ViewSettings {
    bool root = true;
    bool manualFrames = false;
    bool lifecycleDemo = false;
    bool sceneDemo = false;
    bool runsPage = false;
    bool plenixFocus = false;
    bool fixedPageSize = false;
    std::uint64_t plenixID = 1;
    double pickupHoldDuration = 0.5; // seconds
    std::uint32_t fixtureCount = 0;
    std::uint32_t fixtureLayout = 0;
    std::optional<double> fixtureScale;
    // Empty until the view is made with its frame, unless a switch fixes it.
    ViewSize pageSize;
    Placement placement;
    // The view's window is private; its maker says so, no switch does.
    bool privateWindow = false;
    // PLENIX_TELEMETRY_DIR: where a root view of a window that is not private writes its records.
    std::string telemetryFolder;

    // Test mode only; 0 or empty outside it.
    double testEmbeddedHandoffDelay = 0; // seconds
    bool tidyMeasure = false;
    double testTidyDelay = 0;
    double testResizePaintDelay = 0;
    std::chrono::milliseconds testSceneRenderDelay {0}; // PLENIX_SCENE_RENDER_DELAY_MS, at most 1 s
    bool startupMoments = false;                        // the start-up moments are logged
    std::string fault;

    bool operator==(const ViewSettings&) const = default;

    // The settings of a view, before its frame is known; `root` is false for a child view.
    static ViewSettings read(const EnvironmentLookup& environment, bool root);
    // The settings of a view made with the given frame size.
    static ViewSettings read(const EnvironmentLookup& environment, ViewSize frame, bool root)
    {
        return read(environment, root).madeWith(frame);
    }
    // The shipped road: a root view and no switch set.
    static ViewSettings shipped();
    // These settings in a view made with the given frame size: a page size no switch fixed is
    // the frame's.
    ViewSettings madeWith(ViewSize frame) const;
};

} // namespace plenix::view
