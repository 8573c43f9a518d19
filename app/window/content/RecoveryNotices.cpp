/*
 * Turns a snapshot of a window's state into the list of notices to show, and works out where their
 * stack sits over the dock. pendingLoad() first reduces a frame's pending load to a phase and
 * message, which goes into the snapshot; recoveryNotices() then tests each condition by itself, so
 * several notices can stand together. Nothing here keeps state, so equal inputs give equal
 * results.
 */
#include "app/window/content/RecoveryNotices.h"

#include <cmath>

namespace plenix::window::content {

std::optional<PendingLoad> pendingLoad(const FramePresentation& frame)
{
    // The presentation decides what is pending; the notices read it as a phase and a message.
    const auto pending = frame.pendingLoad();
    if (!pending)
        return std::nullopt;
    // Opening is the starting value, and it stands for a pending phase that none of the tests
    // below match.
    PendingLoad load {pending->target, pending->page, pending->generation, PendingLoad::Phase::opening, {}};
    using Model = FramePresentation::PendingLoad;
    if (const auto* queued = std::get_if<Model::Queued>(&pending->phase)) {
        load.phase = PendingLoad::Phase::queued;
        load.message = queued->message;
    } else if (std::holds_alternative<Model::Navigating>(pending->phase)) {
        load.phase = PendingLoad::Phase::navigating;
    } else if (std::holds_alternative<Model::Display>(pending->phase)) {
        load.phase = PendingLoad::Phase::display;
    }
    return load;
}

namespace {

using Action = RecoveryNotice::Action;

Action button(std::string_view title, RecoveryEffect effect, bool enabled = true)
{
    return Action {std::string(title), enabled, effect, std::nullopt};
}

// Rows 2 to 4 come from one pending load: a queued one at once, the others once delayed.
std::optional<RecoveryNotice> pendingLoadNotice(const RecoveryInputs& inputs)
{
    if (!inputs.browsingLoad)
        return std::nullopt;
    const auto& load = *inputs.browsingLoad;
    const auto captured = [&](std::string_view title, RecoveryEffect effect) {
        auto action = button(title, effect);
        // The whole load travels with the button, so that a press can be checked against the load
        // it was offered for.
        action.captured = load;
        return action;
    };
    switch (load.phase) {
    case PendingLoad::Phase::queued:
        return RecoveryNotice {"page.waiting", load.message, captured("Cancel", RecoveryEffect::cancelLoad)};
    case PendingLoad::Phase::opening:
    case PendingLoad::Phase::navigating:
        // Equality covers target, page, generation, phase and message. A delay noted while opening
        // therefore stops matching once the same load is navigating, and the notice goes until
        // `delayed` is set to the new value. An empty `delayed` matches no load.
        if (inputs.delayed != load)
            return std::nullopt;
        return RecoveryNotice {"page.loading",
            std::string(load.phase == PendingLoad::Phase::opening ? stillOpeningText : stillLoadingText),
            captured("Stop", RecoveryEffect::stopLoad)};
    case PendingLoad::Phase::display:
        if (inputs.delayed != load)
            return std::nullopt;
        return RecoveryNotice {"page.display", std::string(stillWaitingForViewText),
            captured("Retry Display", RecoveryEffect::retryDisplay)};
    }
    return std::nullopt;
}

void appendLibraryNotices(const RecoveryInputs::Library& library, std::vector<RecoveryNotice>& notices)
{
    if (library.persistenceError)
        notices.push_back({"save", *library.persistenceError, button("Retry Save", RecoveryEffect::retryLibrary)});
    if (library.operationError) {
        // A ready library can only have the error dismissed; one that is not ready offers another
        // try at opening.
        notices.push_back({"library", *library.operationError,
            library.ready ? button("Dismiss", RecoveryEffect::dismissLibrary)
                          : button("Retry Library", RecoveryEffect::retryLibrary)});
    }
    if (library.cleanupError)
        notices.push_back({"cleanup", *library.cleanupError, std::nullopt});
    if (library.linkError)
        notices.push_back(
            {"link", *library.linkError, button("Retry Open", RecoveryEffect::retryOpeningLink, library.canEdit)});
    // The session's own notices would otherwise reach no one: rows it left out, a change
    // kept aside, changes a close could not save.
    for (const auto& notice : library.notices)
        notices.push_back({notice.id, notice.message, button("Dismiss", RecoveryEffect::dismissNotice)});
}

} // namespace

// The order of the pushes is the order shown: page failure, pending load, recoverable frame,
// rendering error, library. With nothing to tell the list is empty.
std::vector<RecoveryNotice> recoveryNotices(const RecoveryInputs& inputs)
{
    std::vector<RecoveryNotice> notices;
    if (inputs.runtimeStarted && !inputs.manualFrames && inputs.pageFailure)
        notices.push_back({"page", *inputs.pageFailure, button("Retry Page", RecoveryEffect::retryPage)});
    if (auto pending = pendingLoadNotice(inputs))
        notices.push_back(std::move(*pending));
    if (inputs.recoverable) {
        const auto& frame = *inputs.recoverable;
        // A frame that is closing or removed still has its notice, but with the button disabled.
        notices.push_back({"frame", frame.name + ": " + frame.message,
            button("Retry Page", RecoveryEffect::retryFrame, !frame.closing && !frame.removed)});
    }
    if (inputs.renderingError)
        notices.push_back({"Rendering error", *inputs.renderingError, std::nullopt});
    if (inputs.library)
        appendLibraryNotices(*inputs.library, notices);
    return notices;
}

RecoveryDockPosition recoveryDockPosition(double dockHeight, bool reduced)
{
    double progress = dockHeight / 58;
    // Negated so that a height that is not a number also counts as 0, which `progress < 0` would
    // let through. The clamped value serves only the reduced branch.
    if (!(progress >= 0))
        progress = 0;
    if (progress >= 1)
        progress = 1;
    RecoveryDockPosition position;
    if (reduced) {
        // The offset jumps at the halfway point, where the opacity is 0, so the jump is not seen.
        // A height of 14.5 gives progress 0.25, offset 0 and opacity 0.5; 43.5 gives 0.75, offset
        // 58 and opacity 0.5 again.
        position.offset = progress < 0.5 ? 0 : 58;
        position.opacity = std::abs(2 * progress - 1);
    } else {
        position.offset = dockHeight;
        position.opacity = 1;
    }
    // The gap of 16 is added in both modes, so an offset of 58 gives an inset of 74.
    position.bottomInset = position.offset + 16;
    return position;
}

} // namespace plenix::window::content
