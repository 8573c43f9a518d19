#pragma once

// The switches of one window: those the host read from the environment once (the test mode's
// switches and fixture sets, none outside test mode), then, when the window is made, whether it is
// private and whether it records the runtime's session (no fixtures in a private window).

#include "app/window/WindowServices.h"

#include <optional>
#include <string>

namespace plenix::window {

struct WindowSwitches {
    bool isPrivate = false;
    // Only a regular window that makes its own page budget records the runtime's session.
    bool recordsSession = false;
    bool testMode = false;
    bool testReducesMotion = false;
    std::optional<double> testPlenixSwipeFraction;
    // PLENIX_TEST_PINCH_SEQUENCE, the pinch fixture's script.
    std::optional<std::string> testPinchSequence;
    // PLENIX_TEST_COMMAND_BAR_RECENTS, the command bar's recent fixtures by name.
    std::optional<std::string> testCommandBarRecents;
    // PLENIX_TEST_DELAY_COMMAND_COVERS "1": the command bar's fixture covers load five seconds late.
    bool testDelaysCommandCovers = false;
    library::FrameNavigationFixtureSet frameNavigationFixtures = library::FrameNavigationFixtureSet::empty;
    BookmarkFixtureSet bookmarkFixtures = BookmarkFixtureSet::empty;
    // PLENIX_TELEMETRY_DIR: where a recording window writes its session and summary.
    std::optional<std::string> telemetryDirectory;
    // PLENIX_INITIAL_URL: the first page's address, before normalising.
    std::optional<std::string> initialURL;
    // PLENIX_LIBRARY_PATH set: a test-mode window opens its library too.
    bool libraryPathSet = false;

    static WindowSwitches read(const EnvironmentLookup& environment);
    // These switches for one window; `joinsBudget`: it shares another regular window's page budget.
    WindowSwitches forWindow(bool isPrivate, bool joinsBudget) const;

    friend bool operator==(const WindowSwitches&, const WindowSwitches&) = default;
};

// Test fixture sets named by the environment in test mode; the empty sets otherwise.
library::FrameNavigationFixtureSet tabFixtures(const EnvironmentLookup& environment);
BookmarkFixtureSet bookmarkFixtures(const EnvironmentLookup& environment);

} // namespace plenix::window
