// What every draw does before it picks an output: queued captures and bitmap previews become
// preview textures, published captions become textures, the preview cache serves, the page
// storage textures follow what their owners want, and the visible outputs get their budget.
// The gpu lock is held throughout; the state lock only in short sections, never across a wait.

#include "renderer/gpu/Renderer.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

namespace {

constexpr std::uint64_t sharedCeiling = 0x10000000; // storage and previews together
// 40 MiB of upload staging; past it a bitmap stays queued for a later draw.
constexpr std::uint64_t bitmapStagingCeiling = 0x2800000;
constexpr std::uint64_t outputBudgetCeiling = 0xc000000;
// Budget changes smaller than this do not reset the outputs.
constexpr std::uint64_t budgetSlack = 4ull * 1024 * 1024;

std::uint64_t below(std::uint64_t ceiling, std::uint64_t used)
{
    // Saturates at 0 instead of wrapping round: 200 MiB used of 256 MiB leaves 56 MiB, and 300 MiB
    // used leaves 0.
    return ceiling - std::min(ceiling, used);
}

// A configuration that maps view points one to one onto a texture of `size`.
PlenixConfiguration textureTarget(gpu::Extent size)
{
    // Value initialisation leaves the bounds at 0, for which viewSize falls back to the drawable
    // size over the scale of 1.
    PlenixConfiguration target {};
    target.drawable_pixels[0] = size.width;
    target.drawable_pixels[1] = size.height;
    target.backing_scale = 1;
    return target;
}

template <typename Record>
std::span<const std::byte> bytesOf(const std::vector<Record>& records)
{
    return std::as_bytes(std::span(records));
}

// The owner kind and slot that reclaiming a background page is asked for.
std::pair<OwnerKind, std::uint8_t> ownerKey(std::size_t owner)
{
    if (owner == 0)
        return {OwnerKind::Main, 0};
    if (owner == 1)
        return {OwnerKind::Popup, 0};
    // Page slots start at 1, so owner 2 is slot 1; storage_upkeep likewise ignores a foreground
    // slot below 1.
    return {OwnerKind::Page, static_cast<std::uint8_t>(owner - 1)};
}

} // namespace

std::optional<std::size_t> Renderer::freeFlightSlot(const Gpu& gpu) const
{
    for (std::size_t slot = 0; slot < gpu.flights.size(); ++slot) {
        if (!gpu.flights[slot])
            return slot;
    }
    return std::nullopt;
}

// Runs the steps in a fixed order and stops at the first GPU error, leaving the later steps to
// another draw. Work that is merely refused for lack of room is not an error and lets the rest go
// on.
std::expected<void, gpu::GpuError> Renderer::upkeep(Gpu& gpu)
{
    // The capture writes its vertices into the quad buffer of this slot, so the slot must have no
    // flight that could still be reading it.
    if (const auto slot = freeFlightSlot(gpu)) {
        if (auto captured = capture_intake(gpu, *slot); !captured)
            return captured;
    }
    // Bitmaps take no slot and use no quad buffer; a free one is just the condition for spending
    // time on an upload in this draw.
    if (freeFlightSlot(gpu)) {
        if (auto drawn = bitmap_intake(gpu); !drawn)
            return drawn;
    }
    caption_sync(gpu);
    preview_service(gpu);
    auto storage = storage_upkeep(gpu);
    if (!storage)
        return std::unexpected(storage.error());
    // False means page storage was failed on purpose by a fault setting: the budget is skipped,
    // yet the draw gets no error.
    if (*storage)
        output_budget(gpu);
    return {};
}

