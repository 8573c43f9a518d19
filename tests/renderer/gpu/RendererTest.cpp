// The renderer object over the recording GPU: construction and its failures, test
// switches, faults, copies, the service check, statistics and shutdown.
#include "fake/RecordingGpu.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using plenix::gpu::fake::Recording;
using namespace plenix::renderer;
using plenix::renderer::test_support::Environment;
using plenix::renderer::test_support::settledThreadCount;
using plenix::renderer::test_support::threadCount;

// Accepts every drawable and neither completes nor releases the cell it is lent. That suits only
// tests that never reach observe_presentation; the one that does installs recordObservation
// instead.
bool observe(void*, void*, uint8_t*)
{
    return true;
}

// Its address is what matters in these tests: a non-null embedded presenter makes construction
// build a second pipeline, whether or not it is ever called.
bool presentEmbedded(void*, void*, void*, PlenixDisplayedScene*, uint64_t, double)
{
    return true;
}

// The recording notes a surface under the text of its layer, so these arrays serve both as layer
// pointers to compare and as the names "root" and "child" in its surface list.
char rootLayer[] = "root";
char childLayer[] = "child";

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null value unsets the variable, so a switch left in the shell that runs the tests
        // can't change what a renderer is built with.
        for (const char* name : {"PLENIX_TEST_MODE", "PLENIX_TEST_DRAWABLE_AXIS",
                 "PLENIX_TEST_DRAWABLE_UNAVAILABLE_ABOVE", "PLENIX_FAULT", "PLENIX_SCENE_MARKER"})
            environment.set(name, nullptr);
    }

    // The switches are read anew on each call, so a test must set its environment before creating.
    // The same holds for errors and limits arranged in the recording, which construction consults
    // as it goes.
    std::expected<std::unique_ptr<Renderer>, plenix::gpu::GpuError> create(PlenixPresentEmbedded embedded = nullptr)
    {
        return Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), rootLayer, observe, embedded,
            RendererSwitches::read());
    }

    // Moves the renderer into a C handle, which the caller must give to plenix_destroy. A failed
    // construction is reported here and yields null, so callers that go on to use the handle
    // should assert on it first.
    PlenixRenderer* createHandle(PlenixPresentEmbedded embedded = nullptr)
    {
        auto renderer = create(embedded);
        EXPECT_TRUE(renderer.has_value()) << (renderer ? "" : renderer.error().message());
        return renderer ? toHandle(std::move(*renderer)) : nullptr;
    }

    // Value initialization zeroes every field that isn't set here, so tests pass no indeterminate
    // values through the C interface.
    static PlenixConfiguration configuration(std::uint32_t width, std::uint32_t height)
    {
        PlenixConfiguration configuration {};
        configuration.drawable_pixels[0] = width;
        configuration.drawable_pixels[1] = height;
        configuration.backing_scale = 2;
        return configuration;
    }

    // Shared with the fake instance, so a test can arrange failures before construction and still
    // inspect the calls, labels and buffers afterwards, even once the renderer is gone.
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    Environment environment;
};

TEST_F(RendererTest, ConstructionMakesEveryObjectOnce)
{
    // The adapter offers twice the cap, so the 16384 requested below can come only from the cap
    // and not from the adapter's own limit.
    recording->adapterLimits.maxTextureDimension2D = 32768;
    PlenixRenderer* handle = createHandle();
    ASSERT_NE(handle, nullptr);

    EXPECT_EQ(recording->deviceLabel, "Plenix OpenGL device");
    ASSERT_TRUE(recording->requestedLimits);
    EXPECT_EQ(recording->requestedLimits->maxTextureDimension2D, 16384u) << "the texture limit is capped";
    EXPECT_EQ(recording->surfaces, std::vector<std::string> {"root"});
    EXPECT_EQ(recording->layouts, std::vector<std::string> {"Completed browser image"});
    EXPECT_EQ(recording->modules, std::vector<std::string> {"Browser quad"});

    ASSERT_EQ(recording->pipelines.size(), 1u) << "no aperture pipeline without an embedded presenter";
    const auto& composition = recording->pipelines[0];
    EXPECT_EQ(composition.label, "Browser composition");
    using plenix::gpu::BlendFactor;
    // Blending for premultiplied color: the result is source + destination × (1 − source alpha).
    // An opaque source replaces what is below it, and a fully transparent one with zero color
    // leaves it alone.
    EXPECT_EQ(composition.color, (plenix::gpu::BlendComponent {BlendFactor::One, BlendFactor::OneMinusSourceAlpha}));
    EXPECT_EQ(composition.alpha, composition.color);
    EXPECT_EQ(composition.targetFormat, plenix::gpu::TextureFormat::Bgra8Unorm);

    // The comparison covers order as well as size: both quad buffers of 3 MiB come first, then
    // both connector buffers of 6 MiB. Reordering their creation fails the test.
    const std::vector<std::pair<std::string, std::uint64_t>> buffers {{"Bounded visible quads", 3145728},
        {"Bounded visible quads", 3145728}, {"Bounded connector segments", 6291456},
        {"Bounded connector segments", 6291456}};
    EXPECT_EQ(recording->buffers, buffers);

    ASSERT_EQ(recording->samplers.size(), 1u);
    const auto& sampler = recording->samplers[0];
    EXPECT_TRUE(sampler.clampToEdge);
    EXPECT_TRUE(sampler.linearMagnification);
    EXPECT_TRUE(sampler.linearMinification);
    EXPECT_FALSE(sampler.linearMipmaps);
    EXPECT_EQ(sampler.lodMinClamp, 0);
    EXPECT_EQ(sampler.lodMaxClamp, 32);
    EXPECT_EQ(sampler.maxAnisotropy, 1);

    // The recording object itself stands for the device, so its address is what the C interface
    // has to hand out.
    EXPECT_EQ(plenix_device(handle), recording.get());
    auto* renderer = fromHandle(handle);
    EXPECT_EQ(renderer->lockGpu()->max_drawable_axis, 16384u);
    EXPECT_EQ(renderer->fault(), 0u);
    ASSERT_TRUE(renderer->lockGpu()->previews);
    EXPECT_NE(renderer->lockGpu()->previews->placeholder_binding(), nullptr);
    EXPECT_EQ(std::count(recording->calls.begin(), recording->calls.end(),
                  "createTexture Shared placeholder and outline"),
        1);
    plenix_destroy(handle);
}

