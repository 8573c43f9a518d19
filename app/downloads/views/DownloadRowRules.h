#pragma once

// What a transfer row shows, decided from its transfer and from whether the pointer, the
// keyboard or the assistive cursor is on it: pure functions, so the row's rules are tested
// without a window.

#include "app/downloads/panel/DownloadTransfer.h"
#include "app/uikit/ChromeMotion.h"

#include <optional>
#include <string>

namespace plenix::downloads {

// The row's own keyboard focus targets.
enum class DownloadRowFocus { row, cancel, restart, origin };

struct DownloadRowInput {
    DownloadPhase phase;
    std::optional<DownloadRowAction> pendingAction;
    std::optional<std::string> status;
    bool totalKnown = false;
    bool repeatable = false;
    bool originAvailable = false;
    bool hovered = false;
    std::optional<DownloadRowFocus> focused;
    bool accessibilityFocused = false;

    static DownloadRowInput of(const DownloadTransfer& transfer);
};

// The texts of the detail line.
struct DownloadRowDetail {
    std::string shown;
    std::string tooltip;
    std::string accessibilityLabel;
    std::string accessibilityValue;
};

// The buttons a row shows besides its open area.
struct DownloadRowButtons {
    bool reveal = false;
    bool cancel = false;
    bool restart = false;
    bool origin = false; // Return to Page
};

namespace DownloadRowRules {

inline constexpr const char* recoveryHintText = "Start again on the original page.";
inline constexpr const char* separator = " \u00b7 ";

[[nodiscard]] bool showActions(const DownloadRowInput& row);
[[nodiscard]] std::optional<std::string> detail(const DownloadRowInput& row);
[[nodiscard]] std::optional<std::string> recoveryHint(const DownloadRowInput& row);
// None when the row shows no detail line.
[[nodiscard]] std::optional<DownloadRowDetail> detailLine(const DownloadRowInput& row);
// The status at the trailing end, shown only while the actions are hidden.
[[nodiscard]] std::optional<std::string> trailingStatus(const DownloadRowInput& row);
[[nodiscard]] DownloadRowButtons buttons(const DownloadRowInput& row);
// Whether the text column can take keyboard focus.
[[nodiscard]] bool textColumnFocusable(const DownloadRowInput& row);
// Where plain Tab from the text column goes; none leaves the key to the ordinary order.
[[nodiscard]] std::optional<DownloadRowFocus> tabTarget(const DownloadRowInput& row);
// Where focus lands when the pending action that a focused button started has ended.
[[nodiscard]] DownloadRowFocus focusAfterAction(const DownloadRowInput& row);
// The accessibility actions of the row: "Cancel" and "Restart", only while receiving.
[[nodiscard]] std::vector<std::string> accessibilityActions(const DownloadRowInput& row);

// How the action buttons come and go: a fade, and without reduced motion a scale from
// 0.94 anchored at the trailing edge as well.
[[nodiscard]] double actionAppearScale(bool reduced);
// The fill's width follows the bytes with the emphasis ease-out; with reduced motion it jumps.
[[nodiscard]] std::optional<uikit::TimingCurveAnimation> fillAnimation(bool reduced);
// The actions appear with the layout spring, or the short ease-out with reduced motion.
[[nodiscard]] int actionsAnimationMilliseconds(bool reduced);

} // namespace DownloadRowRules

// The fade of rows and headings that appear or disappear: quick after a search edit, the
// emphasis ease-out for ordinary changes, none when the change disables animations.
struct DownloadResultFade {
    [[nodiscard]] static std::optional<uikit::TimingCurveAnimation> animation(bool searchEdit, bool animationsDisabled);
};

} // namespace plenix::downloads
