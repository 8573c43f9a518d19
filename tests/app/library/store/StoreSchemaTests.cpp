/*
 * Opens library databases through the store, then inspects or changes them over a second plain
 * SQLite connection. The schema cases turn a new database's tables, indices and triggers into text
 * lines and compare them with a written-out list, or look into stored SQL and full dumps for what
 * that list can't show. The trigger cases start from one set of rows, change frames, plenixes or
 * bookmarks by SQL, and check which icons, images, thumbnails and connectors remain. Foreign keys
 * are switched on for that connection before its first row, since the cascades depend on it.
 */
#include "tests/app/library/store/StoreTesting.h"

#include <algorithm>

namespace plenix::library::testing {
namespace {

// The tables, columns (name type notnull default pk), foreign keys (sorted) and the
// indices and triggers of version 8, written out from the format's definition.
const std::vector<std::string> goldenSchema {
    "table assets: id TEXT 0 NULL 1, bytes INTEGER 1 NULL 0, filename TEXT 1 NULL 0",
    "table bookmark_covers: bookmark TEXT 0 NULL 1, address TEXT 1 NULL 0, revision BLOB 1 NULL 0, image BLOB 1 NULL 0",
    "table bookmarks: position INTEGER 0 NULL 1, address TEXT 1 NULL 0, payload BLOB 1 NULL 0",
    "table favicon_images: digest BLOB 0 NULL 1, raster BLOB 1 NULL 0",
    "table frame_connectors: child TEXT 0 NULL 1, origin TEXT 1 NULL 0, plenix TEXT 1 NULL 0, opening_order INTEGER 0 "
    "NULL 0",
    "  fk frames child->id CASCADE",
    "  fk frames origin->id CASCADE",
    "  fk frames plenix->plenix CASCADE",
    "  fk frames plenix->plenix CASCADE",
    "table frames: id TEXT 0 NULL 1, plenix TEXT 1 NULL 0, asset TEXT 0 NULL 0, payload BLOB 1 NULL 0",
    "  fk assets asset->id NO ACTION",
    "  fk plenixes plenix->id CASCADE",
    "table history_entries: id TEXT 0 NULL 1, frame TEXT 1 NULL 0, asset TEXT 0 NULL 0, position INTEGER 1 NULL 0, "
    "payload BLOB 1 NULL 0",
    "  fk assets asset->id NO ACTION",
    "  fk frames frame->id CASCADE",
    "table imports: id TEXT 0 NULL 1, frame TEXT 1 NULL 0",
    "table library_version: version INTEGER 1 NULL 0, revision INTEGER 1 NULL 0",
    "table page_favicons: address TEXT 1 NULL 1, purpose INTEGER 1 NULL 2, digest BLOB 1 NULL 0",
    "  fk favicon_images digest->digest NO ACTION",
    "table plenix_themes: plenix TEXT 0 NULL 1, payload BLOB 1 NULL 0",
    "  fk plenixes plenix->id CASCADE",
    "table plenixes: id TEXT 0 NULL 1, payload BLOB 1 NULL 0",
    "table remote_acquisitions: id TEXT 0 NULL 1, frame TEXT 1 NULL 0, bytes INTEGER 1 NULL 0, kind TEXT 1 NULL 0",
    "table remote_assets: id TEXT 0 NULL 1, present INTEGER 1 1 0, accessed REAL 1 NULL 0",
    "  fk assets id->id CASCADE",
    "table tab_thumbnails: sequence INTEGER 0 NULL 1, frame TEXT 1 NULL 0, artifact TEXT 1 NULL 0, address TEXT 1 NULL "
    "0, image BLOB 1 NULL 0",
    "  fk frames frame->id CASCADE",
    "index connectors_origin on frame_connectors(origin)",
    "index connectors_plenix on frame_connectors(plenix)",
    "index frames_asset on frames(asset)",
    "index frames_identity_plenix on frames(id,plenix) unique",
    "index frames_plenix on frames(plenix)",
    "index frames_webpage_address on frames(<expression>)",
    "index history_asset on history_entries(asset)",
    "index history_frame on history_entries(frame,position)",
    "index page_favicon_digest on page_favicons(digest)",
    "index remote_eviction on remote_assets(present,accessed)",
    "trigger forget_deleted_page_icon on frames",
    "trigger forget_replaced_icon on page_favicons",
    "trigger forget_replaced_page_icon on frames",
    "trigger forget_replaced_tab_thumbnail on frames",
    "trigger forget_unused_icon on page_favicons",
};

// Writes the live schema in the line format of goldenSchema: tables with their foreign keys, then
// indices, then triggers. Each part is sorted by name, so the order in which the schema was
// created has no effect on the comparison.
std::vector<std::string> describeSchema(RawDatabase& db)
{
    std::vector<std::string> result;
    for (const auto& table :
        db.rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        std::string line = "table " + table + ":";
        bool first = true;
        // Defaults need ifnull because || with a NULL operand gives NULL and would blank the whole
        // column description. pk is the column's place in the primary key, not a flag:
        // page_favicons shows address 1 and purpose 2.
        for (const auto& column :
            db.rows("SELECT name||' '||type||' '||\"notnull\"||' '||ifnull(dflt_value,'NULL')||' '||pk "
                    "FROM pragma_table_info('"
                + table + "') ORDER BY cid")) {
            line += (first ? " " : ", ") + column;
            first = false;
        }
        result.push_back(line);
        // A composite key gives one row per column. Both keys of frame_connectors pair a frame
        // with the plenix, so "plenix->plenix" appears twice in the expected list. The quoted
        // names are SQL keywords.
        auto keys = db.rows("SELECT '  fk '||\"table\"||' '||\"from\"||'->'||\"to\"||' '||on_delete FROM "
                            "pragma_foreign_key_list('"
            + table + "')");
        std::sort(keys.begin(), keys.end());
        result.insert(result.end(), keys.begin(), keys.end());
    }
    // The name filter drops the sqlite_autoindex_ entries that SQLite makes for primary keys; only
    // indices created by name are listed.
    for (const auto& index : db.rows("SELECT name,tbl_name FROM sqlite_master WHERE type='index' AND name NOT "
                                     "LIKE 'sqlite_%' ORDER BY name")) {
        // rows() joins columns with '|', so "frames_plenix|frames" splits into index name
        // "frames_plenix" and table "frames".
        const auto bar = index.find('|');
        const auto name = index.substr(0, bar);
        std::string columns;
        // SQLite reports NULL as the name of an indexed expression. The placeholder records only
        // that there is one; whether its text fits the lookups is settled by the query plan test
        // below.
        for (const auto& column :
            db.rows("SELECT ifnull(name,'<expression>') FROM pragma_index_info('" + name + "') ORDER BY seqno"))
            columns += (columns.empty() ? "" : ",") + column;
        // Uniqueness is listed per table, not per index, so the table name from the same row is
        // needed to ask for it.
        const bool unique = db.value("SELECT \"unique\" FROM pragma_index_list('" + index.substr(bar + 1)
                                + "') WHERE name='" + name + "'")
            == "1";
        result.push_back(
            "index " + name + " on " + index.substr(bar + 1) + "(" + columns + ")" + (unique ? " unique" : ""));
    }
    // Only name and table are recorded. What a trigger does is covered by the tests on its SQL
    // text and its effects.
    for (const auto& trigger :
        db.rows("SELECT 'trigger '||name||' on '||tbl_name FROM sqlite_master WHERE type='trigger' ORDER BY name"))
        result.push_back(trigger);
    return result;
}

class StoreSchemaTest : public StoreTest { };

TEST_F(StoreSchemaTest, NewRootHoldsExactlyVersionEight)
{
    // Neither folder exists yet, so opening has to create the whole path. TearDown still removes
    // everything, because it deletes base_, not root_.
    const auto nested = root_ / "a" / "b";
    root_ = nested;
    ASSERT_NE(openStore(), nullptr);
    // Has to come before RawDatabase, which opens with SQLITE_OPEN_CREATE and would itself create
    // a missing file.
    ASSERT_TRUE(std::filesystem::exists(nested / "library.sqlite"));
    RawDatabase db(databaseFile());
    EXPECT_EQ(describeSchema(db), goldenSchema);
    // Comparing the whole row list also proves that the version table holds a single row.
    EXPECT_EQ(db.rows("SELECT version,revision FROM library_version"), std::vector<std::string> {"8|0"});
    // WAL mode is stored in the database file, so a different connection can see it.
    EXPECT_EQ(db.value("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreSchemaTest, SchemaTextSpellsThePayloadExpression)
{
    // The spelling matters to the character: SQLite uses an expression index only when a query
    // repeats the indexed expression. CASE without ELSE yields NULL for broken JSON, which keeps
    // json_extract from raising an error.
    EXPECT_EQ(LibraryStore::payloadField("payload", "$.content.webpage._0"),
        "json_extract(CASE WHEN json_valid(CAST(payload AS TEXT)) THEN CAST(payload AS TEXT) "
        "END,'$.content.webpage._0')");
    ASSERT_NE(openStore(), nullptr);
    RawDatabase db(databaseFile());
    const auto thumbnail = db.value("SELECT sql FROM sqlite_master WHERE name='forget_replaced_tab_thumbnail'");
    // The fragment spans the end of the address comparison and the start of the artifact one. IS
    // NOT treats NULL as an ordinary value, so gaining or losing an address counts as a change,
    // where <> would give NULL and not fire.
    const std::string address = " IS NOT " + LibraryStore::payloadField("NEW.payload", "$.content.webpage._0")
        + "\n      OR " + LibraryStore::payloadField("OLD.payload", "$.artifact.rawValue");
    EXPECT_NE(thumbnail.find(address), std::string::npos) << thumbnail;
    EXPECT_NE(thumbnail.find(" BEGIN DELETE FROM tab_thumbnails WHERE frame=OLD.id; END"), std::string::npos);
    const auto icons = db.value("SELECT sql FROM sqlite_master WHERE name='forget_deleted_page_icon'");
    EXPECT_NE(icons.find("\nAND NOT EXISTS (SELECT 1 FROM bookmarks WHERE address="), std::string::npos) << icons;
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name='bookmarks'").find("BETWEEN 0 AND 9"),
        std::string::npos);
}

TEST_F(StoreSchemaTest, ReopeningVersionEightChangesNothing)
{
    {
        // The inner scope destroys the store before the first dump. The inserted row makes the
        // comparison cover data as well as schema.
        auto store = openStore();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->execute("INSERT INTO plenixes VALUES('" + std::string(plenixA) + "',CAST('"
            + plenixPayload(plenixA, "One") + "' AS BLOB))"));
    }
    std::vector<std::string> before;
    {
        // Scoped too, so this connection is closed before the store opens the file again.
        RawDatabase db(databaseFile());
        before = db.dump();
    }
    ASSERT_NE(openStore(), nullptr);
    RawDatabase db(databaseFile());
    // The dump includes library_version, so even a raised revision number on reopening would fail
    // here.
    EXPECT_EQ(db.dump(), before);
}

TEST_F(StoreSchemaTest, PayloadFieldIsNullForInvalidJSON)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    RawDatabase db(databaseFile());
    // An SQL error would not pass for NULL: the query would then return no row, and value() would
    // answer "<no row>".
    const auto field = [&](const std::string& literal) {
        return db.value("SELECT ifnull(" + LibraryStore::payloadField(literal, "$.content.webpage._0") + ",'NULL')");
    };
    EXPECT_EQ(field("CAST('{\"content\":{\"webpage\":{\"_0\":\"https://a.test/\"}}}' AS BLOB)"), "https://a.test/");
    EXPECT_EQ(field("CAST('{not json' AS BLOB)"), "NULL");
    EXPECT_EQ(field("x'FF00FE'"), "NULL");
    // Valid JSON without the path gives the same NULL as broken JSON. This literal is text, not a
    // blob, and the expression takes both.
    EXPECT_EQ(field("'{\"content\":{\"blank\":{}}}'"), "NULL");
}

// Fixture rows: two plenixes, frames of one address and another, icons and a thumbnail.
class StoreTriggerTest : public OpenStoreTest {
protected:
    // Parents go in before children, as the foreign keys demand: plenixes, frames, images, then
    // icons and the thumbnail. In the end shared.test has two frames and one icon, alone.test one
    // frame, two icons and the thumbnail, and other.test one frame in plenixB and no icon.
    void SetUp() override
    {
        OpenStoreTest::SetUp();
        for (const auto* plenix : {plenixA, plenixB})
            db_->exec("INSERT INTO plenixes VALUES('" + std::string(plenix) + "',CAST('" + plenixPayload(plenix, "P")
                + "' AS BLOB))");
        addFrame(frame1, plenixA, artifact1, "https://shared.test/");
        addFrame(frame2, plenixA, artifact1, "https://shared.test/");
        addFrame(frame3, plenixA, artifact1, "https://alone.test/");
        addFrame(frame4, plenixB, artifact1, "https://other.test/");
        db_->exec("INSERT INTO favicon_images VALUES(x'01',x'010100000000'),(x'02',x'010100000001')");
        db_->exec("INSERT INTO page_favicons VALUES('https://shared.test/',0,x'01'),"
                  "('https://alone.test/',0,x'02'),('https://alone.test/',1,x'01')");
        // sequence is left out because SQLite numbers an INTEGER PRIMARY KEY itself.
        db_->exec("INSERT INTO tab_thumbnails(frame,artifact,address,image) VALUES('" + std::string(frame3) + "','"
            + artifact1 + "','https://alone.test/',x'00')");
    }

