#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace plenix::library {

// A board preview as the renderer takes it: bytes R, G, B, A, premultiplied, rows of
// width × 4 bytes without gaps.
struct MediaPreview {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // A picture over a copy of the pixels; null when they do not fill width × height.
    [[nodiscard]] QImage image() const;

    friend bool operator==(const MediaPreview&, const MediaPreview&) = default;
};

} // namespace plenix::library
