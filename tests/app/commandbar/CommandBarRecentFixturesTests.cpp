/*
 * Checks the fixed rows that stand in for recents: which raw names select a set, which rows each
 * set holds from oldest to newest, and what a search over a set's catalog finds. The helpers boil
 * rows down to titles or ids, so the tests can compare plain strings.
 */
#include "app/commandbar/CommandBarRecentFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using Set = CommandBarRecentFixtures::Set;

// An empty list under the recents layout. Searches below pass it in, so a title they find cannot
// have come from this argument.
const CommandBarResultList noRecents(CommandBarResultList::Layout::recents(), {}, std::nullopt);

std::vector<std::string> titles(const CommandBarResultList& list)
{
    std::vector<std::string> result;
    for (const CommandBarResult& row : list.rows)
        result.push_back(row.title());
    return result;
}

// A row that is neither a page nor a search adds nothing, so an unexpected kind of row shows up as
// a list that is too short.
std::vector<std::string> ids(const std::vector<CommandBarResult>& rows)
{
    std::vector<std::string> result;
    for (const CommandBarResult& row : rows) {
        if (const auto page = row.page())
            result.push_back(page->id);
        else if (const auto* search = std::get_if<CommandBarResult::Search>(&row.value))
            result.push_back(search->id);
    }
    return result;
}

TEST(CommandBarRecentFixtures, OnlyTheSixExactNamesNameASet)
{
    // Each name must survive the round trip from raw value to set and back.
    for (const std::string name : {"sample", "overflow", "tabs", "searches", "empty", "consuming"}) {
        const auto set = CommandBarRecentFixtures::fromRawValue(name);
        ASSERT_TRUE(set) << name;
        EXPECT_EQ(set->rawValue(), name);
    }
    // Matching is exact: a capital, an outer blank or an empty string names no set.
    for (const std::string name : {"Sample", " sample", "sample ", "all", ""})
        EXPECT_FALSE(CommandBarRecentFixtures::fromRawValue(name)) << name;
}

TEST(CommandBarRecentFixtures, RecentRowsOldestFirst)
{
    // The sample rows are the tabs rows followed by the searches rows, and overflow puts three
    // older rows in front of them.
    const struct {
        Set set;
        std::vector<std::string> ids;
    } rows[] = {
        {Set::sample, {"shortcuts", "product", "roadmap", "fonts", "keyboard", "palettes"}},
        {Set::consuming, {"shortcuts", "product", "roadmap", "fonts", "keyboard", "palettes"}},
        {Set::overflow,
            {"oldest", "archived-roadmap", "notes", "shortcuts", "product", "roadmap", "fonts", "keyboard",
                "palettes"}},
        {Set::tabs, {"shortcuts", "product", "roadmap"}},
        {Set::searches, {"fonts", "keyboard", "palettes"}},
        {Set::empty, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ids(CommandBarRecentFixtures(row.set).chronological()), row.ids)
            << CommandBarRecentFixtures(row.set).rawValue();
}

TEST(CommandBarRecentFixtures, EmptySetStillFindsTheThemeRows)
{
    const CommandBarCatalog catalog = CommandBarRecentFixtures(Set::empty).catalog();
    EXPECT_TRUE(catalog.allowsInlineSearch);
    // The empty set still places seven entries; overflow below places nine.
    EXPECT_EQ(catalog.placements.size(), 7u);
    const auto found = titles(catalog.results("theme", noRecents));
    for (const std::string title : {"Theme roadmap", "Theme discussion", "Theme gallery", "Change theme"})
        EXPECT_NE(std::find(found.begin(), found.end(), title), found.end()) << title;
}

TEST(CommandBarRecentFixtures, OverflowFindsTheDesignNotesByKeyboard)
{
    const std::string notes = "Design notes from the browser accessibility and keyboard navigation review";
    const CommandBarCatalog overflow = CommandBarRecentFixtures(Set::overflow).catalog();
    EXPECT_EQ(overflow.placements.size(), 9u);
    EXPECT_TRUE(overflow.allowsInlineSearch);
    const auto found = titles(overflow.results("keyboard", noRecents));
    EXPECT_NE(std::find(found.begin(), found.end(), notes), found.end());

    const auto sample = titles(CommandBarRecentFixtures(Set::sample).catalog().results("keyboard", noRecents));
    // The notes title must be absent here, which shows that the match above comes from the
    // overflow set and not from rows both sets share.
    EXPECT_EQ(std::find(sample.begin(), sample.end(), notes), sample.end());
    EXPECT_NE(std::find(sample.begin(), sample.end(), "Keyboard shortcuts"), sample.end());
}

TEST(CommandBarRecentFixtures, FixedRowsAreSharedAndPagesCarryTheirAssets)
{
    // Comparing addresses proves that both calls return one object rather than equal copies.
    EXPECT_EQ(&CommandBarRecentFixtures::roadmap(), &CommandBarRecentFixtures::roadmap());
    const auto roadmap = CommandBarRecentFixtures::roadmap().page();
    ASSERT_TRUE(roadmap);
    EXPECT_EQ(roadmap->favicon, "FrameFixtureTracker");
    EXPECT_EQ(roadmap->cover, "FrameFixtureRoadmap");
    EXPECT_TRUE(roadmap->address.ends_with("/browser/roadmap"));
    // The address is held without a scheme.
    EXPECT_EQ(roadmap->address.find("://"), std::string::npos);
    EXPECT_EQ(CommandBarRecentFixtures::product().page()->cover, "FramePreviewChat");
    EXPECT_EQ(CommandBarRecentFixtures::shortcuts().page()->favicon, "RecentFixtureSupport");
}

} // namespace
} // namespace plenix::commandbar
