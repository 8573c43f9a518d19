/*
 * Drives a PlenixHostView through its start, resizing, scene publication, focus, theming, header
 * pictures and shutdown, and checks what reaches the renderer. In the fixture's tests make() hands
 * the view fake timers, one shared queue and a renderer that only writes calls into a log the
 * fixture owns. A test then starts the view, acts on it, lets run() advance the fake time so that
 * delayed work happens, and compares the log, the callbacks and the view's own state. The GL tests
 * at the end use default services instead and wait for real frames.
 */
#include "native/view/HeaderPictures.h"
#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Records what the view asks of its renderer.
class RecordingViewRenderer final : public ViewRenderer {
public:
    // Kept outside the renderer because the renderer is moved into the view. The fixture owns the
    // log, so a test can still read it after a shutdown, and it must outlive the view whose
    // renderer refers to it.
    struct Log {
        int draws = 0;
        int paints = 0;
        std::vector<PlenixConfiguration> configurations;
        std::vector<PlenixConfiguration> submissions;
        // Kept apart from `submissions`, so a test can tell a focus submission from a publication
        // of the whole scene.
        std::vector<std::uint64_t> focusSubmissions;
        std::vector<std::uint8_t> capacity;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> skins;
        std::vector<std::vector<std::uint8_t>> skinPixels;
        struct Caption {
            std::uint64_t frame;
            std::uint32_t width, height;
            // Counted in floats, not in the bytes the view is given.
            std::size_t cuts;
        };
        std::vector<Caption> captions;
        std::vector<std::uint64_t> headerStates;
        // The answer to needsService(). While it is true the render loop goes on drawing without
        // further requests.
        bool busy = false;
    };
    explicit RecordingViewRenderer(Log& log)
        : m_log(log)
    {
    }
    bool draw() override { return ++m_log.draws, true; }
    bool needsService() override { return m_log.busy; }
    PlenixStatistics statistics() override { return {}; }
    void configure(const PlenixConfiguration& configuration) override { m_log.configurations.push_back(configuration); }
    void outputCapacityChanged(std::uint8_t state) override { m_log.capacity.push_back(state); }
    void paint() override { ++m_log.paints; }
    // Copies the configuration as it stands at the call, since the view goes on changing its own.
    // The status comes from the real scene, so the view works with true selection counts although
    // nothing is drawn.
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration& configuration) override
    {
        m_log.submissions.push_back(configuration);
        return plenix_scene_status(scene);
    }
    void focusSubmit(PlenixScene*, std::uint64_t frame, std::uint64_t, const PlenixConfiguration&) override
    {
        m_log.focusSubmissions.push_back(frame);
    }
    void setHeaderSkin(std::uint32_t width, std::uint32_t height, const PlenixSkinMetrics&,
        std::span<const std::uint8_t> pixels, double) override
    {
        m_log.skins.emplace_back(width, height);
        // The span only borrows the pixels, so the log takes its own copy.
        m_log.skinPixels.emplace_back(pixels.begin(), pixels.end());
    }
    void setCaption(std::uint64_t, std::uint64_t frame, std::uint32_t width, std::uint32_t height,
        const PlenixCaptionMetrics&, std::span<const std::uint8_t>, std::span<const float> cuts, double) override
    {
        m_log.captions.push_back({frame, width, height, cuts.size()});
    }
    void setHeaderState(std::uint64_t, std::uint64_t frame, const PlenixHeaderState&) override
    {
        m_log.headerStates.push_back(frame);
    }

private:
    Log& m_log;
};

class PlenixHostViewTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    // A skip in SetUp keeps the test body from running, so no widget is made without a display.
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    // Returns a view that is shown but not started, so each test decides what happens before
    // start(). `values` stands in for the environment the settings are read from, and `scale`
    // fixes the pixel ratio whatever the screen has.
    std::unique_ptr<PlenixHostView> make(std::map<std::string, std::string> values = {}, double scale = 1)
    {
        HostViewServices services;
        services.settings = ViewSettings::read(testing::environment(values), true);
        services.timers = &timers;
        // Render work and main work share one queue, so a single run() carries out both, and
        // pendingCount() covers both.
        services.renderQueue = &queue;
        services.mainQueue = &queue;
        services.renderer = std::make_unique<RecordingViewRenderer>(log);
        services.scale = scale;
        auto view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1280, 800), false, std::move(services));
        // These callbacks write into the fixture, so the view has to be destroyed before it. Tests
        // hold the view in a local variable, which sees to that.
        view->setCallbacks({.renderingStatus = [this](const std::string& text) { statuses.push_back(text); }});
        view->setActivityCallback([this](std::uint32_t code) { activities.push_back(code); });
        // Resizes reach a widget only once it is shown.
        view->show();
        return view;
    }
    RecordingViewRenderer::Log log;
    std::vector<std::string> statuses;
    std::vector<std::uint32_t> activities;
};

