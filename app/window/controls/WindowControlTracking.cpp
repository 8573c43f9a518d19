/*
 * Watches the whole application's events on behalf of one window and turns them into the
 * coordinator's state and the strip's gestures. eventFilter() sorts menus, the window's own
 * changes, sheets and raw input; input goes on to windowInput(), which handles fill, resize and
 * move. refresh() rebuilds the state from what Qt reports at that moment, so it can be called at
 * any time between attach() and detach(). Because a menu or press may still be under way then,
 * refreshAfterTracking() queues one more pass for when it has ended. True from the filter means
 * the event is swallowed and its receiver doesn't get it.
 */
#include "app/window/controls/WindowControlTracking.h"

#include "app/window/controls/StandardWindowControls.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace plenix::window::controls {
namespace {

bool leftButtonDown()
{
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

} // namespace

WindowControlTracking::WindowControlTracking(std::shared_ptr<WindowControlCoordinator> presentation, QWidget* strip)
    : m_presentation(std::move(presentation))
    , m_strip(strip)
{
}

WindowControlTracking::~WindowControlTracking()
{
    detach();
}

void WindowControlTracking::attach(QWidget* window)
{
    // Attaching again starts from clean state, and a null window amounts to a plain detach.
    detach();
    if (!window)
        return;
    m_window = window;
    // Set on the application, since menus and sheets are windows of their own and their events
    // don't pass through this one.
    qApp->installEventFilter(this);
    refresh();
}

void WindowControlTracking::detach()
{
    // A single-shot timer already queued can't be called back, so the count makes it stale: one
    // queued at generation 1 finds 2 and returns.
    ++m_generation;
    if (m_window)
        qApp->removeEventFilter(this);
    m_window.clear();
    m_menuDepth = 0;
    m_pressing = false;
    m_pendingRefresh = false;
    m_restoreFrame.reset();
    m_consumingFillPress = false;
    m_movePress.reset();
    // The coordinator may live on, so it mustn't be left believing that the pointer or a press is
    // still here.
    m_presentation->setPointerInside(false);
    m_presentation->setInteracting(false);
}

bool WindowControlTracking::inStrip(QPoint at) const
{
    // Both edges of the band count as inside.
    return m_strip && at.x() >= 0 && at.x() <= m_strip->width() && at.y() >= 0 && at.y() <= stripHeight;
}

bool WindowControlTracking::containsPointer() const
{
    // Reads the cursor's current position, not an event's, so it also answers outside mouse
    // handling.
    return m_window && m_strip && inStrip(m_strip->mapFromGlobal(QCursor::pos()));
}

void WindowControlTracking::refresh()
{
    if (!m_window)
        return;
    // A release may not arrive here, for instance when the window system takes over a drag; the
    // button state then ends the press.
    if (!leftButtonDown())
        m_pressing = false;
    // Qt reports full screen as a state, with no transition between.
    m_presentation->setSystemManaged(m_window->isFullScreen());
    m_presentation->setAssistiveAccess(QAccessible::isActive());
    m_presentation->setPointerInside(containsPointer());
    // One of three things keeps the buttons up with the pointer elsewhere: a press begun here, an
    // open menu that was counted, or an attached sheet.
    m_presentation->setInteracting(m_pressing || m_menuDepth >= 1 || hasAttachedSheet(m_window));
    m_presentation->setOptionHeld(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
    if (StandardWindowControls* controls = m_presentation->controls())
        controls->refreshNativeState();
}

void WindowControlTracking::refreshAfterTracking()
{
    // Requests made while one is queued fold into it.
    if (m_pendingRefresh)
        return;
    m_pendingRefresh = true;
    deferredRefresh(m_generation, 0);
}

void WindowControlTracking::deferredRefresh(std::uint64_t generation, int delay)
{
    // Tying the timer to this drops the callback if the tracker is destroyed. A stale callback
    // leaves the pending flag alone, as it may belong to a later attach.
    QTimer::singleShot(delay, this, [this, generation] {
        // Work queued before a detach is stale.
        if (m_generation != generation)
            return;
        // A menu or a press still tracking: come back when it ends.
        if (QApplication::activePopupWidget() || leftButtonDown()) {
            // Looks again every 30 ms with the pending flag still set, so no second chain of
            // timers starts meanwhile.
            deferredRefresh(generation, 30);
            return;
        }
        // Cleared before the work below, so that a request made during it queues a new pass.
        m_pendingRefresh = false;
        if (StandardWindowControls* controls = m_presentation->controls())
            controls->restoreZoomAction();
        refresh();
    });
}

bool WindowControlTracking::ownsReceiver(QObject* watched) const
{
    // Before the window has a native handle nothing matches, and input is left alone.
    if (auto* handle = qobject_cast<QWindow*>(watched))
        return m_window && handle == m_window->windowHandle();
    return false;
}

bool WindowControlTracking::eventFilter(QObject* watched, QEvent* event)
{
    // Both are guarded pointers and turn null when their widget is destroyed.
    if (!m_window || !m_strip)
        return false;
    const QEvent::Type type = event->type();
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
        if (type == QEvent::Show) {
            // Only a menu begun while the controls are in play keeps them.
            if (QApplication::activeWindow() == m_window && !m_presentation->usesSystemChrome()
                && (m_presentation->pointerInside() || m_presentation->interacting())) {
                // A submenu opened from a counted menu adds one more, so the depth goes to 2 and
                // the controls stay until both have closed.
                ++m_menuDepth;
                refresh();
            }
        } else if (type == QEvent::Hide) {
            // A menu that wasn't counted when it opened still reports its hide; the floor keeps
            // the depth from going below 0.
            m_menuDepth = std::max(0, m_menuDepth - 1);
            refreshAfterTracking();
        }
        (void)menu;
        return false;
    }
    if (watched == m_window.data()) {
        switch (type) {
        case QEvent::WindowStateChange:
        case QEvent::ActivationChange:
        case QEvent::Resize:
            refresh();
            refreshAfterTracking();
            break;
        case QEvent::Hide:
            // Written directly, because refresh() tests position alone and could still find the
            // cursor within a hidden window's strip.
            m_presentation->setPointerInside(false);
            m_presentation->setInteracting(false);
            break;
        default:
            break;
        }
        return false;
    }
    // A sheet of this window coming or going.
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->windowModality() == Qt::WindowModal && widget->parentWidget()
            && widget->parentWidget()->window() == m_window) {
            // The filter sees the event before the sheet does, so the check waits for the next
            // turn of the event loop.
            QTimer::singleShot(0, this, [this] {
                refresh();
                refreshAfterTracking();
            });
        }
        return false;
    }
    // Input reaches the window first and its widgets after: taken once, at the window.
    if (!ownsReceiver(watched))
        return false;
    return windowInput(event);
}

