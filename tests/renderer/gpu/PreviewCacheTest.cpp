// The preview cache over the recording GPU: fixture previews requested, decoded, uploaded and
// drawn; the resolution ladder through service; the room rule, pins and held images;
// superseded retirement, stale and failed results, host thumbnails and shutdown.
#include "fake/RecordingGpu.h"

#include "renderer/gpu/PreviewCache.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using namespace plenix::renderer;
using plenix::gpu::fake::Recording;
using plenix::renderer::test_support::settledThreadCount;
using plenix::renderer::test_support::threadCount;
namespace gpu = plenix::gpu;
namespace scene = plenix::scene;

// Also used as the preview token of frames whose pictures the workers should decode. Tests that
// insert pictures by hand use tokens with noPreviewToken set, which are never sent to the workers.
constexpr std::uint64_t sceneHandle = 77;
constexpr std::uint64_t mib = 1024 * 1024;

// The displayed width is in points and is multiplied by the display scale, 2 by default in these
// tests, to get the pixels the ladder works with. The artifact is derived from the id, so keys
// written out by hand can name it: frame 1 has artifact 10001.
scene::FrameSnapshot frameRecord(std::uint64_t id, double displayed, std::uint64_t token,
    scene::PixelSize capture = {2048, 1280})
{
    scene::FrameSnapshot record;
    record.frame.id = id;
    record.frame.artifact = 10000 + id;
    record.frame.preview = token;
    record.frame.capture_size = capture;
    record.frame.kind = scene::FrameKind::Webpage;
    record.view = {0, 0, displayed, displayed * 0.6};
    return record;
}

// Tests keep their caches as local variables, so a cache is destroyed before the device, layout
// and sampler that it borrows through context().
class PreviewCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto instance = gpu::fake::makeRecordingInstance(recording);
        surface = std::move(*instance->createSurface(this));
        auto adapter = std::move(*instance->requestAdapter(*surface));
        device = std::move(*adapter->requestDevice({"test", {}}));
        layout = device->createBindGroupLayout("layout");
        sampler = device->createSampler({});
    }

    PreviewGpu context() { return PreviewGpu {*device, *layout, sampler}; }

    std::unique_ptr<PreviewCache> make(PreviewSwitches switches = {}, PreviewWorkers::Sleep sleep = {})
    {
        return std::make_unique<PreviewCache>(context(), switches, std::move(sleep));
    }

    // The allowance equals the number of waiting thumbnails, so one call may take them all. It is
    // a local copy, and what the cache leaves of it is not seen by the test.
    bool service(PreviewCache& cache, const scene::Snapshot* snapshot, std::uint64_t budget = 256 * mib,
        double scale = 2)
    {
        std::uint64_t allowance = thumbnails.size();
        return cache.service(snapshot, budget, allowance, takeThumbnail, context(), scale);
    }

    // Serves (polling the GPU) until `done` holds; the workers finish on their own.
    template <typename Done>
    void serveUntil(PreviewCache& cache, const scene::Snapshot* snapshot, Done done, std::uint64_t budget = 256 * mib)
    {
        // The condition is tested before the first round, so a state already reached costs no
        // service call. The bound turns a result that never comes into a failed test instead of a
        // hang.
        for (int i = 0; i < 1000000 && !done(); ++i) {
            // Polling comes first so that uploads the GPU has finished can be taken in by the
            // service call that follows.
            device->queue().poll();
            service(cache, snapshot, budget);
            std::this_thread::yield();
        }
        ASSERT_TRUE(done());
    }

    // Each snapshot gets a new revision, so the cache sees a change even when the frames are the
    // same as before.
    scene::Snapshot snapshot(std::vector<scene::FrameSnapshot> frames)
    {
        scene::Snapshot result;
        result.plenix = sceneHandle;
        result.revision = ++revision;
        result.frames = std::move(frames);
        return result;
    }

    // An image with a byte count but no texture, enough for recency and eviction. Inserting it
    // does not add its bytes to the cache's total; tests that depend on the total call charge()
    // first.
    std::shared_ptr<CachedImage> imageOf(std::uint64_t bytes)
    {
        auto image = std::make_shared<CachedImage>();
        image->bytes = bytes;
        return image;
    }

    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    std::unique_ptr<gpu::Surface> surface;
    std::unique_ptr<gpu::Device> device;
    std::shared_ptr<gpu::BindGroupLayout> layout;
    std::shared_ptr<gpu::Sampler> sampler;
    std::uint64_t revision = 0;
    std::deque<DecodedPreview> thumbnails;
    // Hands out the waiting thumbnails oldest first and nothing once the queue is empty.
    ThumbnailSource takeThumbnail = [this]() -> std::optional<DecodedPreview> {
        if (thumbnails.empty())
            return std::nullopt;
        DecodedPreview front = std::move(thumbnails.front());
        thumbnails.pop_front();
        return front;
    };
};

