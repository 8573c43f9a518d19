/*
 * Paints a progress fill and a moving band of light, and stacks the two into a backdrop for a
 * loading page. The fill chases its target with a spring, or jumps there when motion is reduced.
 * The shimmer keeps no animation state: a shared timer merely asks for repaints, and each paint
 * works out the band's place from a clock, so shimmers on the same clock stay in step. The
 * backdrop passes progress to the fill and to its accessible element together.
 */
#include "app/frames/header/LoadingVisuals.h"

#include "app/uikit/ChromeMotion.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

namespace plenix::frames {
namespace {

// Seconds between the Unix epoch and 1 January 2001 UTC.
constexpr double referenceEpoch = 978'307'200;

// One display-rate timer for every shimmer on screen, running only while one exists.
class ShimmerFrames {
public:
    static ShimmerFrames& shared()
    {
        static ShimmerFrames frames;
        return frames;
    }
    void add(QWidget* shimmer)
    {
        m_shimmers.insert(shimmer);
        // The timer is made with the first shimmer and kept from then on; later additions only
        // start it again.
        if (!m_timer) {
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(16);
            QObject::connect(m_timer, &QTimer::timeout, [this] {
                // Hidden shimmers stay registered but are not repainted. At 16 ms this runs about
                // 62 times a second.
                for (QWidget* shimmer : m_shimmers)
                    if (shimmer->isVisible())
                        shimmer->update();
            });
        }
        m_timer->start();
    }
    void remove(QWidget* shimmer)
    {
        // Called from the shimmer's destructor, so the set holds no pointer to a destroyed widget.
        m_shimmers.erase(shimmer);
        if (m_shimmers.empty() && m_timer)
            m_timer->stop();
    }

private:
    std::set<QWidget*> m_shimmers;
    QTimer* m_timer = nullptr;
};

} // namespace

ChromeProgressFill::ChromeProgressFill(LoadingColours colours, bool reduced, QWidget* parent)
    : QWidget(parent)
    , m_colours(std::move(colours))
    , m_reduced(reduced)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // With reduced motion `m_motion` stays null, which is what setFraction tests to choose between
    // a jump and an animation.
    if (!m_reduced) {
        m_motion = new uikit::ChromeSpringAnimation(uikit::ChromeMotion::camera(), this);
        m_motion->setValue(0.0);
        connect(m_motion, &uikit::ChromeSpringAnimation::valueChanged, this, [this](const QVariant& value) {
            m_drawn = value.toDouble();
            update();
        });
    }
}

ChromeProgressFill::~ChromeProgressFill() = default;

double ChromeProgressFill::shownFraction(double fraction)
{
    // std::clamp would hand a NaN straight back, since its comparisons are all false, and the
    // width would then be NaN too.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

void ChromeProgressFill::setFraction(double fraction)
{
    // The raw target is kept here, while `m_drawn` holds the clamped fraction on screen, which may
    // lag behind it.
    m_fraction = fraction;
    const double shown = shownFraction(fraction);
    if (m_motion)
        m_motion->animateTo(shown);
    else
        m_drawn = shown;
    // Needed even with a spring, because the front edge depends on `m_fraction`, which has changed
    // already.
    update();
}

void ChromeProgressFill::paintEvent(QPaintEvent*)
{
    const double width = this->width() * m_drawn;
    if (width <= 0)
        return;
    QPainter painter(this);
    const QRectF fill(0, 0, width, height());
    painter.fillRect(fill, m_colours.fill);
    // The edge follows the target, not the drawn width: once the target is 1 it disappears, even
    // if the fill is still moving.
    if (m_fraction > 0 && m_fraction < 1) {
        // One device pixel in points, such as 0.5 at a pixel ratio of 2.
        const double edge = 1 / devicePixelRatioF();
        const QRectF front(fill.right() - edge, 0, edge, height());
        QLinearGradient gradient(front.topLeft(), front.topRight());
        gradient.setColorAt(0, m_colours.fill);
        gradient.setColorAt(1, m_colours.edge);
        painter.fillRect(front, gradient);
    }
}

ShimmerClock systemShimmerClock()
{
    static const ShimmerClock system = [] {
        // Not deleted, because every copy of the returned ShimmerClock borrows this pointer.
        const auto* steady = new platform::SteadyClock;
        // The offset joins the two clocks: with the wall at 1000 s and the steady clock at 40 s it
        // is 960, so a steady reading of 45 gives 1005. Later wall clock changes cannot make the
        // band jump.
        const double wall = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceEpoch;
        return ShimmerClock {steady, wall - std::chrono::duration<double>(steady->now().time_since_epoch()).count()};
    }();
    return system;
}

WebFrameShimmer::WebFrameShimmer(QColor ink, QColor resting, QWidget* parent, ShimmerClock clock)
    : QWidget(parent)
    , m_ink(ink)
    , m_resting(resting)
    , m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_geometry = geometry(width(), height());
    ShimmerFrames::shared().add(this);
}

