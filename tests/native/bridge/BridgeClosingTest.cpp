/*
 * Drives a bridge through page closes, window quits and a plenix deletion, using fake pages, a
 * fake view and a clock moved by hand. A test starts a close, runs the main queue or settles the
 * fixture, then compares the bridge's state with the counts kept by the fakes. A page answers a
 * close through its closed() or cancelled() callback, and the tests run the queue afterwards
 * before they look at the result. A quit closes the pages, shuts the view down, lets pending file
 * writes finish and then answers its completion: true when it got through, false when a page
 * refused or the time bound ran out. Completions append to vectors, so a missing answer and a
 * repeated one both show.
 */
#include "native/bridge/TempFolder.h"
#include "native/bridge/WindowBridgeTest.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::FakeEmbeddedPage;
using testing::FakeHostView;
using testing::TempFolder;

// The id under which livePage() binds its pages, so frame keys and registry lookups built from it
// find them.
constexpr std::uint64_t plenix = testing::windowPlenix;

// Turns an event kind into the 64-bit integer that std::count compares with the entries of
// delegate.kinds().
std::int64_t k(BrowserEventKind kind)
{
    return static_cast<std::int64_t>(kind);
}

// A page that keeps its close pending until the test answers through its callbacks.
void holdClose(FakeEmbeddedPage::Record& record)
{
    // The empty handler calls neither closed() nor cancelled(). A page without it goes by itself
    // once asked, as the third page does in the queue test.
    record.onClose = [](FakeEmbeddedPage::Record&) {};
}

void refuseClose(FakeEmbeddedPage::Record& record)
{
    // The answer goes through the record passed in, so the lambda captures nothing and the same
    // helper can be applied to several pages.
    record.onClose = [](FakeEmbeddedPage::Record& self) { self.callbacks.cancelled(); };
}

// Returns the keys in the order they stand in the file. ordered_json keeps insertion order, where
// plain json would sort them, so comparing the result checks the order of the fields as well as
// their names.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

using BridgeClosingTest = testing::WindowBridgeTest;

// The first page holds its close open, which keeps the other two waiting long enough to inspect
// the queue.
TEST_F(BridgeClosingTest, TheCloseQueueHoldsEachPageOnceAndDropsPagesThatWentMeanwhile)
{
    const auto first = livePage(3);
    const auto second = livePage(4);
    const auto third = livePage(5);
    ASSERT_TRUE(first && second && third);
    holdClose(embedded(first));

    bridge().closePage(first->pageID);
    queue.runUntilIdle(); // its preview and scroll position are saved first
    EXPECT_EQ(bridge().closingPage(), first->pageID);
    EXPECT_EQ(embedded(first).closes, 1);
    // Nine requests in three rounds must leave two entries, in the order in which they were first
    // asked for. The page already closing is neither queued behind itself nor asked a second time.
    for (int again = 0; again < 3; ++again) {
        bridge().closePage(second->pageID);
        bridge().closePage(third->pageID);
        bridge().closePage(first->pageID); // the page being closed: nothing
    }
    EXPECT_EQ(bridge().closeQueue(), (std::deque<std::uint64_t> {second->pageID, third->pageID}));
    EXPECT_EQ(embedded(first).closes, 1);
    EXPECT_EQ(embedded(second).closes, 0);

    // The second page closes by another road while it waits: it leaves the queue unasked.
    embedded(second).callbacks.closed();
    // The first page is still pending here, so dropping the second must not start the third: it
    // stays queued until the closing slot is free.
    queue.runUntilIdle();
    EXPECT_EQ(bridge().closeQueue(), (std::deque<std::uint64_t> {third->pageID}));
    EXPECT_EQ(bridge().page(second->pageID), nullptr);

    // Once the first has closed, the next queued page closes.
    embedded(first).callbacks.closed();
    queue.runUntilIdle();
    // One run of the queue takes the third page all the way, since it has no held close. The
    // second was never asked, yet it counts as closed: 3 closed with 0 requests to it.
    EXPECT_EQ(embedded(second).closes, 0);
    EXPECT_EQ(embedded(third).closes, 1);
    EXPECT_TRUE(bridge().closeQueue().empty());
    EXPECT_EQ(bridge().closingPage(), 0u);
    EXPECT_EQ(bridge().pageCount(), 0u);
    EXPECT_EQ(bridge().closedCount(), 3u);
}

