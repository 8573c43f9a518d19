/*
 * Checks the frame navigation commands at three levels: the fixed raw names, titles and keys, the
 * menu sections built from the focused window's values, and the copying of a page's URL through a
 * real window and the clipboard. The menu tests give FocusedFrameMenu a lookup that returns null
 * or a local FocusedFrameValues, then run the entries' closures and read the counters these
 * captured by reference. The copy tests share a fixture whose callbacks read its members when
 * called, so a test may change the target or the addresses after the context is wired. They need a
 * running QApplication and a platform that activates windows, since they wait for the active
 * window to change.
 */
#include "app/window/FrameMenuItems.h"
#include "app/window/ShortcutLabel.h"

#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QWidget>

#include <set>

namespace plenix::window {
namespace {

using C = FrameNavigationCommand;
using plenix::testing::waitFor;

TEST(FrameNavigationCommandTest, RawValuesMakeTheirCommandBackAndNothingElseDoes)
{
    struct Row {
        C command;
        std::string_view raw;
        std::string_view title;
        QKeyCombination key;
    };
    // A key does not identify a command: archive and closeTab both carry Ctrl+W. The raw value is
    // what leads back to one command, so it has to stay unique and stable.
    const Row rows[] = {
        {C::blocker, "webpage.blocker", "Plenix Filters", Qt::CTRL | Qt::SHIFT | Qt::Key_E},
        {C::newTab, "frame.create", "New Tab", Qt::CTRL | Qt::Key_T},
        {C::newWindow, "window.new", "New Window", Qt::CTRL | Qt::Key_N},
        {C::newPrivateWindow, "window.newPrivate", "New Private Window", Qt::CTRL | Qt::SHIFT | Qt::Key_N},
        {C::editLocation, "webpage.editLocation", "Open Location\u2026", Qt::CTRL | Qt::Key_L},
        {C::reload, "webpage.reload", "Reload", Qt::CTRL | Qt::Key_R},
        {C::back, "webpage.back", "Back", Qt::CTRL | Qt::Key_BracketLeft},
        {C::forward, "webpage.forward", "Forward", Qt::CTRL | Qt::Key_BracketRight},
        {C::archive, "frame.archive", "Archive Tab", Qt::CTRL | Qt::Key_W},
        {C::reopen, "frame.reopen", "Reopen Archived Tab", Qt::CTRL | Qt::SHIFT | Qt::Key_T},
        {C::closeTab, "frame.close", "Close Tab", Qt::CTRL | Qt::Key_W},
        {C::closeWindow, "window.close", "Close Window", Qt::CTRL | Qt::SHIFT | Qt::Key_W},
        {C::bookmark, "bookmark.add", "Bookmark Page", Qt::CTRL | Qt::Key_D},
        {C::saveFile, "webpage.saveFile", "Save File\u2026", Qt::CTRL | Qt::Key_S},
        {C::copyURL, "webpage.copyURL", "Copy URL", Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    };
    // Ties the table to the list of commands, so that a command added there without a row here
    // stops the test. It compares counts alone and cannot tell which command lacks its row.
    ASSERT_EQ(std::size(rows), allFrameNavigationCommands.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.raw));
        EXPECT_EQ(rawValue(row.command), row.raw);
        EXPECT_EQ(frameNavigationCommand(row.raw), row.command);
        EXPECT_EQ(title(row.command), row.title);
        EXPECT_EQ(shortcut(row.command), row.key);
    }
    // Near misses of "frame.create" and the empty text: another letter case, a trailing space and
    // a bare prefix. The lookup has to match the whole text exactly and answer nullopt otherwise.
    for (const std::string_view other : {"Frame.create", "", "frame.create ", "frame"})
        EXPECT_EQ(frameNavigationCommand(other), std::nullopt) << other;
}

TEST(FrameNavigationCommandTest, ReloadBackAndForwardAlsoAnswerTheLinuxKeys)
{
    // The lists compare in order. The key that shortcut() gives comes first and the additional one
    // follows, here Ctrl+R and then F5.
    EXPECT_EQ(shortcuts(C::reload),
        (QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}));
    EXPECT_EQ(shortcuts(C::back),
        (QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(Qt::ALT | Qt::Key_Left)}));
    EXPECT_EQ(shortcuts(C::forward),
        (QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_BracketRight), QKeySequence(Qt::ALT | Qt::Key_Right)}));
    // A command without an additional key still gives a list, holding its one key.
    EXPECT_EQ(shortcuts(C::archive), (QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_W)}));
}

