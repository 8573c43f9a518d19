/*
 * Turns raw image bytes into an upload-ready screenshot. read() loads a picked file and hands it
 * to prepare(), which goes from cheap tests to costly work: input size, format and completeness,
 * pixel count from the header, and then the decode. The decoded image is shrunk if needed,
 * flattened onto white and encoded, first as PNG and then as JPEG of falling quality until it
 * fits. Refusals are crop for what exceeds a limit and unreadable for what cannot be used as an
 * image.
 */
#include "app/services/feedback/FeedbackScreenshot.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace plenix::services {
namespace {

using ImportError = FeedbackScreenshot::ImportError;

// The caller must have four bytes from at. Going through quint8 keeps bytes from 0x80 up from
// sign-extending; 00 00 00 0D gives 13.
quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype index) { return quint32(quint8(bytes[at + index])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Every chunk is whole up to and including IEND.
bool completePNG(const QByteArray& bytes)
{
    qsizetype at = 8;
    // A chunk takes at least 12 bytes: length, type and checksum of four each. A first chunk of
    // length 13 at 8 puts the next at 8 + 12 + 13 = 33; a length past the end stops the loop and
    // fails.
    while (at + 12 <= bytes.size()) {
        const qint64 length = bigEndian32(bytes, at);
        if (bytes.sliced(at + 4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

// Segments are walked to the end-of-image marker; entropy-coded data is skipped over its stuffed
// and restart bytes. Qt hands back a truncated JPEG partly decoded, so this is the only test.
bool completeJPEG(const QByteArray& bytes)
{
    const auto at = [&](qsizetype index) { return quint8(bytes[index]); };
    qsizetype index = 2;
    while (index + 1 < bytes.size()) {
        if (at(index) != 0xFF)
            return false;
        while (index < bytes.size() && at(index) == 0xFF)
            ++index;
        if (index >= bytes.size())
            return false;
        const quint8 marker = at(index++);
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (index + 2 > bytes.size())
            return false;
        // The length counts its own two bytes, so adding it from here lands on the next marker: 00
        // 10 moves 16 bytes on.
        index += qsizetype(at(index)) << 8 | at(index + 1);
        if (marker != 0xDA)
            continue;
        // Scan data runs to the next marker other than a stuffed zero or a restart.
        while (index + 1 < bytes.size()) {
            if (at(index) == 0xFF && at(index + 1) != 0x00 && !(at(index + 1) >= 0xD0 && at(index + 1) <= 0xD7))
                break;
            ++index;
        }
    }
    return false;
}

QSize boundedSize(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= FeedbackScreenshot::maximumSide)
        return size;
    // 8000 × 4000 gives a scale of 0.384 and 3072 × 1536. The floor of 1 keeps a thin picture such
    // as 30000 × 1 from rounding to no height.
    const double scale = double(FeedbackScreenshot::maximumSide) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
        std::max(1, int(std::lround(size.height() * scale))));
}

// Opaque sRGB: translucent parts end up over white.
QImage flattened(QImage image)
{
    // An image without a colour space is taken as sRGB already, and one that fails to convert
    // keeps its pixels unchanged.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        const QImage converted = image.convertToFormat(QImage::Format_ARGB32).convertedToColorSpace(QColorSpace::SRgb);
        if (!converted.isNull())
            image = converted;
    }
    QImage bitmap(image.size(), QImage::Format_RGB32);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(bitmap.rect(), image);
    }
    bitmap.setColorSpace(QColorSpace::SRgb);
    return bitmap;
}

struct Encoding {
    const char* format;
    int quality; // none for PNG: Qt's PNG writer reads a quality as "no compression"
    const char* contentType;
};

std::optional<std::pair<QByteArray, QString>> encoded(const QImage& image)
{
    // Tried in order, lossless first; each attempt starts with an empty buffer, and a failed write
    // counts like an oversized result.
    static constexpr Encoding attempts[] = {{"png", -1, "image/png"}, {"jpeg", 85, "image/jpeg"},
        {"jpeg", 72, "image/jpeg"}};
    for (const Encoding& attempt : attempts) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, attempt.format);
        if (attempt.quality >= 0)
            writer.setQuality(attempt.quality);
        if (writer.write(image) && bytes.size() <= FeedbackScreenshot::maximumEncodedBytes)
            return std::pair {bytes, QString::fromLatin1(attempt.contentType)};
    }
    return std::nullopt;
}

bool replacedInName(char32_t c)
{
    // Format characters include the zero width joiner, so a joined emoji in a name is split by
    // "-".
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || c == '/' || c == '\\' || c == ':';
}

} // namespace

