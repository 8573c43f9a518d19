/*
 * Builds the popover's panel: a row of three appearance segments, a grid of round preset swatches
 * and an error line. State flows one way, from the owner model: its signals and setConfiguration()
 * run refresh(), which pushes colours, selection and enablement into the child widgets, and
 * layoutParts() then places them and fixes the height. Clicks go the other way, as a new
 * preference handed to the owner's choose(). The panel does not close itself; on Escape it calls
 * willDismiss and then dismiss, and leaves the rest to whoever supplied them.
 */
#include "app/plenixes/themes/picker/ThemeSelector.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <array>
#include <cmath>

namespace plenix::themes {
namespace {

// The position here is also the segment's id in the button group and its index in the
// constructor's titles, so the three must keep the same order.
constexpr std::array<ThemeAppearance, 3> appearanceOrder {ThemeAppearance::light, ThemeAppearance::dark,
    ThemeAppearance::system};

// Without a theme the fallback is returned untouched, which lets refresh() run before any theme
// has been applied.
QColor shellColor(const ResolvedTheme* theme, ThemeRole role, QColor fallback)
{
    return theme ? uikit::toQColor(uikit::roleColor(theme->shell, role)) : fallback;
}

// Reads the swatch's configuration at each query instead of keeping a copy, so a screen reader
// gets the selection as refresh() last set it.
class SwatchAccessible final : public QAccessibleWidget {
public:
    explicit SwatchAccessible(ThemeSwatch* swatch)
        : QAccessibleWidget(swatch, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        const auto& configuration = static_cast<ThemeSwatch*>(widget())->configuration();
        switch (kind) {
        case QAccessible::Name:
            return configuration.preset ? QString::fromStdString(configuration.preset->name) : QString();
        case QAccessible::Value:
            return configuration.selected ? QStringLiteral("Selected") : QString();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<ThemeSwatch*>(widget())->configuration().selected;
        return state;
    }
};

QAccessibleInterface* selectorAccessibility(const QString& className, QObject* object)
{
    // The static_cast below rests on this class name check; null tells the caller that this
    // factory does not serve the object.
    if (className == QLatin1String(ThemeSwatch::staticMetaObject.className()))
        return new SwatchAccessible(static_cast<ThemeSwatch*>(object));
    return nullptr;
}

void installSelectorAccessibility()
{
    uikit::installAccessibleFactory(selectorAccessibility);
}

// One segment of the appearance choice: the tint fills the chosen one.
class AppearanceSegment final : public QAbstractButton {
public:
    AppearanceSegment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFont(uikit::ChromeTypography::label());
    }
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The Active group is used for an enabled segment even in an inactive window, so its text
        // does not change when the window loses activation.
        QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            // Disabling halves the alpha alone. The lightness test below ignores alpha, so the
            // text keeps its colour: a tint of (176, 208, 240) has lightness (240 + 176) / 2 /
            // 255, about 0.82, and takes black text either way.
            QColor fill = tint;
            if (!isEnabled())
                fill.setAlphaF(fill.alphaF() * 0.5);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
            // Text on the tint takes whichever of black or white reads better.
            ink = fill.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The track behind the three segments.
class AppearanceTrack final : public QWidget {
public:
    explicit AppearanceTrack(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A faint veil of the text colour darkens a light panel and lightens a dark one, so no
        // separate track colour is needed.
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.08);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

} // namespace

// Division rounded up: with 5 columns, 11 swatches would give (11 + 4) / 5 = 3 rows, and 0
// swatches give 0.
std::size_t ThemeSelectorLayout::rows(std::size_t count)
{
    return (count + columns - 1) / columns;
}

double ThemeSelectorLayout::gridHeight(std::size_t count)
{
    const std::size_t n = rows(count);
    // Gaps lie between rows, one fewer than the rows. The test for 0 is needed because n is
    // unsigned and n - 1 would wrap to a huge number.
    return n == 0 ? 0 : double(n) * disc + double(n - 1) * rowSpacing;
}

// Relative to gridOrigin(), filling row by row: with 5 columns, index 7 would fall in row 1,
// column 2. The disc is centred in its column, whatever the column's width.
QPointF ThemeSelectorLayout::centre(std::size_t index)
{
    const std::size_t row = index / columns;
    const std::size_t columnIndex = index % columns;
    return {double(columnIndex) * (column + columnSpacing) + column / 2, double(row) * (disc + rowSpacing) + disc / 2};
}

QPointF ThemeSelectorLayout::gridOrigin()
{
    // The grid is centred in the width inside the insets.
    return {inset + (width - 2 * inset - gridWidth) / 2, top + appearanceHeight + spacing};
}

ThemeSwatch::ThemeSwatch(Configuration configuration, QWidget* parent)
    : QAbstractButton(parent)
    , m_configuration(std::move(configuration))
    , m_ring(new QVariantAnimation(this))
{
    installSelectorAccessibility();
    setFixedSize(28, 28);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint as the pointer enters or leaves. A selected swatch needs this: its ring
    // stays at full strength and just changes colour.
    setAttribute(Qt::WA_Hover);
    connect(m_ring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_ringShown = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy, because choosing can make the selector refresh and give this swatch a new
        // configuration while the function is still running.
        if (const auto choose = m_configuration.choose)
            choose();
    });
    // The argument is a copy of the member, assigned back to it; the call is made to set the names
    // and the ring's first state.
    setConfiguration(m_configuration);
}

ThemeSwatch::~ThemeSwatch() = default;

void ThemeSwatch::setConfiguration(Configuration configuration)
{
    m_configuration = std::move(configuration);
    if (m_configuration.preset) {
        setObjectName(QStringLiteral("theme.preset.") + QString::fromStdString(m_configuration.preset->id));
        setToolTip(QString::fromStdString(m_configuration.preset->name));
        setAccessibleName(QString::fromStdString(m_configuration.preset->name));
    }
    // The ring jumps to its state, so a refresh of the selector also cuts short a fade in
    // progress.
    moveRing(false);
    update();
}

bool ThemeSwatch::reduceMotion() const
{
    return uikit::accessibilityReduceMotion(this);
}

// A neutral preset gets the theme's boundary colour in full. Other presets get a trace of the ink,
// scaled from its own alpha: an opaque ink becomes 0.16 in dark mode and 0.06 in light mode.
QColor ThemeSwatch::rimColor() const
{
    if (m_configuration.preset && m_configuration.preset->isNeutral())
        return m_configuration.boundary;
    QColor ink = m_configuration.ink;
    ink.setAlphaF(ink.alphaF() * (m_configuration.mode == ThemeMode::dark ? 0.16 : 0.06));
    return ink;
}

// Hover and focus win over selection, so a selected swatch under the pointer shows the focus
// colour. moveRing() also uses the result: no colour means a target of 0.
std::optional<QColor> ThemeSwatch::ringColor() const
{
    if (m_hovered || hasFocus())
        return m_configuration.focus;
    if (m_configuration.selected)
        return m_configuration.ink;
    return std::nullopt;
}

QSize ThemeSwatch::sizeHint() const
{
    return {28, 28};
}

void ThemeSwatch::moveRing(bool animated)
{
    const double target = ringColor() ? 1 : 0;
    if (!animated || reduceMotion()) {
        m_ring->stop();
        m_ringShown = target;
        update();
        return;
    }
    // A fade already heading for this target is left to finish, since starting again would stretch
    // it.
    if (m_ring->state() == QAbstractAnimation::Running && m_ring->endValue().toDouble() == target)
        return;
    m_ring->stop();
    uikit::ChromeMotion::emphasis().apply(*m_ring);
    // Starts from the strength reached so far, so a change of direction at 0.4 runs from 0.4 and
    // does not jump to an end first.
    m_ring->setStartValue(m_ringShown);
    m_ring->setEndValue(target);
    m_ring->start();
}

void ThemeSwatch::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    moveRing(true);
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    if (!m_configuration.preset)
        return;
    const ThemePreset& preset = *m_configuration.preset;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double half = ThemeSelectorLayout::disc / 2;
    const QRectF disc(centre - QPointF(half, half), QSizeF(ThemeSelectorLayout::disc, ThemeSelectorLayout::disc));
    painter.setPen(Qt::NoPen);
    // The plain colour goes down first and serves alone when the preset has no gradient for this
    // mode; translucent stops would show it through.
    painter.setBrush(uikit::toQColor(preset.color(m_configuration.mode).display));
    painter.drawEllipse(disc);
    // QGradient refuses stops outside 0…1, so positions are clamped: a stop at 1.2 lands on 1 and
    // is not lost.
    if (const auto& gradient = preset.gradient(m_configuration.mode)) {
        // Corner to corner whatever the gradient's own angle.
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        for (const ThemeGradient::Stop& stop : gradient->stops)
            fill.setColorAt(std::clamp(stop.position, 0.0, 1.0), uikit::toQColor(stop.color.display));
        painter.setBrush(fill);
        painter.drawEllipse(disc);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rimColor(), 1));
    // The pen is 1 wide and centred on its path, so half a point of inset keeps the rim inside the
    // disc.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    if (const auto ring = ringColor(); ring && m_ringShown > 0) {
        QColor colour = *ring;
        // Clamped because an easing curve may carry the animated value outside 0…1.
        colour.setAlphaF(colour.alphaF() * std::clamp(m_ringShown, 0.0, 1.0));
        const double ringHalf = ThemeSelectorLayout::ring / 2;
        // The pen reaches 0.75 to either side of the circle, so the ring's diameter plus 1.5 must
        // stay within the widget's 28 or the ring is clipped.
        painter.setPen(QPen(colour, 1.5));
        painter.drawEllipse(
            QRectF(centre - QPointF(ringHalf, ringHalf), QSizeF(ThemeSelectorLayout::ring, ThemeSelectorLayout::ring)));
    }
}

