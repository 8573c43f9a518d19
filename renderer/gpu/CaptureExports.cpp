// The C exports of captures, bitmap previews, saved thumbnails and captions. Each checks its
// arguments and the frame in the host's scene, then hands the renderer a copy of the record.

#include "renderer/capi/SceneHandle.h"
#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <algorithm>
#include <cmath>

using plenix::renderer::CaptionKey;
using plenix::renderer::guarded;
using plenix::renderer::Renderer;
using plenix::scene::Frame;
using plenix::scene::FrameKind;

namespace {

constexpr std::uint32_t maximumScenePairs = 34;
// Bounds the work of one plenix_publish_captures call; dropped records count towards it too.
constexpr std::uint32_t publishedPerCall = 2;

std::span<const std::uint8_t> pixelSpan(const std::uint8_t* pixels, std::uint64_t length)
{
    // Callers have already matched the length to width × height × 4, at most 1 MiB, so the
    // narrowing loses nothing.
    return {pixels, static_cast<std::size_t>(length)};
}

bool positive(double value)
{
    // Refuses infinity and NaN as well as zero and negative values.
    return std::isfinite(value) && value > 0;
}

// Applies one finished record to its scene; false when the record is dropped.
bool publish(const plenix::renderer::FinishedCapture& record, std::span<const PlenixScenePair> scenes)
{
    const auto pair = std::ranges::find_if(scenes, [&](const PlenixScenePair& p) { return p.plenix == record.plenix; });
    if (pair == scenes.end() || pair->scene == nullptr)
        return false;
    plenix::scene::Scene& scene = pair->scene->scene;
    const Frame* frame = scene.find(record.frame);
    // A record counts only while the frame still has the same artifact and still waits for this
    // very token. If token 8 was requested and then token 9, a late record for 8 is dropped. A
    // frame without an artifact never matches.
    if (frame == nullptr || frame->artifact != std::optional<std::uint64_t>(record.artifact)
        || frame->requested_preview != record.token)
        return false;
    // Page 0 marks a picture made without a page, which a frame that has a page accepts unless it
    // is a webpage. A frame without a page skips this check.
    if (frame->page && record.page != *frame->page && !(record.page == 0 && frame->kind != FrameKind::Webpage))
        return false;
    // A failed capture takes the request back to the preview the frame already has, or to 0, so
    // the frame does not go on waiting for the failed token. This also answers true, so failures
    // are part of the published count.
    if (record.success == 1)
        scene.captured(record.frame, record.token, record.width, record.height);
    else
        scene.request_preview(record.frame, frame->preview.value_or(0));
    return true;
}

} // namespace

