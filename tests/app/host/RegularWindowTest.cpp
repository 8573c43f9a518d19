// A regular window host over real SDK pages with fake window parts: its opening states, its
// shared page slots, its close and the routing of its pages' requests.

#include "sdk/core/ClientFixture.h"
#include "app/host/RegularWindowHost.h"
#include "HostTestSupport.h"
#include "PageViews.h"
#include "RegularWindowFakes.h"
#include "app/host/RuntimeHandlers.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using testing::FakeBudget;
using testing::FakeOwner;
using testing::FakeParts;
using Kind = ChromiumJavaScriptDialogRequest::Kind;

// One object implements both request interfaces, so a single answer field tells what became of it
// whether it went to presentDialog or to chooseFile. "unanswered" means that neither cancel nor
// accept was called.
struct Request final : ChromiumFileChooserRequest, ChromiumJavaScriptDialogRequest {
    Request(PagePointer page, Kind kind = Kind::alert)
        : m_page(std::move(page))
        , m_kind(kind)
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_page; }
    Kind kind() const override { return m_kind; }
    // The comma operator records the answer and then yields true, the value returned to the host.
    bool cancel() override { return answer = "cancelled", true; }
    bool accept(const std::optional<std::string>&) override { return answer = "accepted", true; }
    PagePointer m_page;
    Kind m_kind;
    std::string answer = "unanswered";
};

// The development switches are cleared around every case.
struct Environment {
    Environment()
    {
        for (const char* name : names)
            ::unsetenv(name);
    }
    ~Environment()
    {
        for (const char* name : names)
            ::unsetenv(name);
    }
    // A switch that a test sets has to be listed here, or its value would leak into the tests that
    // run after it in the same process.
    static constexpr const char* names[] = {"PLENIX_MANUAL_FRAMES", "PLENIX_RENDERER", "PLENIX_SCENE_COUNT",
        "PLENIX_LIFECYCLE"};
};

// Replaced content goes later; flushed so that only the shown view is found.
void flushReplaced()
{
    // A null receiver with this event type delivers the pending deletions of all objects and
    // leaves other kinds of posted events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<std::string> buttonsOf(QWidget& window)
{
    flushReplaced();
    std::vector<std::string> texts;
    for (const auto* button : window.findChildren<QPushButton*>())
        texts.push_back(button->text().toStdString());
    return texts;
}

std::string labelText(QWidget& window, const char* name)
{
    flushReplaced();
    const auto* label = window.findChild<QLabel*>(name);
    // A missing label and a label with no text both give an empty string, so comparing with ""
    // cannot tell them apart.
    return label ? label->text().toStdString() : std::string();
}

void click(QWidget& window, const char* text)
{
    flushReplaced();
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(text)) {
            // The click may replace the view that owns these buttons, so the loop is left at once
            // and the remaining pointers are not touched.
            button->click();
            return;
        }
    // This failure is not fatal: the test goes on and its later expectations run against an
    // unclicked window.
    ADD_FAILURE() << "no button " << text;
}

void screenshot(QWidget& window, const char* name)
{
    // Pending layout and paint events run first, so the picture shows the current view.
    QApplication::processEvents();
    window.grab().save(QString(PLENIX_ARTIFACTS_DIR) + "/regular-window-" + name + ".png");
}

class RegularWindow : public sdk::testing::SdkClient {
protected:
    // The base fixture comes first because the rest builds on its runtime, and the context is
    // opened last. It goes into the owner without answering anything: profile() returns it from
    // the start, yet a window still waits for its completion to be called.
    void SetUp() override
    {
        SdkClient::SetUp();
        views.install();
        ready();
        owner->context = openContext();
    }
    void TearDown() override
    {
        // Hosts are stopped and released while the SDK fixture is still up, since they hold pages
        // that belong to its runtime.
        for (auto& host : hosts)
            host->stop();
        hosts.clear();
        SdkClient::TearDown();
    }

    std::shared_ptr<RegularWindowHost> makeHost(std::shared_ptr<FakeParts> with)
    {
        auto host = RegularWindowHost::create(owner, std::move(with));
        // The fixture keeps its own reference, so a host stays alive until TearDown even when the
        // test ignores the returned pointer.
        hosts.push_back(host);
        return host;
    }

    // A started window whose profile and content blocker opened.
    std::shared_ptr<RegularWindowHost> openWindow(const std::shared_ptr<FakeParts>& with)
    {
        auto host = makeHost(with);
        host->start(nullptr);
        // This answers the oldest waiting request, so no other window may have one pending when
        // openWindow is called.
        owner->answerProfile(owner->context);
        // EXPECT is needed here, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(host->model(), nullptr);
        return host;
    }

    // A live page of the window, bound to a frame.
    std::shared_ptr<PlenixChromiumPage> boundPage(FakeParts& with, std::uint64_t id)
    {
        auto page = with.model->live();
        EXPECT_NE(page, nullptr);
        page->bindPage(id, false, {});
        return page;
    }

    // A page active in the current frame, a bound page behind it and one for the link preview.
    std::tuple<std::shared_ptr<PlenixChromiumPage>, std::shared_ptr<PlenixChromiumPage>,
        std::shared_ptr<PlenixChromiumPage>>
    threePages()
    {
        auto front = boundPage(*parts, 1);
        auto behind = boundPage(*parts, 2);
        // The third page is left unbound, and a test makes it the preview's page by putting it in
        // parts->preview.shown.
        auto preview = parts->model->live();
        parts->model->frame = "frame-1";
        // The active page is matched by frame name and held weakly; the model's livePages keeps it
        // alive.
        parts->model->active = front;
        return {front, behind, preview};
    }

