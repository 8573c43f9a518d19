#include "app/frames/header/Shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plenix::frames {
namespace {

// One box blur pass of half-width `r` down the columns, clamped at the edges. All columns
// advance together, so memory is read in rows and the columns' sums do not wait on each
// other; each column's sums are the same additions in the same order as one column alone.
void columnPass(std::vector<float>& a, std::vector<float>& out, std::vector<double>& sums, int width, int height, int r)
{
    const auto w = std::size_t(width);
    const auto row = [&](int y) { return a.data() + std::size_t(std::clamp(y, 0, height - 1)) * w; };
    sums.assign(w, 0.0);
    for (int i = -r; i <= r; ++i) {
        const float* in = row(i);
        for (std::size_t x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    const double count = 2 * r + 1;
    for (int y = 0; y < height; ++y) {
        const float* entering = row(std::min(y + r + 1, height - 1));
        const float* leaving = row(std::max(y - r, 0));
        float* written = out.data() + std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            written[x] = float(sums[x] / count);
            sums[x] += entering[x] - leaving[x];
        }
    }
    a.swap(out);
}

// `a` (width × height) into `out` turned about its diagonal (height × width).
void transpose(const std::vector<float>& a, std::vector<float>& out, int width, int height)
{
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile) {
        for (int x0 = 0; x0 < width; x0 += tile) {
            for (int y = y0; y < std::min(y0 + tile, height); ++y) {
                for (int x = x0; x < std::min(x0 + tile, width); ++x)
                    out[std::size_t(x) * std::size_t(height) + std::size_t(y)] =
                        a[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            }
        }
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
    if (r > 0) {
        // The passes along rows run as column passes over the turned image.
        std::vector<float> spare(a.size());
        std::vector<double> sums;
        for (int pass = 0; pass < 3; ++pass) {
            transpose(a, spare, width, height);
            a.swap(spare);
            columnPass(a, spare, sums, height, width, r);
            transpose(a, spare, height, width);
            a.swap(spare);
            columnPass(a, spare, sums, width, height, r);
        }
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

namespace {

// The shadow of `path` and where its top left sits, before the offset.
QImage shadowPicture(const QPainterPath& path, const QColor& colour, double radius, double scale, QPointF& at)
{
    const QRectF bounds = path.boundingRect().adjusted(-2 * radius, -2 * radius, 2 * radius, 2 * radius);
    QImage shape((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(scale);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::black);
    }
    at = bounds.topLeft();
    return shadowOf(shape, colour, radius);
}

double scaleOf(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

void drawShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, double radius, QPointF offset)
{
    QPointF at;
    const QImage shadow = shadowPicture(path, colour, radius, scaleOf(painter), at);
    painter.drawImage(at + offset, shadow);
}

void ShadowCache::draw(QPainter& painter, const QPainterPath& path, const QColor& colour, double radius, QPointF offset)
{
    const double scale = scaleOf(painter);
    if (m_shadow.isNull() || radius != m_radius || scale != m_scale || colour != m_colour || path != m_path) {
        m_shadow = shadowPicture(path, colour, radius, scale, m_at);
        m_path = path;
        m_colour = colour;
        m_radius = radius;
        m_scale = scale;
    }
    painter.drawImage(m_at + offset, m_shadow);
}

} // namespace plenix::frames
