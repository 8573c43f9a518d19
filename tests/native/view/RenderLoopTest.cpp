/*
 * Drives the render loop over a fake clock and a hand-run queue, then checks the output geometry
 * and the presentation rules as plain values. In the loop tests a request leads to a draw on the
 * queue, and the recording renderer's answer to needsService() decides whether a timer is armed
 * for another. The geometry tests feed sizes and scales in and watch which generation moves. The
 * presentation tests offer frames by sequence and generation and look at which reach the display
 * callback.
 */
#include "native/view/OutputGeometry.h"
#include "native/view/PresentationLayer.h"
#include "native/view/RenderLoop.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Records the draws; needs service while `busy` is set, or for `framesLeft` more draws.
class RecordingRenderer final : public RenderDriver {
public:
    // The countdown happens inside the draw, so needsService() afterwards speaks for what is still
    // to come: with framesLeft at 1, the draw leaves 0 and asks for no successor.
    bool draw() override
    {
        ++draws;
        if (framesLeft > 0)
            --framesLeft;
        stats.rendered = draws;
        return true;
    }
    bool needsService() override { return busy || framesLeft > 0; }
    PlenixStatistics statistics() override { return stats; }

    int draws = 0;
    bool busy = false;
    int framesLeft = 0;
    PlenixStatistics stats {};
};

class RenderLoopTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    RecordingRenderer renderer;
    int maintenance = 0;
    // Declared last because it takes the renderer and a callback that writes `maintenance`: both
    // exist before the loop is built and outlive it on destruction. The timers and the queue come
    // from the base, which lives longer still.
    RenderLoop loop {renderer, timers, queue, [this] { ++maintenance; }};
};

TEST_F(RenderLoopTest, manyRequestsBetweenTwoDrawsMakeOneDraw)
{
    for (int i = 0; i < 100; ++i)
        loop.requestRender();
    // The first request posts the draw and the other ninety-nine find it pending, so the queue
    // holds one task before any time has passed.
    EXPECT_EQ(queue.pendingCount(), 1u);
    run(1s);
    EXPECT_EQ(renderer.draws, 1);
    EXPECT_FALSE(loop.armed());
}

TEST_F(RenderLoopTest, idleLoopDoesNotDraw)
{
    run(1s);
    EXPECT_EQ(renderer.draws, 0);
    loop.requestRender();
    run(1s);
    // A further second after the draw: with neither `busy` nor `framesLeft` set, one request must
    // not start a chain of draws.
    run(1s);
    EXPECT_EQ(renderer.draws, 1);
}

TEST_F(RenderLoopTest, drawsAtUpToOneHundredTwentyWhileServiceIsNeeded)
{
    renderer.busy = true;
    loop.requestRender();
    run(1s);
    // At 120 draws a second, 120 intervals fit into the second, and the draw at its very start
    // makes 121 the upper bound. The lower bound leaves some slack for rounding.
    EXPECT_GE(renderer.draws, 100);
    EXPECT_LE(renderer.draws, 121);
    EXPECT_TRUE(loop.armed());
    // Once nothing moves the loop sleeps after one more draw, and stays asleep.
    renderer.busy = false;
    run(1s);
    // Read after the run, because the timer armed by the last busy draw still yields one draw.
    // Read before it, the count would be one short.
    const int settled = renderer.draws;
    EXPECT_FALSE(loop.armed());
    run(1s);
    EXPECT_EQ(renderer.draws, settled);
}

TEST_F(RenderLoopTest, lastAnimationFrameDisarmsTheTimer)
{
    // The draws count down 5, 4, 3, 2, 1 to 0, so the fifth finds nothing left to service and no
    // sixth follows.
    renderer.framesLeft = 5;
    loop.requestRender();
    run(1s);
    EXPECT_EQ(renderer.draws, 5);
    EXPECT_FALSE(loop.armed());
}

TEST_F(RenderLoopTest, wakeWhileArmedMovesTheNextDrawToNow)
{
    renderer.busy = true;
    loop.requestRender();
    run(0ns);
    EXPECT_EQ(renderer.draws, 1);
    // Two milliseconds are well short of the roughly 8.3 ms between draws, so the second draw can
    // come only from the new request, not from the armed timer running out.
    clock.advance(2ms);
    loop.requestRender();
    run(0ns);
    EXPECT_EQ(renderer.draws, 2);
}

