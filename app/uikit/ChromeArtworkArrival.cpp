/*
 * Plays a glow over an artwork for one request at a time. The request's id ties the steps
 * together: setRequest makes it active and queues the run, or fades it out when withdrawn, and
 * whichever animation finishes first hides the overlay, provided its id is still active. The
 * animations only set progress and visibility and ask for a repaint; paintEvent then has
 * ArtworkArrivalFrame::at compute the whole frame from the current values, so no particle state
 * carries over between frames.
 */
#include "app/uikit/ChromeArtworkArrival.h"

#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeSurfaceView.h"
#include "app/uikit/ThemeQt.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plenix::uikit {

ArtworkArrivalGeometry ArtworkArrivalGeometry::of(ChromeContentArtworkSize size)
{
    const ChromeContentArtworkMetrics metrics = ChromeContentArtworkMetrics::of(size);
    const double reach = size == ChromeContentArtworkSize::caption ? 3
        : size == ChromeContentArtworkSize::prominent              ? 10
                                                                   : 4;
    return {metrics.side + 16, metrics.side, metrics.radius, metrics.side / 2, reach, 0.85 * metrics.side};
}

// Eases 0 to 1 with flat ends: 0.25 gives 0.156 and 0.5 gives 0.5. It does not clamp, so callers
// must pass a value in that range.
double ArtworkArrivalFrame::smoothstep(double x)
{
    return x * x * (3 - 2 * x);
}

// Follows a ray from the centre to the plain square, then corrects it if it ends in a corner,
// where the outline is an arc round a point k out on both axes. With half 20, radius 8 and 45
// degrees, t is 28.28 and k is 12; both coordinates are 20, so the arc applies: m is 16.97, the
// root is 8 and t becomes 24.97. At 0 degrees t stays 20.
QPointF ArtworkArrivalFrame::outlinePoint(const ArtworkArrivalGeometry& geometry, double angle, double drift)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double half = geometry.half;
    double t = half / std::max(std::abs(c), std::abs(s));
    const double k = half - geometry.radius;
    if (std::min(std::abs(c * t), std::abs(s * t)) > k) {
        const double m = (std::abs(c) + std::abs(s)) * k;
        t = m + std::sqrt(std::max(m * m - 2 * k * k + geometry.radius * geometry.radius, 0.0));
    }
    const QPointF centre(8 + half, 8 + half);
    return centre + QPointF(c, s) * (drift + t);
}

ArtworkArrivalFrame ArtworkArrivalFrame::at(ChromeContentArtworkSize size, double progress, QPointF pointer,
    double tracking, bool reduced)
{
    const ArtworkArrivalGeometry geometry = ArtworkArrivalGeometry::of(size);
    ArtworkArrivalFrame frame;
    const double e = duration * progress;
    const double a = std::min(e / 0.12, 1.0);
    const double b = std::clamp((duration - e) / 0.4, 0.0, 1.0);
    // At progress 0.9, 1.35 s have passed, so b is 0.375 and the opacity about 0.32.
    frame.opacity = smoothstep(a) * smoothstep(b);
    const QPointF offset = pointer - QPointF(geometry.half, geometry.half);
    const double phi = std::atan2(offset.y(), offset.x());
    const double distance = std::hypot(offset.x(), offset.y()) / geometry.reach;
    // One full turn from -144 degrees, the upper left as y grows downwards, back to the same
    // point.
    const double theta = 2 * std::numbers::pi * smoothstep(progress) - 0.8 * std::numbers::pi;
    // Near the centre the pointer's direction means little, so its pull falls to 0 there.
    frame.weight = tracking * smoothstep(std::min(distance, 1.0));
    if (reduced) {
        frame.highlight = QPointF(8 + geometry.half, 8 + geometry.half);
        return frame;
    }
    const QPointF from = outlinePoint(geometry, theta, 0);
    frame.highlight = from + frame.weight * (outlinePoint(geometry, phi, 0) - from);
    for (int i = 0; i < particleCount; ++i) {
        // A fixed scatter instead of random numbers: a particle must get the same value on every
        // repaint or it would jump. Particles 0, 1 and 2 get 3/17, 10/17 and 0.
        const double u = ((7 * i + 3) % 17) / 17.0;
        const double q = (e - birth(i)) / (0.34 + 0.24 * u);
        if (q <= 0 || q >= 1)
            continue;
        const double delta = 1.8 * (u - 0.5) - 0.22 * q;
        // Drift stays below 7, which with the particle's radius and pen fits the margin of 8 round
        // the artwork; a much larger one would be cut off at the overlay's edge.
        const double drift = 1 + (3 + 3 * u) * q;
        const QPointF start = outlinePoint(geometry, theta + delta, drift);
        Particle particle;
        particle.centre = start + frame.weight * (outlinePoint(geometry, phi + delta, drift) - start);
        particle.radius = (0.7 + 0.45 * u) * (1 - 0.35 * q);
        particle.opacity = frame.opacity * (1 - smoothstep(q)) * smoothstep(std::min(5 * q, 1.0));
        frame.particles.push_back(particle);
    }
    return frame;
}

