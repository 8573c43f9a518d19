// Whole draws on a real GL 3.3 core context: the fixture board drawn until the renderer needs
// no more service, with the scene marker read back from the host's framebuffer; a board of
// carded web frames with headers, captions from Qt's text engine, controls and connectors;
// the buffer ceiling; failures and faults of the draw. Screenshots go to the artifacts folder.
#include "CaptionPictures.h"
#include "GlRendererFixture.h"
#include "TestEnvironment.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Board.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using plenix::gpu::Extent;
using plenix::gpu::testing::Rgba;
using namespace plenix::renderer::testing;

// The host's size in pixels. Backing scale is 1, so in the tests that leave the camera alone a
// board coordinate is also a pixel coordinate, and frame positions can be used for sampling as
// they stand.
constexpr std::uint32_t viewWidth = 1200;
constexpr std::uint32_t viewHeight = 800;

// An embedded presenter that turns every frame down. The displayed scene is released on this path
// too, because the callback holds a reference whatever it answers.
bool refusePresentation(void*, void*, void*, PlenixDisplayedScene* displayed, uint64_t, double)
{
    plenix_displayed_release(displayed);
    return false;
}

// A scene declared in a test body is destroyed before the fixture's TearDown runs. In the
// comparison tests the order is the other way round: the renderer is shut down and destroyed while
// the scene is still in scope.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using SceneHandle = std::unique_ptr<PlenixScene, SceneDeleter>;

PlenixColor color(float red, float green, float blue, float alpha = 1)
{
    return PlenixColor {red, green, blue, alpha};
}

// SetUp stops at the context and the host. Each test makes its renderer itself, because the
// environment switches, the presenter and the observer have to be chosen before the renderer
// exists.
class GlDrawTest : public plenix::gpu::testing::GlRendererFixture {
protected:
    void SetUp() override { prepare(viewWidth, viewHeight); }

    static PlenixConfiguration view(bool frameColors)
    {
        PlenixConfiguration configuration {};
        configuration.drawable_pixels[0] = viewWidth;
        configuration.drawable_pixels[1] = viewHeight;
        configuration.backing_scale = 1;
        configuration.connector_color = color(0.55f, 0.62f, 0.75f);
        configuration.connector_width = 2;
        configuration.connector_arrow = 8;
        configuration.selection_color = color(0.2f, 0.55f, 1);
        configuration.selection_backing = color(0.2f, 0.55f, 1, 0.6f);
        // Without the frame colours the whole group stays zero, and a card part without colour is
        // not drawn. Tests that look at cards, grips or shape masks therefore pass true.
        if (frameColors) {
            PlenixWebFrameColors& c = configuration.web_frame_colors;
            c.shell = color(0.96f, 0.96f, 0.97f);
            c.edge = color(0.78f, 0.8f, 0.84f);
            c.shadow = color(0, 0, 0, 0.35f);
            c.ambient = color(0, 0, 0, 0.2f);
            c.focus = color(0.25f, 0.55f, 1);
            c.grip = color(1, 1, 1, 0.9f);
            c.loading_fill = color(0.25f, 0.55f, 1, 0.2f);
            c.loading_edge = color(0.25f, 0.55f, 1);
        }
        return configuration;
    }

    // Draws until the renderer asks for no more, 1/120 s of its clock per draw; the count of draws.
    int drawUntilSettled(int limit = 200000)
    {
        int draws = 0;
        // The limit ends the loop for a renderer that keeps asking; 200000 draws are about 1667
        // seconds of its clock. Reaching it is not reported here, so a test that depends on
        // settling checks plenix_needs_service afterwards. The clock must advance between draws,
        // or timed fades would stay where they are.
        while (plenix_needs_service(handle) && draws < limit) {
            EXPECT_TRUE(plenix_draw(handle)) << "draw " << draws;
            clock.advance(drawInterval);
            ++draws;
        }
        return draws;
    }

    // Draws for `seconds` of the renderer's clock, whether or not it asks for service.
    void drawFor(double seconds)
    {
        const auto end = clock.now()
            + std::chrono::duration_cast<plenix::platform::Duration>(std::chrono::duration<double>(seconds));
        // Half a second comes to about 60 draws. Unlike settling, this also moves time on when the
        // renderer sees nothing to do, so a change that starts late is still caught.
        for (; clock.now() < end; clock.advance(drawInterval))
            EXPECT_TRUE(plenix_draw(handle));
    }

    std::vector<Rgba> framebuffer() { return context->read(*host); }

    // Counts the pixels that differ in any channel, byte for byte. The second list is indexed by
    // the length of the first, so callers assert equal sizes beforehand.
    static std::size_t differing(const std::vector<Rgba>& a, const std::vector<Rgba>& b)
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            count += std::memcmp(&a[i], &b[i], sizeof(Rgba)) != 0;
        return count;
    }

    // Rows are addressed from the top, in the direction of board coordinates: a larger y is
    // further down the board.
    Rgba at(const std::vector<Rgba>& pixels, std::uint32_t x, std::uint32_t y) const
    {
        return pixels[std::size_t {y} * viewWidth + x];
    }

    // The framebuffer over the board's own backdrop, as the view shows it.
    void save(const char* name, const QColor& backdrop = QColor(43, 45, 49))
    {
        // The framebuffer is transparent wherever the board is empty. Painting it over an opaque
        // backdrop gives a picture that can be judged by eye; the pixel checks work on the raw
        // framebuffer and not on this image.
        QImage board(static_cast<int>(viewWidth), static_cast<int>(viewHeight), QImage::Format_ARGB32_Premultiplied);
        board.fill(backdrop);
        QPainter painter(&board);
        painter.drawImage(0, 0, context->image(*host));
        painter.end();
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        EXPECT_TRUE(board.save(QString(PLENIX_ARTIFACTS_DIR) + "/" + name));
    }
};