TEST_F(PreviewCacheTest, PlaceholderIsOneWhitePixel)
{
    auto cache = make();
    ASSERT_EQ(recording->textureWrites.size(), 1u);
    const auto& write = recording->textureWrites[0];
    EXPECT_EQ(write.region, (gpu::PixelRect {0, 0, 1, 1}));
    EXPECT_EQ(write.data, std::vector<std::byte>(4, std::byte {255}));
    EXPECT_NE(cache->placeholder_binding(), nullptr);
    // One pixel of four bytes, charged from construction on. Later tests therefore expect 4, not
    // 0, from a cache without entries.
    EXPECT_EQ(cache->bytes(), 4u);
    EXPECT_EQ(cache->figures().staging_bytes, PreviewCache::stagingBase);
}

TEST_F(PreviewCacheTest, FixturePreviewIsDecodedUploadedAndDrawn)
{
    auto cache = make();
    // 300 points on a 2x display with a 2048 x 1280 capture: 1024 x 640.
    const scene::Snapshot shown = snapshot({frameRecord(1, 300, sceneHandle)});
    // 300 points at scale 2 are 600 pixels, which takes the 1024 rung, and the height follows the
    // capture: 1024 × 1280 / 2048 = 640.
    const PreviewKey key {sceneHandle, 10001, sceneHandle, 1024, 1024, 640};
    serveUntil(*cache, &shown, [&] { return cache->contains(key); });

    const auto& write = recording->textureWrites.back();
    EXPECT_EQ(write.region, (gpu::PixelRect {0, 0, 1024, 640}));
    EXPECT_EQ(write.bytesPerRow, 4096u);
    // The fixture picture depends on the key alone, so it can be produced again here and compared
    // with what reached the GPU.
    const auto expected = pixels(key);
    ASSERT_TRUE(expected);
    for (const std::uint32_t y : {0u, 100u, 320u, 639u}) {
        for (const std::uint32_t x : {0u, 30u, 600u, 1023u}) {
            // Staged rows are spaced by bytesPerRow while source rows are packed. At this width
            // both are 4096 bytes, but keeping the two offsets apart stays right for widths whose
            // rows need padding.
            const std::size_t staged = std::size_t {y} * write.bytesPerRow + x * 4;
            const std::size_t source = (std::size_t {y} * 1024 + x) * 4;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(write.data[staged + c], (*expected)[source + c]) << x << "," << y;
        }
    }
    const auto image = cache->image(sceneHandle, shown.frames[0].frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->texture->size(), (gpu::Extent {1024, 640}));
    EXPECT_NE(image->binding, nullptr);
    const PreviewFigures figures = cache->figures();
    EXPECT_EQ(figures.uploaded_bytes, 1024u * 640 * 4);
    // The placeholder's 4 bytes plus 2,621,440 for the picture.
    EXPECT_EQ(figures.preview_bytes, 4u + 1024 * 640 * 4);
    EXPECT_EQ(figures.staging_bytes, PreviewCache::stagingBase) << "the staging reservation is returned";
    EXPECT_EQ(figures.missing, 0u);
    EXPECT_EQ(figures.peak_active, 1u);
    EXPECT_FALSE(cache->has_work());
}

TEST_F(PreviewCacheTest, LadderThroughServiceKeepsItsBandAndFitsMemory)
{
    auto cache = make();
    struct Step {
        double displayed;
        std::uint32_t width;
        std::uint32_t height;
    };
    // d = 600, 1100 (kept within 1152), 1200, then 400 (below 448).
    const Step steps[] = {{300, 1024, 640}, {550, 1024, 640}, {600, 2048, 1280}, {200, 512, 320}};
    // All steps run on one cache because the choice depends on the rung in use. At 1100 pixels the
    // 1024 rung is kept, since the band reaches 1024 × 9/8 = 1152, and 1200 leaves it and moves up
    // to 2048. Coming down, 400 is below 512 × 7/8 = 448 and so settles on 512. The band stops a
    // size that wavers around a rung from being decoded again and again.
    for (const Step& step : steps) {
        const scene::Snapshot shown = snapshot({frameRecord(1, step.displayed, sceneHandle)});
        service(*cache, &shown);
        const PreviewKey key {sceneHandle, 10001, sceneHandle, step.width, step.width, step.height};
        // A worker may be done by now, and in the second step the picture is already there, so
        // either state is right.
        EXPECT_TRUE(cache->decoding(key) || cache->contains(key)) << step.displayed;
        serveUntil(*cache, &shown, [&] { return cache->contains(key); });
    }

    // A 300 x 200 capture never gets a larger key.
    const scene::Snapshot small = snapshot({frameRecord(2, 2000, sceneHandle, {300, 200})});
    service(*cache, &small);
    // The frame shows 4000 pixels, but enlarging the capture would add no detail, so the key stops
    // at 300 x 200.
    EXPECT_TRUE(cache->decoding(PreviewKey {sceneHandle, 10002, sceneHandle, 300, 300, 200}));

    // 1000 frames under 128 MiB: 100,660 bytes each, so 256 x 160 is asked for at 128 x 80.
    std::vector<scene::FrameSnapshot> many;
    for (std::uint64_t id = 1; id <= 1000; ++id)
        many.push_back(frameRecord(id, 100, sceneHandle));
    const scene::Snapshot crowded = snapshot(std::move(many));
    // A new cache has no rung in use, so only the size and the memory share decide.
    auto fresh = make();
    // Each frame shows 200 pixels and would take the 256 rung. That picture needs 256 × 160 × 4 =
    // 163,840 bytes, more than a frame's share, while 128 × 80 × 4 = 40,960 fits.
    service(*fresh, &crowded, 128 * mib);
    EXPECT_TRUE(fresh->decoding(PreviewKey {sceneHandle, 10001, sceneHandle, 128, 128, 80}));
    EXPECT_EQ(fresh->figures().queued + fresh->figures().active, 64u) << "at most 64 requests wait";
    // Two requests are with the workers and the other 62 wait in the queue.
    EXPECT_EQ(fresh->figures().active, 2u);
}

