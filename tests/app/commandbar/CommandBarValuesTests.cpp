/*
 * Checks the plain values behind the command bar: what a result row shows and does, what a frame
 * takes over from saved metadata, and how result lists are built. The row and frame tests are
 * tables whose expectations stream the row's name, so a failure tells which case broke. The fixed
 * identities declared first let identifiers and intents be written out as literals. The list tests
 * make rows from small numbered lambdas and compare whole values, so they depend on results being
 * comparable with ==.
 */
#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using library::FrameIdentity;
using library::PlenixIdentity;
using R = CommandBarResult;
using I = CommandBarIntent;

// Dereferences the parse result unchecked, so the text must be a well-formed UUID. The constants
// below call it during static initialisation, before a test could report a bad one.
platform::Uuid uuid(const char* text)
{
    return *platform::Uuid::parse(text);
}

const PlenixIdentity plenixID {uuid("11111111-1111-4111-8111-111111111111")};
// Ends in lower-case letters on purpose: the table expects "...22AA" in identifiers and page ids,
// which pins the upper-case spelling. An id made of digits alone, like the plenix's, could not
// show this.
const FrameIdentity frameID {uuid("22222222-2222-4222-8222-2222222222aa")};
const platform::Uuid visitID = uuid("33333333-3333-4333-8333-3333333333bb");

// The two parameters decide the kind of row: an address makes the frame a web tab, no address a
// blank frame, and an archive date turns either into something to reopen. The title is "Plan"
// throughout and the aliases stay empty.
CommandBarFrame frame(std::optional<std::string> address, std::optional<library::Date> archivedAt = std::nullopt)
{
    return {frameID, plenixID, library::ArtifactIdentity {}, archivedAt, "Plan", std::move(address), {}};
}

CommandBarVisit visit(std::string title)
{
    return {visitID, {frameID, 4, 2}, "https://v.test/", std::move(title), library::Date {10}, 7};
}