// What waited for a page that refuses to close: the window's quit or a plenix deletion.
enum class Waiting { quit, deletion };

// Runs one body for both waiters, because a refusal must leave the same state behind either way:
// one false answer, no quit or deletion still marked, and both pages alive.
class BridgeRefusalTest : public BridgeClosingTest, public ::testing::WithParamInterface<Waiting> { };

TEST_P(BridgeRefusalTest, ARefusedCloseCancelsWhatWaitedForIt)
{
    const auto first = livePage(3);
    const auto second = livePage(4);
    ASSERT_TRUE(first && second);
    // Both pages would refuse. That the second is still at zero closes afterwards shows that the
    // first refusal ended the attempt before it got there.
    for (const auto& record : factory.pages)
        refuseClose(*record);

    std::vector<bool> answers;
    if (GetParam() == Waiting::quit)
        bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    else
        bridge().preparePlenixDeletion(plenix, [&](bool done) { answers.push_back(done); });
    settle();

    // Comparing the whole vector rejects three failures at once: no answer, a true one, and a
    // second answer.
    EXPECT_EQ(answers, std::vector<bool> {false});
    EXPECT_FALSE(bridge().quitting());
    EXPECT_EQ(bridge().deletingPlenix(), 0u);
    EXPECT_EQ(bridge().closingPage(), 0u);
    EXPECT_EQ(bridge().pageCount(), 2u);
    // Only the first page was asked; it stays, out of the registry's closing state.
    EXPECT_EQ(embedded(first).closes, 1);
    EXPECT_EQ(embedded(second).closes, 0);
    for (const auto& page : {first, second})
        EXPECT_NE(pages_status(bridge().registry(), plenix, page->frameID).state, PageStateClosing);
    ASSERT_FALSE(delegate.events.empty());
    const auto kinds = delegate.kinds();
    // Counted rather than compared as a full list, since the delegate may have recorded other
    // kinds while the pages loaded.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), k(BrowserEventKind::closeRefused)), 1);
    // Both belong to the end of a successful quit, so a cancelled one must not have reached them.
    EXPECT_EQ(pagesClosed, 0);
    EXPECT_EQ(view->shutdowns, 0);

    // Nothing is left waiting: a new quit is taken and the next refusal answers it.
    std::vector<bool> later;
    // The pages still refuse, so false is expected again. Getting an answer is the point: a quit
    // requested while another is running receives none, as the next test shows, so a leftover
    // waiter would leave this vector empty.
    bridge().closeWithCompletion([&](bool done) { later.push_back(done); });
    settle();
    EXPECT_EQ(later, std::vector<bool> {false});
}

// The generator ends the test names with Quit and Deletion in place of index numbers, so a failure
// names its waiter.
INSTANTIATE_TEST_SUITE_P(QuitAndDeletion, BridgeRefusalTest, ::testing::Values(Waiting::quit, Waiting::deletion),
    [](const ::testing::TestParamInfo<Waiting>& info) { return info.param == Waiting::quit ? "Quit" : "Deletion"; });

