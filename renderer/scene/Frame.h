#pragma once

#include "renderer/scene/Rect.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace plenix::scene {

// What a frame shows. The host maps its content onto these values; never renumber.
enum class FrameKind : std::uint8_t {
    Blank = 0,
    Webpage = 1,
    Pdf = 2,
    Image = 3,
    Video = 4,
};

inline constexpr std::uint32_t kLastFrameKind = 4;

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

inline constexpr PixelSize kDefaultCaptureSize {2048, 1280};
inline constexpr std::uint32_t kMaxCaptureSide = 2048;

inline bool valid_capture_size(PixelSize size)
{
    return size.width >= 1 && size.width <= kMaxCaptureSide && size.height >= 1 && size.height <= kMaxCaptureSide;
}

inline bool valid_header_height(double header_height, double height)
{
    return std::isfinite(header_height) && header_height >= 0 && header_height < height;
}

struct Frame {
    std::optional<std::uint64_t> artifact; // key of the frame's cached previews
    std::optional<std::uint64_t> page;     // page bound to the frame
    std::uint64_t id = 0;
    Rect bounds; // the whole frame, header strip included
    double header_height = 0;
    std::uint64_t stacking = 0;
    std::optional<std::uint64_t> preview; // token of the preview shown
    std::uint64_t requested_preview = 0;  // token asked for and not yet received; 0 = none
    std::uint64_t saved_thumbnail = 0;    // 0 = none
    PixelSize saved_thumbnail_size;
    std::uint64_t embedded_viewport = 0; // the host's value for the live page view; 0 = none
    PixelSize capture_size = kDefaultCaptureSize;
    bool embedded = false; // the bound page's live view is attached over the frame
    FrameKind kind = FrameKind::Blank;

    bool has_detached_header() const
    {
        return (kind == FrameKind::Webpage || kind == FrameKind::Image) && header_height > 0;
    }

    double inset() const { return std::min({bounds.width * 0.25, 4.0, (bounds.height - header_height) * 0.25}); }

    double rim() const { return has_detached_header() ? inset() : 0; }

    // What hit testing, selection and connectors use: the page area plus the rim under a detached header.
    Rect body() const
    {
        if (!has_detached_header())
            return bounds;
        const double r = rim();
        return {bounds.x, bounds.y + header_height - r, bounds.width, bounds.height - header_height + r};
    }

    // The part a live page fills.
    Rect content_area() const
    {
        const double g = inset();
        return {bounds.x + g, bounds.y + header_height, bounds.width - 2 * g, bounds.height - header_height - g};
    }

    // The detached header as drawn at camera scale s: 36 points tall, 8 points in and 8 above the body.
    Rect header_box(double scale) const
    {
        return {bounds.x + 8 / scale, body().y - 44 / scale, std::max(bounds.width - 8 / scale, 0.0), 36 / scale};
    }

    // The middle 20 points of the header box.
    Rect grab_band(double scale) const
    {
        return {bounds.x + 8 / scale, body().y - 36 / scale, std::max(bounds.width - 8 / scale, 0.0), 20 / scale};
    }

    // Waiting for a preview the host asked for.
    bool waits_for_preview() const { return requested_preview != 0 && (!preview || *preview != requested_preview); }
};

} // namespace plenix::scene
