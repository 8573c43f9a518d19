/*
 * These tests put a WindowMenus on the menu bar of a real QMainWindow and check it against a
 * window model whose state they change directly. A model change reaches the items only when the
 * event loop turns, so a test sets state, processes events and then reads the items by name.
 * Triggering an item goes through WindowCommands, which takes a fresh snapshot, to a recorder
 * whose log is compared as text. A second recorder keeps the value sets the menus publish, and the
 * newest one counts as current.
 */
#include "app/window/WindowFakes.h"
#include "app/window/WindowMenus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the calls the tests compare, in call order. The overrides with empty bodies leave no
// entry, so an empty log says nothing about them.
class MenuActions final : public WindowCommandActions {
public:
    void openNewTabPanel(const library::PlenixIdentity&, bool, bool) override { log.push_back("openNewTabPanel"); }
    // The frame goes into the entry so that a test can tell which page was targeted: {3, 4} gives
    // "editLocation 4".
    void editLocation(const FrameTarget& target, bool) override { log.push_back("editLocation " + std::to_string(target.frame)); }
    void reload(const FrameTarget& target) override { log.push_back("reload " + std::to_string(target.frame)); }
    void returnToPlenix(bool) override { log.push_back("returnToPlenix"); }
    void finishSwitcher() override { }
    void dismissPanel(const std::optional<library::PlenixIdentity>&, bool, bool) override { }
    void closeQuickLook() override { }
    void requestBookmark(const std::optional<std::string>&) override { log.push_back("requestBookmark"); }
    void focusDownloads() override { }
    void closeDownloads() override { }
    void openFeedback(std::function<void()>) override { }
    void tidyBranch(const library::FrameIdentity&) override { log.push_back("tidyBranch"); }
    void setKeepsBranchTidy(bool keeps, const FrameTarget&) override { log.push_back(keeps ? "keep on" : "keep off"); }
    std::vector<std::string> log;
};

class Publisher final : public FocusedValuePublisher {
public:
    // Copies each set instead of replacing the last one, so tests can count publications as well
    // as read the newest with back().
    void publish(const FocusedCommandValues& values) override { published.push_back(values); }
    std::vector<FocusedCommandValues> published;
};

// A real window with its menu bar over a window model whose bridge and session are fakes.
struct MenuWindow {
    // Model and view are prepared before the menus exist, so the first snapshot the menus take
    // already describes a started window with location frame 4. The lambdas capture this, so a
    // MenuWindow must stay where it was built.
    MenuWindow()
    {
        window.bridge->addFrame({3, 4});
        window.webpage(4);
        window.bridge->locationFrame = 4;
        view.displayedTheme = true;
        window.model->runtimeStarted.set(true);
        menus = new WindowMenus(
            host.menuBar(), [this] { return snapshotOf(*window.model, view); }, commands, [this] { return key; },
            &publisher);
        host.resize(480, 200);
        host.show();
    }
    ~MenuWindow() { host.close(); }

    // The action is dereferenced unchecked, so the name must be one the menus know.
    bool enabled(const std::string& name) const { return menus->action(name)->isEnabled(); }
    // One call is one turn in these tests: a refresh scheduled by a model change runs here and not
    // earlier.
    void settle() { QApplication::processEvents(); }

    // Declaration order matters. Members are destroyed in reverse, so host and its menu bar go
    // before the publisher, commands, actions, view and model that the menus' callbacks reach.
    TestWindow window;
    WindowViewState view;
    MenuActions actions;
    WindowCommands commands {[this] { return snapshotOf(*window.model, view); }, actions};
    Publisher publisher;
    // Read through a lambda whenever the menus ask, so assigning it changes the answer but does
    // not itself cause a refresh.
    bool key = true;
    QMainWindow host;
    WindowMenus* menus = nullptr;
};