TEST_F(RendererTest, PreviewWorkersLiveUntilShutdownOrDestruction)
{
    // Taken before the renderer exists, so threads that the test process already runs cancel out
    // and the difference of 2 is the preview workers alone.
    const std::size_t before = threadCount();
    environment.set("PLENIX_TEST_MODE", "1");
    environment.set("PLENIX_PREVIEW_MIB", "16");
    PlenixRenderer* handle = createHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(settledThreadCount(before + 2), before + 2);
    // The variable counts in MiB and the budget in bytes: 16 becomes 16,777,216.
    EXPECT_EQ(fromHandle(handle)->lockGpu()->previews->budget(), 16u * 1024 * 1024);
    // Shutdown alone must stop the workers. The handle is still alive for the two checks that
    // follow, so destruction can't be what ended them.
    ASSERT_TRUE(plenix_shutdown(handle));
    EXPECT_FALSE(fromHandle(handle)->lockGpu()->previews->workers_running());
    EXPECT_EQ(settledThreadCount(before), before);
    plenix_destroy(handle);

    // Destroyed without a shutdown: the workers are still joined.
    handle = createHandle();
    EXPECT_EQ(settledThreadCount(before + 2), before + 2);
    plenix_destroy(handle);
    EXPECT_EQ(settledThreadCount(before), before);
}

TEST_F(RendererTest, EmbeddedPresenterAddsTheAperturePipeline)
{
    PlenixRenderer* handle = createHandle(presentEmbedded);
    ASSERT_EQ(recording->pipelines.size(), 2u);
    const auto& aperture = recording->pipelines[1];
    EXPECT_EQ(aperture.label, "Embedded page aperture");
    using plenix::gpu::BlendFactor;
    // The source adds nothing and only scales the destination by 1 − source alpha, in color and
    // alpha alike. An opaque source therefore leaves 0 in all four channels, a transparent hole; a
    // source alpha of 0.25 keeps three quarters.
    EXPECT_EQ(aperture.color, (plenix::gpu::BlendComponent {BlendFactor::Zero, BlendFactor::OneMinusSourceAlpha}));
    EXPECT_EQ(aperture.alpha, aperture.color);
    EXPECT_TRUE(fromHandle(handle)->lockGpu()->aperture_pipeline);
    plenix_destroy(handle);
}

// Each row breaks one step and expects that step's own message. The surface, adapter and device
// rows pass the fake's text through unchanged, while the backend and capability rows expect
// wording of the renderer's own.
TEST_F(RendererTest, ConstructionFailuresReportTheirStep)
{
    using plenix::gpu::CompositeAlphaMode;
    using plenix::gpu::TextureFormat;
    struct Row {
        const char* name;
        std::function<void(Recording&)> arrange;
        std::string error;
    } rows[] = {
        {"surface", [](Recording& r) { r.surfaceError = "no surface here"; }, "no surface here"},
        {"adapter", [](Recording& r) { r.adapterError = "no adapter here"; }, "no adapter here"},
        {"device", [](Recording& r) { r.deviceError = "no device here"; }, "no device here"},
        {"backend", [](Recording& r) { r.backend = plenix::gpu::Backend::Other; }, "OpenGL backend required"},
        {"only sRGB formats", [](Recording& r) { r.capabilities.formats = {TextureFormat::Bgra8UnormSrgb}; },
            "BGRA drawable unavailable"},
        {"opaque only", [](Recording& r) { r.capabilities.alphaModes = {CompositeAlphaMode::Opaque}; },
            "Transparent OpenGL presentation unavailable"},
    };
    for (const Row& row : rows) {
        // A new recording for each row, because errors arranged on the old one would stay set and
        // hide the step under test.
        recording = std::make_shared<Recording>();
        row.arrange(*recording);
        auto renderer = create();
        ASSERT_FALSE(renderer.has_value()) << row.name;
        EXPECT_EQ(renderer.error().message(), row.error) << row.name;
    }
    // The recording is now the last row's, so this looks at the opaque-only case: the device was
    // obtained, but no pipeline was made before the alpha modes were refused.
    EXPECT_TRUE(recording->pipelines.empty()) << "construction stops at the capabilities";

    auto unobserved = Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), rootLayer, nullptr, nullptr,
        RendererSwitches::read());
    EXPECT_FALSE(unobserved.has_value()) << "the presentation observer is required";
}

