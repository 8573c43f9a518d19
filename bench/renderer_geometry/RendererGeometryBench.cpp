// Vertices and instances for 1,000 visible frames with connectors: per frame a drop shadow,
// the body, a focus ring, a loading edge and the page image; one connector from each frame
// to the next. Target: at most 0.5 ms per composition.
#include "renderer/gpu/Geometry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace plenix::renderer;

// frameRect puts 40 frames in a row, so 1000 fills exactly 25 rows. A 26th row would start at 10 +
// 25 * 42.5 = 1072.5 and run past the 1,080 point view.
constexpr int frames = 1000;

// Fields not set here stay zero through the empty braces. 3840 × 2160 pixels at scale 2 is the
// 1,920 × 1,080 point view that frameRect lays out, so both must change together.
PlenixConfiguration output()
{
    PlenixConfiguration configuration {};
    configuration.drawable_pixels[0] = 3840;
    configuration.drawable_pixels[1] = 2160;
    configuration.backing_scale = 2;
    configuration.connector_width = 2;
    configuration.connector_arrow = 8;
    configuration.connector_color = {0.4f, 0.4f, 0.45f, 1};
    configuration.selection_color = {0.1f, 0.5f, 1, 1};
    configuration.web_frame_colors.focus = {0.2f, 0.6f, 1, 1};
    configuration.web_frame_colors.loading_fill = {0.2f, 0.6f, 1, 1};
    configuration.web_frame_colors.loading_edge = {1, 1, 1, 1};
    return configuration;
}

// A 40 × 25 grid of 40 × 28 point frames over the 1,920 × 1,080 point view.
plenix::scene::Rect frameRect(int i)
{
    // Column from the remainder, row from the integer division: i = 41 is column 1, row 1, at
    // (59.5, 52.5).
    return {12.0 + (i % 40) * 47.5, 10.0 + (i / 40) * 42.5, 40, 28};
}

// Joins the middle of each frame's right edge to the middle of the next frame's left edge, which
// makes 999 curves for 1000 frames.
std::vector<plenix::scene::VisibleConnector> connectors()
{
    std::vector<plenix::scene::VisibleConnector> made;
    for (int i = 0; i + 1 < frames; ++i) {
        const auto a = frameRect(i);
        const auto b = frameRect(i + 1);
        const double x0 = a.x + a.width;
        const double y0 = a.y + a.height / 2;
        const double x3 = b.x;
        const double y3 = b.y + b.height / 2;
        // The inner points lie 20 points outside the frames. From frame 0 to 1 the gap is only
        // 7.5, so x runs 52, 72, 39.5, 59.5 and the curve bends back on itself. At the end of a
        // row it runs back across the whole view.
        made.push_back(
            {static_cast<std::uint64_t>(i + 2), {x0, y0}, {x0 + 20, y0}, {x3 - 20, y3}, {x3, y3}, i % 7 == 0});
    }
    return made;
}

void BM_CompositionGeometry(benchmark::State& state)
{
    const PlenixConfiguration configuration = output();
    const auto curves = connectors();
    struct Marker : plenix::gpu::BindGroup {
    } placeholder, pageImage;
    std::array<std::optional<SurfaceLease>, ownerCount> latest {};
    std::array<std::optional<OwnerBinding>, ownerCount> bindings {};
    // Index 2 matches the owner passed to append_page below. 80 × 56 is the 40 × 28 point frame at
    // scale 2.
    latest[2] = SurfaceLease {5, 1, 1, 80, 56};
    bindings[2] = OwnerBinding {&pageImage, 2};

    FrameFades fades;
    // The vectors live outside the loop because clear keeps their capacity, so later passes
    // measure filling them and not their growth.
    std::vector<QuadVertex> vertices;
    std::vector<QuadVertex> connectorVertices;
    std::vector<ShapeInstance> shapes;
    std::vector<DrawItem> items;
    double now = 0;
    for (auto _ : state) {
        vertices.clear();
        connectorVertices.clear();
        // Each pass starts from this one entry, so the instances counter includes it.
        shapes.assign(1, strokeShape);
        items.clear();
        fades.begin(1);
        append_connectors(connectorVertices, curves, configuration, std::nullopt, {&fades, now});
        Composition composition {vertices, shapes, items, configuration, &placeholder, {0, 0, 3840, 2160}};
        for (int i = 0; i < frames; ++i) {
            const auto rect = frameRect(i);
            composition.rounded(rect, {0, 0, 0, 0.2f}, std::nullopt, 8, 0, 6);
            composition.rounded(rect, {1, 1, 1, 1}, std::nullopt, 8, 0, 0);
            append_page(vertices, items, {rect.x + 4, rect.y + 4, rect.width - 8, rect.height - 8}, latest, bindings, 2,
                1, 1, configuration);
            // 100 frames get the ring and 250 the loading edge below; the 50 whose index divides
            // by 20 get both.
            if (i % 10 == 0)
                composition.rounded(rect, {0.2f, 0.6f, 1, 1}, std::nullopt, 8, 1.5, 0);
            if (i % 4 == 0)
                append_loading_edge(vertices, items, {rect.x, rect.y, rect.width, 2}, configuration, &placeholder,
                    composition.clip, 0.6, 1);
        }
        composition.growShapes();
        fades.finish();
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(connectorVertices.data());
        // Moves the time given to the fades, so successive passes don't all see the same moment.
        now += 1.0 / 120;
    }
    // The counters hold the sizes left by the last pass, not sums over all passes.
    state.counters["vertices"] = static_cast<double>(vertices.size());
    state.counters["connector_vertices"] = static_cast<double>(connectorVertices.size());
    state.counters["instances"] = static_cast<double>(shapes.size());
}
BENCHMARK(BM_CompositionGeometry)->Unit(benchmark::kMicrosecond);

// The same curves on their own, without the fades and time that the full composition passes in.
void BM_Connectors(benchmark::State& state)
{
    const PlenixConfiguration configuration = output();
    const auto curves = connectors();
    std::vector<QuadVertex> vertices;
    for (auto _ : state) {
        vertices.clear();
        append_connectors(vertices, curves, configuration, std::nullopt, {});
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_Connectors)->Unit(benchmark::kMicrosecond);

} // namespace
