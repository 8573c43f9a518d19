// The private window's controller over real SDK pages of the recording fake framework: no page
// before the private context, the slot reservations and their messages, the failed acquisition
// and its retry, the close confirmation, the retirement's order and the emptied plenix; which
// popups may open, which script dialogs show, and how a popup's page becomes the window's.

// First: it turns off GCC 12's false maybe-uninitialized report on moved std::expected values.
#include "sdk/core/ClientFixture.h"

#include "app/private/IncognitoBrowsing.h"
#include "app/host/PageViews.h"
#include "native/bridge/BrowserPage.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace plenix::incognito {
namespace {

using qvk_fake::Export;

// Stands in for the budget the windows share. It grants slots freely unless a test has queued a
// refusal, and logs each request and release so that tests can count them.
class FakeBudget final : public host::SharedPageBudget {
public:
    std::expected<std::uint64_t, std::string> reserve(bool preview) override
    {
        // Logged before the refusal is looked at, so the list counts requests, not grants.
        reserved.push_back(preview);
        // One queued status refuses one reservation, oldest first; once the queue is empty, slots
        // are granted again.
        if (!refusals.empty()) {
            const auto status = refusals.front();
            refusals.pop_front();
            return std::unexpected(native::BrowserLinkAdmissionMessage(status));
        }
        // Counting starts at 1, so slot 0 is never handed out and a test can read a nonzero slot
        // as a granted one.
        return ++next;
    }
    // Both kinds of release go into one list, so a test sees how many slots came back but not
    // which kind they were.
    void releasePreview(std::uint64_t slot) override { released.push_back(slot); }
    void releasePrivatePage(std::uint64_t slot) override { released.push_back(slot); }
    bool keepPrivatePreview(std::uint64_t) override { return true; }

    std::deque<std::uint64_t> refusals;
    std::vector<bool> reserved;
    std::vector<std::uint64_t> released;
    std::uint64_t next = 0;
};

// Stands in for the window's model. It keeps the callbacks the controller registers so that a test
// can fire them by hand, and writes the retirement calls into one list so that their order can be
// checked.
class FakeModel final : public PrivateWindowModel {
public:
    void setPagesDidClose(std::function<void()> closed) override { pagesDidClose = std::move(closed); }
    void setPlenixEmptied(std::function<void()> emptied) override { plenixEmptied = std::move(emptied); }
    std::size_t frameCount() const override { return frames; }
    // The answer is stored, not given, so a close stays pending until the test calls it: true when
    // the pages closed, false when one was kept. Entries are not removed, so a second request sits
    // at index 1.
    void closeAllPages(std::function<void(bool)> done) override { closing.push_back(std::move(done)); }
    void detachPageFactory() override { steps.push_back("detach"); }
    void clearUndo() override { steps.push_back("undo cleared"); }
    void finishContent(std::function<void()> done) override
    {
        // Recorded when the finish is asked for; the work counts as done only when the test runs
        // the stored callback.
        steps.push_back("finish content");
        finishing = std::move(done);
    }
    void inputNotice(platform::Uuid, const std::string& text) override { notices.push_back(text); }