TEST_F(PreviewCacheTest, BestKeyTriesSmallerThenLargerThenTheThumbnail)
{
    auto cache = make();
    // A renderer token: never asked of the workers.
    const std::uint64_t token = noPreviewToken | 5;
    scene::FrameSnapshot record = frameRecord(1, 256, token); // d = 512
    record.frame.saved_thumbnail = noPreviewToken | 9;
    record.frame.saved_thumbnail_size = {128, 80};
    const scene::Snapshot shown = snapshot({record});
    service(*cache, &shown);
    EXPECT_EQ(cache->figures().queued, 0u);
    // The thumbnail's size is known but no picture has been inserted, and best_key names only what
    // is resident.
    EXPECT_FALSE(cache->best_key(sceneHandle, record.frame));

    const auto at = [&](std::uint32_t r) { return sizedKey(sceneHandle, record.frame, r); };
    const PreviewKey thumbnail = thumbnailKey(sceneHandle, record.frame);
    const std::vector<PreviewKey> order {at(512), at(256), at(128), at(64), at(1024), at(2048), thumbnail};
    // Inserting from the worst choice to the best means that each new key has to win over all
    // those already there, so a single cache checks the whole order.
    for (auto key = order.rbegin(); key != order.rend(); ++key) {
        cache->insert(*key, imageOf(100));
        EXPECT_EQ(cache->best_key(sceneHandle, record.frame), *key);
    }
    scene::Frame bare = record.frame;
    // Without an artifact no key can be formed, so even the resident pictures are not found.
    bare.artifact.reset();
    EXPECT_FALSE(cache->best_key(sceneHandle, bare));
}

// The draw asks by the frame's place in its snapshot: whatever frame comes to a place, and
// whatever changes in a frame or in the entries, the answer is that frame's own best picture.
TEST_F(PreviewCacheTest, APictureAskedByPlaceIsThatFramesOwn)
{
    auto cache = make();
    const std::uint64_t token = noPreviewToken | 1;
    std::vector<scene::FrameSnapshot> frames {frameRecord(1, 100, token), frameRecord(2, 100, token),
        frameRecord(3, 100, token)};
    // Expected pictures by frame id. The ids start at 1, which leaves 0 free for the picture of
    // the frame with the new token.
    std::map<std::uint64_t, std::shared_ptr<CachedImage>> pictures;
    for (const scene::FrameSnapshot& record : frames) {
        pictures[record.frame.id] = imageOf(100);
        cache->insert(sizedKey(sceneHandle, record.frame, 256), pictures[record.frame.id]);
    }
    // Same id and artifact with another preview token: the old picture no longer belongs to this
    // frame, although it is still resident and was just drawn at this place.
    scene::Frame retokened = frames[1].frame;
    retokened.preview = noPreviewToken | 2;
    struct Step {
        const char* what;
        std::vector<scene::Frame> places;
        bool insertRetokened = false;
    };
    const Step steps[] = {
        {"in order", {frames[0].frame, frames[1].frame, frames[2].frame}},
        {"again", {frames[0].frame, frames[1].frame, frames[2].frame}},
        {"swapped", {frames[2].frame, frames[1].frame, frames[0].frame}},
        {"one fewer", {frames[1].frame, frames[2].frame}},
        {"a new preview token", {frames[0].frame, retokened, frames[2].frame}},
        {"its picture arrives", {frames[0].frame, retokened, frames[2].frame}, true},
        {"back in order", {frames[0].frame, frames[1].frame, frames[2].frame}},
    };
    // The steps share one cache on purpose, since what it remembers for a place from one step is
    // what the next step may wrongly reuse. Repeating the order exercises reuse, while swapping,
    // dropping a frame and changing the token each make the remembered answer outdated.
    for (const Step& step : steps) {
        if (step.insertRetokened) {
            pictures[0] = imageOf(100);
            cache->insert(sizedKey(sceneHandle, retokened, 256), pictures[0]);
        }
        for (std::size_t place = 0; place < step.places.size(); ++place) {
            const scene::Frame& frame = step.places[place];
            const bool isRetokened = frame.preview == retokened.preview;
            // Before its picture arrives, the frame with the new token must show nothing, not its
            // former picture. Checking with contains() first avoids creating an empty entry
            // through operator[].
            const std::shared_ptr<CachedImage> expected = !isRetokened ? pictures[frame.id]
                : step.insertRetokened || pictures.contains(0)         ? pictures[0]
                                                                       : nullptr;
            const PreviewCache::DrawnPicture& drawn = cache->drawn_image(sceneHandle, frame, place);
            // The image member points to a shared pointer and is null when there is no picture, so
            // it is tested before it is read.
            EXPECT_EQ(drawn.image != nullptr ? *drawn.image : nullptr, expected) << step.what << ", place " << place;
            EXPECT_EQ(drawn.binding, expected ? expected->binding.get() : nullptr) << step.what << ", place " << place;
            EXPECT_EQ(cache->image(sceneHandle, frame), expected) << step.what << ", by the frame alone";
        }
    }
}

