/*
 * Drives the download file service through its asynchronous calls and checks each answer against
 * what is on disk. The first test carries one destination through its whole life, from location
 * and prepare through publish to cleanUp and finderURL, with later steps using the results of
 * earlier ones. The second publishes a destination that has no staged file. Both block the test
 * thread in ask while the replies run on a separate serial queue.
 */
#include "app/downloads/files/DownloadFiles.h"

#include "DownloadTestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace plenix::downloads {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Starts `call` with a reply and waits for the answer, which comes on the reply queue. The
// wait is bounded: an answer that never comes fails the whole test program.
template <typename T, typename Call>
T ask(Call call)
{
    // The reply holds a reference to this local promise, so ask must not return before the reply
    // has run. That is why a timeout aborts: returning or throwing would leave a late reply
    // writing to a dead stack frame.
    std::promise<T> promise;
    auto future = promise.get_future();
    call([&promise](T value) { promise.set_value(std::move(value)); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        std::abort();
    return future.get();
}

TEST(DownloadFiles, ADownloadIsStagedPublishedAfterItsWatcherHeardAndCleanedUp)
{
    TempFolder temp;
    const auto downloads = temp.folder("Downloads");
    // Declared before files, so it is destroyed later and outlives the object that sends replies
    // to it.
    platform::SerialQueue main("local.plenix.test.main");
    DownloadFileOperations::Options options;
    options.folders = std::make_unique<DownloadFolderAccess>(temp.path() / "library", downloads);
    options.cacheHome = temp.folder("cache");
    DownloadFiles files(main, std::move(options));

    const auto folder =
        ask<DownloadResult<DownloadFolderLocationRef>>([&](auto reply) { files.location(std::move(reply)); });
    ASSERT_TRUE(folder);
    EXPECT_EQ((*folder)->url(), downloads);
    EXPECT_FALSE((*folder)->custom());

    // The parent step in the suggested name is dropped: "../report.pdf" becomes "report.pdf",
    // which keeps the download inside its folder.
    const auto destination = ask<DownloadResult<DownloadDestination>>(
        [&](auto reply) { files.prepare(downloads, "../report.pdf", std::move(reply)); });
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->name, "report.pdf");
    writeFile(destination->stagedFile, "bytes");

    // The watcher writes these locals on the reply queue and they are read here after ask has
    // returned. The future orders the two, so no lock is needed.
    std::optional<DownloadFileIdentity> heard;
    bool heardOnReplyQueue = false;
    bool inFolderWhenHeard = true;
    const auto saved = ask<DownloadResult<SavedDownloadFile>>([&](auto reply) {
        files.publish(
            *destination, "https://example.test/report.pdf",
            [&](const DownloadFileIdentity& identity) {
            heardOnReplyQueue = main.isCurrent();
            heard = identity;
            inFolderWhenHeard = std::filesystem::exists(downloads / "report.pdf");
            },
            std::move(reply));
    });
    ASSERT_TRUE(saved) << describe(saved.error());
    EXPECT_EQ(heard, saved->identity);
    EXPECT_TRUE(heardOnReplyQueue);
    EXPECT_FALSE(inFolderWhenHeard);
    EXPECT_EQ(readFile(downloads / "report.pdf"), "bytes");

    const auto reference = ask<std::optional<DownloadFileReference>>(
        [&](auto reply) { files.actionReference(*saved, true, std::move(reply)); });
    EXPECT_TRUE(reference.has_value());

    EXPECT_TRUE(ask<DownloadResult<void>>([&](auto reply) { files.cleanUp(*destination, std::move(reply)); }));
    // Cleaning up removes the whole staging folder, which is the parent of the staged file.
    EXPECT_FALSE(std::filesystem::exists(destination->stagedFile.parent_path()));

    std::filesystem::remove(saved->url);
    EXPECT_EQ(ask<std::optional<std::filesystem::path>>([&](auto reply) { files.finderURL(*saved, std::move(reply)); }),
        std::nullopt);
}

TEST(DownloadFiles, AMissingStagedFileFailsBeforeTheWatcherHears)
{
    TempFolder temp;
    platform::SerialQueue main("local.plenix.test.main");
    DownloadFiles files(main);
    DownloadDestination destination;
    destination.folder = temp.path();
    // The parent folder is not created, so publish finds no file whose identity it could report.
    destination.stagedFile = temp / "missing" / "a.pdf";
    destination.name = "a.pdf";
    bool heard = false;
    const auto saved = ask<DownloadResult<SavedDownloadFile>>([&](auto reply) {
        files.publish(
            destination, std::nullopt, [&](const DownloadFileIdentity&) { heard = true; }, std::move(reply));
    });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), DownloadFileError::of(DownloadFileCode::noSuchFile));
    EXPECT_FALSE(heard);
}

} // namespace
} // namespace plenix::downloads