    std::function<void()> pagesDidClose;
    std::function<void()> plenixEmptied;
    std::function<void()> finishing;
    std::size_t frames = 0;
    std::vector<std::function<void(bool)>> closing;
    std::vector<std::string> steps;
    std::vector<std::string> notices;
};

// Counts close requests instead of closing anything, which lets a test tell one request from two.
class FakeWindow final : public PrivateWindowSurface {
public:
    void performClose() override { ++closes; }
    int closes = 0;
};

// An export whose write is under way until the test ends it.
class WritingExport final : public host::PrivatePDFExport {
public:
    // The write is already running when the controller first sees the export, so a retirement has
    // something to wait for.
    WritingExport() { writing.set(true); }
    void confirmClose(std::function<void(bool)> done) override
    {
        asked = std::move(done);
        asking.set(true);
    }
    void transferEnds()
    {
        writing.set(false);
        // The stored callback is emptied before it is called, so it runs once at most and a new
        // question asked from inside the answer is not lost. With no question pending, ending the
        // transfer only clears the flag.
        if (auto answer = std::exchange(asked, nullptr))
            answer(true);
    }
    std::function<void(bool)> asked;
};

using Result = std::expected<void, SubmissionError>;

// Runs the real controller on a real session, with the outside ends held by the test. Opening and
// closing the context only store their completions, so a test decides when each one finishes and
// what it brings. Budget, model and window are the fakes above.
class BrowsingTest : public sdk::testing::SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        views.install();
        ready();
        // The session has to exist before the controller, because make() hands it over in the
        // parts and joins the window to it.
        session = newSession();
        browsing = make();
    }

    std::shared_ptr<ChromiumSession> newSession()
    {
        // Drops completions left by an earlier session, so that open() answers the new one.
        opens.clear();
        return ChromiumSession::create([this](sdk::ChromiumCancellation,
                                           ChromiumSession::Completion done) { opens.push_back(std::move(done)); },
            [this](std::shared_ptr<sdk::ChromiumContext>, std::function<void()> done) {
            // Teardown of the context stays unfinished until a test runs this callback.
            closes.push_back(std::move(done));
        });
    }
    void TearDown() override
    {
        // The controller goes first and the context after it, both while the SDK fixture they were
        // made on is still up.
        browsing.reset();
        context.reset();
        SdkClient::TearDown();
    }

    std::shared_ptr<IncognitoBrowsing> make(std::shared_ptr<host::PrivatePDFExport> fileExport = nullptr)
    {
        IncognitoBrowsingParts parts;
        parts.session = session;
        parts.budget = budget;
        parts.captures = std::make_shared<host::ChromiumPreviewCaptures>();
        parts.fileExport = std::move(fileExport);
        parts.mainQueue = &mainQueue;
        auto made = IncognitoBrowsing::create(std::move(parts));
        made->attach(model, window);
        // Joining makes the window a member of the session. The session starts its teardown when
        // the last member leaves, so without this step the tests on leaving would have nothing to
        // observe.
        session->join(made->id());
        return made;
    }

    // Answers the pending open with the private context, or fails it.
    void open(bool succeeds = true)
    {
        // A fatal assertion in a helper ends only the helper; the calling test carries on to its
        // own checks.
        ASSERT_FALSE(opens.empty());
        auto done = opens.back();
        // Taken off the list before it is called, so an open started by the completion is not the
        // one removed.
        opens.pop_back();
        if (!succeeds)
            return done(std::unexpected(sdk::ChromiumError::operationFailed("refused")));
        // The context is made once and reused, so tests can compare a page's context with this
        // same pointer.
        if (!context)
            context = openContext("PRIVATE-KEY");
        done(context);
    }

    std::optional<Result> submit(SubmissionTarget target = SubmissionTarget::newTab)
    {
        std::optional<Result> result;
        browsing->prepareSubmission(target, [&](Result outcome) { result = outcome; });
        return result;
    }

    // Asks to close the window and returns what is known at once: empty means that the answer is
    // still to come. The answer lives on the heap because it may arrive long after this call has
    // returned.
    std::optional<bool> confirm()
    {
        auto answer = std::make_shared<std::optional<bool>>();
        browsing->confirmWindowClose([answer](bool value) { *answer = value; });
        // Each request replaces this pointer, so a test that asks twice must copy the first one to
        // read its later answer.
        lastAnswer = answer;
        return *answer;
    }

    host::testing::PageViews views;
    std::shared_ptr<ChromiumSession> session;
    std::vector<ChromiumSession::Completion> opens;
    std::vector<std::function<void()>> closes;
    std::shared_ptr<sdk::ChromiumContext> context;
    std::shared_ptr<FakeBudget> budget = std::make_shared<FakeBudget>();
    std::shared_ptr<FakeModel> model = std::make_shared<FakeModel>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<IncognitoBrowsing> browsing;
    std::shared_ptr<std::optional<bool>> lastAnswer;
};

// Reduces a submission's outcome to one string for comparing. An unanswered submission and a
// successful one both read as "no failure", so tests that care about the difference check the
// optional itself; an error other than a failure reads as "cancelled".
std::string message(const std::optional<Result>& result)
{
    if (!result || result->has_value())
        return "no failure";
    if (const auto* failure = std::get_if<SubmissionFailure>(&result->error()))
        return failure->message;
    return "cancelled";
}

