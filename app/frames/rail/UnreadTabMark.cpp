/*
 * Paints a small ringed dot and fades it as its combined shown-and-unread state changes. The
 * unread flag and the first show event both go through visibilityChanged, which acts only when
 * that combination flips. A flip starts a timed fade, or jumps to the end value when no clock is
 * available. While a fade exists the opacity is computed from elapsed time; otherwise the stored
 * opacity holds.
 */
#include "app/frames/rail/UnreadTabMark.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <chrono>

namespace plenix::frames::rail {
namespace {

using namespace std::chrono_literals;

constexpr auto frameInterval = 16ms;

// The row reports the unread state in its own value; the mark is never an element of its own.
QAccessibleInterface* markAccessibility(const QString& className, QObject* object)
{
    // The isWidgetType test makes the cast below valid; null declines every other object.
    if (className == QLatin1String(UnreadTabMark::staticMetaObject.className()) && object->isWidgetType())
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installMarkAccessibility()
{
    uikit::installAccessibleFactory(markAccessibility);
}

} // namespace

UnreadTabMark::UnreadTabMark(bool unread, themes::ThemeRole backing, QWidget* parent)
    : QWidget(parent)
    , m_unread(unread)
    , m_backing(backing)
{
    installMarkAccessibility();
    setObjectName(QStringLiteral("unreadTabMark"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

UnreadTabMark::~UnreadTabMark() = default;

void UnreadTabMark::setUnread(bool unread)
{
    if (unread == m_unread)
        return;
    // Taken before the flag changes. On a mark not yet shown both readings are false, so no fade
    // starts.
    const bool was = visible();
    m_unread = unread;
    visibilityChanged(was);
}

void UnreadTabMark::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing counts, so hiding and showing the row again does not replay the fade.
    if (m_mounted)
        return;
    const bool was = visible();
    m_mounted = true;
    visibilityChanged(was);
}

void UnreadTabMark::visibilityChanged(bool wasVisible)
{
    const bool now = visible();
    if (now == wasVisible)
        return;
    const double target = now ? 1.0 : 0.0;
    const uikit::ChromeClock clock = uikit::chromeClock(this);
    if (clock.timers == nullptr || clock.executor == nullptr) {
        m_fade.reset();
        m_opacity = target;
        update();
        return;
    }
    // Read while the old fade still exists, so a reversal continues from what is on screen. A fade
    // from 1 to 0 whose curve value is 0.75 stands at 0.25; turning unread then runs from 0.25 to
    // 1 over the full duration.
    const double from = shownOpacity();
    m_fade.reset();
    m_fade.emplace();
    m_fade->start = clock.timers->clock().now();
    m_fade->from = from;
    m_fade->to = target;
    m_fade->timers = clock.timers;
    m_fade->timer = clock.timers->every(frameInterval, *clock.executor, [this] { tick(); });
    m_opacity = from;
    update();
}

double UnreadTabMark::shownOpacity() const
{
    if (!m_fade)
        return m_opacity;
    const auto& emphasis = uikit::ChromeMotion::emphasis();
    const double elapsed = std::chrono::duration<double>(m_fade->timers->clock().now() - m_fade->start).count();
    // The clamp holds the end value when a tick or repaint comes late.
    const double progress = std::clamp(elapsed / emphasis.duration, 0.0, 1.0);
    return m_fade->from + (m_fade->to - m_fade->from) * emphasis.curve.valueForProgress(progress);
}

void UnreadTabMark::tick()
{
    if (!m_fade)
        return;
    m_opacity = shownOpacity();
    const double elapsed = std::chrono::duration<double>(m_fade->timers->clock().now() - m_fade->start).count();
    if (elapsed >= uikit::ChromeMotion::emphasis().duration) {
        // The exact target is stored before the fade goes, as shownOpacity falls back to this
        // value afterwards.
        m_opacity = m_fade->to;
        m_fade.reset();
    }
    update();
}

QColor UnreadTabMark::fillColor() const
{
    const auto& theme = uikit::browserThemeRef(this);
    if (!theme)
        return palette().color(QPalette::Highlight);
    return uikit::toQColor(uikit::roleColor(theme->shell, themes::ThemeRole::iconAccent));
}

QColor UnreadTabMark::ringColor() const
{
    const auto& theme = uikit::browserThemeRef(this);
    // Without a theme the ring paints nothing, so the disc shows at its full 10 points instead of
    // 6.
    if (!theme)
        return Qt::transparent;
    return uikit::toQColor(uikit::roleColor(theme->shell, m_backing));
}

void UnreadTabMark::paintEvent(QPaintEvent*)
{
    // Computed afresh, so a repaint between ticks is up to date.
    const double opacity = shownOpacity();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF disc(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(disc);
    // The ring covers the outer 2 points: a 2-point stroke inset by half its width.
    QPen ring(ringColor(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
}

} // namespace plenix::frames::rail
