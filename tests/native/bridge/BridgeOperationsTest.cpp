/*
 * Drives the bridge's frame and plenix operations against a fake host view, fake embedded pages
 * and a recording delegate, then compares what was sent, called and stored. A typical test sets
 * the view's answers, puts the bridge into a state (often through BrowserBridgeTestAccess), clears
 * the recorded events and makes one call. Deferred work runs when the test calls
 * queue.runUntilIdle(), so a check placed before that call proves something happened
 * synchronously. The view, delegate, factory and clock are shared by the steps of a test, so loops
 * over cases must reset what an earlier case left behind.
 */
#include "native/bridge/WindowBridgeTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::FakeHostView;

// Default plenix of the calls below. It may share its name with the enclosing namespace because a
// lookup before :: passes over variables.
constexpr std::uint64_t plenix = testing::windowPlenix;

// The delegate lists event kinds as plain 64-bit integers, so the enumerators are cast once here
// to compare with them.
std::int64_t k(BrowserEventKind kind)
{
    return static_cast<std::int64_t>(kind);
}

// The shared window, with the frame names the operations keep.
class BridgeOperationsTest : public testing::WindowBridgeTest {
protected:
    // Looks under the combined key of plenix and frame. A missing entry gives nullopt, which keeps
    // "no name stored" distinct from a stored empty string.
    std::optional<std::string> name(std::uint64_t frame, std::uint64_t onPlenix = plenix)
    {
        const auto found = bridge().frameNames().find(frameKey(onPlenix, frame));
        if (found == bridge().frameNames().end())
            return std::nullopt;
        return found->second;
    }
};

// Trimming, the length limit and clearing share one table because they share one outcome: a single
// caption event, whatever became of the name.
TEST_F(BridgeOperationsTest, RenameTrimsLimitsAndClears)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // one code point, two UTF-16 units
    struct Case {
        std::string given;
        std::optional<std::string> stored;
    };
    // The limit counts UTF-16 units. 254 letters plus the emoji make 254 + 2 = 256 units and fit,
    // though they take 258 bytes; 255 letters plus the emoji make 257 units and do not, though
    // they are 256 code points.
    const std::vector<Case> cases {
        {"  Research \n", "Research"},
        {std::string(300, 'a'), std::string(256, 'a')},
        // The pair would straddle the limit: it goes whole and 255 units stay.
        {std::string(255, 'b') + emoji + "tail", std::string(255, 'b')},
        {std::string(254, 'c') + emoji + "tail", std::string(254, 'c') + emoji},
        {" \t\n ", std::nullopt},
    };
    for (const Case& c : cases) {
        // A name is stored first so that the whitespace case proves an existing name is erased,
        // not merely that none was added.
        bridge().renameFrame(3, plenix, "previous");
        // Storing the first name publishes an event of its own, which would otherwise be counted
        // below.
        delegate.events.clear();
        bridge().renameFrame(3, plenix, c.given);
        EXPECT_EQ(name(3), c.stored) << c.given;
        // Stops the test on a mismatch, since the lines below index the first event.
        ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::captionPublished)});
        EXPECT_EQ(delegate.events[0].plenixID, plenix);
        EXPECT_EQ(delegate.events[0].frameID, 3u);
        EXPECT_EQ(delegate.events[0].pageID, 0u);
        // The event carries no text: it says that the caption of this frame changed, and the name
        // itself is read from the bridge.
        EXPECT_TRUE(delegate.events[0].value.empty());
    }

    // A frame the view does not know, and a frame under removal, keep everything.
    delegate.events.clear();
    bridge().renameFrame(9, plenix, "Ghost");
    EXPECT_EQ(name(9), std::nullopt);
    // Stored before the frame is marked, so the refused rename below has a value it could wrongly
    // overwrite.
    bridge().renameFrame(4, plenix, "Before");
    delegate.events.clear();
    BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 4));
    bridge().renameFrame(4, plenix, "After");
    EXPECT_EQ(name(4), "Before");
    EXPECT_TRUE(delegate.events.empty());
}

// Both ways to resize publish the caption when the view accepts and a notice when it refuses, but
// with different refusal texts.
TEST_F(BridgeOperationsTest, ResizeReportsSuccessOrTheRefusalText)
{
    bridge().resizeFrame(3, plenix, 640, 480);
    // The view now refuses sizes, which drives both refusals until the answer is switched back.
    view->resizeAnswer = false;
    bridge().resizeFrame(3, plenix, 0, 480);
    // A drag returns the outcome as well as reporting it; the outcome of resizeFrame shows here
    // through the events alone.
    EXPECT_FALSE(bridge().resizeDrag(1, 3, 10, 10));
    view->resizeAnswer = true;
    EXPECT_TRUE(bridge().resizeDrag(2, 3, 20, 20));
    // In call order: accepted resize, refused resize, refused drag, accepted drag.
    ASSERT_EQ(delegate.kinds(),
        (std::vector<std::int64_t> {k(BrowserEventKind::captionPublished), k(BrowserEventKind::notice),
            k(BrowserEventKind::notice), k(BrowserEventKind::captionPublished)}));
    // The direct resize names the permitted range, while the drag below gets the shorter text.
    EXPECT_EQ(delegate.events[1].value,
        "Size unavailable. Use positive dimensions up to 4096 physical pixels per axis. The previous size is "
        "unchanged.");
    EXPECT_EQ(delegate.events[2].value, "Size unavailable \u2014 the previous valid size is unchanged.");
    // Refusals carry the plenix and frame too, so a notice can be tied to the frame it concerns.
    for (const BrowserEvent& event : delegate.events) {
        EXPECT_EQ(event.plenixID, plenix);
        EXPECT_EQ(event.frameID, 3u);
    }

    delegate.events.clear();
    // The view would still accept a size at this point, so the silence that follows comes from the
    // removal mark.
    BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 3));
    bridge().resizeFrame(3, plenix, 640, 480);
    EXPECT_FALSE(bridge().resizeDrag(2, 3, 20, 20));
    EXPECT_TRUE(delegate.events.empty());
}