TEST_F(BridgeClosingTest, AQuitClosesEveryPageThenShutsTheViewDownAndAnswersOnce)
{
    const auto first = livePage(3);
    const auto second = livePage(4);
    ASSERT_TRUE(first && second);
    // Keeps the shutdown unfinished until the test calls shutdownDone(). This opens a gap in which
    // the pages are gone but the quit must not have answered.
    view->holdShutdown = true;

    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    std::vector<bool> second_answers;
    // The completion of this second call is dropped: it is not called now, nor when the first quit
    // succeeds. A caller that may ask twice must not wait for the second answer.
    bridge().closeWithCompletion([&](bool done) { second_answers.push_back(done); }); // already quitting
    EXPECT_TRUE(bridge().quitting());
    settle();

    EXPECT_EQ(bridge().pageCount(), 0u);
    EXPECT_EQ(embedded(first).closes, 1);
    EXPECT_EQ(embedded(second).closes, 1);
    EXPECT_EQ(bridge().closedCount(), 2u);
    // Reported once for the window, not once per page: two pages closed, one report.
    EXPECT_EQ(pagesClosed, 1);
    EXPECT_EQ(sampler->stops, 1);
    ASSERT_EQ(view->shutdowns, 1);
    EXPECT_TRUE(answers.empty()); // the view has not finished yet
    // Finishing the shutdown is the last thing this quit waits for, so the answer follows when the
    // fixture settles.
    view->shutdownDone();
    settle();
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_TRUE(second_answers.empty());
}

// Steps the main queue and the writer separately, to pin down the point between them at which the
// answer may come.
TEST_F(BridgeClosingTest, AQuitWithoutPagesWritesBothFilesBeforeItAnswers)
{
    TempFolder folder;
    // Names the folder that receives the summary and the timeline.
    environment.values["PLENIX_TELEMETRY_DIR"] = folder.path().string();
    // Two entries with different phases and reasons, 0 and 2, so the file read back below shows
    // both their order and their values.
    bridge().tracePage("request", plenix, 3, 0);
    bridge().tracePage("admission", plenix, 3, 2);

    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    // Runs the main queue alone. The quit gets as far as handing its files to the writer and stops
    // there, with one write pending and nothing on disk.
    queue.runUntilIdle();
    EXPECT_EQ(pagesClosed, 1);
    EXPECT_EQ(view->shutdowns, 1);
    EXPECT_EQ(bridge().artifactWritesPending(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "lifecycle-summary.json"));
    EXPECT_TRUE(answers.empty()); // the view is down but the files are not written

    // One task writes both files, which is why the pending count above was 1 and not 2.
    ASSERT_EQ(writer.runUntilIdle(), 1u);
    EXPECT_TRUE(answers.empty()); // written, but the main queue has not seen it yet
    queue.runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool> {true});

    const auto summary = nlohmann::ordered_json::parse(testing::readAll(folder.path() / "lifecycle-summary.json"));
    // Pins the layout of the summary. Adding, removing or moving a field fails here, so such a
    // change has to be made in this list too.
    EXPECT_EQ(keysOf(summary),
        (std::vector<std::string> {"timeline_drops", "peak_automatic_starts", "coalesced_progress_updates",
            "peak_residents", "queued_load_peak", "remaining_queued_loads", "complete_memory_samples",
            "incomplete_memory_samples", "last_memory_sample_complete", "live_surface_ceiling", "created", "closed",
            "remaining_residents", "activation_requests", "lifecycle_failures", "peak_sampled_footprint",
            "footprint_method", "production_activity_policy", "physical_memory_bytes", "last_footprint_bytes",
            "pressure_level", "os_pressure", "sample_age_ms", "background_idle_ms", "policy_close_requests",
            "grace_ms"}));
    EXPECT_EQ(summary["live_surface_ceiling"], 8);
    // Zero because no page was ever loaded in this test; the two traced entries add to the
    // timeline without counting as pages.
    EXPECT_EQ(summary["closed"], 0);
    EXPECT_EQ(summary["pressure_level"], 3); // never observed: unknown
    EXPECT_EQ(summary["os_pressure"], false);
    EXPECT_EQ(summary["footprint_method"],
        "sum of host and descendant physical footprints; shared pages may be counted more than once");

    const auto timeline = nlohmann::ordered_json::parse(testing::readAll(folder.path() / "page-timeline.json"));
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(timeline[0]["phase"], "request");
    EXPECT_EQ(timeline[1]["phase"], "admission");
    EXPECT_EQ(timeline[1]["reason"], 2);
    // The same check for a timeline entry: names and order both count.
    EXPECT_EQ(keysOf(timeline[0]),
        (std::vector<std::string> {"uptime_ms", "phase", "reason", "plenix", "frame", "page", "document", "state",
            "protections", "resident", "queued", "automatic", "pressure", "pressure_age_ms", "selected",
            "keyboard_page", "mounted", "document_ready", "painted"}));
    // Only the two files, written whole: no temporary names are left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2u);
}