TEST_F(PlenixHostViewTest, startsOnceAndDrawsOnDemand)
{
    const auto view = make();
    EXPECT_EQ(view->plenixHandle(), 1u);
    EXPECT_EQ(view->widget(), view.get());
    EXPECT_EQ(view->pageSize(), (ViewSize {1280, 800}));
    EXPECT_EQ(view->scenes().size(), 2u);

    // Nothing draws before the renderer starts.
    view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, 0);

    ASSERT_TRUE(view->start());
    run(1s);
    // The start publishes the scene with the configuration.
    ASSERT_EQ(log.submissions.size(), 1u);
    EXPECT_EQ(log.submissions[0].drawable_pixels[0], 1280u);
    // Drops the draws made by the start itself, so the count below belongs to the requests alone.
    log.draws = 0;
    // The fake clock stands still during the loop, so the hundred requests fall together and one
    // draw answers them all.
    for (int i = 0; i < 100; ++i)
        view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, 1);

    // A second start only updates the geometry; no second loop.
    RenderLoop* loop = view->renderLoop();
    ASSERT_TRUE(view->start());
    run(1s);
    EXPECT_EQ(view->renderLoop(), loop);
    ASSERT_EQ(log.submissions.size(), 2u);
    // The size did not change between the two starts, so the second publication carries the same
    // generation.
    EXPECT_EQ(log.submissions[1].output_generation, log.submissions[0].output_generation);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PlenixHostViewTest, resizeAtScaleTwoMovesTheOutputGenerationOnce)
{
    // At scale 2 one point is two pixels: a width of 1000 gives 2000 drawable pixels, and widening
    // by a single point to 1001 gives 2002.
    const auto view = make({}, 2);
    view->resize(1000, 700);
    ASSERT_TRUE(view->start());
    // Showing and resizing the view may already have reported activities, and only the next resize
    // is to be counted.
    activities.clear();
    // Has to be a copy: configuration() gives access to the live value, and a reference would show
    // the state after the resize.
    const PlenixConfiguration before = view->configuration();
    EXPECT_EQ(before.drawable_pixels[0], 2000u);
    EXPECT_EQ(view->presentationLayer().requestedGeneration(), before.output_generation);

    view->resize(1001, 700);
    const PlenixConfiguration after = view->configuration();
    EXPECT_EQ(after.drawable_pixels[0], 2002u);
    EXPECT_EQ(after.output_generation, before.output_generation + 1);
    EXPECT_EQ(view->presentationLayer().requestedGeneration(), after.output_generation);
    // The shipped page size is fixed: the viewport keeps its generation.
    EXPECT_EQ(after.viewport_generation, before.viewport_generation);
    EXPECT_EQ(activities, (std::vector<std::uint32_t> {PlenixHostView::resizedActivity}));

    // The same size again reports nothing.
    view->resize(1001, 700);
    EXPECT_EQ(activities.size(), 1u);
}

TEST_F(PlenixHostViewTest, followingPageSizeMovesTheViewportGeneration)
{
    // With this setting the page takes the size of the widget. Under the default settings, as in
    // the test above, the page keeps its size and the viewport generation stays put.
    const auto view = make({{"PLENIX_RENDERER", "1"}});
    ASSERT_TRUE(view->start());
    const std::uint64_t viewport = view->configuration().viewport_generation;
    view->resize(900, 500);
    EXPECT_EQ(view->pageSize(), (ViewSize {900, 500}));
    EXPECT_EQ(view->configuration().page_pixels[0], 900u);
    EXPECT_EQ(view->configuration().viewport_generation, viewport + 1);
}

TEST_F(PlenixHostViewTest, hiddenWindowDrawsIntoNothing)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    // Hiding and showing each count as a change of output: the drawable width goes from 1280 to 0
    // and back, and the generation from `shown` to `shown + 1` and then `shown + 2`. A frame drawn
    // before the hide therefore cannot pass for a current one after the show.
    const std::uint64_t shown = view->configuration().output_generation;
    view->hide();
    EXPECT_EQ(view->configuration().drawable_pixels[0], 0u);
    EXPECT_EQ(view->configuration().output_generation, shown + 1);
    view->show();
    EXPECT_EQ(view->configuration().drawable_pixels[0], 1280u);
    EXPECT_EQ(view->configuration().output_generation, shown + 2);
    // The whole list is compared, so a further report, for instance from the start, would fail
    // here.
    EXPECT_EQ(log.capacity, (std::vector<std::uint8_t> {2, 2}));
}

