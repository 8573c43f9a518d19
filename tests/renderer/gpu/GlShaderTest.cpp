// The quad shader and the OpenGL backend on a real GL 3.3 core context: each shape mode
// against its formula, the two pipelines' blending, scissors, per-draw instance ranges,
// presentation into the host's framebuffer and a renderer made over GL.
#include "GlTestContext.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/GlBackend.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Shader.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace plenix::gpu;
using plenix::gpu::testing::GlTestContext;
using plenix::gpu::testing::Rgba;

constexpr std::uint32_t side = 64;

// One draw of a Drawing. The defaults select the first quad with instance record 0, and an absent
// scissor means the whole target.
struct Call {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 6;
    std::uint32_t instance = 0;
    std::optional<PixelRect> scissor;
};

struct Drawing {
    std::vector<QuadVertex> vertices;
    std::vector<ShapeInstance> instances;
    std::vector<Call> calls;
};

// Six corners of a rectangle in target pixels (top-left origin), uv over the whole texture.
void appendQuad(std::vector<QuadVertex>& vertices, double x, double y, double width, double height,
    std::array<float, 4> color, Extent target, std::array<float, 4> uv = {0, 0, 1, 1})
{
    // Pixel x 16 in a 64-wide target becomes 2 * 16 / 64 - 1 = -0.5. Clip y points up, so pixel y
    // 16 becomes +0.5 and y 64 becomes -1.
    const auto clipX = [&](double px) { return static_cast<float>(2 * px / target.width - 1); };
    const auto clipY = [&](double py) { return static_cast<float>(1 - 2 * py / target.height); };
    const float l = clipX(x), r = clipX(x + width), t = clipY(y), b = clipY(y + height);
    // Two triangles sharing the diagonal from right-top to left-bottom. uv holds left, top, right,
    // bottom, so equal left and right values give a constant u over the quad.
    const QuadVertex corners[] = {
        {{l, t}, {uv[0], uv[1]}, color},
        {{r, t}, {uv[2], uv[1]}, color},
        {{l, b}, {uv[0], uv[3]}, color},
        {{l, b}, {uv[0], uv[3]}, color},
        {{r, t}, {uv[2], uv[1]}, color},
        {{r, b}, {uv[2], uv[3]}, color},
    };
    vertices.insert(vertices.end(), std::begin(corners), std::end(corners));
}

// Returns a view, not a copy, so the vector has to stay alive and unchanged while the span is in
// use.
template <typename Record>
std::span<const std::byte> bytesOf(const std::vector<Record>& records)
{
    return std::as_bytes(std::span(records));
}