// Follows a window from having no context to owning pages. The first submission starts the open
// and stays unanswered until the context arrives; after that, pages carry the window's ID and the
// shared context.
TEST_F(BrowsingTest, NoPageBeforeTheFirstSubmissionThenPagesOfTheWindow)
{
    EXPECT_EQ(browsing->makePage(), nullptr);
    EXPECT_TRUE(budget->reserved.empty()) << "no slot is taken for a page that cannot be made";
    const auto pending = std::make_shared<std::optional<Result>>();
    browsing->prepareSubmission(SubmissionTarget::newTab, [pending](Result outcome) { *pending = outcome; });
    EXPECT_FALSE(pending->has_value()) << "the submission waits for the context";
    open();
    ASSERT_TRUE(pending->has_value());
    EXPECT_TRUE(pending->value().has_value());
    // The probe takes a slot only to learn whether one is free, so a refusal can be told with the
    // submission. The page made later has a slot of its own.
    EXPECT_EQ(budget->reserved.size(), 1u) << "a new tab probes the budget";
    EXPECT_EQ(budget->released.size(), 1u) << "and gives the probed slot back";

    const auto adapter = browsing->makePage();
    ASSERT_NE(adapter, nullptr);
    ASSERT_NE(adapter->page(), nullptr);
    EXPECT_EQ(adapter->page()->hostWindowID(), browsing->id());
    EXPECT_EQ(adapter->page()->context(), context);
    // The controller can find its adapter again from the bare page.
    EXPECT_EQ(browsing->adapterOf(adapter->page()), adapter);
    ASSERT_NE(adapter->sharedSlot(), nullptr);
    EXPECT_NE(adapter->sharedSlot()->slot(), 0u);

    // A preview page is accepted only for the window's own context, even though the other context
    // is a working one.
    EXPECT_FALSE(browsing->makePreviewPage(openContext("OTHER")).has_value()) << "another context";
    EXPECT_TRUE(browsing->makePreviewPage(context).has_value());
    // The flag passed to reserve tells a preview's request from an ordinary page's.
    EXPECT_EQ(budget->reserved.back(), true) << "a preview slot";
}

// Sends each admission status down three roads: a new tab reports it in the submission's result, a
// replacement does not meet it, and a page made directly reports it as a notice in the window.
TEST_F(BrowsingTest, TheBudgetsAdmissionMessages)
{
    struct Case {
        std::uint64_t status;
        const char* message;
    };
    const Case cases[] = {
        {1, "Plenix could not allocate a new tab. Try again."},
        {2, "New tab blocked: another page is still being created. Wait a moment and retry."},
        {3, "New tab blocked: a page is still closing. Wait a moment and retry."},
        {4, "New tab blocked: the page-loading queue is full. Wait a moment and retry."},
        {5, "Plenix cannot replace this active page. Try again."},
        {6, "New tab blocked: the browser is processing another page operation. Wait a moment and retry."},
        {7, "New tab blocked: the browser is unavailable."},
    };
    (void)submit(SubmissionTarget::replace);
    open();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.status);
        // The queue is assigned afresh before each step, not added to. The new tab uses its
        // refusal up, while the replacement leaves its own unused, and assigning keeps that
        // leftover from piling up.
        budget->refusals = {row.status};
        EXPECT_EQ(message(submit(SubmissionTarget::newTab)), row.message);
        budget->refusals = {row.status};
        const auto before = budget->reserved.size();
        EXPECT_TRUE(submit(SubmissionTarget::replace)->has_value()) << "replacing needs no new slot";
        // The unchanged count shows that replacing did not ask the budget at all, rather than
        // asking and ignoring the refusal.
        EXPECT_EQ(budget->reserved.size(), before);
        budget->refusals = {row.status};
        // makePage can only return null, so the reason has to reach the user through the model's
        // notice.
        EXPECT_EQ(browsing->makePage(), nullptr);
        ASSERT_FALSE(model->notices.empty());
        EXPECT_EQ(model->notices.back(), row.message) << "a refused page is told in the window";
    }
}

