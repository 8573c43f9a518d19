/*
 * Writes a batch of library changes to SQLite as one transaction, together with a library revision
 * raised by one. commit() starts the encoding of plain frames, takes the write lock, replaces the
 * bookmarks, applies the other changes in their given order and leaves the icons for last. The
 * functions it calls run their statements and return the first failure; beginning, committing and
 * rolling back belong to commit() alone, so they count on an open transaction. The list of removed
 * icons and the saved bookmark revision live in memory, where a rollback does not reach, and
 * commit() keeps them in step itself.
 */
#include "app/library/store/LibraryStore.h"

#include "app/library/records/FrameMetadata.h"
#include "app/library/store/FramePayloads.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace plenix::library {

namespace {

// Joins several lambdas into one callable by inheriting their call operators, so that std::visit
// picks the lambda whose parameter matches the alternative held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The view points into memory SQLite owns. It ends when the statement is stepped, reset or
// finalized, so decode it before any of these. A NULL or zero-length column gives an empty view.
std::string_view payloadText(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes != nullptr ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                            : std::string_view {};
}

// Returns null for content that is not media. The pointer reaches into the content passed in and
// must not outlive it.
const MediaSource* mediaSource(const FrameContent& content)
{
    const auto* media = std::get_if<FrameContent::Media>(&content.value);
    return media != nullptr ? &media->source : nullptr;
}

// Plain frame records' payloads are encoded beside the writes; an interrupted import may be
// merged with the stored record first, so it is encoded when it is written.
const FrameRecord* precoded(const LibraryChange& change)
{
    const auto* frame = std::get_if<LibraryChange::Frame>(&change.value);
    if (frame == nullptr || std::holds_alternative<FrameContent::InterruptedImport>(frame->record.content.value))
        return nullptr;
    return &frame->record;
}

// Keeps the order of the changes, because commit() finds a payload by counting the changes that
// pass the same precoded() test. For a frame A, an icon, an interrupted import and a frame B the
// result is A and B, at indexes 0 and 1. The pointers refer into the changes, which must stay in
// place while the payloads are in use.
std::vector<const FrameRecord*> precodedRecords(const std::vector<LibraryChange>& changes)
{
    std::vector<const FrameRecord*> records;
    records.reserve(changes.size());
    for (const auto& change : changes) {
        if (const auto* record = precoded(change))
            records.push_back(record);
    }
    return records;
}

bool showsAddress(const FrameContent& content, const std::string& address)
{
    const auto* page = std::get_if<FrameContent::Webpage>(&content.value);
    return page != nullptr && page->address == address;
}

} // namespace

// Leaves the enclosing function, or the enclosing lambda, with the failure of the expression. The
// do-while makes it a single statement, so that it can stand under an if without braces and be
// followed by an else.
#define PLENIX_TRY(expression)                                                                                         \
    do {                                                                                                               \
        if (auto status_ = (expression); !status_)                                                                     \
            return failure(std::move(status_).error());                                                                \
    } while (false)

LibraryStore::Status LibraryStore::run(std::string_view sql)
{
    auto prepared = statement(sql);
    if (!prepared)
        return failure(std::move(prepared).error());
    return finish(*prepared);
}

// Expects a statement that gives no rows: a returned row counts as a failure just as an error
// does. Deleting or updating nothing is a success. The statement is not reset here, so a caller
// that runs it again must do that itself.
LibraryStore::Status LibraryStore::finish(const SQLiteStatement& statement)
{
    if (sqlite3_step(statement.pointer()) != SQLITE_DONE)
        return failure(StoreFailure(sqliteFailure()));
    return std::monostate {};
}