TEST_F(GlDrawTest, TheFixtureBoardIsDrawnWithItsSceneMarker)
{
    plenix::renderer::test_support::Environment environment;
    // Set ahead of create(), so that the renderer is made with the marker already switched on.
    environment.set("PLENIX_SCENE_MARKER", "1");
    create();
    SceneHandle scene(plenix_scene_create(50, false, 0, 1));
    ASSERT_TRUE(scene);
    ASSERT_TRUE(plenix_scene_restore_camera(scene.get(), 0, -400, 0.2));
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);

    const int draws = drawUntilSettled();
    // Tells a board that settled from a loop that ran into its draw limit.
    EXPECT_FALSE(plenix_needs_service(handle)) << "after " << draws << " draws";
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_GT(statistics.rendered, 0u);
    EXPECT_GT(statistics.resident_previews, 0u);
    EXPECT_EQ(statistics.failure, 0u);
    save("renderer-fixture-board.png");

    const auto pixels = framebuffer();
    const std::uint64_t revision = plenix_scene_status(scene.get()).revision;
    EXPECT_EQ(statistics.scene_generation, revision);
    // The marker is a row of 26 cells, each 16 pixels wide, starting at x = 16. Sampling at the
    // centre keeps clear of cell edges: cell 0 is read at x = 24 and cell 25 at x = 424. The two
    // coloured end cells show that the row is complete and not mirrored.
    const auto marker = [&](std::uint32_t i) { return at(pixels, 16 + 16 * i + 8, 28); };
    const Rgba first = marker(0);
    const Rgba last = marker(25);
    EXPECT_TRUE(first.red == 255 && first.green == 0 && first.blue == 255) << "magenta first";
    EXPECT_TRUE(last.red == 0 && last.green == 255 && last.blue == 255) << "cyan last";
    std::uint64_t bits = 0;
    // Cells 1 to 24 carry the revision with the lowest bit first, white for one and black for
    // zero. A revision of 5 reads white, black, white and then black throughout. Anything between
    // black and white means that the cell was blended or covered.
    for (std::uint32_t i = 1; i <= 24; ++i) {
        const Rgba p = marker(i);
        EXPECT_TRUE((p.red == 255 && p.green == 255 && p.blue == 255) || (p.red == 0 && p.green == 0 && p.blue == 0))
            << i;
        bits |= std::uint64_t {p.red == 255 ? 1u : 0u} << (i - 1);
    }
    // The 24 cells have no room for higher bits, so the revision is masked before comparing.
    EXPECT_EQ(bits, revision & 0xFFFFFF);

    // Frames show their fixture pictures: the first frame's middle is neither empty nor the
    // dark fill of a frame without picture.
    const Rgba middle = at(pixels, 40 * 0.2 + 80, 440 * 0.2 + 60);
    EXPECT_EQ(middle.alpha, 255);
    EXPECT_FALSE(middle.red == 31 && middle.green == 31 && middle.blue == 31);
}

// A board of fifty frames, each a draw of its own instance: the plain GL 3.3 draws, which point
// the instance attributes at each draw's first instance, and the draws that start at it give the
// same pixels.
TEST_F(GlDrawTest, DrawsThatStartAtTheirInstanceGiveThePlainDrawsPixels)
{
    // One complete life of a renderer: environment, creation, drawing, reading back and
    // destruction. Both runs use the same scene arguments, camera and colours, so the switch is
    // the one intended difference. The environment object belongs to the run, and the pixels are
    // copied out before the renderer goes.
    const auto board = [this](bool plain) {
        plenix::renderer::test_support::Environment environment;
        environment.set("PLENIX_TEST_MODE", "1");
        if (plain)
            environment.set("PLENIX_TEST_GL_PLAIN_DRAWS", "1");
        create();
        SceneHandle scene(plenix_scene_create(50, false, 0, 1));
        EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 0, -400, 0.2));
        PlenixConfiguration configuration = view(true);
        plenix_scene_submit(handle, scene.get(), &configuration);
        drawUntilSettled();
        EXPECT_GT(plenix_statistics(handle).rendered, 0u);
        EXPECT_EQ(plenix_statistics(handle).failure, 0u);
        auto pixels = framebuffer();
        EXPECT_TRUE(plenix_shutdown(handle));
        plenix_destroy(handle);
        // Cleared after the destroy, so that no stale pointer is left for the next create() or for
        // the fixture's teardown.
        handle = nullptr;
        return pixels;
    };
    const auto plain = board(true);
    const auto based = board(false);
    // Sizes are compared first because the loop below indexes both lists by the length of the
    // first.
    ASSERT_EQ(plain.size(), based.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        differing += plain[i].red != based[i].red || plain[i].green != based[i].green || plain[i].blue != based[i].blue
            || plain[i].alpha != based[i].alpha;
    EXPECT_EQ(differing, 0u);
}

