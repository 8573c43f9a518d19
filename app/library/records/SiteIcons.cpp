/*
 * Checks icon bytes before a FaviconRaster can hold them, and works out which icons an address has
 * after a write. Both factories share one format test, so width() and height() can index the data
 * without checks.
 */
#include "app/library/records/SiteIcons.h"

namespace plenix::library {

namespace {

bool followsRasterFormat(std::span<const std::uint8_t> data)
{
    if (data.size() < 2)
        return false;
    const std::size_t width = data[0];
    const std::size_t height = data[1];
    if (width < 1 || width > FaviconRaster::maximumSide || height < 1 || height > FaviconRaster::maximumSide)
        return false;
    // Exact size, with no trailing bytes: 16 × 16 pixels need 16 * 16 * 4 + 2 = 1026.
    return data.size() == width * height * 4 + 2;
}

} // namespace

std::optional<FaviconRaster> FaviconRaster::create(std::vector<std::uint8_t> data)
{
    if (!followsRasterFormat(data))
        return std::nullopt;
    return FaviconRaster(std::move(data));
}

std::optional<FaviconRaster> FaviconRaster::create(std::span<const std::uint8_t> data)
{
    if (!followsRasterFormat(data))
        return std::nullopt;
    return FaviconRaster(std::vector<std::uint8_t>(data.begin(), data.end()));
}

SavedSiteIcons SavedSiteIcons::applying(FaviconRaster newPage, const BookmarkIconUpdate& update) const
{
    // newPage is moved away here, so the comparison below reads next.page.
    SavedSiteIcons next {.page = std::move(newPage), .bookmark = bookmark};
    if (const auto* distinct = std::get_if<BookmarkIconUpdate::Distinct>(&update.value)) {
        // The same bytes as the page icon need no separate copy: the page icon serves.
        if (distinct->raster == *next.page)
            next.bookmark.reset();
        else
            next.bookmark = distinct->raster;
    } else if (std::holds_alternative<BookmarkIconUpdate::UsePage>(update.value)) {
        // Preserve matches neither branch and keeps the bookmark copied above.
        next.bookmark.reset();
    }
    return next;
}

} // namespace plenix::library
