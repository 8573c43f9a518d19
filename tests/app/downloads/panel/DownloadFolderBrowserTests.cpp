/*
 * Checks what the folder browser lists and exactly when it reads, against a real temporary folder.
 * Each read goes through Reads, which counts it, notes its query and can hold it, so that a test
 * can act while a read is under way. Timers follow the fixture's clock and move by advance(),
 * whereas read results and folder events come through the event loop and need waitFor() or
 * quiet(). A hidden browser reads nothing, so tests call showAndLoad() before they expect a
 * listing.
 */
#include "app/downloads/panel/DownloadFolderBrowser.h"

#include "DownloadPanelTesting.h"
#include "app/downloads/files/DownloadFolderAccess.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using State = DownloadFolderBrowser::State;
using plenix::testing::waitFor;
using testing::Notifications;

// The folder reads the browser starts, each held while the test says so.
class Reads {
public:
    // Wraps the real folder read. The function refers to this object, which must therefore outlive
    // the browser that calls it. Reads run away from the test's thread; otherwise holding one
    // would also stop the test.
    DownloadFolderBrowser::Reader reader()
    {
        return [this](const DownloadFolderLocation& location, const DownloadFolderPage::Window& window,
                   const std::string& query, const platform::CancellationToken& cancellation) {
            {
                // Query and count are noted before the wait, so a held read already shows as
                // started. The lock ends with this block, so the disk is read without it.
                std::unique_lock lock(m_mutex);
                m_queries.push_back(query);
                ++m_started;
                // Waiting gives up the lock, so queries(), hold() and release() still work
                // meanwhile. Cancellation does not end this wait; release() does.
                m_released.wait(lock, [this] { return !m_holding; });
            }
            return DownloadFolderPage::read(location, window, query, cancellation);
        };
    }