// With no page to close there is nothing to wait for, so the whole removal is checked without
// running the queue.
TEST_F(BridgeOperationsTest, AFrameWithoutPageIsRemovedAtOnce)
{
    // Name, address and pending activation are filled in first, so the checks below show that each
    // one is cleaned up with the frame.
    bridge().renameFrame(4, plenix, "Notes");
    BrowserBridgeTestAccess::setAddress(bridge(), frameKey(plenix, 4), "https://example.test/");
    BrowserBridgeTestAccess::setPendingActivation(bridge(), frameKey(plenix, 4));
    delegate.events.clear();

    bridge().removeFrame(4, plenix);
    // The view records pairs as plenix then frame, the reverse of the argument order of
    // removeFrame.
    EXPECT_EQ(view->removedFrames, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{plenix, 4}}));
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::frameRemoved)});
    EXPECT_EQ(delegate.events[0].frameID, 4u);
    EXPECT_EQ(name(4), std::nullopt);
    EXPECT_FALSE(bridge().addresses().contains(frameKey(plenix, 4)));
    EXPECT_TRUE(bridge().pendingActivation().empty());
    // The removal mark must go as well; while it stands, operations such as renaming are refused
    // for this frame.
    EXPECT_TRUE(bridge().removals().empty());
}

// A frame with a live page goes in two stages: the page is closed first, and the frame leaves the
// view once the page is disposed of.
TEST_F(BridgeOperationsTest, RemovingTwiceReleasesThePageOnceAndRemovesTheFrameOnDisposal)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    bridge().renameFrame(3, plenix, "Reading");
    delegate.events.clear();

    bridge().removeFrame(3, plenix);
    // Arrives before the queue has run, while the first removal is still under way, and must not
    // start a second close.
    bridge().removeFrame(3, plenix);
    queue.runUntilIdle();

    ASSERT_EQ(factory.pages.size(), 1u);
    EXPECT_EQ(factory.pages[0]->closes, 1);
    EXPECT_EQ(view->removedFrames, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{plenix, 3}}));
    const auto kinds = delegate.kinds();
    // Counts this one kind and ignores the others, because closing a page may publish further
    // events.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), k(BrowserEventKind::frameRemoved)), 1);
    EXPECT_EQ(bridge().boundPage(plenix, 3), nullptr);
    EXPECT_TRUE(bridge().removals().empty());
    EXPECT_EQ(name(3), std::nullopt);
}

TEST_F(BridgeOperationsTest, OperationsAreRefusedWhileQuitting)
{
    // The view is willing to create frame 5, so the 0 returned below is the bridge's own refusal.
    view->createAnswer = 5;
    BrowserBridgeTestAccess::setQuitting(bridge());
    bridge().removeFrame(4, plenix);
    EXPECT_EQ(bridge().createFrame(0, 0, false), 0u);
    // Starts empty to tell "not answered" from "answered no". The caller must get its answer at
    // once, even when the deletion is refused.
    std::optional<bool> answer;
    bridge().preparePlenixDeletion(plenix, [&](bool done) { answer = done; });
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(view->removedFrames.empty());
    EXPECT_TRUE(delegate.events.empty());
}

// Zero from the view means that no frame was created. The bridge passes the zero on and explains
// it with a notice, except while an overlay takes the input.
TEST_F(BridgeOperationsTest, CreatingAFrameSelectsItOrReportsTheFailureUnlessAnOverlayShows)
{
    view->createAnswer = 5;
    EXPECT_EQ(bridge().createFrame(0, 8, false), 5u);
    // Selection follows creation: the new frame becomes the target without a separate call.
    EXPECT_EQ(bridge().targetFrame(), 5u);
    EXPECT_EQ(bridge().targetPlenix(), plenix);

    view->createAnswer = 0;
    delegate.events.clear();
    EXPECT_EQ(bridge().createFrame(0, 8, false), 0u);
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::notice)});
    EXPECT_EQ(delegate.events[0].value, "Frame creation failed. Existing frames are unchanged.");

    // The view still answers 0, so this is the same failure as above with the notice held back.
    view->overlayInput = true;
    delegate.events.clear();
    EXPECT_EQ(bridge().createFrame(0, 8, false), 0u);
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(BridgeOperationsTest, APlenixWithoutPagesIsDeletedAtOnce)
{
    // A list rather than a flag, so that an answer given twice would show.
    std::vector<bool> answers;
    bridge().preparePlenixDeletion(plenix, [&](bool done) { answers.push_back(done); });
    // Answered inside the call: no page has to close, and the queue has not run.
    EXPECT_EQ(answers, std::vector<bool> {true});
    // A positive answer does not finish the deletion. The plenix stays marked until
    // endPlenixDeletion is called with its id.
    EXPECT_EQ(bridge().deletingPlenix(), plenix);
    // New frames on it are refused until the app ends the deletion.
    view->createAnswer = 5;
    EXPECT_EQ(bridge().createFrame(0, 0, false), 0u);

    // An end for a different plenix is ignored and must not lift the mark of the running deletion.
    bridge().endPlenixDeletion(plenix + 1);
    EXPECT_EQ(bridge().deletingPlenix(), plenix);
    bridge().endPlenixDeletion(plenix);
    EXPECT_EQ(bridge().deletingPlenix(), 0u);
    EXPECT_EQ(answers, std::vector<bool> {true}); // no second answer
}