Expected<std::int64_t, StoreFailure> LibraryStore::commit(const std::vector<LibraryChange>& changes,
    const std::vector<Uuid>& retainingBookmarkCovers, std::optional<std::uint64_t> bookmarkRevision,
    const CommitObserver& checkpoint)
{
    if (changes.size() > maximumBatchChanges)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::oversizedBatch)));
    // Started first, so that the payloads are being encoded while the write lock is taken.
    FramePayloads payloads(precodedRecords(changes), payloadHelper_.get(), payloadRoom_.get());
    PLENIX_TRY(prepareWrite());
    // Takes the write lock at once rather than at the first write, so the reads made on the way
    // cannot turn stale before the batch writes. A failure here returns directly, as no
    // transaction is open yet; leaving the function also stops the encoding.
    PLENIX_TRY(run("BEGIN IMMEDIATE"));
    // The undo list, kept for a failure only when the batch replaces the bookmarks: it holds up
    // to 64 icon pairs, too many to copy for every batch.
    std::optional<std::vector<RemovedBookmarkIcons>> remembered;

    bool replacedBookmarks = false;
    // Gathers every failure between BEGIN and the end of COMMIT into one result, so that the
    // rollback below is written once and no early return can skip it.
    const auto writeBatch = [&]() -> Expected<std::int64_t, StoreFailure> {
        // Every change of a batch carries the same revision, so either the last list is
        // current or all of them are stale and none is written.
        const LibraryChange::Bookmarks* chosen = nullptr;
        // With a saved revision of 7, a batch carrying 6 leaves the bookmarks alone, while 7 or 8
        // replaces them; a batch without a revision replaces them too. A stale list is no failure:
        // the other changes of the batch are still written.
        if (!bookmarkRevision || *bookmarkRevision >= savedBookmarkRevision_) {
            for (auto change = changes.rbegin(); change != changes.rend() && chosen == nullptr; ++change)
                chosen = std::get_if<LibraryChange::Bookmarks>(&change->value);
        }
        std::vector<std::string> removedAddresses;
        if (chosen != nullptr) {
            // Copied before the call, since replaceBookmarks() takes entries out of the list and
            // adds others while it can still fail.
            remembered = removedBookmarkIcons_;
            auto removed = replaceBookmarks(chosen->bookmarks);
            if (!removed)
                return failure(std::move(removed).error());
            removedAddresses = std::move(*removed);
            replacedBookmarks = true;
        }
        // Moves on only for changes that precoded() accepts, which keeps it in step with the list
        // the payloads were built from. Advancing it for another kind of change would bind one
        // frame's payload to another frame's row.
        std::size_t nextPayload = 0;
        // Icons go last, so that a frame saved in the same batch is found when its icon is.
        std::vector<const LibraryChange*> icons;
        for (const auto& change : changes) {
            if (std::holds_alternative<LibraryChange::Bookmarks>(change.value))
                continue;
            if (std::holds_alternative<LibraryChange::Favicon>(change.value)) {
                icons.push_back(&change);
                continue;
            }
            if (const auto* record = precoded(change)) {
                // This path goes round apply(), which makes the same check for the other changes,
                // so it has to be made here as well.
                if (auto refusal = payloadRefusal(change))
                    return failure(StoreFailure(std::move(*refusal)));
                PLENIX_TRY(applyFrame(*record, &payloads.take(nextPayload++)));
                continue;
            }
            PLENIX_TRY(apply(change));
        }
        for (const auto* icon : icons)
            PLENIX_TRY(apply(*icon));
        // Comes after the frames and icons of the batch, so that the pruning sees the rows as they
        // are about to be committed.
        if (replacedBookmarks)
            PLENIX_TRY(pruneBookmarkIcons(removedAddresses));
        PLENIX_TRY(run("UPDATE library_version SET revision=revision+1"));
        // Read before COMMIT: the number belongs to this batch, and a failure to read it can still
        // undo the batch.
        auto written = revision();
        if (!written)
            return failure(std::move(written).error());
        // A failure returned by the observer at this point rolls the whole batch back. After the
        // commit its answer is ignored.
        if (checkpoint)
            PLENIX_TRY(checkpoint(CommitCheckpoint::prepared));
        PLENIX_TRY(run("COMMIT"));
        return *written;
    };

    auto written = writeBatch();
    if (!written) {
        if (remembered)
            removedBookmarkIcons_ = std::move(*remembered);
        // A failed COMMIT may already have ended the transaction; the first failure is the
        // one reported either way.
        if (sqlite3_get_autocommit(connection()) == 0)
            (void)execute("ROLLBACK"); // the first failure is the one reported
        return written;
    }
    // The batch is stored from here on: nothing below may report it as failed.
    if (checkpoint)
        (void)checkpoint(CommitCheckpoint::committed);
    // The saved revision moves only once the batch is stored. Raised any earlier, it could make a
    // retry of a failed batch look stale and drop its bookmarks. When the list was skipped, the
    // revision and the covers stay as they are.
    if (replacedBookmarks) {
        if (bookmarkRevision)
            savedBookmarkRevision_ = std::max(savedBookmarkRevision_, *bookmarkRevision);
        (void)pruneBookmarkCovers(retainingBookmarkCovers); // covers left over go with the next replacement
    }
    return written;
}