    // Applies to reads that reach the wait from now on. One that has passed it finishes normally.
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        {
            // The flag changes under the lock, so a reader cannot miss it between checking the
            // flag and going to sleep.
            const std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    // Atomic, so tests can poll it without the lock. It counts all reads since the fixture was
    // made.
    int started() const { return m_started; }
    std::vector<std::string> queries()
    {
        const std::lock_guard lock(m_mutex);
        return m_queries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    std::vector<std::string> m_queries;
    std::atomic<int> m_started = 0;
};

class DownloadFolderBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "downloads_panel_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    ~DownloadFolderBrowserTest() override { reads.release(); }

    // The reader is passed in so that each folder read is counted. The test's Downloads folder is
    // the default one, so location() is not custom until another is picked.
    std::unique_ptr<DownloadFolderBrowser> makeBrowser()
    {
        DownloadFileOperations::Options options;
        options.folders = std::make_unique<DownloadFolderAccess>(std::filesystem::path(root) / "library", folder);
        return std::make_unique<DownloadFolderBrowser>(std::make_unique<DownloadFiles>(platform::MainQueue::executor(),
                                                           std::move(options)),
            clock.context(platform::MainQueue::executor()), reads.reader());
    }

    // `count` files, file-0001.txt the newest.
    void fill(int count, int from = 1)
    {
        // Starting at `from` lets a test add files beside existing ones: fill(1, 9) makes just
        // file-0009.txt.
        for (int index = from; index < from + count; ++index) {
            const auto path = folder / name(index);
            std::ofstream(path) << "x";
            // Access and change times are set one second apart, falling as the index rises: file 1
            // gets 1,699,999,999 and file 2 gets 1,699,999,998. Times left from writing would put
            // the files in the opposite order or tie them.
            const timespec times[2] = {{1'700'000'000 - index, 0}, {1'700'000'000 - index, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }

    // Padding to four digits keeps searches exact: "file-01" matches files 100 to 150 but not
    // file-0001.txt.
    static std::string name(int index)
    {
        char text[32];
        std::snprintf(text, sizeof text, "file-%04d.txt", index);
        return text;
    }

    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (const auto& row : browser->list().rows)
            names.push_back(row->name.peek());
        return names;
    }

    // Expects exactly this many reads in total, not since the last call. It waits for the count to
    // be reached, lets events run on, and then compares again to catch one read too many.
    bool readsSettle(int count)
    {
        return waitFor([&] { return reads.started() >= count; }, 10000) && quiet() && reads.started() == count;
    }

    // Lets replies and folder events that are already on their way arrive.
    static bool quiet()
    {
        (void)waitFor([] { return false; }, 150);
        // The result carries no news; it lets the wait stand inside a chain of conditions.
        return true;
    }

    void showAndLoad()
    {
        browser->setVisible(true);
        ASSERT_TRUE(waitFor([&] { return browser->state.peek() == State::available; }, 10000));
    }

    void advance(std::chrono::milliseconds by) { clock.clock.advance(by); }

    // The file must exist already, because its identity is taken from the disk. The transfer is
    // put straight into the saved phase without any download.
    DownloadTransferRef savedTransfer(const std::string& leaf)
    {
        const auto path = folder / leaf;
        const auto identity = DownloadFileIdentity::at(path);
        EXPECT_TRUE(identity);
        auto transfer = DownloadTransfer::admitted(leaf, clock.wall);
        transfer->phase.set(DownloadPhase::saved({path, *identity, folder}));
        return transfer;
    }

    // Order matters here: folder is made from root, and the browser from all of these. Being last,
    // it is also destroyed first, while its clock and reader still exist.
    downloads::testing::PanelClock clock;
    Reads reads;
    std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "plenix-browser-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X in place, so it needs a string it may
        // change.
        return std::string(::mkdtemp(pattern.data()));
    }();
    std::filesystem::path folder = [this] {
        std::filesystem::create_directories(std::filesystem::path(root) / "Downloads");
        return std::filesystem::path(root) / "Downloads";
    }();
    std::unique_ptr<DownloadFolderBrowser> browser = makeBrowser();

public:
    void TearDown() override
    {
        // Held reads are let go first, since one that waits could not end. The browser goes next
        // and the folder last, so the browser does not see its folder being removed.
        reads.release();
        browser.reset();
        std::filesystem::remove_all(root);
    }
};

TEST_F(DownloadFolderBrowserTest, ShowingLoadsTheFolderAndHidingStopsAllWork)
{
    fill(3);
    Notifications state(browser->state);
    Notifications location(browser->locationProperty());
    EXPECT_EQ(browser->state.peek(), State::loading);
    showAndLoad();
    // The browser starts out as loading, so the one change counted is the step to available.
    EXPECT_EQ(state.count, 1) << "loading is not assigned again";
    EXPECT_EQ(shownNames(), (std::vector<std::string> {name(1), name(2), name(3)}));
    ASSERT_TRUE(browser->location());
    EXPECT_EQ(browser->location()->url(), folder);
    EXPECT_FALSE(browser->location()->custom());
    EXPECT_EQ(location.count, 1);
    EXPECT_EQ(browser->page.peek()->total, 3);

    browser->search("file-0002");
    ASSERT_TRUE(waitFor([&] { return browser->showingMatches(); }, 10000));
    EXPECT_EQ(shownNames(), (std::vector<std::string> {name(2)}));
    EXPECT_EQ(browser->list().positions.at(browser->list().rows[0]->id()).heading, "Matches");

    browser->setVisible(false);
    const int before = reads.started();
    // 60 s would be enough for four of the regular 15 s rescans, and the file added next would
    // wake a folder watch.
    advance(std::chrono::seconds(60));
    fill(1, 9);
    EXPECT_TRUE(quiet());
    EXPECT_EQ(reads.started(), before) << "no reads, timers or watch while hidden";

    // Showing again clears the search and starts from the top, loading first.
    browser->setVisible(true);
    EXPECT_EQ(browser->state.peek(), State::loading);
    EXPECT_EQ(browser->query(), "");
    ASSERT_TRUE(waitFor([&] { return browser->state.peek() == State::available; }, 10000));
    // The three files from the start and file-0009.txt, which was added while hidden and is found
    // by the new read.
    EXPECT_EQ(shownNames().size(), 4u);
}

TEST_F(DownloadFolderBrowserTest, TypingDuringAScanGivesOneFollowUpWithTheLatestQuery)
{
    fill(5);
    showAndLoad();
    ASSERT_TRUE(readsSettle(1));

    // Blanks and line breaks are trimmed, so both calls equal the empty query already shown.
    browser->search("  \n");
    browser->search("");
    EXPECT_TRUE(readsSettle(1)) << "a search equal after trimming starts nothing";

    reads.hold();
    browser->search("f");
    // The read for "f" is now held. The three searches that follow find it running and start none
    // of their own.
    ASSERT_TRUE(waitFor([&] { return reads.started() == 2; }, 10000));
    browser->search("fi");
    browser->search("fil ");
    browser->search(" file-0003\n");
    reads.release();
    ASSERT_TRUE(waitFor([&] { return browser->currentResults(); }, 10000));
    // Three in all: the first listing, "f", and one read for the last text. "fi" and "fil" were
    // replaced before their turn came.
    EXPECT_TRUE(readsSettle(3));
    EXPECT_EQ(reads.queries(), (std::vector<std::string> {"", "f", "file-0003"}));
    EXPECT_EQ(shownNames(), (std::vector<std::string> {name(3)}));
}

TEST_F(DownloadFolderBrowserTest, ABurstOfFolderEventsGivesOneRefreshAfterNinetyMilliseconds)
{
    showAndLoad();
    ASSERT_TRUE(readsSettle(1));
    fill(3);
    // The delay is measured on the fixture's clock from the arrival of the events. If the clock
    // moved first, the 90 ms would start too late and the counts below would not fit.
    EXPECT_TRUE(quiet()); // the watch's events arrive
    advance(std::chrono::milliseconds(89));
    EXPECT_TRUE(readsSettle(1));
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return shownNames().size() == 3; }, 10000));
    EXPECT_TRUE(readsSettle(2));
}

