// How much of a caption fits, where the header controls go and what they show, the shimmer
// over a caption, and the scene marker's bits: the composition's lists read back as view
// rectangles, without a GPU.
#include "renderer/gpu/Board.h"
#include "renderer/gpu/Captions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace plenix::renderer;

// At a backing scale of 1, points and pixels are the same, so expected positions can be written
// directly in view coordinates.
constexpr std::uint32_t targetWidth = 2000;
constexpr std::uint32_t targetHeight = 400;

PlenixConfiguration target()
{
    PlenixConfiguration configuration {};
    configuration.drawable_pixels[0] = targetWidth;
    configuration.drawable_pixels[1] = targetHeight;
    configuration.backing_scale = 1;
    return configuration;
}

// One drawn rectangle reduced to what the tests compare: its left edge and width in view pixels,
// its leftmost texture coordinate as a fraction of the picture, and its alpha.
struct Quad {
    double x = 0;
    double width = 0;
    double u0 = 0;
    float alpha = 0;
};

// The view rectangles and texture columns of every quad appended.
std::vector<Quad> quads(const std::vector<QuadVertex>& vertices)
{
    std::vector<Quad> result;
    // Six vertices make one quad. Writing the bound as i + 5 avoids unsigned underflow on an empty
    // list and ignores an incomplete tail.
    for (std::size_t i = 0; i + 5 < vertices.size(); i += 6) {
        double left = 1e9;
        double right = -1e9;
        double u0 = 1e9;
        for (std::size_t k = i; k < i + 6; ++k) {
            // Undoes the clip-space mapping: −1 becomes 0 and 1 becomes 2000, so −0.9 is view
            // column 100.
            const double x = (vertices[k].xy[0] + 1) * targetWidth / 2;
            left = std::min(left, x);
            right = std::max(right, x);
            u0 = std::min<double>(u0, vertices[k].uv[0]);
        }
        // Alpha is read from the first of the six vertices.
        result.push_back({left, right - left, u0, vertices[i].color[3]});
    }
    return result;
}

// A caption 400 points wide at scale 1: title 120 wide with cuts every 20, domain 80 with cuts
// every 10, suffix 60 with cuts every 15, rows of 20 points.
CaptionTexture caption()
{
    auto image = std::make_shared<CaptionImage>();
    image->width = 400;
    image->height = 60;
    image->scale = 1;
    image->pixels.resize(400 * 60 * 4);
    // Five title cuts, seven domain cuts, then three for the suffix. A row's full width is not
    // among its cuts, so the title ends at 100 and not at 120.
    image->cuts = {20, 40, 60, 80, 100, 10, 20, 30, 40, 50, 60, 70, 15, 30, 45};
    // In order: the widths of title, domain and suffix, the domain's x in the view, then the title
    // and domain cut counts that split the list above.
    image->metrics = CaptionMetrics {120, 80, 60, 30, 5, 7};
    return CaptionTexture {image, nullptr, 0};
}

// Owns the lists that a draw appends to, so they can still be inspected after the call.
struct Drawn {
    std::vector<QuadVertex> vertices;
    std::vector<DrawItem> items;
    ItemRange range;
    std::vector<Quad> shown;
};

// Draws the caption at (100, 10). The parameters stand in a different order from draw_caption's,
// with the often-varied reveal and alpha before controls and reserve, so take care when copying
// arguments between the two.
Drawn drawCaption(double available, double reveal, double alpha = 1, double controls = 0, double reserve = 0)
{
    Drawn drawn;
    const PlenixConfiguration configuration = target();
    CaptionLists lists {drawn.vertices, drawn.items, configuration};
    drawn.range = draw_caption(caption(), 100, 10, lists, available, controls, reveal, alpha, reserve);
    drawn.shown = quads(drawn.vertices);
    return drawn;
}

