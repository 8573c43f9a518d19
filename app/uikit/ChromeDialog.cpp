/*
 * Lays out and paints a fixed-width modal card and places it over a window as a sheet. The
 * constructor stacks title, description, content and action row, takes its colours from the theme
 * and sizes the card to what it holds. Later environment events renew the colours, and layout and
 * polish events renew the height. The sheet is a child of the window that follows its size through
 * an event filter and owns the card, so dismissing the sheet deletes both. The title is announced
 * as a heading through an accessibility factory that looks for a marker property.
 */
#include "app/uikit/ChromeDialog.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace plenix::uikit {

namespace {

// Asks the style, not the application, so a palette set on the application does not carry over
// into the dialog.
QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

// Starts from the style's palette and replaces only the roles named here; the others, such as the
// highlight, keep the style's values. Active and inactive get the same colours, so these do not
// change when the window loses focus.
QPalette darkPalette()
{
    QPalette palette = lightPalette();
    const QColor window(30, 30, 32), base(22, 22, 24), text(236, 236, 238), button(52, 52, 56);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 156));
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 124));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 124));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 124));
    return palette;
}

// Tells headings from other labels: an accessibility factory is asked about objects all over the
// application, not just the ones in a dialog.
constexpr const char* headingProperty = "plenixAccessibleHeading";

// A label that assistive technologies announce as a heading, with its text as its name.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading)
        , m_label(label)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the label wins; its text stands in only while there is none.
        if (kind == QAccessible::Name && m_label->accessibleName().isEmpty())
            return m_label->text();
        return QAccessibleWidget::text(kind);
    }

private:
    QLabel* m_label;
};

// Returning null declines the object and leaves it to Qt's other factories. Qt asks with each
// class name up the inheritance chain, so a subclass of QLabel also gets here under the name
// compared below.
QAccessibleInterface* headingAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || object == nullptr || !object->property(headingProperty).toBool())
        return nullptr;
    auto* label = qobject_cast<QLabel*>(object);
    return label != nullptr ? new HeadingAccessible(label) : nullptr;
}

void markAsHeading(QLabel* label)
{
    installAccessibleFactory(headingAccessible);
    label->setProperty(headingProperty, true);
}

QFont dialogFont(double size, int weight)
{
    return detail::presetFont(QApplication::font(), size, weight);
}

} // namespace

QPalette colorSchemePalette(ChromeColorScheme scheme)
{
    return scheme == ChromeColorScheme::dark ? darkPalette() : lightPalette();
}

