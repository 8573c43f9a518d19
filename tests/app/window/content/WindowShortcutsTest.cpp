/*
 * Checks how a browser window turns key presses into commands, first by handing made-up key events
 * straight to consumeWindowShortcut, later through real menus and an application-wide event
 * filter. In the direct tests a fixture holds the window's state, the answers of its popovers and
 * a command list; a test changes them, presses a key, then looks at the result and the counters.
 * The result says whether the key was taken, which is separate from whether anything ran: a
 * disabled command can take its key and do nothing. The tests with shown windows add what only a
 * running application gives, namely activation and text composition.
 */
#include "app/window/content/ChromiumPlenixMenus.h"
#include "app/window/content/WindowShortcuts.h"

#include <gtest/gtest.h>

#include "tests/support/EventLoopWait.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace plenix::window::content {
namespace {

// The flags are the answers the shortcut code gets, and the counters record what it asked for.
// Apart from dismissSharingPopover(), a dismissal leaves its flag as it was, so a test lowers the
// flag itself before it moves on to the next case.
struct FakeParts final : ShortcutParts {
    bool feedbackEditing() const override { return editing; }
    void dismissFeedback() override { ++feedbackDismissals; }
    bool capturePromptExpanded() const override { return prompt; }
    bool capturePageHasFocus() const override { return promptPageFocused; }
    void dismissCapturePrompt() override { ++promptDismissals; }
    // With this answer an Escape under a quick look goes to dismissQuickLook().
    bool quickLookKeepsEscape() const override { return false; }
    void dismissQuickLook() override { ++quickLookDismissals; }
    void dismissFramePreview() override { ++previewDismissals; }
    // Counts the attempt before answering, so a refused paste is counted as well.
    bool pasteFeedbackImage() override
    {
        ++feedbackPastes;
        return pasteTaken;
    }
    // Reports whether there was a popover to close and lowers the flag, so the next Escape finds
    // none and reaches the part below it.
    bool dismissSharingPopover() override
    {
        if (!sharingPopover)
            return false;
        sharingPopover = false;
        ++sharingDismissals;
        return true;
    }
    bool editing = false, prompt = false, promptPageFocused = false, pasteTaken = false, sharingPopover = false;
    int feedbackDismissals = 0, promptDismissals = 0, quickLookDismissals = 0, previewDismissals = 0,
        feedbackPastes = 0, sharingDismissals = 0;
};

// The window's commands with a count of what each did.
struct Keys : ::testing::Test {
    Keys()
    {
        scene.keyWindow = true;
        // The list is built anew at each request, so a change to blockerOffered counts from the
        // next key on.
        commands.entries = [this] {
            FrameMenuSection all;
            for (const FrameNavigationCommand command : allFrameNavigationCommands) {
                // The blocker follows its flag, the bookmark command is disabled, and the
                // remaining commands are enabled. Each action appends its raw name to performed,
                // which gives tests both the count and the order.
                const bool enabled = command == FrameNavigationCommand::blocker
                    ? blockerOffered
                    : command != FrameNavigationCommand::bookmark; // no frame to bookmark
                all.push_back(FrameMenuItems::command(command,
                    FrameNavigationAction {enabled,
                        [this, command] { performed.push_back(std::string(rawValue(command))); }},
                    false));
            }
            return all;
        };
    }
    // Sends the event Qt offers to the focused widget before it looks for a matching shortcut.
    // True means the key was taken.
    bool press(QKeyCombination key, bool repeat = false)
    {
        QKeyEvent event(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers(), QString(), repeat);
        return consumeWindowShortcut(event, scene, parts, commands);
    }
    ShortcutScene scene;
    FakeParts parts;
    ShortcutCommands commands;
    std::vector<std::string> performed;
    bool blockerOffered = true;
};

TEST_F(Keys, CommandKeysActOnceAndOnlyInTheKeyWindow)
{
    EXPECT_TRUE(press(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(press(Qt::Key_F5));
    EXPECT_TRUE(press(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(performed, (std::vector<std::string> {"frame.archive", "webpage.reload", "webpage.back"}));
    // Ctrl+D with no frame is disabled and still swallowed.
    EXPECT_TRUE(press(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(performed.size(), 3u);
    // Key-up passes; an inactive window or another window's key passes with no effect.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(consumeWindowShortcut(release, scene, parts, commands));
    scene.keyWindow = false;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_W));
    // The flags are tried one at a time: keyWindow is restored before otherWindow is set, so each
    // of them alone has to let the key through.
    scene.keyWindow = true;
    scene.otherWindow = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(performed.size(), 3u);
}

TEST_F(Keys, TheBlockersKeyOpensOncePerPressAndPassesWhenItCannotBeOffered)
{
    const QKeyCombination key = Qt::CTRL | Qt::SHIFT | Qt::Key_E;
    EXPECT_TRUE(press(key));
    // Held, the repeats are swallowed without opening it again.
    EXPECT_TRUE(press(key, true));
    EXPECT_TRUE(press(key, true));
    // Three presses were taken, but only the first one, which was no repeat, ran the command.
    EXPECT_EQ(performed, (std::vector<std::string> {"webpage.blocker"}));
    // Unlike the other commands, a disabled blocker leaves the key to the page.
    blockerOffered = false;
    EXPECT_FALSE(press(key));
    EXPECT_EQ(performed.size(), 1u);
}

TEST_F(Keys, ComposingSwallowsCommandKeysWithoutActing)
{
    scene.composing = true;
    // Ctrl+N is swallowed here too, although it passes under a quick look: while text is composed
    // no command key gets through.
    for (const QKeyCombination key :
        {Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_T, Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_R})
        EXPECT_TRUE(press(key)) << QKeySequence(key).toString().toStdString();
    EXPECT_TRUE(performed.empty());
    // Plain typing still reaches the field.
    EXPECT_FALSE(press(QKeyCombination(Qt::Key_W)));
}

TEST_F(Keys, ASheetOrModalDialogRoutesKeysAsUsual)
{
    // Unlike composing, a sheet or a modal dialog does not take the key. False hands it on, so the
    // dialog's own handling still sees it.
    scene.sheet = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_W));
    scene.sheet = false;
    scene.modalWindow = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(performed.empty());
}

TEST_F(Keys, UnderAQuickLookTheWindowsCommandsAreSwallowedAndNewWindowPasses)
{
    scene.quickLook = true;
    // Ctrl+D is in the list although its command is disabled, so being swallowed does not depend
    // on whether the command could run.
    for (const QKeyCombination key :
        {Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::SHIFT | Qt::Key_T, Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::SHIFT | Qt::Key_E,
            Qt::CTRL | Qt::SHIFT | Qt::Key_C, Qt::CTRL | Qt::Key_BracketLeft, Qt::CTRL | Qt::Key_BracketRight})
        EXPECT_TRUE(press(key)) << QKeySequence(key).toString().toStdString();
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_N));
    EXPECT_TRUE(performed.empty());
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(parts.quickLookDismissals, 1);
}

// Goes through the parts that compete for Escape. Each step lowers its flag before the next one
// starts, because a part higher up would take the key first; returns counts how often the window
// went back from focus mode.
TEST_F(Keys, EscapeLadder)
{
    // Repeated Escape while feedback is editing dismisses it once.
    parts.editing = true;
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    // The fake is still editing after the first dismissal, so only the repeat flag can keep the
    // count at one. The repeat is taken all the same and does not fall through to another part.
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape), true));
    EXPECT_EQ(parts.feedbackDismissals, 1);
    parts.editing = false;

    // An expanded capture prompt: Escape dismisses it, Return only while its page has focus,
    // and nothing after it runs.
    parts.prompt = true;
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(parts.promptDismissals, 1);
    EXPECT_FALSE(press(QKeyCombination(Qt::Key_Return)));
    parts.promptPageFocused = true;
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Return)));
    // The expanded prompt stops the window's commands without swallowing their keys: Ctrl+W is not
    // taken and archives nothing.
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(performed.empty());
    parts.prompt = false;

    // Focus mode: a preview card closes first, then Escape returns; Shift+Escape returns while
    // the bar is open and text is composed; a page owning Escape keeps it.
    int returns = 0;
    // The action lives in the scene, not in the parts, so returning is offered only when the scene
    // carries it.
    scene.returnToPlenix = FrameNavigationAction {true, [&returns] { ++returns; }};
    scene.framePreviewVisible = true;
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(parts.previewDismissals, 1);
    EXPECT_EQ(returns, 0);
    scene.framePreviewVisible = false;
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(returns, 1);
    scene.panelHidden = false;
    scene.composing = true;
    EXPECT_TRUE(press(Qt::SHIFT | Qt::Key_Escape));
    EXPECT_EQ(returns, 2);
    scene.panelHidden = true;
    scene.composing = false;
    scene.pageInputFocused = true;
    scene.pageOwnsEscape = true;
    // The page has both input focus and a claim on Escape, so the key passes although the return
    // action is still enabled, and returns stays at 2.
    EXPECT_FALSE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(returns, 2);

    // A tab's sharing popover closes before anything else, even in a page that owns Escape;
    // Escape with a modifier leaves it open.
    parts.sharingPopover = true;
    // Feedback is editing again and the page still owns Escape from the step above, so three parts
    // compete for the key and the popover has to win.
    parts.editing = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_Escape));
    EXPECT_TRUE(parts.sharingPopover);
    EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
    EXPECT_EQ(parts.sharingDismissals, 1);
    EXPECT_EQ(parts.feedbackDismissals, 1) << "the feedback popover waits for the next Escape";
    EXPECT_EQ(returns, 2);
}

