/*
 * Packs pictures into layers of shared array textures, kept in one list per layer size and format.
 * Placing a picture picks a layer under the shelves' mutex, then makes its bind group outside the
 * lock and ties the layer to a lease; the pixels go in through a separate write that takes the
 * returned placement. When the last copy of a lease goes, the layer returns to its array, and an
 * array with no live layer is dropped. Leases hold the shelves weakly, so one may outlive the
 * object that made it.
 */
#include "renderer/gpu/PreviewLayers.h"

#include <algorithm>
#include <bit>

namespace plenix::renderer {

// Device and layout are kept by reference and must outlive this object. A device that reports no
// array layers gives a ceiling of 0, which makes place refuse every picture.
PreviewLayers::PreviewLayers(gpu::Device& device, const gpu::BindGroupLayout& layout,
    std::shared_ptr<gpu::Sampler> sampler)
    : m_device(device)
    , m_layout(layout)
    , m_sampler(std::move(sampler))
    , m_ceiling(std::min(device.maxTextureLayers(), layerCeiling))
{
}

PreviewLayers::~PreviewLayers() = default;

// Needs the shelves' mutex held, as it changes the free list, the high mark and perhaps the array.
// Freed layers are reused before fresh ones, and the array grows only when both have run out.
std::optional<std::uint32_t> PreviewLayers::take(Shelf& shelf)
{
    if (!shelf.free.empty()) {
        const std::uint32_t layer = shelf.free.back();
        shelf.free.pop_back();
        return layer;
    }
    if (shelf.high < shelf.texture->layers())
        return shelf.high++;
    // An array never shrinks while one of its layers lives, so each is kept small: the layers it
    // holds for a few pictures after the rest went stay a small part of the preview budget.
    const gpu::Extent layer = shelf.texture->size();
    const std::uint64_t bytes = std::uint64_t {layer.width} * layer.height * 4;
    // A 2048 x 2048 layer takes 16 MiB, so its array stays at one layer; 512 x 512 allows 16, and
    // 64 x 64 would allow 1024 but is cut to m_ceiling.
    const auto ceiling = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m_ceiling, std::max<std::uint64_t>(1, arrayBytesCeiling / bytes)));
    if (shelf.texture->layers() >= ceiling)
        return std::nullopt;
    const std::uint32_t grown = std::min(ceiling, shelf.texture->layers() * 2);
    if (!m_device.queue().growTextureArray(*shelf.texture, grown))
        return std::nullopt;
    // The high mark equalled the old layer count, so it now names the first layer the growth
    // added. A failed growth returns earlier and leaves it unmoved.
    return shelf.high++;
}

gpu::Extent PreviewLayers::sizeClass(gpu::Extent picture)
{
    // A 300 x 200 picture gets a 512 x 256 layer; a zero side counts as 1.
    return {std::bit_ceil(std::max(picture.width, 1u)), std::bit_ceil(std::max(picture.height, 1u))};
}

std::uint64_t PreviewLayers::layerBytes(gpu::Extent picture)
{
    const gpu::Extent layer = sizeClass(picture);
    return std::uint64_t {layer.width} * layer.height * 4;
}

void PreviewLayers::write(gpu::Queue& queue, const Placed& placed, std::span<const std::byte> pixels,
    std::uint32_t bytesPerRow)
{
    const auto [w, h] = placed.picture;
    const gpu::Extent layer = placed.texture->size();
    queue.writeTextureLayer(*placed.texture, placed.layer, {0, 0, w, h}, pixels, bytesPerRow);
    // Filtering at the picture's right and bottom edges reads these as it would the edge itself.
    const std::size_t lastColumn = std::size_t {w - 1} * 4;
    // Both sides must be at least 1 here, or the subtractions wrap; place has already refused
    // empty pictures. The row offset uses bytesPerRow because source rows may be padded.
    const std::size_t lastRow = std::size_t {h - 1} * bytesPerRow;
    // The source starts at the top row's last pixel and keeps the full stride, so a one-pixel-wide
    // write walks down the last column.
    if (w < layer.width)
        queue.writeTextureLayer(*placed.texture, placed.layer, {w, 0, 1, h}, pixels.subspan(lastColumn), bytesPerRow);
    if (h < layer.height)
        queue.writeTextureLayer(*placed.texture, placed.layer, {0, h, w, 1}, pixels.subspan(lastRow), bytesPerRow);
    // Filtering at the bottom-right corner also reads the diagonal neighbour, which neither strip
    // covers.
    if (w < layer.width && h < layer.height)
        queue.writeTextureLayer(*placed.texture, placed.layer, {w, h, 1, 1}, pixels.subspan(lastRow + lastColumn),
            bytesPerRow);
}

