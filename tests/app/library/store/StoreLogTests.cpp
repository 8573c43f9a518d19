#include "tests/app/library/store/StoreTesting.h"

namespace plenix::library::testing {
namespace {

class StoreLogTest : public StoreTest {
protected:
    std::filesystem::path logFile() const { return root_ / "library.sqlite-wal"; }

    // Commits a few pages through the store's own connection, so the log holds frames.
    void writeSomething(LibraryStore& store, const std::string& id)
    {
        ASSERT_TRUE(store.execute("INSERT INTO plenixes VALUES('" + id + "',zeroblob(3000))"));
    }
};

TEST_F(StoreLogTest, CheckpointStartsAt32MiB)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    writeSomething(*store, "one");
    ASSERT_TRUE(std::filesystem::exists(logFile()));

    // Bytes past the log's last valid frame are ignored by SQLite, so padding the file
    // sets its size without changing what it holds.
    std::filesystem::resize_file(logFile(), 33554431);
    ASSERT_TRUE(store->prepareWrite());
    EXPECT_EQ(std::filesystem::file_size(logFile()), 33554431u);

    std::filesystem::resize_file(logFile(), 33554432);
    ASSERT_TRUE(store->prepareWrite());
    EXPECT_EQ(std::filesystem::file_size(logFile()), 0u);

    writeSomething(*store, "two");
    RawDatabase db(databaseFile());
    EXPECT_EQ(db.value("SELECT count(*) FROM plenixes"), "2");
}

TEST_F(StoreLogTest, NoLogFileIsNoFailure)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    std::filesystem::remove(logFile());
    EXPECT_TRUE(store->prepareWrite());
}

TEST_F(StoreLogTest, ReaderOnAnOldSnapshotRefusesTheCheckpoint)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    writeSomething(*store, "one");

    RawDatabase reader(databaseFile());
    reader.exec("BEGIN");
    EXPECT_EQ(reader.value("SELECT count(*) FROM plenixes"), "1");
    writeSomething(*store, "two");

    std::filesystem::resize_file(logFile(), 40 * 1024 * 1024);
    const auto refused = store->prepareWrite();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "The library journal is busy. Close other readers and retry saving.");
    EXPECT_GE(std::filesystem::file_size(logFile()), 40u * 1024 * 1024);
    // The reader still sees its snapshot.
    EXPECT_EQ(reader.value("SELECT count(*) FROM plenixes"), "1");
    reader.exec("COMMIT");

    EXPECT_TRUE(store->prepareWrite());
    EXPECT_EQ(std::filesystem::file_size(logFile()), 0u);
}

} // namespace
} // namespace plenix::library::testing
