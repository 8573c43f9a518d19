#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Records what the view asks of its renderer.
class RecordingViewRenderer final : public ViewRenderer {
public:
    struct Log {
        int draws = 0;
        int paints = 0;
        std::vector<PlenixConfiguration> configurations;
        std::vector<std::uint8_t> capacity;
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

private:
    Log& m_log;
};

class PlenixHostViewTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    std::unique_ptr<PlenixHostView> make(std::map<std::string, std::string> values = {}, double scale = 1)
    {
        HostViewServices services;
        services.environment = testing::environment(std::move(values));
        services.timers = &timers;
        services.renderQueue = &queue;
        services.renderer = std::make_unique<RecordingViewRenderer>(log);
        services.scale = scale;
        auto view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1280, 800), false, std::move(services));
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
    EXPECT_EQ(view->pageSize(), (ViewSize{1280, 800}));
    EXPECT_EQ(view->scenes().size(), 2u);

    // Nothing draws before the renderer starts.
    view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, 0);

    ASSERT_TRUE(view->start());
    for (int i = 0; i < 100; ++i)
        view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, 1);
    ASSERT_EQ(log.configurations.size(), 1u);
    EXPECT_EQ(log.configurations[0].drawable_pixels[0], 1280u);

    // A second start only updates the geometry; no second loop.
    RenderLoop* loop = view->renderLoop();
    ASSERT_TRUE(view->start());
    EXPECT_EQ(view->renderLoop(), loop);
    EXPECT_EQ(log.configurations.size(), 2u);
    EXPECT_EQ(log.configurations[1].output_generation, log.configurations[0].output_generation);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PlenixHostViewTest, resizeAtScaleTwoMovesTheOutputGenerationOnce)
{
    const auto view = make({}, 2);
    view->resize(1000, 700);
    ASSERT_TRUE(view->start());
    activities.clear();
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
    EXPECT_EQ(activities, (std::vector<std::uint32_t>{PlenixHostView::resizedActivity}));

    // The same size again reports nothing.
    view->resize(1001, 700);
    EXPECT_EQ(activities.size(), 1u);
}

TEST_F(PlenixHostViewTest, followingPageSizeMovesTheViewportGeneration)
{
    const auto view = make({{"PLENIX_RENDERER", "1"}});
    ASSERT_TRUE(view->start());
    const std::uint64_t viewport = view->configuration().viewport_generation;
    view->resize(900, 500);
    EXPECT_EQ(view->pageSize(), (ViewSize{900, 500}));
    EXPECT_EQ(view->configuration().page_pixels[0], 900u);
    EXPECT_EQ(view->configuration().viewport_generation, viewport + 1);
}

TEST_F(PlenixHostViewTest, hiddenWindowDrawsIntoNothing)
{
    const auto view = make();
    ASSERT_TRUE(view->start());
    const std::uint64_t shown = view->configuration().output_generation;
    view->hide();
    EXPECT_EQ(view->configuration().drawable_pixels[0], 0u);
    EXPECT_EQ(view->configuration().output_generation, shown + 1);
    view->show();
    EXPECT_EQ(view->configuration().drawable_pixels[0], 1280u);
    EXPECT_EQ(view->configuration().output_generation, shown + 2);
    EXPECT_EQ(log.capacity, (std::vector<std::uint8_t>{2, 2}));
}

TEST_F(PlenixHostViewTest, refusedFixtureDoesNotStart)
{
    const auto view = make({{"PLENIX_SCENE_COUNT", "1001"}});
    EXPECT_FALSE(view->start());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Plenix fixture must contain 0–1,000 frames and at most one running page."}));
    EXPECT_EQ(view->renderLoop(), nullptr);
}

TEST_F(PlenixHostViewTest, memoryPressureAndShutdown)
{
    const auto view = make();
    view->setMemoryPressureOutput(true);
    EXPECT_TRUE(view->deferArtwork());
    EXPECT_TRUE(log.capacity.empty()); // no renderer started yet
    ASSERT_TRUE(view->start());
    view->setMemoryPressureOutput(false);
    EXPECT_EQ(log.capacity, (std::vector<std::uint8_t>{0}));

    log.busy = true;
    view->requestRender();
    run(100ms);
    const int drawn = log.draws;
    EXPECT_GT(drawn, 5);
    view->shutdown();
    EXPECT_TRUE(view->closing());
    EXPECT_FALSE(view->start());
    view->requestRender();
    run(1s);
    EXPECT_EQ(log.draws, drawn);
}

// The real renderer over the widget's own GL context, presented by the widget's swaps.
TEST(PlenixHostViewGlTest, realRendererStartsInTheWidgetsContextAndFramesArePresented)
{
    if (!testing::onDisplay())
        GTEST_SKIP() << "needs an X display";
    std::vector<std::string> statuses;
    PlenixHostView view(QRectF(0, 0, 640, 400), false, HostViewServices{});
    view.setCallbacks({.renderingStatus = [&statuses](const std::string& text) { statuses.push_back(text); }});
    ASSERT_TRUE(view.start());
    view.show();
    ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > 0; }))
        << "no frame was presented" << (statuses.empty() ? std::string() : statuses.front());
    EXPECT_TRUE(statuses.empty()) << statuses.front();
    EXPECT_EQ(view.presentationLayer().presentedGeneration(), view.configuration().output_generation);

    // A resize asks for a new generation; only frames drawn for it count as presented.
    const std::uint64_t shown = view.presentationLayer().displayedSequence();
    view.resize(700, 400);
    EXPECT_GT(view.presentationLayer().requestedGeneration(), view.presentationLayer().presentedGeneration());
    ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > shown; }));
    EXPECT_EQ(view.presentationLayer().presentedGeneration(), view.configuration().output_generation);
    testing::saveArtifact(view.grabFramebuffer(), QStringLiteral("view-host-gl"));
}

} // namespace
} // namespace plenix::view
