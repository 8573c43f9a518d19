/*
 * Keeps a capped set of page images in the library's SQLite database. A save checks the image
 * size, then in one transaction inserts the image if the frame's stored payload still names the
 * same artifact and address and is not archived, and trims the oldest rows beyond the cap. Reads
 * find an image by frame, artifact and address together, or list the frames that have one, newest
 * sequence first. The first failure ends a call and is the one returned.
 */
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreInternals.h"

namespace plenix::library {

Expected<std::vector<Identity<FrameTag>>, StoreFailure> LibraryStore::tabThumbnailFrames()
{
    auto read = statement(
        "SELECT frame FROM tab_thumbnails ORDER BY sequence DESC LIMIT " + std::to_string(maximumTabThumbnails));
    if (!read)
        return failure(std::move(read).error());
    std::vector<Identity<FrameTag>> frames;
    while (true) {
        const int step = sqlite3_step(read->pointer());
        if (step == SQLITE_DONE)
            return frames;
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        const auto* text = sqlite3_column_text(read->pointer(), 0);
        if (text == nullptr)
            continue;
        // Text that is no UUID is passed over like a NULL, so a bad row costs one entry and not
        // the whole list.
        if (const auto frame = Uuid::parse(reinterpret_cast<const char*>(text)))
            frames.push_back(Identity<FrameTag>(*frame));
    }
}

// An unknown key and an image of unusable size both answer as success without a value; failures
// are kept for the database itself.
Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> LibraryStore::tabThumbnail(const TabThumbnailKey& key)
{
    auto read = statement("SELECT image FROM tab_thumbnails WHERE frame=? AND artifact=? AND address=?");
    if (!read)
        return failure(std::move(read).error());
    if (auto bound = bindText(*read, key.frame.text(), 1); !bound)
        return failure(std::move(bound).error());
    if (auto bound = bindText(*read, key.artifact.text(), 2); !bound)
        return failure(std::move(bound).error());
    if (auto bound = bindText(*read, key.address, 3); !bound)
        return failure(std::move(bound).error());
    const int step = sqlite3_step(read->pointer());
    if (step == SQLITE_DONE)
        return std::optional<std::vector<std::uint8_t>> {};
    if (step != SQLITE_ROW)
        return failure(StoreFailure(sqliteFailure()));
    return store::boundedImage(read->pointer(), 0, maximumImageBytes);
}

LibraryStore::Status LibraryStore::saveTabThumbnail(std::span<const std::uint8_t> image, const TabThumbnailKey& key)
{
    // An empty or oversized image counts as success but writes nothing, so an image stored earlier
    // under this key stays.
    if (image.empty() || image.size() > maximumImageBytes)
        return std::monostate {};
    if (auto ready = prepareWrite(); !ready)
        return ready;
    if (auto begun = execute("BEGIN IMMEDIATE"); !begun)
        return begun;
    const auto write = [&]() -> Status {
        // Plain extraction on purpose: a frame payload that is not JSON fails the save.
        auto insert = statement("INSERT OR REPLACE INTO tab_thumbnails(frame,artifact,address,image) "
                                "SELECT id,?1,?2,?3 FROM frames WHERE id=?4 "
                                "AND json_extract(CAST(payload AS TEXT),'$.artifact.rawValue')=?1 "
                                "AND json_extract(CAST(payload AS TEXT),'$.content.webpage._0')=?2 "
                                "AND json_extract(CAST(payload AS TEXT),'$.archivedAt') IS NULL");
        if (!insert)
            return failure(std::move(insert).error());
        if (auto bound = bindText(*insert, key.artifact.text(), 1); !bound)
            return bound;
        if (auto bound = bindText(*insert, key.address, 2); !bound)
            return bound;
        if (auto bound = bindBytes(*insert, image, 3); !bound)
            return bound;
        if (auto bound = bindText(*insert, key.frame.text(), 4); !bound)
            return bound;
        if (auto done = finish(*insert); !done)
            return done;
        // The subquery finds the newest row beyond the cap: with a cap of 3 and sequences 1 to 5,
        // OFFSET 3 gives 2, so rows 1 and 2 go. At or below the cap it yields NULL, the comparison
        // is never true and nothing is deleted.
        auto trim = statement("DELETE FROM tab_thumbnails WHERE sequence <= (SELECT sequence FROM tab_thumbnails "
                              "ORDER BY sequence DESC LIMIT 1 OFFSET "
            + std::to_string(maximumTabThumbnails) + ")");
        if (!trim)
            return failure(std::move(trim).error());
        if (auto done = finish(*trim); !done)
            return done;
        return execute("COMMIT");
    };
    auto written = write();
    // Some SQLite errors roll the transaction back by themselves; autocommit is then on again and
    // a ROLLBACK would itself fail.
    if (!written && sqlite3_get_autocommit(connection()) == 0)
        (void)execute("ROLLBACK"); // the first failure is the one reported
    return written;
}

} // namespace plenix::library
