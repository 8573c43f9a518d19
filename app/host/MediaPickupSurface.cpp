/*
 * Draws a pickup over the board: a card that follows the pointer or lands in a slot, and the
 * stroked guides that go with it. The surface keeps the card's frame in logical units, its own
 * coordinates divided by the magnification, and applyFrame turns that into the card view's
 * geometry. The card view scales its painter by the same factor, so margins, rims and radii stay
 * in logical units. A new card goes through prepare before place, because prepare computes the
 * grip that place subtracts. Card cross-fades and guide fades share one helper that hands each
 * value back to the widget, which then repaints.
 */
#include "app/host/MediaPickupSurface.h"

#include "app/host/LinkPickup.h"
#include "platform/MainThread.h"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <variant>

namespace plenix::host {

namespace {

constexpr int fadeMilliseconds = 120;

QRectF inset(QRectF rect, double by)
{
    return rect.adjusted(by, by, -by, -by);
}

// A fade of `duration` from `from` to `to` replacing `running`, which reports each value.
QVariantAnimation* fade(QObject* owner, QPointer<QVariantAnimation>& running, double from, double to,
    std::function<void(double)> step)
{
    // The old fade is stopped first, otherwise both would report values in turn and the opacity
    // would jump between them.
    if (running)
        running->stop();
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The owner is the connection's context, so no step runs after the widget it captures is
    // destroyed.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
        [step = std::move(step)](const QVariant& value) { step(value.toDouble()); });
    running = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

// ------------------------------------------------------------------------------ art

namespace MediaPickupArt {

ImageArt imageArt(QSizeF size, const std::optional<LandingLayout>& layout)
{
    ImageArt art;
    art.rim = rim;
    if (layout) {
        const double span = layout->endHeight - layout->startHeight;
        // f runs from 0 at the start height to 1 at the end height. With heights 106 to 206 and a
        // card 131 high, f is 0.25 and a rim going from 3 to 0 is 2.25. A span under 0.01 would
        // divide by almost zero, so it counts as arrived.
        const double f =
            std::abs(span) < 0.01 ? 1.0 : std::clamp((size.height() - layout->startHeight) / span, 0.0, 1.0);
        art.rim = layout->pickupRim * (1 - f) + layout->restingRim * f;
    }
    const QRectF picture = inset(QRectF(QPointF(0, 0), size), art.rim);
    if (picture.width() > 0 && picture.height() > 0)
        art.picture = picture;
    // Keeps the radius in proportion to the rim: 3 gives 11, the card radius of 14 less the rim,
    // so both corners share a centre, and 2.25 gives 8.25.
    art.clipRadius = art.rim * 11 / 3;
    return art;
}

QImage carriedPicture(const QImage& image)
{
    // Straight alpha multiplied once, then premultiplied for drawing.
    QImage raised = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < raised.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(raised.scanLine(y));
        for (int x = 0; x < raised.width(); ++x) {
            const QRgb pixel = line[x];
            // Alpha 150 becomes 200, and 192 would become 256, so the result is capped at 255. The
            // colour channels need no change because this format is not premultiplied.
            const int alpha = std::min(255, int(std::lround(qAlpha(pixel) * double(alphaGain))));
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha);
        }
    }
    return raised.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace MediaPickupArt

// ------------------------------------------------------------------------------ the card view

MediaPickupContents::MediaPickupContents(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("webpage.mediaPickup"));
}

QString MediaPickupContents::label(const PickupCard& card)
{
    if (card.content == PickupCard::Content::image || !card.preview)
        return card.content == PickupCard::Content::image ? QStringLiteral("Image drag preview")
                                                          : QStringLiteral("Loading link preview");
    const auto& state = card.preview->state();
    if (const auto* painted = std::get_if<LinkPickupPreview::Painted>(&state))
        return QStringLiteral("Link drag preview, ") + QString::fromStdString(painted->title);
    if (const auto* unavailable = std::get_if<LinkPickupPreview::Unavailable>(&state))
        return QStringLiteral("Page unavailable, ") + QString::fromStdString(unavailable->text);
    return QStringLiteral("Loading link preview");
}

QString MediaPickupContents::identifier(const PickupCard& card, bool landing)
{
    if (card.content == PickupCard::Content::image)
        return QStringLiteral("webpage.mediaPickup");
    return landing ? QStringLiteral("webpage.linkLanding") : QStringLiteral("webpage.linkPickup");
}

void MediaPickupContents::show(const PickupCard& card, const std::optional<LandingLayout>& layout)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The pixel loop runs only when the image's cache key changes, because show is called again on
    // each refresh while the card is up.
    if (card.content == PickupCard::Content::image && card.image.cacheKey() != m_pictureKey) {
        m_pictureKey = card.image.cacheKey();
        m_picture = card.image.isNull() ? QImage() : MediaPickupArt::carriedPicture(card.image);
    }
    if (m_dissolvePending && !size().isEmpty()) {
        // The card as it was drawn last cross-fades into what comes next.
        m_dissolvePending = false;
        // grab paints the widget through paintEvent, so it has to run before m_card and m_layout
        // are replaced below and before m_fade drops to 0. A view with no size yet keeps the
        // request pending for a later call.
        m_previous = grab().toImage();
        m_fade = 0;
        fade(this, m_fader, 0, 1, [this](double value) {
            m_fade = value;
            if (m_fade >= 1)
                m_previous = QImage();
            update();
        });
    }
    m_card = card;
    m_layout = layout;
    // Told to assistive technologies only when they change.
    if (const QString text = label(card); accessibleName() != text)
        setAccessibleName(text);
    if (const QString name = identifier(card, layout.has_value()); objectName() != name)
        setObjectName(name);
    update();
}

