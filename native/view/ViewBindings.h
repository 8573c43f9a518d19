#pragma once

// The frame operations and tidy requests bound to a plenix view through what the view shows of
// itself. State the view keeps to itself (the focused frame's presentation, travel, output
// generations, gestures of the pointer and wheel) is read through the bridge's port where it
// answers for it, and is otherwise left for the view to bind in the host records.

#include "native/view/PlenixHostView.h"
#include "native/view/FrameOperations.h"
#include "native/view/TidyRequests.h"

namespace plenix::view {

// `clock` is the view's media clock (the clock of the timers it was built with).
FrameOperationsHost frameOperationsHost(PlenixHostView& view, const platform::Clock& clock);

// `operations` supplies the overlay input state; `timers` and `mainQueue` are the view's own.
TidyRequestsHost tidyRequestsHost(PlenixHostView& view, const FrameOperations& operations,
    platform::TimerService& timers, platform::Executor& mainQueue);

// The view's arrangement state as far as the view shows it.
ArrangeState viewArrangeState(PlenixHostView& view, const FrameOperations& operations);

} // namespace plenix::view
