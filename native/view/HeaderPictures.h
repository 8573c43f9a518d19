#pragma once

// Pictures the renderer draws headers from, checked against their size limits and turned
// into the renderer's layout: BGRA, 8 bits a component, alpha premultiplied, rows of exactly
// width × 4 bytes, top row first.

#include <QImage>

#include <cstdint>
#include <vector>

namespace plenix::view {

inline constexpr int maximumSkinWidth = 640;
inline constexpr int maximumSkinHeight = 512;
inline constexpr int maximumCaptionWidth = 2048;
inline constexpr int maximumCaptionHeight = 120;

bool acceptsSkin(const QImage& picture);
bool acceptsCaption(const QImage& picture);

// The picture drawn into a width × height buffer in the renderer's layout; empty when it
// cannot be drawn.
std::vector<std::uint8_t> headerPixels(const QImage& picture, int width, int height);

} // namespace plenix::view
