/*
 * Builds fixed demonstration rows and serves them in two forms, picked by the set an instance
 * holds. Small helpers make the rows, which are grouped into tab rows, search rows and older rows.
 * `chronological` joins these groups oldest first, the order `CommandBarResultList::recents`
 * expects before it reverses them. `catalog` instead lists the pages, a bookmark and two actions
 * that typed text is searched against, and varies only for `overflow`. One table of names turns a
 * set into its text and back.
 */
#include "app/commandbar/CommandBarRecentFixtures.h"

#include <array>
#include <utility>

namespace plenix::commandbar {

namespace {

using Set = CommandBarRecentFixtures::Set;

// Read in both directions, by `fromRawValue` and `rawValue`. A new enumerator needs a row here and
// a larger array size, or its name is refused and its own `rawValue` comes back empty.
constexpr std::array<std::pair<Set, std::string_view>, 6> names {{
    {Set::sample, "sample"},
    {Set::overflow, "overflow"},
    {Set::tabs, "tabs"},
    {Set::searches, "searches"},
    {Set::empty, "empty"},
    {Set::consuming, "consuming"},
}};

// The fixture hosts lie under names reserved for examples, so no row points at a real site.
constexpr std::string_view chatHost = "chat.example";
constexpr std::string_view exampleHost = "design.example.com";

// A nullopt favicon or cover leaves the page without that picture.
CommandBarResult tab(std::string id, std::string title, std::string address, std::optional<std::string> favicon,
    std::optional<std::string> cover)
{
    return {CommandBarResult::Tab {
        CommandBarPage {std::move(id), std::move(title), std::move(address), std::move(favicon), std::move(cover)}}};
}

CommandBarResult search(std::string id, std::string words)
{
    return {CommandBarResult::Search {std::move(id), std::move(words)}};
}

// Appears only in the catalog, never among the recents, so typed text can find a tab that the
// recent rows do not show.
CommandBarResult discussion()
{
    return tab("discussion", "Theme discussion", std::string(chatHost), "FrameFixtureChat", "FramePreviewChat");
}

CommandBarResult gallery()
{
    return {CommandBarResult::Bookmark {
        CommandBarPage {"gallery", "Theme gallery", "launcher.example", "CommandFixtureLauncher", std::nullopt}}};
}

// Oldest first: the roadmap stands last here and so becomes the first row of the recents list.
std::vector<CommandBarResult> tabRows()
{
    return {CommandBarRecentFixtures::shortcuts(), CommandBarRecentFixtures::product(),
        CommandBarRecentFixtures::roadmap()};
}

std::vector<CommandBarResult> searchRows()
{
    return {search("fonts", "variable font specimens"), search("keyboard", "mac keyboard shortcuts"),
        search("palettes", "dark mode color palettes")};
}

void append(std::vector<CommandBarResult>& rows, const std::vector<CommandBarResult>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
}

} // namespace

// An unknown name gives nullopt rather than a default; the caller chooses the fallback.
std::optional<CommandBarRecentFixtures> CommandBarRecentFixtures::fromRawValue(std::string_view rawValue)
{
    for (const auto& [set, name] : names) {
        if (name == rawValue)
            return CommandBarRecentFixtures(set);
    }
    return std::nullopt;
}

std::string_view CommandBarRecentFixtures::rawValue() const
{
    for (const auto& [set, name] : names) {
        if (set == set_)
            return name;
    }
    return {};
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const CommandBarResult& CommandBarRecentFixtures::roadmap()
{
    static const CommandBarResult row = tab("roadmap", "Theme roadmap", "tracker.example/browser/roadmap",
        "FrameFixtureTracker", "FrameFixtureRoadmap");
    return row;
}

const CommandBarResult& CommandBarRecentFixtures::product()
{
    static const CommandBarResult row =
        tab("product", "Product channel", std::string(chatHost), "FrameFixtureChat", "FramePreviewChat");
    return row;
}

const CommandBarResult& CommandBarRecentFixtures::shortcuts()
{
    static const CommandBarResult row =
        tab("shortcuts", "Keyboard shortcuts", "support.example", "RecentFixtureSupport", std::nullopt);
    return row;
}

// A mix of one search and two tabs, which only the `overflow` set shows. The archived tab repeats
// the roadmap's title under another id and address, so the two stay separate rows.
const std::vector<CommandBarResult>& CommandBarRecentFixtures::older()
{
    static const std::vector<CommandBarResult> rows {
        search("oldest", "variable fonts for reading interfaces"),
        tab("archived-roadmap", "Theme roadmap", std::string(exampleHost) + "/design/archive/themes", std::nullopt,
            std::nullopt),
        tab("notes", "Design notes from the browser accessibility and keyboard navigation review",
            std::string(exampleHost) + "/design/notes/keyboard-navigation/review", std::nullopt, std::nullopt),
    };
    return rows;
}

// For `sample` the result runs shortcuts, product, roadmap, fonts, keyboard, palettes.
// `CommandBarResultList::recents` turns that into the tabs roadmap, product, shortcuts, followed
// by the searches palettes, keyboard, fonts.
std::vector<CommandBarResult> CommandBarRecentFixtures::chronological() const
{
    std::vector<CommandBarResult> rows;
    switch (set_) {
    case Set::sample:
    case Set::consuming:
        append(rows, tabRows());
        append(rows, searchRows());
        break;
    // The older rows go first because they are the oldest, which puts them at the end of their
    // sections: five tabs and four searches in all.
    case Set::overflow:
        append(rows, older());
        append(rows, tabRows());
        append(rows, searchRows());
        break;
    case Set::tabs:
        append(rows, tabRows());
        break;
    case Set::searches:
        append(rows, searchRows());
        break;
    case Set::empty:
        break;
    }
    return rows;
}

CommandBarCatalog CommandBarRecentFixtures::catalog() const
{
    using Group = CommandBarCatalog::Group;
    std::vector<CommandBarCatalog::Entry> entries;
    for (const CommandBarResult& row : {roadmap(), discussion(), product(), shortcuts()})
        entries.emplace_back(row, Group::tabs, std::vector<std::string> {});
    if (set_ == Set::overflow) {
        for (const CommandBarResult& row : older()) {
            // Leaves out the older search, which has no page to open, so `overflow` adds two tab
            // entries to the usual four.
            if (row.page())
                entries.emplace_back(row, Group::tabs, std::vector<std::string> {});
        }
    }
    entries.emplace_back(gallery(), Group::bookmarks, std::vector<std::string> {});
    entries.push_back(CommandBarCatalog::Entry::changeTheme());
    entries.push_back(CommandBarCatalog::Entry::sendFeedback());
    return CommandBarCatalog(entries);
}

} // namespace plenix::commandbar
