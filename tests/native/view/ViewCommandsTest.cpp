// The operations bound to a real plenix view in manual-frames mode: frames made, moved and
// tidied in the view's own scene, with its publications scheduled on its fake-clock timers.
#include "native/view/ViewBindings.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace plenix::view {
namespace {

// The fake clock, timer service and executors are declared before the objects built on them, so
// they are destroyed after them. Queued work moves only when a test runs an executor; the render
// one is handed to the view but run by no test here.
class ViewCommandsTest : public ::testing::Test {
protected:
    ViewCommandsTest()
        : timers(clock)
    {
        // The lookup answers a single name, so switches set in the real environment cannot change
        // the mode under test.
        HostViewServices services;
        services.settings = ViewSettings::read(
            [](std::string_view name) -> std::optional<std::string> {
                if (name == "PLENIX_MANUAL_FRAMES")
                    return "1";
                return std::nullopt;
            },
            true);
        services.timers = &timers;
        services.mainQueue = &main;
        services.renderQueue = &render;
        // The window is larger than the view on purpose: 1440 by 900 against 1280 by 800 lets a
        // test tell which of the two a size came from.
        window.resize(1440, 900);
        // The window is the view's Qt parent and deletes it, which is why the fixture keeps a
        // plain pointer.
        view = new PlenixHostView(QRectF(0, 0, 1280, 800), false, std::move(services), &window);
        operations = std::make_unique<FrameOperations>(frameOperationsHost(*view, clock));
        TidyRequestsHost tidyHost = tidyRequestsHost(*view, *operations, timers, main);
        // Replaces the workers so that a solve waits until the test runs them.
        tidyHost.workers = &workers;
        tidy = std::make_unique<TidyRequests>(std::move(tidyHost));
    }

    ~ViewCommandsTest() override
    {
        // The tidy requests were built on the operations, and both on the view, so they go in the
        // reverse order while the view is still alive to be shut down.
        tidy.reset();
        operations.reset();
        view->shutdown();
    }

    PlenixScene* scene() const { return view->scenes().scene(); }

    platform::FakeClock clock;
    platform::TimerService timers;
    platform::ManualExecutor main;
    platform::ManualExecutor render;
    platform::ManualExecutor workers;
    QWidget window;
    PlenixHostView* view = nullptr;
    std::unique_ptr<FrameOperations> operations;
    std::unique_ptr<TidyRequests> tidy;
};

TEST_F(ViewCommandsTest, FramesAndCommandsWorkTheViewsScene)
{
    ASSERT_TRUE(view->settings().manualFrames);
    ASSERT_NE(scene(), nullptr);
    // Counts are compared with this starting value, so the test does not depend on how many frames
    // a fresh scene holds.
    const std::uint64_t framesBefore = plenix_scene_status(scene()).frames;
    // The answer is the window's size, neither the view's 1280 by 800 nor the fallback of 1 by 1.
    EXPECT_EQ(operations->creationWindowSizeWithFallback({1, 1}), (ViewSize {1440, 900}));

    const std::uint64_t made = operations->createFrame(false, 88, true);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(plenix_scene_status(scene()).frames, framesBefore + 1);
    EXPECT_TRUE(view->sceneScheduled());

    ASSERT_TRUE(operations->resizeFrame(made, view->plenixHandle(), 700.5, 500));
    // A webpage frame takes whole widths, so 700.5 becomes 700; another kind keeps the half.
    EXPECT_EQ(operations->frameSize(made, view->plenixHandle()).width,
        operations->isWebpage(made, view->plenixHandle()) ? 700 : 700.5);

    const double scale = plenix_scene_status(scene()).camera_scale;
    operations->plenixCommand(std::uint32_t(PlenixCommand::zoomIn), true);
    // One zoom step multiplies the scale by 1.25, so a camera at 1 goes to 1.25; the actual
    // command then sets exactly 1.
    EXPECT_DOUBLE_EQ(plenix_scene_status(scene()).camera_scale, scale * 1.25);
    operations->plenixCommand(std::uint32_t(PlenixCommand::actual), true);
    EXPECT_DOUBLE_EQ(plenix_scene_status(scene()).camera_scale, 1);

    EXPECT_TRUE(operations->removeFrame(made, view->plenixHandle()));
    EXPECT_EQ(plenix_scene_status(scene()).frames, framesBefore);
}

TEST_F(ViewCommandsTest, ATidyOfTheViewsBranchComesBackAndApplies)
{
    const std::uint64_t plenix = view->plenixHandle();
    const std::uint64_t root = operations->createFrame(false, 88, true);
    ASSERT_NE(root, 0u);
    const std::uint64_t child = operations->createFrameAdjacent(root, plenix, 88, 24, false);
    ASSERT_NE(child, 0u);
    // Puts the child far to the right of its root, so that the tidy has something to move and the
    // list of moves cannot be empty.
    operations->placeFrame(child, plenix, 9000, 0);
    ASSERT_TRUE(operations->connectOrigin(root, child, plenix, 1));
    EXPECT_TRUE(tidy->hasBranch(root, plenix));
    EXPECT_FALSE(tidy->hasBranch(root, plenix + 1));

    std::vector<PlenixFrameMove> moves;
    // A value other than the expected answer of 1, so a callback that never ran would show.
    std::uint32_t status = 99;
    ASSERT_TRUE(tidy->planTidyBranch(plenix, root, plenix_branch_gap(), false,
        [&](std::uint32_t answered, const PlenixFrameMove* given, std::uint64_t count, std::uint64_t) {
        status = answered;
        // Copied inside the callback, so the test relies on nothing about the given array once the
        // callback returns.
        moves.assign(given, given + count);
    }));
    bool idle = false;
    tidy->whenWorkersFinish([&] { idle = true; });
    // One plan makes exactly one job for the workers. The main queue is run after it, because the
    // answer is looked at only once both have had their turn.
    EXPECT_EQ(workers.runUntilIdle(), 1u);
    main.runUntilIdle();
    EXPECT_TRUE(idle);
    EXPECT_EQ(status, 1u);
    ASSERT_FALSE(moves.empty());
    // An applied tidy moves the epoch on by one, so it has to be read before the call.
    const std::uint64_t epoch = tidy->branchEpoch();
    ASSERT_TRUE(tidy->applyBranch(moves.data(), moves.size(), plenix));
    EXPECT_EQ(tidy->branchEpoch(), epoch + 1);
    EXPECT_FALSE(tidy->presentingBranch()) << "the view is not shown, so nothing animates";
}

TEST_F(ViewCommandsTest, TheWindowBecomingKeyAfterTheOperationsWentCallsNothing)
{
    int heard = 0;
    operations->setLocationTargetChanged([&](std::uint64_t, std::uint64_t) { ++heard; });
    // Setting the callback may itself report a target, so later counts are compared with the count
    // at this point and not with zero.
    const int first = heard;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(heard, first) << "the target did not change";

    // With the operations gone, a window event must not reach them or the callback they held; the
    // same activation is sent again to show it.
    operations.reset();
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(heard, first);
    EXPECT_TRUE(window.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).contains(view))
        << "only the observer went, not the view";
    // The view is the one direct child left, so whatever watched the window for the operations is
    // gone too.
    EXPECT_EQ(window.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
} // namespace plenix::view

int main(int argc, char** argv)
{
    // The view is never shown, so the offscreen platform is enough; it keeps the test off the
    // display the other tests share, whose state is theirs.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt reads the platform name while the application is constructed, so the variable has to be
    // set before this line.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
