/*
 * Draws a text button and picks its colours. Static style functions map a variant, a theme and a
 * state to a StyleColor, which resolveStyleColor turns into a QColor through the widget's palette.
 * The widget stores no current colour: a paint asks for the target afresh and, while the animation
 * runs, blends towards it from the colours saved when the change began. State changes therefore go
 * through restyle, which either saves those colours and restarts the animation or stops it. Press
 * signals, hiding and destruction meet in reportPress, which passes on only real changes.
 */
#include "app/uikit/ChromeActionButtonStyle.h"

#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

namespace {

using Variant = ChromeActionButtonStyle::Variant;

// The gap between an icon and the text of a label.
constexpr double iconSpacing = 4;

struct PlateRoles {
    themes::SRGB rest;
    themes::SRGB hovered;
    themes::SRGB pressed;
};

// Ghost and downloadRow reuse the secondary shades shifted by a step: ghost starts clear and
// reaches the secondary resting shade on hover, while downloadRow already rests on the secondary
// hover shade.
PlateRoles plateRoles(Variant variant, const themes::ThemeActionButton& palette)
{
    switch (variant) {
    case Variant::primary:
        return {palette.primary, palette.primaryHover, palette.primaryActive};
    case Variant::secondary:
        return {palette.secondary, palette.secondaryHover, palette.secondaryActive};
    case Variant::destructive:
        return {palette.destructive, palette.destructiveHover, palette.destructiveActive};
    case Variant::ghost:
        return {transparentColor, palette.secondary, palette.secondaryHover};
    case Variant::downloadRow:
        return {palette.secondaryHover, palette.secondaryActive, palette.rowPressed};
    }
    return {palette.secondary, palette.secondaryHover, palette.secondaryActive};
}

themes::SRGB enabledTextRole(Variant variant, const themes::ThemeActionButton& palette)
{
    switch (variant) {
    case Variant::primary:
        return palette.primaryText;
    case Variant::secondary:
    case Variant::ghost:
        return palette.secondaryText;
    case Variant::destructive:
        return palette.destructiveText;
    case Variant::downloadRow:
        // The row's label takes the primary plate colour, not primaryText.
        return palette.primary;
    }
    return palette.secondaryText;
}

} // namespace

// Weights each channel by its alpha, interpolates, then divides the blended alpha out again.
// Halfway from clear black to opaque white, alpha is 0.5 and the weighted channel is 0.5, so the
// result is white at half opacity; blending the plain channels would give grey.
QColor blendStyleColors(const QColor& from, const QColor& to, double progress)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    const double alpha = from.alphaF() + (to.alphaF() - from.alphaF()) * t;
    // A blend with no alpha left has no colour to recover, and channel would divide by zero.
    if (alpha <= 0)
        return QColor::fromRgbF(0, 0, 0, 0);
    const auto channel = [&](double a, double b) {
        const double premultiplied = a * from.alphaF() + (b * to.alphaF() - a * from.alphaF()) * t;
        return float(std::clamp(premultiplied / alpha, 0.0, 1.0));
    };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
        channel(from.blueF(), to.blueF()), float(alpha));
}

