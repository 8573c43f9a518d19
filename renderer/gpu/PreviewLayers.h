#pragma once

// Preview pictures kept as layers of array textures, so that a board's pictures are drawn from
// a few textures in long runs instead of one texture each. One array holds pictures of one
// exact size: each layer is the whole picture, so sampling, edge clamping and texel sizes stay
// what a texture of its own gives. An array grows by doubling up to a bound, then a further
// array of that size begins; a layer goes back to its array's free list when the last holder
// of its picture lets go, and an array whose layers are all free goes.

#include "renderer/gpu/Gpu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace plenix::renderer {

class PreviewLayers {
public:
    // Layers one array may grow to: a growth copies every layer once.
    static constexpr std::uint32_t layerCeiling = 256;

    struct Placed {
        std::shared_ptr<gpu::Texture> texture; // the array
        std::shared_ptr<gpu::BindGroup> binding;
        std::uint32_t layer = 0;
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
    static std::uint64_t layerBytes(gpu::Extent size) { return std::uint64_t{size.width} * size.height * 4; }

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

    gpu::Device& m_device;
    const gpu::BindGroupLayout& m_layout;
    std::shared_ptr<gpu::Sampler> m_sampler;
    std::uint32_t m_ceiling = 0;
    std::shared_ptr<Shelves> m_shelves = std::make_shared<Shelves>();
};

} // namespace plenix::renderer