// The target lies two levels below a folder that exists. The failed write must not turn the answer
// into false or leave the quit hanging, and the missing levels must not be created on the way.
TEST_F(BridgeClosingTest, AQuitIntoAFolderThatCannotBeWrittenStillCompletes)
{
    TempFolder folder;
    environment.values["PLENIX_TELEMETRY_DIR"] = (folder.path() / "missing" / "deeper").string();
    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    settle();
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

TEST_F(BridgeClosingTest, TheWrittenTimelineKeepsTheNewest2048InTheOrderRecorded)
{
    TempFolder folder;
    environment.values["PLENIX_TELEMETRY_DIR"] = folder.path().string();
    // Numbers the entries 0 to 2499 through their reason, so each one can be recognised after the
    // oldest have been pushed out. 2500 recorded less 2048 kept makes 452 drops.
    for (std::uint32_t reason = 0; reason < 2500; ++reason)
        bridge().tracePage("admission", plenix, 3, reason);
    ASSERT_NE(bridge().pageTimeline(), nullptr);
    EXPECT_EQ(bridge().pageTimeline()->size(), 2048u);
    EXPECT_EQ(bridge().pageTimeline()->drops(), 452u);

    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    settle();
    ASSERT_EQ(answers, std::vector<bool> {true});
    const auto timeline = nlohmann::ordered_json::parse(testing::readAll(folder.path() / "page-timeline.json"));
    ASSERT_EQ(timeline.size(), 2048u);
    // The oldest entry kept is number 452, so index 0 holds 452 and index 2047 holds 2499. A
    // buffer written from its storage start instead of its oldest entry would break this sequence.
    for (std::size_t index = 0; index < timeline.size(); ++index)
        ASSERT_EQ(timeline[index]["reason"], 452 + index) << index;
    const auto summary = nlohmann::ordered_json::parse(testing::readAll(folder.path() / "lifecycle-summary.json"));
    EXPECT_EQ(summary["timeline_drops"], 452);
}

// Covers a quit that can make no progress: it must end by the clock, with false, instead of
// staying open for good.
TEST_F(BridgeClosingTest, AQuitWhoseReleasesStayRefusedGivesUpAfterItsBound)
{
    // A page the registry does not know: every release of it is refused and nothing closes.
    auto stray = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    // The page does not come through livePage(), so its ids and session are filled in by hand
    // before it goes into the bridge's table.
    stray->pageID = 900;
    stray->plenixID = plenix;
    stray->frameID = 7;
    stray->setSession(&bridge());
    BrowserBridgeTestAccess::registerPage(bridge(), stray);

    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    settle();
    EXPECT_TRUE(bridge().quitting());
    // Stops one millisecond short of the bound, where silence is still correct. The next
    // millisecond reaches it exactly, so the bound itself already counts as expired.
    clock.advance(BrowserBridge::quitStallBound - 1ms);
    settle();
    EXPECT_TRUE(answers.empty());
    clock.advance(1ms);
    settle();
    EXPECT_EQ(answers, std::vector<bool> {false});
    // Giving up takes back the quitting state and leaves the view running. Without that, the later
    // request below would be taken for a repeat and ignored.
    EXPECT_FALSE(bridge().quitting());
    EXPECT_EQ(view->shutdowns, 0);
    EXPECT_EQ(pagesClosed, 0);

    // The window stays usable: a later quit starts again.
    std::vector<bool> again;
    bridge().closeWithCompletion([&](bool done) { again.push_back(done); });
    EXPECT_TRUE(bridge().quitting());
}

// The close goes straight into the registry, past the bridge, so its effects are still queued when
// the quit begins.
TEST_F(BridgeClosingTest, AQuitRunsAReleaseTheRegistryAlreadyQueuedInsteadOfWaiting)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    // The registry has accepted a close whose effects nobody ran yet: it refuses another release.
    ASSERT_EQ(pages_event(bridge().registry(), PageEventClose, page->pageID, 0, true, bridge().lifecycleNow()),
        PageStatusDone);

    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    settle();
    // The clock is not advanced in this test, so the true answer cannot come from a time bound.
    // The single close request shows that the queued release was used and not doubled.
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_EQ(embedded(page).closes, 1);
    EXPECT_EQ(bridge().pageCount(), 0u);
}

