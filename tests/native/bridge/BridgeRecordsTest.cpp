/*
 * Pins down the plain records that the bridge hands to the app: the defaults of an event, the
 * numbers behind event kinds, the conversion of a frame's header record into an anchor, and the
 * helpers that name and key a frame. The anchor tests start from the header helper and then change
 * the regions or the detached flag. No bridge or window is needed, since these are plain values
 * and free functions.
 */
#include "native/bridge/BridgeRecords.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

TEST(BridgeRecords, FreshEventIsAllZeroWithEmptyValue)
{
    const BrowserEvent event;
    EXPECT_EQ(event.kind, 0);
    EXPECT_EQ(event.generation, 0u);
    EXPECT_EQ(event.pageID, 0u);
    EXPECT_EQ(event.plenixID, 0u);
    EXPECT_EQ(event.frameID, 0u);
    EXPECT_EQ(event.operation, 0u);
    EXPECT_FALSE(event.success);
    EXPECT_EQ(event.value, "");
    EXPECT_FALSE(event.documentAddress.has_value());
    EXPECT_FALSE(event.faviconRaster.has_value());
    EXPECT_FALSE(event.bookmarkRaster.has_value());
    EXPECT_EQ(event.siteIconSelection, 0u);
    EXPECT_FALSE(event.bookmarkIconResolved);
    EXPECT_EQ(event.progress, 0.0);
    EXPECT_FALSE(event.canGoBack);
    EXPECT_FALSE(event.canGoForward);
}

TEST(BridgeRecords, EventKindsKeepTheirNumbers)
{
    // The kind travels as a bare integer in the event, so a renumbered enumerator would change
    // what a receiver reads without any compile error.
    EXPECT_EQ(static_cast<std::int64_t>(BrowserEventKind::embeddedPageAdopted), 19);
    EXPECT_EQ(static_cast<std::int64_t>(BrowserEventKind::creationFailed), 21);
    EXPECT_EQ(static_cast<std::int64_t>(BrowserEventKind::committedWithinDocument), 40);
    BrowserEvent event;
    event.setKind(BrowserEventKind::lifecycleState);
    EXPECT_EQ(event.kind, 13);
    EXPECT_EQ(event.eventKind(), BrowserEventKind::lifecycleState);
}

// The ids differ from one another so that a swapped one shows up in the anchor. The header shares
// the frame's origin and width, and inset fills both header heights. The braces zero the rest, so
// region_count is 0 until a test sets it.
PlenixFrameHeader header(double x, double y, double inset, bool detached)
{
    PlenixFrameHeader record {};
    record.frame = 7;
    record.revision = 3;
    record.stacking = 11;
    record.frame_x = x;
    record.frame_y = y;
    record.frame_width = 400;
    record.frame_height = 300;
    record.header_height = inset;
    record.scale = 0.5;
    record.selected = true;
    record.roomy = true;
    record.grip_visible = false;
    record.detached = detached;
    record.header_x = x;
    record.header_y = y;
    record.header_width = 400;
    record.header_view_height = inset;
    return record;
}

TEST(BridgeRecords, AnchorCopiesTheHeaderRecord)
{
    const BrowserFrameAnchor anchor = makeFrameAnchor(5, header(10, 20, 40, false));
    EXPECT_EQ(anchor.plenixID, 5u);
    EXPECT_EQ(anchor.frameID, 7u);
    EXPECT_EQ(anchor.revision, 3u);
    EXPECT_EQ(anchor.stacking, 11u);
    // bounds is the whole frame, while headerBounds is its top strip: the same origin and width,
    // with the inset of 40 as height.
    EXPECT_EQ(anchor.bounds, QRectF(10, 20, 400, 300));
    EXPECT_EQ(anchor.headerBounds, QRectF(10, 20, 400, 40));
    EXPECT_EQ(anchor.inset, 40);
    EXPECT_EQ(anchor.zoom, 0.5);
    EXPECT_TRUE(anchor.selected);
    EXPECT_TRUE(anchor.exposed);
    EXPECT_FALSE(anchor.resizeExposed);
    EXPECT_FALSE(anchor.detachedHeader);
    EXPECT_TRUE(anchor.contentRegions.empty());
}