// Tests share one device and its GPU objects through shared(), while the error list is emptied for
// each test. Pixels come from render(), which waits for the GPU, followed by GlTestContext::read.
class GlShaderTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the objects created from the device go before the
    // device itself.
    struct Shared {
        GlTestContext* context = nullptr;
        std::unique_ptr<Device> device;
        std::shared_ptr<ShaderModule> module;
        std::shared_ptr<BindGroupLayout> layout;
        std::shared_ptr<Pipeline> composition;
        std::shared_ptr<Pipeline> aperture;
        std::shared_ptr<Sampler> sampler;
        std::shared_ptr<Buffer> vertices;
        std::shared_ptr<Buffer> instances;
        std::shared_ptr<Texture> white;
        std::vector<std::string> errors;
    };

    // Built on the first call and kept until process exit, which lets the captureless error
    // handler reach the list without holding a pointer.
    static Shared& shared()
    {
        static Shared parts;
        return parts;
    }

    void SetUp() override
    {
        Shared& s = shared();
        // context is set before the device is made. If makeDevice fails, later tests skip this
        // block and stop at the assertions below it instead of using a null device.
        if (s.context == nullptr) {
            std::string error;
            s.context = GlTestContext::shared(error);
            ASSERT_NE(s.context, nullptr) << error;
            s.device = s.context->makeDevice(error);
            ASSERT_TRUE(s.device) << error;
            s.device->setUncapturedErrorHandler([](const std::string& message) { shared().errors.push_back(message); });
            s.layout = s.device->createBindGroupLayout(bindGroupLayoutLabel);
            s.module = s.device->createShaderModule(shaderLabel, browserQuadShader());
            s.composition = s.device->createPipeline(compositionPipeline(*s.module, *s.layout));
            s.aperture = s.device->createPipeline(aperturePipeline(*s.module, *s.layout));
            s.sampler = s.device->createSampler(filteringSampler());
            s.vertices = s.device->createBuffer(quadBufferLabel, quadBufferBytes, BufferUsage::Vertex);
            s.instances = s.device->createBuffer(connectorBufferLabel, 65536, BufferUsage::Vertex);
            s.white = solid(1, 1, {255, 255, 255, 255});
        }
        ASSERT_NE(s.context, nullptr);
        ASSERT_TRUE(s.device);
        // Messages from before this point are dropped, so TearDown judges what was raised after
        // it.
        s.errors.clear();
    }

    void TearDown() override { EXPECT_EQ(shared().errors, std::vector<std::string> {}) << "no GL errors"; }

    // A texture of one BGRA colour (bytes blue, green, red, alpha).
    static std::shared_ptr<Texture> solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> bgra)
    {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < width * height; ++i)
            bytes.insert(bytes.end(), bgra.begin(), bgra.end());
        return texture(width, height, bytes);
    }

    static std::shared_ptr<Texture> texture(std::uint32_t width, std::uint32_t height,
        const std::vector<std::uint8_t>& bgra)
    {
        Shared& s = shared();
        auto made = s.device->createTexture("test image", {width, height}, TextureFormat::Bgra8Unorm);
        // Rows are tightly packed at 4 bytes a pixel, so bgra must hold width * height * 4 bytes.
        s.device->queue().writeTexture(*made, {0, 0, width, height}, std::as_bytes(std::span(bgra)), width * 4);
        return made;
    }

    // Draws into a new target cleared to `clear` and waits for the GPU.
    std::shared_ptr<Texture> render(const Drawing& drawing, const std::shared_ptr<Texture>& image,
        bool aperture = false, Color clear = {}, Extent target = {side, side})
    {
        Shared& s = shared();
        auto output = s.device->createTexture("target", target, TextureFormat::Bgra8Unorm);
        // Each render overwrites the shared buffers from offset 0. The wait at the end keeps this
        // from touching data an earlier drawing still needs.
        s.device->queue().writeBuffer(*s.vertices, 0, bytesOf(drawing.vertices));
        s.device->queue().writeBuffer(*s.instances, 0, bytesOf(drawing.instances));
        auto group = s.device->createBindGroup(*s.layout, image, s.sampler);
        auto pass = s.device->beginRenderPass({output.get(), clear});
        pass->setPipeline(aperture ? *s.aperture : *s.composition);
        pass->setBindGroup(*group);
        pass->setVertexBuffer(0, *s.vertices, 0);
        pass->setVertexBuffer(1, *s.instances, 0);
        for (const Call& call : drawing.calls) {
            // The scissor stays set from one draw to the next, so a call without one must restore
            // the full target or it would inherit the previous clip.
            pass->setScissorRect(call.scissor.value_or(PixelRect {0, 0, target.width, target.height}));
            pass->draw(call.vertexCount, 1, call.firstVertex, call.instance);
        }
        pass->end();
        // The callback writes to this local by reference, so it has to run before render()
        // returns; hence the wait and the check after it.
        bool done = false;
        s.device->queue().submit([&done] { done = true; });
        EXPECT_TRUE(s.device->queue().waitIdle().has_value());
        EXPECT_TRUE(done) << "the submission's callback ran";
        return output;
    }

    // One full-target quad in white with the given shape.
    std::vector<Rgba> shape(std::array<float, 4> bounds, std::array<float, 4> shapeRecord,
        std::array<float, 4> color = {1, 1, 1, 1}, std::shared_ptr<Texture> image = nullptr)
    {
        // White texels over a transparent clear leave coverage times colour, so with the default
        // colour the alpha channel is the shader's coverage.
        Drawing drawing;
        appendQuad(drawing.vertices, 0, 0, side, side, color, {side, side});
        drawing.instances.push_back({bounds, shapeRecord});
        drawing.calls.push_back({});
        return shared().context->read(*render(drawing, image ? image : shared().white));
    }

    static void save(const std::shared_ptr<Texture>& texture, const char* name)
    {
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        shared().context->image(*texture).save(QString(PLENIX_ARTIFACTS_DIR) + "/" + name);
    }
};

