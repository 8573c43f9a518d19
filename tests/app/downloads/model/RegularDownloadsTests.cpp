/*
 * Drives the regular download model through whole downloads with a scripted engine, window and
 * clock, while the files themselves are really written under a temporary folder. start() hands a
 * fake download to the model, staged() waits until the model has given it a destination, and
 * receiving() also reports that destination as accepted; the test then writes, finishes or fails
 * it as the engine would. Outcomes are read from the row's phase, the fake's counters and the
 * folder's contents. File work needs the event loop, so tests wait for it with waitFor, while
 * timed steps happen when a test advances the fixture's clock.
 */
#include "app/downloads/model/RegularDownloads.h"

#include "../files/DownloadTestFolders.h"
#include "../panel/DownloadPanelTesting.h"
#include "app/downloads/files/DownloadFiles.h"
#include "app/downloads/files/DownloadFolderAccess.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using plenix::testing::waitFor;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Two pages, only ever compared.
const char pageTags[2] = {'a', 'b'};
// Addresses of two elements of one array are distinct and not null, so the restart table below can
// use a null page for "nothing arrives".
const void* const pageA = &pageTags[0];
const void* const pageB = &pageTags[1];

// Plays the page's ability to start a download again. It starts nothing itself: a test reads the
// recorded ticket and passes it to start() to play the new download arriving.
class FakeRecovery final : public DownloadRecovery {
public:
    bool isCurrent() const override { return current; }
    bool canRestart() const override { return current && restartable; }
    // The ticket is recorded before the answer, so a refused restart leaves its ticket behind as
    // well.
    bool restart(std::uint64_t ticket) override
    {
        tickets.push_back(ticket);
        return accepts;
    }
    bool current = true;
    bool restartable = true;
    // False ends a restart as soon as it is asked for. True leaves the row restarting until a
    // download with the ticket comes or the time runs out.
    bool accepts = true;
    std::vector<std::uint64_t> tickets;
};

// An engine download the test drives: it writes into the staged file it was given.
class FakeDownload final : public EngineDownload {
public:
    // Ticket 0 marks an ordinary download; another value marks one that claims to answer a
    // restart.
    explicit FakeDownload(std::string name, std::uint64_t ticket = 0)
        : m_name(std::move(name))
        , m_ticket(ticket)
    {
    }

    std::uint64_t restartTicket() const override { return m_ticket; }
    std::string suggestedFilename() const override { return m_name; }
    std::optional<std::string> originalURL() const override { return "http://127.0.0.1/" + m_name; }
    std::int64_t receivedBytes() const override { return received; }
    std::optional<std::int64_t> totalBytes() const override { return total; }
    std::optional<std::int32_t> interruptionReasonCode() const override { return reason; }
    bool canResume() const override { return resumable; }
    std::shared_ptr<DownloadRecovery> recovery() const override { return m_recovery; }
    // Noting the path is all that happens here. staged() polls this field to learn that the model
    // has prepared the staging place.
    void setDestination(const std::filesystem::path& staged) override { destination = staged; }
    // The completion is posted rather than called, so it runs in a later turn of the event loop,
    // after the caller has returned. A test has to let events run before it can see what follows a
    // cancel.
    void cancel(std::function<void()> completion) override
    {
        ++cancels;
        platform::MainQueue::executor().post([completion = std::move(completion)] { completion(); });
    }
    // Clearing the callbacks cuts the way back into the model, so a later write(), finish() or
    // fail() tells nobody. The object lives on through Started, which lets tests look at released,
    // cancels and destination afterwards.
    void release() override
    {
        released = true;
        onDestinationAccepted = nullptr;
        onProgress = nullptr;
        onFinish = nullptr;
        onFailure = nullptr;
    }

