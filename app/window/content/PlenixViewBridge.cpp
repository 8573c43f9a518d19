#include "app/window/content/PlenixViewBridge.h"

namespace plenix::window::content {

void PlenixViewBridge::updateCameraFitInsets(const EdgeInsets& insets)
{
    m_operations.updateCameraFitInsets({insets.top, insets.left, insets.bottom, insets.right});
}

void PlenixViewBridge::completeRevealLayout(QSizeF size, bool contextual)
{
    m_operations.completeRevealLayout({size.width(), size.height()}, contextual);
}

void PlenixViewBridge::setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision)
{
    m_view.setThemeColors(colors, revision);
}

void PlenixViewBridge::clearWindowActions()
{
    m_operations.setSpaceFocusAction({});
}

void PlenixViewBridge::returnToPlenixFittingSwitchedTab(bool fit)
{
    if (m_window)
        m_window->returnToPlenixFittingSwitchedTab(fit);
}

} // namespace plenix::window::content
