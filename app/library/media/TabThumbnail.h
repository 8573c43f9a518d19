#pragma once

// The one codec of stored tab thumbnails and bookmark covers: a single JPEG of at most
// 512 × 512 pixels and 262,144 bytes. Stored bytes go through `source` before anything
// decodes them. Stateless; runs on any thread, and its callers keep it off the main one.

#include "app/library/store/LibraryStore.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plenix::library {

// Keys name the frame, its document generation and the address shown, compared in that
// order; they are compared, never hashed.
inline bool operator==(const TabThumbnailKey& left, const TabThumbnailKey& right)
{
    return left.frame == right.frame && left.artifact == right.artifact && left.address == right.address;
}

namespace TabThumbnail {

inline constexpr int maximumSide = 512;
inline constexpr std::size_t maximumBytes = 262'144;
inline constexpr int quality = 82;
inline constexpr int maximumOverviewSide = 256;

// The renderer's pixel block: bytes B, G, R, A, premultiplied, sRGB, rows without gaps.
struct Overview {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Stored bytes that passed the checks, with the picture's size from its header.
struct Source {
    QByteArray bytes;
    QSize size;
};

// JPEG bytes of a picture within 512 × 512; none when larger or when the encoding
// exceeds 262,144 bytes. The picture is never scaled here.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode(const QImage& picture);
// Encoded bytes as they are stored: none when there are none or too many.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> keep(QByteArray encoded);
[[nodiscard]] std::optional<Source> source(std::span<const std::uint8_t> stored);
// The stored picture, decoded now; a null image when the bytes fail the checks.
[[nodiscard]] QImage decode(std::span<const std::uint8_t> stored);
[[nodiscard]] std::optional<Overview> overview(std::span<const std::uint8_t> stored, int maximumPixelSize);

} // namespace TabThumbnail

} // namespace plenix::library
