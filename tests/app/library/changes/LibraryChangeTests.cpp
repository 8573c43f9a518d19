/*
 * Builds library changes through their factory functions and checks which payloads payloadRefusal
 * turns down, and with what text. The helpers at the top make acceptable themes, records, history
 * entries and bookmarks, and the tests then spoil single properties of them so that a refusal
 * points to one rule. refusalText flattens the optional refusal into an optional string, which
 * lets accepted and refused rows share one kind of comparison. The last test leaves refusals aside
 * and covers equality and hashing of FrameConnector.
 */
#include "app/library/changes/LibraryChange.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace plenix::library {
namespace {

// The accepted baseline for theme tests, which copy it and alter the schema or the preset to
// provoke a refusal.
themes::ThemePreference supportedTheme()
{
    return themes::ThemePreference(themes::ThemeSeed::rose(), std::nullopt, themes::ThemeAppearance::system,
        themes::ThemeBackground::solid);
}

// The record keeps the id it is built with. The history test relies on two calls giving different
// ids, even for the same plenix.
FrameRecord frameIn(Identity<PlenixTag> plenix)
{
    FrameRecord record;
    record.plenix = plenix;
    record.content = FrameContent::webpage("https://example.com/");
    return record;
}

// Copies the frame id from the record. That id is what later makes the entry count as the record's
// own or as foreign.
HistoryEntry entryOf(const FrameRecord& record)
{
    HistoryEntry entry;
    entry.frame = record.id;
    entry.content = record.content;
    return entry;
}

// A random id per call means two bookmarks clash only when a test makes them clash. The shared
// title is harmless: ten bookmarks with the same title are accepted.
SavedBookmark bookmark(std::string address)
{
    return SavedBookmark {Uuid::random(), std::move(address), "Title"};
}

// An empty result means the change was accepted.
std::optional<std::string> refusalText(const LibraryChange& change)
{
    const auto refusal = payloadRefusal(change);
    return refusal ? std::optional(refusal->message) : std::nullopt;
}

TEST(LibraryChangeTest, CaseNamesFollowTheCaseOrder)
{
    const Identity<PlenixTag> plenix;
    const auto raster = *FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 0, 0, 0, 0});
    const FrameRecord record = frameIn(plenix);
    // The order of the rows is itself the expectation, because each row's position is compared
    // with the index of the variant alternative its factory fills. A case inserted in the middle
    // of the variant needs its row at the same place here.
    const std::vector<std::pair<LibraryChange, std::string_view>> rows {
        {LibraryChange::bookmarks({}), "bookmarks"},
        {LibraryChange::branchPositions(plenix, {}), "branchPositions"},
        {LibraryChange::favicon(record.id, record.artifact, "https://a.test/", raster, BookmarkIconUpdate::preserve()),
            "favicon"},
        {LibraryChange::plenix(PlenixRecord {}), "plenix"},
        {LibraryChange::frame(record), "frame"},
        {LibraryChange::theme(plenix, supportedTheme()), "theme"},
        {LibraryChange::navigation(record, {}), "navigation"},
        {LibraryChange::connectedFrame(record, FrameConnector {}), "connectedFrame"},
        {LibraryChange::removeFrame(record.id), "removeFrame"},
        {LibraryChange::removePlenix(plenix), "removePlenix"},
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index].first.value.index(), index);
        EXPECT_EQ(caseName(rows[index].first), rows[index].second);
    }
}