// The index assumes rows of `side` pixels with the top row first; targets of other widths are
// indexed by hand, as in the gallery.
const Rgba& at(const std::vector<Rgba>& pixels, std::uint32_t x, std::uint32_t y)
{
    return pixels[std::size_t {y} * side + x];
}

// The shader's coverage functions, in double precision, for a fragment at pixel centre p.
double smoothstep(double e0, double e1, double x)
{
    // Needs e0 < e1, as equal edges would divide by zero. For edges -3 and 3, x 0 gives t 0.5 and
    // a result of 0.25 * 2 = 0.5.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Signed distance to a rounded box, negative inside. b is the centre and the half extents, s[0]
// the corner radius. For {32, 32, 16, 12} with radius 0, at mid height, x 47.5 gives -0.5 and x
// 48.5 gives 0.5.
double roundedDistance(double px, double py, std::array<float, 4> b, std::array<float, 4> s)
{
    // A radius larger than a half extent is cut: 1000 on half extents 16 and 8 becomes 8.
    const double r = std::min({double(s[0]), double(b[2]), double(b[3])});
    const double qx = std::abs(px - b[0]) - b[2] + r;
    const double qy = std::abs(py - b[1]) - b[3] + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Intensity of a slanted band centred at s[1], where 0 is the box's left edge and 1 its right edge
// at mid height. It falls to 0 at a distance of 0.25. The 0.16 * uy term slants the band, and the
// max with 1 prevents division by zero for an empty box.
double shimmer(double px, double py, std::array<float, 4> b, std::array<float, 4> s)
{
    const double ux = (px - b[0]) / std::max(2.0 * b[2], 1.0);
    const double uy = (py - b[1]) / std::max(2.0 * b[3], 1.0);
    const double x = ux + 0.5 + 0.16 * uy;
    return 1 - smoothstep(0, 0.25, std::abs(x - s[1]));
}

// s[3] selects the formula, and values other than 2, 3 and 4 end at the rounded box. Modes 0, 5
// and 6 depend on the texture or on uv, so they have tests of their own and are not modelled here.
double coverage(double px, double py, std::array<float, 4> b, std::array<float, 4> s)
{
    const double mode = s[3];
    // With s[2] 1 and no shimmer, coverage is 1 - 0.36 = 0.64; at the band's centre it is 1. The
    // box does not clip this mode.
    if (mode == 4)
        return 1 - 0.36 * s[2] * (1 - shimmer(px, py, b, s));
    // The band is cut to the box, because shimmer() alone can be above 0 outside it.
    if (mode == 3)
        return shimmer(px, py, b, s) * std::clamp(0.5 - roundedDistance(px, py, b, s), 0.0, 1.0);
    // Arc of radius s[0] and half width s[1] around (b[0], b[1]); b[2] and b[3] scale the offsets,
    // so -1 would mirror it. s[2] is the sine of the end angle, hence at most 1.
    if (mode == 2) {
        const double x = (px - b[0]) * b[2];
        const double y = (py - b[1]) * b[3];
        const double capX = std::sqrt(1 - double(s[2]) * s[2]);
        const double capY = s[2];
        double distance = std::abs(std::hypot(x, y) - s[0]);
        // Points past an end measure to that end's centre, which rounds the caps. With radius 20
        // and s[2] 0.5 the ends lie at 30 and 60 degrees: (17.3, 10) and (10, 17.3).
        if (y * capX < x * capY)
            distance = std::hypot(x - capX * s[0], y - capY * s[0]);
        else if (x * capX < y * capY)
            distance = std::hypot(x - capY * s[0], y - capX * s[0]);
        return std::clamp(0.5 + s[1] - distance, 0.0, 1.0);
    }
    const double d = roundedDistance(px, py, b, s);
    // A positive s[2] spreads the edge from -s[2] to s[2] and takes precedence over the ring width
    // s[1].
    if (s[2] > 0)
        return 1 - smoothstep(-s[2], s[2], d);
    double c = std::clamp(0.5 - d, 0.0, 1.0);
    // s[1] keeps a ring of that width inside the edge. For width 2, distances -0.5 and -1.5 keep
    // coverage 1, and -2.5 gives -2.5 + 2 + 0.5 = 0.
    if (s[1] > 0)
        c *= std::clamp(d + s[1] + 0.5, 0.0, 1.0);
    return c;
}

TEST_F(GlShaderTest, TexturedWithWhiteReproducesTheTexture)
{
    std::vector<std::uint8_t> bgra;
    for (std::uint8_t i = 0; i < 64; ++i) {
        // Colour bytes stay at or below alpha, as premultiplied data requires. For i 63: alpha
        // 192, red 129, green 126, blue 189.
        const std::uint8_t alpha = static_cast<std::uint8_t>(255 - i);
        bgra.insert(bgra.end(),
            {static_cast<std::uint8_t>(i * 3 % alpha), static_cast<std::uint8_t>(i * 2),
                static_cast<std::uint8_t>(alpha - i), alpha});
    }
    auto image = texture(8, 8, bgra);
    Drawing drawing;
    appendQuad(drawing.vertices, 0, 0, 8, 8, {1, 1, 1, 1}, {8, 8});
    drawing.instances.push_back({});
    drawing.calls.push_back({});
    // Target, quad and texture are all 8 by 8, so each pixel samples one texel centre and
    // filtering changes nothing.
    const auto pixels = shared().context->read(*render(drawing, image, false, {}, {8, 8}));
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(pixels[i].blue, bgra[i * 4 + 0], 1) << i;
        EXPECT_NEAR(pixels[i].green, bgra[i * 4 + 1], 1) << i;
        EXPECT_NEAR(pixels[i].red, bgra[i * 4 + 2], 1) << i;
        EXPECT_NEAR(pixels[i].alpha, bgra[i * 4 + 3], 1) << i;
    }
    // Texel 0 has red 255. A vertical flip would put texel 56 here, whose red is 199 - 56 = 143.
    EXPECT_EQ(pixels[0].red, bgra[2]) << "row 0 of the texture is the top row";
}

TEST_F(GlShaderTest, ShapeModesFollowTheirFormulas)
{
    struct Row {
        const char* name;
        std::array<float, 4> bounds;
        std::array<float, 4> shape;
    } rows[] = {
        {"filled box", {32, 32, 16, 12}, {0, 0, 0, 1}},
        {"rounded box", {32, 32, 20, 14}, {6, 0, 0, 1}},
        {"two-pixel ring", {32, 32, 16, 12}, {4, 2, 0, 1}},
        {"soft shadow", {32, 32, 14, 10}, {4, 0, 3, 1}},
        {"radius beyond the half extents", {32, 32, 16, 8}, {1000, 0, 0, 1}},
        {"unknown mode draws a rounded box", {32, 32, 10, 10}, {3, 0, 0, 9}},
        {"arc", {32, 32, 1, 1}, {20, 2, 0.5f, 2}},
        {"shimmer band through the centre", {32, 32, 24, 16}, {4, 0.5f, 0, 3}},
        {"shimmer band off the box", {32, 32, 24, 16}, {4, -0.5f, 0, 3}},
        {"shimmer shade at the centre", {32, 32, 24, 16}, {0, 0.5f, 1, 4}},
        {"shimmer shade off the box", {32, 32, 24, 16}, {0, -0.5f, 1, 4}},
    };
    for (const Row& row : rows) {
        const auto pixels = shape(row.bounds, row.shape);
        int worst = 0;
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                const double expected = 255 * coverage(x + 0.5, y + 0.5, row.bounds, row.shape);
                // Adding 0.5 before the truncation rounds the difference, so a limit of 2 accepts
                // less than 2.5. Red is checked too because the output colour is premultiplied by
                // coverage.
                worst = std::max(worst, static_cast<int>(std::abs(at(pixels, x, y).alpha - expected) + 0.5));
                worst = std::max(worst, static_cast<int>(std::abs(at(pixels, x, y).red - expected) + 0.5));
            }
        }
        EXPECT_LE(worst, 2) << row.name;
    }
}