TEST_F(PlenixHostViewTest, scalePresetsAndPageWidth)
{
    const auto view = make({{"PLENIX_RENDERER", "1"}});
    ASSERT_TRUE(view->start());
    run(1s);
    EXPECT_FALSE(view->sceneDemo());
    EXPECT_TRUE(view->runsPage());
    const PlenixConfiguration before = view->configuration();
    // The order of these calls matters. While the page follows the view, a preset with `true`
    // changes neither the fixed flag nor the scale. The call with `false` then fixes the page and
    // sets the scale to 2, after which `true` keeps that scale and only moves the placement.
    view->setScalePreset(1.5, true);
    EXPECT_FALSE(view->settings().fixedPageSize);
    EXPECT_EQ(view->configuration().placement[2], before.placement[2]);

    view->setScalePreset(2, false);
    EXPECT_TRUE(view->settings().fixedPageSize);
    EXPECT_DOUBLE_EQ(view->configuration().placement[2], 2);
    const double x = view->configuration().placement[0];
    view->setScalePreset(2, true);
    EXPECT_DOUBLE_EQ(view->configuration().placement[2], 2);
    EXPECT_NE(view->configuration().placement[0], x);

    // A size the scene refuses leaves the page as it was.
    const ViewSize page = view->pageSize();
    // A width of 0 is refused as a whole: the height of 300 is not taken either.
    view->setPageWidth(0, 300);
    EXPECT_EQ(view->pageSize(), page);
    view->setPageWidth(900, 600);
    EXPECT_EQ(view->pageSize(), (ViewSize {900, 600}));
    EXPECT_EQ(view->configuration().page_pixels[0], 900u);
    // A fixed page no longer follows the view.
    view->resize(700, 500);
    EXPECT_EQ(view->pageSize(), (ViewSize {900, 600}));
}

TEST_F(PlenixHostViewTest, embeddedRootFramesOfAnOldGenerationAreNotPresented)
{
    const auto view = make();
    // Set before the start, so the view starts out with the embedded presenter.
    view->setHostsEmbeddedPages(true);
    ASSERT_TRUE(view->start());
    const std::uint64_t current = view->configuration().output_generation;
    const PresentationLayer& layer = view->presentationLayer();
    const std::uint64_t shown = layer.displayedSequence();
    // Handing a frame over uses up a sequence number even if the frame is later dropped. The stale
    // frame takes `submitted + 1` and the current one `submitted + 2`, which is the number
    // expected on display further down.
    const std::uint64_t submitted = layer.submittedSequence();

    // A frame drawn before the last resize arrives: dropped at the swap.
    ASSERT_TRUE(view->presentEmbeddedRoot(nullptr, current - 1, 2));
    // Emitted by hand in place of a real buffer swap. The hand-over above was accepted; whether
    // the frame counts as presented is decided only here, by comparing generations.
    Q_EMIT view->frameSwapped();
    EXPECT_EQ(layer.displayedSequence(), shown);
    EXPECT_NE(layer.presentedGeneration(), current);
    // The scale of 2 came with the dropped frame, so it must not take effect.
    EXPECT_EQ(view->contentsScale(), 1);

    ASSERT_TRUE(view->presentEmbeddedRoot(nullptr, current, 2));
    Q_EMIT view->frameSwapped();
    EXPECT_EQ(layer.displayedSequence(), submitted + 2);
    EXPECT_EQ(layer.presentedGeneration(), current);
    EXPECT_EQ(view->contentsScale(), 2);
    // A swap with no frame handed over presents nothing more.
    Q_EMIT view->frameSwapped();
    EXPECT_EQ(layer.displayedSequence(), submitted + 2);

    // After the shutdown even a frame of the current generation is refused.
    view->shutdown();
    EXPECT_FALSE(view->presentEmbeddedRoot(nullptr, current, 1));
}

TEST_F(PlenixHostViewTest, movingIntoAWindowAttachesTheBrowser)
{
    const auto view = make();
    int attached = 0;
    view->setCallbacks({.attachBrowser = [&attached] { ++attached; }});
    // Declared after the view and so destroyed before it. A QWidget deletes its children, so the
    // view must have left this window by the end of the test, or it would be deleted a second time
    // by its unique_ptr.
    QWidget window;
    view->setParent(&window);
    EXPECT_EQ(attached, 1);
    // Leaving a window does not count as attaching, so the counter stays at 1. This call also
    // gives the view back to its unique_ptr before the window is destroyed.
    view->setParent(nullptr);
    EXPECT_EQ(attached, 1);
}

