#pragma once

// Preview pictures kept as layers of array textures, so that a board's pictures are drawn from
// a few textures in long runs instead of one texture each. Layers come in size classes: each
// side the power of two at or above the picture's, the picture in the layer's top-left corner
// with its last column and row repeated once beside it (the shader scales coordinates by the
// picture's share of the layer, exactly, and filters as over a texture of its own). Exact
// sizes would give each aspect ratio an array of its own, and a board's frames differ in
// aspect, so neighbouring frames would rarely share a texture. An array grows by doubling up to
// a bound, then a further array of that class begins; a layer goes back to its array's free
// list when the last holder of its picture lets go, and an array whose layers are all free goes.

#include "renderer/gpu/Gpu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace plenix::renderer {

class PreviewLayers {
public:
    // Layers one array may grow to: a growth copies every layer once.
    static constexpr std::uint32_t layerCeiling = 256;

    // Pictures beyond this on a side keep textures of their own.
    static constexpr std::uint32_t sideCeiling = 2048;

    struct Placed {
        std::shared_ptr<gpu::Texture> texture; // the array
        std::shared_ptr<gpu::BindGroup> binding;
        std::uint32_t layer = 0;
        gpu::Extent picture;
        // Holds the layer; dropping the last copy frees it.
        std::shared_ptr<const void> lease;
    };

    PreviewLayers(gpu::Device& device, const gpu::BindGroupLayout& layout, std::shared_ptr<gpu::Sampler> sampler);
    ~PreviewLayers();
    PreviewLayers(const PreviewLayers&) = delete;
    PreviewLayers& operator=(const PreviewLayers&) = delete;

    // Whether the device has array textures at all.
    bool available() const { return m_ceiling > 0; }
    // A free layer for a picture of `size`; none without array textures or storage for one
    // (the caller then makes a texture of its own).
    std::optional<Placed> place(gpu::Extent size, gpu::TextureFormat format);
    // The layer size of a picture's class, and the bytes such a layer takes.
    static gpu::Extent sizeClass(gpu::Extent picture);
    static std::uint64_t layerBytes(gpu::Extent picture);
    // Writes the picture (rows of bytesPerRow bytes, top row first) and the repeated column and
    // row beside it.
    static void write(gpu::Queue& queue, const Placed& placed, std::span<const std::byte> pixels,
        std::uint32_t bytesPerRow);

    // Figures for tests: arrays alive, and layers in use across them.
    std::size_t arrays() const;
    std::size_t used() const;

private:
    struct Shelf {
        std::shared_ptr<gpu::Texture> texture;
        std::vector<std::uint32_t> free;
        std::uint32_t high = 0; // layers ever handed out: the rest beyond it are fresh
        std::uint32_t live = 0;
    };
    using Key = std::tuple<std::uint32_t, std::uint32_t, gpu::TextureFormat>;
    struct Shelves {
        std::mutex mutex;
        std::map<Key, std::vector<std::shared_ptr<Shelf>>> bySize;
        void release(const Key& key, const std::weak_ptr<Shelf>& shelf, std::uint32_t layer);
    };

    std::optional<std::uint32_t> take(Shelf& shelf);

    static constexpr std::uint64_t arrayBytesCeiling = std::uint64_t {16} << 20;

    gpu::Device& m_device;
    const gpu::BindGroupLayout& m_layout;
    std::shared_ptr<gpu::Sampler> m_sampler;
    std::uint32_t m_ceiling = 0;
    std::shared_ptr<Shelves> m_shelves = std::make_shared<Shelves>();
};

} // namespace plenix::renderer
