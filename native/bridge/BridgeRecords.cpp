/*
 * Turns the view's frame header records into anchors the bridge can use, and supplies the names
 * and keys by which frames are shown and looked up. The functions keep no state and return values
 * of their own, so the header records need not outlive the call.
 */
#include "native/bridge/BridgeRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace plenix::native {

BrowserFrameAnchor makeFrameAnchor(std::uint64_t plenix, const PlenixFrameHeader& header)
{
    BrowserFrameAnchor anchor;
    anchor.plenixID = plenix;
    anchor.frameID = header.frame;
    anchor.revision = header.revision;
    anchor.stacking = header.stacking;
    anchor.bounds = QRectF(header.frame_x, header.frame_y, header.frame_width, header.frame_height);
    anchor.headerBounds = QRectF(header.header_x, header.header_y, header.header_width, header.header_view_height);
    anchor.inset = header.header_height;
    anchor.zoom = header.scale;
    anchor.selected = header.selected;
    anchor.exposed = header.roomy;
    anchor.resizeExposed = header.grip_visible;
    anchor.detachedHeader = header.detached;

    // The count comes from the record itself; never read past the regions it can hold.
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(header.region_count, BrowserFrameAnchor::maximumContentRegions));
    // Content starts below the header unless the header is detached. With a frame at (100, 50) and
    // a header 30 high, a region at (110, 90) becomes (10, 10); with a detached header it becomes
    // (10, 40).
    const double top = header.frame_y + (header.detached ? 0.0 : header.header_height);
    anchor.contentRegions.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const PlenixRect& region = header.regions[index];
        anchor.contentRegions.emplace_back(region.x - header.frame_x, region.y - top, region.width, region.height);
    }
    return anchor;
}

std::vector<BrowserFrameAnchor> makeFrameAnchors(std::uint64_t plenix, std::span<const PlenixFrameHeader> headers)
{
    std::vector<BrowserFrameAnchor> anchors;
    anchors.reserve(headers.size());
    for (const PlenixFrameHeader& header : headers)
        anchors.push_back(makeFrameAnchor(plenix, header));
    return anchors;
}

std::string frameDisplayName(const std::optional<std::string>& storedName,
    const std::optional<std::string>& publishedTitle, bool webpage)
{
    // A stored name wins whenever it is present, even if it is an empty string.
    if (storedName)
        return *storedName;
    if (publishedTitle)
        return *publishedTitle;
    return webpage ? "Webpage" : "Untitled tab";
}

std::string frameKey(std::uint64_t plenix, std::uint64_t frame)
{
    // Two 64-bit numbers take at most 20 digits each; with the colon and the terminator that is 42
    // characters, so 48 cannot truncate a key.
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64, plenix, frame);
    return text;
}

} // namespace plenix::native