// Each row pairs one result with everything derived from it, so a new kind of result needs its own
// row here with all columns filled in.
TEST(CommandBarResult, EveryRowKindHasItsTitleIdentityIntentLabelsPageAndName)
{
    // The target changes the wording for bookmarks and visits: "Open Bookmark" becomes "Open
    // Bookmark in New Tab" or "Open Bookmark in This Tab". The other rows repeat one label in all
    // three label columns.
    const CommandBarTarget newTab {CommandBarTarget::NewTab {plenixID}};
    const CommandBarTarget replace {CommandBarTarget::Replace {plenixID, frameID}};
    // Shared by the tab and the bookmark row, which must hand it back unchanged from page() while
    // differing in identifier and intent.
    const CommandBarPage page {"p1", "Docs", "docs.test/a"};
    struct Row {
        const char* name;
        CommandBarResult row;
        std::string title;
        // Made of "commandBar.", the kind and the item's id. An archived frame uses "archive"
        // where an open one uses "frame", so the same frame has a different identity in each
        // state. The direct and Google rows have a fixed identifier that leaves the typed text
        // out.
        std::string identifier;
        // For a placement, the archive date is decisive: with one the intent is Reopen, even
        // though the frame has an address. Without one it is Reveal, whose flag is true for a
        // frame with an address and false for a blank one.
        CommandBarIntent intent;
        std::string label; // without a target
        std::string newTabLabel;
        std::string replaceLabel;
        // Present for rows that stand for a page: frames with an address, archived or not, tabs,
        // bookmarks and visits. The id is the bare item id, without the "commandBar." prefix.
        std::optional<CommandBarPage> page;
        // Joins the title, the address and, for a placement, the plenix name with ", ". A missing
        // address leaves no gap: the blank frame reads "Plan, Work". An untitled visit reads its
        // address twice, once in place of the title.
        std::string accessibleName;
    };
    const std::vector<Row> rows {
        {"untitled plenix", {R::Plenix {{plenixID, "Untitled Plenix", "🏠"}}}, "Home",
            "commandBar.plenix.11111111-1111-4111-8111-111111111111", {I::SwitchPlenix {plenixID}}, "Switch to Plenix",
            "Switch to Plenix", "Switch to Plenix", std::nullopt, "Home"},
        {"plenix with a trailing blank", {R::Plenix {{plenixID, "Untitled Plenix ", ""}}}, "Untitled Plenix ",
            "commandBar.plenix.11111111-1111-4111-8111-111111111111", {I::SwitchPlenix {plenixID}}, "Switch to Plenix",
            "Switch to Plenix", "Switch to Plenix", std::nullopt, "Untitled Plenix "},
        {"web frame", {R::Placement {frame("a.test/x"), "Home"}}, "Plan",
            "commandBar.frame.22222222-2222-4222-8222-2222222222AA", {I::Reveal {plenixID, frameID, true}},
            "Switch to Tab", "Switch to Tab", "Switch to Tab",
            CommandBarPage {"22222222-2222-4222-8222-2222222222AA", "Plan", "a.test/x"}, "Plan, a.test/x, Home"},
        {"blank frame", {R::Placement {frame(std::nullopt), "Work"}}, "Plan",
            "commandBar.frame.22222222-2222-4222-8222-2222222222AA", {I::Reveal {plenixID, frameID, false}},
            "Reveal Frame", "Reveal Frame", "Reveal Frame", std::nullopt, "Plan, Work"},
        {"archived frame", {R::Placement {frame("a.test/x", library::Date {5}), "Home"}}, "Plan",
            "commandBar.archive.22222222-2222-4222-8222-2222222222AA", {I::Reopen {plenixID, frameID}}, "Reopen",
            "Reopen", "Reopen", CommandBarPage {"22222222-2222-4222-8222-2222222222AA", "Plan", "a.test/x"},
            "Plan, a.test/x, Home"},
        {"tab", {R::Tab {page}}, "Docs", "commandBar.tab.p1", {I::SwitchToTab {"p1"}}, "Switch to Tab", "Switch to Tab",
            "Switch to Tab", page, "Docs, docs.test/a"},
        {"bookmark", {R::Bookmark {page}}, "Docs", "commandBar.bookmark.p1", {I::OpenBookmark {"p1", "docs.test/a"}},
            "Open Bookmark", "Open Bookmark in New Tab", "Open Bookmark in This Tab", page, "Docs, docs.test/a"},
        {"visit", {R::History {visit("Visited")}}, "Visited", "commandBar.visit.33333333-3333-4333-8333-3333333333BB",
            {I::Revisit {visit("Visited")}}, "Revisit Page", "Open Page in New Tab", "Open Page in This Tab",
            CommandBarPage {"33333333-3333-4333-8333-3333333333BB", "Visited", "https://v.test/"},
            "Visited, https://v.test/"},
        {"untitled visit", {R::History {visit("")}}, "https://v.test/",
            "commandBar.visit.33333333-3333-4333-8333-3333333333BB", {I::Revisit {visit("")}}, "Revisit Page",
            "Open Page in New Tab", "Open Page in This Tab",
            CommandBarPage {"33333333-3333-4333-8333-3333333333BB", "https://v.test/", "https://v.test/"},
            "https://v.test/, https://v.test/"},
        {"search", {R::Search {"s1", "night train"}}, "night train", "commandBar.search.s1",
            {I::SearchOnGoogle {"night train"}}, "Search on Google", "Search on Google", "Search on Google",
            std::nullopt, "night train"},
        {"direct", {R::Direct {" a.test ", "https://a.test"}}, " a.test ", "commandBar.openURL",
            {I::OpenURL {"https://a.test"}}, "Open URL", "Open URL", "Open URL", std::nullopt, " a.test "},
        {"sole google", {R::Google {"zebra", true}}, "zebra", "commandBar.google", {I::SearchOnGoogle {"zebra"}},
            "Search on Google", "Search on Google", "Search on Google", std::nullopt, "zebra"},
        {"google", {R::Google {"zebra", false}}, "Search on Google", "commandBar.google", {I::SearchOnGoogle {"zebra"}},
            "Search on Google", "Search on Google", "Search on Google", std::nullopt, "Search on Google"},
        {"change theme", {R::ChangeTheme {}}, "Change theme", "commandBar.changeTheme", {I::ChangeTheme {}},
            "Change theme", "Change theme", "Change theme", std::nullopt, "Change theme"},
        {"send feedback", {R::SendFeedback {}}, "Send feedback", "commandBar.sendFeedback", {I::SendFeedback {}},
            "Open feedback form", "Open feedback form", "Open feedback form", std::nullopt, "Send feedback"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.row.title(), row.title) << row.name;
        EXPECT_EQ(row.row.id().identifier(), row.identifier) << row.name;
        EXPECT_EQ(row.row.intent(), row.intent) << row.name;
        EXPECT_EQ(row.row.intent().label(), row.label) << row.name;
        // An explicit empty target must give the same words as leaving the argument out.
        EXPECT_EQ(row.row.intent().label(std::nullopt), row.label) << row.name;
        EXPECT_EQ(row.row.intent().label(newTab), row.newTabLabel) << row.name;
        EXPECT_EQ(row.row.intent().label(replace), row.replaceLabel) << row.name;
        EXPECT_EQ(row.row.page(), row.page) << row.name;
        EXPECT_EQ(row.row.accessibleName(), row.accessibleName) << row.name;
    }
}

