/*
 * Watches real temporary folders and reads what happens through the events object the watch hands
 * out. A change in the folder leaves one event waiting and signals it, and take() consumes that
 * event so that the next change can signal again. Changes arrive through the Qt event loop, so the
 * tests wait with a deadline instead of checking at once. Dropping the watch ends the stream,
 * after which nothing more is reported.
 */
#include "app/downloads/files/DownloadFolderWatch.h"

#include "DownloadTestFolders.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using plenix::testing::waitFor;
using testing::TempFolder;
using testing::writeFile;

class DownloadFolderWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as the
        // application, which is static too.
        static int argc = 1;
        static char name[] = "downloads_files_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    TempFolder temp;
    // Initialised from temp, so temp must stay declared before it.
    std::filesystem::path folder = temp.folder("Downloads");
};

TEST_F(DownloadFolderWatchTest, ABurstWhileTheOwnerIsBusyLeavesOneEvent)
{
    const auto watch = DownloadFolderWatch::create(folder);
    ASSERT_TRUE(watch);
    const auto events = watch->events();
    int signalled = 0;
    QObject::connect(events.get(), &DownloadFolderEvents::waiting, [&] { ++signalled; });
    for (int index = 0; index < 10; ++index)
        writeFile(folder / ("file-" + std::to_string(index)), "x");
    ASSERT_TRUE(waitFor([&] { return events->hasWaiting(); }, 10000));
    QCoreApplication::processEvents();
    // Ten files were made, but nothing took the first event in between, so the other changes add
    // no signal.
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(events->take());
    EXPECT_FALSE(events->take());

    // A file that grows in place is no change of the folder; a rename is.
    writeFile(folder / "file-0", "grown");
    std::filesystem::rename(folder / "file-1", folder / "moved");
    ASSERT_TRUE(waitFor([&] { return events->hasWaiting(); }, 10000));
    // The take above emptied the slot, so this change signals anew: 1 + 1 = 2.
    EXPECT_EQ(signalled, 2);
}

TEST_F(DownloadFolderWatchTest, ReleasingTheWatchEndsTheStream)
{
    auto watch = DownloadFolderWatch::create(folder);
    ASSERT_TRUE(watch);
    // Held apart from the watch, so that it can still be asked once the watch is gone.
    const auto events = watch->events();
    bool ended = false;
    QObject::connect(events.get(), &DownloadFolderEvents::ended, [&] { ended = true; });
    watch.reset();
    // No event loop runs between the reset and this check, so the end must be signalled during the
    // reset itself.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(events->finished());
    writeFile(folder / "late", "x");
    QCoreApplication::processEvents();
    EXPECT_FALSE(events->hasWaiting());
}

TEST_F(DownloadFolderWatchTest, AMissingFolderOrAFileGivesNoWatch)
{
    writeFile(temp / "file", "x");
    EXPECT_EQ(DownloadFolderWatch::create(temp / "missing"), nullptr);
    EXPECT_EQ(DownloadFolderWatch::create(temp / "file"), nullptr);
}

TEST_F(DownloadFolderWatchTest, DeletingTheFolderIsAnEvent)
{
    const auto watch = DownloadFolderWatch::create(folder);
    ASSERT_TRUE(watch);
    // std::filesystem::remove deletes a directory only when it is empty, so this test puts no file
    // in the folder first.
    std::filesystem::remove(folder);
    EXPECT_TRUE(waitFor([&] { return watch->events()->hasWaiting(); }, 10000));
}

} // namespace
} // namespace plenix::downloads
