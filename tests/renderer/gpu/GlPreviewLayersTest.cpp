// Preview pictures in layers of array textures on a real GL 3.3 core context: size classes,
// the free-layer list, growth and the arrays going when their last picture goes.
#include "GlTestContext.h"

#include "renderer/gpu/PreviewLayers.h"
#include "renderer/gpu/Shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace plenix::gpu;
using plenix::gpu::testing::GlTestContext;
using plenix::renderer::PreviewLayers;

// Each test gets its own device and `PreviewLayers`, while the GL context comes from a shared one
// that the fixture only points to. Uncaptured device errors are gathered in `errors` and checked
// in `TearDown`, so a test can fail on a GL error even when its own expectations hold. A failed
// `ASSERT` in `SetUp` skips the test body.
class GlPreviewLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        context = GlTestContext::shared(error);
        ASSERT_NE(context, nullptr) << error;
        device = context->makeDevice(error);
        ASSERT_TRUE(device) << error;
        device->setUncapturedErrorHandler([this](const std::string& message) { errors.push_back(message); });
        ASSERT_GT(device->maxTextureLayers(), 0u) << "GL 3.3 core has array textures";
        layout = device->createBindGroupLayout(bindGroupLayoutLabel);
        sampler = device->createSampler(filteringSampler());
        layers = std::make_unique<PreviewLayers>(*device, *layout, sampler);
    }

    void TearDown() override
    {
        // Released before the check, so that errors reported while it is torn down are counted as
        // well.
        layers.reset();
        EXPECT_EQ(errors, std::vector<std::string> {}) << "no GL errors";
    }

    GlTestContext* context = nullptr;
    std::unique_ptr<Device> device;
    std::shared_ptr<BindGroupLayout> layout;
    std::shared_ptr<Sampler> sampler;
    std::unique_ptr<PreviewLayers> layers;
    std::vector<std::string> errors;
};

TEST_F(GlPreviewLayersTest, PicturesOfOneClassShareAnArrayWhateverTheirAspect)
{
    struct Row {
        Extent picture;
        Extent layer;
    };
    // Each side is rounded up to a power of two on its own: 33x17 becomes 64x32, while 64x40 and
    // 40x64 both become 64x64.
    const Row rows[] = {{{64, 40}, {64, 64}}, {{40, 64}, {64, 64}}, {{64, 64}, {64, 64}}, {{33, 17}, {64, 32}},
        {{1, 1}, {1, 1}}, {{2048, 1280}, {2048, 2048}}};
    for (const Row& row : rows) {
        EXPECT_EQ(PreviewLayers::sizeClass(row.picture), row.layer) << row.picture.width << "x" << row.picture.height;
        // Four bytes per pixel over the whole layer, not just the picture: 33x17 costs 64 * 32 * 4
        // = 8192 bytes.
        EXPECT_EQ(PreviewLayers::layerBytes(row.picture), std::uint64_t {row.layer.width} * row.layer.height * 4);
    }
    std::vector<PreviewLayers::Placed> placed;
    for (const Extent picture : {Extent {64, 40}, Extent {40, 64}, Extent {64, 64}, Extent {50, 33}}) {
        auto layer = layers->place(picture, TextureFormat::Bgra8Unorm);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->binding->picture(), picture);
        EXPECT_EQ(layer->binding->layer(), layer->layer);
        // Keeping the placement keeps its layer occupied; dropping it would free the layer for the
        // next picture.
        placed.push_back(std::move(*layer));
    }
    EXPECT_EQ(layers->arrays(), 1u);
    // The first handle was taken before the later pictures arrived, so growth must keep the same
    // texture object.
    EXPECT_EQ(placed[0].texture, placed[3].texture);
    EXPECT_EQ(placed[0].texture->layers(), 4u) << "grown by doubling";
    EXPECT_EQ(layers->used(), 4u);
    // At four bytes per pixel 4096x16 is only 256 KiB, so the refusal comes from the side length
    // and not from the byte ceiling.
    EXPECT_FALSE(layers->place({4096, 16}, TextureFormat::Bgra8Unorm)) << "beyond the side ceiling";
}