// Parented beside the artwork, not inside it, since a child would be clipped to the artwork and
// the glow reaches beyond it. The artwork is held by plain pointer and has to outlive later calls
// to place.
ChromeArtworkArrival::ChromeArtworkArrival(QWidget* artwork, ChromeContentArtworkSize size)
    : QWidget(artwork ? artwork->parentWidget() : nullptr)
    , m_artwork(artwork)
    , m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    m_run = new QVariantAnimation(this);
    m_run->setDuration(static_cast<int>(ArtworkArrivalFrame::duration * 1000));
    m_run->setEasingCurve(QEasingCurve::Linear);
    // Linear, because ArtworkArrivalFrame::at does its own easing.
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    connect(m_run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(ChromeMotion::emphasis().durationMilliseconds());
    m_fade->setEasingCurve(ChromeMotion::emphasis().curve);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_visibility = value.toDouble();
        update();
    });
    // A completion ends only the arrival it was started for.
    connect(m_run, &QVariantAnimation::finished, this, [this] {
        if (m_runId)
            finish(*m_runId);
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_fadeId)
            finish(*m_fadeId);
    });
    if (m_artwork) {
        // The overlay lets the mouse through, so hover is picked up from the artwork's events.
        m_artwork->installEventFilter(this);
        m_artwork->setMouseTracking(true);
    }
    place();
    hide();
}

void ChromeArtworkArrival::place()
{
    const double overlay = ArtworkArrivalGeometry::of(m_size).overlay;
    QRectF frame(0, 0, overlay, overlay);
    frame.moveCenter(m_artwork ? QRectF(m_artwork->geometry()).center() : QPointF());
    setGeometry(frame.toRect());
    raise();
}

void ChromeArtworkArrival::setRequest(std::optional<QUuid> request)
{
    if (request) {
        // The same arrival is not replayed until another has started.
        if (request == m_consumed)
            return;
        m_consumed = request;
        m_run->stop();
        m_fade->stop();
        m_progress = 0;
        m_visibility = 1;
        m_tracking = 0;
        m_active = request;
        place();
        // Without a theme the request still counts as consumed but no run starts, so a theme set
        // later does not play it.
        setVisible(m_theme.has_value());
        if (!m_theme)
            return;
        const QUuid id = *request;
        const QPointer<ChromeArtworkArrival> self = this;
        // The run starts after one turn, and only for the arrival still on show.
        QMetaObject::invokeMethod(
            this,
            [self, id] {
            if (!self || self->m_active != id)
                return;
            self->m_runId = id;
            self->m_run->start();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_active)
        return;
    m_fadeId = *m_active;
    m_fade->stop();
    // Fades from the present visibility, so a second withdrawal does not flash back to full. The
    // run is not stopped, so the glow keeps moving meanwhile.
    m_fade->setStartValue(m_visibility);
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void ChromeArtworkArrival::finish(const QUuid& id)
{
    // The run and the fade can both finish for one arrival, and the second finds nothing active.
    if (m_active != id)
        return;
    m_active.reset();
    hide();
}

void ChromeArtworkArrival::setTheme(std::optional<themes::ResolvedTheme> theme)
{
    m_theme = std::move(theme);
    update();
}

void ChromeArtworkArrival::hover(std::optional<QPointF> pointer)
{
    if (!m_active || m_reduced)
        return;
    if (pointer)
        m_pointer = *pointer;
    m_tracking = pointer ? 1 : 0;
    update();
}

bool ChromeArtworkArrival::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_artwork) {
        if (event->type() == QEvent::MouseMove)
            hover(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::Leave)
            hover(std::nullopt);
        else if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void ChromeArtworkArrival::paintEvent(QPaintEvent*)
{
    if (!m_active || !m_theme)
        return;
    const ArtworkArrivalGeometry geometry = ArtworkArrivalGeometry::of(m_size);
    const ArtworkArrivalFrame frame = ArtworkArrivalFrame::at(m_size, m_progress, m_pointer, m_tracking, m_reduced);
    const auto& colours = m_theme->artworkArrival;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_visibility * frame.opacity);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(8, 8, geometry.side, geometry.side), geometry.radius, geometry.radius);
    const auto shading = [&](const themes::SRGB& colour) {
        // Under reduced motion the highlight is at the centre and the solid part reaches a full
        // side out, beyond the corners, so the whole outline is lit evenly. Otherwise the colour
        // fades from 3 out to the gradient's end.
        const double start = m_reduced ? geometry.side : 3;
        const double end = m_reduced ? geometry.side + 1 : geometry.gradientEnd;
        QRadialGradient gradient(frame.highlight, end);
        QColor solid = toQColor(colour);
        QColor clear = solid;
        clear.setAlphaF(0);
        gradient.setColorAt(start / end, solid);
        gradient.setColorAt(0, solid);
        gradient.setColorAt(1, clear);
        return QBrush(gradient);
    };
    // Widest first, so the narrower strokes stay visible on top.
    const std::pair<const themes::SRGB*, double> strokes[] = {{&colours.halo, 4}, {&colours.contrast, 2.2},
        {&colours.spark, 1.5}, {&colours.light, 0.6}};
    for (const auto& [colour, width] : strokes)
        painter.strokePath(outline, QPen(shading(*colour), width));
    for (const auto& particle : frame.particles) {
        painter.save();
        // Replaces the painter's opacity: the particle's own already contains the envelope, which
        // would otherwise count twice.
        painter.setOpacity(m_visibility * particle.opacity);
        const QRectF circle(particle.centre - QPointF(particle.radius, particle.radius),
            QSizeF(2 * particle.radius, 2 * particle.radius));
        painter.setPen(QPen(toQColor(colours.contrast), 0.45));
        painter.setBrush(toQColor(colours.spark));
        painter.drawEllipse(circle);
        painter.restore();
    }
}

} // namespace plenix::uikit