// Covers the choice of title, address and search aliases for each kind of content, with the
// caption as the part that may or may not apply.
TEST(CommandBarFrame, TitleAddressAndAliasesFollowTheSavedContent)
{
    using library::FrameContent;
    using library::MediaKind;
    using library::MediaSource;
    using library::RemoteResource;
    // Holds both identities fixed so that the loop can compare them for each row; name, content
    // and caption are what vary.
    const auto metadata =
        [](std::string name, FrameContent content, std::optional<library::SavedPageCaption> caption = std::nullopt) {
        return library::SavedFrameMetadata {frameID, plenixID, library::ArtifactIdentity {}, std::move(name),
            std::move(content), std::move(caption), std::nullopt};
    };
    MediaSource fetched {library::AssetIdentity {}, MediaKind::pdf, "paper.pdf", "/tmp/paper.pdf",
        RemoteResource {"https://a.test/p", "https://b.test/paper.pdf", std::nullopt}};
    // Has no remote resource, so its aliases end after the file name and the kind.
    MediaSource local {library::AssetIdentity {}, MediaKind::image, "cat.png", "/tmp/cat.png", std::nullopt};
    struct Row {
        const char* name;
        library::SavedFrameMetadata metadata;
        // A caption wins only if its address equals the page's: "a.test/x" takes "Caption", while
        // a caption for "a.test/y" leaves "Named". Without either, the content supplies the title:
        // the file name for media and imports, "New Tab" for a webpage and "Untitled Frame" for a
        // blank frame.
        std::string title;
        // A webpage keeps its address even when that is empty, so "" and no value are different
        // results. Media, imports and blank frames have no value.
        std::optional<std::string> address;
        // Compared with order: file name, kind, then remote address. In the first row the caption
        // has taken the title and the page address appears as an alias; a caption that is equal to
        // the name or belongs to another page adds none.
        std::vector<std::string> aliases;
    };
    const std::vector<Row> rows {
        {"matching caption", metadata("Webpage", FrameContent::webpage("a.test/x"), {{"a.test/x", "Caption"}}),
            "Caption", "a.test/x", {"a.test/x"}},
        {"caption of another address", metadata("Named", FrameContent::webpage("a.test/x"), {{"a.test/y", "Old"}}),
            "Named", "a.test/x", {}},
        {"caption equal to the tab title", metadata("Same", FrameContent::webpage("a.test/x"), {{"a.test/x", "Same"}}),
            "Same", "a.test/x", {}},
        {"unnamed webpage without address", metadata("", FrameContent::webpage("")), "New Tab", "", {}},
        {"fetched media", metadata("", FrameContent::media(fetched)), "paper.pdf", std::nullopt,
            {"paper.pdf", "pdf", "https://b.test/paper.pdf"}},
        {"named local image", metadata("Cat", FrameContent::media(local)), "Cat", std::nullopt, {"cat.png", "image"}},
        {"interrupted import", metadata("", FrameContent::interruptedImport("movie.mov", "/tmp/movie.mov")),
            "movie.mov", std::nullopt, {"movie.mov"}},
        {"blank", metadata("", FrameContent::blank()), "Untitled Frame", std::nullopt, {}},
    };
    for (const Row& row : rows) {
        // This local hides the helper function of the same name for the rest of the loop body.
        const CommandBarFrame frame = CommandBarFrame::from(row.metadata);
        EXPECT_EQ(frame.title, row.title) << row.name;
        EXPECT_EQ(frame.address, row.address) << row.name;
        EXPECT_EQ(frame.aliases, row.aliases) << row.name;
        EXPECT_EQ(frame.id, frameID) << row.name;
        EXPECT_EQ(frame.plenix, plenixID) << row.name;
    }
    // An address without a scheme still has a host, the part before the first slash.
    EXPECT_EQ((CommandBarPage {"p", "t", "example.com/x"}.host()), "example.com");
}