// Takes at most one request per call. Room is charged to the cache before the texture exists, and
// from then on each way out either refunds the whole charge or trims it to the texture's actual
// size.
std::expected<void, gpu::GpuError> Renderer::capture_intake(Gpu& gpu, std::size_t slot)
{
    CaptureRequest request;
    std::shared_ptr<gpu::Texture> source;
    std::shared_ptr<gpu::BindGroup> sourceBinding;
    std::uint64_t storage = 0;
    {
        auto state = lockState();
        if (state->capture_queue.empty() || state->pool.suspended())
            return {};
        request = std::move(state->capture_queue.front());
        state->capture_queue.pop_front();
        // From here the request counts as in progress, so each later return has to go through
        // settle exactly once, or the count stays raised and the pool hold is not released.
        state->capture_in_flight = request;
        ++state->captures_in_progress;
        if (request.hold) {
            // The texture and its binding are copied as shared pointers, which keeps them alive
            // after the state lock is dropped. Without a hold or an image they stay null and the
            // capture is refused below.
            if (const auto& image = state->images[request.hold->lease.index]) {
                source = image->texture;
                sourceBinding = image->binding;
            }
        }
        storage = state->storage_allocation_bytes;
    }
    // Ends the capture in the state half, with or without a picture.
    const auto settle = [&](bool inserted, bool refused) {
        auto state = lockState();
        --state->captures_in_progress;
        state->capture_in_flight.reset();
        if (request.hold)
            state->pool.release(*request.hold);
        // A refusal marks the page, if it still exists, and counts as a rejection; a device
        // failure passes false for both flags and leaves the page unmarked.
        if (refused) {
            ++state->counters.capture_rejections;
            if (const auto page = state->pages.find(request.page); page != state->pages.end())
                page->second.capture_refused = true;
        }
        if (inserted) {
            ++state->counters.real_captures;
            const PreviewKey& key = request.key;
            state->finished_captures.push_back(FinishedCapture {request.page, request.frame, request.plenix,
                key.artifact, request.token, key.resolution, key.width, key.height, 1, {}});
            ++state->changes;
        }
    };

    PreviewCache& cache = *gpu.previews;
    const PreviewKey& key = request.key;
    const gpu::Extent size {key.width, key.height};
    const std::uint64_t reservation = PreviewCache::reservation(size.width, size.height);
    cache.reset_eviction_steps();
    std::uint64_t allowance = cache.resident();
    // The room offered is the smaller of the cache's own budget and what page storage leaves of
    // the shared ceiling: with 200 MiB of storage, at most 56 MiB.
    if (!source || !sourceBinding
        || cache.room(reservation, std::min(below(sharedCeiling, storage), cache.budget()), allowance) != Room::Fits) {
        settle(false, true);
        return {};
    }
    // Charged ahead of creation so that the cache's figures already include the texture while it
    // is being made.
    cache.charge(reservation);
    gpu::Device& device = *gpu.device;
    auto texture = device.createTexture("Immutable real page preview", size, gpu::TextureFormat::Bgra8Unorm);
    // The device has reported why (out of memory); the capture ends without a picture.
    if (!texture) {
        cache.refund(reservation);
        settle(false, false);
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::pagePreviewTexture});
    }

    // The page image drawn over the whole texture. Rendering puts the top at the last row, so
    // the quad samples the image upside down to keep the picture's top in row 0, as every
    // uploaded picture has it.
    std::vector<QuadVertex> vertices;
    append_quad(vertices, {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)}, Color {1, 1, 1, 1},
        textureTarget(size));
    // Swaps the top and bottom coordinates: 0 becomes 1 and 1 becomes 0.
    for (QuadVertex& vertex : vertices)
        vertex.uv[1] = 1 - vertex.uv[1];
    // A default record has mode 0, Textured, and the vertices are white, so the texels are
    // multiplied by 1 and copied unchanged.
    const std::vector<ShapeInstance> shapes {ShapeInstance {}};
    gpu::Buffer& buffer = *gpu.quad_buffers[slot];
    device.queue().writeBuffer(buffer, 0, bytesOf(vertices));
    // The shape record follows the vertices in the same buffer: six vertices of 32 bytes put it at
    // byte 192, the offset given to vertex buffer 1 below.
    const std::uint64_t shapeOffset = vertices.size() * sizeof(QuadVertex);
    device.queue().writeBuffer(buffer, shapeOffset, bytesOf(shapes));
    if (auto pass = device.beginRenderPass({texture.get(), gpu::Color {0, 0, 0, 0}})) {
        pass->setPipeline(*gpu.pipeline);
        pass->setBindGroup(*sourceBinding);
        pass->setVertexBuffer(0, buffer, 0);
        pass->setVertexBuffer(1, buffer, shapeOffset);
        pass->setScissorRect({0, 0, size.width, size.height});
        pass->draw(6, 1, 0, 0);
        pass->end();
    }
    device.queue().submit([] {});
    // The wait must come before settle, which releases the hold on the source image, and before
    // the slot's buffer can be written again by a flight.
    if (auto waited = device.queue().waitIdle(); !waited) {
        cache.refund(reservation);
        settle(false, false);
        return std::unexpected(waited.error());
    }
    const std::uint64_t actual = PreviewCache::allocation(*texture);
    // A texture larger than its reservation would break the accounting, and the subtraction below
    // would wrap, so the picture is dropped and an error returned.
    if (actual > reservation) {
        cache.refund(reservation);
        settle(false, false);
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::previewReservation});
    }
    cache.refund(reservation - actual);
    // The texture is passed without a move here because the next statement moves it into the
    // cached image.
    auto binding = PreviewCache::binding(device, *gpu.layout, gpu.sampler, texture);
    cache.insert(key, std::make_shared<CachedImage>(CachedImage {std::move(texture), std::move(binding), actual}));
    cache.note_resident();
    // The former picture is given up after its replacement is in the cache, so a failed capture
    // leaves it alone.
    if (request.previous)
        cache.superseded(*request.previous);
    settle(true, false);
    return {};
}