// The axis switch can only lower the limit: 4000 is taken as it is, while 20000 is held to 16384.
// Text that isn't a positive 32-bit number is ignored, so 0, -1, a word and 4294967296 (one past
// the largest 32-bit value) leave 16384 in force. The mode must be exactly "1".
TEST_F(RendererTest, TestSwitchesCountOnlyInTestMode)
{
    struct Row {
        const char* name;
        const char* mode;
        const char* axis;
        std::uint32_t expected;
    } rows[] = {
        {"plus sign", "1", "+2048", 2048},
        {"plain", "1", "4000", 4000},
        {"above the device limit", "1", "20000", 16384},
        {"zero", "1", "0", 16384},
        {"negative", "1", "-1", 16384},
        {"a word", "1", "big", 16384},
        {"overflow", "1", "4294967296", 16384},
        {"no test mode", nullptr, "2048", 16384},
        {"test mode true", "true", "2048", 16384},
        {"test mode 11", "11", "2048", 16384},
    };
    for (const Row& row : rows) {
        // Both variables are set on each pass, and a null mode unsets the one before it, so no row
        // inherits a mode from its predecessor.
        environment.set("PLENIX_TEST_MODE", row.mode);
        environment.set("PLENIX_TEST_DRAWABLE_AXIS", row.axis);
        auto renderer = create();
        ASSERT_TRUE(renderer.has_value());
        EXPECT_EQ((*renderer)->lockGpu()->max_drawable_axis, row.expected) << row.name;
    }

    environment.set("PLENIX_TEST_MODE", "1");
    environment.set("PLENIX_TEST_DRAWABLE_UNAVAILABLE_ABOVE", "+640");
    environment.set("PLENIX_FAULT", "allocation");
    {
        auto renderer = create();
        // Declared after the renderer, so the lock is released before the renderer it belongs to
        // is destroyed at the end of the block.
        auto gpu = (*renderer)->lockGpu();
        EXPECT_EQ(gpu->unavailable_above, 640u);
        EXPECT_EQ(gpu->faults.kind(), FaultPlan::Kind::Allocation);
    }
    // Only the mode is removed. The other two variables keep their values, so the empty limit and
    // the absent fault show that the mode gates them.
    environment.set("PLENIX_TEST_MODE", nullptr);
    {
        auto renderer = create();
        auto gpu = (*renderer)->lockGpu();
        EXPECT_FALSE(gpu->unavailable_above.has_value());
        EXPECT_EQ(gpu->faults.kind(), FaultPlan::Kind::None);
    }
}

// The test mode stays unset throughout, so the first row shows that this switch doesn't depend on
// it. Like the mode itself, it compares the whole text: "11" and "true" count as off.
TEST_F(RendererTest, SceneMarkerWorksInAnyModeButOnlyForOne)
{
    struct Row {
        const char* value;
        bool on;
    } rows[] = {{"1", true}, {"true", false}, {"11", false}, {"", false}, {nullptr, false}};
    for (const Row& row : rows) {
        environment.set("PLENIX_SCENE_MARKER", row.value);
        auto renderer = create();
        EXPECT_EQ((*renderer)->lockGpu()->scene_marker, row.on) << (row.value ? row.value : "unset");
    }
}

// Fault codes follow a precedence that isn't numeric. A GPU error records 4, and later GPU errors
// neither replace it nor print. Device loss then overrides it with 5, and the host's 3 overrides
// that although it is smaller.
TEST_F(RendererTest, FirstGpuErrorIsTheOnlyOneReported)
{
    PlenixRenderer* handle = createHandle();
    testing::internal::CaptureStderr();
    recording->raiseError("first failure");
    recording->raiseError("second failure");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Plenix GPU error: first failure\n");
    EXPECT_EQ(plenix_statistics(handle).failure, 4u);

    recording->loseDevice();
    EXPECT_EQ(plenix_statistics(handle).failure, 5u) << "device loss replaces any fault";
    plenix_fail(handle, 3);
    EXPECT_EQ(plenix_statistics(handle).failure, 3u) << "the host's code always wins";

    // With a fault already recorded, a GPU error must stay silent as well as leave the code alone,
    // so the captured text has to be empty.
    testing::internal::CaptureStderr();
    recording->raiseError("after the host's fault");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plenix_statistics(handle).failure, 3u);
    plenix_destroy(handle);
}

