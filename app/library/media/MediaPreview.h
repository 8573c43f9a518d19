#pragma once

#include "app/library/records/Expected.h"
#include "app/library/records/LibraryFailure.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace plenix::library {

// A board preview as the renderer takes it: bytes R, G, B, A, premultiplied, rows of
// width × 4 bytes without gaps.
struct MediaPreview {
    static constexpr double longerSide = 512;
    static constexpr std::string_view unpreparedText = describe(LibraryRefusal::mediaPreviewUnprepared);

    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // A picture over a copy of the pixels; null when they do not fill width × height.
    [[nodiscard]] QImage image() const;

    // Draws `picture` for a frame of `width` × `height` with its longer side at 512 pixels.
    // Artwork is stretched over the whole preview and never enlarged; anything else is fitted
    // on grey, or, with a reading offset, fills the width with the page's top `offset` of its
    // drawn height scrolled above the top edge. Sizes that are not finite and positive, or
    // whose bytes cannot be held, fail as the unprepared preview.
    [[nodiscard]] static Expected<MediaPreview, LibraryFailure> render(const QImage& picture, double width,
        double height, std::optional<double> readingOffset, bool artwork);

    friend bool operator==(const MediaPreview&, const MediaPreview&) = default;
};

} // namespace plenix::library