// Handles at most one queued bitmap per call, with three outcomes before the upload: refused and
// removed when the cache has no room, left at the front when staging is full, or taken. After that
// it follows the same charge, wait and refund steps as capture_intake.
std::expected<void, gpu::GpuError> Renderer::bitmap_intake(Gpu& gpu)
{
    PreviewCache& cache = *gpu.previews;
    BitmapPreview preview;
    std::uint64_t reservation = 0;
    {
        auto state = lockState();
        if (state->bitmap_previews.empty())
            return {};
        // A reference into the queue, valid because the state lock is held until the entry is
        // moved out.
        const BitmapPreview& front = state->bitmap_previews.front();
        reservation = PreviewCache::reservation(front.key.width, front.key.height);
        cache.reset_eviction_steps();
        std::uint64_t allowance = cache.resident();
        const std::uint64_t budget = std::min(below(sharedCeiling, state->storage_allocation_bytes), cache.budget());
        // Without room the entry is dropped rather than retried: its bytes leave the queue's total
        // and a finished capture is reported with 0 where a success has 1.
        if (cache.room(reservation, budget, allowance) != Room::Fits) {
            const BitmapPreview refused = std::move(state->bitmap_previews.front());
            state->bitmap_previews.pop_front();
            state->bitmap_previews_queued = state->bitmap_previews.size();
            state->queued_bitmap_bytes -= std::min<std::uint64_t>(state->queued_bitmap_bytes, refused.pixels.size());
            const PreviewKey& key = refused.key;
            state->finished_captures.push_back(FinishedCapture {refused.page, refused.frame, key.scene, key.artifact,
                key.token, key.resolution, key.width, key.height, 0, {}});
            state->sync_preview_availability(cache);
            return {};
        }
        cache.charge(reservation);
        // Each row is rounded up to a multiple of 256 bytes: a width of 100 needs 400 bytes and
        // counts as 512, so 50 rows count as 25600.
        const std::uint64_t staging = (std::uint64_t {front.key.width} * 4 + 255) / 256 * 256 * front.key.height;
        if (staging + cache.figures().staging_bytes > bitmapStagingCeiling) {
            // The entry has not been popped, so undoing the charge is all it takes for a later
            // call to try it again.
            cache.refund(reservation);
            return {};
        }
        state->bitmap_upload_staging_bytes = staging;
        state->counters.peak_staging_reservations = std::max(state->counters.peak_staging_reservations, staging);
        // The pixels move out of the queue but still occupy memory, so queued_bitmap_bytes keeps
        // counting them until settle.
        preview = std::move(state->bitmap_previews.front());
        state->bitmap_previews.pop_front();
        state->bitmap_previews_queued = state->bitmap_previews.size();
        ++state->captures_in_progress;
    }
    const auto settle = [&](bool inserted) {
        auto state = lockState();
        --state->captures_in_progress;
        state->queued_bitmap_bytes -= std::min<std::uint64_t>(state->queued_bitmap_bytes, preview.pixels.size());
        state->bitmap_upload_staging_bytes = 0;
        // A failure ends with the counts put right; the previous picture is not superseded and no
        // finished capture is reported.
        if (!inserted)
            return;
        cache.superseded(preview.previous);
        const PreviewKey& key = preview.key;
        state->finished_captures.push_back(FinishedCapture {preview.page, preview.frame, key.scene, key.artifact,
            key.token, key.resolution, key.width, key.height, 1, {}});
        state->sync_preview_availability(cache);
        state->previews = cache.figures();
        ++state->changes;
    };

    gpu::Device& device = *gpu.device;
    const gpu::Extent size {preview.key.width, preview.key.height};
    auto texture = device.createTexture("Native media preview", size, gpu::TextureFormat::Rgba8Unorm);
    if (!texture) {
        cache.refund(reservation);
        settle(false);
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::mediaPreviewTexture});
    }
    // The source rows are tightly packed at 4 bytes a pixel; the 256-byte rounding above applies
    // to the staging estimate alone.
    device.queue().writeTexture(*texture, {0, 0, size.width, size.height}, preview.pixels, size.width * 4);
    device.queue().submit([] {});
    if (auto waited = device.queue().waitIdle(); !waited) {
        cache.refund(reservation);
        settle(false);
        return std::unexpected(waited.error());
    }
    const std::uint64_t actual = PreviewCache::allocation(*texture);
    if (actual > reservation) {
        cache.refund(reservation);
        settle(false);
        return std::unexpected(gpu::GpuError {gpu::GpuFailure::mediaPreviewReservation});
    }
    cache.refund(reservation - actual);
    auto binding = PreviewCache::binding(device, *gpu.layout, gpu.sampler, texture);
    cache.insert(preview.key,
        std::make_shared<CachedImage>(
            CachedImage {std::move(texture), std::move(binding), actual, preview.logical_size}));
    cache.note_resident();
    settle(true);
    return {};
}