    // Values are pasted into the SQL unescaped, so no argument may contain a single quote. asset
    // stays NULL, which spares the fixture a row in assets.
    void addFrame(const std::string& id, const std::string& plenix, const std::string& artifact,
        const std::string& address)
    {
        db_->exec("INSERT INTO frames(id,plenix,payload) VALUES('" + id + "','" + plenix + "',CAST('"
            + framePayload(id, plenix, artifact, address) + "' AS BLOB))");
    }
    // Replaces the whole payload and names plenixA in it, so it suits frames 1 to 3 but not
    // frame4.
    void rewriteFrame(const std::string& id, const std::string& artifact, const std::string& address,
        const std::string& placementX = "0.0")
    {
        auto payload = framePayload(id, plenixA, artifact, address);
        // The 7 is the length of "x":0.0 with its quotes, which framePayload writes once. Passing
        // "25.5" turns it into "x":25.5 and leaves the rest alone.
        payload.replace(payload.find("\"x\":0.0"), 7, "\"x\":" + placementX);
        db_->exec("UPDATE frames SET payload=CAST('" + payload + "' AS BLOB) WHERE id='" + id + "'");
    }
    std::vector<std::string> icons() { return db_->rows("SELECT address,purpose FROM page_favicons ORDER BY 1,2"); }
    std::vector<std::string> images() { return db_->rows("SELECT hex(digest) FROM favicon_images ORDER BY 1"); }
    std::string thumbnails() { return db_->value("SELECT count(*) FROM tab_thumbnails"); }

