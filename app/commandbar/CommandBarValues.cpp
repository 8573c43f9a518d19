/*
 * Derives what the command bar shows and does from its plain values. Saved metadata becomes a
 * CommandBarFrame; a row that wraps it, or another record, gives its identity, title, page and
 * intent, and the intent gives its own label. Visits built on Overloaded name each alternative, so
 * a new one without a handler fails to compile, while chains of get_if let it fall through to
 * their default. The functions share no changing state, and archivedAt and the presence of an
 * address steer several of them, which must agree.
 */
#include "app/commandbar/CommandBarValues.h"

#include "app/commandbar/CommandBarActivity.h"

#include "platform/UriComponents.h"

#include <string_view>
#include <type_traits>

namespace plenix::commandbar {

namespace {

// Joins several lambdas into one callable from which std::visit picks by argument type. Without
// the using declaration, a call would be ambiguous between the bases.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Deduces the bases from the lambdas in the braces, whose types have no names to write.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// Shared by title and plenixDisplayName, so that a plenix reads the same in both.
constexpr std::string_view untitledPlenix = "Untitled Plenix";

} // namespace

std::string CommandBarPage::host() const
{
    const std::string candidate = address.find("://") != std::string::npos ? address : "https://" + address;
    const auto components = platform::UriComponents::parse(candidate);
    if (!components || !components->host)
        return address;
    return std::string(*components->hostText());
}

// Built from the id of the underlying record, not from shown text, so a retitled row keeps its
// identity. Direct, Google, ChangeTheme and SendFeedback ids hold no data, so two rows of one such
// kind in a list would clash.
CommandBarResult::ID CommandBarResult::id() const
{
    using R = CommandBarResult;
    return std::visit(Overloaded {
                          [](const R::Plenix& row) { return ID {ID::Plenix {row.item.id}}; },
                          [](const R::Placement& row) {
        // Archiving a frame changes the kind of its id, and so the identity of its row.
        return row.frame.archivedAt ? ID {ID::Archive {row.frame.id}} : ID {ID::Placement {row.frame.id}};
                          },
                          [](const R::Tab& row) { return ID {ID::Tab {row.page.id}}; },
                          [](const R::Bookmark& row) { return ID {ID::Bookmark {row.page.id}}; },
                          [](const R::History& row) { return ID {ID::Visit {row.visit.id}}; },
                          [](const R::Search& row) { return ID {ID::Search {row.id}}; },
                          [](const R::Direct&) { return ID {ID::Direct {}}; },
                          [](const R::Google&) { return ID {ID::Google {}}; },
                          [](const R::ChangeTheme&) { return ID {ID::ChangeTheme {}}; },
                          [](const R::SendFeedback&) { return ID {ID::SendFeedback {}}; },
    },
        value);
}

// A visit without a title shows its address. A Direct row shows the text as typed, not the
// normalised address it opens. A Google row shows the query only when it is the sole row, and
// otherwise names the action.
std::string CommandBarResult::title() const
{
    using R = CommandBarResult;
    return std::visit(Overloaded {
                          [](const R::Plenix& row) {
        return row.item.name == untitledPlenix ? std::string("Home") : row.item.name;
                          },
                          [](const R::Placement& row) {
        return row.frame.title;
    },
        [](const R::Tab& row) { return row.page.title; }, [](const R::Bookmark& row) { return row.page.title; },
        [](const R::History& row) { return row.visit.title.empty() ? row.visit.address : row.visit.title; },
        [](const R::Search& row) { return row.words; }, [](const R::Direct& row) { return row.input; },
        [](const R::Google& row) { return row.sole ? row.query : std::string("Search on Google"); },
        [](const R::ChangeTheme&) { return std::string("Change theme"); },
        [](const R::SendFeedback&) { return std::string("Send feedback"); },
    },
        value);
}

// Gives rows that stand for a page one common shape, leaving favicon and cover unset for
// placements and visits. A frame without an address, such as a media frame, has no page.
std::optional<CommandBarPage> CommandBarResult::page() const
{
    if (const auto* tab = std::get_if<Tab>(&value))
        return tab->page;
    if (const auto* bookmark = std::get_if<Bookmark>(&value))
        return bookmark->page;
    if (const auto* placement = std::get_if<Placement>(&value)) {
        if (!placement->frame.address)
            return std::nullopt;
        return CommandBarPage {placement->frame.id.text(), placement->frame.title, *placement->frame.address};
    }
    // Takes title() and not the visit's own title, so that an untitled visit still gets a text.
    if (const auto* history = std::get_if<History>(&value))
        return CommandBarPage {history->visit.id.text(), title(), history->visit.address};
    return std::nullopt;
}

// Of these intents, OpenBookmark, Revisit, SearchOnGoogle and OpenURL are the ones
// CommandBarSubmission::make can turn into an address; it refuses the rest.
CommandBarIntent CommandBarResult::intent() const
{
    using R = CommandBarResult;
    using I = CommandBarIntent;
    return std::visit(Overloaded {
                          [](const R::Plenix& row) { return I {I::SwitchPlenix {row.item.id}}; },
                          [](const R::Placement& row) {
        // Must branch as id() does, so that a row identified as Archive is reopened and not
        // revealed.
        if (row.frame.archivedAt)
            return I {I::Reopen {row.frame.plenix, row.frame.id}};
        // The flag tests presence only: a new tab with an empty address still counts as a web
        // page.
        return I {I::Reveal {row.frame.plenix, row.frame.id, row.frame.address.has_value()}};
                          },
                          [](const R::Tab& row) { return I {I::SwitchToTab {row.page.id}}; },
                          [](const R::Bookmark& row) {
        // The address travels with the id so that CommandBarSubmission::make can notice a bookmark
        // changed in the meantime.
        return I {I::OpenBookmark {row.page.id, row.page.address}};
    },
        [](const R::History& row) { return I {I::Revisit {row.visit}}; },
        [](const R::Search& row) { return I {I::SearchOnGoogle {row.words}}; },
        [](const R::Direct& row) { return I {I::OpenURL {row.address}}; },
        [](const R::Google& row) { return I {I::SearchOnGoogle {row.query}}; },
        [](const R::ChangeTheme&) { return I {I::ChangeTheme {}}; },
        [](const R::SendFeedback&) { return I {I::SendFeedback {}}; },
    },
        value);
}

std::string CommandBarResult::accessibleName() const
{
    // Handled before page(), which would drop the owner and gives nothing for frames without an
    // address. A media frame "Cat" in "Home" reads "Cat, Home".
    if (const auto* placement = std::get_if<Placement>(&value)) {
        std::string name = placement->frame.title;
        if (placement->frame.address)
            name += ", " + *placement->frame.address;
        return name + ", " + placement->owner;
    }
    if (const auto page = this->page())
        return page->title + ", " + page->address;
    return title();
}

// Each kind has its own prefix, so one frame id gives different identifiers as Placement and as
// Archive.
std::string CommandBarResult::ID::identifier() const
{
    // std::visit needs one return type from all the lambdas, hence std::string around the bare
    // literals.
    return std::visit(Overloaded {
                          [](const Tab& id) { return "commandBar.tab." + id.id; },
                          [](const Bookmark& id) { return "commandBar.bookmark." + id.id; },
                          [](const Search& id) { return "commandBar.search." + id.id; },
                          [](const ChangeTheme&) { return std::string("commandBar.changeTheme"); },
                          [](const SendFeedback&) { return std::string("commandBar.sendFeedback"); },
                          [](const Direct&) { return std::string("commandBar.openURL"); },
                          [](const Google&) { return std::string("commandBar.google"); },
                          [](const Plenix& id) { return "commandBar.plenix." + id.id.text(); },
                          [](const Placement& id) { return "commandBar.frame." + id.id.text(); },
                          [](const Archive& id) { return "commandBar.archive." + id.id.text(); },
                          [](const Visit& id) { return "commandBar.visit." + id.id.text(); },
                      },
        value);
}

const library::PlenixIdentity& CommandBarTarget::plenix() const
{
    // Both alternatives have a member of this name. The explicit return type keeps the lambda from
    // returning a copy; the reference is valid only as long as the target is.
    return std::visit([](const auto& target) -> const library::PlenixIdentity& { return target.plenix; }, value);
}

std::string CommandBarIntent::label() const
{
    return std::visit(Overloaded {
                          [](const SwitchToTab&) { return std::string("Switch to Tab"); },
                          [](const OpenBookmark&) { return std::string("Open Bookmark"); },
                          [](const OpenURL&) { return std::string("Open URL"); },
                          [](const SearchOnGoogle&) { return std::string("Search on Google"); },
                          [](const SwitchPlenix&) { return std::string("Switch to Plenix"); },
                          [](const Reveal& reveal) {
        // Worded like SwitchToTab, so a web frame and a tab read alike.
        return std::string(reveal.webpage ? "Switch to Tab" : "Reveal Frame");
                          },
                          [](const Reopen&) { return std::string("Reopen"); },
                          [](const Revisit&) { return std::string("Revisit Page"); },
                          [](const ChangeTheme&) { return std::string("Change theme"); },
                          [](const SendFeedback&) { return std::string("Open feedback form"); },
    },
        value);
}

// Only bookmarks and visits are worded by target; OpenURL and SearchOnGoogle keep their plain
// label even when one is given.
std::string CommandBarIntent::label(const std::optional<CommandBarTarget>& target) const
{
    if (!target)
        return label();
    const bool newTab = std::holds_alternative<CommandBarTarget::NewTab>(target->value);
    if (std::holds_alternative<OpenBookmark>(value))
        return newTab ? "Open Bookmark in New Tab" : "Open Bookmark in This Tab";
    if (std::holds_alternative<Revisit>(value))
        return newTab ? "Open Page in New Tab" : "Open Page in This Tab";
    return label();
}

CommandBarFrame CommandBarFrame::from(const library::SavedFrameMetadata& metadata)
{
    using library::FrameContent;
    // The branch for the content fills in the title and aliases. Only the webpage branch sets the
    // address, which page(), intent() and isRecentTab() use to recognise web frames.
    CommandBarFrame frame {metadata.id, metadata.plenix, metadata.artifact, metadata.archivedAt, {}, std::nullopt, {}};
    std::visit(
        Overloaded {
            [&](const FrameContent::Webpage& webpage) {
        const std::string tab = tabTitle(metadata.name, webpage.address);
        // A caption counts only for the address it names, so one left from another page is
        // ignored.
        const bool captioned = metadata.webpageCaption && metadata.webpageCaption->address == webpage.address;
        frame.title = captioned ? metadata.webpageCaption->title : tab;
        frame.address = webpage.address;
        // Keeps the tab title searchable when the caption replaces it: a frame named "Webpage"
        // with the caption "News" is titled "News" and has its address as alias.
        if (frame.title != tab)
            frame.aliases.push_back(tab);
            },
            [&](const FrameContent::Media& media) {
        frame.title = metadata.name.empty() ? media.source.originalName : metadata.name;
        // Assigned before the push_back below, which it would otherwise discard. An unnamed medium
        // has its original name both as title and as alias.
        frame.aliases = {media.source.originalName, std::string(library::text(media.source.kind))};
        if (media.source.remote)
            frame.aliases.push_back(media.source.remote->finalURL);
        },
        [&](const FrameContent::InterruptedImport& import) {
        frame.title = metadata.name.empty() ? import.name : metadata.name;
        frame.aliases = {import.name};
        },
        [&](const FrameContent::Blank&) {
        frame.title = metadata.name.empty() ? std::string("Untitled Frame") : metadata.name;
    },
        }, metadata.content.value);
    return frame;
}

bool CommandBarFrame::isRecentTab() const
{
    // The order matters: the address must be present before it is read, and an empty one counts
    // without being asked for eligibility.
    return !archivedAt && address && (address->empty() || CommandBarActivity::eligible(*address));
}

std::string plenixDisplayName(const std::string& name)
{
    return name == untitledPlenix ? std::string("Home") : name;
}

std::string tabTitle(const std::string& name, const std::optional<std::string>& address)
{
    if (!name.empty() && name != "Webpage")
        return name;
    // An address may be present but empty, and would otherwise give a blank title.
    if (address && !address->empty())
        return *address;
    return "New Tab";
}

} // namespace plenix::commandbar

