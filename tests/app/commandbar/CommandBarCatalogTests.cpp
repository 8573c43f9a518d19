/*
 * Queries small catalogs built by hand and checks the rows, sections and preferred row of the
 * answer. An entry pairs a row with a group and extra search words, and the catalog drops repeated
 * identities as it is built. A blank query gives recents and a refused address gives only a
 * message; otherwise the answer holds the ranked matches, with a direct row in front when the
 * query is an address and a web search at the end. Scores decide which matches survive the cap and
 * which row is preferred, while sections keep a fixed order.
 */
#include "app/commandbar/CommandBarCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::commandbar {
namespace {

using Entry = CommandBarCatalog::Entry;
using Group = CommandBarCatalog::Group;
using Layout = CommandBarResultList::Layout;

// The address is searched as well as the title, so tests that look for titles use queries that do
// not match the default address.
CommandBarResult tabRow(std::string id, std::string title, std::string address = "tab.test")
{
    return {CommandBarResult::Tab {CommandBarPage {std::move(id), std::move(title), std::move(address)}}};
}

Entry tab(std::string id, std::string title, std::string address = "tab.test")
{
    return Entry(tabRow(std::move(id), std::move(title), std::move(address)), Group::tabs, {});
}

// The name is copied into the item first and moved into the search words last; the other order
// would leave the item with a moved-from name.
Entry plenix(std::string name)
{
    library::PlenixNavigationItem item {library::PlenixIdentity {}, name, ""};
    return Entry({CommandBarResult::Plenix {item}}, Group::plenixes, {std::move(name)});
}

Entry bookmark(std::string id, std::string title)
{
    return Entry({CommandBarResult::Bookmark {CommandBarPage {std::move(id), std::move(title), "mark.test"}}},
        Group::bookmarks, {});
}

// The shared word "reopen" lets one query match several archived frames equally well, which leaves
// the date to decide their order.
Entry archived(std::string title, double archivedAt)
{
    CommandBarFrame frame {library::FrameIdentity {}, library::PlenixIdentity {}, library::ArtifactIdentity {},
        library::Date {archivedAt}, std::move(title), std::nullopt, {}};
    return Entry({CommandBarResult::Placement {frame, "Home"}}, Group::archives, {"archived frames", "reopen"});
}

Entry search(std::string id, std::string words)
{
    return Entry({CommandBarResult::Search {std::move(id), std::move(words)}}, Group::history, {});
}

// Passed along with queries that are not blank, where the caller's recents play no part in the
// answer.
const CommandBarResultList noRecents(Layout::recents(), {}, std::nullopt);

std::vector<std::string> titles(const CommandBarResultList& list)
{
    std::vector<std::string> result;
    for (const CommandBarResult& row : list.rows)
        result.push_back(row.title());
    return result;
}

// A section without a heading appears here as an empty string, as for the direct row or a sole web
// search.
std::vector<std::string> sectionTitles(const CommandBarResultList& list)
{
    std::vector<std::string> result;
    for (const auto& section : list.sections)
        result.push_back(section.title);
    return result;
}

TEST(CommandBarCatalog, BlankQueryGivesTheLiveRecentsElseTheCallers)
{
    const CommandBarResultList callers(Layout::recents(), {{"Recent searches", {tabRow("r", "Recent")}}}, std::nullopt);
    // Built without live recents, so the caller's list is returned. The tab Alpha must not appear,
    // as a blank query matches nothing.
    const CommandBarCatalog flat({tab("a", "Alpha")});
    for (const std::string query : {"", "   ", " \n\t "}) {
        const auto list = flat.results(query, callers);
        EXPECT_EQ(list.layout, Layout::recents()) << query;
        EXPECT_EQ(titles(list), std::vector<std::string> {"Recent"}) << query;
    }

    const CommandBarResultList live(Layout::recents(), {{"Recently visited tabs", {tabRow("l", "Live")}}},
        std::nullopt);
    // Live recents given to the catalog take precedence over the list passed with the query.
    const CommandBarCatalog indexed({tab("a", "Alpha")}, {}, {}, live, false);
    EXPECT_EQ(titles(indexed.results(" ", callers)), std::vector<std::string> {"Live"});
}

TEST(CommandBarCatalog, RefusedAddressGivesTheRefusalAndNoRows)
{
    // The catalog has a tab titled mailto, yet the refused address below still gives no rows, not
    // even a web search.
    const CommandBarCatalog catalog({tab("m", "mailto")});
    // Port 65536 is one above the highest port number. The spaces around the second query do not
    // keep it from being read as an address.
    const struct {
        std::string query;
        std::string message;
    } rows[] = {
        {"mailto:a@b.c", "Only HTTP and HTTPS addresses can be opened."},
        {" example.com:65536 ", "Enter a valid web address."},
    };
    for (const auto& row : rows) {
        const auto list = catalog.results(row.query, noRecents);
        EXPECT_EQ(list.layout, Layout::unavailable(row.message)) << row.query;
        EXPECT_TRUE(list.rows.empty());
        EXPECT_TRUE(list.sections.empty());
        EXPECT_FALSE(list.preferred);
    }
}

TEST(CommandBarCatalog, NoMatchGivesTheSoleWebSearchOfTheUntrimmedQuery)
{
    const CommandBarCatalog catalog({tab("a", "Alpha")});
    const auto list = catalog.results(" zebra ", noRecents);
    EXPECT_EQ(list.layout, Layout::single());
    ASSERT_EQ(list.rows.size(), 1u);
    // The spaces are kept as typed. The flag is true when the web search is the sole row, which
    // then shows the query as its title; beside other rows it is false and the title is "Search on
    // Google".
    EXPECT_EQ(list.rows[0], (CommandBarResult {CommandBarResult::Google {" zebra ", true}}));
    EXPECT_EQ(list.rows[0].title(), " zebra ");
    EXPECT_EQ(sectionTitles(list), std::vector<std::string> {""});
    EXPECT_EQ(list.preferred, list.rows[0].id());
}

TEST(CommandBarCatalog, AddressWithoutMatchGivesTheDirectRowAndTheActionsSection)
{
    // An empty catalog and one without a match must answer an address in the same way.
    for (const CommandBarCatalog& catalog : {CommandBarCatalog({tab("a", "Alpha")}), CommandBarCatalog({})}) {
        const auto list = catalog.results(" example.org ", noRecents);
        EXPECT_EQ(list.layout, Layout::split());
        EXPECT_EQ(sectionTitles(list), (std::vector<std::string> {"", "Actions"}));
        ASSERT_EQ(list.rows.size(), 2u);
        // The row keeps the typed text with its spaces, while the address to open is trimmed and
        // gets https in front.
        EXPECT_EQ(list.rows[0], (CommandBarResult {CommandBarResult::Direct {" example.org ", "https://example.org"}}));
        EXPECT_EQ(list.rows[1], (CommandBarResult {CommandBarResult::Google {" example.org ", false}}));
        EXPECT_EQ(list.rows[1].title(), "Search on Google");
        EXPECT_EQ(list.preferred, (CommandBarResult::ID {CommandBarResult::ID::Direct {}}));
    }
}

TEST(CommandBarCatalog, RankedRowsAreCappedAt31Or30BesideTheDirectRow)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back(tab("t" + std::to_string(i), "match.test page " + std::to_string(i)));
    const CommandBarCatalog catalog(entries);

