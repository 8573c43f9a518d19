#include "app/uikit/ChromeFloatingSurface.h"

#include "app/uikit/ThemeQt.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plenix::uikit {

namespace {

// The reach of a blur of the given radius: the Gaussian is taken with sigma = radius / 2 and cut
// at three sigma.
double blurReach(double radius)
{
    return std::ceil(radius * 1.5);
}

// One pass of a box blur over the alpha channel, along rows or columns.
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int box, bool horizontal)
{
    if (box <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? alpha[std::size_t(l * width + i)] : alpha[std::size_t(i * width + l)];
        };
        double sum = 0;
        for (int i = -box; i <= box; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0;
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = float(sum / (2 * box + 1));
            const int leaving = i - box;
            const int entering = i + box + 1;
            if (leaving >= 0)
                sum -= at(leaving);
            if (entering < length)
                sum += at(entering);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[std::size_t(i)];
    }
}

// A rounded rectangle's shadow: its shape in `color`, blurred, as an image with its origin at
// `origin` in the painter's coordinates.
QImage shadowImage(const QSizeF& size, double cornerRadius, const ChromeFloatingSurface::Shadow& shadow,
                   double devicePixelRatio, QPointF& origin)
{
    const double reach = blurReach(shadow.radius);
    const int width = int(std::ceil((size.width() + 2 * reach) * devicePixelRatio));
    const int height = int(std::ceil((size.height() + 2 * reach) * devicePixelRatio));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter shape(&mask);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.scale(devicePixelRatio, devicePixelRatio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(reach, reach), size), cornerRadius, cornerRadius);
        shape.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y * width + x)] = row[x] / 255.0f;
    }
    // Three box passes each way come close to a Gaussian of the same spread.
    const double sigma = shadow.radius / 2 * devicePixelRatio;
    const int box = int(std::round(std::sqrt(12 * sigma * sigma / 3 + 1) / 2 - 0.5));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, width, height, box, true);
        boxBlurAlpha(alpha, width, height, box, false);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor color = toQColor(shadow.color);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double a = std::clamp(double(alpha[std::size_t(y * width + x)]), 0.0, 1.0) * color.alphaF();
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(a * 255))));
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    origin = QPointF(shadow.dx - reach, shadow.dy - reach);
    return image;
}

} // namespace

std::array<ChromeFloatingSurface::Shadow, 4> ChromeFloatingSurface::shadows(const themes::ThemeTooltip& palette)
{
    return {{
        {palette.shadow, 1, 0, 0},
        {palette.tightShadow, 0.25, 0, 0.5},
        {palette.shadow, 3, 0, 4},
        {palette.shadow, 12, 0, 10},
    }};
}

QMarginsF ChromeFloatingSurface::shadowExtent()
{
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const Shadow& shadow : shadows(themes::ThemeTooltip{})) {
        const double reach = blurReach(shadow.radius);
        left = std::max(left, reach - shadow.dx);
        right = std::max(right, reach + shadow.dx);
        top = std::max(top, reach - shadow.dy);
        bottom = std::max(bottom, reach + shadow.dy);
    }
    return QMarginsF(left, top, right, bottom);
}

void ChromeFloatingSurface::paint(QPainter& painter, const QRectF& bounds) const
{
    if (bounds.isEmpty())
        return;
    const themes::ThemeTooltip& palette = theme.tooltip;
    const double cornerRadius = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The shadows belong to the stack as a whole, so they go down first, behind it.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    for (const Shadow& shadow : shadows(palette)) {
        if (shadow.color.alpha <= 0)
            continue;
        QPointF origin;
        const QImage image = shadowImage(bounds.size(), cornerRadius, shadow, ratio, origin);
        painter.drawImage(bounds.topLeft() + origin, image);
    }

    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    if (!reduceTransparency) {
        // Linux has no behind-window blur to borrow, so the material is the window colour's
        // thin veil that the platform's ultra-thin material settles to over a plain backdrop.
        QColor material = QApplication::palette().color(QPalette::Active, QPalette::Window);
        material.setAlphaF(0.35f);
        painter.fillPath(shape, material);
    }
    painter.fillPath(shape, toQColor(palette.background));
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, toQColor(palette.gradientTop));
    gradient.setColorAt(1, toQColor(palette.gradientBottom));
    painter.fillPath(shape, gradient);

    // The border lies inside the edge: its centre line is inset by half its width.
    constexpr double borderWidth = 0.75;
    const QRectF borderRect = bounds.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const double borderRadius = std::max(0.0, cornerRadius - borderWidth / 2);
    QPen pen(toQColor(palette.border), borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(borderRect, borderRadius, borderRadius);
    painter.restore();
}

} // namespace plenix::uikit