TEST_F(DownloadFolderBrowserTest, RescansEveryFifteenSecondsAndEveryTwoWhileUnavailable)
{
    showAndLoad();
    ASSERT_TRUE(readsSettle(1));
    advance(std::chrono::milliseconds(14999));
    EXPECT_TRUE(readsSettle(1));
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(readsSettle(2));

    // Put in before the folder goes, to show that losing the folder clears its files but not a
    // transfer under way.
    const auto active = DownloadTransfer::admitted("coming.bin", clock.wall);
    active->phase.set(DownloadPhase::of(Kind::receiving));
    browser->inserted({active});
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(quiet()); // the watch tells of the deletion
    // The deletion is noticed through the watch, after the same 90 ms as other folder events, and
    // not through the next 15 s rescan.
    advance(std::chrono::milliseconds(90));
    ASSERT_TRUE(waitFor([&] { return browser->state.peek() == State::unavailable; }, 10000));
    EXPECT_EQ(browser->page.peek(), std::nullopt);
    EXPECT_EQ(browser->list().rows, std::vector<DownloadTransferRef> {active}) << "only what is under way";
    EXPECT_TRUE(readsSettle(3));
    // Now the short interval holds: nothing at 1,999 ms and the fourth read at 2,000.
    advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(readsSettle(3));
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(readsSettle(4));

    std::filesystem::create_directory(folder);
    fill(2);
    // The next short rescan finds the folder again without the user doing anything.
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(waitFor([&] { return browser->state.peek() == State::available; }, 10000));
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"coming.bin", name(1), name(2)}));
}