// The positive answer is held back until the pages are gone. The queue drives the closing, so
// nothing is answered within the call itself.
TEST_F(BridgeOperationsTest, APlenixDeletionClosesItsPagesOneAtATime)
{
    const auto first = livePage(3);
    const auto second = livePage(4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    std::vector<bool> answers;
    bridge().preparePlenixDeletion(plenix, [&](bool done) { answers.push_back(done); });
    EXPECT_TRUE(answers.empty());

    // A second deletion is refused and leaves the running one alone.
    std::vector<bool> other;
    bridge().preparePlenixDeletion(plenix + 1, [&](bool done) { other.push_back(done); });
    EXPECT_EQ(other, std::vector<bool> {false});
    EXPECT_EQ(bridge().deletingPlenix(), plenix);

    queue.runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool> {true});
    // By the time the answer is in, neither page is left in the bridge, and each was closed
    // exactly once.
    EXPECT_EQ(bridge().pageCount(), 0u);
    ASSERT_EQ(factory.pages.size(), 2u);
    EXPECT_EQ(factory.pages[0]->closes, 1);
    EXPECT_EQ(factory.pages[1]->closes, 1);
}

TEST_F(BridgeOperationsTest, ARefusedReleaseOrCloseEndsTheDeletionWithNo)
{
    // A page the registry does not know: its release is refused.
    auto stray = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    // The ids are set by hand because this page bypasses the registry. The plenix id ties it to
    // the deletion below.
    stray->pageID = 900;
    stray->plenixID = plenix;
    stray->frameID = 7;
    stray->setSession(&bridge());
    BrowserBridgeTestAccess::registerPage(bridge(), stray);

    std::vector<bool> answers;
    bridge().preparePlenixDeletion(plenix, [&](bool done) { answers.push_back(done); });
    // The refusal is known within the call; the queue has not run.
    EXPECT_EQ(answers, std::vector<bool> {false});
    EXPECT_EQ(bridge().deletingPlenix(), plenix); // stays until the app ends it
    bridge().endPlenixDeletion(plenix);
    // Ending a deletion that was already answered must not call the callback again.
    EXPECT_EQ(answers, std::vector<bool> {false});
}

// Here the release is accepted but the page itself cancels the close, so the "no" arrives later,
// through the queue.
TEST_F(BridgeOperationsTest, APageThatRefusesToCloseEndsTheDeletion)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(factory.pages.size(), 1u);
    // Replaces the fake's close with a cancellation, as when a page declines to go away.
    factory.pages[0]->onClose = [](testing::FakeEmbeddedPage::Record& record) { record.callbacks.cancelled(); };

    std::vector<bool> answers;
    bridge().preparePlenixDeletion(plenix, [&](bool done) { answers.push_back(done); });
    queue.runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool> {false});
    // Unlike a refused release, a cancelled close ends the deletion by itself: the mark is gone
    // without endPlenixDeletion, and the page stays bound to its frame.
    EXPECT_EQ(bridge().deletingPlenix(), 0u);
    EXPECT_NE(bridge().boundPage(plenix, 3), nullptr);
}

TEST_F(BridgeOperationsTest, APlenixWithALivePageKeepsItsScene)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    view->discardAnswer = true;
    view->discarded.clear();
    // The view would let the scene go; the page still belongs to it.
    EXPECT_FALSE(bridge().discardPlenix(testing::windowPlenix));
    // The bridge refuses before asking the view, which therefore records no discard.
    EXPECT_TRUE(view->discarded.empty());
    EXPECT_NE(bridge().boundPage(testing::windowPlenix, 3), nullptr);
}

// Plenix ids 1 and 12 begin with the same digit. Frame keys are text, so clearing by a bare "1"
// prefix would also take the entries of 12.
TEST_F(BridgeOperationsTest, DiscardingAPlenixClearsOnlyItsOwnKeys)
{
    bridge().renameFrame(3, 1, "One");
    bridge().renameFrame(3, 12, "Twelve");
    BrowserBridgeTestAccess::keepFrame(bridge(), frameKey(1, 4));
    BrowserBridgeTestAccess::keepFrame(bridge(), frameKey(12, 4));

    // The view is asked first; when it declines, the bridge must keep its own entries for the
    // plenix.
    view->discardAnswer = false;
    EXPECT_FALSE(bridge().discardPlenix(1));
    EXPECT_EQ(name(3, 1), "One");

    view->discardAnswer = true;
    EXPECT_TRUE(bridge().discardPlenix(1));
    EXPECT_EQ(name(3, 1), std::nullopt);
    EXPECT_EQ(name(3, 12), "Twelve");
    EXPECT_FALSE(bridge().keptFrames().contains(frameKey(1, 4)));
    EXPECT_TRUE(bridge().keptFrames().contains(frameKey(12, 4)));
    // The view was asked both times, and its list holds the declined request as well as the
    // accepted one.
    EXPECT_EQ(view->discarded, (std::vector<std::uint64_t> {1, 1}));
}