// A fired timer whose draw still waits on the render queue is no longer armed, but the loop
// is not idle: a draw is coming.
TEST_F(RenderLoopTest, aDrawWaitingOnTheQueueIsNotIdle)
{
    EXPECT_TRUE(loop.idle());
    // Two frames: the first draw leaves one and so arms the timer, the second leaves none and lets
    // the loop become idle at the end.
    renderer.framesLeft = 2;
    loop.requestRender();
    EXPECT_FALSE(loop.idle());
    run(0ns);
    EXPECT_EQ(renderer.draws, 1);
    // Fired off the render queue, the timer posts its draw there.
    std::thread([this] { clock.advance(RenderLoop::drawInterval); }).join();
    // The join has let the timer's callback finish, so these reads see the state between firing
    // and drawing: the timer is spent, the draw is queued but has not run.
    EXPECT_FALSE(loop.armed());
    EXPECT_FALSE(loop.idle());
    queue.runUntilIdle();
    EXPECT_EQ(renderer.draws, 2);
    EXPECT_TRUE(loop.idle());
}

TEST_F(RenderLoopTest, shutdownStopsTheLoopForGood)
{
    renderer.busy = true;
    loop.requestRender();
    run(100ms);
    const int drawn = renderer.draws;
    // The renderer stays busy through the shutdown, so a timer left armed or a request let through
    // would raise the count during the next second.
    loop.shutdown();
    loop.requestRender();
    run(1s);
    EXPECT_EQ(renderer.draws, drawn);
    EXPECT_FALSE(loop.armed());
}

TEST_F(RenderLoopTest, maintenanceRunsOnlyWhenWhatItReportsChanged)
{
    loop.requestRender();
    run(0ns);
    // The draw did raise `rendered` from 0 to 1, so this also shows that the draw counter alone
    // does not call for maintenance.
    EXPECT_EQ(maintenance, 0);

    const struct {
        const char* name;
        void (*change)(PlenixStatistics&);
        bool maintain;
    } rows[] = {
        {"rendered only", [](PlenixStatistics& s) { s.rendered += 3; }, false},
        {"waiting drawable", [](PlenixStatistics& s) { s.drawable_waiting = PlenixOutputRoot; }, true},
        {"fault", [](PlenixStatistics& s) { s.failure = PlenixFaultGpuFailure; }, true},
        {"first failed preview", [](PlenixStatistics& s) { s.failed_previews = 1; }, true},
        {"first missing preview", [](PlenixStatistics& s) { s.missing_previews = 2; }, true},
        {"preview work starts", [](PlenixStatistics& s) { s.preview_uploads = 1; }, true},
        {"more of the same work", [](PlenixStatistics& s) { s.queued_previews = 0; }, false},
    };
    // Each row changes a fresh copy of this zeroed start, so a true result comes from that row's
    // field alone and not from an earlier row.
    PlenixStatistics before {};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlenixStatistics after = before;
        row.change(after);
        EXPECT_EQ(maintenanceAfterDraw(before, after), row.maintain);
    }
    // Preview work is already under way before the draw, with 2 queued. Adding 4 active ones is
    // not a start from nothing, so it needs no maintenance.
    PlenixStatistics working {};
    working.queued_previews = 2;
    PlenixStatistics moreWork = working;
    moreWork.active_previews = 4;
    EXPECT_FALSE(maintenanceAfterDraw(working, moreWork));
}

TEST(OutputGeometryTest, pixelRule)
{
    // The product of value and scale is rounded up, so 1000.2 gives 1001 and 0.4 still gives one
    // pixel. Zero, negative, non-finite and too large products give 0; 4294967295 is the largest
    // that fits 32 bits.
    const struct {
        double value, scale;
        std::uint32_t pixels;
    } rows[] = {{1000, 2, 2000}, {1000.2, 1, 1001}, {0.4, 1, 1}, {0, 2, 0}, {-3, 1, 0}, {1e12, 1, 0},
        {std::numeric_limits<double>::infinity(), 1, 0}, {std::numeric_limits<double>::quiet_NaN(), 1, 0},
        {4294967295.0, 1, 4294967295u}};
    for (const auto& row : rows)
        EXPECT_EQ(pixels(row.value, row.scale), row.pixels) << row.value << " × " << row.scale;
}

TEST(OutputGeometryTest, resizeAtScaleTwoBumpsTheOutputGenerationOnce)
{
    OutputGeometry geometry;
    geometry.update({{1000, 700}, 2, true}, {1280, 800});
    // The baselines are read after the first update, so that the later comparisons measure the
    // resize alone.
    const std::uint64_t generation = geometry.configuration().output_generation;
    const std::uint64_t viewport = geometry.configuration().viewport_generation;
    EXPECT_EQ(geometry.configuration().drawable_pixels[0], 2000u);

    const GeometryChange change = geometry.update({{1001, 700}, 2, true}, {1280, 800});
    EXPECT_TRUE(change.output);
    // The page stays 1280 by 800 at the same scale, so only the output side moves: 1001 × 2 is
    // 2002 pixels, and the viewport generation keeps its value.
    EXPECT_FALSE(change.page);
    EXPECT_EQ(geometry.configuration().drawable_pixels[0], 2002u);
    EXPECT_EQ(geometry.configuration().drawable_pixels[1], 1400u);
    EXPECT_EQ(geometry.configuration().output_generation, generation + 1);
    EXPECT_EQ(geometry.configuration().viewport_generation, viewport);

    // The same size again changes nothing.
    EXPECT_FALSE(geometry.update({{1001, 700}, 2, true}, {1280, 800}).output);
    EXPECT_EQ(geometry.configuration().output_generation, generation + 1);
}