TEST_F(Keys, ControlVPastesAnImageIntoTheFeedbackPopoverWhileItEdits)
{
    // The image is ready from the start, yet the first press makes no attempt: without editing,
    // pasteFeedbackImage() is not even asked.
    parts.pasteTaken = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_V));
    EXPECT_EQ(parts.feedbackPastes, 0);
    parts.editing = true;
    EXPECT_TRUE(press(Qt::CTRL | Qt::Key_V));
    EXPECT_EQ(parts.feedbackPastes, 1);
    // Text on the clipboard goes on to the focused field.
    parts.pasteTaken = false;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_V));
    // The refused attempt is counted as the second, and the untaken key goes on to the field.
    EXPECT_EQ(parts.feedbackPastes, 2);
    // Not while text is composed, nor with another modifier.
    parts.pasteTaken = true;
    scene.composing = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_V));
    scene.composing = false;
    EXPECT_FALSE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    // Both presses were turned away before the paste was tried, so the count has not moved.
    EXPECT_EQ(parts.feedbackPastes, 2);
}

TEST(ChromiumPlenixMenusTest, CheckForUpdatesFollowsAboutOnlyWhereTheBuildHasUpdates)
{
    QMainWindow window;
    // Three states are told apart: no value leaves the item out, a disabled action shows it
    // greyed, and an enabled one makes it usable.
    std::optional<FrameNavigationAction> updates;
    MenuSources sources;
    sources.about = [] { return FrameNavigationAction {true, [] {}}; };
    sources.checkForUpdates = [&] { return updates; };
    ChromiumPlenixMenus menus(window, sources);
    // Asks the menus for their entries at each call, so a change to updates shows up without
    // building the menus again. The section is empty if there is no Help menu.
    const auto section = [&] {
        for (auto& [title, entries] : menus.entries())
            if (title == "Help")
                return entries;
        return FrameMenuSection {};
    };
    const auto help = [&] {
        std::vector<std::string> names;
        for (const FrameMenuEntry& entry : section())
            names.push_back(entry.objectName);
        return names;
    };
    EXPECT_EQ(help(), (std::vector<std::string> {"help.about"}));
    updates = FrameNavigationAction {false, [] {}};
    EXPECT_EQ(help(), (std::vector<std::string> {"help.about", "app.checkForUpdates"}));
    // This is a copy and stays disabled when updates changes below, which is why the last check
    // fetches the section again.
    const FrameMenuEntry item = section().at(1);
    EXPECT_EQ(item.title, "Check for Updates\u2026");
    EXPECT_FALSE(item.enabled);
    updates->isEnabled = true;
    EXPECT_TRUE(section().at(1).enabled);
}