// Takes three pages through the ways a close can be held up: a preview that arrives, a preview
// that never does, and a scroll position still being read.
TEST_F(BridgeClosingTest, ACloseWaitsForThePreviewAndScrollButNotForAPreviewTheViewDropped)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    // Makes the view store its preview completions in previewFinishes, so the test decides when
    // each is called.
    view->holdPreviewFinishes = true;

    // The view answers: the page is asked to close on the next turn.
    bridge().closePage(page->pageID);
    // The preview is requested within closePage() itself; the queue has not run yet.
    ASSERT_EQ(view->previewFinishes.size(), 1u);
    EXPECT_EQ(view->previewFinishes[0].first, page->pageID);
    queue.runUntilIdle();
    EXPECT_EQ(embedded(page).closes, 0);
    view->previewFinishes[0].second();
    queue.runUntilIdle();
    EXPECT_EQ(bridge().pageCount(), 0u);
    EXPECT_EQ(embedded(page).closes, 1);

    // The view drops the wait (a later finish replaced it): the close goes on after the bound,
    // once, even when the dropped completion turns up late.
    const auto next = livePage(4);
    ASSERT_NE(next, nullptr);
    // Without the hold the page would go at once. Kept pending, it can show whether the late
    // completion asks it to close a second time.
    holdClose(embedded(next));
    bridge().closePage(next->pageID);
    // One millisecond below the bound the page must still be waiting; the next one releases it.
    clock.advance(BrowserBridge::previewWaitBound - 1ms);
    queue.runUntilIdle();
    EXPECT_EQ(embedded(next).closes, 0);
    clock.advance(1ms);
    queue.runUntilIdle();
    EXPECT_EQ(embedded(next).closes, 1);
    // The wait has already ended through the bound, so this completion must change nothing: still
    // one close, and the same page still closing.
    view->previewFinishes.back().second();
    queue.runUntilIdle();
    EXPECT_EQ(embedded(next).closes, 1);
    EXPECT_EQ(bridge().closingPage(), next->pageID);
    // Pages close one at a time, so this one has to go before the scrolled page can take its turn.
    embedded(next).callbacks.closed();
    queue.runUntilIdle();

    // The preview is in but the scroll position is still being read: the close waits for it,
    // and the position read is the one kept for the frame.
    const auto scrolled = livePage(5);
    ASSERT_NE(scrolled, nullptr);
    embedded(scrolled).address = "https://a.test/";
    // With no ready answer the fake collects the read in scrollReads and leaves the close waiting
    // on it.
    embedded(scrolled).scrollAnswer.reset();
    // Previews finish by themselves again, which leaves the scroll read as the one thing holding
    // this close.
    view->holdPreviewFinishes = false;
    bridge().closePage(scrolled->pageID);
    queue.runUntilIdle();
    ASSERT_EQ(embedded(scrolled).scrollReads.size(), 1u);
    EXPECT_EQ(embedded(scrolled).closes, 0);
    embedded(scrolled).scrollReads[0](QPointF(0, 640), true);
    queue.runUntilIdle();
    EXPECT_EQ(embedded(scrolled).closes, 1);
    // Stored by plenix and frame rather than by page id, so the position remains available after
    // the page has gone.
    EXPECT_EQ(bridge().scrollPositions().at(frameKey(plenix, 5)), QPointF(0, 640));
}