// Brings the caption textures in line with the published set in three steps: retire what is gone
// or replaced, free retired textures that are no longer in use, then upload what is missing.
// Captions are charged to the preview cache's account, so they compete with previews for the same
// room.
void Renderer::caption_sync(Gpu& gpu)
{
    std::shared_ptr<const CaptionSet> set;
    std::uint64_t storage = 0;
    {
        auto state = lockState();
        set = state->captions;
        storage = state->storage_allocation_bytes;
    }
    CaptionCache& captions = gpu.captions;
    PreviewCache& cache = *gpu.previews;
    // Compares the pointers, not the contents: publishing another set object triggers the full
    // comparison below.
    const bool changed = set != captions.synced;
    if (changed) {
        for (auto it = captions.textures.begin(); it != captions.textures.end();) {
            const auto found = set->find(it->first);
            // A key that stays but carries a different image is retired as well, and is uploaded
            // afresh further down.
            if (found == set->end() || found->second != it->second->image) {
                captions.retired.push_back(std::move(it->second));
                it = captions.textures.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A retired texture goes once no flight reads it any more.
    std::erase_if(captions.retired, [&](const std::shared_ptr<CaptionTexture>& texture) {
        // A count of 1 means the retired list is the last holder. The charge is refunded at that
        // point and not earlier, since the texture occupies memory until then.
        if (texture.use_count() > 1)
            return false;
        cache.refund(texture->bytes);
        return true;
    });
    // The size check also catches an unchanged set of which some captions were skipped for lack of
    // room or a failed texture: with 5 published and 4 uploaded, the fifth is tried again.
    if (changed || captions.textures.size() != set->size()) {
        gpu::Device& device = *gpu.device;
        for (const auto& [key, image] : *set) {
            if (captions.textures.contains(key))
                continue;
            const std::uint64_t estimate = PreviewCache::reservation(image->width, image->height);
            cache.reset_eviction_steps();
            std::uint64_t allowance = cache.resident();
            if (cache.room(estimate, std::min(below(sharedCeiling, storage), cache.budget()), allowance) != Room::Fits)
                continue;
            cache.charge(estimate);
            auto texture = device.createTexture("Native webpage caption", {image->width, image->height},
                gpu::TextureFormat::Bgra8Unorm);
            if (!texture) {
                cache.refund(estimate);
                continue;
            }
            device.queue().writeTexture(*texture, {0, 0, image->width, image->height}, image->pixels, image->width * 4);
            const std::uint64_t actual = PreviewCache::allocation(*texture);
            if (actual > estimate) {
                cache.refund(estimate);
                continue;
            }
            cache.refund(estimate - actual);
            auto binding = PreviewCache::binding(device, *gpu.layout, gpu.sampler, std::move(texture));
            // The entry keeps the actual size, which is the amount still charged and the amount
            // refunded when the texture is freed.
            captions.textures[key] =
                std::make_shared<CaptionTexture>(CaptionTexture {image, std::move(binding), actual});
            ++captions.uploads;
        }
    }
    captions.synced = std::move(set);
}

// Copies what the cache needs out of the state, runs the cache's service without the state lock,
// then writes the new figures back under it.
void Renderer::preview_service(Gpu& gpu)
{
    std::shared_ptr<const scene::Snapshot> snapshot;
    std::uint64_t storage = 0;
    std::uint64_t allowance = 0;
    double scale = 1;
    {
        auto state = lockState();
        snapshot = state->scene;
        storage = state->storage_allocation_bytes;
        allowance = state->thumbnails.size();
        if (state->configuration && state->configuration->backing_scale > 0)
            scale = state->configuration->backing_scale;
    }
    // Hands over one queued thumbnail per call and takes the state lock itself, so the caller must
    // not be holding it while service runs.
    const ThumbnailSource thumbnails = [this]() -> std::optional<DecodedPreview> {
        auto state = lockState();
        if (state->thumbnails.empty())
            return std::nullopt;
        DecodedPreview thumbnail = std::move(state->thumbnails.front());
        state->thumbnails.pop_front();
        state->thumbnails_queued = state->thumbnails.size();
        const std::uint64_t bytes = thumbnail.pixels ? thumbnail.pixels->size() : 0;
        state->queued_thumbnail_bytes -= std::min(state->queued_thumbnail_bytes, bytes);
        return thumbnail;
    };
    PreviewCache& cache = *gpu.previews;
    const bool changed = cache.service(snapshot.get(), below(sharedCeiling, storage), allowance, thumbnails,
        PreviewGpu {*gpu.device, *gpu.layout, gpu.sampler}, scale);

    auto state = lockState();
    state->previews = cache.figures();
    // A key remains pending while its thumbnail is still queued or its upload is unfinished; once
    // neither holds it is forgotten.
    std::erase_if(state->pending_thumbnails, [&](const PreviewKey& key) {
        const bool queued =
            std::ranges::any_of(state->thumbnails, [&](const DecodedPreview& t) { return t.key == key; });
        return !queued && !cache.upload_pending(key);
    });
    state->counters.peak_auxiliary_reservations = std::max(state->counters.peak_auxiliary_reservations,
        state->previews.decoding_bytes + state->queued_bitmap_bytes + state->queued_thumbnail_bytes
            + PreviewCache::auxiliaryReserve);
    state->storage_peak = std::max(state->storage_peak, state->storage_allocation_bytes + cache.bytes());
    state->counters.peak_allocated_bytes = std::max(state->counters.peak_allocated_bytes, state->storage_peak);
    state->sync_preview_availability(cache);
    if (changed)
        ++state->changes;
}

// First releases idle leases that no longer match their owners' wishes, then visits each index to
// create missing textures. Returns true when the output budget may follow, false after an injected
// fault, and an error when the device fails.
std::expected<bool, gpu::GpuError> Renderer::storage_upkeep(Gpu& gpu)
{
    std::size_t start = 0;
    {
        auto state = lockState();
        const bool pagesShown = state->scene
            && std::ranges::any_of(state->scene->frames,
                [](const scene::FrameSnapshot& f) { return f.frame.page.has_value(); });
        if (!pagesShown && !state->pages_mode)
            return true;

        // Release: an index out of step with what its owner wants lets its texture go once idle.
        Pool& pool = state->pool;
        for (std::size_t index = 0; index < storageCount; ++index) {
            const auto& wanted = pool.desiredOf(ownerOfIndex(index));
            const auto& lease = pool.entry(index).lease;
            // In order means a lease of exactly the wanted size, or no lease where nothing is
            // wanted. A 640 by 480 lease whose owner now wants 800 by 600 is released, but not
            // before it is idle.
            const bool inOrder =
                lease ? wanted && lease->width == wanted->width && lease->height == wanted->height : !wanted;
            if (inOrder || !pool.idle(index))
                continue;
            pool.discard_idle(index);
            if (auto& image = state->images[index]) {
                state->storage_allocation_bytes -= std::min(state->storage_allocation_bytes, image->bytes);
                image.reset();
            }
        }
        // The page the user looks at gets its textures first.
        if (const auto page = state->pages.find(state->foreground_page);
            page != state->pages.end() && page->second.has_slot && page->second.slot >= 1)
            start = rangeOf(ownerOf(OwnerKind::Page, page->second.slot)).first;
    }

    PreviewCache& cache = *gpu.previews;
    gpu::Device& device = *gpu.device;
    for (std::size_t visit = 0; visit < storageCount; ++visit) {
        // Wraps round so that starting at the foreground page still visits each index once: with
        // 10 indices and a start of 4, the order is 4 to 9, then 0 to 3.
        const std::size_t index = (start + visit) % storageCount;
        const std::size_t owner = ownerOfIndex(index);
        const auto [kind, slot] = ownerKey(owner);
        SurfaceLease lease {};
        std::size_t ownImages = 0;
        std::uint64_t estimate = 0;
        bool reclaim = false;
        {
            auto state = lockState();
            Pool& pool = state->pool;
            const auto wanted = pool.desiredOf(owner);
            const auto& image = state->images[index];
            if (!wanted || !pool.idle(index)
                || (image && image->width == wanted->width && image->height == wanted->height))
                continue;
            const StorageRange range = rangeOf(owner);
            for (std::size_t i = range.first; i < range.first + range.count; ++i) {
                const auto& own = state->images[i];
                // Counts the owner's images that already have the wanted size. With fewer than
                // two, the owner may take room from a background page or from previews; with two
                // or more it has to do with what is free.
                ownImages += own && own->width == wanted->width && own->height == wanted->height ? 1 : 0;
            }
            const auto reserved = pool.reserve(index);
            if (!reserved) {
                reclaim = ownImages < 2;
            } else {
                lease = *reserved;
                if (auto& old = state->images[index]) {
                    // The old image has the wrong size and its index is idle, so it goes before
                    // its replacement is measured against the ceiling.
                    state->storage_allocation_bytes -= std::min(state->storage_allocation_bytes, old->bytes);
                    old.reset();
                }
                estimate = PreviewCache::reservation(lease.width, lease.height);
            }
        }
        // The estimate doubles as a flag: 0 means that the pool gave no reservation. After a
        // successful reclaim the loop ends, and the remaining indices wait for a later draw.
        if (estimate == 0) {
            if (reclaim && reclaim_background(kind, slot))
                break;
            continue;
        }
        // Gives the reservation back and empties the index; the ways out before the texture exists
        // that skip this have to cancel the lease themselves.
        const auto clear = [&] {
            auto state = lockState();
            state->pool.cancel(lease);
            state->pool.discard_idle(lease.index);
        };
        const auto storageBytes = [&] { return lockState()->storage_allocation_bytes; };
        if (storageBytes() + cache.bytes() + estimate > sharedCeiling) {
            // Reclaiming a background page is tried before previews are evicted, and it ends this
            // round in the same way as above.
            if (ownImages < 2 && reclaim_background(kind, slot)) {
                clear();
                break;
            }
            const std::uint64_t storage = storageBytes();
            if (ownImages < 2 && storage + estimate <= sharedCeiling) {
                cache.reset_eviction_steps();
                std::uint64_t allowance = cache.resident();
                // Asks for 0 bytes under a lowered budget and ignores the answer, because the sum
                // is measured again below. With 200 MiB of storage and an estimate of 16 MiB, the
                // cache is held to at most 40 MiB.
                cache.room(0, std::min(sharedCeiling - storage - estimate, cache.budget()), allowance);
            }
            if (storageBytes() + cache.bytes() + estimate > sharedCeiling) {
                clear();
                continue;
            }
        }
        if (gpu.faults.failsPageStorage()) {
            lockState()->pool.cancel(lease);
            failIfHealthy(Fault::SurfaceFailure);
            return false;
        }
        auto texture =
            device.createTexture("Owned browser pixels", {lease.width, lease.height}, gpu::TextureFormat::Bgra8Unorm);
        if (!texture) {
            clear();
            return std::unexpected(gpu::GpuError {gpu::GpuFailure::pageStorageTexture});
        }
        // A pass that draws nothing still clears the texture to transparent, so its first contents
        // are defined.
        if (auto pass = device.beginRenderPass({texture.get(), gpu::Color {0, 0, 0, 0}}))
            pass->end();
        device.queue().submit([] {});
        auto waited = device.queue().waitIdle();
        StorageImage image;
        if (waited) {
            image.width = lease.width;
            image.height = lease.height;
            image.bytes = PreviewCache::allocation(*texture);
            // When no allocation size is reported, 4 bytes a pixel stand in for it: 800 by 600
            // counts as 1920000 bytes.
            if (image.bytes == 0)
                image.bytes = std::uint64_t {lease.width} * lease.height * 4;
            image.binding = PreviewCache::binding(device, *gpu.layout, gpu.sampler, texture);
            image.texture = std::move(texture);
        }
        auto state = lockState();
        // The reservation ends whether or not the wait succeeded; it covered the time in which the
        // texture was made without the state lock.
        state->pool.cancel(lease);
        if (!waited)
            return std::unexpected(waited.error());
        // Checked again with the actual size, since the earlier check used an estimate and the
        // lock was released in between. A texture that no longer fits is dropped and counted, and
        // the next index is tried.
        if (state->storage_allocation_bytes + cache.bytes() + image.bytes > sharedCeiling) {
            ++state->storage_refusals;
            continue;
        }
        state->storage_allocation_bytes += image.bytes;
        state->storage_peak = std::max(state->storage_peak, state->storage_allocation_bytes + cache.bytes());
        state->images[index] = std::move(image);
    }
    return true;
}

// Recomputes the budget when the capacity epoch moved, on the first call, or periodically while an
// output is limited; otherwise it returns early.
void Renderer::output_budget(Gpu& gpu)
{
    std::uint64_t epoch = 0;
    bool constrained = false;
    {
        auto state = lockState();
        epoch = state->capacity_epoch;
        constrained = state->output_constrained;
    }
    const bool unchanged = gpu.budget_seen && epoch == gpu.seen_capacity_epoch;
    gpu.seen_capacity_epoch = epoch;
    gpu.budget_seen = true;
    const bool limited = std::ranges::any_of(gpu.outputs, [](const Output& output) { return output.limited; });
    const double time = now();
    if (unchanged && (!limited || time < gpu.budget_due))
        return;
    gpu.budget_due = time + 1;
    std::uint64_t drawables = 0;
    for (const Output& output : gpu.outputs) {
        // Three drawables are counted for each fitted output: two outputs at 8 MiB a drawable take
        // 48 MiB and leave 144 of the 192 MiB.
        if (!output.fitted.empty())
            drawables += 3 * Extent::drawableBytes(output.fitted.width, output.fitted.height);
    }
    // GL reports no recommended working set, so the budget is what the drawables leave of the ceiling.
    const std::uint64_t budget = below(outputBudgetCeiling, drawables);
    const std::uint64_t stored = gpu.output_budget;
    // The larger value comes first in the subtraction because the numbers are unsigned. Within the
    // slack the budget may fall but not rise: with 100 MiB stored, 102 keeps 100 and 98 lowers it
    // to 98, and no output is reset.
    if (unchanged && (budget > stored ? budget - stored : stored - budget) < budgetSlack) {
        gpu.output_budget = std::min(budget, stored);
        return;
    }
    for (Output& output : gpu.outputs) {
        // Limited outputs, or all of them while the state is constrained, have their configured
        // value cleared; the change count then goes up by one for the whole group.
        if (output.limited || constrained)
            output.configured = 0;
    }
    ++lockState()->changes;
    gpu.output_budget = budget;
}

} // namespace plenix::renderer
