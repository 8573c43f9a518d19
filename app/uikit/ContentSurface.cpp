/*
 * Paints a themed surface into a cached layer and moves its paint vector over time when the
 * surface is replaced. setSurface and each animation step change m_surface, then invalidate the
 * layer and request an update, and paintEvent has the layer drawn through render.
 */
#include "app/uikit/ContentSurface.h"

#include "app/uikit/ChromeSurfaceView.h"

#include <QPaintEvent>
#include <QVariantAnimation>

#include <cmath>

namespace plenix::uikit {

ContentSurfaceView::ContentSurfaceView(ContentSurface surface, QWidget* parent)
    : QWidget(parent)
    , m_surface(std::move(surface))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

ContentSurfaceView::~ContentSurfaceView() = default;

QMarginsF ContentSurfaceView::shadowExtent()
{
    // Measured on a default surface, so the margins do not depend on the one shown. Each side is
    // rounded up to keep fractional shadows inside: 12.3 becomes 13.
    const QMarginsF extent = themes::surface::shadowExtent(ContentSurface {}.shadows());
    return QMarginsF(std::ceil(extent.left()), std::ceil(extent.top()), std::ceil(extent.right()),
        std::ceil(extent.bottom()));
}

void ContentSurfaceView::setSurface(ContentSurface surface, std::optional<TimingCurveAnimation> animation)
{
    // Stops a running move first, so its steps cannot overwrite the new surface. m_surface keeps
    // the vector reached so far.
    m_animation.reset();
    m_layer.invalidate();
    update();
    if (!animation || animation->duration <= 0 || surface.animatableData == m_surface.animatableData) {
        m_surface = std::move(surface);
        return;
    }
    // Only the paint vector moves: it starts from what is shown now.
    m_from = m_surface.animatableData;
    m_to = surface.animatableData;
    m_surface = std::move(surface);
    // Everything else is already the new surface's; only the vector is put back to its start.
    m_surface.animatableData = m_from;
    m_animation = std::make_unique<QVariantAnimation>();
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    animation->apply(*m_animation);
    connect(m_animation.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Computed from the fixed ends, so no error builds up: from 0.2 to 0.6, a value of 0.25
        // gives 0.3.
        themes::ThemePaintVector step = m_to - m_from;
        step.scale(value.toDouble());
        m_surface.animatableData = m_from + step;
        m_layer.invalidate();
        update();
    });
    m_animation->start();
}

QImage ContentSurfaceView::render(const ContentSurface& surface, const QSizeF& size, qreal ratio)
{
    QImage image = themes::surface::clearLayer(size, ratio);
    surface.paint(image, QRectF(QPointF(), size).marginsRemoved(shadowExtent()));
    return image;
}

void ContentSurfaceView::paintEvent(QPaintEvent* event)
{
    m_layer.paint(*this, event->region(),
        [this](const QSizeF& size, qreal ratio) { return render(m_surface, size, ratio); });
}

} // namespace plenix::uikit
