#pragma once

// The renderer's one shader: quads whose vertices carry a clip-space position, texture
// coordinates and a colour, and whose instance record carries a shape that picks one of
// seven coverage functions in the fragment stage.

#include "renderer/gpu/Gpu.h"

#include <array>
#include <cstdint>

namespace plenix::gpu {

// Vertex buffer 0, one per corner.
struct QuadVertex {
    std::array<float, 2> xy{};    // clip space, y up
    std::array<float, 2> uv{};    // texture coordinates; coverage coordinates for strokes
    std::array<float, 4> color{}; // the texel is multiplied by it
};
static_assert(sizeof(QuadVertex) == 32);

// Vertex buffer 1, one per instance.
struct ShapeInstance {
    std::array<float, 4> bounds{}; // centre and half extents in framebuffer pixels (arc: scale factors)
    std::array<float, 4> shape{};  // mode parameters in x, y, z; the mode in w
};
static_assert(sizeof(ShapeInstance) == 32);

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
inline constexpr const char* quadBufferLabel = "Bounded visible quads";
inline constexpr const char* connectorBufferLabel = "Bounded connector segments";
inline constexpr std::uint64_t quadBufferBytes = 3 * 1024 * 1024;
inline constexpr std::uint64_t connectorBufferBytes = 6 * 1024 * 1024;

const ShaderSource& browserQuadShader();

// Premultiplied compositing, and the aperture that erases what it covers.
PipelineDescriptor compositionPipeline(const ShaderModule& module, const BindGroupLayout& layout);
PipelineDescriptor aperturePipeline(const ShaderModule& module, const BindGroupLayout& layout);

SamplerDescriptor filteringSampler();

// Scissor for a rectangle in view points on a target of the given pixels and backing scale.
PixelRect clip_rect(double x, double y, double width, double height, std::uint32_t targetWidth,
    std::uint32_t targetHeight, double scale);

} // namespace plenix::gpu