extern "C" {

// Asks for a picture of a live page; the result reaches the scene later, through
// plenix_publish_captures. Page 0 is refused, as is a page other than the one the frame holds.
PLENIX_EXPORT bool plenix_capture_page(PlenixRenderer* renderer, PlenixScene* scene, uint64_t page, uint64_t frame)
{
    if (scene == nullptr)
        return false;
    return guarded(renderer, false, [&](Renderer& r) {
        const Frame* record = scene->scene.find(frame);
        if (record == nullptr || record->page != std::optional<std::uint64_t>(page) || page == 0)
            return false;
        const auto key = r.capture_page(page, scene->scene.plenix(), *record);
        if (!key)
            return false;
        // The token must be stored in the scene, because publish drops a record whose token the
        // frame does not expect. It is stored only once the renderer has accepted, so a refusal
        // leaves the earlier request standing.
        scene->scene.request_preview(frame, key->token);
        return true;
    });
}

PLENIX_EXPORT uint64_t plenix_publish_captures(PlenixRenderer* renderer, const PlenixScenePair* scenes, uint32_t count)
{
    // Checked before anything is taken from the renderer, so a refused call consumes no record.
    if (scenes == nullptr || count > maximumScenePairs)
        return 0;
    return guarded(renderer, std::uint64_t {0}, [&](Renderer& r) {
        std::uint64_t applied = 0;
        for (std::uint32_t i = 0; i < publishedPerCall; ++i) {
            const auto record = r.take_capture();
            if (!record)
                break;
            // A record whose scene is not among the pairs is dropped, so the host should pass the
            // scenes that still await pictures.
            applied += publish(*record, {scenes, count}) ? 1 : 0;
        }
        return applied;
    });
}

PLENIX_EXPORT bool plenix_bitmap_preview(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint64_t page,
    uint32_t width, uint32_t height, const uint8_t* pixels, uint64_t length, double logical_width,
    double logical_height)
{
    // The product is formed in 64 bits and the length must match exactly: a 512 × 512 picture
    // needs 1,048,576 bytes.
    if (scene == nullptr || pixels == nullptr || width < 1 || width > 512 || height < 1 || height > 512
        || length != std::uint64_t {width} * height * 4)
        return false;
    return guarded(renderer, false, [&](Renderer& r) {
        const Frame* record = scene->scene.find(frame);
        if (record == nullptr)
            return false;
        std::optional<std::pair<double, double>> logical;
        if (page == 0) {
            // This comparison rests on the order of FrameKind: kinds declared before Pdf cannot
            // take a picture without a page.
            if (static_cast<std::uint32_t>(record->kind) < static_cast<std::uint32_t>(FrameKind::Pdf))
                return false;
        } else {
            // With a page given, the frame must be an embedded webpage holding that page, and the
            // picture must come with its logical size. Without a page the logical size is ignored.
            if (!record->embedded || record->page != std::optional<std::uint64_t>(page)
                || record->kind != FrameKind::Webpage || !positive(logical_width) || !positive(logical_height))
                return false;
            logical = {logical_width, logical_height};
        }
        const auto key =
            r.enqueue_bitmap_preview(scene->scene.plenix(), *record, width, height, logical, pixelSpan(pixels, length));
        if (!key)
            return false;
        // As with page captures, the finished record is matched against this token.
        scene->scene.request_preview(frame, key->token);
        return true;
    });
}

PLENIX_EXPORT bool plenix_media_preview(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint32_t width,
    uint32_t height, const uint8_t* pixels, uint64_t length)
{
    // Page 0 selects the branch for frames from Pdf onwards, where the two zero sizes are not
    // looked at.
    return plenix_bitmap_preview(renderer, scene, frame, 0, width, height, pixels, length, 0, 0);
}

// Answers the pixel size at which the host should draw a saved thumbnail, or 0 when none is
// wanted. The host can then hand the picture to plenix_saved_thumbnail.
PLENIX_EXPORT uint32_t plenix_thumbnail_size(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame,
    double viewport_width, double viewport_height, double scale, double)
{
    if (scene == nullptr)
        return 0;
    return guarded(renderer, std::uint32_t {0}, [&](Renderer& r) -> std::uint32_t {
        const auto candidate = scene->scene.thumbnail_candidate(frame, viewport_width, viewport_height);
        if (!candidate || !r.needs_thumbnail(scene->scene.plenix(), *candidate))
            return 0;
        const double zoom = scene->scene.camera().scale;
        // Measures the longer side of the body without its header. Bounds of 600 × 440 with a
        // 40-point header, zoom 0.2 and scale 2 give 600 × 0.2 × 2 = 240 before ladderSize.
        const double longer = std::max(candidate->bounds.width, candidate->bounds.height - candidate->header_height);
        const double d = std::max(1.0, scale * longer * zoom);
        // Infinity falls back to 1, and the std::max above already turns NaN into 1. The clamp
        // keeps the answer within the 256 pixels plenix_saved_thumbnail accepts, and away from 0,
        // which means no thumbnail.
        return std::clamp<std::uint32_t>(plenix::renderer::ladderSize(std::isfinite(d) ? d : 1.0), 128, 256);
    });
}

PLENIX_EXPORT bool plenix_saved_thumbnail(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint32_t width,
    uint32_t height, const uint8_t* pixels, uint64_t length, double viewport_width, double viewport_height, double,
    double)
{
    if (scene == nullptr || pixels == nullptr || width < 1 || width > 256 || height < 1 || height > 256
        || length != std::uint64_t {width} * height * 4)
        return false;
    return guarded(renderer, false, [&](Renderer& r) {
        const auto candidate = scene->scene.thumbnail_candidate(frame, viewport_width, viewport_height);
        const std::uint64_t plenix = scene->scene.plenix();
        // Asked again because the scene or the renderer's previews may have changed while the host
        // drew the picture.
        if (!candidate || !r.needs_thumbnail(plenix, *candidate))
            return false;
        const auto key = r.enqueue_thumbnail(plenix, *candidate, width, height, pixelSpan(pixels, length));
        if (!key)
            return false;
        // The scene is given the whole key as its saved thumbnail; no preview request is made, so
        // a pending capture keeps its token.
        scene->scene.set_saved_thumbnail(frame, *key);
        return true;
    });
}

PLENIX_EXPORT bool plenix_has_preview(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame)
{
    if (scene == nullptr)
        return false;
    return guarded(renderer, false, [&](Renderer& r) {
        const Frame* record = scene->scene.find(frame);
        if (record == nullptr)
            return false;
        // A newer picture is on its way: the resident one no longer counts.
        if (record->requested_preview != 0
            && record->preview != std::optional<std::uint64_t>(record->requested_preview))
            return false;
        // Reached when nothing is requested or the requested preview is the one the frame has:
        // requested 9 with preview 8 answers false above, while 9 with 9 gets here.
        return r.has_preview(scene->scene.plenix(), *record);
    });
}

PLENIX_EXPORT void* plenix_copy_frame_preview(PlenixRenderer* renderer, const PlenixScene* scene, uint64_t frame)
{
    if (scene == nullptr)
        return nullptr;
    return guarded(renderer, static_cast<void*>(nullptr), [&](Renderer& r) -> void* {
        const Frame* record = scene->scene.find(frame);
        if (record == nullptr)
            return nullptr;
        // Unlike plenix_has_preview, this function does not itself test for a newer request.
        const auto texture = r.copy_frame_preview(scene->scene.plenix(), *record);
        return texture ? texture->nativeHandle() : nullptr;
    });
}

PLENIX_EXPORT void plenix_set_caption(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame, uint32_t width,
    uint32_t height, const PlenixCaptionMetrics* metrics, const uint8_t* pixels, const float* cuts, double scale,
    size_t cut_count)
{
    guarded(renderer, 0, [&](Renderer& r) {
        const CaptionKey key = CaptionKey::of(plenix, frame);
        // Null pixels remove the caption. This comes before the metrics check, so a removal needs
        // no metrics.
        if (pixels == nullptr) {
            r.set_caption(key, std::nullopt);
            return 0;
        }
        if (metrics == nullptr)
            return 0;
        // An invalid picture is ignored and the caption set earlier stays in place.
        if (auto image = plenix::renderer::makeCaption(width, height, *metrics, pixels, cuts, scale, cut_count))
            r.set_caption(key, std::move(*image));
        return 0;
    });
}

PLENIX_EXPORT void plenix_set_header_skin(PlenixRenderer* renderer, uint32_t width, uint32_t height,
    const PlenixSkinMetrics* metrics, const uint8_t* pixels, double scale)
{
    if (metrics == nullptr)
        return;
    guarded(renderer, 0, [&](Renderer& r) {
        // Null pixels fail makeSkin, so unlike a caption the skin cannot be removed here, only
        // replaced.
        if (auto image = plenix::renderer::makeSkin(width, height, *metrics, pixels, scale))
            r.set_caption(CaptionKey::skin(), std::move(*image));
        return 0;
    });
}

PLENIX_EXPORT void plenix_set_header_state(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame,
    const PlenixHeaderState* state)
{
    if (state == nullptr)
        return;
    guarded(renderer, 0, [&](Renderer& r) {
        // Uses the same key as the frame's caption, which ties the two together. No scene is
        // consulted, so the frame is not checked.
        r.set_header_state(CaptionKey::of(plenix, frame), *state);
        return 0;
    });
}

} // extern "C"