void MediaPickupContents::clear()
{
    if (!m_card)
        return;
    m_card.reset();
    m_layout.reset();
    // Painted away at once: a card left on screen would read as a picture on the board.
    repaint();
}

void MediaPickupContents::setColours(QColor card, QColor text, QColor surface)
{
    m_cardColour = card;
    m_textColour = text;
    m_surfaceColour = surface;
    update();
}

void MediaPickupContents::setMagnification(double magnification)
{
    m_magnification = magnification;
    update();
}

void MediaPickupContents::dissolve()
{
    // Only marks the wish: the next show that finds the view with a size takes the snapshot, while
    // the old card is still the current one.
    m_dissolvePending = true;
}

void MediaPickupContents::dropDissolve()
{
    m_dissolvePending = false;
    // The fade is stopped before the values are reset, since a later step would write m_fade
    // again.
    if (m_fader)
        m_fader->stop();
    m_previous = QImage();
    m_fade = 1;
}

void MediaPickupContents::paintEvent(QPaintEvent*)
{
    PLENIX_ASSERT_MAIN_THREAD();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_previous.isNull() && m_fade < 1) {
        painter.setOpacity(1 - m_fade);
        // The snapshot already covers the whole widget, so it is drawn before the painter is
        // scaled. The opacity then left at m_fade applies to what paintCard draws.
        painter.drawImage(rect(), m_previous);
        painter.setOpacity(m_fade);
    }
    if (!m_card)
        return;
    painter.scale(m_magnification, m_magnification);
    const QSizeF logical = QSizeF(size()) / m_magnification;
    paintCard(painter, inset(QRectF(QPointF(0, 0), logical), MediaPickupArt::margin));
}

