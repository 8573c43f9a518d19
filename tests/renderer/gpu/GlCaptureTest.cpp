// Captures on a real GL 3.3 core context: a page's copied pixels become a preview texture that
// the host reads back through plenix_copy_frame_preview.
#include "GlRendererFixture.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using plenix::gpu::Extent;
using plenix::gpu::testing::Rgba;

struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};

// A page picture with a different colour in each quadrant and a gradient along x.
std::vector<std::uint8_t> pagePixels(std::uint32_t width, std::uint32_t height)
{
    // The size is widened before multiplying, so the product is not computed in 32 bits.
    std::vector<std::uint8_t> bgra(std::size_t {width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &bgra[(std::size_t {y} * width + x) * 4];
            // Bytes are stored blue, green, red, alpha. Blue tells top from bottom and red tells
            // left from right, so a flipped or mirrored copy fails the corner checks; the green
            // gradient makes neighbouring columns differ in a copy that is shifted.
            p[0] = static_cast<std::uint8_t>(y < height / 2 ? 200 : 20);
            p[1] = static_cast<std::uint8_t>(x * 255 / width);
            p[2] = static_cast<std::uint8_t>(x < width / 2 ? 30 : 230);
            p[3] = 255;
        }
    }
    return bgra;
}

class GlCaptureTest : public plenix::gpu::testing::GlRendererFixture {
protected:
    void SetUp() override
    {
        prepare(64, 64);
        create();
    }

    // Runs one upkeep pass under the GPU lock. A failed assertion leaves this helper but not the
    // test that called it, which carries on to its own checks.
    void upkeep()
    {
        auto gpu = renderer->lockGpu();
        const auto kept = renderer->upkeep(*gpu);
        ASSERT_TRUE(kept.has_value()) << kept.error().message();
    }
};

TEST_F(GlCaptureTest, APageImageIsCapturedPixelForPixelUpTo512)
{
    struct Row {
        std::uint32_t width, height;
        std::uint32_t previewWidth, previewHeight;
    };
    // The first two sizes fit into 512 and keep every pixel; 1024 × 512 is halved to 512 × 256.
    // The rows run on one renderer, each with its own page id and scene.
    const Row rows[] = {{300, 200, 300, 200}, {512, 96, 512, 96}, {1024, 512, 512, 256}};
    std::uint64_t page = 0;
    for (const Row& row : rows) {
        ++page;
        std::unique_ptr<PlenixScene, SceneDeleter> scene(plenix_scene_empty(7));
        const PlenixRestoredFrame frame {1, 1, 0, 0, 400, 300};
        ASSERT_TRUE(plenix_scene_restore(scene.get(), &frame, 1, 0));
        // Frame 1 is tied to the page, so the capture asked for by page below can be fetched by
        // frame.
        ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, page));

        PlenixConfiguration viewport {};
        viewport.page_pixels[0] = row.width;
        viewport.page_pixels[1] = row.height;
        viewport.backing_scale = 1;
        viewport.viewport_generation = 1;
        ASSERT_TRUE(plenix_configure_page(handle, page, &viewport, false));
        plenix_promote_surface(handle, page);
        plenix_foreground(handle, page);
        upkeep();

        PlenixPagePaint paint {};
        paint.width = paint.source_width = row.width;
        paint.height = paint.source_height = row.height;
        paint.sequence = 1;
        paint.has_sequence = 1;
        paint.whole_content = 1;
        PlenixPageAcquired acquired {};
        ASSERT_TRUE(plenix_acquire_page(handle, page, false, &paint, &acquired)) << row.width;
        // With GL the pointer field carries a texture name, not an address, so it is narrowed back
        // to 32 bits before use.
        const auto name = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(acquired.texture));
        const Extent size {row.width, row.height};
        // The test plays the page's painter: it fills the lent texture between acquire and finish.
        // The capture is requested after finish, when the lease has been handed back with its
        // pixels in place.
        context->write(name, size, pagePixels(row.width, row.height));
        plenix_finish(handle, acquired.lease, true);

        ASSERT_TRUE(plenix_capture_page(handle, scene.get(), page, 1));
        // Request, upkeep, publish, copy: the preview is fetched in the last step, after
        // publishing has reported one capture.
        upkeep();
        // Publishing matches captures to scenes by id, and 7 is the id the scene was created with.
        const PlenixScenePair pairs[] = {{7, scene.get()}};
        ASSERT_EQ(plenix_publish_captures(handle, pairs, 1), 1u);
        void* preview = plenix_copy_frame_preview(handle, scene.get(), 1);
        ASSERT_NE(preview, nullptr) << row.width;

        const Extent previewSize {row.previewWidth, row.previewHeight};
        const auto captured =
            context->read(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(preview)), previewSize);
        if (previewSize == size) {
            // The source is read back from its texture instead of reusing the generated bytes, so
            // both sides pass through the same conversion and row order.
            const auto source = context->read(name, size);
            ASSERT_EQ(captured.size(), source.size());
            std::size_t different = 0;
            for (std::size_t i = 0; i < source.size(); ++i) {
                const Rgba& a = captured[i];
                const Rgba& b = source[i];
                different += a.red != b.red || a.green != b.green || a.blue != b.blue || a.alpha != b.alpha ? 1 : 0;
            }
            EXPECT_EQ(different, 0u) << row.width << " × " << row.height;
        } else {
            // Downsampled: each quadrant keeps its colour (rows come back top row last).
            const auto at = [&](std::uint32_t x, std::uint32_t y) {
                return captured[std::size_t {y} * previewSize.width + x];
            };
            // Samples lie 8 pixels in from the corners, far from the quadrant borders where
            // downsampling blends colours. For a height of 256 the top left sample is in row 247.
            const Rgba topLeft = at(8, previewSize.height - 1 - 8);
            const Rgba bottomRight = at(previewSize.width - 8, 8);
            EXPECT_EQ(topLeft.red, 30);
            EXPECT_EQ(topLeft.blue, 200);
            EXPECT_EQ(bottomRight.red, 230);
            EXPECT_EQ(bottomRight.blue, 20);
        }
        // The page is given up before the next row brings its own; the renderer and its statistics
        // carry on across all rows.
        plenix_retire_page(handle, page);
    }
    EXPECT_EQ(plenix_statistics(handle).real_captures, 3u);
    EXPECT_EQ(plenix_statistics(handle).failure, 0u);
}

} // namespace
