#pragma once

// The renderer's one shader: quads whose vertices carry a clip-space position, texture
// coordinates and a colour, and whose instance record carries a shape that picks one of
// seven coverage functions in the fragment stage, the rectangle the quad is clipped to and the
// layer it samples. A second form samples an array texture.

#include "renderer/gpu/Gpu.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plenix::gpu {

// Vertex buffer 0, one per corner.
struct QuadVertex {
    std::array<float, 2> xy {};    // clip space, y up
    std::array<float, 2> uv {};    // texture coordinates; coverage coordinates for strokes
    std::array<float, 4> color {}; // the texel is multiplied by it
};
static_assert(sizeof(QuadVertex) == 32);

// Vertex buffer 1, one per instance.
struct ShapeInstance {
    std::array<float, 4> bounds {}; // centre and half extents in framebuffer pixels (arc: scale factors)
    std::array<float, 4> shape {};  // mode parameters in x, y, z; the mode in w
};
static_assert(sizeof(ShapeInstance) == 32);

// Vertex buffer 1 of the pipelines that step it per quad: a quad's shape with the rectangle it
// is clipped to and the layer it samples, so that runs of quads need no scissor change.
struct RunShape {
    ShapeInstance shape;
    // Left, top, right, bottom in framebuffer pixels from the top-left corner; pixels whose
    // centres fall outside are not drawn, as a scissor would do.
    std::array<std::uint16_t, 4> clip {0, 0, 65535, 65535};
    std::uint32_t layer = 0; // of an array texture
    // untexturedFlag: drawn in its colour alone, whatever texture is bound; above it the width
    // and height of a picture in the top-left corner of its layer (pictureFlags), 0 for a whole layer.
    std::uint32_t flags = 0;
};
static_assert(sizeof(RunShape) == 48);
inline constexpr std::uint32_t untexturedFlag = 1;

// What a run reads of a quad's bind group, once for each picture where it is kept (so that the
// draw reads no bind group per quad), else from the bind group itself.
struct BindingFacts {
    const Texture* texture = nullptr;
    std::uint32_t layer = 0;
    std::uint32_t picture_flags = 0; // of a picture in a layer of an array texture
    bool layered = false;
    bool known = false;

    static BindingFacts of(const BindGroup& binding);
};
inline constexpr std::uint32_t pictureAxisLimit = 4095;
inline constexpr std::uint32_t pictureFlags(Extent picture)
{
    return (std::min(picture.width, pictureAxisLimit) << 1) | (std::min(picture.height, pictureAxisLimit) << 13);
}

inline BindingFacts BindingFacts::of(const BindGroup& binding)
{
    BindingFacts facts;
    facts.texture = binding.texture();
    facts.layer = binding.layer();
    facts.layered = facts.texture != nullptr && facts.texture->layered();
    facts.picture_flags = facts.layered ? pictureFlags(binding.picture()) : 0;
    facts.known = true;
    return facts;
}

// The clip of a scissor rectangle.
inline std::array<std::uint16_t, 4> clipOf(PixelRect rect)
{
    const auto edge = [](std::uint64_t v) { return static_cast<std::uint16_t>(v < 65535 ? v : 65535); };
    return {edge(rect.x), edge(rect.y), edge(std::uint64_t {rect.x} + rect.width),
        edge(std::uint64_t {rect.y} + rect.height)};
}

// ShapeInstance::shape[3]. Any value not listed draws a rounded box; the draw uses 1.
enum class ShapeMode : std::uint8_t {
    Textured = 0,
    RoundedBox = 1,
    Arc = 2,
    ShimmerBand = 3,
    ShimmerShade = 4,
    RevealBlur = 5,
    Stroke = 6,
};

inline constexpr const char* shaderLabel = "Browser quad";
inline constexpr const char* bindGroupLayoutLabel = "Completed browser image";
inline constexpr const char* compositionPipelineLabel = "Browser composition";
inline constexpr const char* aperturePipelineLabel = "Embedded page aperture";
inline constexpr const char* runShaderLabel = "Browser quad in runs";
inline constexpr const char* arrayShaderLabel = "Browser quad over layers";
inline constexpr const char* batchedPipelineLabel = "Browser composition in runs";
inline constexpr const char* batchedAperturePipelineLabel = "Embedded page aperture in runs";
inline constexpr const char* layeredPipelineLabel = "Browser composition over layers";
inline constexpr const char* runShapeBufferLabel = "Bounded visible quad shapes";
inline constexpr const char* quadBufferLabel = "Bounded visible quads";
inline constexpr const char* connectorBufferLabel = "Bounded connector segments";
inline constexpr std::uint64_t quadBufferBytes = 3 * 1024 * 1024;
inline constexpr std::uint64_t connectorBufferBytes = 6 * 1024 * 1024;

const ShaderSource& browserQuadShader();
// The same shader reading a RunShape per quad, and its form sampling layer RunShape::layer of an
// array texture.
const ShaderSource& runQuadShader();
const ShaderSource& runQuadArrayShader();

// Premultiplied compositing, and the aperture that erases what it covers.
PipelineDescriptor compositionPipeline(const ShaderModule& module, const BindGroupLayout& layout);
PipelineDescriptor aperturePipeline(const ShaderModule& module, const BindGroupLayout& layout);
// The forms that read a shape record per quad, for runs of quads in one draw (modules of
// runQuadShader and runQuadArrayShader).
PipelineDescriptor batchedPipeline(const ShaderModule& module, const BindGroupLayout& layout);
PipelineDescriptor batchedAperturePipeline(const ShaderModule& module, const BindGroupLayout& layout);
PipelineDescriptor layeredPipeline(const ShaderModule& arrayModule, const BindGroupLayout& layout);

SamplerDescriptor filteringSampler();

// Scissor for a rectangle in view points on a target of the given pixels and backing scale.
PixelRect clip_rect(double x, double y, double width, double height, std::uint32_t targetWidth,
    std::uint32_t targetHeight, double scale);

} // namespace plenix::gpu