// Stores the list as the whole set of bookmarks and returns the addresses that are gone from it,
// for the caller to prune their icons. Icons of removed bookmarks are remembered in memory, so
// that a bookmark put back later gets them again. It can fail after rows are deleted and after the
// remembered list has changed, so the caller must be able to undo both.
Expected<std::vector<std::string>, StoreFailure> LibraryStore::replaceBookmarks(const std::vector<SavedBookmark>& list)
{
    if (!acceptsBookmarkList(list))
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidBookmarks)));

    // Rows that do not decode were never shown, so the new list cannot speak for them: they
    // keep their places and the new list takes the free ones.
    std::vector<SavedBookmark> stored;
    // Positions the new list may not use: those of rows that fail to decode here and those already
    // marked in skippedBookmarkPositions_, even if they decode now.
    std::set<std::int64_t> kept;
    {
        auto rows = statement("SELECT position,payload FROM bookmarks ORDER BY position");
        if (!rows)
            return failure(std::move(rows).error());
        while (true) {
            const int step = sqlite3_step(rows->pointer());
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                return failure(StoreFailure(sqliteFailure()));
            const auto position = static_cast<std::int64_t>(sqlite3_column_int64(rows->pointer(), 0));
            auto bookmark = decodeRecord<SavedBookmark>(payloadText(rows->pointer(), 1));
            if (bookmark && !skippedBookmarkPositions_.contains(position))
                stored.push_back(std::move(*bookmark));
            else
                kept.insert(position);
        }
    }
    // The kept rows count towards the limit. With 3 of them, the new list may hold at most the
    // maximum less 3, though it passed the check above on its own.
    if (list.size() + kept.size() > maximumSavedBookmarks)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidBookmarks)));

    std::unordered_set<std::string> addresses;
    for (const auto& bookmark : list)
        addresses.insert(bookmark.address);
    std::vector<const SavedBookmark*> removed;
    std::vector<std::string> removedAddresses;
    // Compared by address and not by identity: a bookmark replaced by another one with the same
    // address is not removed, and its icons stay.
    for (const auto& bookmark : stored) {
        if (!addresses.contains(bookmark.address)) {
            removed.push_back(&bookmark);
            removedAddresses.push_back(bookmark.address);
        }
    }
    std::unordered_map<std::string, SavedSiteIcons> removedIcons;
    // Read in slices of at most maximumIconReadAddresses, the last one cut short by std::min.
    // Addresses without icons may be missing from the result, which the lookup at the end allows
    // for.
    for (std::size_t start = 0; start < removedAddresses.size(); start += maximumIconReadAddresses) {
        const auto end = std::min(removedAddresses.size(), start + maximumIconReadAddresses);
        auto icons = siteIcons(std::vector(removedAddresses.begin() + start, removedAddresses.begin() + end));
        if (!icons)
            return failure(std::move(icons).error());
        removedIcons.merge(*icons);
    }

    if (kept.empty()) {
        PLENIX_TRY(execute("DELETE FROM bookmarks"));
    } else {
        auto clear = statement("DELETE FROM bookmarks WHERE position=?");
        if (!clear)
            return failure(std::move(clear).error());
        // Both ends of the range are included. Each free position is cleared by itself, and the
        // reset lets the statement be bound again for the next one.
        for (std::int64_t position = 0; position <= lastBookmarkPosition; ++position) {
            if (kept.contains(position))
                continue;
            sqlite3_bind_int64(clear->pointer(), 1, position);
            PLENIX_TRY(finish(*clear));
            sqlite3_reset(clear->pointer());
        }
    }

    auto insert = statement("INSERT INTO bookmarks(position,address,payload) VALUES(?,?,?)");
    if (!insert)
        return failure(std::move(insert).error());
    // Fills the free positions in list order. With position 1 kept, three bookmarks go to 0, 2 and
    // 3.
    std::int64_t position = 0;
    for (const auto& bookmark : list) {
        while (kept.contains(position))
            ++position;
        if (sqlite3_bind_int64(insert->pointer(), 1, position++) != SQLITE_OK)
            return failure(StoreFailure(sqliteFailure()));
        PLENIX_TRY(bindText(*insert, bookmark.address, 2));
        PLENIX_TRY(bindRecord(*insert, bookmark, 3));
        PLENIX_TRY(finish(*insert));
        sqlite3_reset(insert->pointer());

        // Looks for icons remembered from an earlier removal. Identity and address must both
        // match, so a new bookmark for the same page does not take over the icons of a deleted
        // one.
        const auto undone = std::find_if(removedBookmarkIcons_.begin(), removedBookmarkIcons_.end(),
            [&](const RemovedBookmarkIcons& entry) {
            return entry.id == bookmark.id && entry.address == bookmark.address;
        });
        if (undone == removedBookmarkIcons_.end())
            continue;
        // Copied because the erase destroys the entry. The entry is used up even when the icons
        // below are not written back.
        const auto icons = undone->icons;
        removedBookmarkIcons_.erase(undone);
        auto current = siteIcons({bookmark.address});
        if (!current)
            return failure(std::move(current).error());
        // Icons stored for the address at present win over the remembered ones, which may be
        // older.
        if (!current->empty())
            continue;
        if (icons.page)
            PLENIX_TRY(saveIcon(*icons.page, bookmark.address, false));
        if (icons.bookmark)
            PLENIX_TRY(saveIcon(*icons.bookmark, bookmark.address, true));
    }

    // Runs after the inserts, so that an entry the new list wants back is not pushed out by one
    // added now. Entries are appended, so the one dropped at the limit is the oldest.
    for (const auto* bookmark : removed) {
        const auto icons = removedIcons.find(bookmark->address);
        if (icons == removedIcons.end())
            continue;
        if (removedBookmarkIcons_.size() >= maximumRemovedBookmarkIcons)
            removedBookmarkIcons_.erase(removedBookmarkIcons_.begin());
        removedBookmarkIcons_.push_back(RemovedBookmarkIcons {bookmark->id, bookmark->address, icons->second});
    }
    return removedAddresses;
}

