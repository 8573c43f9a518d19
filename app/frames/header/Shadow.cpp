#include "app/frames/header/Shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plenix::frames {
namespace {

    // One box blur pass of half-width `r` along rows (or columns), clamped at the edges.
    void boxPass(std::vector<float>& a, int width, int height, int r, bool rows)
    {
        if (r <= 0)
            return;
        const int n = rows ? width : height;
        const int lines = rows ? height : width;
        std::vector<float> line(static_cast<std::size_t>(n));
        std::vector<float> out(static_cast<std::size_t>(n));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < n; ++i)
                line[std::size_t(i)] = rows ? a[std::size_t(l * width + i)] : a[std::size_t(i * width + l)];
            double sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += line[std::size_t(std::clamp(i, 0, n - 1))];
            for (int i = 0; i < n; ++i) {
                out[std::size_t(i)] = float(sum / (2 * r + 1));
                sum += line[std::size_t(std::min(i + r + 1, n - 1))] - line[std::size_t(std::max(i - r, 0))];
            }
            for (int i = 0; i < n; ++i)
                (rows ? a[std::size_t(l * width + i)] : a[std::size_t(i * width + l)]) = out[std::size_t(i)];
        }
    }

} // namespace

QImage shadowOf(const QImage& source, const QColor& colour, double radius)
{
    const QImage alpha = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = alpha.width();
    const int height = alpha.height();
    std::vector<float> a(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        for (int x = 0; x < width; ++x)
            a[std::size_t(y * width + x)] = float(qAlpha(row[x]));
    }
    // Three box passes approximate a Gaussian whose sigma is half the radius.
    const double sigma = radius * alpha.devicePixelRatio() / 2;
    const int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, width, height, r, true);
        boxPass(a, width, height, r, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(alpha.devicePixelRatio());
    const QRgb tint = colour.rgba();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Tinted as SourceIn would: the colour kept where the blurred alpha is.
            const double coverage = a[std::size_t(y * width + x)] / 255.0 * qAlpha(tint) / 255.0;
            const int out = int(std::lround(coverage * 255));
            row[x] = qRgba(int(std::lround(qRed(tint) * coverage)), int(std::lround(qGreen(tint) * coverage)),
                int(std::lround(qBlue(tint) * coverage)), out);
        }
    }
    return shadow;
}

void drawShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, double radius, QPointF offset)
{
    const QRectF bounds = path.boundingRect().adjusted(-2 * radius, -2 * radius, 2 * radius, 2 * radius);
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage shape((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(scale);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::black);
    }
    painter.drawImage(bounds.topLeft() + offset, shadowOf(shape, colour, radius));
}

} // namespace plenix::frames