TEST_F(PlenixHostViewTest, theViewTakesTheSettingsItIsHandedAndNeverReadsTheProcessEnvironment)
{
    // Read from the process, this fixture would be refused at the start.
    setenv("PLENIX_SCENE_COUNT", "1001", 1);
    const auto view = make();
    // The variable belongs to the whole process, so it is removed as soon as the view is built and
    // cannot reach other tests.
    unsetenv("PLENIX_SCENE_COUNT");
    EXPECT_TRUE(view->start());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(view->settings().fixtureCount, 0u);
    EXPECT_FALSE(view->privatePlenix());

    // The private flag is the maker's, whatever the handed settings say.
    HostViewServices services;
    // Says the opposite of the constructor's argument below, so the check shows which of the two
    // wins.
    services.settings.privateWindow = false;
    services.renderer = std::make_unique<RecordingViewRenderer>(log);
    const PlenixHostView privateView(QRectF(0, 0, 640, 400), true, std::move(services));
    EXPECT_TRUE(privateView.privatePlenix());
    // The page size comes from the settings' default and not from the 640 × 400 rectangle of the
    // view.
    EXPECT_EQ(privateView.settings().pageSize, (ViewSize {1280, 800}));
}

TEST_F(PlenixHostViewTest, refusedFixtureDoesNotStart)
{
    // One more than the 1,000 frames the message allows. The refusal must come before a render
    // loop exists, and must be reported exactly once.
    const auto view = make({{"PLENIX_SCENE_COUNT", "1001"}});
    EXPECT_FALSE(view->start());
    EXPECT_EQ(statuses,
        (std::vector<std::string> {"Plenix fixture must contain 0–1,000 frames and at most one running page."}));
    EXPECT_EQ(view->renderLoop(), nullptr);
}

TEST_F(PlenixHostViewTest, memoryPressureAndShutdown)
{
    const auto view = make();
    // Before the start the view only remembers the pressure, which deferArtwork() shows. The
    // renderer hears of changes made after the start, so the list further down holds the single
    // state 0.
    view->setMemoryPressureOutput(true);
    EXPECT_TRUE(view->deferArtwork());
    EXPECT_TRUE(log.capacity.empty()); // no renderer started yet
    ASSERT_TRUE(view->start());
    view->setMemoryPressureOutput(false);
    EXPECT_EQ(log.capacity, (std::vector<std::uint8_t> {0}));

    // With the renderer busy, one request keeps the loop going, hence more than five draws within
    // 100 ms.
    log.busy = true;
    view->requestRender();
    run(100ms);
    const int drawn = log.draws;
    EXPECT_GT(drawn, 5);
    // `busy` stays true on purpose: the draws must stop because of the shutdown, not because the
    // renderer ran out of work.
    view->shutdown();
    EXPECT_TRUE(view->closing());
    EXPECT_FALSE(view->start());
    view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, drawn);
}

TEST_F(PlenixHostViewTest, schedulesWithinOneDelayMakeOnePublication)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    run(1s);
    log.submissions.clear();
    // Ten steps of 500 µs make 5 ms, which is still inside the default scene delay of about 8.3
    // ms. Nothing is published during the loop, and the schedule is still pending after it.
    for (int i = 0; i < 10; ++i) {
        view->scheduleScene();
        clock.advance(500us);
        queue.runUntilIdle();
    }
    EXPECT_TRUE(view->sceneScheduled());
    run(1s);
    EXPECT_EQ(log.submissions.size(), 1u);
    EXPECT_FALSE(view->sceneScheduled());
    // This counter is not cleared with the log: one preparation belongs to the start and one to
    // the ten schedules.
    EXPECT_EQ(view->scenePreparations(), 2u);
}

TEST_F(PlenixHostViewTest, sceneDelay)
{
    // The delay is read only in test mode and is capped at one second, so 5000 gives 1 s and 40
    // gives 40 ms. A zero, a value with a unit such as "12ms", or a delay without test mode all
    // fall back to the default.
    const struct {
        std::map<std::string, std::string> environment;
        std::chrono::nanoseconds delay;
    } rows[] = {
        {{}, 8'333'333ns},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_SCENE_RENDER_DELAY_MS", "5000"}}, 1s},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_SCENE_RENDER_DELAY_MS", "40"}}, 40ms},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_SCENE_RENDER_DELAY_MS", "0"}}, 8'333'333ns},
        {{{"PLENIX_TEST_MODE", "1"}, {"PLENIX_SCENE_RENDER_DELAY_MS", "12ms"}}, 8'333'333ns},
        {{{"PLENIX_SCENE_RENDER_DELAY_MS", "40"}}, 8'333'333ns},
    };
    for (const auto& row : rows)
        EXPECT_EQ(make(row.environment)->sceneDelay(), row.delay);
}

