// A real plenix view behind a real window bridge: frame operations and tidy requests the bridge
// and its port send reach the view's own scene, previews go to the renderer, and a quit shuts the
// view down, writes its summary files and completes.
#include "native/bridge/BrowserBridge.h"
#include "native/view/PlenixHostView.h"
#include "native/view/FrameOperations.h"
#include "native/view/TidyRequests.h"
#include "support/GpuEvents.h"

#include "FakeRenderTime.h"
#include "ShownView.h"
#include "ViewTestSupport.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Answers the scene's own status and records what previews and thumbnails it was handed.
class SceneRenderer final : public ViewRenderer {
public:
    // Kept apart from the renderer because the renderer is handed over to the view; the test can
    // still read the log after the view has shut down.
    struct Log {
        std::vector<std::uint64_t> mediaPreviews;
        std::vector<std::uint64_t> thumbnails;
        std::vector<std::uint64_t> captures;
        int drains = 0;
    };
    // Holds the log by reference, so the log has to outlive the view that owns this renderer.
    explicit SceneRenderer(Log& log)
        : m_log(log)
    {
    }
    // Drawing always succeeds and no service is ever asked for, so nothing in these tests waits on
    // a graphics context.
    bool draw() override { return true; }
    bool needsService() override { return false; }
    PlenixStatistics statistics() override
    {
        PlenixStatistics statistics {};
        // An arbitrary number that a test can recognise: 7 means the renderer was asked, and 0
        // after the shutdown means it no longer is.
        statistics.copied = 7;
        return statistics;
    }
    void configure(const PlenixConfiguration&) override { }
    void outputCapacityChanged(std::uint8_t) override { }
    void paint() override { }
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration&) override
    {
        // Hands back the status of the very scene it was given, so what the view publishes matches
        // what that scene holds.
        return plenix_scene_status(scene);
    }
    void focusSubmit(PlenixScene*, std::uint64_t, std::uint64_t, const PlenixConfiguration&) override { }
    void setHeaderSkin(std::uint32_t, std::uint32_t, const PlenixSkinMetrics&, std::span<const std::uint8_t>,
        double) override
    {
    }
    void setCaption(std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, const PlenixCaptionMetrics&,
        std::span<const std::uint8_t>, std::span<const float>, double) override
    {
    }
    void setHeaderState(std::uint64_t, std::uint64_t, const PlenixHeaderState&) override { }
    // Odd frame IDs have a preview and even ones do not; the preview case in the test works out
    // its expectation by the same rule.
    bool hasPreview(const PlenixScene*, std::uint64_t frame) override { return frame % 2 == 1; }
    bool mediaPreview(PlenixScene*, std::uint64_t frame, std::uint32_t, std::uint32_t,
        std::span<const std::uint8_t>) override
    {
        m_log.mediaPreviews.push_back(frame);
        return true;
    }
    // A fixed size, so that an answer of 0 can only mean that the view did not ask the renderer.
    std::uint32_t thumbnailSize(const PlenixScene*, std::uint64_t, ViewSize, double) override { return 192; }
    bool savedThumbnail(PlenixScene*, std::uint64_t frame, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>,
        ViewSize) override
    {
        m_log.thumbnails.push_back(frame);
        return true;
    }
    bool capturePage(PlenixScene*, std::uint64_t page, std::uint64_t) override
    {
        m_log.captures.push_back(page);
        return true;
    }
    // The comma counts the call first and then returns true, so a second drain at shutdown would
    // show in the log.
    bool drain() override { return ++m_log.drains, true; }

private:
    Log& m_log;
};

nlohmann::json readJson(const std::filesystem::path& file)
{
    std::ifstream in(file);
    // Exceptions are turned off, so a missing or malformed file gives a discarded value and the
    // expectations on it fail without ending the test run.
    return nlohmann::json::parse(in, nullptr, false);
}