std::size_t std::hash<plenix::commandbar::CommandBarResult::ID>::operator()(
    const plenix::commandbar::CommandBarResult::ID& id) const noexcept
{
    using ID = plenix::commandbar::CommandBarResult::ID;
    const std::size_t payload = std::visit(
        [](const auto& value) -> std::size_t {
            using T = std::decay_t<decltype(value)>;
            // Ids without data fall to the last branch and contribute 0.
            if constexpr (std::is_same_v<T,
                              ID::Tab> || std::is_same_v<T, ID::Bookmark> || std::is_same_v<T, ID::Search>)
                return std::hash<std::string> {}(value.id);
            else if constexpr (std::is_same_v<T,
                                   ID::Plenix> || std::is_same_v<T, ID::Placement> || std::is_same_v<T, ID::Archive>)
                return std::hash<decltype(value.id)> {}(value.id);
            else if constexpr (std::is_same_v<T, ID::Visit>)
                return std::hash<plenix::platform::Uuid> {}(value.id);
            else
                return 0;
        },
        id.value);
    // The index keeps kinds with the same payload apart: a frame's Placement and Archive ids,
    // alternatives 8 and 9, differ by one. Equal ids share index and payload, so they hash alike,
    // as unordered containers require.
    return payload * 31 + id.value.index();
}