void ThemeSwatch::keyPressEvent(QKeyEvent* event)
{
    // Space picks on key-down; the button's own release click must not pick again.
    if (event->key() == Qt::Key_Space && isEnabled()) {
        // Repeats from a held key are accepted without choosing, so one long press picks once.
        if (const auto choose = m_configuration.choose; choose && !event->isAutoRepeat())
            choose();
        event->accept();
        return;
    }
    // A disabled swatch leaves Space unaccepted, so the event can go on to its parent.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ThemeSwatch::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void ThemeSwatch::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(hitButton(event->position().toPoint()));
}

void ThemeSwatch::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

// hasFocus() already gives the new answer when this event arrives, so moveRing() sees the right
// state. The change is not animated, which keeps the ring in step with fast keyboard moves.
void ThemeSwatch::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    moveRing(false);
}

void ThemeSwatch::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    moveRing(false);
}

// Measures from the pixel's centre and compares squares, so no root is needed. The corner pixel
// (0, 0) is 13.5 off on both axes: 364.5 is more than 196, the square of half the widget's width,
// so it misses even a disc that fills the widget. QAbstractButton asks this before taking a mouse
// press.
bool ThemeSwatch::hitButton(const QPoint& pos) const
{
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const double radius = ThemeSelectorLayout::disc / 2;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

ThemeSelector::ThemeSelector(Configuration configuration, QWidget* parent)
    : QWidget(parent)
    , m_configuration(std::move(configuration))
    , m_appearanceView(new AppearanceTrack(this))
    , m_appearance(new QButtonGroup(this))
    , m_error(new QLabel(this))
{
    installSelectorAccessibility();
    setObjectName(QStringLiteral("theme.selector"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Keyboard focus without the platform's ring: focus shows on the swatches themselves.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(int(ThemeSelectorLayout::width));

    m_appearanceView->setObjectName(QStringLiteral("theme.appearance"));
    m_appearanceView->setAccessibleName(QStringLiteral("Appearance"));
    const QString titles[] = {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
    for (int id = 0; id < 3; ++id)
        m_appearance->addButton(new AppearanceSegment(titles[id], m_appearanceView), id);
    m_appearance->setExclusive(true);
    // idClicked comes from clicks and not from setChecked(), so refresh() can set the segments
    // without making a choice.
    connect(m_appearance, &QButtonGroup::idClicked, this,
        [this](int id) { chooseAppearance(appearanceOrder[std::size_t(id)]); });

    // The swatch and its callback keep the preset's address, so the list returned by
    // ThemePreset::all() must stay in place for as long as the selector lives.
    for (const ThemePreset& preset : ThemePreset::all()) {
        ThemeSwatch::Configuration swatch;
        swatch.preset = &preset;
        swatch.choose = [this, &preset] { choosePreset(preset); };
        m_swatches.push_back(new ThemeSwatch(std::move(swatch), this));
    }

    m_error->setObjectName(QStringLiteral("theme.selection.error"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    // The caption font: the label's family at the caption's size.
    QFont caption = uikit::ChromeTypography::label();
    caption.setPointSizeF(10);
    m_error->setFont(caption);
    m_error->hide();
    setConfiguration(std::move(m_configuration));
}

ThemeSelector::~ThemeSelector()
{
    // Cut before the members are destroyed; QObject's destructor would drop the connections too,
    // but after they are gone.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
}

void ThemeSelector::setConfiguration(Configuration configuration)
{
    // The constructor stores the configuration before it calls this, so comparing owners cannot be
    // relied on there; the empty list is what gets the first connections made. Later calls with
    // the same owner keep the connections they have.
    const bool ownerChanged = configuration.owner != m_configuration.owner || m_connections.empty();
    m_configuration = std::move(configuration);
    if (ownerChanged) {
        for (const QMetaObject::Connection& connection : m_connections)
            disconnect(connection);
        m_connections.clear();
        if (ThemePresentation* owner = m_configuration.owner) {
            for (auto signal : {&ThemePresentation::appliedChanged, &ThemePresentation::previewChanged,
                     &ThemePresentation::committedChanged, &ThemePresentation::errorChanged,
                     &ThemePresentation::recoveryNoticeChanged})
                m_connections.push_back(connect(owner, signal, this, &ThemeSelector::refresh));
        }
    }
    refresh();
}

// The preference that a new choice builds on: a running preview comes before the committed one, so
// choices made in a row add up.
ThemePreference ThemeSelector::current() const
{
    if (!m_configuration.owner)
        return ThemePreset::defaultPlenixPreference();
    const ThemePresentation& owner = *m_configuration.owner;
    return owner.preview() ? *owner.preview() : owner.committed();
}

// Taken from the applied theme and not from the preference, whose appearance may be "system" and
// so name no mode.
ThemeMode ThemeSelector::shownMode() const
{
    const auto* owner = m_configuration.owner;
    return owner && owner->applied() ? owner->applied()->theme.input.mode : ThemeMode::light;
}

// Null when no swatch has this id.
ThemeSwatch* ThemeSelector::swatch(std::string_view preset) const
{
    for (ThemeSwatch* swatch : m_swatches)
        if (swatch->configuration().preset && swatch->configuration().preset->id == preset)
            return swatch;
    return nullptr;
}

void ThemeSelector::refresh()
{
    const ThemePresentation* owner = m_configuration.owner;
    // The theme on screen; without one the platform's colours serve.
    const ResolvedTheme* theme = owner && owner->applied() ? &owner->applied()->theme : nullptr;
    const ThemeMode mode = shownMode();
    // The popover follows the shown theme's mode.
    QPalette palette = uikit::colorSchemePalette(
        mode == ThemeMode::dark ? uikit::ChromeColorScheme::dark : uikit::ChromeColorScheme::light);
    palette.setColor(QPalette::Window, shellColor(theme, ThemeRole::elevated, palette.color(QPalette::Window)));
    const QColor ink = shellColor(theme, ThemeRole::textPrimary, palette.color(QPalette::Active, QPalette::WindowText));
    // Both groups get the ink so that the text looks the same in an inactive window; the Disabled
    // group keeps the platform palette's colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, ink);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, ink);
    setPalette(palette);
    const QColor boundary = shellColor(theme, ThemeRole::boundary, palette.color(QPalette::Mid));
    const QColor focus = shellColor(theme, ThemeRole::focus, palette.color(QPalette::Highlight));
    const QColor tint =
        theme ? uikit::toQColor(theme->appearanceSelectionTint.display) : palette.color(QPalette::Highlight);

    const ThemePreference preference = current();
    const bool enabled = m_configuration.canSelect;
    m_appearanceView->setEnabled(enabled);
    for (int id = 0; id < 3; ++id) {
        auto* segment = static_cast<AppearanceSegment*>(m_appearance->button(id));
        segment->tint = tint;
        const QSignalBlocker quiet(segment);
        // Qt refuses to uncheck the checked button of an exclusive group, so false has no effect
        // on it. It gives way when the loop checks the segment that matches the preference.
        segment->setChecked(appearanceOrder[std::size_t(id)] == preference.appearance);
        segment->update();
    }
    for (ThemeSwatch* swatch : m_swatches) {
        // Starts from the swatch's present configuration to carry over its preset and its choose
        // callback.
        ThemeSwatch::Configuration configuration = swatch->configuration();
        configuration.mode = mode;
        // A preference without a preset selects no swatch. The preset pointer is used unchecked
        // because the constructor sets it for each swatch.
        configuration.selected = preference.preset && *preference.preset == configuration.preset->id;
        configuration.ink = ink;
        configuration.boundary = boundary;
        configuration.focus = focus;
        swatch->setConfiguration(std::move(configuration));
        swatch->setEnabled(enabled);
    }
    // The model's error wins over the notice of a stored theme that cannot be used.
    std::optional<std::string> line;
    if (owner)
        line = owner->error() ? owner->error() : owner->recoveryNotice();
    m_error->setText(line ? QString::fromStdString(*line) : QString());
    m_error->setVisible(line.has_value());
    // Has to follow the error line's text and visibility, as both decide the panel's height.
    layoutParts();
    update();
}

void ThemeSelector::layoutParts()
{
    using L = ThemeSelectorLayout;
    const int inner = int(L::width - 2 * L::inset);
    m_appearanceView->setGeometry(int(L::inset), int(L::top), inner, int(L::appearanceHeight));
    // Whole-number division can leave up to 2 points over, and the last segment takes them: 200
    // splits into 66, 66 and 68.
    const int segment = inner / 3;
    for (int id = 0; id < 3; ++id)
        m_appearance->button(id)->setGeometry(id * segment, 0, id == 2 ? inner - 2 * segment : segment,
            int(L::appearanceHeight));
    const QPointF origin = L::gridOrigin();
    for (std::size_t index = 0; index < m_swatches.size(); ++index) {
        const QPointF centre = origin + L::centre(index);
        // 14 is half the swatch's fixed size of 28; a change to one needs a change to the other.
        m_swatches[index]->move(int(std::lround(centre.x() - 14)), int(std::lround(centre.y() - 14)));
    }
    double bottom = origin.y() + L::gridHeight(m_swatches.size());
    // isVisibleTo() looks at the label's own state even while the selector is hidden. isVisible()
    // would be false before the first show, and the panel would open with no room for the message.
    if (m_error->isVisibleTo(this)) {
        bottom += L::spacing;
        const int height = m_error->heightForWidth(inner);
        m_error->setGeometry(int(L::inset), int(std::lround(bottom)), inner, height);
        bottom += height;
    }
    // A longer message makes the panel grow downwards, since its top-left corner stays where it
    // was put.
    setFixedHeight(int(std::lround(bottom + L::bottom)));
}

QSize ThemeSelector::sizeHint() const
{
    return {int(ThemeSelectorLayout::width), height()};
}

void ThemeSelector::chooseAppearance(ThemeAppearance appearance)
{
    if (m_configuration.canSelect && m_configuration.owner) {
        // Starts from the current preference, so changing the appearance keeps the chosen preset.
        ThemePreference preference = current();
        preference.appearance = appearance;
        m_configuration.owner->choose(preference, m_configuration.save);
    }
    // The segments show the model's choice, whatever was clicked.
    refresh();
}

void ThemeSelector::choosePreset(const ThemePreset& preset)
{
    if (!m_configuration.canSelect || !m_configuration.owner)
        return;
    // No refresh here: the swatches' selection changes when the owner signals, so a choice that it
    // does not take up is not shown as selected.
    m_configuration.owner->choose(preset.applying(current()), m_configuration.save);
}

// The order matters to ThemePickerButton, which notes in the first callback that focus should
// return and closes in the second. Its first callback also comes back into setConfiguration(),
// which replaces both stored functions while they are in use.
void ThemeSelector::dismissSelf()
{
    // Copies: either callback may delete the selector.
    const auto willDismiss = m_configuration.willDismiss;
    const auto dismiss = m_configuration.dismiss;
    if (willDismiss)
        willDismiss();
    if (dismiss)
        dismiss();
}

void ThemeSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not pull focus away from where the user left it. Calling show() on a visible selector
    // sends no event, so repeated syncs do not take focus either.
    if (event->spontaneous())
        return;
    // Once shown, the selector takes keyboard focus; a screen reader starts on the appearance choice.
    QTimer::singleShot(0, this, [self = QPointer<ThemeSelector>(this)] {
        // The selector may have been closed between the show and this later turn of the event
        // loop.
        if (!self || !self->isVisible())
            return;
        // checkedId() is -1 when no segment is checked, and std::max then picks the first one.
        if (QAccessible::isActive())
            self->m_appearance->button(std::max(0, self->m_appearance->checkedId()))->setFocus(Qt::OtherFocusReason);
        else
            self->setFocus(Qt::OtherFocusReason);
    });
}

void ThemeSelector::keyPressEvent(QKeyEvent* event)
{
    // Buttons pass Escape on unless they are held down, so it gets here from a focused swatch or
    // segment too. The event is accepted first because nothing may touch the selector after
    // dismissSelf().
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismissSelf();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThemeSelector::paintEvent(QPaintEvent*)
{
    // The popover's panel: the background colour to its rounded edge, with a hairline rim so it
    // stands apart from the board under it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace plenix::themes
