#pragma once

// What a window's session asks of its window and of the platform, set by the window model;
// each may be empty, and the session then does without it.

#include "app/library/records/Date.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/records/Uuid.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/session/SessionDiagnostics.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plenix::library {

struct PlenixLibrarySessionCallbacks {
    // Selection of a plenix handed over by another window (plenix selection sets it).
    std::function<void(const Identity<PlenixTag>&, const std::optional<Identity<FrameTag>>&)> selectForPeer;
    // A scene the session discarded, and a plenix it switched to.
    std::function<void(std::uint64_t)> evicted;
    std::function<void(std::uint64_t)> switched;
    std::function<void(const FrameTarget&, const FrameRecord&)> recordChanged;
    // The bookmarks whose stored covers must survive pruning: those the other regular windows
    // can still restore by undo, and with `includeOwn` this window's too; none keeps none.
    std::function<std::vector<Uuid>(bool includeOwn)> undoCoverLeases;
    // System uptime in seconds, for the timing samples; the monotonic clock when none.
    std::function<double()> uptime;
    // Work of the window's media and previews on a plenix handle, which keeps its scene.
    std::function<bool(std::uint64_t)> holdsFrameWork;
    // What a tick also asks of the window's previews, media and imports.
    std::function<void()> serviceVisibleContent;
    std::function<void()> collectProgress;
    std::function<ActivityCounts()> activityCounts;
    // Told of a regular window's tab about to leave the board for the archive, while its page
    // is still there.
    std::function<void(const FrameRecord&, const FrameTarget&)> tabArchiving;
    // The system's setting to reduce motion; off when none.
    std::function<bool()> reducesMotion;
    // Told when a private window's plenix lost its last frame.
    std::function<void()> privatePlenixEmptied;
    // The wall clock of archive dates; the system's when none.
    std::function<Date()> calendar;
};

} // namespace plenix::library