TEST(CaptionTest, TheTitleIsCutWhereTheHostAllows)
{
    struct Row {
        const char* name;
        double available;
        std::vector<double> widths; // favicon first, then the title's pieces
    };
    // The title starts 25 points in. With 125 available its room is 100; less 16 for the ellipsis
    // that leaves 84, so the cut at 80 is taken. With 55 available 14 is left, below the first cut
    // at 20. With 40 available the room is 15, too little even for the ellipsis.
    const Row rows[] = {
        {"below 16 nothing, not even the favicon", 15.9, {}},
        {"room for the favicon only: the title's room is below 16", 40, {16}},
        {"the whole title without ellipsis", 145, {16, 120}},
        {"cut at the last position within room − 16", 125, {16, 80, 16}},
        {"no position fits: the ellipsis alone", 55, {16, 16}},
    };
    for (const Row& row : rows) {
        const Drawn drawn = drawCaption(row.available, 0);
        ASSERT_EQ(drawn.shown.size(), row.widths.size()) << row.name;
        for (std::size_t i = 0; i < row.widths.size(); ++i)
            EXPECT_NEAR(drawn.shown[i].width, row.widths[i], 1e-3) << row.name << " piece " << i;
        if (!row.widths.empty()) {
            EXPECT_EQ(drawn.range.begin, 1u) << "the range starts after the favicon";
            EXPECT_NEAR(drawn.shown[0].x, 100, 1e-3);
        }
    }
    // The ellipsis comes from right after the title's full width in the picture.
    const Drawn cut = drawCaption(125, 0);
    // In the view the ellipsis follows the cut title at 205, while its texture column is 145 of
    // 400, past the uncut title. Position and source must therefore be computed from different
    // widths.
    EXPECT_NEAR(cut.shown[2].x, 100 + 25 + 80, 1e-3);
    EXPECT_NEAR(cut.shown[2].u0, (25.0 + 120) / 400, 1e-6);
}

TEST(CaptionTest, RevealCrossfadesTheTitleWithTheAddress)
{
    const Drawn hidden = drawCaption(400, 0);
    EXPECT_EQ(hidden.shown.size(), 2u) << "favicon and title; no domain or suffix";

    const Drawn revealed = drawCaption(400, 1);
    ASSERT_EQ(revealed.shown.size(), 3u) << "favicon, domain, suffix; the title's alpha is 0";
    EXPECT_NEAR(revealed.shown[1].x, 100 + 30, 1e-3) << "the domain at domain_x";
    EXPECT_NEAR(revealed.shown[1].width, 80, 1e-3);
    EXPECT_NEAR(revealed.shown[1].u0, 25.0 / 400, 1e-6);
    EXPECT_NEAR(revealed.shown[2].x, 100 + 30 + 80, 1e-3) << "the suffix right after the domain";
    EXPECT_NEAR(revealed.shown[2].u0, 0, 1e-6);

    const Drawn half = drawCaption(400, 0.5, 0.8);
    ASSERT_EQ(half.shown.size(), 4u);
    EXPECT_NEAR(half.shown[1].alpha, 0.4, 1e-6) << "title alpha (1 − reveal) · alpha";
    // The domain follows reveal alone: it stays at 0.5 and is not multiplied by the 0.8 that dims
    // the title.
    EXPECT_NEAR(half.shown[2].alpha, 0.5, 1e-6);

    // Little room: a2 = 120 − 30 − 5 = 85; the domain keeps min(80, 46.75) and the suffix gets
    // the rest up to its width, so the domain's room is 85 − min(60, 85 − 46.75) = 46.75.
    const Drawn narrow = drawCaption(120, 1);
    // The domain has 46.75 − 16 = 30.75 for text, so it is cut at 30 and takes 46 with its
    // ellipsis. At most 39 of the 85 points remain, less than the suffix's 60, so the suffix is
    // cut as well.
    ASSERT_EQ(narrow.shown.size(), 5u) << "favicon, cut domain and ellipsis, cut suffix and ellipsis";
    EXPECT_NEAR(narrow.shown[1].width, 30, 1e-3) << "the last domain cut at or below 30.75";
    EXPECT_NEAR(narrow.shown[3].x, 100 + 30 + 46, 1e-3) << "the suffix after the domain's drawn width";
}

