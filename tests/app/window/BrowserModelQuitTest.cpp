/*
 * Checks how a window quits: which steps run, in what order, and how the quit is cancelled,
 * resumed or abandoned. The quit goes forward through a queue that the tests run by hand and can
 * pause at the host's approval, at a failed save or at the closing of pages. Fakes and host hooks
 * write to one shared log, so the order between them can be compared. The remaining tests cover
 * the summary written for telemetry and the question whether to leave a page, which can also stop
 * a quit.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::window::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// A window whose quit the test drives: the host hooks log into the same log as the fakes.
struct QuitWindow {
    // The hooks capture this window, so it must stay in place and outlive the calls the model
    // makes to them. Passing false for the approval or leaving out the unsaved question leaves
    // that hook empty, which the model handles differently from a hook that answers no.
    explicit QuitWindow(bool withSession = true, std::map<std::string, std::string> environment = {},
        bool withApproval = true, WindowBridge* sharedBudget = nullptr, bool asksAboutUnsaved = false)
    {
        parts.manualFrames = withSession;
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.switches = WindowSwitches::read(environmentOf(std::move(environment)));
        options.sharedBudget = sharedBudget;
        options.quitCancelled = [this] { parts.log.push_back("host.quitCancelled"); };
        if (withApproval) {
            // With an approval set, the reply comes at once, inside the call. Without one it is
            // kept, and the quit stands still until the test calls it.
            options.approveQuit = [this](std::function<void(bool)> reply) {
                parts.log.push_back("host.approveQuit");
                if (approval)
                    reply(*approval);
                else
                    pendingApproval = std::move(reply);
            };
        }
        options.embeddedPagesClosed = [this] { parts.log.push_back("host.embeddedPagesClosed"); };
        options.finishEmbeddedSession = [this] { parts.log.push_back("host.finishEmbeddedSession"); };
        // Without this hook a failed save cancels the quit straight away; with it the quit waits
        // for the user's decision.
        if (asksAboutUnsaved) {
            options.unsavedChanges = [this](const std::string& unsaved, std::function<void(bool)> answer) {
                parts.log.push_back("host.unsavedChanges " + unsaved);
                unsavedAnswer = std::move(answer);
            };
        }
        model = BrowserModel::create(std::move(options), parts).value();
        // Frame 2 is noted before frame 1, yet the quit must queue the thumbnail of 3:1 first, so
        // the expected order does not simply follow the order of noting.
        model->residentPages().note({3, 2}, 20);
        model->residentPages().note({3, 1}, 10);
        parts.log.clear();
    }

    // Calling quit() only starts the sequence; running the queue carries it on to its end or to
    // the next answer it has to wait for. The log is cleared first, so the result holds this quit
    // alone.
    std::vector<std::string> quit()
    {
        parts.log.clear();
        model->quit();
        queue.runUntilIdle();
        return parts.log;
    }

    // The parts, the pages and the queue are declared before the model, so they are destroyed
    // after it and stay valid while it shuts down.
    FakeParts parts;
    NoPages pages;
    platform::ManualExecutor queue;
    std::shared_ptr<BrowserModel> model;
    // Three states: true approves, false declines, and no value leaves the quit waiting with its
    // reply in pendingApproval.
    std::optional<bool> approval = true;
    std::function<void(bool)> pendingApproval;
    std::function<void(bool)> unsavedAnswer;
};

// The order carries the rules. Edits are suspended before the save so that nothing changes behind
// it, the save comes before the pages are closed so that a failure can still be undone, and
// thumbnails are queued while the pages are still there. Other tests use this list as a whole or
// take its beginning.
const std::vector<std::string> fullQuit = {"dock.editsSuspended true", "host.approveQuit",
    "session.cancelPendingBookmark", "session.suspendsBranchEdits true", "bridge.retireTidyRequests",
    "session.cancelTabActivation", "session.flush", "artwork.queueThumbnail 3:1", "artwork.queueThumbnail 3:2",
    "artwork.awaitThumbnailWriter", "dock.finishCoverReads", "session.finishBookmarkCovers", "runtime.recordKind 110",
    "bridge.closeWithCompletion", "host.embeddedPagesClosed", "session.finishContent", "runtime.finishRecording",
    "host.finishEmbeddedSession"};

TEST(BrowserModelQuit, RunsEveryStepInOrder)
{
    QuitWindow window;
    EXPECT_EQ(window.quit(), fullQuit);
    // A completed quit does not go back: the quitting state and both suspensions stay on.
    EXPECT_TRUE(window.model->quitting());
    EXPECT_TRUE(window.parts.dock->suspended);
    EXPECT_TRUE(window.parts.session->suspends);
}

TEST(BrowserModelQuit, ASecondQuitWhileOneRunsDoesNothing)
{
    QuitWindow window;
    // Holds the first quit at the approval, so the later calls meet it in two states: before the
    // queue has run at all, and while it waits for the host.
    window.approval.reset();
    window.model->quit();
    window.model->quit();
    window.queue.runUntilIdle();
    window.model->quit();
    window.queue.runUntilIdle();
    EXPECT_EQ(std::count(window.parts.log.begin(), window.parts.log.end(), "host.approveQuit"), 1);
    ASSERT_TRUE(window.pendingApproval);
    window.pendingApproval(true);
    window.queue.runUntilIdle();
    // The repeated calls must not have been saved up either: after the approval the pages are
    // closed once, not once per call.
    EXPECT_EQ(std::count(window.parts.log.begin(), window.parts.log.end(), "bridge.closeWithCompletion"), 1);
}

// A refusal undoes just what had been done by then. When the host declines, branch edits were not
// yet suspended and are not resumed; after a failed save or a page that stays, they are resumed
// first, then the dock, and the host is told last.
TEST(BrowserModelQuit, EveryRefusalCancelsTheQuitAndASecondQuitAsksAgain)
{
    struct Row {
        const char* name;
        std::function<void(QuitWindow&)> refuse;
        std::vector<std::string> calls;
        bool branchEditsSuspended;
    };
    const Row rows[] = {
        {"host declines", [](QuitWindow& w) { w.approval = false; },
            {"dock.editsSuspended true", "host.approveQuit", "dock.editsSuspended false", "host.quitCancelled"}, false},
        {"save fails", [](QuitWindow& w) { w.parts.session->flushAnswer = false; },
            {"dock.editsSuspended true", "host.approveQuit", "session.cancelPendingBookmark",
                "session.suspendsBranchEdits true", "bridge.retireTidyRequests", "session.cancelTabActivation",
                "session.flush", "session.suspendsBranchEdits false", "dock.editsSuspended false",
                "host.quitCancelled"},
            false},
        {"a page stays", [](QuitWindow& w) { w.parts.bridge->closeAnswer = false; },
            {"dock.editsSuspended true", "host.approveQuit", "session.cancelPendingBookmark",
                "session.suspendsBranchEdits true", "bridge.retireTidyRequests", "session.cancelTabActivation",
                "session.flush", "artwork.queueThumbnail 3:1", "artwork.queueThumbnail 3:2",
                "artwork.awaitThumbnailWriter", "dock.finishCoverReads", "session.finishBookmarkCovers",
                "runtime.recordKind 110", "bridge.closeWithCompletion", "session.suspendsBranchEdits false",
                "dock.editsSuspended false", "host.quitCancelled"},
            false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuitWindow window;
        row.refuse(window);
        EXPECT_EQ(window.quit(), row.calls);
        EXPECT_FALSE(window.model->quitting());
        EXPECT_FALSE(window.parts.dock->suspended);
        EXPECT_EQ(window.parts.session->suspends, row.branchEditsSuspended);

        // The window is usable again, and a new quit runs from the start.
        window.approval = true;
        window.parts.session->flushAnswer = true;
        window.parts.bridge->closeAnswer = true;
        // The whole list is expected again, approval and thumbnails included, so nothing from the
        // cancelled quit may be remembered as already done.
        EXPECT_EQ(window.quit(), fullQuit);
    }
}

TEST(BrowserModelQuit, UnsavedChangesAskTheUserWhoRetriesOrClosesAnyway)
{
    // Takes the beginning of the full list up to and including the flush, which is its first seven
    // steps. The + 1 is there because the end of a range is exclusive.
    const std::vector<std::string> untilFlush(fullQuit.begin(),
        std::find(fullQuit.begin(), fullQuit.end(), "session.flush") + 1);
    for (const bool closeAnyway : {false, true}) {
        SCOPED_TRACE(closeAnyway ? "close anyway" : "retry");
        QuitWindow window(true, {}, true, nullptr, true);
        window.parts.session->flushAnswer = false;
        auto expected = untilFlush;
        expected.push_back("host.unsavedChanges Some changes could not be saved.");
        EXPECT_EQ(window.quit(), expected);
        // The window stays open and quitting while the user decides.
        EXPECT_TRUE(window.model->quitting());
        ASSERT_TRUE(window.unsavedAnswer);

        // The counts below are meant for what follows the user's answer, so the first flush has to
        // go.
        window.parts.log.clear();
        // A retry finds a save that works. When closing anyway the save would still fail, so
        // reaching the end shows that it was not needed.
        window.parts.session->flushAnswer = !closeAnyway;
        // The stored answer is emptied before it is called. The call may lead to the question
        // being asked again, and storing a new answer over the function that is still running
        // would destroy it.
        std::exchange(window.unsavedAnswer, nullptr)(closeAnyway);
        window.queue.runUntilIdle();
        // Retrying flushes again, which now saves; closing anyway goes on without it.
        const auto& log = window.parts.log;
        EXPECT_EQ(std::count(log.begin(), log.end(), "session.flush"), closeAnyway ? 0 : 1);
        EXPECT_EQ(log.back(), "host.finishEmbeddedSession");
    }
}

TEST(BrowserModelQuit, APageThatStaysDuringTheQuitIsAskedAgainByTheNextQuit)
{
    QuitWindow window;
    auto& bridge = *window.parts.bridge;
    // The bridge's close runs the page's leave question and hears the answer.
    int asked = 0;
    // With no answer set, the fake keeps the completion of the close in pendingClose, which leaves
    // the quit waiting there.
    bridge.closeAnswer.reset();
    window.model->quit();
    window.queue.runUntilIdle();
    ASSERT_TRUE(bridge.pendingClose);
    // The test plays the page's part: it asks the question and passes the user's answer on as the
    // result of the close. Staying therefore means a close that failed, and that cancels the quit.
    bridge.confirmUnload([&](bool leave) {
        ++asked;
        std::exchange(bridge.pendingClose, nullptr)(leave);
    });
    EXPECT_TRUE(window.model->showsUnloadConfirmation.peek());
    window.model->confirmLeavingPage(false);
    window.queue.runUntilIdle();
    EXPECT_FALSE(window.model->quitting());
    EXPECT_FALSE(window.parts.session->suspends);
    EXPECT_FALSE(window.model->showsUnloadConfirmation.peek());

    window.model->quit();
    window.queue.runUntilIdle();
    // A new completion must be waiting here, because the first one was used up by the answer to
    // stay.
    ASSERT_TRUE(bridge.pendingClose);
    bridge.confirmUnload([&](bool leave) {
        ++asked;
        std::exchange(bridge.pendingClose, nullptr)(leave);
    });
    window.model->confirmLeavingPage(true);
    window.queue.runUntilIdle();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window.model->quitting());
    // The log covers both quits, but the first ended before this step, so the entry can only come
    // from the second.
    EXPECT_THAT(window.parts.log, Contains("host.finishEmbeddedSession"));
}

TEST(BrowserModelQuit, WithoutSessionOrHostHooksTheRuntimeTerminates)
{
    FakeParts parts;
    parts.manualFrames = false;
    NoPages pages;
    platform::ManualExecutor queue;
    BrowserModelOptions options;
    options.embeddedPages = &pages;
    options.mainQueue = &queue;
    // A telemetry folder is named on purpose: without a library no summary is attempted, and the
    // expected calls contain no writeDiagnostics.
    options.switches = WindowSwitches::read(environmentOf({{"PLENIX_TELEMETRY_DIR", "/nonexistent"}}));
    auto model = BrowserModel::create(options, parts).value();
    ASSERT_EQ(model->library(), nullptr);
    parts.log.clear();
    model->quit();
    queue.runUntilIdle();
    // Steps of the session and of the host drop out and the rest keep their order. Since no hook
    // takes over the end of an embedded session, the runtime is told to terminate.
    EXPECT_THAT(parts.log,
        ElementsAre("dock.editsSuspended true", "artwork.awaitThumbnailWriter", "dock.finishCoverReads",
            "runtime.recordKind 110", "bridge.closeWithCompletion", "runtime.finishRecording",
            "runtime.finishTermination"));
}

TEST(BrowserModelQuit, QuitRequestOfTheRuntimeStartsTheQuit)
{
    QuitWindow window;
    window.parts.runtime->quitRequested();
    // The queue has not run yet, so the state must be set within the request itself, not by a
    // later step.
    EXPECT_TRUE(window.model->quitting());
}

TEST(BrowserModelQuit, QuittingStateRunsItsHandlerOnEveryAssignment)
{
    QuitWindow window;
    // The state is false already, and the host is still told both times. The dock is not, because
    // its own flag already agrees.
    window.model->setQuitting(false);
    window.model->setQuitting(false);
    // The dock is told only of a change; the host hears of every false.
    EXPECT_THAT(window.parts.log, ElementsAre("host.quitCancelled", "host.quitCancelled"));
    window.parts.log.clear();
    window.model->setQuitting(true);
    window.model->setQuitting(true);
    EXPECT_THAT(window.parts.log, ElementsAre("dock.editsSuspended true"));
    // The comparison is made with the dock's own flag, not with the previous quitting state. Going
    // from true to false thus gives no call to the dock here, as it is already false.
    window.parts.dock->suspended = false; // the dock changed on its own
    window.model->setQuitting(false);
    EXPECT_THAT(window.parts.log, ElementsAre("dock.editsSuspended true", "host.quitCancelled"));
}

TEST(BrowserModelQuit, SummaryIsWrittenOnlyWhenTheWindowRecords)
{
    struct Row {
        const char* name;
        bool telemetry;
        bool shared;
        bool written;
    };
    const Row rows[] = {
        {"budget owner with telemetry", true, false, true},
        {"window sharing a budget", true, true, false},
        {"no telemetry folder", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        std::map<std::string, std::string> environment;
        // Without telemetry the variable is left out altogether, because one that is set but empty
        // counts as a folder.
        if (row.telemetry)
            environment["PLENIX_TELEMETRY_DIR"] = folder.path().string();
        // The shared budget logs into parts of its own, so its calls do not mix with those of the
        // window. Both are declared before the window and so outlive it.
        FakeParts budgetParts;
        FakeBridge budget(budgetParts.log, true);
        QuitWindow window(true, environment, true, row.shared ? &budget : nullptr);
        const auto calls = window.quit();
        EXPECT_EQ(std::filesystem::exists(folder.path() / "library-summary.json"), row.written);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "session.writeDiagnostics"), row.written ? 1 : 0);
        // The summary is written after the content is finished and before the recording ends.
        if (row.written) {
            // Turns a step into its position in the log, so that a smaller number means it ran
            // earlier.
            auto at = [&](const char* step) { return std::find(calls.begin(), calls.end(), step) - calls.begin(); };
            EXPECT_LT(at("session.finishContent"), at("session.writeDiagnostics"));
            EXPECT_LT(at("session.writeDiagnostics"), at("runtime.finishRecording"));
        }
    }
}

TEST(BrowserModelQuit, PrivateWindowWritesNoSummary)
{
    TemporaryFolder folder;
    FakeParts budgetParts;
    FakeBridge budget(budgetParts.log, true);
    FakeParts parts;
    NoPages pages;
    platform::ManualExecutor queue;
    BrowserModelOptions options;
    options.embeddedPages = &pages;
    options.mainQueue = &queue;
    options.privateBudget = &budget;
    options.switches = WindowSwitches::read(environmentOf({{"PLENIX_TELEMETRY_DIR", folder.path().string()}}));
    auto model = BrowserModel::create(options, parts).value();
    // Makes sure the window does have a library. The missing summary is then due to the window
    // being private, not to there being nothing to summarise.
    ASSERT_NE(model->library(), nullptr);
    model->quit();
    queue.runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "library-summary.json"));
    // No hook ends an embedded session here, so this quit finishes through the runtime even though
    // a library exists.
    EXPECT_THAT(parts.log, Contains("runtime.finishTermination"));
}

// An empty folder name still counts as set and is used as it stands: the summary lands in the
// working folder under its own name.
TEST(BrowserModelQuit, EmptyTelemetryFolderIsUsedUnchanged)
{
    TemporaryFolder folder;
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is put back after the inner block has
    // destroyed the window and before the temporary folder goes away.
    std::filesystem::current_path(folder.path());
    {
        QuitWindow window(true, {{"PLENIX_TELEMETRY_DIR", ""}});
        window.quit();
        ASSERT_TRUE(window.parts.session->diagnosticsFile.has_value());
        EXPECT_EQ(*window.parts.session->diagnosticsFile, std::filesystem::path("library-summary.json"));
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "library-summary.json"));
}

TEST(BrowserModelQuit, WithoutApprovalHookTheQuitIsApproved)
{
    QuitWindow window(true, {}, false);
    const auto calls = window.quit();
    EXPECT_THAT(calls, Not(Contains("host.approveQuit")));
    EXPECT_THAT(calls, Contains("host.finishEmbeddedSession"));
}

TEST(BrowserModelQuit, AModelGoneMidQuitStopsQuietly)
{
    QuitWindow window;
    window.approval.reset();
    window.model->quit();
    window.queue.runUntilIdle();
    ASSERT_TRUE(window.pendingApproval);
    // The reply is still held by the test and outlives the model. It must neither keep the model
    // alive nor touch it afterwards: had it kept the model, the remaining steps of the quit would
    // appear in the log.
    window.model.reset();
    // Cleared after the model is gone, so calls made during its destruction do not count.
    window.parts.log.clear();
    window.pendingApproval(true);
    window.queue.runUntilIdle();
    EXPECT_THAT(window.parts.log, IsEmpty());
}

TEST(BrowserModelLeavePage, ConfirmationStateTable)
{
    QuitWindow window;
    auto& bridge = *window.parts.bridge;
    std::vector<std::string> answers;
    // The name is captured by value because the parameter ends with this call, while the answers
    // are captured by reference so that all replies fill one list.
    auto reply = [&](std::string name) {
        return [&answers, name](bool leave) { answers.push_back(name + (leave ? " leave" : " stay")); };
    };

    // Asked, then answered.
    bridge.confirmUnload(reply("first"));
    EXPECT_TRUE(window.model->showsUnloadConfirmation.peek());
    EXPECT_TRUE(window.model->hasUnloadDecision());
    window.model->confirmLeavingPage(true);
    EXPECT_FALSE(window.model->showsUnloadConfirmation.peek());
    EXPECT_FALSE(window.model->hasUnloadDecision());

    // Withdrawn: hidden and never answered.
    bridge.confirmUnload(reply("second"));
    // The reply is dropped without a call, which is why "second" does not appear in the final
    // list.
    bridge.cancelUnload();
    EXPECT_FALSE(window.model->showsUnloadConfirmation.peek());
    EXPECT_FALSE(window.model->hasUnloadDecision());

    // Replaced: the older page is answered with stay so it does not wait for ever.
    bridge.confirmUnload(reply("third"));
    bridge.confirmUnload(reply("fourth"));
    // One answer reaches the fourth page alone. The third already got its "stay" when it was
    // replaced, and so stands before the fourth in the list.
    window.model->confirmLeavingPage(false);

    // An answer with nothing pending only hides the confirmation.
    window.model->showsUnloadConfirmation.set(true);
    window.model->confirmLeavingPage(true);
    EXPECT_FALSE(window.model->showsUnloadConfirmation.peek());

    // Four questions give three answers, and the last confirmLeavingPage adds none because no
    // reply was pending.
    EXPECT_THAT(answers, ElementsAre("first leave", "third stay", "fourth stay"));
}

TEST(BrowserModelLeavePage, ConfirmationHostStartsOverTheWindow)
{
    QuitWindow window;
    EXPECT_EQ(window.model->unloadConfirmationHost.peek(), BrowserModel::UnloadConfirmationHost::window);
}

} // namespace
} // namespace plenix::window::testing