// Platform colours are read from the palette's Active group whatever state the window or widget is
// in, so they do not shift when the window loses focus.
QColor resolveStyleColor(const StyleColor& color, const QPalette& palette)
{
    if (const auto* srgb = std::get_if<themes::SRGB>(&color))
        return toQColor(*srgb);
    switch (std::get<PlatformColor>(color)) {
    case PlatformColor::control:
        return palette.color(QPalette::Active, QPalette::Button);
    case PlatformColor::primaryForeground:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case PlatformColor::secondaryForeground:
    case PlatformColor::tertiaryLabel:
    case PlatformColor::quaternaryLabel: {
        const PlatformColor which = std::get<PlatformColor>(color);
        QColor label = palette.color(QPalette::Active, QPalette::WindowText);
        label.setAlphaF(which == PlatformColor::secondaryForeground ? 0.5f
                : which == PlatformColor::tertiaryLabel             ? 0.26f
                                                                    : 0.1f);
        return label;
    }
    case PlatformColor::controlBackground:
        return palette.color(QPalette::Active, QPalette::Base);
    case PlatformColor::accent:
        return palette.color(QPalette::Active, QPalette::Highlight);
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

// The values fill Metrics by position, so their order must match the struct: font, tracking,
// leading inset, trailing inset, height, corner radius. The font is held by address and must
// outlive the Metrics.
ChromeActionButtonStyle::Metrics ChromeActionButtonStyle::metrics(Variant variant)
{
    switch (variant) {
    case Variant::primary:
    case Variant::secondary:
    case Variant::destructive:
        return {&ChromeTypography::label(), -0.065, 10, 10, 32, 10};
    case Variant::ghost:
        return {&ChromeTypography::label(), -0.065, 0, 4, 28, 8};
    case Variant::downloadRow:
        return {&ChromeTypography::downloadAction(), -0.144, 5, 5, 24, 5};
    }
    return {&ChromeTypography::label(), -0.065, 10, 10, 32, 10};
}

StyleColor ChromeActionButtonStyle::fill(Variant variant, const std::optional<themes::ResolvedTheme>& theme,
    State state)
{
    // Without a theme the state is ignored: hover, press and disabling leave the plate unchanged.
    if (!theme)
        return PlatformColor::control;
    const themes::ThemeActionButton& palette = theme->actionButton;
    if (!state.enabled)
        return variant == Variant::ghost ? transparentColor : palette.disabled;
    const PlateRoles roles = plateRoles(variant, palette);
    // A pressed button is normally hovered too, so pressed has to be tested first.
    if (state.pressed)
        return roles.pressed;
    if (state.hovered)
        return roles.hovered;
    return roles.rest;
}

StyleColor ChromeActionButtonStyle::text(Variant variant, const std::optional<themes::ResolvedTheme>& theme,
    State state)
{
    if (!theme)
        return PlatformColor::primaryForeground;
    if (!state.enabled)
        return theme->actionButton.disabledText;
    return enabledTextRole(variant, theme->actionButton);
}

ChromeActionButton::ChromeActionButton(ChromeActionButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_animation(new QVariantAnimation(this))
{
    // The rounded plate leaves out the widget's corners, so hover has to be rechecked on moves
    // made with no button held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    ChromeMotion::emphasis().apply(*m_animation);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // A press or release also stops a hover fade under way, so the plate jumps straight to its new
    // colour.
    connect(this, &QAbstractButton::pressed, this, [this] {
        restyle(Transition::immediate);
        reportPress(true);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        restyle(Transition::immediate);
        reportPress(false);
    });
}

ChromeActionButton::ChromeActionButton(const QString& text, ChromeActionButtonStyle style, QWidget* parent)
    : ChromeActionButton(std::move(style), parent)
{
    setText(text);
}

ChromeActionButton::~ChromeActionButton()
{
    reportPress(false);
}

// The variant sets the insets, height and font, hence updateGeometry. m_reportedPressed is kept,
// so if a press is under way its closing false goes to the new style's callback.
void ChromeActionButton::setActionStyle(ChromeActionButtonStyle style)
{
    m_style = std::move(style);
    updateGeometry();
    restyle(Transition::immediate);
}

ChromeActionButtonStyle::State ChromeActionButton::state() const
{
    return {uikit::isEnabled(this), m_hovered, isDown()};
}

QColor ChromeActionButton::targetFill(ChromeActionButtonStyle::State state) const
{
    return resolveStyleColor(ChromeActionButtonStyle::fill(m_style.variant, browserThemeRef(this), state), palette());
}

QColor ChromeActionButton::targetText(ChromeActionButtonStyle::State state) const
{
    return resolveStyleColor(ChromeActionButtonStyle::text(m_style.variant, browserThemeRef(this), state), palette());
}

// Takes the state as a parameter so that restyle can ask what was showing after the state has
// already changed. When no animation runs, the saved colours are stale and the target alone
// counts.
QColor ChromeActionButton::shownFill(ChromeActionButtonStyle::State state) const
{
    if (m_animation->state() != QAbstractAnimation::Running)
        return targetFill(state);
    return blendStyleColors(m_fromFill, targetFill(state), m_animation->currentValue().toDouble());
}

QColor ChromeActionButton::shownText(ChromeActionButtonStyle::State state) const
{
    if (m_animation->state() != QAbstractAnimation::Running)
        return targetText(state);
    return blendStyleColors(m_fromText, targetText(state), m_animation->currentValue().toDouble());
}

QColor ChromeActionButton::fillColor() const
{
    return shownFill(state());
}

QColor ChromeActionButton::textColor() const
{
    return shownText(state());
}

void ChromeActionButton::restyle(Transition transition, ChromeActionButtonStyle::State previous)
{
    if (transition == Transition::animated) {
        // Start from what was on screen before the change, so a reversal mid-way does not jump.
        m_fromFill = shownFill(previous);
        // Both colours must be read before stop, because shownFill and shownText return the plain
        // target once the animation is not running. Leaving at a blend of 0.3 into a hover fade
        // saves that 30 % mix, and the new fade runs from there back to rest.
        m_fromText = shownText(previous);
        // Calling start on a running animation does nothing, so it is stopped first to begin again
        // at 0.
        m_animation->stop();
        m_animation->start();
    } else {
        m_animation->stop();
    }
    update();
}

void ChromeActionButton::restyle(Transition transition)
{
    restyle(transition, state());
}

void ChromeActionButton::setHovered(bool hovered)
{
    // Mouse moves call this continually; without the check each one would restart the fade.
    if (hovered == m_hovered)
        return;
    // Has to be taken before m_hovered changes, as state() reads it.
    const ChromeActionButtonStyle::State previous = state();
    m_hovered = hovered;
    restyle(accessibilityReduceMotion(this) ? Transition::immediate : Transition::animated, previous);
}

void ChromeActionButton::reportPress(bool pressed)
{
    if (pressed == m_reportedPressed)
        return;
    // Recorded before the call, so a callback that leads back here with the same value is not told
    // twice.
    m_reportedPressed = pressed;
    // A copy, so a callback that restyles the button does not destroy what is running.
    if (const auto callback = m_style.pressChanged)
        callback(pressed);
}

QFont ChromeActionButton::labelFont() const
{
    const auto metrics = ChromeActionButtonStyle::metrics(m_style.variant);
    QFont font = *metrics.font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, metrics.tracking);
    return font;
}

QPainterPath ChromeActionButton::platePath() const
{
    const auto metrics = ChromeActionButtonStyle::metrics(m_style.variant);
    const QRectF plate(rect());
    // Limits the radius on a small plate: 12 wide and 32 high with a corner of 10 gives min(10, 6,
    // 16) = 6.
    const double radius = std::min({metrics.cornerRadius, plate.width() / 2, plate.height() / 2});
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    return path;
}

// Adds the insets to the label and rounds up so the text is not cut. A secondary label 50.3 wide
// gives 10 + 50.3 + 10 = 70.3, so 71 by 32; an icon 16 wide adds 16 + 4 and makes the width 91.
QSize ChromeActionButton::sizeHint() const
{
    const auto metrics = ChromeActionButtonStyle::metrics(m_style.variant);
    double content = QFontMetricsF(labelFont()).horizontalAdvance(text());
    if (!icon().isNull())
        content += iconSize().width() + (text().isEmpty() ? 0 : iconSpacing);
    const double width = metrics.leadingInset + content + metrics.trailingInset;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height)));
}