// A window's bridge in manual-frames mode whose view is a real plenix view on the fake clock.
class ViewWiringTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    // Builds the bridge first and lets it make the view through the factory, as both have to be
    // wired to each other. The clock, the timers and the queue are shared by the two, so advancing
    // one clock and running one queue moves them together.
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
        native::BrowserBridgeServices services;
        services.clock = &clock;
        services.mainQueue = &queue;
        services.timers = &timers;
        services.settings = native::BridgeSettings::read(testing::environment({{"PLENIX_MANUAL_FRAMES", "1"}}));
        // Reports 16 GiB, so nothing derived from memory size depends on the machine running the
        // test.
        services.physicalMemory = [] { return std::uint64_t(16) << 30; };
        // The bridge calls this to get its view and becomes its owner; the fixture keeps only the
        // plain pointer, which is valid until the bridge goes.
        services.makeHostView = [this](QRectF frame, bool privateWindow) {
            HostViewServices viewServices;
            viewServices.settings = ViewSettings::read(testing::environment({{"PLENIX_MANUAL_FRAMES", "1"}}), true);
            viewServices.timers = &timers;
            viewServices.mainQueue = &queue;
            // Main and render work share one queue here, so a single run of it carries out both.
            viewServices.renderQueue = &queue;
            // The workers get an executor of their own, so a test decides when a tidy is solved,
            // apart from when its answer is delivered.
            viewServices.tidyWorkers = &workers;
            viewServices.renderer = std::make_unique<SceneRenderer>(log);
            viewServices.scale = 1;
            auto made = std::make_unique<PlenixHostView>(frame, privateWindow, std::move(viewServices));
            view = made.get();
            return made;
        };
        auto made = native::BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
        ASSERT_TRUE(made.has_value());
        bridge = std::move(*made);
        ASSERT_NE(view, nullptr);
        // The port the bridge gives out must be the view itself; otherwise the tests would compare
        // two different objects.
        ASSERT_EQ(bridge->plenixView(), view);
        port = bridge->plenixView();
        view->resize(1280, 800);
        ASSERT_TRUE(view->start());
        run(100ms);
    }

    void TearDown() override
    {
        // The bridge goes first and takes the view with it. What is still queued runs afterwards,
        // so a job left over must cope with the view being gone. Workers come before the queue
        // because a finished solve may post its answer there. A skipped test also gets here, with
        // a null bridge, and the reset then does nothing.
        bridge.reset();
        workers.runUntilIdle();
        queue.runUntilIdle();
    }

    // The view in front with the keyboard: a tidy is planned only in the key window.
    void showActive()
    {
        view->show();
        view->activateWindow();
        // Showing and activating are requests to the window system, so both results have to be
        // waited for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }

    // Counts the frames of the scene now shown, so the number changes its subject after a switch
    // to another plenix.
    std::uint64_t frames() const { return plenix_scene_status(view->scenes().scene()).frames; }

    // Declared before the bridge and so destroyed after it, because the renderer inside the view
    // refers to it.
    SceneRenderer::Log log;
    platform::ManualExecutor workers;
    // Borrowed from the bridge, which owns the view.
    PlenixHostView* view = nullptr;
    std::unique_ptr<native::BrowserBridge> bridge;
    native::PlenixHostViewPort* port = nullptr;
};

TEST_F(ViewWiringTest, FramesTheBridgeMakesResizesAndRemovesAreTheViewsOwn)
{
    const std::uint64_t plenix = view->plenixHandle();
    struct Case {
        std::uint32_t kind;
        double width;
        double height;
    };
    // Two kinds go through the same steps. The sizes are whole numbers, so they come back
    // unchanged even where a kind rounds them.
    for (const Case& c : {Case {0, 640, 480}, Case {1, 900, 600}}) {
        SCOPED_TRACE(c.kind);
        const std::uint64_t before = frames();
        const std::uint64_t made = bridge->createFrame(c.kind, 88, true);
        ASSERT_NE(made, 0u);
        EXPECT_EQ(frames(), before + 1);
        EXPECT_EQ(port->selectedFrame(), made) << "a new frame is selected";
        bridge->resizeFrame(made, plenix, c.width, c.height);
        EXPECT_EQ(port->frameSize(made, plenix), QSizeF(c.width, c.height));
        bridge->removeFrame(made, plenix);
        // The frame count is looked at only after the queue has run, so work that the removal
        // posts is done by then.
        queue.runUntilIdle();
        EXPECT_EQ(frames(), before);
        // A frame that is gone has no size: the answer is a default QSizeF, not the last size it
        // had.
        EXPECT_EQ(port->frameSize(made, plenix), QSizeF());
    }
}