// Removing an id that is not in the table succeeds. The name is joined into the SQL because SQLite
// cannot bind a table name as a parameter.
LibraryStore::Status LibraryStore::remove(const Uuid& id, std::string_view table)
{
    // The table is always one of the store's own names, never outside input.
    auto deletion = statement("DELETE FROM " + std::string(table) + " WHERE id=?");
    if (!deletion)
        return failure(std::move(deletion).error());
    PLENIX_TRY(bindText(*deletion, id.text(), 1));
    return finish(*deletion);
}

// Checks the payload, then hands the change to the code for its kind. The visitor has no
// catch-all, so a new kind of change does not compile until it is given a branch here. commit()
// handles bookmark lists and plain frames itself and does not send them this way.
LibraryStore::Status LibraryStore::apply(const LibraryChange& change)
{
    if (auto refusal = payloadRefusal(change))
        return failure(StoreFailure(std::move(*refusal)));
    return std::visit(Overloaded {
                          [this](const LibraryChange::Bookmarks& value) -> Status {
                              auto removed = replaceBookmarks(value.bookmarks);
                              if (!removed)
                                  return failure(std::move(removed).error());
                              return pruneBookmarkIcons(*removed);
                          },
                          [this](const LibraryChange::BranchPositions& value) {
        return applyBranchPositions(value);
                          },
                          [this](const LibraryChange::Favicon& value) {
        return applyFavicon(value);
    },
        [this](const LibraryChange::Plenix& value) -> Status {
            auto payload = encodeRecord(value.record);
            if (!payload)
                return failure(StoreFailure(std::move(payload).error()));
            // Updates an existing row in place. INSERT OR REPLACE would delete the row first, and
            // with it whatever hangs on the row through a cascading foreign key.
            return applyUpsert("INSERT INTO plenixes(id,payload) VALUES(?,?) ON CONFLICT(id) DO UPDATE SET "
                               "payload=excluded.payload",
                value.record.id.text(), *payload);
        },
        [this](const LibraryChange::Frame& value) { return applyFrame(value.record); },
        [this](const LibraryChange::Theme& value) -> Status {
            auto payload = themes::encodeThemePayload(value.preference);
            if (!payload)
                return failure(
                    StoreFailure(LibraryFailure(LibraryRefusal::themePayload, themes::message(payload.error()))));
            return applyUpsert("INSERT INTO plenix_themes(plenix,payload) VALUES(?,?) ON CONFLICT(plenix) DO "
                               "UPDATE SET payload=excluded.payload",
                value.plenix.text(), std::string(payload->begin(), payload->end()));
        },
        [this](const LibraryChange::Navigation& value) { return applyNavigation(value.record, value.history); },
        [this](const LibraryChange::ConnectedFrame& value) { return applyConnectedFrame(value); },
        [this](const LibraryChange::RemoveFrame& value) { return remove(value.frame.rawValue, "frames"); },
        [this](const LibraryChange::RemovePlenix& value) { return applyRemovePlenix(value.plenix); },
    },
        change.value);
}

