/*
 * Turns a window's notices into feedback values and hands them to one shared presentation. Notices
 * built here go through replace(), while link notices and opened tabs use the presentation's own
 * calls. Dismissing works the other way, by asking the presentation what it shows.
 */
#include "app/window/IslandFeedback.h"

namespace plenix::window {

using bookmarks::Feedback;

IslandFeedback::IslandFeedback(std::shared_ptr<bookmarks::FeedbackDownloadFiles> downloadFiles,
    bookmarks::FeedbackWorkspace workspace)
    : m_presentation(
        std::make_shared<bookmarks::BookmarkAdditionPresentation>(std::move(downloadFiles), std::move(workspace)))
{
}

void IslandFeedback::inputNotice(const std::string& text, const library::Uuid& id)
{
    m_presentation->replace(Feedback::inputNotice(id, text));
}

void IslandFeedback::presentLinkNotice(const std::string& text, const library::Uuid& id)
{
    m_presentation->presentLinkNotice(text, id);
}

void IslandFeedback::presentOpenedTab(const library::FrameIdentity& frame, std::optional<std::int64_t> order)
{
    m_presentation->presentOpenedTab(frame, order);
}

void IslandFeedback::dismissOpenedTab(const library::FrameIdentity& frame)
{
    m_presentation->dismissOpenedTab(frame);
}

void IslandFeedback::presentArchivedSource(const TabSource& source, const library::Uuid& id)
{
    m_presentation->replace(Feedback::archivedSource(id, source));
}

void IslandFeedback::copiedURL(const library::Uuid& id)
{
    m_presentation->replace(Feedback::copiedURL(id));
}

void IslandFeedback::branchBlocked(const library::Uuid& id, const library::FrameIdentity& frame,
    const std::string& name, std::uint64_t epoch)
{
    m_presentation->replace(Feedback::branchBlocked(id, frame, name, epoch));
}

void IslandFeedback::branchTidied(const library::Uuid& id)
{
    m_presentation->replace(Feedback::branchTidied(id));
}

// Without an undo manager there is nothing to offer, so the registration runs at once and the
// caller gets null. Otherwise the registration is handed to the offer and is not run here.
std::shared_ptr<library::BranchUndoOffer>
IslandFeedback::makeBranchOffer(const std::shared_ptr<platform::UndoManager>& undo,
    const std::function<void()>& registration)
{
    if (!undo) {
        registration();
        return nullptr;
    }
    return std::make_shared<bookmarks::BranchUndoOffer>(undo, m_presentation, registration);
}

void IslandFeedback::dismissTabFeedback()
{
    m_presentation->dismissTabFeedback();
}

// Dismisses only when an input notice is what shows now. With a copied-address notice up, for
// example, it returns false and leaves that notice in place, so the caller can tell whether it
// used up the request.
bool IslandFeedback::dismissInputNotice()
{
    const auto shown = m_presentation->feedback();
    if (!shown || shown->kind != Feedback::Kind::inputNotice)
        return false;
    m_presentation->dismiss(*shown);
    return true;
}

} // namespace plenix::window