// The functions that return a value answer zero, null or false. Those returning void leave nothing
// to check, so for them the test is that the calls come back at all.
TEST_F(RendererTest, NullHandlesChangeNothing)
{
    const PlenixStatistics statistics = plenix_statistics(nullptr);
    const PlenixStatistics zero {};
    // Comparing the bytes covers every field at once, including ones added to the structure later.
    EXPECT_EQ(std::memcmp(&statistics, &zero, sizeof statistics), 0);
    EXPECT_EQ(plenix_device(nullptr), nullptr);
    EXPECT_FALSE(plenix_needs_service(nullptr));
    EXPECT_FALSE(plenix_shutdown(nullptr));
    EXPECT_FALSE(plenix_add_child(nullptr, childLayer));
    // The index and size are within range, so the refusal is due to the null handle and not to the
    // lease.
    EXPECT_FALSE(plenix_finish(nullptr, PlenixSurfaceLease {0, 1, 1, 10, 10}, true));
    const PlenixConfiguration configuration {};
    plenix_configure(nullptr, &configuration);
    plenix_fail(nullptr, 3);
    plenix_skip(nullptr);
    plenix_destroy(nullptr);
}

// Keeps both views of one renderer: the C handle for the calls under test and the object behind
// it, whose locked state the tests arrange and inspect. The handle owns the renderer; the plain
// pointer is valid only until the handle is destroyed.
class CopyTest : public RendererTest {
protected:
    void SetUp() override
    {
        // The base must clear the environment first, since createHandle reads the switches.
        RendererTest::SetUp();
        handle = createHandle();
        renderer = fromHandle(handle);
    }
    // Runs after each test, so a test that destroys the handle itself has to leave another one in
    // its place.
    void TearDown() override { plenix_destroy(handle); }

    // Storage `index` reserved for an 800 × 600 copy of the given document, which its owner wants.
    PlenixSurfaceLease reserve(std::uint64_t index, std::uint64_t document)
    {
        auto state = renderer->lockState();
        // Owner 0 is the main surface, 1 the popup, and higher owners are pages numbered from 1.
        // Owner 2 thus becomes page 1, which is why the tests below speak of slot 1 for storage 5
        // and slot 2 for storage 8.
        const std::size_t owner = ownerOfIndex(index);
        const OwnerKind kind = owner == 0 ? OwnerKind::Main : owner == 1 ? OwnerKind::Popup : OwnerKind::Page;
        state->pool.configure(kind, static_cast<std::uint8_t>(owner == 0 ? 0 : owner - 1), 800, 600, document);
        const auto lease = state->pool.reserve(index);
        // A function that returns a value can't use the fatal assertions, so a failed reservation
        // is reported here and the test continues with a zeroed lease.
        EXPECT_TRUE(lease.has_value()) << "storage " << index;
        return lease.value_or(PlenixSurfaceLease {});
    }

    PlenixRenderer* handle = nullptr;
    Renderer* renderer = nullptr;
};

// A lease that is out of range is turned away before any accounting. It doesn't even count as
// rejected, unlike a well-formed lease that no longer matches its reservation. Index 26 and height
// 4097 each lie just past the accepted range.
TEST_F(CopyTest, RefusedLeasesChangeNoCounter)
{
    struct Row {
        const char* name;
        PlenixSurfaceLease lease;
    } rows[] = {
        {"lease index 26", {26, 1, 1, 800, 600}},
        {"width 0", {0, 1, 1, 0, 600}},
        {"height above 4096", {0, 1, 1, 800, 4097}},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(plenix_finish(handle, row.lease, true)) << row.name;
        const PlenixStatistics statistics = plenix_statistics(handle);
        EXPECT_EQ(statistics.copied + statistics.rejected + statistics.skipped, 0u) << row.name;
    }
}

// Slot 0 shows page 7, whose first request, 800 × 600 for document 3, is awaited while the 1024 ×
// 768 one waits. A copy with the first one's size and document settles it, and the true answer
// tells the caller that the waiting request is still to be sent.
TEST_F(CopyTest, PublishedCopiesCountAndSettleTheResize)
{
    {
        auto state = renderer->lockState();
        state->slots[0] = SurfaceSlot {true, 7};
        Resize& resize = state->pages[7].resize;
        resize.request(PageGeometry {800, 600, 2, 3});
        resize.request(PageGeometry {1024, 768, 2, 3}); // waits behind the first
    }
    // Read before the reservation, so the difference of 1 also shows that configuring and
    // reserving in the pool don't count as visible changes; only publishing does.
    const std::uint64_t changesBefore = renderer->lockState()->changes;
    const PlenixSurfaceLease lease = reserve(1, 3);
    EXPECT_TRUE(plenix_finish(handle, lease, true)) << "the newer request asks for another resize";
    {
        auto state = renderer->lockState();
        EXPECT_EQ(state->changes, changesBefore + 1);
        EXPECT_FALSE(state->pages[7].resize.awaiting);
        EXPECT_FALSE(state->pool.entry(1).reserved);
        EXPECT_EQ(state->pool.obligations(), 0u);
    }
    EXPECT_EQ(plenix_statistics(handle).copied, 1u);

    // The first call ended the reservation, so the same lease no longer matches anything and is
    // counted as rejected.
    EXPECT_FALSE(plenix_finish(handle, lease, true)) << "a lease publishes once";
    EXPECT_EQ(plenix_statistics(handle).rejected, 1u);
}

