// Captures, bitmap previews, saved thumbnails, captions and the page storage the draw keeps,
// over the recording GPU: what the C functions accept, the tokens they hand the scene, and
// what one upkeep pass of the draw makes of the queues.
#include "PageFixture.h"
#include "TestEnvironment.h"

#include "renderer/capi/plenix.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace plenix::renderer;
using plenix::renderer::testing::PageFixture;

constexpr std::uint64_t mib = 1024 * 1024;
// Scenes are created with this handle, and publish tables and caption keys use it again, so that
// the renderer can match them.
constexpr std::uint64_t plenixHandle = 7;

// Lets the scene handle free its scene through the C function, also when an ASSERT leaves the test
// early.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using SceneHandle = std::unique_ptr<PlenixScene, SceneDeleter>;

// Gives the tests the steps a picture goes through: a C call queues a request against a scene's
// frame, an upkeep pass makes the texture, and a publish hands the finished token to the scene.
// Tests stop between these steps to look at the queues.
class CaptureTest : public PageFixture {
protected:
    // Holds the GPU lock for the whole pass and releases it on return. Tests keep their own locks
    // in short scopes that end before calling this, and where they hold both locks they take the
    // GPU's before the state's.
    std::expected<void, plenix::gpu::GpuError> upkeep()
    {
        auto gpu = renderer->lockGpu();
        return renderer->upkeep(*gpu);
    }

    // A scene of one frame of `kind`, `width` × `height` points below a header of `header`.
    static SceneHandle sceneWith(std::uint32_t kind, double width = 100, double height = 80, double header = 0)
    {
        SceneHandle scene(plenix_scene_empty(plenixHandle));
        const PlenixRestoredFrame record {1, 1, 0, 0, width, height};
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void,
        // and this one returns the scene.
        EXPECT_TRUE(plenix_scene_restore(scene.get(), &record, kind, header));
        return scene;
    }

    // Page 1 live in frame 1 with one published paint of 100 × 80 pixels.
    SceneHandle livePage()
    {
        // The order matters: the page is bound and configured, promoted to a surface, given
        // storage by an upkeep pass, and only then painted. The paint needs the storage from that
        // pass.
        SceneHandle scene = sceneWith(1);
        EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 1));
        EXPECT_TRUE(configure(1, page(100, 80)));
        plenix_promote_surface(handle, 1);
        EXPECT_TRUE(upkeep().has_value()) << "the draw makes the page's storage";
        EXPECT_TRUE(paintPage(1, 100, 80, 1));
        return scene;
    }

    std::uint64_t publish(PlenixScene* scene, std::uint32_t count = 1)
    {
        // The table has one entry, while the count is passed on separately so that a test can
        // claim an oversized table and expect it to be refused.
        const PlenixScenePair pairs[] = {{plenixHandle, scene}};
        return plenix_publish_captures(handle, pairs, count);
    }

    static std::vector<std::uint8_t> pixels(std::uint32_t width, std::uint32_t height, std::uint8_t value = 0x40)
    {
        // Rows are tightly packed at four bytes a pixel. The width is widened to size_t first, so
        // the product is not computed in 32 bits.
        return std::vector<std::uint8_t>(std::size_t {width} * height * 4, value);
    }
};

TEST_F(CaptureTest, ACaptureIsShownOnceItIsResidentAndPublished)
{
    SceneHandle scene = livePage();
    EXPECT_FALSE(plenix_capture_page(handle, scene.get(), 2, 1)) << "the frame is bound to another page";
    ASSERT_TRUE(plenix_capture_page(handle, scene.get(), 1, 1));
    EXPECT_TRUE(plenix_scene_preview_pending(scene.get(), 1));
    EXPECT_FALSE(plenix_has_preview(handle, scene.get(), 1));
    EXPECT_FALSE(plenix_capture_page(handle, scene.get(), 1, 1)) << "one capture of a page at a time";

    // The pass finishes the capture, yet the frame stays pending: the scene learns of the picture
    // only through a publish.
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(plenix_statistics(handle).real_captures, 1u);
    // A refused publish must leave the finished capture in place, which the successful publish two
    // steps later depends on.
    EXPECT_EQ(publish(scene.get(), 35), 0u) << "a table of 35 scenes takes nothing";
    EXPECT_TRUE(plenix_scene_preview_pending(scene.get(), 1));
    EXPECT_EQ(publish(scene.get()), 1u);
    EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1));
    EXPECT_TRUE(plenix_has_preview(handle, scene.get(), 1));
    EXPECT_NE(plenix_copy_frame_preview(handle, scene.get(), 1), nullptr);

    // Taken after the last C call of the test, and kept to the end so that the page entry stays
    // unchanged while its key is read.
    auto state = renderer->lockState();
    ASSERT_TRUE(state->pages.at(1).capture_key.has_value());
    const PreviewKey key = *state->pages.at(1).capture_key;
    EXPECT_NE(key.token & noPreviewToken, 0u) << "renderer tokens have the top bit";
    // The resolution is the longer side, here 100 of 100 × 80.
    EXPECT_EQ(key.resolution, 100u) << "a page image below 512 pixels keeps its size";
    EXPECT_EQ(key.width, 100u);
    EXPECT_EQ(key.height, 80u);
}