    // Declared first among these members, so the switches are cleared when the fixture is
    // constructed, ahead of SetUp and ready().
    Environment environment;
    testing::PageViews views;
    std::shared_ptr<FakeOwner> owner = std::make_shared<FakeOwner>();
    std::shared_ptr<FakeParts> parts = std::make_shared<FakeParts>();
    std::vector<std::shared_ptr<RegularWindowHost>> hosts;
};

// Checks the state on both sides of a single answerProfile call: a board that is visible but not
// yet the host's model, then the same board with its settings, budget and delayed pages in place.
TEST_F(RegularWindow, TheBoardShowsBeforeTheProfileOpensAndItsPagesWaitForIt)
{
    const auto host = makeHost(parts);
    host->start(nullptr);
    host->start(nullptr);
    auto* window = host->chromiumWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // toUpper binds to the converted identifier alone, so the "regular.window." prefix stays in
    // lower case.
    EXPECT_EQ(window->accessibleName(),
        "regular.window." + QString::fromStdString(host->windowID().uuidString()).toUpper());
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(owner->pendingProfile.size(), 1u) << "a second start opens nothing more";
    EXPECT_TRUE(host->opening());
    // The board is built and shown while the profile opens; it is the window's model only then.
    ASSERT_NE(parts->model, nullptr);
    EXPECT_EQ(parts->contentsMade, 1);
    // parts->model already exists at this point; the host withholds it until the opening succeeds,
    // and that is how callers can tell the two states apart.
    EXPECT_EQ(host->model(), nullptr);
    EXPECT_EQ(owner->installs, 0);
    EXPECT_EQ(labelText(*window, "opening"), "") << "the window shows the board, not the opening";
    EXPECT_TRUE(buttonsOf(*window).empty());
    screenshot(*window, "board-before-profile");

    // A page the board asks for meanwhile waits; none is made before the profile is open.
    std::vector<std::shared_ptr<PlenixChromiumPage>> resumed;
    auto& pages = *parts->model->pages;
    // The result is stored even when it is null, so the size of resumed counts the calls and its
    // entries tell whether a page was made.
    const auto resume = [&] { resumed.push_back(pages.makePage()); };
    EXPECT_TRUE(pages.deferPage(resume));
    EXPECT_TRUE(pages.deferPage(resume));
    // Asking directly during the opening gives null and queues nothing; only deferPage makes a
    // caller wait.
    EXPECT_EQ(host->makePage(), nullptr);
    EXPECT_TRUE(resumed.empty());

    // Both fakes answer synchronously, so the blocker, the budget and the two waiting pages are
    // settled before this call returns.
    owner->answerProfile(owner->context);
    EXPECT_FALSE(host->opening());
    EXPECT_EQ(parts->contentBlocker.installs, 1) << "the first window installs the default filters";
    EXPECT_EQ(host->model(), parts->model);
    // The model was made while the owner had no budget yet, so it was given null and the host
    // takes the model's own budget instead.
    EXPECT_EQ(parts->model->sharedBudget, nullptr);
    EXPECT_EQ(parts->contentsMade, 1) << "the board is not built again";
    EXPECT_EQ(window->centralWidget(), parts->settingsAttachedTo) << "the settings join the board's content";
    EXPECT_EQ(owner->installs, 1);
    EXPECT_EQ(owner->shared, parts->model->ownBudget) << "the first window's budget is shared";
    ASSERT_EQ(resumed.size(), 2u) << "the waiting pages are made once the profile is open";
    EXPECT_NE(resumed[0], nullptr);
    EXPECT_NE(resumed[1], nullptr);
    // False tells the caller to make the page itself; the callback it passed is not queued.
    EXPECT_FALSE(pages.deferPage(resume)) << "later pages are made at once";
    EXPECT_NE(parts->model->live(), nullptr);
}

// Follows one board through two failures and a success. Waiting callbacks must run on failure too,
// or whoever asked for a page would wait forever, and the board widget has to survive being
// swapped out for the failure view.
TEST_F(RegularWindow, AFailedOpeningRefusesTheWaitingPagesAndShowsTheSameBoardOnceItOpens)
{
    parts->contentBlocker.failure = "No filters.";
    const auto host = makeHost(parts);
    host->start(nullptr);
    auto* window = host->chromiumWindow();
    // The guarded pointer turns null if the widget is destroyed, which makes the later checks on
    // the board meaningful.
    QPointer<QWidget> board = window->centralWidget();
    ASSERT_TRUE(board);
    std::vector<std::shared_ptr<PlenixChromiumPage>> resumed;
    auto& pages = *parts->model->pages;
    ASSERT_TRUE(pages.deferPage([&] { resumed.push_back(pages.makePage()); }));

    owner->answerProfile(owner->context);
    EXPECT_EQ(labelText(*window, "headline"), "Couldn\u2019t set up Plenix Filters");
    EXPECT_EQ(host->model(), nullptr);
    ASSERT_EQ(resumed.size(), 1u) << "the waiting page resumes";
    EXPECT_EQ(resumed[0], nullptr) << "and is refused: the window did not open";
    EXPECT_EQ(host->makePage(), nullptr);
    ASSERT_TRUE(board) << "the board waits behind the failure view";
    EXPECT_FALSE(board->isVisible());

    // A retry waits again; continuing shows the same board, whose pages are made.
    click(*window, "Try again");
    // The click put the window back into its opening state and queued a new profile request, so
    // deferring works again.
    EXPECT_TRUE(pages.deferPage([&] { resumed.push_back(pages.makePage()); }));
    owner->answerProfile(owner->context);
    // One refused callback from the first attempt and one from the second make two; the blocker's
    // failure is still set.
    EXPECT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[1], nullptr);
    QApplication::processEvents();
    click(*window, "Continue without filtering");
    // Continuing asks for the profile a third time, and the opening succeeds although the fake
    // blocker would still fail.
    owner->answerProfile(owner->context);
    flushReplaced();
    EXPECT_EQ(host->model(), parts->model);
    EXPECT_EQ(parts->contentsMade, 1);
    ASSERT_TRUE(board);
    EXPECT_EQ(window->centralWidget(), board.data());
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>("headline"), nullptr);
    EXPECT_NE(host->makePage(), nullptr);
}

