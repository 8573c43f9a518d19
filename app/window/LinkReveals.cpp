/*
 * Takes a page's request to open a link in a new tab from acceptance to the moment the tab is
 * shown. Accepting reserves a slot through the library session and, for a foreground link, may
 * store a snapshot of the window. When the page arrives, that snapshot is compared with the
 * present state, and the window switches only if the two still agree. Opened tabs in a window with
 * a library and jumps back to a tab's source both go through one switch routine, which gives the
 * session a check and a focus fallback to call.
 */
#include "app/window/LinkReveals.h"

#include "native/bridge/BridgeProtocols.h"

#include <string>
#include <type_traits>
#include <variant>

namespace plenix::window {

LinkReveals::LinkReveals(LinkRevealHost& host, WindowBridge& bridge, WindowFeedback& feedback)
    : m_host(host)
    , m_bridge(bridge)
    , m_feedback(feedback)
{
}

void LinkReveals::notice(std::string_view text)
{
    m_feedback.inputNotice(std::string(text), library::Uuid::random());
}

void LinkReveals::cancel()
{
    m_reveal.reset();
    if (const auto& library = m_host.library())
        library->clearDeferredLinkReveal();
}

std::optional<AcceptedLink> LinkReveals::accept(std::uint64_t request, std::optional<std::uint64_t> opener,
    const native::PlenixEmbeddedPage* page, bool foreground)
{
    // A new foreground request drops the earlier reveal before its own checks, so even a refused
    // one leaves no older reveal waiting.
    if (foreground)
        cancel();
    if (!opener || !page)
        return std::nullopt;
    const auto info = m_bridge.frameForEmbeddedPage(*page, *opener);
    if (!info)
        return std::nullopt;
    const FrameTarget source {info->plenixID, info->frameID};
    const auto& library = m_host.library();
    // Stays 0 without a library: the link is still accepted, and finish then has no slot to give
    // back.
    std::uint64_t order = 0;
    if (library) {
        const auto reserved = library->reserveLink(source);
        if (!reserved) {
            notice(linkRefusedNotice);
            return std::nullopt;
        }
        order = *reserved;
    }
    // A link that fails this test is still accepted; it just gets no snapshot, so mayReveal
    // refuses it later.
    if (foreground && source.plenix == m_host.activePlenix() && m_host.canRevealLink()) {
        m_reveal = LinkReveal {request, *opener, m_bridge.documentGenerationForPage(*opener),
            library ? library->selectedPlenix() : std::nullopt, source, m_host.focusTarget()};
    }
    return AcceptedLink {{}, request, *opener, order, source};
}

void LinkReveals::finish(const AcceptedLink& link)
{
    if (link.order != 0)
        m_bridge.releaseLink(link.order, link.source.plenix);
    // A newer foreground link may have replaced the reveal: with request 7 pending, finishing
    // request 5 must leave it in place.
    if (m_reveal && m_reveal->request == link.request)
        m_reveal.reset();
}

bool LinkReveals::mayReveal(std::optional<std::uint64_t> request, std::uint64_t opener) const
{
    if (!m_reveal || !request || *request != m_reveal->request || m_reveal->opener != opener)
        return false;
    const auto& library = m_host.library();
    const auto selected = library ? library->selectedPlenix() : std::nullopt;
    // Both sides are empty in a window without a library, so they compare equal and the remaining
    // checks decide.
    if (selected != m_reveal->plenix)
        return false;
    if (m_host.focusTarget() != m_reveal->focus)
        return false;
    if (!m_host.canRevealLink())
        return false;
    if (m_bridge.documentGenerationForPage(opener) != m_reveal->generation)
        return false;
    if (m_reveal->source.plenix != m_host.activePlenix())
        return false;
    // The opener must still be the page living in the source frame, not merely have the same
    // generation.
    return m_bridge.residentPageForFrame(m_reveal->source.frame, m_reveal->source.plenix) == opener;
}

bool LinkReveals::adopt(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener,
    const AcceptedLink& link)
{
    if (opener != link.opener || m_bridge.residentPageForFrame(link.source.frame, link.source.plenix) != opener)
        return false;
    // Checked here and again in the callback, because adoption can change the window. A reveal
    // refused now stays refused, whatever the state is later.
    const bool reveal = mayReveal(link.request, opener);
    return m_bridge.adoptEmbeddedPage(std::move(page), opener, link.order,
        [this, reveal, request = link.request, opener](std::uint64_t plenix, std::uint64_t frame) {
        if (!reveal || !mayReveal(request, opener))
            return false;
        const bool reduced = m_host.reducesMotion();
        const auto& library = m_host.library();
        if (!library)
            return m_bridge.commitVisitedFrame(frame, plenix, reduced, false);
        // With a library, the new frame must have a record in the selected plenix before the
        // window may switch to it.
        const auto record = library->record({plenix, frame});
        if (!record || std::optional(record->plenix) != library->selectedPlenix())
            return false;
        switchToOpenedTab(record->id, reduced, std::nullopt);
        return true;
    });
}

void LinkReveals::reassertFocus()
{
    if (const auto focused = m_host.focusTarget())
        m_bridge.switchFocusFrame(focused->frame, focused->plenix);
}

void LinkReveals::switchToOpenedTab(const library::FrameIdentity& tab, bool reducedMotion,
    const std::optional<library::FrameConnector>& edge)
{
    cancel();
    // The focus at the time of asking; the check below refuses the switch once the focus differs.
    const auto noted = m_host.focusTarget();
    if (const auto& library = m_host.library()) {
        const auto selected = library->selectedPlenix();
        if (selected && m_host.canRevealLink()) {
            // Weak handles, so a stored check neither keeps the session or the reveals alive nor
            // touches them after they are gone.
            std::weak_ptr<WindowLibrarySession> weakSession = library;
            auto valid = [self = m_self, weakSession, plenix = *selected, noted, edge]() {
                auto reveals = self.lock();
                auto session = weakSession.lock();
                if (!reveals || !session || reveals->m_host.library() != session)
                    return false;
                if (session->selectedPlenix() != std::optional(plenix) || reveals->m_host.focusTarget() != noted
                    || !reveals->m_host.canRevealLink())
                    return false;
                if (!edge)
                    return true;
                // The whole connector is compared, so a child whose source was rewired or removed
                // since then ends in the notice instead of a switch.
                if (session->sourceEdge(edge->child) == edge)
                    return true;
                reveals->notice(sourceUnavailableNotice);
                return false;
            };
            auto restore = [self = m_self] {
                if (auto reveals = self.lock())
                    reveals->reassertFocus();
            };
            if (library->activateOpenedTab(tab, *selected, reducedMotion, valid, restore))
                return;
        }
    }
    // Reached without a library or a selection, when the window takes no reveals, or when the
    // session declines the activation.
    reassertFocus();
    notice(edge ? sourceUnavailableNotice : switchFailedNotice);
}

void LinkReveals::goToSource(const TabSource& source, bool recovering)
{
    const auto& session = m_host.library();
    if (!session || !m_host.canRevealLink() || !session->commandState().canSelectPlenix)
        return;
    // Looked up afresh, since the passed source may be older than the session's state; the action
    // is decided from both.
    const auto current = session->tabSource(source.edge.child);
    const auto action = source.action(session->serial(), session->selectedPlenix(), current, recovering);
    std::visit(
        [&](const auto& decided) {
        using Decided = std::decay_t<decltype(decided)>;
        if constexpr (std::is_same_v<Decided, TabSource::OfferReopen>) {
            m_feedback.presentArchivedSource(decided.source, library::Uuid::random());
        } else if constexpr (std::is_same_v<Decided, TabSource::Reveal>) {
            switchToOpenedTab(source.edge.origin, m_host.reducesMotion(), source.edge);
        } else if constexpr (std::is_same_v<Decided, TabSource::Reopen>) {
            // Reopening needs a current source and the session's consent; only then is the origin
            // there to switch to.
            if (current && session->reopenSource(*current))
                switchToOpenedTab(source.edge.origin, m_host.reducesMotion(), source.edge);
            else
                notice(sourceUnavailableNotice);
        } else if constexpr (std::is_same_v<Decided, TabSource::Unavailable>) {
            notice(sourceUnavailableNotice);
        }
        // A retired source does nothing.
        },
        action.value);
}

} // namespace plenix::window
