/*
 * Drives a BrowserContent through a fake window and checks what it shows, which commands it calls
 * and what it reports to the bridge. Tests change observable values on the window or on the
 * content's own state; the content answers by showing or hiding widgets, running command lambdas
 * that append names to `calls`, or sending values to a recording bridge. Theme work waits on a
 * manually run executor and other work on the Qt event loop, so a test has to run the right one
 * before it looks. Window values and commands that must hold from the start are set before
 * `open()`, which builds the content.
 */
#include "ContentTesting.h"

#include "app/uikit/ViewEnvironment.h"
#include "app/uikit/WindowNotifications.h"
#include "app/window/content/BrowserContent.h"

#include "app/frames/focus/FocusedPageHeader.h"
#include "app/window/WindowFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using namespace testing;
using window::testing::TestWindow;

// One window with the content as its whole content, over a recording bridge.
class BrowserContentTest : public ::testing::Test {
protected:
    // Most commands just note their name. Two of them write back to the window, as the
    // confirmation flags must fall again once a dialog is answered. `confirmLeavingPage` lowers
    // its flag while the alert is still handling the click, so a content that answered a second
    // time on that change would leave two entries in `calls`.
    void SetUp() override
    {
        bridge = RecordingBridge::withPlainView();
        commands.releasePage = [this] { calls.push_back("releasePage"); };
        commands.setShowsReleaseConfirmation = [this](bool shows) { window.showsReleaseConfirmation.set(shows); };
        commands.confirmLeavingPage = [this](bool leave) {
            calls.push_back(leave ? "leave" : "stay");
            window.showsUnloadConfirmation.set(false);
        };
        commands.quit = [this] { calls.push_back("quit"); };
        commands.cancelLinkReveal = [this] { calls.push_back("cancelLinkReveal"); };
        commands.cancelPendingBookmark = [this] { calls.push_back("cancelPendingBookmark"); };
        commands.cancelTabActivation = [this] { calls.push_back("cancelTabActivation"); };
        commands.interruptBookmarkOpen = [this] { calls.push_back("interruptBookmarkOpen"); };
        commands.dismissTabFeedback = [this] { calls.push_back("dismissTabFeedback"); };
        commands.performClose = [this] { calls.push_back("performClose"); };
        // F6 plays the window shortcut: its key press is reported as consumed, while other keys
        // and other event types are not. The event type is checked first because the cast to
        // QKeyEvent is valid only for key events.
        commands.consumeWindowShortcut = [this](QObject*, QEvent* event) {
            return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6;
        };
        // The starting point is a running runtime with a library. `libraryReady` is left to the
        // tests, since it decides whether the plenix area is built.
        window.runtimeStarted.set(true);
        window.hasLibrary.set(true);
    }

    // The content goes first, while the window, the bridge and the commands it was built on still
    // exist. Its going may still run commands that append to `calls`, so the list is emptied
    // afterwards.
    void TearDown() override
    {
        content.reset();
        calls.clear();
    }

    // Values changed before this call are what the content sees at first appearance; values
    // changed after it arrive as changes. Several tests depend on that difference, for example
    // those that expect no command call from the initial values.
    void open(QSize size = {900, 600})
    {
        BrowserContentOptions options;
        options.theme = manualThemePresentation(main);
        options.observeSystemBus = false;
        content = std::make_unique<BrowserContent>(window, commands, *bridge, std::move(options));
        content->resize(size);
        content->show();
        // The theme presentation was given this executor, so a resolved theme arrives when its
        // queue is run. Qt's events follow, so that layout and posted work are done before the
        // test reads anything.
        main.runUntilIdle();
        QCoreApplication::processEvents();
    }