// Runs one fresh window through each cause of failure and compares the whole view. No row opens a
// model, so the owner never receives a budget and each window is treated as the first, the one
// that tries the blocker.
TEST_F(RegularWindow, FailureStatesShowExactlyTheirButtons)
{
    struct Row {
        const char* name;
        // Null means that the row sets no switch; the value is read only when a name is given.
        const char* variable;
        const char* value;
        bool manualFrames;
        std::optional<std::string> blockerFailure;
        const char* headline;
        std::string description;
        std::vector<std::string> buttons;
    };
    const std::string refusal = "Chromium is unavailable: Open the main Plenix window to use Chromium.";
    // The three switches lead to the same refusal although their values differ, and the scene
    // count row shows that an empty value is enough, since the variable is still set. Only the
    // blocker's failure offers to continue, because a window can do without filters but not
    // without its profile.
    const Row rows[] = {
        {"renderer-switch", "PLENIX_RENDERER", "gl", false, std::nullopt, "Couldn\u2019t open the browser profile",
            refusal, {"Try again", "Quit"}},
        {"scene-count-switch", "PLENIX_SCENE_COUNT", "", false, std::nullopt, "Couldn\u2019t open the browser profile",
            refusal, {"Try again", "Quit"}},
        {"lifecycle-switch", "PLENIX_LIFECYCLE", "1", false, std::nullopt, "Couldn\u2019t open the browser profile",
            refusal, {"Try again", "Quit"}},
        {"blocker-failure", nullptr, nullptr, false, "The filter lists could not be read.",
            "Couldn\u2019t set up Plenix Filters", "The filter lists could not be read.",
            {"Try again", "Continue without filtering", "Quit"}},
        // Manual frames leave the switches alone.
        {"manual-frames", "PLENIX_RENDERER", "gl", true, "Blocked.", "Couldn\u2019t set up Plenix Filters", "Blocked.",
            {"Try again", "Continue without filtering", "Quit"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew in each pass and destroyed at its end, so one row's switches do not reach the
        // next.
        Environment clean;
        if (row.variable)
            ::setenv(row.variable, row.value, 1);
        if (row.manualFrames)
            ::setenv("PLENIX_MANUAL_FRAMES", "1", 1);
        auto with = std::make_shared<FakeParts>();
        with->contentBlocker.failure = row.blockerFailure;
        const auto host = makeHost(with);
        host->start(nullptr);
        // The queue can be empty here, when a switch refuses the opening before the profile is
        // requested; answerProfile would then fail its own assertion.
        if (!owner->pendingProfile.empty())
            owner->answerProfile(owner->context);
        auto* window = host->chromiumWindow();
        EXPECT_FALSE(host->opening());
        EXPECT_EQ(host->model(), nullptr);
        EXPECT_EQ(labelText(*window, "headline"), row.headline);
        EXPECT_EQ(labelText(*window, "description"), row.description);
        // Comparing whole lists checks the order as well, and fails on a button too many as much
        // as on a missing one.
        EXPECT_EQ(buttonsOf(*window), row.buttons);
        EXPECT_TRUE(window->isVisible()) << "the window stays open on the failure";
        screenshot(*window, row.name);
        // The host stays in the fixture's list, so it is stopped here to end this row's window
        // before the next one opens.
        host->stop();
    }
}

// The blocker's install counter separates the two ways out of the failure: it goes from 1 to 2 on
// a retry and stays at 2 when filtering is skipped.
TEST_F(RegularWindow, BlockerFailureRetriesOrContinuesWithoutFiltering)
{
    parts->contentBlocker.failure = "No filters.";
    const auto host = makeHost(parts);
    host->start(nullptr);
    owner->answerProfile(owner->context);
    auto* window = host->chromiumWindow();
    click(*window, "Try again");
    owner->answerProfile(owner->context);
    EXPECT_EQ(parts->contentBlocker.installs, 2) << "trying again tries the blocker again";
    EXPECT_EQ(host->model(), nullptr);

    QApplication::processEvents();
    click(*window, "Continue without filtering");
    owner->answerProfile(owner->context);
    EXPECT_EQ(parts->contentBlocker.installs, 2) << "continuing skips the blocker";
    EXPECT_NE(host->model(), nullptr);

    // Quit from a failure view starts the application-wide quit once.
    auto other = std::make_shared<FakeParts>();
    other->contentBlocker.failure = "No filters.";
    // The window opened above has installed its budget. Without this reset the next window would
    // count as a later one, skip the blocker and show no failure view to quit from.
    owner->shared.reset();
    const auto failed = makeHost(other);
    failed->start(nullptr);
    owner->answerProfile(owner->context);
    click(*failed->chromiumWindow(), "Quit");
    EXPECT_TRUE(owner->quitting);
    // The exact comparison also shows that the failed window had not been removed directly; the
    // quit is handed to the owner, which only logs it here.
    EXPECT_EQ(owner->trace, testing::Trace {"close next window"});
}

// Two windows share one owner. The first brings the budget and its own pages take no shared slot;
// the second draws on that budget, and its slots must return whether a page is refused or its
// window closes.
TEST_F(RegularWindow, LaterWindowsHoldSharedSlotsReleasedOnClose)
{
    const auto first = openWindow(parts);
    auto firstPage = parts->model->live();
    ASSERT_NE(firstPage, nullptr);
    EXPECT_EQ(firstPage->sharedSlot(), nullptr) << "the first window's pages hold no shared slot";

    auto second = std::make_shared<FakeParts>();
    const auto host = openWindow(second);
    EXPECT_EQ(second->contentBlocker.installs, 0) << "only the first window installs the blocker";
    // The downcast holds because the owner's shared budget is the FakeBudget that the first
    // window's model supplied.
    auto& budget = static_cast<FakeBudget&>(*owner->shared);
    EXPECT_EQ(second->model->sharedBudget, owner->shared);
    auto page = second->model->live();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->sharedSlot(), nullptr);
    // Comparing the whole set proves that the first window's page reserved nothing: the one held
    // slot belongs to the second window's page.
    EXPECT_EQ(budget.held, std::set<std::uint64_t> {page->sharedSlot()->slot()});

    // A refused page gives its slot back before the error leaves.
    const auto refused = host->wrap(false,
        []() -> std::expected<PagePointer, std::string> { return std::unexpected(std::string("refused")); });
    EXPECT_FALSE(refused.has_value());
    // wrap reserves a slot before it runs the maker. Held goes from 1 to 2 and back to 1 when the
    // maker fails.
    EXPECT_EQ(budget.held.size(), 1u);
    budget.full = true;
    EXPECT_EQ(host->makePage(), nullptr) << "a full budget makes no page";
    budget.full = false;

    std::weak_ptr<PlenixChromiumPage> weakPage = page;
    // With the test's reference gone, the model's livePages is what keeps the page, so the weak
    // pointer expires only if the close really lets go of it.
    page.reset();
    host->closeRegularWindow();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_TRUE(budget.held.empty()) << "closing the window released its slots";
    EXPECT_EQ(host->chromiumWindow(), nullptr);
    // The downloads belong to this window's parts, so the count shows that the closing window
    // retired its own session once.
    EXPECT_EQ(second->downloads.retired, 1);
    // The host is removed before the owner is asked whether to finish, since the owner has to see
    // the list without this window.
    EXPECT_EQ(owner->trace, (testing::Trace {"removed", "finish if empty"}));
    EXPECT_EQ(host->makePage(), nullptr) << "no pages once closing";
}

// The preview makes its pages through a callback the host gave it. The callback has to check the
// profile and the closing state on each call, because the preview can keep it longer than the
// window accepts pages.
TEST_F(RegularWindow, LinkPreviewPagesAreMadeOnlyForTheOpenProfile)
{
    openWindow(parts);
    auto second = std::make_shared<FakeParts>();
    const auto host = openWindow(second);
    auto& budget = static_cast<FakeBudget&>(*owner->shared);
    ASSERT_TRUE(second->preview.maker);
    auto made = second->preview.maker(owner->context);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE((*made)->preview());
    // previews logs reservations made with the preview flag, so ordinary page slots do not count
    // here.
    EXPECT_EQ(budget.previews.size(), 1u) << "a preview reservation of the shared budget";
    EXPECT_EQ((*made)->page()->hostWindowID(), host->windowID());

    // A second context of the same runtime is valid in itself; it is refused because it is not the
    // profile this window opened.
    const auto other = openContext();
    const auto refused = second->preview.maker(other);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), sdk::ChromiumError::closed().description());
    host->closeRegularWindow();
    // The callback can still be called after the close and reports an error instead of making a
    // page.
    EXPECT_FALSE(second->preview.maker(owner->context).has_value()) << "none once closing";
}

