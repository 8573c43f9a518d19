/*
 * Decides whether a zoom command may run and sends it to the window's bridge. The same test serves
 * the views that show a command and perform itself, so a command that became unavailable after it
 * was shown is still refused.
 */
#include "app/window/PlenixZoomActions.h"

#include "app/window/WindowServices.h"

namespace plenix::window {

using frames::zoom::PlenixZoomCommand;

bool PlenixZoomActions::enabled(PlenixZoomCommand command) const
{
    switch (command) {
    case PlenixZoomCommand::zoomIn:
        return zoom && zoom->canZoomIn.get();
    case PlenixZoomCommand::zoomOut:
        return zoom && zoom->canZoomOut.get();
    case PlenixZoomCommand::fit:
        return zoom && zoom->hasContent.get();
    case PlenixZoomCommand::selection:
        return zoom && zoom->hasSelection.get();
    // The fixed scales need no zoom state, so they stay enabled even when zoom is null.
    case PlenixZoomCommand::half:
    case PlenixZoomCommand::actual:
    case PlenixZoomCommand::double_:
        return true;
    }
    return false;
}

void PlenixZoomActions::perform(PlenixZoomCommand command) const
{
    if (!enabled(command))
        return;
    const std::shared_ptr<WindowBridge> target = bridge.lock();
    if (!target)
        return;
    const HostWindowState window = target->hostWindow();
    if (!window.hasWindow || window.hasSheet)
        return;
    // Reached only once nothing can refuse the command, so a refused one leaves the options open.
    if (zoom)
        zoom->optionsPresented.set(false);
    target->plenixCommand(frames::zoom::commandCode(command), reduceMotion);
}

} // namespace plenix::window