ChromeDialog::ChromeDialog(QString title, std::optional<QString> description, double cornerRadius, QWidget* content,
    std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_title(new QLabel(this))
{
    // Marked before it has text: setting the text may build its accessible interface already.
    markAsHeading(m_title);
    m_title->setText(std::move(title));
    // With the width fixed, only the height is left to work out, and wrapped labels can say how
    // many lines they need.
    setFixedWidth(dialogWidth);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(inset, inset, inset, inset);
    body->setSpacing(bodySpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(dialogFont(17, QFont::DemiBold));
    m_title->setWordWrap(true);
    header->addWidget(m_title);
    if (description) {
        m_description = new QLabel(std::move(*description), this);
        m_description->setTextFormat(Qt::PlainText);
        m_description->setFont(dialogFont(13, QFont::Normal));
        // Wrapped onto as many lines as the text needs, never cut short.
        m_description->setWordWrap(true);
        header->addWidget(m_description);
    }
    body->addLayout(header);
    if (content != nullptr)
        body->addWidget(content);

    auto* row = new QHBoxLayout;
    row->setSpacing(actionSpacing);
    row->addStretch(1);
    for (QWidget* action : actions) {
        if (action != nullptr)
            row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // The row belongs to no widget while it is being filled; adding it to the body is what makes
    // the actions children of the dialog.
    body->addLayout(row);
    applyEnvironment();
    resize(dialogWidth, fittingHeight());
}

int ChromeDialog::fittingHeight() const
{
    // The height follows the content at the fixed width; wrapped text asks for its lines.
    const int forWidth = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(dialogWidth) : -1;
    // When nothing wraps, the value above is -1 and the minimum height wins. Otherwise the larger
    // one counts: 180 for the wrapped text against a minimum of 150 gives 180.
    return std::max(forWidth, layout()->totalMinimumSize().height());
}

ChromeColorScheme ChromeDialog::colorScheme() const
{
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    return theme && theme->input.mode == themes::ThemeMode::dark ? ChromeColorScheme::dark : ChromeColorScheme::light;
}

QPainterPath ChromeDialog::outline() const
{
    QPainterPath path;
    // Limited to half the shorter side, beyond which the corners would overlap: on a card 120
    // high, a radius of 80 becomes 60.
    const double radius = std::clamp(m_cornerRadius, 0.0, std::min(dialogWidth, height()) / 2.0);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path;
}

// The palette goes on the dialog itself so that the controls inside inherit it. Each label then
// gets a copy in which only the text colour differs. Without a theme the title keeps the ordinary
// text colour and the description takes the paler placeholder colour.
void ChromeDialog::applyEnvironment()
{
    QPalette palette = colorScheme() == ChromeColorScheme::dark ? darkPalette() : lightPalette();
    setPalette(palette);
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    QPalette title = palette;
    title.setColor(QPalette::WindowText,
        theme ? toQColor(theme->dialog.title) : palette.color(QPalette::Active, QPalette::WindowText));
    m_title->setPalette(title);
    if (m_description != nullptr) {
        QPalette description = palette;
        description.setColor(QPalette::WindowText,
            theme ? toQColor(theme->dialog.description) : palette.color(QPalette::Active, QPalette::PlaceholderText));
        m_description->setPalette(description);
    }
}

bool ChromeDialog::event(QEvent* event)
{
    if (event->type() == EnvironmentChangeEvent::eventType())
        applyEnvironment();
    const bool handled = QWidget::event(event);
    // The height follows the content: fonts settle at polish, and content may change later.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish) {
        const int fitting = fittingHeight();
        // A height that already fits is left alone, so a layout pass that changes nothing causes
        // no resize.
        if (height() != fitting)
            resize(dialogWidth, fitting);
    }
    return handled;
}

void ChromeDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    // The frosted material is left out: Linux has no blur of what lies behind a widget.
    const std::optional<themes::ResolvedTheme>& theme = browserThemeRef(this);
    // Without a theme the card is one flat fill, with neither gradient nor border.
    if (!theme) {
        painter.fillPath(shape, lightPalette().color(QPalette::Active, QPalette::Window));
        return;
    }
    const themes::ThemeDialog& dialog = theme->dialog;
    painter.fillPath(shape, toQColor(dialog.background));
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0, toQColor(dialog.gradientTop));
    gradient.setColorAt(1, toQColor(dialog.gradientBottom));
    // Laid over the background, which shows through wherever the gradient's colours are
    // translucent.
    painter.fillPath(shape, gradient);
    // A stroke lies half on each side of its path, so a border one unit wide is drawn on a path
    // inset by 0.5 to stay within the widget. The radius shrinks by the same amount to keep the
    // corners concentric: 12 becomes 11.5.
    const double radius = std::clamp(m_cornerRadius - 0.5, 0.0, std::min(dialogWidth, height()) / 2.0);
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    themes::surface::strokeExactly(painter, border, 1, toQColor(dialog.border));
}

// ---- ChromeSheet

ChromeSheet::ChromeSheet(ChromeDialog* dialog, QWidget* window)
    : QWidget(window)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("ChromeSheet"));
    // From here on the dialog is placed in the sheet's coordinates and deleted with it. Changing
    // the parent also hides a widget, which is why present() shows the dialog explicitly.
    dialog->setParent(this);
    // Qt does not resize a child along with its parent, so the sheet has to watch the window for
    // that.
    window->installEventFilter(this);
    setGeometry(window->rect());
    place();
}

ChromeSheet* ChromeSheet::present(ChromeDialog* dialog, QWidget* window)
{
    auto* sheet = new ChromeSheet(dialog, window);
    sheet->show();
    // Puts the sheet above the window's other children, which would otherwise cover it if they
    // were stacked higher.
    sheet->raise();
    dialog->show();
    dialog->setFocus(Qt::OtherFocusReason);
    return sheet;
}

bool ChromeSheet::isAttached(const QWidget* window)
{
    if (window == nullptr)
        return false;
    const auto sheets = window->findChildren<ChromeSheet*>(Qt::FindDirectChildrenOnly);
    // A dismissed sheet is hidden at once but may still be a child of the window until the event
    // loop deletes it; testing visibility leaves it out. A sheet in a hidden window does not count
    // either.
    return std::any_of(sheets.begin(), sheets.end(), [](const ChromeSheet* sheet) { return sheet->isVisible(); });
}

void ChromeSheet::dismiss()
{
    hide();
    // Deletion waits for the event loop, so a button inside the dialog can call this from its own
    // click handler.
    deleteLater();
}

void ChromeSheet::place()
{
    m_dialog->resize(ChromeDialog::dialogWidth, m_dialog->fittingHeight());
    // In a window 1000 wide the dialog starts at x = 280; in one 400 wide it starts at -20 and
    // loses the same amount on both sides. Since its top stays at 0, a later change of its height
    // needs no new placement.
    m_dialog->move((width() - m_dialog->width()) / 2, 0);
}

bool ChromeSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    // The resize is only observed, not consumed, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

void ChromeSheet::mousePressEvent(QMouseEvent* event)
{
    // Presses beside the dialog stop here: the window below waits for the sheet.
    event->accept();
}

} // namespace plenix::uikit