bool WindowControlTracking::windowInput(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto& mouse = *static_cast<QMouseEvent*>(event);
        if (mouse.button() != Qt::LeftButton)
            break;
        m_consumingFillPress = false;
        // Comes before refresh(), which passes on the pressing flag that press() sets.
        const bool swallowed = press(mouse);
        refresh();
        refreshAfterTracking();
        return swallowed;
    }
    case QEvent::MouseButtonRelease: {
        auto& mouse = *static_cast<QMouseEvent*>(event);
        if (mouse.button() != Qt::LeftButton)
            break;
        m_movePress.reset();
        // The double click that filled the window was swallowed, so its release is too; otherwise
        // a widget would get a release without the press.
        if (m_consumingFillPress) {
            m_consumingFillPress = false;
            refresh();
            return true;
        }
        m_pressing = false;
        refresh();
        refreshAfterTracking();
        return false;
    }
    case QEvent::MouseMove: {
        auto& mouse = *static_cast<QMouseEvent*>(event);
        if (m_consumingFillPress && mouse.buttons().testFlag(Qt::LeftButton))
            return true;
        // The distance is the sum of both axes: a drag of (2, 2) makes 4 and starts the move,
        // while (2, 1) makes 3 and doesn't.
        if (m_movePress && mouse.buttons().testFlag(Qt::LeftButton)
            && (mouse.globalPosition().toPoint() - *m_movePress).manhattanLength() >= 4) {
            // Disarmed before the attempt, so a press asks for a system move once; if that is
            // refused, the event carries on as an ordinary pointer move.
            m_movePress.reset();
            if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemMove())
                return true;
        }
        // Pointer moves stand for the band's own enter and exit.
        refresh();
        return false;
    }
    case QEvent::Leave:
        refresh();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Picks up the Alt key, which decides the glyph paths that are drawn.
        refresh();
        refreshAfterTracking();
        return false;
    default:
        break;
    }
    return false;
}

