#pragma once

// What one composition appends for an output: connectors, fixture tiles, every frame card in
// its layers (shadows, body, page or preview, masks, loading, edge, header with caption and
// controls, outline), the marquee and the scene marker. It reads copies the draw took under
// the state lock and touches only the fades and the preview cache of the GPU half.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Captions.h"
#include "renderer/gpu/FocusTravel.h"
#include "renderer/gpu/FrameFades.h"
#include "renderer/gpu/Geometry.h"
#include "renderer/gpu/GpuError.h"
#include "renderer/gpu/Ownership.h"
#include "renderer/gpu/PreviewCache.h"
#include "renderer/gpu/Runs.h"
#include "renderer/scene/Snapshot.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace plenix::renderer {

struct PageSurface;

struct BoardInputs {
    const PlenixConfiguration& configuration;
    const scene::Snapshot* snapshot = nullptr;
    const std::unordered_map<std::uint64_t, PageSurface>& pages;
    const RenderClaim& claim;
    const std::array<std::optional<OwnerBinding>, ownerCount>& bindings;
    const std::map<CaptionKey, std::shared_ptr<CaptionTexture>>& captions;
    const HeaderStates& header_states;
    const std::optional<FocusProjection>& projection;
    std::optional<ResizeGrip> grip;
    bool grip_reduced_motion = false;
    bool scene_marker = false;
    bool pages_mode = false;
    std::uint64_t popup_page = 0;
    double now = 0;
    std::array<const CachedImage*, 2> tab_art {};
};

struct BoardLists {
    std::vector<QuadVertex> vertices;
    std::vector<ShapeInstance> shapes;
    std::vector<DrawItem> items;
    std::vector<QuadVertex> connectors;
    std::vector<std::size_t> live_items;                           // items showing a live page
    std::vector<std::pair<std::uint64_t, std::uint64_t>> composed; // (page, document) shown live
    std::vector<std::shared_ptr<const void>> references;           // textures the GPU work reads

    // Empties every list and keeps its storage.
    void clear()
    {
        vertices.clear();
        shapes.clear();
        items.clear();
        connectors.clear();
        live_items.clear();
        composed.clear();
        references.clear();
    }
};

// One flight slot's 3 MiB buffer holds the vertex and shape records of a composition.
inline constexpr std::uint64_t compositionRecordCeiling = 98304;

struct Encoding {
    gpu::Device& device;
    const gpu::Pipeline& pipeline;
    const gpu::Pipeline* aperture = nullptr; // live page items cut their hole with it
    gpu::Buffer& quads;
    gpu::Buffer& connectors;
    const gpu::BindGroup& placeholder;
    gpu::Texture& target;
    // Given, the quads go in runs (one draw each) through these; else one draw each.
    RunRoad* runs = nullptr;
    gpu::Buffer* run_shapes = nullptr;
};

// Writes the lists into the slot's buffers and records the one render pass over `target`;
// refuses lists beyond the buffer without recording anything.
std::expected<void, gpu::GpuError> encode_composition(const Encoding& encoding, const BoardLists& lists);

// The tile artwork a fixture tile of `code` shows, and its pixel size.
inline std::size_t tab_art_index(std::uint32_t code)
{
    return code % 3 == 0 ? 0 : 1;
}
inline constexpr std::uint32_t tabArtSizes[2][2] = {{380, 252}, {928, 512}};

void compose_board(const BoardInputs& inputs, FrameFades& fades, PreviewCache& previews, BoardLists& lists);

// The scene marker's colour at position i of the 26 quads for a scene revision.
Color marker_color(std::uint64_t revision, std::size_t i);

} // namespace plenix::renderer
