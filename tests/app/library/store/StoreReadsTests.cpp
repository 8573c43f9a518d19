/*
 * Checks what the store hands back when it reads rows that were planted by other means. The tests
 * write through db_ with raw SQL or through statements the store prepared, then read through
 * store_ and compare the outcome. Two styles of read are contrasted: records and connectors fail
 * as a whole on a bad row, while the ForOpening reads return the good rows and list the others as
 * skipped. The connector tests build on one plenix and four frames inserted before each test.
 */
#include "tests/app/library/store/StoreTesting.h"

#include "app/library/changes/LibraryChange.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/HistoryEntry.h"

namespace plenix::library::testing {
namespace {

class StoreReadsTest : public OpenStoreTest {
protected:
    // Splices both strings into the SQL unescaped, so neither may contain a single quote. The cast
    // stores the payload as a BLOB; a bare literal would be stored as text.
    void addPlenix(const std::string& id, const std::string& payload)
    {
        db_->exec("INSERT INTO plenixes VALUES('" + id + "',CAST('" + payload + "' AS BLOB))");
    }
    // The parse result is dereferenced without a check, so the text must be a well-formed UUID.
    Identity<PlenixTag> plenix(const char* text) { return Identity<PlenixTag>(*Uuid::parse(text)); }
};

TEST_F(StoreReadsTest, RecordsDecodeInRowOrderOrFailWhole)
{
    // A table without rows is a successful read of an empty list, not an error.
    auto empty = store_->records<PlenixRecord>(LibraryStore::plenixesQuery);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // B goes in before A so that row order and id order differ. A read sorted by id would return
    // the two the other way round.
    addPlenix(plenixB, plenixPayload(plenixB, "Second id, first row"));
    addPlenix(plenixA, plenixPayload(plenixA, "First id, second row"));
    auto read = store_->records<PlenixRecord>(LibraryStore::plenixesQuery);
    ASSERT_TRUE(read.has_value()) << read.error().description();
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "Second id, first row");
    EXPECT_EQ((*read)[1].id.text(), plenixA);

