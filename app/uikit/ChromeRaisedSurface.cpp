#include "app/uikit/ChromeRaisedSurface.h"

#include "app/uikit/ChromeSurfaceLayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plenix::uikit {

namespace {

constexpr double nearBlack = 10.0 / 255;

} // namespace

std::array<themes::surface::DropShadow, 3> ChromeRaisedSurface::shadows() const
{
    const bool dark = theme.input.mode == themes::ThemeMode::dark;
    const themes::ThemeContentSurface& content = theme.contentSurface;
    const auto light = [](double alpha) { return themes::SRGB {nearBlack, nearBlack, nearBlack, alpha}; };
    return {{
        {dark ? content.shadowSoft.display : light(10.0 / 255), 3, 0, 4},
        {dark ? content.shadowSoft.display : light(10.0 / 255), 20, 0, 24},
        {dark ? content.shadowMid.display : light(5.0 / 255), 32, 0, 32},
    }};
}

QMarginsF ChromeRaisedSurface::shadowExtent()
{
    // The same blurs and offsets in both modes.
    const std::array<themes::surface::DropShadow, 3> geometry {{{{}, 3, 0, 4}, {{}, 20, 0, 24}, {{}, 32, 0, 32}}};
    return themes::surface::shadowExtent(geometry);
}

void ChromeRaisedSurface::paint(QPainter& painter, const QRectF& bounds) const
{
    const std::array<themes::surface::DropShadow, 3> cast = shadows();
    paintThroughLayer(painter, bounds, shadowExtent(), [&](QImage& layer, const QRectF& card) {
        const double corner = std::clamp(radius, 0.0, std::min(card.width(), card.height()) / 2);
        ShadowLayers::chrome().cast(layer, {card, corner}, cast);
        QPainter body(&layer);
        body.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(card.topLeft(), card.bottomLeft());
        fill.setColorAt(0, toQColor(theme.raisedLoud.top));
        fill.setColorAt(1, toQColor(theme.raisedLoud.bottom));
        body.fillPath(themes::surface::continuousRoundedRect(card, corner), fill);
        // Stroked along the inside of the edge, so nothing reaches past the frame.
        constexpr double half = borderWidth / 2;
        themes::surface::strokeExactly(body,
            themes::surface::continuousRoundedRect(card.adjusted(half, half, -half, -half),
                std::max(0.0, corner - half)),
            borderWidth, toQColor(theme.dialog.border));
    });
}

} // namespace plenix::uikit