TEST(WindowMenus, MenuBarShowsTheItemsWithEnabledStatesFollowingTheSnapshot)
{
    MenuWindow window;
    window.settle();
    QStringList titles;
    for (QAction* menu : window.host.menuBar()->actions())
        titles << menu->text();
    // The order counts too: the View menu is fetched by index 1 further down.
    EXPECT_EQ(titles, (QStringList {"File", "View", "Bookmarks"}));
    EXPECT_EQ(window.menus->action("menu.showBookmarks")->text(), "Show Bookmarks Dock");
    EXPECT_EQ(window.menus->action("menu.keepBranchTidy")->text(), "Keep Branch Tidy");
    EXPECT_EQ(window.menus->action("menu.returnToPlenix")->text(), "Return to Plenix");

    struct Row {
        const char* name;
        bool newTab;
        bool reload;
        bool returnToPlenix;
        bool showBookmarks;
    };
    auto check = [&](const Row& row) {
        // Every check fails on the same lines of this lambda, so the trace is what names the state
        // that went wrong.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(window.enabled("menu.newTab"), row.newTab);
        EXPECT_EQ(window.enabled("menu.reload"), row.reload);
        EXPECT_EQ(window.enabled("menu.returnToPlenix"), row.returnToPlenix);
        EXPECT_EQ(window.enabled("menu.showBookmarks"), row.showBookmarks);
    };
    check({"overview", true, true, false, false});

    // Observable changes of the model reach the menus on the next turn.
    window.window.model->showsUnloadConfirmation.set(true);
    // The confirmation is already set, yet the row equals the overview one, because no events were
    // processed since.
    check({"not yet refreshed", true, true, false, false});
    window.settle();
    check({"leave confirmation", false, false, false, false});

    // The confirmation goes, a page is focused and the dock gets a bookmark before the turn, so
    // the next row sees all three together.
    window.window.model->showsUnloadConfirmation.set(false);
    window.window.model->focusedWebpage.set(window.window.model->frames().at({3, 4}));
    window.window.parts.dock->bookmarks = {{{"b1", "One", "https://one.test/"}, std::nullopt, true, true, {}}};
    window.settle();
    check({"focus mode", true, true, true, true});

    // The pictures are for people to look at. Nothing compares them, and a failed save does not
    // fail the test.
    const QString artifacts = QString(PLENIX_ARTIFACTS_DIR);
    QDir().mkpath(artifacts);
    QMenu* view = window.host.menuBar()->actions().at(1)->menu();
    // popup() returns at once, where exec() would block the test until the menu closed. It takes
    // global coordinates, hence the mapping.
    view->popup(window.host.mapToGlobal(QPoint(40, 30)));
    window.settle();
    view->grab().save(artifacts + "/window-menus-view.png");
    view->hide();
    window.host.grab().save(artifacts + "/window-menus.png");
}

TEST(WindowMenus, RefreshesAreCoalescedIntoOnePerTurn)
{
    MenuWindow window;
    window.settle();
    // Taken after a first turn, so refreshes from building the window are not counted.
    const auto before = window.menus->refreshCount();
    auto& model = *window.window.model;
    model.showsReleaseConfirmation.set(true);
    model.showsUnloadConfirmation.set(true);
    model.selection.set(FrameSelection {{3, 4}, true, false, "Page", 1, 1});
    // An explicit request on top of three model changes: four reasons to refresh, and the count
    // may still rise by one only.
    window.menus->scheduleRefresh();
    window.settle();
    EXPECT_EQ(window.menus->refreshCount(), before + 1);
    // A second turn with no changes shows that a refresh does not schedule another one.
    window.settle();
    EXPECT_EQ(window.menus->refreshCount(), before + 1);
}