    // Two good rows come before this one, yet the caller gets an error instead of a partial list.
    // The DecodingError alternative tells a bad payload apart from a failing SQL statement.
    db_->exec("INSERT INTO plenixes VALUES('X',CAST('{broken' AS BLOB))");
    auto broken = store_->records<PlenixRecord>(LibraryStore::plenixesQuery);
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(std::holds_alternative<DecodingError>(broken.error().value));
}

TEST_F(StoreReadsTest, RecordsBindTheirArgumentAndRefuseEmptyPayloads)
{
    // This row is here for the frame below to refer to. Its payload does not matter, because no
    // read in this test gets as far as decoding a plenix.
    db_->exec("INSERT INTO plenixes VALUES('" + std::string(plenixA) + "',x'7B7D')");
    const std::string frame = "A0000000-0000-4000-8000-000000000001";
    db_->exec("INSERT INTO frames(id,plenix,payload) VALUES('" + frame + "','" + plenixA + "',CAST('"
        + framePayload(frame, plenixA, "B0000000-0000-4000-8000-000000000001", "https://a.test/") + "' AS BLOB))");
    // The extra argument fills the query's parameter. The same query returns one frame for plenixA
    // and none for plenixB, so the filter is really applied.
    auto frames = store_->records<FrameRecord>(LibraryStore::plenixFramesQuery, std::string(plenixA));
    ASSERT_TRUE(frames.has_value()) << frames.error().description();
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ((*frames)[0].content, FrameContent::webpage("https://a.test/"));
    auto none = store_->records<FrameRecord>(LibraryStore::plenixFramesQuery, std::string(plenixB));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    // A zero-length payload is reported as a library failure, so it can be told from bytes that
    // are present but do not decode.
    db_->exec("INSERT INTO history_entries(id,frame,position,payload) VALUES('H','" + frame + "',0,x'')");
    auto history = store_->records<HistoryEntry>(LibraryStore::historyQuery, frame);
    ASSERT_FALSE(history.has_value());
    EXPECT_NE(history.error().libraryFailure(), nullptr);

    // SQL that does not compile comes back as an error value carrying SQLite's own message.
    auto invalid = store_->records<PlenixRecord>("SELEKT payload");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_NE(invalid.error().description().find("syntax error"), std::string::npos);
    EXPECT_FALSE(store_->statement("").has_value());
}

TEST_F(StoreReadsTest, RecordBindingStopsAt64KiB)
{
    PlenixRecord record;
    // The size of a default record gives the fixed cost of the encoding. Each 'n' adds one byte,
    // so padding the name with the limit minus that cost lands exactly on 65536, which the
    // assertion confirms before the limit itself is tested.
    const auto base = encodeRecord(record).value().size();
    record.name = std::string(LibraryStore::maximumPayloadBytes - base, 'n');
    ASSERT_EQ(encodeRecord(record).value().size(), 65536u);

    auto insert = store_->statement("INSERT INTO plenixes(id,payload) VALUES(?,?)");
    ASSERT_TRUE(insert);
    // Parameter numbers start at 1, as in SQLite, so the id is 1 and the payload is 2.
    ASSERT_TRUE(store_->bindText(*insert, record.id.text(), 1));
    ASSERT_TRUE(store_->bindRecord(*insert, record, 2));
    EXPECT_EQ(sqlite3_step(insert->pointer()), SQLITE_DONE);
    EXPECT_EQ(db_->value("SELECT length(payload) FROM plenixes"), "65536");

    // One more letter makes 65537 bytes. The refusal comes from the bind call, before the
    // statement is stepped, so nothing is inserted for 'other'.
    record.name += "n";
    auto again = store_->statement("INSERT INTO plenixes(id,payload) VALUES('other',?)");
    ASSERT_TRUE(again);
    const auto refused = store_->bindRecord(*again, record, 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "A saved record exceeds the 64 KiB limit.");

    // Empty bytes bind a zero-length blob, not NULL.
    auto empty = store_->statement("SELECT typeof(?)");
    ASSERT_TRUE(empty);
    // SQLite binds NULL when a blob's data pointer is null, which an empty container may well
    // have. typeof would then answer "null" here.
    ASSERT_TRUE(store_->bindBytes(*empty, {}, 1));
    ASSERT_EQ(sqlite3_step(empty->pointer()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(empty->pointer(), 0)), "blob");
}

TEST_F(StoreReadsTest, StoredThemes)
{
    addPlenix(plenixA, plenixPayload(plenixA, "A"));
    addPlenix(plenixB, plenixPayload(plenixB, "B"));
    // The plenix exists but has no theme row. That is a successful read with the value Missing,
    // which differs from a theme that is stored but unusable.
    auto missing = store_->theme(plenix(plenixA));
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(std::holds_alternative<themes::StoredThemePreference::Missing>(missing->value));

    const themes::ThemePreference preference(themes::ThemeSeed::rose(), std::string("Rose"),
        themes::ThemeAppearance::dark, themes::ThemeBackground::gradient);
    // The payload comes from the theme encoder and is bound as raw bytes, so the comparison below
    // covers a full round trip: encode, store, read, decode.
    const auto bytes = themes::encodeThemePayload(preference).value();
    auto insert = store_->statement("INSERT INTO plenix_themes VALUES(?,?)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(store_->bindText(*insert, plenixA, 1));
    ASSERT_TRUE(store_->bindBytes(*insert, bytes, 2));
    ASSERT_EQ(sqlite3_step(insert->pointer()), SQLITE_DONE);
    auto valid = store_->theme(plenix(plenixA));
    ASSERT_TRUE(valid.has_value());
    EXPECT_EQ(*valid, (themes::StoredThemePreference {themes::StoredThemePreference::Valid {preference}}));

    // An oversized theme does not fail the read. It yields Unavailable with a message and no
    // bytes, and the length query below shows that the row still holds its 70000 bytes.
    db_->exec("INSERT INTO plenix_themes VALUES('" + std::string(plenixB) + "',zeroblob(70000))");
    auto oversized = store_->theme(plenix(plenixB));
    ASSERT_TRUE(oversized.has_value());
    const auto* unavailable = std::get_if<themes::StoredThemePreference::Unavailable>(&oversized->value);
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->bytes.empty());
    EXPECT_EQ(unavailable->message, "The saved theme exceeds the size limit. Its database record has been preserved.");
    EXPECT_EQ(db_->value("SELECT length(payload) FROM plenix_themes WHERE plenix='" + std::string(plenixB) + "'"),
        "70000");

    // A row with a zero-length payload counts as Unavailable, not Missing: the row exists, even
    // though it holds nothing to decode.
    db_->exec("UPDATE plenix_themes SET payload=x'' WHERE plenix='" + std::string(plenixB) + "'");
    auto empty = store_->theme(plenix(plenixB));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(std::holds_alternative<themes::StoredThemePreference::Unavailable>(empty->value));
}

// Adds one plenix with an origin frame and three child frames before each test. The tests supply
// the connectors themselves.
class StoreConnectorReadTest : public StoreReadsTest {
protected:
    void SetUp() override
    {
        StoreReadsTest::SetUp();
        addPlenix(plenixA, plenixPayload(plenixA, "A"));
        // The frame payloads are mere filler, since these tests ask for connectors, frame counts
        // and the revision, not for decoded frames.
        for (const auto& frame : {origin, child1, child2, child3})
            db_->exec(
                "INSERT INTO frames(id,plenix,payload) VALUES('" + std::string(frame) + "','" + plenixA + "',x'7B7D')");
    }
    // The order is passed as SQL text rather than a number so that a test can write NULL. Every
    // connector made here starts at the same origin.
    void connect(int rowid, const char* child, const std::string& order)
    {
        db_->exec("INSERT INTO frame_connectors(rowid,child,origin,plenix,opening_order) VALUES("
            + std::to_string(rowid) + ",'" + child + "','" + origin + "','" + plenixA + "'," + order + ")");
    }
    static constexpr const char* origin = "A0000000-0000-4000-8000-000000000000";
    static constexpr const char* child1 = "A0000000-0000-4000-8000-000000000001";
    static constexpr const char* child2 = "A0000000-0000-4000-8000-000000000002";
    static constexpr const char* child3 = "A0000000-0000-4000-8000-000000000003";
};

TEST_F(StoreConnectorReadTest, ConnectorsComeInOpeningOrder)
{
    // Rows go in with the orders NULL, 3 and 2. The NULL one is expected to read as 1, so the
    // result is child1, child3, child2 with orders 1, 2, 3 and not the order of insertion.
    connect(1, child1, "NULL");
    connect(2, child2, "3");
    connect(3, child3, "2");
    auto read = store_->connectors(plenix(plenixA));
    ASSERT_TRUE(read.has_value()) << read.error().description();
    std::vector<std::pair<std::string, std::int64_t>> order;
    for (const auto& connector : *read) {
        EXPECT_EQ(connector.plenix.text(), plenixA);
        EXPECT_EQ(connector.origin.text(), origin);
        order.emplace_back(connector.child.text(), connector.openingOrder);
    }
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>> {{child1, 1}, {child3, 2}, {child2, 3}}));
    EXPECT_TRUE(store_->connectors(plenix(plenixB)).value().empty());
    // Four is the origin plus three children. The revision is still 0 because the rows were
    // written by plain SQL and not by a commit.
    EXPECT_EQ(store_->frameCount(plenix(plenixA)).value(), 4);
    EXPECT_EQ(store_->frameCount(plenix(plenixB)).value(), 0);
    EXPECT_EQ(store_->revision().value(), 0);
}