TEST_F(GlPreviewLayersTest, AFreedLayerIsTakenAgainAndAnEmptyArrayGoes)
{
    // Optional entries let the middle placement be released without moving its neighbours.
    std::vector<std::optional<PreviewLayers::Placed>> placed;
    for (int i = 0; i < 3; ++i)
        placed.push_back(layers->place({64, 40}, TextureFormat::Bgra8Unorm));
    const std::uint32_t freed = placed[1]->layer;
    // Held weakly, because a strong pointer here would keep the texture alive and the last
    // expectation could not hold.
    const std::weak_ptr<Texture> array = placed[0]->texture;
    placed[1].reset();
    EXPECT_EQ(layers->used(), 2u);
    auto again = layers->place({64, 40}, TextureFormat::Bgra8Unorm);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->layer, freed);
    EXPECT_EQ(again->texture, array.lock()) << "no new array while one has a free layer";
    // This placement also holds a layer, so it has to go along with `placed` before the array can
    // disappear.
    again.reset();
    placed.clear();
    EXPECT_EQ(layers->arrays(), 0u);
    EXPECT_EQ(layers->used(), 0u);
    EXPECT_TRUE(array.expired()) << "the array went with its last picture";
}

// Growth copies every present layer into the new storage: a picture written before reads back
// the same after the array grew past it.
TEST_F(GlPreviewLayersTest, GrowthKeepsThePicturesAlreadyInTheArray)
{
    std::vector<std::byte> pixels(8 * 8 * 4);
    // The cast keeps the low eight bits, so i = 37 gives 262 - 256 = 6. As 7 is odd, the 256 bytes
    // all differ, and shifted or swapped data would show.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::byte>(i * 7 + 3);
    auto first = layers->place({8, 8}, TextureFormat::Bgra8Unorm);
    ASSERT_TRUE(first);
    PreviewLayers::write(device->queue(), *first, pixels, 8 * 4);
    std::vector<PreviewLayers::Placed> more;
    for (int i = 0; i < 9; ++i)
        more.push_back(*layers->place({8, 8}, TextureFormat::Bgra8Unorm));
    // One picture plus nine more makes ten, which doubling rounds up to 16. Asserted first, since
    // the read-back proves nothing unless the array grew.
    ASSERT_EQ(first->texture->layers(), 16u);
    EXPECT_EQ(context->readLayer(*first->texture, first->layer), pixels);
}

} // namespace

// An array never shrinks while one of its layers lives, so it holds at most its byte ceiling:
// large classes start a new array instead of doubling one past it.
TEST_F(GlPreviewLayersTest, AnArrayStopsGrowingAtItsByteCeilingAndTheNextPictureStartsAnother)
{
    struct Row {
        const char* name;
        Extent picture;
        std::uint32_t perArray;
    };
    // `perArray` is 16 MiB divided by the size of the rounded layer: 1024x600 occupies 1024x1024,
    // or 4 MiB, so four fit.
    const Row rows[] = {
        {"1 MiB layers", {512, 512}, 16},
        {"4 MiB layers", {1024, 600}, 4},
        {"16 MiB layers", {2048, 1100}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PreviewLayers::Placed> placed;
        // The inclusive bound places one picture more than an array holds, 17 for the first row,
        // which forces the second array.
        for (std::uint32_t i = 0; i <= row.perArray; ++i) {
            auto layer = layers->place(row.picture, TextureFormat::Bgra8Unorm);
            ASSERT_TRUE(layer);
            placed.push_back(std::move(*layer));
        }
        EXPECT_EQ(layers->arrays(), 2u);
        EXPECT_EQ(placed.front().texture->layers(), row.perArray);
        EXPECT_LE(placed.front().texture->layers() * PreviewLayers::layerBytes(row.picture), std::uint64_t {16} << 20);
        EXPECT_NE(placed.front().texture, placed.back().texture);
        // All rows use the same `layers`, so arrays left over here would upset the next row's
        // count.
        placed.clear();
        EXPECT_EQ(layers->arrays(), 0u) << "both go with their last pictures";
    }
}
