/*
 * Draws a picture into a small RGBA pixel record for a frame of given proportions, and turns such
 * a record back into a picture. Drawing settles the output size first, then paints straight into
 * the record's own pixel vector through a canvas that only borrows it. Sizes are checked before
 * memory is wrapped, because a QImage over borrowed pixels trusts the size it is told.
 */
#include "app/library/media/MediaPreview.h"

#include <QPainter>

#include <cmath>

namespace plenix::library {

namespace {

LibraryFailure unprepared()
{
    return LibraryFailure(LibraryRefusal::mediaPreviewUnprepared);
}

// Half away from zero, never below one pixel.
double side(double length)
{
    return std::max(1.0, std::round(length));
}

} // namespace

QImage MediaPreview::image() const
{
    // Computed in 64 bits so neither product wraps; the width limit keeps a row's bytes within an
    // int.
    const std::uint64_t row = std::uint64_t(width) * 4;
    if (width == 0 || height == 0 || width > 0x7fffffff / 4 || height > 0x7fffffff || pixels.size() != row * height)
        return {};
    const QImage over(pixels.data(), int(width), int(height), qsizetype(row), QImage::Format_RGBA8888_Premultiplied);
    // The picture outlives this record, so it owns its pixels.
    return over.copy();
}

Expected<MediaPreview, LibraryFailure> MediaPreview::render(const QImage& picture, double width, double height,
    std::optional<double> readingOffset, bool artwork)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) || picture.isNull())
        return failure(unprepared());
    // A 1600 × 900 frame scales by 0.32 to 512 × 288.
    double scale = longerSide / std::max(width, height);
    if (artwork)
        scale = std::min(scale, 1.0);
    const double W = side(width * scale);
    const double H = side(height * scale);
    // A tiny enough frame makes the scale infinite; refusing it here keeps the casts below
    // defined.
    if (W > longerSide || H > longerSide)
        return failure(unprepared());
    MediaPreview preview;
    preview.width = std::uint32_t(W);
    preview.height = std::uint32_t(H);
    preview.pixels.assign(std::size_t(preview.width) * preview.height * 4, 0);
    QImage canvas(preview.pixels.data(), int(preview.width), int(preview.height), qsizetype(preview.width) * 4,
        QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return failure(unprepared());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (artwork) {
        painter.drawImage(QRectF(0, 0, W, H), picture);
        painter.end();
        return preview;
    }
    painter.fillRect(QRectF(0, 0, W, H), QColor::fromRgbF(0.12f, 0.12f, 0.12f, 1.0f));
    const double pixelWidth = picture.width();
    const double pixelHeight = picture.height();
    // For a 1000 × 2000 picture in a square frame, k is 0.512 with a reading offset, drawing 512 ×
    // 1024; an offset of 0.25 then puts the top at -256. Without an offset k is 0.256, drawing 256
    // × 512 with 128 grey pixels on either side.
    double k = W / pixelWidth;
    if (!readingOffset)
        k = std::min(k, H / pixelHeight);
    const double drawnWidth = k * pixelWidth;
    const double drawnHeight = k * pixelHeight;
    // Our canvas counts y from the top: a centred picture, or the page scrolled up by the offset.
    const double top = readingOffset ? -drawnHeight * *readingOffset : (H - drawnHeight) / 2;
    painter.drawImage(QRectF((W - drawnWidth) / 2, top, drawnWidth, drawnHeight), picture);
    painter.end();
    return preview;
}

} // namespace plenix::library
