#pragma once

// The model of one window's bookmarks dock: the ordered entries and the rules for changing
// them. A tab is admitted only when its address may be bookmarked, no entry holds it yet and
// the dock has room; the library's saved list is taken in without being written back. Four
// hooks tell the window's parts of changes, synchronously, inside the change. Refusals are
// results, never errors. Main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/SavedBookmark.h"
#include "platform/UndoManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// What one removal took out of the dock.
struct BookmarkRemovalRecord {
    // As it stood when last removed, its artwork shared, not copied.
    BookmarkFixture bookmark;
    std::int64_t index = 0;
    std::int64_t priorCount = 0;
};

class BookmarksDockSession {
public:
    BookmarksDockSession(BookmarkFixtureSet fixtures, int capacity);
    ~BookmarksDockSession();
    BookmarksDockSession(const BookmarksDockSession&) = delete;
    BookmarksDockSession& operator=(const BookmarksDockSession&) = delete;

    // What the last undo or redo of a removal did, for the dock's view.
    struct HistoryChange {
        enum class Kind { restored, removed };
        Kind kind = Kind::restored;
        BookmarkFixture bookmark;
        // Removed only: the entry that should take the focus next.
        std::optional<BookmarkFixture::ID> focus;
        friend bool operator==(const HistoryChange&, const HistoryChange&) = default;
    };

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
    // The removed entry; none when there is no such entry or edits are suspended. With an undo
    // manager the removal can be undone, and redone, as often as the user alternates.
    std::optional<BookmarkFixture> remove(const BookmarkFixture::ID& id,
        std::weak_ptr<platform::UndoManager> undoManager = {});
    library::Observable<std::optional<HistoryChange>> historyChange;
    // Withdraws every removal undo, when the window's content goes.
    void stopUndo();
    // The bookmarks whose undo can still restore them with a cover, newest first: the ten
    // newest removals.
    [[nodiscard]] std::vector<library::Uuid> undoCoverIDs() const;
    std::size_t undoTargetCount() const;
    std::size_t retiredUndoTargetCount() const;

    // Writing the flag alone blocks reads and deliveries but keeps the covers.
    library::Observable<bool> underPressure;
    // Entering (or repeating) pressure cancels every cover read and drops every cover the dock
    // holds, those of undoable removals too; leaving it brings nothing back.
    void setArtworkPressure(bool pressure);
    // Reads the bookmark's cover through `reader` when the dock is not under pressure and its
    // artwork still belongs to that entry and takes `fresh`; the cover lands only if
    // `isCurrent` still holds when it arrives.
    void readCover(const BookmarkFixture& bookmark, const SavedFrameArtwork::Origin& fresh,
        std::function<bool()> isCurrent, std::function<bool(std::function<void(ArtworkImage)>)> reader);
    // Takes the library's saved list in, keeping what is known of entries that stay; sample
    // entries fill what room is left. Nothing is saved back.
    void applyMembership(const std::vector<library::SavedBookmark>& saved);
    // The first entry with exactly that id text and that address.
    [[nodiscard]] std::optional<BookmarkFixture> bookmark(const std::string& id, const std::string& address) const;
    // The distinct icon of the first entry at `address`, on a holder made for `from` when the
    // entry has none.
    void setBookmarkIcon(const ArtworkImage& icon, const std::string& address, const library::FrameIdentity& from);

private:
    class RemovalUndoTarget;
    using Target = std::shared_ptr<RemovalUndoTarget>;

    void changed(const std::vector<BookmarkFixture>& previous);
    void registerUndo(const Target& target);
    void reverseRemoval(const Target& target);
    void retireUndo(const std::function<bool(const RemovalUndoTarget&)>& accepts);
    void retireUnavailableRestorations();
    void retire(const Target& target);
    bool restorationAvailable(const BookmarkRemovalRecord& record) const;
    // The artwork of the removals undo may still restore.
    std::vector<std::shared_ptr<SavedFrameArtwork>> removedUndoArtwork() const;
    void mutateEntries(const std::function<void(std::vector<BookmarkFixture>&)>& change);

    const int m_limit;
    library::Observable<std::vector<BookmarkFixture>> m_entries;
    // Oldest first, at most 64.
    std::vector<Target> m_undoTargets;
    // Out of the list, waiting for their undo manager to be idle before their actions go.
    std::vector<Target> m_retiredUndoTargets;
    // What targets and reads in flight hold of the session: it tells them it has gone.
    std::shared_ptr<BookmarksDockSession*> m_self;
};

} // namespace plenix::bookmarks
