#pragma once

// The model of one window's bookmarks dock: the ordered entries and the rules for changing
// them. A tab is admitted only when its address may be bookmarked, no entry holds it yet and
// the dock has room; the library's saved list is taken in without being written back. Four
// hooks tell the window's parts of changes, synchronously, inside the change. Refusals are
// results, never errors. Main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/SavedBookmark.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plenix::bookmarks {

// The key a bookmark's cover is stored under.
struct BookmarkCoverKey {
    library::Uuid bookmark;
    std::string address;
    friend bool operator==(const BookmarkCoverKey&, const BookmarkCoverKey&) = default;
};

class BookmarksDockSession {
public:
    BookmarksDockSession(BookmarkFixtureSet fixtures, int capacity);

    int limit() const { return m_limit; }

    // While true, adding, moving and removing refuse.
    library::Observable<bool> editsSuspended;

    // The observing read of the entries in dock order.
    const std::vector<BookmarkFixture>& entries() const { return m_entries.get(); }
    const library::Observable<std::vector<BookmarkFixture>>& observedEntries() const { return m_entries; }
    // Observers hear of a list that differs; the change step runs either way.
    void setEntries(std::vector<BookmarkFixture> entries);

    // Run after every change of the entries.
    std::function<void(const std::vector<BookmarkFixture>&)> entriesChanged;
    // Run when the sequence of ids changed, with the saved forms of the entries.
    std::function<void(const std::vector<library::SavedBookmark>&)> saveMembership;
    // Run when a cover was read for an entry.
    std::function<void(const BookmarkCoverKey&, const ArtworkImage&)> didCapture;
    // Run once an entry has entered the dock by `add`.
    std::function<void(const BookmarkFixture&)> didAdmit;

    // Admits the tab as a new entry at `index` (clamped; none: last) under `identity`.
    [[nodiscard]] BookmarkAddition add(const library::FrameNavigationFixture& tab, const library::Uuid& identity,
        std::optional<std::ptrdiff_t> index, std::shared_ptr<SavedFrameArtwork> pageArtwork);
    // Whether the order changed.
    [[nodiscard]] bool move(const BookmarkFixture::ID& id, std::ptrdiff_t index);
    // The removed entry; none when there is no such entry or edits are suspended.
    std::optional<BookmarkFixture> remove(const BookmarkFixture::ID& id);
    // Takes the library's saved list in, keeping what is known of entries that stay; sample
    // entries fill what room is left. Nothing is saved back.
    void applyMembership(const std::vector<library::SavedBookmark>& saved);
    // The first entry with exactly that id text and that address.
    [[nodiscard]] std::optional<BookmarkFixture> bookmark(const std::string& id, const std::string& address) const;
    // The distinct icon of the first entry at `address`, on a holder made for `from` when the
    // entry has none.
    void setBookmarkIcon(const ArtworkImage& icon, const std::string& address, const library::FrameIdentity& from);

private:
    void changed(const std::vector<BookmarkFixture>& previous);
    void mutateEntries(const std::function<void(std::vector<BookmarkFixture>&)>& change);

    const int m_limit;
    library::Observable<std::vector<BookmarkFixture>> m_entries;
};

} // namespace plenix::bookmarks