TEST_F(PlenixHostViewTest, statusSummaryOfTwoSelectedFramesUnderPlenixFocus)
{
    const auto view = make();
    std::vector<std::pair<std::string, bool>> reported;
    native::PlenixHostViewCallbacks callbacks;
    callbacks.sceneStatus = [&reported](const std::string& text, bool focusable) {
        reported.emplace_back(text, focusable);
    };
    view->setCallbacks(std::move(callbacks));
    ASSERT_TRUE(view->start());
    run(1s);
    PlenixScene* scene = view->scenes().scene();
    // Changes the scene behind the view's back, so the view learns of the new frame and the
    // selection only through the scheduleScene() that follows. With the frame the scene starts
    // with, this makes the two tabs of the summary.
    plenix_scene_insert(scene, false, true, 0, 0, 1280, 800, 88, 1280, 800, 0);
    plenix_scene_select_all(scene);
    view->scheduleScene();
    run(1s);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().first, "2 tabs · 2 selected tabs · Plenix focus");
    EXPECT_EQ(view->sceneSummary(), reported.back().first);
    // The same summary again is not reported again.
    const std::size_t count = reported.size();
    view->scheduleScene();
    run(1s);
    EXPECT_EQ(reported.size(), count);
    // Both selected frames have their accessibility elements.
    ASSERT_EQ(view->selectedAccessibility().size(), 2u);
    EXPECT_TRUE(view->selectedAccessibility().begin()->second.label.starts_with("Tab "));
}

TEST_F(PlenixHostViewTest, thousandSelectedFramesKeepOneThousandElementsAndSixtyFourHeaders)
{
    const auto view = make({{"PLENIX_RENDERER", "1"}, {"PLENIX_MANUAL_FRAMES", "1"}});
    std::vector<std::size_t> anchors;
    native::PlenixHostViewCallbacks callbacks;
    callbacks.anchorsChanged = [&anchors](
                                   std::span<const PlenixFrameHeader> headers) { anchors.push_back(headers.size()); };
    view->setCallbacks(std::move(callbacks));
    ASSERT_TRUE(view->start());
    PlenixScene* scene = view->scenes().scene();
    // Restores frames 2 to 1001, a thousand of them. With the frame already in the scene 1001 are
    // selected, one more than the view makes accessibility elements for.
    for (std::uint64_t frame = 2; frame <= 1001; ++frame) {
        // Lays the frames out in rows of 40, 30 apart, so frames of 20 × 10 do not overlap. The
        // division is done on integers before the conversion, which gives whole rows: frame 900
        // has column 20 and row 22 and lands at (600, 660).
        const PlenixRestoredFrame record {frame, frame, double(frame % 40) * 30, double(frame / 40) * 30, 20, 10};
        ASSERT_TRUE(plenix_scene_restore(scene, &record, PlenixFrameKindWebpage, 4)) << frame;
    }
    plenix_scene_select_all(scene);
    ASSERT_EQ(plenix_scene_status(scene).selected, 1001u);
    view->scheduleScene();
    run(1s);
    EXPECT_EQ(view->selectedAccessibility().size(), 1000u);
    EXPECT_EQ(view->selectedAccessibility().at(2).label, "Tab 2, selected — activate webpage");

    // Headers are held to 64; with the slots full a held header publishes again.
    ASSERT_FALSE(anchors.empty());
    EXPECT_EQ(anchors.back(), 64u);
    const std::uint64_t publications = view->headerPublications();
    // All 64 slots are taken, so holding this header marks the priority as changed and schedules
    // the scene. The publication that follows clears the mark.
    view->prioritizeHeader(900, 1);
    EXPECT_TRUE(view->headerPriorityChanged());
    EXPECT_TRUE(view->sceneScheduled());
    run(1s);
    EXPECT_EQ(view->headerPublications(), publications + 1);
    EXPECT_FALSE(view->headerPriorityChanged());
}

