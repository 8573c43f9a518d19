// Mounted-header reports over the window model with fake collaborators: an unchanged report
// (the common case while the board stands still), a report whose frames all moved, and a
// report that swaps half of a large mounted set (caption release).

#include "app/window/WindowFakes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::window;
using namespace plenix::window::testing;

// Makes anchors for the ids `first` to `first + count - 1`, with `offset` moving all of them
// sideways. Frame 3 at offset 1 starts at x = 31.
std::vector<plenix::native::BrowserFrameAnchor> anchors(std::uint64_t first, std::uint64_t count, double offset)
{
    std::vector<plenix::native::BrowserFrameAnchor> made;
    made.reserve(count);
    for (std::uint64_t frame = first; frame < first + count; ++frame) {
        plenix::native::BrowserFrameAnchor anchor;
        anchor.plenixID = 3;
        anchor.frameID = frame;
        anchor.bounds = QRectF(offset + double(frame) * 10, 40, 400, 300);
        // The header runs from y = 4 to 40 and so ends where the bounds begin.
        anchor.headerBounds = QRectF(offset + double(frame) * 10, 4, 400, 36);
        anchor.contentRegions = {QRectF(0, 0, 400, 300)};
        anchor.inset = 36;
        anchor.exposed = true;
        made.push_back(std::move(anchor));
    }
    return made;
}

// Registers twice as many frames as a report mounts, so that a report can name frames outside the
// first set. For 64 the ids go up to 128, and the swapped report reaches 96.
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
    // The first report, which mounts everything, is sent before timing starts. Each report in the
    // loop then equals the one before.
    window.bridge->anchorsChanged(report);
    for (auto _ : state) {
        window.bridge->anchorsChanged(report);
        // The fakes' log would otherwise grow with the iteration count. Clearing it is timed too.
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
    // The same ids as `left`, one unit to the right, so the mounted set stays the same and only
    // the geometry changes.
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
    // Starts halfway through the first set: for 64, the ids 33 to 96 replace 1 to 64. Each swap
    // drops 32 frames, adds 32 and keeps 32.
    const auto second = anchors(count / 2 + 1, count, 0);
    bool flip = false;
    for (auto _ : state) {
        window.bridge->anchorsChanged(flip ? first : second);
        flip = !flip;
        window.parts.log.clear();
    }
    // Counts every anchor in the report, including the half that stays mounted.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SwappedHeadersWithCaptionRelease)->Arg(64)->Arg(256);

// One document's page events as a frame's presentation hears them: navigation, progress
// reports, loaded, the first pixels; each iteration is the next document of the same page.
void BM_PresentationPageEvents(benchmark::State& state)
{
    using Kind = plenix::native::BrowserEventKind;
    plenix::native::BrowserFrameInfo info;
    info.webpage = true;
    info.width = 1280;
    info.height = 800;
    FramePresentation frame({3, 1}, info);
    // Every event carries the same plenix, frame and page ids as the presentation, and only the
    // kind, generation and value vary.
    auto make = [](Kind kind, std::uint64_t generation, std::string value = {}) {
        plenix::native::BrowserEvent event;
        event.setKind(kind);
        event.plenixID = 3;
        event.frameID = 1;
        event.pageID = 9;
        event.generation = generation;
        event.value = std::move(value);
        event.success = true;
        return event;
    };
    // Sent once, with generation 0, because the page outlives the documents that the loop gives
    // it.
    frame.receive(make(Kind::created, 0));
    std::uint64_t generation = 0;
    for (auto _ : state) {
        // Raised before the first event, so all events of one document share a generation higher
        // than the last document's.
        ++generation;
        frame.receive(make(Kind::navigationStarted, generation, "https://page.test/article"));
        // Eight reports, from 0.125 to 1.
        for (int step = 1; step <= 8; ++step) {
            auto progress = make(Kind::progress, generation);
            progress.progress = step / 8.0;
            frame.receive(progress);
        }
        frame.receive(make(Kind::addressChanged, generation, "https://page.test/article"));
        frame.receive(make(Kind::loaded, generation));
        frame.receive(make(Kind::preview, generation, "pixels"));
    }
    // Twelve events for each document: the start, eight progress reports, the address, loaded and
    // the preview.
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_PresentationPageEvents);

} // namespace