// Draws that ask by place leave the recency list as asking by frame does, over repeated draws
// in the same order, draws in another order, and touches and insertions between them.
TEST_F(PreviewCacheTest, TouchesByPlaceKeepTheRecencyOfTouchesByFrame)
{
    // Both caches get the same inserts and touches and differ only in how the draw asks, so any
    // difference in recency comes from the lookup by place.
    auto byPlace = make();
    auto byFrame = make();
    const std::uint64_t token = noPreviewToken | 1;
    std::vector<scene::Frame> frames;
    for (std::uint64_t id = 1; id <= 6; ++id) {
        frames.push_back(frameRecord(id, 100, token).frame);
        for (PreviewCache* cache : {byPlace.get(), byFrame.get()})
            cache->insert(sizedKey(sceneHandle, frames.back(), 256), imageOf(10));
    }
    // Belongs to no frame, so inserting it changes the list without being part of a draw's order.
    const PreviewKey loose {sceneHandle, 99, token, 64, 64, 40};
    struct Step {
        std::vector<std::size_t> order; // frames, by index, at places 0, 1, ...
        bool touchBetween = false;
        bool insertBetween = false;
    };
    const Step steps[] = {
        {{0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 4, 5}, true},
        {{0, 1, 2, 3, 4, 5}},
        {{2, 3, 0, 1}},
        {{2, 3, 0, 1}},
        {{0, 1, 2, 3, 4, 5}, false, true},
        {{5, 4, 3, 2, 1, 0}, true},
        {{5, 4, 3, 2, 1, 0}},
        {{0, 2, 4}},
        {{0, 1, 2, 3, 4, 5}},
    };
    // The repeated orders let draws by place settle into their pattern, and the other steps break
    // it: a touch or an insert between draws, fewer places, a reversed order. A shortcut that
    // skipped moving entries because the last draw had the same order would leave the list wrong
    // after such a break.
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        const Step& step = steps[n];
        for (PreviewCache* cache : {byPlace.get(), byFrame.get()}) {
            // Frame 2 becomes the newest, so drawing in the same order as before now has to move
            // entries again.
            if (step.touchBetween)
                cache->touch(sizedKey(sceneHandle, frames[2], 256));
            if (step.insertBetween)
                cache->insert(loose, imageOf(10));
        }
        for (std::size_t place = 0; place < step.order.size(); ++place) {
            byPlace->drawn_image(sceneHandle, frames[step.order[place]], place);
            byFrame->image(sceneHandle, frames[step.order[place]]);
        }
        // Comparing the whole list after each step shows the first step that goes wrong, before
        // later touches can hide it.
        EXPECT_EQ(byPlace->recency(), byFrame->recency()) << "step " << n;
    }
}

