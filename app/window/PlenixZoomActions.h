#pragma once

// Sends a zoom command to the window's plenix when it may run: enabled by the window's zoom
// state, a window to run in, no sheet on it. Closes the zoom options first, so a command chosen
// there also dismisses them.

#include "app/frames/zoom/model/PlenixZoomCommand.h"
#include "app/frames/zoom/model/PlenixZoomPresentation.h"

#include <memory>

namespace plenix::window {

class WindowBridge;

struct PlenixZoomActions {
    std::shared_ptr<frames::zoom::PlenixZoomPresentation> zoom;
    // Held weakly: a menu or a strip outliving its window sends nothing.
    std::weak_ptr<WindowBridge> bridge;
    bool reduceMotion = false;

    // Tracked reads, so a scope that asks follows the zoom state.
    bool enabled(frames::zoom::PlenixZoomCommand command) const;
    void perform(frames::zoom::PlenixZoomCommand command) const;
};

} // namespace plenix::window
