#pragma once

// The one status message a view reports for its rendering failure conditions.

#include <cstdint>
#include <string_view>

namespace plenix::view {

struct RenderingConditions {
    // The renderer's failure code; 0 none.
    std::uint32_t failure = 0;
    bool waitingForPresentation = false;
    bool unavailablePageSizes = false;
    bool resizeStalled = false;
    bool unavailablePreviews = false;
};

// The renderer's failure wins, then a paused window, a page size over budget, a stalled
// resize and unavailable previews, in that order.
std::uint32_t renderingFailureCode(const RenderingConditions& conditions);
// The empty text for 0.
std::string_view renderingFailureMessage(std::uint32_t code);

} // namespace plenix::view