    // The engine's side.
    void accept() { onDestinationAccepted("application/octet-stream"); }
    // Needs a destination, so call it after staged() or receiving(). The count is set to the size
    // of this call and not added to, so each call stands for the whole content so far.
    void write(const std::string& bytes)
    {
        writeFile(*destination, bytes);
        received = static_cast<std::int64_t>(bytes.size());
        if (onProgress)
            onProgress();
    }
    void finish()
    {
        // The exchange empties the member before the call, so a second finish() does nothing, and
        // a release() made from inside the callback cannot destroy the function that is running.
        if (auto done = std::exchange(onFinish, nullptr))
            done();
    }
    void fail(std::string text)
    {
        // Calls a copy, since the handler may lead to release(), which clears onFailure during the
        // call. Unlike in finish(), the member itself stays set until then.
        if (auto failure = onFailure)
            failure(DownloadFailure {false, std::move(text)});
    }

    std::optional<std::filesystem::path> destination;
    std::int64_t received = 0;
    std::optional<std::int64_t> total;
    std::optional<std::int32_t> reason;
    // A failed download that could resume is still open in the engine, so the model has to cancel
    // it as well as release it.
    bool resumable = false;
    // A count and not a flag, so that a second cancel of the same download would show.
    int cancels = 0;
    bool released = false;
    // Shared, because a row asks for its restart after the failed download was released.
    std::shared_ptr<FakeRecovery> m_recovery = std::make_shared<FakeRecovery>();

private:
    std::string m_name;
    std::uint64_t m_ticket;
};

// Answers for the window without showing anything. A folder panel stays open until the test
// answers it or something cancels it.
class FakeWindow final : public DownloadWindow {
public:
    struct Panel final : DownloadFolderPanel {
        PanelDone done;
        bool open = true;
        // The panel counts as closed before the reply runs, so openPanels() is already right if
        // the reply leads to another panel. The exchange lets the reply run once at most: a cancel
        // after an answer finds no callback.
        void answer(std::optional<std::filesystem::path> folder)
        {
            open = false;
            if (auto reply = std::exchange(done, nullptr))
                reply(std::move(folder));
        }
        void cancel() override { answer(std::nullopt); }
    };

    bool hasAttachedSheet() const override { return sheet; }
    std::shared_ptr<DownloadFolderPanel> presentFolderPanel(PanelDone done) override
    {
        auto panel = std::make_shared<Panel>();
        panel->done = std::move(done);
        // Kept here as well as returned, so a test can still reach the panel after the model has
        // let go of it.
        panels.push_back(panel);
        return panel;
    }
    std::optional<DownloadPoint> flightOrigin(std::optional<DownloadPoint> click) const override
    {
        return click ? click : std::optional(DownloadPoint {960, 540});
    }
    // Counts panels still waiting for an answer, whereas panels.size() counts those presented
    // since the list was last cleared, answered ones included.
    std::size_t openPanels() const
    {
        return std::count_if(panels.begin(), panels.end(), [](const auto& panel) { return panel->open; });
    }

    bool sheet = false;
    std::vector<std::shared_ptr<Panel>> panels;
};

class RegularDownloadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps referring to argc and argv, so they must live as long as it does.
        // As local statics they are made once, though this function runs for each fixture class in
        // the program.
        static int argc = 1;
        static char name[] = "downloads_model_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    // The members' own initializers have run by now, so make() can use temp, folder and clock.
    RegularDownloadsTest() { make(folder); }

    // Builds a new model and drops the one before it. The picker fixture calls this a second time
    // on the same temporary folder, which works because create_directories accepts a folder that
    // already exists.
    void make(const std::filesystem::path& defaultFolder)
    {
        std::filesystem::create_directories(temp / "library");
        DownloadFileOperations::Options options;
        options.folders = std::make_unique<DownloadFolderAccess>(temp / "library", defaultFolder);
        options.cacheHome = temp.folder("cache");
        auto& main = platform::MainQueue::executor();
        // The browser and the model share this context, so one advance of the clock moves the
        // timers of both.
        const auto context = clock.context(main);
        auto browser =
            std::make_unique<DownloadFolderBrowser>(std::make_unique<DownloadFiles>(main, std::move(options)), context);
        // Ownership is nested: the browser owns the file worker, the shelf owns the browser, and
        // the model shares the shelf.
        downloads =
            std::make_unique<RegularDownloads>(context, std::make_shared<DownloadShelf>(context, std::move(browser)));
        downloads->capacityNotice = [this] { ++capacityNotices; };
    }

    // The row is null for a refused download and for one with a ticket. A restart goes on in the
    // failed row, which the test already holds.
    struct Started {
        std::shared_ptr<FakeDownload> download;
        DownloadTransferRef row;
        bool admitted = false;
    };

    Started start(std::string name, const void* page = pageA, std::uint64_t ticket = 0)
    {
        auto download = std::make_shared<FakeDownload>(std::move(name), ticket);
        // Admission is answered at once, before any file work. True can also mean that the
        // download was taken and released straight away, as with an unknown ticket.
        const bool admitted = downloads->admit(
            download, DownloadSource {page, [this] { return pageUsable; }}, window,
            [] {
            return std::optional(DownloadPoint {12, 34});
            },
            [this](const platform::Uuid& id, const SavedDownloadFile& file) { saved.emplace_back(id, file); },
            [this] { ++returns; });
        // New rows are listed first, so the front row is the one just admitted. With a ticket no
        // row was added and the front one would be some other download.
        const auto& rows = downloads->shelf()->list().rows;
        return {download, admitted && ticket == 0 && !rows.empty() ? rows.front() : nullptr, admitted};
    }

    // Admitted and handed its staged file.
    Started staged(std::string name, const void* page = pageA)
    {
        auto started = start(std::move(name), page);
        // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
        // A failed wait is recorded and the caller goes on.
        EXPECT_TRUE(waitFor([&] { return started.download->destination.has_value(); }, 10000));
        return started;
    }

    // Accepting the destination moves the row to receiving, and from then on it counts in
    // activeCount and in the close question.
    Started receiving(std::string name, const void* page = pageA)
    {
        auto started = staged(std::move(name), page);
        started.download->accept();
        return started;
    }

    // True for a saved, a failed and a cancelled row alike, so callers check the kind afterwards.
    bool settles(const DownloadTransferRef& row)
    {
        return waitFor([&] { return row->phase.peek().isSettled(); }, 10000);
    }

    // The order of these members matters. folder is made from temp, and the model comes after the
    // clock and the window so that it is destroyed before them; temp goes last, after everything
    // that uses its files.
    TempFolder temp;
    std::filesystem::path folder = temp.folder("Downloads");
    testing::PanelClock clock;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::unique_ptr<RegularDownloads> downloads;
    bool pageUsable = true;
    int capacityNotices = 0;
    int returns = 0;
    // One entry for each report of a saved file, in order, so back() belongs to the latest
    // download.
    std::vector<std::pair<platform::Uuid, SavedDownloadFile>> saved;
};

// Both rounds ask for report.pdf, which is taken from the start. The first gets "report (2).pdf";
// in the second round that name is taken too, so the number goes up to 3.
TEST_F(RegularDownloadsTest, AFinishedDownloadLandsWithItsBytesUnderAFreeNameAndIsTold)
{
    writeFile(folder / "report.pdf", "older");
    const std::string bytes(1 << 20, 'p');
    for (const std::string expected : {"report (2).pdf", "report (3).pdf"}) {
        SCOPED_TRACE(expected);
        auto [download, row, admitted] = receiving("report.pdf");
        ASSERT_TRUE(admitted);
        EXPECT_EQ(row->phase.peek().kind, Kind::receiving);
        EXPECT_EQ(downloads->shelf()->receipt.peek().isIdle(), true) << "no tile without a mounted control";
        download->total = bytes.size();
        download->write(bytes);
        download->finish();
        ASSERT_TRUE(settles(row));
        ASSERT_EQ(row->phase.peek().kind, Kind::saved);
        const auto& file = *row->phase.peek().file;
        EXPECT_EQ(file.url.filename().string(), expected);
        // The row takes the name the file ended up with, not the one the engine suggested.
        EXPECT_EQ(row->name.peek(), expected);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 1,048,576
        // bytes.
        EXPECT_TRUE(readFile(folder / expected) == bytes) << "exactly the bytes received";
        EXPECT_TRUE(download->released);
        EXPECT_EQ(row->commands(), nullptr) << "a saved row keeps no commands";
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.back().first, row->id());
        EXPECT_EQ(saved.back().second, file);
        // The parent of the staged file is the download's own staging directory. It may go after
        // the row has settled, hence the wait.
        EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(download->destination->parent_path()); }, 10000))
            << "the staging directory goes";
    }
    EXPECT_EQ(readFile(folder / "report.pdf"), "older");
    // A finished attempt gives its place back; otherwise finished downloads would use up the
    // limit.
    EXPECT_EQ(downloads->attemptCount(), 0u);
}

