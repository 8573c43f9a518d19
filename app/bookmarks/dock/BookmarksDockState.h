#pragma once

// The dock view's own types and the geometry of its row, shared by the view, its items and its
// drop handling. Main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/library/session/FrameTabEntry.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::bookmarks::dock {

// One item of the row: a bookmark, or the gap a drop would fill.
struct Item {
    struct Gap {
        friend bool operator==(const Gap&, const Gap&) = default;
    };
    std::variant<BookmarkFixture, Gap> value;

    struct ID {
        std::variant<BookmarkFixture::ID, Gap> value;
        friend bool operator==(const ID&, const ID&) = default;
    };
    ID id() const
    {
        if (const auto* bookmark = std::get_if<BookmarkFixture>(&value))
            return {bookmark->id};
        return {Gap {}};
    }
};

struct ItemIDHash {
    std::size_t operator()(const Item::ID& id) const
    {
        // The case first, then the bookmark's raw id.
        if (const auto* bookmark = std::get_if<BookmarkFixture::ID>(&id.value))
            return std::hash<std::string>()("0" + bookmark->rawValue);
        return std::hash<std::string>()("1");
    }
};

// The tabs of the selected plenix the dock counts as open.
struct TabMembership {
    std::vector<library::FrameNavigationFixture> entries;
    bool onPlenix = false;
    friend bool operator==(const TabMembership&, const TabMembership&) = default;
};

// Where the padded row lies in the scroll viewport: negative once scrolled toward its end.
// Not observed; one object for the life of the dock.
struct DropGeometry {
    double contentStart = 0;
    double contentEnd = 0;
};

// The row's geometry, in points.
namespace geometry {
inline constexpr double tileSide = 40;
inline constexpr double pitch = 48;
inline constexpr double paddingLeading = 8;
inline constexpr double paddingTrailing = 8;
inline constexpr double paddingTop = 8;
inline constexpr double paddingBottom = 10;
inline constexpr double viewportHeight = tileSide + paddingTop + paddingBottom;
inline constexpr double topCornerRadius = 18;
inline constexpr double trackingHeight = 66;
inline constexpr double edgeTolerance = 0.5;
} // namespace geometry

} // namespace plenix::bookmarks::dock

namespace plenix::bookmarks::dock {

// The padded row's own width for `count` tiles: the tiles 8 points apart with 8 at each end.
inline double rowWidth(std::size_t count)
{
    const double tiles = count == 0 ? 0 : double(count) * geometry::pitch - (geometry::pitch - geometry::tileSide);
    return tiles + geometry::paddingLeading + geometry::paddingTrailing;
}

// The dock's width for `count` tiles: the row's own, capped by the room the window's utilities
// leave and by 80 % of the window; 0 for none or no room.
inline double dockWidth(std::int64_t count, double windowWidth, double utilityExtent)
{
    if (count <= 0)
        return 0;
    const double natural = rowWidth(static_cast<std::size_t>(count));
    const double cap = std::max(0.0, std::min(windowWidth - 2 * (utilityExtent + 8), 0.8 * windowWidth));
    return std::min(natural, cap);
}

// The utilities' extent beside the dock: narrower in focus mode and in private windows.
inline constexpr double utilityExtent = 204;
inline constexpr double compactUtilityExtent = 162;

} // namespace plenix::bookmarks::dock
