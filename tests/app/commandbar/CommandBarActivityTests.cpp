/*
 * Drives the command bar's record of visits, focused tabs and searches, and reads its containers
 * directly to check what stays. A commit stores a visit in a ring of 256 slots and makes it the
 * latest visit of its document; a later retitle finds the visit through that document, so the
 * commit has to come first. Overwriting a slot must also clear the lookups by id and by document.
 * Tabs and searches are separate lists, newest first, which hold at most 32. Ids and dates are
 * passed in, so the tests can predict them.
 */
#include "app/commandbar/CommandBarActivity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using Document = CommandBarVisit::Document;

// Puts the number in the last two bytes, high byte first: 257 becomes 1, 1. Without the high byte,
// 257 would equal 1 and the ring tests would reuse ids.
platform::Uuid numbered(int n)
{
    platform::Uuid::Bytes bytes {};
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return platform::Uuid(bytes);
}

// All test documents share this frame, so they differ by page and generation alone. Its number
// lies well above the visit ids used here.
const library::FrameIdentity frame {numbered(9000)};

Document document(std::uint64_t page, std::uint64_t generation = 1)
{
    return {frame, page, generation};
}

TEST(CommandBarActivity, TheRingOverwritesTheOldestSlot)
{
    CommandBarActivity activity;
    for (int i = 1; i <= 256; ++i)
        ASSERT_TRUE(activity.commit("https://a.test/" + std::to_string(i), document(i), library::Date {double(i)},
            numbered(i)));
    // After exactly 256 commits the next slot to overwrite is the first again.
    EXPECT_EQ(activity.oldest, 0u);
    // Commit 257 lands in slot 0 and drops visit 1 from both lookups.
    ASSERT_TRUE(activity.commit("https://a.test/257", document(257), library::Date {257}, numbered(257)));
    EXPECT_EQ(activity.visitSlots[0], numbered(257));
    EXPECT_EQ(activity.oldest, 1u);
    EXPECT_FALSE(activity.visits.contains(numbered(1)));
    EXPECT_FALSE(activity.latestVisit.contains(document(1)));
    // Commits 258 to 512 fill slots 1 to 255, which brings the oldest index round to 0 a second
    // time.
    for (int i = 258; i <= 512; ++i)
        ASSERT_TRUE(activity.commit("https://a.test/" + std::to_string(i), document(i), library::Date {double(i)},
            numbered(i)));
    EXPECT_EQ(activity.visitSlots[255], numbered(512));
    EXPECT_EQ(activity.oldest, 0u);
    EXPECT_EQ(activity.visits.size(), 256u);
    // The sequence counts commits made, not visits held, so it goes on past 256.
    EXPECT_EQ(activity.sequence, 512u);
    EXPECT_EQ(activity.visits.at(numbered(512)).sequence, 512u);
}

TEST(CommandBarActivity, AnOverwrittenLatestVisitIsForgottenByItsDocument)
{
    CommandBarActivity activity;
    ASSERT_TRUE(activity.commit("https://kept.test/", document(1), {}, numbered(1)));
    for (int i = 2; i <= 257; ++i)
        ASSERT_TRUE(activity.commit("https://a.test/", document(i), {}, numbered(i)));
    // The last commit of the loop is the 257th and takes document 1's slot. A leftover entry for
    // the document would make this retitle find a lost visit, and would make the commit below look
    // like a repeat.
    EXPECT_FALSE(activity.retitle("Title", "https://kept.test/", document(1)));
    EXPECT_TRUE(activity.commit("https://kept.test/", document(1), {}, numbered(600)));
}

TEST(CommandBarActivity, CommitsAndTitlesOfOneDocument)
{
    CommandBarActivity activity;
    EXPECT_TRUE(activity.commit("https://a.test/", document(1), library::Date {3}, numbered(1)));
    // The same address in the same document is no new visit, even with another id and date; the
    // first visit keeps its time. A different page or generation is a different document.
    EXPECT_FALSE(activity.commit("https://a.test/", document(1), library::Date {4}, numbered(2)));
    EXPECT_TRUE(activity.commit("https://a.test/", document(2), {}, numbered(3)));
    EXPECT_TRUE(activity.commit("https://a.test/", document(1, 2), {}, numbered(4)));
    const CommandBarVisit& first = activity.visits.at(numbered(1));
    EXPECT_EQ(first.title, "");
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.time, library::Date {3});

    EXPECT_TRUE(activity.retitle("A", "https://a.test/", document(1)));
    // False means that nothing changed: the title is the same, the address is not that of the
    // latest visit, or the document is unknown.
    EXPECT_FALSE(activity.retitle("A", "https://a.test/", document(1)));
    EXPECT_FALSE(activity.retitle("B", "https://b.test/", document(1)));
    EXPECT_EQ(activity.visits.at(numbered(1)).title, "A");
    EXPECT_FALSE(activity.retitle("A", "https://a.test/", document(99)));

    // A second address in the document is a second visit; only it is retitled from now on.
    EXPECT_TRUE(activity.commit("https://b.test/", document(1), {}, numbered(5)));
    EXPECT_TRUE(activity.retitle("B", "https://b.test/", document(1)));
    EXPECT_FALSE(activity.retitle("C", "https://a.test/", document(1)));
    EXPECT_FALSE(activity.commit("file:///etc/passwd", document(1), {}, numbered(6)));
}