TEST(LibraryChangeTest, BookmarkListRules)
{
    std::vector<SavedBookmark> ten;
    for (int index = 0; index < 10; ++index)
        ten.push_back(bookmark("https://site" + std::to_string(index) + ".test/"));
    auto eleven = ten;
    eleven.push_back(bookmark("https://eleven.test/"));
    // The two addresses differ, so after the id is copied over, the id is the only thing repeated.
    auto sharedId = std::vector {ten[0], ten[1]};
    sharedId[1].id = sharedId[0].id;
    // The reverse of the row above: a fresh random id with an address that is already in the list.
    auto sharedAddress = std::vector {ten[0], bookmark(ten[0].address)};

    struct Row {
        const char* name;
        std::vector<SavedBookmark> list;
        bool accepted;
    };
    const std::vector<Row> rows {
        {"empty list", {}, true},
        {"ten bookmarks", ten, true},
        {"eleven bookmarks", eleven, false},
        {"repeated id", sharedId, false},
        {"repeated address", sharedAddress, false},
        {"refused scheme", {bookmark("ftp://files.test/")}, false},
        {"no host", {bookmark("https:///path")}, false},
        {"capital scheme", {bookmark("HTTPS://example.test/")}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto text = refusalText(LibraryChange::bookmarks(row.list));
        if (row.accepted)
            EXPECT_EQ(text, std::nullopt);
        else
            EXPECT_EQ(text, "Invalid bookmark collection.");
    }
}

TEST(LibraryChangeTest, BranchMovesHoldOneTo32768Positions)
{
    const Identity<PlenixTag> plenix;
    // Each limit is tested on both sides: 0 and 1 at the bottom, 32768 and 32769 at the top.
    for (const auto& [count, accepted] :
        std::vector<std::pair<std::size_t, bool>> {{0, false}, {1, true}, {32768, true}, {32769, false}}) {
        SCOPED_TRACE(count);
        // The positions stay as they are built by default, so only their number can decide the
        // outcome.
        std::vector<FramePosition> positions(count);
        const auto text = refusalText(LibraryChange::branchPositions(plenix, positions));
        if (accepted)
            EXPECT_EQ(text, std::nullopt);
        else
            EXPECT_EQ(text, "Invalid branch placement.");
    }
}

TEST(LibraryChangeTest, ThemeMustBeSupported)
{
    const Identity<PlenixTag> plenix;
    EXPECT_EQ(refusalText(LibraryChange::theme(plenix, supportedTheme())), std::nullopt);
    auto schemaTwo = supportedTheme();
    schemaTwo.schema = 2;
    EXPECT_EQ(refusalText(LibraryChange::theme(plenix, schemaTwo)), "Unsupported theme preference.");
    auto longPreset = supportedTheme();
    // The schema is left at the value the first expectation accepts, so the 257-character preset
    // alone causes this refusal.
    longPreset.preset = std::string(257, 'p');
    EXPECT_EQ(refusalText(LibraryChange::theme(plenix, longPreset)), "Unsupported theme preference.");
}

TEST(LibraryChangeTest, HistoryChangesConcernTheirOwnFrame)
{
    const FrameRecord record = frameIn(Identity<PlenixTag> {});
    const FrameRecord other = frameIn(record.plenix);

    // The removed id belongs to no entry or frame in this test and is still accepted, so removals
    // are not matched against the record the way entries are.
    HistoryDelta own {.entries = {entryOf(record)}, .removed = {Identity<HistoryTag> {}}, .created = {}};
    // The first entry is right and only the second is foreign, so a check that stopped after the
    // first entry would miss it.
    HistoryDelta foreign {.entries = {entryOf(record), entryOf(other)}, .removed = {}, .created = {}};
    HistoryDelta tooManyEntries;
    tooManyEntries.entries.assign(129, entryOf(record));
    // Entries and removals are limited separately: 128 of each, 256 items together, still pass.
    // The entries are copies of one another, so repeats are no ground for refusal either.
    HistoryDelta mostEntries;
    mostEntries.entries.assign(128, entryOf(record));
    mostEntries.removed.resize(128);
    HistoryDelta tooManyRemovals;
    tooManyRemovals.removed.resize(129);

    // This connector is valid for the record, which leaves the history delta as the only possible
    // reason for a refusal in the connectedFrame expectations below.
    const FrameConnector connector {.plenix = record.plenix, .origin = other.id, .child = record.id, .openingOrder = 1};
    struct Row {
        const char* name;
        HistoryDelta delta;
        bool accepted;
    };
    const std::vector<Row> rows {
        {"own entries", own, true},
        {"128 entries and 128 removals", mostEntries, true},
        {"entry of another frame", foreign, false},
        {"129 entries", tooManyEntries, false},
        {"129 removals", tooManyRemovals, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<std::string> expected =
            row.accepted ? std::nullopt : std::optional<std::string>("Invalid history transaction.");
        // The same delta goes through both factories, because a navigation and a connected frame
        // have to obey the same history limits.
        EXPECT_EQ(refusalText(LibraryChange::navigation(record, row.delta)), expected);
        EXPECT_EQ(refusalText(LibraryChange::connectedFrame(record, connector, row.delta)), expected);
    }
    // Leaving out the delta is allowed and is not treated as a broken history.
    EXPECT_EQ(refusalText(LibraryChange::connectedFrame(record, connector)), std::nullopt);
}

TEST(LibraryChangeTest, ConnectorMustBelongToItsFrameRecord)
{
    const FrameRecord record = frameIn(Identity<PlenixTag> {});
    const Identity<FrameTag> origin;
    // The origin is a frame unrelated to the record, and the connector is still accepted. Only the
    // child, the plenix and the opening order are tied to rules here.
    const FrameConnector valid {.plenix = record.plenix, .origin = origin, .child = record.id, .openingOrder = 7};

    // Each of the three copies breaks one condition: the child must be the record's id, the plenix
    // must be the record's plenix, and the opening order must not be zero.
    auto otherChild = valid;
    otherChild.child = Identity<FrameTag> {};
    auto otherPlenix = valid;
    otherPlenix.plenix = Identity<PlenixTag> {};
    auto zeroOrder = valid;
    zeroOrder.openingOrder = 0;

    EXPECT_EQ(refusalText(LibraryChange::connectedFrame(record, valid)), std::nullopt);
    for (const auto& connector : {otherChild, otherPlenix, zeroOrder})
        EXPECT_EQ(refusalText(LibraryChange::connectedFrame(record, connector)),
            "The connector does not belong to this frame.");
}

TEST(LibraryChangeTest, ChangesWithoutOwnRulesPass)
{
    const FrameRecord record = frameIn(Identity<PlenixTag> {});
    const auto raster = *FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 0, 0, 0, 0});
    // The favicon change carries text that is no address and still passes, so payloadRefusal does
    // not judge a favicon's page address. A bookmark with a bad address, by contrast, is refused.
    for (const auto& change : {LibraryChange::plenix(PlenixRecord {}), LibraryChange::frame(record),
             LibraryChange::removeFrame(record.id), LibraryChange::removePlenix(record.plenix),
             LibraryChange::favicon(record.id, record.artifact, "not an address", raster, BookmarkIconUpdate::usePage(),
                 Uuid::random())})
        EXPECT_EQ(refusalText(change), std::nullopt) << caseName(change);
}