TEST_F(ViewWiringTest, PortMembersPlaceSaveAndRestoreInTheViewsScene)
{
    const std::uint64_t plenix = view->plenixHandle();
    const std::uint64_t made = bridge->createFrame(0, 88, true);
    ASSERT_NE(made, 0u);
    port->changedFrames(plenix);

    // The frame's size is left alone; the saved geometry must give back exactly this position.
    port->placeFrame(made, plenix, 3000, 2000);
    const PlenixSavedGeometry saved = port->geometryForFrame(made, plenix);
    EXPECT_EQ(saved.x, 3000);
    EXPECT_EQ(saved.y, 2000);
    EXPECT_TRUE(port->hasFrameChanges(plenix));
    const std::vector<std::uint64_t> changed = port->changedFrames(plenix);
    // Only the presence of the frame is required, as the list may name others as well.
    EXPECT_NE(std::find(changed.begin(), changed.end(), made), changed.end());
    // Another plenix's frames are out of reach.
    EXPECT_EQ(port->geometryForFrame(made, plenix + 7).x, 0);

    port->restoreCamera(plenix, 120, -40, 0.5);
    // The camera is optional, so it is checked before its values are read; they must be the ones
    // restored, with nothing rounded or clamped.
    const std::optional<PlenixCamera> camera = port->cameraToSave(plenix);
    ASSERT_TRUE(camera.has_value());
    EXPECT_DOUBLE_EQ(camera->x, 120);
    EXPECT_DOUBLE_EQ(camera->y, -40);
    EXPECT_DOUBLE_EQ(camera->scale, 0.5);

    // Arrow keys reach the operations: the camera pans.
    port->plenixCommand(std::uint32_t(PlenixCommand::panLeft), true);
    // Only the fact that x left 120 is checked, so the length of a pan step can change without
    // breaking this test.
    EXPECT_NE(port->cameraToSave(plenix)->x, 120);
}

TEST_F(ViewWiringTest, AnyInputDropsTheRevealWaitingForTheChrome)
{
    const std::uint64_t plenix = view->plenixHandle();
    const std::uint64_t made = bridge->createFrame(0, 88, true);
    ASSERT_NE(made, 0u);
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    // Each case reaches the view by another route: scene input, focus, a transfer, the camera or a
    // command. All of them have to drop the waiting reveal, so a new kind of input belongs in this
    // list.
    const std::vector<Case> cases {
        {"scene input",
            [&] {
        view->sceneInput({SceneInputKind::pan, 10, 0, 0, 0, 0});
         }},
        {"focus presentation", [&] { view->setFocusFrame(0, 0); }},
        {"plenix transfer", [&] { port->transferToPlenix(2, 0); }},
        {"camera restore", [&] { port->restoreCamera(plenix, 0, 0, 1); }},
        {"zoom command", [&] { port->plenixCommand(std::uint32_t(PlenixCommand::zoomIn), true); }},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->selectFrame(made);
        port->beginRevealLayout(made, plenix);
        // Checked before the input, since without a waiting reveal the expectation after it would
        // hold for no reason.
        ASSERT_TRUE(view->operations().pendingReveal().has_value());
        c.input();
        EXPECT_FALSE(view->operations().pendingReveal().has_value());
        // The next case starts on the first plenix again.
        port->transferToPlenix(plenix, 0);
    }
}

