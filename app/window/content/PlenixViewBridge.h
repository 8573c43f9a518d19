#pragma once

// The content's bridge over the window's real native plenix view, whose own frame operations
// keep its camera fit insets and measured viewport, and the window bridge that ends focus mode.

#include "app/window/WindowServices.h"
#include "app/window/content/ContentServices.h"
#include "native/view/PlenixHostView.h"

namespace plenix::window::content {

class PlenixViewBridge final : public ContentBridge {
public:
    // Both borrowed; `window` may be none while the window has no model yet.
    PlenixViewBridge(view::PlenixHostView& view, WindowBridge* window)
        : m_view(view)
        , m_window(window)
    {
    }

    QWidget* hostView() const override { return &m_view; }
    bool manualFrames() const override { return m_view.settings().manualFrames; }
    void updateCameraFitInsets(const EdgeInsets& insets) override;
    void completeRevealLayout(QSizeF size, bool contextual) override;
    void setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision) override;
    void clearWindowActions() override;
    void returnToPlenixFittingSwitchedTab(bool fit) override;
    void setBoardBackdrop(const QImage& picture) override;

private:
    view::PlenixHostView& m_view;
    WindowBridge* m_window;
};

} // namespace plenix::window::content