TEST_F(RegularDownloadsTest, ABurstOfProgressGivesOneUpdateWithTheCountsAtFiring)
{
    auto [download, row, admitted] = receiving("burst.bin");
    testing::Notifications updates(row->received);
    // The fifty steps take 50 ms together and bring no update. The 40 ms that follow end 90 ms
    // after the first report, and by then one sample has fired for all of them.
    for (int step = 1; step <= 50; ++step) {
        download->received = step * 10;
        download->onProgress();
        clock.clock.advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(updates.count, 0);
    // Set without a progress report: the last reported value was 500, so seeing 777 proves that
    // the count is read late.
    download->received = 777;
    clock.clock.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(updates.count, 1);
    EXPECT_EQ(row->received.peek(), 777) << "read when the sample fires";
    // Without new progress the sampling does not repeat.
    clock.clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(updates.count, 1);
}

TEST_F(RegularDownloadsTest, ADownloadFinishedBeforeItsDestinationWasAcceptedIsStillPublished)
{
    // staged() stops short of accept(), so here the engine writes and finishes without having
    // reported that it took the destination.
    auto [download, row, admitted] = staged("early.txt");
    download->write("whole");
    download->finish();
    ASSERT_TRUE(settles(row));
    EXPECT_EQ(row->phase.peek().kind, Kind::saved);
    EXPECT_EQ(readFile(folder / "early.txt"), "whole");
    EXPECT_EQ(downloads->shelf()->activeCount.peek(), 0) << "never counted, never saving";
}

TEST_F(RegularDownloadsTest, EngineFailuresEndTheRowWithTheirMessage)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> reason;
        bool resumable;
        const char* message;
    };
    // Codes 3 and 35 have messages of their own, while 4 and no code at all share the general one.
    // The last text lacks the common prefix and reaches the row unchanged, whatever its code.
    const Case cases[] = {
        {"Chromium download failed: disk full", 3, false, "The destination is out of space."},
        {"Chromium download failed: bad cert", 35, false, "The server\u2019s certificate could not be verified."},
        {"Chromium download failed: network", 4, false, "The download was interrupted."},
        {"Chromium download failed: network", std::nullopt, false, "The download was interrupted."},
        {"Chromium download failed: lost", 20, true, "Connection lost."},
        {"The download could not be saved at its destination.", 1, false,
            "The download could not be saved at its destination."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto [download, row, admitted] = receiving("broken.bin");
        download->reason = c.reason;
        download->resumable = c.resumable;
        download->fail(c.text);
        ASSERT_TRUE(settles(row));
        EXPECT_EQ(row->phase.peek(), DownloadPhase::failed(c.message));
        EXPECT_EQ(download->cancels, c.resumable ? 1 : 0) << "a download the engine keeps open is discarded";
        EXPECT_TRUE(download->released);
        EXPECT_TRUE(row->repeatable.peek()) << "the page and its record are current";
        EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(download->destination->parent_path()); }, 10000));
    }
}

TEST_F(RegularDownloadsTest, PublishingIntoAVanishedFolderKeepsTheBytesAndSaysWhere)
{
    auto [download, row, admitted] = receiving("kept.zip");
    download->write("finished bytes");
    // Renamed after the bytes are staged and before finish(), so the folder is missing just when
    // the file is to be moved in. The staged file lies elsewhere and keeps its path.
    std::filesystem::rename(folder, temp / "Renamed");
    download->finish();
    ASSERT_TRUE(settles(row));
    ASSERT_EQ(row->phase.peek().kind, Kind::failed);
    const std::string expectedEnd = " The file was kept at " + download->destination->string() + ".";
    // The beginning of the message is left open; the part checked is the path where the user can
    // find the file.
    EXPECT_TRUE(row->phase.peek().message.ends_with(expectedEnd)) << row->phase.peek().message;
    // Other failures remove the staging directory. This one must not, as it holds the finished
    // file.
    EXPECT_EQ(readFile(*download->destination), "finished bytes");
    EXPECT_TRUE(saved.empty());
}