// A picture a draw showed through the drawn set is held while a flight references the set, and
// only then: without that reference it is evicted as any other.
TEST_F(PreviewCacheTest, ADrawnPictureIsHeldWhileAFlightReferencesTheDrawnSet)
{
    // Both rounds do the same draws and differ only in whether a flight keeps the set, so a
    // different victim can come only from that reference.
    for (const bool inFlight : {true, false}) {
        auto cache = make();
        const std::uint64_t token = noPreviewToken | 1;
        const scene::FrameSnapshot record = frameRecord(1, 100, token);
        const PreviewKey drawnKey = sizedKey(sceneHandle, record.frame, 256);
        const PreviewKey loose {sceneHandle, 5, token, 64, 64, 40};
        cache->charge(2000);
        cache->insert(drawnKey, imageOf(1000));
        cache->insert(loose, imageOf(1000));
        // The result is not kept, so the test itself holds no reference to the picture that would
        // protect it.
        ASSERT_NE(cache->drawn_image(sceneHandle, record.frame, 0).image, nullptr);
        // The flight keeps the whole drawn set, and through it each picture drawn, without naming
        // any of them.
        std::shared_ptr<const void> flight = inFlight ? cache->drawn() : nullptr;
        cache->touch(loose); // the drawn picture is the oldest
        cache->reset_eviction_steps();
        std::uint64_t allowance = 16;
        // The cache has 2004 bytes and its budget is exactly that, so 1000 more need one of the
        // two images to go. The drawn one is the oldest and would be taken first; in flight it is
        // passed over and the loose one goes.
        EXPECT_EQ(cache->room(1000, cache->bytes(), allowance), Room::Fits) << inFlight;
        EXPECT_EQ(cache->contains(drawnKey), inFlight) << inFlight;
        EXPECT_EQ(cache->contains(loose), !inFlight) << inFlight;
        if (inFlight) {
            // The flight ended: the picture goes at the next need for room.
            flight.reset();
            cache->reset_eviction_steps();
            allowance = 16;
            // Now 1004 bytes are charged with the same budget, so only evicting the drawn picture
            // makes room.
            EXPECT_EQ(cache->room(1000, cache->bytes(), allowance), Room::Fits);
            EXPECT_FALSE(cache->contains(drawnKey));
        }
    }
}

TEST_F(PreviewCacheTest, RoomNeverEvictsAHeldImageAndHonoursPins)
{
    auto cache = make();
    const std::uint64_t token = noPreviewToken | 1;
    const scene::Snapshot shown = snapshot({frameRecord(1, 100, token), frameRecord(2, 100, token)});
    const PreviewKey first = sizedKey(sceneHandle, shown.frames[0].frame, 256);
    const PreviewKey second = sizedKey(sceneHandle, shown.frames[1].frame, 256);
    const PreviewKey loose {sceneHandle, 5, token, 64, 64, 40};
    // The loose key goes in first and so starts as the oldest.
    for (const PreviewKey& key : {loose, first, second}) {
        cache->charge(1000);
        cache->insert(key, imageOf(1000));
    }
    // Both frames carry a renderer token, so the call decodes nothing and only records which keys
    // the snapshot wants.
    service(*cache, &shown); // pins the two wanted keys
    ASSERT_EQ(cache->resident(), 3u);

    // Held by a draw: moved to the newest end, not evicted.
    std::shared_ptr<CachedImage> held = cache->image(sceneHandle, shown.frames[1].frame);
    ASSERT_NE(held, nullptr);
    // Making the loose entry the newest shows that pins and holds choose the victim here: by age
    // alone, the first key would go.
    cache->touch(loose);
    EXPECT_EQ(cache->recency(), (std::vector<PreviewKey> {first, second, loose}));
    cache->reset_eviction_steps();
    std::uint64_t allowance = 16;
    // 3004 bytes are charged against an equal budget. Dropping the loose image leaves 2004, and
    // 500 more then fit.
    EXPECT_EQ(cache->room(500, cache->bytes(), allowance), Room::Fits) << "evicts the loose one";
    EXPECT_FALSE(cache->contains(loose));

    // Every entry pinned and within budget: no room, nothing evicted.
    allowance = 16;
    // The charged bytes do not exceed the budget, so the pins hold and the request is refused. The
    // untouched allowance confirms that passing over entries costs nothing.
    EXPECT_EQ(cache->room(5000, cache->bytes(), allowance), Room::NoRoom);
    EXPECT_EQ(cache->resident(), 2u);
    EXPECT_EQ(allowance, 16u);

    // Over budget pins give way, but never the held image.
    allowance = 16;
    cache->reset_eviction_steps();
    // With a budget of 0 the cache is over it even before the request, which is when pinned
    // entries may go. An image with an outside reference still stays, as a draw may be reading it.
    EXPECT_EQ(cache->room(0, 0, allowance), Room::NoRoom);
    EXPECT_FALSE(cache->contains(first));
    EXPECT_TRUE(cache->contains(second));
    EXPECT_EQ(cache->figures().evictions, 2u);
    // Once the reference is gone, a single eviction is enough to empty the cache, leaving only the
    // placeholder's 4 bytes.
    held.reset();
    allowance = 1;
    cache->reset_eviction_steps();
    cache->room(0, 0, allowance);
    EXPECT_EQ(cache->resident(), 0u);
    EXPECT_EQ(cache->bytes(), 4u);

    // Out of steps: deferred.
    cache->charge(1000);
    cache->insert(loose, imageOf(1000));
    allowance = 16;
    std::uint64_t steps = 0;
    // The counter allows one renewal of the steps, so room() runs at most twice and a cache that
    // keeps deferring cannot loop forever.
    while (cache->room(0, 0, allowance) == Room::Deferred && steps++ < 1)
        cache->reset_eviction_steps();
    EXPECT_FALSE(cache->contains(loose));
}