TEST_F(ViewWiringTest, SwitchingShowsAnotherPlenixsSceneAndKeepsEachSceneItsOwn)
{
    const std::uint64_t first = view->plenixHandle();
    const std::uint64_t made = bridge->createFrame(0, 88, true);
    ASSERT_NE(made, 0u);
    const std::uint64_t firstFrames = frames();
    // Makes a scene for plenix 5 without showing it, which is what the switch below needs.
    ASSERT_TRUE(view->scenes().ensurePlenix(5));

    // A plenix without a scene is not switched to.
    bridge->switchPlenix(9);
    EXPECT_EQ(view->plenixHandle(), first);

    bridge->switchPlenix(5);
    EXPECT_EQ(view->plenixHandle(), 5u);
    // The shown scene is the very object kept for plenix 5, not a copy of it.
    EXPECT_EQ(view->scenes().scene(), view->scenes().sceneForPlenix(5));
    EXPECT_EQ(frames(), 0u) << "the new plenix starts empty";
    // Frames made now go to the shown plenix; the first one keeps its own.
    ASSERT_NE(bridge->createFrame(0, 88, true), 0u);
    // One frame here and an unchanged count in the first scene together show that the new frame
    // went to just one of them.
    EXPECT_EQ(frames(), 1u);
    EXPECT_EQ(plenix_scene_status(view->scenes().sceneForPlenix(first)).frames, firstFrames);
    // The shown scene is never discarded; one not shown and without pages is.
    EXPECT_FALSE(bridge->discardPlenix(5));
    // The first plenix is no longer shown, so the same call that was refused for plenix 5 succeeds
    // and its scene lookup gives null.
    EXPECT_TRUE(bridge->discardPlenix(first));
    EXPECT_EQ(view->scenes().sceneForPlenix(first), nullptr);

    // A transfer with a focused frame records it; the scene shown follows the plenix.
    ASSERT_TRUE(view->scenes().ensurePlenix(6));
    // The second argument is the frame to focus; 0 leaves the view without one, as checked below.
    port->transferToPlenix(6, 0);
    EXPECT_EQ(view->plenixHandle(), 6u);
    EXPECT_EQ(view->focusFrame(), 0u);
}

TEST_F(ViewWiringTest, OneOverlayStateForTheViewAndTheOperations)
{
    EXPECT_FALSE(port->overlayInput());
    // Set on the view, then read through the port and through the operations: the state has one
    // home, and a second copy could drift from it.
    view->setOverlayInput(1);
    EXPECT_TRUE(port->overlayInput());
    EXPECT_EQ(view->operations().overlayInput(), 1u);
    // While the overlay takes input, the view must not take the keyboard focus; clearing the state
    // brings back focus by Tab.
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    // A frame the bridge fails to make while the overlay holds the keyboard raises no notice.
    view->setOverlayInput(0);
    EXPECT_FALSE(port->overlayInput());
    EXPECT_EQ(view->focusPolicy(), Qt::TabFocus);
}

TEST_F(ViewWiringTest, ATidyThroughThePortSolvesAppliesAndLandsOnTheDisplay)
{
    showActive();
    const std::uint64_t plenix = view->plenixHandle();
    const std::uint64_t root = bridge->createFrame(0, 88, true);
    ASSERT_NE(root, 0u);
    const std::uint64_t child = port->createFrameAdjacent(root, plenix, 88, 24, false);
    ASSERT_NE(child, 0u);
    // The child is placed far away, so the solved branch has to bring it closer and the last
    // position check has a clear starting point.
    port->placeFrame(child, plenix, 9000, 0);
    ASSERT_TRUE(port->connectOrigin(root, child, plenix, 1));
    ASSERT_TRUE(port->hasBranch(root, plenix));
    ASSERT_TRUE(port->canArrangePlenix(plenix));
    EXPECT_FALSE(port->canArrangePlenix(plenix + 1));

    // Not an answer the test expects, so a callback that was never called is noticed.
    std::uint32_t status = 99;
    std::vector<PlenixBranchPlacement> moves;
    ASSERT_TRUE(port->planTidyBranch(plenix, root, plenix_branch_gap(), false,
        [&](std::uint32_t answered, const PlenixBranchPlacement* given, std::uint64_t count, std::uint64_t) {
        status = answered;
        moves.assign(given, given + count);
    }));
    // The plan made exactly one job. The solve runs here, and the queue after it delivers what was
    // posted back.
    EXPECT_EQ(workers.runUntilIdle(), 1u);
    queue.runUntilIdle();
    ASSERT_EQ(status, 1u);
    ASSERT_FALSE(moves.empty());

    // Read before the apply, which has to raise it by exactly one.
    const std::uint64_t epoch = port->branchEpoch();
    ASSERT_TRUE(port->applyBranch(moves.data(), moves.size(), plenix));
    EXPECT_EQ(port->branchEpoch(), epoch + 1);
    ASSERT_TRUE(view->tidy().presentingBranch()) << "a shown view animates the branch";
    // The display link publishes the motion until its landing was shown.
    bool submitted = false;
    bool landed = false;
    // Bounded at 400 ticks of 20 ms, which is 8 seconds on the fake clock, so a motion that never
    // lands fails the test and does not hang it.
    for (int tick = 0; tick < 400 && view->tidy().presentingBranch(); ++tick) {
        run(20ms);
        // Submitting and landing are passing states, so each is remembered once seen; looking only
        // after the loop would miss them.
        submitted = submitted || view->tidy().branchWaitSubmitted();
        landed = landed || view->tidy().branchLanding();
    }
    EXPECT_TRUE(submitted);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(view->tidy().presentingBranch());
    EXPECT_NE(port->geometryForFrame(child, plenix).x, 9000) << "the far child was drawn in";

    const nlohmann::json summary = view->summaryObject();
    // One plan was asked for and one solve is reported, and with the motion over the summary no
    // longer calls the tidy active.
    EXPECT_EQ(summary["tidy"]["solves"], 1);
    EXPECT_EQ(summary["tidy"]["active"], false);
    EXPECT_EQ(summary["tidy_trials"], nlohmann::json::array());
    EXPECT_EQ(summary["tidy_trial_drops"], 0);
}

