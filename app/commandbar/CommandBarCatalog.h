#pragma once

// The searchable snapshot behind one command bar: entries for plenixes, tabs, frames,
// bookmarks, visited pages, archived frames and actions, each with the row it shows and the
// folded texts it is found by, and the ranking of typed text against them. A plain value:
// copies may be ranked on any thread.

#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarValues.h"
#include "platform/TextFolding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::commandbar {

class CommandBarCatalog {
public:
    // The section a row goes to. The raw value is the section order.
    enum class Group : int {
        plenixes = 0,
        tabs = 1,
        frames = 2,
        bookmarks = 3,
        history = 4,
        archives = 5,
        actions = 6,
    };
    static constexpr std::array<Group, 7> allGroups {Group::plenixes, Group::tabs, Group::frames, Group::bookmarks,
        Group::history, Group::archives, Group::actions};
    static std::optional<Group> group(int rawValue);
    static std::string_view title(Group group);

    struct Entry {
        // Builds the fields from the row's title, the aliases and, for rows with a page, the
        // page's host, address and normalised address: empty and repeated texts dropped, the
        // rest folded.
        Entry(CommandBarResult row, Group group, const std::vector<std::string>& aliases);

        // The fixed action entries, made once and shared.
        static const Entry& changeTheme();
        static const Entry& sendFeedback();

        CommandBarResult row;
        Group group;
        std::vector<platform::Characters> fields;
    };

    // A catalog from a flat list: the first entry of each row identity is kept, all in
    // `placements`; small catalogs allow inline search.
    explicit CommandBarCatalog(const std::vector<Entry>& entries);

    // The live index's form, which guarantees unique identities itself.
    CommandBarCatalog(std::vector<Entry> placements, std::vector<Entry> shortcuts, std::vector<Entry> history,
        std::optional<CommandBarResultList> liveRecents, bool allowsInlineSearch);

    // The list for `query` as typed: the recents for blank text (the live ones, else
    // `recents`), a refusal for an address that cannot be opened, else ranked sections
    // framed by the direct-address row and the web-search row.
    [[nodiscard]] CommandBarResultList results(std::string_view query, const CommandBarResultList& recents) const;

    std::vector<Entry> placements;
    std::vector<Entry> shortcuts;
    std::vector<Entry> history;
    std::optional<CommandBarResultList> liveRecents;
    bool allowsInlineSearch = true;
};

} // namespace plenix::commandbar
