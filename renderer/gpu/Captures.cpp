// Captures of live pages, bitmap previews and saved thumbnails as the main thread asks for
// them, the answers about a frame's previews, and the caption set. The GPU half of each
// lives in the draw's upkeep.

#include "renderer/gpu/Renderer.h"

#include <algorithm>
#include <cstring>

namespace plenix::renderer {

namespace {

// Captures and bitmap previews share this limit through State::outstanding, while thumbnails are
// bounded separately by count and bytes.
constexpr std::uint64_t outstandingCeiling = 2;
// Two bitmaps of the largest size fill this exactly: 512 * 512 * 4 is 0x100000 bytes, and only a
// sum above the ceiling is refused.
constexpr std::uint64_t bitmapQueueCeiling = 0x200000;
// Counted together with the bytes being decoded. Eight full thumbnails take 8 * 256 * 256 * 4 = 2
// MiB of these 30 MiB, so the byte limit bites before the count only while much is being decoded.
constexpr std::uint64_t thumbnailQueueCeiling = 0x1e00000;
constexpr std::size_t pendingThumbnailCeiling = 8;
constexpr std::uint32_t captureResolution = 512;
constexpr std::uint32_t bitmapSide = 512;
constexpr std::uint32_t thumbnailSide = 256;

// One nonzero side is enough, so 0 by 300 passes; code that needs both sides positive must raise
// the zero itself, as fullSizeKey does.
bool hasCaptureSize(const scene::Frame& record)
{
    return record.capture_size.width != 0 || record.capture_size.height != 0;
}

// The key of the frame's previous picture at full size: its capture sides, each at least 1.
PreviewKey fullSizeKey(std::uint64_t plenix, const scene::Frame& record)
{
    const std::uint32_t width = std::max<std::uint32_t>(record.capture_size.width, 1);
    const std::uint32_t height = std::max<std::uint32_t>(record.capture_size.height, 1);
    return PreviewKey {plenix, record.artifact.value_or(0), shownToken(record), std::max(width, height), width, height};
}

std::optional<PreviewKey> firstAvailable(const State& state, std::uint64_t plenix, const scene::Frame& record)
{
    if (!record.artifact || !hasCaptureSize(record))
        return std::nullopt;
    // Keys never exceed the capture's own longer side, as the cache makes them.
    const std::uint32_t longer = std::max(record.capture_size.width, record.capture_size.height);
    for (const std::uint32_t size : previewLadder) {
        // The clamp lets a small capture match: with a longer side of 300, a ladder size of 512
        // asks for the 300 key. Several sizes may clamp to the same key, which only repeats a
        // lookup.
        const PreviewKey key = sizedKey(plenix, record, std::min(size, longer));
        if (state.availableKey(key))
            return key;
    }
    return std::nullopt;
}

// A draw that took the map keeps reading it unchanged: a shared map is copied before a write.
template <typename Map>
Map& unique(std::shared_ptr<Map>& map)
{
    // The caller must hold the state lock. Draws copy the pointer under that lock, so a count of
    // one means no draw can start sharing the map during the write.
    if (map.use_count() > 1)
        map = std::make_shared<Map>(*map);
    return *map;
}

std::vector<std::byte> copyBytes(std::span<const std::uint8_t> pixels)
{
    std::vector<std::byte> copy(pixels.size());
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!pixels.empty())
        std::memcpy(copy.data(), pixels.data(), pixels.size());
    return copy;
}

} // namespace

std::uint64_t State::outstanding() const
{
    // Finished captures count until take_capture removes them, so a main thread that stops
    // collecting them soon has new requests refused.
    return capture_queue.size() + bitmap_previews_queued + finished_captures.size() + captures_in_progress;
}

void State::sync_preview_availability(const PreviewCache& cache)
{
    if (available_generation == cache.generation())
        return;
    available.clear();
    // The entries are weak references: the map answers lookups under the state lock alone and does
    // not keep a picture alive.
    for (const PreviewKey& key : cache.recency())
        available.emplace(key, cache.find(key));
    available_generation = cache.generation();
    ++availability_refreshes;
}