    // Sorted, so that an expected list does not depend on the order in which the box returns its
    // buttons. Expected lists must therefore be alphabetical, as in "Cancel", "Release Page".
    static std::vector<std::string> buttonTexts(QMessageBox* box)
    {
        std::vector<std::string> texts;
        for (QAbstractButton* button : box->buttons())
            texts.push_back(button->text().toStdString());
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // Matches the whole text exactly and gives nullptr when no button has it. The dismiss rows
    // click the result without a check, so a changed button label shows up there as a crash and
    // not as a failed expectation.
    static QAbstractButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Tells whether a call happened at all, not how often or in what order. Tests that care about
    // count or order compare the whole `calls` list.
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    // Members are destroyed in reverse order, so the content, declared last, goes before the
    // things it was built on, and the executor outlives them all. Keep that order when adding a
    // member the content uses.
    platform::ManualExecutor main;
    std::unique_ptr<RecordingBridge> bridge;
    ContentWindow window;
    ContentCommands commands;
    std::vector<std::string> calls;
    std::unique_ptr<BrowserContent> content;
};

// Walks one content through opening, ready, library failure and runtime gone, and expects one
// state to take the place of another. The placeholder pointers are fetched once and used again
// later, so the placeholders have to be shown and hidden, not rebuilt.
TEST_F(BrowserContentTest, ReadinessStatesReplaceEachOther)
{
    window.libraryReady.set(false);
    open();
    auto* opening = content->findChild<QWidget*>(QStringLiteral("window.openingLibrary"));
    auto* unavailable = content->findChild<QWidget*>(QStringLiteral("window.unavailable"));
    ASSERT_TRUE(opening && unavailable);
    EXPECT_TRUE(opening->isVisible());
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("window.openingLibrary.label"))->text(),
        QStringLiteral("Opening library…"));
    EXPECT_EQ(content->plenixContent().plenixArea(), nullptr);
    // Nothing of the plenix area is built, so no geometry reaches the bridge.
    EXPECT_TRUE(bridge->insetReports.empty());
    EXPECT_TRUE(bridge->revealLayouts.empty());

    window.libraryReady.set(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opening->isVisible());
    ASSERT_NE(content->plenixContent().plenixArea(), nullptr);
    EXPECT_TRUE(content->plenixContent().plenixArea()->isVisible());
    // The bridge owns no place on screen by itself: its host view is moved onto the content's
    // surface when the area is built.
    EXPECT_EQ(bridge->hostView()->parentWidget(), content->plenixContent().surface());

    // A library failure while the runtime runs: the headline, the failure's own line and "Quit".
    window.libraryReady.set(false);
    window.operationError.set("The library could not be opened.");
    // Checked without running events, so the failure has to take effect within the `set` calls
    // themselves. The plenix area is hidden at this point but still exists, as the later call
    // through `plenixArea()` needs.
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_TRUE(content->findChild<QLabel*>(QStringLiteral("window.unavailable.detail"))->isVisible());
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("window.unavailable.detail"))->text(),
        QStringLiteral("The library could not be opened."));
    EXPECT_FALSE(content->plenixContent().plenixArea()->isVisible());

    // The runtime gone: the load state's text, selectable, and "Quit".
    window.runtimeStarted.set(false);
    // The operation error from the step before is still set. The detail label nevertheless changes
    // to the load state's text, so a stopped runtime takes precedence over a library failure.
    window.load.set(LoadState::unloaded());
    auto* detail = content->findChild<QLabel*>(QStringLiteral("window.unavailable.detail"));
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->text(), QStringLiteral("Unloaded — activate to reload"));
    EXPECT_TRUE(detail->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("window.unavailable.headline"))->text(),
        QStringLiteral("Browser unavailable"));
    QTest::mouseClick(content->findChild<QPushButton*>(QStringLiteral("window.unavailable.quit")), Qt::LeftButton);
    EXPECT_TRUE(called("quit"));
}

// The third inset is 44 without dock entries and 50 with one. A second entry and a starting drag
// leave it at 50, so the count of reports stays at two. Removing the entries and ending the drag
// together add exactly one report, back to 44.
TEST_F(BrowserContentTest, FitInsetsFollowTheDockAndAreSentOnlyOnChange)
{
    window.libraryReady.set(true);
    open();
    ASSERT_EQ(bridge->insetReports.size(), 1u);
    EXPECT_EQ(bridge->insetReports[0], (EdgeInsets {102, 32, 44, 0}));
    window.dockEntries.set(1);
    ASSERT_EQ(bridge->insetReports.size(), 2u);
    EXPECT_EQ(bridge->insetReports[1], (EdgeInsets {102, 32, 50, 0}));
    window.dockEntries.set(2);
    window.bookmarkDragActive.set(true);
    EXPECT_EQ(bridge->insetReports.size(), 2u);
    window.dockEntries.set(0);
    window.bookmarkDragActive.set(false);
    ASSERT_EQ(bridge->insetReports.size(), 3u);
    EXPECT_EQ(bridge->insetReports[2], (EdgeInsets {102, 32, 44, 0}));
}

// The plenix area is 16 smaller than the content both ways, 8 on each side: a content of 1280 by
// 800 gives an area of 1264 by 784. One layout from opening and one per resize make four reports,
// so a doubled or skipped report fails on the count before the sizes are compared.
TEST_F(BrowserContentTest, EachResizeSendsTheNewAreaSize)
{
    window.libraryReady.set(true);
    open({900, 600});
    const QSize sizes[] = {{1000, 700}, {640, 480}, {1280, 800}};
    std::vector<QSizeF> expected {QSizeF(900 - 16, 600 - 16)};
    for (const QSize& size : sizes) {
        content->resize(size);
        QCoreApplication::processEvents();
        expected.push_back(QSizeF(size.width() - 16, size.height() - 16));
    }
    ASSERT_EQ(bridge->revealLayouts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bridge->revealLayouts[i].size, expected[i]) << i;
        EXPECT_FALSE(bridge->revealLayouts[i].contextual);
    }
    EXPECT_EQ(bridge->hostView()->size(), (QSize {1280 - 16, 800 - 16}));
}

