/*
 * Draws the downloads button's mark, a folder with an arrow cut out of it that morphs into a disc
 * with a check mark. Shelf changes and the setters lead to follow(), which sets three independent
 * motions going: the morph in m_progress, the endless bob in m_bob, and a timer that repaints
 * during a catch. The catch keeps no state here, as its position is worked out from the landing
 * time at each paint. paintEvent() combines the three, or cross-fades two still images when motion
 * is reduced.
 */
#include "app/downloads/control/DownloadReceiverGlyph.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTemplateImage.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plenix::downloads {

namespace {

QAccessibleInterface* glyphAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("plenix::downloads::DownloadReceiverGlyph") && object && object->isWidgetType())
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

double between(double a, double b, double p)
{
    return a + (b - a) * p;
}

// Start, corner and tip of the check mark, in the same 24-unit square as the outline.
constexpr QPointF checkPoints[] = {{7.75, 12.92}, {10.5625, 15.75}, {15.25, 8.75}};

} // namespace

double DownloadCompletionShape::clampedProgress(double progress)
{
    // std::clamp would hand NaN back unchanged, because every comparison with it is false.
    if (std::isnan(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

double DownloadCompletionShape::checkFraction(double progress)
{
    const double p = clampedProgress(progress);
    // Stretches the part after checkStart over 0 to 1: a progress halfway between checkStart and 1
    // gives 0.5.
    return p > checkStart ? (p - checkStart) / (1 - checkStart) : 0;
}

QPainterPath DownloadCompletionShape::check(double fraction)
{
    QPainterPath line;
    if (fraction <= 0)
        return line;
    const double first = QLineF(checkPoints[0], checkPoints[1]).length();
    const double second = QLineF(checkPoints[1], checkPoints[2]).length();
    // The length still to draw, shared between both strokes so that the pen moves evenly. The
    // strokes are about 3.99 and 8.42 long, so fraction 0.5 gives 6.21: the whole first stroke,
    // then 2.22 or about 26% of the second.
    double left = std::min(fraction, 1.0) * (first + second);
    line.moveTo(checkPoints[0]);
    if (left <= first) {
        line.lineTo(QLineF(checkPoints[0], checkPoints[1]).pointAt(left / first));
        return line;
    }
    line.lineTo(checkPoints[1]);
    left -= first;
    line.lineTo(QLineF(checkPoints[1], checkPoints[2]).pointAt(std::min(left / second, 1.0)));
    return line;
}

QPainterPath DownloadCompletionShape::path(const QRectF& rect, double progress)
{
    const double p = clampedProgress(progress);
    // T is the top of the tab, B the top of the body, H the bottom and r the corner radius.
    // Progress 0 gives 3, 6, 20 and 2.75, the folder. Progress 1 gives 2, 2, 22 and 10, where the
    // straight runs vanish and a circle of radius 10 about (12, 12) remains.
    const double T = 3 - p;
    const double B = 6 - 4 * p;
    const double H = 20 + 2 * p;
    const double r = 2.75 + 7.25 * p;
    // The usual Bezier handle length for a quarter circle of radius r.
    const double c = 0.552285 * r;
    const auto at = [p](double ax, double bx, double ay, double by) {
        return QPointF(between(ax, bx, p), between(ay, by, p));
    };
    QPainterPath outline;
    outline.setFillRule(Qt::OddEvenFill);
    outline.moveTo(2, T + r);
    outline.cubicTo(QPointF(2, T + r - c), QPointF(2 + r - c, T), QPointF(2 + r, T));
    outline.lineTo(between(8.92963, 12, p), T);
    // The tab's slope shrinks into the single point (12, 2) at progress 1, so the same segments
    // serve both shapes.
    outline.cubicTo(QPointF(between(9.8491, 12, p), T), at(10.7077, 12, 3.45953, 2), at(11.2178, 12, 4.22457, 2));
    outline.lineTo(at(12.3272, 12, 5.88867, 2));
    outline.cubicTo(at(12.3735, 12, 5.95822, 2), QPointF(between(12.4516, 12, p), B),
        QPointF(between(12.5352, 12, p), B));
    outline.lineTo(22 - r, B);
    outline.cubicTo(QPointF(22 - r + c, B), QPointF(22, B + r - c), QPointF(22, B + r));
    outline.lineTo(22, H - r);
    outline.cubicTo(QPointF(22, H - r + c), QPointF(22 - r + c, H), QPointF(22 - r, H));
    outline.lineTo(2 + r, H);
    outline.cubicTo(QPointF(2 + r - c, H), QPointF(2, H - r + c), QPointF(2, H - r));
    outline.closeSubpath();
    if (p > checkStart) {
        QPainterPathStroker stroker;
        stroker.setWidth(1.5);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(10);
        // Under odd-even filling, the stroked check inside the outline becomes a hole in it.
        outline.addPath(stroker.createStroke(check(checkFraction(p))));
    }
    // Fits the 24-unit square into the middle of the rectangle, scaling points before shifting
    // them. A 36 by 24 rectangle at the origin gives side 24, scale 1 and a shift of 6 to the
    // right.
    const double side = std::min(rect.width(), rect.height());
    QTransform fit;
    fit.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    fit.scale(side / 24, side / 24);
    return fit.map(outline);
}

DownloadContact::Sample DownloadContact::sample(double elapsed, double height, bool reduced)
{
    const uikit::KeyframeTimeline& timeline = uikit::ChromeMotion::downloadCatch();
    // Clamping makes a landing time slightly in the future count as 0, and one long past count as
    // finished, with offset 0 and opacity 1. For v = 0.1 at height 24 the offset is 1, or with
    // reduced motion the opacity is 0.6.
    const double e = std::clamp(elapsed, 0.0, timeline.duration());
    // The last keyframe is a spring that ends on its target: the catch is over at its duration.
    const double v = e >= timeline.duration() ? 0 : timeline.value(e);
    if (reduced)
        return {0, 1 - 4 * std::max(v, 0.0)};
    return {(v * (height / 24)) / 0.1, 1};
}

DownloadReceiverGlyph::DownloadReceiverGlyph(DownloadShelf* shelf, bool reduced, QWidget* parent)
    : QWidget(parent)
    , m_reduced(reduced)
    , m_morph(new QVariantAnimation(this))
    , m_bobbing(new QVariantAnimation(this))
    , m_catchFrames(new QTimer(this))
{
    uikit::installAccessibleFactory(glyphAccessible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_morph, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    // The bob: down and back without end, each step a spring of 0.48 s.
    m_bobbing->setStartValue(0.0);
    m_bobbing->setKeyValueAt(0.5, 1.0);
    m_bobbing->setEndValue(0.0);
    m_bobbing->setDuration(2 * uikit::SpringAnimation {uikit::Spring::fromResponse(0.48, 0.85)}.durationMilliseconds());
    m_bobbing->setLoopCount(-1);
    connect(m_bobbing, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bob = value.toDouble();
        update();
    });
    // The catch redraws every frame only while it plays.
    m_catchFrames->setInterval(16);
    connect(m_catchFrames, &QTimer::timeout, this, [this] { update(); });
    // Comes last because follow() uses the animations and the timer made above.
    setShelf(shelf);
}

DownloadReceiverGlyph::~DownloadReceiverGlyph() = default;

void DownloadReceiverGlyph::setShelf(DownloadShelf* shelf)
{
    m_observations.clear();
    m_shelf = shelf;
    if (m_shelf) {
        const auto changed = [this] { follow(); };
        m_observations.push_back(m_shelf->receipt.subscribe(changed));
        m_observations.push_back(m_shelf->activeCount.subscribe(changed));
        m_observations.push_back(m_shelf->showingCompletion.subscribe(changed));
    }
    follow();
}

void DownloadReceiverGlyph::setReduced(bool reduced)
{
    m_reduced = reduced;
    follow();
}

void DownloadReceiverGlyph::setButtonVisible(bool visible)
{
    m_visible = visible;
    follow();
}

bool DownloadReceiverGlyph::receiving() const
{
    return m_shelf && m_shelf->receipt.peek().isIdle() && m_shelf->activeCount.peek() > 0;
}

void DownloadReceiverGlyph::follow()
{
    // A hidden button keeps whatever mark it showed last.
    if (m_visible)
        setComplete(m_shelf && m_shelf->showingCompletion.peek());
    const bool bob = receiving() && !m_reduced;
    // Checking the state first keeps a further shelf change from setting a running bob back to its
    // beginning.
    if (bob && m_bobbing->state() != QAbstractAnimation::Running)
        m_bobbing->start();
    else if (!bob && m_bobbing->state() == QAbstractAnimation::Running) {
        m_bobbing->stop();
        // Stopping leaves the last value in m_bob, which would hold the arrow off its resting
        // place.
        m_bob = 0;
    }
    const bool catching = m_shelf && std::holds_alternative<DownloadReceipt::CatchArrow>(m_shelf->receipt.peek().value);
    if (catching && !m_catchFrames->isActive())
        m_catchFrames->start();
    else if (!catching)
        m_catchFrames->stop();
    update();
}

void DownloadReceiverGlyph::setComplete(bool complete)
{
    if (m_complete == complete)
        return;
    m_complete = complete;
    m_morph->stop();
    const double target = complete ? 1 : 0;
    if (m_reduced) {
        uikit::ChromeMotion::emphasis().apply(*m_morph);
    } else {
        uikit::ChromeMotion::layout().apply(*m_morph);
    }
    // Starting from the shown progress lets a reversal run on without a jump: turned back at 0.4,
    // the morph goes from 0.4 to 0.
    m_morph->setStartValue(m_progress);
    m_morph->setEndValue(target);
    m_morph->start();
}

double DownloadReceiverGlyph::arrowOffset() const
{
    const double h = height();
    // The bob is measured in 24ths of the height. It does not add to a catch, because receiving()
    // needs an idle receipt and follow() resets m_bob otherwise.
    double offset = m_bob * bobUnits * (h / 24);
    if (m_shelf) {
        if (const auto* caught = std::get_if<DownloadReceipt::CatchArrow>(&m_shelf->receipt.peek().value)) {
            const auto now = std::chrono::system_clock::now();
            const double elapsed = std::chrono::duration<double>(now - caught->landed).count();
            offset += DownloadContact::sample(elapsed, h, m_reduced).offset;
        }
    }
    return offset;
}

void DownloadReceiverGlyph::paintEvent(QPaintEvent*)
{
    const QColor ink = palette().color(QPalette::WindowText);
    const QRectF box(rect());
    const qreal scale = devicePixelRatioF();
    // A separate transparent layer is needed because DestinationOut erases whatever lies beneath:
    // painted straight onto the widget, it would cut into the backing too. The layer is sized in
    // device pixels, so a 24-wide button at ratio 2 gets 48.
    QImage layer((box.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it has finished with the layer before the
        // layer is drawn below.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_reduced) {
            // Two images cross-fade; the catch dims the folder in place.
            double dim = 1;
            if (m_shelf)
                if (const auto* caught = std::get_if<DownloadReceipt::CatchArrow>(&m_shelf->receipt.peek().value))
                    dim = DownloadContact::sample(
                        std::chrono::duration<double>(std::chrono::system_clock::now() - caught->landed).count(),
                        box.height(), true)
                              .opacity;
            p.setOpacity((1 - m_progress) * dim);
            p.fillPath(DownloadCompletionShape::path(box, 0), ink);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            uikit::drawTemplateImage(p, QStringLiteral(":/assets/downloads/control/DownloadsArrow.svg"), box,
                Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setOpacity(m_progress);
            p.fillPath(DownloadCompletionShape::path(box, 1), ink);
        } else {
            p.fillPath(DownloadCompletionShape::path(box, m_progress), ink);
            // The arrow is a hole in the folder, through which the button's backing shows.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            // The hole closes as the disc forms: at progress 0.25 the arrow still removes 75% of
            // the ink. Only the image's alpha counts here, not its black.
            p.setOpacity(1 - m_progress);
            uikit::drawTemplateImage(p, QStringLiteral(":/assets/downloads/control/DownloadsArrow.svg"),
                box.translated(0, arrowOffset()), Qt::black);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace plenix::downloads