TEST(WindowMenus, StaleActionsFollowTheirGuards)
{
    MenuWindow window;
    window.settle();
    // Both items must be enabled here, so that the empty log below is due to the guards and not to
    // disabled items.
    ASSERT_TRUE(window.enabled("menu.reload"));
    ASSERT_TRUE(window.enabled("menu.newTab"));

    // The state moves on, and the items are chosen before the refresh ran.
    window.window.model->showsReleaseConfirmation.set(true);
    window.menus->action("menu.newTab")->trigger();
    window.menus->action("menu.reload")->trigger();
    EXPECT_THAT(window.actions.log, IsEmpty());

    // Still no turn has run, so the items keep their old enabled state. With the confirmation
    // gone, a full tab admission alone has to stop the new tab, and location frame 0 alone has to
    // stop the reload.
    window.window.model->showsReleaseConfirmation.set(false);
    window.window.session->commands.newTabAdmission = TabAdmission::full;
    window.menus->action("menu.newTab")->trigger();
    window.window.bridge->locationFrame = 0;
    window.menus->action("menu.reload")->trigger();
    EXPECT_THAT(window.actions.log, IsEmpty());
    // Restoring frame 4 makes the same item work without a refresh: the guard reads the state at
    // the moment of the trigger. Its one entry is the whole log.
    window.window.bridge->locationFrame = 4;
    window.menus->action("menu.reload")->trigger();
    EXPECT_THAT(window.actions.log, ElementsAre("reload 4"));
}

