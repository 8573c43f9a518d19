#pragma once

// The searchable snapshot behind one command bar: entries for plenixes, tabs, frames,
// bookmarks, visited pages, archived frames and actions, each with the row it shows and the
// folded texts it is found by, and the ranking of typed text against them. A plain value:
// copies may be ranked on any thread.

#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarValues.h"
#include "platform/TextFolding.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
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

    // Entries that copies of a catalog share: an entry never changes once made, so a snapshot
    // of the live index costs one pointer per entry, not its folded texts.
    class EntryList {
    public:
        using Pointer = std::shared_ptr<const Entry>;

        class const_iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = const Entry&;

            const_iterator() = default;
            explicit const_iterator(std::vector<Pointer>::const_iterator at)
                : m_at(at)
            {
            }
            reference operator*() const { return **m_at; }
            pointer operator->() const { return m_at->get(); }
            reference operator[](difference_type offset) const { return *m_at[offset]; }
            const_iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            const_iterator operator++(int)
            {
                auto was = *this;
                ++m_at;
                return was;
            }
            const_iterator& operator--()
            {
                --m_at;
                return *this;
            }
            const_iterator operator--(int)
            {
                auto was = *this;
                --m_at;
                return was;
            }
            const_iterator& operator+=(difference_type offset)
            {
                m_at += offset;
                return *this;
            }
            const_iterator& operator-=(difference_type offset)
            {
                m_at -= offset;
                return *this;
            }
            friend const_iterator operator+(const_iterator at, difference_type offset) { return at += offset; }
            friend const_iterator operator+(difference_type offset, const_iterator at) { return at += offset; }
            friend const_iterator operator-(const_iterator at, difference_type offset) { return at -= offset; }
            friend difference_type operator-(const const_iterator& a, const const_iterator& b)
            {
                return a.m_at - b.m_at;
            }
            friend bool operator==(const const_iterator&, const const_iterator&) = default;
            friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

        private:
            std::vector<Pointer>::const_iterator m_at;
        };
        using iterator = const_iterator;

        EntryList() = default;
        explicit EntryList(std::vector<Pointer> entries)
            : m_entries(std::move(entries))
        {
        }
        EntryList(std::initializer_list<Entry> entries)
            : EntryList(std::vector<Entry>(entries))
        {
        }
        EntryList(std::vector<Entry> entries)
        {
            m_entries.reserve(entries.size());
            for (auto& entry : entries)
                m_entries.push_back(std::make_shared<const Entry>(std::move(entry)));
        }

        void push_back(Entry entry) { m_entries.push_back(std::make_shared<const Entry>(std::move(entry))); }
        std::size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        const Entry& operator[](std::size_t index) const { return *m_entries[index]; }
        const Entry& front() const { return *m_entries.front(); }
        const Entry& back() const { return *m_entries.back(); }
        const_iterator begin() const { return const_iterator(m_entries.begin()); }
        const_iterator end() const { return const_iterator(m_entries.end()); }

    private:
        std::vector<Pointer> m_entries;
    };

    // A catalog from a flat list: the first entry of each row identity is kept, all in
    // `placements`; small catalogs allow inline search.
    explicit CommandBarCatalog(const std::vector<Entry>& entries);

    // The live index's form, which guarantees unique identities itself.
    CommandBarCatalog(EntryList placements, EntryList shortcuts, EntryList history,
        std::optional<CommandBarResultList> liveRecents, bool allowsInlineSearch);

    // The list for `query` as typed: the recents for blank text (the live ones, else
    // `recents`), a refusal for an address that cannot be opened, else ranked sections
    // framed by the direct-address row and the web-search row.
    [[nodiscard]] CommandBarResultList results(std::string_view query, const CommandBarResultList& recents) const;

    EntryList placements;
    EntryList shortcuts;
    EntryList history;
    std::optional<CommandBarResultList> liveRecents;
    bool allowsInlineSearch = true;
};

} // namespace plenix::commandbar