TEST(FrameNavigationCommandTest, LabelsAndModifiersOfTheCommandKeys)
{
    EXPECT_EQ(displayLabel(shortcut(C::reload)), "Ctrl+R");
    EXPECT_EQ(displayLabel(shortcut(C::reopen)), "Ctrl+Shift+T");
    // The minus key is shown as the minus sign U+2212, not as the hyphen that the keyboard types.
    EXPECT_EQ(displayLabel(Qt::CTRL | Qt::Key_Minus), "Ctrl+\u2212");
    // The label has its own order of modifiers: Ctrl, Alt, Shift, Meta go in and Meta, Ctrl, Alt,
    // Shift come out.
    EXPECT_EQ(displayLabel(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::META | Qt::Key_K), "Meta+Ctrl+Alt+Shift+K");

    EXPECT_EQ(nativeModifiers(shortcut(C::copyURL)), Qt::ControlModifier | Qt::ShiftModifier);
    // Keypad and group switch are no part of a command's key.
    EXPECT_EQ(nativeModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::MetaModifier | Qt::AltModifier),
        Qt::MetaModifier | Qt::AltModifier);
}

// The sections' entries without dividers, as "title|enabled".
std::vector<std::string> shown(const FrameMenuSection& section)
{
    // A divider becomes "-" and a text line gets the prefix "text ", both without an enabled mark.
    // One comparison of the result therefore checks titles, order, grouping and enabled state
    // together.
    std::vector<std::string> out;
    for (const FrameMenuEntry& entry : section) {
        if (entry.kind == FrameMenuEntry::Kind::divider)
            out.push_back("-");
        else if (entry.kind == FrameMenuEntry::Kind::text)
            out.push_back("text " + entry.title);
        else
            out.push_back(entry.title + (entry.enabled ? "|on" : "|off"));
    }
    return out;
}

// Makes an action that adds one to the caller's counter, which it holds by reference, so the
// counter must outlive the action. A disabled action gets its closure too, which lets a test see
// whether the menu withholds it.
FrameNavigationAction counting(int& count, bool enabled = true)
{
    return {enabled, [&count] { ++count; }};
}

TEST(FrameMenuItemsTest, WithNoKeyWindowEveryItemIsDisabledAndThePageGroupAsksForAPage)
{
    // A null from the lookup means that no window has focus. The sections still list their usual
    // items, so the menu keeps its shape and only the enabled state is lost.
    const FrameMenuItems items = FocusedFrameMenu([] { return nullptr; }).items();
    EXPECT_EQ(shown(items.creation()), (std::vector<std::string> {"New Tab|off", "Open Location\u2026|off"}));
    EXPECT_EQ(shown(items.filing()),
        (std::vector<std::string> {"Bookmark Page|off", "-", "Archive Tab|off", "Reopen Archived Tab|off", "-",
            "Close Window|off"}));
    EXPECT_EQ(shown(items.tabs()),
        (std::vector<std::string> {"Next Visited Tab|off", "Previous Visited Tab|off", "-", "Reload|off",
            "text Select a webpage"}));
    // Dividers and text lines have no closure either, so the loop can go over whole sections
    // without looking at the kind.
    for (const auto& section : {items.creation(), items.filing(), items.tabs()}) {
        for (const FrameMenuEntry& entry : section)
            EXPECT_FALSE(entry.perform) << entry.title;
    }
    const FrameMenuSection tabs = items.tabs();
    EXPECT_EQ(tabs[0].objectName, "tabSwitcher.next");
    EXPECT_EQ(tabs[1].objectName, "tabSwitcher.previous");
    EXPECT_EQ(tabs[0].shortcuts, QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_Tab)});
}

