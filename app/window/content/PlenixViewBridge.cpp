/*
 * Forwards the content's calls to the borrowed native view, and sends the return to the plenix to
 * the window bridge when there is one; nothing is kept here.
 */
#include "app/window/content/PlenixViewBridge.h"

#include "native/view/FrameOperations.h"

namespace plenix::window::content {

void PlenixViewBridge::updateCameraFitInsets(const EdgeInsets& insets)
{
    // The four edges go by position, so this order must match the fields of the receiving type.
    m_view.operations().updateCameraFitInsets({insets.top, insets.left, insets.bottom, insets.right});
}

void PlenixViewBridge::completeRevealLayout(QSizeF size, bool contextual)
{
    m_view.completeRevealLayout(size, contextual);
}

void PlenixViewBridge::setBoardBackdrop(const QImage& picture)
{
    m_view.setBackdrop(picture);
}

void PlenixViewBridge::setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision)
{
    m_view.setThemeColors(colors, revision);
}

void PlenixViewBridge::clearWindowActions()
{
    m_view.setSpaceFocusAction({});
}

void PlenixViewBridge::returnToPlenixFittingSwitchedTab(bool fit)
{
    if (m_window)
        m_window->returnToPlenixFittingSwitchedTab(fit);
}

} // namespace plenix::window::content
