#pragma once

// The switches of one window, read once when it is made: whether it is private, whether it
// records the runtime's session, and the test mode's switches and fixture sets named by the
// environment (none outside test mode, and no fixtures in a private window).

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

    // `joinsBudget`: the window shares another regular window's page budget.
    static WindowSwitches read(const EnvironmentLookup& environment, bool isPrivate, bool joinsBudget);
};

// Test fixture sets named by the environment in test mode; the empty sets otherwise.
library::FrameNavigationFixtureSet tabFixtures(const EnvironmentLookup& environment);
BookmarkFixtureSet bookmarkFixtures(const EnvironmentLookup& environment);

} // namespace plenix::window