QString FeedbackScreenshot::cleanedName(const QString& name)
{
    QString replaced;
    // Walks code points, not UTF-16 units, so a surrogate pair is tested and copied whole.
    for (const char32_t c : name.toUcs4()) {
        if (replacedInName(c))
            replaced += QLatin1Char('-');
        else
            replaced += QString::fromUcs4(&c, 1);
    }
    // QString's white space is Zs, Zl, Zp, tab to carriage return and U+0085.
    const QString trimmed = replaced.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        // kept counts UTF-16 units while bytes counts UTF-8. After 239 bytes, a two-byte é would
        // make 241, so it is left out whole and the loop ends.
        bytes += trimmed.sliced(kept, next - kept).toUtf8().size();
        if (bytes > maximumNameBytes)
            break;
        kept = next;
    }
    return kept == 0 ? QStringLiteral("Screenshot") : trimmed.left(kept);
}

std::expected<FeedbackScreenshot, ImportError> FeedbackScreenshot::prepare(const QByteArray& bytes, const QString& name,
    bool allowTIFF)
{
    if (bytes.size() > maximumInputBytes)
        return std::unexpected(ImportError::crop);
    // 8,000 × 4,000 at four bytes a pixel passes Qt's default bound of 128 MiB only narrowly.
    static std::once_flag limit;
    std::call_once(limit, [] { QImageReader::setAllocationLimit(256); });

    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    bool complete = false;
    if (format == "png")
        complete = completePNG(bytes);
    else if (format == "jpeg")
        complete = completeJPEG(bytes);
    else if (format == "tiff" && allowTIFF)
        complete = true; // Qt's TIFF reader refuses missing strips itself
    if (!complete)
        return std::unexpected(ImportError::unreadable);

    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        return std::unexpected(ImportError::unreadable);
    // Dividing avoids an int product that could overflow. At height 4000 the bound is 8000, so
    // 8000 × 4000 passes and 8001 × 4000 does not.
    if (size.width() > maximumPixelArea / size.height())
        return std::unexpected(ImportError::crop);

    reader.setAutoTransform(true);
    // The scaled size refers to the stored orientation; boundedSize() goes by the longer side
    // alone, so a quarter turn afterwards keeps the limit.
    reader.setScaledSize(boundedSize(size));
    QImage image = reader.read();
    if (image.isNull())
        return std::unexpected(ImportError::unreadable);
    // Scaled decoding may round a side by a pixel; the bound holds after the orientation too.
    if (std::max(image.width(), image.height()) > maximumSide)
        image = image.scaled(boundedSize(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage opaque = flattened(std::move(image));
    if (opaque.isNull())
        return std::unexpected(ImportError::unreadable);

    const auto encoding = encoded(opaque);
    if (!encoding)
        return std::unexpected(ImportError::crop);
    // Each import gets a new id, so the same picture added twice counts as two and can be removed
    // singly.
    return FeedbackScreenshot {QUuid::createUuid(), cleanedName(name), encoding->second, encoding->first};
}

std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError>
FeedbackScreenshot::read(const std::filesystem::path& file, const QString& name, bool allowTIFF)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error)
        return std::unexpected(error);
    // Tested before opening, since opening a named pipe would block until a writer comes.
    if (!std::filesystem::is_regular_file(status))
        return std::unexpected(ImportError::unreadable);
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::unexpected(ImportError::unreadable);
    if (size > std::uintmax_t(maximumInputBytes))
        return std::unexpected(ImportError::crop);

    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    // The file may have grown since its size was read: one byte over the limit is enough to tell.
    QByteArray bytes(qsizetype(std::min<std::uintmax_t>(size, maximumInputBytes) + 1), Qt::Uninitialized);
    qsizetype filled = 0;
    // A read may return fewer bytes than asked, so it repeats until the buffer is full or the file
    // ends.
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // errno is saved before the descriptor is closed, which may overwrite it.
            const std::error_code reading(errno, std::generic_category());
            ::close(descriptor);
            return std::unexpected(reading);
        }
        if (count == 0)
            break;
        filled += count;
    }
    ::close(descriptor);
    // Cuts off the uninitialised tail, which is longer than the one spare byte if the file shrank.
    bytes.truncate(filled);
    auto prepared = prepare(bytes, name, allowTIFF);
    if (!prepared)
        return std::unexpected(prepared.error());
    return *std::move(prepared);
}

QString describe(FeedbackScreenshot::ImportError error)
{
    switch (error) {
    case FeedbackScreenshot::ImportError::unreadable:
        return QStringLiteral("Couldn’t read this screenshot. Choose a PNG or JPEG, or paste an image.");
    case FeedbackScreenshot::ImportError::crop:
        return QStringLiteral("This screenshot is too large. Crop it and try again.");
    }
    // Reached only for a value outside the enum; the missing default lets the compiler point out a
    // new case.
    return {};
}

} // namespace plenix::services