// A failed open must not stick to the window. The submission that was waiting gets the message,
// the controller stays without a context, and the next submission begins again from the start.
TEST_F(BrowsingTest, AFailedAcquisitionIsShownAndTheNextReturnOpens)
{
    const auto failed = std::make_shared<std::optional<Result>>();
    browsing->prepareSubmission(SubmissionTarget::newTab, [failed](Result outcome) { *failed = outcome; });
    open(false);
    EXPECT_EQ(message(*failed), "Couldn\u2019t open a private session. Press Return to retry or close this window.");
    EXPECT_FALSE(browsing->hasContext());
    const auto retried = std::make_shared<std::optional<Result>>();
    browsing->prepareSubmission(SubmissionTarget::newTab, [retried](Result outcome) { *retried = outcome; });
    // The failed open was already taken off the list, so the one entry here belongs to the retry.
    ASSERT_EQ(opens.size(), 1u) << "the retry starts a new open";
    open();
    ASSERT_TRUE(retried->has_value());
    EXPECT_TRUE(retried->value().has_value());
    EXPECT_NE(browsing->makePage(), nullptr);
}

// Walks through the states of a close: pending, refused because a page stayed, asked again and
// completed. Pages may be made only before the first request and after a refused one.
TEST_F(BrowsingTest, TheCloseConfirmation)
{
    (void)submit();
    open();
    ASSERT_NE(browsing->makePage(), nullptr);

    EXPECT_FALSE(confirm().has_value()) << "waits for the pages";
    // Copied now, because the next confirm() points lastAnswer at another answer.
    const auto first = lastAnswer;
    EXPECT_TRUE(browsing->closingWindow());
    EXPECT_EQ(browsing->makePage(), nullptr) << "no page while closing";
    // The second request is turned down at once and is not passed on, so the model still holds a
    // single close. The first request keeps its own answer open.
    EXPECT_EQ(confirm(), std::optional(false)) << "a second request while the first runs";
    ASSERT_EQ(model->closing.size(), 1u);

    model->closing[0](false); // a leave prompt kept a page
    EXPECT_EQ(*first, std::optional(false));
    EXPECT_FALSE(browsing->closingWindow()) << "the window is usable again";
    EXPECT_NE(browsing->makePage(), nullptr);

    EXPECT_FALSE(confirm().has_value());
    // Index 1 is the second close passed to the model; the first stays in the list after its
    // answer.
    model->closing.at(1)(true);
    EXPECT_EQ(*lastAnswer, std::optional(true));
    EXPECT_TRUE(browsing->closingWindow());
    // A completed close is remembered: the controller says yes without asking the model, which is
    // why the count below stays at 2.
    EXPECT_EQ(confirm(), std::optional(true)) << "after a completed close, at once";
    EXPECT_EQ(model->closing.size(), 2u);
}

// Checks the order in which a retirement lets go. Some steps happen before retire() returns; the
// rest wait in turn for the transfer, the content and the context's teardown, and the task is done
// only after the last of them.
TEST_F(BrowsingTest, RetirementAwaitsTheTransferThenTheContentThenTheTeardown)
{
    const auto exporting = std::make_shared<WritingExport>();
    // The export has to be in the parts when the controller is created, so the pair made in SetUp
    // is replaced. The session comes first because make() reads it.
    session = newSession();
    browsing = make(exporting);
    ASSERT_TRUE(session->hasMember(browsing->id()));
    (void)submit();
    open();
    // By the time this returns the window has dropped its context and refuses new pages. Undo is
    // cleared before the page factory is detached, and content is not yet asked to finish.
    const auto task = browsing->retire();
    EXPECT_TRUE(browsing->retired());
    EXPECT_FALSE(browsing->hasContext());
    EXPECT_EQ(browsing->makePage(), nullptr);
    EXPECT_EQ(model->steps, (std::vector<std::string> {"undo cleared", "detach"}));
    // This window was the only member, so its leaving starts the teardown at once, while the
    // transfer is still running.
    ASSERT_TRUE(session->teardown()) << "the last member left";
    EXPECT_FALSE(task->isDone());

    // Answers the question that the retirement put to the export, which lets the next step begin.
    exporting->transferEnds();
    EXPECT_EQ(model->steps.back(), "finish content") << "the library session finishes after the transfer";
    EXPECT_FALSE(task->isDone());
    ASSERT_TRUE(model->finishing);
    // Content is finished, but the task also waits for the session, so it must still be open after
    // this.
    model->finishing();
    EXPECT_FALSE(task->isDone()) << "the context is still closing";
    // The single stored close belongs to this session. Running it reports the context as gone, the
    // last thing the task waits for.
    ASSERT_EQ(closes.size(), 1u);
    closes[0]();
    EXPECT_TRUE(task->isDone());
}