WebFrameShimmer::~WebFrameShimmer()
{
    ShimmerFrames::shared().remove(this);
}

WebFrameShimmer::Geometry WebFrameShimmer::geometry(double width, double height)
{
    Geometry g;
    // For 400 by 100, r = 4, k = 0.64, a = 0.25 / 1.4096 ≈ 0.177 and b ≈ 0.454. In points the
    // gradient then runs about 142 across and 91 down, a slope of k.
    g.r = width / std::max(height, 1.0);
    g.k = 0.16 * g.r;
    g.a = 0.25 / (g.k * g.k + 1);
    g.b = g.r * g.k * g.a;
    return g;
}

double WebFrameShimmer::bandCentre(double t)
{
    const double u = t / 1.7;
    // The fraction of `u` repeats every 1.7 s: t = 0.85 gives 0.5 * 1.68 - 0.34 = 0.5, the middle.
    // The band reaches at most 0.25 + 0.08 = 0.33 of the width from its centre, so at both ends it
    // is wholly out of view and the wrap is not seen.
    return (u - std::floor(u)) * 1.68 - 0.34;
}

void WebFrameShimmer::resizeEvent(QResizeEvent*)
{
    m_geometry = geometry(width(), height());
}

void WebFrameShimmer::paintEvent(QPaintEvent*)
{
    const double c = bandCentre(m_clock.seconds());
    // Unit points taken to the view's size: the band's stripes stand perpendicular to it in
    // points, not in the unit square, so a line across spans half the width whatever the size.
    const double w = width();
    const double h = height();
    QLinearGradient gradient(QPointF((c - m_geometry.a) * w, (0.5 - m_geometry.b) * h),
        QPointF((c + m_geometry.a) * w, (0.5 + m_geometry.b) * h));
    // A linear gradient pads past its ends, so everything outside the band is filled with the
    // resting colour.
    gradient.setColorAt(0, m_resting);
    gradient.setColorAt(0.5, m_ink);
    gradient.setColorAt(1, m_resting);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

FocusLoadingBackground::FocusLoadingBackground(LoadingColours colours, bool reduced, QWidget* parent,
    ShimmerClock clock)
    : LoadingElement(parent)
    , m_fill(new ChromeProgressFill(colours, reduced, this))
{
    if (!reduced) {
        QColor ink = colours.edge;
        // Scales the edge colour's own alpha instead of replacing it: 0.5 becomes 0.192.
        ink.setAlphaF(ink.alphaF() * 0.384f);
        // Created after the fill, so it is stacked above it; the transparent resting colour lets
        // the fill show through.
        m_shimmer = new WebFrameShimmer(ink, Qt::transparent, this, clock);
    }
    setObjectName(QStringLiteral("webpage.focusLoading"));
    setProgress(std::nullopt);
}

void FocusLoadingBackground::setProgress(std::optional<double> progress)
{
    // Unknown progress draws an empty fill, while the accessible element below still gets none and
    // so stays indeterminate.
    m_fill->setFraction(progress.value_or(0));
    setElement(QStringLiteral("Loading webpage"), progress ? progressPercent(*progress) : QString(), progress);
}

void FocusLoadingBackground::resizeEvent(QResizeEvent*)
{
    // No layout manages the children, so both are stretched over the backdrop here.
    m_fill->setGeometry(rect());
    if (m_shimmer)
        m_shimmer->setGeometry(rect());
}

} // namespace plenix::frames
