#pragma once

// The one status message a view reports for its rendering failure conditions.

#include "native/view/SceneStatusText.h"

#include <cstdint>
#include <functional>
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

// Reports the message once each time the failure code changes; the first code 0 is not
// reported, as nothing was shown before it.
class RenderingStatusReporter {
public:
    void update(const RenderingConditions& conditions, const std::function<void(std::string_view)>& report);
    std::uint32_t lastFailure() const { return m_lastFailure; }

private:
    std::uint32_t m_lastFailure = 0;
};

// Previews missing are loading while any is queued, active or uploading; otherwise the
// detail is limited.
PreviewState previewStateOf(std::uint64_t missing, std::uint64_t queued, std::uint64_t active, std::uint64_t uploads);

} // namespace plenix::view