TEST_F(BridgeClosingTest, AQuittingWindowClosesWithoutWaitingForPreviews)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    // A quit that asked for previews would get stuck on this. The empty list below shows that none
    // was requested, so the answer did not depend on one.
    view->holdPreviewFinishes = true;
    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    settle();
    EXPECT_TRUE(view->previewFinishes.empty());
    EXPECT_EQ(answers, std::vector<bool> {true});
}

// Walks through three outcomes when a child closes. With another child alive the protection stays
// whatever openedByPage says. With none left, openedByPage decides: true keeps the protection,
// false clears it.
TEST_F(BridgeClosingTest, AnOpenerKeepsItsChildProtectionWhileAnotherChildLives)
{
    // The mask for protection number 9, the same number given to pages_protect() below: 1 shifted
    // by 9 is 512.
    constexpr std::uint32_t childBit = 1u << 9;
    const auto opener = livePage(3);
    const auto first = livePage(4);
    const auto second = livePage(5);
    ASSERT_TRUE(opener && first && second);
    // The pages were loaded independently, so the links to the opener and its protection are set
    // by hand.
    first->openerPage = opener->pageID;
    second->openerPage = opener->pageID;
    pages_protect(bridge().registry(), opener->pageID, 9, true);
    const auto openerProtected = [&] {
        return (pages_status(bridge().registry(), plenix, 3).protections & childBit) != 0;
    };

    // Another child still lives: the protection stays even for an opener not opened by a page.
    opener->openedByPage = false;
    embedded(first).callbacks.closed();
    queue.runUntilIdle();
    EXPECT_TRUE(openerProtected());

    // The last child goes: the opener's own value decides.
    opener->openedByPage = true;
    embedded(second).callbacks.closed();
    queue.runUntilIdle();
    EXPECT_TRUE(openerProtected());

    // The opener's protection is worked out again when a child closes. A third child is needed to
    // trigger that once more, now with openedByPage false.
    const auto third = livePage(6);
    ASSERT_NE(third, nullptr);
    third->openerPage = opener->pageID;
    opener->openedByPage = false;
    embedded(third).callbacks.closed();
    queue.runUntilIdle();
    EXPECT_FALSE(openerProtected());
}

