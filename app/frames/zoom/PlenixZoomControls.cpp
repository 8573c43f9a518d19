/*
 * Shows a strip of zoom buttons, minus, percentage, plus and Fit, over a background that is a
 * separate widget beside it. Clicks go out through the actions, and the shared zoom state comes
 * back through subscriptions that call refresh(). The percentage button only flips a flag in that
 * state; the subscription to the flag opens or closes the options. Since the background isn't a
 * child of the strip, move, resize, show and hide events must each be passed on to it.
 */
#include "app/frames/zoom/PlenixZoomControls.h"

#include "app/frames/zoom/WebFrameSurface.h"
#include "app/frames/zoom/ZoomOptions.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/window/ShortcutLabel.h"
#include "platform/Log.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace plenix::frames::zoom {
namespace {

// The minus and plus of the strip, drawn as template glyphs in the button's label colour.
class ZoomGlyph final : public QWidget {
public:
    ZoomGlyph(bool plus, const char* name, QWidget* parent)
        : QWidget(parent)
        , m_plus(plus)
    {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(16, 16);
        // Clicks pass through to the button that carries the glyph.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::WindowText), 1.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Runs from 3.5 to 12.5, so the bar is centred on 8 in the 16 pixel square; the upright of
        // the plus uses the same numbers.
        painter.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
        if (m_plus)
            painter.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
    }

private:
    bool m_plus;
};

class FitLabel final : public QWidget {
public:
    explicit FitLabel(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(uikit::ChromeTypography::label());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Rounded up so the word isn't cut, plus 12 pixels of room: an advance of 17.3 gives 18 +
        // 12 = 30.
        return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Fit")))) + 12,
            int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Fit"));
    }
};

} // namespace

ZoomPercentLabel::ZoomPercentLabel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Measuring and painting both take their font from here, so the digit cells agree.
QFont ZoomPercentLabel::textFont() const
{
    QFont font = uikit::ChromeTypography::label();
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void ZoomPercentLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The width hint depends on the characters: going from 99% to 100% adds one digit cell, so the
    // layout has to ask again.
    updateGeometry();
    update();
}

void ZoomPercentLabel::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

QSize ZoomPercentLabel::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Each digit gets the width of the widest one, so 111% and 888% ask for the same width and the
    // text doesn't shift while zooming. With a widest digit of 8 and a percent sign of 12, 100%
    // takes 3 * 8 + 12 = 36, plus four times the tracking.
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, metrics.horizontalAdvance(c));
    double width = 0;
    for (const QChar c : m_text)
        width += (c.isDigit() ? digit : metrics.horizontalAdvance(c)) + tracking;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

void ZoomPercentLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = textFont();
    painter.setFont(font);
    // Until a valid colour is set, the palette's text colour is used.
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font);
    // The same cell width as in sizeHint(); if the two differed, the text would be off centre.
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, metrics.horizontalAdvance(c));
    // Text is drawn from its baseline. In a height of 24, with a text height of 16 and an ascent
    // of 12, that is 4 + 12 = 16.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    // In a widget narrower than the hint the text starts at the left edge, so its first digits
    // stay visible.
    double x = std::max(0.0, (width() - sizeHint().width()) / 2.0);
    for (const QChar c : m_text) {
        const double cell = c.isDigit() ? digit : metrics.horizontalAdvance(c);
        // Fixed-advance digits: each centred in its cell.
        painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
        x += cell + tracking;
    }
}

QString PlenixZoomControls::percentText(std::int64_t percent)
{
    return QString::number(percent) + u'%';
}

QString PlenixZoomControls::tooltip(PlenixZoomCommand command)
{
    QString text = QString::fromUtf8(title(command).data());
    // A command without a shortcut shows its title alone.
    if (const auto key = shortcut(command))
        text += QStringLiteral(" (") + QString::fromStdString(window::displayLabel(*key)) + u')';
    return text;
}