TEST_F(RegularDownloadsTest, AtCapacityOnlyTheNewStartOfAPendingRestartIsAdmitted)
{
    // One failed row restarts; seven more run: eight in all.
    auto failed = receiving("first.bin");
    failed.download->fail("Chromium download failed: lost");
    ASSERT_TRUE(settles(failed.row));
    failed.row->commands()->perform(DownloadRowAction::restart);
    // The engine was asked during perform() itself, so the ticket can be read without waiting.
    ASSERT_EQ(failed.download->m_recovery->tickets.size(), 1u);
    const auto ticket = failed.download->m_recovery->tickets.front();
    EXPECT_EQ(failed.row->phase.peek().kind, Kind::restarting);
    std::vector<Started> running;
    // Admission alone takes a place, so these need neither a staged file nor any progress.
    for (int index = 0; index < 7; ++index)
        running.push_back(start("more.bin"));
    // A pending restart keeps a place of its own: seven attempts and one replacement make eight.
    // Without that, a new download could take the place before the restart arrives.
    EXPECT_EQ(downloads->attemptCount() + downloads->replacementCount(), 8u);

    auto ninth = start("ninth.bin");
    EXPECT_FALSE(ninth.admitted);
    EXPECT_TRUE(ninth.download->released);
    EXPECT_EQ(std::string(RegularDownloads::capacityText),
        "Up to 8 downloads can run at once. Try again when one finishes.");

    // No pending restart has this ticket. The answer is still true, so it is not treated as a
    // refusal for lack of room, but the download is released at once.
    auto unknown = start("unknown.bin", pageA, ticket + 40);
    EXPECT_TRUE(unknown.admitted) << "an unknown ticket is consumed quietly";
    EXPECT_TRUE(unknown.download->released);

    // Page and ticket both match, so the reserved place turns into a running attempt. The total
    // stays at eight, which is why this is let in where the ninth was not.
    auto restarted = start("first.bin", pageA, ticket);
    EXPECT_TRUE(restarted.admitted);
    EXPECT_FALSE(restarted.download->released);
    EXPECT_EQ(downloads->replacementCount(), 0u);
    ASSERT_TRUE(waitFor([&] { return restarted.download->destination.has_value(); }, 10000));
    restarted.download->accept();
    // The failed row itself goes on with the new download; no second row stands for it.
    EXPECT_EQ(failed.row->phase.peek().kind, Kind::receiving);
    EXPECT_EQ(failed.row->pendingAction.peek(), std::nullopt);
}