// Closing is put on the main queue rather than done inside the model's callback. The conditions
// are looked at again when that queued work runs, so whatever happened in between can still call
// the close off.
TEST_F(BrowsingTest, AnEmptiedPlenixClosesTheWindowOnTheNextTurn)
{
    ASSERT_TRUE(model->plenixEmptied);
    model->plenixEmptied();
    EXPECT_EQ(window->closes, 0) << "not in the same turn";
    mainQueue.runUntilIdle();
    EXPECT_EQ(window->closes, 1);

    model->plenixEmptied();
    // Set after the callback but before the queue runs: the close is dropped because the frame
    // count is read late.
    model->frames = 1; // a tab was added in between
    mainQueue.runUntilIdle();
    EXPECT_EQ(window->closes, 1);

    // With the count back at 0, only the pending confirmation is left to hold the close back.
    model->frames = 0;
    EXPECT_FALSE(confirm().has_value());
    model->plenixEmptied();
    mainQueue.runUntilIdle();
    EXPECT_EQ(window->closes, 1) << "not while a close is confirmed";
}

// A window can leave its session through the model's report that its pages closed, without being
// retired. As the last member it starts the teardown.
TEST_F(BrowsingTest, ThePagesClosingLeavesTheSession)
{
    (void)submit();
    open();
    ASSERT_TRUE(model->pagesDidClose);
    model->pagesDidClose();
    EXPECT_FALSE(session->hasMember(browsing->id()));
    EXPECT_TRUE(session->teardown());
    (void)browsing->retire(); // leaving again changes nothing
    // Still one close request: the context is torn down for the first leaving and not again for
    // the retirement.
    EXPECT_EQ(closes.size(), 1u);
}

// Starts from a scene in which a popup is allowed and changes it row by row, so a refused row
// points to the condition that caused it. There are two allowed roads, one for the active page and
// one for the link preview.
TEST_F(BrowsingTest, WhichPopupsMayOpen)
{
    // The picture a permitted popup of the active page sees; each row changes one thing.
    PopupScene open;
    open.userGesture = true;
    open.windowKey = true;
    open.openerIsActivePage = true;
    // Builds the preview's allowed scene on top of the active page's, keeping the gesture and the
    // key window. The preview needs more: its opener must be suppressed and the popup must ask for
    // a tab.
    const auto previewing = [&] {
        PopupScene scene = open;
        scene.openerIsActivePage = false;
        scene.previewShowsPage = true;
        scene.openerIsPreviewPage = true;
        scene.openerSuppressed = true;
        scene.tabDisposition = true;
        return scene;
    };
    struct Case {
        const char* name;
        // A function rather than a flag, because some rows set one field and others swap in the
        // whole preview scene first.
        std::function<void(PopupScene&)> change;
        bool permitted;
    };
    const Case cases[] =
        {
            {"the active page's popup with a gesture", [](PopupScene&) {}, true},
            {"no user gesture", [](PopupScene& s) { s.userGesture = false; }, false},
            {"the window is not key", [](PopupScene& s) { s.windowKey = false; }, false},
            {"a sheet is up", [](PopupScene& s) { s.sheet = true; }, false},
            {"a script dialog shows", [](PopupScene& s) { s.dialogShown = true; }, false},
            {"the command bar takes the input", [](PopupScene& s) { s.overlayInput = true; }, false},
            {"a background tab's popup", [](PopupScene& s) { s.openerIsActivePage = false; }, false},
            {"the preview's own new tab", [&](PopupScene& s) { s = previewing(); }, true},
            {"the preview's popup, opener not suppressed",
                [&](PopupScene& s) {
        s = previewing();
        s.openerSuppressed = false;
             },
                false},
            {"the preview's new window",
                [&](PopupScene& s) {
        s = previewing();
        s.tabDisposition = false;
             },
                false},
               {"the preview closing",
                   [&](PopupScene& s) {
        s = previewing();
        s.previewClosing = true;
                },
                   false},
        {"the active page's while the preview shows",
            [&](PopupScene& s) {
        // Only the opener differs from the allowed preview scene. The active page has its gesture
        // and key window here, and is refused because the preview is showing.
        s = previewing();
        s.openerIsPreviewPage = false;
        s.openerIsActivePage = true;
         },
            false},
        };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row works on a fresh copy, so its change does not reach the next row.
        PopupScene scene = open;
        row.change(scene);
        EXPECT_EQ(browsing->permitsPopup(scene), row.permitted);
    }
    EXPECT_FALSE(confirm().has_value());
    // This is the scene that the first row allowed, so the pending close alone accounts for the
    // refusal.
    EXPECT_FALSE(browsing->permitsPopup(open)) << "from the close confirmation on";
}