// A visit is counted when the plenix really changes. Switching to the current one still reaches
// the view but keeps the count and the policy suppression.
TEST_F(BridgeOperationsTest, SwitchingPlenixCountsAVisitAndEndsFocusPresentation)
{
    BrowserBridgeTestAccess::suppressForPolicy(bridge(), frameKey(plenix, 3));
    const std::uint64_t visit = bridge().plenixVisit();
    bridge().switchPlenix(plenix);
    EXPECT_EQ(bridge().plenixVisit(), visit);
    EXPECT_FALSE(bridge().policySuppressed().empty());

    view->focusFrame = 3;
    bridge().switchPlenix(20);
    EXPECT_EQ(bridge().plenixVisit(), visit + 1);
    // Presenting frame 0 is how the bridge tells the view to leave focus mode.
    EXPECT_EQ(view->presentedFocusFrames, std::vector<std::uint64_t> {0}); // focus mode left
    EXPECT_TRUE(bridge().policySuppressed().empty());
    EXPECT_EQ(view->switches, (std::vector<std::uint64_t> {plenix, 20}));
}

// A live page of the frame that the registry paused after another frame took over.
TEST_F(BridgeOperationsTest, ACommandForAPausedPageWaitsForResumption)
{
    environment.values["PLENIX_TEST_MODE"] = "1";
    environment.values["PLENIX_LIFECYCLE_PREFLIGHT"] = "1";
    // The first pass leaves the document alone and expects the reload to run after resumption. The
    // second changes the document meanwhile and expects the command to be cancelled with a notice.
    for (const bool navigated : {false, true}) {
        SCOPED_TRACE(navigated);
        // Each pass uses its own pair of frames, 3 and 4 or 5 and 6, so the pages of the first do
        // not disturb the second.
        const std::uint64_t frame = navigated ? 5 : 3;
        view->frameSizes[frame] = QSizeF(800, 600);
        const auto paused = livePage(frame);
        livePage(frame + 1);
        // The page to be paused was created just before the one that took over, so it is the last
        // but one in the factory.
        testing::FakeEmbeddedPage::Record& embedded = *factory.pages.at(factory.pages.size() - 2);
        embedded.activity.activityKnown = true;
        // Pausing may take several rounds of lifecycle service and queue. The cap of four turns a
        // page that is not paused into a failed check instead of an endless loop.
        for (int pass = 0; pass < 4 && embedded.freezes.empty(); ++pass) {
            bridge().serviceLifecycle();
            queue.runUntilIdle();
        }
        ASSERT_EQ(pages_status(bridge().registry(), plenix, frame).state, PageStatePaused);
        delegate.events.clear();

        // The command carries the document generation as it is now, which lets the bridge notice
        // later that the page has moved on.
        bridge().frameCommand(BrowserBridge::commandReload, plenix, frame, paused->pageID, paused->documentGeneration(),
            false);
        EXPECT_EQ(embedded.reloads, 0);
        // The command is held for the page, neither run nor dropped.
        EXPECT_TRUE(bridge().hasPendingCommand(paused->pageID));
        // Imitates a navigation between the command and the resumption: the held generation no
        // longer matches the page's.
        if (navigated)
            ++paused->client()->documentGeneration;
        for (int pass = 0; pass < 4 && bridge().hasPendingCommand(paused->pageID); ++pass) {
            bridge().effects();
            queue.runUntilIdle();
        }
        EXPECT_FALSE(bridge().hasPendingCommand(paused->pageID));
        EXPECT_EQ(embedded.reloads, navigated ? 0 : 1);
        bool noticed = false;
        // Searches the whole list, since resuming the page may publish other events around the
        // notice.
        for (const BrowserEvent& event : delegate.events)
            noticed = noticed || event.value == "Command canceled because the document changed. Try again.";
        EXPECT_EQ(noticed, navigated);
    }
}

// A command must match both the page id and the document generation. A mismatch is dropped without
// an event, so an outdated click cannot act on a newer document.
TEST_F(BridgeOperationsTest, StaleFrameCommandsAreDroppedSilently)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    testing::FakeEmbeddedPage::Record& embedded = *factory.pages.at(0);
    const std::uint64_t generation = page->documentGeneration();
    ++page->client()->documentGeneration;
    // Right page with an old generation; the next call has the current generation with a wrong
    // page id, so each check is tried on its own.
    bridge().frameCommand(BrowserBridge::commandReload, plenix, 3, page->pageID, generation, false);
    bridge().frameCommand(BrowserBridge::commandReload, plenix, 3, page->pageID + 1, page->documentGeneration(), false);
    EXPECT_EQ(embedded.reloads, 0);
    EXPECT_TRUE(delegate.events.empty());

    // Preserving focus, a live page obeys at once.
    bridge().frameCommand(BrowserBridge::commandReload, plenix, 3, page->pageID, page->documentGeneration(), true);
    // The reload has already happened here, with no queue run in between.
    EXPECT_EQ(embedded.reloads, 1);
}