TEST_F(GlShaderTest, RoundedBoxEdgesFillsRingsAndRadii)
{
    const auto filled = shape({32, 32, 16, 12}, {0, 0, 0, 1}, {1, 0, 0, 1});
    for (std::uint32_t x = 0; x < side; ++x) {
        // Half width 16 around 32 covers pixels 16 to 47. Pixel centres lie half a pixel or more
        // from the edge, so no column is partly covered.
        const bool inside = x >= 16 && x < 48;
        EXPECT_EQ(at(filled, x, 32).red, inside ? 255 : 0) << "filled, x " << x;
        EXPECT_EQ(at(filled, x, 32).alpha, inside ? 255 : 0) << "filled, x " << x;
    }

    const auto ring = shape({32, 32, 16, 12}, {0, 2, 0, 1}, {1, 0, 0, 1});
    for (std::uint32_t x = 0; x < side; ++x) {
        const bool onRing = x == 16 || x == 17 || x == 46 || x == 47;
        EXPECT_EQ(at(ring, x, 32).alpha, onRing ? 255 : 0) << "ring, x " << x;
    }

    const auto clamped = shape({32, 32, 16, 8}, {1000, 0, 0, 1});
    const auto smaller = shape({32, 32, 16, 8}, {8, 0, 0, 1});
    // Pixel (16, 24) is the box's corner. With radius 8 its centre is about 2.6 outside the curve,
    // so nothing is drawn.
    EXPECT_EQ(at(clamped, 16, 24).alpha, 0) << "the corner is rounded";
    for (std::size_t i = 0; i < clamped.size(); ++i)
        ASSERT_EQ(clamped[i].alpha, smaller[i].alpha) << "radius 1000 draws as the smaller half extent, pixel " << i;
}

