/*
 * Answers the rail's and its rows' questions about the library by locking a weak reference to the
 * session for the length of one call and forwarding to it. Once the session is gone, questions get
 * an empty answer (none, false, 0, an empty set or a null pointer) and requests do nothing.
 * Callers must therefore read an empty answer as either "not found" or "no session".
 */
#include "app/frames/rail/LibraryTabRail.h"

namespace plenix::frames::rail {

std::optional<Identity<PlenixTag>> LibraryTabRail::selected() const
{
    const auto session = m_session.lock();
    return session ? session->selected.get() : std::nullopt;
}

bool LibraryTabRail::canEdit() const
{
    const auto session = m_session.lock();
    return session && session->canEdit();
}

std::optional<FrameTarget> LibraryTabRail::frameTarget(const Identity<FrameTag>& frame) const
{
    const auto session = m_session.lock();
    if (!session)
        return std::nullopt;
    return session->target(frame);
}

std::optional<std::uint64_t> LibraryTabRail::plenixHandle(const Identity<PlenixTag>& plenix) const
{
    const auto session = m_session.lock();
    if (!session)
        return std::nullopt;
    return session->plenixHandles().handle(plenix);
}

std::optional<Identity<FrameTag>> LibraryTabRail::record(const FrameTarget& target) const
{
    const auto session = m_session.lock();
    if (!session)
        return std::nullopt;
    const auto found = session->record(target);
    // Only the id is copied out, so the caller holds nothing of the session's record after the
    // lock ends.
    return found ? std::optional<Identity<FrameTag>>(found->id) : std::nullopt;
}

void LibraryTabRail::cancelPendingBookmark()
{
    if (const auto session = m_session.lock())
        session->cancelPendingBookmark();
}

void LibraryTabRail::fitTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix, FitInsets insets,
    bool reduced)
{
    if (const auto session = m_session.lock())
        session->fitTab(tab, plenix, library::EdgeInsets {insets.top, insets.left, insets.bottom, insets.right},
            reduced);
}

void LibraryTabRail::setTabDestinations(const std::vector<FrameNavigationFixture>& entries,
    const Identity<PlenixTag>& plenix)
{
    if (const auto session = m_session.lock())
        session->setTabDestinations(entries, plenix);
}

std::uint64_t LibraryTabRail::navigationRevision() const
{
    const auto session = m_session.lock();
    // TabRail::refresh compares this number with the last one it saw, so losing the session after
    // revision 5 reads as a change to 0, and the rail then passes on the empty set from
    // navigationItems.
    return session ? session->navigationRevision().get() : 0;
}

std::set<Identity<PlenixTag>> LibraryTabRail::navigationItems() const
{
    std::set<Identity<PlenixTag>> ids;
    if (const auto session = m_session.lock())
        for (const auto& item : session->navigationItems().get())
            ids.insert(item.id);
    return ids;
}

const commandbar::UnreadTabs* LibraryTabRail::unread() const
{
    const auto session = m_session.lock();
    // The pointer is borrowed and the lock ends on return, so it does not keep the session alive.
    // Use it at once and do not store it.
    return session ? &session->unreadTabs() : nullptr;
}

std::weak_ptr<library::SavedFaviconCache> LibraryTabRail::favicons() const
{
    const auto session = m_session.lock();
    // Handing out a weak reference keeps a row from prolonging the cache's life.
    return session ? std::weak_ptr<library::SavedFaviconCache>(session->favicons())
                   : std::weak_ptr<library::SavedFaviconCache> {};
}

std::optional<uikit::ChromeContentArtworkSource> LibraryTabRail::savedFavicon(
    const std::optional<std::string>& address) const
{
    const auto session = m_session.lock();
    // A missing session, a missing address and an address the cache has no image for all give
    // none.
    if (!session || !address)
        return std::nullopt;
    const auto image = session->favicons()->favicon(*address);
    return image ? std::optional(uikit::ChromeContentArtworkSource::site(*image)) : std::nullopt;
}

bool LibraryTabRow::isPrivate() const
{
    const auto session = m_session.lock();
    return session && session->isPrivate();
}

} // namespace plenix::frames::rail