// The window's own undo applies when nothing else has a claim on the key. Each flag, set alone, is
// enough to leave undo to the command bar, the preview, a field or the page.
TEST_F(BrowsingTest, WhenUndoReachesTheWindowsOwnSteps)
{
    struct Case {
        const char* name;
        ChromeUndoScene scene;
        bool chrome;
    };
    // The flags are filled by position: command bar panel, preview showing, typing in a field,
    // active page with the keyboard. For example {false, false, true, false} is typing in a field.
    const Case cases[] = {
        {"the board has the keyboard", {false, false, false, false}, true},
        {"the command bar's panel is open", {true, false, false, false}, false},
        {"the link preview shows a page", {false, true, false, false}, false},
        {"typing in a field", {false, false, true, false}, false},
        {"the active page has the keyboard", {false, false, false, true}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(browsing->usesChromeUndo(row.scene), row.chrome);
    }
}

// A capture question may act only while the user still sees what it was asked about. Each of the
// twelve rows spoils one condition of a scene that passes, and one spoiled condition is enough to
// refuse it.
TEST_F(BrowsingTest, WhenACaptureQuestionMayAct)
{
    // The picture a question sees while it may act; each row changes one thing.
    CaptureScene acting;
    // These nine flags must be true. The other three, for a sheet or modal window, the preview and
    // a script dialog, are left unset here and each refuses when raised.
    acting.targetAlive = true;
    acting.shellAvailable = true;
    acting.windowKey = true;
    acting.applicationActive = true;
    acting.pageIsActive = true;
    acting.sameFocusMode = true;
    acting.sameFrameShown = true;
    acting.viewInWindow = true;
    acting.viewVisible = true;
    struct Case {
        const char* name;
        std::function<void(CaptureScene&)> change;
    };
    const Case refusals[] = {
        {"the page or its frame went", [](CaptureScene& s) { s.targetAlive = false; }},
        {"the content is not on screen", [](CaptureScene& s) { s.shellAvailable = false; }},
        {"the window is not key", [](CaptureScene& s) { s.windowKey = false; }},
        {"the application is in the background", [](CaptureScene& s) { s.applicationActive = false; }},
        {"a sheet or a modal window is up", [](CaptureScene& s) { s.sheetOrModal = true; }},
        {"the link preview shows a page", [](CaptureScene& s) { s.previewShowsPage = true; }},
        {"a script dialog shows", [](CaptureScene& s) { s.dialogShown = true; }},
        {"another tab is the active page", [](CaptureScene& s) { s.pageIsActive = false; }},
        {"focus mode changed", [](CaptureScene& s) { s.sameFocusMode = false; }},
        {"another frame is shown", [](CaptureScene& s) { s.sameFrameShown = false; }},
        {"the page's view is in another window", [](CaptureScene& s) { s.viewInWindow = false; }},
        {"the page's view is hidden or clipped away", [](CaptureScene& s) { s.viewVisible = false; }},
    };
    // Checked before the rows: if the base scene were itself refused, every row would pass without
    // proving anything.
    EXPECT_TRUE(browsing->captureEligible(acting));
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        CaptureScene scene = acting;
        row.change(scene);
        EXPECT_FALSE(browsing->captureEligible(scene));
    }
    // From the close confirmation on a question loses its eligibility.
    EXPECT_FALSE(confirm().has_value());
    // The scene is unchanged from the one accepted above, so the controller's own closing state
    // decides here.
    EXPECT_FALSE(browsing->captureEligible(acting)) << "while closing";
}