TEST_F(GlShaderTest, ShimmerBandEntersAndLeaves)
{
    // Centred on a pixel centre, so that pixel lies exactly at the band's middle.
    const auto through = shape({32.5f, 32.5f, 24, 16}, {4, 0.5f, 0, 3});
    // With the box centred at 32 this pixel would sit slightly off the band's middle and reach
    // about 253.
    EXPECT_EQ(at(through, 32, 32).alpha, 255) << "shimmer 1 at the centre";
    // The box spans band positions from -0.08 to 1.08, at least 0.42 from a centre of -0.5 and so
    // beyond the band's 0.25 reach.
    const auto gone = shape({32, 32, 24, 16}, {4, -0.5f, 0, 3});
    EXPECT_TRUE(std::all_of(gone.begin(), gone.end(), [](const Rgba& p) { return p.alpha == 0; }))
        << "band outside the box";
    const auto shade = shape({32, 32, 24, 16}, {0, -0.5f, 1, 4});
    EXPECT_NEAR(at(shade, 32, 32).alpha, 255 * 0.64, 1) << "full shade away from the band";
}

TEST_F(GlShaderTest, StrokeIgnoresTheTexture)
{
    auto transparent = solid(4, 4, {0, 0, 0, 0});
    Drawing drawing;
    // The uv is constant over each quad: (0, 1) gives coverage 1 on the left, and (0.25, 0.75)
    // gives 0.5 on the right. One call of 12 vertices draws both with the same stroke record.
    appendQuad(drawing.vertices, 0, 0, 32, side, {0, 1, 0, 1}, {side, side}, {0, 1, 0, 1});
    appendQuad(drawing.vertices, 32, 0, 32, side, {0, 1, 0, 1}, {side, side}, {0.25f, 0.75f, 0.25f, 0.75f});
    drawing.instances.push_back({{}, {0, 0, 0, 6}});
    drawing.calls.push_back({0, 12, 0, std::nullopt});
    const auto pixels = shared().context->read(*render(drawing, transparent));
    EXPECT_EQ(at(pixels, 10, 10).green, 255);
    EXPECT_EQ(at(pixels, 10, 10).alpha, 255);
    EXPECT_NEAR(at(pixels, 40, 10).green, 128, 1) << "coverage uv.y - |uv.x| = 0.5";
    EXPECT_NEAR(at(pixels, 40, 10).alpha, 128, 1);
}