    static constexpr const char* frame1 = "A0000000-0000-4000-8000-000000000001";
    static constexpr const char* frame2 = "A0000000-0000-4000-8000-000000000002";
    static constexpr const char* frame3 = "A0000000-0000-4000-8000-000000000003";
    static constexpr const char* frame4 = "A0000000-0000-4000-8000-000000000004";
    static constexpr const char* artifact1 = "B0000000-0000-4000-8000-000000000001";
    static constexpr const char* artifact2 = "B0000000-0000-4000-8000-000000000002";
};

TEST_F(StoreTriggerTest, DeletingTheLastFrameOfAnAddressForgetsItsIcons)
{
    // frame2 still shows shared.test, so its icon stays.
    db_->exec("DELETE FROM frames WHERE id='" + std::string(frame1) + "'");
    EXPECT_EQ(icons(),
        (std::vector<std::string> {"https://alone.test/|0", "https://alone.test/|1", "https://shared.test/|0"}));
    db_->exec("DELETE FROM frames WHERE id='" + std::string(frame3) + "'");
    EXPECT_EQ(icons(), (std::vector<std::string> {"https://shared.test/|0"}));
    // Image 02 served only the removed address; 01 is still the shared address's icon.
    EXPECT_EQ(images(), (std::vector<std::string> {"01"}));
    // The thumbnail belonged to frame3 and goes with it through the foreign key's cascade.
    EXPECT_EQ(thumbnails(), "0");
}

TEST_F(StoreTriggerTest, BookmarkedAddressKeepsItsIcons)
{
    // The bookmark alone now holds the address once its only frame is deleted.
    db_->exec("INSERT INTO bookmarks VALUES(0,'https://alone.test/',x'7B7D')");
    db_->exec("DELETE FROM frames WHERE id='" + std::string(frame3) + "'");
    // One icon of shared.test and both of alone.test.
    EXPECT_EQ(icons().size(), 3u);
}

TEST_F(StoreTriggerTest, ThumbnailFollowsAddressAndArtifact)
{
    // Only the placement differs, so the payload changes without costing the thumbnail.
    rewriteFrame(frame3, artifact1, "https://alone.test/", "25.5");
    EXPECT_EQ(thumbnails(), "1");
    // Same address, new artifact: the artifact alone is enough to drop the thumbnail.
    rewriteFrame(frame3, artifact2, "https://alone.test/");
    EXPECT_EQ(thumbnails(), "0");
    // Stored again under artifact2, so that the next rewrite differs in the address only.
    db_->exec("INSERT INTO tab_thumbnails(frame,artifact,address,image) VALUES('" + std::string(frame3) + "','"
        + artifact2 + "','https://alone.test/',x'00')");
    rewriteFrame(frame3, artifact2, "https://moved.test/");
    EXPECT_EQ(thumbnails(), "0");
    // Leaving the address forgot its icons, as deleting the frame would.
    EXPECT_EQ(icons(), (std::vector<std::string> {"https://shared.test/|0"}));
}

TEST_F(StoreTriggerTest, RemovingAPlenixCascades)
{
    db_->exec("INSERT INTO plenix_themes VALUES('" + std::string(plenixA) + "',x'7B7D')");
    db_->exec(
        "INSERT INTO frame_connectors VALUES('" + std::string(frame2) + "','" + frame1 + "','" + plenixA + "',1)");
    // Frames 1 to 3 go by cascade and frame4 in plenixB remains, hence the count of 1.
    db_->exec("DELETE FROM plenixes WHERE id='" + std::string(plenixA) + "'");
    EXPECT_EQ(db_->value("SELECT count(*) FROM frames"), "1");
    EXPECT_EQ(db_->value("SELECT count(*) FROM plenix_themes"), "0");
    EXPECT_EQ(db_->value("SELECT count(*) FROM frame_connectors"), "0");
    EXPECT_EQ(thumbnails(), "0");
    // Rows deleted by a cascade fire delete triggers too, so the icons and then their images
    // vanish although no frame was deleted directly.
    EXPECT_TRUE(icons().empty());
    EXPECT_TRUE(images().empty());
}

TEST_F(StoreTriggerTest, DatabaseRefusesBrokenConnectors)
{
    const std::string insert = "INSERT INTO frame_connectors VALUES('";
    // The connector's keys pair each frame with the plenix. Here the child frame4 isn't in
    // plenixA; in the next line the origin frame1 isn't in plenixB.
    EXPECT_FALSE(db_->tryExec(insert + frame4 + "','" + frame1 + "','" + plenixA + "',1)"));
    EXPECT_FALSE(db_->tryExec(insert + frame4 + "','" + frame1 + "','" + plenixB + "',1)"));
    // Both keys are satisfied when a frame is connected to itself, so only a CHECK can refuse it.
    // The error text confirms that this was the reason.
    EXPECT_FALSE(db_->tryExec(insert + frame1 + "','" + frame1 + "','" + plenixA + "',1)"));
    EXPECT_NE(db_->lastError().find("CHECK"), std::string::npos) << db_->lastError();
    EXPECT_TRUE(db_->tryExec(insert + frame2 + "','" + frame1 + "','" + plenixA + "',1)")) << db_->lastError();
    // Deletes the origin, not the child, to show that either end takes the connector with it.
    db_->exec("DELETE FROM frames WHERE id='" + std::string(frame1) + "'");
    EXPECT_EQ(db_->value("SELECT count(*) FROM frame_connectors"), "0");
}

TEST_F(StoreTriggerTest, AddressLookupsUseTheAddressIndex)
{
    // The detail column of EXPLAIN QUERY PLAN names the index in use, so searching the joined rows
    // for that name is enough.
    const auto plan = [&](const std::string& sql) {
        std::string all;
        for (const auto& row : db_->rows("EXPLAIN QUERY PLAN " + sql))
            all += row + "\n";
        return all;
    };
    const std::string field = LibraryStore::payloadField("payload", "$.content.webpage._0");
    // The triggers' sub-select, with the old payload's address as a parameter.
    const auto triggerLookup = plan("SELECT 1 FROM frames WHERE " + field + "=?");
    EXPECT_NE(triggerLookup.find("frames_webpage_address"), std::string::npos) << triggerLookup;
    const auto pruning = plan(LibraryStore::bookmarkIconPruningStatement());
    EXPECT_NE(pruning.find("frames_webpage_address"), std::string::npos) << pruning;

    // And pruning does what it says: a frame's address keeps its icons.
    db_->exec("INSERT INTO page_favicons VALUES('https://gone.test/',1,x'02')");
    // gone.test has an icon but no frame or bookmark; shared.test has two frames.
    for (const auto* address : {"https://gone.test/", "https://shared.test/"}) {
        auto statement = store_->statement(LibraryStore::bookmarkIconPruningStatement());
        ASSERT_TRUE(statement);
        ASSERT_TRUE(store_->bindText(*statement, address, 1));
        // A delete returns no rows, so a single step runs it to the end, and the other connection
        // can then read the result.
        EXPECT_EQ(sqlite3_step(statement->pointer()), SQLITE_DONE);
    }
    EXPECT_EQ(db_->value("SELECT count(*) FROM page_favicons WHERE address='https://gone.test/'"), "0");
    EXPECT_EQ(db_->value("SELECT count(*) FROM page_favicons WHERE address='https://shared.test/'"), "1");
}

} // namespace
} // namespace plenix::library::testing