// The same carded board drawn with its pictures as layers of array textures and as textures of
// their own gives the same pixels; the array road keeps its pictures in layers (so the
// comparison is not of one road with itself).
TEST_F(GlDrawTest, PicturesInArrayLayersGiveThePixelsOfTexturesOfTheirOwn)
{
    struct Road {
        const char* name;
        bool plainTextures;
    };
    // The order matters below: drawn[0] comes from array textures and drawn[1] from plain ones.
    const Road roads[] = {{"array textures", false}, {"plain textures", true}};
    std::vector<std::vector<Rgba>> drawn;
    for (const Road& road : roads) {
        plenix::renderer::test_support::Environment environment;
        environment.set("PLENIX_TEST_MODE", "1");
        if (road.plainTextures)
            environment.set("PLENIX_TEST_GL_PLAIN_TEXTURES", "1");
        create();
        // Enough frames that an array grows several times while the pictures arrive.
        SceneHandle scene(plenix_scene_create(60, false, 0, 1));
        EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 0, -400, 0.15));
        PlenixConfiguration configuration = view(true);
        plenix_scene_submit(handle, scene.get(), &configuration);
        drawUntilSettled();
        const PlenixStatistics statistics = plenix_statistics(handle);
        // An empty board would also match itself, so each road has to show that it really held
        // pictures.
        EXPECT_GT(statistics.resident_previews, 8u) << road.name;
        EXPECT_EQ(statistics.failure, 0u) << road.name;
        {
            auto gpu = renderer->lockGpu();
            // All resident pictures must sit in layers on one road and none on the other. A
            // renderer that quietly fell back to plain textures for some of them would still pass
            // the pixel comparison, so the count is checked here. The surrounding block releases
            // the GPU lock before the framebuffer is read and the renderer shut down.
            const std::size_t layered = gpu->previews->layers()->used();
            if (road.plainTextures)
                EXPECT_EQ(layered, 0u) << road.name;
            else
                EXPECT_EQ(layered, statistics.resident_previews) << road.name;
        }
        drawn.push_back(framebuffer());
        if (!road.plainTextures)
            save("renderer-array-road.png");
        EXPECT_TRUE(plenix_shutdown(handle));
        plenix_destroy(handle);
        handle = nullptr;
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    EXPECT_EQ(differing(drawn[0], drawn[1]), 0u);
}

// A carded board with its scene marker drawn in runs (each quad's record read by its vertices,
// clipped in the shader) and drawn item by item (each with its instance record and scissor)
// gives the same pixels. Both keep their pictures in textures of their own.
TEST_F(GlDrawTest, RunsGiveThePixelsOfOneDrawPerItem)
{
    std::vector<std::vector<Rgba>> drawn;
    // Runs come first and single items second. Plain textures are set for both, so the way of
    // drawing is what differs between the two pictures.
    for (const bool items : {false, true}) {
        plenix::renderer::test_support::Environment environment;
        environment.set("PLENIX_TEST_MODE", "1");
        environment.set("PLENIX_SCENE_MARKER", "1");
        environment.set("PLENIX_TEST_GL_PLAIN_TEXTURES", "1");
        if (items)
            environment.set("PLENIX_TEST_GL_ITEM_DRAWS", "1");
        create();
        SceneHandle scene(plenix_scene_create(60, false, 0, 1));
        // A scale of 0.17 puts many frame edges between whole pixels; a length of 30 becomes 5.1.
        // There a clip computed in the shader and a scissor rectangle would part ways first if
        // they rounded differently.
        EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), -30, -410, 0.17));
        PlenixConfiguration configuration = view(true);
        plenix_scene_submit(handle, scene.get(), &configuration);
        drawUntilSettled();
        const PlenixStatistics statistics = plenix_statistics(handle);
        EXPECT_GT(statistics.resident_previews, 8u) << items;
        EXPECT_EQ(statistics.failure, 0u) << items;
        // A non-null batched member marks the road by runs. The lock is a temporary that ends with
        // this statement, before the framebuffer read and the shutdown.
        EXPECT_EQ(renderer->lockGpu()->runs.batched != nullptr, !items) << "the road taken";
        drawn.push_back(framebuffer());
        if (!items)
            save("renderer-runs-road.png");
        EXPECT_TRUE(plenix_shutdown(handle));
        plenix_destroy(handle);
        handle = nullptr;
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    EXPECT_EQ(differing(drawn[0], drawn[1]), 0u);
}

