/*
 * Shows the zoom commands as rows in a popup and runs them through the window's zoom actions. The
 * list holds the one hovered and the one focused command; rows report pointer and focus changes to
 * it and read the hover back when painting. Rows pass the navigation keys up to the list, which
 * moves the focus or performs the focused command. The zoom state's flags trigger a refresh of
 * which rows are enabled. Escape and any hide clear optionsPresented, so that flag follows the
 * popup.
 */
#include "app/frames/zoom/ZoomOptions.h"

#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/window/ShortcutLabel.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace plenix::frames::zoom {
namespace {

ZoomOptions* optionsOf(const QWidget* row)
{
    // The cast is unchecked: a row must be a direct child of a ZoomOptions, as the list's
    // constructor makes it.
    return static_cast<ZoomOptions*>(row->parentWidget());
}

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

ZoomOptionRow::ZoomOptionRow(PlenixZoomCommand command, QWidget* parent)
    : QAbstractButton(parent)
    , m_command(command)
{
    setObjectName(QStringLiteral("plenix.zoom.option.") + QString::fromUtf8(rawValue(command).data()));
    const QString name = QString::fromUtf8(zoom::title(command).data());
    setText(name);
    setAccessibleName(name);
    setFixedSize(rowWidth, rowHeight);
    setFont(uikit::ChromeTypography::label());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

std::optional<QString> ZoomOptionRow::trailingText() const
{
    const auto key = zoom::shortcut(m_command);
    if (!key)
        return std::nullopt;
    return QString::fromStdString(window::displayLabel(*key));
}

bool ZoomOptionRow::showsHover() const
{
    // The list stores a single hovered command, so two rows cannot show hover at once. A disabled
    // row shows none even while its command is the hovered one.
    return isEnabled() && optionsOf(this)->hovered() == m_command;
}

void ZoomOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsHover()) {
        const auto& theme = uikit::browserThemeRef(optionsOf(this)->m_anchor);
        QColor hover = Qt::transparent;
        if (theme)
            hover = uikit::toQColor(theme->iconButton.hover);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, hover);
    }
    const QRect inner = rect().adjusted(10, 0, -10, 0);
    // The colour group follows the row's own state and not the window's, so enabled rows keep the
    // active ink even when the popup is not the active window.
    QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(ink);
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (const auto trailing = trailingText()) {
        ink.setAlphaF(ink.alphaF() * 0.55f);
        painter.setPen(ink);
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, *trailing);
    }
}