TEST_F(PlenixHostViewTest, focusModeSubmitsOnlyTheFocusedFrame)
{
    const auto view = make();
    int anchors = 0;
    native::PlenixHostViewCallbacks callbacks;
    callbacks.anchorsChanged = [&anchors](std::span<const PlenixFrameHeader>) { ++anchors; };
    view->setCallbacks(std::move(callbacks));
    ASSERT_TRUE(view->start());
    run(1s);
    PlenixScene* scene = view->scenes().scene();
    plenix_scene_select_all(scene);
    view->scheduleScene();
    run(1s);
    // The counts are taken after a complete publication of the board. Focus mode must leave every
    // one of them as it is.
    const std::size_t submissions = log.submissions.size();
    const std::uint64_t headers = view->headerPublications();
    const std::uint64_t preparations = view->scenePreparations();
    const auto accessibility = view->selectedAccessibility().size();
    const int anchorsBefore = anchors;
    // Shows that the callback does fire on the board; otherwise the unchanged count at the end
    // would prove nothing.
    EXPECT_GT(anchorsBefore, 0);

    const std::uint64_t frame = plenix_scene_status(scene).selected_frame;
    // The 40 given here returns as the vertical placement checked at the end.
    view->setFocusFrame(frame, 40);
    // A real change of the scene, so there is something to publish. It must reach the renderer as
    // one focus submission for this frame and not as a scene submission.
    plenix_scene_event(scene, PlenixSceneEventPan, 0, 30, 0, 0);
    view->scheduleScene();
    run(1s);
    EXPECT_EQ(log.focusSubmissions, (std::vector<std::uint64_t> {frame}));
    EXPECT_EQ(log.submissions.size(), submissions);
    EXPECT_EQ(view->headerPublications(), headers);
    EXPECT_EQ(view->scenePreparations(), preparations);
    EXPECT_EQ(view->selectedAccessibility().size(), accessibility);
    EXPECT_EQ(anchors, anchorsBefore);
    EXPECT_EQ(view->configuration().placement[1], 40);
}

TEST_F(PlenixHostViewTest, anImageDropFindsNoSlotWhileAFrameIsInFocus)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    run(1s);
    PlenixScene* scene = view->scenes().scene();
    plenix_scene_select_all(scene);
    const std::uint64_t frame = plenix_scene_status(scene).selected_frame;
    ASSERT_NE(frame, 0u);
    const std::uint64_t plenix = view->scenes().plenixID();
    const QPointF beside(view->width() - 60, view->height() / 2.0);
    // Asked before the focus is set, to show that this point does have a slot on the board. The
    // empty answer below is then due to the focus and not to the place.
    EXPECT_NE(view->imageDropSlot(frame, plenix, beside, QSizeF(80, 60), false).frame, 0u) << "a slot on the board";
    view->setFocusFrame(frame, 40);
    // A frame number of 0 with no width is the answer for "no slot".
    const PlenixSavedGeometry focused = view->imageDropSlot(frame, plenix, beside, QSizeF(80, 60), true);
    EXPECT_EQ(focused.frame, 0u);
    EXPECT_EQ(focused.width, 0);
}

TEST_F(PlenixHostViewTest, themeRevisionsAndColours)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    ThemeColors theme;
    // Theme colours are stored premultiplied: red 1.0 at alpha 0.5 becomes 0.5.
    theme.selection = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f);
    theme.connector = QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.5f);
    view->setThemeColors(theme, 7);
    // A reference this time, so each check below reads the configuration as the latest call left
    // it.
    const PlenixConfiguration& c = view->configuration();
    EXPECT_EQ(c.theme_revision, 7u);
    EXPECT_NEAR(c.selection_color.red, 0.5, 1e-4);
    EXPECT_NEAR(c.connector_color.green, 0.5, 1e-4);
    EXPECT_EQ(c.connector_width, 1.5);
    EXPECT_EQ(c.connector_arrow, 6.0);

    view->setConnectorColor(QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.5f), 3, 9);
    EXPECT_NEAR(c.connector_color.green, 1.0, 1e-4); // straight, not premultiplied
    EXPECT_EQ(c.connector_width, 3);

    ThemeColors older = theme;
    older.selection = QColor::fromRgbF(0.0f, 0.0f, 1.0f, 1.0f);
    // Revision 5 is behind the 7 already applied, so the whole theme is ignored: neither the
    // selection colour nor the connector width moves.
    view->setThemeColors(older, 5);
    EXPECT_EQ(c.theme_revision, 7u);
    EXPECT_NEAR(c.selection_color.red, 0.5, 1e-4);
    EXPECT_EQ(c.connector_width, 3); // kept until the next theme

    view->setThemeColors(older, 7); // the same revision applies again
    EXPECT_NEAR(c.selection_color.blue, 1.0, 1e-4);
    // Applying a theme also puts the connector's width and arrow back to their defaults, which
    // ends the override of 3 made above.
    EXPECT_EQ(c.connector_width, 1.5);
    EXPECT_EQ(c.connector_arrow, 6.0);
    run(1s);
    ASSERT_FALSE(log.submissions.empty());
    EXPECT_EQ(log.submissions.back().theme_revision, 7u);
}

