/*
 * Stores cover images for bookmarks and returns one only while its bookmark still exists at the
 * same address and the image matches its stored SHA-256 digest. saveBookmarkCover() writes the
 * digest beside the image and bookmarkCover() checks it. A bookmark that changes address thus
 * loses its cover with no update to the cover row, which pruneBookmarkCovers() can later delete.
 */
#include "app/library/store/Digest.h"
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreInternals.h"

#include <algorithm>
#include <cstring>

namespace plenix::library {

// The condition names bookmark_covers directly, so it fits only statements that use that table
// without an alias.
std::string LibraryStore::coverMembership()
{
    return "EXISTS (SELECT 1 FROM bookmarks WHERE bookmarks.address=bookmark_covers.address AND "
        + payloadField("bookmarks.payload", "$.id") + "=bookmark_covers.bookmark)";
}

LibraryStore::Status LibraryStore::pruneBookmarkCovers(const std::vector<Uuid>& retaining)
{
    // Caps the number of placeholders, since SQLite limits how many a statement may have.
    // `retaining` spares only covers that have no matching bookmark; the others are not deleted
    // anyway.
    const auto kept = std::min(retaining.size(), maximumRetainedCovers);
    std::string sql = "DELETE FROM bookmark_covers WHERE NOT " + coverMembership();
    if (kept > 0) {
        sql += " AND bookmark NOT IN (";
        for (std::size_t index = 0; index < kept; ++index)
            sql += index == 0 ? "?" : ",?";
        sql += ")";
    }
    auto prune = statement(sql);
    if (!prune)
        return failure(std::move(prune).error());
    // Keeps the end of the list when it is too long: with 5 ids and room for 3, first is 2 and ids
    // 2, 3 and 4 go to parameters 1, 2 and 3.
    const auto first = retaining.size() - kept;
    for (std::size_t index = 0; index < kept; ++index) {
        if (auto bound = bindText(*prune, retaining[first + index].text(), static_cast<int>(index) + 1); !bound)
            return bound;
    }
    return finish(*prune);
}

Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> LibraryStore::bookmarkCover(
    const BookmarkCoverKey& key)
{
    auto read =
        statement("SELECT revision,image FROM bookmark_covers WHERE bookmark=? AND address=? AND " + coverMembership());
    if (!read)
        return failure(std::move(read).error());
    if (auto bound = bindText(*read, key.bookmark.text(), 1); !bound)
        return failure(std::move(bound).error());
    if (auto bound = bindText(*read, key.address, 2); !bound)
        return failure(std::move(bound).error());
    const int step = sqlite3_step(read->pointer());
    // No matching row is a successful empty answer; only a failing step is an error.
    if (step == SQLITE_DONE)
        return std::optional<std::vector<std::uint8_t>> {};
    if (step != SQLITE_ROW)
        return failure(StoreFailure(sqliteFailure()));
    // The blob is fetched before its length, the order SQLite advises. The pointer belongs to the
    // statement, so it is used before the statement steps again or ends.
    const auto* revision = static_cast<const std::uint8_t*>(sqlite3_column_blob(read->pointer(), 0));
    const auto revisionSize = static_cast<std::size_t>(sqlite3_column_bytes(read->pointer(), 0));
    auto image = store::boundedImage(read->pointer(), 1, maximumImageBytes);
    // The length must be right before the memcmp below, which reads a full digest from the stored
    // revision.
    if (revision == nullptr || revisionSize != Sha256Digest {}.size() || !image)
        return std::optional<std::vector<std::uint8_t>> {};
    // Altered bytes read as no cover; the row is left for pruning.
    const auto digest = sha256(*image);
    if (std::memcmp(digest.data(), revision, digest.size()) != 0)
        return std::optional<std::vector<std::uint8_t>> {};
    return image;
}

LibraryStore::Status LibraryStore::saveBookmarkCover(std::span<const std::uint8_t> image, const BookmarkCoverKey& key)
{
    // An unsuitable image is skipped and still reported as success.
    if (image.empty() || image.size() > maximumImageBytes)
        return std::monostate {};
    if (auto ready = prepareWrite(); !ready)
        return ready;
    // The SELECT yields one row or none, so a missing bookmark or a full table inserts nothing and
    // is no error. An existing cover for the bookmark wins, even one for an old address, until
    // pruning removes it. Numbered parameters let the id and address be bound once though each is
    // used twice.
    auto insert = statement("INSERT INTO bookmark_covers(bookmark,address,revision,image) SELECT ?1,?2,?3,?4 WHERE "
                            "EXISTS (SELECT 1 FROM bookmarks WHERE address=?2 AND "
        + payloadField("payload", "$.id") + "=?1) AND (SELECT count(*) FROM bookmark_covers) < "
        + std::to_string(maximumBookmarkCovers) + " ON CONFLICT(bookmark) DO NOTHING");
    if (!insert)
        return failure(std::move(insert).error());
    const auto digest = sha256(image);
    if (auto bound = bindText(*insert, key.bookmark.text(), 1); !bound)
        return bound;
    if (auto bound = bindText(*insert, key.address, 2); !bound)
        return bound;
    if (auto bound = bindBytes(*insert, digest, 3); !bound)
        return bound;
    if (auto bound = bindBytes(*insert, image, 4); !bound)
        return bound;
    return finish(*insert);
}

} // namespace plenix::library