// The answer speaks only of a further resize, not of success: both of the first two copies are
// published and counted, yet answer false because no page stands behind their storage.
TEST_F(CopyTest, CopiesWithoutAPageOrOfAnOldDocumentAnswerFalse)
{
    const PlenixSurfaceLease popup = reserve(3, 1);
    EXPECT_FALSE(plenix_finish(handle, popup, true)) << "the popup's storage has no page";
    const PlenixSurfaceLease unoccupied = reserve(5, 1);
    EXPECT_FALSE(plenix_finish(handle, unoccupied, true)) << "slot 1 is not occupied";
    EXPECT_EQ(plenix_statistics(handle).copied, 2u);

    {
        auto state = renderer->lockState();
        state->slots[2] = SurfaceSlot {true, 9};
        state->pages[9].resize.request(PageGeometry {800, 600, 2, 5});
    }
    // Page 9 awaits document 5 and this copy is of document 4, so the copy must not settle the
    // request. Otherwise an image left from the previous document would pass for the resized page.
    const PlenixSurfaceLease old = reserve(8, 4);
    EXPECT_FALSE(plenix_finish(handle, old, true)) << "a copy of an older document while awaiting";
    EXPECT_TRUE(renderer->lockState()->pages[9].resize.awaiting);
}

TEST_F(CopyTest, FailedCopiesReleaseTheirReservation)
{
    const PlenixSurfaceLease lease = reserve(0, 1);
    // The last argument reports that the copy failed. The reservation has to end all the same, or
    // the storage could never be reserved again.
    EXPECT_FALSE(plenix_finish(handle, lease, false));
    {
        auto state = renderer->lockState();
        EXPECT_FALSE(state->pool.entry(0).reserved);
        EXPECT_EQ(state->pool.obligations(), 0u);
    }
    PlenixSurfaceLease other = reserve(2, 1);
    // A different id stands for a lease that doesn't own the reservation. Failing it counts as a
    // rejection, the second here, but must not free storage that another copy may still be
    // writing.
    other.id += 1;
    EXPECT_FALSE(plenix_finish(handle, other, false));
    EXPECT_TRUE(renderer->lockState()->pool.entry(2).reserved) << "another lease's reservation stays";
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.rejected, 2u);
    EXPECT_EQ(statistics.copied, 0u);

    plenix_skip(handle);
    EXPECT_EQ(plenix_statistics(handle).skipped, 1u);
}

// A frame is due when an output's drawn_changes differs from the state's change count, or when a
// redraw was requested. Work already owed needs service on its own, even after a fault.
TEST_F(CopyTest, NeedsServiceWhileWorkIsOwedOrAFrameIsDue)
{
    EXPECT_FALSE(plenix_needs_service(handle)) << "an unconfigured renderer is idle";
    const PlenixConfiguration root = configuration(1000, 600);
    plenix_configure(handle, &root);
    EXPECT_TRUE(plenix_needs_service(handle)) << "configuring changed what the next frame shows";

    {
        // The GPU lock is taken before the state lock, as in the shutdown test. Code that needs
        // both must keep that order, since taking them in opposite orders on two threads can
        // deadlock.
        auto gpu = renderer->lockGpu();
        gpu->drawn_changes[rootOutput] = renderer->lockState()->changes;
    }
    EXPECT_FALSE(plenix_needs_service(handle)) << "drawn and unchanged";
    // The lock is a temporary that ends with the statement, so it is no longer held when the C
    // function is called on the next line.
    renderer->lockGpu()->redraw_requested[rootOutput] = true;
    EXPECT_TRUE(plenix_needs_service(handle));

    {
        auto gpu = renderer->lockGpu();
        gpu->outputs[rootOutput].configured = 1;
        gpu->outputs[rootOutput].requested = {1000, 600};
        // An output with no fitted size, whose requested size still equals the configuration, has
        // given up on 1000 × 600. It isn't due even though a redraw was requested just above; only
        // a different size, such as 1200 × 700, starts it again.
        gpu->outputs[rootOutput].fitted = {};
    }
    EXPECT_FALSE(plenix_needs_service(handle)) << "stopped at the size it still asks for";
    const PlenixConfiguration resized = configuration(1200, 700);
    plenix_configure(handle, &resized);
    EXPECT_TRUE(plenix_needs_service(handle)) << "a new request restarts it";

    plenix_fail(handle, 2);
    EXPECT_FALSE(plenix_needs_service(handle)) << "a fault leaves only queued work";
    renderer->lockGpu()->flights[0] = Flight {};
    EXPECT_TRUE(plenix_needs_service(handle)) << "a frame in flight";
    // The flight is removed before the thumbnail is queued, so each kind of owed work is shown to
    // be enough by itself.
    renderer->lockGpu()->flights[0].reset();
    renderer->lockState()->thumbnails_queued = 1;
    EXPECT_TRUE(plenix_needs_service(handle)) << "a queued thumbnail";
}