TEST_F(BrowserContentTest, CloseWindowValueFollowsTheWindowState)
{
    window.libraryReady.set(true);
    // The host view sits in no window before the content shows it: closing does nothing.
    {
        // This content is never shown, and the host view is taken out of its parent, so there is
        // no window for the close action to act on. The block destroys it before `open()` builds
        // another content on the same bridge.
        BrowserContent hidden(window, commands, *bridge,
            BrowserContentOptions {manualThemePresentation(main), std::nullopt, false});
        hidden.setParent(nullptr);
        bridge->hostView()->setParent(nullptr);
        hidden.browserWindowClosing().perform();
        EXPECT_FALSE(called("performClose"));
    }
    open();
    struct Row {
        const char* name;
        std::function<void()> change;
        bool enabled;
    };
    // Rows build on one another: a change stays in force for the rows after it. The "no session"
    // row shows this, as edits are still refused there, yet closing is enabled again: refused
    // edits block closing only while there is a library. Reordering rows changes what they test.
    const Row rows[] = {
        {"idle", [] {}, true},
        {"command bar open", [this] { content->state().commandBar.set(PanelPhase::visible); }, false},
        {"command bar closing", [this] { content->state().commandBar.set(PanelPhase::closing); }, false},
        {"command bar hidden", [this] { content->state().commandBar.set(PanelPhase::hidden); }, true},
        {"edits refused", [this] { window.canEdit.set(false); }, false},
        {"no session", [this] { window.hasLibrary.set(false); }, true},
        {"leave confirmation", [this] { window.showsUnloadConfirmation.set(true); }, false},
        {"answered", [this] { window.showsUnloadConfirmation.set(false); }, true},
        {"swipe", [this] { content->state().swipeActive.set(true); }, false},
    };
    for (const Row& row : rows) {
        row.change();
        // The closing value is asked for again on every row, because it describes the window at
        // the moment of the call.
        EXPECT_EQ(content->browserWindowClosing().isEnabled, row.enabled) << row.name;
    }
    // The swipe row left the value disabled, and `perform()` still reaches the command. Honouring
    // `isEnabled` is therefore up to the caller; the action itself does not check it.
    content->browserWindowClosing().perform();
    EXPECT_TRUE(called("performClose"));
}

