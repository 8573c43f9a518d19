#include "app/window/PageState.h"

#include <type_traits>

namespace plenix::window {

void BrowserState::receive(const PageEvent& event)
{
    // A closing page's state is frozen until its holder writes it directly.
    if (load.is<LoadState::Closing>())
        return;
    if (event.generation < generation)
        return;
    generation = event.generation;
    if (!std::holds_alternative<PageEvent::Unsupported>(event.kind)) {
        canGoBack = event.canGoBack;
        canGoForward = event.canGoForward;
    }
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, PageEvent::Navigation>) {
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
                if (m_priorNavigation) {
                    placement.artifact = m_priorNavigation->artifact;
                    address = m_priorNavigation->address;
                    load = m_priorNavigation->load;
                }
                m_priorNavigation.reset();
            }
        },
        event.kind);
}

} // namespace plenix::window