TEST(CommandBarActivity, EligibleAddressesAreWebAddressesWithAHostAndNoLogin)
{
    // The prefix has 15 characters, so the filler brings the address to exactly 16384, the longest
    // length accepted.
    const std::string longest = "https://a.test/" + std::string(16384 - 15, 'x');
    ASSERT_EQ(longest.size(), 16384u);
    const struct {
        std::string address;
        bool eligible;
    } rows[] = {
        {"https://a.test/", true},
        {"HTTP://A.test/", true},
        {longest, true},
        {longest + "x", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"https:/path", false},
        {"https:///path", false},
        {"https://me@a.test/", false},
        {"https://@a.test/", false},
        {"https://me:pw@a.test/", false},
        {"a.test/x", false},
        {"https://a b/", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CommandBarActivity::eligible(row.address), row.eligible) << row.address;
}

TEST(CommandBarActivity, RecentTabsMostRecentFirstUpTo32)
{
    CommandBarActivity activity;
    const auto tab = [](int i) { return library::FrameIdentity {numbered(i)}; };
    EXPECT_TRUE(activity.focus(tab(1)));
    EXPECT_FALSE(activity.focus(tab(1)));
    EXPECT_TRUE(activity.focus(tab(2)));
    EXPECT_TRUE(activity.focus(tab(1)));
    EXPECT_EQ(activity.tabs, (std::vector<library::FrameIdentity> {tab(1), tab(2)}));
    // The list starts as tabs 1 and 2. Adding 31 more makes 33, one over the limit, so the last is
    // dropped.
    for (int i = 3; i <= 33; ++i)
        ASSERT_TRUE(activity.focus(tab(i)));
    EXPECT_EQ(activity.tabs.size(), 32u);
    EXPECT_EQ(activity.tabs.front(), tab(33));
    EXPECT_EQ(activity.tabs.back(), tab(1)); // tab 2 was last and fell out
    activity.forgetTab(tab(1));
    activity.forgetTab(tab(99));
    EXPECT_EQ(activity.tabs.size(), 31u);
    EXPECT_EQ(activity.tabs.back(), tab(3));
}

TEST(CommandBarActivity, ASearchRepeatedInOtherCaseAndSpacingMovesToTheFront)
{
    CommandBarActivity activity;
    activity.submit("night train", library::Date {1}, numbered(1));
    activity.submit("other", library::Date {2}, numbered(2));
    // The key decides that this is a repeat. The existing entry keeps its id but takes the new
    // words, as typed, and the new date.
    activity.submit("  Night   TRAIN ", library::Date {3}, numbered(3));
    ASSERT_EQ(activity.searches.size(), 2u);
    const auto& front = activity.searches.front();
    EXPECT_EQ(front.key, "night train");
    EXPECT_EQ(front.words, "  Night   TRAIN ");
    EXPECT_EQ(front.id, numbered(1));
    EXPECT_EQ(front.time, library::Date {3});

    // Thirty-two new searches, 10 to 41, push out both earlier ones and leave 10 at the back.
    for (int i = 10; i < 42; ++i)
        activity.submit("search " + std::to_string(i), {}, numbered(i));
    EXPECT_EQ(activity.searches.size(), 32u);
    EXPECT_EQ(activity.searches.back().key, "search 10");

    EXPECT_EQ(CommandBarActivity::searchKey(" \u00a0\n"), "");
    EXPECT_EQ(CommandBarActivity::searchKey("STRASSE Stra\u00dfe \u0130"), "strasse stra\u00dfe i\u0307");
}

} // namespace
} // namespace plenix::commandbar
