// Mounted-header reports over the window model with fake collaborators: an unchanged report
// (the common case while the board stands still), a report whose frames all moved, and a
// report that swaps half of a large mounted set (caption release).

#include "app/window/WindowFakes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::window;
using namespace plenix::window::testing;

std::vector<plenix::native::BrowserFrameAnchor> anchors(std::uint64_t first, std::uint64_t count, double offset)
{
    std::vector<plenix::native::BrowserFrameAnchor> made;
    made.reserve(count);
    for (std::uint64_t frame = first; frame < first + count; ++frame) {
        plenix::native::BrowserFrameAnchor anchor;
        anchor.plenixID = 3;
        anchor.frameID = frame;
        anchor.bounds = QRectF(offset + double(frame) * 10, 40, 400, 300);
        anchor.headerBounds = QRectF(offset + double(frame) * 10, 4, 400, 36);
        anchor.contentRegions = {QRectF(0, 0, 400, 300)};
        anchor.inset = 36;
        anchor.exposed = true;
        made.push_back(std::move(anchor));
    }
    return made;
}

struct BenchWindow : TestWindow {
    explicit BenchWindow(std::uint64_t frames)
    {
        for (std::uint64_t frame = 1; frame <= 2 * frames; ++frame)
            bridge->addFrame({3, frame});
    }
};

void BM_UnchangedHeaders(benchmark::State& state)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    BenchWindow window(count);
    const auto report = anchors(1, count, 0);
    window.bridge->anchorsChanged(report);
    for (auto _ : state) {
        window.bridge->anchorsChanged(report);
        window.parts.log.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnchangedHeaders)->Arg(16)->Arg(64)->Arg(256);

void BM_MovedHeaders(benchmark::State& state)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    BenchWindow window(count);
    const auto left = anchors(1, count, 0);
    const auto right = anchors(1, count, 1);
    bool flip = false;
    for (auto _ : state) {
        window.bridge->anchorsChanged(flip ? left : right);
        flip = !flip;
        window.parts.log.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MovedHeaders)->Arg(16)->Arg(64)->Arg(256);

void BM_SwappedHeadersWithCaptionRelease(benchmark::State& state)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    BenchWindow window(count);
    const auto first = anchors(1, count, 0);
    const auto second = anchors(count / 2 + 1, count, 0);
    bool flip = false;
    for (auto _ : state) {
        window.bridge->anchorsChanged(flip ? first : second);
        flip = !flip;
        window.parts.log.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SwappedHeadersWithCaptionRelease)->Arg(64)->Arg(256);

} // namespace
