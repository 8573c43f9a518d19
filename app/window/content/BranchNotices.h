#pragma once

// What the feedback island's branch notices do when clicked: a blocker notice switches to the
// blocking tab when it is an editable web page and reveals any other frame on the plenix, but
// only while the plenix's branches are as they were when the notice was posted.

#include "app/library/records/Identity.h"
#include "app/library/session/SessionCollaborators.h"

#include <cstdint>
#include <optional>

namespace plenix::window::content {

// Everything the click reads, taken when it happens.
struct BlockerNoticeState {
    bool canPresentCommandBar = false;
    bool panelHidden = false;
    // None without a library session or a selected plenix.
    std::optional<library::Identity<library::PlenixTag>> selected;
    std::uint64_t branchEpoch = 0;
    // The frame's live target on the selected plenix.
    std::optional<library::FrameTarget> activeTarget;
    bool editableWebpage = false;
};

enum class BlockerNoticeAction { none, switchToTab, revealFrame };

[[nodiscard]] BlockerNoticeAction blockerNoticeAction(const BlockerNoticeState& state, std::uint64_t noticeEpoch);

} // namespace plenix::window::content