    const auto searched = catalog.results("match page", noRecents);
    // Of the 40 matches 31 stay, and the web search makes 32.
    EXPECT_EQ(searched.rows.size(), 32u);
    EXPECT_EQ(searched.sections.size(), 2u); // "Open tabs" and "Actions"
    EXPECT_EQ(searched.rows.back(), (CommandBarResult {CommandBarResult::Google {"match page", false}}));
    // Equal scores keep catalog order: the first 31 entries survive.
    EXPECT_EQ(searched.rows[30].title(), "match.test page 30");

    const auto addressed = catalog.results("match.test", noRecents);
    // This query is an address and also matches the tabs: one direct row, 30 matches and the web
    // search again make 32. The direct row shifts the tabs by one, so page 29 is at index 30.
    ASSERT_EQ(addressed.rows.size(), 32u);
    EXPECT_TRUE(std::holds_alternative<CommandBarResult::Direct>(addressed.rows.front().value));
    EXPECT_EQ(addressed.rows[30].title(), "match.test page 29");
    // The lookup from identity to row index covers the direct row and the web search too.
    EXPECT_EQ(addressed.positions.size(), 32u);
}

TEST(CommandBarCatalog, InlineSearchHoldsUpTo32EntriesAnd8192Characters)
{
    // Gives count searches with distinct ids: all but the last have 256 characters, and the last
    // has the length asked for.
    const auto entries = [](std::size_t count, std::size_t lastLength) {
        std::vector<Entry> result;
        for (std::size_t i = 0; i + 1 < count; ++i)
            result.push_back(search("s" + std::to_string(i), std::string(256, 'a')));
        result.push_back(search("last", std::string(lastLength, 'b')));
        return result;
    };
    // 32 times 256 is exactly 8192 characters, which is still allowed; one character more in the
    // next case is not.
    EXPECT_TRUE(CommandBarCatalog(entries(32, 256)).allowsInlineSearch);
    EXPECT_FALSE(CommandBarCatalog(entries(32, 257)).allowsInlineSearch);
    EXPECT_TRUE(CommandBarCatalog(entries(32, 1)).allowsInlineSearch);
    // Thirty-two full entries and one of a single character make 33 entries and 8193 characters,
    // over both limits.
    EXPECT_FALSE(CommandBarCatalog(entries(33, 1)).allowsInlineSearch);
    EXPECT_TRUE(CommandBarCatalog({}).allowsInlineSearch);
    // A repeated identity is not counted.
    auto repeated = entries(32, 256);
    // Counted, this would be a 33rd entry and turn the answer to false, so repeats must be dropped
    // before the limits are checked.
    repeated.push_back(search("s0", "a"));
    EXPECT_TRUE(CommandBarCatalog(repeated).allowsInlineSearch);
}

