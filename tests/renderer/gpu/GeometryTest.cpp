// The appenders of one composition: quads, rounded rectangles, strokes, connector budgets,
// loading edges and page images.
#include "PageFixture.h"

#include "renderer/gpu/Geometry.h"

#include <vector>

namespace {

using namespace plenix::renderer;
namespace gpu = plenix::gpu;
using plenix::scene::CurvePoint;
using plenix::scene::VisibleConnector;

// The expectations below rest on this view being 1000 × 800 points at scale 2, so 2000 × 1600
// pixels. The grey connector colour gives the fade test a known starting value of 0.5.
PlenixConfiguration output()
{
    PlenixConfiguration configuration = plenix::renderer::testing::view();
    configuration.connector_color = {0.5f, 0.5f, 0.5f, 1};
    return configuration;
}

TEST(GeometryTest, QuadsMapViewPointsIntoClipSpace)
{
    std::vector<QuadVertex> vertices;
    append_quad(vertices, {0, 0, 500, 400}, {1, 0, 0, 1}, output());
    ASSERT_EQ(vertices.size(), 6u);
    // Each row is clip x, clip y, u, v. The right edge at 500 points is pixel 1000 of 2000, so x =
    // 2 · 1000 / 2000 − 1 = 0; y is flipped, so the bottom edge at 400 points gives 1 − 2 · 800 /
    // 1600 = 0. The two triangles share the top right and bottom left corners.
    const std::array<std::array<float, 4>, 6> expected {
        {{-1, 1, 0, 0}, {0, 1, 1, 0}, {-1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(vertices[i].xy[0], expected[i][0]) << i;
        EXPECT_EQ(vertices[i].xy[1], expected[i][1]) << i;
        EXPECT_EQ(vertices[i].uv[0], expected[i][2]) << i;
        EXPECT_EQ(vertices[i].uv[1], expected[i][3]) << i;
        EXPECT_EQ(vertices[i].color[0], 1.0f);
    }
}

TEST(GeometryTest, EachItemHasTheShapeAfterIt)
{
    const PlenixConfiguration configuration = output();
    std::vector<QuadVertex> vertices;
    // The list begins with the stroke record, so the shape of item i is found at index i + 1.
    std::vector<ShapeInstance> shapes {strokeShape};
    std::vector<DrawItem> items;
    Composition composition {vertices, shapes, items, configuration, nullptr, {0, 0, 2000, 1600}};

    composition.rounded({10, 10, 0, 50}, {1, 1, 1, 1}, std::nullopt, 4, 0, 0);
    EXPECT_TRUE(vertices.empty() && items.empty()) << "zero width adds nothing";
    EXPECT_EQ(shapes.size(), 1u);

    // A plain item, then a masked one: the plain one keeps the all-zero record.
    append_quad(vertices, {0, 0, 10, 10}, {1, 1, 1, 1}, configuration);
    items.push_back(DrawItem {nullptr, composition.clip});
    composition.rounded({100, 50, 200, 100}, {1, 1, 1, 1}, std::nullopt, 8, 1, 2);
    ASSERT_EQ(items.size(), 2u);
    // Three records for two items: the plain item was pushed without a shape, so the rounded call
    // has to fill that gap before adding its own. Without the filler the mask would land at index
    // 1 and be applied to item 0.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[1].shape[3], 0) << "item 0 is plain";
    // Points 100 to 300 across are pixels 200 to 600, so centre 400 and half width 200; points 50
    // to 150 down are pixels 100 to 300, so centre 200 and half height 100. The lengths 8, 1 and 2
    // double in the same way to 16, 2 and 4.
    EXPECT_EQ(shapes[2].bounds, (std::array<float, 4> {400, 200, 200, 100})) << "centre and half size in pixels";
    EXPECT_EQ(shapes[2].shape, (std::array<float, 4> {16, 2, 4, 1}));
    EXPECT_EQ(vertices.size(), 12u);
    EXPECT_FLOAT_EQ(vertices[6].xy[0], 2 * 98 * 2 / 2000.0 - 1) << "grown by the soft edge";
}

TEST(GeometryTest, StrokesAreClippedToTheViewAndItsMargin)
{
    const PlenixConfiguration configuration = output();
    // Margin: width 2 + arrow 8 + 2 = 12 points around the 1000 × 800 view.
    struct Row {
        const char* name;
        double x0, y0, x1, y1;
        std::size_t vertices;
        // The x of the stroke's end after clipping, in points. Rows that yield no vertices leave
        // before it is read. The crossing row ends at 1000 + 12 = 1012, and y = −50 lies beyond
        // the margin at −12.
        double clippedX1;
    } rows[] = {
        {"inside", 100, 100, 200, 100, 6, 200},
        {"wholly outside", 1100, 100, 1200, 100, 0, 0},
        {"crosses the margin", 900, 100, 1100, 100, 6, 1012},
        {"outside on the still axis", 100, -50, 200, -50, 0, 0},
        {"a point", 100, 100, 100, 100, 0, 0},
    };
    for (const Row& row : rows) {
        std::vector<QuadVertex> vertices;
        append_stroke(vertices, {}, configuration, {1, 1, 1, 1}, row.x0, row.y0, row.x1, row.y1);
        ASSERT_EQ(vertices.size(), row.vertices) << row.name;
        if (row.vertices == 0)
            continue;
        EXPECT_FLOAT_EQ(vertices[1].xy[0], 2 * row.clippedX1 * 2 / 2000.0 - 1) << row.name;
        // Half width (2 · 2 + 1) / 2 = 2.5 pixels, 1.25 points, on each side.
        EXPECT_FLOAT_EQ(vertices[0].xy[1], 1 - 2 * (100 + 1.25) * 2 / 1600.0) << row.name;
        // The first component changes sign from one side of the stroke to the other, while the
        // second stays at the half width, so the distance from the centre line can be interpolated
        // across the quad.
        EXPECT_EQ(vertices[0].uv, (std::array<float, 2> {2.5f, 2.5f}));
        EXPECT_EQ(vertices[2].uv, (std::array<float, 2> {-2.5f, 2.5f}));
    }
}

TEST(GeometryTest, ConnectorBudgetsShareTheSegmentBuffer)
{
    struct Row {
        // The rows follow 32768 segments shared evenly and capped at 98: 32768 / 1000 gives 32,
        // 32768 / 10922 gives 3 and 32768 / 10923 gives 2. Above 32768 connectors each still gets
        // one, and zero connectors give zeros instead of a division by zero. Where three segments
        // or fewer remain, the arrowhead's two go to the curve.
        std::uint64_t connectors, segments, curve, arrow;
    } rows[] = {{1, 98, 96, 2}, {4, 98, 96, 2}, {1000, 32, 30, 2}, {10922, 3, 3, 0}, {10923, 2, 2, 0}, {32768, 1, 1, 0},
        {40000, 1, 1, 0}, {0, 0, 0, 0}};
    for (const Row& row : rows) {
        const ConnectorBudget budget = connector_budget(row.connectors);
        EXPECT_EQ(budget.segments, row.segments) << row.connectors;
        EXPECT_EQ(budget.curve, row.curve) << row.connectors;
        EXPECT_EQ(budget.arrow, row.arrow) << row.connectors;
    }
}

VisibleConnector bent(std::uint64_t child, double dx = 0)
{
    // The inner two points pull the curve 800 points sideways in opposite directions, an S bend
    // strong enough to use up the whole curve budget.
    return VisibleConnector {child, {100 + dx, 100}, {900 + dx, 100}, {100 + dx, 700}, {900 + dx, 700}, false};
}

TEST(GeometryTest, ConnectorsUseTheirBudget)
{
    const PlenixConfiguration configuration = output();
    std::vector<QuadVertex> vertices;
    std::vector<VisibleConnector> four(4, bent(2));
    append_connectors(vertices, four, configuration, std::nullopt, {});
    EXPECT_EQ(vertices.size(), 4u * (96 + 2) * 6) << "a strongly bent curve takes all 96, the arrowhead 2";

    vertices.clear();
    std::vector<VisibleConnector> many(40000, bent(2));
    append_connectors(vertices, many, configuration, std::nullopt, {});
    EXPECT_EQ(vertices.size(), 40000u * 6) << "one segment each, no arrowhead";

    vertices.clear();
    const VisibleConnector straight {3, {100, 100}, {100, 200}, {100, 300}, {100, 400}, false};
    // The chord runs from (100, 100) to (115, 105), about 15.8 points, while three arrow sizes of
    // 8 make 24.
    const VisibleConnector shortChord {4, {100, 100}, {105, 110}, {110, 100}, {115, 105}, false};
    append_connectors(vertices, std::vector {straight}, configuration, std::nullopt, {});
    EXPECT_EQ(vertices.size(), (1u + 2) * 6) << "a vertical connector is one sample plus its arrowhead";
    vertices.clear();
    append_connectors(vertices, std::vector {shortChord}, configuration, std::nullopt, {});
    EXPECT_GT(vertices.size(), 0u);
    EXPECT_EQ(vertices.size() % 6, 0u);
    const std::size_t curveOnly = vertices.size();
    EXPECT_LE(curveOnly / 6, 96u) << "a chord under three arrow sizes has no arrowhead";

    PlenixConfiguration noWidth = configuration;
    noWidth.connector_width = 0;
    vertices.clear();
    append_connectors(vertices, four, noWidth, std::nullopt, {});
    EXPECT_TRUE(vertices.empty());
}

TEST(GeometryTest, TheTravellingFramesConnectorRetracts)
{
    const PlenixConfiguration configuration = output();
    ConnectorProjection travel;
    // The travelling frame is the child of bent(2) and not of bent(3), so the two connectors below
    // are told apart by their child id.
    travel.projection.frame = 2;
    travel.projection.origin = {0, 0, 100, 100};
    travel.projection.width = 100;
    struct Row {
        double progress;
        bool drawn;
        bool arrowhead;
    } rows[] = {{0, true, true}, {0.1, true, false}, {0.3, true, false}, {0.42, false, false}, {0.9, false, false}};
    for (const Row& row : rows) {
        travel.projection.progress = row.progress;
        std::vector<QuadVertex> vertices;
        append_connectors(vertices, std::vector {bent(2)}, configuration, travel, {});
        EXPECT_EQ(!vertices.empty(), row.drawn) << row.progress;
        // The arrowhead is recognised by the full count of 98 segments, so this also demands that
        // a connector already retracting has some other count.
        EXPECT_EQ(vertices.size() == (96u + 2) * 6, row.arrowhead) << row.progress;
        vertices.clear();
        append_connectors(vertices, std::vector {bent(3)}, configuration, travel, {});
        EXPECT_EQ(vertices.size(), (96u + 2) * 6) << "other connectors are whole";
    }
}

TEST(GeometryTest, ConnectorColoursFadeTowardsFocusAndArrival)
{
    PlenixConfiguration configuration = output();
    configuration.web_frame_colors.focus = {1, 0, 0, 1};
    // Blue here and red in the focus colour, so a highlight taken from the wrong one of the two
    // would show in the last check.
    configuration.selection_color = {0, 0, 1, 1};
    FrameFades fades;
    fades.begin(1);
    VisibleConnector selected = bent(2);
    selected.selected = true;
    std::vector<QuadVertex> vertices;
    append_connectors(vertices, std::vector {selected}, configuration, std::nullopt, {&fades, 0});
    // At time 0 the red channel is still the 0.5 of the plain connector colour; at time 1 it has
    // reached the 1 of the focus colour.
    EXPECT_EQ(vertices[0].color[0], 0.5f) << "the highlight fades in";
    vertices.clear();
    append_connectors(vertices, std::vector {selected}, configuration, std::nullopt, {&fades, 1});
    EXPECT_EQ(vertices[0].color, (Color {1, 0, 0, 1}));
}

TEST(GeometryTest, TheLoadingEdgeEndsInAOnePixelTip)
{
    PlenixConfiguration configuration = output();
    configuration.web_frame_colors.loading_fill = {0, 0, 1, 1};
    configuration.web_frame_colors.loading_edge = {1, 1, 1, 1};
    struct Row {
        double progress;
        double alpha;
        // A full bar is one quad without a tip, a half bar is a fill and a tip, and a bar of no
        // length or no opacity adds nothing. The fill at progress 0.5 ends at 400 · 0.5 − 0.5 =
        // 199.5 points.
        std::size_t quads;
    } rows[] = {{1, 1, 1}, {0.5, 1, 2}, {0, 1, 0}, {0.5, 0, 0}};
    for (const Row& row : rows) {
        std::vector<QuadVertex> vertices;
        std::vector<DrawItem> items;
        append_loading_edge(vertices, items, {0, 0, 400, 4}, configuration, nullptr, {0, 0, 2000, 1600}, row.progress,
            row.alpha);
        ASSERT_EQ(items.size(), row.quads) << row.progress;
        ASSERT_EQ(vertices.size(), row.quads * 6);
        if (row.quads != 2)
            continue;
        // The tip is half a point (one pixel) wide and fades to the edge colour on its right.
        EXPECT_FLOAT_EQ(vertices[1].xy[0], 2 * 199.5 * 2 / 2000.0 - 1);
        // Vertex 6 opens the second quad at its left side; 7 and 11 are the top and bottom corners
        // on its right.
        EXPECT_EQ(vertices[6].color, (Color {0, 0, 1, 1}));
        EXPECT_EQ(vertices[7].color, (Color {1, 1, 1, 1}));
        EXPECT_EQ(vertices[11].color, (Color {1, 1, 1, 1}));
    }
}

TEST(GeometryTest, PagesDrawTheirOwnersLatestPaint)
{
    const PlenixConfiguration configuration = output();
    struct Marker : gpu::BindGroup {
    } marker;
    // The address is all that matters here: the item must carry the same pointer that was stored
    // for the owner.
    const gpu::BindGroup* binding = &marker;
    std::array<std::optional<SurfaceLease>, ownerCount> latest {};
    std::array<std::optional<OwnerBinding>, ownerCount> bindings {};
    // Owner 3 is the one entry with both a paint and a binding, so a page that resolves to another
    // owner finds nothing to draw.
    latest[3] = SurfaceLease {8, 1, 1, 800, 600};
    bindings[3] = OwnerBinding {binding, 2};
    const PagePlacement placement {900, 100, 400, 300, 0, 0};

    std::vector<QuadVertex> vertices;
    std::vector<DrawItem> items;
    append_page(vertices, items, placement, latest, bindings, 2, 1, 1, configuration);
    EXPECT_TRUE(items.empty()) << "slot 1 has no paint";
    append_page(vertices, items, placement, latest, bindings, 2, 2, 1, configuration);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].binding, binding);
    // The placement starts at pixel 1800 and would run 800 pixels on, but the output ends at 2000,
    // which leaves 200. The clip alone is cut; the vertices keep the full width, so the picture is
    // not squeezed.
    EXPECT_EQ(items[0].clip, (gpu::PixelRect {1800, 200, 200, 600})) << "clamped to the output";
    EXPECT_FLOAT_EQ(vertices[5].xy[0], 2 * (900 + 400) * 2 / 2000.0 - 1) << "800 pixels at scale 2";
}

} // namespace
