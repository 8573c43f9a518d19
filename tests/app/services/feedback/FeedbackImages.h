#pragma once

// Images made for the feedback tests: encoded by Qt, or written byte by byte where Qt has no
// writer (GIF) or writes no orientation tag (EXIF).

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

namespace plenix::services::testing {

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QImage solid(int width, int height, QColor colour = QColor(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Random pixels from a fixed seed: no encoder makes them small.
inline QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

inline QByteArray png(int width, int height)
{
    return encoded(solid(width, height), "png");
}

// A 1 × 1 GIF.
inline QByteArray gif()
{
    static const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,
        0, '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// `jpeg` with an EXIF segment whose orientation tag is `orientation` (6: turn 90° clockwise to show).
inline QByteArray withOrientation(const QByteArray& jpeg, quint8 orientation)
{
    static const unsigned char head[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0,
        1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    QByteArray segment(reinterpret_cast<const char*>(head), sizeof head);
    segment[29] = char(orientation);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace plenix::services::testing
