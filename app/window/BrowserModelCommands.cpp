// Frame commands and page actions: the bridge's command codes with the session's saved history
// and media in front of them, typed addresses, the address to copy and to edit, renaming and
// resizing, release, recovery and address focus.

#include "app/window/BrowserModel.h"

#include <variant>

namespace plenix::window {

namespace {

// Yields the remote source of a frame whose content is media, and null for a frame with no
// content, other content or media without a remote source. The pointer looks into the frame's own
// content, so use it before anything replaces that content.
const library::RemoteResource* remoteOrigin(const FramePresentation& frame)
{
    const auto& content = frame.content.peek();
    if (!content)
        return nullptr;
    const auto* media = std::get_if<library::FrameContent::Media>(&content->value);
    return media && media->source.remote ? &*media->source.remote : nullptr;
}

} // namespace

// Back, forward, reload and stop go to the library session first, and each branch returns once the
// session has taken the command. What falls through, including any code with no branch here, goes
// to the bridge. Removed or closing frames ignore every command.
void BrowserModel::command(std::uint32_t code, FramePresentation& frame, bool preservingFocus)
{
    if (frame.removed.peek() || frame.closing.peek())
        return;
    const FrameTarget target = frame.id();
    // Skipped when the focus is preserved, because explicitTarget also cancels a pending reveal
    // and clears the session's active media.
    auto makeExplicit = [&] {
        if (!preservingFocus)
            explicitTarget(frame);
    };

    if (code == commandBack || code == commandForward) {
        // Back is a step of -1 and forward a step of 1. When the session answers false, the bridge
        // receives the same command below.
        if (m_library && m_library->traverseHistory(code == commandBack ? -1 : 1, target, preservingFocus)) {
            makeExplicit();
            return;
        }
    } else if (code == commandReload) {
        const library::RemoteResource* remote = remoteOrigin(frame);
        if (frame.imageSource()) {
            // A local picture, or one whose remote history is gone, is simply decoded again.
            if (!remote || !m_library || !m_library->currentHistoryEntry(target)) {
                if (m_library)
                    m_library->reloadImage(target);
                return;
            }
        }
        if (remote) {
            makeExplicit();
            if (m_library) {
                // Read before navigating, so that setReloadEntry receives the entry that was
                // current when the reload was asked for.
                const auto entry = m_library->currentHistoryEntry(target);
                m_library->navigate(remote->originalURL, target);
                m_library->setReloadEntry(target, entry);
            }
            return;
        }
    } else if (code == commandStop) {
        if (m_library && m_library->acquiring(target)) {
            m_library->cancelAcquisition(target);
            return;
        }
    }

    // The page id and generation tell the bridge which page of the frame the command was meant
    // for.
    m_bridge->frameCommand(code, target.plenix, target.frame, frame.state.peek().placement.page.rawValue,
        frame.state.peek().generation, preservingFocus);
    // The comparison depends on the numeric order of the codes: it takes in commandReload and
    // everything below it. Commands the session handled have already returned and do not raise
    // activationRequest.
    if (!preservingFocus && code <= commandReload) {
        explicitTarget(frame);
        frame.activationRequest.set(frame.activationRequest.peek() + 1);
        m_frameTable.touch(target);
    }
}

// An unknown frame leaves a pending reveal alone. The reveal is cancelled here because a command
// that preserves the focus does not reach explicitTarget.
void BrowserModel::reloadFromMenu(const FrameTarget& target)
{
    const auto frame = m_frameTable.find(target);
    if (!frame)
        return;
    cancelLinkReveal();
    command(commandReload, *frame, true);
}

void BrowserModel::explicitTarget(const FramePresentation& frame)
{
    m_bridge->cancelPendingReveal();
    m_explicitFrame = frame.id();
    if (m_library) {
        m_library->setActiveMedia(std::nullopt);
        m_library->noteInteraction();
    }
}

// The focused page wins, then the explicitly chosen frame, then the selected one. A chosen frame
// that is removed or not navigable is passed over, not forgotten: m_explicitFrame stays set.
std::shared_ptr<FramePresentation> BrowserModel::browsingFrame() const
{
    if (auto focused = focusedWebpage.peek())
        return focused;
    if (m_explicitFrame) {
        if (auto found = m_frameTable.find(*m_explicitFrame); found && !found->removed.peek() && found->navigable())
            return found;
    }
    if (auto found = m_frameTable.find(selection.peek().target); found && found->navigable())
        return found;
    return nullptr;
}

// True means the address was handed to the bridge, not that the page loaded. A text that cannot be
// normalized sets the notice and returns false, but by then the pending reveal has already been
// cancelled.
bool BrowserModel::navigate(const std::string& text, const std::optional<FrameTarget>& target)
{
    if (!state.peek().ready && !m_bridge->lifecycleDemo())
        return false;
    if (state.peek().load.is<LoadState::Closing>())
        return false;
    cancelLinkReveal();
    const auto address = m_normalizedAddress(text);
    if (!address) {
        state.mutate([](BrowserState& current) { current.notice = std::string(addressNotice); });
        return false;
    }
    if (m_bridge->manualFrames()) {
        const FrameTarget frame = target.value_or(selection.peek().target);
        m_bridge->navigate(*address, frame.plenix, frame.frame);
    } else {
        m_bridge->navigate(*address);
    }
    return true;
}

// Only frames of the shown plenix give an address. With a library session the frame also needs a
// saved record that is not archived and belongs to the session's selected plenix.
std::optional<std::string> BrowserModel::copyAddress(const FrameTarget& target) const
{
    if (target.plenix != activePlenix.peek())
        return std::nullopt;
    const auto found = m_frameTable.find(target);
    if (!found)
        return std::nullopt;
    auto address = found->copyAddress();
    if (!address)
        return std::nullopt;
    if (m_library) {
        const auto record = m_library->record(target);
        if (!record || std::optional(record->plenix) != m_library->selectedPlenix() || record->archivedAt)
            return std::nullopt;
    }
    return address;
}

// In focus mode the focused page alone decides, with no fallback to the selection. Otherwise a
// hovered detached header in the shown plenix replaces the selected frame, and if that header's
// frame has no address to copy the answer is none.
std::optional<FrameTarget> BrowserModel::copyURLShortcutTarget() const
{
    if (const auto focused = focusedWebpage.peek()) {
        if (focused->copyAddress())
            return focused->id();
        return std::nullopt;
    }
    FrameTarget candidate = selection.peek().target;
    if (const auto& hovered = hoveredHeader.peek(); hovered && hovered->plenix == activePlenix.peek()) {
        if (auto found = m_frameTable.find(*hovered); found && found->hasDetachedHeader())
            candidate = *hovered;
    }
    if (copyAddress(candidate))
        return candidate;
    return std::nullopt;
}

std::optional<BrowserModel::Location> BrowserModel::location(const FrameTarget& target)
{
    const auto found = m_frameTable.find(target);
    if (!found || !found->hasDetachedHeader() || !isCurrent(*found) || !m_library)
        return std::nullopt;
    const auto record = m_library->editableLocation(target);
    if (!record)
        return std::nullopt;
    // A frame without an address can still be edited; its text then starts empty.
    return Location {record->plenix, record->id, found->copyAddress().value_or(std::string())};
}

void BrowserModel::renameFrame(const std::string& name, const FrameTarget& target)
{
    m_bridge->renameFrame(target.frame, target.plenix, name);
    if (auto found = m_frameTable.find(target)) {
        // The presentation is refreshed from what the bridge now reports, not from the name passed
        // in.
        found->update(m_bridge->frameInfo(target.frame, target.plenix));
        m_frameTable.touch(target);
    }
}

void BrowserModel::resizeFrame(double width, double height, const FrameTarget& target)
{
    m_bridge->resizeFrame(target.frame, target.plenix, width, height);
    if (auto found = m_frameTable.find(target)) {
        found->update(m_bridge->frameInfo(target.frame, target.plenix));
        m_frameTable.touch(target);
    }
}

void BrowserModel::requestRelease(const FramePresentation& frame)
{
    // Page and generation are captured when the question is asked, so the later release names that
    // page even if the frame's state has changed meanwhile.
    m_releaseTarget =
        ReleaseTarget {frame.id(), frame.state.peek().placement.page.rawValue, frame.state.peek().generation};
    showsReleaseConfirmation.set(true);
}

void BrowserModel::releasePage()
{
    // Taking the target clears it, so with manual frames a second call without a new request does
    // nothing.
    const auto target = std::exchange(m_releaseTarget, std::nullopt);
    if (!m_bridge->manualFrames()) {
        m_bridge->releasePage();
        return;
    }
    if (!target)
        return;
    if (auto found = m_frameTable.find(target->target); found && !found->removed.peek())
        m_bridge->frameCommand(commandRelease, target->target.plenix, target->target.frame, target->page,
            target->generation, true);
}

// In focus mode only the focused page is considered, even when another frame could be recovered.
// Otherwise the selected frame comes first, then the mounted frames in anchor order.
std::shared_ptr<FramePresentation> BrowserModel::recoverableFrame() const
{
    if (auto focused = focusedWebpage.peek())
        return focused->recoveryMessage() ? focused : nullptr;
    if (auto found = m_frameTable.find(selection.peek().target); found && found->recoveryMessage())
        return found;
    for (const auto& mounted : headers.anchors.peek())
        if (mounted.frame->recoveryMessage())
            return mounted.frame;
    return nullptr;
}

void BrowserModel::retry(FramePresentation& frame)
{
    if (frame.removed.peek() || frame.closing.peek() || frame.id().plenix != activePlenix.peek())
        return;
    const FrameTarget target = frame.id();
    // Selection comes before the reload and activation after it. The reload does not preserve the
    // focus, so it can make this the explicit frame.
    m_bridge->selectFrame(target.frame, target.plenix);
    command(commandReload, frame, false);
    m_bridge->activateFrame(target.frame, target.plenix);
}

void BrowserModel::focusAddress()
{
    if (!m_bridge->manualFrames()) {
        addressFocusRequest.set(addressFocusRequest.peek() + 1);
        return;
    }
    auto frame = browsingFrame();
    if (!frame) {
        m_bridge->focusPlenix();
        return;
    }
    // A counter instead of a flag: asking twice gives two different values, so the second request
    // still counts as a change.
    frame->focusRequest.set(frame->focusRequest.peek() + 1);
    m_frameTable.touch(frame->id());
    // A header already exposed on screen needs no contextual header; otherwise the frame becomes
    // the context.
    for (const auto& mounted : headers.anchors.peek())
        if (mounted.frame == frame && mounted.exposed)
            return;
    setContext(frame);
}

} // namespace plenix::window
