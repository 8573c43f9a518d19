// Links a page opens in new tabs, as the window's views ask for them; LinkReveals holds the
// reveal and does the work.

#include "app/window/BrowserModel.h"

namespace plenix::window {

void AcceptedLink::finish() const
{
    // A link whose window model is already gone finishes as a no-op.
    if (auto model = owner.lock())
        model->m_links->finish(*this);
}

std::optional<FrameTarget> BrowserModel::focusTarget() const
{
    if (const auto focused = focusedWebpage.peek())
        return focused->id();
    return std::nullopt;
}

bool BrowserModel::reducesMotion() const
{
    // The test switch wins over the system setting, and a missing system query reads as no
    // reduction.
    return m_switches.testReducesMotion || (m_systemReducesMotion && m_systemReducesMotion());
}

void BrowserModel::cancelLinkReveal()
{
    m_links->cancel();
}

std::optional<AcceptedLink> BrowserModel::acceptLink(std::uint64_t request, std::optional<std::uint64_t> opener,
    const native::PlenixEmbeddedPage* page, bool foreground)
{
    auto accepted = m_links->accept(request, opener, page, foreground);
    // The model stamps itself on the link as a weak owner, which is what finish() and adoptLink()
    // later go by.
    if (accepted)
        accepted->owner = weak_from_this();
    return accepted;
}

bool BrowserModel::mayReveal(std::optional<std::uint64_t> request, std::uint64_t opener) const
{
    return m_links->mayReveal(request, opener);
}

bool BrowserModel::adoptLink(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener,
    const AcceptedLink& link)
{
    // A link accepted by another window, or one whose owner is gone, is refused. The page was
    // handed over by value, so a refusal also destroys it.
    if (link.owner.lock().get() != this)
        return false;
    return m_links->adopt(std::move(page), opener, link);
}

void BrowserModel::switchToOpenedTab(const library::FrameIdentity& tab, bool reducedMotion,
    const std::optional<library::FrameConnector>& edge)
{
    m_links->switchToOpenedTab(tab, reducedMotion, edge);
}

void BrowserModel::goToSource(const TabSource& source, bool recovering)
{
    m_links->goToSource(source, recovering);
}

} // namespace plenix::window
