/*
 * Decides a row's texts, buttons and focus targets from one input value. showActions() is the
 * switch the others hang on: when it holds, the row has its detail line and action buttons, and
 * otherwise the status moves to the trailing end. The caller takes the transfer's part of the
 * input from DownloadRowInput::of() and adds hover and focus itself.
 */
#include "app/downloads/views/DownloadRowRules.h"

namespace plenix::downloads {

using Kind = DownloadPhase::Kind;

namespace {

bool settledBadly(const DownloadRowInput& row)
{
    return row.phase.kind == Kind::cancelled || row.phase.kind == Kind::failed;
}

} // namespace

// Leaves hovered, focused and accessibilityFocused at their defaults, since the transfer does not
// know them.
DownloadRowInput DownloadRowInput::of(const DownloadTransfer& transfer)
{
    DownloadRowInput input;
    input.phase = transfer.phase.get();
    input.pendingAction = transfer.pendingAction.get();
    input.status = transfer.status();
    input.totalKnown = transfer.total.get().has_value();
    input.repeatable = transfer.repeatable.get();
    input.originAvailable = transfer.originAvailable.get();
    return input;
}

namespace DownloadRowRules {

// Failed, cancelled and pending rows show their actions without hover or focus; of the remaining
// phases only receiving can, and it needs one of the two.
bool showActions(const DownloadRowInput& row)
{
    if (settledBadly(row))
        return true;
    if (row.pendingAction)
        return true;
    if (row.phase.kind != Kind::receiving)
        return false;
    return row.hovered || row.focused.has_value() || row.accessibilityFocused;
}

std::optional<std::string> detail(const DownloadRowInput& row)
{
    if (!showActions(row))
        return std::nullopt;
    if (row.phase.kind == Kind::failed)
        return row.phase.message;
    // A status of "33%" becomes "33% downloaded". Without a total the status stays as it is.
    if (row.phase.kind == Kind::receiving && !row.pendingAction && row.totalKnown && row.status)
        return *row.status + " downloaded";
    return row.status;
}

std::optional<std::string> recoveryHint(const DownloadRowInput& row)
{
    if (settledBadly(row) && !row.originAvailable)
        return std::string(recoveryHintText);
    return std::nullopt;
}

// For a failed row with status "Failed", message "Disk full" and no origin, `shown` is "Failed · "
// plus the hint, while the tooltip and accessibility value are "Disk full · " plus the hint.
// Without a hint `shown` is the full message. A cancelled row without a status has no line, so its
// hint is not shown either.
std::optional<DownloadRowDetail> detailLine(const DownloadRowInput& row)
{
    const std::optional<std::string> text = detail(row);
    if (!text)
        return std::nullopt;
    const std::optional<std::string> hint = recoveryHint(row);
    const std::string combined = hint ? *text + separator + *hint : *text;
    DownloadRowDetail line;
    line.shown = hint ? row.status.value_or(*text) + separator + *hint : *text;
    line.tooltip = combined;
    if (settledBadly(row)) {
        line.accessibilityLabel = row.status.value_or(*text);
        // Left empty when it would only repeat the label.
        line.accessibilityValue = row.status && combined == *row.status ? std::string() : combined;
    } else {
        line.accessibilityLabel = *text;
    }
    return line;
}

std::optional<std::string> trailingStatus(const DownloadRowInput& row)
{
    if (showActions(row))
        return std::nullopt;
    return row.status;
}

DownloadRowButtons buttons(const DownloadRowInput& row)
{
    const bool actions = showActions(row);
    DownloadRowButtons shown;
    shown.reveal = row.phase.kind == Kind::saved;
    shown.cancel = actions && row.phase.kind == Kind::receiving;
    shown.restart = actions && row.repeatable;
    // Requires a row that is not repeatable, so Restart and Return to Page are never shown
    // together.
    shown.origin = actions && !row.repeatable && settledBadly(row) && row.originAvailable;
    return shown;
}

bool textColumnFocusable(const DownloadRowInput& row)
{
    return row.pendingAction || row.phase.kind == Kind::receiving || settledBadly(row);
}

// Meant for rows that pass textColumnFocusable(): a saved, repeatable row would also yield
// `restart`, though buttons() shows no such button for it.
std::optional<DownloadRowFocus> tabTarget(const DownloadRowInput& row)
{
    if (row.pendingAction)
        return std::nullopt;
    if (row.phase.kind == Kind::receiving)
        return DownloadRowFocus::cancel;
    if (row.repeatable)
        return DownloadRowFocus::restart;
    if (row.originAvailable)
        return DownloadRowFocus::origin;
    return std::nullopt;
}

DownloadRowFocus focusAfterAction(const DownloadRowInput& row)
{
    if (row.repeatable)
        return DownloadRowFocus::restart;
    if (settledBadly(row) && row.originAvailable)
        return DownloadRowFocus::origin;
    return DownloadRowFocus::row;
}

// Does not ask showActions(), so the actions are offered without the pointer or focus on the row.
std::vector<std::string> accessibilityActions(const DownloadRowInput& row)
{
    if (row.phase.kind != Kind::receiving || row.pendingAction)
        return {};
    std::vector<std::string> names {"Cancel"};
    if (row.repeatable)
        names.emplace_back("Restart");
    return names;
}

double actionAppearScale(bool reduced)
{
    return reduced ? 1.0 : 0.94;
}

std::optional<uikit::TimingCurveAnimation> fillAnimation(bool reduced)
{
    if (reduced)
        return std::nullopt;
    return uikit::ChromeMotion::emphasis();
}

int actionsAnimationMilliseconds(bool reduced)
{
    return reduced ? uikit::ChromeMotion::emphasis().durationMilliseconds()
                   : uikit::ChromeMotion::layout().durationMilliseconds();
}

} // namespace DownloadRowRules

// The search edit is tested first, so it fades even when animationsDisabled is set.
std::optional<uikit::TimingCurveAnimation> DownloadResultFade::animation(bool searchEdit, bool animationsDisabled)
{
    if (searchEdit)
        return uikit::ChromeMotion::searchFeedback();
    if (!animationsDisabled)
        return uikit::ChromeMotion::emphasis();
    return std::nullopt;
}

} // namespace plenix::downloads
