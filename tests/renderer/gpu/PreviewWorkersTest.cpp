// Preview keys, the resolution ladder, the fixture pictures and scenes, and the decode workers
// with their test switches and shutdown.
#include "renderer/capi/SceneHandle.h"
#include "renderer/gpu/Previews.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

using namespace plenix::renderer;
using plenix::renderer::test_support::Environment;
using plenix::renderer::test_support::settledThreadCount;
using plenix::renderer::test_support::threadCount;

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Pixels are four bytes each, in the order blue, green, red, alpha, with rows packed without
// padding. For a 64 wide key, (10, 4) starts at byte (4 * 64 + 10) * 4 = 1064. Each sample also
// has to be opaque. An x at or past key.width would land in the next row, so callers stay inside
// the picture.
Rgb at(const PreviewPixels& pixels, const PreviewKey& key, std::uint32_t x, std::uint32_t y)
{
    const std::size_t i = (std::size_t {y} * key.width + x) * 4;
    EXPECT_EQ(std::to_integer<int>(pixels[i + 3]), 255);
    return {std::to_integer<int>(pixels[i + 2]), std::to_integer<int>(pixels[i + 1]), std::to_integer<int>(pixels[i])};
}

// The artifact 10001 and preview 7 set here reappear in the keys the tests expect, so changing
// them means changing those keys too.
plenix::scene::Frame captured(std::uint32_t width, std::uint32_t height)
{
    plenix::scene::Frame frame;
    frame.id = 4;
    frame.artifact = 10001;
    frame.preview = 7;
    frame.capture_size = {width, height};
    return frame;
}

TEST(PreviewKeyTest, SizedKeysScaleTheCaptureAndNeedAnArtifact)
{
    const PreviewKey key = sizedKey(9, captured(2048, 1280), 1024);
    // The longer side becomes the resolution and the other follows in proportion: 1280 * 1024 /
    // 2048 = 640.
    EXPECT_EQ(key, (PreviewKey {9, 10001, 7, 1024, 1024, 640}));
    // 1 * 64 / 3000 would round to zero, and a side of zero has no picture, so the height is held
    // at 1.
    EXPECT_EQ(sizedKey(9, captured(3000, 1), 64).height, 1u);
    plenix::scene::Frame bare = captured(10, 10);
    // The two resets are ordered: without a preview the key still forms and carries
    // noPreviewToken, while losing the artifact as well makes sizedKey throw.
    bare.preview.reset();
    EXPECT_EQ(sizedKey(9, bare, 64).token, noPreviewToken);
    bare.artifact.reset();
    EXPECT_THROW(sizedKey(9, bare, 64), std::logic_error);
    EXPECT_NE(PreviewKeyHash {}(key), PreviewKeyHash {}(sizedKey(9, captured(2048, 1280), 512)));
}

TEST(PreviewKeyTest, ResolutionLadderWithHysteresisAndCaptureLimit)
{
    // d is displayed * scale. With no previous resolution the answer is the smallest power of two
    // from 64 that covers d, so 64 stays 64 and 65 gives 128, capped at limit. A previous 1024 is
    // kept while d lies in 448 to 1152, which stops small size changes from switching back and
    // forth.
    struct Case {
        std::uint32_t limit;
        bool has_previous;
        std::uint32_t previous;
        double displayed;
        double scale;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {2048, false, 0, 300, 2, 1024},   // d = 600
        {2048, true, 1024, 550, 2, 1024}, // d = 1100 stays within 1152
        {2048, true, 1024, 600, 2, 2048}, // d = 1200
        {2048, true, 1024, 200, 2, 512},  // d = 400 is below 448
        {2048, true, 1024, 448, 1, 1024}, // the band's lower end
        {300, false, 0, 900, 1, 300},     // never above the capture
        {2048, false, 0, 0, 2, 64},       // d is at least 1
        {2048, false, 0, 64, 1, 64}, {2048, false, 0, 65, 1, 128}, {2048, false, 0, 5000, 1, 2048},
        {2048, true, 64, 10, 1, 64}, // 64 keeps itself down to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolution(c.limit, c.has_previous, c.previous, c.displayed, c.scale), c.expected)
            << "displayed " << c.displayed << " previous " << c.previous;
    }
    // A capped resolution need not be a power of two. At 300 the key equals the capture, 300 by
    // 200, with no scaling.
    const PreviewKey small = sizedKey(1, captured(300, 200), std::min(2048u, 300u));
    EXPECT_EQ(small.width, 300u);
    EXPECT_EQ(small.height, 200u);
}