TEST_F(GlShaderTest, BlurOfAUniformImageKeepsItsColour)
{
    auto grey = solid(16, 16, {192, 128, 64, 255});
    // Half extents of 40 put the box edges at -8 and 72, outside the target. With a uniform image
    // the result is the colour times the sum of the weights; a sum of 0.9 would turn blue 192 into
    // 173.
    const auto pixels = shape({32, 32, 40, 40}, {0, 3, 0, 5}, {1, 1, 1, 1}, grey);
    EXPECT_NEAR(at(pixels, 32, 32).blue, 192, 1) << "the filter's weights add up to 1";
    EXPECT_NEAR(at(pixels, 32, 32).green, 128, 1);
    EXPECT_NEAR(at(pixels, 5, 50).red, 64, 1);
}

TEST_F(GlShaderTest, AperturePipelineErasesUnderAnOpaqueQuad)
{
    Drawing drawing;
    appendQuad(drawing.vertices, 16, 16, 20, 20, {1, 1, 1, 1}, {side, side});
    drawing.instances.push_back({});
    drawing.calls.push_back({});
    auto target = render(drawing, shared().white, true, Color {0, 0, 1, 1});
    save(target, "gl-aperture.png");
    const auto pixels = shared().context->read(*target);
    const Rgba hole = at(pixels, 20, 20);
    // The channels are added as int, so the sum is 0 only when each channel is 0.
    EXPECT_EQ(hole.alpha + hole.red + hole.green + hole.blue, 0) << "transparent where the quad covers";
    EXPECT_EQ(at(pixels, 5, 5).blue, 255);
    EXPECT_EQ(at(pixels, 5, 5).alpha, 255);

    const auto composed = shared().context->read(*render(drawing, shared().white, false, Color {0, 0, 1, 1}));
    EXPECT_EQ(at(composed, 20, 20).red, 255) << "the composition pipeline draws over it instead";
}

