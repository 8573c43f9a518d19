// How the window model hears of its pages: the dispatch of every bridge event, the plenix-mode
// handling around the frame presentations, and the per-frame page states of the development
// configurations.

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

BrowserState freshState(const native::BrowserEvent& event)
{
    PagePlacement placement;
    placement.plenix = PlenixHandle {event.plenixID};
    placement.frame = FrameHandle {event.frameID};
    placement.page = PageInstanceID {event.pageID};
    return BrowserState(placement);
}

} // namespace

void BrowserModel::received(const native::BrowserEvent& event)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (event.eventKind() == Kind::linkNotice) {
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
    canFocusPage.set(value.starts_with("1|"));
    plenixStatus.set(value.size() > 2 ? value.substr(2) : std::string());
}

void BrowserModel::receiveSinglePage(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    switch (event.eventKind()) {
    case Kind::frameRemoved:
        m_pageStates.erase(target);
        if (target == m_targetKey) {
            m_targetKey = {};
            state.mutate([](BrowserState& current) { current.load = LoadState::empty(); });
            state.mutate([](BrowserState& current) { current.ready = false; });
        }
        return;
    case Kind::captionPublished:
        if (target == m_targetKey)
            refreshSelection();
        return;
    case Kind::selectionChanged: {
        m_pageStates[m_targetKey] = state.peek();
        m_targetKey = target;
        activePlenix.set(event.plenixID);
        keepsRunning.set(m_bridge->keepsRunning());
        BrowserState next;
        if (auto found = m_pageStates.find(target); found != m_pageStates.end()) {
            next = found->second;
        } else {
            next = freshState(event);
            next.address = event.value;
        }
        state.mutate([&](BrowserState& current) { current = std::move(next); });
        refreshSelection();
        return;
    }
    case Kind::renderingStatus:
        renderingError.set(event.value.empty() ? std::nullopt : std::optional(event.value));
        return;
    case Kind::sceneStatus:
        writeStatus(event.value);
        return;
    default: break;
    }
    if (event.kind > static_cast<std::int64_t>(Kind::committedWithinDocument) || event.kind < 0)
        return;

    BrowserState copy;
    if (target == m_targetKey) {
        copy = state.peek();
    } else if (auto found = m_pageStates.find(target); found != m_pageStates.end()) {
        copy = found->second;
    } else {
        copy = freshState(event);
    }
    const bool lifecycleDemo = m_bridge->lifecycleDemo();
    const EventEffect effect = applyBrowserEvent(copy, event, lifecycleDemo);
    if (effect == EventEffect::none)
        return;
    m_pageStates[target] = copy;
    if (target == m_targetKey)
        state.mutate([&](BrowserState& current) { current = copy; });
    if (effect == EventEffect::pageEvent && !lifecycleDemo)
        m_runtime->recordKind(static_cast<std::uint32_t>(event.kind), copy.generation, copy.placement.artifact);
    if (event.eventKind() == Kind::closeRefused && target == m_targetKey)
        refreshSelection();
}

void BrowserModel::passOn(const native::BrowserEvent& event)
{
    if (auto found = m_frames.find(targetOf(event)); found != m_frames.end()) {
        found->second->receive(event);
        // The frame's views follow its page state.
        touchFrame(found->first);
    }
}

