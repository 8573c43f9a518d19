#pragma once

// The board's quads drawn in runs: consecutive quads that bind the same texture (or none,
// drawn in their colour alone) and the same blending go in one draw, each with its own shape
// record, clip and layer beside its vertices, so that neither a texture nor a scissor changes
// inside a run. Runs keep the composition's order: no quad is moved past another.

#include "renderer/gpu/Geometry.h"
#include "renderer/gpu/Gpu.h"
#include "renderer/gpu/Shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace plenix::renderer {

// Made on the first board draw, so that a renderer that never draws a board makes none of it.
struct RunRoad {
    // One record per quad: room for every item a composition may hold, and no more texels
    // than every GL 3.3 context can read from a buffer texture (65,536).
    static constexpr std::uint64_t shapeBufferBytes = 1024 * 1024;

    std::shared_ptr<gpu::ShaderModule> run_module;
    std::shared_ptr<gpu::ShaderModule> array_module;
    std::shared_ptr<gpu::Pipeline> batched;
    std::shared_ptr<gpu::Pipeline> batched_aperture;
    std::shared_ptr<gpu::Pipeline> layered; // none without array textures
    std::array<std::shared_ptr<gpu::Buffer>, 2> shapes;
    std::vector<gpu::RunShape> records; // kept between draws: its storage is reused
    std::vector<gpu::BindingFacts> facts;

    void prepare(gpu::Device& device, const gpu::BindGroupLayout& layout, bool aperture);
};

struct RunItems {
    std::span<const DrawItem> items;
    std::span<const ShapeInstance> shapes; // shape k + 1 belongs to item k
    std::span<const std::size_t> live;     // items showing a live page, ascending
};

// Writes one record per item into `buffer` and records the runs into `pass` (whose vertex
// buffer 0 holds the items' vertices from 0); false when the records do not fit the buffer.
bool encode_runs(gpu::RenderPass& pass, gpu::Queue& queue, RunRoad& road, gpu::Buffer& buffer, const RunItems& run,
    const gpu::BindGroup& placeholder, bool aperture);

} // namespace plenix::renderer
