/*
 * Turns a picture file or a byte array into one bitmap plus the picture's own size before scaling.
 * Both entry points check for cancellation once, raise Qt's allocation limit and let the content
 * choose the route: what Qt recognises as a raster goes through the image reader, and anything
 * else is tried as SVG under a byte limit. On either route the dimensions are checked before a
 * bitmap is allocated, and a failure comes back as a media error.
 */
#include "app/library/media/StillImageDecoder.h"

#include "app/library/imports/AssetFiles.h"
#include "app/library/media/StaticSVGValidator.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <system_error>

namespace plenix::library {

namespace {

// Qt refuses decoded images over 256 MiB by default; the largest raster admitted here
// is 100,000,000 pixels of 4 bytes.
constexpr int allocationLimitMiB = int((StillImageDecoder::maximumArea * 4 + (1 << 20) - 1) >> 20);

// The limit is one setting for the whole process, so it is set once, even with several threads
// decoding, and a larger limit already in place is kept. 400,000,000 bytes round up to 382 MiB.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once,
        [] { QImageReader::setAllocationLimit(std::max(QImageReader::allocationLimit(), allocationLimitMiB)); });
}

// Both sides are bounded before the multiplication, so the product is at most 10,000,000,000 and
// cannot overflow 64 bits.
bool withinLimits(std::int64_t width, std::int64_t height)
{
    return width > 0 && width <= StillImageDecoder::maximumAxis && height > 0
        && height <= StillImageDecoder::maximumAxis && width * height <= StillImageDecoder::maximumArea;
}

// The size that fits within `maximum` on the longer side, never larger than `size`.
QSize fitted(QSize size, int maximum)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maximum)
        return size;
    // 4000 × 3000 at a maximum of 2048 scales by 0.512 to 2048 × 1536. A 10,000 × 1 strip would
    // round to a height of 0, so each side is held at one pixel or more.
    const double scale = double(maximum) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
        std::max(1, int(std::lround(size.height() * scale))));
}

MediaError cancelled()
{
    return MediaError(MediaCancelled {});
}

} // namespace

// Unrecognised bytes give false as well, so they take the SVG route and are refused there.
bool StillImageDecoder::holdsRaster(QImageReader& reader)
{
    if (!reader.canRead())
        return false;
    const QByteArray format = reader.format();
    return format != "svg" && format != "svgz";
}

MediaResult<DecodedImage> StillImageDecoder::raster(QImageReader& reader) const
{
    // Asked for before `read()`, so an oversized picture is refused before its pixels are decoded.
    // A reader that cannot tell the size is refused too.
    const QSize stored = reader.size();
    if (!stored.isValid() || !withinLimits(stored.width(), stored.height()))
        return failure(mediaFailure(LibraryRefusal::imageDimensions));
    if (reader.imageCount() > 1)
        return failure(mediaFailure(LibraryRefusal::animatedImage));
    // Qt's 270° value includes the 90° flag, so this is true for both quarter turns, mirrored or
    // not.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    reader.setAutoTransform(true);
    // The scaled size is in stored orientation, since the turn is applied after scaling. A
    // quarter-turned 4000 × 3000 picture is read at 2048 × 1536, comes out as 1536 × 2048 and
    // reports 3000 × 4000 as its own size.
    reader.setScaledSize(fitted(stored, maximumDimension));
    QImage image = reader.read();
    if (image.isNull())
        return failure(mediaFailure(LibraryRefusal::corruptImage));
    const QSizeF intrinsic = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
    return DecodedImage {std::move(image), intrinsic};
}

// The validator must pass the bytes before the renderer is built, because the renderer parses them
// in its constructor.
MediaResult<DecodedImage> StillImageDecoder::svg(const QByteArray& bytes) const
{
    if (!StaticSVGValidator::accepts(bytes))
        return failure(mediaFailure(LibraryRefusal::unsafeSVG));
    QSvgRenderer renderer(bytes);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || !withinLimits(size.width(), size.height()))
        return failure(mediaFailure(LibraryRefusal::unsafeSVG));
    // SVG is drawn at most at its own size.
    const double scale = std::min(double(maximumDimension) / std::max(size.width(), size.height()), 1.0);
    // Truncated rather than rounded, so the longer side cannot pass the maximum: 4096 × 1001
    // scales by 0.5 to 2048 × 500.
    const QSize pixels(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return failure(mediaFailure(LibraryRefusal::imageSurface));
    // A new QImage holds undefined pixels, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive())
        return failure(mediaFailure(LibraryRefusal::svgRendering));
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return DecodedImage {std::move(image), QSizeF(size)};
}

MediaResult<DecodedImage> StillImageDecoder::image(const std::filesystem::path& file,
    const platform::CancellationToken& cancel) const
{
    // Checked only here; a decode that has begun runs to its end.
    if (cancel.isCancelled())
        return failure(cancelled());
    raiseAllocationLimit();
    QImageReader reader(QString::fromStdString(file.string()));
    // Asset files are named by their identity, so the bytes decide, never a suffix.
    reader.setDecideFormatFromContent(true);
    if (holdsRaster(reader))
        return raster(reader);
    // A missing file also ends here, as the reader could not read it, and fails with the SVG size
    // refusal.
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error || bytes == 0 || bytes > std::uintmax_t(maximumSVGBytes))
        return failure(mediaFailure(LibraryRefusal::svgSize));
    QFile source(QString::fromStdString(file.string()));
    if (!source.open(QIODevice::ReadOnly))
        return failure(mediaFailure(LibraryRefusal::svgSize));
    // The file may have grown since its size was read; never more than the limit is read.
    const QByteArray document = source.read(maximumSVGBytes + 1);
    // The extra byte asked for above is what reveals a document over the limit; one of exactly
    // 16,777,216 bytes passes.
    if (document.isEmpty() || document.size() > maximumSVGBytes)
        return failure(mediaFailure(LibraryRefusal::svgSize));
    return svg(document);
}

MediaResult<DecodedImage> StillImageDecoder::image(const QByteArray& bytes,
    const platform::CancellationToken& cancel) const
{
    if (cancel.isCancelled())
        return failure(cancelled());
    // Unlike the file overload, bytes are classified first, from at most their first 4096. A
    // classification error is passed on as it is.
    const auto kind =
        AssetFiles::classify(std::string_view(bytes.constData(), std::min<std::size_t>(bytes.size(), classifiedBytes)));
    if (!kind)
        return failure(MediaError(kind.error()));
    if (*kind != MediaKind::image)
        return failure(mediaFailure(LibraryRefusal::wrongFormat));
    raiseAllocationLimit();
    // Declared before the reader so that it is destroyed after it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (holdsRaster(reader))
        return raster(reader);
    // Tested after the raster route, so this limit binds SVG alone.
    if (bytes.size() > maximumSVGBytes)
        return failure(mediaFailure(LibraryRefusal::svgSize));
    return svg(bytes);
}

} // namespace plenix::library
