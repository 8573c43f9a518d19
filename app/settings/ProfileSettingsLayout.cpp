/*
 * Builds the shared widgets of the settings panes with Qt Widgets. A pane stacks a body, a divider
 * and a footer holding the Done button, and the button runs the dismiss callback on a click or on
 * Escape. Colours are looked up when needed, from the browser theme if the view environment has
 * one and from the palette otherwise. Widgets that paint themselves read them while painting,
 * whereas the detail label stores its colour in its palette and so has to refresh it on
 * environment and palette events. Child widgets passed in are re-parented by the layouts they are
 * added to.
 */
#include "app/settings/ProfileSettingsLayout.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>

namespace plenix::settings {

// The box is returned without a parent, so the caller owns it until it is added to a layout or
// given a parent. The listed widgets become its children and appear in list order.
QWidget* settingsStack(int spacing, std::initializer_list<QWidget*> widgets, int top, int bottom)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, top, 0, bottom);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets)
        column->addWidget(widget);
    return box;
}

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Covers both sources of colour: the environment event for the theme and the palette event for the
// fallback used without one.
bool environmentChanged(QEvent* event)
{
    return event->type() == uikit::EnvironmentChangeEvent::eventType() || event->type() == QEvent::PaletteChange;
}

// Headings are announced as headings, which a plain label is not.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Heading)
    {
    }
    // The name is read from the label at each query, so it follows later setText() calls. The cast
    // to QLabel relies on headingFactory() creating this interface for SettingsHeading objects
    // only.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Qt passes the class name from the meta-object as `key`, so the string must match the namespace
// and class name exactly and has to change with them. Returning null leaves the object to the
// other factories and Qt's own default.
QAccessibleInterface* headingFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("plenix::settings::SettingsHeading") && object && object->isWidgetType())
        return new HeadingAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

QFont settingsFont(int pixels, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

uikit::ChromeActionButtonStyle settingsAction(bool primary)
{
    return {primary ? uikit::ChromeActionButtonStyle::Variant::primary
                    : uikit::ChromeActionButtonStyle::Variant::secondary,
        {}};
}

SettingsDoneButton::SettingsDoneButton(std::function<void()> action, QWidget* parent)
    : uikit::ChromeActionButton(tr("Done"), settingsAction(true), parent)
{
    // The callback is moved into the connection and lives as long as the button. An empty function
    // is accepted and makes Done do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // The cancel action: Escape anywhere in the window presses Done, as a click does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With window context the focus may be anywhere in the window. Two enabled, visible Done
    // buttons in one window would make Escape ambiguous, and Qt then does not emit activated() for
    // either.
    escape->setContext(Qt::WindowShortcut);
    // animateClick() shows the button pressed and emits clicked() a moment later, so Escape
    // reaches the action through the same connection as the mouse.
    connect(escape, &QShortcut::activated, this, [this] {
        if (isEnabled() && isVisible())
            animateClick();
    });
}

namespace {

// The label area is at least 44 wide, whatever the text; the style's insets come on top.
QSize widenedForDone(QSize size, const uikit::ChromeActionButtonStyle& style)
{
    // Rounding up keeps fractional insets from eating into the 44: insets of 12.5 and 12 give
    // ceil(68.5), a floor of 69. A hint that is already wider is left as it is.
    const auto metrics = uikit::ChromeActionButtonStyle::metrics(style.variant);
    size.setWidth(std::max(size.width(), int(std::ceil(44 + metrics.leadingInset + metrics.trailingInset))));
    return size;
}

} // namespace

// The base class's hints call each other virtually, so each widens its own.
QSize SettingsDoneButton::minimumSizeHint() const
{
    return widenedForDone(uikit::ChromeActionButton::minimumSizeHint(), actionStyle());
}

QSize SettingsDoneButton::sizeHint() const
{
    return widenedForDone(uikit::ChromeActionButton::sizeHint(), actionStyle());
}

SettingsPane::SettingsPane(bool scrolls, QWidget* content, QWidget* done, QWidget* parent)
    : QWidget(parent)
    , m_scrolls(scrolls)
    , m_content(content)
    , m_done(done)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (scrolls) {
        m_scrollArea = new QScrollArea(this);
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        // The inner widget takes the viewport's width, so wrapping text breaks at that width; this
        // matters because the horizontal bar is off.
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The bottom gap lies inside the scrolled region, so it scrolls with the content.
        auto* inner = new QWidget;
        auto* innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 16);
        innerColumn->setSpacing(0);
        innerColumn->addWidget(content);
        // Takes up the spare height when the content is shorter than the viewport, which keeps the
        // content at the top.
        innerColumn->addStretch(1);
        m_scrollArea->setWidget(inner);
        // The dialog's own surface shows through: the scroll area would fill it with the window colour.
        m_scrollArea->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() turns this flag on, so it must be cleared after that call and
        // not before.
        inner->setAutoFillBackground(false);
        column->addWidget(m_scrollArea, 1);
    } else {
        auto* body = new QWidget(this);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 12);
        bodyColumn->setSpacing(0);
        // The stretch hands the whole body height to the content, which has to cope with too
        // little room itself since nothing scrolls here.
        bodyColumn->addWidget(content, 1);
        column->addWidget(body, 1);
    }
    column->addWidget(divider(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 16, 0, 0);
    footer->addStretch(1);
    footer->addWidget(done, 0, Qt::AlignVCenter);
    column->addLayout(footer);
}

