/*
 * Translates the session's target and intent into the command bar's own types and has
 * CommandBarSubmission::make check them. Success gives a session submission built from the
 * caller's target and the checked address; an error becomes a failure carrying its description.
 */
#include "app/library/session/CommandBarSubmissionCheck.h"

#include "app/commandbar/CommandBarSubmission.h"

namespace plenix::library {

namespace {

    commandbar::CommandBarTarget commandBarTarget(const CommandBarTarget& target)
    {
        // A replace target without a frame falls through and is treated as a new tab in the same
        // plenix.
        if (target.kind == CommandBarTarget::Kind::replace && target.frame)
            return {commandbar::CommandBarTarget::Replace {target.plenix, *target.frame}};
        return {commandbar::CommandBarTarget::NewTab {target.plenix}};
    }

    commandbar::CommandBarIntent commandBarIntent(const CommandBarIntent& intent)
    {
        using I = commandbar::CommandBarIntent;
        // The variant holds one alternative at a time, so at most one of these tests matches.
        if (const auto* open = std::get_if<CommandBarIntent::OpenURL>(&intent.value))
            return {I::OpenURL {open->text}};
        if (const auto* search = std::get_if<CommandBarIntent::SearchOnGoogle>(&intent.value))
            return {I::SearchOnGoogle {search->text}};
        if (const auto* bookmark = std::get_if<CommandBarIntent::OpenBookmark>(&intent.value))
            return {I::OpenBookmark {bookmark->id, bookmark->address}};
        if (const auto* revisit = std::get_if<CommandBarIntent::Revisit>(&intent.value)) {
            // Only the address is carried over; the visit's other fields, if it has them, keep
            // their defaults.
            commandbar::CommandBarVisit visit;
            visit.address = revisit->address;
            return {I::Revisit {std::move(visit)}};
        }
        // The session names no other intent apart; each of them opens no address.
        return {I::ChangeTheme {}};
    }

} // namespace

Expected<CommandBarSubmission, LibraryFailure> checkedCommandBarSubmission(const CommandBarTarget& target,
    const CommandBarIntent& intent, const std::optional<BookmarkFixture>& bookmark, const std::string& searchEndpoint)
{
    auto checked
        = commandbar::CommandBarSubmission::make(commandBarTarget(target), commandBarIntent(intent), bookmark, searchEndpoint);
    if (!checked)
        return failure(LibraryFailure {std::string(commandbar::describe(checked.error()))});
    return CommandBarSubmission {target, std::move(checked->address)};
}

} // namespace plenix::library