void MediaPickupContents::paintCard(QPainter& painter, const QRectF& card)
{
    if (card.isEmpty())
        return;
    using namespace MediaPickupArt;
    // Raised while carried: a soft shadow under the card; landing, a flat tile.
    if (!m_layout) {
        // Four faint layers, spread 8, 6, 4 and 2 and each moved 3 down, overlap more toward the
        // card, so the shadow darkens inward. It reaches at most 11 past the card's edge, well
        // inside the 96 margin.
        for (int step = 4; step >= 1; --step) {
            QColor shade(0, 0, 0, 12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            const double spread = step * 2.0;
            painter.drawRoundedRect(card.adjusted(-spread, -spread + 3, spread, spread + 3), cardRadius + spread,
                cardRadius + spread);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_cardColour);
    painter.drawRoundedRect(card, cardRadius, cardRadius);
    if (m_card->content == PickupCard::Content::image) {
        const ImageArt art = imageArt(card.size(), m_layout);
        if (art.picture.isEmpty() || m_picture.isNull())
            return;
        const QRectF r = art.picture.translated(card.topLeft());
        QPainterPath clip;
        clip.addRoundedRect(r, art.clipRadius, art.clipRadius);
        painter.save();
        painter.setClipPath(clip, Qt::IntersectClip);
        // The larger ratio makes the picture cover the rectangle, and the clip cuts the rest. A
        // 400 by 200 picture in a 100 by 100 space gets s = 0.5 and is drawn 200 by 100, losing 50
        // on the left and on the right.
        const double s = std::max(r.width() / m_picture.width(), r.height() / m_picture.height());
        const QSizeF drawn(m_picture.width() * s, m_picture.height() * s);
        painter.drawImage(QRectF(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_picture);
        painter.restore();
        return;
    }
    // A link: its preview clipped to radius 11 inside the rim.
    const QRectF art = inset(card, rim);
    QPainterPath clip;
    clip.addRoundedRect(art, linkRadius, linkRadius);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(art, m_surfaceColour);
    if (m_card->preview) {
        const auto& state = m_card->preview->state();
        if (const auto* painted = std::get_if<LinkPickupPreview::Painted>(&state)) {
            painter.drawImage(art, painted->image);
        } else if (const auto* unavailable = std::get_if<LinkPickupPreview::Unavailable>(&state)) {
            painter.setPen(m_textColour);
            painter.drawText(inset(art, 8), Qt::AlignCenter | Qt::TextWordWrap,
                QString::fromStdString(unavailable->text));
        }
    }
    painter.restore();
}

// ------------------------------------------------------------------------------ the card's surface

MediaPickupSurface::MediaPickupSurface(QWidget* parent)
    : QWidget(parent)
    , m_content(new MediaPickupContents(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("window.mediaPickups.surface"));
    m_content->setGeometry(QRect());
}

void MediaPickupSurface::setBackingMagnification(double magnification)
{
    // Written as a negated comparison so that NaN is refused along with zero and negatives;
    // fromWindow divides by this value.
    if (!(magnification > 0) || !std::isfinite(magnification))
        return;
    m_magnification = magnification;
    m_content->setMagnification(magnification);
    applyFrame();
}

void MediaPickupSurface::prepare(const PickupCard& card)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_magnification != 1)
        setBackingMagnification(1);
    m_content->dropDissolve();
    const QSizeF size = card.artwork + QSizeF(2 * MediaPickupArt::rim, 2 * MediaPickupArt::rim);
    // card.grip is a fraction of the card's size. Artwork of 200 by 100 makes a card of 206 by
    // 106, and a grip of 0.5, 0.5 comes to 199, 149 with the margin. With the pointer at 300, 200,
    // place then starts the frame at 101, 51.
    m_grip = QPointF(card.grip.x() * size.width() + MediaPickupArt::margin,
        card.grip.y() * size.height() + MediaPickupArt::margin);
    m_frame.setSize(size + QSizeF(2 * MediaPickupArt::margin, 2 * MediaPickupArt::margin));
    applyFrame();
}

QPointF MediaPickupSurface::fromWindow(QPointF point) const
{
    const QWidget* top = window();
    // mapTo gives this surface's origin in the window. Taking it away leaves a point in the
    // surface, which the division turns into logical units.
    const QPointF local = top && top != this ? point - QPointF(mapTo(top, QPoint(0, 0))) : point;
    return local / m_magnification;
}

void MediaPickupSurface::place(QPointF windowPoint)
{
    m_frame.moveTopLeft(fromWindow(windowPoint) - m_grip);
    applyFrame();
}

bool MediaPickupSurface::land(QRectF windowRect)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const QPointF topLeft = fromWindow(windowRect.topLeft());
    // The margin is added after the division, in logical units: a window rectangle 300 wide at
    // magnification 2 gives 150, and 342 with both margins. cardRect runs the same steps backward.
    const QRectF r =
        QRectF(topLeft, windowRect.size() / m_magnification)
            .adjusted(-MediaPickupArt::margin, -MediaPickupArt::margin, MediaPickupArt::margin, MediaPickupArt::margin);
    if (r == m_frame)
        return false;
    m_frame = r;
    applyFrame();
    return true;
}

