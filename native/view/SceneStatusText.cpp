/*
 * Turns a scene's counts, the keyboard focus and the preview state into one line of text.
 */
#include "native/view/SceneStatusText.h"

namespace plenix::view {

std::string selectionText(const PlenixSceneStatus& status)
{
    if (status.selected == 1)
        return "Selected tab " + std::to_string(status.selected_frame);
    if (status.selected > 1)
        return std::to_string(status.selected) + " selected tabs";
    return "No selection";
}

std::string sceneSummary(const PlenixSceneStatus& status, InputFocus focus, PreviewState previews)
{
    const char* focusText = focus == InputFocus::content ? "Content focus"
        : focus == InputFocus::plenix                    ? "Plenix focus"
                                                         : "Page focus";
    const char* previewText = previews == PreviewState::loading ? " · Previews loading"
        : previews == PreviewState::detailLimited               ? " · Detail limited"
                                                                : "";
    // Only a count of 1 takes the singular, so an empty scene reads "0 tabs". With 2 frames, frame
    // 7 alone selected, page focus and previews loading, the line is "2 tabs · Selected tab 7 ·
    // Page focus · Previews loading".
    return std::to_string(status.frames) + (status.frames == 1 ? " tab · " : " tabs · ") + selectionText(status) + " · "
        + focusText + previewText;
}

} // namespace plenix::view