// The SQL must take the key as its first parameter and the payload as its second. Both strings
// belong to the caller and outlive the step.
LibraryStore::Status LibraryStore::applyUpsert(std::string_view sql, const std::string& key, const std::string& payload)
{
    auto upsert = statement(sql);
    if (!upsert)
        return failure(std::move(upsert).error());
    PLENIX_TRY(bindText(*upsert, key, 1));
    PLENIX_TRY(bindPayload(*upsert, payload, 2));
    return finish(*upsert);
}

// Moves frames by reading each stored record, changing only its x and y and writing it back. The
// first frame that is missing, archived or in another plenix fails the change; frames moved before
// it are undone by the rollback in commit().
LibraryStore::Status LibraryStore::applyBranchPositions(const LibraryChange::BranchPositions& change)
{
    auto read = statement("SELECT payload FROM frames WHERE id=? AND plenix=?");
    if (!read)
        return failure(std::move(read).error());
    auto update = statement("UPDATE frames SET payload=? WHERE id=?");
    if (!update)
        return failure(std::move(update).error());
    // Bound once for the whole loop, as sqlite3_reset() keeps the bindings. Only the frame's id
    // changes from turn to turn.
    PLENIX_TRY(bindText(*read, change.plenix.text(), 2));
    for (const auto& position : change.positions) {
        // NaN and the infinities are refused before they can reach the stored record.
        if (!std::isfinite(position.x) || !std::isfinite(position.y))
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::unavailableBranchFrame)));
        PLENIX_TRY(bindText(*read, position.frame.text(), 1));
        const int step = sqlite3_step(read->pointer());
        if (step == SQLITE_DONE)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::unavailableBranchFrame)));
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        auto record = decodeRecord<FrameRecord>(payloadText(read->pointer(), 0));
        if (!record)
            return failure(StoreFailure(std::move(record).error()));
        if (record->archivedAt)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::archivedBranchFrame)));
        record->placement.x = position.x;
        record->placement.y = position.y;
        PLENIX_TRY(bindRecord(*update, *record, 1));
        PLENIX_TRY(bindText(*update, position.frame.text(), 2));
        PLENIX_TRY(finish(*update));
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so both
        // are reset before the next position.
        sqlite3_reset(read->pointer());
        sqlite3_reset(update->pointer());
    }
    return std::monostate {};
}