QRectF MediaPickupSurface::cardRect() const
{
    const QRectF card = inset(m_frame, MediaPickupArt::margin);
    const QRectF scaled(card.topLeft() * m_magnification, card.size() * m_magnification);
    const QWidget* top = window();
    return top && top != this ? scaled.translated(QPointF(mapTo(top, QPoint(0, 0)))) : scaled;
}

void MediaPickupSurface::applyFrame()
{
    const QRectF shown(m_frame.topLeft() * m_magnification, m_frame.size() * m_magnification);
    // toAlignedRect rounds outward to whole pixels, so a fractional frame is not cut short at an
    // edge.
    m_content->setGeometry(shown.toAlignedRect());
}

// ------------------------------------------------------------------------------ guides

MediaPickupGuideSurface::MediaPickupGuideSurface(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(kind == Kind::connector ? QStringLiteral("window.pickupGuides.connector.stroke")
                                          : QStringLiteral("window.pickupGuides.outline.stroke"));
}

QPen MediaPickupGuideSurface::pen() const
{
    QPen pen(m_colour);
    pen.setJoinStyle(Qt::RoundJoin);
    if (m_kind == Kind::connector) {
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
    } else {
        pen.setWidthF(1);
        pen.setCapStyle(Qt::FlatCap);
        // Qt counts dashes in line widths; the width is 1.
        pen.setDashPattern({4, 3});
    }
    return pen;
}

void MediaPickupGuideSurface::show(std::optional<QPainterPath> path)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const double target = path ? 1 : 0;
    if (!path && m_target == 0 && m_opacity == 0)
        return;
    // Without a new path the last one stays, because paintEvent still needs it while the stroke
    // fades out.
    if (path) {
        m_path = std::move(*path);
        ++m_pathsShown;
        update();
    }
    // While the guide is shown, a new path only repaints; a fresh fade for each move would keep
    // restarting the easing.
    if (m_target == target)
        return;
    m_target = target;
    // From the opacity on screen, also in the middle of a fade.
    fade(this, m_fade, m_opacity, target, [this](double value) {
        m_opacity = value;
        update();
    });
}

void MediaPickupGuideSurface::showWindowPath(std::optional<QPainterPath> windowPath)
{
    if (windowPath && window() && window() != this)
        windowPath->translate(-QPointF(mapTo(window(), QPoint(0, 0))));
    show(std::move(windowPath));
}

MediaPickupGuideSurface::Outline MediaPickupGuideSurface::outlineShape(QRectF bounds, double scale, double lineWidth)
{
    // The stroke is centred on the path, so an inset of half its width keeps it inside the bounds.
    // The quarter limits stop a tiny slot from turning inside out: one 1 wide is inset by 0.25 and
    // keeps 0.5.
    const double by = std::min({bounds.width() * 0.25, lineWidth * 0.5, bounds.height() * 0.25});
    Outline outline;
    outline.rect = inset(bounds, by);
    outline.radius = std::min({outline.rect.width() * 0.5, scale * 24, outline.rect.height() * 0.5});
    return outline;
}

void MediaPickupGuideSurface::showOutline(const std::optional<PickupLanding>& landing)
{
    if (!landing) {
        // Forgetting the rectangle lets the same slot be shown again later; otherwise the equality
        // test below would return before the fade in.
        m_outlineRect.reset();
        show(std::nullopt);
        return;
    }
    QRectF r = landing->bounds;
    if (window() && window() != this)
        r.translate(-QPointF(mapTo(window(), QPoint(0, 0))));
    if (m_outlineRect && *m_outlineRect == r)
        return;
    m_outlineRect = r;
    const Outline shape = outlineShape(r, landing->scale, pen().widthF());
    QPainterPath path;
    path.addRoundedRect(shape.rect, shape.radius, shape.radius);
    show(std::move(path));
}

void MediaPickupGuideSurface::setStroke(QColor colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void MediaPickupGuideSurface::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || m_path.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(pen());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_path);
}

} // namespace plenix::host