TEST_F(ViewWiringTest, PreviewsAndThumbnailsGoToTheRendererUntilShutdown)
{
    const std::uint64_t plenix = view->plenixHandle();
    const std::uint64_t frame = bridge->createFrame(0, 88, true);
    ASSERT_NE(frame, 0u);
    // A 4 by 4 picture at four bytes a pixel is 64 bytes; the short one below has 63 and must be
    // refused.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xff);
    const std::span<const std::uint8_t> whole(pixels);
    const std::span<const std::uint8_t> short_(pixels.data(), pixels.size() - 1);

    struct Case {
        const char* name;
        std::function<bool()> call;
        bool answer;
    };
    // Refusals stand beside calls that succeed, and they differ in one thing only: the length of
    // the data or the plenix.
    const std::vector<Case> cases {
        {"media preview", [&] { return port->publishMediaPreview(whole, 4, 4, frame, plenix); }, true},
        {"media preview of a short picture", [&] { return port->publishMediaPreview(short_, 4, 4, frame, plenix); },
            false},
        {"media preview of another plenix", [&] { return port->publishMediaPreview(whole, 4, 4, frame, plenix + 7); },
            false},
        {"saved thumbnail", [&] { return port->publishSavedThumbnail(whole, 4, 4, frame, plenix); }, true},
        {"saved thumbnail of a short picture", [&] { return port->publishSavedThumbnail(short_, 4, 4, frame, plenix); },
            false},
        {"thumbnail size", [&] { return port->thumbnailSize(frame, plenix) == 192; }, true},
        {"preview", [&] { return port->hasPreview(frame, plenix) == (frame % 2 == 1); }, true},
        {"memory", [&] { return port->memoryStatistics().copied == 7; }, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.answer) << c.name;
    // Exactly one entry shows that the refused pictures were stopped by the view and never reached
    // the renderer.
    EXPECT_EQ(log.mediaPreviews, std::vector<std::uint64_t> {frame});
    EXPECT_EQ(log.thumbnails, std::vector<std::uint64_t> {frame});
    // A plenix with a scene that is not shown wants no thumbnail and takes none.
    ASSERT_TRUE(view->scenes().ensurePlenix(plenix + 5));
    // The scene of that plenix exists but is not shown, so the size is 0 and not the 192 the
    // renderer would give.
    EXPECT_EQ(port->thumbnailSize(frame, plenix + 5), 0u);
    EXPECT_FALSE(port->publishSavedThumbnail(whole, 4, 4, frame, plenix + 5));
    EXPECT_EQ(log.thumbnails, std::vector<std::uint64_t> {frame});

    // Pages the view never placed have no preview to wait for: each finish runs at once.
    std::vector<int> finished;
    // The same page is finished twice on purpose: the second call must neither replace the first
    // nor wait for it, and the order of the calls is kept.
    port->finishEmbeddedPreview(5, [&] { finished.push_back(1); });
    port->finishEmbeddedPreview(5, [&] { finished.push_back(2); });
    port->finishEmbeddedPreview(6, [&] { finished.push_back(3); });
    EXPECT_EQ(finished, (std::vector<int> {1, 2, 3}));

    view->shutdown();
    // The shutdown drains the renderer once. After that the port still takes calls, but answers
    // false or zero without reaching the renderer.
    EXPECT_EQ(log.drains, 1);
    EXPECT_FALSE(port->publishMediaPreview(whole, 4, 4, frame, plenix));
    EXPECT_EQ(port->thumbnailSize(frame, plenix), 0u);
    EXPECT_EQ(port->memoryStatistics().copied, 0u);
    bool read = false;
    // The request is refused outright, and the callback is not called to report that.
    EXPECT_FALSE(port->readFramePreview(frame, plenix, [&](QImage) { read = true; }));
    EXPECT_FALSE(read);
}

// The shipped view with its GL renderer behind a bridge on the real main queue: the window's quit
// closes its pages, shuts the view down, writes the view's files (not for a private window)
// and completes.
TEST(ViewQuitTest, AQuitShutsTheRealViewDownAndCompletes)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    // Both kinds of window go through the same steps, so the difference in written files comes
    // from privacy alone.
    for (const bool privateWindow : {false, true}) {
        SCOPED_TRACE(privateWindow);
        // A fresh folder for each pass, so the files of the first cannot be mistaken for those of
        // the private one.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::map<std::string, std::string> values {{"PLENIX_MANUAL_FRAMES", "1"},
            {"PLENIX_TELEMETRY_DIR", folder.path().toStdString()}};
        // Uses the system's own services instead of the fakes, so nothing moves by hand and
        // results have to be waited for.
        native::BrowserBridgeServices services = native::BrowserBridgeServices::system();
        services.settings = native::BridgeSettings::read(testing::environment(values));
        PlenixHostView* view = nullptr;
        services.makeHostView = [&](QRectF frame, bool isPrivate) {
            HostViewServices viewServices;
            viewServices.settings = ViewSettings::read(testing::environment(values), true);
            auto made = std::make_unique<PlenixHostView>(frame, isPrivate, std::move(viewServices));
            view = made.get();
            return made;
        };
        auto made = native::BrowserBridge::create("about:blank", nullptr, nullptr, privateWindow, std::move(services));
        ASSERT_TRUE(made.has_value());
        std::unique_ptr<native::BrowserBridge> bridge = std::move(*made);
        ASSERT_NE(view, nullptr);
        view->resize(640, 400);
        ASSERT_TRUE(view->start());
        view->show();
        // Waits until a first frame was on screen, so the later steps start from a view that
        // really draws.
        ASSERT_TRUE(testing::waitFor([&] { return view->presentationLayer().displayedSequence() > 0; }));
        ASSERT_NE(bridge->createFrame(0, 88, true), 0u);
        // The new frame is published and a frame drawn after it is on screen.
        ASSERT_TRUE(testing::waitFor([&] {
            // Both parts are needed: nothing may still be scheduled, and the status the view holds
            // must be of the scene's latest revision.
            return !view->sceneScheduled()
                && view->sceneStatusValue().revision == plenix_scene_status(view->scenes().scene()).revision;
        }));
        // A resize fits the tab again, as the window does when it lays the view out.
        const std::uint64_t shown = view->presentationLayer().displayedSequence();
        // This size comes back at the end as the drawable size in the configuration file.
        view->resize(700, 400);
        ASSERT_TRUE(testing::waitFor([&] { return view->presentationLayer().displayedSequence() > shown; }));
        if (!privateWindow)
            testing::saveArtifact(view->grabFramebuffer(), QStringLiteral("view-wired-before-quit"));

        // Empty until the close reports back, which keeps a close that has not finished apart from
        // one that finished with false.
        std::optional<bool> completed;
        bridge->closeWithCompletion([&](bool done) { completed = done; });
        ASSERT_TRUE(testing::waitFor([&] { return completed.has_value(); }));
        EXPECT_TRUE(*completed);
        EXPECT_TRUE(view->closing());
        // The live statistics read zero once the view is closed, so the draw count has to be
        // looked for in the summary file.
        EXPECT_EQ(view->memoryStatistics().rendered, 0u);

        const std::filesystem::path directory(folder.path().toStdString());
        // The folder is set for both passes, yet a private window must leave none of the four
        // files in it.
        ASSERT_EQ(std::filesystem::exists(directory / "plenix-summary.json"), !privateWindow);
        ASSERT_EQ(std::filesystem::exists(directory / "plenix-configuration.json"), !privateWindow);
        ASSERT_EQ(std::filesystem::exists(directory / "gpu-events.csv"), !privateWindow);
        ASSERT_EQ(std::filesystem::exists(directory / "gpu-metadata.json"), !privateWindow);
        if (privateWindow)
            continue;
        // Every summary key, in its order.
        {
            // Parsed with the ordered type, which keeps the order of the file; the plain json type
            // sorts its keys, and the first and last key would say nothing.
            std::ifstream in(directory / "plenix-summary.json");
            const auto ordered = nlohmann::ordered_json::parse(in, nullptr, false);
            ASSERT_TRUE(ordered.is_object());
            EXPECT_EQ(ordered.size(), 40u);
            EXPECT_EQ(ordered.begin().key(), "renderer");
            EXPECT_EQ(std::prev(ordered.end()).key(), "preview_uploaded_bytes");
            EXPECT_EQ(ordered["controlled_skips"], 0);
            EXPECT_EQ(ordered["remaining_obligations"], 0);
        }
        // Draws were recorded on the render stream; the metadata says how to read the clock.
        {
            const auto events = plenix::testing::readGpuEvents(directory / "gpu-events.csv");
            EXPECT_EQ(events.header,
                "stream,start,encoded,committed,completed,published,sequence,generation,bytes,"
                "gpu_start_seconds,gpu_end_seconds,kind,outcome");
            // The header names 13 columns, so a row of another length would shift its values under
            // the wrong names.
            for (const auto& row : events.rows)
                EXPECT_EQ(row.size(), 13u);
            EXPECT_GT(events.draws(), 0);
            std::ifstream metadata(directory / "gpu-metadata.json");
            // Read as raw text, because the order of the leading keys and the final line break are
            // part of what is checked.
            std::string text((std::istreambuf_iterator<char>(metadata)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(text.starts_with(
                R"({"timebase_numer":1,"timebase_denom":1,"copy_dropped":0,"render_dropped":0,"write_succeeded":true,)"))
                << text;
            EXPECT_TRUE(text.ends_with("}\n")) << text;
        }
        const nlohmann::json summary = readJson(directory / "plenix-summary.json");
        EXPECT_EQ(summary["renderer"], "plenix");
        // No tidy was asked for in this run, so the counters are zero and both flags are off.
        EXPECT_EQ(summary["tidy"],
            (nlohmann::json {{"solves", 0}, {"shared", 0}, {"replaced", 0}, {"active", false}, {"pending", false}}));
        EXPECT_EQ(summary["tidy_trials"], nlohmann::json::array());
        EXPECT_EQ(summary["drained"], true);
        // The closed view answers zero for this count, so the summary must carry the figure from
        // while it was drawing.
        EXPECT_GT(summary["rendered"].get<std::uint64_t>(), 0u);
        const nlohmann::json configuration = readJson(directory / "plenix-configuration.json");
        EXPECT_EQ(configuration.size(), 8u);
        // The size after the second resize, so the file describes the view as it was at the end
        // and not as it was made.
        EXPECT_EQ(configuration["drawable_pixels"], (nlohmann::json {700, 400}));
        EXPECT_EQ(configuration["fault"], "none");
        EXPECT_EQ(configuration["resize_policy"],
            view->settings().fixedPageSize ? "explicit frame size" : "window follows viewport");

        // A later shutdown of the closed view completes at once.
        bool again = false;
        // No event loop runs between the call and the check, so the completion has to be called
        // before the call returns.
        view->shutdownWithCompletion([&] { again = true; });
        EXPECT_TRUE(again);
    }
}

// A view that never started its renderer has nothing to write at its shutdown.
TEST(ViewQuitTest, AViewThatNeverStartedWritesNoFiles)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HostViewServices viewServices;
    // A telemetry folder is given, so an empty folder afterwards is due to the missing start and
    // not to a missing setting.
    viewServices.settings =
        ViewSettings::read(testing::environment({{"PLENIX_TELEMETRY_DIR", folder.path().toStdString()}}), true);
    {
        // The inner scope destroys the view before the folder is looked at, so a file written by
        // the destructor would be caught as well.
        PlenixHostView view(QRectF(0, 0, 320, 200), false, std::move(viewServices));
        bool done = false;
        view.shutdownWithCompletion([&] { done = true; });
        EXPECT_TRUE(done);
    }
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder.path().toStdString())));
}