TEST(WindowMenus, ItemsOfAFrameFollowTheFrame)
{
    MenuWindow window;
    window.settle();
    ASSERT_TRUE(window.enabled("menu.reload"));

    // The page starts closing, then the frame leaves the plenix: nothing else the menus read changes.
    struct Step {
        const char* name;
        native::BrowserEventKind kind;
        bool reload;
    };
    // The steps build on each other in one window. Reload goes off while the page closes, comes
    // back once it is released, and goes off again with the frame, although the bridge's location
    // frame stays 4 throughout.
    const Step steps[] = {
        {"page closing", native::BrowserEventKind::closed, false},
        {"page released", native::BrowserEventKind::pageReleased, true},
        {"frame removed", native::BrowserEventKind::frameRemoved, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window.window.send(TestWindow::event(step.kind, {3, 4}, 10, {}, 1));
        window.settle();
        EXPECT_EQ(window.enabled("menu.reload"), step.reload);
    }
}

TEST(WindowMenus, KeepBranchTidyToggleFollowsTheSession)
{
    MenuWindow window;
    auto& model = *window.window.model;
    window.window.bridge->selectedFrameID = 4;
    window.window.session->branch = {library::FrameIdentity {}, true, true, true};
    model.selection.set(FrameSelection {{3, 4}, true, false, "Page", 1, 1});
    // Only the last flag differs from the later update, so that flag alone accounts for both items
    // being disabled there.
    model.plenixZoom().update(1.0, true, true, true);
    window.settle();
    QAction* keep = window.menus->action("menu.keepBranchTidy");
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_TRUE(keep->isChecked());
    EXPECT_TRUE(window.enabled("menu.tidyBranch"));
    // The item is checked, so choosing it asks for the opposite and logs "keep off".
    keep->trigger();
    EXPECT_THAT(window.actions.log, ElementsAre("keep off"));

    model.plenixZoom().update(1.0, true, true, false);
    window.settle();
    EXPECT_FALSE(keep->isEnabled());
    EXPECT_FALSE(window.enabled("menu.tidyBranch"));
    // The disabled item explains itself in its status tip. fromUtf8 gets a bare pointer here, so
    // the reason text must be null-terminated.
    EXPECT_EQ(window.menus->action("menu.tidyBranch")->statusTip(), QString::fromUtf8(tidyReason::selectOne.data()));
}

TEST(WindowMenus, OnlyTheKeyWindowPublishesItsValues)
{
    MenuWindow window;
    window.settle();
    ASSERT_FALSE(window.publisher.published.empty());
    EXPECT_TRUE(window.publisher.published.back().newTabCommand.has_value());
    // Clearing the flag triggers nothing by itself. The model change after it brings the refresh
    // in which the key is asked for again.
    window.key = false;
    window.window.model->showsReleaseConfirmation.set(true);
    window.settle();
    const auto& last = window.publisher.published.back();
    EXPECT_FALSE(last.newTabCommand || last.tidyBranch || last.showBookmarksCommand || last.returnToPlenixCommand);
    // Its own menu bar still shows its commands.
    EXPECT_FALSE(window.enabled("menu.newTab"));
}

TEST(WindowMenus, MenusThatGoWithdrawTheValuesTheyPublished)
{
    MenuWindow window;
    window.settle();
    ASSERT_TRUE(window.publisher.published.back().newTabCommand.has_value());
    const std::size_t before = window.publisher.published.size();
    // The values' actions reach this window's commands, which go with it.
    delete window.menus;
    window.menus = nullptr;
    // No turn runs after the delete, so the withdrawal has to be published by the destructor
    // itself, and exactly once.
    ASSERT_EQ(window.publisher.published.size(), before + 1);
    const auto& last = window.publisher.published.back();
    EXPECT_FALSE(last.newTabCommand || last.tidyBranch || last.showBookmarksCommand || last.returnToPlenixCommand
        || last.showDownloads || last.keepBranchTidy || last.plenixZoomActions || last.allowsBranchEditing);
}

TEST(WindowMenus, AWindowThatGainsOrLosesTheKeyRepublishes)
{
    MenuWindow window;
    window.settle();
    ASSERT_TRUE(window.publisher.published.back().newTabCommand.has_value());
    struct Step {
        const char* name;
        bool key;
        bool offered;
    };
    // Losing the key comes first, so the second step proves that the values are offered anew and
    // not merely left over.
    const Step steps[] = {{"another window became key", false, false}, {"this window is key again", true, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window.key = step.key;
        // Nothing the model holds changes: only the application's focus window.
        emit qApp->focusWindowChanged(window.host.windowHandle());
        window.settle();
        EXPECT_EQ(window.publisher.published.back().newTabCommand.has_value(), step.offered);
    }
}

TEST(WindowMenus, LocationCommandsFollowTheWatchedLocationFrame)
{
    TestWindow window;
    window.webpage(4);
    window.webpage(5);
    WindowViewState view;
    view.displayedTheme = true;
    MenuActions actions;
    // The snapshot reads targets, while targets needs the commands built on that snapshot. The
    // pointer breaks the circle, but the snapshot must not be called before targets is filled.
    std::unique_ptr<WebpageTargetCommands> targets;
    auto snapshot = [&] { return snapshotOf(*window.model, view, targets->target().get()); };
    WindowCommands commands {snapshot, actions};
    targets = std::make_unique<WebpageTargetCommands>(*window.bridge, commands);
    window.session->commands.newTabAdmission = TabAdmission::full; // edit location rests on the target alone
    QMainWindow host;
    auto* menus = new WindowMenus(host.menuBar(), snapshot, commands, [] { return true; }, nullptr, targets.get());
    QApplication::processEvents();
    ASSERT_TRUE(window.bridge->locationTargetChanged);
    EXPECT_FALSE(menus->action("menu.reload")->isEnabled());
    EXPECT_FALSE(menus->action("menu.editLocation")->isEnabled());

    // Stands in for the bridge reporting a new location frame. Frame 5 becomes the target and
    // enables both items; frame 0 below means there is none.
    window.bridge->locationTargetChanged(3, 5);
    QApplication::processEvents();
    EXPECT_EQ(targets->target().peek(), std::optional(FrameTarget {3, 5}));
    EXPECT_TRUE(menus->action("menu.reload")->isEnabled());
    EXPECT_TRUE(menus->action("menu.editLocation")->isEnabled());

    window.bridge->locationTargetChanged(3, 0);
    QApplication::processEvents();
    EXPECT_FALSE(menus->action("menu.editLocation")->isEnabled());

    // Focus mode stops the watch.
    window.bridge->locationTargetChanged(3, 5);
    window.model->focusedWebpage.set(window.model->frames().at({3, 4}));
    QApplication::processEvents();
    EXPECT_FALSE(window.bridge->locationTargetChanged);
    EXPECT_FALSE(targets->target().peek().has_value());
    window.model->focusedWebpage.set(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(window.bridge->locationTargetChanged);
    // Destroying the targets has to take the callback off the bridge. No turn may follow before
    // the menus are deleted, as the snapshot would dereference a null pointer.
    targets.reset();
    EXPECT_FALSE(window.bridge->locationTargetChanged);
    delete menus;
}

} // namespace
} // namespace plenix::window::testing
