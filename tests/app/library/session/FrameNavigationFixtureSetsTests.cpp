/*
 * Compares the entries returned for a fixture set and a plenix identity with literal ids, titles,
 * slots and artwork, and with the entries of other sets. Two fixed identities that differ in their
 * first byte drive the checks, because the compact order depends on the identity. The compact list
 * for the plain identity is the reference for the single, overflow, bookmarking and preview lists,
 * so changing it affects several tests at once.
 */
#include "app/library/session/FrameNavigationFixtureSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using Set = FrameNavigationFixtureSet;
using Artwork = FrameNavigationArtworkKind;

// The bytes are fixed, so the order that depends on the identity is the same on every run.
Identity<PlenixTag> plenixWithFirstByte(std::uint8_t first)
{
    platform::Uuid::Bytes bytes {};
    bytes[0] = first;
    bytes[15] = 7;
    return Identity<PlenixTag>(platform::Uuid(bytes));
}

const auto plain = plenixWithFirstByte(0xA2);
const auto alternate = plenixWithFirstByte(0xA3);

// Keeps the order of the entries, so comparing two results checks sequence as well as membership.
// The strings are copied and outlive the span.
std::vector<std::string> ids(std::span<const FrameNavigationFixture> entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.id.rawValue);
    return result;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. An em dash
// takes three bytes, two of them continuation bytes, and counts as one.
std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(FrameNavigationFixtureSetsTest, NamesAndRawValues)
{
    for (const auto set : {Set::compact, Set::single, Set::overflow, Set::empty, Set::preview, Set::bookmarking})
        EXPECT_EQ(frameNavigationFixtureSet(rawValue(set)), set);
    EXPECT_EQ(rawValue(Set::bookmarking), "bookmarking");
    // The lookup is exact: a capital letter, a trailing space or an empty text gives no set.
    for (const auto* text : {"Compact", "compact ", "", "alternateCompact", "previewExamples"})
        EXPECT_EQ(frameNavigationFixtureSet(text), std::nullopt) << text;
}

TEST(FrameNavigationFixtureSetsTest, CompactAndItsAlternateOrder)
{
    const auto compact = entries(Set::compact, plain);
    ASSERT_EQ(compact.size(), 3u);
    EXPECT_EQ(compact[0].artwork, Artwork {Artwork::ChatSample {}});
    EXPECT_EQ(compact[1].artwork, Artwork {Artwork::TrackerSample {}});
    EXPECT_EQ(compact[2].id.rawValue, "roadmap");
    EXPECT_EQ(compact[2].title, "Roadmap image");
    EXPECT_EQ(compact[2].webpageURL, std::nullopt);
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(compact[slot].spatialSlot, slot);

    const auto rotated = ids(entries(Set::compact, alternate));
    // The alternate order is the plain one rotated left by one: positions 0, 1, 2 become 1, 2, 0.
    EXPECT_EQ(rotated, (std::vector {compact[1].id.rawValue, compact[2].id.rawValue, compact[0].id.rawValue}));
    EXPECT_EQ(ids(entries(Set::overflow, alternate)).front(), compact[1].id.rawValue);
    // Rotation does not reach the single set, which stays on the first plain compact entry for
    // both identities.
    EXPECT_EQ(ids(entries(Set::single, alternate)), ids(entries(Set::single, plain)));
    EXPECT_EQ(ids(entries(Set::single, plain)), std::vector {compact[0].id.rawValue});
    EXPECT_TRUE(entries(Set::empty, plain).empty());
}

TEST(FrameNavigationFixtureSetsTest, EveryEntryIsATestEntry)
{
    // The empty set is left out because it has no entries to check.
    for (const auto set : {Set::compact, Set::single, Set::overflow, Set::preview, Set::bookmarking})
        for (const auto& plenix : {plain, alternate})
            for (const auto& entry : entries(set, plenix)) {
                EXPECT_EQ(entry.savedID, std::nullopt) << entry.id.rawValue;
                EXPECT_EQ(entry.bookmarkTitle, entry.title) << entry.id.rawValue;
                EXPECT_TRUE(entry.spatialSlot.has_value()) << entry.id.rawValue;
            }
}

