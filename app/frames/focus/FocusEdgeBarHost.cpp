/*
 * Feeds an edge bar from application-wide events and reports when its revealed state flips. The
 * event filter sorts mouse, focus and menu events into calls on the bar; a change there runs
 * update(), which works out the mode and the result again. The pointer and menus are heeded only
 * while tracking, that is in focus mode with the bar available.
 */
#include "app/frames/focus/FocusEdgeBarHost.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace plenix::frames {

FocusEdgeBarHost::FocusEdgeBarHost(std::function<QWidget*()> window, Inputs inputs)
    : m_window(std::move(window))
    , m_inputs(std::move(inputs))
{
    m_bar.observe([this] { update(); });
    qApp->installEventFilter(this);
}

FocusEdgeBarHost::~FocusEdgeBarHost()
{
    // The application object may already be gone when the host is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

void FocusEdgeBarHost::update()
{
    // A missing callback counts as true, so without onPlenix the bar stays revealed and nothing is
    // tracked.
    const bool onPlenix = !m_inputs.onPlenix || m_inputs.onPlenix();
    const bool available = !m_inputs.available || m_inputs.available();
    const bool tracking = !onPlenix && available;
    if (tracking != m_tracking) {
        // The new mode is stored before reset(), because reset() notifies the observer and so
        // enters update() again. The nested call then finds the mode unchanged and does not reset
        // a second time.
        m_tracking = tracking;
        // A new mode starts with nothing holding the bar.
        for (QObject* menu : std::exchange(m_countedMenus, {}))
            disconnect(menu, &QObject::destroyed, this, nullptr);
        m_bar.reset();
    }
    const bool revealed = focusBarRevealed(onPlenix, available, false, false, m_bar.held());
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    if (m_inputs.revealedChanged)
        m_inputs.revealedChanged(revealed);
}

void FocusEdgeBarHost::movePointer(std::optional<QPointF> windowPoint)
{
    QWidget* window = m_window ? m_window() : nullptr;
    if (!m_tracking || !window || !window->isActiveWindow())
        return;
    const QRect box = m_inputs.trackingBox ? m_inputs.trackingBox() : QRect();
    if (box != m_box) {
        m_box = box;
        m_tracker.setGeometry(
            focusEdgeTrackerGeometry(m_inputs.edge, box.size(), m_inputs.passageBelow ? m_inputs.passageBelow() : 0));
    }
    const std::optional<QPointF> local =
        windowPoint ? std::optional<QPointF>(*windowPoint - QPointF(box.topLeft())) : std::nullopt;
    // The tracker gets the bar's present flag and revealed state, since a move that crosses no
    // area border must return the flag unchanged.
    m_bar.setPointer(m_tracker.move(local, m_bar.pointer(), m_revealed));
}

bool FocusEdgeBarHost::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = m_window ? m_window() : nullptr;
        // The filter sees events for all objects, including window handles and other windows.
        // Moves over a menu are left out, so they do not shift the pointer state.
        if (widget && window && widget->window() == window && !qobject_cast<QMenu*>(widget)) {
            const auto* move = static_cast<QMouseEvent*>(event);
            movePointer(window->mapFromGlobal(move->globalPosition()));
        }
        break;
    }
    case QEvent::Leave:
        if (m_window && watched == m_window())
            movePointer(std::nullopt);
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A control of the bar with the keyboard holds it, in focus mode only.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && m_inputs.control) {
            if (const std::optional<std::string> control = m_inputs.control(widget))
                m_bar.controlFocused(*control, event->type() == QEvent::FocusIn, m_tracking);
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // Any menu of the application counts: one opened while the bar shows keeps it.
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            if (event->type() == QEvent::Show)
                menuShown(menu);
            else
                menuGone(menu);
        }
        break;
    default:
        break;
    }
    // The base filter returns false, so watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

void FocusEdgeBarHost::menuShown(QMenu* menu)
{
    const bool counts = m_tracking && m_revealed && m_window && m_window() && m_window()->isActiveWindow();
    if (!counts || std::ranges::find(m_countedMenus, menu) != m_countedMenus.end())
        return;
    // The menu is listed before the bar counts it, because menuBegan() can run update(), which may
    // clear the list and the depth together.
    m_countedMenus.push_back(menu);
    // A menu deleted while it shows sends no Hide.
    connect(menu, &QObject::destroyed, this, [this](QObject* gone) { menuGone(gone); });
    m_bar.menuBegan(true);
}

void FocusEdgeBarHost::menuGone(QObject* menu)
{
    const auto found = std::ranges::find(m_countedMenus, menu);
    // A menu that was not counted, such as one opened while the bar was hidden, must not lower the
    // depth.
    if (found == m_countedMenus.end())
        return;
    m_countedMenus.erase(found);
    disconnect(menu, &QObject::destroyed, this, nullptr);
    m_bar.menuEnded();
}

} // namespace plenix::frames