TEST(CommandBarCatalog, FirstEntryOfARepeatedIdentityIsKept)
{
    const CommandBarCatalog catalog({tab("t", "First"), tab("t", "Second"), tab("u", "Other")});
    // Tabs are kept among the placements; the lists for shortcuts and history stay empty.
    ASSERT_EQ(catalog.placements.size(), 2u);
    EXPECT_EQ(catalog.placements[0].row.title(), "First");
    EXPECT_EQ(catalog.placements[1].row.title(), "Other");
    EXPECT_TRUE(catalog.shortcuts.empty());
    EXPECT_TRUE(catalog.history.empty());
    EXPECT_FALSE(catalog.liveRecents);
}

TEST(CommandBarCatalog, EqualScoresGoPlenixThenTabThenActionThenCatalogOrder)
{
    const Entry action(CommandBarResult {CommandBarResult::ChangeTheme {}}, Group::actions, {"theme settings"});
    // Goes from the preferred identity through the positions to its row, so it also checks that
    // the preferred row is really in the list.
    const auto preferredTitle = [](const std::vector<Entry>& entries) {
        const auto list = CommandBarCatalog(entries).results("theme", noRecents);
        return list.rows.at(list.positions.at(*list.preferred)).title();
    };
    EXPECT_EQ(preferredTitle({action, tab("t", "theme settings"), plenix("theme settings")}), "theme settings");
    // The tab and the plenix have the same title, so the title alone cannot show which one won;
    // the row's type does.
    EXPECT_TRUE(std::holds_alternative<CommandBarResult::Plenix>(
        CommandBarCatalog({action, tab("t", "theme settings"), plenix("theme settings")})
            .results("theme", noRecents)
            .rows.front()
            .value));
    // The action comes first in the catalog but ends up last, as its group ranks lower. The two
    // tabs keep catalog order, t2 before t1, and are not sorted by id.
    const auto list = CommandBarCatalog({action, tab("t2", "theme settings"), tab("t1", "theme settings")})
                          .results("theme", noRecents);
    EXPECT_EQ(list.preferred, (CommandBarResult::ID {CommandBarResult::ID::Tab {"t2"}}));
    EXPECT_EQ(list.rows[1].id(), (CommandBarResult::ID {CommandBarResult::ID::Tab {"t1"}}));
    EXPECT_EQ(list.rows[2].id(), (CommandBarResult::ID {CommandBarResult::ID::ChangeTheme {}}));
}

TEST(CommandBarCatalog, TiesAmongArchivedFramesGoNewestFirst)
{
    // The dates are out of order here, so neither catalog order nor its reverse would give the
    // expected 300, 200, 100.
    const CommandBarCatalog catalog({archived("Old plan", 100), archived("New plan", 300), archived("Mid plan", 200)});
    const auto list = catalog.results("reopen", noRecents);
    EXPECT_EQ(titles(list), (std::vector<std::string> {"New plan", "Mid plan", "Old plan", "Search on Google"}));
    EXPECT_EQ(sectionTitles(list), (std::vector<std::string> {"Archived frames", "Actions"}));
}

TEST(CommandBarCatalog, BetterScoresWinAcrossGroupsAndTheCapKeepsTheBest)
{
    // The bookmark equals the query; the plenix only starts with it.
    const auto list = CommandBarCatalog({plenix("Shopping"), bookmark("b", "Shop")}).results("shop", noRecents);
    // The preferred row need not be the first: the bookmark wins on score although the section
    // with the plenix stands above it.
    EXPECT_EQ(list.preferred, (CommandBarResult::ID {CommandBarResult::ID::Bookmark {"b"}}));
    // Sections stay in their own order whatever the scores.
    EXPECT_EQ(sectionTitles(list), (std::vector<std::string> {"Plenixes", "Bookmarks", "Actions"}));

    std::vector<Entry> entries;
    for (int i = 0; i < 35; ++i)
        entries.push_back(tab("s" + std::to_string(i), "a scattered k e y"));
    // The exact match is the last of 36 entries. A cap applied before ranking would cut it off,
    // since only 31 matches stay beside the web search.
    entries.push_back(tab("best", "key"));
    const auto capped = CommandBarCatalog(entries).results("key", noRecents);
    EXPECT_EQ(capped.rows.front().id(), (CommandBarResult::ID {CommandBarResult::ID::Tab {"best"}}));
    EXPECT_EQ(capped.rows.size(), 32u);
}