std::optional<PreviewLayers::Placed> PreviewLayers::place(gpu::Extent picture, gpu::TextureFormat format)
{
    if (m_ceiling == 0 || picture.width == 0 || picture.height == 0 || picture.width > sideCeiling
        || picture.height > sideCeiling)
        return std::nullopt;
    const gpu::Extent size = sizeClass(picture);
    const Key key {size.width, size.height, format};
    std::shared_ptr<Shelf> chosen;
    std::optional<std::uint32_t> layer;
    {
        std::lock_guard lock(m_shelves->mutex);
        // Looking up a new key inserts an empty list, which is why a failed texture creation below
        // erases it again.
        auto& shelves = m_shelves->bySize[key];
        for (const auto& shelf : shelves) {
            if ((layer = take(*shelf))) {
                chosen = shelf;
                break;
            }
        }
        if (!chosen) {
            auto texture = m_device.createTextureArray("Cached preview layers", size, 1, format);
            if (!texture) {
                if (shelves.empty())
                    m_shelves->bySize.erase(key);
                return std::nullopt;
            }
            chosen = std::make_shared<Shelf>();
            chosen->texture = std::move(texture);
            layer = take(*chosen);
            shelves.push_back(chosen);
        }
        // Counted before the lock is let go, so a release of another layer in this array cannot
        // bring the count to zero and drop it.
        ++chosen->live;
    }
    auto binding = m_device.createLayerBindGroup(m_layout, chosen->texture, m_sampler, *layer, picture);
    // Weak pointers keep a lease from holding the shelf or the shelves alive. The lease itself
    // points at null, but a shared pointer built with a deleter still runs it when the last copy
    // goes.
    std::weak_ptr<Shelves> shelves = m_shelves;
    std::weak_ptr<Shelf> shelf = chosen;
    const std::uint32_t at = *layer;
    // The lease's deleter gives the layer back, whichever thread drops the picture last.
    std::shared_ptr<const void> lease(static_cast<const void*>(nullptr), [shelves, key, shelf, at](const void*) {
        if (const auto owner = shelves.lock())
            owner->release(key, shelf, at);
    });
    if (!binding)
        return std::nullopt; // the lease frees the layer again
    return Placed {chosen->texture, std::move(binding), at, picture, std::move(lease)};
}

void PreviewLayers::Shelves::release(const Key& key, const std::weak_ptr<Shelf>& weak, std::uint32_t layer)
{
    std::lock_guard lock(mutex);
    // This strong pointer also keeps the shelf alive while it is erased from its list below.
    const auto shelf = weak.lock();
    if (!shelf)
        return;
    shelf->free.push_back(layer);
    if (--shelf->live > 0)
        return;
    // No picture left in it: the array goes (draws still reading it keep its storage).
    const auto found = bySize.find(key);
    if (found == bySize.end())
        return;
    std::erase(found->second, shelf);
    if (found->second.empty())
        bySize.erase(found);
}

std::size_t PreviewLayers::arrays() const
{
    std::lock_guard lock(m_shelves->mutex);
    std::size_t count = 0;
    for (const auto& [key, shelves] : m_shelves->bySize)
        count += shelves.size();
    return count;
}

// Layers on a free list are not counted: an array that has handed out five and got two back adds
// 3.
std::size_t PreviewLayers::used() const
{
    std::lock_guard lock(m_shelves->mutex);
    std::size_t count = 0;
    for (const auto& [key, shelves] : m_shelves->bySize)
        for (const auto& shelf : shelves)
            count += shelf->live;
    return count;
}

} // namespace plenix::renderer