TEST_F(RegularDownloadsTest, ARestartThatDoesNotArriveFromItsPageFails)
{
    struct Case {
        const char* name;
        bool accepts;
        const void* from; // none: nothing arrives
    };
    const Case cases[] = {
        {"from another page", true, pageB},
        {"refused by the engine", false, nullptr},
        {"nothing within 30 s", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failed = receiving("again.bin");
        failed.download->fail("Chromium download failed: lost");
        ASSERT_TRUE(settles(failed.row));
        // Has to be set before perform(), which asks the recovery straight away.
        failed.download->m_recovery->accepts = c.accepts;
        failed.row->commands()->perform(DownloadRowAction::restart);
        if (c.from) {
            // The ticket is right but the page is not. The download is consumed and released, and
            // the waiting row fails.
            auto other = start("again.bin", c.from, failed.download->m_recovery->tickets.back());
            EXPECT_TRUE(other.admitted);
            EXPECT_TRUE(other.download->released);
        } else if (c.accepts) {
            // 29 s leave the row restarting and one more makes the full 30. A refused restart
            // takes neither branch, as its row has failed by the time perform() returns.
            clock.clock.advance(std::chrono::seconds(29));
            EXPECT_EQ(failed.row->phase.peek().kind, Kind::restarting);
            clock.clock.advance(std::chrono::seconds(1));
        }
        EXPECT_EQ(failed.row->phase.peek(), DownloadPhase::failed("The new download could not start."));
        EXPECT_EQ(failed.row->pendingAction.peek(), std::nullopt);
        EXPECT_EQ(downloads->replacementCount(), 0u);
    }
}

// The base constructor has already built a model with a usable folder; this one replaces it with a
// model whose default folder was never created.
class RegularDownloadsPickerTest : public RegularDownloadsTest {
protected:
    // The default folder cannot take a download, so every download asks.
    RegularDownloadsPickerTest() { make(temp / "missing"); }
};

TEST_F(RegularDownloadsPickerTest, FolderRequestsGetThePickerOneAtATime)
{
    auto first = start("one.txt");
    auto second = start("two.txt");
    ASSERT_TRUE(waitFor([&] { return window->panels.size() == 1; }, 10000));
    (void)waitFor([] { return false; }, 100);
    // The wait before this cannot succeed; it just lets events run, so that a second panel would
    // have had time to appear.
    EXPECT_EQ(window->panels.size(), 1u) << "the second waits for the first's panel";

    // The first's choice fails: its row fails, and the second still gets its turn.
    window->panels[0]->answer(temp / "not-a-folder");
    ASSERT_TRUE(settles(first.row));
    EXPECT_EQ(first.row->phase.peek().kind, Kind::failed);
    // A failed choice must free the picker, or every later request would wait behind it.
    ASSERT_TRUE(waitFor([&] { return window->panels.size() == 2; }, 10000));

    const auto chosen = temp.folder("Chosen");
    window->panels[1]->answer(chosen);
    ASSERT_TRUE(waitFor([&] { return second.download->destination.has_value(); }, 10000));
    second.download->accept();
    second.download->write("two");
    second.download->finish();
    ASSERT_TRUE(settles(second.row));
    EXPECT_EQ(readFile(chosen / "two.txt"), "two");

    // The chosen folder is the download folder now: the next download asks no one.
    auto third = start("three.txt");
    // Gets its destination with no panel answered, so the choice made for the second download was
    // kept.
    ASSERT_TRUE(waitFor([&] { return third.download->destination.has_value(); }, 10000));
    EXPECT_EQ(window->panels.size(), 2u);
}

TEST_F(RegularDownloadsPickerTest, ADownloadThatCannotBeAskedForAFolderIsCancelled)
{
    struct Case {
        const char* name;
        std::function<void(FakeWindow&, RegularDownloads&)> act;
        std::size_t panels;
    };
    // Each act runs after start() has returned. A sheet opened that late still prevents the panel,
    // because the window is asked when the folder is needed and not at admission.
    const Case cases[] =
        {
            {"a sheet is already open", [](FakeWindow& window, RegularDownloads&) { window.sheet = true; }, 0},
            {"the page closes in the picker",
                [](FakeWindow& window, RegularDownloads& downloads) {
        // A failed ASSERT leaves just this lambda; the checks in the loop still run.
        ASSERT_TRUE(waitFor([&] { return window.openPanels() == 1; }, 10000));
        downloads.sourceClosed(pageA);
             },
                1},
            {"the user cancels",
                [](FakeWindow& window, RegularDownloads&) {
        ASSERT_TRUE(waitFor([&] { return window.openPanels() == 1; }, 10000));
        window.panels.back()->cancel();
             },
                1},
               };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's window serves all the cases, so the panels of the case before are dropped
        // before counting.
        window->panels.clear();
        window->sheet = false;
        auto started = start("asked.txt");
        c.act(*window, *downloads);
        ASSERT_TRUE(settles(started.row));
        EXPECT_EQ(started.row->phase.peek().kind, Kind::cancelled);
        EXPECT_EQ(window->panels.size(), c.panels);
        // Closing the page must also close its panel, not merely cancel the download behind it.
        EXPECT_EQ(window->openPanels(), 0u);
        EXPECT_TRUE(started.download->released);
    }
}

