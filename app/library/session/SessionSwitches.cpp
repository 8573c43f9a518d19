/*
 * Fills a SessionSwitches from a lookup function handed in by the caller.
 */
#include "app/library/session/SessionSwitches.h"

#include "app/library/session/MediaViewer.h"

namespace plenix::library {

SessionSwitches SessionSwitches::read(const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    SessionSwitches switches;
    // Calling an empty std::function would throw, so without a lookup every switch keeps its
    // default.
    if (!environment)
        return switches;
    // An unset variable comes back as an empty optional, which differs from "1"; so do "true" and
    // "01".
    const auto exactlyOne = [&](std::string_view name) { return environment(name) == std::optional<std::string>("1"); };
    const bool testMode = exactlyOne("PLENIX_TEST_MODE");
    switches.measureBranchSaves = testMode && exactlyOne("PLENIX_TIDY_MEASURE");
    switches.delayBookmarkCovers = testMode && exactlyOne("PLENIX_TEST_DELAY_BOOKMARK_COVERS");
    switches.mediaOpenDelay = library::mediaOpenDelay(environment);
    switches.telemetryFolder = environment("PLENIX_TELEMETRY_DIR");
    return switches;
}

} // namespace plenix::library