TEST(FrameNavigationFixtureSetsTest, OverflowHoldsTwentyFourSlotsWithUniqueIds)
{
    for (const auto& plenix : {plain, alternate}) {
        const auto overflow = entries(Set::overflow, plenix);
        ASSERT_EQ(overflow.size(), 24u);
        std::set<std::uint32_t> takenSlots;
        std::set<std::string> unique;
        for (const auto& entry : overflow) {
            takenSlots.insert(*entry.spatialSlot);
            unique.insert(entry.id.rawValue);
        }
        EXPECT_EQ(takenSlots.size(), 24u);
        // With 24 distinct unsigned slots and a highest value of 23, the slots must be exactly 0
        // to 23.
        EXPECT_EQ(*takenSlots.rbegin(), 23u);
        EXPECT_EQ(unique.size(), 24u);
    }
    const auto overflow = entries(Set::overflow, plain);
    // The extras cycle chat, tracker, roadmap from slot 3.
    EXPECT_EQ(overflow[3].artwork, Artwork {Artwork::ChatSample {}});
    EXPECT_TRUE(overflow[3].id.rawValue.ends_with(".design"));
    EXPECT_TRUE(overflow[3].title.ends_with(" — Design"));
    EXPECT_TRUE(overflow[3].webpageURL->ends_with("/design"));
    // Index 16 is 13 past the first extra, and 13 mod 3 is 1, so this is a tracker entry.
    EXPECT_TRUE(overflow[16].title.ends_with(" — Next cycle"));
    EXPECT_EQ(overflow[23].id.rawValue, "roadmap.next");
    EXPECT_EQ(overflow[23].title, "Next quarter roadmap");
    EXPECT_EQ(overflow[23].spatialSlot, 23u);
}

TEST(FrameNavigationFixtureSetsTest, BookmarkingEndsWithTheRoadmap)
{
    const auto bookmarking = entries(Set::bookmarking, alternate);
    ASSERT_EQ(bookmarking.size(), 13u);
    EXPECT_EQ(bookmarking[0].id.rawValue, "bookmark-page-1");
    EXPECT_EQ(bookmarking[0].title, "Page 1");
    EXPECT_TRUE(bookmarking[0].webpageURL->ends_with("/page/1"));
    EXPECT_EQ(bookmarking[0].spatialSlot, 0u);
    EXPECT_EQ(bookmarking[0].artwork, Artwork {Artwork::ChatSample {}});
    EXPECT_EQ(bookmarking[11].id.rawValue, "bookmark-page-12");
    EXPECT_EQ(bookmarking[11].spatialSlot, 11u);
    EXPECT_EQ(bookmarking[11].artwork, Artwork {Artwork::TrackerSample {}});
    // The whole entry is equal, so the roadmap keeps spatial slot 2 although it stands at index
    // 12.
    EXPECT_EQ(bookmarking[12], entries(Set::compact, plain)[2]);
}

TEST(FrameNavigationFixtureSetsTest, PreviewCarriesTheLongRoadmapTitle)
{
    // The alternate identity is used on purpose: the preview keeps the plain order where compact
    // would rotate.
    const auto preview = entries(Set::preview, alternate);
    ASSERT_EQ(preview.size(), 3u);
    const auto compact = entries(Set::compact, plain);
    EXPECT_EQ(preview[0], compact[0]);
    EXPECT_EQ(preview[1], compact[1]);
    EXPECT_EQ(preview[2].id.rawValue, "roadmap");
    EXPECT_EQ(preview[2].spatialSlot, 2u);
    EXPECT_EQ(preview[2].webpageURL, std::nullopt);
    const std::string title =
        "Roadmap — A detailed plan for the next release across navigation, browsing, and all the little details";
    EXPECT_EQ(preview[2].title, title);
    // The dash accounts for the difference: 104 bytes less its two continuation bytes is 102
    // characters.
    EXPECT_EQ(characters(title), 102u);
    EXPECT_EQ(title.size(), 104u);
}

} // namespace
} // namespace plenix::library
