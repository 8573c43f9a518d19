/*
 * Folds a view's rendering conditions into one code, turns that code into a status text, and
 * passes the text on only when the code differs from the last one. Codes handed through from the
 * renderer and codes chosen here share one numbering, which indexes the message table. Missing
 * previews are sorted separately into loading or limited detail.
 */
#include "native/view/RenderingFailure.h"

#include <array>

namespace plenix::view {

std::uint32_t renderingFailureCode(const RenderingConditions& conditions)
{
    if (conditions.failure != 0)
        return conditions.failure;
    if (conditions.waitingForPresentation)
        return 9;
    if (conditions.unavailablePageSizes)
        return 1;
    if (conditions.resizeStalled)
        return 10;
    if (conditions.unavailablePreviews)
        return 11;
    return 0;
}

std::string_view renderingFailureMessage(std::uint32_t code)
{
    // The position is the code, so the order must hold: 9, 1, 10 and 11 from renderingFailureCode
    // pick the paused, budget, resize and preview texts.
    static constexpr std::array<std::string_view, 12> messages {
        "",
        "Page image exceeds the rendering budget. Choose a smaller frame size.",
        "Metal surface import or allocation failed. Quit and relaunch.",
        "Metal copy failed. Quit and relaunch.",
        "Plenix GPU submission failed. Quit and relaunch.",
        "Metal device was lost. Quit and relaunch.",
        "Renderer stopped after an internal error. Quit and relaunch.",
        "CEF delivered a CPU paint; accelerated rendering is required.",
        "Plenix display stopped updating. Quit and relaunch.",
        "Plenix drawing is paused. Make the window smaller to resume.",
        "A webpage resize is waiting for content. Resize again or Reload to retry.",
        "Some previews are unavailable. Frames remain selectable.",
    };
    // A renderer code past the table, such as 12, gets the general text instead of an
    // out-of-bounds read.
    return code < messages.size() ? messages[code] : "Plenix rendering failed. Quit and relaunch.";
}

void RenderingStatusReporter::update(const RenderingConditions& conditions,
    const std::function<void(std::string_view)>& report)
{
    const std::uint32_t code = renderingFailureCode(conditions);
    if (code == m_lastFailure)
        return;
    // Kept even when `report` is empty, so a change that met no callback is not reported later
    // while the code stays the same.
    m_lastFailure = code;
    if (report)
        report(renderingFailureMessage(code));
}

PreviewState previewStateOf(std::uint64_t missing, std::uint64_t queued, std::uint64_t active, std::uint64_t uploads)
{
    if (missing == 0)
        return PreviewState::none;
    return queued + active + uploads != 0 ? PreviewState::loading : PreviewState::detailLimited;
}

} // namespace plenix::view
