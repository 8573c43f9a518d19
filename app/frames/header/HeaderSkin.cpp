/*
 * Paints one atlas image holding every piece a frame header is drawn from, coloured by the theme.
 * A skin is first filled from a resolved theme, then rendered at its stored scale and handed to a
 * sink along with the fixed metrics. All drawing is in points, on a canvas of 271 by 240: the
 * toolbar strip takes the top 144, two icon rows of 32 follow, and a last row of 32 holds the
 * state backgrounds. A change to this layout must be matched in the metrics, which are written out
 * separately.
 */
#include "app/frames/header/HeaderSkin.h"

#include "app/frames/header/CaptionRaster.h"
#include "app/frames/header/Shadow.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ThemeQt.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace plenix::frames {
namespace {

constexpr double tile = 32;
// The side margins leave room for the blurred shadows and fill the atlas width exactly: 48 + 175 +
// 48 = 271.
constexpr QRectF body(48, 32, 175, 36);
constexpr double cellHeight = 144;

QColor colour(const themes::SRGB& c)
{
    return uikit::toQColor(c);
}

QImage blankLayer(QSize pixels, double scale)
{
    // A new QImage has undefined pixels, so the transparent fill is required; the pixel ratio lets
    // painters on it work in points.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// `over` laid on `under`'s shadow, moved by `offset` points.
QImage withShadow(const QImage& over, const QColor& shadow, double radius, QPointF offset)
{
    QImage result = blankLayer(over.size(), over.devicePixelRatio());
    QPainter p(&result);
    p.drawImage(offset, shadowOf(over, shadow, radius));
    p.drawImage(QPointF(0, 0), over);
    return result;
}

// An icon drawn as a template: its shape only, in one colour, at its own size, centred in a tile.
void drawIcon(QPainter& painter, const char* name, QPointF tileOrigin, const QColor& ink, double scale)
{
    QSvgRenderer svg(QStringLiteral(":/frames/header/%1.svg").arg(QLatin1String(name)));
    if (!svg.isValid())
        return;
    const QSizeF size = svg.defaultSize();
    // The tile is sized in device pixels: at scale 1.5 it is 48 by 48.
    QImage shape = blankLayer(QSize(int(std::lround(tile * scale)), int(std::lround(tile * scale))), scale);
    {
        // The inner scope ends this painter before `shape` is drawn onto the atlas.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF((tile - size.width()) / 2, (tile - size.height()) / 2), size));
        // SourceIn keeps the alpha the icon left behind and replaces its colour with `ink`, so the
        // SVG's own colours do not matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, tile, tile), ink);
    }
    painter.drawImage(tileOrigin, shape);
}

} // namespace

PlenixSkinMetrics headerSkinMetrics()
{
    // The values are matched to fields by position, so their order must follow the declaration of
    // PlenixSkinMetrics.
    return {32, 175, 48, 32, 144, 2, 36, 70, 104, 141, 25, 57, 5, 8, 26};
}

WebFrameHeaderSkin WebFrameHeaderSkin::make(const themes::ResolvedTheme& theme, double scale)
{
    WebFrameHeaderSkin skin;
    skin.surface = theme.webFrameSurface();
    if (theme.input.mode == themes::ThemeMode::dark) {
        skin.shadow = theme.contentSurface.shadowSoft.display;
        skin.ambient = theme.contentSurface.shadowMid.display;
    } else {
        // Outside dark mode the shadows do not come from the theme: both are a near-black, at
        // alpha 10 and 5 of 255.
        skin.shadow = {10 / 255.0, 10 / 255.0, 10 / 255.0, 10 / 255.0};
        skin.ambient = {10 / 255.0, 10 / 255.0, 10 / 255.0, 5 / 255.0};
    }
    skin.buttons = theme.iconButton;
    // What rasterScale returns is kept, not the argument, so the rendered pixels and the scale
    // given to the sink agree.
    skin.scale = rasterScale(scale);
    return skin;
}

std::optional<QImage> WebFrameHeaderSkin::render() const
{
    const QSize pixels(int(std::lround(skinWidth * scale)), int(std::lround(skinHeight * scale)));
    QImage atlas = blankLayer(pixels, scale);
    if (atlas.isNull())
        return std::nullopt;

    // The strip with its divider, then its two shadows, in the skin cell.
    QImage strip = blankLayer(QSize(pixels.width(), int(std::lround(cellHeight * scale))), scale);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(body, 12, 12);
        p.fillPath(rounded, colour(surface));
        // The divider is 1 by 15 points, centred in the strip's height: x = 48 + 138 = 186 and y =
        // 32 + (36 - 15) / 2 = 42.5.
        p.fillRect(QRectF(body.left() + 138, body.top() + (body.height() - 15) / 2, 1, 15), colour(buttons.divider));
    }
    strip = withShadow(strip, colour(shadow), 16, QPointF(0, 6));
    // By now `strip` includes its first shadow, so the second is cast by both together.
    strip = withShadow(strip, colour(ambient), 28, QPointF(0, 40));

    QPainter painter(&atlas);
    if (!painter.isActive())
        return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), strip);
    for (int row = 0; row < 2; ++row) {
        const QColor ink = colour(row == 0 ? buttons.icon : buttons.disabledIcon);
        for (int column = 0; column < 7; ++column)
            drawIcon(painter, skinIcons[column], QPointF(column * tile, cellHeight + row * tile), ink, scale);
    }
    const themes::SRGB states[] = {buttons.disabled, buttons.hover, buttons.active};
    for (int set = 0; set < 2; ++set) {
        const double radius = set == 0 ? 10 : 12;
        for (int i = 0; i < 3; ++i) {
            QPainterPath rounded;
            // Three states at radius 10 fill columns 0 to 2, then the same three at radius 12 fill
            // columns 3 to 5. The last begins at x = 5 * 32 = 160, and the row at y = 144 + 64 =
            // 208.
            rounded.addRoundedRect(QRectF((set * 3 + i) * tile, cellHeight + 2 * tile, tile, tile), radius, radius);
            painter.fillPath(rounded, colour(states[i]));
        }
    }
    // Painting must end before the image is handed out, as a QImage may not go away under an
    // active painter.
    painter.end();
    return atlas;
}

void WebFrameHeaderSkin::install(const HeaderSkinSink& sink) const
{
    const std::optional<QImage> atlas = render();
    if (atlas && sink)
        sink(*atlas, scale, headerSkinMetrics());
}

} // namespace plenix::frames