// Saves an icon only if the page is still wanted: either the frame holds the same artifact and
// shows exactly this address, or the bookmark for the address is the owner named by the change.
// Two queries settle this before anything is written.
LibraryStore::Status LibraryStore::applyFavicon(const LibraryChange::Favicon& change)
{
    bool stores = false;
    {
        auto frame = statement(frameQuery);
        if (!frame)
            return failure(std::move(frame).error());
        PLENIX_TRY(bindText(*frame, change.frame.text(), 1));
        const int step = sqlite3_step(frame->pointer());
        // No row means the frame is gone, which is no failure: the bookmark may still want the
        // icon. A row that does not decode does fail the change.
        if (step == SQLITE_ROW) {
            auto metadata = decodeRecord<SavedFrameMetadata>(payloadText(frame->pointer(), 0));
            if (!metadata)
                return failure(StoreFailure(std::move(metadata).error()));
            stores = metadata->artifact == change.artifact && showsAddress(metadata->content, change.address);
        } else if (step != SQLITE_DONE) {
            return failure(StoreFailure(sqliteFailure()));
        }
    }
    // The identity is compared as well as the address, so that an icon fetched for a bookmark
    // since replaced is not stored on its behalf.
    if (!stores && change.owner) {
        auto bookmark = statement(bookmarkByAddressQuery);
        if (!bookmark)
            return failure(std::move(bookmark).error());
        PLENIX_TRY(bindText(*bookmark, change.address, 1));
        const int step = sqlite3_step(bookmark->pointer());
        if (step == SQLITE_ROW) {
            auto saved = decodeRecord<SavedBookmark>(payloadText(bookmark->pointer(), 0));
            if (!saved)
                return failure(StoreFailure(std::move(saved).error()));
            stores = saved->id == *change.owner;
        } else if (step != SQLITE_DONE) {
            return failure(StoreFailure(sqliteFailure()));
        }
    }
    // An icon for a page the frame no longer shows is dropped, not refused.
    if (!stores)
        return std::monostate {};

    PLENIX_TRY(saveIcon(change.raster, change.address, false));
    // Decides what happens to the bookmark's separate icon. Preserve leaves it alone, and a
    // Distinct raster that differs from the page's is saved beside it. Everything else, including
    // a Distinct raster equal to the page's, falls through to the deletion, so the same picture is
    // not kept twice.
    const auto* distinct = std::get_if<BookmarkIconUpdate::Distinct>(&change.bookmark.value);
    if (std::holds_alternative<BookmarkIconUpdate::Preserve>(change.bookmark.value))
        return std::monostate {};
    if (distinct != nullptr && distinct->raster != change.raster)
        return saveIcon(distinct->raster, change.address, true);
    auto forget = statement("DELETE FROM page_favicons WHERE address=? AND purpose=1");
    if (!forget)
        return failure(std::move(forget).error());
    PLENIX_TRY(bindText(*forget, change.address, 1));
    return finish(*forget);
}

