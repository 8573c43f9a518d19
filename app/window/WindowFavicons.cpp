/*
 * Finds an icon by trying the live page of a frame first and the library's saved icon second. The
 * session is held weakly, so a lookup locks it first and finds nothing once it has gone.
 */
#include "app/window/WindowFavicons.h"

#include "app/window/BrowserModel.h"
#include "app/window/FramePresentation.h"

namespace plenix::window {

std::optional<WindowFavicons::Source> WindowFavicons::savedFavicon(const std::optional<std::string>& address) const
{
    const auto session = m_session.lock();
    if (!address || !session)
        return std::nullopt;
    const auto image = session->favicons()->favicon(*address);
    return image ? std::optional(Source::site(*image)) : std::nullopt;
}

std::shared_ptr<const FramePresentation> WindowFavicons::webpage(const library::FrameIdentity& frame) const
{
    const auto session = m_session.lock();
    if (!session)
        return nullptr;
    // Goes from frame identity to target to presentation. A gap at either step, or a presentation
    // without a page, gives null.
    const auto target = session->frames().frameTargets().find(frame);
    if (target == session->frames().frameTargets().end())
        return nullptr;
    const auto found = m_model.frames().find(target->second);
    if (found == m_model.frames().end() || !found->second->webpage.get())
        return nullptr;
    return found->second;
}

std::optional<WindowFavicons::Source> WindowFavicons::favicon(const library::FrameIdentity& frame,
    const std::optional<std::string>& address) const
{
    if (!address)
        return std::nullopt;
    // A page that has moved on from address a to b must not lend b's icon to a.
    if (const auto page = webpage(frame); page && page->displayedAddress() == address)
        if (const auto image = page->verifiedFavicon())
            return Source::site(*image);
    return savedFavicon(address);
}

void WindowFavicons::prepare(const std::optional<std::string>& address, std::function<void()> done) const
{
    const auto session = m_session.lock();
    // done runs here too, so a caller waiting for it is not left hanging. Calling an empty
    // std::function would throw, hence the test.
    if (!address || !session) {
        if (done)
            done();
        return;
    }
    session->favicons()->prepare({*address}, std::move(done));
}

} // namespace plenix::window