TEST_F(GlDrawTest, CardedFramesWithHeadersCaptionsAndConnectors)
{
    create();
    SceneHandle scene(plenix_scene_empty(9));
    struct Placed {
        std::uint64_t frame;
        double x, y, width, height;
        const char* title;
        const char* domain;
        const char* suffix;
        bool full;
    };
    // Frame 1 stands on the left, frame 2 at the upper right and frame 3 at the lower right, so
    // both connectors start at frame 1 and cross open board. The titles cover an ordinary, an
    // overlong and a very short caption, and frame 2 alone gets the full header.
    const Placed frames[] = {
        {1, 60, 120, 420, 280, "Plenix — boards of pages for every thought", "plenix.local", "/start?welcome=1", false},
        {2, 640, 80, 440, 250, "Release notes and a rather long title that cannot fit", "notes.example.org",
            "/2026/12/31/release", true},
        {3, 640, 440, 300, 230, "Tiny", "a.example", "/", false},
    };
    const double header = 44;
    for (const Placed& placed : frames) {
        const PlenixRestoredFrame record {placed.frame, placed.frame, placed.x, placed.y, placed.width, placed.height};
        ASSERT_TRUE(plenix_scene_restore(scene.get(), &record, 1, header));
    }
    ASSERT_TRUE(plenix_scene_connect(scene.get(), 1, 2, 0));
    ASSERT_TRUE(plenix_scene_connect(scene.get(), 1, 3, 1));
    // Called after both connections exist and before the scene is submitted.
    plenix_scene_prepare_connectors(scene.get());

    const SkinPicture skin = makeHeaderSkin(1);
    plenix_set_header_skin(handle, skin.width, skin.height, &skin.metrics, skin.bgra.data(), skin.scale);
    for (const Placed& placed : frames) {
        const CaptionPicture caption = makeCaptionPicture(placed.title, placed.domain, placed.suffix, 1);
        // Captions and header states are addressed by scene id and frame. The 9 has to be the id
        // given to plenix_scene_empty, and the frame id the one that was restored above.
        plenix_set_caption(handle, 9, placed.frame, caption.width, caption.height, &caption.metrics,
            caption.bgra.data(), caption.cuts.data(), caption.scale, caption.cuts.size());
        PlenixHeaderState state {};
        state.enabled = 0b1110111; // all but forward
        // Bit 2 is set in the enabled mask above as well; the cleared one is bit 3. Frames 1 and 3
        // have nothing hovered.
        state.hovered = placed.frame == 2 ? 1u << 2 : 0;
        state.revealed = placed.full;
        state.detailed = true;
        state.full_detail = placed.full;
        state.toolbar = placed.full;
        // The opposite of the full header: frames 1 and 3 show compact actions where frame 2 shows
        // its toolbar.
        state.compactActions = !placed.full;
        state.acceptsInput = true;
        plenix_set_header_state(handle, 9, placed.frame, &state);

        // A saved thumbnail as the page's picture: a white page with a coloured bar and lines.
        QImage page(256, 160, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        // The frame number picks the hue, 90, 180 or 270 degrees, which makes a picture shown in
        // the wrong frame easy to spot in the screenshot.
        painter.fillRect(0, 0, 256, 28, QColor::fromHsv(static_cast<int>(placed.frame) * 90, 160, 220));
        painter.setPen(QColor(150, 150, 160));
        for (int line = 0; line < 6; ++line)
            painter.drawLine(16, 48 + 18 * line, 240 - 30 * (line % 3), 48 + 18 * line);
        painter.end();
        std::vector<std::uint8_t> bgra(256 * 160 * 4);
        // Rows are copied one at a time because a QImage may pad its scan lines, while the
        // thumbnail is passed as one tightly packed buffer of 1024 bytes per row. On a
        // little-endian machine this image format already lies in memory as blue, green, red,
        // alpha.
        for (int y = 0; y < 160; ++y)
            std::memcpy(&bgra[static_cast<std::size_t>(y) * 256 * 4], page.constScanLine(y), 256 * 4);
        ASSERT_TRUE(plenix_saved_thumbnail(handle, scene.get(), placed.frame, 256, 160, bgra.data(), bgra.size(),
            viewWidth, viewHeight, 1, 0));
    }
    plenix_scene_select(scene.get(), 3);
    PlenixConfiguration configuration = view(true);
    plenix_scene_submit(handle, scene.get(), &configuration);
    const int draws = drawUntilSettled();
    EXPECT_FALSE(plenix_needs_service(handle)) << "after " << draws << " draws";
    EXPECT_EQ(plenix_statistics(handle).failure, 0u);
    EXPECT_EQ(renderer->lockGpu()->captions.textures.size(), 4u) << "three captions and the skin";
    save("renderer-board-headers.png");

    const auto pixels = framebuffer();
    // The card's shell colour inside frame 3's body, away from its picture.
    const Rgba shell = at(pixels, 640 + 2, 440 + 44 + 100);
    // The shell's red of 0.96 is about 245 of 255, so 200 leaves room for shading. The sample lies
    // 2 pixels inside the card's left edge, in the border beside the content.
    EXPECT_GT(shell.red, 200);
    // The caption line of frame 1 above its body holds bright text pixels.
    std::uint32_t bright = 0;
    // The scanned strip is 267 × 36 pixels. The threshold of 50 asks for some visible lettering
    // without depending on how a font is rasterised.
    for (std::uint32_t x = 60 + 8 + 25; x < 60 + 300; ++x) {
        for (std::uint32_t y = 120; y < 120 + 36; ++y)
            bright += at(pixels, x, y).red > 180 ? 1 : 0;
    }
    EXPECT_GT(bright, 50u) << "title text";
    // The connector between frame 1 and frame 2 crosses the gap between them.
    std::uint32_t stroke = 0;
    // Frame 1 ends at x = 480 and frame 2 begins at 640. Scanning from 500 to 619 keeps 20 pixels
    // away from both cards, so their edges and most of their shadows stay out. The connector
    // colour has more blue than red, which the test below uses to tell it from a black shadow.
    for (std::uint32_t x = 500; x < 620; ++x) {
        for (std::uint32_t y = 100; y < 500; ++y) {
            const Rgba p = at(pixels, x, y);
            stroke += p.alpha > 100 && p.blue > p.red ? 1 : 0;
        }
    }
    EXPECT_GT(stroke, 20u) << "connector pixels";
}

TEST_F(GlDrawTest, TheBufferCeilingIs98304Records)
{
    create();
    auto gpu = renderer->lockGpu();
    struct Row {
        std::size_t vertices;
        bool drawn;
    };
    // The one shape record counts towards the ceiling along with the vertices: 98303 + 1 = 98304
    // just fits, and 98304 + 1 = 98305 is refused.
    const Row rows[] = {{98303, true}, {98304, false}};
    for (const Row& row : rows) {
        // The lists hold default vertices and no draw items, so the outcome depends on the number
        // of records and not on what they contain.
        plenix::renderer::BoardLists lists;
        lists.vertices.resize(row.vertices);
        lists.shapes.resize(1);
        // The encoder is called directly with the renderer's first pair of buffers, which is why
        // the GPU lock taken above has to last for the whole loop.
        const plenix::renderer::Encoding encoding {*gpu->device, *gpu->pipeline, nullptr, *gpu->quad_buffers[0],
            *gpu->connector_buffers[0], *gpu->previews->placeholder_binding(), *host};
        const auto encoded = plenix::renderer::encode_composition(encoding, lists);
        EXPECT_EQ(encoded.has_value(), row.drawn) << row.vertices + 1 << " records";
        if (!row.drawn) {
            EXPECT_EQ(encoded.error().message(), "Visible buffer ceiling exceeded");
        }
    }
}

TEST_F(GlDrawTest, FailedAndFaultedDraws)
{
    create(refusePresentation);
    SceneHandle scene(plenix_scene_create(4, false, 0, 3));
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_FALSE(plenix_draw(handle)) << "the embedded presenter refused";
    // The refusal is kept as a lasting failure code, and it is what turns the later draw into a
    // successful no-op.
    EXPECT_EQ(plenix_statistics(handle).failure, 4u);
    const std::uint64_t rendered = plenix_statistics(handle).rendered;
    // A fresh submission gives a healthy renderer a reason to draw. The unchanged count afterwards
    // therefore comes from the failure and not from an idle board.
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_draw(handle)) << "a failed renderer draws nothing and succeeds";
    EXPECT_EQ(plenix_statistics(handle).rendered, rendered);
    // A null handle is answered with false, unlike a failed renderer, which answers true.
    EXPECT_FALSE(plenix_draw(nullptr));
}