TEST_F(CaptureTest, AFrameWithANewArtifactDropsItsCapture)
{
    SceneHandle scene = livePage();
    ASSERT_TRUE(plenix_capture_page(handle, scene.get(), 1, 1));
    ASSERT_TRUE(upkeep().has_value());
    // The discard falls between the finished capture and its publish. The capture was made for a
    // request the frame no longer has, so it must not appear there.
    plenix_scene_discard_web_preview(scene.get(), 1);
    EXPECT_EQ(publish(scene.get()), 0u) << "the record no longer matches the frame's request";
    EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1));
    EXPECT_EQ(publish(scene.get()), 0u) << "and it was consumed";
}

TEST_F(CaptureTest, OutstandingWorkLimitsCapturesAndBitmaps)
{
    // A page capture and a bitmap share one limit of two outstanding pictures. A finished capture
    // keeps its place until it is published, so the first poster fits and the second does not.
    SceneHandle scene = livePage();
    SceneHandle media = sceneWith(4);
    const auto poster = pixels(8, 8);
    ASSERT_TRUE(plenix_capture_page(handle, scene.get(), 1, 1));
    ASSERT_TRUE(upkeep().has_value()) << "finished, not yet published";
    ASSERT_TRUE(plenix_media_preview(handle, media.get(), 1, 8, 8, poster.data(), poster.size()));
    EXPECT_FALSE(plenix_media_preview(handle, media.get(), 1, 8, 8, poster.data(), poster.size()))
        << "one queued and one finished";
    // Refusing a bitmap does not count as a rejected capture.
    EXPECT_EQ(plenix_statistics(handle).capture_rejections, 0u);
    // Publishing the page's capture frees one place, although the poster's own scene is not in the
    // table.
    EXPECT_EQ(publish(scene.get()), 1u);
    EXPECT_TRUE(plenix_media_preview(handle, media.get(), 1, 8, 8, poster.data(), poster.size()));
}

TEST_F(CaptureTest, BitmapPreviewsWithinTheirLimits)
{
    struct Row {
        const char* name;
        std::uint32_t kind;
        std::uint32_t width, height;
        std::int64_t lengthChange;
        bool accepted;
    };
    // Either side may be at most 512 pixels, and the length must equal width · height · 4 exactly.
    // Kind 1 is refused here even with a well-formed picture.
    const Row rows[] = {
        {"512 × 512", 4, 512, 512, 0, true},
        {"513 wide", 4, 513, 10, 0, false},
        {"513 high", 2, 10, 513, 0, false},
        {"a byte short", 3, 64, 64, -1, false},
        {"a byte over", 3, 64, 64, 1, false},
        {"no width", 4, 0, 10, 0, false},
        {"a webpage frame needs its page", 1, 64, 64, 0, false},
        {"1 × 1 of a PDF", 2, 1, 1, 0, true},
    };
    for (const Row& row : rows) {
        // A new scene for each row keeps one row's pending request from deciding the next.
        SceneHandle scene = sceneWith(row.kind);
        // At least one pixel is allocated, so the row without a width still passes a valid pointer
        // and is refused for its size.
        const auto picture = pixels(std::max(row.width, 1u), std::max(row.height, 1u));
        // The change is added in unsigned arithmetic, where −1 wraps round as intended: 64 · 64 ·
        // 4 − 1 gives 16383.
        const std::uint64_t length = std::uint64_t {row.width} * row.height * 4 + row.lengthChange;
        EXPECT_EQ(plenix_media_preview(handle, scene.get(), 1, row.width, row.height, picture.data(), length),
            row.accepted)
            << row.name;
        EXPECT_EQ(plenix_scene_preview_pending(scene.get(), 1), row.accepted) << row.name;
        // Runs for refused rows too, to show that a refusal leaves nothing behind for the pass or
        // the publish. For accepted rows the publish also frees the outstanding place.
        ASSERT_TRUE(upkeep().has_value()) << row.name;
        EXPECT_EQ(publish(scene.get()), row.accepted ? 1u : 0u) << row.name;
        EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1)) << row.name;
        EXPECT_EQ(plenix_has_preview(handle, scene.get(), 1), row.accepted) << row.name;
    }
}

