/*
 * Checks a picture against the skin or caption size limits and, separately, redraws one at a
 * requested size into a byte buffer. The conversion does not apply those limits, so a caller that
 * needs them must check first.
 */
#include "native/view/HeaderPictures.h"

#include <QPainter>

#include <bit>
#include <cstring>

namespace plenix::view {
namespace {

bool within(const QImage& picture, int width, int height)
{
    return !picture.isNull() && picture.width() >= 1 && picture.width() <= width && picture.height() >= 1
        && picture.height() <= height;
}

} // namespace

bool acceptsSkin(const QImage& picture)
{
    return within(picture, maximumSkinWidth, maximumSkinHeight);
}
bool acceptsCaption(const QImage& picture)
{
    return within(picture, maximumCaptionWidth, maximumCaptionHeight);
}

std::vector<std::uint8_t> headerPixels(const QImage& picture, int width, int height)
{
    static_assert(std::endian::native == std::endian::little, "premultiplied ARGB words are BGRA bytes");
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    // Zeroed, so every pixel starts transparent; 640 × 512 takes 1,310,720 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * 4 * std::size_t(height), 0);
    // A QImage over the buffer itself, so its rows are exactly width × 4 bytes.
    QImage target(pixels.data(), width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    if (!painter.isActive())
        return {};
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Stretches the picture to fill the target, without keeping its proportions.
    painter.drawImage(QRect(0, 0, width, height), picture);
    // Painting must finish before the buffer beneath it is handed out.
    painter.end();
    return pixels;
}

} // namespace plenix::view
