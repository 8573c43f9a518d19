#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

// The test switches and folders a window's session honours, read once where the window is put
// together and handed in, so nothing in the session reads the process environment.
struct SessionSwitches {
    // Branch save timing: PLENIX_TEST_MODE and PLENIX_TIDY_MEASURE both exactly "1".
    bool measureBranchSaves = false;
    // Bookmark cover reads held: PLENIX_TEST_MODE and PLENIX_TEST_DELAY_BOOKMARK_COVERS both exactly "1".
    bool delayBookmarkCovers = false;
    // The media viewer's open delay (see mediaOpenDelay); zero outside test mode.
    std::chrono::milliseconds mediaOpenDelay {0};
    // PLENIX_TELEMETRY_DIR, where the library summary is written; none when unset.
    std::optional<std::string> telemetryFolder;

    static SessionSwitches read(const std::function<std::optional<std::string>(std::string_view)>& environment);
};

} // namespace plenix::library
