#include "app/library/store/LibraryStore.h"

#include <algorithm>

namespace plenix::library {

std::string LibraryStore::coverMembership()
{
    return "EXISTS (SELECT 1 FROM bookmarks WHERE bookmarks.address=bookmark_covers.address AND "
        + payloadField("bookmarks.payload", "$.id") + "=bookmark_covers.bookmark)";
}

LibraryStore::Status LibraryStore::pruneBookmarkCovers(const std::vector<Uuid>& retaining)
{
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
    const auto first = retaining.size() - kept;
    for (std::size_t index = 0; index < kept; ++index) {
        if (auto bound = bindText(*prune, retaining[first + index].text(), static_cast<int>(index) + 1); !bound)
            return bound;
    }
    return finish(*prune);
}

} // namespace plenix::library