TEST(ShortcutKeyTest, ShiftEqualsIsPlusAndModifiersOutsideTheFourDoNotCount)
{
    const QKeySequence zoomIn(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal);
    EXPECT_TRUE((ShortcutKey {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier}.matches(zoomIn)));
    // Matching Equal would need the same modifiers too, and this key lacks Shift.
    EXPECT_FALSE((ShortcutKey {Qt::Key_Equal, Qt::ControlModifier}.matches(zoomIn)));
    // The keypad flag is dropped when a key is made from an event, so Ctrl+W with it still matches
    // the plain Ctrl+W.
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(ShortcutKey::of(keypad).matches(QKeySequence(Qt::CTRL | Qt::Key_W)));
    // Qt reports Shift+Tab as Backtab, so a pressed Ctrl+Shift+Backtab has to match a shortcut
    // written with Tab.
    EXPECT_TRUE((ShortcutKey {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}.matches(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab))));
}

TEST(ChromiumPlenixMenusTest, EveryItemsTitleKeyAndObjectName)
{
    QMainWindow window;
    MenuSources sources;
    // Only undo and its name are given, so the undo item reads "Undo Archive Tab" and is enabled.
    // Items without a source still appear under their usual titles.
    sources.undoName = [] { return std::string("Archive Tab"); };
    sources.undo = [] { return FrameNavigationAction {true, [] {}}; };
    ChromiumPlenixMenus menus(window, sources);
    std::vector<std::string> rows;
    // Direct children are the top-level menus, so the actions inside a submenu are not listed.
    for (QMenu* menu : menus.bar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // A row is menu, text, shortcut and object name. An item without a shortcut shows two
            // bars in a row, as in "View|Tidy Branch||view.tidyBranch".
            rows.push_back(menu->title().toStdString() + "|" + action->text().toStdString() + "|"
                + action->shortcut().toString().toStdString() + "|" + action->objectName().toStdString());
        }
    }
    // The comparison is by position, so a new item must be entered at its place in the menu. No
    // update source is given, hence Help holds only its About item.
    const std::vector<std::string> expected {
        "File|New Window|Ctrl+N|window.new",
        "File|New Tab|Ctrl+T|frame.create",
        "File|Open Location\u2026|Ctrl+L|webpage.editLocation",
        "File|New Private Window|Ctrl+Shift+N|window.newPrivate",
        "File|Bookmark Page|Ctrl+D|bookmark.add",
        "File|Archive Tab|Ctrl+W|frame.archive",
        "File|Reopen Archived Tab|Ctrl+Shift+T|frame.reopen",
        "File|Close Window|Ctrl+Shift+W|window.close",
        "File|Quit Plenix|Ctrl+Q|app.quit",
        "Edit|Undo Archive Tab|Ctrl+Z|edit.undo",
        "Edit|Redo|Ctrl+Shift+Z|edit.redo",
        "Edit|Cut|Ctrl+X|edit.cut",
        "Edit|Copy|Ctrl+C|edit.copy",
        "Edit|Paste|Ctrl+V|edit.paste",
        "Edit|Select All|Ctrl+A|edit.selectAll",
        "Edit|Copy URL|Ctrl+Shift+C|webpage.copyURL",
        "Edit|Settings\u2026|Ctrl+,|app.settings",
        "View|Tidy Branch||view.tidyBranch",
        "View|Keep Branch Tidy||view.keepBranchTidy",
        "View|Zoom In|Ctrl++|view.zoom.in",
        "View|Zoom Out|Ctrl+-|view.zoom.out",
        "View|Zoom to Fit|Ctrl+1|view.zoom.fit",
        "View|Zoom to Selection|Ctrl+2|view.zoom.selection",
        "View|Zoom to 50%||view.zoom.half",
        "View|Zoom to 100%|Ctrl+0|view.zoom.actual",
        "View|Zoom to 200%||view.zoom.double",
        "View|Enter Full Screen|F11|view.fullScreen",
        "Tab|Next Visited Tab|Ctrl+Tab|tabSwitcher.next",
        "Tab|Previous Visited Tab|Ctrl+Shift+Backtab|tabSwitcher.previous",
        "Tab|Reload|Ctrl+R|webpage.reload",
        "Tab|Select a webpage||",
        "Bookmarks|Move Bookmark Earlier|Ctrl+Alt+Left|bookmarks.moveEarlier",
        "Bookmarks|Move Bookmark Later|Ctrl+Alt+Right|bookmarks.moveLater",
        "Bookmarks|Remove Bookmark|Del|bookmarks.remove",
        "Development|Preview Command Bar||development.previewCommandBar",
        "Development|Preview Quick Look||development.previewQuickLook",
        "Development|Preview TabSwitcher||development.previewSwitcher",
        "Help|About Plenix||help.about",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(menus.action("edit.undo")->isEnabled());
    EXPECT_FALSE(menus.action("frame.archive")->isEnabled());
    // shortcut() returns only the first key of an action, so the table shows F11 alone and the
    // second key is checked by count.
    EXPECT_EQ(menus.action("view.fullScreen")->shortcuts().size(), 2);
}

