/*
 * Checks the rules that decide what a download row shows and offers, given only a plain input
 * value and no widget. The input holds the phase, the status text, the pending action, hover and
 * focus, and whether the row can be repeated or its page is still open. From it the rules derive
 * the trailing status or detail line, the buttons, the focus targets, the accessibility actions
 * and the animations. Each table starts from a few base inputs and changes single fields, so a
 * differing result can be traced to that field.
 */
#include "app/downloads/views/DownloadRowRules.h"

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using Focus = DownloadRowFocus;

// The status is passed in and not derived from the phase, so a case must supply a text that fits.
// All other fields keep their defaults until the test sets them.
DownloadRowInput rowIn(DownloadPhase phase, std::optional<std::string> status)
{
    DownloadRowInput row;
    row.phase = std::move(phase);
    row.status = std::move(status);
    return row;
}

// In these cases a text stands in one place at a time: as trailing status while the row is left
// alone, or as detail line once it is hovered, focused, pending, failed or cancelled. A saved row
// has neither, only its reveal button when hovered.
TEST(DownloadRowRules, WhatARowShowsFollowsItsPhaseAndWhoIsOnIt)
{
    const std::string failure = "The server refused the download.";
    struct Case {
        const char* name;
        DownloadRowInput row;
        std::optional<std::string> trailing;
        std::optional<std::string> shown;
        std::string tooltip, label, value;
        DownloadRowButtons buttons;
    };
    auto receiving = rowIn(DownloadPhase::of(Kind::receiving), "42%");
    receiving.totalKnown = true;
    // A known total adds "downloaded" to the percentage in the detail line. The row with an
    // unknown total keeps its text, since "1.5 MB received" is already complete.
    auto hovered = receiving;
    hovered.hovered = true;
    hovered.repeatable = true;
    auto focused = receiving;
    focused.focused = Focus::row;
    auto unknown = rowIn(DownloadPhase::of(Kind::receiving), "1.5 MB received");
    auto unknownHovered = unknown;
    unknownHovered.hovered = true;
    auto failedGone = rowIn(DownloadPhase::failed(failure), "Couldn\u2019t save");
    auto cancelledOpen = rowIn(DownloadPhase::of(Kind::cancelled), "Canceled");
    cancelledOpen.originAvailable = true;
    // This row could be repeated and its page is open as well, yet only the restart button is
    // expected: restarting takes precedence over going back to the page.
    auto failedRepeatable = failedGone;
    failedRepeatable.repeatable = true;
    failedRepeatable.originAvailable = true;
    // A pending action brings up the detail line and the cancel button without any hover, and the
    // status is shown as it stands, "42%" with no "downloaded" after it.
    auto returning = receiving;
    returning.pendingAction = DownloadRowAction::returnToPage;
    auto cancelling = rowIn(DownloadPhase::of(Kind::receiving), "Canceling\u2026");
    cancelling.totalKnown = true;
    cancelling.pendingAction = DownloadRowAction::cancel;
    auto saved = rowIn(DownloadPhase::saved({}), std::nullopt);
    saved.hovered = true;
    // Added only when the row can neither be repeated nor lead back to an open page. The visible
    // line then joins it to the short status, while the tooltip and the accessibility value join
    // it to the full failure message.
    const std::string hint = " \u00b7 Start again on the original page.";
    const Case cases[] = {
        {"saved, hovered", saved, {}, {}, "", "", "", {true, false, false, false}},
        {"choosing", rowIn(DownloadPhase::of(Kind::choosing), "Preparing\u2026"), "Preparing\u2026", {}, "", "", "",
            {}},
        {"receiving 42%", receiving, "42%", {}, "", "", "", {}},
        {"receiving 42%, hovered", hovered, {}, "42% downloaded", "42% downloaded", "42% downloaded", "",
            {false, true, true, false}},
        {"receiving 42%, focused", focused, {}, "42% downloaded", "42% downloaded", "42% downloaded", "",
            {false, true, false, false}},
        {"unknown total", unknown, "1.5 MB received", {}, "", "", "", {}},
        {"unknown total, hovered", unknownHovered, {}, "1.5 MB received", "1.5 MB received", "1.5 MB received", "",
            {false, true, false, false}},
        {"failed, page gone", failedGone, {}, "Couldn\u2019t save" + hint, failure + hint, "Couldn\u2019t save",
            failure + hint, {}},
        {"cancelled, page open", cancelledOpen, {}, "Canceled", "Canceled", "Canceled", "",
            {false, false, false, true}},
        {"failed, repeatable", failedRepeatable, {}, failure, failure, "Couldn\u2019t save", failure,
            {false, false, true, false}},
        {"pending return", returning, {}, "42%", "42%", "42%", "", {false, true, false, false}},
        {"cancelling", cancelling, {}, "Canceling\u2026", "Canceling\u2026", "Canceling\u2026", "",
            {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DownloadRowRules::trailingStatus(c.row), c.trailing);
        const auto line = DownloadRowRules::detailLine(c.row);
        // Stops the case when only one side has a line, so the expected text below is never read
        // from an empty optional.
        ASSERT_EQ(line.has_value(), c.shown.has_value());
        if (line) {
            EXPECT_EQ(line->shown, *c.shown);
            EXPECT_EQ(line->tooltip, c.tooltip);
            EXPECT_EQ(line->accessibilityLabel, c.label);
            EXPECT_EQ(line->accessibilityValue, c.value);
        }
        const auto buttons = DownloadRowRules::buttons(c.row);
        EXPECT_EQ(buttons.reveal, c.buttons.reveal);
        EXPECT_EQ(buttons.cancel, c.buttons.cancel);
        EXPECT_EQ(buttons.restart, c.buttons.restart);
        EXPECT_EQ(buttons.origin, c.buttons.origin);
    }
}

// Tab goes to cancel while receiving, and otherwise to restart or origin if the row offers one.
// The focus after an action skips cancel: a repeatable receiving row gives restart, and a row with
// neither restart nor origin falls back to the row itself. Accessibility actions are expected only
// for a receiving row with nothing pending.
TEST(DownloadRowRules, FocusTabAndAccessibilityActionsFollowThePhase)
{
    auto receiving = rowIn(DownloadPhase::of(Kind::receiving), "10%");
    receiving.repeatable = true;
    auto failed = rowIn(DownloadPhase::failed("x"), "Couldn\u2019t save");
    failed.repeatable = true;
    auto cancelled = rowIn(DownloadPhase::of(Kind::cancelled), "Canceled");
    cancelled.originAvailable = true;
    // Without its page, the cancelled row keeps a focusable text column but has no button for Tab
    // to reach.
    auto gone = cancelled;
    gone.originAvailable = false;
    // The pending action takes away the Tab target and the accessibility actions, while the focus
    // after the action is still restart because the row remains repeatable.
    auto pending = receiving;
    pending.pendingAction = DownloadRowAction::cancel;
    const struct {
        const char* name;
        DownloadRowInput row;
        bool focusable;
        std::optional<Focus> tab;
        Focus afterAction;
        std::vector<std::string> actions;
    } cases[] = {
        {"receiving, repeatable", receiving, true, Focus::cancel, Focus::restart, {"Cancel", "Restart"}},
        {"failed, repeatable", failed, true, Focus::restart, Focus::restart, {}},
        {"cancelled, page open", cancelled, true, Focus::origin, Focus::origin, {}},
        {"cancelled, page gone", gone, true, std::nullopt, Focus::row, {}},
        {"pending", pending, true, std::nullopt, Focus::restart, {}},
        {"saved", rowIn(DownloadPhase::saved({}), std::nullopt), false, std::nullopt, Focus::row, {}},
        {"saving", rowIn(DownloadPhase::of(Kind::saving), "Saving\u2026"), false, std::nullopt, Focus::row, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DownloadRowRules::textColumnFocusable(c.row), c.focusable);
        EXPECT_EQ(DownloadRowRules::tabTarget(c.row), c.tab);
        EXPECT_EQ(DownloadRowRules::focusAfterAction(c.row), c.afterAction);
        EXPECT_EQ(DownloadRowRules::accessibilityActions(c.row), c.actions);
    }
    // Cancel does not depend on repeatable; only Restart drops out of the list.
    auto plain = receiving;
    plain.repeatable = false;
    EXPECT_EQ(DownloadRowRules::accessibilityActions(plain), std::vector<std::string> {"Cancel"});
}

// With reduced motion the scale starts at its final value of 1 and the fill has no animation, so
// nothing moves or grows; the actions still animate, only for a shorter time.
TEST(DownloadRowRules, ReducedMotionFadesOnlyAndTheResultFadeFollowsTheChange)
{
    EXPECT_DOUBLE_EQ(DownloadRowRules::actionAppearScale(false), 0.94);
    EXPECT_DOUBLE_EQ(DownloadRowRules::actionAppearScale(true), 1);
    EXPECT_FALSE(DownloadRowRules::fillAnimation(true));
    // Checked first because the next line reads the duration out of the optional.
    ASSERT_TRUE(DownloadRowRules::fillAnimation(false));
    EXPECT_DOUBLE_EQ(DownloadRowRules::fillAnimation(false)->duration, 0.12);
    EXPECT_LT(DownloadRowRules::actionsAnimationMilliseconds(true),
        DownloadRowRules::actionsAnimationMilliseconds(false));

    // A search edit fades in 0.05 seconds even when animations are disabled. For other changes the
    // disabled flag decides between no fade and 0.12 seconds.
    const struct {
        bool searchEdit, disabled;
        std::optional<double> seconds;
    } fades[] = {{true, false, 0.05}, {true, true, 0.05}, {false, false, 0.12}, {false, true, std::nullopt}};
    for (const auto& f : fades) {
        const auto fade = DownloadResultFade::animation(f.searchEdit, f.disabled);
        ASSERT_EQ(fade.has_value(), f.seconds.has_value());
        if (fade) {
            EXPECT_DOUBLE_EQ(fade->duration, *f.seconds);
        }
    }
}

} // namespace
} // namespace plenix::downloads