TEST_F(DownloadFolderBrowserTest, ASavedFileShowsAtOnceAndThenAsOneFolderRowWithTheTransfersId)
{
    fill(2);
    showAndLoad();
    ASSERT_TRUE(readsSettle(1));
    std::ofstream(folder / "report.pdf") << "new";
    const auto saved = savedTransfer("report.pdf");
    // Held before settled() is called, so the row seen next cannot come from a folder read.
    reads.hold();
    browser->settled(saved, {saved});
    ASSERT_FALSE(browser->list().rows.empty());
    EXPECT_EQ(browser->list().rows.front(), saved) << "listed through the recent saves before any read";
    reads.release();
    // Two files and the report make three. The report is counted once although it is known both as
    // a transfer and as a file.
    ASSERT_TRUE(waitFor([&] { return browser->page.peek() && browser->page.peek()->total == 3; }, 10000));
    const auto rows = browser->list().rows;
    ASSERT_EQ(rows.size(), 3u);
    const auto report =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row->name.peek() == "report.pdf"; });
    ASSERT_NE(report, rows.end());
    EXPECT_EQ((*report)->id(), saved->id());
    EXPECT_NE(*report, saved) << "a folder row borrows the id; the transfer is not listed again";

    // Row objects of unchanged entries carry over from one read to the next.
    const auto first = rows;
    browser->refresh();
    // The first listing, the one after the save and this refresh. The folder event of the new file
    // adds none, as the clock is not advanced.
    EXPECT_TRUE(readsSettle(3));
    // Compares references, so the rows must be the same objects and not just equal ones.
    EXPECT_EQ(browser->list().rows, first);
}

TEST_F(DownloadFolderBrowserTest, TransfersUnderWayShowOnlyAtTheTopOfAnUnfilteredListing)
{
    fill(2);
    showAndLoad();
    const auto active = DownloadTransfer::admitted("coming.bin", clock.wall);
    active->phase.set(DownloadPhase::of(Kind::receiving));
    browser->inserted({active});
    EXPECT_EQ(browser->list().rows.front(), active);
    browser->search("file");
    // The active transfer is hidden by any search text here, and comes back once the text is
    // cleared.
    ASSERT_TRUE(waitFor([&] { return browser->currentResults(); }, 10000));
    EXPECT_EQ(shownNames(), (std::vector<std::string> {name(1), name(2)}));

    // A file being placed hides its folder entry: the transfer stands for it.
    browser->search("");
    ASSERT_TRUE(waitFor([&] { return browser->currentResults(); }, 10000));
    active->placingFile = DownloadFileIdentity::at(folder / name(1)).value();
    // placingFile is a plain field that tells no one of its change; passing the transfers again
    // makes the browser build its rows anew.
    browser->inserted({active});
    EXPECT_EQ(shownNames(), (std::vector<std::string> {"coming.bin", name(2)}));
}