// The input runs from oldest to newest and the rows come out the other way round, so the
// expectations count down.
TEST(CommandBarResultList, RecentsTakeTabsAndSearchesNewestFirstUpTo64)
{
    // The number goes into the id alone; titles and addresses are equal, so rows differ by id and
    // nothing else.
    const auto tab = [](int i) { return R {R::Tab {CommandBarPage {"t" + std::to_string(i), "Tab", "t.test"}}}; };
    const auto search = [](int i) { return R {R::Search {"s" + std::to_string(i), "words"}}; };

    // No input still gives the recents layout, not some other state, with nothing preferred.
    const auto none = CommandBarResultList::recents({});
    EXPECT_EQ(none.layout, CommandBarResultList::Layout::recents());
    EXPECT_TRUE(none.sections.empty());
    EXPECT_FALSE(none.preferred);
    EXPECT_TRUE(none.positions.empty());

    std::vector<R> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(tab(i));
    // Of tabs 0 to 99 the newest 64 stay, which are 99 down to 36, as 100 - 64 = 36. The newest
    // one is also the preferred row.
    const auto kept = CommandBarResultList::recents(hundred);
    ASSERT_EQ(kept.sections.size(), 1u);
    EXPECT_EQ(kept.sections[0].title, "Recently visited tabs");
    ASSERT_EQ(kept.rows.size(), 64u);
    EXPECT_EQ(kept.rows.front(), tab(99));
    EXPECT_EQ(kept.rows.back(), tab(36));
    EXPECT_EQ(kept.preferred, tab(99).id());

    // Read from the end: the theme row is skipped, tab 1 is taken, the bookmark is skipped, tab 2
    // is taken, and the older tab 1 is dropped as a repeat. A repeated tab therefore stands at its
    // latest place.
    const auto repeated = CommandBarResultList::recents(
        {tab(1), tab(2), R {R::Bookmark {CommandBarPage {"b", "B", "b.test"}}}, tab(1), R {R::ChangeTheme {}}});
    EXPECT_EQ(repeated.rows, (std::vector<R> {tab(1), tab(2)}));

    // 60 tabs and 10 searches, interleaved: the walk from the newest stops at the 64th row.
    std::vector<R> mixed;
    // Multiples of 7 from 0 to 63 are the searches. The walk covers 69 down to 6, so 0 to 5 are
    // left out: one search and five tabs. That leaves 55 tabs and 9 searches.
    for (int i = 0; i < 70; ++i)
        mixed.push_back(i % 7 == 0 ? search(i) : tab(i));
    const auto stopped = CommandBarResultList::recents(mixed);
    EXPECT_EQ(stopped.rows.size(), 64u);
    // Tabs come first and searches second whatever their order in time, and the limit of 64 is
    // shared between the two sections.
    ASSERT_EQ(stopped.sections.size(), 2u);
    EXPECT_EQ(stopped.sections[1].title, "Recent searches");
    EXPECT_EQ(stopped.sections[0].rows.size() + stopped.sections[1].rows.size(), 64u);
    EXPECT_EQ(stopped.sections[1].rows.back(), search(7)); // search 0 lies beyond the 64th row
}

// The constructor stores the preferred id as given, without looking for it among the rows, but
// filters the sections.
TEST(CommandBarResultList, PreferredIsKeptEvenWithoutItsRowAndEmptySectionsAreDropped)
{
    const CommandBarResult::ID absent {CommandBarResult::ID::Search {"gone"}};
    const CommandBarResultList list(CommandBarResultList::Layout::split(),
        {{"Empty", {}}, {"Tabs", {R {R::Tab {CommandBarPage {"t", "T", "t.test"}}}}}}, absent);
    // The id names a search while the list holds a single tab, so a match is impossible and the
    // value must still survive.
    EXPECT_EQ(list.preferred, absent);
    ASSERT_EQ(list.sections.size(), 1u);
    // "Tabs" was passed second and is now at index 0, so section indexes count the kept sections
    // and not those passed in.
    EXPECT_EQ(list.sections[0].title, "Tabs");

    const CommandBarResultList empty(CommandBarResultList::Layout::unavailable("No"), {{"Empty", {}}}, std::nullopt);
    EXPECT_TRUE(empty.sections.empty());
    EXPECT_FALSE(empty.preferred);
    EXPECT_EQ(empty.layout, CommandBarResultList::Layout::unavailable("No"));
    // The reason text is part of the layout's equality, so a changed reason counts as a changed
    // layout.
    EXPECT_NE(empty.layout, CommandBarResultList::Layout::unavailable("Other"));
}

} // namespace
} // namespace plenix::commandbar