TEST(BridgeRecords, AnchorRegionsAreRelativeToTheContent)
{
    struct Row {
        const char* name;
        bool detached;
        QPointF expected;
    };
    // With a detached header the content starts at the frame's origin, so (10, 20) less (10, 20)
    // gives (0, 0). An attached header pushes the content down by its inset to y 60, and 20 - 60
    // gives -40.
    const Row rows[] = {
        {"detached header", true, {0, 0}},
        {"attached header of inset 40", false, {0, -40}},
    };
    for (const Row& row : rows) {
        PlenixFrameHeader record = header(10, 20, 40, row.detached);
        record.region_count = 2;
        record.regions[0] = {10, 20, 50, 30}; // the frame's top-left corner
        record.regions[1] = {110, 220, 5, 6};
        const BrowserFrameAnchor anchor = makeFrameAnchor(1, record);
        ASSERT_EQ(anchor.contentRegions.size(), 2u) << row.name;
        EXPECT_EQ(anchor.contentRegions[0].topLeft(), row.expected) << row.name;
        EXPECT_EQ(anchor.contentRegions[0].size(), QSizeF(50, 30)) << row.name;
        // The second region lies (100, 200) from the first in the record, and that distance must
        // survive the shift: the attached row expects (100, 160).
        EXPECT_EQ(anchor.contentRegions[1].topLeft(), row.expected + QPointF(100, 200)) << row.name;
        EXPECT_EQ(anchor.detachedHeader, row.detached) << row.name;
    }
}

TEST(BridgeRecords, AnchorKeepsAtMostSixteenRegions)
{
    PlenixFrameHeader record = header(0, 0, 0, true);
    // The x of a region equals its index, so the last region kept tells where the copy stopped.
    for (int index = 0; index < PLENIX_HEADER_REGIONS; ++index)
        record.regions[index] = {double(index), 0, 1, 1};
    // The anchor must stop at 16 regions whatever count the record claims, even the largest 64-bit
    // value, and region 15 must be the last one.
    for (const std::uint64_t count : {16ull, 17ull, 20ull, ~0ull}) {
        record.region_count = count;
        const BrowserFrameAnchor anchor = makeFrameAnchor(1, record);
        ASSERT_EQ(anchor.contentRegions.size(), 16u) << count;
        EXPECT_EQ(anchor.contentRegions.back().x(), 15) << count;
    }
    const PlenixFrameHeader records[] = {header(0, 0, 0, true), header(1, 1, 0, true)};
    // The plural form gives one anchor per record in the same order, with the plenix id passed in,
    // here 9.
    const auto anchors = makeFrameAnchors(9, records);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[1].bounds.x(), 1);
    EXPECT_EQ(anchors[1].plenixID, 9u);
}

TEST(BridgeRecords, FrameNames)
{
    struct Row {
        std::optional<std::string> stored;
        std::optional<std::string> title;
        bool webpage;
        std::string expected;
    };
    // A stored name wins over a title, and a title over the default text, which depends on the
    // webpage flag. A missing value is nullopt, not an empty string.
    const Row rows[] = {
        {std::nullopt, std::nullopt, true, "Webpage"},
        {std::nullopt, std::nullopt, false, "Untitled tab"},
        {std::nullopt, "Docs", true, "Docs"},
        {"Mine", "Docs", true, "Mine"},
        {std::nullopt, "", false, ""}, // a published empty title is still present
        {"Board", std::nullopt, false, "Board"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(frameDisplayName(row.stored, row.title, row.webpage), row.expected);
}

TEST(BridgeRecords, FrameKeys)
{
    EXPECT_EQ(frameKey(0, 0), "0:0");
    EXPECT_EQ(frameKey(3, 42), "3:42");
    // The largest 64-bit id must print as a full unsigned decimal; a signed conversion would give
    // -1:1.
    EXPECT_EQ(frameKey(~0ull, 1), "18446744073709551615:1");
}

} // namespace
} // namespace plenix::native