// The first connector is valid, but an opening order of 0 in the second makes the whole read fail.
// Connectors are not skipped one by one as damaged plenixes are.
TEST_F(StoreConnectorReadTest, ConnectorWithOrderZeroFailsTheRead)
{
    connect(1, child1, "1");
    connect(2, child2, "0");
    EXPECT_FALSE(store_->connectors(plenix(plenixA)).has_value());
}

// A damaged plenix or bookmark payload must not hide the rest of the library.
TEST_F(StoreReadsTest, OpeningReadsSkipAndReportUndecodableRows)
{
    const std::string middle = "2C5EA4C0-4067-11E9-8BAD-9B1DEB4D3B7D";
    addPlenix(plenixA, plenixPayload(plenixA, "First"));
    addPlenix(middle, plenixPayload(middle, "Damaged"));
    addPlenix(plenixB, plenixPayload(plenixB, "Third"));
    // One byte of the middle payload overwritten, as a bad sector would.
    db_->exec("UPDATE plenixes SET payload=CAST(replace(CAST(payload AS TEXT),'\"name\"','\"na\x01e\"') AS BLOB) "
              "WHERE id='"
        + middle + "'");
    // A second kind of damage: this row has no payload bytes at all, and its id is not a UUID.
    db_->exec("INSERT INTO plenixes VALUES('EMPTY',x'')");
    // Taken before any read, so that the comparison further down can show that reading left the
    // damaged bytes alone.
    const auto damagedBefore = db_->value("SELECT hex(payload) FROM plenixes WHERE id='" + middle + "'");

    // The strict read refuses this same table, which shows that the skipping belongs to the
    // opening read.
    ASSERT_FALSE(store_->records<PlenixRecord>(LibraryStore::plenixesQuery).has_value());
    auto read = store_->plenixesForOpening();
    ASSERT_TRUE(read.has_value()) << read.error().description();
    // Four rows split into two records and two skipped entries. Records close the gap, so "Third"
    // sits at index 1, and both lists keep row order.
    ASSERT_EQ(read->records.size(), 2u);
    EXPECT_EQ(read->records[0].name, "First");
    EXPECT_EQ(read->records[1].name, "Third");
    ASSERT_EQ(read->skipped.size(), 2u);
    EXPECT_EQ(read->skipped[0].table, "plenixes");
    // The key comes from the id column, not from the payload. That is why even the row without any
    // payload can be named in the report.
    EXPECT_EQ(read->skipped[0].key, middle);
    EXPECT_FALSE(read->skipped[0].reason.empty());
    EXPECT_EQ(read->skipped[1].key, "EMPTY");
    EXPECT_EQ(db_->value("SELECT hex(payload) FROM plenixes WHERE id='" + middle + "'"), damagedBefore);
    EXPECT_EQ(db_->value("SELECT count(*) FROM plenixes"), "4");

    db_->exec(
        R"(INSERT INTO bookmarks VALUES(0,'https://a.test/',CAST('{"address":"https://a.test/","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":"A"}' AS BLOB)))");
    // This payload is valid JSON, but its id is a number and it has no title, so it cannot become
    // a bookmark.
    db_->exec(
        R"(INSERT INTO bookmarks VALUES(1,'https://b.test/',CAST('{"address":"https://b.test/","id":7}' AS BLOB)))");
    db_->exec(
        R"(INSERT INTO bookmarks VALUES(2,'https://c.test/',CAST('{"address":"https://c.test/","id":"886313E1-3B8A-5372-9B90-0C9AEE199E5D","title":"C"}' AS BLOB)))");
    auto bookmarks = store_->bookmarksForOpening();
    ASSERT_TRUE(bookmarks.has_value());
    ASSERT_EQ(bookmarks->records.size(), 2u);
    EXPECT_EQ(bookmarks->records[1].title, "C");
    ASSERT_EQ(bookmarks->skipped.size(), 1u);
    // The reason is copied from the result itself, so this compares just the table and the key.
    // For bookmarks the key is the position, written as text.
    EXPECT_EQ(bookmarks->skipped[0], (SkippedRecord {"bookmarks", "1", bookmarks->skipped[0].reason}));
    EXPECT_EQ(store_->skippedBookmarkPositions(), (std::set<std::int64_t> {1}));
}

TEST_F(StoreReadsTest, BookmarksAtAddressesThatMayNotBeBookmarkedAreLeftOutAndKeptByLaterSaves)
{
    // This payload has the same well-formed fields as the accepted one below, so its address is
    // what keeps it out. The file: bookmark at position 2 is the same case.
    db_->exec(
        R"sql(INSERT INTO bookmarks VALUES(0,'javascript:alert(1)',CAST('{"address":"javascript:alert(1)","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":"Script"}' AS BLOB)))sql");
    db_->exec(
        R"sql(INSERT INTO bookmarks VALUES(1,'https://a.test/',CAST('{"address":"https://a.test/","id":"886313E1-3B8A-5372-9B90-0C9AEE199E5D","title":"A"}' AS BLOB)))sql");
    db_->exec(
        R"sql(INSERT INTO bookmarks VALUES(2,'file:///etc/passwd',CAST('{"address":"file:///etc/passwd","id":"9C858901-8A57-4791-81FE-4C455B099BC9","title":"File"}' AS BLOB)))sql");
    const std::string scriptRow = db_->value("SELECT hex(payload) FROM bookmarks WHERE position=0");
    auto bookmarks = store_->bookmarksForOpening();
    ASSERT_TRUE(bookmarks.has_value());
    ASSERT_EQ(bookmarks->records.size(), 1u);
    EXPECT_EQ(bookmarks->records[0].title, "A");
    ASSERT_EQ(bookmarks->skipped.size(), 2u);
    EXPECT_EQ(bookmarks->skipped[0].key, "0");
    EXPECT_EQ(bookmarks->skipped[0].table, "bookmarks");
    EXPECT_EQ(bookmarks->skipped[1].key, "2");
    EXPECT_EQ(store_->skippedBookmarkPositions(), (std::set<std::int64_t> {0, 2}));

    // A later save of the list the dock shows succeeds, and the refused rows stay as they were.
    const SavedBookmark added {*Uuid::parse("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"), "https://b.test/", "B"};
    // The list holds two bookmarks while positions 0 and 2 are taken by refused rows. The save has
    // to work around them: clearing the table first would lose both, and numbering the list from 0
    // without regard to them would collide.
    const auto committed = store_->commit({LibraryChange::bookmarks({bookmarks->records[0], added})}, {}, std::nullopt);
    ASSERT_TRUE(committed.has_value()) << committed.error().description();
    EXPECT_EQ(db_->value("SELECT hex(payload) FROM bookmarks WHERE position=0"), scriptRow);
    EXPECT_EQ(db_->value("SELECT address FROM bookmarks WHERE position=2"), "file:///etc/passwd");
    EXPECT_EQ(db_->value("SELECT count(*) FROM bookmarks WHERE address IN ('https://a.test/','https://b.test/')"), "2");
}

} // namespace
} // namespace plenix::library::testing
