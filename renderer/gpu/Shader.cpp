/*
 * Assembles the GLSL sources that draw the board's quads, describes the pipelines built on them
 * and turns scaled rectangles into pixel clips. Each source joins vertexHead to one vertex body,
 * and fragmentHead to one set of page macros and the shared fragmentBody. Per-quad data come
 * either as vertex attributes or from a buffer texture, and both vertex bodies must fill the same
 * flat outputs. The fragment stage reaches its picture through SAMPLE, SAMPLE_LOD and TEXELS
 * alone, then chooses a treatment by v_shape.w.
 */
#include "renderer/gpu/Shader.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace plenix::gpu {

namespace {

// Both vertex forms: the corner's own attributes and what the fragment stage reads.
constexpr const char* vertexHead = R"(#version 330 core
layout(location = 0) in vec2 xy;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;

out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_bounds;
flat out vec4 v_shape;
flat out vec4 v_clip;
flat out float v_layer;
flat out float v_untextured;
flat out vec2 v_picture;
)";

// The clip arrives as edges (left, top, right, bottom), since the fragment stage compares both
// pairs with the position. layer.y packs three values: bit 0 marks an untextured quad, the next 12
// bits hold the picture's width and the 12 after them its height. A 256 by 128 picture is 256 << 1
// plus 128 << 13, or 1049088, and a side above 4095 would not fit. runVertexBody unpacks the same
// layout from its third texel, so the two must change together.
constexpr const char* instanceVertexBody = R"(layout(location = 3) in vec4 bounds;
layout(location = 4) in vec4 shape;
layout(location = 5) in uvec4 clip;
layout(location = 6) in uvec2 layer;

void main()
{
    gl_Position = vec4(xy, 0.0, 1.0);
    v_uv = uv;
    v_color = color;
    v_bounds = bounds;
    v_shape = shape;
    v_clip = vec4(clip);
    v_layer = float(layer.x);
    v_untextured = float(layer.y & 1u);
    v_picture = vec2(float((layer.y >> 1) & 4095u), float((layer.y >> 13) & 4095u));
}
)";

// The form for runs: one 48-byte record per quad (six vertices), fetched by the vertex index as
// three texels of a buffer texture, so that a quad's record is written once instead of six times.
constexpr const char* runVertexBody = R"(uniform usamplerBuffer shapes;

void main()
{
    int record = (gl_VertexID / 6) * 3;
    uvec4 rest = texelFetch(shapes, record + 2);
    gl_Position = vec4(xy, 0.0, 1.0);
    v_uv = uv;
    v_color = color;
    v_bounds = uintBitsToFloat(texelFetch(shapes, record));
    v_shape = uintBitsToFloat(texelFetch(shapes, record + 1));
    v_clip = vec4(uvec4(rest.x & 65535u, rest.x >> 16, rest.y & 65535u, rest.y >> 16));
    v_layer = float(rest.z);
    v_untextured = float(rest.w & 1u);
    v_picture = vec2(float((rest.w >> 1) & 4095u), float((rest.w >> 13) & 4095u));
}
)";

// Both forms of the fragment stage: PAGE_LAYERS samples an array texture.
constexpr const char* fragmentHead = R"(#version 330 core
)";
// A picture smaller than its layer sits in the layer's top-left corner, its last column and row
// repeated once beside it: coordinates over the picture scale by its share of the layer (powers
// of two, so exactly) and filter as a texture of the picture's own size clamped at its edges.
constexpr const char* arrayDefinitions = R"(uniform sampler2DArray page;
flat in vec2 v_picture;
#define PICTURE (v_picture.x > 0.0 ? v_picture : vec2(textureSize(page, 0).xy))
#define SAMPLE(at) texture(page, vec3((at) * (PICTURE / vec2(textureSize(page, 0).xy)), v_layer))
#define SAMPLE_LOD(at) textureLod(page, vec3((at) * (PICTURE / vec2(textureSize(page, 0).xy)), v_layer), 0.0)
#define TEXELS PICTURE
)";
// Here the picture fills its texture, so coordinates from 0 to 1 span it and the layer and picture
// size go unused. SAMPLE_LOD names level 0 because the body calls it inside branches, where GLSL
// leaves implicit derivatives undefined; SAMPLE is called once, before the first branch.
constexpr const char* plainDefinitions = R"(uniform sampler2D page;
#define SAMPLE(at) texture(page, at)
#define SAMPLE_LOD(at) textureLod(page, at, 0.0)
#define TEXELS vec2(textureSize(page, 0))
)";