TEST_F(GlDrawTest, NothingChangedDrawsNothing)
{
    create();
    SceneHandle scene(plenix_scene_create(2, false, 0, 5));
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    drawUntilSettled();
    const std::uint64_t rendered = plenix_statistics(handle).rendered;
    // Having nothing to do still counts as success, so the frame count is what shows that the draw
    // was skipped.
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_EQ(plenix_statistics(handle).rendered, rendered);
    // The scene and the configuration are the same as before; submitting them again is enough to
    // ask for exactly one more frame.
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_needs_service(handle)) << "a new submission wants a frame";
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_EQ(plenix_statistics(handle).rendered, rendered + 1);
}

// A card part the output gives no colour is not drawn, and takes no other part's shape with it:
// a grip without a colour leaves the card as it was.
TEST_F(GlDrawTest, AColourlessGripLeavesTheCardAsItWas)
{
    create();
    SceneHandle scene(plenix_scene_empty(9));
    const PlenixRestoredFrame record {1, 1, 200, 150, 500, 360};
    ASSERT_TRUE(plenix_scene_restore(scene.get(), &record, 1, 44));
    PlenixConfiguration configuration = view(true);
    // Alpha 0 is what makes the grip colourless here, although its other channels are set. The
    // remaining card colours stay, so shadow, edge and shell all have shapes that could be mixed
    // up.
    configuration.web_frame_colors.grip = color(1, 1, 1, 0);
    plenix_scene_submit(handle, scene.get(), &configuration);
    drawUntilSettled();
    const auto before = framebuffer();

    plenix_set_resize_grip(handle, 9, 1, 4, true);
    // Time is moved on first whether or not the renderer asks for service, so that a grip which
    // fades in would have appeared. Settling afterwards makes the second picture as final as the
    // first.
    drawFor(0.5);
    drawUntilSettled();
    const auto after = framebuffer();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += std::memcmp(&before[i], &after[i], sizeof(Rgba)) != 0 ? 1 : 0;
    EXPECT_EQ(changed, 0u);
    if (changed != 0)
        save("renderer-colourless-grip.png");
}

// The cells the draw lends for pages shown live, answered later by the test as the view would.
std::vector<std::uint8_t*> lentCells;
// Accepts the observation by returning true and keeps the cell. The test then owns that reference:
// it has to report the presentation itself and release the cell afterwards.
bool keepCell(void*, void*, uint8_t* cell)
{
    lentCells.push_back(cell);
    return true;
}

// A view that cannot observe still gives its reference back.
bool refuseObservation(void*, void*, uint8_t* cell)
{
    plenix_presentation_release(cell);
    return false;
}