// Touches repeated in list order leave the list as it is, so the recency order is checked
// against a plain list after every step, through runs that repeat, break, touch one entry
// twice, and are cut by an insert, a re-insert or an eviction from the old end.
TEST_F(PreviewCacheTest, RecencyFollowsEveryTouchInAnyOrder)
{
    enum class Op : std::uint8_t { Touch, Insert, Evict };
    struct Step {
        Op op;
        std::uint32_t frame;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Builds a run of touches in the given order.
    const auto touches = [](std::initializer_list<std::uint32_t> frames) {
        std::vector<Step> steps;
        for (const std::uint32_t frame : frames)
            steps.push_back({Op::Touch, frame});
        return steps;
    };
    const auto joined = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> steps;
        for (const auto& part : parts)
            steps.insert(steps.end(), part.begin(), part.end());
        return steps;
    };
    const Case cases[] = {
        {"the same order twice", joined({touches({0, 1, 2, 3, 4, 5}), touches({0, 1, 2, 3, 4, 5})})},
        {"a run over part of the list", joined({touches({2, 3, 4}), touches({2, 3, 4}), touches({0})})},
        {"a run broken halfway", joined({touches({0, 1, 2, 3}), touches({0, 1, 5, 2, 3})})},
        {"the newest touched again", touches({5, 5, 4, 4, 5})},
        {"one entry twice in a run", touches({1, 2, 1, 3, 2})},
        {"reverse order", joined({touches({5, 4, 3, 2, 1, 0}), touches({5, 4, 3, 2, 1, 0})})},
        {"a run cut by an insert", joined({touches({0, 1, 2}), {{Op::Insert, 6}}, touches({3, 4})})},
        {"a run cut by a re-insert", joined({touches({1, 2, 3}), {{Op::Insert, 2}}, touches({3, 4, 1})})},
        {"a run cut by evicting the oldest", joined({touches({1, 2, 3}), {{Op::Evict, 0}}, touches({4, 1, 2})})},
        {"evictions after a run", joined({touches({3, 4, 5}), {{Op::Evict, 0}}, {{Op::Evict, 0}}, touches({3})})},
    };
    // Each case starts from a new cache with frames 0 to 5, oldest first. The model is the plain
    // form of the rule: take the key out and put it at the end. For the re-insert case, touching
    // 1, 2, 3 gives 0 4 5 1 2 3, and inserting 2 again gives 0 4 5 1 3 2.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto cache = make();
        const auto keyOf = [](std::uint32_t frame) { return PreviewKey {sceneHandle, frame, 1, 64, 64, 40}; };
        std::vector<PreviewKey> model;
        for (std::uint32_t frame = 0; frame < 6; ++frame) {
            cache->insert(keyOf(frame), imageOf(0));
            model.push_back(keyOf(frame));
        }
        for (const Step& step : row.steps) {
            const PreviewKey key = keyOf(step.frame);
            // An eviction takes whatever is oldest, so the frame number in such a step has no
            // effect. The list is not compared here but after the next touch.
            if (step.op == Op::Evict) {
                // The oldest entry goes: room with nothing to spare and one step.
                cache->charge(1);
                // An allowance of 1 limits the call to one eviction, matching the one key removed
                // from the model.
                std::uint64_t allowance = 1;
                cache->reset_eviction_steps();
                cache->room(0, 0, allowance);
                model.erase(model.begin());
                continue;
            }
            // An insert of a key already present counts as a touch: it moves to the newest end and
            // does not appear twice.
            std::erase(model, key);
            model.push_back(key);
            if (step.op == Op::Insert)
                cache->insert(key, imageOf(0));
            else
                cache->touch(key);
            ASSERT_EQ(cache->recency(), model);
        }
        // What room() takes as the oldest follows the same order.
        while (!model.empty()) {
            std::uint64_t allowance = 1;
            cache->reset_eviction_steps();
            cache->charge(1);
            cache->room(0, 0, allowance);
            model.erase(model.begin());
            ASSERT_EQ(cache->recency(), model);
        }
    }
}