// Closes a window between start and the profile's answer. The window has to outlive
// closeRegularWindow, because the pending completion still returns to its host; that completion
// then finishes the close instead of opening the model.
TEST_F(RegularWindow, ClosingWhileOpeningWaitsAndNeverOpensTheModel)
{
    // A board whose library is open quits, saving what it holds; one still opening its library
    // holds nothing of the user's yet and goes with the window.
    for (const bool libraryOpening : {false, true}) {
        SCOPED_TRACE(libraryOpening ? "library opening" : "library open");
        auto with = std::make_shared<FakeParts>();
        // The owner serves both passes, so the first pass's closing steps must not remain for the
        // empty-trace check.
        owner->trace.clear();
        const auto host = makeHost(with);
        host->start(nullptr);
        ASSERT_NE(with->model, nullptr);
        // This has to be set before the close, which decides from it whether the board is asked to
        // quit.
        with->model->opensLibrary = libraryOpening;
        host->closeRegularWindow();
        EXPECT_EQ(with->model->isQuitting, !libraryOpening);
        // The board's content goes before the close goes on.
        flushReplaced();
        QApplication::processEvents();
        EXPECT_TRUE(host->closing());
        EXPECT_NE(host->chromiumWindow(), nullptr) << "the close waits for the opening";
        EXPECT_TRUE(owner->trace.empty());
        owner->answerProfile(owner->context);
        EXPECT_EQ(host->model(), nullptr);
        // The profile opened successfully, yet no budget is installed, so the next pass starts as
        // a first window again.
        EXPECT_EQ(owner->installs, 0);
        EXPECT_EQ(with->contentsMade, 1);
        EXPECT_EQ(host->chromiumWindow(), nullptr);
        EXPECT_EQ(owner->trace, (testing::Trace {"removed", "finish if empty"}));
    }
}