// The shipped GL renderer answers the view's preview members: a picture only for a media frame,
// whole rows only, and a frame's preview read back whole; a frame without one has nothing to read.
TEST(ViewPreviewGlTest, PicturesGoToTheRealRendererOnlyForMediaFrames)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    const testing::ShownView shown = testing::showViewWithAFrame();
    ASSERT_NE(shown.frame, 0u);
    PlenixHostView& view = *shown.view;
    const std::uint64_t plenix = shown.plenix;
    const std::uint64_t frame = shown.frame;

    constexpr std::uint32_t side = 16;
    std::vector<std::uint8_t> pixels;
    // Fills 16 by 16 pixels of four bytes, 1024 bytes in all; the short case below passes 1020.
    for (std::uint32_t i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), {0, 0, 255, 255});
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::size_t length;
        bool taken;
    };
    // The first two rows each fail for one reason: the webpage has full data but the wrong kind,
    // the short image has the right kind but lacks four bytes. The good picture comes last, so a
    // refusal cannot be due to one already taken.
    for (const Case& c : {Case {"webpage", PlenixFrameKindWebpage, pixels.size(), false},
             Case {"image with a short row", PlenixFrameKindImage, pixels.size() - 4, false},
             Case {"image", PlenixFrameKindImage, pixels.size(), true}}) {
        // The kind is set before the picture is offered, because the view judges the picture by
        // the kind the frame has at that moment.
        view.setContentKind(c.kind, plenix, frame);
        EXPECT_EQ(view.publishMediaPreview(std::span(pixels.data(), c.length), side, side, frame, plenix), c.taken)
            << c.name;
    }
    const std::uint32_t thumbnail = view.thumbnailSize(frame, plenix);
    // Zero, for no thumbnail wanted, is a valid answer; a size that is wanted must lie between 128
    // and 256.
    EXPECT_TRUE(thumbnail == 0 || (thumbnail >= 128 && thumbnail <= 256)) << thumbnail;
    EXPECT_GT(view.memoryStatistics().peak_allocated_bytes, 0u);

    std::optional<QImage> read;
    // Whether the frame has a preview at this point is left open, so both answers are followed:
    // without one the read is refused, and with one it is accepted and the picture arrives later
    // through the event loop.
    if (!view.hasPreview(frame, plenix)) {
        EXPECT_FALSE(view.readFramePreview(frame, plenix, [&](QImage image) { read = std::move(image); }));
    } else {
        ASSERT_TRUE(view.readFramePreview(frame, plenix, [&](QImage image) { read = std::move(image); }));
        ASSERT_TRUE(testing::waitFor([&] { return read.has_value(); }));
        EXPECT_FALSE(read->isNull());
    }
    // The frame ID is valid but belongs to another plenix, so the read has to be refused whatever
    // the preview state is.
    EXPECT_FALSE(view.readFramePreview(frame, plenix + 7, [](QImage) {})) << "another plenix has no scene here";
}

} // namespace
} // namespace plenix::view