TEST_F(BridgeOperationsTest, FrameCommandsOnAFrameWithoutPage)
{
    // Keep running needs neither page id nor generation.
    bridge().frameCommand(BrowserBridge::commandKeepRunning, plenix, 4, 77, 9, false);
    EXPECT_TRUE(bridge().keptFrames().contains(frameKey(plenix, 4)));
    bridge().frameCommand(BrowserBridge::commandStopKeepingRunning, plenix, 4, 77, 9, false);
    EXPECT_FALSE(bridge().keptFrames().contains(frameKey(plenix, 4)));

    // Going back has no meaning without a page and must not request one, whereas a reload on the
    // same frame loads it.
    bridge().frameCommand(BrowserBridge::commandBack, plenix, 4, 0, 0, false);
    EXPECT_EQ(factory.requests, 0);
    bridge().frameCommand(BrowserBridge::commandReload, plenix, 4, 0, 0, false);
    queue.runUntilIdle();
    EXPECT_NE(bridge().boundPage(plenix, 4), nullptr); // the frame was loaded

    // A cancel of a frame without page tells the app it stopped.
    delegate.events.clear();
    bridge().frameCommand(BrowserBridge::commandCancelLoad, plenix, 9, 0, 0, false);
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::stopped)});
    EXPECT_EQ(delegate.events[0].frameID, 9u);
    // The cancel also records the frame as suppressed, although there was no load to stop.
    EXPECT_TRUE(bridge().suppressedTargets().contains(frameKey(plenix, 9)));
}

// This cancel names no frame: it acts on the current target, which selectPlenix sets to frame 4.
TEST_F(BridgeOperationsTest, CancelingATargetWithoutPageReportsStopped)
{
    bridge().selectPlenix(plenix, 4);
    delegate.events.clear();
    bridge().cancelLoad();
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::stopped)});
    EXPECT_TRUE(delegate.events[0].value.empty());
    EXPECT_EQ(bridge().lastWaiting(), 0u);
}

// A follow-up waits for the scroll reply or for 250 ms, whichever comes first, and the loser of
// that race must have no effect.
TEST_F(BridgeOperationsTest, AScrollFollowUpRunsOnceWithinTheTimeOut)
{
    factory.scrollAnswer.reset(); // the test answers each read itself
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    testing::FakeEmbeddedPage::Record& embedded = *factory.pages.at(0);
    embedded.address = "https://example.test/a";
    const std::string key = frameKey(plenix, 3);

    // The reply comes first: the position is kept and the follow-up runs once.
    int runs = 0;
    bridge().saveScroll(*page, [&] { ++runs; });
    ASSERT_EQ(embedded.scrollReads.size(), 1u);
    embedded.scrollReads.back()(QPointF(0, 120), true);
    // Goes past the 250 ms limit after the reply, to show that the expired timer does not run the
    // follow-up again.
    clock.advance(300ms);
    queue.runUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(bridge().scrollPositions().at(key), QPointF(0, 120));

    // The time-out comes first: the late reply stores nothing.
    bridge().saveScroll(*page, [&] { ++runs; });
    // 249 ms is just short of the limit and 1 ms more reaches 250, which pins the time-out to the
    // millisecond.
    clock.advance(249ms);
    queue.runUntilIdle();
    EXPECT_EQ(runs, 1);
    clock.advance(1ms);
    queue.runUntilIdle();
    EXPECT_EQ(runs, 2);
    embedded.scrollReads.back()(QPointF(0, 999), true);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(bridge().scrollPositions().at(key), QPointF(0, 120));

    // Without a follow-up the reply is stored whenever it comes.
    bridge().saveScroll(*page);
    // Far beyond 250 ms, yet the reply below still counts: the time-out applies when a follow-up
    // is waiting.
    clock.advance(1s);
    queue.runUntilIdle();
    embedded.scrollReads.back()(QPointF(0, 40), true);
    EXPECT_EQ(bridge().scrollPositions().at(key), QPointF(0, 40));

    // An empty address runs the follow-up at once and asks nothing.
    embedded.address = "";
    const std::size_t reads = embedded.scrollReads.size();
    bridge().saveScroll(*page, [&] { ++runs; });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(embedded.scrollReads.size(), reads);
}

TEST_F(BridgeOperationsTest, FocusModeIsEnteredOnlyOnAWebFrameOfAKeyWindowWithoutSheet)
{
    struct Case {
        const char* name;
        std::function<void(FakeHostView::Record&)> setUp;
        std::uint64_t plenixID;
    };
    // Each row breaks a single condition of an otherwise valid entry, so a wrong acceptance points
    // to the condition that was missed.
    const std::vector<Case> refusals {
        {"image frame", [](FakeHostView::Record& record) { record.mediaFrames.insert(3); }, plenix},
        {"sheet", [](FakeHostView::Record& record) { record.sheet = true; }, plenix},
        {"not key", [](FakeHostView::Record& record) { record.windowKey = false; }, plenix},
        {"already focused", [](FakeHostView::Record& record) { record.focusFrame = 9; }, plenix},
        {"other plenix", [](FakeHostView::Record&) {}, plenix + 1},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // The view is shared by the rows. It is put back into a state that permits entry before
        // the row spoils one thing.
        view->mediaFrames.clear();
        view->sheet = false;
        view->windowKey = true;
        view->focusFrame = 0;
        view->presentedFocusFrames.clear();
        c.setUp(*view);
        EXPECT_FALSE(bridge().enterFocusFrame(3, c.plenixID, 40));
        EXPECT_TRUE(view->presentedFocusFrames.empty());
        // A refused entry must not be remembered, or a later return would refer to a focus mode
        // that was not entered.
        EXPECT_EQ(bridge().focusEntryFrame(), 0u);
    }
}