// Drives the close from the widget itself and stops it at a preview page whose own close is
// undecided. The framework's answer then decides: the window goes, or the close is abandoned
// together with the application's quit.
TEST_F(RegularWindow, WindowCloseButtonGoesThroughTheCloseSequence)
{
    for (const bool previewCloses : {true, false}) {
        SCOPED_TRACE(previewCloses ? "the preview's page closes" : "the preview's page stays");
        auto with = std::make_shared<FakeParts>();
        // With no budget in the owner, each pass opens a first window that needs only its own
        // parts.
        owner->shared.reset();
        owner->trace.clear();
        // The flag starts out true so that an abandoned close can be seen to set it back to false.
        owner->quitting = true;
        const auto host = openWindow(with);
        with->chooser.holds = true;
        with->pageDialogs.shown = true;
        const auto previewPage = with->model->live()->page();
        with->preview.shown = previewPage;
        // The page has been asked to close, but the framework has not answered, so the window
        // finds a close already under way and must wait for it.
        previewPage->close();
        host->chromiumWindow()->close();
        EXPECT_NE(host->chromiumWindow(), nullptr) << "waits for the link preview's page";
        EXPECT_FALSE(with->chooser.holds);
        // The open chooser and dialog are dismissed at the start of the close, before its outcome
        // is known.
        EXPECT_FALSE(with->pageDialogs.shown);
        EXPECT_EQ(with->permission.cancelled, 1);
        EXPECT_TRUE(with->preview.isClosing);
        host->closeRegularWindow();
        EXPECT_EQ(with->permission.cancelled, 1) << "a second close while waiting does nothing";

        with->preview.shown = nullptr;
        if (previewCloses)
            frameworkClosed(previewPage);
        else
            frameworkCancelledClose(previewPage);
        // What follows the framework's answer is queued on the main queue, so it has to be drained
        // before the result can be read.
        mainQueue.runUntilIdle();
        EXPECT_EQ(host->chromiumWindow() == nullptr, previewCloses);
        // During a quit the owner is sent on to the next window; in the tests that close without
        // quitting, "finish if empty" stands in this place. A page that stays leaves no step in
        // the trace.
        EXPECT_EQ(owner->trace, (previewCloses ? testing::Trace {"removed", "close next window"} : testing::Trace {}));
        EXPECT_EQ(owner->quitting, previewCloses) << "a page that stays abandons the quit";
    }
}

