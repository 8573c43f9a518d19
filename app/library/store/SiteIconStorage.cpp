/*
 * Stores site icons in two tables: one holds each image once under the SHA-256 digest of its
 * bytes, the other maps an address and a purpose, page or bookmark, to a digest. saveIcon writes
 * the image and then the mapping, siteIcons joins them again for a batch of addresses, and
 * pruneBookmarkIcons runs a pruning statement for each address given.
 */
#include "app/library/store/Digest.h"
#include "app/library/store/LibraryStore.h"

namespace plenix::library {

LibraryStore::Status LibraryStore::saveIcon(const FaviconRaster& raster, const std::string& address, bool bookmark)
{
    const auto digest = sha256(raster.data());
    // The image goes in before the mapping that refers to it. The same bytes give the same digest,
    // so an image already stored is left alone and shared between addresses.
    auto image = statement("INSERT INTO favicon_images(digest,raster) VALUES(?,?) ON CONFLICT(digest) DO NOTHING");
    if (!image)
        return failure(std::move(image).error());
    if (auto bound = bindBytes(*image, digest, 1); !bound)
        return bound;
    if (auto bound = bindBytes(*image, raster.data(), 2); !bound)
        return bound;
    if (auto done = finish(*image); !done)
        return done;

    // The digest is only rewritten when it changes, so the trigger that forgets an unused
    // image fires only for a real replacement.
    auto icon = statement("INSERT INTO page_favicons(address,purpose,digest) VALUES(?,?,?) ON "
                          "CONFLICT(address,purpose) DO UPDATE SET digest=excluded.digest WHERE digest IS NOT "
                          "excluded.digest");
    if (!icon)
        return failure(std::move(icon).error());
    if (auto bound = bindText(*icon, address, 1); !bound)
        return bound;
    if (sqlite3_bind_int(icon->pointer(), 2, bookmark ? 1 : 0) != SQLITE_OK)
        return failure(StoreFailure(sqliteFailure()));
    if (auto bound = bindBytes(*icon, digest, 3); !bound)
        return bound;
    return finish(*icon);
}

// Addresses without a usable icon are absent from the result, so callers must expect fewer entries
// than they asked for.
Expected<std::unordered_map<std::string, SavedSiteIcons>, StoreFailure> LibraryStore::siteIcons(
    const std::vector<std::string>& addresses)
{
    std::unordered_map<std::string, SavedSiteIcons> result;
    if (addresses.empty())
        return result;
    if (addresses.size() > maximumIconReadAddresses)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::iconBatchTooLarge)));

    // One parameter per address; only their number goes into the text.
    std::string sql = "SELECT page_favicons.address,favicon_images.raster,page_favicons.purpose FROM page_favicons "
                      "JOIN favicon_images ON favicon_images.digest=page_favicons.digest WHERE page_favicons.address "
                      "IN (";
    // Three addresses give "?,?,?". The values are bound below, so their contents cannot change
    // the statement.
    for (std::size_t index = 0; index < addresses.size(); ++index)
        sql += index == 0 ? "?" : ",?";
    sql += ")";
    auto read = statement(sql);
    if (!read)
        return failure(std::move(read).error());
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        // SQLite numbers parameters from 1, the vector from 0.
        if (auto bound = bindText(*read, addresses[index], static_cast<int>(index) + 1); !bound)
            return failure(std::move(bound).error());
    }
    while (true) {
        const int step = sqlite3_step(read->pointer());
        if (step == SQLITE_DONE)
            return result;
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        // This memory belongs to SQLite and lasts until the next step, so the raster is built
        // within the same turn of the loop.
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(read->pointer(), 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(read->pointer(), 1));
        // An unusable image is skipped and not reported, so one bad row does not cost the other
        // icons.
        if (bytes == nullptr || size > maximumRasterBytes)
            continue;
        auto raster = FaviconRaster::create(std::span(bytes, size));
        if (!raster)
            continue;
        const auto* text = sqlite3_column_text(read->pointer(), 0);
        // The lookup creates the entry on first use, so the page and bookmark rows of one address
        // fill the same entry in either order.
        auto& icons = result[text != nullptr ? reinterpret_cast<const char*>(text) : ""];
        if (sqlite3_column_int64(read->pointer(), 2) != 0)
            icons.bookmark = std::move(*raster);
        else
            icons.page = std::move(*raster);
    }
}

LibraryStore::Status LibraryStore::pruneBookmarkIcons(const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return std::monostate {};
    auto prune = statement(bookmarkIconPruningStatement());
    if (!prune)
        return failure(std::move(prune).error());
    for (const auto& address : addresses) {
        if (auto bound = bindText(*prune, address, 1); !bound)
            return bound;
        if (auto done = finish(*prune); !done)
            return done;
        // Makes the statement ready to take the next address.
        sqlite3_reset(prune->pointer());
    }
    return std::monostate {};
}

} // namespace plenix::library