// The flag on the window is the single source: raising it creates the alert within the `set` call,
// and every way of dismissing the alert has to lower it again. If it stayed up, the next row could
// not raise it anew.
TEST_F(BrowserContentTest, ReleaseConfirmation)
{
    window.libraryReady.set(true);
    open();
    struct Row {
        const char* name;
        std::function<void(QMessageBox*)> dismiss;
        bool releases;
    };
    const Row rows[] = {
        {"Release Page", [](QMessageBox* box) { button(box, QStringLiteral("Release Page"))->click(); }, true},
        {"Cancel", [](QMessageBox* box) { button(box, QStringLiteral("Cancel"))->click(); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    for (const Row& row : rows) {
        calls.clear();
        window.showsReleaseConfirmation.set(true);
        QMessageBox* box = content->releaseAlert();
        ASSERT_NE(box, nullptr) << row.name;
        EXPECT_EQ(box->text(), QStringLiteral("Release this page?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("The tab stays on the plenix and can be loaded again."));
        EXPECT_EQ(buttonTexts(box), (std::vector<std::string> {"Cancel", "Release Page"}));
        // The default button is the one Return presses, so Return releases the page while Escape
        // counts as Cancel.
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Release Page"));
        row.dismiss(box);
        // Lets the closing box finish before the results are read; afterwards the content must no
        // longer hand out the old alert.
        QCoreApplication::processEvents();
        EXPECT_EQ(called("releasePage"), row.releases) << row.name;
        EXPECT_FALSE(window.showsReleaseConfirmation.peek()) << row.name;
        EXPECT_EQ(content->releaseAlert(), nullptr) << row.name;
    }
}

// Leaving needs an explicit click, while Escape counts as staying. The second half covers a
// confirmation hosted elsewhere, where the content must show no alert and send no answer, even
// when the flag falls.
TEST_F(BrowserContentTest, LeaveConfirmationAnswersOnceAndOnlyWhereItIsHosted)
{
    window.libraryReady.set(true);
    open();
    struct Row {
        const char* name;
        std::function<void(QMessageBox*)> dismiss;
        const char* answer;
    };
    const Row rows[] = {
        {"Leave Page", [](QMessageBox* box) { button(box, QStringLiteral("Leave Page"))->click(); }, "leave"},
        {"Stay on Page", [](QMessageBox* box) { button(box, QStringLiteral("Stay on Page"))->click(); }, "stay"},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, "stay"},
    };
    for (const Row& row : rows) {
        calls.clear();
        window.showsUnloadConfirmation.set(true);
        QMessageBox* box = content->leaveAlert();
        ASSERT_NE(box, nullptr) << row.name;
        EXPECT_EQ(box->text(), QStringLiteral("Leave this page?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Changes you made may not be saved."));
        EXPECT_EQ(buttonTexts(box), (std::vector<std::string> {"Leave Page", "Stay on Page"}));
        row.dismiss(box);
        QCoreApplication::processEvents();
        // The alert is a sheet of the window, which ends its pending bookmark and tab activation.
        std::vector<std::string> answers;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(answers),
            [](const std::string& call) { return call == "leave" || call == "stay"; });
        // Comparing the whole filtered list with one entry proves that the answer came exactly
        // once; `called` would accept a repeated answer.
        EXPECT_EQ(answers, (std::vector<std::string> {row.answer})) << row.name;
        EXPECT_EQ(content->leaveAlert(), nullptr);
    }
    // The plenix deletion sheet hosts it: the window shows nothing and answers nothing.
    calls.clear();
    window.unloadConfirmationHost.set(UnloadConfirmationHost::plenixDeletion);
    window.showsUnloadConfirmation.set(true);
    EXPECT_EQ(content->leaveAlert(), nullptr);
    window.showsUnloadConfirmation.set(false);
    // The whole list has to be empty here, not just free of answers: with no alert on the window,
    // the bookmark and the tab activation are left alone too.
    EXPECT_TRUE(calls.empty());
}

// Follows the handover of the host: the prompt announces it through a command, the command writes
// it to the window, and the content reads it from there. The command must be in place before the
// prompt is told that the deletion sheet hosts it.
TEST_F(BrowserContentTest, TheDeletionSheetsPromptMovesTheLeaveConfirmationOntoTheSheetAndBack)
{
    commands.setUnloadConfirmationHost = [this](
                                             UnloadConfirmationHost host) { window.unloadConfirmationHost.set(host); };
    open();
    // A child of the content that lives on the stack. It is destroyed when the test body ends,
    // before TearDown deletes the content, and so takes itself out of the parent's child list in
    // time.
    QWidget sheet(content.get());
    DeletionUnloadPrompt prompt(window, commands);
    prompt.attachConfirmation(&sheet);
    prompt.setHostedByDeletion(true);
    EXPECT_EQ(window.unloadConfirmationHost.peek(), UnloadConfirmationHost::plenixDeletion);
    calls.clear();
    window.showsUnloadConfirmation.set(true);
    // Shown on the sheet, not on the window; the answer reaches the page.
    EXPECT_EQ(content->leaveAlert(), nullptr);
    // The box is looked up below the sheet, which itself sits below the content. `leaveAlert()`
    // being null above thus means that the content made no alert of its own, not that none exists
    // in its widget tree.
    auto* box = sheet.findChild<QMessageBox*>(QStringLiteral("window.leaveConfirmation"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Leave this page?"));
    button(box, QStringLiteral("Stay on Page"))->click();
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stay"), calls.end());
    prompt.setHostedByDeletion(false);
    EXPECT_EQ(window.unloadConfirmationHost.peek(), UnloadConfirmationHost::window);
}

// Events are sent to the native window handle, the way the platform delivers them, so that the
// monitor gets its turn before any widget does. Sending them straight to a widget would not test
// that order.
TEST_F(BrowserContentTest, EventMonitorInterruptsOnScrollsOfItsWindowAndTakesShortcuts)
{
    window.libraryReady.set(true);
    open();
    ASSERT_TRUE(content->monitorsEvents());
    QWindow* handle = content->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    // An angle delta of 120 is one notch of an ordinary wheel. The scroll phase is what varies: a
    // plain wheel has none, a touch scroll begins with ScrollBegin, and ScrollMomentum is the
    // run-out after the fingers have lifted. That run-out is no new act of the user and must not
    // interrupt.
    const auto wheel = [](Qt::ScrollPhase phase) {
        return QWheelEvent(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            phase, false);
    };
    struct Row {
        const char* name;
        QWindow* target;
        Qt::ScrollPhase phase;
        bool interrupts;
    };
    QWidget other;
    other.resize(200, 200);
    // A widget has no native window handle until it is shown, and the last row needs one.
    other.show();
    QCoreApplication::processEvents();
    const Row rows[] = {
        {"scroll in the window", handle, Qt::NoScrollPhase, true},
        {"scroll begins", handle, Qt::ScrollBegin, true},
        {"momentum", handle, Qt::ScrollMomentum, false},
        {"another window", other.windowHandle(), Qt::NoScrollPhase, false},
    };
    for (const Row& row : rows) {
        calls.clear();
        QWheelEvent event = wheel(row.phase);
        QCoreApplication::sendEvent(row.target, &event);
        EXPECT_EQ(called("cancelLinkReveal"), row.interrupts) << row.name;
        EXPECT_EQ(called("interruptBookmarkOpen"), row.interrupts) << row.name;
    }
    // A window shortcut is swallowed before any widget sees it; other keys pass.
    int keysSeen = 0;
    // Counts key presses that get as far as the content. Returning false passes the event on, so
    // the counter does not alter the delivery it measures.
    struct KeyCounter : QObject {
        int* seen;
        explicit KeyCounter(int* count)
            : seen(count)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++*seen;
            return false;
        }
    } counter(&keysSeen);
    // Qt passes a key event sent to a window on to the widget with the focus. Without the focus on
    // the content, the filter would miss F7 as well, and the zero for F6 would prove nothing.
    content->setFocus();
    content->installEventFilter(&counter);
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &f6);
    EXPECT_EQ(keysSeen, 0);
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &f7);
    EXPECT_EQ(keysSeen, 1);
}

// The expected lists are compared whole, so both a missing call and an extra one fail. Losing key
// status ends the link reveal, the pending bookmark and the tab activation; a sheet spares the
// link reveal; a menu ends just the tab activation, even though it belongs to no window.
TEST_F(BrowserContentTest, WindowNotificationsEndTransientInteractionsOfThisWindowOnly)
{
    window.libraryReady.set(true);
    open();
    QWidget other;
    other.resize(200, 200);
    other.show();
    struct Row {
        const char* name;
        std::function<void()> notify;
        std::vector<std::string> calls;
    };
    // The event is sent directly, so the outcome does not depend on whether the platform running
    // the test really moves the window focus.
    const auto deactivate = [](QWidget* target) {
        QEvent event(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(target, &event);
    };
    // A window-modal dialog with a parent plays the sheet. It is shown and closed at once, as its
    // beginning is what counts here.
    const auto sheet = [](QWidget* on) {
        QDialog dialog(on);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        dialog.close();
    };
    const Row rows[] =
        {
            {"this window resigns key", [&] { deactivate(content->window()); },
                {"cancelLinkReveal", "cancelPendingBookmark", "cancelTabActivation"}},
            {"another window resigns key", [&] { deactivate(&other); }, {}},
            {"a sheet on this window", [&] { sheet(content->window()); },
                {"cancelPendingBookmark", "cancelTabActivation"}},
            {"a sheet on another window", [&] { sheet(&other); }, {}},
            {"a menu anywhere",
                [] {
        QMenu menu;
        menu.addAction(QStringLiteral("Item"));
        menu.show();
        menu.close();
             },
                {"cancelTabActivation"}},
    };
    for (const Row& row : rows) {
        calls.clear();
        row.notify();
        EXPECT_EQ(calls, row.calls) << row.name;
    }

    // Resigning key closes the command bar.
    content->state().commandBar.set(PanelPhase::visible);
    deactivate(content->window());
    // The command bar is hidden straight away, without passing through the closing phase first.
    EXPECT_EQ(content->state().commandBar.peek(), PanelPhase::hidden);

    // The command bar goes on a menu or a sheet only while the switcher is engaged.
    const std::pair<SwitcherPhase, PanelPhase> phases[] = {
        {SwitcherPhase::idle, PanelPhase::visible},
        {SwitcherPhase::preview, PanelPhase::visible},
        {SwitcherPhase::waiting, PanelPhase::hidden},
        {SwitcherPhase::browsing, PanelPhase::hidden},
    };
    // Idle and preview do not count as engaged, waiting and browsing do. The command bar is set to
    // visible again on every pass, because an earlier pass may have hidden it.
    for (const auto& [switcher, after] : phases) {
        content->state().switcher.set(switcher);
        content->state().commandBar.set(PanelPhase::visible);
        sheet(content->window());
        EXPECT_EQ(content->state().commandBar.peek(), after) << int(switcher);
    }
}

// Views below find the same notifications object through their environment and so need no
// reference to the window. Signals about windows are filtered to this window, whereas menu
// tracking is reported for menus without any tie to it.
TEST_F(BrowserContentTest, TheWindowsNotificationsReachTheViewsBelowForThisWindowAndMenusOneTrackingAtATime)
{
    window.libraryReady.set(true);
    open();
    uikit::WindowNotifications& notifications = content->notifications();
    EXPECT_EQ(uikit::ViewEnvironment::value<uikit::WindowNotificationsKey>(&content->plenixContent()), &notifications);
    std::vector<std::string> posted;
    const auto record = [&](auto signal, const char* name) {
        QObject::connect(&notifications, signal, content.get(), [&posted, name] { posted.emplace_back(name); });
    };
    record(&uikit::WindowNotifications::didResignKey, "resignKey");
    record(&uikit::WindowNotifications::willBeginSheet, "sheet");
    record(&uikit::WindowNotifications::willClose, "close");
    record(&uikit::WindowNotifications::menuDidBeginTracking, "menuBegins");
    record(&uikit::WindowNotifications::menuDidEndTracking, "menuEnds");
    QWidget other;
    other.resize(200, 200);
    other.show();
    // A close event must be a real QCloseEvent, since Qt casts it to that type for its handler;
    // the other types can be plain events. Sending the event only asks: hiding is done by
    // `QWidget::close()`, which is not called, so later rows still have their window.
    const auto send = [](QWidget* target, QEvent::Type type) {
        QEvent event(type);
        QCloseEvent close;
        QCoreApplication::sendEvent(target, type == QEvent::Close ? &close : &event);
    };
    const auto sheet = [](QWidget* on) {
        QDialog dialog(on);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        dialog.close();
    };
    const struct {
        const char* name;
        std::function<void()> notify;
        std::vector<std::string> posted;
    } rows[] =
        {
            {"this window resigns key", [&] { send(content->window(), QEvent::WindowDeactivate); }, {"resignKey"}},
            {"another window resigns key", [&] { send(&other, QEvent::WindowDeactivate); }, {}},
            {"a sheet on this window", [&] { sheet(content->window()); }, {"sheet"}},
            {"a sheet on another window", [&] { sheet(&other); }, {}},
            {"this window is asked to close", [&] { send(content->window(), QEvent::Close); }, {"close"}},
            {"another window is asked to close", [&] { send(&other, QEvent::Close); }, {}},
            {"a menu with a submenu",
                [] {
        // The submenu opens and closes inside the tracking of its parent menu. It must add no
        // signals of its own: one beginning for the first menu shown, one end when the last is
        // gone.
        QMenu menu;
        QMenu* sub = menu.addMenu(QStringLiteral("More"));
        sub->addAction(QStringLiteral("Item"));
        menu.show();
        sub->show();
        sub->close();
        menu.close();
             },
                {"menuBegins", "menuEnds"}},
            {"a menu deleted while it shows",
                [] {
        // The menu is never closed, so tracking has to end through its destruction. If it did not,
        // `menuTracking()` would stay true and the check after the loop would fail.
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Item"));
        menu->show();
        delete menu;
             },
                {"menuBegins", "menuEnds"}},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        row.notify();
        EXPECT_EQ(posted, row.posted);
    }
    EXPECT_FALSE(notifications.menuTracking());
}

// Tells the first appearance apart from a later change of selection: the first selects a theme but
// dismisses nothing, the second also dismisses the tab feedback and hides the command bar.
TEST_F(BrowserContentTest, SelectionChangesDismissTheCommandBarAndSelectTheTheme)
{
    window.libraryReady.set(true);
    // The test relies on two default-constructed identities being different: `b` further down has
    // to count as another plenix, or no change would be seen.
    const PlenixIdentity a;
    window.selected.set(a);
    open();
    // First appearance: old equals new, so the tab feedback stays.
    EXPECT_FALSE(called("dismissTabFeedback"));
    ASSERT_TRUE(content->displayedTheme());
    EXPECT_EQ(content->displayedTheme()->plenix, a);
    EXPECT_FALSE(bridge->themeSelections.empty());
    ASSERT_TRUE(content->tint());
    ASSERT_TRUE(content->preferredColorScheme());
    ASSERT_NE(content->findChild<QWidget*>(QStringLiteral("window.backdrop")), nullptr);
    // Every view inside the chrome reads the displayed theme from its environment.
    EXPECT_EQ(uikit::browserTheme(content->plenixContent().trailingUtilities()), content->displayedTheme()->theme);

    // Reduced transparency resolves the theme again; the selection stays.
    const auto revision = content->displayedTheme()->revision;
    // The setting is made on the content itself and reaches the theme as an input. The new theme
    // is resolved through the executor, so it is visible after the queue has run, and its revision
    // has to grow although the plenix is the same.
    uikit::setAccessibilityReduceTransparency(content.get(), true);
    main.runUntilIdle();
    EXPECT_EQ(content->displayedTheme()->theme.input.transparency, themes::ThemeTransparency::reduced);
    EXPECT_GT(content->displayedTheme()->revision, revision);
    EXPECT_EQ(content->displayedTheme()->plenix, a);

    content->state().commandBar.set(PanelPhase::visible);
    EXPECT_TRUE(called("cancelPendingBookmark"));
    // Opening the command bar has already added calls. They are dropped so that what follows is
    // due to the new selection.
    calls.clear();
    const PlenixIdentity b;
    window.selected.set(b);
    main.runUntilIdle();
    EXPECT_TRUE(called("dismissTabFeedback"));
    EXPECT_EQ(content->state().commandBar.peek(), PanelPhase::hidden);
    EXPECT_EQ(content->displayedTheme()->plenix, b);
    EXPECT_FALSE(bridge->returns.empty());
}

TEST_F(BrowserContentTest, APrivateWindowShowsTheIncognitoIndicatorOnceThemed)
{
    // A plain field, not an observable value, so it has to be set before the content is built.
    window.isPrivate = true;
    window.libraryReady.set(true);
    open({900, 600});
    auto* indicator = content->findChild<QWidget*>(QStringLiteral("window.incognito.indicator"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->y(), 14);
    // The middle of a content 900 wide is 450. The tolerance of 1 covers integer rounding when the
    // indicator's width does not divide evenly.
    EXPECT_NEAR(indicator->geometry().center().x(), 450, 1);
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Private windows stack their utilities.
    EXPECT_EQ(content->plenixContent().trailingUtilities()->shownLayout().axis, TrailingLayout::Axis::stack);
    // Saving does not create a missing directory, so it is made first. The picture is an artifact
    // for people to look at; nothing compares it, and a failed save does not fail the test.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    content->grab().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/window-content-private.png"));
}

TEST_F(BrowserContentTest, TheUnavailableStateShowsItsTextAndQuit)
{
    // The runtime is down before the content is built, so the unavailable state is reached without
    // any earlier state to replace.
    window.runtimeStarted.set(false);
    window.load.set(LoadState::failed("The engine could not start."));
    open({700, 450});
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    content->grab().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/window-content-unavailable.png"));
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("window.unavailable.detail"))->text(),
        QStringLiteral("The engine could not start."));
}

TEST_F(BrowserContentTest, ThePlacesOfLaterViewsLeaveThePointerToThePlenixView)
{
    window.libraryReady.set(true);
    open({900, 600});
    // Everywhere over the plenix area the pointer reaches the native view, but for the
    // feedback button in the bottom trailing corner.
    for (const QPoint point :
        {QPoint(450, 300), QPoint(20, 20), QPoint(820, 580), QPoint(880, 530), QPoint(450, 12), QPoint(12, 300)})
        EXPECT_EQ(content->childAt(point), bridge->hostView()) << point.x() << "," << point.y();
    // The utilities end 16 from both edges, at 883 and 583 in this size, so the point lies 17
    // inside the corner. `childAt` returns the deepest widget, which may be the button or
    // something within it; hence the parent's name is checked too.
    const QWidget* corner = content->childAt(QPoint(866, 566));
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->objectName() == QStringLiteral("feedback.button")
        || corner->parentWidget()->objectName() == QStringLiteral("feedback.button"))
        << corner->objectName().toStdString();
    // The 8-point margin belongs to the content, around the plenix area.
    EXPECT_EQ(content->childAt(3, 300), &content->plenixContent());

    // Frame headers and the focused page's header normally exclude each other. The exception is a
    // returning header: no page is focused any more, yet both are visible at once.
    auto* headers = content->findChild<QWidget*>(QStringLiteral("window.frameHeaders"));
    auto* focused = content->findChild<QWidget*>(QStringLiteral("window.focusedPageHeader"));
    ASSERT_TRUE(headers && focused);
    EXPECT_TRUE(headers->isVisible());
    EXPECT_FALSE(focused->isVisible());
    window.hasFocusedWebpage.set(true);
    EXPECT_FALSE(headers->isVisible());
    EXPECT_TRUE(focused->isVisible());
    window.hasFocusedWebpage.set(false);
    window.hasReturningFocusHeader.set(true);
    EXPECT_TRUE(headers->isVisible());
    EXPECT_TRUE(focused->isVisible());
}

// The header is made on demand by a factory: none exists before a page is focused, and one is made
// then. It is gone again when the focus ends, and its place shrinks to zero height and lets the
// pointer through.
TEST_F(BrowserContentTest, TheFocusedPagesHeaderFillsItsPlaceThirtySixHighWhileAPageIsFocused)
{
    window.libraryReady.set(true);
    open({900, 600});
    // The header is built on this local model, while the content keeps following the fixture's
    // window. The test ends the focus before it returns, so the header is gone before the model
    // is.
    TestWindow model;
    const auto page = model.webpage(7);
    int made = 0;
    content->plenixContent().setFocusedPageHeader(
        [&](QWidget* parent, const themes::ResolvedTheme& theme, bool reduced) {
        ++made;
        return new frames::FocusedPageHeader(*model.model, page, theme, reduced, {}, parent);
    });
    auto* place = content->findChild<QWidget*>(QStringLiteral("window.focusedPageHeader"));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(content->plenixContent().focusedPageHeader(), nullptr);
    EXPECT_EQ(place->height(), 0);

    window.hasFocusedWebpage.set(true);
    frames::FocusedPageHeader* header = content->plenixContent().focusedPageHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->parentWidget(), place);
    EXPECT_EQ(place->height(), 36);
    EXPECT_EQ(header->geometry(), QRect(0, 0, place->width(), 36));
    EXPECT_EQ(place->width(), content->plenixContent().plenixArea()->width());
    // Over the page's header the pointer reaches its controls, not the plenix view.
    EXPECT_FALSE(place->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Other changes of the content keep the same header.
    window.dockEntries.set(2);
    EXPECT_EQ(content->plenixContent().focusedPageHeader(), header);
    // Rebuilding the header on an unrelated change would raise this count, even if the new header
    // happened to land at the same address.
    EXPECT_EQ(made, 1);

    window.hasFocusedWebpage.set(false);
    EXPECT_EQ(content->plenixContent().focusedPageHeader(), nullptr);
    EXPECT_EQ(place->height(), 0);
    EXPECT_TRUE(place->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Replaces the snapshot that command availability is worked out from. The two observables are read
// inside the function, so changing one changes the next snapshot; everything else in it stays
// permissive, so that a result can be traced to that one value.
TEST_F(BrowserContentTest, CommandAvailabilityTurningOffEndsWhatNeedsIt)
{
    Observable<bool> confirming;
    Observable<bool> started {true};
    commands.snapshot = [&confirming, &started](const WindowViewState& view) {
        WindowSnapshot snapshot;
        snapshot.runtimeStarted = started.get();
        snapshot.manualFrames = true;
        snapshot.showsUnloadConfirmation = confirming.get();
        LibraryCommandState library;
        library.ready = true;
        library.canSelectPlenix = true;
        library.canEdit = true;
        snapshot.library = library;
        snapshot.view = view;
        return snapshot;
    };
    window.libraryReady.set(true);
    open();
    QCoreApplication::processEvents();
    // The values at first appearance are only the baseline.
    EXPECT_TRUE(calls.empty());

    // Runs the event loop twice, because handling a change on one turn may post work for the next.
    // The calls are sorted, so the expectations fix which commands run but not their order, and a
    // copy is returned.
    const auto settle = [this] {
        calls.clear();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        std::sort(calls.begin(), calls.end());
        return calls;
    };
    confirming.set(true);
    EXPECT_EQ(settle(),
        (std::vector<std::string> {"cancelLinkReveal", "cancelPendingBookmark", "cancelTabActivation"}));
    // Availability coming back must call nothing; what was ended is not ended again or restarted.
    confirming.set(false);
    EXPECT_TRUE(settle().empty());

    // The command bar open: the dock is not usable, and the confirmation closes the command bar.
    content->state().commandBar.set(PanelPhase::visible);
    // Lets the open command bar be taken in before the confirmation arrives, so the two are seen
    // as separate changes.
    QCoreApplication::processEvents();
    confirming.set(true);
    settle();
    EXPECT_EQ(content->state().commandBar.peek(), PanelPhase::hidden);

    // The zoom is shown while the window's conditions allow it; the utilities follow it.
    EXPECT_TRUE(content->state().showsPlenixZoom.peek());
    EXPECT_EQ(content->plenixContent().trailingUtilities()->shownLayout().axis, TrailingLayout::Axis::row);
    // Stopping the runtime takes the zoom away, and without the zoom the utilities go from a row
    // to a stack.
    started.set(false);
    settle();
    EXPECT_FALSE(content->state().showsPlenixZoom.peek());
    EXPECT_EQ(content->plenixContent().trailingUtilities()->shownLayout().axis, TrailingLayout::Axis::stack);
}

// The gate has two callbacks, one that turns pickups on or off and one that cancels the pickup
// under way. Both write to one list, so the test sees which was used and whether a change was
// reported more than once.
TEST_F(BrowserContentTest, MediaPickupsFollowTheGateAndEndOnAPlenixChangeAndWhenTheContentGoes)
{
    Observable<bool> focused;
    commands.snapshot = [&focused](const WindowViewState& view) {
        WindowSnapshot snapshot;
        snapshot.runtimeStarted = true;
        snapshot.manualFrames = true;
        if (focused.get())
            snapshot.focusedWebpage = FrameTarget {3, 4};
        LibraryCommandState library;
        library.ready = true;
        snapshot.library = library;
        snapshot.view = view;
        return snapshot;
    };
    std::vector<std::string> gate;
    window.libraryReady.set(true);
    const PlenixIdentity a;
    window.selected.set(a);
    open();
    content->setMediaPickupGate(
        {[&gate](bool enabled) { gate.push_back(enabled ? "on" : "off"); }, [&gate] { gate.push_back("cancel"); }});
    QCoreApplication::processEvents();
    EXPECT_EQ(gate, std::vector<std::string> {"on"}) << "the value at first appearance";
    // What the gate hears after a change, taken up at once or on the next turn.
    const auto after = [&gate](const std::function<void()>& change) {
        gate.clear();
        change();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return gate;
    };
    const std::vector<std::string> off {"off"};
    const std::vector<std::string> on {"on"};
    EXPECT_EQ(after([&] { focused.set(true); }), off) << "focus mode";
    EXPECT_EQ(after([&] { focused.set(false); }), on);
    // The opening phase is enough to turn pickups off; they do not wait until the panel is fully
    // visible.
    EXPECT_EQ(after([this] { content->state().commandBar.set(PanelPhase::opening); }), off) << "the panel opens";
    EXPECT_EQ(after([this] { content->state().commandBar.set(PanelPhase::hidden); }), on);
    EXPECT_EQ(after([this] { content->state().switcher.set(SwitcherPhase::browsing); }), off)
        << "the switcher under way";
    EXPECT_EQ(after([this] { content->state().switcher.set(SwitcherPhase::idle); }), on);

    // Another plenix: the pickup under way ends, pickups stay on.
    gate.clear();
    window.selected.set(PlenixIdentity {});
    main.runUntilIdle();
    // A new plenix cancels without an "off" and "on" around it, since pickups are as permitted
    // there as before.
    EXPECT_EQ(gate, std::vector<std::string> {"cancel"});
    gate.clear();
    content->hide();
    // No events are run after `hide()`, so the cancel must come from the hiding itself. Waiting
    // for a later turn would be too late for content that is about to be destroyed.
    EXPECT_EQ(gate, std::vector<std::string> {"cancel"}) << "the content goes";
}

// Builds the content by hand, because `open()` would install a theme presentation that answers.
// Tint, color scheme and backdrop are then absent altogether, while the guide outline exists but
// stays hidden, and the bridge is told of no theme.
TEST_F(BrowserContentTest, NoThemeMeansNoTintNoSchemeAndNoGuides)
{
    window.libraryReady.set(true);
    BrowserContentOptions options;
    // A resolver that never answers keeps the window without a theme.
    options.theme = std::make_unique<themes::ThemePresentation>([](const themes::ThemeInput&,
                                                                    themes::ThemePresentation::Completion) {},
        main);
    options.observeSystemBus = false;
    content = std::make_unique<BrowserContent>(window, commands, *bridge, std::move(options));
    content->resize(800, 600);
    content->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(content->tint());
    EXPECT_FALSE(content->preferredColorScheme());
    EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("window.backdrop")), nullptr);
    EXPECT_FALSE(content->findChild<QWidget*>(QStringLiteral("window.pickupGuides.outline"))->isVisible());
    EXPECT_TRUE(bridge->themeSelections.empty());
}

// Hiding undoes what showing set up: the event monitor goes, the bridge's actions are cleared
// once, and the last return value sent to the bridge is empty or false.
TEST_F(BrowserContentTest, DisappearingRemovesTheMonitorAndTheBridgeActions)
{
    window.libraryReady.set(true);
    open();
    content->hide();
    EXPECT_FALSE(content->monitorsEvents());
    EXPECT_EQ(bridge->clearedActions, 1);
    ASSERT_FALSE(bridge->returns.empty());
    EXPECT_FALSE(bridge->returns.back());
    EXPECT_TRUE(called("cancelPendingBookmark"));
    EXPECT_TRUE(called("cancelTabActivation"));
    calls.clear();
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // The native window outlives the hiding, so the event really is delivered. That makes the
    // missing call proof that the monitor is gone, not that the event got lost.
    QCoreApplication::sendEvent(content->window()->windowHandle(), &event);
    EXPECT_FALSE(called("cancelLinkReveal"));
    // Shown again, it observes again.
    content->show();
    EXPECT_TRUE(content->monitorsEvents());
}

TEST_F(BrowserContentTest, TrailingUtilitiesTakeTheRowOnTheOverviewAndStackInFocus)
{
    window.libraryReady.set(true);
    open({1200, 800});
    TrailingUtilities* utilities = content->plenixContent().trailingUtilities();
    ASSERT_NE(utilities, nullptr);
    EXPECT_EQ(utilities->shownLayout().axis, TrailingLayout::Axis::row);
    // The row and its leading padding belong to the overview; the stack takes over as soon as a
    // page is focused.
    EXPECT_EQ(utilities->shownLayout().leadingPadding, 210);
    // Bottom trailing, inset 16 from both edges.
    EXPECT_EQ(utilities->geometry().right(), 1200 - 16 - 1);
    // `QRect::bottom()` and `right()` name the last pixel inside the rectangle, hence the extra 1:
    // with an inset of 16, a height of 800 gives 783 and a width of 1200 gives 1183.
    EXPECT_EQ(utilities->geometry().bottom(), 800 - 16 - 1);
    EXPECT_GE(utilities->height(), 36);
    window.hasFocusedWebpage.set(true);
    EXPECT_EQ(utilities->shownLayout().axis, TrailingLayout::Axis::stack);
    // An open command bar disables the utilities but does not have to hide them.
    content->state().commandBar.set(PanelPhase::visible);
    EXPECT_FALSE(utilities->isEnabled());
}

} // namespace
} // namespace plenix::window::content