TEST(PreviewPixelsTest, FixturePictureHasItsBordersBandLabelAndBlock)
{
    const PreviewKey key {1, 10001, 7, 64, 64, 40};
    const auto picture = pixels(key);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), 10240u);
    // The corners show which border wins: red beats green at the top left, and green beats the
    // blue right side at the top right. Column 2 of 64 lies at 3.1 % and is still red, column 3 at
    // 4.7 % is not.
    EXPECT_EQ(at(*picture, key, 0, 0), (Rgb {220, 45, 35}));
    EXPECT_EQ(at(*picture, key, 2, 0), (Rgb {220, 45, 35})); // left 3.5 %
    EXPECT_EQ(at(*picture, key, 3, 0), (Rgb {45, 190, 45})); // the top rows are green
    EXPECT_EQ(at(*picture, key, 63, 0), (Rgb {45, 190, 45}));
    EXPECT_EQ(at(*picture, key, 0, 20), (Rgb {220, 45, 35}));
    EXPECT_EQ(at(*picture, key, 63, 20), (Rgb {40, 65, 210}));
    EXPECT_EQ(at(*picture, key, 30, 39), (Rgb {230, 195, 35}));

    // e = 10001 + 7 × 997 − 997: the band shows its bits, the block its colours.
    const std::uint64_t e = 10001 + 7 * 997 - 997;
    // The band divides the width into 16 bits, lowest bit at the left. Column 10 gives 2.5, so bit
    // 2; e is 15983, whose bit 2 is set, so the dark colour is expected.
    const std::uint32_t bit = static_cast<std::uint32_t>(10.0 / 64 * 16);
    EXPECT_EQ(at(*picture, key, 10, 4), ((e >> bit) & 1) ? (Rgb {60, 50, 45}) : (Rgb {240, 235, 230}));
    const Rgb block = at(*picture, key, 50, 20);
    // With e = 15983 the green is 463507 % 130 + 75 = 132 and the blue is 271711 % 130 + 50 = 61.
    // Red takes one of two values, and the test accepts either.
    EXPECT_EQ(block.green, static_cast<int>(e * 29 % 130 + 75));
    EXPECT_EQ(block.blue, static_cast<int>(e * 17 % 130 + 50));
    EXPECT_TRUE(block.red == 210 || block.red == 90);
}

TEST(PreviewPixelsTest, LabelSpellsTheArtifact)
{
    // Large enough that every glyph cell is sampled: "FRAME 10001", the F's top row is full.
    const PreviewKey key {1, 10001, 7, 2048, 2048, 2048};
    const auto picture = pixels(key);
    ASSERT_TRUE(picture);
    // The label is placed on an 800 by 600 layout stretched over the picture. Its top at 108 falls
    // on row 368.64, and the added 599 rounds up to 369, the first row inside the text.
    const std::uint32_t textTop = (108 * 2048 + 599) / 600;
    // Characters start at 40 and are 18 layout units apart; cell is the offset within one. The
    // final + 1 steps past the cell's left edge: column(0, 0) is 102.4, cut to 102, then 103,
    // which maps back to 40.2.
    const auto column = [](int character, double cell) {
        return static_cast<std::uint32_t>((40 + 18 * character + cell) / 800 * 2048) + 1;
    };
    EXPECT_EQ(at(*picture, key, column(0, 0), textTop), (Rgb {40, 40, 40})); // F, top row
    EXPECT_EQ(at(*picture, key, column(0, 14), textTop), (Rgb {40, 40, 40}));
    EXPECT_NE(at(*picture, key, column(0, 16), textTop), (Rgb {40, 40, 40})); // the gap
    EXPECT_NE(at(*picture, key, column(5, 5), textTop), (Rgb {40, 40, 40}));  // the space
    EXPECT_NE(at(*picture, key, column(6, 0), textTop), (Rgb {40, 40, 40}));  // "1": only its middle
    EXPECT_EQ(at(*picture, key, column(6, 7), textTop), (Rgb {40, 40, 40}));
}

