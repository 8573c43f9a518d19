#pragma once

// The content blocker's entries for the window's active web frame: whether the blocker can be
// offered for a frame now, with which page and at which anchor, and the two menu entries
// "Plenix Filters" (the popup, Ctrl+Shift+E) and "Manage Plenix Filters…".

#include "app/host/Blocker.h"
#include "app/window/FrameMenuItems.h"

#include <memory>
#include <optional>

namespace plenix::window {
class BrowserModel;
class FramePresentation;
} // namespace plenix::window

namespace plenix::host {

class PlenixChromiumPage;
class RegularWindowModel;

namespace activeFrameBlockerText {
inline constexpr std::string_view manage = "Manage Plenix Filters\u2026";
} // namespace activeFrameBlockerText

struct ActiveFrameBlockerDestination {
    std::shared_ptr<PlenixChromiumPage> page;
    QWidget* anchor = nullptr;
};

class ActiveFrameBlockerCommand {
public:
    ActiveFrameBlockerCommand(window::BrowserModel& model, RegularWindowModel& pages, std::weak_ptr<Blocker> blocker,
        bool available)
        : m_model(model)
        , m_pages(pages)
        , m_blocker(std::move(blocker))
        , m_available(available)
    {
    }

    // The frame's live page and its anchor while the blocker can be offered for it; none else.
    std::optional<ActiveFrameBlockerDestination> destination(const window::FramePresentation& frame) const;
    // The active web frame: the one in focus mode, else the selected one.
    std::shared_ptr<window::FramePresentation> activeFrame() const;
    // Focuses the page and hands it to the blocker; false when the frame has no destination now.
    bool perform(const window::FramePresentation& frame, Blocker::Action action) const;
    // Both entries of the frame's menus, disabled when it has no destination.
    window::FrameMenuSection entries(const std::shared_ptr<window::FramePresentation>& frame) const;

private:
    window::BrowserModel& m_model;
    RegularWindowModel& m_pages;
    std::weak_ptr<Blocker> m_blocker;
    bool m_available = false;
};

} // namespace plenix::host