struct Controls {
    std::vector<QuadVertex> vertices;
    std::vector<DrawItem> items;
    double width = 0;
    std::vector<Quad> shown;
};

// Uses the same measurements as makeHeaderSkin but leaves the pixels zero, since these tests read
// positions and texture coordinates, never colours.
CaptionTexture skin()
{
    auto image = std::make_shared<CaptionImage>();
    SkinMetrics m {};
    m.cell = 24;
    m.strip_width = 136;
    m.backdrop_pad_x = 6;
    m.backdrop_pad_y = 2;
    m.backdrop_height = 32;
    m.inset = 4;
    m.forward_x = 30;
    m.focus_x = 56;
    m.load_x = 82;
    m.actions_x = 108;
    m.copy_x = 4;
    m.identity_x = 32;
    m.identity_pad = 8;
    m.trailing = 4;
    m.identity_min = 40;
    image->metrics = m;
    image->width = 168;
    image->height = 104;
    image->scale = 1;
    image->pixels.resize(168 * 104 * 4);
    return CaptionTexture {image, nullptr, 0};
}

// Draws twice with the same fades, at times 0 and 1, and keeps the second result. The lists are
// emptied between the calls; otherwise the quads of the unfinished fade would be counted too.
Controls drawControls(const HeaderState& state, double width)
{
    Controls drawn;
    FrameFades fades;
    const PlenixConfiguration configuration = target();
    CaptionLists lists {drawn.vertices, drawn.items, configuration};
    const CaptionMetrics metrics {120, 80, 60, 30, 0, 0};
    const plenix::scene::Rect header {200, 20, width, 36};
    // The fades reach their targets 0.12 s after they are first asked for.
    draw_controls(skin(), header, metrics, state, fades, 1, lists, 0);
    drawn.vertices.clear();
    drawn.items.clear();
    drawn.width = draw_controls(skin(), header, metrics, state, fades, 1, lists, 1);
    drawn.shown = quads(drawn.vertices);
    return drawn;
}

HeaderState toolbarState()
{
    HeaderState state {};
    // Seven set bits enable all the controls; a control whose bit is clear gains a background quad
    // behind its glyph.
    state.enabled = 0b1111111;
    state.revealed = true;
    state.toolbar = true;
    state.acceptsInput = true;
    return state;
}

TEST(CaptionTest, ControlsClaimTheirWidthAndShowTheirGlyphs)
{
    struct Row {
        const char* name;
        bool toolbar, compact, accepts;
        double width;
    };
    // The toolbar claims its strip plus the trailing 4 points, and adding compact actions does not
    // widen it. The claimed width must not depend on whether the header takes input, or the
    // caption beside it would move.
    const Row rows[] = {
        {"toolbar", true, false, true, 136 + 4},
        {"toolbar and compact actions", true, true, true, 136 + 4},
        {"compact actions", false, true, true, 24 + 4 + 4},
        {"neither", false, false, true, 0},
        {"no input: nothing is drawn, the width stays", true, false, false, 140},
    };
    for (const Row& row : rows) {
        HeaderState state = toolbarState();
        state.toolbar = row.toolbar;
        state.compactActions = row.compact;
        state.acceptsInput = row.accepts;
        const Controls drawn = drawControls(state, 600);
        EXPECT_EQ(drawn.width, row.width) << row.name;
        if (!row.accepts) {
            EXPECT_TRUE(drawn.shown.empty()) << row.name;
        }
    }

    // Toolbar: backdrop, then back, forward, focus, load, actions glyphs (enabled, no backgrounds).
    const Controls toolbar = drawControls(toolbarState(), 600);
    ASSERT_EQ(toolbar.shown.size(), 6u);
    // The strip ends at the header's right edge, 800, and so starts at 664.
    const double strip = 200 + 600 - 136;
    EXPECT_NEAR(toolbar.shown[0].x, strip - 6, 1e-3) << "the backdrop overhangs the strip";
    const double xs[] = {strip + 4, strip + 30, strip + 56, strip + 82, strip + 108};
    // Texture columns differ from the order on screen: focus is drawn third but comes from column
    // 6, so its u0 is 144 / 168.
    const double columns[] = {1, 2, 6, 3, 5};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(toolbar.shown[i + 1].x, xs[i], 1e-3) << i;
        EXPECT_NEAR(toolbar.shown[i + 1].u0, columns[i] * 24 / 168, 1e-6) << i;
    }

    HeaderState loading = toolbarState();
    loading.loading = true;
    const Controls busy = drawControls(loading, 600);
    // Quad 0 is the backdrop and back, forward and focus come next, which puts load at index 4.
    EXPECT_NEAR(busy.shown[4].u0, 4.0 * 24 / 168, 1e-6) << "the load glyph while loading";

    HeaderState disabled = toolbarState();
    disabled.enabled = 0;
    const Controls off = drawControls(disabled, 600);
    // One backdrop and five pairs make 11. The background precedes its glyph, so index 1 is a
    // background.
    ASSERT_EQ(off.shown.size(), 11u) << "backdrop, then a disabled background and glyph each";
    EXPECT_NEAR(off.shown[1].u0, 0, 1e-6) << "background column 0";
}