TEST_F(GlShaderTest, ScissorsComeFromClipRectWithATopLeftOrigin)
{
    struct Row {
        const char* name;
        double x, y, width, height, scale;
    } rows[] = {
        {"inside", 10, 5, 20, 10, 1},
        {"scaled", 3, 2, 5, 4, 2},
        {"partly left and above", -10, -4, 20, 10, 1},
        {"entirely outside", 80, 0, 10, 10, 1},
    };
    for (const Row& row : rows) {
        // GL counts scissor rows from the bottom: a clip at y 5 with height 10 in a 64-high target
        // starts at GL row 49. An unconverted y would light the wrong rows.
        const PixelRect clip = clip_rect(row.x, row.y, row.width, row.height, side, side, row.scale);
        Drawing drawing;
        appendQuad(drawing.vertices, 0, 0, side, side, {1, 1, 1, 1}, {side, side});
        drawing.instances.push_back({});
        drawing.calls.push_back({0, 6, 0, clip});
        const auto pixels = shared().context->read(*render(drawing, shared().white));
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                // The expected area is taken from clip itself. A zero-sized clip makes inside
                // false for each pixel, so nothing may be drawn.
                const bool inside = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                ASSERT_EQ(at(pixels, x, y).alpha, inside ? 255 : 0) << row.name << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(GlShaderTest, EachDrawUsesItsOwnInstanceRange)
{
    Drawing drawing;
    appendQuad(drawing.vertices, 0, 0, 32, side, {1, 0, 0, 1}, {side, side});
    appendQuad(drawing.vertices, 32, 0, 32, side, {0, 1, 0, 1}, {side, side});
    drawing.instances.push_back({{}, {0, 0, 0, 6}});             // reserved stroke record
    drawing.instances.push_back({{}, {0, 0, 0, 0}});             // textured
    drawing.instances.push_back({{48, 32, 4, 4}, {0, 0, 0, 1}}); // a small box
    // GL 3.3 core has no base-instance draw, so the start index has to reach the instance
    // attributes another way. If it were dropped, both draws would read record 0.
    drawing.calls.push_back({0, 6, 1, std::nullopt});
    drawing.calls.push_back({6, 6, 2, std::nullopt});
    auto target = render(drawing, shared().white);
    save(target, "gl-instance-ranges.png");
    const auto pixels = shared().context->read(*target);
    EXPECT_EQ(at(pixels, 5, 5).red, 255) << "the first draw is textured";
    EXPECT_EQ(at(pixels, 48, 32).green, 255) << "the second draw is its small box";
    // x 40 lies in the second quad but left of the box, which covers 44 to 51.
    EXPECT_EQ(at(pixels, 40, 5).alpha, 0) << "and nothing outside the box";
}

TEST_F(GlShaderTest, SurfacePresentsIntoTheHostFramebuffer)
{
    Shared& s = shared();
    auto host = s.device->createTexture("host", {side, side}, TextureFormat::Bgra8Unorm);
    PlenixGlLayer layer = s.context->layer(s.context->framebufferOf(*host), side, side);
    // This instance is separate from the device's, but both work in the one current context, so
    // the device can draw into the surface's drawable.
    auto instance = makeGlInstance();
    auto surface = instance->createSurface(&layer);
    ASSERT_TRUE(surface.has_value()) << surface.error().message();
    const auto capabilities = (*surface)->capabilities();
    EXPECT_NE(std::find(capabilities.formats.begin(), capabilities.formats.end(), TextureFormat::Bgra8Unorm),
        capabilities.formats.end());
    EXPECT_NE(std::find(capabilities.alphaModes.begin(), capabilities.alphaModes.end(),
                  CompositeAlphaMode::PostMultiplied),
        capabilities.alphaModes.end());

    (*surface)->configure({32, 16});
    auto drawable = (*surface)->acquire();
    ASSERT_TRUE(drawable);
    EXPECT_EQ(drawable->size(), (Extent {32, 16}));
    {
        auto pass = s.device->beginRenderPass({drawable.get(), Color {1, 0, 0, 1}});
        pass->end();
    }
    (*surface)->present();
    // The drawable is 32 by 16 and the host 64 by 64, so present has to stretch by 2 across and 4
    // down.
    const auto pixels = s.context->read(*host);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.red == 255 && p.alpha == 255; }))
        << "the fitted drawable is scaled over the whole framebuffer";
    (*surface)->configure({0, 0});
    EXPECT_FALSE((*surface)->acquire()) << "a stopped output has no drawable";
}