// Inserts the frame or updates its row. A row passed in encoded must come from this same record
// and is not meant for an interrupted import, which may be merged below; the encoded row would
// then lack the merged content. commit() keeps to this by way of precoded().
LibraryStore::Status LibraryStore::applyFrame(const FrameRecord& record, const EncodedFrame* encoded)
{
    // A finished import is never turned back into an interrupted one by a late record.
    const FrameRecord* written = &record;
    // Kept empty unless needed: a default record draws fresh random identities.
    std::optional<FrameRecord> merged;
    if (std::holds_alternative<FrameContent::InterruptedImport>(record.content.value)) {
        auto read = statement(frameQuery);
        if (!read)
            return failure(std::move(read).error());
        PLENIX_TRY(bindText(*read, record.id.text(), 1));
        const int step = sqlite3_step(read->pointer());
        if (step == SQLITE_ROW) {
            auto stored = decodeRecord<FrameRecord>(payloadText(read->pointer(), 0));
            if (!stored)
                return failure(StoreFailure(std::move(stored).error()));
            // The same artifact already has its media, so the stored content and restoration are
            // kept while the other fields come from the new record. With another artifact, or
            // without stored media, the record is written as given.
            if (stored->artifact == record.artifact && mediaSource(stored->content) != nullptr) {
                merged = record;
                merged->content = stored->content;
                merged->restoration = stored->restoration;
                written = &*merged;
            }
        } else if (step != SQLITE_DONE) {
            return failure(StoreFailure(sqliteFailure()));
        }
    }

    auto upsert = statement("INSERT INTO frames(id,plenix,asset,payload) VALUES(?,?,?,?) ON CONFLICT(id) DO UPDATE "
                            "SET plenix=excluded.plenix,asset=excluded.asset,payload=excluded.payload");
    if (!upsert)
        return failure(std::move(upsert).error());
    // Encoded here unless it was ahead; bound in place: every text lives until the row is written.
    std::optional<EncodedFrame> own;
    // Encodes what written points to, which may be the merged record and not the argument. The
    // object sits outside the if because the bindings below use its texts until the step.
    if (encoded == nullptr)
        encoded = &own.emplace(
            EncodedFrame {UuidText(written->id.rawValue), UuidText(written->plenix.rawValue), encodeRecord(*written)});
    PLENIX_TRY(bindText(*upsert, encoded->id.view(), 1, true));
    PLENIX_TRY(bindText(*upsert, encoded->plenix.view(), 2, true));
    // For content other than media the third parameter stays unbound, which SQLite takes as NULL,
    // so the update also clears an asset the row had before.
    if (const auto* media = mediaSource(written->content))
        PLENIX_TRY(bindText(*upsert, media->asset.text(), 3));
    if (!encoded->payload)
        return failure(StoreFailure(encoded->payload.error()));
    PLENIX_TRY(bindPayload(*upsert, *encoded->payload, 4, true));
    return finish(*upsert);
}

