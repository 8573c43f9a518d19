#pragma once

// The status summary of a plenix, as the window shows and reads it out:
// "2 tabs · 2 selected tabs · Plenix focus".

#include "renderer/capi/plenix.h"

#include <cstdint>
#include <string>

namespace plenix::view {

// Where keyboard input goes.
enum class InputFocus { content, plenix, page };

// Preview state of the view: 0 none, 1 previews loading, 2 detail limited.
enum class PreviewState : std::uint32_t { none = 0, loading = 1, detailLimited = 2 };

std::string selectionText(const PlenixSceneStatus& status);
std::string sceneSummary(const PlenixSceneStatus& status, InputFocus focus, PreviewState previews);

} // namespace plenix::view
