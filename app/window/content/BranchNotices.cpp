#include "app/window/content/BranchNotices.h"

namespace plenix::window::content {

BlockerNoticeAction blockerNoticeAction(const BlockerNoticeState& state, std::uint64_t noticeEpoch)
{
    if (!state.canPresentCommandBar || !state.panelHidden || !state.selected)
        return BlockerNoticeAction::none;
    // Another epoch: the branches changed since the notice, and the frame may no longer block.
    if (state.branchEpoch != noticeEpoch || !state.activeTarget)
        return BlockerNoticeAction::none;
    return state.editableWebpage ? BlockerNoticeAction::switchToTab : BlockerNoticeAction::revealFrame;
}

} // namespace plenix::window::content