std::optional<PreviewKey> Renderer::capture_page(std::uint64_t page, std::uint64_t plenix, scene::Frame record)
{
    auto state = lockState();
    // Of all the refusals here, only this one is counted as a rejection.
    if (state->outstanding() >= outstandingCeiling) {
        ++state->counters.capture_rejections;
        return std::nullopt;
    }
    const auto found = state->pages.find(page);
    if (found == state->pages.end())
        return std::nullopt;
    PageSurface& surface = found->second;
    // A page has at most one capture under way, and a finished one still blocks the next until it
    // is taken.
    const bool queued =
        std::ranges::any_of(state->capture_queue, [&](const CaptureRequest& r) { return r.page == page; })
        || std::ranges::any_of(state->finished_captures, [&](const FinishedCapture& f) { return f.page == page; });
    // A capture in flight is recognised by its key, matched against the last key this page was
    // given.
    if (queued
        || (state->capture_in_flight && surface.capture_key && state->capture_in_flight->key == *surface.capture_key))
        return std::nullopt;
    if (!surface.has_slot || !record.artifact)
        return std::nullopt;
    // The latest paint must belong to the page's current document, or the frame would receive a
    // picture of the content it has just left.
    const auto latest = state->pool.latest(State::slotKind(surface.slot), surface.slot);
    if (!latest || latest->document != surface.configuration.viewport_generation)
        return std::nullopt;
    const auto& image = state->images[latest->index];
    if (!image || !image->texture)
        return std::nullopt;

    // This lookup must come before the record gets its new token and capture size, since it builds
    // its keys from the old ones.
    const std::optional<PreviewKey> previous = firstAvailable(*state, plenix, record);
    // Taken after every other refusal: no early return follows, so the hold always travels with
    // the queued request.
    const auto hold = state->pool.hold(*latest);
    if (!hold)
        return std::nullopt;

    const std::uint64_t token = ++state->preview_sequence;
    record.preview = token;
    record.capture_size = {latest->width, latest->height};
    // Captures are kept at 512 pixels on their longer side at most: a page's full size would
    // cost up to 64 MiB of previews per frame for a picture only shown while the page is away.
    const std::uint32_t longer = std::max(latest->width, latest->height);
    // A paint of 2048 by 1024 gets size 512, one of 300 by 200 keeps 300. copy_frame_preview
    // repeats this clamp to find the same key.
    const PreviewKey key = sizedKey(plenix, record, std::min(longer, captureResolution));
    surface.capture_key = key;
    surface.capture_refused = false;

    CaptureRequest request;
    request.page = page;
    request.frame = record.id;
    request.hold = hold;
    request.previous = previous;
    request.plenix = plenix;
    request.key = key;
    request.token = token;
    // Device pixels become logical units: 1600 pixels at scale 2 give 800.
    request.logical_width = latest->width / image->scale;
    request.logical_height = latest->height / image->scale;
    state->capture_queue.push_back(std::move(request));
    ++state->changes;
    return key;
}

std::optional<FinishedCapture> Renderer::take_capture()
{
    auto state = lockState();
    if (state->finished_captures.empty())
        return std::nullopt;
    FinishedCapture record = state->finished_captures.front();
    state->finished_captures.pop_front();
    return record;
}

std::optional<PreviewKey> Renderer::enqueue_bitmap_preview(std::uint64_t plenix, const scene::Frame& record,
    std::uint32_t width, std::uint32_t height, std::optional<std::pair<double, double>> logical_size,
    std::span<const std::uint8_t> pixels)
{
    // The exact byte count matters because the pixels are taken as tightly packed rows of four
    // bytes each.
    if (width < 1 || width > bitmapSide || height < 1 || height > bitmapSide
        || pixels.size() != std::uint64_t {width} * height * 4 || !record.artifact || !hasCaptureSize(record))
        return std::nullopt;
    auto state = lockState();
    // Both limits are tested before any bytes are reserved or a token is drawn, so a refusal
    // leaves the state as it was.
    if (state->outstanding() >= outstandingCeiling || state->queued_bitmap_bytes + pixels.size() > bitmapQueueCeiling)
        return std::nullopt;
    state->queued_bitmap_bytes += pixels.size();
    state->counters.peak_auxiliary_reservations = std::max(state->counters.peak_auxiliary_reservations,
        state->queued_bitmap_bytes + state->previews.decoding_bytes + PreviewCache::auxiliaryReserve);
    const std::uint64_t token = ++state->preview_sequence;

    BitmapPreview preview;
    preview.logical_size = logical_size;
    preview.pixels = copyBytes(pixels);
    // Unlike in capture_page, this key is not checked against the available pictures; it may name
    // one that is absent.
    preview.previous = fullSizeKey(plenix, record);
    preview.frame = record.id;
    // Without a logical size the page stays 0, even when the record names one.
    preview.page = logical_size ? record.page.value_or(0) : 0;
    preview.key = PreviewKey {plenix, *record.artifact, token, std::max(width, height), width, height};
    const PreviewKey key = preview.key;
    state->bitmap_previews.push_back(std::move(preview));
    state->bitmap_previews_queued = state->bitmap_previews.size();
    ++state->bitmap_previews_enqueued;
    ++state->changes;
    return key;
}