TEST(CommandBarCatalog, MatchingFoldsCaseAndDiacriticsButNotWidth)
{
    // The second title is written in full-width letters. Plain "cafe" must not find it, and the
    // full-width query must not find the first.
    const CommandBarCatalog catalog(
        {tab("cafe", "Caf\u00e9 R\u00c9SUM\u00c9"), tab("wide", "\uff43\uff41\uff46\uff45")});
    const struct {
        std::string query;
        std::vector<std::string> found;
    } rows[] = {
        {"cafe", {"Caf\u00e9 R\u00c9SUM\u00c9"}},
        {"CAF\u00c9", {"Caf\u00e9 R\u00c9SUM\u00c9"}},
        {"cafe\u0301 re\u0301sume\u0301", {"Caf\u00e9 R\u00c9SUM\u00c9"}},
        {"\uff43\uff41\uff46\uff45", {"\uff43\uff41\uff46\uff45"}},
    };
    for (const auto& row : rows) {
        auto found = titles(catalog.results(row.query, noRecents));
        found.pop_back(); // the web search
        EXPECT_EQ(found, row.found) << row.query;
    }
}

TEST(CommandBarCatalog, PageIsFoundByTitleHostAddressAndNormalisedAddress)
{
    const Entry entry = tab("t", "Notes", "example.com/x");
    std::vector<std::string> fields;
    for (const auto& field : entry.fields)
        fields.push_back(field.text());
    // The order is title, host, address as given, and address with its scheme. The texts are
    // stored folded, hence the lower case.
    EXPECT_EQ(fields, (std::vector<std::string> {"notes", "example.com", "example.com/x", "https://example.com/x"}));

    const CommandBarCatalog catalog({entry, tab("o", "Other", "other.test")});
    // Some of these queries are addresses and add a direct row, so the test looks the tabs up by
    // identity and not by row number.
    for (const std::string query : {"notes", "example.com", "example.com/x", "https://example.com/x"}) {
        const auto list = catalog.results(query, noRecents);
        EXPECT_TRUE(list.positions.contains(CommandBarResult::ID {CommandBarResult::ID::Tab {"t"}})) << query;
        EXPECT_FALSE(list.positions.contains(CommandBarResult::ID {CommandBarResult::ID::Tab {"o"}})) << query;
    }
}

TEST(CommandBarCatalog, EntryFieldsDropEmptyAndRepeatedTexts)
{
    // The title repeats an alias; the host repeats the address; a decomposed repeat is a repeat.
    const Entry entry(tabRow("t", "Plan", "plan.test"), Group::tabs, {"", "Plan", "Cafe\u0301", "Caf\u00e9", "cafe"});
    std::vector<std::string> fields;
    for (const auto& field : entry.fields)
        fields.push_back(field.text());
    // The empty word, the second "Plan" and the host equal to the address are gone. Composed and
    // decomposed "Café" count as one text, but plain "cafe" is another, although both read "cafe"
    // once folded; that is why it appears twice.
    EXPECT_EQ(fields, (std::vector<std::string> {"plan", "cafe", "cafe", "plan.test", "https://plan.test"}));
}

TEST(CommandBarCatalog, GroupsComeFromTheirRawValuesOnly)
{
    // Values 0 to 6 map to a group with the same number. The neighbours on both sides, -1 and 7,
    // give no group instead of an invalid enum value.
    for (int raw = 0; raw < 7; ++raw)
        EXPECT_EQ(static_cast<int>(*CommandBarCatalog::group(raw)), raw);
    EXPECT_FALSE(CommandBarCatalog::group(-1));
    EXPECT_FALSE(CommandBarCatalog::group(7));
}

TEST(CommandBarPage, HostIsReadWithHttpsInFrontWhenThereIsNoScheme)
{
    // Letter case and the brackets of an IPv6 host are kept, while port and login are dropped.
    // Text that cannot be read as an address is returned whole. With https in front, "mailto:a"
    // before the @ reads as a login, which leaves b.c as the host.
    const struct {
        std::string address;
        std::string host;
    } rows[] = {
        {"Example.COM/x", "Example.COM"},
        {"http://a.test:80/", "a.test"},
        {"https://user@[::1]/", "[::1]"},
        {"not a host", "not a host"},
        {"mailto:a@b.c", "b.c"},
        {"", ""},
    };
    // The outer parentheses are needed: the macro would otherwise take the commas inside the
    // braces as separators between its own arguments.
    for (const auto& row : rows)
        EXPECT_EQ((CommandBarPage {"p", "t", row.address}.host()), row.host) << row.address;
}

} // namespace
} // namespace plenix::commandbar
