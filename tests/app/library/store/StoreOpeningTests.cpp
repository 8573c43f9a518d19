/*
 * Opens libraries from many starting states and checks where the root lies, how older schemas are
 * brought to version 8, and which files are refused untouched. Most migration and refusal tests
 * write a database through a raw connection, close it, open the library through the store and then
 * inspect the file again. The raw connection sits in a block of its own so that it is closed
 * before the store opens. Refusals are checked by comparing a dump or the bytes from before with
 * those after.
 */
#include "tests/app/library/store/StoreTesting.h"

namespace plenix::library::testing {
namespace {

class StoreOpeningTest : public StoreTest { };

// The environment is passed in as a value, so these cases neither read nor change the real one.
TEST(StoreRootTest, EnvironmentChoosesTheRoot)
{
    EXPECT_EQ(LibraryStore::defaultRoot({{"PLENIX_LIBRARY_PATH", "/tmp/somewhere/lib"}}),
        std::filesystem::path("/tmp/somewhere/lib"));
    // Present but empty is still taken as it is.
    EXPECT_EQ(LibraryStore::defaultRoot({{"PLENIX_LIBRARY_PATH", ""}}), std::filesystem::path(""));
    // Without the variable a default folder is chosen, and only its last name is checked here, not
    // the folders above it.
    const auto fallback = LibraryStore::defaultRoot({{"HOME", "/home/x"}});
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->filename(), "PlenixBrowserDev");
    EXPECT_EQ(LibraryStore::openFlags, 0x10006);
}

TEST_F(StoreOpeningTest, LibraryPathFromTheEnvironmentIsCreatedWithItsParents)
{
    // Neither "from" nor "environment" exists yet, so the opening has to create two levels.
    const auto nested = root_ / "from" / "environment";
    ::setenv("PLENIX_LIBRARY_PATH", nested.c_str(), 1);
    // The environment must be read between setenv and unsetenv. The variable is removed at once so
    // that later tests in this process do not pick up the path.
    const auto root = LibraryStore::defaultRoot(LibraryStore::processEnvironment());
    ::unsetenv("PLENIX_LIBRARY_PATH");
    ASSERT_EQ(root, nested);
    auto store = LibraryStore::open(*root);
    ASSERT_TRUE(store.has_value()) << store.error().description();
    EXPECT_TRUE(std::filesystem::is_regular_file(nested / "library.sqlite"));
}

TEST_F(StoreOpeningTest, EmptyRootIsTheWorkingDirectory)
{
    // The working directory belongs to the whole process. It is put back before the assertion,
    // because a failing ASSERT leaves the test and would keep later tests in this folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    auto store = LibraryStore::open("");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(store.has_value()) << store.error().description();
    EXPECT_TRUE(std::filesystem::is_regular_file(databaseFile()));
}

TEST_F(StoreOpeningTest, RootThatCannotBeMadeFailsWithTheFileSystemError)
{
    std::ofstream(root_ / "file") << "x";
    // A regular file now stands where a parent folder is needed, so the root cannot be created and
    // the opening fails before there is any database.
    root_ = root_ / "file" / "library";
    auto store = LibraryStore::open(root_);
    ASSERT_FALSE(store.has_value());
    EXPECT_TRUE(std::holds_alternative<FileSystemFailure>(store.error().value));
}

TEST_F(StoreOpeningTest, FileWithoutVersionTableMigrates)
{
    {
        RawDatabase db(databaseFile());
        // An early schema without a library_version table: connectors have no opening order or
        // foreign keys, page icons have no purpose, and both triggers have older bodies.
        db.exec(R"sql(
                CREATE TABLE plenixes(id TEXT PRIMARY KEY,payload BLOB NOT NULL);
                CREATE TABLE frames(id TEXT PRIMARY KEY,plenix TEXT NOT NULL REFERENCES plenixes(id) ON DELETE CASCADE,
                    asset TEXT,payload BLOB NOT NULL);
                CREATE TABLE frame_connectors(child TEXT PRIMARY KEY,origin TEXT NOT NULL,plenix TEXT NOT NULL,
                    CHECK(child != origin));
                CREATE TABLE favicon_images(digest BLOB PRIMARY KEY,raster BLOB NOT NULL);
                CREATE TABLE page_favicons(address TEXT PRIMARY KEY,digest BLOB NOT NULL REFERENCES favicon_images(digest));
                CREATE INDEX page_favicon_digest ON page_favicons(digest);
                CREATE TRIGGER forget_unused_icon AFTER DELETE ON page_favicons BEGIN
                    DELETE FROM favicon_images WHERE digest=OLD.digest; END;
                CREATE TRIGGER forget_deleted_page_icon AFTER DELETE ON frames BEGIN
                    DELETE FROM page_favicons WHERE address='never'; END;
                INSERT INTO favicon_images VALUES(x'AA',x'010100000000'),(x'BB',x'010100000001');
                INSERT INTO page_favicons VALUES('https://a.test/',x'AA'),('https://b.test/',x'BB'),('https://c.test/',x'AA');
            )sql");
        db.exec("INSERT INTO plenixes VALUES('" + std::string(plenixA) + "',CAST('" + plenixPayload(plenixA, "Old")
            + "' AS BLOB))");
        // x'7B7D' is the text {} as bytes, an empty JSON object. The frames must exist for the
        // connectors below to be kept, as the newer table ties both ends to frames.
        for (const auto* frame : {"C1", "C2", "C3", "O1"})
            db.exec(
                "INSERT INTO frames(id,plenix,payload) VALUES('" + std::string(frame) + "','" + plenixA + "',x'7B7D')");
        // Inserted as C2, C1, C3 on purpose, so that row order and name order give different
        // results.
        db.exec("INSERT INTO frame_connectors VALUES('C2','O1','" + std::string(plenixA) + "'),('C1','O1','" + plenixA
            + "'),('C3','O1','" + plenixA + "')");
    }
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    RawDatabase db(databaseFile());
    // A file without a version row comes out at version 8 with its revision starting at 0.
    EXPECT_EQ(db.rows("SELECT version,revision FROM library_version"), std::vector<std::string> {"8|0"});
    // The opening order follows the old row order: C2 was inserted first and gets 1, C1 gets 2 and
    // C3 gets 3. Sorting by name would have given C1 the 1.
    EXPECT_EQ(db.rows("SELECT child,opening_order FROM frame_connectors ORDER BY rowid"),
        (std::vector<std::string> {"C2|1", "C1|2", "C3|3"}));
    // Old rows get purpose 0 and keep their digest, including AA, which two pages share.
    EXPECT_EQ(db.rows("SELECT address,purpose,hex(digest) FROM page_favicons ORDER BY address"),
        (std::vector<std::string> {"https://a.test/|0|AA", "https://b.test/|0|BB", "https://c.test/|0|AA"}));
    // The old trigger drops an image as soon as one page using it is deleted, even if another
    // still needs it. An upgrade that let it fire while moving rows could lose AA or BB.
    EXPECT_EQ(db.rows("SELECT hex(digest),hex(raster) FROM favicon_images ORDER BY digest"),
        (std::vector<std::string> {"AA|010100000000", "BB|010100000001"}));
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'old_%'"), "0");
    // Tables that SQLite keeps for itself are left out of the count.
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"), "15");
    EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('page_favicons') WHERE name='purpose'"), "1");
    // The icon triggers are the current ones again.
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name='forget_deleted_page_icon'").find("json_extract"),
        std::string::npos);
    // Neither this text nor json_extract occurs in the old triggers, so finding them shows that
    // the bodies were replaced and not just the names kept.
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name='forget_unused_icon'").find("NOT EXISTS"),
        std::string::npos);
}