bool Renderer::needs_thumbnail(std::uint64_t plenix, const scene::Frame& record)
{
    auto state = lockState();
    if (record.artifact && record.saved_thumbnail != 0) {
        const PreviewKey key = thumbnailKey(plenix, record);
        if (state->thumbnailPending(key) || state->availableKey(key))
            return false;
    }
    // Only the full-size key is asked for here, not the smaller sizes that firstAvailable tries.
    if (record.preview && state->availableKey(fullSizeKey(plenix, record)))
        return false;
    return true;
}

std::optional<PreviewKey> Renderer::enqueue_thumbnail(std::uint64_t plenix, const scene::Frame& record,
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels)
{
    if (width < 1 || width > thumbnailSide || height < 1 || height > thumbnailSide
        || pixels.size() != std::uint64_t {width} * height * 4 || !record.artifact)
        return std::nullopt;
    auto state = lockState();
    if (state->pending_thumbnails.size() >= pendingThumbnailCeiling
        || state->previews.decoding_bytes + state->queued_thumbnail_bytes + pixels.size() > thumbnailQueueCeiling)
        return std::nullopt;
    const std::uint64_t token = ++state->preview_sequence;
    state->queued_thumbnail_bytes += pixels.size();
    // Size 0 sets thumbnails apart from bitmap previews, whose keys carry a longer side of at
    // least 1.
    const PreviewKey key {plenix, *record.artifact, token, 0, width, height};
    state->pending_thumbnails.push_back(key);
    state->thumbnails.push_back(
        DecodedPreview {key, std::make_shared<const PreviewPixels>(copyBytes(pixels)), std::nullopt});
    state->thumbnails_queued = state->thumbnails.size();
    ++state->changes;
    return key;
}

bool Renderer::has_preview(std::uint64_t plenix, const scene::Frame& record)
{
    auto state = lockState();
    return firstAvailable(*state, plenix, record).has_value();
}

std::shared_ptr<gpu::Texture> Renderer::copy_frame_preview(std::uint64_t plenix, const scene::Frame& record)
{
    if (!record.artifact || !record.preview || *record.preview != record.requested_preview || !hasCaptureSize(record))
        return nullptr;
    const std::uint32_t longer = std::max(record.capture_size.width, record.capture_size.height);
    const PreviewKey key = sizedKey(plenix, record, std::min(longer, captureResolution));
    std::shared_ptr<CachedImage> image;
    {
        auto state = lockState();
        const auto found = state->available.find(key);
        if (found == state->available.end())
            return nullptr;
        // The weak reference may have expired since the last sync; the null it then gives reads as
        // no preview.
        image = found->second.lock();
    }
    // The host reads the handle as a plain 2D texture: a picture kept in a layer of an array
    // texture is not one, so it reads as no preview rather than failing in the host's context.
    return image && !image->layer ? image->texture : nullptr;
}

void Renderer::set_caption(const CaptionKey& key, std::optional<CaptionImage> image)
{
    auto state = lockState();
    const CaptionSet& current = *state->captions;
    const bool present = current.contains(key);
    if (!present && !image)
        return;
    if (!present && key.kind == CaptionKey::Kind::Frame) {
        // The skin's caption does not use up a frame's place: with it present, captionCeiling + 1
        // entries mean captionCeiling frames, and a new frame is refused while a replacement still
        // passes.
        const std::size_t frames = current.size() - (current.contains(CaptionKey::skin()) ? 1 : 0);
        if (frames >= captionCeiling)
            return;
    }
    // After this call current may still name the old map that a draw is reading, so writes go
    // through captions.
    CaptionSet& captions = unique(state->captions);
    if (image) {
        captions[key] = std::make_shared<const CaptionImage>(std::move(*image));
    } else {
        captions.erase(key);
        // A header state never outlives its caption. The check comes first so that a shared map
        // isn't copied for nothing.
        if (state->header_states->contains(key))
            unique(state->header_states).erase(key);
    }
    ++state->changes;
}

void Renderer::set_header_state(const CaptionKey& key, const HeaderState& header)
{
    auto state = lockState();
    // The caption must be set before its header state; a state for an unknown key is dropped, not
    // kept for later.
    if (!state->captions->contains(key))
        return;
    const auto found = state->header_states->find(key);
    // An equal state returns before the map is copied or the change counted, so repeated calls
    // cause no new frame.
    if (found != state->header_states->end() && sameHeaderState(found->second, header))
        return;
    unique(state->header_states)[key] = header;
    ++state->changes;
}

} // namespace plenix::renderer
