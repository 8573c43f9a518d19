#pragma once

namespace plenix::scene {

// Frames animating to a tidied layout. The scene only needs to know whether one
// runs so that edits can end it; the motion's own state lives with its module.
struct BranchMotion { };

} // namespace plenix::scene
