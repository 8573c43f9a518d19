// How the window model hears of its pages: the dispatch of every bridge event, the plenix-mode
// handling around the frame presentations, one handler per event kind, and the page states of
// the development configurations, which SinglePageStates keeps.

#include "app/window/BrowserModel.h"

#include "platform/MainThread.h"

#include <variant>

namespace plenix::window {

namespace {

using Kind = native::BrowserEventKind;

FrameTarget targetOf(const native::BrowserEvent& event)
{
    return {event.plenixID, event.frameID};
}

} // namespace

// Runs on the main thread only. The two notice kinds go straight to the feedback and end here, so
// neither is recorded nor reaches the library or a page. Everything else takes one of two routes:
// manual frames, shared with the library, or the single-page states.
void BrowserModel::received(const native::BrowserEvent& event)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (event.eventKind() == Kind::linkNotice) {
        // A link notice for a plenix that is not the active one is dropped, while a window notice
        // below is shown whatever the plenix.
        if (event.plenixID == activePlenix.peek())
            m_feedback->presentLinkNotice(event.value, library::Uuid::random());
        return;
    }
    if (event.eventKind() == Kind::windowNotice) {
        m_feedback->inputNotice(event.value, library::Uuid::random());
        return;
    }
    if (m_bridge->lifecycleDemo())
        m_runtime->recordPageEvent(event);
    if (m_bridge->manualFrames()) {
        // The session makes the frame's record of a new page before the frame's models see it.
        if (event.eventKind() == Kind::created) {
            if (m_library)
                m_library->receive(event);
            receiveManual(event);
        } else {
            // Here the frame's models go first. On a removal, for instance, frameRemoved() still
            // looks up the saved record as it was before the library took the event.
            receiveManual(event);
            if (m_library)
                m_library->receive(event);
        }
        return;
    }
    receiveSinglePage(event);
}

void BrowserModel::writeStatus(const std::string& value)
{
    // The value is a flag, a bar and the text: "1|Ready" sets canFocusPage and the status "Ready",
    // while "0|" clears both. The size test also keeps substr(2) from throwing on a value shorter
    // than two characters.
    canFocusPage.set(value.starts_with("1|"));
    plenixStatus.set(value.size() > 2 ? value.substr(2) : std::string());
}

// Kinds that concern the window or the selection are finished inside the switch. The remaining
// kinds fall through to the page states, which work out a new state from the event.
void BrowserModel::receiveSinglePage(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    switch (event.eventKind()) {
    case Kind::frameRemoved:
        // The window's load state is emptied only when remove() reports true; otherwise the state
        // shown stays as it is.
        if (m_pageStates.remove(target)) {
            state.mutate([](BrowserState& current) { current.load = LoadState::empty(); });
            state.mutate([](BrowserState& current) { current.ready = false; });
        }
        return;
    case Kind::captionPublished:
        if (target == m_pageStates.selected())
            refreshSelection();
        return;
    case Kind::selectionChanged: {
        // The next state is worked out from the current one before any of the window's values
        // change, and is moved in further down.
        BrowserState next = m_pageStates.select(event, state.peek());
        activePlenix.set(event.plenixID);
        keepsRunning.set(m_bridge->keepsRunning());
        state.mutate([&](BrowserState& current) { current = std::move(next); });
        refreshSelection();
        return;
    }
    case Kind::renderingStatus:
        // An empty value clears the error, so a recovered renderer needs no event kind of its own.
        renderingError.set(event.value.empty() ? std::nullopt : std::optional(event.value));
        return;
    case Kind::sceneStatus:
        writeStatus(event.value);
        return;
    default:
        break;
    }
    // The raw number is tested because an event can carry one beyond the page kinds. Ruling out
    // negatives here also keeps the unsigned cast for the runtime record below from wrapping.
    if (event.kind > static_cast<std::int64_t>(Kind::committedWithinDocument) || event.kind < 0)
        return;

    const bool lifecycleDemo = m_bridge->lifecycleDemo();
    const auto applied = m_pageStates.apply(event, state.peek(), lifecycleDemo);
    if (!applied)
        return;
    const bool selected = target == m_pageStates.selected();
    // Only the selected page's result becomes the window's state. An event for another page has
    // still been applied to the page states and can still be recorded below.
    if (selected)
        state.mutate([&](BrowserState& current) { current = applied->state; });
    // During the lifecycle demo, received() has already recorded the event, so recording its kind
    // here as well would enter it twice.
    if (applied->effect == EventEffect::pageEvent && !lifecycleDemo)
        m_runtime->recordKind(static_cast<std::uint32_t>(event.kind), applied->state.generation,
            applied->state.placement.artifact);
    if (event.eventKind() == Kind::closeRefused && selected)
        refreshSelection();
}

// Looks the frame up with find() alone, so an event for a frame that is not in the table is
// dropped.
void BrowserModel::passOn(const native::BrowserEvent& event)
{
    if (auto found = m_frameTable.find(targetOf(event))) {
        found->receive(event);
        // The frame's views follow its page state.
        m_frameTable.touch(found->id());
    }
}

std::optional<library::FrameRecord> BrowserModel::savedRecord(const FrameTarget& target) const
{
    return m_library ? m_library->record(target) : std::nullopt;
}

void BrowserModel::leaveFocusOf(const FrameTarget& target)
{
    // Focus is left only when the focused frame is the target itself; the end of a background page
    // does not disturb the reader.
    if (const auto focused = focusedWebpage.peek(); focused && focused->id() == target)
        m_bridge->returnToPlenixFittingSwitchedTab(false);
}

