// The header projection alone: when a held or pointed header asks for another publication, and
// the header and the header control under the pointer.
#include "native/view/HeaderProjection.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenix::view {
namespace {

// Headers of frames first, first + 1, …
std::vector<PlenixFrameHeader> headersFrom(std::uint64_t first, std::size_t count)
{
    std::vector<PlenixFrameHeader> headers(count);
    for (std::size_t i = 0; i < count; ++i)
        headers[i].frame = first + i;
    return headers;
}

TEST(HeaderProjectionAlone, OnlyAFullSetOfSlotsAsksAgainForAHeaderItLeftOut)
{
    struct Row {
        const char* name;
        std::size_t published;
        std::uint64_t header;
        bool asks;
    };
    const Row rows[] = {
        {"a full set, a header it left out", HeaderProjection::capacity, 500, true},
        {"a full set, a header it projected", HeaderProjection::capacity, 130, false},
        {"a full set, no header", HeaderProjection::capacity, 0, false},
        {"a set with room, a header it left out", HeaderProjection::capacity - 1, 500, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderProjection held;
        held.published(headersFrom(100, row.published));
        // A new held header asks whether or not the full set showed it: it may leave it out next.
        EXPECT_EQ(held.hold(row.header), row.published == HeaderProjection::capacity && row.header != 0);
        EXPECT_EQ(held.held(), row.header);
        // Holding the same header again asks nothing.
        EXPECT_FALSE(held.hold(row.header));

        HeaderProjection pointed;
        pointed.published(headersFrom(100, row.published));
        EXPECT_EQ(pointed.pointerOver(row.header), row.asks);
        EXPECT_EQ(pointed.priorityChanged(), row.asks);
        pointed.published(headersFrom(100, row.published));
        EXPECT_FALSE(pointed.priorityChanged());
        EXPECT_EQ(pointed.publications(), 2u);
    }
}

TEST(HeaderProjectionAlone, BeforeAnyPublicationNothingAsks)
{
    HeaderProjection projection;
    EXPECT_FALSE(projection.hold(7));
    EXPECT_FALSE(projection.pointerOver(7));
    EXPECT_FALSE(projection.priorityChanged());
}

TEST(HeaderProjectionAlone, ThePointedHeaderChangesOnlyToAnotherFrameAndOutlivesForgetting)
{
    HeaderProjection projection;
    const struct {
        std::uint64_t frame;
        bool changed;
    } moves[] = {{0, false}, {4, true}, {4, false}, {9, true}, {0, true}, {0, false}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.frame);
        EXPECT_EQ(projection.point(move.frame), move.changed);
        EXPECT_EQ(projection.pointed(), move.frame);
    }
    // Forgetting the held header and control leaves the pointer where it is.
    EXPECT_TRUE(projection.point(6));
    projection.forget();
    EXPECT_EQ(projection.pointed(), 6u);
}

TEST(HeaderProjectionAlone, ThePointedControlFollowsItsFrameAndGoesWithItsCaption)
{
    HeaderProjection projection;
    EXPECT_TRUE(projection.setPointedControl(4, true));
    EXPECT_FALSE(projection.setPointedControl(4, true));
    // Another frame leaving the pointer leaves this one pointed.
    EXPECT_FALSE(projection.setPointedControl(5, false));
    EXPECT_EQ(projection.pointedControl(), 4u);
    EXPECT_FALSE(projection.releasePointedControl(5));
    EXPECT_FALSE(projection.releasePointedControl(0));
    EXPECT_TRUE(projection.releasePointedControl(4));
    EXPECT_EQ(projection.pointedControl(), 0u);
    EXPECT_TRUE(projection.setPointedControl(6, true));
    EXPECT_TRUE(projection.setPointedControl(6, false));
    projection.setPointedControl(8, true);
    projection.hold(3);
    projection.forget();
    EXPECT_EQ(projection.pointedControl(), 0u);
    EXPECT_EQ(projection.held(), 0u);
}

TEST(HeaderProjectionAlone, ThePeakOfMountedHeadersOnlyRises)
{
    HeaderProjection projection;
    for (const std::uint32_t count : {3u, 9u, 2u})
        projection.recordMounted(count);
    EXPECT_EQ(projection.peakMounted(), 9u);
}

} // namespace
} // namespace plenix::view