// Delegates with a button made on the spot. It starts without a parent and is adopted when the
// footer layout joins the pane's column.
SettingsPane::SettingsPane(bool scrolls, std::function<void()> dismiss, QWidget* content, QWidget* parent)
    : SettingsPane(scrolls, content, new SettingsDoneButton(std::move(dismiss)), parent)
{
}

SettingsHeading::SettingsHeading(const QString& title, QWidget* parent)
    : QLabel(parent)
{
    // Installed before the text is set, so the heading interface is available by the time an
    // accessibility client asks about this label.
    uikit::installAccessibleFactory(headingFactory);
    // Without this QLabel guesses the format, and a title containing tags would be rendered as
    // rich text.
    setTextFormat(Qt::PlainText);
    setText(title);
    setFont(settingsFont(16, QFont::DemiBold));
}

SettingsDetail::SettingsDetail(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(settingsFont(14, QFont::Normal));
    // Its width follows the container and its height the lines the width needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    recolour();
}

QColor SettingsDetail::textColor() const
{
    const auto& theme = uikit::browserThemeRef(this);
    if (theme)
        return uikit::toQColor(theme->dialog.description);
    return uikit::resolveStyleColor(uikit::PlatformColor::secondaryForeground, palette());
}

bool SettingsDetail::event(QEvent* event)
{
    // The base class handles the event first, so recolour() compares against the palette QLabel
    // has already taken over.
    const bool handled = QLabel::event(event);
    if (environmentChanged(event))
        recolour();
    return handled;
}

void SettingsDetail::recolour()
{
    const QColor colour = textColor();
    QPalette shown = palette();
    if (shown.color(QPalette::WindowText) == colour)
        return;
    // Without a colour group this sets active, inactive and disabled alike, so the line keeps its
    // colour when the pane is disabled.
    shown.setColor(QPalette::WindowText, colour);
    // Setting the palette sends a palette change; the colour is then already equal.
    setPalette(shown);
}

// The parent must not be null: it is dereferenced for the event filter and the geometry.
SettingsOutline::SettingsOutline(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

QColor SettingsOutline::strokeColor() const
{
    const auto& theme = uikit::browserThemeRef(this);
    if (theme)
        return uikit::toQColor(theme->utilityControl.border);
    return palette().color(QPalette::Mid);
}

bool SettingsOutline::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the parent's size and returns to the top when a child is added, since new siblings
    // stack above it. The event is not consumed, so the parent still handles it.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(strokeColor(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the line, so the stroke lies wholly inside the bounds.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

SettingsGroup::SettingsGroup(QWidget* parent)
    : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(16, 0, 16, 0);
    m_rows->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The outline is a child but not a layout item; it sizes itself from the group's resize events
    // and takes no room from the rows.
    m_outline = new SettingsOutline(this);
}

// The row becomes a child of the group and would stack above the outline, hence the raise.
void SettingsGroup::addRow(QWidget* row)
{
    m_rows->addWidget(row);
    m_outline->raise();
}

void SettingsGroup::addDivider()
{
    m_rows->addWidget(divider(this));
    m_outline->raise();
}

SettingsFieldStyle::SettingsFieldStyle(QWidget* label, QWidget* control, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_control(control)
    , m_compact(compact)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(label);
    m_layout->addWidget(control);
    // Must follow both addWidget() calls, because stretch and alignment can only be set for
    // widgets already in the layout.
    arrange();
}

void SettingsFieldStyle::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    arrange();
}

// Only the layout's direction, spacing and alignments change: the label and the
// control are never re-created or re-parented.
void SettingsFieldStyle::arrange()
{
    m_layout->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(m_compact ? 8 : 16);
    // In the regular arrangement the label takes all spare width and pushes the control to the
    // trailing edge.
    m_layout->setStretchFactor(m_label, m_compact ? 0 : 1);
    m_layout->setAlignment(m_label, m_compact ? Qt::AlignLeft : Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->setAlignment(m_control, m_compact ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignVCenter);
    // Replaces whatever size policies the caller gave the two widgets; the control is held at its
    // size hint.
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SettingsSwitchStyle::SettingsSwitchStyle(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    // QAbstractButton supplies the toggling by mouse and Space; this class adds the looks.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitchStyle::sizeHint() const
{
    return {32, 18}; // the small control size
}

QColor SettingsSwitchStyle::tint() const
{
    const auto& theme = uikit::browserThemeRef(this);
    if (theme)
        return uikit::toQColor(theme->actionButton.primary);
    return uikit::resolveStyleColor(uikit::PlatformColor::accent, palette());
}

bool SettingsSwitchStyle::event(QEvent* event)
{
    if (environmentChanged(event))
        update();
    return QAbstractButton::event(event);
}

void SettingsSwitchStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hint of 32 by 18 gives a track from (1, 1) of 30 by 16 with radius 8. The thumb is 16 -
    // 4 = 12 across, at x = 3 when off and 31 - 2 - 12 = 17 when on. The margin of 1 is the room
    // for the focus ring.
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(sizeHint())).adjusted(1, 1, -1, -1);
    QColor trackColour = isChecked() ? tint() : palette().color(QPalette::Mid);
    if (!isEnabled())
        trackColour.setAlphaF(trackColour.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double inset = 2;
    const double diameter = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - inset - diameter : track.left() + inset;
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + inset, diameter, diameter));
    if (hasFocus()) {
        painter.setPen(QPen(tint(), 1));
        painter.setBrush(Qt::NoBrush);
        // The ring's centre line runs 0.5 outside the track, so its outer edge lies on the
        // widget's bounds, from 0 to 32.
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), track.height() / 2, track.height() / 2);
    }
}

} // namespace plenix::settings