void BrowserModel::receiveManual(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    // Switching on the number rather than the enumeration lets the bare 32 stand as a label beside
    // the named kinds.
    switch (static_cast<int>(event.kind)) {
    case static_cast<int>(Kind::created):
        pageCreated(event);
        return;
    case static_cast<int>(Kind::addressChanged):
        if (presentation(target))
            passOn(event);
        // Runs even when the frame has no presentation, since the artwork lookup goes through the
        // library's record instead.
        refreshBookmarkArtwork(target);
        return;
    case static_cast<int>(Kind::renderingStatus):
        renderingError.set(event.value.empty() ? std::nullopt : std::optional(event.value));
        return;
    case static_cast<int>(Kind::sceneStatus):
        writeStatus(event.value);
        return;
    case static_cast<int>(Kind::selectionChanged):
        frameSelected(target);
        return;
    case static_cast<int>(Kind::pageReleased):
    case static_cast<int>(Kind::creationFailed):
        pageEnded(event);
        return;
    case static_cast<int>(Kind::embeddedPageAdopted):
        // A saved record implies that m_library is set, because savedRecord() gives none without
        // it. A tab adopted into a plenix other than the selected one is not announced.
        if (const auto saved = savedRecord(target);
            saved && std::optional(saved->plenix) == m_library->selectedPlenix())
            m_feedback->presentOpenedTab(saved->id, m_library->openingOrder(saved->id));
        return;
    case static_cast<int>(Kind::captionPublished):
    case 32: // the caption was cleared
        captionChanged(event);
        return;
    case static_cast<int>(Kind::frameRemoved):
        frameRemoved(target);
        return;
    case static_cast<int>(Kind::preview):
        passOn(event);
        if (event.success && event.value == "preview") {
            refreshBookmarkArtwork(target);
            m_artwork->queueThumbnail(target);
        }
        return;
    case static_cast<int>(Kind::focusTarget):
        // The revision is a counter, so two focus events in a row for the same target still give
        // two different values.
        headers.plenixFocusRevision.set(headers.plenixFocusRevision.peek() + 1);
        // Any value other than "page" means that no frame holds explicit focus, and the library is
        // then told of an interaction without a frame.
        m_explicitFrame = event.value == "page" ? std::optional(target) : std::nullopt;
        if (m_library) {
            m_library->setActiveMedia(std::nullopt);
            m_library->userInteracted(m_explicitFrame);
        }
        return;
    case static_cast<int>(Kind::contextMenu):
        contextMenuOpened(event);
        return;
    default:
        passOn(event);
        return;
    }
}

// The page is noted as resident whether or not the frame has a presentation. The saved record can
// be found for a new frame because received() gives this kind to the library first.
void BrowserModel::pageCreated(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    m_residentPages.note(target, event.pageID);
    if (presentation(target))
        passOn(event);
    if (const auto saved = savedRecord(target))
        m_artwork->firstPageCreated(saved->id, event.pageID);
}

void BrowserModel::pageEnded(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    // The frame hears of the end while its page is still noted as resident.
    passOn(event);
    m_residentPages.forget(target, event.pageID);
    // A released page leaves its last thumbnail; a failed one has none to leave.
    if (event.eventKind() == Kind::pageReleased)
        m_artwork->queueThumbnail(target);
    leaveFocusOf(target);
}

void BrowserModel::frameSelected(const FrameTarget& target)
{
    cancelLinkReveal();
    if (m_library) {
        // Reached only when media is active in some other frame; selecting the media's own frame
        // leaves it active.
        if (const auto media = m_library->activeMedia(); media && *media != target)
            m_library->userInteracted(std::nullopt);
    }
    refreshSelection();
    auto selected = presentation(target);
    // The first webpage selected after the window opens gets the keyboard.
    if (selected && selected->webpage.peek() && !m_receivedInitialSelection) {
        m_receivedInitialSelection = true;
        m_explicitFrame = target;
        selected->focusRequest.set(selected->focusRequest.peek() + 1);
        m_frameTable.touch(target);
    }
}

void BrowserModel::captionChanged(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    if (auto found = m_frameTable.find(target)) {
        // The caption is read afresh from the bridge, not from the event, so setting and clearing
        // share one path. An unknown frame is asked for only when the event names a page; page 0
        // is ignored.
        found->update(m_bridge->frameInfo(target.frame, target.plenix));
        m_frameTable.touch(target);
    } else if (event.pageID != 0) {
        presentation(target);
    }
    refreshBookmarkArtwork(target);
}

// The order matters: the opened-tab notice needs the saved record, and focus is left while the
// presentation is still in the table.
void BrowserModel::frameRemoved(const FrameTarget& target)
{
    if (const auto saved = savedRecord(target))
        m_feedback->dismissOpenedTab(saved->id);
    m_residentPages.forget(target);
    leaveFocusOf(target);
    // This reference keeps the presentation alive past removePresentation(), so that it can still
    // be compared with the contextual header at the end.
    const std::shared_ptr<FramePresentation> removed = m_frameTable.find(target);
    if (removed)
        removed->removed.set(true);
    removePresentation(target);
    if (m_explicitFrame == target)
        m_explicitFrame.reset();
    if (removed && headers.context.peek() == removed)
        headers.context.set(nullptr);
}

void BrowserModel::contextMenuOpened(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    const auto found = m_frameTable.find(target);
    if (!found)
        return;
    auto link =
        parseContextMenuLink(event.value, event.pageID, event.generation, m_bridge->keyboardPage() == event.pageID);
    // When the value holds no link, the frame keeps the link it had before.
    if (!link)
        return;
    found->link.set(std::move(link));
    m_frameTable.touch(target);
}

} // namespace plenix::window