TEST(FrameMenuItemsTest, PresentEnabledActionsPerformAndDisabledOnesDoNot)
{
    int newTabs = 0, archives = 0, reopens = 0, bookmarks = 0, tabBars = 0, returns = 0;
    std::vector<TabSwitchDirection> directions;
    FocusedFrameValues values;
    values.newTabCommand = counting(newTabs);
    // The step of 100 makes a wrong call recognisable: newTabs must end at 1, and running this
    // disabled action as well would give 101.
    values.editLocationCommand = FrameNavigationAction {false, [&newTabs] { newTabs += 100; }};
    // The initialisers go by position: archive, reopen, bookmark. The disabled one in the middle
    // explains the expected counts 1, 0, 1 further down.
    values.frameNavigation =
        FrameNavigationCommands {counting(archives), counting(reopens, false), counting(bookmarks)};
    values.tabSwitcherCommands = TabSwitcherActions {true, [&](TabSwitchDirection d) { directions.push_back(d); }};
    // An action that is present but disabled still produces its item. With no action at all, as in
    // the test without a key window, "Show Tab Bar" is left out.
    values.showTabsCommand = counting(tabBars, false);
    values.returnToPlenixCommand = counting(returns);
    const FrameMenuItems items = FocusedFrameMenu([&] { return &values; }).items();

    const FrameMenuSection creation = items.creation();
    EXPECT_EQ(shown(creation), (std::vector<std::string> {"New Tab|on", "Open Location\u2026|off"}));
    creation[0].perform();
    EXPECT_FALSE(creation[1].perform);
    EXPECT_EQ(newTabs, 1);

    const FrameMenuSection filing = items.filing();
    // Index 1 is the divider, so 0, 2 and 3 are Bookmark, Archive and Reopen.
    filing[0].perform();
    filing[2].perform();
    EXPECT_FALSE(filing[3].perform);
    EXPECT_EQ(filing[2].objectName, "frame.archive");
    EXPECT_EQ(filing[2].shortcuts, QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_W)});
    EXPECT_EQ((std::vector<int> {archives, reopens, bookmarks}), (std::vector<int> {1, 0, 1}));

    // In focus mode without a page target the page group is empty; the tab bar item shows disabled.
    const FrameMenuSection tabs = items.tabs();
    EXPECT_EQ(shown(tabs),
        (std::vector<std::string> {"Next Visited Tab|on", "Previous Visited Tab|on", "-", "Reload|off",
            "Show Tab Bar|off", "Return to Plenix|on"}));
    // Previous is run before Next, so the record must read backward, forward. Items that were
    // wired to the wrong direction would give the reverse.
    tabs[1].perform();
    tabs[0].perform();
    tabs[5].perform();
    EXPECT_EQ(directions,
        (std::vector<TabSwitchDirection> {TabSwitchDirection::backward, TabSwitchDirection::forward}));
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(tabs[5].shortcuts, QList<QKeySequence> {QKeySequence(Qt::SHIFT | Qt::Key_Escape)});
}

TEST(FrameMenuItemsTest, APrivateWindowBookmarksForTheWindowUnderTheSameKey)
{
    EXPECT_EQ(FocusedFrameMenu([] { return nullptr; }).items(false).filing()[0].title, "Bookmark Page");
    // The last argument selects the private window's wording. It changes the title of bookmark but
    // not its key, and the reload entry below shows that another command keeps its title.
    const FrameMenuEntry entry = FrameMenuItems::command(C::bookmark, std::nullopt, true);
    EXPECT_EQ(entry.title, "Bookmark for This Window");
    EXPECT_EQ(entry.shortcuts, QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_D)});
    EXPECT_EQ(FrameMenuItems::command(C::reload, std::nullopt, true).title, "Reload");
}

