/*
 * Stores small pictures as JPEG bytes and reads them back, either as a whole image or as a packed
 * pixel overview at a chosen size. Both ways of reading pass through the same check of byte count,
 * format and dimensions before a pixel is decoded, then decode from the copy that check made.
 * Failure is an empty optional or a null image, with no reason given.
 */
#include "app/library/media/TabThumbnail.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plenix::library {

namespace {

bool withinSide(int side, int maximum)
{
    return side >= 1 && side <= maximum;
}

// A reader over checked bytes; the buffer must outlive it.
struct Reading {
    // Members are destroyed in reverse order, so the reader goes before the buffer it points to.
    QBuffer buffer;
    QImageReader reader;

    explicit Reading(const TabThumbnail::Source& source)
    {
        buffer.setData(source.bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat("jpeg");
    }
};

} // namespace

std::optional<std::vector<std::uint8_t>> TabThumbnail::keep(QByteArray encoded)
{
    // Exactly `maximumBytes` is still accepted, matching the check in `source`, so what is kept
    // here is not refused for its length when read back.
    if (encoded.isEmpty() || std::size_t(encoded.size()) > maximumBytes)
        return std::nullopt;
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

std::optional<std::vector<std::uint8_t>> TabThumbnail::encode(const QImage& picture)
{
    // An oversized picture is refused, not scaled down; the caller has to bring it within
    // `maximumSide` first.
    if (picture.isNull() || picture.width() > maximumSide || picture.height() > maximumSide)
        return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture))
        return std::nullopt;
    // The buffer writes into `encoded`, so it is closed before those bytes are moved away.
    buffer.close();
    // One attempt only: a picture that does not fit at this quality is not stored.
    return keep(std::move(encoded));
}

std::optional<TabThumbnail::Source> TabThumbnail::source(std::span<const std::uint8_t> stored)
{
    if (stored.empty() || stored.size() > maximumBytes)
        return std::nullopt;
    // This QByteArray constructor copies the span, so the result stays usable after the caller's
    // memory is gone.
    Source checked {QByteArray(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size())), {}};
    QBuffer buffer;
    buffer.setData(checked.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The format comes from the content, so bytes of another image type are refused even if Qt
    // could decode them.
    if (reader.format() != "jpeg")
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || !withinSide(size.width(), maximumSide) || !withinSide(size.height(), maximumSide))
        return std::nullopt;
    checked.size = size;
    return checked;
}

// Gives a null image both when the check refuses the bytes and when decoding fails, so callers
// must test for null.
QImage TabThumbnail::decode(std::span<const std::uint8_t> stored)
{
    const auto checked = source(stored);
    if (!checked)
        return {};
    Reading reading(*checked);
    return reading.reader.read();
}

std::optional<TabThumbnail::Overview> TabThumbnail::overview(std::span<const std::uint8_t> stored, int maximumPixelSize)
{
    if (!withinSide(maximumPixelSize, maximumOverviewSide))
        return std::nullopt;
    const auto checked = source(stored);
    if (!checked)
        return std::nullopt;
    Reading reading(*checked);
    // The longer side becomes at most the size asked for; the picture is never enlarged.
    const QSize size = checked->size;
    const int longer = std::max(size.width(), size.height());
    if (longer > maximumPixelSize) {
        // For a size of 100, a 400 × 250 picture scales by 0.25 to 100 × 63, the height rounded
        // from 62.5. The scaled size must be set before `read()` to have an effect.
        const double scale = double(maximumPixelSize) / longer;
        reading.reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
            std::max(1, int(std::lround(size.height() * scale)))));
    }
    QImage thumbnail = reading.reader.read();
    // Tests the size the reader really produced, not the one computed above.
    if (thumbnail.isNull() || !withinSide(thumbnail.width(), maximumOverviewSide)
        || !withinSide(thumbnail.height(), maximumOverviewSide))
        return std::nullopt;
    // A picture without a valid colour space keeps its values unchanged.
    if (thumbnail.colorSpace().isValid() && thumbnail.colorSpace() != QColorSpace(QColorSpace::SRgb))
        thumbnail.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // Premultiplied ARGB held as 32-bit words is B, G, R, A in memory on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "overview pixels are laid out for little-endian words");
    const QImage pixels = thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return std::nullopt;
    Overview result;
    result.width = std::uint32_t(pixels.width());
    result.height = std::uint32_t(pixels.height());
    // The result has no gaps between rows, while a QImage's line stride is its own affair, so rows
    // are copied one by one. At 100 × 63 a row is 400 bytes and the whole is 25,200.
    const std::size_t row = std::size_t(pixels.width()) * 4;
    result.pixels.resize(row * std::size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(result.pixels.data() + std::size_t(y) * row, pixels.constScanLine(y), row);
    return result;
}

} // namespace plenix::library