// Asks the same host about one request after another, with the preview's state rewritten for each
// row, so no answer depends on the row before it.
TEST_F(RegularWindow, PopupPolicy)
{
    using D = Disposition;
    const auto host = openWindow(parts);
    const auto bound = boundPage(*parts, 7);
    const auto unbound = parts->model->live();
    const auto previewPage = parts->model->live();
    struct Row {
        const char* name;
        int opener; // 0 bound, 1 unbound, 2 the preview's page
        D disposition;
        bool gesture;
        bool suppressed;
        bool previewShown;
        bool previewClosing;
        bool answer;
    };
    // A board page needs a binding, a user gesture, no preview in front of it and a disposition
    // that opens a window, tab, popup or split view. The preview's page follows a narrower rule: a
    // gesture, a suppressed opener, a foreground or background tab, and a preview that is not
    // closing. That page is unbound, so its rule cannot rest on a binding.
    const Row rows[] = {
        {"new window with gesture", 0, D::newWindow, true, false, false, false, true},
        {"singleton tab", 0, D::singletonTab, true, false, false, false, true},
        {"foreground tab", 0, D::newForegroundTab, true, false, false, false, true},
        {"background tab", 0, D::newBackgroundTab, true, false, false, false, true},
        {"popup", 0, D::newPopup, true, false, false, false, true},
        {"split view", 0, D::newSplitView, true, false, false, false, true},
        {"current tab", 0, D::currentTab, true, false, false, false, false},
        {"save to disk", 0, D::saveToDisk, true, false, false, false, false},
        {"off the record", 0, D::offTheRecord, true, false, false, false, false},
        {"picture in picture", 0, D::newPictureInPicture, true, false, false, false, false},
        {"unknown", 0, D::unknown, true, false, false, false, false},
        {"script popup", 0, D::newWindow, false, false, false, false, false},
        {"unbound opener", 1, D::newWindow, true, false, false, false, false},
        {"board page while previewing", 0, D::newWindow, true, false, true, false, false},
        {"preview foreground suppressed", 2, D::newForegroundTab, true, true, true, false, true},
        {"preview background suppressed", 2, D::newBackgroundTab, true, true, true, false, true},
        {"preview not suppressed", 2, D::newForegroundTab, true, false, true, false, false},
        {"preview script popup", 2, D::newForegroundTab, false, true, true, false, false},
        {"preview new window", 2, D::newWindow, true, true, true, false, false},
        {"preview closing", 2, D::newForegroundTab, true, true, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The order must match the opener index in the rows: 0 is bound, 1 unbound and 2 the
        // preview's page.
        const std::shared_ptr<PlenixChromiumPage> openers[] = {bound, unbound, previewPage};
        sdk::ChromiumPopupRequest request;
        request.opener = openers[row.opener]->page();
        request.disposition = row.disposition;
        request.userGesture = row.gesture;
        request.openerSuppressed = row.suppressed;
        parts->preview.shown = row.previewShown ? previewPage->page() : nullptr;
        parts->preview.isClosing = row.previewClosing;
        EXPECT_EQ(host->permitsPopup(request), row.answer);
    }
}

// Separates three outcomes: the download reaches the controller, the host cancels it beforehand,
// or the controller refuses it. Only the refusal produces a notice, and the host does not cancel
// in that case.
TEST_F(RegularWindow, DownloadAdmissionInOrder)
{
    const auto host = openWindow(parts);
    const auto bound = boundPage(*parts, 3);
    const auto unbound = parts->model->live();
    // A page of this context is made with the host's own window identifier, so that row fails on
    // the context alone.
    const auto elsewhere = openContext();
    struct Row {
        const char* name;
        // Called inside the loop, so rows that need a new page make it only when their turn comes.
        std::function<PagePointer()> page;
        bool quitting;
        // Zero marks an ordinary download. While quitting, ticket 0 is cancelled but ticket 9
        // still reaches the controller.
        std::uint64_t restartTicket;
        bool admits;
        int admitted;
        bool cancelled;
        bool notice;
    };
    const auto boundPage = [&] { return bound->page(); };
    const Row rows[] = {
        {"bound page", boundPage, false, 0, true, 1, false, false},
        {"controller refuses", boundPage, false, 0, false, 1, false, true},
        {"while quitting", boundPage, true, 0, true, 0, true, false},
        {"restart while quitting", boundPage, true, 9, true, 1, false, false},
        {"unbound page", [&] { return unbound->page(); }, false, 0, true, 0, true, false},
        {"unwrapped page", [&] { return *owner->context->makePage(std::nullopt, host->windowID()); }, false, 0, true, 0,
            true, false},
        {"other window's page", [&] { return *owner->context->makePage(std::nullopt, sdk::testing::hostWindowA()); },
            false, 0, true, 0, true, false},
        {"other context", [&] { return *elsewhere->makePage(std::nullopt, host->windowID()); }, false, 0, true, 0, true,
            false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        parts->downloads.admitted = 0;
        parts->downloads.admits = row.admits;
        parts->model->isQuitting = row.quitting;
        parts->model->notices.clear();
        const auto page = row.page();
        auto* handle = qvk_fake::mint<QVKDownload>();
        const auto download =
            std::make_shared<sdk::ChromiumDownload>(*runtime, handle, nullptr, row.restartTicket, 0.0, "file", page);
        // The count accumulates over the test, so it is read before receive and compared as a
        // difference.
        const auto cancels = qvk_fake::callCount<Export::QVKDownloadCancel>();
        host->receive(download, page);
        EXPECT_EQ(parts->downloads.admitted, row.admitted);
        EXPECT_EQ(qvk_fake::callCount<Export::QVKDownloadCancel>(), cancels + (row.cancelled ? 1 : 0));
        EXPECT_EQ(parts->model->notices,
            row.notice ? std::vector<std::string> {"Up to 8 downloads can run at once. Try again when one finishes."}
                       : std::vector<std::string> {});
        if (row.cancelled) {
            const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
            // The recorded call holds the completion at index 2 and its context at index 1.
            // Calling one with the other plays the framework's answer to the cancel, after which
            // the handle must have been released exactly once.
            std::get<2>(cancel)(std::get<1>(cancel));
            EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
        }
    }
    // The window should close through the model's normal quit, not from a model that already
    // counts as quitting.
    parts->model->isQuitting = false;
    host->closeRegularWindow();
    auto* handle = qvk_fake::mint<QVKDownload>();
    // The test still holds bound, so its page is available after the close and the refusal comes
    // from the host's state.
    const auto late = std::make_shared<sdk::ChromiumDownload>(*runtime, handle, nullptr, 0, 0.0, "file", bound->page());
    const auto cancels = qvk_fake::callCount<Export::QVKDownloadCancel>();
    host->receive(late, bound->page());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKDownloadCancel>(), cancels + 1) << "a closed window cancels";
    const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
    std::get<2>(cancel)(std::get<1>(cancel));
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
}

// Only one prompt may be open per window, and it must belong to the page in front. Requests that
// cannot be shown are cancelled rather than dropped, since the page waits for an answer; a leave
// question of a hidden page is passed to that page's own callback.
TEST_F(RegularWindow, DialogAndChooserExclusivity)
{
    const auto host = openWindow(parts);
    const auto [front, behind, previewPage] = threePages();
    struct Row {
        const char* name;
        int page; // 0 front, 1 behind, 2 preview, 3 unwrapped
        Kind kind;
        bool chooserOpen;
        bool previewShown;
        bool free;
        const char* answer; // "presented", "leave" or a request answer
    };
    const Row rows[] = {
        {"alert of the front page", 0, Kind::alert, false, false, true, "presented"},
        {"alert while a chooser is open", 0, Kind::alert, true, false, true, "cancelled"},
        {"alert while not free", 0, Kind::confirm, false, false, false, "cancelled"},
        {"alert of a page behind", 1, Kind::alert, false, false, true, "cancelled"},
        {"leave question of a page behind", 1, Kind::beforeUnload, false, false, true, "leave"},
        {"alert of a board page while previewing", 0, Kind::alert, false, true, true, "cancelled"},
        {"alert of the preview page", 2, Kind::prompt, false, true, true, "presented"},
        {"preview alert while a chooser is open", 2, Kind::alert, true, true, true, "cancelled"},
        {"unwrapped page", 3, Kind::alert, false, false, true, "cancelled"},
    };
    // Made directly from the context, this page has the right window identifier but no adapter, so
    // the host cannot place it on the board or in the preview.
    const auto unwrapped = *owner->context->makePage(std::nullopt, host->windowID());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PagePointer pages[] = {front->page(), behind->page(), previewPage->page(), unwrapped};
        // The count is cleared for each row because the result below treats a nonzero value as
        // "presented".
        parts->pageDialogs.presented = 0;
        parts->chooser.holds = row.chooserOpen;
        parts->preview.shown = row.previewShown ? previewPage->page() : nullptr;
        parts->free = row.free;
        bool left = false;
        native::EmbeddedPageCallbacks callbacks;
        // The callback notes that the question arrived and leaves it unanswered, which is enough
        // to tell "leave" from a cancel.
        callbacks.confirmLeave = [&](std::function<void(bool)>) { left = true; };
        // Binding again under the same id swaps in callbacks that refer to this row's flag.
        behind->bindPage(*behind->pageID(), false, std::move(callbacks));
        const auto request = std::make_shared<Request>(pages[row.page], row.kind);
        host->presentDialog(request);
        // The first sign that applies wins. For the leave question nothing is presented and left
        // is true, giving "leave"; if the host did nothing at all, the result would be
        // "unanswered" and match no row.
        const std::string answer = parts->pageDialogs.presented ? "presented" : left ? "leave" : request->answer;
        EXPECT_EQ(answer, row.answer);
    }

    struct ChooserRow {
        const char* name;
        bool dialogShown;
        bool free;
        bool presented;
    };
    const ChooserRow choosers[] = {
        {"free window", false, true, true},
        {"while a dialog is shown", true, true, false},
        {"window not free", false, false, false},
    };
    parts->preview.shown = nullptr;
    for (const auto& row : choosers) {
        SCOPED_TRACE(row.name);
        parts->chooser.presented = 0;
        parts->pageDialogs.shown = row.dialogShown;
        parts->free = row.free;
        const auto request = std::make_shared<Request>(front->page());
        // The fake chooser does not mark itself as holding a request when it presents one, so a
        // presented row does not block the next.
        host->chooseFile(request);
        EXPECT_EQ(parts->chooser.presented, row.presented ? 1 : 0);
        // An accepted chooser request stays open for the user, so "unanswered" is the right result
        // there.
        EXPECT_EQ(request->answer, row.presented ? "unanswered" : "cancelled");
    }
}