TEST_F(BridgeClosingTest, APolicyCloseUnderPressureKeepsTheFrameFromReloadingDuringTheVisit)
{
    struct Case {
        const char* name;
        PagePressureLevel pressure;
        bool automatic;
        bool sameVisit;
        bool suppressed;
    };
    // Suppression needs three things together: an automatic close, pressure above normal and the
    // current visit. The first row has them all and each later row lacks one. The earlier visit is
    // tried at critical pressure, to show that a stronger level does not make up for it.
    const std::vector<Case> cases {
        {"policy close under pressure", PagePressureLevel::warning, true, true, true},
        {"policy close at normal pressure", PagePressureLevel::normal, true, true, false},
        {"policy close of an earlier visit", PagePressureLevel::critical, true, false, false},
        {"the user's close", PagePressureLevel::warning, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame 3 is loaded afresh in each round. This relies on the previous round having closed
        // its page and cleared the suppression.
        const auto page = livePage(3);
        ASSERT_NE(page, nullptr);
        observe(c.pressure);
        page->automaticClose = c.automatic;
        // Takes one off the current visit number to make the close belong to an earlier visit.
        page->automaticCloseVisit = bridge().plenixVisit() - (c.sameVisit ? 0 : 1);
        embedded(page).callbacks.closed();
        queue.runUntilIdle();
        ASSERT_EQ(bridge().boundPage(plenix, 3), nullptr);
        EXPECT_EQ(bridge().policySuppressed().contains(frameKey(plenix, 3)), c.suppressed);
        // Back to normal pressure: nothing stays suppressed.
        observe(PagePressureLevel::normal);
        EXPECT_TRUE(bridge().policySuppressed().empty());
    }
}

TEST_F(BridgeClosingTest, OnlyAnIdleUnprotectedPageWithoutTheKeyboardClosesByItself)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    embedded(page).activity.activityKnown = true;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool allowed;
    };
    // The first case is the allowed baseline; each of the others spoils one condition of it.
    const std::vector<Case> cases {
        {"idle", [] {}, true},
        {"edited", [&] { embedded(page).activity.edited = true; }, false},
        {"activity not known", [&] { embedded(page).activity.activityKnown = false; }, false},
        {"keyboard", [&] { view->keyboardPage = page->pageID; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets both the activity and the keyboard before arranging a case. Otherwise the edited
        // flag of one case would still be set in the next and hide what that case tests.
        embedded(page).activity = {.activityKnown = true};
        view->keyboardPage = 0;
        c.arrange();
        EXPECT_EQ(bridge().canAutomaticallyClose(*page), c.allowed);
    }
    // A page object the table does not hold under its id.
    auto stranger = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    stranger->pageID = page->pageID;
    stranger->plenixID = plenix;
    stranger->frameID = 3;
    EXPECT_FALSE(bridge().canAutomaticallyClose(*stranger));
}

// Without a registry the quit has to reach the page directly. It is tried on the same bridge
// twice, first empty and then with one page.
TEST_F(BridgeClosingTest, AWindowWithoutRegistryQuitsThroughItsOnePage)
{
    environment.values.erase("PLENIX_MANUAL_FRAMES");
    environment.values["PLENIX_LIFECYCLE"] = "0";
    ASSERT_EQ(bridge().registry(), nullptr);
    std::vector<bool> answers;
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    // The queue has not run, so with nothing to close the answer comes within the call itself.
    EXPECT_EQ(answers, std::vector<bool> {true}); // nothing to close

    auto single = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    single->pageID = 1;
    single->setSession(&bridge());
    BrowserBridgeTestAccess::registerPage(bridge(), single);
    bridge().closeWithCompletion([&](bool done) { answers.push_back(done); });
    queue.runUntilIdle();
    // Holds the answers of both quits. The first one completed without blocking the second.
    EXPECT_EQ(answers, (std::vector<bool> {true, true}));
    EXPECT_TRUE(single->closed());
}

// A writer whose tasks the test runs in any order it likes.
class PickingExecutor final : public platform::Executor {
public:
    // Only stores the task, so a write stays pending until the test picks it.
    void post(platform::Task task) override { tasks.push_back(std::move(task)); }
    bool isCurrent() const override { return false; }
    // Empties the slot before running the task but does not erase it, so the indexes of the other
    // tasks stay valid. Each index is meant to be run once; at() throws on one that was never
    // posted.
    void run(std::size_t index) { std::exchange(tasks.at(index), nullptr)(); }

    std::vector<platform::Task> tasks;
};

TEST_F(BridgeClosingTest, AQuitAlsoWaitsForAMemorySampleBeingWritten)
{
    TempFolder folder;
    environment.values["PLENIX_TELEMETRY_DIR"] = folder.path().string();
    // Declared before the window because the services keep a pointer to it: locals are destroyed
    // in reverse order, so the executor outlives the bridge.
    PickingExecutor picking;
    auto services = BrowserBridgeServices {};
    // Clock, queue and timers are the fixture's own, so running the fixture's queue also drives
    // this second window.
    services.clock = &clock;
    services.mainQueue = &queue;
    services.timers = &timers;
    services.artifactQueue = &picking;
    services.settings = BridgeSettings::read(environment.lookup());
    // The init capture copies the fixture's record into the lambda; a member cannot be captured by
    // its plain name.
    services.makeHostView = [record = view](QRectF, bool) { return std::make_unique<FakeHostView>(record, plenix); };
    auto made = BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
    ASSERT_TRUE(made.has_value());
    BrowserBridge& window = **made;

    window.recordMemoryDiagnostics();
    std::vector<bool> answers;
    window.closeWithCompletion([&](bool done) { answers.push_back(done); });
    queue.runUntilIdle();
    // The position in the list is the order of posting: index 0 is the memory sample, index 1 the
    // quit's files. The calls to run() below depend on this.
    ASSERT_EQ(picking.tasks.size(), 2u); // the sample, then the quit's two files
    EXPECT_EQ(window.artifactWritesPending(), 2u);

    // The files are written first: the sample still being written holds the answer back.
    picking.run(1);
    queue.runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "lifecycle-summary.json"));
    EXPECT_TRUE(answers.empty());
    // With the last pending write done, the next run of the main queue delivers the answer.
    picking.run(0);
    queue.runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "memory-sample.json"));
    EXPECT_FALSE(window.memoryDiagnosticPending());
}