TEST_F(GlDrawTest, ALivePageIsDrawnFromItsLatestPaintAndWaitsForItsPresentation)
{
    // The list is shared at file level, so it is emptied before this test counts its entries.
    lentCells.clear();
    create(nullptr, keepCell);
    SceneHandle scene(plenix_scene_empty(4));
    // Content area of a frame without header: 4 points in at each side and the bottom.
    const PlenixRestoredFrame record {1, 1, 100, 60, 208, 154};
    ASSERT_TRUE(plenix_scene_restore(scene.get(), &record, 1, 0));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 21));
    PlenixConfiguration page {};
    // The page is as large as the frame's content area: 208 − 4 − 4 = 200 by 154 − 4 = 150. At
    // backing scale 1 it is drawn pixel for pixel, which is what allows exact colour checks below.
    page.page_pixels[0] = 200;
    page.page_pixels[1] = 150;
    page.backing_scale = 1;
    page.viewport_generation = 3;
    ASSERT_TRUE(plenix_configure_page(handle, 21, &page, false));
    plenix_promote_surface(handle, 21);
    plenix_foreground(handle, 21);
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    // The board settles before any paint exists, so the change seen later is due to the finished
    // paint.
    drawUntilSettled();

    PlenixPagePaint paint {};
    paint.width = paint.source_width = 200;
    paint.height = paint.source_height = 150;
    paint.sequence = 1;
    paint.has_sequence = 1;
    paint.whole_content = 1;
    PlenixPageAcquired acquired {};
    ASSERT_TRUE(plenix_acquire_page(handle, 21, false, &paint, &acquired));
    std::vector<std::uint8_t> bgra(200 * 150 * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = 40;      // blue
        bgra[i + 1] = 200; // green
        bgra[i + 2] = 120; // red
        bgra[i + 3] = 255;
    }
    // The pixels have to be in the lent texture before plenix_finish hands the lease back.
    context->write(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(acquired.texture)), {200, 150}, bgra);
    plenix_finish(handle, acquired.lease, true);
    // The page fades in over the frame's place during 0.12 s.
    drawFor(0.25);
    save("renderer-live-page.png");

    const auto pixels = framebuffer();
    const Rgba inside = at(pixels, 100 + 4 + 100, 60 + 75);
    // One opaque colour fills the whole page, so once the fade is over the sampled pixel must
    // match it exactly; a page still fading would give a mixture with what lies beneath.
    EXPECT_EQ(inside.red, 120);
    EXPECT_EQ(inside.green, 200);
    EXPECT_EQ(inside.blue, 40);
    EXPECT_EQ(at(pixels, 100 + 4 + 100, 60 + 154 + 10).alpha, 0) << "nothing below the frame";
    // Some thirty draws have run by now, yet a single cell was lent: while an answer is
    // outstanding, the document is not put up for observation again.
    ASSERT_EQ(lentCells.size(), 1u) << "the first live frame of the document is observed";
    EXPECT_FALSE(plenix_page_composed(handle, 21));

    // The answer alone does not settle the page. The new submission and draw that follow let the
    // renderer pick it up, and the page counts as composed after that.
    plenix_presentation_complete(lentCells[0], true);
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_TRUE(plenix_page_composed(handle, 21)) << "settled by the next draw";
    EXPECT_EQ(lentCells.size(), 1u) << "a composed document is not observed again";
    // Completing a presentation does not give the reference back, so each kept cell is released
    // separately at the end.
    for (std::uint8_t* cell : lentCells)
        plenix_presentation_release(cell);
}

TEST_F(GlDrawTest, ARefusedObservationStillPresentsAndStopsLaterDraws)
{
    create(nullptr, refuseObservation);
    SceneHandle scene(plenix_scene_empty(4));
    const PlenixRestoredFrame record {1, 1, 0, 0, 108, 84};
    ASSERT_TRUE(plenix_scene_restore(scene.get(), &record, 1, 0));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 22));
    PlenixConfiguration page {};
    // The content of the 108 × 84 frame once its border is taken off: 108 − 8 = 100 by 84 − 4 =
    // 80.
    page.page_pixels[0] = 100;
    page.page_pixels[1] = 80;
    page.backing_scale = 1;
    page.viewport_generation = 1;
    ASSERT_TRUE(plenix_configure_page(handle, 22, &page, false));
    plenix_promote_surface(handle, 22);
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    drawUntilSettled();
    PlenixPagePaint paint {};
    paint.width = paint.source_width = 100;
    paint.height = paint.source_height = 80;
    paint.sequence = 1;
    paint.has_sequence = 1;
    paint.whole_content = 1;
    PlenixPageAcquired acquired {};
    ASSERT_TRUE(plenix_acquire_page(handle, 22, false, &paint, &acquired));
    plenix_finish(handle, acquired.lease, true);
    std::uint64_t rendered = plenix_statistics(handle).rendered;
    // The count is taken again before every draw, so when the loop stops it holds the value from
    // just before the draw that failed. The page may need several draws to show, hence the search;
    // 100 draws bound it.
    for (int i = 0; i < 100 && plenix_statistics(handle).failure == 0; ++i) {
        rendered = plenix_statistics(handle).rendered;
        // Even the draw whose observation is refused returns true, so the failure has to be read
        // from the statistics.
        EXPECT_TRUE(plenix_draw(handle));
        clock.advance(drawInterval);
    }
    EXPECT_EQ(plenix_statistics(handle).failure, 8u) << "once the page shows, its observation is refused";
    EXPECT_EQ(plenix_statistics(handle).rendered, rendered + 1) << "presented all the same";
    rendered = plenix_statistics(handle).rendered;
    // Submitting gives the renderer something to draw, so a count that stays put shows that the
    // recorded failure stopped it.
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_EQ(plenix_statistics(handle).rendered, rendered);
}