TEST_F(StoreOpeningTest, VersionSevenGainsOpeningOrders)
{
    {
        // Version 7 already has foreign keys on the connectors but no opening_order column.
        // Revision 41 is there to show that the upgrade does not reset it.
        RawDatabase db(databaseFile());
        db.exec("CREATE TABLE library_version(version INTEGER NOT NULL,revision INTEGER NOT NULL);"
                "INSERT INTO library_version VALUES(7,41);"
                "CREATE TABLE plenixes(id TEXT PRIMARY KEY,payload BLOB NOT NULL);"
                "CREATE TABLE frames(id TEXT PRIMARY KEY,plenix TEXT NOT NULL REFERENCES plenixes(id) ON DELETE "
                "CASCADE,asset TEXT,payload BLOB NOT NULL);"
                "CREATE UNIQUE INDEX frames_identity_plenix ON frames(id,plenix);"
                "CREATE TABLE frame_connectors(child TEXT PRIMARY KEY,origin TEXT NOT NULL,plenix TEXT NOT NULL,"
                "CHECK(child != origin),FOREIGN KEY(child,plenix) REFERENCES frames(id,plenix) ON DELETE CASCADE,"
                "FOREIGN KEY(origin,plenix) REFERENCES frames(id,plenix) ON DELETE CASCADE);");
        db.exec("INSERT INTO plenixes VALUES('" + std::string(plenixA) + "',x'7B7D')");
        const std::vector<std::string> frames {"A0000000-0000-4000-8000-00000000000A",
            "A0000000-0000-4000-8000-00000000000B", "A0000000-0000-4000-8000-00000000000C"};
        for (const auto& frame : frames)
            db.exec("INSERT INTO frames(id,plenix,payload) VALUES('" + frame + "','" + plenixA + "',x'7B7D')");
        // The child ending in C goes in before the one ending in B, so the order by id is the
        // reverse of the order of insertion.
        db.exec("INSERT INTO frame_connectors VALUES('" + frames[2] + "','" + frames[0] + "','" + plenixA + "'),('"
            + frames[1] + "','" + frames[0] + "','" + plenixA + "')");
    }
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->revision().value(), 41);
    const auto connectors = store->connectors(Identity<PlenixTag>(*Uuid::parse(plenixA)));
    ASSERT_TRUE(connectors.has_value()) << connectors.error().description();
    ASSERT_EQ(connectors->size(), 2u);
    // Connectors come back by opening order, not by id: the one ending in C has 1 and the one
    // ending in B has 2.
    EXPECT_EQ((*connectors)[0].child.text(), "A0000000-0000-4000-8000-00000000000C");
    EXPECT_EQ((*connectors)[0].openingOrder, 1);
    EXPECT_EQ((*connectors)[1].child.text(), "A0000000-0000-4000-8000-00000000000B");
    EXPECT_EQ((*connectors)[1].openingOrder, 2);
    RawDatabase db(databaseFile());
    EXPECT_EQ(db.value("SELECT version FROM library_version"), "8");
    // The file started with four tables, so the upgrade also creates those it lacks.
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"), "15");
}