TEST(PreviewPixelsTest, SidesOutsideOneTo2048HaveNoPicture)
{
    // Only width and height leave the range here while the resolution stays at 64, so the refusal
    // comes from the sides themselves.
    for (const auto& [width, height] : {std::pair {2049u, 10u}, std::pair {10u, 0u}, std::pair {0u, 10u}})
        EXPECT_FALSE(pixels(PreviewKey {1, 1, 1, 64, width, height})) << width << "x" << height;
    EXPECT_TRUE(pixels(PreviewKey {1, 1, 1, 2048, 2048, 1}));
}

class PreviewSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test of the fixture, so values inherited from the calling shell don't
        // decide a case.
        for (const char* name : {"PLENIX_TEST_MODE", "PLENIX_PREVIEW_DELAY_MS", "PLENIX_FAULT", "PLENIX_PREVIEW_MIB"})
            environment.set(name, nullptr);
    }
    Environment environment;
};

TEST_F(PreviewSwitchTest, SwitchesCountOnlyInTestMode)
{
    struct Case {
        const char* mode;
        const char* delay;
        const char* mib;
        std::uint32_t delay_ms;
        std::uint64_t budget_mib;
        bool fault;
    };
    // The delay is capped at 1000 ms and falls back to 0 when it is missing or not a number. The
    // budget is held to 1 to 128 MiB, so 0 becomes 1 and 200 becomes 128. A leading plus is
    // accepted. The mode has to be exactly "1"; with "true" or "11" the defaults apply and the
    // fault is ignored.
    const Case cases[] = {
        {"1", "5000", "64", 1000, 64, true},
        {"1", "+20", "0", 20, 1, true},
        {"1", "x", "200", 0, 128, true},
        {"1", nullptr, "+3", 0, 3, true},
        {"true", "20", "64", 0, 128, false},
        {"11", "20", "64", 0, 128, false},
    };
    for (const Case& c : cases) {
        environment.set("PLENIX_TEST_MODE", c.mode);
        environment.set("PLENIX_PREVIEW_DELAY_MS", c.delay);
        environment.set("PLENIX_PREVIEW_MIB", c.mib);
        environment.set("PLENIX_FAULT", "preview-missing");
        // Read only after all four variables are set, and each case sets all four, so nothing
        // carries over from the case before.
        const PreviewSwitches switches = PreviewSwitches::read();
        EXPECT_EQ(switches.delay_ms, c.delay_ms) << c.mode << " " << (c.delay ? c.delay : "-");
        EXPECT_EQ(switches.budget, c.budget_mib * 1024 * 1024) << c.mib;
        EXPECT_EQ(switches.fault == PreviewFault::Pixelless, c.fault);
    }
}

TEST(PreviewWorkersTest, EachFaultNameGivesItsFaultAndOtherNamesNone)
{
    const struct {
        const char* name;
        PreviewFault fault;
    } cases[] = {
        {"preview-missing", PreviewFault::Pixelless},
        {"preview-corrupt", PreviewFault::Pixelless},
        {"preview-oversized", PreviewFault::Pixelless},
        {"preview-allocation", PreviewFault::Storage},
        {"preview-upload", PreviewFault::Storage},
        {"pressure", PreviewFault::None},
        {"allocation", PreviewFault::None},
        {"preview-", PreviewFault::None},
        {"", PreviewFault::None},
        {nullptr, PreviewFault::None},
    };
    // A null name stands for an unset variable and has to become nullopt first, because building a
    // string_view from a null pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(previewFaultNamed(c.name ? std::optional<std::string_view>(c.name) : std::nullopt), c.fault)
            << (c.name ? c.name : "(none)");
}

// Waits for results without a clock: the workers finish on their own.
std::vector<DecodedPreview> collect(PreviewWorkers& workers, std::size_t count)
{
    std::vector<DecodedPreview> results;
    // The loop ends only when count results have arrived, so count must not exceed the jobs
    // accepted. Results come in the order they are taken, which with several workers need not be
    // the order offered.
    while (results.size() < count) {
        if (auto result = workers.take())
            results.push_back(std::move(*result));
        else
            std::this_thread::yield();
    }
    return results;
}