// The bridge remembers the frame through which focus mode was entered. On return it compares that
// frame with the one now in focus to decide whether the user switched tabs.
TEST_F(BridgeOperationsTest, EnteringAndReturningWithTheSwitchedTabFitted)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changes;
    // Collects plenix and frame for each change; frame 0 reports that focus mode was left.
    bridge().setFocusFrameChanged([&](std::uint64_t p, std::uint64_t f) { changes.emplace_back(p, f); });

    ASSERT_TRUE(bridge().enterFocusFrame(3, plenix, 40));
    EXPECT_EQ(bridge().focusEntryFrame(), 3u);
    EXPECT_EQ(view->presentedFocusFrames, std::vector<std::uint64_t> {3});
    EXPECT_EQ(view->focusAnimations, std::vector<bool> {true});
    EXPECT_EQ(delegate.kinds().back(), k(BrowserEventKind::focusChanged));

    struct Case {
        const char* name;
        bool fit;
        std::uint64_t switchedTo;
        bool removing;
        bool fitted;
    };
    const std::vector<Case> cases {
        {"switched and fitted", true, 4, false, true},
        {"switched to a tab under removal", true, 4, true, false},
        {"not switched", true, 3, false, false},
        {"no fit asked", false, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Imitates a tab switch inside focus mode: the view shows this frame while the remembered
        // entry is still 3.
        view->focusFrame = c.switchedTo;
        BrowserBridgeTestAccess::setFocusEntry(bridge(), plenix, 3);
        if (c.removing)
            BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 4));
        const int plenixFocuses = view->plenixFocuses;
        // Makes 3 the target beforehand, so that ending on 4 can come from nothing but the fitted
        // return.
        bridge().selectPlenix(plenix, 3);
        bridge().returnToPlenixFittingSwitchedTab(c.fit);
        EXPECT_EQ(view->focusFrame, 0u);
        // Entering was animated; the return is not.
        EXPECT_EQ(view->focusAnimations.back(), false);
        EXPECT_EQ(bridge().focusEntryFrame(), 0u);
        EXPECT_EQ(changes.back(), (std::pair<std::uint64_t, std::uint64_t> {plenix, 0}));
        // A fitted return selects the switched tab; otherwise focus goes back to its origin.
        EXPECT_EQ(bridge().targetFrame(), c.fitted ? 4u : 3u);
        EXPECT_EQ(view->plenixFocuses, plenixFocuses + 1);
        // The mark would otherwise carry over and make later rows behave like the tab under
        // removal.
        BrowserBridgeTestAccess::clearRemoval(bridge(), frameKey(plenix, 4));
    }
}

// When activation fails after focus mode was presented, the bridge takes it back and restores
// whoever had the keyboard: a page, or a control with its text selection.
TEST_F(BridgeOperationsTest, AFailedEntryGivesKeyboardFocusBack)
{
    struct Case {
        const char* name;
        bool returnPage;
        bool controlShown;
        std::int64_t location;
        std::int64_t length;
        std::vector<std::pair<std::int64_t, std::int64_t>> selections;
    };
    // The text is 10 units long. Location 2 with length 100 becomes {2, 8}, since 10 - 2 = 8 units
    // remain; location 50 becomes {10, 0}. Adding location and length first would overflow for 2
    // and INT64_MAX, so the length has to be clipped against the remainder.
    const std::vector<Case> cases {
        {"page", true, true, 2, 3, {}},
        {"selection clipped to the text", false, true, 2, 100, {{2, 8}}},
        {"selection past the text", false, true, 50, 4, {{10, 0}}},
        // Restored values come from outside: the extremes clamp without overflowing.
        {"the longest selection", false, true, 2, INT64_MAX, {{2, 8}}},
        {"a negative length", false, true, 2, INT64_MIN, {{2, 0}}},
        {"a negative location", false, true, INT64_MIN, INT64_MAX, {{0, 10}}},
        {"the furthest location", false, true, INT64_MAX - 1, INT64_MAX, {{10, 0}}},
        {"no selection", false, true, PlenixFocusControl::noSelection, 0, {}},
        {"hidden control", false, false, 2, 3, {}},
    };
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    view->controlTextLength = 10;
    BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 4)); // activation of 4 fails
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page id 0 stands for "no page has the keyboard", which sends the return to the control
        // instead.
        view->keyboardPage = c.returnPage ? page->pageID : 0;
        view->focusedControl = {.control = 5, .selectionLocation = c.location, .selectionLength = c.length};
        view->shownControls = c.controlShown ? std::set<std::uint64_t> {5} : std::set<std::uint64_t> {};
        view->focusedControls.clear();
        view->controlSelections.clear();
        view->presentedFocusFrames.clear();
        // Moves the target away from 3, so finding it on 3 afterwards proves that the page was
        // activated again.
        bridge().selectPlenix(plenix, 9);
        const int plenixFocuses = view->plenixFocuses;

        EXPECT_FALSE(bridge().enterFocusFrame(4, plenix, 40));
        // Frame 4 was presented and then withdrawn with 0, so the entry did start before it
        // failed.
        EXPECT_EQ(view->presentedFocusFrames, (std::vector<std::uint64_t> {4, 0}));
        EXPECT_EQ(view->focusFrame, 0u);
        if (c.returnPage) {
            EXPECT_EQ(bridge().targetFrame(), 3u); // the page has the keys again
            EXPECT_EQ(view->plenixFocuses, plenixFocuses);
            EXPECT_TRUE(view->focusedControls.empty());
        } else {
            // Without a page to return to, the plenix takes the focus, even when the control is no
            // longer shown.
            EXPECT_EQ(view->plenixFocuses, plenixFocuses + 1);
            EXPECT_EQ(view->focusedControls,
                c.controlShown ? std::vector<std::uint64_t> {5} : std::vector<std::uint64_t> {});
            // With no selection recorded the control still gets the focus, but its selection is
            // left untouched.
            EXPECT_EQ(view->controlSelections, c.selections);
        }
    }
}