TEST_F(StoreOpeningTest, NewerOrZeroVersionIsRefusedAndKept)
{
    // 9 is one above the current version, and 0 and -3 lie below any valid one. The last value has
    // 8 in its low 32 bits, so reading the version as a 32-bit number would take it for the
    // current one.
    for (const std::int64_t version :
        {std::int64_t {9}, std::int64_t {0}, std::int64_t {-3}, (std::int64_t {1} << 32) + 8}) {
        SCOPED_TRACE(version);
        // Each version starts in an empty folder, otherwise CREATE TABLE would meet the tables of
        // the pass before.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        std::vector<std::string> before;
        {
            RawDatabase db(databaseFile());
            db.exec("CREATE TABLE library_version(version INTEGER NOT NULL,revision INTEGER NOT NULL);"
                    "INSERT INTO library_version VALUES("
                + std::to_string(version)
                + ",3);CREATE TABLE plenixes(id TEXT PRIMARY KEY,payload BLOB NOT NULL);"
                  "CREATE TABLE future_things(x);INSERT INTO future_things VALUES('kept');");
            before = db.dump();
        }
        // Versions that are zero or negative give the same message as a newer one.
        EXPECT_EQ(openFailure(), "This library requires a newer Plenix Browser.");
        RawDatabase db(databaseFile());
        EXPECT_EQ(db.dump(), before);
    }
}

