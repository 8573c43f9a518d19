// A click on a branch-blocker notice: nothing while the window cannot take the command bar,
// the panel is open, no plenix is selected, the epoch moved on or the frame left the plenix;
// else a switch to an editable web page or a reveal of any other frame.

#include "app/window/content/BranchNotices.h"

#include <gtest/gtest.h>

#include <functional>

namespace plenix::window::content {
namespace {

TEST(BranchNotices, ABlockerNoticeOfTheCurrentEpochSwitchesToAWebPageOrRevealsTheFrame)
{
    const auto live = [] {
        BlockerNoticeState state;
        state.canPresentCommandBar = true;
        state.panelHidden = true;
        state.selected = library::Identity<library::PlenixTag>();
        state.branchEpoch = 9;
        state.activeTarget = library::FrameTarget {3, 4};
        return state;
    };
    const struct {
        const char* name;
        std::function<void(BlockerNoticeState&)> change;
        std::uint64_t noticeEpoch;
        BlockerNoticeAction action;
    } rows[] = {
        {"editable web page", [](BlockerNoticeState& s) { s.editableWebpage = true; }, 9,
            BlockerNoticeAction::switchToTab},
        {"media frame", [](BlockerNoticeState&) {}, 9, BlockerNoticeAction::revealFrame},
        {"stale epoch", [](BlockerNoticeState& s) { s.editableWebpage = true; }, 8, BlockerNoticeAction::none},
        {"frame gone", [](BlockerNoticeState& s) { s.activeTarget.reset(); }, 9, BlockerNoticeAction::none},
        {"no plenix", [](BlockerNoticeState& s) { s.selected.reset(); }, 9, BlockerNoticeAction::none},
        {"panel open", [](BlockerNoticeState& s) { s.panelHidden = false; }, 9, BlockerNoticeAction::none},
        {"command bar unavailable", [](BlockerNoticeState& s) { s.canPresentCommandBar = false; }, 9,
            BlockerNoticeAction::none},
    };
    for (const auto& row : rows) {
        auto state = live();
        row.change(state);
        EXPECT_EQ(blockerNoticeAction(state, row.noticeEpoch), row.action) << row.name;
    }
}

} // namespace
} // namespace plenix::window::content