// A file choice takes time, so ownership is asked again through the stored test. Each refusing row
// changes one condition from an accepted case: another panel covers the page, a different page is
// in front, or the preview is closing.
TEST_F(RegularWindow, AttachmentOwnership)
{
    const auto host = openWindow(parts);
    const auto [front, behind, previewPage] = threePages();
    struct Row {
        const char* name;
        int page; // 0 front, 1 behind, 2 preview
        bool settingsSection;
        bool blockerPanel;
        bool releaseConfirmation;
        bool previewShown;
        bool previewClosing;
        bool owns;
    };
    const Row rows[] = {
        {"front page", 0, false, false, false, false, false, true},
        {"page behind", 1, false, false, false, false, false, false},
        {"settings shown", 0, true, false, false, false, false, false},
        {"blocker panel", 0, false, true, false, false, false, false},
        {"release confirmation", 0, false, false, true, false, false, false},
        {"board page while previewing", 0, false, false, false, true, false, false},
        {"preview page", 2, false, false, false, true, false, true},
        {"closing preview page", 2, false, false, false, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PagePointer pages[] = {front->page(), behind->page(), previewPage->page()};
        parts->settings->section = row.settingsSection;
        parts->contentBlocker.panel = row.blockerPanel;
        parts->model->releaseConfirmation = row.releaseConfirmation;
        parts->preview.shown = row.previewShown ? previewPage->page() : nullptr;
        parts->preview.isClosing = row.previewClosing;
        EXPECT_EQ(host->ownsAttachment(pages[row.page]), row.owns);
    }
    // The chooser's ownership test is the host's, and fails once the host is gone.
    parts->settings->section = false;
    parts->contentBlocker.panel = false;
    parts->model->releaseConfirmation = false;
    parts->preview.shown = nullptr;
    parts->preview.isClosing = false;
    // Earlier rows called the host directly; this goes through chooseFile to reach the test that
    // was handed to the chooser.
    host->chooseFile(std::make_shared<Request>(front->page()));
    ASSERT_TRUE(parts->chooser.owns);
    EXPECT_TRUE(parts->chooser.owns(front->page()));
    EXPECT_FALSE(parts->chooser.owns(behind->page()));
}

TEST_F(RegularWindow, SettingsCommandOpensCookiesOnce)
{
    const auto host = openWindow(parts);
    // The blocker's panel holds the command back, and the request is not remembered: clearing the
    // panel alone opens nothing.
    parts->contentBlocker.panel = true;
    host->openSettings();
    EXPECT_EQ(parts->settings->selected, 0);
    parts->contentBlocker.panel = false;
    host->openSettings();
    // The first accepted call sets section in the fake, so the repeated command finds a section
    // shown and the count stays at 1.
    host->openSettings();
    EXPECT_EQ(parts->settings->selected, 1) << "nothing while a section is shown";
}

// Adoption reserves a slot before the model has its say, so a refusal has to undo it. A second
// window is used because a first window's pages hold no shared slots.
TEST_F(RegularWindow, RefusedAdoptionGivesTheSlotBack)
{
    openWindow(parts);
    auto second = std::make_shared<FakeParts>();
    const auto host = openWindow(second);
    const auto opener = boundPage(*second, 4);
    auto& budget = static_cast<FakeBudget&>(*owner->shared);
    const auto held = budget.held.size();
    second->model->refusesAdoption = true;
    // The popup comes straight from the context, as yet without an adapter or a slot; adopt has to
    // supply both.
    const auto popup = *owner->context->makePage(std::nullopt, host->windowID());
    host->adopt(popup, opener->page(), nullptr, true);
    // The opener holds one slot, so held reads 1 before, 2 during the adoption and 1 again after
    // the refusal.
    EXPECT_EQ(budget.held.size(), held) << "the refused popup's slot is back";
    // The refused popup may not stay open; any of these signs that its close has begun is
    // accepted.
    EXPECT_TRUE(popup->isClosing() || popup->isClosed() || qvk_fake::callCount<Export::QVKPageForceClose>() > 0);

    second->model->refusesAdoption = false;
    const auto adopted = *owner->context->makePage(std::nullopt, host->windowID());
    host->adopt(adopted, opener->page(), nullptr, true);
    EXPECT_TRUE(host->hasAdapter(adopted));
    // This time the model keeps the adapter in livePages, so the slot stays reserved and held
    // reads 2.
    EXPECT_EQ(budget.held.size(), held + 1);
}

} // namespace
} // namespace plenix::host