TEST_F(GlDrawTest, ARefusedDrawableIsHalvedUntilThePlatformGivesOne)
{
    plenix::renderer::test_support::Environment environment;
    environment.set("PLENIX_TEST_MODE", "1");
    // The view is 1200 × 800, above the limit of 700. One halving gives 600 × 400, which is within
    // it, so the second draw is expected to succeed.
    environment.set("PLENIX_TEST_DRAWABLE_UNAVAILABLE_ABOVE", "700");
    create();
    SceneHandle scene(plenix_scene_create(3, false, 0, 8));
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_draw(handle)) << "refused: a success that asks again";
    EXPECT_EQ(plenix_statistics(handle).rendered, 0u);
    // The refused draw left the board unshown, so the renderer must go on asking for service
    // although nothing new was submitted.
    EXPECT_TRUE(plenix_needs_service(handle));
    EXPECT_TRUE(plenix_draw(handle));
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.rendered, 1u);
    EXPECT_EQ(statistics.drawable_widths[0], viewWidth / 2);
    EXPECT_EQ(statistics.drawable_heights[0], viewHeight / 2);
    // The reduced outputs are reported as bits; masking picks out the root's, so the check does
    // not depend on the others.
    EXPECT_EQ(statistics.drawable_reduced & PlenixOutputRoot, static_cast<std::uint32_t>(PlenixOutputRoot));
    EXPECT_EQ(statistics.failure, 0u);
}

TEST_F(GlDrawTest, PressureHoldsFinishedWorkForSixtyDraws)
{
    plenix::renderer::test_support::Environment environment;
    environment.set("PLENIX_TEST_MODE", "1");
    environment.set("PLENIX_FAULT", "pressure");
    create();
    SceneHandle scene(plenix_scene_create(2, false, 0, 11));
    PlenixConfiguration configuration = view(false);
    // Submits before every draw, since an unchanged board would draw nothing and the count could
    // not reach the point where the pressure begins.
    const auto drawChanged = [&] {
        plenix_scene_submit(handle, scene.get(), &configuration);
        EXPECT_TRUE(plenix_draw(handle));
        clock.advance(drawInterval);
    };
    // The loop stops as soon as the thirtieth frame is out, the count at which the plan begins to
    // hold work. The bound of 1000 keeps a stalled renderer from looping forever.
    for (int i = 0; i < 1000 && plenix_statistics(handle).rendered < 30; ++i)
        drawChanged();
    ASSERT_EQ(plenix_statistics(handle).rendered, 30u);
    for (int i = 0; i < 60; ++i)
        drawChanged();
    PlenixStatistics statistics = plenix_statistics(handle);
    // Each of the sixty draws must count one deferral, including those that could not start a
    // frame because the earlier flights were still held.
    EXPECT_EQ(statistics.deferred_completions, 60u);
    // Starting from 30, two more frames can be under way before both flights are taken, so the
    // count stops at 32 at the latest.
    EXPECT_LE(statistics.rendered, 32u) << "two flights at most while nothing retires";
    // The sixty held draws are used up, so these can retire the waiting work and start new frames.
    drawChanged();
    drawChanged();
    EXPECT_GT(plenix_statistics(handle).rendered, statistics.rendered) << "retiring again";
    EXPECT_EQ(plenix_statistics(handle).failure, 0u);
}

// What the presenter saw last. The count grows only for calls that bring a texture at scale 1, so
// a count of one also vouches for those two arguments.
struct Presented {
    std::uint64_t plenix = 0;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    int count = 0;
};
Presented presented;
bool presentHere(void*, void* texture, void*, PlenixDisplayedScene* displayed, uint64_t generation, double scale)
{
    presented.generation = generation;
    // Both values are read before the release below, after which the displayed scene may be gone.
    presented.plenix = plenix_displayed_plenix(displayed);
    presented.revision = plenix_displayed_revision(displayed);
    presented.count += texture != nullptr && scale == 1 ? 1 : 0;
    plenix_displayed_release(displayed);
    return true;
}

TEST_F(GlDrawTest, TheEmbeddedPresenterGetsTheDisplayedScene)
{
    // The record outlives a single test, so it is reset before the renderer can call the
    // presenter.
    presented = {};
    create(presentHere);
    SceneHandle scene(plenix_scene_create(3, false, 0, 12));
    PlenixConfiguration configuration = view(false);
    configuration.output_generation = 7;
    plenix_scene_submit(handle, scene.get(), &configuration);
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_EQ(presented.count, 1);
    // The 12 is the last argument given to plenix_scene_create, so the displayed scene can be
    // traced back to the one submitted.
    EXPECT_EQ(presented.plenix, 12u);
    EXPECT_EQ(presented.revision, plenix_scene_status(scene.get()).revision);
    EXPECT_EQ(presented.generation, 7u) << "the output generation the frame was drawn for";
    EXPECT_EQ(plenix_statistics(handle).rendered, 1u);
    // The frame the host took is in its framebuffer, for the swap that moves its page views.
    const std::vector<Rgba> pixels = framebuffer();
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.alpha > 0; }));
    save("gl-draw-embedded-root.png");
}