TEST_F(CaptureTest, EmbeddedPagePicturesNeedTheirLogicalSize)
{
    SceneHandle scene = sceneWith(1);
    // The frame is bound to page 5 and then marked as embedded. Later calls must name that same
    // page.
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 5));
    ASSERT_TRUE(plenix_scene_attach_embedded(scene.get(), 1, 5));
    const auto picture = pixels(32, 16);
    // These three calls differ from the accepted one in a single argument each: a logical width of
    // 0, page 6 instead of 5, and null pixels. The accepted picture has 32 × 16 pixels for a
    // logical 16 × 8.
    EXPECT_FALSE(plenix_bitmap_preview(handle, scene.get(), 1, 5, 32, 16, picture.data(), picture.size(), 0, 8));
    EXPECT_FALSE(plenix_bitmap_preview(handle, scene.get(), 1, 6, 32, 16, picture.data(), picture.size(), 16, 8));
    EXPECT_FALSE(plenix_bitmap_preview(handle, scene.get(), 1, 5, 32, 16, nullptr, picture.size(), 16, 8));
    ASSERT_TRUE(plenix_bitmap_preview(handle, scene.get(), 1, 5, 32, 16, picture.data(), picture.size(), 16, 8));
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(publish(scene.get()), 1u);
    EXPECT_TRUE(plenix_has_preview(handle, scene.get(), 1));
}

TEST_F(CaptureTest, ThumbnailsAreAskedAtTheirLadderSize)
{
    struct Row {
        double zoom;
        double scale;
        std::uint32_t size;
    };
    // 100 × 80 points with a 20-point header: d = scale × 100 × zoom.
    const Row rows[] = {{1, 2, 256}, {0.5, 2, 128}, {0.25, 1, 128}, {4, 2, 256}};
    for (const Row& row : rows) {
        SceneHandle scene = sceneWith(1, 100, 60, 20);
        ASSERT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, row.zoom));
        EXPECT_EQ(plenix_thumbnail_size(handle, scene.get(), 1, 800, 600, row.scale, 0), row.size) << row.zoom;
    }

    SceneHandle scene = sceneWith(1, 100, 60, 20);
    // Asking is only a query: the second call gives the same answer because the first reserves
    // nothing.
    EXPECT_EQ(plenix_thumbnail_size(handle, scene.get(), 1, 800, 600, 1, 0), 128u);
    EXPECT_EQ(plenix_thumbnail_size(handle, scene.get(), 1, 800, 600, 1, 0), 128u);
    // A size of 0 means that no thumbnail is wanted, here because the view has no area in which to
    // show the frame.
    EXPECT_EQ(plenix_thumbnail_size(handle, scene.get(), 1, -10, -10, 1, 0), 0u) << "out of view";
    const auto big = pixels(257, 1);
    // The byte count matches the dimensions, so the width of 257 is what gets this picture
    // refused.
    EXPECT_FALSE(plenix_saved_thumbnail(handle, scene.get(), 1, 257, 1, big.data(), big.size(), 800, 600, 1, 0));
    const auto thumbnail = pixels(128, 100);
    ASSERT_TRUE(
        plenix_saved_thumbnail(handle, scene.get(), 1, 128, 100, thumbnail.data(), thumbnail.size(), 800, 600, 1, 0));
    // Once a picture is queued the frame asks for no more, and a second one is refused until the
    // first is dealt with.
    EXPECT_EQ(plenix_thumbnail_size(handle, scene.get(), 1, 800, 600, 1, 0), 0u) << "pending";
    EXPECT_FALSE(
        plenix_saved_thumbnail(handle, scene.get(), 1, 128, 100, thumbnail.data(), thumbnail.size(), 800, 600, 1, 0));
    EXPECT_FALSE(plenix_has_preview(handle, scene.get(), 1)) << "saved thumbnails are not previews";
}

