/*
 * Decides for each window event whether the recent-tab switcher consumes it, asking the session
 * for its phase and telling it to press, finish or dismiss. Two pieces of state last from one
 * event to the next: whether the coming Tab key-up belongs to the switcher, and which mouse
 * button's release is still to be swallowed. They keep a press and its release on the same side,
 * so the page does not see half of a pair.
 */
#include "app/window/content/TabSwitchRouting.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace plenix::window::content {

// The preview phase does not count, so clicks and Escape pass through while it lasts.
bool TabSwitchRouting::engaged() const
{
    const SwitcherPhase phase = m_session.phase();
    return phase == SwitcherPhase::waiting || phase == SwitcherPhase::browsing;
}

bool TabSwitchRouting::route(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        if (!engaged())
            return false;
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        // A click inside the tray is left for the tray itself to handle.
        if (m_session.trayShown() && m_session.trayContains(mouse.position().toPoint()))
            return false;
        // Stored because the switcher may no longer be engaged when the button comes up; the
        // release is matched by button, not by phase.
        m_dismissingButton = int(mouse.button());
        m_session.dismissCommandBar();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        if (m_dismissingButton && *m_dismissingButton == int(mouse.button())) {
            // The release of the click that closed the switcher goes nowhere else.
            m_dismissingButton.reset();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return keyPress(event);
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (key.key() == Qt::Key_Control || key.key() == Qt::Key_Meta) {
            // Ctrl let go: the gesture ends, choosing only while the switcher may still act.
            if (engaged() && !m_session.finish(m_session.tabShortcutAvailable()) && m_session.trayShown())
                m_session.dismissCommandBar();
            // Not consumed even when it ended the gesture, so the release of the modifier still
            // travels on.
            return false;
        }
        if ((key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && m_ownsTabKeyUp) {
            m_ownsTabKeyUp = false;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool TabSwitchRouting::keyPress(const QEvent& event)
{
    const auto& key = static_cast<const QKeyEvent&>(event);
    const Qt::KeyboardModifiers modifiers = nativeModifiers(key.modifiers());
    if (key.key() == Qt::Key_Escape && engaged()) {
        m_session.dismissCommandBar();
        return true;
    }
    // Pressing a modifier changes the modifiers; it is no other key that ends the wait (Shift
    // pressed on the way to Ctrl+Shift+Tab, or a held Ctrl replayed to a page that took the keys).
    switch (key.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return false;
    default:
        break;
    }
    const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    const bool switcherPress =
        tab && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && !(modifiers & Qt::MetaModifier);
    if (!switcherPress) {
        // Another key ends the wait but is passed on, so it still does its own work.
        if (m_session.phase() == SwitcherPhase::waiting)
            m_session.dismissCommandBar();
        if (tab)
            m_ownsTabKeyUp = false;
        return false;
    }
    const TabSwitchDirection direction = (modifiers & Qt::ShiftModifier) || key.key() == Qt::Key_Backtab
        ? TabSwitchDirection::backward
        : TabSwitchDirection::forward;
    // Tab is swallowed along with its key-up during a text composition, and no switch starts.
    if (m_session.pageHasMarkedText()) {
        m_ownsTabKeyUp = true;
        return true;
    }
    // Holding Tab does not step again: repeats are swallowed if the first press was taken, and
    // passed on otherwise.
    if (key.isAutoRepeat())
        return m_ownsTabKeyUp;
    if (!m_session.tabShortcutAvailable())
        return false;
    m_session.cancelTabActivation();
    // A running preview is ended without choosing before the new gesture begins.
    if (m_session.phase() == SwitcherPhase::preview)
        (void)m_session.finish(false);
    m_ownsTabKeyUp = m_session.press(direction, key.timestamp());
    return m_ownsTabKeyUp;
}

} // namespace plenix::window::content