TEST_F(GlShaderTest, ShapeGallery)
{
    Drawing drawing;
    const std::array<float, 4> white {1, 1, 1, 1};
    const Extent target {256, 64};
    struct Cell {
        std::array<float, 4> bounds;
        std::array<float, 4> shape;
        std::array<float, 4> color;
    } cells[] = {
        {{32, 32, 24, 18}, {8, 0, 0, 1}, {0.2f, 0.4f, 0.9f, 1}},
        {{96, 32, 24, 18}, {8, 2, 0, 1}, {0.9f, 0.3f, 0.2f, 1}},
        {{160, 32, 1, 1}, {20, 2, 0.4f, 2}, white},
        {{224, 32, 24, 18}, {8, 0.5f, 0, 3}, white},
    };
    // Cell i takes vertices 6i to 6i + 5 and record i, so cell 2 starts at vertex 12. Bounds are
    // in target pixels, hence centres 64 apart.
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        appendQuad(drawing.vertices, 64.0 * i, 0, 64, 64, cells[i].color, target);
        drawing.instances.push_back({cells[i].bounds, cells[i].shape});
        drawing.calls.push_back({static_cast<std::uint32_t>(6 * i), 6, static_cast<std::uint32_t>(i), std::nullopt});
    }
    auto image = render(drawing, shared().white, false, Color {0.1, 0.1, 0.1, 1}, target);
    save(image, "gl-shape-gallery.png");
    const auto pixels = shared().context->read(*image);
    // Row 32, column 32 of the 256-wide image is the first cell's centre: blue 0.9 is about 230,
    // against about 26 for the background.
    EXPECT_GT(pixels[32 * 256 + 32].blue, 200);
}

bool observeNothing(void*, void*, uint8_t*)
{
    return false;
}

// Gives the renderer a non-null present callback; the test draws no frame with it.
bool presentNothing(void*, void*, void*, PlenixDisplayedScene*, uint64_t, double)
{
    return false;
}

TEST_F(GlShaderTest, RendererOverOpenGl)
{
    Shared& s = shared();
    auto host = s.device->createTexture("host", {side, side}, TextureFormat::Bgra8Unorm);
    PlenixGlLayer layer = s.context->layer(s.context->framebufferOf(*host), side, side);

    PlenixRenderer* renderer = plenix_create(&layer, observeNothing, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(plenix_device(renderer), layer.host);
    EXPECT_FALSE(plenix_needs_service(renderer));
    EXPECT_EQ(plenix_statistics(renderer).failure, 0u) << "construction raised no GL error";
    EXPECT_TRUE(plenix_shutdown(renderer));
    // The statistics are read after shutdown, so the handle must stay valid until plenix_destroy.
    EXPECT_EQ(plenix_statistics(renderer).failure, 0u);
    plenix_destroy(renderer);

    renderer = plenix_create(&layer, observeNothing, nullptr);
    ASSERT_NE(renderer, nullptr);
    ::testing::internal::CaptureStderr();
    // GL keeps one flag per error code until it is read, so raising the same error twice leaves
    // one message to report.
    s.context->raiseGlError();
    s.context->raiseGlError();
    EXPECT_TRUE(plenix_shutdown(renderer)) << "errors are reported, the wait itself succeeds";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Plenix GPU error: GL_INVALID_ENUM in wait\n");
    EXPECT_EQ(plenix_statistics(renderer).failure, 4u);
    plenix_destroy(renderer);

    auto embedded = plenix::renderer::Renderer::create(makeGlInstance(), &layer, observeNothing, presentNothing,
        plenix::renderer::RendererSwitches::read());
    ASSERT_TRUE(embedded.has_value()) << embedded.error().message();
    {
        // The inner scope lets go of the locked GPU state before the test goes on.
        auto gpu = (*embedded)->lockGpu();
        EXPECT_TRUE(gpu->aperture_pipeline);
        EXPECT_GE(gpu->max_drawable_axis, 4096u) << "the context's own texture limit";
        EXPECT_LE(gpu->max_drawable_axis, 16384u);
    }

    // Without a resolver no GL function can be looked up, so creation must return null, as it must
    // for a null layer; there is then nothing to destroy.
    PlenixGlLayer noLoader = layer;
    noLoader.resolve = nullptr;
    EXPECT_EQ(plenix_create(&noLoader, observeNothing, nullptr), nullptr);
    EXPECT_EQ(plenix_create(nullptr, observeNothing, nullptr), nullptr);
}

} // namespace
