/*
 * Implements the chrome's general button, its emoji label and the way both appear to assistive
 * technologies. ChromeButtonStyle holds the look as plain functions of its own fields, the theme
 * and a snapshot of inputs; ChromeButton takes that snapshot in styleInputs() and resolves the
 * answers to real colours and sizes. Changes of hover, press, configuration, environment and
 * palette go through restyle(), which sets the fade and the growth springs, recolours the label
 * and asks for a repaint. paintEvent() then works out the fill afresh. For a hover change the
 * snapshot must be taken before m_hovered is written, because the fade starts from the old fill.
 */
#include "app/uikit/ChromeButton.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include "platform/MainThread.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

namespace {

using Variant = ChromeButtonVariant;
using State = ChromeButtonState;

// Sides of the expandingGhost label's square: 16 at rest, 20 while hovered or pressed. In a
// 24-pixel button the grown label is as large as the fill, since 24 less an inset of 2 on both
// sides is 20.
constexpr double expandedSide = 20;
constexpr double restingSide = 16;
constexpr double grownArtwork = 1.1;
constexpr double expandingFillInset = 2;
constexpr double utilityBorderWidth = 1;

double sizeHeight(ChromeButtonSize size)
{
    switch (size) {
    case ChromeButtonSize::extraLarge:
        return 40;
    case ChromeButtonSize::standalone:
        return 36;
    case ChromeButtonSize::large:
        return 32;
    case ChromeButtonSize::medium:
        return 24;
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so a
    // compiler can warn when a new size is not handled.
    return 24;
}

// The radius does not follow the height: standalone is 36 high with a radius of 12, while the
// taller extraLarge has 10.
double sizeRadius(ChromeButtonSize size)
{
    switch (size) {
    case ChromeButtonSize::extraLarge:
        return 10;
    case ChromeButtonSize::standalone:
        return 12;
    case ChromeButtonSize::large:
        return 10;
    case ChromeButtonSize::medium:
        return 8;
    }
    return 8;
}

// Assistive technologies see a chrome button as one button element: its title, its value and
// its hint, and none of the label's parts. A preview is not shown to them at all. An owner may
// name actions of its own for them.
class ChromeButtonAccessible : public QAccessibleWidget {
public:
    ChromeButtonAccessible(ChromeButton* button, ChromeButtonAccessibility accessibility)
        : QAccessibleWidget(button, QAccessible::Button)
        , m_accessibility(std::move(accessibility))
    {
    }

    // The cast holds because the constructor takes nothing but a ChromeButton.
    ChromeButton* button() const { return static_cast<ChromeButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return button()->configuration().title;
        case QAccessible::Value:
            return button()->accessibilityValue();
        case QAccessible::Description:
            return button()->accessibilityHint();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The owner's hidden callback is asked at each query, so its answer may change during the life
    // of the interface. Focusable is cleared along with visibility so that a hidden button is not
    // offered as a focus stop.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->configuration().isPreview || (m_accessibility.hidden && m_accessibility.hidden())) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }

    // The label is a real child widget that QAccessibleWidget would list by itself. These four
    // overrides have to agree that there are no children; with only some of them, a client could
    // still reach the label.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // Names come from actionNames and execution from performAction, and each is tested on its own,
    // so an owner supplies both together. With names alone, doAction() would hand a custom name to
    // QAccessibleWidget.
    QStringList actionNames() const override
    {
        return m_accessibility.actionNames ? m_accessibility.actionNames() : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (m_accessibility.performAction)
            m_accessibility.performAction(name);
        else
            QAccessibleWidget::doAction(name);
    }
    // Once the owner names the actions, the widget's own key bindings no longer belong to them, so
    // none are given.
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return m_accessibility.actionNames ? QStringList() : QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    ChromeButtonAccessibility m_accessibility;
};

// The match on the class name is what makes the casts valid. A button made here has no owner
// callbacks, so it keeps the widget's own actions. A null result leaves the object to other
// factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ChromeButton::staticMetaObject.className()))
        return new ChromeButtonAccessible(static_cast<ChromeButton*>(object), {});
    if (className == QLatin1String(ChromeEmoji::staticMetaObject.className())
        || className == QLatin1String(ChromeTextFieldPreview::staticMetaObject.className()))
        return hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installKitAccessibility()
{
    installAccessibleFactory(accessibleFactory);
}

// The caller receives a new interface; when an accessibility factory returns it to Qt, Qt's cache
// takes ownership.
QAccessibleInterface* chromeButtonAccessible(ChromeButton* button, ChromeButtonAccessibility accessibility)
{
    return new ChromeButtonAccessible(button, std::move(accessibility));
}

// ---- ChromeButtonStyle

ChromeButtonStyle::Metrics ChromeButtonStyle::metrics() const
{
    // A missing width means a square: medium gives 24 by 24 with radius 8, and a width of 60 gives
    // 60 by 24. A frameTitle ignores both the configured width and the size's radius, and its
    // empty width makes sizeHint() measure the label.
    const double height = sizeHeight(size);
    if (layout == Layout::frameTitle)
        return {height, 12, std::nullopt};
    return {height, sizeRadius(size), width.value_or(height)};
}

// The order of the tests is the precedence. Preview comes first because styleInputs() reports a
// preview as not enabled, and it would otherwise always look disabled. Disabled then wins over
// presented and selected, and these win over hover.
ChromeButtonState ChromeButtonStyle::state(const Inputs& inputs) const
{
    if (isPreview)
        return isPresented || isSelected ? State::pressed : State::idle;
    if (!inputs.enabled)
        return State::disabled;
    if (isPresented || isSelected || inputs.pressed)
        return State::pressed;
    return inputs.hovered ? State::hovered : State::idle;
}

// Growth depends on hover and not on the pressed state, so a presented artwork button without the
// pointer stays at 1. An inactive window stops the growth too.
double ChromeButtonStyle::artworkScale(const Inputs& inputs) const
{
    const bool grows = !inputs.reduceMotion && inputs.enabled && !isPreview
        && inputs.activeState != ControlActiveState::inactive && variant == Variant::artwork && artworkHoverEnabled
        && inputs.hovered;
    return grows ? grownArtwork : 1;
}

// Works from the derived state, so a presented or selected button stays expanded without the
// pointer. Under reduced motion the side stays at 16 in each state.
double ChromeButtonStyle::expandingSide(const Inputs& inputs) const
{
    const State shown = state(inputs);
    return !inputs.reduceMotion && (shown == State::hovered || shown == State::pressed) ? expandedSide : restingSide;
}

// Without a theme the platform's label colours serve as fills and a disabled button has none,
// whereas a theme brings its own disabled fill.
StyleColor ChromeButtonStyle::stateFill(Variant variant, const std::optional<themes::ResolvedTheme>& theme, State state)
{
    if (!theme) {
        switch (state) {
        case State::hovered:
            return variant == Variant::artwork ? StyleColor(transparentColor) : PlatformColor::quaternaryLabel;
        case State::pressed:
            return PlatformColor::tertiaryLabel;
        case State::idle:
        case State::disabled:
            return transparentColor;
        }
        return transparentColor;
    }
    const themes::ThemeIconButton& palette = theme->iconButton;
    switch (state) {
    case State::idle:
        return transparentColor;
    case State::hovered:
        // Artwork shows its growth instead of a hover fill.
        return variant == Variant::artwork ? transparentColor : palette.hover;
    case State::pressed:
        return palette.active;
    case State::disabled:
        return palette.disabled;
    }
    return transparentColor;
}

// An empty result tells paintEvent() to skip the layer. The base lies under the state fill, so an
// idle utility button, whose state fill is transparent, still shows its backing.
std::optional<StyleColor> ChromeButtonStyle::baseFill(Variant variant,
    const std::optional<themes::ResolvedTheme>& theme)
{
    if (variant != Variant::utility)
        return std::nullopt;
    if (!theme)
        return PlatformColor::controlBackground;
    return theme->utilityControl.background;
}

std::optional<StyleColor> ChromeButtonStyle::border(Variant variant, const std::optional<themes::ResolvedTheme>& theme)
{
    if (variant != Variant::utility)
        return std::nullopt;
    if (!theme)
        return PlatformColor::secondaryForeground;
    return theme->utilityControl.border;
}

// The preview flag is needed because ChromeButton::labelColor() passes enabled as false for a
// preview, which would otherwise get the disabled icon colour. Without a theme the colour is the
// same whether enabled or not.
StyleColor ChromeButtonStyle::labelColor(const std::optional<themes::ResolvedTheme>& theme, bool enabled,
    bool isPreview)
{
    if (!theme)
        return PlatformColor::primaryForeground;
    return enabled || isPreview ? theme->iconButton.icon : theme->iconButton.disabledIcon;
}

// ---- ChromeEmoji

ChromeEmoji::ChromeEmoji(QString symbol, ChromeButtonSize size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_size(size)
{
    installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

int ChromeEmoji::pointSize(ChromeButtonSize size)
{
    switch (size) {
    case ChromeButtonSize::extraLarge:
    case ChromeButtonSize::standalone:
        return 24;
    case ChromeButtonSize::large:
        return 20;
    case ChromeButtonSize::medium:
        return 14;
    }
    return 14;
}

void ChromeEmoji::setSymbol(QString symbol)
{
    m_symbol = std::move(symbol);
    // The symbol's advance feeds sizeHint(), so the surrounding layout has to be told, besides the
    // repaint.
    updateGeometry();
    update();
}

void ChromeEmoji::setSize(ChromeButtonSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

QFont ChromeEmoji::font(ChromeButtonSize size)
{
    // Sizes are logical pixels, as everywhere in the kit.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt 6.4 falls back by script, not by emoji presentation, so a text font with black-and-white
    // faces (DejaVu has some) would win; the colour emoji font is asked for first by name.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(pointSize(size));
    return font;
}

QString ChromeEmoji::drawnText(QString symbol)
{
    // The colour font maps no U+FE0F (it selects by its sequences instead), and Qt 6.4 breaks the
    // shaping run at a character the font lacks: a sequence such as heart on fire would draw as
    // its parts. The font is an emoji font already, so the selector changes nothing else.
    symbol.remove(QChar(0xFE0F));
    return symbol;
}

QFont ChromeEmoji::emojiFont() const
{
    return font(m_size);
}

// A colour glyph ignores the pen colour, so the label palette that ChromeButton sets cannot dim
// it; the alpha of the theme's disabled icon is used as painter opacity instead. Without a theme a
// disabled emoji stays fully opaque.
double ChromeEmoji::opacity() const
{
    if (uikit::isEnabled(this))
        return 1;
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    return theme ? std::clamp(theme->iconButton.disabledIcon.alpha, 0.0, 1.0) : 1.0;
}

QSize ChromeEmoji::sizeHint() const
{
    const QFontMetricsF metrics(emojiFont());
    // Measures the same stripped text that paintEvent() draws, and rounds up so that a fractional
    // advance is not cut off: 19.2 becomes 20.
    return QSize(int(std::ceil(metrics.horizontalAdvance(drawnText(m_symbol)))), int(std::ceil(metrics.height())));
}

void ChromeEmoji::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.setFont(emojiFont());
    painter.drawText(rect(), Qt::AlignCenter, drawnText(m_symbol));
}

// ---- ChromeButton

ChromeButton::ChromeButton(Configuration configuration, QWidget* label, QWidget* parent)
    : QAbstractButton(parent)
    , m_configuration(std::move(configuration))
    , m_fillAnimation(new QVariantAnimation(this))
    , m_scale(new ChromeSpringAnimation(ChromeMotion::artworkHover(), this))
    , m_side(new ChromeSpringAnimation(ChromeMotion::artworkHover(), this))
{
    PLENIX_ASSERT_MAIN_THREAD();
    installKitAccessibility();
    // Without tracking, Qt sends moves only while a mouse button is held, and hover could not
    // follow the rounded corners.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The animation carries only the progress from 0 to 1. The colours stay out of it:
    // stateFillColor() blends them at each paint with the current target.
    m_fillAnimation->setStartValue(0.0);
    m_fillAnimation->setEndValue(1.0);
    ChromeMotion::emphasis().apply(*m_fillAnimation);
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The resting values are set before the signals are connected, so setting them triggers no
    // layout.
    m_scale->setValue(1.0);
    m_side->setValue(restingSide);
    connect(m_scale, &ChromeSpringAnimation::valueChanged, this, [this] { layoutLabel(); });
    connect(m_side, &ChromeSpringAnimation::valueChanged, this, [this] { layoutLabel(); });
    // When Qt emits either signal isDown() has already changed, so restyle() sees the new state,
    // and passing false ends a running hover fade. Qt also emits them when a held pointer leaves
    // and re-enters the hit shape. On a click, released comes before clicked, so the owner hears
    // that the press ended before the action runs.
    connect(this, &QAbstractButton::pressed, this, [this] {
        const auto previous = styleInputs();
        restyle(false, previous);
        reportPress(true);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        restyle(false, styleInputs());
        reportPress(false);
    });
    // Mouse clicks and click() arrive here. Space calls activate() directly and emits no clicked
    // signal, so code that must hear both belongs in the configuration's action.
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
    setLabel(label);
    apply();
}

// Ends a press the owner still believes in, while m_configuration and its callback are alive. If
// the end was already reported, nothing is sent.
ChromeButton::~ChromeButton()
{
    reportPress(false);
}

// A press may span this call: its end is then reported to the pressChanged of the new
// configuration, as reportPress() reads the callback when it fires.
void ChromeButton::setConfiguration(Configuration configuration)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto previous = styleInputs();
    m_configuration = std::move(configuration);
    apply();
    restyle(false, previous);
}

void ChromeButton::setLabel(QWidget* label)
{
    // The button owns its label. Handing in the same widget again keeps it, and null deletes the
    // old one and leaves the button without a label. m_label is a QPointer, so a label destroyed
    // elsewhere reads as null here.
    if (m_label && m_label != label)
        delete m_label;
    m_label = label;
    if (label != nullptr) {
        label->setParent(this);
        // The button takes the pointer over its whole shape, label included.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        // Changing a widget's parent hides it, so it has to be shown again.
        label->show();
    }
    restyle(false, styleInputs());
    updateGeometry();
}

// The values are positional and must follow the field order of ChromeButtonStyle; two swapped
// flags would still compile. An unset isSelected becomes false here, though accessibilityValue()
// keeps the two apart.
ChromeButtonStyle ChromeButton::style() const
{
    const Configuration& c = m_configuration;
    return ChromeButtonStyle {c.variant, c.size, c.width, c.isPresented, c.isSelected == true, c.isPreview,
        c.artworkHoverEnabled, c.layout, c.pressChanged};
}

bool ChromeButton::isEffectivelyEnabled() const
{
    return uikit::isEnabled(this) && !m_configuration.isPreview;
}

bool ChromeButton::reduceMotion() const
{
    return accessibilityReduceMotion(this) || chromeReduceMotion(this);
}

ChromeButtonStyle::Inputs ChromeButton::styleInputs() const
{
    return {isEffectivelyEnabled(), isDown(), m_hovered, reduceMotion(), controlActiveState(this)};
}

ChromeButtonState ChromeButton::buttonState() const
{
    return style().state(styleInputs());
}

QColor ChromeButton::targetFill(const ChromeButtonStyle::Inputs& inputs) const
{
    const ChromeButtonStyle s = style();
    return resolveStyleColor(ChromeButtonStyle::stateFill(s.variant, browserThemeRef(this), s.state(inputs)),
        palette());
}

// The comparison with m_fadeState covers a paint that falls between a change of state and the
// restyle() that stops the fade. For example, Qt sets the button down before it emits pressed, and
// a paint in between already shows the whole pressed fill.
QColor ChromeButton::stateFillColor() const
{
    // The fade belongs to one hover change; any other change of state since shows at once.
    if (m_fillAnimation->state() != QAbstractAnimation::Running || buttonState() != m_fadeState)
        return targetFill(styleInputs());
    return blendStyleColors(m_fromFill, targetFill(styleInputs()), m_fillAnimation->currentValue().toDouble());
}

QColor ChromeButton::labelColor() const
{
    return resolveStyleColor(ChromeButtonStyle::labelColor(browserThemeRef(this), isEffectivelyEnabled(),
                                 m_configuration.isPreview),
        palette());
}

double ChromeButton::shownArtworkScale() const
{
    return m_scale->value().toDouble();
}

double ChromeButton::shownExpandingSide() const
{
    return m_side->value().toDouble();
}

// The radius is limited to half the shorter side, so a button 10 wide with a nominal 8 gets 5. In
// a 24 by 24 button with radius 8, the point (1, 1) lies about 9.9 from the corner's centre at (8,
// 8) and is outside. paintEvent() computes the same radius; change both together, or clicks stop
// matching the drawn backing.
QPainterPath ChromeButton::hitShape() const
{
    const double radius = std::min({style().metrics().cornerRadius, width() / 2.0, height() / 2.0});
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path;
}

// An explicit status wins, then selection, then presentation. Unset and false differ for
// isSelected: unset reads "Open" or "Closed", false reads "Not selected" whatever isPresented
// says.
QString ChromeButton::accessibilityValue(const std::optional<QString>& status, std::optional<bool> isSelected,
    bool isPresented)
{
    if (status)
        return *status;
    if (!isSelected)
        return isPresented ? QStringLiteral("Open") : QStringLiteral("Closed");
    return *isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

QString ChromeButton::accessibilityValue() const
{
    const Configuration& c = m_configuration;
    return accessibilityValue(c.accessibilityStatus, c.isSelected, c.isPresented);
}

QString ChromeButton::accessibilityHint() const
{
    if (m_configuration.tooltip)
        return *m_configuration.tooltip;
    return m_configuration.showsHelp ? m_configuration.title : QString();
}

// Qt's own tooltip is used only when no chrome tooltip is configured, so the two do not appear
// together. The hint for assistive technologies has no such limit and prefers the chrome tooltip's
// text.
QString ChromeButton::helpTag() const
{
    const Configuration& c = m_configuration;
    return c.showsHelp && !c.isPreview && !c.tooltip ? c.title : QString();
}

// Leaves the fade, the springs and the label's colour alone, which is why setConfiguration(),
// event() and changeEvent() call restyle() after it.
void ChromeButton::apply()
{
    const Configuration& c = m_configuration;
    setObjectName(c.identifier);
    setAccessibleName(c.title);
    setAccessibleDescription(accessibilityHint());
    setToolTip(helpTag());
    // The style draws no focus ring, and a preview or a disabled button takes no focus.
    setFocusPolicy(isEffectivelyEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    if (c.isPreview && isDown())
        setDown(false);
    chromeTooltip(this, c.tooltip, c.identifier,
        c.tooltipEnabled && !c.isPreview && !c.isPresented && c.isSelected != true, ChromeTooltipSize::small);
    updateGeometry();
    layoutLabel();
    update();
}

// The previous inputs are read only when animateHover is true, so callers passing false may take
// them after the change. For a hover change they give the fill to fade from. If the pointer leaves
// when a fade is half done, m_fromFill becomes the half-way blend and the new fade runs from there
// to the idle fill. Under reduced motion no fade starts and the next paint shows the target.
void ChromeButton::restyle(bool animateHover, const ChromeButtonStyle::Inputs& previous)
{
    const ChromeButtonStyle::Inputs now = styleInputs();
    if (animateHover && !now.reduceMotion) {
        // From what was on screen, so a reversal mid-way does not jump.
        m_fromFill = m_fillAnimation->state() == QAbstractAnimation::Running
            ? blendStyleColors(m_fromFill, targetFill(previous), m_fillAnimation->currentValue().toDouble())
            : targetFill(previous);
        m_fadeState = buttonState();
        // Qt ignores start() on a running animation, so it is stopped first to begin again at 0.
        // This must follow the blend above, which still needs the running state and its progress.
        m_fillAnimation->stop();
        m_fillAnimation->start();
    } else if (!animateHover) {
        m_fillAnimation->stop();
    }

    const ChromeButtonStyle s = style();
    const double scale = s.artworkScale(now);
    const double side = s.expandingSide(now);
    // Here both targets are already the resting 1 and 16, so this puts a label caught in
    // mid-growth straight back.
    if (now.reduceMotion) {
        m_scale->setValue(scale);
        m_side->setValue(side);
    } else {
        // Compares with the spring's target and not its present value, so a restyle for another
        // reason, such as a palette change, does not restart a movement already heading there.
        if (m_scale->target().toDouble() != scale)
            m_scale->animateTo(scale);
        if (m_side->target().toDouble() != side)
            m_side->animateTo(side);
    }

    if (m_label) {
        // Starting from the label's own palette keeps its other roles. Three roles are set because
        // widget classes draw their text with different ones: QLabel, for instance, uses
        // WindowText and an edit field uses Text.
        QPalette labelPalette = m_label->palette();
        const QColor color = labelColor();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            labelPalette.setColor(role, color);
        m_label->setPalette(labelPalette);
    }
    layoutLabel();
    update();
}

// An expandingGhost label is forced into a square whatever its size hint. Other labels are first
// limited to the button and then scaled, so a 20-pixel label at 1.1 becomes 22 and sits from 1 to
// 23 in a 24-pixel button.
void ChromeButton::layoutLabel()
{
    if (!m_label)
        return;
    const QPointF centre = QRectF(rect()).center();
    QSizeF size;
    if (m_configuration.variant == Variant::expandingGhost) {
        const double side = shownExpandingSide();
        size = QSizeF(side, side);
    } else {
        const QSizeF natural = QSizeF(m_label->sizeHint()).boundedTo(QSizeF(rect().size()));
        size = natural * shownArtworkScale();
    }
    const QRectF frame(centre - QPointF(size.width() / 2, size.height() / 2), size);
    // Rounds outwards to whole pixels: a side of 17 in a 24-pixel button spans 3.5 to 20.5 and
    // becomes 3 to 21, still centred.
    m_label->setGeometry(frame.toAlignedRect());
}

// The size policy is Fixed, so layouts give the button exactly this size. A button with neither a
// fixed width nor a label falls back to a square.
QSize ChromeButton::sizeHint() const
{
    const ChromeButtonStyle::Metrics m = style().metrics();
    double width = m.width.value_or(0);
    if (!m.width)
        width = m_label ? m_label->sizeHint().width() : m.height;
    return QSize(int(std::ceil(width)), int(std::ceil(m.height)));
}

QSize ChromeButton::minimumSizeHint() const
{
    return sizeHint();
}

void ChromeButton::activate()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Focus moves before the action runs, so an action that sends focus elsewhere has the last
    // word.
    if (m_configuration.focusOnActivation)
        setFocus(Qt::OtherFocusReason);
    // The callable is copied because the action may replace the configuration or delete the button
    // while it runs. No member is read after the call.
    if (const auto action = m_configuration.action)
        action();
}

// Without the early return, each mouse move inside the shape would restart the fade.
void ChromeButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    const auto previous = styleInputs();
    m_hovered = hovered;
    restyle(true, previous);
}

// The flag makes reports alternate between true and false, starting with true, however many paths
// call this. It is set before the callback, so a nested call with the same value does nothing.
void ChromeButton::reportPress(bool pressed)
{
    if (pressed == m_reportedPressed)
        return;
    m_reportedPressed = pressed;
    if (const auto callback = m_configuration.pressChanged)
        callback(pressed);
}

void ChromeButton::reportFocus(bool focused)
{
    if (focused == m_reportedFocus)
        return;
    m_reportedFocus = focused;
    emit focusChanged(focused);
}

bool ChromeButton::event(QEvent* event)
{
    // The event still goes on to the base class below; this branch only refreshes what depends on
    // the environment.
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        const auto previous = styleInputs();
        apply();
        restyle(false, previous);
    }
    return QAbstractButton::event(event);
}

void ChromeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChromeButtonStyle s = style();
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    const double radius = std::min({s.metrics().cornerRadius, width() / 2.0, height() / 2.0});
    const QRectF frame(rect());
    if (const auto base = ChromeButtonStyle::baseFill(s.variant, theme)) {
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        painter.fillPath(path, resolveStyleColor(*base, palette()));
    }
    // Only the drawn fill is inset; hitShape() still covers the whole button, so the 2-pixel rim
    // takes hover and clicks.
    const QRectF fillRect = s.variant == Variant::expandingGhost
        ? frame.adjusted(expandingFillInset, expandingFillInset, -expandingFillInset, -expandingFillInset)
        : frame;
    QPainterPath fill;
    fill.addRoundedRect(fillRect, radius, radius);
    painter.fillPath(fill, stateFillColor());
    if (const auto stroke = ChromeButtonStyle::border(s.variant, theme)) {
        // A pen is centred on its path, so the path moves in by half the border to keep the
        // 1-pixel stroke inside the widget. The radius shrinks by the same half, 8 to 7.5, which
        // leaves the outer edge on the backing's curve.
        const double half = utilityBorderWidth / 2;
        QPen pen(resolveStyleColor(*stroke, palette()), utilityBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double inner = std::max(0.0, radius - half);
        painter.drawRoundedRect(frame.adjusted(half, half, -half, -half), inner, inner);
    }
}

void ChromeButton::resizeEvent(QResizeEvent* event)
{
    layoutLabel();
    QAbstractButton::resizeEvent(event);
}

void ChromeButton::keyPressEvent(QKeyEvent* event)
{
    // Space is kept from QAbstractButton, which would click on release. The button therefore never
    // goes down for Space, and pressChanged is not called. Repeats are accepted without acting, so
    // they do not reach the parent either.
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (!isEffectivelyEnabled()) {
        // Not consumed: the press goes on to the handlers around the button.
        event->ignore();
        return;
    }
    event->accept();
    // Activation is on key-down only; holding the key activates once.
    if (!event->isAutoRepeat())
        activate();
}

void ChromeButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    // Follows the same rule as the key press, so while the enabled state holds, the handlers
    // around the button see both halves of a Space press or neither.
    if (isEffectivelyEnabled())
        event->accept();
    else
        event->ignore();
}

void ChromeButton::mousePressEvent(QMouseEvent* event)
{
    // A preview is an inert picture: clicks do nothing.
    if (m_configuration.isPreview) {
        // Accepted and not ignored, because an ignored mouse event would travel on to the parent
        // widget. The release and double-click handlers do the same.
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ChromeButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_configuration.isPreview) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void ChromeButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_configuration.isPreview) {
        event->accept();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

void ChromeButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(hitShape().contains(event->position()));
    // The base class compares hitButton() with isDown() during a drag and emits pressed or
    // released as the pointer crosses the edge.
    QAbstractButton::mouseMoveEvent(event);
}

void ChromeButton::enterEvent(QEnterEvent* event)
{
    setHovered(hitShape().contains(event->position()));
    QAbstractButton::enterEvent(event);
}

void ChromeButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ChromeButton::focusInEvent(QFocusEvent* event)
{
    // Qt lets code focus any widget; a preview or a disabled button hands the focus back.
    if (!isEffectivelyEnabled()) {
        // This leads to a focus-out event, but m_reportedFocus was never set for the refused
        // focus, so reportFocus() emits nothing.
        clearFocus();
        return;
    }
    QAbstractButton::focusInEvent(event);
    reportFocus(true);
}

void ChromeButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    reportFocus(false);
}

void ChromeButton::hideEvent(QHideEvent* event)
{
    // A button that leaves the screen mid-press ends the press without firing, and says so once.
    if (isDown())
        setDown(false);
    reportPress(false);
    setHovered(false);
    QAbstractButton::hideEvent(event);
}

void ChromeButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        auto previous = styleInputs();
        previous.enabled = !previous.enabled;
        // The focus policy depends on the enabled state, so the configuration is applied again as
        // well as the colours.
        apply();
        restyle(false, previous);
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) {
        // Colours without a theme resolve against the palette, and artwork growth depends on
        // whether the window is active, so both events need a restyle but no new configuration.
        restyle(false, styleInputs());
    }
    QAbstractButton::changeEvent(event);
}

// QAbstractButton asks this on press, move and release, so the cut-off corners take no clicks,
// just as they take no hover.
bool ChromeButton::hitButton(const QPoint& pos) const
{
    return !m_configuration.isPreview && hitShape().contains(QPointF(pos));
}

} // namespace plenix::uikit