Qt::Edges WindowControlTracking::border(QPoint at) const
{
    Qt::Edges edges;
    // A full-screen or maximised window has no border to drag.
    if (!m_window || m_window->isFullScreen() || m_window->isMaximized())
        return edges;
    // In a window 800 wide, x from 0 to 3 is the left border and 796 to 799 the right. A corner
    // such as (2, 2) gives two edges and resizes both ways.
    if (at.x() < borderWidth)
        edges |= Qt::LeftEdge;
    if (at.x() >= m_window->width() - borderWidth)
        edges |= Qt::RightEdge;
    if (at.y() < borderWidth)
        edges |= Qt::TopEdge;
    if (at.y() >= m_window->height() - borderWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowControlTracking::press(QMouseEvent& event)
{
    // Tried first, so a double click that fills the window neither reaches the controls nor begins
    // a resize or move.
    if (event.type() == QEvent::MouseButtonDblClick && fillWindow(event))
        return true;
    if (StandardWindowControls* controls = m_presentation->controls())
        controls->preparePress(event);
    // Counts as a press on the controls just when they were already in play; one begun elsewhere
    // and dragged into the strip doesn't hold them.
    m_pressing = containsPointer() && !m_presentation->usesSystemChrome()
        && (m_presentation->pointerInside() || m_presentation->interacting());
    // With the system's chrome in use, resizing and moving by the frame are left to the window
    // manager.
    if (m_presentation->usesSystemChrome())
        return false;
    const QPoint global = event.globalPosition().toPoint();
    // The frameless window's border resizes it; the band moves it once the press drags.
    if (const Qt::Edges edges = border(m_window->mapFromGlobal(global)); edges != Qt::Edges()) {
        // If the window system refuses the resize, the press goes on and may still arm a move.
        if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemResize(edges))
            return true;
    }
    const QPoint inStripAt = m_strip->mapFromGlobal(global);
    if (inStrip(inStripAt)) {
        bool overButton = false;
        if (StandardWindowControls* controls = m_presentation->controls()) {
            for (WindowControlButton* button : controls->buttons())
                overButton = overButton || button->rect().contains(button->mapFromGlobal(global));
        }
        // This just remembers where the press began; the move starts in windowInput() once the
        // pointer has travelled far enough. A press on a button arms nothing, so dragging off it
        // doesn't move the window.
        if (!overButton)
            m_movePress = global;
    }
    return false;
}

bool WindowControlTracking::fillWindow(const QMouseEvent& event)
{
    const QPoint global = event.globalPosition().toPoint();
    const QPoint at = m_strip->mapFromGlobal(global);
    if (!inStrip(at) || m_window->isFullScreen())
        return false;
    // Equal minimum and maximum sizes mean a fixed window, which can't be filled.
    const bool resizable = m_window->minimumSize() != m_window->maximumSize();
    QScreen* screen = m_window->screen();
    if (hasAttachedSheet(m_window) || !resizable || m_menuDepth != 0 || !screen)
        return false;
    if (const auto& island = m_presentation->islandRegion()) {
        // The island is centred in the strip: 200 wide in a strip of 800, it covers x from 300 to
        // 500, and a double click there is left to it.
        const QRectF region((m_strip->width() - island->width) * 0.5, island->top, island->width, island->height);
        if (region.contains(at))
            return false;
    }
    if (const auto& feedback = m_presentation->feedbackActionRegion(); feedback && feedback->contains(at))
        return false;
    // The buttons are hidden under the system's chrome, so their places don't block the gesture
    // then.
    if (!m_presentation->usesSystemChrome()) {
        if (StandardWindowControls* controls = m_presentation->controls()) {
            for (WindowControlButton* button : controls->buttons()) {
                if (button->rect().contains(button->mapFromGlobal(global)))
                    return false;
            }
        }
    }
    QRect target;
    // The saved frame doubles as the toggle: empty means fill and remember, set means go back and
    // forget.
    if (!m_restoreFrame) {
        target = screen->availableGeometry();
        m_restoreFrame = m_window->geometry();
    } else {
        target = *m_restoreFrame;
        m_restoreFrame.reset();
    }
    // Makes windowInput() swallow the drag and release that belong to this double click.
    m_consumingFillPress = true;
    m_movePress.reset();
    m_window->setGeometry(target);
    refresh();
    return true;
}

} // namespace plenix::window::controls