// Committing a visit makes the visited frame the target and asks for its page where one is needed.
// A refused visit must leave both the target and the page requests as they were.
TEST_F(BridgeOperationsTest, CommittingAVisit)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);

    // Refusals change nothing.
    struct Refusal {
        const char* name;
        std::function<void()> setUp;
        std::uint64_t frame;
    };
    const std::vector<Refusal> refusals {
        {"not key", [&] { view->windowKey = false; }, 3},
        {"sheet", [&] { view->sheet = true; }, 3},
        {"image frame", [&] { view->mediaFrames.insert(3); }, 3},
        {"blank frame in focus mode", [&] { view->focusFrame = 3; }, 6},
        {"overview reveal refused", [&] { view->overviewRevealAnswer = false; }, 3},
        // A tab whose close is under way must not be visited and loaded again.
        {"being closed", [&] { BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 3)); }, 3},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        // Restores a state in which the visit would succeed, so the row's single change is the
        // cause of the refusal.
        view->windowKey = true;
        view->sheet = false;
        view->mediaFrames.clear();
        view->focusFrame = 0;
        view->overviewRevealAnswer = true;
        BrowserBridgeTestAccess::clearRemoval(bridge(), frameKey(plenix, 3));
        c.setUp();
        // Target 9 is none of the visited frames, so an unwanted selection would be noticed.
        bridge().selectPlenix(plenix, 9);
        const int requests = factory.requests;
        EXPECT_FALSE(bridge().commitVisitedFrame(c.frame, plenix, false, false));
        EXPECT_EQ(bridge().targetFrame(), 9u);
        EXPECT_EQ(factory.requests, requests) << "no page is asked for";
    }
    // The last row leaves frame 3 marked for removal, which would make the visits below fail.
    BrowserBridgeTestAccess::clearRemoval(bridge(), frameKey(plenix, 3));
    view->windowKey = true;
    view->sheet = false;
    view->mediaFrames.clear();
    view->focusFrame = 0;
    view->overviewRevealAnswer = true;

    // A blank frame on the overview is selected without a page.
    const int requests = factory.requests;
    EXPECT_TRUE(bridge().commitVisitedFrame(6, plenix, false, false));
    EXPECT_EQ(bridge().targetFrame(), 6u);
    EXPECT_EQ(factory.requests, requests);
    EXPECT_EQ(bridge().boundPage(plenix, 6), nullptr);

    // The frame's page is admitted and takes the keys.
    delegate.events.clear();
    EXPECT_TRUE(bridge().commitVisitedFrame(3, plenix, false, false));
    EXPECT_EQ(bridge().targetFrame(), 3u);
    const auto kinds = delegate.kinds();
    // Looks for the two kinds anywhere in the list, as the visit may publish others and their
    // order is not fixed here.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k(BrowserEventKind::focusTarget)), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k(BrowserEventKind::focusChanged)), kinds.end());

    // A visit to another plenix moves the view there and counts a visit.
    BrowserBridgeTestAccess::setAddress(bridge(), frameKey(plenix + 1, 2), "https://example.test/");
    const std::uint64_t visit = bridge().plenixVisit();
    EXPECT_TRUE(bridge().commitVisitedFrame(2, plenix + 1, false, false));
    EXPECT_EQ(view->transfers, std::vector<std::uint64_t> {plenix + 1});
    EXPECT_EQ(bridge().plenixVisit(), visit + 1);
    EXPECT_EQ(bridge().targetPlenix(), plenix + 1);
}

TEST_F(BridgeOperationsTest, VisitReadinessAndKeyReplay)
{
    EXPECT_EQ(bridge().visitedFrameReadiness(8, plenix, {}), BrowserBridge::visitUnavailable); // no page
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(bridge().visitedFrameReadiness(3, plenix, {}), BrowserBridge::visitReady);
    EXPECT_EQ(bridge().residentPageForFrame(3, plenix), page->pageID);

    // Keys go to the target page until one is refused or its document changes.
    EXPECT_TRUE(bridge().deliverVisitedKeys({}, page->pageID));
    EXPECT_FALSE(bridge().deliverVisitedKeys({}, page->pageID + 1));
    EXPECT_FALSE(bridge().deliverVisitedKeys({PlenixVisitedKey {.key = 65}}, page->pageID)); // the view refuses
}