TEST_F(RegularDownloadsTest, TheCloseQuestionCountsTheDownloadsBeingReceived)
{
    EXPECT_EQ(downloadCloseTexts(1).title, "A download is in progress");
    EXPECT_EQ(downloadCloseTexts(1).message,
        "Closing this window will cancel the download and discard the partial file.");
    EXPECT_EQ(downloadCloseTexts(1).keep, "Keep Downloading");
    EXPECT_EQ(downloadCloseTexts(1).discard, "Cancel Download and Close");
    EXPECT_EQ(downloadCloseTexts(2).title, "Downloads are in progress");
    EXPECT_EQ(downloadCloseTexts(2).message,
        "Closing this window will cancel the downloads and discard their partial files.");
    EXPECT_EQ(downloadCloseTexts(2).keep, "Keep Downloading");
    EXPECT_EQ(downloadCloseTexts(2).discard, "Cancel Downloads and Close");

    auto one = receiving("one.bin");
    auto two = receiving("two.bin");
    std::vector<bool> answers;
    downloads->prepareToClose([&](bool close) { answers.push_back(close); });
    EXPECT_TRUE(downloads->confirmingClose.peek());
    EXPECT_EQ(downloads->closingCount.peek(), 2);
    // A second request while the question is open joins it instead of asking again. One answer
    // then resolves both, which gives the two false values below.
    downloads->prepareToClose([&](bool close) { answers.push_back(close); });

    // A row button does nothing while asking.
    one.row->commands()->perform(DownloadRowAction::cancel);
    EXPECT_EQ(one.download->cancels, 0);

    // Keep Downloading: nothing changes.
    downloads->resolveClose(false);
    EXPECT_EQ(answers, (std::vector<bool> {false, false}));
    EXPECT_FALSE(downloads->confirmingClose.peek());
    EXPECT_EQ(one.row->phase.peek().kind, Kind::receiving);
    EXPECT_EQ(downloads->shelf()->activeCount.peek(), 2);
    EXPECT_EQ(one.download->cancels + two.download->cancels, 0);

    // Asked again, then both finish: the question goes and the window closes.
    answers.clear();
    downloads->prepareToClose([&](bool close) { answers.push_back(close); });
    EXPECT_TRUE(downloads->confirmingClose.peek());
    for (auto* started : {&one, &two}) {
        started->download->write("x");
        started->download->finish();
        ASSERT_TRUE(settles(started->row));
    }
    // Nobody resolves the question this time. The last download to settle leaves nothing to ask
    // about, and the waiting request gets true.
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_FALSE(downloads->confirmingClose.peek());
}

TEST_F(RegularDownloadsTest, ClosingCancelsEveryDownloadAndWaitsForItsCleanUp)
{
    auto running = receiving("partial.bin");
    running.download->write("part");
    std::vector<bool> answers;
    downloads->prepareToClose([&](bool close) { answers.push_back(close); });
    EXPECT_EQ(downloads->closingCount.peek(), 1);
    downloads->resolveClose(true);
    // Started before events run again, so the teardown is still under way. The refusal comes from
    // the closing and not from the limit, as just one download was running.
    auto late = start("late.bin");
    EXPECT_FALSE(late.admitted) << "nothing new starts during the teardown";
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_EQ(running.row->phase.peek().kind, Kind::cancelled);
    EXPECT_EQ(running.download->cancels, 1);
    // Checked without a wait: the answer to the close must come after the staging directory is
    // gone, since the window may disappear once it is given.
    EXPECT_FALSE(std::filesystem::exists(running.download->destination->parent_path())) << "no partial file is left";

    // Nothing runs: no question, the close goes on at once.
    answers.clear();
    downloads->prepareToClose([&](bool close) { answers.push_back(close); });
    EXPECT_FALSE(downloads->confirmingClose.peek());
    // Answered before prepareToClose() returned, so no events had to run.
    EXPECT_EQ(answers, std::vector<bool> {true});
    downloads->retireSession();
    EXPECT_EQ(running.row->commands(), nullptr);
}

} // namespace
} // namespace plenix::downloads
