/*
 * Paints the window's backdrop as a stack of layers flattened into one image. The static functions
 * do the work from their arguments alone: the layer list gives kinds, opacities and blend modes
 * from back to front, and the renderer draws them in that order. The widget holds a theme and a
 * cached layer, and its paint event hands the cache a callback that renders the current theme. A
 * new theme therefore has to drop the cached layer before the next paint.
 */
#include "app/plenixes/themes/views/ShellSurface.h"

#include "app/plenixes/themes/views/ThemeBackgroundView.h"
#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QPaintEvent>
#include <QPainterPath>

namespace plenix::themes {

ShellSurface::ShellSurface(ResolvedTheme theme, QWidget* parent)
    : QWidget(parent)
    , m_theme(std::move(theme))
{
    surface::hideFromAccessibility(this);
    setObjectName(QStringLiteral("ShellSurface"));
    // Qt does not clear the widget before a paint event with this attribute, so painting has to
    // cover the whole exposed region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ShellSurface::setTheme(ResolvedTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = std::move(theme);
    // The cache asks for a size and a ratio but is never told the theme, so without this call a
    // new theme at the same size could show the old picture.
    m_layer.invalidate();
    update();
}

std::vector<ShellSurface::Layer> ShellSurface::layers(const ResolvedTheme& theme)
{
    using Kind = Layer::Kind;
    std::vector<Layer> stack {
        {Kind::backing},
        {Kind::background, theme.shellSurface.opacity},
        {Kind::rim},
    };
    // Added before the content surface, so the sheet is painted over this rim and not tinted by
    // it.
    if (theme.shellSurface.addsSoftLightRim)
        stack.push_back({Kind::softLightRim, 1, QPainter::CompositionMode_SoftLight});
    stack.push_back({Kind::contentSurface});
    return stack;
}

QImage ShellSurface::render(const ResolvedTheme& theme, const QSizeF& size, qreal ratio)
{
    using Kind = Layer::Kind;
    const ThemeShellSurface& shell = theme.shellSurface;
    const QRectF bounds(QPointF(), size);
    const surface::SurfaceShape shellShape {bounds, cornerRadius};

    QImage image = surface::opaqueLayer(size, ratio);
    for (const Layer& layer : layers(theme)) {
        switch (layer.kind) {
        case Kind::backing: {
            // Each painter lives in its own block and ends with it, because an image takes only
            // one active painter at a time and the next layer opens its own.
            QPainter painter(&image);
            painter.fillRect(bounds, surface::qColor(shell.backing.display));
            break;
        }
        case Kind::background: {
            const ThemePaintVector paint = ThemeBackgroundView::paint(theme);
            QPainter painter(&image);
            painter.setOpacity(layer.opacity);
            // An opaque paint looks the same flattened or not, and skipping the extra layer
            // saves two passes over the window.
            if (ThemeBackgroundView::isOpaque(paint))
                ThemeBackgroundView::fill(painter, ThemeBackgroundView::angle(theme), paint, size);
            else
                painter.drawImage(QPointF(),
                    ThemeBackgroundView::render(ThemeBackgroundView::angle(theme), paint, size, ratio));
            break;
        }
        case Kind::rim:
            surface::SurfaceRim {shellShape, shell.rimStrong, shell.rimSoft}.paint(image);
            break;
        case Kind::softLightRim: {
            // The rim of the plain rectangle is drawn on its own, then blended into the stack,
            // so soft light acts on the finished rim rather than on each of its parts.
            QImage rim = surface::clearLayer(size, ratio);
            surface::SurfaceRim {{bounds, 0}, shell.rimStrong, shell.rimSoft}.paint(rim);
            QPainterPath clip = shellShape.path();
            clip.setFillRule(Qt::WindingFill);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipPath(clip);
            painter.setOpacity(layer.opacity);
            painter.setCompositionMode(layer.composition);
            // The rim is clear away from the edges, where soft light changes nothing.
            for (const QRectF& strip : surface::edgeStrips(bounds, surface::rimReach))
                painter.drawImage(strip, rim, QRectF(strip.topLeft() * ratio, strip.size() * ratio));
            break;
        }
        case Kind::contentSurface: {
            const ThemeContentSurface& content = theme.contentSurface;
            const surface::ContentSurface sheet {content, ThemePaintVector(content.base.display, content.washStops)};
            // Insets all four sides: an 800 by 600 window gives a sheet at (8, 8) measuring 784 by
            // 584.
            sheet.paint(image, bounds.adjusted(contentInset, contentInset, -contentInset, -contentInset));
            break;
        }
        }
    }
    return image;
}

void ShellSurface::paintEvent(QPaintEvent* event)
{
    m_layer.paint(*this, event->region(),
        [this](const QSizeF& size, qreal ratio) { return render(m_theme, size, ratio); });
}

} // namespace plenix::themes