QSize ChromeActionButton::minimumSizeHint() const
{
    return sizeHint();
}

bool ChromeActionButton::event(QEvent* event)
{
    if (event->type() == EnvironmentChangeEvent::eventType())
        restyle(Transition::immediate);
    return QAbstractButton::event(event);
}

void ChromeActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(platePath(), fillColor());

    const auto metrics = ChromeActionButtonStyle::metrics(m_style.variant);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double leading = rightToLeft ? metrics.trailingInset : metrics.leadingInset;
    const double trailing = rightToLeft ? metrics.leadingInset : metrics.trailingInset;
    const QFont font = labelFont();
    const QFontMetricsF fontMetrics(font);
    const double textWidth = fontMetrics.horizontalAdvance(text());
    const bool hasIcon = !icon().isNull();
    const QSizeF iconBox = hasIcon ? QSizeF(iconSize()) : QSizeF();
    const double gap = hasIcon && !text().isEmpty() ? iconSpacing : 0;
    const double content = iconBox.width() + gap + textWidth;
    const double available = width() - leading - trailing;
    // Centres the label in what the insets leave: width 91, insets of 10 and content of 70.3 give
    // 10 + 0.7 / 2 = 10.35. Content that is too wide makes the remainder negative and sticks out
    // equally on both sides.
    double x = leading + (available - content) / 2;
    const QColor foreground = textColor();

    auto drawIcon = [&](double left) {
        const qreal ratio = devicePixelRatioF();
        QImage tinted = icon().pixmap(iconSize(), ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&tinted);
        // SourceIn keeps the icon's alpha and replaces its colour, so the icon serves only as a
        // mask; this needs an image format with alpha.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), foreground);
        tint.end();
        const QRectF target(left, (height() - iconBox.height()) / 2, iconBox.width(), iconBox.height());
        painter.drawImage(target, tinted);
    };

    if (hasIcon && !rightToLeft) {
        drawIcon(x);
        x += iconBox.width() + gap;
    }
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Right to left, the icon sits to the right of the text, so x was not moved before the text
    // was drawn.
    if (hasIcon && rightToLeft)
        drawIcon(x + textWidth + gap);
}

void ChromeActionButton::enterEvent(QEnterEvent* event)
{
    setHovered(platePath().contains(event->position()));
    QAbstractButton::enterEvent(event);
}

void ChromeActionButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ChromeActionButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(platePath().contains(event->position()));
    QAbstractButton::mouseMoveEvent(event);
}

void ChromeActionButton::hideEvent(QHideEvent* event)
{
    // A button that leaves the screen mid-press ends the press without firing, and says so once.
    if (isDown())
        setDown(false);
    // setDown emits no released signal, so the end of the press is reported here.
    reportPress(false);
    setHovered(false);
    QAbstractButton::hideEvent(event);
}

void ChromeActionButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Only the row variant fades between its enabled and disabled colours, and it does so
        // even under Reduce Motion.
        ChromeActionButtonStyle::State previous = state();
        // The event comes after the switch, so state() already holds the new value; flipping it
        // back gives the colours to fade from. A row just disabled has enabled false now and true
        // in previous.
        previous.enabled = !previous.enabled;
        restyle(m_style.variant == Variant::downloadRow ? Transition::animated : Transition::immediate, previous);
    } else if (event->type() == QEvent::PaletteChange) {
        restyle(Transition::immediate);
    }
    QAbstractButton::changeEvent(event);
}

bool ChromeActionButton::hitButton(const QPoint& pos) const
{
    return platePath().contains(QPointF(pos));
}

} // namespace plenix::uikit