// A browser window as far as its keys go: its menus over a count of archives, and its monitor
// in the application's event filter.
struct KeyedWindow : QObject {
    // The monitor is built before the menus exist, so its lambdas look at menus only when they are
    // called. The event filter is installed last, when that pointer is set. The command list is
    // the entries of all menus joined together, so the keys and the menus share the same actions.
    KeyedWindow()
        : monitor([this]() -> QWidget* { return &window; }, [this] { return scene(); }, parts,
            ShortcutCommands {[this] {
                FrameMenuSection all;
                for (auto& [title, section] : menus->entries())
                    all.insert(all.end(), section.begin(), section.end());
                return all;
            }})
    {
        MenuSources sources;
        sources.frameItems = [this] {
            FrameMenuItems items;
            // Only the first command gets an action, the one that counts archives; the other two
            // stay at their defaults.
            items.actions = FrameNavigationCommands {{true, [this] { ++archives; }}, {}, {}};
            return items;
        };
        menus = new ChromiumPlenixMenus(window, sources);
        window.resize(300, 200);
        // A filter on the application sees the events of every window in it, so each KeyedWindow
        // also sees the other's keys and has to tell them apart by scene(). Qt removes the filter
        // when this object is destroyed.
        qApp->installEventFilter(this);
    }
    ShortcutScene scene() const
    {
        ShortcutScene made;
        // Read at each request, so the answer follows activation from one window to the other.
        made.keyWindow = QApplication::activeWindow() == &window;
        return made;
    }
    // Returning true stops the event, so a key the monitor takes goes no further.
    bool eventFilter(QObject* watched, QEvent* event) override { return monitor.handle(watched, event); }