// The same protection bit is set on both prepared pages. It keeps the one with a real address and
// is disregarded for the one that still shows about:blank.
TEST_F(BridgeOperationsTest, RetiringAPreparedPageHonoursItsProtectionsButNotThePlaceholderBit)
{
    // Keeps the target on frame 3, so the prepared frames 4 and 5 are not the selected ones.
    bridge().selectPlenix(plenix, 3);
    for (const bool placeholder : {false, true}) {
        SCOPED_TRACE(placeholder);
        const std::uint64_t frame = placeholder ? 5 : 4;
        view->frameSizes[frame] = QSizeF(800, 600);
        // Asks the registry directly. The page comes into being when effects() carries out the
        // registry's decision and the queue runs.
        ASSERT_EQ(pages_load(bridge().registry(), plenix, frame, bridge().lifecycleNow()), PageStatusDone);
        bridge().effects();
        queue.runUntilIdle();
        const auto prepared = bridge().boundPage(plenix, frame);
        ASSERT_NE(prepared, nullptr);
        ASSERT_EQ(pages_status(bridge().registry(), plenix, frame).state, PageStateLoading);
        factory.pages.back()->address = placeholder ? "about:blank" : "https://example.test/";
        pages_protect(bridge().registry(), prepared->pageID, PageProtectionLast, true);

        // The id must belong to the page bound to the frame; a request for a page that has since
        // been replaced closes nothing.
        bridge().retirePreparedPage(prepared->pageID + 100, plenix, frame); // not the frame's page
        EXPECT_EQ(factory.pages.back()->closes, 0);
        bridge().retirePreparedPage(prepared->pageID, plenix, frame);
        queue.runUntilIdle();
        EXPECT_EQ(factory.pages.back()->closes, placeholder ? 1 : 0);
        EXPECT_EQ(bridge().boundPage(plenix, frame) == nullptr, placeholder);
    }
}

TEST_F(BridgeOperationsTest, SceneRebuildImageDropsAndRestoredFrames)
{
    // The rebuild command stays inside the bridge, while command 3 is passed on: the view's list
    // below holds just the 3.
    bridge().plenixCommand(BrowserBridge::rebuildDemonstration, false);
    bridge().plenixCommand(3, false);
    EXPECT_EQ(view->plenixCommands, std::vector<std::uint32_t> {3}); // the registry manages the pages

    // The view offers a slot for the drop. The bridge passes it on unless the frame is under
    // removal, when an empty geometry with frame 0 comes back.
    view->dropSlot = PlenixSavedGeometry {.frame = 4, .stacking = 2, .x = 1, .y = 2, .width = 30, .height = 40};
    EXPECT_EQ(bridge().imageDropSlot(4, plenix, {}, {}, true).width, 30);
    BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 4));
    const PlenixSavedGeometry refused = bridge().imageDropSlot(4, plenix, {}, {}, true);
    EXPECT_EQ(refused.frame, 0u);
    EXPECT_EQ(refused.width, 0);

    const PlenixSavedGeometry saved {.frame = 12, .stacking = 1, .x = 0, .y = 0, .width = 800, .height = 600};
    // A successful restore stores the name and address under the frame's key, so the frame can be
    // loaded later.
    EXPECT_TRUE(bridge().restoreFrame(saved, plenix, 0, 0, "Saved", "https://example.test/"));
    EXPECT_EQ(name(12), "Saved");
    EXPECT_EQ(bridge().addresses().at(frameKey(plenix, 12)), "https://example.test/");
    // When the view declines the frame, its name must not be stored, or an entry would remain for
    // a frame that does not exist.
    view->restoreAnswer = false;
    EXPECT_FALSE(bridge().restoreFrame({.frame = 13}, plenix, 0, 0, "Lost", ""));
    EXPECT_EQ(name(13), std::nullopt);
}

// Travel has two steps: the bridge accepts and hands the view a callback, and the child becomes
// the focus frame when the view calls it on landing.
TEST_F(BridgeOperationsTest, TravelToARelatedFrameLandsInFocusOnItsPage)
{
    const auto child = livePage(4);
    const auto source = livePage(3);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(bridge().canRevealAttachedPage(source->pageID));
    view->focusFrame = 3;                                   // in focus mode on the source
    EXPECT_FALSE(bridge().focusRelatedFrame(8, 3, plenix)); // no page for the child
    EXPECT_FALSE(bridge().focusRelatedFrame(4, 5, plenix)); // not from the focus frame

    ASSERT_TRUE(bridge().focusRelatedFrame(4, 3, plenix));
    // Checked first because calling an empty std::function throws.
    ASSERT_TRUE(view->travelLand);
    view->travelLand();
    // The child replaces the source as the remembered entry, so a later return starts from the
    // child.
    EXPECT_EQ(bridge().focusEntryFrame(), 4u);
    EXPECT_EQ(bridge().targetFrame(), 4u);
}

} // namespace
} // namespace plenix::native