TEST(PreviewWorkersTest, WorkersDecodeJobsAndApplyDelayAndFault)
{
    // Atomic because the workers' threads add to it, and declared before the workers so that it is
    // destroyed after them.
    std::atomic<std::int64_t> slept {0};
    PreviewSwitches delayed;
    delayed.delay_ms = 1000;
    // The injected sleep only adds up the requested time, so the test checks the delay without
    // waiting a second.
    PreviewWorkers workers(delayed, [&](std::chrono::milliseconds delay) { slept += delay.count(); });
    const PreviewKey key {1, 10001, 7, 64, 64, 40};
    ASSERT_EQ(workers.offer(key), Channel<PreviewKey>::Offer::Accepted);
    const auto results = collect(workers, 1);
    EXPECT_EQ(results[0].key, key);
    ASSERT_TRUE(results[0].pixels);
    EXPECT_EQ(*results[0].pixels, *pixels(key));
    // Exactly 1000 means one sleep for the one job.
    EXPECT_EQ(slept.load(), 1000);

    // A pixelless fault still answers the job, with null pixels, so collect returns. The upload
    // fault is a storage fault, which leaves the worker's decoding alone, so its pixels arrive.
    for (const char* fault : {"preview-missing", "preview-corrupt", "preview-oversized", "preview-upload"}) {
        PreviewSwitches faulty;
        faulty.fault = previewFaultNamed(fault);
        PreviewWorkers failing(faulty);
        ASSERT_EQ(failing.offer(key), Channel<PreviewKey>::Offer::Accepted);
        const auto answered = collect(failing, 1);
        EXPECT_EQ(answered[0].pixels != nullptr, std::strcmp(fault, "preview-upload") == 0) << fault;
    }
}

TEST(PreviewWorkersTest, ChannelsAreBoundedAndNeverWaitOnTheCacheSide)
{
    PreviewSwitches switches;
    PreviewWorkers workers(switches);
    // Two results wait, one worker blocks holding a third, the other holds a fourth; the job
    // channel then fills with two more and refuses the next without waiting.
    std::size_t accepted = 0;
    // The six places are two results, two held by workers and two queued jobs. Nothing calls take,
    // so no place is freed. An offer can be refused early while the workers are still moving jobs
    // along, hence the yield and up to 64 tries.
    for (std::uint32_t i = 0; i < 64 && accepted < 6; ++i) {
        if (workers.offer(PreviewKey {1, i, 1, 64, 8, 8}) == Channel<PreviewKey>::Offer::Accepted)
            ++accepted;
        else
            std::this_thread::yield();
    }
    std::size_t refusals = 0;
    for (int i = 0; i < 1000 && refusals == 0; ++i)
        refusals += workers.offer(PreviewKey {2, 0, 1, 64, 8, 8}) == Channel<PreviewKey>::Offer::Full ? 1 : 0;
    EXPECT_EQ(refusals, 1u);
}

TEST(PreviewWorkersTest, ShutdownJoinsEveryWorkerAlsoWithWorkQueued)
{
    // Counted before any worker exists, as the baseline for both the running and the joined state.
    const std::size_t before = threadCount();
    for (const std::uint32_t delay : {0u, 1000u}) {
        PreviewSwitches switches;
        switches.delay_ms = delay;
        std::atomic<bool> released {false};
        // A delayed worker stays in its sleep until shutdown has closed the channels.
        PreviewWorkers workers(switches, [&](std::chrono::milliseconds) {
            while (!released.load())
                std::this_thread::yield();
        });
        EXPECT_EQ(settledThreadCount(before + PreviewWorkers::count), before + PreviewWorkers::count);
        // Eight jobs exceed the six places, so some offers may be refused; their answers don't
        // matter here.
        for (std::uint32_t i = 0; i < 8; ++i)
            workers.offer(PreviewKey {1, i, 1, 64, 16, 16});
        // The release needs its own thread, because shutdown blocks this one until the workers are
        // joined, and a delayed worker leaves its sleep only once released is set.
        std::thread release([&] { released = true; });
        workers.shutdown();
        // Joined before the count below, which would otherwise include this thread; destroying it
        // unjoined would also end the program.
        release.join();
        EXPECT_FALSE(workers.running());
        EXPECT_EQ(settledThreadCount(before), before) << "delay " << delay;
        EXPECT_EQ(workers.offer(PreviewKey {1, 1, 1, 64, 16, 16}), Channel<PreviewKey>::Offer::Closed);
        EXPECT_FALSE(workers.take());
    }
}

} // namespace