TEST_F(PreviewCacheTest, SixteenStepsPerCallThenDeferred)
{
    auto cache = make();
    for (std::uint32_t i = 0; i < 20; ++i) {
        cache->charge(100);
        cache->insert(PreviewKey {sceneHandle, i, 1, 64, 64, 40}, imageOf(100));
    }
    cache->reset_eviction_steps();
    std::uint64_t allowance = 100;
    // The budget of 4 covers only the placeholder, so all 20 entries would have to go. After 16
    // evictions the call's steps are spent: 4 entries remain, the allowance drops from 100 to 84,
    // and the answer is to try again later.
    EXPECT_EQ(cache->room(0, 4, allowance), Room::Deferred);
    EXPECT_EQ(cache->resident(), 4u);
    EXPECT_EQ(allowance, 84u);

    // The entry ceiling counts too, even when the bytes would fit.
    for (std::uint32_t i = 100; cache->resident() < PreviewCache::entryCeiling; ++i)
        cache->insert(PreviewKey {sceneHandle, i, 1, 64, 64, 40}, imageOf(0));
    cache->reset_eviction_steps();
    allowance = 100;
    // No bytes are needed and the budget is huge, so the one eviction comes from the entry limit:
    // room means that one more entry can be inserted.
    EXPECT_EQ(cache->room(0, 1ull << 40, allowance), Room::Fits);
    EXPECT_EQ(cache->resident(), PreviewCache::entryCeiling - 1);
}

TEST_F(PreviewCacheTest, SupersededEntriesRetireUnlessHeld)
{
    auto cache = make();
    const PreviewKey old {sceneHandle, 1, noPreviewToken | 1, 64, 64, 40};
    const PreviewKey held {sceneHandle, 2, noPreviewToken | 2, 64, 64, 40};
    cache->superseded(old); // not resident: nothing
    EXPECT_EQ(cache->figures().superseded_budget, 0u);
    // This reference plays the part of a draw that still uses the image.
    std::shared_ptr<CachedImage> reference = imageOf(1000);
    for (const PreviewKey& key : {old, held}) {
        cache->charge(1000);
        cache->insert(key, key == held ? reference : imageOf(1000));
        cache->superseded(key);
        // Counting the mark twice would give the queue a larger budget than it has entries.
        cache->superseded(key); // a second mark changes nothing
    }
    EXPECT_EQ(cache->figures().superseded_budget, 2u);
    // Retirement needs no snapshot. Both entries are examined and each uses one unit of the
    // budget, so it falls from 2 to 0 although only the unheld one is retired.
    EXPECT_TRUE(service(*cache, nullptr));
    EXPECT_FALSE(cache->contains(old));
    EXPECT_TRUE(cache->contains(held)) << "a draw still holds it";
    EXPECT_EQ(cache->figures().superseded_retirements, 1u);
    EXPECT_EQ(cache->figures().superseded_budget, 0u);

    // Its budget spent, the queue waits for the next snapshot change.
    reference.reset();
    // Nothing holds the image now, but with the budget at 0 the queue is not examined again.
    // Otherwise a held entry would be checked in every call.
    EXPECT_FALSE(service(*cache, nullptr));
    EXPECT_TRUE(cache->contains(held));
    // An empty snapshot is enough, since its new revision is the change that renews the budget.
    const scene::Snapshot changed = snapshot({});
    EXPECT_TRUE(service(*cache, &changed));
    EXPECT_FALSE(cache->contains(held));
    EXPECT_EQ(cache->figures().superseded_retirements, 2u);
    EXPECT_EQ(cache->bytes(), 4u);
}

TEST_F(PreviewCacheTest, StaleFailedAndRefusedResults)
{
    PreviewSwitches missing;
    missing.fault = previewFaultNamed("preview-missing");
    auto failing = make(missing);
    const scene::Snapshot shown = snapshot({frameRecord(1, 300, sceneHandle)});
    const PreviewKey key {sceneHandle, 10001, sceneHandle, 1024, 1024, 640};
    serveUntil(*failing, &shown, [&] { return failing->failed(key); });
    EXPECT_EQ(failing->figures().failures, 1u);
    // The snapshot still wants the key, so only the remembered failure keeps these calls from
    // asking the workers again.
    for (int i = 0; i < 3; ++i)
        service(*failing, &shown);
    EXPECT_EQ(failing->figures().queued + failing->figures().active, 0u) << "a failed key is not asked for again";

    PreviewSwitches upload;
    upload.fault = previewFaultNamed("preview-upload");
    // Here the fault is in the upload rather than the decoding, and the key must end up marked in
    // the same way.
    auto refusing = make(upload);
    serveUntil(*refusing, &shown, [&] { return refusing->failed(key); });
    EXPECT_FALSE(refusing->contains(key));

    // Asked for, then no longer wanted when the picture comes back: stale.
    auto cache = make();
    service(*cache, &shown);
    ASSERT_TRUE(cache->decoding(key));
    // The request is already with the workers when the frame disappears. Its result is still
    // collected, counted as stale and dropped, not uploaded.
    const scene::Snapshot empty = snapshot({});
    serveUntil(*cache, &empty, [&] { return cache->figures().stale == 1; });
    EXPECT_FALSE(cache->contains(key));

    // No room within the budget: refused and remembered while the snapshot stays the same.
    // Nothing is left per frame, so it is asked for at the ladder's foot.
    auto tight = make();
    const PreviewKey smallest {sceneHandle, 10001, sceneHandle, 64, 64, 40};
    // Even the smallest picture needs 64 × 40 × 4 = 10,240 bytes, more than the whole budget of
    // 4096. The refusal is remembered apart from failures, since the picture itself is sound and
    // may fit later.
    serveUntil(
        *tight, &shown, [&] { return tight->refused(smallest); }, 4096);
    service(*tight, &shown, 4096);
    EXPECT_TRUE(tight->refused(smallest));
    EXPECT_EQ(tight->figures().queued + tight->figures().active, 0u);
}