TEST_F(BridgeClosingTest, AWindowOnAnotherBudgetReleasesItsTargetFirstAndLeavesTheSamplerRunning)
{
    auto joinedView = std::make_shared<FakeHostView::Record>();
    // Static, so the lambda below can pass it on by reference without capturing it.
    static constexpr std::uint64_t joinedPlenix = 12;
    BrowserBridgeServices services;
    services.clock = &clock;
    services.mainQueue = &queue;
    services.timers = &timers;
    services.artifactQueue = &writer;
    services.settings = BridgeSettings::read(environment.lookup());
    services.makeHostView = [joinedView](QRectF, bool) {
        return std::make_unique<FakeHostView>(joinedView, joinedPlenix);
    };
    // The third argument is the fixture's window, whose page budget this one joins instead of
    // owning one. Quitting here must therefore leave the shared parts alone.
    auto made = BrowserBridge::create("about:blank", nullptr, &bridge(), false, std::move(services));
    ASSERT_TRUE(made.has_value());
    BrowserBridge& joined = **made;
    joined.setDelegate(&delegate);
    joined.setEmbeddedPages(&factory);
    ASSERT_FALSE(joined.ownsPageBudget());

    joinedView->ownsInputFocus = true;
    std::vector<std::shared_ptr<BrowserPage>> pages;
    // Loads each page by hand: select the frame, mark its activation as pending, have the registry
    // accept the load, then let effects() and the queue carry it out. Frame 4 comes last and so
    // becomes the target.
    for (const std::uint64_t frame : {3, 4}) {
        joined.selectPlenix(joinedPlenix, frame);
        BrowserBridgeTestAccess::setPendingActivation(joined, frameKey(joinedPlenix, frame));
        ASSERT_EQ(pages_load(joined.registry(), joinedPlenix, frame, joined.lifecycleNow()), PageStatusDone);
        joined.effects();
        queue.runUntilIdle();
        pages.push_back(joined.boundPage(joinedPlenix, frame));
        ASSERT_NE(pages.back(), nullptr);
    }
    ASSERT_EQ(joined.target(), pages[1]);

    std::vector<bool> answers;
    joined.closeWithCompletion([&](bool done) { answers.push_back(done); });
    // Checked before settle(): the target is asked to close within the call itself, while the
    // other page waits its turn.
    EXPECT_EQ(embedded(pages[1]).closes, 1); // the target, though the table holds the other first
    EXPECT_EQ(embedded(pages[0]).closes, 0);
    settle();
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_EQ(joined.pageCount(), 0u);
    EXPECT_EQ(joinedView->shutdowns, 1);
    EXPECT_EQ(sampler->stops, 0); // the budget's sampler serves the owner still
    EXPECT_EQ(view->shutdowns, 0);
}

} // namespace
} // namespace plenix::native