TEST_F(GlDrawTest, FixtureTilesShowTheirArtwork)
{
    create();
    SceneHandle scene(plenix_scene_empty(13));
    const std::uint32_t slots[] = {0, 1, 2, 3};
    plenix_scene_tab_slots(scene.get(), slots, 4);
    ASSERT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 0.3));
    PlenixConfiguration configuration = view(false);
    plenix_scene_submit(handle, scene.get(), &configuration);
    drawUntilSettled();
    save("renderer-fixture-tiles.png");
    {
        auto gpu = renderer->lockGpu();
        // Four tiles need two pictures, since slots 0 and 3 share one and slots 1 and 2 the other.
        // The block ends the GPU lock before the framebuffer is read.
        ASSERT_TRUE(gpu->tab_art[0]) << "slots 0 and 3";
        ASSERT_TRUE(gpu->tab_art[1]) << "slots 1 and 2";
        EXPECT_EQ(gpu->tab_art[1]->texture->size(), (Extent {928, 512}));
    }
    const auto pixels = framebuffer();
    // Counts opaque pixels with at least one channel below 200. Pure white fails that test, so a
    // board of blank placeholders would come out at zero.
    std::size_t coloured = 0;
    for (const Rgba& p : pixels)
        coloured += p.alpha == 255 && (p.red < 200 || p.green < 200 || p.blue < 200) ? 1 : 0;
    EXPECT_GT(coloured, 1000u) << "the artwork, not a white placeholder";
}

TEST_F(GlDrawTest, BothOutputsTakeTurns)
{
    create();
    auto childHost = device->createTexture("child host", {400, 300}, plenix::gpu::TextureFormat::Bgra8Unorm);
    PlenixGlLayer childLayer = context->layer(context->framebufferOf(*childHost), 400, 300);
    ASSERT_TRUE(plenix_add_child(handle, &childLayer));
    SceneHandle scene(plenix_scene_create(3, false, 0, 6));
    PlenixConfiguration root = view(false);
    PlenixConfiguration child = view(false);
    child.drawable_pixels[0] = 400;
    child.drawable_pixels[1] = 300;
    plenix_scene_submit(handle, scene.get(), &root);
    plenix_child_submit(handle, scene.get(), &child);
    // Both outputs have a submission waiting, and one draw serves one of them: the first goes to
    // the root and the second to the child. Two calls are therefore needed before both sizes
    // appear in the statistics.
    EXPECT_TRUE(plenix_draw(handle));
    EXPECT_TRUE(plenix_draw(handle));
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.rendered, 2u);
    EXPECT_EQ(statistics.drawable_widths[0], viewWidth);
    EXPECT_EQ(statistics.drawable_widths[1], 400u) << "the second draw went to the child";
    drawUntilSettled();
    const auto pixels = context->read(*childHost);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.alpha == 255; }))
        << "the child output shows the board";
    // The child's host texture is a local and is destroyed before TearDown runs, so the child is
    // removed while its target still exists.
    EXPECT_TRUE(plenix_remove_child(handle));
}

// A child output smaller than the main one draws the board as a main output of its size does:
// masks and clips are placed from the child's own height.
TEST_F(GlDrawTest, AChildOutputDrawsAsAMainOutputOfItsSize)
{
    constexpr std::uint32_t width = 400;
    constexpr std::uint32_t height = 300;
    // One scene serves both renderers, so the two pictures show the same board at the same
    // revision.
    SceneHandle scene(plenix_scene_create(3, false, 0, 6));
    PlenixConfiguration small = view(true);
    small.drawable_pixels[0] = width;
    small.drawable_pixels[1] = height;

    // Alone, over a host of the child's size.
    auto alone = device->createTexture("small host", {width, height}, plenix::gpu::TextureFormat::Bgra8Unorm);
    PlenixGlLayer aloneLayer = context->layer(context->framebufferOf(*alone), width, height);
    // Written out instead of calling create(), because this renderer draws into the small texture
    // and not into the fixture's host. The renderer pointer and the clock have to be set by hand
    // as well: the settling loop advances that clock, and fades would not end without it.
    handle = plenix_create(&aloneLayer, plenix::gpu::testing::observeAll, nullptr);
    ASSERT_NE(handle, nullptr);
    renderer = plenix::renderer::fromHandle(handle);
    renderer->setClock(clock);
    plenix_scene_submit(handle, scene.get(), &small);
    drawUntilSettled();
    const auto expected = context->read(*alone);
    EXPECT_TRUE(plenix_shutdown(handle));
    plenix_destroy(handle);
    handle = nullptr;

    // As the child of a main output of another size.
    create();
    auto childHost = device->createTexture("child host", {width, height}, plenix::gpu::TextureFormat::Bgra8Unorm);
    PlenixGlLayer childLayer = context->layer(context->framebufferOf(*childHost), width, height);
    ASSERT_TRUE(plenix_add_child(handle, &childLayer));
    // The root keeps the full 1200 × 800 view. A mask or clip flipped by the root's height instead
    // of the child's would be 500 pixels off in the 300 pixel high child.
    PlenixConfiguration root = view(true);
    plenix_scene_submit(handle, scene.get(), &root);
    plenix_child_submit(handle, scene.get(), &small);
    drawUntilSettled();
    const auto child = context->read(*childHost);
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    EXPECT_TRUE(context->image(*childHost).save(QString(PLENIX_ARTIFACTS_DIR) + "/renderer-child-output.png"));
    ASSERT_EQ(child.size(), expected.size());
    std::size_t differing = 0;
    std::size_t opaque = 0;
    for (std::size_t i = 0; i < child.size(); ++i) {
        differing += std::memcmp(&child[i], &expected[i], sizeof(Rgba)) != 0;
        opaque += expected[i].alpha == 255;
    }
    // Guards the comparison below: two empty pictures would match as well. At least a quarter of
    // the 120000 pixels, more than 30000, must be opaque.
    EXPECT_GT(opaque, child.size() / 4) << "the frame covers the view";
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(plenix_remove_child(handle));
}

} // namespace
