// Links a page opens in new tabs: acceptance with the reserved slot, adoption of the engine's
// page, the reveal that switches to the new tab while nothing changed meanwhile, and switching
// to an opened tab.

#include "app/window/BrowserModel.h"

#include <type_traits>
#include <variant>

namespace plenix::window {

void AcceptedLink::finish() const
{
    auto model = owner.lock();
    if (!model)
        return;
    if (order != 0)
        model->m_bridge->releaseLink(order, source.plenix);
    if (model->m_linkReveal && model->m_linkReveal->request == request)
        model->m_linkReveal.reset();
}

std::optional<FrameTarget> BrowserModel::focusTarget() const
{
    if (const auto focused = focusedWebpage.peek())
        return focused->id();
    return std::nullopt;
}

bool BrowserModel::focusUnchanged(const std::optional<FrameTarget>& noted) const
{
    return focusTarget() == noted;
}

bool BrowserModel::reducesMotion() const
{
    return m_testReducesMotion || (systemReducesMotion && systemReducesMotion());
}

void BrowserModel::cancelLinkReveal()
{
    m_linkReveal.reset();
    if (m_library)
        m_library->clearDeferredLinkReveal();
}

std::optional<AcceptedLink> BrowserModel::acceptLink(std::uint64_t request, std::optional<std::uint64_t> opener,
    const native::PlenixEmbeddedPage* page, bool foreground)
{
    if (foreground)
        cancelLinkReveal();
    if (!opener || !page)
        return std::nullopt;
    const auto info = m_bridge->frameForEmbeddedPage(*page, *opener);
    if (!info)
        return std::nullopt;
    const FrameTarget source {info->plenixID, info->frameID};
    std::uint64_t order = 0;
    if (m_library) {
        const auto reserved = m_library->reserveLink(source);
        if (!reserved) {
            m_feedback->inputNotice(std::string(linkRefusedNotice), library::Uuid::random());
            return std::nullopt;
        }
        order = *reserved;
    }
    if (foreground && source.plenix == activePlenix.peek() && canRevealLink()) {
        m_linkReveal = LinkReveal {request, *opener, m_bridge->documentGenerationForPage(*opener),
            m_library ? m_library->selectedPlenix() : std::nullopt, source, focusTarget()};
    }
    return AcceptedLink {weak_from_this(), request, *opener, order, source};
}

bool BrowserModel::mayReveal(std::optional<std::uint64_t> request, std::uint64_t opener) const
{
    if (!m_linkReveal || !request || *request != m_linkReveal->request || m_linkReveal->opener != opener)
        return false;
    const auto selected = m_library ? m_library->selectedPlenix() : std::nullopt;
    if (selected != m_linkReveal->plenix)
        return false;
    if (!focusUnchanged(m_linkReveal->focus))
        return false;
    if (!canRevealLink())
        return false;
    if (m_bridge->documentGenerationForPage(opener) != m_linkReveal->generation)
        return false;
    if (m_linkReveal->source.plenix != activePlenix.peek())
        return false;
    return m_bridge->residentPageForFrame(m_linkReveal->source.frame, m_linkReveal->source.plenix) == opener;
}

bool BrowserModel::adoptLink(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener, const AcceptedLink& link)
{
    if (link.owner.lock().get() != this || opener != link.opener
        || m_bridge->residentPageForFrame(link.source.frame, link.source.plenix) != opener)
        return false;
    const bool reveal = mayReveal(link.request, opener);
    return m_bridge->adoptEmbeddedPage(std::move(page), opener, link.order,
        [this, reveal, request = link.request, opener](std::uint64_t plenix, std::uint64_t frame) {
            if (!reveal || !mayReveal(request, opener))
                return false;
            const bool reduced = reducesMotion();
            if (!m_library)
                return m_bridge->commitVisitedFrame(frame, plenix, reduced, false);
            const auto record = m_library->record({plenix, frame});
            if (!record || std::optional(record->plenix) != m_library->selectedPlenix())
                return false;
            switchToOpenedTab(record->id, reduced, std::nullopt);
            return true;
        });
}

void BrowserModel::switchToOpenedTab(const library::FrameIdentity& tab, bool reducedMotion,
    const std::optional<library::FrameConnector>& edge)
{
    cancelLinkReveal();
    const auto noted = focusTarget();
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    auto reassertFocus = [](BrowserModel& model) {
        if (const auto focused = model.focusedWebpage.peek())
            model.m_bridge->switchFocusFrame(focused->id().frame, focused->id().plenix);
    };
    if (m_library) {
        const auto selected = m_library->selectedPlenix();
        if (selected && canRevealLink()) {
            std::weak_ptr<WindowLibrarySession> weakSession = m_library;
            auto valid = [weak, weakSession, plenix = *selected, noted, edge]() {
                auto model = weak.lock();
                auto session = weakSession.lock();
                if (!model || !session || model->m_library != session)
                    return false;
                if (session->selectedPlenix() != std::optional(plenix) || !model->focusUnchanged(noted)
                    || !model->canRevealLink())
                    return false;
                if (!edge)
                    return true;
                if (session->sourceEdge(edge->child) == edge)
                    return true;
                model->m_feedback->inputNotice(std::string(sourceUnavailableNotice), library::Uuid::random());
                return false;
            };
            auto restore = [weak, reassertFocus] {
                if (auto model = weak.lock())
                    reassertFocus(*model);
            };
            if (m_library->activateOpenedTab(tab, *selected, reducedMotion, valid, restore))
                return;
        }
    }
    reassertFocus(*this);
    m_feedback->inputNotice(std::string(edge ? sourceUnavailableNotice : switchFailedNotice), library::Uuid::random());
}

void BrowserModel::goToSource(const TabSource& source, bool recovering)
{
    if (!m_library || !canRevealLink() || !m_library->commandState().canSelectPlenix)
        return;
    const auto current = m_library->tabSource(source.edge.child);
    auto unavailable = [this] {
        m_feedback->inputNotice(std::string(sourceUnavailableNotice), library::Uuid::random());
    };
    const auto action = source.action(m_library->serial(), m_library->selectedPlenix(), current, recovering);
    std::visit(
        [&](const auto& decided) {
            using Decided = std::decay_t<decltype(decided)>;
            if constexpr (std::is_same_v<Decided, TabSource::OfferReopen>) {
                m_feedback->presentArchivedSource(decided.source, library::Uuid::random());
            } else if constexpr (std::is_same_v<Decided, TabSource::Reveal>) {
                switchToOpenedTab(source.edge.origin, reducesMotion(), source.edge);
            } else if constexpr (std::is_same_v<Decided, TabSource::Reopen>) {
                if (current && m_library->reopenSource(*current))
                    switchToOpenedTab(source.edge.origin, reducesMotion(), source.edge);
                else
                    unavailable();
            } else if constexpr (std::is_same_v<Decided, TabSource::Unavailable>) {
                unavailable();
            }
            // A retired source does nothing.
        },
        action.value);
}

} // namespace plenix::window
