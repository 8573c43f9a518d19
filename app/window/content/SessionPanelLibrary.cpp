/*
 * Hands each call on to the library session it was given, which must outlive this object. Where a
 * call returns an optional failure, none means that the session reported no failure.
 */
#include "app/window/content/SessionPanelLibrary.h"

#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::window::content {

SessionPanelLibrary::SessionPanelLibrary(library::PlenixLibrarySession& session)
    : m_session(session)
{
}

std::optional<library::PlenixIdentity> SessionPanelLibrary::selected() const
{
    return m_session.selected.peek();
}

std::optional<library::LibraryFailure> SessionPanelLibrary::switchTo(const library::PlenixIdentity& plenix,
    const std::optional<library::FrameIdentity>& frame, const commandbar::CommandBarTarget& from, bool reduced)
{
    return m_session.switchTo(plenix, frame, from, reduced);
}

std::optional<library::LibraryFailure> SessionPanelLibrary::submit(const commandbar::CommandBarIntent& intent,
    const commandbar::CommandBarTarget& target, bool reduced)
{
    // The session answers with a value or a failure. Only the failure is passed on; the value of a
    // successful submit is dropped, so the caller learns no more than that it succeeded.
    auto outcome = m_session.submit(intent, target, reduced);
    if (!outcome)
        return outcome.error();
    return std::nullopt;
}

std::optional<library::LibraryFailure> SessionPanelLibrary::activateTab(const library::PlenixIdentity& plenix,
    const library::FrameIdentity& frame, const commandbar::CommandBarTarget& from, bool reduced,
    std::function<bool()> valid, std::function<void()> restore)
{
    // Both callbacks are moved into the session's call, so the parameters must not be used after
    // it.
    return m_session.activateCommandBarTab(plenix, frame, from, reduced, std::move(valid), std::move(restore));
}

void SessionPanelLibrary::reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
    const commandbar::CommandBarTarget& from, bool reduced,
    std::function<void(std::optional<library::LibraryFailure>)> done)
{
    // The outcome comes through `done` instead of a return value.
    m_session.reopenArchived(frame, plenix, from, reduced, std::move(done));
}

bool SessionPanelLibrary::canChangeTheme(const library::PlenixIdentity& plenix) const
{
    return m_session.canChangeTheme(plenix);
}

} // namespace plenix::window::content