// A page context over a window of this process, with its addresses and notices recorded.
struct WebFrameCopyTest : ::testing::Test {
    WebFrameCopyTest()
    {
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        // Activation arrives through the event loop some time after the request, and the shortcut
        // acts only while this window is active, so the setup waits up to ten seconds. EXPECT is
        // used because a fatal assertion cannot return from a constructor.
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }, 10000));
        // Looks the address up by the target's frame number. The default target {3, 7} finds the
        // entry for 7, and a number without an entry gives nullopt, which stands for a page with
        // no address to copy.
        context.copyAddress = [this](const FrameTarget& target) -> std::optional<std::string> {
            if (const auto found = addresses.find(target.frame); found != addresses.end())
                return found->second;
            return std::nullopt;
        };
        context.copyTarget = [this] { return target; };
        context.window = [this] { return &window; };
        context.copiedURL = [this](const library::Uuid& id) { notices.push_back(id); };
        context.pageTarget = [this] { return target; };
        // Stands in for the real menu: it returns one entry that runs the copy closure it was
        // handed and drops the other closure. The frame number in the title shows which target was
        // passed.
        context.menuActions = [this](const FrameTarget& frame, std::function<void()> copy, std::function<void()>) {
            FrameMenuEntry entry;
            entry.title = "Copy Address of " + std::to_string(frame.frame);
            entry.enabled = true;
            entry.perform = std::move(copy);
            return FrameMenuSection {entry};
        };
        // The clipboard outlives a single test, so each one starts from a known text. Finding
        // "before" later proves that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    QWidget window;
    WebFrameCommandContext context;
    std::map<std::uint64_t, std::string> addresses {{7, "http://127.0.0.1:8080/a"}};
    std::optional<FrameTarget> target = FrameTarget {3, 7};
    std::vector<library::Uuid> notices;
};

TEST_F(WebFrameCopyTest, EachCopyShowsItsOwnNotice)
{
    EXPECT_TRUE(context.copyURL(*target));
    EXPECT_EQ(clipboard(), QStringLiteral("http://127.0.0.1:8080/a"));
    // The shortcut takes the target from the context, while the call above was given one. Both
    // paths must report a notice, and the two ids must differ even though the address is the same.
    context.copyURLShortcut().perform();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0], notices[1]);

    // The page group's copy item is the same step for its frame.
    FrameMenuItems items;
    // The callbacks inside the assigned context still refer to this fixture, so the copy made
    // through the menu adds to the same notices.
    items.webpage = context;
    const FrameMenuSection tabs = items.tabs();
    ASSERT_EQ(tabs.back().title, "Copy Address of 7");
    tabs.back().perform();
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(WebFrameCopyTest, NoAddressLeavesTheClipboardAndShowsNothing)
{
    addresses.clear();
    EXPECT_FALSE(context.copyURL(*target));
    // The first half had a target without an address; now there is no target at all. The shortcut
    // then reports itself disabled, and running it anyway must do nothing.
    target.reset();
    EXPECT_FALSE(context.copyURLShortcut().isEnabled);
    context.copyURLShortcut().perform();
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(WebFrameCopyTest, TheShortcutDoesNothingUnderASheetOrFromAnotherWindow)
{
    // The action is made once and reused through the whole test. It stays enabled, so the refusals
    // below come from checks made when it runs, not when it was made.
    const FrameNavigationAction shortcut = context.copyURLShortcut();
    ASSERT_TRUE(shortcut.isEnabled);
    {
        // A window-modal dialog whose parent is the window blocks that window. The inner scope
        // destroys it, so the next part tests the other window alone.
        QDialog sheet(&window);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        ASSERT_TRUE(waitFor([&] { return sheet.isVisible(); }, 10000));
        shortcut.perform();
    }
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }, 10000));
    shortcut.perform();
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_TRUE(notices.empty());

    // With its own window active again the same action copies. This shows that the earlier calls
    // were held back by the state of the windows and that the action itself works.
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }, 10000));
    shortcut.perform();
    EXPECT_EQ(clipboard(), QStringLiteral("http://127.0.0.1:8080/a"));
    EXPECT_EQ(notices.size(), 1u);
}

} // namespace
} // namespace plenix::window