TEST_F(StoreOpeningTest, NewerVersionInWriteAheadModeKeepsEveryByte)
{
    {
        // Write-ahead mode is recorded in the file itself, so the store meets it at opening.
        // Closing this connection, the last one, moves the log into the main file, and the bytes
        // read below are complete.
        RawDatabase db(databaseFile());
        db.exec("PRAGMA journal_mode=WAL;"
                "CREATE TABLE library_version(version INTEGER NOT NULL,revision INTEGER NOT NULL);"
                "INSERT INTO library_version VALUES(12,3);CREATE TABLE future_things(x);"
                "INSERT INTO future_things VALUES('kept');");
    }
    const auto before = fileBytes(databaseFile());
    // Guards the comparison below, which would prove nothing if both reads came back empty.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(openFailure(), "This library requires a newer Plenix Browser.");
    EXPECT_EQ(fileBytes(databaseFile()), before);
    // A log file may be there after the attempt, but it must hold nothing.
    EXPECT_FALSE(std::filesystem::exists(root_ / "library.sqlite-wal")
        && std::filesystem::file_size(root_ / "library.sqlite-wal") > 0);
}

TEST_F(StoreOpeningTest, OverwrittenHeaderFailsWithSQLiteTextAndStaysIdentical)
{
    {
        auto store = openStore();
        ASSERT_NE(store, nullptr);
    }
    {
        // Opening for both reading and writing keeps the existing content. With out alone the file
        // would be cut to nothing first.
        std::fstream file(databaseFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0);
        // SQLite's header is the first 100 bytes, so exactly that is overwritten and the pages of
        // a real library remain behind it.
        file << std::string(100, '\x5A');
    }
    const auto before = fileBytes(databaseFile());
    const auto message = openFailure();
    EXPECT_EQ(message, "file is not a database");
    EXPECT_EQ(fileBytes(databaseFile()), before);
}

TEST_F(StoreOpeningTest, PageCap)
{
    EXPECT_EQ(openFailure(0), "Invalid library storage limit.");
    auto store = openStore(5000);
    ASSERT_NE(store, nullptr);
    auto cap = store->statement("PRAGMA max_page_count");
    ASSERT_TRUE(cap);
    ASSERT_EQ(sqlite3_step(cap->pointer()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(cap->pointer(), 0), 5000);
}

TEST_F(StoreOpeningTest, PageCapTooSmallForMigrationLeavesTheFile)
{
    std::vector<std::string> before;
    {
        RawDatabase db(databaseFile());
        // Version 3 with nothing but the version table, so the upgrade has many tables to create
        // and cannot fit them into two pages.
        db.exec("CREATE TABLE library_version(version INTEGER NOT NULL,revision INTEGER NOT NULL);"
                "INSERT INTO library_version VALUES(3,9);");
        before = db.dump();
    }
    const auto message = openFailure(2);
    // A cap of 2 passes the check that refuses 0, so the failure has to come from the work after
    // it.
    EXPECT_NE(message, "Invalid library storage limit.");
    EXPECT_FALSE(message.empty());
    RawDatabase db(databaseFile());
    // The dump still shows version 3 and no new table, so an upgrade that runs out of pages is
    // undone as a whole.
    EXPECT_EQ(db.dump(), before);
}

} // namespace
} // namespace plenix::library::testing