TEST_F(PlenixHostViewTest, headerPicturesWithinTheirLimits)
{
    const auto view = make();
    // Without a renderer started nothing is passed on.
    view->setHeaderSkin(QImage(8, 8, QImage::Format_ARGB32), 1, {});
    ASSERT_TRUE(view->start());
    // The picture offered before the start is dropped, not kept and passed on later.
    EXPECT_TRUE(log.skins.empty());
    run(1s);

    // The limits of 640 × 512 are inclusive. One pixel more in either direction is refused, and so
    // is an empty picture.
    const struct {
        int width, height;
        bool accepted;
    } skins[] = {{640, 512, true}, {641, 512, false}, {640, 513, false}, {1, 1, true}, {0, 0, false}};
    for (const auto& row : skins) {
        const std::size_t before = log.skins.size();
        QImage picture(row.width, row.height, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        view->setHeaderSkin(picture, 2, {});
        EXPECT_EQ(log.skins.size(), before + (row.accepted ? 1 : 0)) << row.width << "×" << row.height;
    }

    const struct {
        int width, height;
        bool accepted;
    } captions[] = {{2048, 120, true}, {2048, 121, false}, {2049, 10, false}};
    for (const auto& row : captions) {
        // Empties the queue of the previous row's render, so that pendingCount() below counts only
        // what this caption asks for.
        run(1s);
        const std::size_t before = log.captions.size();
        QImage picture(row.width, row.height, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        // Handed over as raw bytes: three floats are 12 bytes, and the renderer must receive them
        // as 3 cuts again.
        const float cuts[] = {10, 20, 30};
        view->setCaptionImage(&picture, 1, {}, std::span(reinterpret_cast<const std::uint8_t*>(cuts), sizeof(cuts)), 1,
            5);
        EXPECT_EQ(log.captions.size(), before + (row.accepted ? 1 : 0)) << row.width << "×" << row.height;
        // A refused caption asks for no render.
        EXPECT_EQ(queue.pendingCount(), row.accepted ? 1u : 0u);
        if (row.accepted) {
            EXPECT_EQ(log.captions.back().cuts, 3u);
        }
    }
}

TEST_F(PlenixHostViewTest, clearingThePointedCaptionResetsThePointedControlOnce)
{
    const auto view = make();
    int locations = 0;
    view->setLocationTargetObserver([&locations] { ++locations; });
    ASSERT_TRUE(view->start());

    PlenixHeaderState pointed {};
    // Both fields are bit masks with one bit for each control, at the position of the control's
    // number.
    pointed.enabled = 1u << PlenixHeaderControlBack;
    pointed.hovered = 1u << PlenixHeaderControlBack;
    pointed.revealed = true;
    pointed.acceptsInput = true;
    // The arguments after the state are the plenix and the frame. The frame, 9, is what
    // pointedHeaderControl() answers, and 0 means that no control is pointed at.
    view->setHeaderState(pointed, 1, 9);
    EXPECT_EQ(view->pointedHeaderControl(), 9u);
    EXPECT_EQ(locations, 1);
    // Another plenix's header does not move the pointed control.
    view->setHeaderState(PlenixHeaderState {}, 2, 9);
    EXPECT_EQ(view->pointedHeaderControl(), 9u);

    // A null picture clears the caption, which the renderer sees as a caption of width 0. The
    // pointed control goes with it, and the observer hears of that once.
    view->setCaptionImage(nullptr, 1, {}, {}, 1, 9);
    EXPECT_EQ(view->pointedHeaderControl(), 0u);
    EXPECT_EQ(locations, 2);
    ASSERT_FALSE(log.captions.empty());
    EXPECT_EQ(log.captions.back().width, 0u);
    // Nothing is pointed at any more, so a second clearing must not call the observer again.
    view->setCaptionImage(nullptr, 1, {}, {}, 1, 9);
    EXPECT_EQ(locations, 2);
    EXPECT_EQ(log.headerStates, (std::vector<std::uint64_t> {9, 9}));
}

TEST_F(PlenixHostViewTest, heldHeaderRepublishesOnlyWhenSlotsAreFull)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    run(1s);
    view->prioritizeHeader(4, 2); // not the current plenix
    EXPECT_EQ(view->heldHeader(), 0u);
    view->prioritizeHeader(4, 1);
    EXPECT_EQ(view->heldHeader(), 4u);
    EXPECT_FALSE(view->headerPriorityChanged()); // one frame leaves the slots free
    EXPECT_FALSE(view->sceneScheduled());
    // The peak keeps the highest count seen: 3 followed by 2 leaves 3.
    view->recordMountedHeaders(3, true);
    view->recordMountedHeaders(2, false);
    EXPECT_EQ(view->peakMountedHeaders(), 3u);
}

TEST(HeaderPixelsTest, premultipliedBgraRowsTopFirst)
{
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 255));
    picture.setPixel(0, 1, qRgba(0, 255, 0, 255));
    picture.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const std::vector<std::uint8_t> pixels = headerPixels(picture, 2, 2);
    ASSERT_EQ(pixels.size(), 16u);
    // Four bytes a pixel in the order blue, green, red, alpha. The half-transparent red has its
    // red scaled by its alpha, 255 × 128 / 255 = 128, which gives 0, 0, 128, 128. The opaque blue
    // and green stay as they are, and the transparent pixel is all zeros.
    const std::vector<std::uint8_t> expected {0, 0, 128, 128, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(pixels, expected);
    // A null image gives no bytes at all, whatever size is asked for.
    EXPECT_TRUE(headerPixels(QImage(), 2, 2).empty());
}

