/*
 * Connects a real browser model, built on fake parts, to the window content and checks both
 * directions. Changes to the model or the dock must show in the observable fields of ContentWindow
 * as soon as they are set, without running the manual queue. Commands must arrive at the model or,
 * through the log shared by the fakes, at its session and bridge. The last test uses the complete
 * content widget in place of the bare binding.
 */
#include "app/window/WindowFakes.h"
#include "app/window/content/BrowserWindowContent.h"
#include "app/window/content/ModelBinding.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using window::testing::FakeDock;
using window::testing::FakeParts;
using window::testing::NoPages;

// The model is created from options that point to `pages` and `queue`, so both are declared before
// it. Destruction then runs backwards: the binding goes first, next the model, and last the
// objects they were built on.
struct BoundWindow {
    explicit BoundWindow(bool manualFrames = true)
    {
        parts.manualFrames = manualFrames;
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.switches = WindowSwitches::read(window::testing::environmentOf({}));
        model = BrowserModel::create(std::move(options), parts).value();
        binding = std::make_unique<ModelBinding>(*model, nullptr);
        // Creating the model and binding may already write to the log. Emptying it here lets tests
        // compare the log with just the calls they make themselves.
        parts.log.clear();
    }

    FakeParts parts;
    platform::ManualExecutor queue;
    NoPages pages;
    std::shared_ptr<BrowserModel> model;
    std::unique_ptr<ModelBinding> binding;
};

TEST(ModelBindingTest, ObservedStateFollowsTheModel)
{
    BoundWindow bound;
    ContentWindow& window = bound.binding->window();
    EXPECT_TRUE(window.runtimeStarted.peek());
    EXPECT_TRUE(window.hasLibrary.peek());
    EXPECT_FALSE(window.isPrivate);

    struct Row {
        const char* name;
        std::function<void()> change;
        std::function<bool()> holds;
    };
    BrowserModel& model = *bound.model;
    // The rows are steps on one window and rely on their order. "Another plenix shown" needs the
    // webpage focused by the row before it, and "focus mode left" then clears that same webpage.
    const Row rows[] =
        {
            {"release confirmation", [&] { model.showsReleaseConfirmation.set(true); },
                [&] { return window.showsReleaseConfirmation.peek(); }},
            {"leave confirmation", [&] { model.showsUnloadConfirmation.set(true); },
                [&] { return window.showsUnloadConfirmation.peek(); }},
            {"deletion sheet hosts it",
                [&] { model.unloadConfirmationHost.set(BrowserModel::UnloadConfirmationHost::plenixDeletion); },
                [&] { return window.unloadConfirmationHost.peek() == UnloadConfirmationHost::plenixDeletion; }},
            {"load state", [&] { model.state.mutate([](BrowserState& state) { state.load = LoadState::unloaded(); }); },
                [&] { return window.load.peek() == LoadState::unloaded(); }},
            {"focus mode on the shown plenix",
                [&] {
        // The target names plenix 1, which is the one shown at this point. When the next row shows
        // plenix 3, the webpage stays focused but no longer belongs to the shown plenix.
        model.focusedWebpage.set(std::make_shared<FramePresentation>(FrameTarget {1, 5}, native::BrowserFrameInfo {}));
             },
                [&] { return window.hasFocusedWebpage.peek() && window.focusOnShownPlenix.peek(); }},
            {"another plenix shown", [&] { model.activePlenix.set(3); },
                [&] { return window.hasFocusedWebpage.peek() && !window.focusOnShownPlenix.peek(); }},
            {"focus mode left", [&] { model.focusedWebpage.set(nullptr); },
                [&] { return !window.hasFocusedWebpage.peek(); }},
            {"runtime gone", [&] { model.runtimeStarted.set(false); }, [&] { return !window.runtimeStarted.peek(); }},
    };
    for (const Row& row : rows) {
        row.change();
        EXPECT_TRUE(row.holds()) << row.name;
    }
}

// The window's layers (the notices above the dock, the camera's fit, the rail) size themselves by
// the dock's count, so a bookmark added or removed later must reach it.
TEST(ModelBindingTest, TheDockCountFollowsTheDocksEntries)
{
    BoundWindow bound;
    ContentWindow& window = bound.binding->window();
    FakeDock& dock = *bound.parts.dock;
    EXPECT_EQ(window.dockEntries.peek(), 0u);
    int heard = 0;
    const auto token = window.dockEntries.subscribe([&] { ++heard; });
    const int counts[] = {1, 2, 0};
    for (const int count : counts) {
        // Resizing a plain list tells nobody; the raised revision is the signal. The list has to
        // change first, so that a listener woken by the revision counts the new entries.
        dock.bookmarks.resize(std::size_t(count));
        dock.entriesRevision.set(dock.entriesRevision.peek() + 1);
        EXPECT_EQ(window.dockEntries.peek(), std::size_t(count));
    }
    // The three changes to 1, 2 and 0 give one notification each. A larger number would mean that
    // layers are laid out again without need.
    EXPECT_EQ(heard, 3);
}

TEST(ModelBindingTest, CommandsReachTheModelAndItsSession)
{
    BoundWindow bound;
    ContentCommands& commands = bound.binding->commands();
    bound.model->showsReleaseConfirmation.set(true);
    commands.setShowsReleaseConfirmation(false);
    EXPECT_FALSE(bound.model->showsReleaseConfirmation.peek());
    commands.cancelPendingBookmark();
    commands.cancelTabActivation();
    // The whole log is compared, so it also proves that closing the release confirmation made no
    // logged call and that both cancels arrived once, in the order given.
    EXPECT_EQ(bound.parts.log,
        (std::vector<std::string> {"session.cancelPendingBookmark", "session.cancelTabActivation"}));
}

} // namespace
} // namespace plenix::window::content

namespace plenix::window::content {
namespace {

TEST(BrowserWindowContentTest, TheModelsReleaseConfirmationReleasesThroughTheModel)
{
    // Outside manual frames the window has one page and no library session.
    BoundWindow bound(false);
    // Drops the binding of the fixture, so that the alert and the release below can come just from
    // the content widget built on the model.
    bound.binding.reset();
    auto shown = std::make_unique<BrowserWindowContent>(*bound.model, nullptr);
    shown->resize(800, 600);
    shown->show();
    EXPECT_EQ(shown->content().plenixContent().shownReadiness().kind, Readiness::Kind::plenix);
    bound.parts.log.clear();
    bound.model->showsReleaseConfirmation.set(true);
    // The alert is expected as soon as the flag is set, with no event loop run in between.
    QMessageBox* alert = shown->content().releaseAlert();
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
        // Picks the button by its text, because the order of a message box's buttons can differ
        // between platforms. If no text matches, nothing is clicked and both checks below fail.
        if (button->text() == QStringLiteral("Release Page"))
            button->click();
    }
    EXPECT_FALSE(bound.model->showsReleaseConfirmation.peek());
    // Searches for the entry instead of comparing the whole log, since the shown widget may cause
    // other bridge calls around the release.
    EXPECT_NE(std::find(bound.parts.log.begin(), bound.parts.log.end(), "bridge.releasePage"), bound.parts.log.end());
    shown.reset();
}

} // namespace
} // namespace plenix::window::content