TEST_F(PreviewCacheTest, HostThumbnailsAreInsertedWhetherWantedOrNot)
{
    auto cache = make();
    // Thumbnail keys have 0 where decoded previews have their rung, so the two kinds never
    // collide. 16 × 8 pixels need 512 bytes.
    const PreviewKey key {sceneHandle, 3, noPreviewToken | 4, 0, 16, 8};
    thumbnails.push_back({key, std::make_shared<PreviewPixels>(16 * 8 * 4, std::byte {7}), std::nullopt});
    const PreviewKey broken {sceneHandle, 4, noPreviewToken | 5, 0, 16, 8};
    // Ten bytes cannot fill 16 × 8 pixels, so this one must be marked as failed without disturbing
    // the good one taken in the same call.
    thumbnails.push_back({broken, std::make_shared<PreviewPixels>(10, std::byte {7}), std::nullopt});
    EXPECT_TRUE(service(*cache, nullptr)) << "the broken one fails";
    // The upload has been started, but the entry becomes resident only after the queue has been
    // polled and another service call has collected it.
    EXPECT_TRUE(cache->upload_pending(key));
    EXPECT_TRUE(cache->failed(broken));
    device->queue().poll();
    EXPECT_TRUE(service(*cache, nullptr));
    EXPECT_TRUE(cache->contains(key));
    EXPECT_FALSE(cache->upload_pending(key));
}

TEST_F(PreviewCacheTest, ShutdownJoinsTheWorkersWithWorkQueuedAndClearsEverything)
{
    // Taken before the cache exists, so that its workers are not part of the count.
    const std::size_t before = threadCount();
    std::atomic<bool> released {false};
    PreviewSwitches slow;
    slow.delay_ms = 1000;
    // The injected sleep holds each worker until the flag is set, so the test knows that both are
    // busy without depending on real time. The flag is declared before the cache because the
    // workers read it until they are joined.
    auto cache = make(slow, [&](std::chrono::milliseconds) {
        while (!released.load())
            std::this_thread::yield();
    });
    std::vector<scene::FrameSnapshot> frames;
    for (std::uint64_t id = 1; id <= 10; ++id)
        frames.push_back(frameRecord(id, 100, sceneHandle));
    const scene::Snapshot shown = snapshot(std::move(frames));
    // Ten frames give ten requests: two occupy the workers and the rest are queued.
    service(*cache, &shown);
    cache->charge(1000);
    cache->insert(PreviewKey {sceneHandle, 1, 1, 64, 64, 40}, imageOf(1000));
    EXPECT_EQ(cache->figures().active, 2u);
    EXPECT_GT(cache->figures().queued, 0u);
    EXPECT_TRUE(cache->has_work());

    // Shutdown waits for workers that are stuck in the injected sleep, so the flag has to be set
    // from another thread; setting it after shutdown on this one would deadlock.
    std::thread release([&] { released = true; });
    cache->shutdown();
    // This thread must end before the count below, or it would be taken for a worker left behind.
    release.join();
    EXPECT_FALSE(cache->workers_running());
    EXPECT_EQ(settledThreadCount(before), before);
    const PreviewFigures figures = cache->figures();
    // Shutdown also gives up the placeholder, so the total is 0 here and not the usual 4.
    EXPECT_EQ(figures.preview_bytes, 0u);
    EXPECT_EQ(figures.queued + figures.active + figures.resident + figures.uploads, 0u);
    EXPECT_EQ(figures.peak_active, 2u) << "peaks stay";
    EXPECT_EQ(cache->resident(), 0u);
    EXPECT_FALSE(cache->has_work());
}

} // namespace