// The real renderer over the widget's own GL context, presented by the widget's swaps.
TEST(PlenixHostViewGlTest, realRendererStartsInTheWidgetsContextAndFramesArePresented)
{
    // These tests do not use the fixture, so each one checks for a display itself.
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    std::vector<std::string> statuses;
    PlenixHostView view(QRectF(0, 0, 640, 400), false, HostViewServices {});
    view.setCallbacks({.renderingStatus = [&statuses](const std::string& text) { statuses.push_back(text); }});
    // Started before it is shown, when the widget has no GL context yet. The start still succeeds,
    // and the first frame follows once the widget is on the screen.
    ASSERT_TRUE(view.start());
    view.show();
    // Default services mean real timers, so the test has to wait for the event loop instead of
    // calling run().
    ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > 0; }))
        << "no frame was presented" << (statuses.empty() ? std::string() : statuses.front());
    EXPECT_TRUE(statuses.empty()) << statuses.front();
    EXPECT_EQ(view.presentationLayer().presentedGeneration(), view.configuration().output_generation);

    // A resize asks for a new generation; only frames drawn for it count as presented.
    const std::uint64_t shown = view.presentationLayer().displayedSequence();
    view.resize(700, 400);
    // Checked before the event loop runs again, so no frame of the new size can have been
    // presented yet and the requested generation must be ahead.
    EXPECT_GT(view.presentationLayer().requestedGeneration(), view.presentationLayer().presentedGeneration());
    ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > shown; }));
    EXPECT_EQ(view.presentationLayer().presentedGeneration(), view.configuration().output_generation);
    testing::saveArtifact(view.grabFramebuffer(), QStringLiteral("view-host-gl"));
}

TEST(PlenixHostViewGlTest, viewShownBeforeItStartsMakesItsRendererAtTheStart)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    std::vector<std::string> statuses;
    PlenixHostView view(QRectF(0, 0, 640, 400), false, HostViewServices {});
    view.setCallbacks({.renderingStatus = [&statuses](const std::string& text) { statuses.push_back(text); }});
    view.show();
    // Waits until the widget has its GL context, so start() meets the opposite order from the test
    // above: the context is there first and the renderer comes second.
    ASSERT_TRUE(testing::waitFor([&] { return view.isValid(); }));
    ASSERT_TRUE(view.start());
    ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > 0; }))
        << (statuses.empty() ? std::string() : statuses.front());
}

TEST(PlenixHostViewGlTest, realRendererStartsWithTheEmbeddedPresenter)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    std::vector<std::string> statuses;
    PlenixHostView view(QRectF(0, 0, 640, 400), false, HostViewServices {});
    view.setHostsEmbeddedPages(true);
    view.setCallbacks({.renderingStatus = [&statuses](const std::string& text) { statuses.push_back(text); }});
    ASSERT_TRUE(view.start());
    view.show();
    int swaps = 0;
    // No embedded root is handed over here, so the test counts the widget's own swaps and does not
    // wait for a displayed sequence.
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&swaps] { ++swaps; });
    view.update();
    ASSERT_TRUE(testing::waitFor([&] { return swaps > 0; }));
    EXPECT_TRUE(statuses.empty()) << statuses.front();
}

} // namespace
} // namespace plenix::view