namespace {

using plenix::scene::SceneError;

TEST(PreviewFixtureTest, FramesCarryTheirArtifactTokenSizeAndCapture)
{
    const auto scene = fixture(4, true, 0, 55);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->status().frames, 4u);
    struct Expected {
        std::uint64_t id;
        double x, y, width, height;
        plenix::scene::PixelSize capture;
    };
    // The capture scales the frame's longer side to 2048 and cuts the other to a whole number: 400
    // * 2048 / 600 = 1365.3 gives 1365. Frames start 900 apart, and the fourth repeats the size of
    // the first.
    const Expected expected[] = {
        {1, 40, 40, 800, 600, {2048, 1536}},
        {2, 940, 40, 600, 400, {2048, 1365}},
        {3, 1840, 40, 400, 600, {1365, 2048}},
        {4, 2740, 40, 800, 600, {2048, 1536}},
    };
    for (const Expected& e : expected) {
        const plenix::scene::Frame* frame = scene->find(e.id);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->artifact, 10000 + e.id);
        EXPECT_EQ(frame->preview, std::optional<std::uint64_t>(55));
        // Only the first frame holds the page.
        EXPECT_EQ(frame->page.has_value(), e.id == 1);
        EXPECT_EQ(frame->stacking, e.id - 1);
        EXPECT_EQ(frame->bounds, (plenix::scene::Rect {e.x, e.y, e.width, e.height})) << e.id;
        EXPECT_EQ(frame->capture_size, e.capture) << e.id;
        EXPECT_EQ(frame->header_height, 0);
        EXPECT_TRUE(isSceneToken(*frame->preview));
    }
}

TEST(PreviewFixtureTest, CountsAndLayouts)
{
    // 1000 frames is the upper limit. Zero frames are allowed only without a page, since the page
    // needs a first frame to sit in.
    EXPECT_EQ(fixture(1000, false, 1, 1)->status().frames, 1000u);
    EXPECT_EQ(fixture(1001, false, 0, 1).error(), SceneError::Capacity);
    EXPECT_EQ(fixture(0, true, 0, 1).error(), SceneError::Capacity);
    EXPECT_EQ(fixture(0, false, 0, 1)->status().frames, 0u);

    const auto overlap = fixture(30, false, 2, 1);
    ASSERT_TRUE(overlap);
    // Overlapping frames step 9 to the right, from 40 up to 256 at id 25; id 26 is then found 7
    // below the starting 40.
    for (std::uint64_t id = 1; id <= 25; ++id)
        EXPECT_EQ(overlap->find(id)->bounds.x, 40 + 9.0 * (id - 1));
    EXPECT_EQ(overlap->find(26)->bounds.y, 47);

    const auto offscreen = fixture(3, false, 3, 1);
    EXPECT_EQ(offscreen->find(1)->bounds.x, 40);
    EXPECT_EQ(offscreen->find(2)->bounds.x, 100900);

    // Far frames with the camera moved over them.
    const auto far = fixture(2, false, 4, 1);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->find(1)->bounds.x, 1e9);
    EXPECT_EQ(far->find(1)->bounds.y, -1e9);
    EXPECT_EQ(far->camera().x, 1e9);
    EXPECT_EQ(far->camera().y, -1e9);
    // Compared with a grid of the same two frames, so the higher revision comes from more than
    // adding frames.
    EXPECT_GT(far->revision(), fixture(2, false, 0, 1)->revision());

    // The export takes a layout of 5 or more as the grid, and refuses what the fixture refuses.
    PlenixScene* grid = plenix_scene_create(2, false, 9, 3);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->scene.find(2)->bounds.x, 940);
    // The caller owns the handle from plenix_scene_create and has to destroy it.
    plenix_scene_destroy(grid);
    // Where fixture reports a Capacity error, the export returns null.
    EXPECT_EQ(plenix_scene_create(1001, false, 0, 3), nullptr);
    EXPECT_EQ(plenix_scene_create(0, true, 0, 3), nullptr);
}

} // namespace