void BrowserModel::receiveManual(const native::BrowserEvent& event)
{
    const FrameTarget target = targetOf(event);
    auto record = [&]() -> std::optional<library::FrameRecord> {
        return m_library ? m_library->record(target) : std::nullopt;
    };
    auto leaveFocusOf = [&] {
        if (const auto focused = focusedWebpage.peek(); focused && focused->id() == target)
            m_bridge->returnToPlenixFittingSwitchedTab(false);
    };
    auto forgetResidentPage = [&] {
        if (auto found = residentThumbnailTargets.find(target);
            found != residentThumbnailTargets.end() && found->second == event.pageID)
            residentThumbnailTargets.erase(found);
    };

    switch (static_cast<int>(event.kind)) {
    case static_cast<int>(Kind::created): {
        residentThumbnailTargets[target] = event.pageID;
        if (presentation(target))
            passOn(event);
        if (const auto saved = record())
            m_artwork->firstPageCreated(saved->id, event.pageID);
        return;
    }
    case static_cast<int>(Kind::addressChanged):
        if (presentation(target))
            passOn(event);
        refreshBookmarkArtwork(target);
        return;
    case static_cast<int>(Kind::renderingStatus):
        renderingError.set(event.value.empty() ? std::nullopt : std::optional(event.value));
        return;
    case static_cast<int>(Kind::sceneStatus):
        writeStatus(event.value);
        return;
    case static_cast<int>(Kind::selectionChanged): {
        cancelLinkReveal();
        if (m_library) {
            if (const auto media = m_library->activeMedia(); media && *media != target)
                m_library->userInteracted(std::nullopt);
        }
        refreshSelection();
        auto selected = presentation(target);
        // The first webpage selected after the window opens gets the keyboard.
        if (selected && selected->webpage.peek() && !m_receivedInitialSelection) {
            m_receivedInitialSelection = true;
            explicitFrame = target;
            selected->focusRequest.set(selected->focusRequest.peek() + 1);
            touchFrame(target);
        }
        return;
    }
    case static_cast<int>(Kind::pageReleased):
        passOn(event);
        forgetResidentPage();
        m_artwork->queueThumbnail(target);
        leaveFocusOf();
        return;
    case static_cast<int>(Kind::creationFailed):
        passOn(event);
        forgetResidentPage();
        leaveFocusOf();
        return;
    case static_cast<int>(Kind::embeddedPageAdopted):
        if (const auto saved = record(); saved && std::optional(saved->plenix) == m_library->selectedPlenix())
            m_feedback->presentOpenedTab(saved->id, m_library->openingOrder(saved->id));
        return;
    case static_cast<int>(Kind::captionPublished):
    case 32: // the caption was cleared
        if (auto found = m_frames.find(target); found != m_frames.end()) {
            found->second->update(m_bridge->frameInfo(target.frame, target.plenix));
            touchFrame(target);
        } else if (event.pageID != 0) {
            presentation(target);
        }
        refreshBookmarkArtwork(target);
        return;
    case static_cast<int>(Kind::frameRemoved): {
        if (const auto saved = record())
            m_feedback->dismissOpenedTab(saved->id);
        residentThumbnailTargets.erase(target);
        leaveFocusOf();
        std::shared_ptr<FramePresentation> removed;
        if (auto found = m_frames.find(target); found != m_frames.end()) {
            removed = found->second;
            removed->removed.set(true);
        }
        removePresentation(target);
        if (explicitFrame == target)
            explicitFrame.reset();
        if (removed && headers.context.peek() == removed)
            headers.context.set(nullptr);
        return;
    }
    case static_cast<int>(Kind::preview):
        passOn(event);
        if (event.success && event.value == "preview") {
            refreshBookmarkArtwork(target);
            m_artwork->queueThumbnail(target);
        }
        return;
    case static_cast<int>(Kind::focusTarget):
        headers.plenixFocusRevision.set(headers.plenixFocusRevision.peek() + 1);
        explicitFrame = event.value == "page" ? std::optional(target) : std::nullopt;
        if (m_library) {
            m_library->setActiveMedia(std::nullopt);
            m_library->userInteracted(explicitFrame);
        }
        return;
    case static_cast<int>(Kind::contextMenu): {
        auto found = m_frames.find(target);
        if (found == m_frames.end())
            return;
        auto link = parseContextMenuLink(event.value, event.pageID, event.generation, m_bridge->keyboardPage() == event.pageID);
        if (!link)
            return;
        found->second->link.set(std::move(link));
        touchFrame(target);
        return;
    }
    default:
        passOn(event);
        return;
    }
}

} // namespace plenix::window
