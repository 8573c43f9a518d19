// Costs of the plenix view's main-thread work per frame: one scene publication of a plenix
// of n frames (status, headers, accessibility of the selection), the header skin's pixel
// conversion, and the render loop's coalesced wake.

#include "native/view/HeaderPictures.h"
#include "native/view/PlenixHostView.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace plenix;

// Takes the renderer's place so that publication is timed without GPU work. Draws report success
// with nothing left to service, and the remaining overrides discard their input or return empty
// values, except for `submitScene`.
class SilentRenderer final : public view::ViewRenderer {
public:
    bool draw() override { return true; }
    bool needsService() override { return false; }
    PlenixStatistics statistics() override { return {}; }
    void configure(const PlenixConfiguration&) override { }
    void outputCapacityChanged(std::uint8_t) override { }
    void paint() override { }
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration&) override
    {
        // Reads the status from the submitted scene, so the host gets real values that follow the
        // scene's changes instead of a blank result.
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
};

// The first argument is the number of frames; a nonzero second one selects them all, which adds
// the cost of a selection to each publication.
void BM_PublishScene(benchmark::State& state)
{
    // This clock is never advanced, so no timer becomes due through passing time during the run.
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    platform::ManualExecutor queue;
    view::HostViewServices services;
    services.settings = view::ViewSettings::shipped();
    services.timers = &timers;
    services.renderQueue = &queue;
    // Render and main-thread work share one manual queue, so a single `runUntilIdle` drains both
    // on this thread, inside the timed iteration.
    services.mainQueue = &queue;
    services.renderer = std::make_unique<SilentRenderer>();
    view::PlenixHostView host(QRectF(0, 0, 1280, 800), false, std::move(services));
    host.setCallbacks({.anchorsChanged = [](std::span<const PlenixFrameHeader>) {}});
    host.start();
    PlenixScene* scene = host.scenes().scene();
    const auto frames = std::uint64_t(state.range(0));
    // Ids start at 2, so an argument of 1 restores nothing and 100 restores 99 frames; the
    // reported count relies on the scene already holding one.
    for (std::uint64_t frame = 2; frame <= frames; ++frame) {
        // Lays the frames out 40 to a row, 30 units apart. The integer division picks the row:
        // frame 85 is in column 5 of row 2, at (150, 60). A thousand frames reach (1170, 750) at
        // most, within the host's 1280 by 800.
        const PlenixRestoredFrame record {frame, frame, double(frame % 40) * 30, double(frame / 40) * 30, 20, 10};
        plenix_scene_restore(scene, &record, PlenixFrameKindWebpage, 4);
    }
    if (state.range(1) != 0)
        plenix_scene_select_all(scene);
    double step = 1;
    for (auto _ : state) {
        // A camera step back and forth, as during a pan: every publication sees a new
        // revision and the same frames stay in view.
        plenix_scene_event(scene, PlenixSceneEventPan, 0, step, 0, 0);
        step = -step;
        host.publishScene();
        queue.runUntilIdle();
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_PublishScene)
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_HeaderSkinPixels(benchmark::State& state)
{
    // Uses the largest skin size the view declares, with a translucent fill, so there are no
    // opaque pixels to take a shortcut on.
    QImage skin(view::maximumSkinWidth, view::maximumSkinHeight, QImage::Format_ARGB32);
    skin.fill(QColor(40, 80, 120, 200));
    for (auto _ : state)
        benchmark::DoNotOptimize(view::headerPixels(skin, skin.width(), skin.height()));
}
BENCHMARK(BM_HeaderSkinPixels)->Unit(benchmark::kMicrosecond);

void BM_CoalescedWake(benchmark::State& state)
{
    // A driver whose draws succeed at once and need no service, leaving the loop's own bookkeeping
    // as the cost. It is declared before the loop that refers to it, so it outlives it.
    class Idle final : public view::RenderDriver {
    public:
        bool draw() override { return true; }
        bool needsService() override { return false; }
        PlenixStatistics statistics() override { return {}; }
    } driver;
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    platform::ManualExecutor queue;
    view::RenderLoop loop(driver, timers, queue, {});
    for (auto _ : state) {
        // All hundred requests arrive before the queue runs, which gives the loop the chance to
        // merge them. The `draws` counter, set against the iterations, shows how far it did.
        for (int i = 0; i < 100; ++i)
            loop.requestRender();
        queue.runUntilIdle();
        // Time does not move here; at most a timer due at the present instant can fire.
        clock.advance(std::chrono::nanoseconds {0});
    }
    state.counters["draws"] = double(loop.draws());
}
BENCHMARK(BM_CoalescedWake);

} // namespace

int main(int argc, char** argv)
{
    // An already set platform wins because of the 0, and the choice must be made before the
    // application object is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Qt has already taken the options it knows out of `argc` and `argv`; the benchmark library
    // now takes its own from the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