// Writes the frame first, then its new or changed history entries, then the removals, and last
// checks that the current entry exists. An id both written and removed ends up removed.
LibraryStore::Status LibraryStore::applyNavigation(const FrameRecord& record, const HistoryDelta& history)
{
    PLENIX_TRY(applyFrame(record));
    for (const auto& entry : history.entries) {
        // The WHERE keeps an entry with its frame: an id already stored under another frame leaves
        // that row as it is, without an error.
        auto upsert = statement("INSERT INTO history_entries(id,frame,asset,position,payload) VALUES(?,?,?,?,?) ON "
                                "CONFLICT(id) DO UPDATE SET asset=excluded.asset,position=excluded.position,"
                                "payload=excluded.payload WHERE frame=excluded.frame");
        if (!upsert)
            return failure(std::move(upsert).error());
        PLENIX_TRY(bindText(*upsert, entry.id.text(), 1));
        PLENIX_TRY(bindText(*upsert, entry.frame.text(), 2));
        if (const auto* media = mediaSource(entry.content))
            PLENIX_TRY(bindText(*upsert, media->asset.text(), 3));
        if (sqlite3_bind_int64(upsert->pointer(), 4, entry.order) != SQLITE_OK)
            return failure(StoreFailure(sqliteFailure()));
        PLENIX_TRY(bindRecord(*upsert, entry, 5));
        PLENIX_TRY(finish(*upsert));
    }
    for (const auto& removed : history.removed) {
        auto deletion = statement("DELETE FROM history_entries WHERE id=? AND frame=?");
        if (!deletion)
            return failure(std::move(deletion).error());
        PLENIX_TRY(bindText(*deletion, removed.text(), 1));
        PLENIX_TRY(bindText(*deletion, record.id.text(), 2));
        PLENIX_TRY(finish(*deletion));
    }
    // Checked after the removals, so that a change cannot delete the entry its own record names as
    // current. An entry stored under another frame counts as missing too.
    if (record.historyEntry) {
        auto current = statement("SELECT 1 FROM history_entries WHERE id=? AND frame=?");
        if (!current)
            return failure(std::move(current).error());
        PLENIX_TRY(bindText(*current, record.historyEntry->text(), 1));
        PLENIX_TRY(bindText(*current, record.id.text(), 2));
        const int step = sqlite3_step(current->pointer());
        if (step == SQLITE_DONE)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::missingCurrentEntry)));
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
    }
    return std::monostate {};
}

// Writes the child frame, with its history if there is one, and then the connector to the frame it
// was opened from. The origin of a child is fixed by the first connector stored for it.
LibraryStore::Status LibraryStore::applyConnectedFrame(const LibraryChange::ConnectedFrame& change)
{
    if (change.history)
        PLENIX_TRY(applyNavigation(change.record, *change.history));
    else
        PLENIX_TRY(applyFrame(change.record));
    const auto& connector = change.connector;
    // The update sets origin to the value it already has; its purpose is to count as one changed
    // row when the connector matches. A child stored with origin A gives 1 when A is sent again
    // and 0 when B is sent. The opening order stays as first stored.
    auto upsert = statement("INSERT INTO frame_connectors(child,origin,plenix,opening_order) VALUES(?,?,?,?) ON "
                            "CONFLICT(child) DO UPDATE SET origin=excluded.origin WHERE origin=excluded.origin AND "
                            "plenix=excluded.plenix");
    if (!upsert)
        return failure(std::move(upsert).error());
    PLENIX_TRY(bindText(*upsert, connector.child.text(), 1));
    PLENIX_TRY(bindText(*upsert, connector.origin.text(), 2));
    PLENIX_TRY(bindText(*upsert, connector.plenix.text(), 3));
    if (sqlite3_bind_int64(upsert->pointer(), 4, connector.openingOrder) != SQLITE_OK)
        return failure(StoreFailure(sqliteFailure()));
    PLENIX_TRY(finish(*upsert));
    // Must follow the upsert directly, because sqlite3_changes() reports on the latest insert,
    // update or delete of the connection.
    if (sqlite3_changes(connection()) != 1)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::differentOrigin)));
    return std::monostate {};
}

// Refuses to remove the last plenix. The inner LIMIT ends the search at the first other row, so
// the count is 0 or 1 however many there are. The check holds until the deletion because commit()
// already has the write lock.
LibraryStore::Status LibraryStore::applyRemovePlenix(const Identity<PlenixTag>& plenix)
{
    auto others = integer("SELECT COUNT(*) FROM (SELECT id FROM plenixes WHERE id != ? LIMIT 1)", plenix.text());
    if (!others)
        return failure(std::move(others).error());
    if (*others < 1)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::lastPlenix)));
    return remove(plenix.rawValue, "plenixes");
}

#undef PLENIX_TRY

} // namespace plenix::library