// Positions are framebuffer pixels from the top-left corner: the row is counted down from the
// target's height, which the render pass sets (an upper-left origin declared in the shader took
// another framebuffer's height on Mesa once the outputs differed in size).
constexpr const char* fragmentBody = R"(uniform float target_height;

in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_bounds;
flat in vec4 v_shape;
flat in vec4 v_clip;
flat in float v_layer;
flat in float v_untextured;

layout(location = 0) out vec4 fragment;

float roundedDistance(vec2 position)
{
    float r = min(v_shape.x, min(v_bounds.z, v_bounds.w));
    vec2 q = abs(position - v_bounds.xy) - v_bounds.zw + vec2(r, r);
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float shimmerAt(vec2 position)
{
    vec2 unit = (position - v_bounds.xy) / max(2.0 * v_bounds.zw, vec2(1.0, 1.0));
    float x = unit.x + 0.5 + 0.16 * unit.y;
    return 1.0 - smoothstep(0.0, 0.25, abs(x - v_shape.y));
}

vec4 pair(vec2 o)
{
    return SAMPLE_LOD(v_uv - o) + SAMPLE_LOD(v_uv + o);
}

void main()
{
    vec4 centre = SAMPLE(v_uv);
    // A plain quad in a run of pictures reads white, as the placeholder texture gives.
    if (v_untextured != 0.0)
        centre = vec4(1.0);
    vec2 position = vec2(gl_FragCoord.x, target_height - gl_FragCoord.y);
    // Pixel centres are at .5, so none lies on an edge of the clip.
    if (any(lessThan(position, v_clip.xy)) || any(greaterThan(position, v_clip.zw)))
        discard;
    vec4 pixel = centre * v_color;
    float mode = v_shape.w;

    if (mode == 6.0) {
        fragment = v_color * clamp(v_uv.y - abs(v_uv.x), 0.0, 1.0);
    } else if (mode == 0.0) {
        fragment = pixel;
    } else if (mode == 4.0) {
        fragment = pixel * (1.0 - 0.36 * v_shape.z * (1.0 - shimmerAt(position)));
    } else if (mode == 2.0) {
        vec2 p = (position - v_bounds.xy) * v_bounds.zw;
        vec2 cap = vec2(sqrt(1.0 - v_shape.z * v_shape.z), v_shape.z);
        float distance = abs(length(p) - v_shape.x);
        if (p.y * cap.x < p.x * cap.y)
            distance = length(p - cap * v_shape.x);
        else if (p.x * cap.x < p.y * cap.y)
            distance = length(p - cap.yx * v_shape.x);
        fragment = pixel * clamp(0.5 + v_shape.y - distance, 0.0, 1.0);
    } else if (mode == 5.0) {
        vec2 texels = TEXELS;
        vec2 stepSize = vec2(v_shape.y, v_shape.y) / texels;
        vec2 X = vec2(stepSize.x, 0.0);
        vec2 Y = vec2(0.0, stepSize.y);
        vec4 blur = 0.12 * centre
            + 0.10 * (pair(X / 2.0) + pair(Y / 2.0))
            + 0.08 * (pair(0.53 * (X + Y)) + pair(0.53 * (X - Y)))
            + 0.04 * (pair(X) + pair(Y));
        fragment = blur * v_color * clamp(0.5 - roundedDistance(position), 0.0, 1.0);
    } else if (mode == 3.0) {
        fragment = pixel * shimmerAt(position) * clamp(0.5 - roundedDistance(position), 0.0, 1.0);
    } else {
        float d = roundedDistance(position);
        if (v_shape.z > 0.0) {
            fragment = pixel * (1.0 - smoothstep(-v_shape.z, v_shape.z, d));
        } else {
            float coverage = clamp(0.5 - d, 0.0, 1.0);
            if (v_shape.y > 0.0)
                coverage *= clamp(d + v_shape.y + 0.5, 0.0, 1.0);
            fragment = pixel * coverage;
        }
    }
}
)";

// The descriptor keeps the addresses of the module and the layout, so both must outlive its use.
PipelineDescriptor pipeline(const char* label, const ShaderModule& module, const BindGroupLayout& layout,
    BlendFactor source)
{
    PipelineDescriptor descriptor;
    descriptor.label = label;
    descriptor.module = &module;
    descriptor.layout = &layout;
    // With a source factor of One this is premultiplied blending: (0.5, 0, 0, 0.5) over opaque
    // white gives (1, 0.5, 0.5, 1). With Zero the quad's own colour is dropped and the target is
    // only scaled by one minus the quad's alpha.
    descriptor.color = {source, BlendFactor::OneMinusSourceAlpha};
    // Alpha takes the same factors as colour, so a premultiplied target stays premultiplied.
    descriptor.alpha = descriptor.color;
    descriptor.targetFormat = TextureFormat::Bgra8Unorm;
    return descriptor;
}