TEST(OutputGeometryTest, OnlyAChangedSizeCountsAsAResize)
{
    OutputGeometry geometry;
    // Each call compares with the size given before it and remembers the new one. That is why the
    // rows depend on their order, and why going back to 800 by 600 in the last row counts as a
    // resize.
    const struct {
        ViewSize size;
        bool resized;
    } rows[] = {{{800, 600}, true}, {{800, 600}, false}, {{801, 600}, true}, {{801, 601}, true}, {{800, 600}, true}};
    for (const auto& row : rows)
        EXPECT_EQ(geometry.resized(row.size), row.resized) << row.size.width << " × " << row.size.height;
    // The page viewport is its own size.
    geometry.setPageSize({1280, 800});
    EXPECT_EQ(geometry.pageSize(), (ViewSize {1280, 800}));
    EXPECT_FALSE(geometry.resized({800, 600}));
}

TEST(OutputGeometryTest, scaleAndOcclusionMoveTheGenerations)
{
    OutputGeometry geometry;
    geometry.update({{800, 600}, 1, true}, {800, 600});
    const PlenixConfiguration start = geometry.configuration();

    // Another display's scale: both generations move.
    const GeometryChange moved = geometry.update({{800, 600}, 2, true}, {800, 600});
    EXPECT_TRUE(moved.output);
    EXPECT_TRUE(moved.page);
    EXPECT_EQ(geometry.configuration().viewport_generation, start.viewport_generation + 1);
    EXPECT_EQ(geometry.configuration().page_pixels[0], 1600u);

    // Occluded: nothing to draw into, a new output generation; visible again restores it.
    geometry.update({{800, 600}, 2, false}, {800, 600});
    EXPECT_EQ(geometry.configuration().drawable_pixels[0], 0u);
    EXPECT_FALSE(geometry.wasOutputVisible());
    const std::uint64_t hidden = geometry.configuration().output_generation;
    geometry.update({{800, 600}, 2, true}, {800, 600});
    EXPECT_EQ(geometry.configuration().drawable_pixels[0], 1600u);
    // Size and scale are the same as before hiding, yet becoming visible takes a new generation
    // instead of returning to the earlier one.
    EXPECT_EQ(geometry.configuration().output_generation, hidden + 1);

    // A scale of 0 reads as 1.
    geometry.update({{800, 600}, 0, true}, {800, 600});
    EXPECT_DOUBLE_EQ(geometry.configuration().backing_scale, 1);
}

TEST(PresentationLayerTest, staleAndOlderFramesAreNotPresented)
{
    PresentationLayer layer;
    layer.setRequestedGeneration(3);
    int displays = 0;
    const auto display = [&displays] {
        ++displays;
        return true;
    };

    const std::uint64_t first = layer.submit();
    const std::uint64_t second = layer.submit();
    // Generation 2 is behind the requested 3, so the frame is turned away before the display
    // callback runs. The sequence is not used up: the same frame goes through below with the right
    // generation.
    EXPECT_EQ(layer.present(second, 2, true, display), Presented::staleGeneration);
    EXPECT_EQ(layer.displayedSequence(), 0u);
    EXPECT_EQ(displays, 0);

    EXPECT_EQ(layer.present(second, 3, true, display), Presented::yes);
    EXPECT_EQ(layer.presentedGeneration(), 3u);
    EXPECT_EQ(layer.displayedSequence(), second);
    // The older frame arrives late: dropped.
    EXPECT_EQ(layer.present(first, 3, true, display), Presented::outOfOrder);
    EXPECT_EQ(layer.displayedSequence(), second);

    const std::uint64_t third = layer.submit();
    EXPECT_EQ(layer.present(third, 3, false, display), Presented::noWindow);
    // Without a window, or when the display callback returns false, the displayed sequence stays
    // at the second frame. The third frame could therefore be tried again after the first of
    // these.
    EXPECT_EQ(layer.present(third, 3, true, [] { return false; }), Presented::refused);
    EXPECT_EQ(layer.displayedSequence(), second);
    EXPECT_EQ(displays, 1);
}

} // namespace
} // namespace plenix::view