TEST(CaptionTest, ANarrowHeaderCutsTheControlsAtItsLeftEdge)
{
    const Controls drawn = drawControls(toolbarState(), 100);
    ASSERT_FALSE(drawn.shown.empty());
    for (const Quad& quad : drawn.shown)
        EXPECT_GE(quad.x, 200 - 1e-3);
    // The strip starts 36 points left of the header: back (at +4) loses 32 of its 24 points
    // and goes, forward (at +30) keeps 18 points and loses the left quarter of its glyph.
    EXPECT_NEAR(drawn.shown[1].x, 200, 1e-3);
    // Forward would cover 194 to 218. The header's edge at 200 removes 6 points, and the texture
    // start moves by the same 6 texels, so the glyph is cropped and not squeezed.
    EXPECT_NEAR(drawn.shown[1].width, 18, 1e-3);
    EXPECT_NEAR(drawn.shown[1].u0, (2 * 24 + 6.0) / 168, 1e-6);
}

TEST(CaptionTest, TheShimmerSpansTheCaptionItems)
{
    // The items' union runs from 100 to 200 and from 10 to 30. Bounds hold its centre (150, 20)
    // and half sizes (50, 10), not a corner and a size.
    const std::vector<DrawItem> items {{nullptr, {100, 10, 50, 20}}, {nullptr, {160, 12, 40, 16}}};
    const ShapeInstance shape = shimmer_mask(items, 0.25f, 0.6f);
    EXPECT_FLOAT_EQ(shape.bounds[0], 150);
    EXPECT_FLOAT_EQ(shape.bounds[1], 20);
    EXPECT_FLOAT_EQ(shape.bounds[2], 50);
    EXPECT_FLOAT_EQ(shape.bounds[3], 10);
    EXPECT_FLOAT_EQ(shape.shape[1], 0.25f);
    EXPECT_FLOAT_EQ(shape.shape[2], 0.6f);
    EXPECT_FLOAT_EQ(shape.shape[3], 4);
}

TEST(CaptionTest, TheSceneMarkerSpellsTheRevision)
{
    const Color white {1, 1, 1, 1};
    const Color black {0, 0, 0, 1};
    // Revision 5 is binary 101, so blocks 1 and 3 are white. Blocks 0 and 25 keep fixed colours
    // and frame the 24 bit blocks, lowest bit first.
    EXPECT_EQ(marker_color(5, 0), (Color {1, 0, 1, 1}));
    EXPECT_EQ(marker_color(5, 25), (Color {0, 1, 1, 1}));
    for (std::size_t i = 1; i <= 24; ++i)
        EXPECT_EQ(marker_color(5, i), i == 1 || i == 3 ? white : black) << i;
    // Bit 24 would need a 25th bit block. Block 24 shows bit 23, which is clear here.
    EXPECT_EQ(marker_color(1ull << 24, 24), black) << "only the low 24 bits";
}

} // namespace