namespace plenix::host {
namespace {

// The application host starting, sharing and closing real regular window hosts.
class RegularWindowsOfTheHost : public sdk::testing::SdkClient {
protected:
    // ready() is left to the tests, because it starts the first window: a test can set a switch
    // beforehand, and the factory below is in place by then.
    void SetUp() override
    {
        SdkClient::SetUp();
        views.install();
        auto installed = std::make_unique<RuntimeObjectHandlers>(*runtime);
        host = MainPlenixChromiumHost::create(runtime, std::move(installed), bundle.bundle());
        desktop->makeRegular = [this](MainPlenixChromiumHost& owner) -> std::shared_ptr<RegularPlenixHost> {
            // The parts are stored before the host is created, so made[0] belongs to the first
            // window and made[1] to the second.
            made.push_back(std::make_shared<FakeParts>());
            return RegularWindowHost::create(regularHostOwner(owner), made.back());
        };
        host->setNeighbours({rules, desktop, [](const sdk::ChromiumContext&) { return std::filesystem::path("/p"); }});
    }
    void TearDown() override
    {
        // The application host must go before the runtime it was created with is torn down.
        host.reset();
        SdkClient::TearDown();
    }
    void answerContextOpen()
    {
        // Answers the latest open request by calling its recorded completion with its context, a
        // new context handle and a null error; an open must already have been recorded.
        const auto& open = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
        std::get<3>(open)(std::get<2>(open), qvk_fake::mint<QVKContext>(), nullptr);
    }

    testing::PageViews views;
    Environment environment;
    testing::TemporaryBundle bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"
                                     "<key>CFBundleDisplayName</key><string>Plenix Test</string>"};
    // The desktop fake below is constructed from this trace, so the trace has to be declared
    // first.
    testing::Trace trace;
    std::shared_ptr<testing::FakeRules> rules = std::make_shared<testing::FakeRules>();
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>(trace);
    std::shared_ptr<MainPlenixChromiumHost> host;
    std::vector<std::shared_ptr<FakeParts>> made;
};

// Runs real window hosts under the real application host, so the budget, the window list and the
// quit pass through the same calls that FakeOwner merely records in the other tests.
TEST_F(RegularWindowsOfTheHost, FirstWindowGivesTheBudgetLaterOnesShareItAndAllCloseOnQuit)
{
    ready();
    ASSERT_EQ(host->regular().size(), 1u);
    auto* first = host->regular().begin()->second->window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Plenix Test");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->contentsMade, 1) << "the board shows while the profile opens";
    // Until this answer only the board exists; afterwards the blocker has been installed and the
    // application has taken over the first window's budget.
    answerContextOpen();
    ASSERT_NE(made[0]->model, nullptr);
    EXPECT_EQ(made[0]->contentBlocker.installs, 1);
    EXPECT_EQ(host->budget(), made[0]->model->ownBudget);
    const auto firstPage = made[0]->model->live();
    EXPECT_EQ(firstPage->sharedSlot(), nullptr);
    // The page reports to the downloads of its own window, which the counters of made[0] confirm.
    firstPage->downloadSourceChanged(firstPage->page());
    firstPage->downloadSourceClosed(firstPage->page());
    EXPECT_EQ(made[0]->downloads.sourceChanges, 1);
    EXPECT_EQ(made[0]->downloads.sourceCloses, 1);

    desktop->key = first;
    host->newRegularWindow();
    ASSERT_EQ(host->regular().size(), 2u);
    ASSERT_EQ(made.size(), 2u);
    // No second context answer is given, so the new window must have opened inside
    // newRegularWindow from the existing profile.
    ASSERT_NE(made[1]->model, nullptr) << "the profile is already open";
    EXPECT_EQ(made[1]->contentBlocker.installs, 0);
    EXPECT_EQ(made[1]->model->sharedBudget, host->budget());
    auto slot = made[1]->model->live();
    ASSERT_NE(slot->sharedSlot(), nullptr);
    // The slot is counted in the first window's budget although the page belongs to the second
    // window.
    EXPECT_EQ(made[0]->model->ownBudget->held.size(), 1u);

    // The application-wide quit closes each window in turn, and the slot goes back.
    std::weak_ptr<PlenixChromiumPage> weakSlot = slot;
    // The test's reference is dropped before the quit, so only the window's own cleanup decides
    // whether the page survives.
    slot.reset();
    const auto budget = made[0]->model->ownBudget;
    // The flag has to be set before the first close, because a closing window reads it to choose
    // between going on to the next window and finishing when none is left. That is how one
    // closeNextWindow call empties the list.
    host->setQuittingAll(true);
    host->closeNextWindow();
    EXPECT_TRUE(host->regular().empty());
    EXPECT_TRUE(host->finishing());
    EXPECT_EQ(made[0]->permission.cancelled, 2) << "closing and stopping withdraw the camera prompt";
    EXPECT_EQ(made[1]->downloads.retired, 1);
    EXPECT_TRUE(weakSlot.expired());
    EXPECT_TRUE(budget->held.empty());
}

} // namespace
} // namespace plenix::host

namespace plenix::host {
namespace {

// The environment switch is set before ready(), so the first window meets the refusal as it
// starts. Quitting from its view must end the application even though no profile or model was
// opened.
TEST_F(RegularWindowsOfTheHost, QuitFromTheOnlyWindowsFailureViewFinishesTheApplication)
{
    ::setenv("PLENIX_RENDERER", "gl", 1);
    ready();
    ASSERT_EQ(host->regular().size(), 1u);
    QPointer<QWidget> window = host->regular().begin()->second->window();
    ASSERT_TRUE(window);
    // The refusal concerns the profile, not the filters, so there is no button to continue without
    // filtering.
    EXPECT_EQ(buttonsOf(*window), (std::vector<std::string> {"Try again", "Quit"}));
    click(*window, "Quit");
    EXPECT_TRUE(host->regular().empty());
    EXPECT_TRUE(host->finishing());
    // The click runs inside a button that belongs to this window. Deleting the window at once
    // would destroy the button during its own signal, so it is hidden first and deleted by a later
    // event.
    EXPECT_TRUE(window) << "the window goes once its button has returned";
    EXPECT_FALSE(window->isVisible());
    // Delivering the deferred deletion by hand shows that it had been scheduled; the guarded
    // pointer then reads null.
    flushReplaced();
    EXPECT_FALSE(window);
}

} // namespace
} // namespace plenix::host
