#include "app/library/media/MediaPreview.h"

namespace plenix::library {

QImage MediaPreview::image() const
{
    const std::uint64_t row = std::uint64_t(width) * 4;
    if (width == 0 || height == 0 || width > 0x7fffffff / 4 || height > 0x7fffffff || pixels.size() != row * height)
        return {};
    const QImage over(pixels.data(), int(width), int(height), qsizetype(row), QImage::Format_RGBA8888_Premultiplied);
    // The picture outlives this record, so it owns its pixels.
    return over.copy();
}

} // namespace plenix::library
