/*
 * Checks how the store finds, leases and cleans asset files, and how it recovers imports that were
 * cut short. `addAsset` writes the row by SQL and the file directly, so a test can then make the
 * two disagree by changing one of them. An asset survives cleaning while a frame, an import row or
 * a lease holds it; once nothing does, its row and file go together. The tests look at both sides,
 * the tables and the folders.
 */
#include "tests/app/library/store/CommitTesting.h"

#include <fstream>

namespace plenix::library::testing {
namespace {

class StoreAssetTest : public CommitTest {
protected:
    // An asset row and its file of `bytes` bytes, imported or remote.
    Identity<AssetTag> addAsset(std::int64_t bytes, bool remote = false, std::string filename = {})
    {
        // A default-made identity is a new one, so each call gets a row of its own.
        const Identity<AssetTag> asset;
        if (filename.empty())
            filename = asset.text() + ".png";
        // The values are pasted into the SQL text, so a filename must not contain a single quote.
        db_->exec("INSERT INTO assets VALUES('" + asset.text() + "'," + std::to_string(bytes) + ",'" + filename + "')");
        if (remote)
            db_->exec("INSERT INTO remote_assets(id,accessed) VALUES('" + asset.text() + "',1)");
        // As long as the row says, because `assetURL` compares the two sizes.
        writeFile(folder(remote) / filename, std::size_t(bytes));
        return asset;
    }
    std::filesystem::path folder(bool remote) const
    {
        return root_ / (remote ? LibraryStore::remoteCacheFolder : LibraryStore::assetsFolder);
    }
    static void writeFile(const std::filesystem::path& file, std::size_t bytes)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    }
    // A media frame naming the asset keeps it referenced.
    void referenceFrom(const Identity<AssetTag>& asset)
    {
        // The address is left empty because the content is replaced on the next line.
        auto frame = webFrame(homeId(), "");
        frame.content = FrameContent::media(MediaSource {asset, MediaKind::image, "a.png", "/a.png", {}});
        commitOK({LibraryChange::frame(frame)});
    }
    std::string failureOf(const Identity<AssetTag>& asset)
    {
        // A found file gives a text that matches no expected message, so an unexpected success
        // shows up as a plain mismatch.
        auto file = store_->assetURL(asset);
        return file ? std::string("<found>") : file.error().description();
    }
};

TEST_F(StoreAssetTest, LocatingAFileChecksItsNameAndSize)
{
    const auto imported = addAsset(10);
    const auto remote = addAsset(12, true);
    EXPECT_EQ(store_->assetURL(imported).value(), root_ / "Assets" / (imported.text() + ".png"));
    EXPECT_EQ(store_->assetURL(remote).value(), root_ / "RemoteCache" / (remote.text() + ".png"));

    EXPECT_EQ(failureOf(Identity<AssetTag>()), "The imported original is missing from the library.");
    // The row still says 10 bytes, so a file of 9 counts as damaged although it exists.
    writeFile(folder(false) / (imported.text() + ".png"), 9);
    EXPECT_EQ(failureOf(imported), "The imported file is missing or damaged. Import the source again.");
    // A lost remote file gets another message than an imported one, since it can be loaded again
    // from its source.
    std::filesystem::remove(folder(true) / (remote.text() + ".png"));
    EXPECT_EQ(failureOf(remote), "The remote cache is unavailable. Reload the source address to acquire it again.");

    // Names that are not the asset's own never leave their folder.
    const Identity<AssetTag> other;
    for (const auto& name :
        {std::string("../") + other.text(), other.text() + ".png", std::string("../../etc/passwd")}) {
        SCOPED_TRACE(name);
        // The row is added under a harmless name and renamed by SQL afterwards, so no file is ever
        // written to the strange path.
        const auto strange = addAsset(1, false, "placeholder");
        db_->exec("UPDATE assets SET filename='" + name + "' WHERE id='" + strange.text() + "'");
        EXPECT_EQ(failureOf(strange), "Invalid managed asset locator.");
        // Retaining checks the name as well, and a refused retain must leave no lease behind.
        EXPECT_EQ(store_->retainAsset(strange).has_value(), false);
        EXPECT_EQ(store_->leaseCount(strange), 0);
    }
    // This name starts with the asset's own id, so comparing the beginning alone would let it
    // through.
    const auto slashed = addAsset(1, false, "placeholder");
    db_->exec("UPDATE assets SET filename='" + slashed.text() + "/x' WHERE id='" + slashed.text() + "'");
    EXPECT_EQ(failureOf(slashed), "Invalid managed asset locator.");
    // None of them is ever cleaned; the two well-named ones are.
    ASSERT_TRUE(store_->cleanAssets(32).has_value());
    // The four left are the three from the loop and the slashed one. The other two were cleaned
    // although one file had the wrong size and the other was already gone.
    EXPECT_EQ(count("assets"), "4");
    EXPECT_EQ(db_->value("SELECT count(*) FROM assets WHERE id IN ('" + imported.text() + "','" + remote.text() + "')"),
        "0");
}

TEST_F(StoreAssetTest, LeasesProtectFilesFromCleaning)
{
    const auto asset = addAsset(5);
    ASSERT_TRUE(store_->retainAsset(asset).has_value());
    ASSERT_TRUE(store_->retainAsset(asset).has_value());
    EXPECT_EQ(store_->leaseCount(asset), 2);
    // The batch was full but every candidate was leased.
    EXPECT_EQ(store_->cleanAssets(1).value(), false);
    // Leases are counted: one of the two is still held, so the next cleaning must leave the asset
    // alone.
    store_->releaseAsset(asset);
    ASSERT_TRUE(store_->cleanAssets(16).has_value());
    EXPECT_EQ(count("assets"), "1");
    store_->releaseAsset(asset);
    store_->releaseAsset(asset); // one release too many is harmless
    EXPECT_EQ(store_->leaseCount(asset), 0);
    // One asset was removed from a batch of 16, so the batch was not full and there is nothing
    // more to clean.
    EXPECT_EQ(store_->cleanAssets(16).value(), false);
    EXPECT_EQ(count("assets"), "0");
    EXPECT_FALSE(std::filesystem::exists(folder(false) / (asset.text() + ".png")));
}

TEST_F(StoreAssetTest, CleaningTakesAtMost32UnreferencedAssets)
{
    const auto referenced = addAsset(3);
    referenceFrom(referenced);
    const auto importing = addAsset(3);
    // A row in `imports` protects its asset just as a frame does.
    db_->exec("INSERT INTO imports VALUES('" + importing.text() + "','" + Identity<FrameTag>().text() + "')");
    const auto remote = addAsset(4, true);
    for (int index = 0; index < 40; ++index)
        addAsset(1);

    struct Row {
        std::int64_t limit;
        bool more;
        std::int64_t left; // assets left afterwards
    };
    // The rows run in turn on the same assets, 3 named ones and 40 others. Limits of 0 and -5
    // remove nothing; 100 is cut to 32 and leaves 43 - 32 = 11, with more to do; 16 then takes the
    // remaining 9 that nothing holds and leaves 2.
    for (const auto& row : {Row {0, false, 43}, Row {-5, false, 43}, Row {100, true, 11}, Row {16, false, 2}}) {
        SCOPED_TRACE(row.limit);
        EXPECT_EQ(store_->cleanAssets(row.limit).value(), row.more);
        EXPECT_EQ(count("assets"), std::to_string(row.left));
    }
    // The ids are random, so the expected pair is put in the query's order with `min` and `max`.
    EXPECT_EQ(db_->rows("SELECT id FROM assets ORDER BY id"),
        (std::vector<std::string> {std::min(referenced.text(), importing.text()),
            std::max(referenced.text(), importing.text())}));
    EXPECT_EQ(count("remote_assets"), "0");
    EXPECT_FALSE(std::filesystem::exists(folder(true) / (remote.text() + ".png")));
}

TEST_F(StoreAssetTest, AFileThatCannotBeRemovedKeepsItsRow)
{
    const auto asset = addAsset(1);
    const auto file = folder(false) / (asset.text() + ".png");
    std::filesystem::remove(file);
    // A directory with something in it stands where the file was, so a plain remove fails. The row
    // must stay, or nothing would lead a later cleaning to the leftover.
    std::filesystem::create_directories(file / "inside");
    auto cleaned = store_->cleanAssets(16);
    ASSERT_FALSE(cleaned.has_value());
    EXPECT_TRUE(std::holds_alternative<FileSystemFailure>(cleaned.error().value));
    EXPECT_EQ(count("assets"), "1");
    std::filesystem::remove_all(file);
    EXPECT_TRUE(store_->cleanAssets(16).has_value());
    EXPECT_EQ(count("assets"), "0");
}

TEST_F(StoreAssetTest, RecoveringImportsRemovesUnfinishedFiles)
{
    // An import that never became an asset: staging and every final form go.
    const Identity<AssetTag> unfinished;
    const auto staging = root_ / "Staging" / unfinished.text();
    const auto final = root_ / "Assets" / unfinished.text();
    for (const auto& file : {staging, final, std::filesystem::path(final.string() + ".mp4"),
             std::filesystem::path(final.string() + ".mov")})
        writeFile(file, 3);
    // One that did: only its staging file and its row go.
    const auto finished = addAsset(2, false, "");
    // The finished asset has files under its bare id in both folders, besides the one its row
    // names.
    writeFile(root_ / "Staging" / finished.text(), 2);
    const auto finishedFile = folder(false) / (finished.text() + ".png");
    writeFile(folder(false) / finished.text(), 2);
    for (const auto& asset : {unfinished, finished})
        db_->exec("INSERT INTO imports VALUES('" + asset.text() + "','" + Identity<FrameTag>().text() + "')");

    ASSERT_TRUE(store_->recoverImports().has_value());
    EXPECT_EQ(count("imports"), "0");
    for (const auto& file : {staging, final, std::filesystem::path(final.string() + ".mp4"),
             std::filesystem::path(final.string() + ".mov"), root_ / "Staging" / finished.text()})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    // Having an asset row spares everything in Assets, even the bare-id file that the row does not
    // name.
    EXPECT_TRUE(std::filesystem::exists(finishedFile));
    EXPECT_TRUE(std::filesystem::exists(folder(false) / finished.text()));
}

TEST_F(StoreAssetTest, AMalformedImportRowCancelsNothing)
{
    // The good row is written first and the malformed one second. Its staging file must survive,
    // so recovery may not cancel anything before all rows have been read.
    const Identity<AssetTag> good;
    const auto staging = root_ / "Staging" / good.text();
    writeFile(staging, 1);
    db_->exec("INSERT INTO imports VALUES('" + good.text() + "','" + Identity<FrameTag>().text() + "')");
    db_->exec("INSERT INTO imports VALUES('" + Identity<AssetTag>().text() + "','not a frame')");
    auto recovered = store_->recoverImports();
    ASSERT_FALSE(recovered.has_value());
    EXPECT_EQ(recovered.error().description(), "Invalid import recovery record.");
    EXPECT_EQ(count("imports"), "2");
    EXPECT_TRUE(std::filesystem::exists(staging));
}

} // namespace
} // namespace plenix::library::testing