TEST_F(DownloadFolderBrowserTest, ExtendingIsGuardedAndADeletedAnchorReturnsToTheTop)
{
    fill(150);
    Notifications state(browser->state);
    browser->extend(true);
    EXPECT_TRUE(readsSettle(0)) << "hidden";
    showAndLoad();
    ASSERT_TRUE(readsSettle(1));
    // The first window holds 20 entries and each extension adds 20, so five extensions lead to
    // 120. With the first read that makes six, which also proves that the doubled calls were
    // ignored.
    for (std::size_t expected = 40; expected <= 120; expected += 20) {
        browser->extend(true);
        browser->extend(true); // pending: ignored
        ASSERT_TRUE(waitFor([&] { return browser->page.peek()->entries.size() == expected; }, 10000));
    }
    EXPECT_TRUE(readsSettle(6));
    // Beyond 120 the window moves instead: the first 20 rows are dropped, file 20 becomes the
    // anchor and the list begins with file 21.
    browser->extend(true);
    ASSERT_TRUE(waitFor([&] { return browser->page.peek()->previous.has_value(); }, 10000));
    EXPECT_EQ(browser->page.peek()->previous->file.url.filename(), name(20));
    EXPECT_EQ(shownNames().front(), name(21));
    EXPECT_GT(browser->list().leadingSpace, 0) << "the rows that stayed keep their place";

    // Scrolled down, a search of another text is not extended until its results show.
    reads.hold();
    // 51 files match, more than one window holds, so an extension would show if it were not
    // ignored.
    browser->search("file-01");
    browser->extend(true);
    reads.release();
    ASSERT_TRUE(waitFor([&] { return browser->currentResults(); }, 10000));
    const int afterSearch = reads.started();
    EXPECT_EQ(reads.queries().back(), "file-01");
    EXPECT_EQ(browser->page.peek()->entries.size(), 20u) << "the search's first window, not extended";
    EXPECT_FALSE(browser->page.peek()->previous);
    browser->search("");
    ASSERT_TRUE(waitFor([&] { return browser->currentResults() && !browser->page.peek()->previous; }, 10000));
    // Five steps grow the window to 120 and the sixth moves it, so the anchor is file 20 again.
    for (int step = 0; step < 6; ++step) {
        const auto size = browser->page.peek()->entries.size();
        const auto previous = browser->page.peek()->previous;
        browser->extend(true);
        // When the window moves, its size may stay the same, so a changed anchor counts as
        // progress too.
        ASSERT_TRUE(waitFor(
            [&] { return browser->page.peek()->entries.size() != size || browser->page.peek()->previous != previous; },
            10000));
    }
    ASSERT_TRUE(browser->page.peek()->previous.has_value());
    EXPECT_GT(reads.started(), afterSearch);

    // Every file after the anchor goes: the next read is empty, the window returns to the top.
    const int stateChanges = state.count;
    // Files 1 to 20 stay, the anchor among them. Nothing is left behind it for the window to show.
    for (int index = 21; index <= 150; ++index)
        std::filesystem::remove(folder / name(index));
    advance(std::chrono::seconds(15));
    ASSERT_TRUE(waitFor([&] { return !browser->page.peek()->previous; }, 10000));
    EXPECT_EQ(shownNames(), [] {
        std::vector<std::string> names;
        for (int index = 1; index <= 20; ++index)
            names.push_back(name(index));
        return names;
    }());
    // Returning to the top must not pass through loading, or the list would be replaced for a
    // moment.
    EXPECT_EQ(state.count, stateChanges) << "the state stays available";
    EXPECT_EQ(browser->state.peek(), State::available);
}

TEST_F(DownloadFolderBrowserTest, APickedFolderIsCheckedThenListedFromTheTop)
{
    fill(2);
    showAndLoad();
    std::ofstream(std::filesystem::path(root) / "file.txt") << "x";
    std::optional<DownloadResult<void>> refused;
    // A plain file is refused with an error, and the browser stays with the folder it had.
    browser->selected(std::filesystem::path(root) / "file.txt", [&](DownloadResult<void> result) { refused = result; });
    ASSERT_TRUE(waitFor([&] { return refused.has_value(); }, 10000));
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error(), DownloadFileError::of(DownloadFileCode::readNoPermission));
    EXPECT_EQ(browser->location()->url(), folder);
    EXPECT_EQ(browser->state.peek(), State::available);

    // A folder is recorded and listed from the top, loading first.
    const auto other = std::filesystem::path(root) / "Other";
    std::filesystem::create_directory(other);
    std::ofstream(other / "mine.txt") << "x";
    std::optional<DownloadResult<void>> chosen;
    std::vector<State> states;
    const auto watching = browser->state.subscribe([&] { states.push_back(browser->state.peek()); });
    browser->selected(other, [&](DownloadResult<void> result) { chosen = result; });
    ASSERT_TRUE(waitFor([&] { return chosen.has_value() && browser->state.peek() == State::available; }, 10000));
    ASSERT_TRUE(*chosen);
    // Picking a folder starts over like the first showing, so files of the old folder are not
    // shown under the new one.
    EXPECT_EQ(states, (std::vector<State> {State::loading, State::available}));
    EXPECT_EQ(browser->location()->url(), other);
    EXPECT_TRUE(browser->location()->custom());
    EXPECT_EQ(shownNames(), std::vector<std::string> {"mine.txt"});
    // The choice is also written to disk, in the library folder given to makeBrowser().
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "library" / "download-folder.bookmark"));
}

} // namespace
} // namespace plenix::downloads
