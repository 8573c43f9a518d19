/*
 * Turns bridge events into changes of one frame's page state. Page events are translated into a
 * PageEvent and pass through receive, which drops those of an older document or for a closing
 * page, while lifecycle events are written straight into the state and skip both checks.
 * Translation compares the event's generation with the state's, and receive then raises the
 * state's, so each event must be translated before it is applied.
 */
#include "app/window/PageState.h"

#include <type_traits>

namespace plenix::window {

void BrowserState::receive(const PageEvent& event)
{
    // A closing page's state is frozen until its holder writes it directly.
    if (load.is<LoadState::Closing>())
        return;
    // With the state at generation 5, an event of 4 is dropped, while 5 and 6 both go on and 6
    // becomes the new floor.
    if (event.generation < generation)
        return;
    generation = event.generation;
    // An unsupported feature only sets the notice, so the back and forward flags stay as the last
    // page event left them.
    if (!std::holds_alternative<PageEvent::Unsupported>(event.kind)) {
        canGoBack = event.canGoBack;
        canGoForward = event.canGoForward;
    }
    // The chain has no final else: a new alternative of Kind would compile and change nothing here
    // but the generation and flags.
    std::visit(
        [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, PageEvent::Navigation>) {
            // Taken before the address, artifact and load are overwritten below. A navigation
            // within the same document carries no artifact and leaves the earlier record alone.
            if (kind.artifact)
                m_priorNavigation = PriorNavigation {placement.artifact, address, load};
            address = kind.address;
            if (kind.artifact)
                placement.artifact = *kind.artifact;
            load = LoadState::loading();
            notice.reset();
        } else if constexpr (std::is_same_v<Kind, PageEvent::Address>) {
            address = kind.address;
        } else if constexpr (std::is_same_v<Kind, PageEvent::Failed>) {
            load = LoadState::failed(kind.reason);
        } else if constexpr (std::is_same_v<Kind, PageEvent::Unsupported>) {
            notice = kind.explanation;
        } else if constexpr (std::is_same_v<Kind, PageEvent::Created>) {
            ready = true;
        } else if constexpr (std::is_same_v<Kind, PageEvent::Loading>) {
            load = LoadState::loading();
        } else if constexpr (std::is_same_v<Kind, PageEvent::Loaded>) {
            // A failure stays shown until the next navigation.
            if (!load.is<LoadState::Failed>())
                load = LoadState::loaded();
        } else if constexpr (std::is_same_v<Kind, PageEvent::Stopped>) {
            load = LoadState::stopped();
        } else if constexpr (std::is_same_v<Kind, PageEvent::Closed>) {
            load = LoadState::closing();
        } else if constexpr (std::is_same_v<Kind, PageEvent::NavigationCancelled>) {
            // Without a saved record a cancel leaves artifact, address and load alone. The raised
            // generation is not rolled back.
            if (m_priorNavigation) {
                placement.artifact = m_priorNavigation->artifact;
                address = m_priorNavigation->address;
                load = m_priorNavigation->load;
            }
            // Cleared so that a second cancel cannot restore the same record again.
            m_priorNavigation.reset();
        }
        },
        event.kind);
}

std::optional<PageEvent::Kind> pageEventKind(const BrowserState& state, const native::BrowserEvent& event)
{
    using Kind = native::BrowserEventKind;
    switch (event.eventKind()) {
    case Kind::created:
        return PageEvent::Created {};
    case Kind::navigationStarted: {
        // A later document than the state knows is a new artifact.
        std::optional<library::ArtifactIdentity> artifact;
        // With the state at 5, an event of 6 gets a fresh identity and one of 5 gets none, which
        // keeps the placement's artifact.
        if (state.generation < event.generation)
            artifact = library::ArtifactIdentity {};
        return PageEvent::Navigation {event.value, artifact};
    }
    case Kind::addressChanged:
        return PageEvent::Address {event.value};
    case Kind::loading:
        return PageEvent::Loading {};
    case Kind::loaded:
        return PageEvent::Loaded {};
    // All three end as a failed load with the event's value as the reason.
    case Kind::loadFailed:
    case Kind::renderProcessTerminated:
    case Kind::creationFailed:
        return PageEvent::Failed {event.value};
    case Kind::stopped:
        return PageEvent::Stopped {};
    case Kind::closed:
    case Kind::closing:
        return PageEvent::Closed {};
    case Kind::closeCancelled:
        return PageEvent::NavigationCancelled {};
    default:
        return std::nullopt;
    }
}

EventEffect applyBrowserEvent(BrowserState& state, const native::BrowserEvent& event, bool lifecycleDemo)
{
    using Kind = native::BrowserEventKind;
    std::optional<PageEvent::Kind> kind;
    switch (event.eventKind()) {
    case Kind::created:
        if (lifecycleDemo) {
            // Generation 0 lets the created event pass whatever its number, and the starting state
            // lifts a closing freeze that would make receive drop it.
            state.generation = 0;
            state.load = LoadState::starting();
            state.placement.page = PageInstanceID {event.pageID};
        }
        kind = PageEvent::Created {};
        break;
    // Unlike the lifecycle words below, a notice goes through receive, so one from an older
    // document is dropped.
    case Kind::notice:
        kind = PageEvent::Unsupported {event.value};
        break;
    case Kind::lifecycleState:
        state.notice = event.value;
        return EventEffect::written;
    case Kind::pageReleased:
        state.load = LoadState::unloaded();
        state.ready = false;
        state.canGoBack = false;
        state.canGoForward = false;
        return EventEffect::written;
    case Kind::waiting:
        state.load = LoadState::waiting(event.value);
        state.notice.reset();
        return EventEffect::written;
    // Written directly because receive ignores everything while the page is closing; this is what
    // makes the state accept events again.
    case Kind::closeRefused:
        state.load = LoadState::loaded();
        state.notice = event.value;
        return EventEffect::written;
    case Kind::addressRequested:
        state.address = event.value;
        state.notice.reset();
        return EventEffect::written;
    case Kind::discarded:
        state.load = LoadState::unloaded();
        state.ready = false;
        return EventEffect::written;
    default:
        kind = pageEventKind(state, event);
        if (!kind)
            return EventEffect::none;
        break;
    }
    // Taking the state's own number makes the event count as current, so the generation test
    // cannot drop it.
    const std::uint64_t generation = lifecycleDemo && event.pageID == 0 ? state.generation : event.generation;
    // The cases that leave kind empty have returned by now, so the dereference holds.
    state.receive(PageEvent {std::move(*kind), generation, event.canGoBack, event.canGoForward});
    return EventEffect::pageEvent;
}

} // namespace plenix::window