void ZoomOptionRow::keyPressEvent(QKeyEvent* event)
{
    // The list answers these keys for every row.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Qt hands an ignored key event on to the parent, which brings it to
        // ZoomOptions::keyPressEvent. Left to QAbstractButton, Up and Down would move the focus by
        // the button's own rules, without the wrap-around. Space still goes to the button and
        // clicks the row.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void ZoomOptionRow::focusInEvent(QFocusEvent* event)
{
    // Also catches focus that did not come through setFocused, such as Tab or a click. Nothing
    // clears it on focus-out, which lets a command stay the focused one while the list holds the
    // keyboard.
    optionsOf(this)->m_focused = m_command;
    hostLog().debug("The zoom options focus \"" + text().toStdString() + "\"");
    QAbstractButton::focusInEvent(event);
}

void ZoomOptionRow::enterEvent(QEnterEvent* event)
{
    optionsOf(this)->setHovered(m_command);
    QAbstractButton::enterEvent(event);
}

void ZoomOptionRow::leaveEvent(QEvent* event)
{
    // A leave that comes after the next row's enter leaves that row hovered.
    if (optionsOf(this)->hovered() == m_command)
        optionsOf(this)->setHovered(std::nullopt);
    QAbstractButton::leaveEvent(event);
}

ZoomOptions::ZoomOptions(window::PlenixZoomActions actions, QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_actions(std::move(actions))
    , m_anchor(anchor)
{
    setObjectName(QStringLiteral("plenix.zoom.options"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(rowSpacing);
    for (const PlenixZoomCommand command : allZoomCommands) {
        auto* made = new ZoomOptionRow(command, this);
        // Reads m_actions at the click, so actions given later apply without connecting again.
        connect(made, &QAbstractButton::clicked, this, [this, command] { m_actions.perform(command); });
        layout->addWidget(made, 0, Qt::AlignHCenter);
        // The command's value is the index, so the values must run from 0 to 6 and fill every
        // slot; refresh uses each pointer without a null check.
        m_rows[std::size_t(command)] = made;
    }
    setFixedWidth(listWidth);
    // Seven rows of 30, six gaps of 2 and two insets of 6 make 234. The count is written out here
    // and in the size of m_rows, so a new command changes both.
    setFixedHeight(7 * ZoomOptionRow::rowHeight + 6 * rowSpacing + 2 * inset);
    // The argument is a copy, so handing over the member itself does no harm. The rows must exist
    // by now, since this refreshes them.
    setActions(m_actions);
}

ZoomOptions::~ZoomOptions() = default;

void ZoomOptions::setActions(window::PlenixZoomActions actions)
{
    m_actions = std::move(actions);
    // Drops the tokens for the previous zoom state before subscribing to the new one. Without a
    // zoom state nothing is observed, but the rows are still refreshed once.
    m_observations.clear();
    if (const auto& zoom = m_actions.zoom) {
        for (const library::ObservableBase* flag :
            std::initializer_list<const library::ObservableBase*> {&zoom->canZoomIn, &zoom->canZoomOut,
                &zoom->hasContent, &zoom->hasSelection})
            m_observations.push_back(flag->subscribe([this] { refresh(); }));
    }
    refresh();
}

void ZoomOptions::refresh()
{
    for (ZoomOptionRow* made : m_rows) {
        const bool enabled = m_actions.enabled(made->command());
        // Qt would hand the focus of a row turned off to the next one; the list holds it instead,
        // and the row keeps its command as the focused one.
        if (!enabled && made->hasFocus())
            setFocus(Qt::OtherFocusReason);
        // Comes after the focus has moved, or Qt would already have passed it on. A row enabled
        // again does not take the keyboard back, yet Return and the arrows still start from it,
        // because the list goes by m_focused.
        made->setEnabled(enabled);
    }
    update();
}

ZoomOptionRow* ZoomOptions::row(PlenixZoomCommand command) const
{
    return m_rows[std::size_t(command)];
}

std::vector<PlenixZoomCommand> ZoomOptions::enabledCommands() const
{
    std::vector<PlenixZoomCommand> out;
    // The same order in which the rows were laid out, so the next entry is the next enabled row on
    // screen.
    for (const PlenixZoomCommand command : allZoomCommands) {
        if (m_actions.enabled(command))
            out.push_back(command);
    }
    return out;
}

void ZoomOptions::setFocused(std::optional<PlenixZoomCommand> command)
{
    // Stored here as well as in focusInEvent, because Qt sends no focus-in until the popup is the
    // active window. With no command the list takes the focus itself and still receives the keys.
    m_focused = command;
    if (command)
        row(*command)->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ZoomOptions::moveFocus(int offset)
{
    const std::vector<PlenixZoomCommand> enabled = enabledCommands();
    if (enabled.empty()) {
        setFocused(std::nullopt);
        return;
    }
    const auto now = focused();
    const auto at = now ? std::find(enabled.begin(), enabled.end(), *now) : enabled.end();
    // Reached with no focused command, or with one that has since been disabled: Down then starts
    // at the first enabled row and Up at the last.
    if (at == enabled.end()) {
        setFocused(offset >= 1 ? enabled.front() : enabled.back());
        return;
    }
    const auto n = std::ptrdiff_t(enabled.size());
    // The second modulo is needed because % keeps the sign in C++. With three rows, Up from index
    // 0 gives -1, then 2; Down from index 2 gives 3, then 0. The early return above keeps n from
    // being 0.
    const std::ptrdiff_t next = (((at - enabled.begin()) + offset) % n + n) % n;
    setFocused(enabled[std::size_t(next)]);
}

void ZoomOptions::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto command = focused()) {
            m_actions.perform(*command);
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Down:
        moveFocus(1);
        event->accept();
        return;
    case Qt::Key_Up:
        moveFocus(-1);
        event->accept();
        return;
    case Qt::Key_Escape:
        // Handled here because QWidget's own handler would close the popup directly. Without a
        // zoom state the key is accepted and does nothing.
        if (m_actions.zoom)
            m_actions.zoom->optionsPresented.set(false);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ZoomOptions::present()
{
    // Centred on the anchor with a gap of 4: for an anchor 40 wide, x is (40 - 218) / 2 = -89, so
    // the list starts 89 to its left.
    const QPoint below = m_anchor->mapToGlobal(QPoint((m_anchor->width() - listWidth) / 2, m_anchor->height() + 4));
    QPoint at = below;
    const QScreen* screen = m_anchor->screen();
    if (screen && below.y() + height() > screen->availableGeometry().bottom())
        at = m_anchor->mapToGlobal(QPoint((m_anchor->width() - listWidth) / 2, -height() - 4));
    // On a screen spanning 0 to 1919, x stays within 0 and 1701. std::clamp needs its lower bound
    // not above the upper one, so the available width must exceed the list's 218.
    if (screen)
        at.setX(
            std::clamp(at.x(), screen->availableGeometry().left(), screen->availableGeometry().right() - listWidth));
    move(at);
    // Forgets the hover of an earlier opening, which would otherwise light a row with no pointer
    // over it.
    m_hovered.reset();
    show();
}

void ZoomOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    hostLog().debug("The zoom options open");
    // Focus goes to the first enabled row once the popup holds the keyboard.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, so a change since the show counts. This also replaces the
        // focused command left from an earlier opening.
        const std::vector<PlenixZoomCommand> enabled = enabledCommands();
        activateWindow();
        setFocused(enabled.empty() ? std::nullopt : std::optional(enabled.front()));
    });
}

void ZoomOptions::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closed from outside (a click elsewhere): the strip's flag follows.
    if (m_actions.zoom)
        m_actions.zoom->optionsPresented.set(false);
}

void ZoomOptions::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in, the one-pixel outline falls on whole pixels. Outside the path nothing is
    // painted, and the translucent window leaves the corners clear.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor back = palette().color(QPalette::Window);
    back.setAlphaF(0.96f);
    painter.fillPath(path, back);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawPath(path);
}

} // namespace plenix::frames::zoom