TEST_F(CopyTest, ChildOutputCountsOnlyWithItsSurface)
{
    const PlenixConfiguration child = configuration(300, 200);
    {
        auto state = renderer->lockState();
        state->child_configuration = child;
        state->changes = 1;
    }
    // Marks the root as having drawn change 1, the current one, so that only the child could make
    // a frame due.
    renderer->lockGpu()->drawn_changes[rootOutput] = 1;
    EXPECT_FALSE(plenix_needs_service(handle)) << "no child surface yet";
    // A failed attempt must leave no trace: the surface list below holds only "root" and "child",
    // and the next call succeeds instead of being refused as a second child.
    recording->surfaceError = "no surface for that layer";
    EXPECT_FALSE(plenix_add_child(handle, childLayer));
    recording->surfaceError.reset();
    EXPECT_TRUE(plenix_add_child(handle, childLayer));
    EXPECT_EQ(recording->surfaces, (std::vector<std::string> {"root", "child"}));
    EXPECT_TRUE(plenix_needs_service(handle));
    EXPECT_FALSE(plenix_add_child(handle, childLayer)) << "one child at a time";

    renderer->lockGpu()->drawn_changes[childOutput] = 1;
    EXPECT_FALSE(plenix_needs_service(handle)) << "the child drew the latest change";
}

TEST_F(CopyTest, StatisticsOfAFreshRenderer)
{
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.rendered, 0u);
    EXPECT_EQ(statistics.drawable_waiting, 0u);
    EXPECT_EQ(statistics.drawable_reduced, 0u);
    EXPECT_EQ(statistics.obligations, 0u);
    EXPECT_EQ(statistics.failure, 0u);
    // The peak starts at 33,554,432 bytes and not at 0, because the cache's reserve is counted
    // before anything is uploaded.
    EXPECT_EQ(statistics.peak_staging_reservations, 32u * 1024 * 1024) << "the cache's reserve";
}

TEST_F(CopyTest, StatisticsSumWhatIsOwedAndWhatIsHeld)
{
    // Created before the state lock is taken, since reaching the device needs the GPU lock. That
    // lock ends with the statement, which keeps the two in order.
    auto texture =
        renderer->lockGpu()->device->createTexture("storage", {200, 100}, plenix::gpu::TextureFormat::Bgra8Unorm);
    {
        auto state = renderer->lockState();
        state->capture_queue.push_back({1, 2, std::nullopt});
        state->bitmap_previews_queued = 2;
        state->thumbnails_queued = 1;
        // One reservation, one hold and one render claim over two 200 × 100 storage entries.
        state->pool.configure(OwnerKind::Main, 0, 200, 100, 1);
        // Storage 0 stays reserved and unpublished, while storage 1 is published and then held and
        // claimed. The three pool obligations therefore don't depend on one another.
        ASSERT_TRUE(state->pool.reserve(0).has_value());
        const auto shown = state->pool.reserve(1);
        ASSERT_TRUE(shown && state->pool.publish(*shown));
        ASSERT_TRUE(state->pool.hold(*shown).has_value());
        ASSERT_TRUE(state->pool.begin_render().has_value());
        state->bitmap_upload_staging_bytes = 4096;
        state->previews.active = 1;
        state->previews.uploads = 1;
        state->previews.preview_bytes = 1000;
        state->images[4] = StorageImage {200, 100, 1, 65536, texture};
        // Deliberately different from the 80,000 bytes that 200 × 100 pixels of 4 bytes take, so
        // allocated texture bytes and the pool's own figure can't be mistaken for each other.
        state->storage_allocation_bytes = 65536;
        state->counters.drawable_presented[rootOutput] = {1000, 600};
        state->slots[0] = SurfaceSlot {true, 3};
        state->slots[4] = SurfaceSlot {true, 8};
        state->refused = {0, 2};
    }
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.obligations, 1u + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1);
    EXPECT_EQ(statistics.managed_texture_bytes, 65536u + 1000);
    // No peak was stored in the counters, so the statistics must raise it to the current total,
    // 65,536 + 1000 = 66,536.
    EXPECT_EQ(statistics.peak_allocated_bytes, 65536u + 1000);
    EXPECT_EQ(statistics.auxiliary_bytes, 4096u);
    // Two entries of 80,000 bytes make 160,000, although only one texture exists.
    EXPECT_EQ(statistics.storage_bytes, 2u * 200 * 100 * 4) << "the pool's entries, not the textures";
    EXPECT_EQ(statistics.drawable_widths[0], 1000u);
    EXPECT_EQ(statistics.drawable_heights[0], 600u);
    // The estimate assumes three drawables of the size last presented. The child has presented
    // nothing, so its estimate is 0.
    EXPECT_EQ(statistics.drawable_pool_estimated_bytes[0], 3 * Extent::drawableBytes(1000, 600));
    EXPECT_EQ(statistics.drawable_pool_estimated_bytes[1], 0u);
    EXPECT_EQ(statistics.live_surface_pages, 2u);
    EXPECT_EQ(statistics.refused_outputs, 2u);
}

TEST_F(CopyTest, PoisonedStateReportsAnInternalError)
{
    try {
        auto state = renderer->lockState();
        state->counters.copied = 5;
        // The exception leaves the block while the state lock is held, so the lock is released
        // during unwinding. That marks the state as poisoned, whereas the ordinary ends of such
        // blocks elsewhere don't.
        throw std::runtime_error("a section ended halfway");
    } catch (const std::runtime_error&) {
    }
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.failure, 6u);
    // The 5 written above is withheld: a state abandoned halfway may be inconsistent, so none of
    // its figures are passed on.
    EXPECT_EQ(statistics.copied, 0u) << "every other field is 0";
    EXPECT_EQ(renderer->fault(), 6u);
}

