/*
 * Follows remote resources through the store: begin admits one and returns a ticket, the test
 * writes the staging file, and finish moves it into the cache and records the asset, unless cancel
 * or recovery removes it. The tests check the limits on size, number in flight and cache room, and
 * which files and rows remain after each failure. The remote_acquisitions row ties the steps
 * together, as it exists from admission until finish or cancel succeeds. Leases decide which
 * cached files may be evicted to make room.
 */
#include "tests/app/library/store/RemoteTesting.h"

namespace plenix::library::testing {
namespace {

// Durable-file steps that fail where a test says.
struct FailingFiles : DurableFiles {
    // A set flag returns the error before the real step runs, so a failed move leaves the file
    // where it was. With every flag off the behaviour is that of DurableFiles.
    bool failSync = false;
    bool failMove = false;
    bool failFolderSync = false;
    std::error_code syncFile(const std::filesystem::path& file) override
    {
        // The generic category yields the system's text for EIO, which the failure table further
        // down compares word for word.
        return failSync ? std::error_code(EIO, std::generic_category()) : DurableFiles::syncFile(file);
    }
    std::error_code move(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        return failMove ? std::make_error_code(std::errc::no_space_on_device) : DurableFiles::move(from, to);
    }
    std::error_code syncFolder(const std::filesystem::path& folder) override
    {
        return failFolderSync ? std::error_code(EIO, std::generic_category()) : DurableFiles::syncFolder(folder);
    }
};

class StoreRemoteTest : public CommitTest {
protected:
    // Each call uses a new asset id and frame id, so repeated calls ask for separate acquisitions.
    Expected<RemoteTicket, StoreFailure> begin(std::int64_t bytes, MediaKind kind)
    {
        return store_->beginRemote(Identity<AssetTag>(), Identity<FrameTag>(), bytes, kind);
    }
    std::string beginFailure(std::int64_t bytes, MediaKind kind)
    {
        // An admitted ticket turns into a marker text, so an unexpected success shows up as a
        // plain string mismatch. That acquisition then stays in flight.
        auto ticket = begin(bytes, kind);
        return ticket ? std::string("<admitted>") : ticket.error().description();
    }
    // A finished acquisition of `bytes`.
    MediaSource acquire(std::int64_t bytes, MediaKind kind, const std::string& url = "https://m.test/a/file.png")
    {
        // The steps must run in this order: the ticket names the staging path, and the file there
        // must have the announced size and kind before finishing. A failure at either end surfaces
        // through value().
        auto ticket = begin(bytes, kind).value();
        writeResource(ticket.staging, kind, std::size_t(bytes));
        return store_->finishRemote(ticket, RemoteResource {url, url, std::nullopt}).value();
    }
    // Present remote assets with files of the given (sparse) sizes, oldest first.
    std::vector<Identity<AssetTag>> cached(std::size_t entries, std::int64_t bytes)
    {
        std::vector<Identity<AssetTag>> assets(entries);
        // One transaction covers all the inserts. With 1024 entries there are 2048 of them, and
        // committing each separately would be slow.
        db_->exec("BEGIN");
        for (std::size_t index = 0; index < entries; ++index) {
            const auto name = assets[index].text();
            db_->exec("INSERT INTO assets VALUES('" + name + "'," + std::to_string(bytes) + ",'" + name + "')");
            // The index serves as the access time, so assets[0] is the oldest and the first
            // candidate for eviction.
            db_->exec("INSERT INTO remote_assets(id,present,accessed) VALUES('" + name + "',1," + std::to_string(index)
                + ")");
        }
        db_->exec("COMMIT");
        std::filesystem::create_directories(root_ / "RemoteCache");
        for (const auto& asset : assets) {
            // The file has to exist before it can be resized. Growing it this way writes no data,
            // so on file systems with sparse files even hundreds of MiB take up little disk space.
            std::ofstream(root_ / "RemoteCache" / asset.text()).close();
            std::filesystem::resize_file(root_ / "RemoteCache" / asset.text(), std::uintmax_t(bytes));
        }
        return assets;
    }
};

TEST_F(StoreRemoteTest, AdmissionLimitsBySizeAndKind)
{
    struct Row {
        std::int64_t bytes;
        MediaKind kind;
        bool admitted;
    };
    // The PDF limit is 64 MiB (67108864 bytes) and the video limit 128 MiB (134217728), each
    // tested at the limit and one byte above. The image of 100000000 bytes would be too large as a
    // PDF, so the kind matters. Zero and negative sizes are refused with the same message.
    for (const auto& row : {Row {67108864, MediaKind::pdf, true}, Row {67108865, MediaKind::pdf, false},
             Row {100000000, MediaKind::image, true}, Row {134217728, MediaKind::video, true},
             Row {134217729, MediaKind::video, false}, Row {0, MediaKind::image, false},
             Row {-1, MediaKind::pdf, false}}) {
        SCOPED_TRACE(row.bytes);
        auto ticket = begin(row.bytes, row.kind);
        EXPECT_EQ(ticket.has_value(), row.admitted);
        // Admitted tickets are cancelled at once. Three rows are admitted, and without this the
        // third would run into the limit of two in flight.
        if (ticket)
            ASSERT_TRUE(store_->cancelRemote(*ticket).has_value());
        else
            EXPECT_EQ(ticket.error().description(), "The resource exceeds the remote viewer limit.");
    }
    EXPECT_EQ(count("remote_acquisitions"), "0");
}

TEST_F(StoreRemoteTest, TwoAcquisitionsInFlightAtMost)
{
    // The two slots are shared by all kinds: an image and a PDF fill them. Cancelling the image
    // frees its slot immediately, so the video gets in and the final count of two is the PDF and
    // the video.
    auto first = begin(10, MediaKind::image).value();
    begin(10, MediaKind::pdf).value();
    EXPECT_EQ(beginFailure(10, MediaKind::image),
        "Two resources are already being acquired. Wait or cancel an acquisition.");
    ASSERT_TRUE(store_->cancelRemote(first).has_value());
    EXPECT_TRUE(begin(10, MediaKind::video).has_value());
    EXPECT_EQ(count("remote_acquisitions"), "2");
}

TEST_F(StoreRemoteTest, AFullCacheOfLeasedFilesRefusesAndEvictsNothing)
{
    // Four files of 256 MiB make 1 GiB, which leaves no room for even one more byte. With a lease
    // on each of them, nothing can be evicted.
    const auto assets = cached(4, 256 * 1024 * 1024);
    for (const auto& asset : assets)
        ASSERT_TRUE(store_->retainAsset(asset).has_value());
    // The refusal must have no side effects: the four files stay present and no acquisition row is
    // left behind.
    EXPECT_EQ(beginFailure(1, MediaKind::image), "The remote cache is busy. Unload a viewer and retry.");
    EXPECT_EQ(db_->value("SELECT count(*) FROM remote_assets WHERE present=1"), "4");
    EXPECT_EQ(count("remote_acquisitions"), "0");
    // Releasing the oldest lets it go for the next admission.
    store_->releaseAsset(assets[0]);
    auto ticket = begin(1, MediaKind::image);
    ASSERT_TRUE(ticket.has_value());
    // Eviction deletes the file but keeps the asset's rows, with present set to 0. The asset is
    // therefore still known, and asking for its URL gives an error that suggests a reload.
    EXPECT_EQ(db_->value("SELECT id FROM remote_assets WHERE present=0"), assets[0].text());
    EXPECT_FALSE(std::filesystem::exists(root_ / "RemoteCache" / assets[0].text()));
    EXPECT_EQ(store_->assetURL(assets[0]).error().description(),
        "The remote cache is unavailable. Reload the source address to acquire it again.");
}

TEST_F(StoreRemoteTest, The1024thEntryEvictsTheOldest)
{
    // One-byte files keep the total size negligible, so it is the number of entries that forces
    // eviction here.
    const auto assets = cached(1024, 1);
    // Acquisitions in flight count as entries too.
    ASSERT_TRUE(begin(5, MediaKind::pdf).has_value());
    EXPECT_EQ(db_->value("SELECT count(*) FROM remote_assets WHERE present=0"), "1");
    EXPECT_EQ(db_->value("SELECT id FROM remote_assets WHERE present=0"), assets[0].text());
    // The first admission left 1023 files plus one in flight, again 1024 entries. The second must
    // therefore evict one more, the next oldest.
    ASSERT_TRUE(begin(5, MediaKind::pdf).has_value());
    EXPECT_EQ(db_->rows("SELECT id FROM remote_assets WHERE present=0 ORDER BY accessed"),
        (std::vector<std::string> {assets[0].text(), assets[1].text()}));
}

TEST_F(StoreRemoteTest, FinishingChecksTheFileAndRecordsTheAsset)
{
    // A video's final name carries the .mp4 extension, while its staging name is the bare asset
    // id. Cancelling it leaves the image below as the single asset in the later queries.
    auto video = begin(64, MediaKind::video).value();
    EXPECT_EQ(video.final, root_ / "RemoteCache" / (video.asset.text() + ".mp4"));
    EXPECT_EQ(video.staging, root_ / "RemoteStaging" / video.asset.text());
    ASSERT_TRUE(store_->cancelRemote(video).has_value());

    const auto media = acquire(100, MediaKind::image, "https://m.test/a/b%20c.png?x=1");
    EXPECT_EQ(media.kind, MediaKind::image);
    // The name is the last part of the URL path with percent escapes decoded and the query
    // dropped, so b%20c.png?x=1 becomes "b c.png". The original path keeps the URL unchanged.
    EXPECT_EQ(media.originalName, "b c.png");
    EXPECT_EQ(media.originalPath, "https://m.test/a/b%20c.png?x=1");
    // Finishing leaves the new asset with one lease, without a separate retainAsset call.
    EXPECT_EQ(store_->leaseCount(media.asset), 1);
    EXPECT_EQ(store_->assetURL(media.asset).value(), root_ / "RemoteCache" / media.asset.text());
    EXPECT_EQ(db_->value("SELECT bytes,filename,present FROM assets JOIN remote_assets USING(id)"),
        "100|" + media.asset.text() + "|1");
    EXPECT_EQ(count("remote_acquisitions"), "0");
    // Neither of these URLs yields a file name, so the name falls back to that of the media kind.
    for (const auto* url : {"https://m.test/", "not a url"})
        EXPECT_EQ(acquire(10, MediaKind::pdf, url).originalName, "pdf") << url;
}

TEST_F(StoreRemoteTest, AnIncompleteOrWrongResourceKeepsItsStagingFile)
{
    auto ticket = begin(100, MediaKind::pdf).value();
    const RemoteResource source {"https://m.test/x.pdf", "https://m.test/x.pdf", std::nullopt};
    // The first try is one byte short with the right kind, the second has the right size but the
    // wrong kind. The same ticket serves for both, because a failed finish keeps the acquisition
    // open along with its file.
    for (const auto& [kind, bytes] : {std::pair {MediaKind::pdf, 99}, std::pair {MediaKind::image, 100}}) {
        writeResource(ticket.staging, kind, std::size_t(bytes));
        auto finished = store_->finishRemote(ticket, source);
        ASSERT_FALSE(finished.has_value());
        EXPECT_EQ(finished.error().description(), "The response does not contain the expected complete resource.");
        EXPECT_TRUE(std::filesystem::exists(ticket.staging));
        EXPECT_EQ(count("remote_acquisitions"), "1");
    }
    // Opening the stream truncates the earlier file. These ten bytes are also too few, yet the
    // error is about the type, so the content is recognised before it is compared with the ticket.
    std::ofstream(ticket.staging, std::ios::binary) << "plain text";
    EXPECT_EQ(store_->finishRemote(ticket, source).error().description(),
        "Unsupported file. Choose PDF, PNG, JPEG, WebP, SVG, or MP4/MOV video.");
    ASSERT_TRUE(store_->cancelRemote(ticket).has_value());
    EXPECT_FALSE(std::filesystem::exists(ticket.staging));
    // The staging file is complete and correct again, but cancelling removed the acquisition row,
    // and without it the ticket can no longer be finished.
    writeResource(ticket.staging, MediaKind::pdf, 100);
    EXPECT_EQ(store_->finishRemote(ticket, source).error().description(), "Resource acquisition was canceled.");
}

TEST_F(StoreRemoteTest, FailingSyncMoveOrFolderSyncLeavesWhatCancellingRemoves)
{
    const RemoteResource source {"https://m.test/x.png", "https://m.test/x.png", std::nullopt};
    struct Row {
        const char* name;
        bool sync, move, folder;
        bool stagingLeft, finalLeft;
        const char* failure;
    };
    // The expected leftovers follow from the order of the steps: sync, move, folder sync. If
    // either of the first two fails, the file is still in staging; if the last one fails, it has
    // already reached its final path.
    for (const auto& row : {Row {"sync", true, false, false, true, false, "Input/output error"},
             Row {"move", false, true, false, true, false, "No space left on device"},
             Row {"folder sync", false, false, true, false, true, "Input/output error"}}) {
        SCOPED_TRACE(row.name);
        auto files = std::make_unique<FailingFiles>();
        files->failSync = row.sync;
        files->failMove = row.move;
        files->failFolderSync = row.folder;
        store_->replaceDurableFiles(std::move(files));
        auto ticket = begin(50, MediaKind::image).value();
        writeResource(ticket.staging, MediaKind::image, 50);
        auto finished = store_->finishRemote(ticket, source);
        ASSERT_FALSE(finished.has_value());
        const auto* file = std::get_if<FileSystemFailure>(&finished.error().value);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->code.message(), row.failure);
        EXPECT_EQ(std::filesystem::exists(ticket.staging), row.stagingLeft);
        EXPECT_EQ(std::filesystem::exists(ticket.final), row.finalLeft);
        // The acquisition row outlives the failure, while no asset row or lease has been created.
        // Cancelling can then clean up whichever of the two paths holds the file.
        EXPECT_EQ(count("remote_acquisitions"), "1");
        EXPECT_EQ(count("assets"), "0");
        EXPECT_EQ(store_->leaseCount(ticket.asset), 0);

        ASSERT_TRUE(store_->cancelRemote(ticket).has_value());
        EXPECT_FALSE(std::filesystem::exists(ticket.staging));
        EXPECT_FALSE(std::filesystem::exists(ticket.final));
        EXPECT_EQ(count("remote_acquisitions"), "0");
    }
    // After a commit, cancelling the same ticket changes nothing.
    store_->replaceDurableFiles(std::make_unique<DurableFiles>());
    auto ticket = begin(50, MediaKind::image).value();
    writeResource(ticket.staging, MediaKind::image, 50);
    ASSERT_TRUE(store_->finishRemote(ticket, source).has_value());
    ASSERT_TRUE(store_->cancelRemote(ticket).has_value());
    EXPECT_TRUE(std::filesystem::exists(ticket.final));
    EXPECT_TRUE(store_->assetURL(ticket.asset).has_value());
}

TEST_F(StoreRemoteTest, TicketPathsNeverLeaveTheLibrary)
{
    const auto outside = base_ / "outside.png";
    writeResource(outside, MediaKind::image, 20);
    auto ticket = begin(20, MediaKind::image).value();
    // The ticket is a plain value that its holder can alter. Cancelling must still succeed, but it
    // may not delete by the paths written in the ticket, or the file outside the library would be
    // gone.
    ticket.staging = outside;
    ticket.final = base_ / "outside-final.png";
    ASSERT_TRUE(store_->cancelRemote(ticket).has_value());
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(StoreRemoteTest, RecoveryCancelsEveryAcquisitionOrNone)
{
    // The two acquisitions stand for different moments of interruption: the first has a partial
    // staging file of 5 of its 20 bytes, the second a full file already at its final path but no
    // asset recorded.
    auto first = begin(20, MediaKind::image).value();
    writeResource(first.staging, MediaKind::image, 5);
    auto second = begin(20, MediaKind::video).value();
    writeResource(second.final, MediaKind::video, 20);
    // The raw insert gets past the limit of two in flight and stores a kind that recovery refuses.
    db_->exec("INSERT INTO remote_acquisitions VALUES('" + Identity<AssetTag>().text() + "','"
        + Identity<FrameTag>().text() + "',1,'audio')");
    auto refused = store_->recoverRemoteAcquisitions();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "Invalid resource recovery record.");
    // One bad row stops the whole recovery. The two good acquisitions keep their rows, and the
    // first one's staging file is still there, so a later run can deal with them.
    EXPECT_EQ(count("remote_acquisitions"), "3");
    EXPECT_TRUE(std::filesystem::exists(first.staging));

    db_->exec("DELETE FROM remote_acquisitions WHERE kind='audio'");
    ASSERT_TRUE(store_->recoverRemoteAcquisitions().has_value());
    EXPECT_EQ(count("remote_acquisitions"), "0");
    // Once the bad row is gone, recovery clears both the staging file and the one at the final
    // path, so no file is left on disk without an asset row.
    EXPECT_TRUE(filesWithoutAssetRow(root_, *db_).empty());
}

TEST_F(StoreRemoteTest, EvictionSkipsLeasedAndMisnamedFilesAndCleaningTakesTheRest)
{
    const auto assets = cached(3, 400 * 1024 * 1024);
    // The oldest is leased and the second carries another asset's name: only the
    // third may go, which is not enough for a 400 MiB resource.
    ASSERT_TRUE(store_->retainAsset(assets[0]).has_value());
    // The second asset now points at the file of the leased first one. Evicting it by that name
    // would delete a file that is in use.
    db_->exec("UPDATE assets SET filename='" + assets[0].text() + "' WHERE id='" + assets[1].text() + "'");
    // The request is for 100 MiB plus one byte. The three files take 1200 MiB; without the third,
    // 800 MiB remain, and the request brings that to about 900 MiB, within the 1 GiB that the
    // cache holds.
    EXPECT_TRUE(begin(400 * 1024 * 1024 / 4 + 1, MediaKind::video).has_value());
    EXPECT_EQ(db_->rows("SELECT id FROM remote_assets WHERE present=0"), (std::vector<std::string> {assets[2].text()}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "RemoteCache" / assets[0].text()));
    EXPECT_EQ(count("remote_acquisitions"), "1");

    // Assets that nothing names or leases leave with the next cleaning, evicted or not;
    // the misnamed one stays.
    store_->releaseAsset(assets[0]);
    ASSERT_TRUE(store_->cleanAssets(16).has_value());
    EXPECT_EQ(db_->rows("SELECT id FROM assets"), (std::vector<std::string> {assets[1].text()}));
}

} // namespace
} // namespace plenix::library::testing