TEST(FrameConnectorTest, EqualityAndHashingCoverAllFourFields)
{
    const FrameConnector base {.plenix = Identity<PlenixTag> {},
        .origin = Identity<FrameTag> {},
        .child = Identity<FrameTag> {},
        .openingOrder = 3};
    auto laterOrder = base;
    laterOrder.openingOrder = 4;
    auto otherOrigin = base;
    otherOrigin.origin = Identity<FrameTag> {};
    // Holds the same two frame ids in exchanged roles. Equality has to tell the direction of a
    // connection, not just which frames it joins.
    auto swapped = base;
    std::swap(swapped.origin, swapped.child);

    EXPECT_EQ(base, FrameConnector(base));
    EXPECT_NE(base, laterOrder);
    EXPECT_NE(base, otherOrigin);
    EXPECT_NE(base, swapped);

    // Only equal values are required to hash alike. Nothing is asserted about the hashes of
    // unequal values, since collisions are permitted.
    const std::hash<FrameConnector> hash;
    EXPECT_EQ(hash(base), hash(FrameConnector(base)));
    // Four values go in, and the copy of base collapses into base, which leaves base, laterOrder
    // and swapped.
    const std::unordered_set<FrameConnector> set {base, FrameConnector(base), laterOrder, swapped};
    EXPECT_EQ(set.size(), 3u);
}

} // namespace
} // namespace plenix::library