TEST_F(CaptureTest, EightThumbnailsWaitAtMost)
{
    std::vector<SceneHandle> scenes;
    const auto thumbnail = pixels(16, 16);
    // A frame holds one waiting thumbnail at a time, so nine scenes are needed to fill the queue.
    // No upkeep runs in the loop, so nothing leaves the queue and the ninth call is refused.
    for (int i = 0; i < 9; ++i) {
        scenes.push_back(sceneWith(1));
        EXPECT_EQ(plenix_saved_thumbnail(handle, scenes.back().get(), 1, 16, 16, thumbnail.data(), thumbnail.size(),
                      800, 600, 1, 0),
            i < 8)
            << i;
    }
}

TEST_F(CaptureTest, CaptionsAreUploadedOnceAndReplacedWhole)
{
    const auto caption = pixels(200, 30);
    const PlenixCaptionMetrics metrics {80, 40, 60, 30, 0, 0};
    const PlenixSkinMetrics skin {};
    const auto skinPixels = pixels(64, 64);
    // Null cuts are accepted here because both cut counts in the metrics and the length passed are
    // 0.
    plenix_set_caption(handle, plenixHandle, 1, 200, 30, &metrics, caption.data(), nullptr, 2, 0);
    plenix_set_header_skin(handle, 64, 64, &skin, skinPixels.data(), 1);
    // The lock lives for one expression, so it is released again before the next upkeep takes it.
    const auto uploads = [&] { return renderer->lockGpu()->captions.uploads; };
    const auto textures = [&] { return renderer->lockGpu()->captions.textures.size(); };

    ASSERT_TRUE(upkeep().has_value());
    // One upload for the caption and one for the skin.
    EXPECT_EQ(uploads(), 2u);
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(uploads(), 2u) << "the same set uploads nothing";

    // Identical bytes still count as a new picture, since setting a caption replaces it without
    // comparing pixels. The texture count stays at 2 because the old texture is replaced under its
    // key.
    plenix_set_caption(handle, plenixHandle, 1, 200, 30, &metrics, caption.data(), nullptr, 2, 0);
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(uploads(), 3u) << "a new picture under the same key";
    EXPECT_EQ(textures(), 2u);
    EXPECT_TRUE(renderer->lockGpu()->captions.retired.empty()) << "no flight held the old texture";

    // A zero size with null pointers removes the caption. The texture that remains is the skin's.
    plenix_set_caption(handle, plenixHandle, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(textures(), 1u);
}

TEST_F(CaptureTest, TheCaptionSetKeepsItsRules)
{
    const auto caption = pixels(20, 6);
    const PlenixCaptionMetrics metrics {10, 10, 10, 10, 1, 1};
    // Three cuts: one for the title and one for the domain as the metrics claim, and the last for
    // the suffix. A list of one is thus too short for the two claimed.
    const float cuts[] = {4, 8, 12};
    const auto changes = [&] { return renderer->lockState()->changes; };
    const auto stored = [&] { return renderer->lockState()->captions->size(); };

    struct Row {
        const char* name;
        std::uint32_t width, height;
        double scale;
        std::size_t cut_count;
        const float* cuts;
        bool stored;
    };
    const Row rows[] = {
        {"accepted", 20, 6, 1, 3, cuts, true},
        {"fewer cuts than title and domain claim", 20, 6, 1, 1, cuts, false},
        {"cuts missing", 20, 6, 1, 3, nullptr, false},
        {"scale above 2", 20, 6, 2.5, 3, cuts, false},
        {"scale below 1", 20, 6, 0.5, 3, cuts, false},
        {"taller than 120", 20, 121, 1, 3, cuts, false},
        {"wider than 2048", 2049, 6, 1, 3, cuts, false},
        {"more than 3075 cuts", 20, 6, 1, 3076, cuts, false},
    };
    std::uint64_t frame = 0;
    // Every row uses a new frame number, so an accepted caption adds an entry instead of replacing
    // one, and the set's size shows the verdict.
    for (const Row& row : rows) {
        const auto picture = pixels(row.width, row.height);
        const std::size_t before = stored();
        plenix_set_caption(handle, plenixHandle, ++frame, row.width, row.height, &metrics, picture.data(), row.cuts,
            row.scale, row.cut_count);
        EXPECT_EQ(stored(), before + (row.stored ? 1 : 0)) << row.name;
    }

    // The counter tells whether a call altered anything. Calls without effect must leave it alone,
    // or they would be taken for changes.
    const std::uint64_t before = changes();
    plenix_set_caption(handle, plenixHandle, 999, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(changes(), before) << "removing a caption that is not there";

    PlenixHeaderState header {};
    header.enabled = 3;
    // Frame 998 has no caption, while frame 1 still has the one accepted in the first row.
    plenix_set_header_state(handle, plenixHandle, 998, &header);
    EXPECT_EQ(changes(), before) << "no state without a caption";
    plenix_set_header_state(handle, plenixHandle, 1, &header);
    EXPECT_EQ(changes(), before + 1);
    // An equal state is recognised by its contents, so a host may send the same state repeatedly
    // without causing changes.
    plenix_set_header_state(handle, plenixHandle, 1, &header);
    EXPECT_EQ(changes(), before + 1) << "an equal state";
    plenix_set_caption(handle, plenixHandle, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(renderer->lockState()->header_states->contains(CaptionKey::of(plenixHandle, 1)))
        << "the state goes with its caption";

    // The set is empty after the removal above, so this stores frames 100 to 163 and leaves the
    // counter at 164, a frame not yet stored. That makes the next call a true 65th caption.
    for (frame = 100; stored() < 64; ++frame)
        plenix_set_caption(handle, plenixHandle, frame, 20, 6, &metrics, caption.data(), cuts, 1, 3);
    plenix_set_caption(handle, plenixHandle, frame, 20, 6, &metrics, caption.data(), cuts, 1, 3);
    EXPECT_EQ(stored(), 64u) << "a 65th frame caption";
    // Replacing frame 100 is allowed although the set is full. The skin lives in the same set but
    // outside the limit of 64, which brings the size to 65.
    plenix_set_caption(handle, plenixHandle, 100, 20, 6, &metrics, caption.data(), cuts, 1, 3);
    const PlenixSkinMetrics skin {};
    plenix_set_header_skin(handle, 20, 6, &skin, caption.data(), 1);
    EXPECT_EQ(stored(), 65u) << "a stored frame's new picture and the skin are taken";
}

TEST_F(CaptureTest, StorageStaysUnderTheSharedCeiling)
{
    struct Row {
        const char* name;
        std::uint64_t others;   // storage held elsewhere
        bool reclaimable;       // a background page with 48 MiB of storage
        std::uint64_t previews; // evictable preview bytes
        bool made;
    };
    // The ceiling is 256 MiB and the page wants 16 MiB textures. 250 + 16 is too much unless the
    // background page gives up its 48. 235 + 16 = 251 fits alone, but with 10 MiB of previews it
    // would be 261, so previews must go.
    const Row rows[] = {
        {"250 MiB and nothing to give way", 250 * mib, false, 0, false},
        {"250 MiB of which a background page holds 48", 202 * mib, true, 0, true},
        {"235 MiB and 10 MiB of previews", 235 * mib, false, 10 * mib, true},
        {"235 MiB alone", 235 * mib, false, 0, true},
    };
    for (const Row& row : rows) {
        // Every row starts with a new renderer and a new recording, so that bytes, pages and
        // faults of the row before cannot carry over.
        TearDown();
        recording = std::make_shared<plenix::gpu::fake::Recording>();
        SetUp();
        SceneHandle scene = sceneWith(1);
        ASSERT_TRUE(configure(1, page(100, 80)));
        plenix_promote_surface(handle, 1);
        // Page 1 is in the foreground, which leaves page 2, where a row has it, as the background
        // page that can give way.
        plenix_foreground(handle, 1);
        if (row.reclaimable) {
            ASSERT_TRUE(configure(2, page(2048, 2048)));
            plenix_promote_surface(handle, 2);
        }
        ASSERT_TRUE(upkeep().has_value());
        ASSERT_TRUE(paintPage(1, 100, 80, 1)) << "a resize waits for the paint of the size before";
        {
            auto gpu = renderer->lockGpu();
            auto state = renderer->lockState();
            // Raises the byte counter without making textures, so the test reaches the ceiling
            // without allocating hundreds of MiB.
            state->storage_allocation_bytes += row.others;
            if (row.previews > 0) {
                // The charge and the size stored in the image are the same number, so the
                // accounting stays balanced when the image is evicted.
                gpu->previews->charge(row.previews);
                gpu->previews->insert(PreviewKey {1, 2, 3, 64, 64, 64},
                    std::make_shared<CachedImage>(CachedImage {nullptr, nullptr, row.previews}));
            }
        }
        // The foreground page now wants 16 MiB textures.
        ASSERT_TRUE(configure(1, page(2048, 2048, 1, 2)));
        ASSERT_TRUE(upkeep().has_value()) << row.name;
        ASSERT_TRUE(upkeep().has_value()) << row.name;
        const std::size_t owner = ownerOfPage(1);
        // Read before the state lock is taken, through a temporary GPU lock that ends with the
        // statement. This keeps the order of GPU before state.
        const std::uint64_t previewBytes = renderer->lockGpu()->previews->bytes();
        auto state = renderer->lockState();
        const StorageRange range = rangeOf(owner);
        // Looks only in the storage range of page 1's owner, because page 2 can have textures 2048
        // wide as well.
        const bool made =
            std::any_of(state->images.begin() + range.first, state->images.begin() + range.first + range.count,
                [](const auto& image) { return image && image->width == 2048; });
        EXPECT_EQ(made, row.made) << row.name;
        // Storage and previews share the ceiling, so their sum is checked, also in the row where
        // the new storage could not be made.
        EXPECT_LE(state->storage_allocation_bytes + previewBytes, 256 * mib) << row.name;
        if (row.reclaimable) {
            // The background page lost its storage to the foreground page and is therefore no
            // longer enabled.
            EXPECT_FALSE(state->pages.at(2).enabled) << row.name;
        }
    }
}

TEST_F(CaptureTest, TheOutputBudgetIsWhatTheDrawablesLeave)
{
    {
        auto gpu = renderer->lockGpu();
        // Every output starts as configured at the same fitted size. A value of 0 afterwards shows
        // that the pass has asked for that output to be fitted again.
        for (Output& output : gpu->outputs) {
            output.fitted = {3840, 2160};
            output.configured = 1;
        }
        // Just this output is marked as limited, so the first pass must reset it and leave output
        // 0 alone.
        gpu->outputs[1].limited = true;
    }
    ASSERT_TRUE(upkeep().has_value());
    const std::uint64_t six = 6 * Extent::drawableBytes(3840, 2160);
    {
        auto gpu = renderer->lockGpu();
        EXPECT_EQ(gpu->output_budget, 192 * mib - six) << "no working set size: 192 MiB less six drawables";
        EXPECT_EQ(gpu->outputs[1].configured, 0u) << "a limited output fits again within the new budget";
        EXPECT_EQ(gpu->outputs[0].configured, 1u);
        // Set back to 1 to see whether the following pass touches it again.
        gpu->outputs[1].configured = 1;
    }
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(renderer->lockGpu()->outputs[1].configured, 1u) << "unchanged until a second has passed";
    // Unlike a changed budget, this notice also resets output 0, which was never limited.
    plenix_output_capacity_changed(handle, 1);
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(renderer->lockGpu()->outputs[0].configured, 0u) << "a constrained capacity refits every output";
}

TEST_F(CaptureTest, AllocationFaultStopsTheFirstStorage)
{
    // The variables have to be set before the renderer is built again below, since its switches
    // are read when it is created.
    plenix::renderer::test_support::Environment environment;
    environment.set("PLENIX_TEST_MODE", "1");
    environment.set("PLENIX_FAULT", "allocation");
    TearDown();
    SetUp();
    ASSERT_TRUE(configure(1, page(100, 80)));
    plenix_promote_surface(handle, 1);
    // The pass itself succeeds. The failure shows in the renderer's fault code and in the absence
    // of any storage.
    ASSERT_TRUE(upkeep().has_value());
    EXPECT_EQ(renderer->fault(), 2u);
    auto state = renderer->lockState();
    EXPECT_TRUE(std::ranges::none_of(state->images, [](const auto& image) { return image.has_value(); }));
}

TEST_F(CaptureTest, TexturesThatCannotBeMadeEndTheirStepWithoutACrash)
{
    struct Row {
        const char* label;
        bool fails; // the upkeep ends with a failure rather than leaving the picture for later
    };
    // Each label names the texture that the recording GPU refuses to make. The flag says whether
    // the pass reports the failure to its caller; the fault code is expected either way.
    const Row rows[] = {
        {"Native webpage caption", false},
        {"Immutable real page preview", true},
        {"Native media preview", true},
        {"Owned browser pixels", true},
        {"Cached preview", false},
        {"Navigation fixture artwork", false},
    };
    for (const Row& row : rows) {
        TearDown();
        recording = std::make_shared<plenix::gpu::fake::Recording>();
        SetUp();
        // Cached bytes are compared with this starting value, so whatever a new renderer already
        // holds does not count as a leak.
        const std::uint64_t baseBytes = renderer->lockGpu()->previews->bytes();
        SceneHandle scene;
        // A std::string makes the comparisons below compare characters; two const char pointers
        // would compare addresses.
        const std::string label = row.label;
        // Preparation that needs working textures comes before the refusal is armed: the capture
        // row needs a painted page, which takes an upkeep pass of its own.
        if (label == "Immutable real page preview") {
            scene = livePage();
            ASSERT_TRUE(plenix_capture_page(handle, scene.get(), 1, 1));
        } else if (label == "Owned browser pixels") {
            ASSERT_TRUE(configure(1, page(100, 80)));
            plenix_promote_surface(handle, 1);
        }
        // From here on a texture with this label fails.
        recording->refuseTexture = label;
        if (label == "Native webpage caption") {
            const auto caption = pixels(200, 30);
            const PlenixCaptionMetrics metrics {80, 40, 60, 30, 0, 0};
            plenix_set_caption(handle, plenixHandle, 1, 200, 30, &metrics, caption.data(), nullptr, 2, 0);
        } else if (label == "Native media preview") {
            scene = sceneWith(4);
            const auto poster = pixels(8, 8);
            ASSERT_TRUE(plenix_media_preview(handle, scene.get(), 1, 8, 8, poster.data(), poster.size()));
        } else if (label == "Cached preview") {
            scene = sceneWith(1);
            const auto thumbnail = pixels(16, 16);
            ASSERT_TRUE(plenix_saved_thumbnail(handle, scene.get(), 1, 16, 16, thumbnail.data(), thumbnail.size(), 800,
                600, 1, 0));
        }

        // The artwork is made by a draw and not by an upkeep pass alone, so this row submits a
        // scene with two tab slots and draws it.
        if (label == "Navigation fixture artwork") {
            scene.reset(plenix_scene_empty(plenixHandle));
            const std::uint32_t slots[] = {0, 1};
            plenix_scene_tab_slots(scene.get(), slots, 2);
            PlenixConfiguration configuration = plenix::renderer::testing::view();
            plenix_scene_submit(handle, scene.get(), &configuration);
            plenix_draw(handle);
            // The inner scope releases the GPU lock before it is taken again below for the common
            // checks.
            auto gpu = renderer->lockGpu();
            EXPECT_FALSE(gpu->tab_art[0]) << label;
            EXPECT_FALSE(gpu->tab_art[1]) << label;
        } else {
            EXPECT_EQ(upkeep().has_value(), !row.fails) << label;
        }
        EXPECT_EQ(renderer->fault(), 4u) << label << ": the device's error is the renderer's failure";

        auto gpu = renderer->lockGpu();
        auto state = renderer->lockState();
        EXPECT_EQ(gpu->previews->bytes(), baseBytes) << label << ": every reservation given back";
        EXPECT_TRUE(gpu->captions.textures.empty()) << label;
        EXPECT_EQ(state->captures_in_progress, 0u) << label;
        EXPECT_FALSE(state->capture_in_flight.has_value()) << label;
        EXPECT_EQ(state->outstanding(), 0u) << label;
        EXPECT_EQ(state->queued_bitmap_bytes, 0u) << label;
        EXPECT_EQ(state->bitmap_upload_staging_bytes, 0u) << label;
        // This row's page was painted and keeps its storage, so the checks for empty storage
        // further down do not apply. What matters is that the failed capture no longer holds the
        // page's latest paint.
        if (label == "Immutable real page preview") {
            const std::size_t index = state->pool.latest(OwnerKind::Main, 0)->index;
            EXPECT_EQ(state->pool.entry(index).holds, 0u) << "the capture's hold on the page's paint is released";
            continue;
        }
        EXPECT_EQ(state->storage_allocation_bytes, 0u) << label;
        // Goes through every slot, because a failed allocation could leave an image or a reserved
        // lease behind in any of them.
        for (std::size_t index = 0; index < storageCount; ++index) {
            EXPECT_FALSE(state->images[index].has_value()) << label << " " << index;
            EXPECT_TRUE(state->pool.idle(index)) << label << ": no lease reserved or held at " << index;
        }
    }

    // A second recording serves a separate creation attempt, so the fixture's own renderer is not
    // involved. Without this texture creation must return an error instead of a renderer.
    auto refusing = std::make_shared<plenix::gpu::fake::Recording>();
    refusing->refuseTexture = "Shared placeholder and outline";
    const auto made = Renderer::create(plenix::gpu::fake::makeRecordingInstance(refusing), layer,
        plenix::renderer::testing::observeAll, nullptr, plenix::renderer::RendererSwitches::read());
    ASSERT_FALSE(made.has_value()) << "a renderer without its placeholder";
    EXPECT_EQ(made.error().message(), "Placeholder texture not made");
}

TEST_F(CaptureTest, ShutdownLeavesNoCaptionArtworkOrQueuedPicture)
{
    // One buffer of 200 · 30 · 4 = 24000 bytes serves all the pictures of this test. The largest
    // other use, the 64 × 64 skin, needs 16384.
    const auto caption = pixels(200, 30);
    const PlenixCaptionMetrics metrics {80, 40, 60, 30, 0, 0};
    const PlenixSkinMetrics skin {};
    plenix_set_caption(handle, plenixHandle, 1, 200, 30, &metrics, caption.data(), nullptr, 2, 0);
    plenix_set_header_skin(handle, 64, 64, &skin, caption.data(), 1);
    PlenixHeaderState header {};
    header.enabled = 1;
    plenix_set_header_state(handle, plenixHandle, 1, &header);

    // One draw makes the caption textures and the fixture artwork.
    SceneHandle tiles(plenix_scene_empty(plenixHandle));
    // Two slots make the draw fill both artwork entries, which the loop below requires.
    const std::uint32_t slots[] = {0, 1};
    plenix_scene_tab_slots(tiles.get(), slots, 2);
    PlenixConfiguration configuration = plenix::renderer::testing::view();
    plenix_scene_submit(handle, tiles.get(), &configuration);
    ASSERT_TRUE(plenix_draw(handle));
    // Weak pointers watch the textures without keeping them alive; shared ones would make the
    // check after the shutdown fail. With void as the pointee, caption bindings and artwork
    // textures fit in one list.
    std::vector<std::weak_ptr<const void>> textures;
    {
        // The lock's scope ends before the next C calls.
        auto gpu = renderer->lockGpu();
        ASSERT_EQ(gpu->captions.textures.size(), 2u);
        for (const auto& [key, texture] : gpu->captions.textures)
            textures.push_back(texture->binding);
        for (const auto& art : gpu->tab_art) {
            ASSERT_TRUE(art);
            textures.push_back(art->texture);
        }
    }

    // Pictures still waiting for a draw when the view shuts the renderer down.
    SceneHandle media = sceneWith(4);
    // No draw or upkeep follows, so this poster and the thumbnail below are still queued at the
    // shutdown and their pixels must be dropped there.
    ASSERT_TRUE(plenix_media_preview(handle, media.get(), 1, 8, 8, caption.data(), 8 * 8 * 4));
    SceneHandle web = sceneWith(1);
    ASSERT_TRUE(plenix_saved_thumbnail(handle, web.get(), 1, 16, 16, caption.data(), 16 * 16 * 4, 800, 600, 1, 0));

    // The fixture still owns the renderer object, so its emptied state can be read after the
    // shutdown.
    ASSERT_TRUE(plenix_shutdown(handle));
    for (std::size_t i = 0; i < textures.size(); ++i)
        EXPECT_TRUE(textures[i].expired()) << "texture " << i << " outlives the shutdown";
    auto gpu = renderer->lockGpu();
    auto state = renderer->lockState();
    EXPECT_TRUE(gpu->captions.textures.empty());
    EXPECT_TRUE(gpu->captions.retired.empty());
    EXPECT_TRUE(state->captions->empty());
    EXPECT_TRUE(state->header_states->empty());
    EXPECT_TRUE(state->bitmap_previews.empty()) << "the queued poster's pixels";
    EXPECT_TRUE(state->thumbnails.empty()) << "the queued thumbnail's pixels";
    // The byte counters have to fall together with the queues they describe.
    EXPECT_EQ(state->queued_bitmap_bytes, 0u);
    EXPECT_EQ(state->queued_thumbnail_bytes, 0u);
}

} // namespace