PlenixZoomControls::PlenixZoomControls(window::PlenixZoomActions actions, themes::ResolvedTheme theme, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_theme(std::move(theme))
{
    setObjectName(QStringLiteral("window.zoomControls"));
    setAccessibleName(QStringLiteral("Plenix zoom controls"));
    // Created under the strip's parent, as a sibling, so it can lie behind the strip.
    m_surface = new WebFrameSurface(m_theme, cornerRadius, std::nullopt, false, parent);
    m_surface->setObjectName(QStringLiteral("window.zoomControls.surface"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(spacing);

    m_minus = makeCommandButton(PlenixZoomCommand::zoomOut, new ZoomGlyph(false, "PlenixZoomOut", nullptr));
    m_percentLabel = new ZoomPercentLabel;
    uikit::ChromeButton::Configuration percent;
    percent.title = QStringLiteral("Plenix zoom");
    percent.identifier = QStringLiteral("plenix.zoom.percent");
    percent.variant = uikit::ChromeButtonVariant::ghost;
    percent.size = uikit::ChromeButtonSize::large;
    percent.width = percentWidth;
    percent.artworkHoverEnabled = true;
    percent.showsHelp = true;
    percent.focusOnActivation = true;
    // Opens nothing itself. The subscription made in observe() reacts to the flag, so a change
    // made elsewhere takes the same path.
    percent.action = [this] {
        if (m_actions.zoom)
            m_actions.zoom->optionsPresented.set(!m_actions.zoom->optionsPresented.peek());
    };
    m_percent = new uikit::ChromeButton(percent, m_percentLabel, this);
    m_plus = makeCommandButton(PlenixZoomCommand::zoomIn, new ZoomGlyph(true, "PlenixCreate", nullptr));
    m_fit = makeCommandButton(PlenixZoomCommand::fit, new FitLabel(nullptr));
    for (QWidget* each : {static_cast<QWidget*>(m_minus), static_cast<QWidget*>(m_percent),
             static_cast<QWidget*>(m_plus), static_cast<QWidget*>(m_fit)})
        row->addWidget(each, 0, Qt::AlignVCenter);
    m_surface->lower();
    // Comes after the buttons are made, because refresh() uses all of them without testing for
    // null.
    observe();
    refresh();
}

PlenixZoomControls::~PlenixZoomControls()
{
    // The strip's own destruction wouldn't remove the surface, which was created under the strip's
    // parent.
    if (m_surface)
        delete m_surface.data();
    if (m_options)
        delete m_options.data();
}

uikit::ChromeButton* PlenixZoomControls::makeCommandButton(PlenixZoomCommand command, QWidget* label)
{
    uikit::ChromeButton::Configuration c;
    c.title = QString::fromUtf8(title(command).data());
    c.identifier = QStringLiteral("plenix.zoom.") + QString::fromUtf8(rawValue(command).data());
    c.variant = uikit::ChromeButtonVariant::ghost;
    c.size = uikit::ChromeButtonSize::large;
    c.artworkHoverEnabled = true;
    c.showsHelp = true;
    c.tooltip = tooltip(command);
    c.accessibilityStatus = QString();
    c.focusOnActivation = true;
    // Reads the actions at the moment of the click, so setActions() doesn't need to rebuild the
    // buttons.
    c.action = [this, command] { m_actions.perform(command); };
    return new uikit::ChromeButton(c, label, this);
}

uikit::ChromeButton* PlenixZoomControls::button(PlenixZoomCommand command) const
{
    switch (command) {
    case PlenixZoomCommand::zoomOut:
        return m_minus;
    case PlenixZoomCommand::zoomIn:
        return m_plus;
    case PlenixZoomCommand::fit:
        return m_fit;
    // Commands that have no button on the strip.
    default:
        return nullptr;
    }
}

void PlenixZoomControls::setActions(window::PlenixZoomActions actions)
{
    // Compared before the actions are replaced. Only a different zoom state needs new
    // subscriptions.
    const bool sameState = actions.zoom == m_actions.zoom;
    m_actions = std::move(actions);
    if (m_options)
        m_options->setActions(m_actions);
    if (!sameState)
        observe();
    refresh();
}

void PlenixZoomControls::setTheme(const themes::ResolvedTheme& theme)
{
    m_theme = theme;
    if (m_surface)
        m_surface->setTheme(theme);
    // Gives the percentage the text colour of the new theme.
    refresh();
}

void PlenixZoomControls::observe()
{
    // Done before the null test, so a strip left without a zoom state keeps no subscriptions.
    m_observations.clear();
    const auto& zoom = m_actions.zoom;
    if (!zoom)
        return;
    // These values only affect how the strip looks. The options flag is subscribed separately
    // below, because it also opens or closes the popup.
    for (const library::ObservableBase* value : std::initializer_list<const library::ObservableBase*> {&zoom->percent,
             &zoom->canZoomIn, &zoom->canZoomOut, &zoom->hasContent})
        m_observations.push_back(value->subscribe([this] { refresh(); }));
    m_observations.push_back(zoom->optionsPresented.subscribe([this] {
        presentOptions(m_actions.zoom && m_actions.zoom->optionsPresented.peek());
        refresh();
    }));
}

void PlenixZoomControls::refresh()
{
    const auto& zoom = m_actions.zoom;
    // Without a zoom state the strip reads 100% and its minus, plus and Fit buttons are disabled.
    const std::int64_t percent = zoom ? zoom->percent.peek() : 100;
    const QString text = percentText(percent);
    // Compared before the label is updated, so a line is logged only when the text changes.
    if (text != m_percentLabel->text()) {
        static const platform::Log log("local.plenix.browser", "Host");
        log.debug("The zoom controls read \"" + text.toStdString() + "\"");
    }
    m_percentLabel->setText(text);
    m_percentLabel->setColour(uikit::toQColor(m_theme.actionButton.secondaryText));
    uikit::ChromeButton::Configuration c = m_percent->configuration();
    c.accessibilityStatus = text;
    c.isPresented = zoom && zoom->optionsPresented.peek();
    // The button is reconfigured, and assistive technology told, only when the percentage or the
    // open state differs. Refreshes caused by other values stay silent.
    if (c.accessibilityStatus != m_percent->configuration().accessibilityStatus
        || c.isPresented != m_percent->configuration().isPresented) {
        m_percent->setConfiguration(c);
        QAccessibleValueChangeEvent changed(m_percent, text);
        QAccessible::updateAccessibility(&changed);
    }
    m_minus->setEnabled(zoom && zoom->canZoomOut.peek());
    m_plus->setEnabled(zoom && zoom->canZoomIn.peek());
    m_fit->setEnabled(zoom && zoom->hasContent.peek());
    // If this changes the size, resizeEvent() carries the new geometry to the surface.
    adjustSize();
}

void PlenixZoomControls::presentOptions(bool shown)
{
    // A request to show on a disabled or hidden strip falls through to the closing branch.
    if (shown && isEnabled() && isVisible()) {
        // The popup is made on first opening and reused later, when it is handed the current
        // actions.
        if (!m_options)
            m_options = new ZoomOptions(m_actions, m_percent);
        else
            m_options->setActions(m_actions);
        if (!m_options->isVisible())
            m_options->present();
        return;
    }
    if (m_options && m_options->isVisible())
        m_options->hide();
}

void PlenixZoomControls::place(const QRect& within, int margin)
{
    adjustSize();
    const QSize size = sizeHint();
    // Puts the strip in the lower left corner. QRect::bottom() is one less than the true edge,
    // hence the + 1: for a rectangle 600 high from 0, a margin of 12 and a strip 40 high, top is
    // 599 + 1 - 12 - 40 = 548, which leaves 12 below.
    setGeometry(within.left() + margin, within.bottom() + 1 - margin - size.height(), size.width(), size.height());
}

void PlenixZoomControls::followSurface()
{
    if (!m_surface)
        return;
    // The strip and its surface have the same parent, so the geometry needs no conversion.
    m_surface->placeCard(geometry());
    m_surface->setVisible(isVisible());
    m_surface->stackUnder(this);
    // Where the percentage stands in the window, for whoever reads the host's log.
    if (isVisible() && window()) {
        const QPoint centre = m_percent->mapTo(window(), m_percent->rect().center());
        // Moves and resizes come often; only a changed position is logged.
        if (centre != m_loggedCentre) {
            m_loggedCentre = centre;
            static const platform::Log log("local.plenix.browser", "Host");
            log.debug("The zoom percentage is at " + std::to_string(centre.x()) + "," + std::to_string(centre.y()));
        }
    }
}

void PlenixZoomControls::moveEvent(QMoveEvent*)
{
    followSurface();
}
void PlenixZoomControls::resizeEvent(QResizeEvent*)
{
    followSurface();
}

void PlenixZoomControls::showEvent(QShowEvent*)
{
    // Shows the surface at once. The queued call repeats this from the event loop, when the layout
    // has settled, and with the strip as its context it is dropped if the strip is destroyed
    // first.
    followSurface();
    // Laid out once shown.
    QMetaObject::invokeMethod(
        this, [this] { followSurface(); }, Qt::QueuedConnection);
}

void PlenixZoomControls::hideEvent(QHideEvent*)
{
    // A sibling isn't hidden along with the strip, so the background would otherwise stay on
    // screen.
    if (m_surface)
        m_surface->hide();
    if (m_options)
        m_options->hide();
}

void PlenixZoomControls::changeEvent(QEvent* event)
{
    // A strip turned off closes its options.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_options)
        m_options->hide();
    // The base class still has to handle the event, whatever its type.
    QWidget::changeEvent(event);
}

} // namespace plenix::frames::zoom