// What the latest callback received, except for answer, which the test sets to choose what the
// callback returns. It is global because the callbacks are plain function pointers without a
// context argument, so each test using it resets it first.
struct Observation {
    void* layer = nullptr;
    void* texture = nullptr;
    uint8_t* cell = nullptr;
    bool answer = true;
    std::uint64_t generation = 0;
    double scale = 0;
    void* queue = nullptr;
};
Observation observation;

// Keeps the cell without releasing it. The test plays the view and must give that reference back,
// even when the answer was false.
bool recordObservation(void* layer, void* texture, uint8_t* cell)
{
    observation.layer = layer;
    observation.texture = texture;
    observation.cell = cell;
    return observation.answer;
}

bool recordEmbedded(void* layer, void* texture, void* queue, PlenixDisplayedScene*, uint64_t generation, double scale)
{
    observation.layer = layer;
    observation.texture = texture;
    observation.queue = queue;
    observation.generation = generation;
    observation.scale = scale;
    return observation.answer;
}

// Follows one cell through both of its owners: the view completes it and drops its reference, and
// the renderer's reference, which the test then releases, keeps the value readable in between.
TEST_F(RendererTest, ObservedPresentationsLendOneReference)
{
    observation = {};
    auto renderer = Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), rootLayer, recordObservation,
        nullptr, RendererSwitches::read());
    ASSERT_TRUE(renderer.has_value());
    ASSERT_TRUE((*renderer)->add_child(childLayer));
    // Any distinct address will do as a texture, because it is only passed through and compared,
    // never read.
    int texture = 0;
    PresentationCell* cell = nullptr;
    {
        auto gpu = (*renderer)->lockGpu();
        cell = (*renderer)->observe_presentation(*gpu, childOutput, &texture);
    }
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(observation.layer, childLayer);
    EXPECT_EQ(observation.texture, &texture);
    EXPECT_EQ(observation.cell, cell->byte());
    plenix_presentation_complete(observation.cell, true);
    plenix_presentation_release(observation.cell);
    EXPECT_EQ(cell->value(), Presentation::Presented) << "the renderer's reference keeps the cell";
    cell->release();
    EXPECT_EQ((*renderer)->fault(), 0u);

    observation.answer = false;
    {
        auto gpu = (*renderer)->lockGpu();
        EXPECT_EQ((*renderer)->observe_presentation(*gpu, rootOutput, &texture), nullptr);
    }
    EXPECT_EQ(observation.layer, rootLayer);
    EXPECT_EQ((*renderer)->fault(), 8u) << "a refused drawable loses the presentation";
    plenix_presentation_release(observation.cell); // the view's reference, given back once
}

// Unlike a refused observation, which records a fault, a refusal here comes back as an error from
// the call itself.
TEST_F(RendererTest, EmbeddedPresenterRefusalFailsThePresentation)
{
    observation = {};
    auto renderer = Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), rootLayer, observe,
        recordEmbedded, RendererSwitches::read());
    ASSERT_TRUE(renderer.has_value());
    int texture = 0;
    auto gpu = (*renderer)->lockGpu();
    EXPECT_TRUE((*renderer)->present_embedded(*gpu, &texture, nullptr, 12, 2).has_value());
    EXPECT_EQ(observation.layer, rootLayer);
    EXPECT_EQ(observation.queue, recording.get()) << "the renderer's queue";
    EXPECT_EQ(observation.generation, 12u);
    EXPECT_EQ(observation.scale, 2);
    observation.answer = false;
    const auto refused = (*renderer)->present_embedded(*gpu, &texture, nullptr, 13, 2);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Missing root drawable for window presentation");
}

