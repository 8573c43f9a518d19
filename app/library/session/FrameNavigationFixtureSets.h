#pragma once

// The fixed tab lists that automated interface runs show instead of a plenix's real frames.

#include "app/library/records/Identity.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/SessionCollaborators.h"

#include <optional>
#include <span>
#include <string_view>

namespace plenix::library {

// The set's name; any other text names none.
std::optional<FrameNavigationFixtureSet> frameNavigationFixtureSet(std::string_view rawValue);
std::string_view rawValue(FrameNavigationFixtureSet set);

// The set's entries for one plenix: the low bit of the first byte of the plenix's UUID picks
// the alternate order of the compact and overflow sets, so two boards show different lists.
std::span<const FrameNavigationFixture> entries(FrameNavigationFixtureSet set, const Identity<PlenixTag>& plenix);

} // namespace plenix::library
