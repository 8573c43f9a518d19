#pragma once

// The frame menu's "Camera and microphone…": opens the controls of the frame page's site at the
// frame, selecting the frame first on the board; a page that cannot capture gets the window's
// notice instead.

#include "app/window/FrameMenuItems.h"

#include <memory>
#include <string_view>

namespace plenix::window {
class BrowserModel;
class FramePresentation;
} // namespace plenix::window

namespace plenix::host {

class RegularWindowModel;

namespace captureSiteText {
inline constexpr std::string_view item = "Camera and microphone\u2026";
inline constexpr std::string_view insecure = "Camera and microphone controls require a secure webpage.";
} // namespace captureSiteText

class CaptureSiteMenuItem {
public:
    CaptureSiteMenuItem(window::BrowserModel& model, RegularWindowModel& pages)
        : m_model(model)
        , m_pages(pages)
    {
    }

    // Disabled unless the frame's page is ready, and the frame neither closing nor removed.
    [[nodiscard]] window::FrameMenuEntry entry(const std::shared_ptr<window::FramePresentation>& frame) const;
    // Answers whether the controls opened.
    bool perform(const window::FramePresentation& frame) const;

private:
    window::BrowserModel& m_model;
    RegularWindowModel& m_pages;
};

} // namespace plenix::host