// Works on its own copy of the descriptor. Shape data then advance once per quad, to match
// runVertexBody, which finds its record from gl_VertexID / 6. A run of items 2 to 4 is drawn as 18
// vertices from vertex 12, and vertices 12 to 29 give records 2 to 4.
PipelineDescriptor stepped(PipelineDescriptor descriptor)
{
    descriptor.shapes = ShapeStep::Quad;
    return descriptor;
}

std::uint32_t clampedPixel(double value, std::uint32_t limit)
{
    // NaN clamps to 0 as well.
    if (!(value > 0))
        return 0;
    // Compared before the cast, because converting a double beyond the integer's range is
    // undefined; infinity ends here too.
    if (value >= static_cast<double>(limit))
        return limit;
    // The fraction is dropped: 10.9 becomes 10.
    return static_cast<std::uint32_t>(value);
}

} // namespace

const ShaderSource& browserQuadShader()
{
    // Joined on the first call and kept until the program ends, so the returned reference stays
    // valid. The heads go first because #version must precede the other GLSL statements.
    static const ShaderSource source {std::string(vertexHead) + instanceVertexBody,
        std::string(fragmentHead) + plainDefinitions + fragmentBody};
    return source;
}

// Shares its fragment stage with browserQuadShader; only the source of the per-quad data differs,
// and it needs the buffer texture bound as shapes.
const ShaderSource& runQuadShader()
{
    static const ShaderSource source {std::string(vertexHead) + runVertexBody,
        std::string(fragmentHead) + plainDefinitions + fragmentBody};
    return source;
}

// RunRoad::prepare builds a module from this only when the device reports texture layers.
const ShaderSource& runQuadArrayShader()
{
    static const ShaderSource source {std::string(vertexHead) + runVertexBody,
        std::string(fragmentHead) + arrayDefinitions + fragmentBody};
    return source;
}

PipelineDescriptor batchedPipeline(const ShaderModule& module, const BindGroupLayout& layout)
{
    return stepped(pipeline(batchedPipelineLabel, module, layout, BlendFactor::One));
}

// The Zero source makes a quad cut into the target instead of painting on it: alpha 1 clears all
// four channels, and alpha 0.25 leaves three quarters of what was there.
PipelineDescriptor batchedAperturePipeline(const ShaderModule& module, const BindGroupLayout& layout)
{
    return stepped(pipeline(batchedAperturePipelineLabel, module, layout, BlendFactor::Zero));
}

// Needs the module made from runQuadArrayShader, whose page is an array texture. Untextured quads
// may share its runs, since the fragment stage replaces their sample with white.
PipelineDescriptor layeredPipeline(const ShaderModule& arrayModule, const BindGroupLayout& layout)
{
    return stepped(pipeline(layeredPipelineLabel, arrayModule, layout, BlendFactor::One));
}

// Not passed through stepped, so the shape step stays at the descriptor's default.
PipelineDescriptor compositionPipeline(const ShaderModule& module, const BindGroupLayout& layout)
{
    return pipeline(compositionPipelineLabel, module, layout, BlendFactor::One);
}

PipelineDescriptor aperturePipeline(const ShaderModule& module, const BindGroupLayout& layout)
{
    return pipeline(aperturePipelineLabel, module, layout, BlendFactor::Zero);
}

SamplerDescriptor filteringSampler()
{
    SamplerDescriptor descriptor;
    // Filtering and addressing keep the descriptor's defaults. Addressing matters at a picture's
    // edges, where the blur of mode 5 samples outside 0 to 1.
    descriptor.label = "Browser image sampler";
    return descriptor;
}

PixelRect clip_rect(double x, double y, double width, double height, std::uint32_t targetWidth,
    std::uint32_t targetHeight, double scale)
{
    const std::uint32_t x0 = clampedPixel(x * scale, targetWidth);
    const std::uint32_t y0 = clampedPixel(y * scale, targetHeight);
    const std::uint32_t x1 = clampedPixel((x + width) * scale, targetWidth);
    const std::uint32_t y1 = clampedPixel((y + height) * scale, targetHeight);
    // A rectangle outside the target, or of negative size, ends with its far edge no greater than
    // its near one. The test gives 0 there instead of letting the unsigned subtraction wrap, and
    // encode_runs skips items whose clip has a zero side.
    return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

} // namespace plenix::gpu