TEST_F(CopyTest, ShutdownDrainsEverythingAndKeepsTheRecord)
{
    // Two references: the one from creation goes to the presenting page below, and the retained
    // one stays with the test in the view's role, so the cell can still be read after shutdown.
    PresentationCell* cell = PresentationCell::create();
    cell->retain();
    {
        auto gpu = renderer->lockGpu();
        // Gives the vector real storage, so the later check for a capacity of 0 tells freeing the
        // memory from merely clearing the elements.
        gpu->connector_vertices.resize(100);
        auto state = renderer->lockState();
        // A shown paint held by a queued capture and by the capture in flight, and read by a
        // frame in flight and by that capture.
        state->pool.configure(OwnerKind::Main, 0, 10, 10, 1);
        const auto shown = state->pool.reserve(0);
        ASSERT_TRUE(shown && state->pool.publish(*shown));
        const auto queuedHold = state->pool.hold(*shown);
        const auto flightHold = state->pool.hold(*shown);
        const auto frameClaim = state->pool.begin_render();
        const auto captureClaim = state->pool.begin_render();
        ASSERT_TRUE(queuedHold && flightHold && frameClaim && captureClaim);
        gpu->flights[0] = Flight {1};
        // The flight and the capture keep the ids of their claims, which lets shutdown end both.
        // The pool counts a reader until its claim is released.
        gpu->flights[0]->render_claim = frameClaim->id;
        state->capture_queue.push_back({1, 2, queuedHold});
        state->capture_in_flight = CaptureRequest {3, 4, flightHold};
        state->capture_in_flight_claim = captureClaim->id;
        // Two holds and two render claims. Publishing already ended the reservation, so it doesn't
        // count.
        EXPECT_EQ(state->pool.obligations(), 4u);

        // Three previews of 3000 bytes, one evicted again; two stay resident until shutdown.
        PreviewCache& previews = *gpu->previews;
        for (std::uint32_t i = 0; i < 3; ++i) {
            auto image = std::make_shared<CachedImage>();
            image->bytes = 3000;
            previews.charge(image->bytes);
            previews.insert(PreviewKey {1, i, 1, 64, 64, 64}, image);
            previews.note_resident();
        }
        // With an allowance of 1 the cache evicts a single preview and still answers that there is
        // no room, which leaves 2 of the 3 resident and one eviction on record.
        std::uint64_t allowance = 1;
        previews.reset_eviction_steps();
        EXPECT_EQ(previews.room(0, 0, allowance), Room::NoRoom);
        EXPECT_EQ(previews.resident(), 2u);
        // The statistics take preview figures from the state and not from the cache, so the
        // cache's current figures are copied there.
        state->previews = previews.figures();
    }
    {
        auto state = renderer->lockState();
        state->presenting[7] = PresentingPage {1, cell};
        state->bitmap_previews_queued = 1;
        state->queued_bitmap_bytes = 100;
        state->bitmap_upload_staging_bytes = 200;
        state->thumbnails_queued = 1;
        state->queued_thumbnail_bytes = 300;
        state->images[0] = StorageImage {10, 10, 1, 65536, nullptr};
        state->storage_allocation_bytes = 65536;
        state->counters.copied = 6;
        // Higher than anything the amounts in this test add up to, 65,536 + 9004 = 74,540 at the
        // most, so a peak of 80,000 afterwards shows that the recorded one was kept and not
        // computed anew.
        state->counters.peak_allocated_bytes = 80000;
    }
    ASSERT_TRUE(plenix_shutdown(handle));
    EXPECT_EQ(recording->waits, 1);

    // Amounts owed or held now must all be 0 after shutdown, while peaks and running totals must
    // survive it, so a host can still read them at the end.
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.obligations, 0u);
    EXPECT_EQ(statistics.preview_bytes, 0u);
    EXPECT_EQ(statistics.managed_texture_bytes, 0u);
    EXPECT_EQ(statistics.staging_bytes, 0u);
    EXPECT_EQ(statistics.auxiliary_bytes, 0u);
    EXPECT_EQ(statistics.resident_previews, 0u);
    // The peak is 4 + 3 × 3000. The evicted preview is included because all three were charged
    // before the eviction.
    EXPECT_EQ(statistics.preview_peak_bytes, 9004u) << "the placeholder's pixel and three previews";
    EXPECT_EQ(statistics.peak_resident_previews, 3u);
    EXPECT_EQ(statistics.preview_evictions, 1u);
    EXPECT_EQ(statistics.peak_allocated_bytes, 80000u);
    EXPECT_EQ(statistics.copied, 6u);

    for (const auto& buffer : recording->bufferObjects)
        EXPECT_TRUE(buffer->destroyed()) << buffer->label();
    {
        auto gpu = renderer->lockGpu();
        EXPECT_FALSE(gpu->flights[0].has_value());
        EXPECT_EQ(gpu->connector_vertices.capacity(), 0u);
        auto state = renderer->lockState();
        EXPECT_TRUE(state->presenting.empty());
        EXPECT_TRUE(state->pool.suspended());
        EXPECT_FALSE(state->images[0].has_value());
        EXPECT_FALSE(state->pool.latest(OwnerKind::Main, 0).has_value());
        EXPECT_TRUE(state->pool.idle(0)) << "no reader is left";
    }
    // Shutdown drops its reference without completing the cell, so the view's later report isn't
    // overwritten.
    EXPECT_EQ(cell->value(), Presentation::Pending) << "the renderer's reference went; the view's stays";
    cell->release();

    EXPECT_FALSE(plenix_finish(handle, PlenixSurfaceLease {0, 1, 1, 10, 10}, true))
        << "the pool refuses after shutdown";
    plenix_destroy(handle);
    // TearDown destroys whatever the handle holds, so a fresh one prevents a second destruction of
    // the old. The renderer pointer still refers to the destroyed object and must not be used from
    // here on.
    handle = createHandle();
}

// When the wait fails, the GPU may still be using the buffers, images and flights, so shutdown
// must stop before releasing them and report failure.
TEST_F(CopyTest, ShutdownWhoseWaitFailsKeepsEverything)
{
    recording->waitError = "the queue hung";
    renderer->lockState()->images[0] = StorageImage {10, 10, 1, 65536, nullptr};
    renderer->lockGpu()->flights[1] = Flight {2};
    EXPECT_FALSE(plenix_shutdown(handle));
    for (const auto& buffer : recording->bufferObjects)
        EXPECT_FALSE(buffer->destroyed());
    EXPECT_TRUE(renderer->lockState()->images[0].has_value());
    EXPECT_TRUE(renderer->lockGpu()->flights[1].has_value());
    // The arranged error is still set, so asking again fails in the same way. The direct call
    // shows the message that the C function reduces to false.
    EXPECT_EQ(renderer->shutdown().error().message(), "the queue hung");
}

} // namespace
