#include "renderer/gpu/Runs.h"

#include "renderer/gpu/Shader.h"

namespace plenix::renderer {

void RunRoad::prepare(gpu::Device& device, const gpu::BindGroupLayout& layout, bool aperture)
{
    if (!batched) {
        run_module = device.createShaderModule(gpu::runShaderLabel, gpu::runQuadShader());
        batched = device.createPipeline(gpu::batchedPipeline(*run_module, layout));
        if (aperture)
            batched_aperture = device.createPipeline(gpu::batchedAperturePipeline(*run_module, layout));
        if (device.maxTextureLayers() > 0) {
            array_module = device.createShaderModule(gpu::arrayShaderLabel, gpu::runQuadArrayShader());
            layered = device.createPipeline(gpu::layeredPipeline(*array_module, layout));
        }
    }
    // A buffer the device could not make is asked for again at the next draw: without it the
    // slot draws item by item, where layered pictures have no pipeline.
    for (auto& buffer : shapes)
        if (!buffer)
            buffer = device.createBuffer(gpu::runShapeBufferLabel, shapeBufferBytes, gpu::BufferUsage::Vertex);
}

namespace {

enum class Blend : std::uint8_t { Plain, Layered, Aperture };

struct Run {
    std::size_t first = 0; // item
    std::size_t end = 0;
    const void* texture = nullptr; // none while only untextured quads are in it
    const gpu::BindGroup* binding = nullptr;
    Blend blend = Blend::Plain;
};

} // namespace

bool encode_runs(gpu::RenderPass& pass, gpu::Queue& queue, RunRoad& road, gpu::Buffer& buffer, const RunItems& run,
    const gpu::BindGroup& placeholder, bool aperture)
{
    const std::size_t count = run.items.size();
    if (std::uint64_t {count} * sizeof(gpu::RunShape) > buffer.size())
        return false;
    std::vector<gpu::RunShape>& records = road.records;
    records.resize(count);
    std::vector<gpu::BindingFacts>& facts = road.facts;
    facts.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DrawItem& item = run.items[i];
        facts[i] = item.facts.known || item.binding == nullptr ? item.facts : gpu::BindingFacts::of(*item.binding);
        gpu::RunShape& record = records[i];
        record.shape = i + 1 < run.shapes.size() ? run.shapes[i + 1] : ShapeInstance {};
        record.clip = gpu::clipOf(item.clip);
        record.layer = facts[i].layer;
        record.flags = (item.binding == &placeholder ? gpu::untexturedFlag : 0) | facts[i].picture_flags;
    }
    // The buffer is the flight slot's, and a slot is drawn into only once its last flight
    // finished: no draw still reads it, so it is written in place.
    if (!records.empty())
        queue.writeBuffer(buffer, 0, std::as_bytes(std::span(records)));
    pass.setVertexBuffer(1, buffer, 0);

    const gpu::Pipeline* current = nullptr;
    const gpu::BindGroup* bound = nullptr;
    const auto flush = [&](const Run& r) {
        if (r.end == r.first)
            return;
        const gpu::Pipeline* pipeline = r.blend == Blend::Aperture ? road.batched_aperture.get()
            : r.blend == Blend::Layered                            ? road.layered.get()
                                                                   : road.batched.get();
        if (pipeline != current) {
            pass.setPipeline(*pipeline);
            current = pipeline;
        }
        const gpu::BindGroup* binding = r.binding != nullptr ? r.binding : &placeholder;
        if (binding != bound) {
            pass.setBindGroup(*binding);
            bound = binding;
        }
        pass.draw(static_cast<std::uint32_t>(6 * (r.end - r.first)), 1, static_cast<std::uint32_t>(6 * r.first), 0);
    };

    Run open;
    std::size_t nextLive = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const DrawItem& item = run.items[i];
        const bool live = nextLive < run.live.size() && run.live[nextLive] == i;
        nextLive += live ? 1 : 0;
        if (item.clip.width == 0 || item.clip.height == 0 || item.binding == nullptr) {
            flush(open);
            open = Run {i + 1, i + 1};
            continue;
        }
        const bool untextured = item.binding == &placeholder && !live;
        const gpu::Texture* texture = facts[i].texture;
        const void* identity = texture != nullptr ? static_cast<const void*>(texture) : item.binding;
        const Blend blend = live && aperture   ? Blend::Aperture
            : facts[i].layered && road.layered ? Blend::Layered
                                               : Blend::Plain;
        // Untextured quads join any run but an aperture's; a picture joins a run of its own
        // texture and blending, or one of untextured quads alone.
        bool fits = false;
        if (untextured)
            fits = open.blend != Blend::Aperture;
        else if (blend == Blend::Aperture)
            fits = open.blend == Blend::Aperture && open.texture == identity;
        else
            fits = open.blend != Blend::Aperture
                && (open.texture == nullptr || (open.texture == identity && open.blend == blend));
        if (!fits) {
            flush(open);
            open = Run {i, i};
        }
        if (!untextured && open.texture == nullptr) {
            open.texture = identity;
            open.binding = item.binding;
            open.blend = blend;
        }
        open.end = i + 1;
    }
    flush(open);
    return true;
}

} // namespace plenix::renderer