    QMainWindow window;
    ChromiumPlenixMenus* menus = nullptr;
    FakeParts parts;
    WindowShortcutMonitor monitor;
    int archives = 0;
};

TEST(WindowShortcutMonitorTest, CtrlWArchivesInTheActiveWindowOnlyAndOnce)
{
    KeyedWindow first, second;
    // A regular window's menus hold Archive Tab and no Close Tab.
    EXPECT_NE(first.menus->action("frame.archive"), nullptr);
    EXPECT_EQ(first.menus->action("frame.close"), nullptr);
    first.window.show();
    second.window.show();
    second.window.activateWindow();
    // Activation is up to the window system and comes later, and a key sent before it would find
    // neither window to be the key window.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return QApplication::activeWindow() == &second.window; }, 10000));
    // Sent to the window handle and not to a widget, the key passes through Qt's own shortcut
    // handling as well as the monitor.
    QTest::keyClick(second.window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return second.archives == 1; }, 5000));
    // Ctrl+W is also the menu item's shortcut, so the remaining events are handled before the
    // count is read again; a second archive from the same press would show here.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.archives, 1);
    EXPECT_EQ(first.archives, 0);
}

TEST(WindowShortcutMonitorTest, CtrlWDuringAPreeditIsSwallowedAndArchivesNothing)
{
    KeyedWindow keyed;
    auto* field = new QLineEdit(&keyed.window);
    keyed.window.setCentralWidget(field);
    keyed.window.show();
    keyed.window.activateWindow();
    ASSERT_TRUE(plenix::testing::waitFor([&] { return QApplication::activeWindow() == &keyed.window; }, 10000));
    field->setFocus();
    ASSERT_TRUE(plenix::testing::waitFor([&] { return field->hasFocus(); }, 5000));

    QInputMethodEvent preedit(QStringLiteral("あ"), {});
    QApplication::sendEvent(field, &preedit);
    // The monitor learns of the composition from the input method event passing through the
    // application's filter.
    ASSERT_TRUE(keyed.monitor.composing());
    QTest::keyClick(keyed.window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(keyed.archives, 0);
    // The preedit text is not part of text(), so an empty field shows that the key press typed
    // nothing either.
    EXPECT_TRUE(field->text().isEmpty());

    // The event carries a commit string and no preedit, which ends the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("あ"));
    QApplication::sendEvent(field, &commit);
    EXPECT_FALSE(keyed.monitor.composing());
    // The same key in the same window now archives, so the composition was what held it back
    // before.
    QTest::keyClick(keyed.window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return keyed.archives == 1; }, 5000));
}

} // namespace
} // namespace plenix::window::content