// An alert shows only for the page in view with no sheet up. A leave question passes over both of
// those limits, but still needs the key window and a page that belongs to it.
TEST_F(BrowsingTest, WhichScriptDialogsShow)
{
    struct Case {
        const char* name;
        DialogScene scene;
        bool shown;
    };
    // The flags are filled by position: page of this window, window is key, sheet up, page in
    // view, leave question. So {true, true, true, false, true} is a leave question from a
    // background tab under a sheet, and it shows.
    const Case cases[] = {
        {"an alert of the page in view", {true, true, false, true, false}, true},
        {"an alert of a background tab", {true, true, false, false, false}, false},
        {"a leave question of a background tab", {true, true, false, false, true}, true},
        {"an alert under a sheet", {true, true, true, true, false}, false},
        {"a leave question under a sheet", {true, true, true, false, true}, true},
        {"the window not key", {true, false, false, true, true}, false},
        {"a page of another window", {false, true, false, true, true}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(browsing->showsDialog(row.scene), row.shown);
    }
    (void)browsing->retire();
    // The first row was shown a moment ago, so retirement is what refuses it now.
    EXPECT_FALSE(browsing->showsDialog(cases[0].scene)) << "after retirement";
}

// Tries the ways a popup's page can reach the window. A page is taken in only if the opener is
// bound, the context matches, the move to this window succeeds, a slot is free and no close is
// under way.
TEST_F(BrowsingTest, APopupBecomesTheWindowsPageOnlyFromItsOwnPagesInItsContext)
{
    (void)submit();
    open();
    const auto opener = browsing->makePage();
    ASSERT_NE(opener, nullptr);
    // Makes a page straight from a context, past the controller, so a test can choose a context or
    // host window that the controller would not. It gives null when the page could not be made.
    const auto popupOf = [&](const std::shared_ptr<sdk::ChromiumContext>& in, const platform::Uuid& window) {
        auto made = in->makePage(std::nullopt, window);
        return made ? *made : nullptr;
    };
    EXPECT_EQ(browsing->adopt(popupOf(context, browsing->id()), opener), nullptr) << "an opener not yet shown";
    // Binding is what makes the opener count as shown. From here on, a refusal must come from
    // something about the popup itself.
    opener->bindPage(7, false, {});

    // Made for another window in the context: a failed move closes it with the reason told,
    // else it is moved in, on a slot of its own.
    const auto unmoved = popupOf(context, platform::Uuid::random());
    ASSERT_NE(unmoved, nullptr);
    // The fake framework has not yet been told to let a move succeed, so this adoption fails at
    // the move and the page is closed.
    EXPECT_EQ(browsing->adopt(unmoved, opener), nullptr);
    EXPECT_FALSE(unmoved->isLive());
    ASSERT_FALSE(model->notices.empty());
    EXPECT_EQ(model->notices.back(), "The Chromium page could not move to that window.");
    // From here the fake reports a successful move, so the next page made for another window can
    // be brought over.
    qvk_fake::slot<Export::QVKPageMoveToHost>().result = 1;
    const auto elsewhere = popupOf(context, platform::Uuid::random());
    ASSERT_NE(elsewhere, nullptr);
    const auto reservedBefore = budget->reserved.size();
    const auto adopted = browsing->adopt(elsewhere, opener);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(elsewhere->hostWindowID(), browsing->id());
    EXPECT_EQ(browsing->adapterOf(elsewhere), adopted);
    // One reservation more than before: the adopted page takes its own slot and does not share its
    // opener's.
    EXPECT_EQ(budget->reserved.size(), reservedBefore + 1);
    ASSERT_NE(adopted->sharedSlot(), nullptr);

    // Another context's page is closed, and so is one without a free slot, with the reason told.
    const auto foreign = popupOf(openContext("OTHER"), browsing->id());
    ASSERT_NE(foreign, nullptr);
    // The page already carries this window's ID, so its context is the only thing left to refuse
    // it.
    EXPECT_EQ(browsing->adopt(foreign, opener), nullptr);
    EXPECT_FALSE(foreign->isLive());
    const auto unslotted = popupOf(context, browsing->id());
    // Context and window both match here, so the refused slot is what stops the adoption; status 4
    // brings the message checked below.
    budget->refusals = {4};
    EXPECT_EQ(browsing->adopt(unslotted, opener), nullptr);
    EXPECT_FALSE(unslotted->isLive());
    ASSERT_FALSE(model->notices.empty());
    EXPECT_EQ(model->notices.back(), "New tab blocked: the page-loading queue is full. Wait a moment and retry.");

    // From the close confirmation on, popups are closed.
    EXPECT_FALSE(confirm().has_value());
    const auto late = popupOf(context, browsing->id());
    // The queued refusal was used up by the page before, so the pending close is the reason this
    // one is turned away.
    EXPECT_EQ(browsing->adopt(late, opener), nullptr);
    EXPECT_FALSE(late->isLive());
}

} // namespace
} // namespace plenix::incognito
