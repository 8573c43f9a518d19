/*
 * Turns a window's visibility and activation events into calls on the capture coordinator. An
 * event filter on the content notices reparenting, and one on its window reports showing, hiding
 * and state changes. The guarded pointers become null when their objects are destroyed, so each
 * use checks them first.
 */
#include "app/capture/CaptureWindowWatch.h"

#include "app/capture/CapturePermission.h"

#include <QEvent>
#include <QWidget>

namespace plenix::capture {

CaptureWindowWatch::CaptureWindowWatch(CapturePermission& coordinator, QWidget* content)
    : QObject(content)
    , m_coordinator(&coordinator)
    , m_content(content)
{
    content->installEventFilter(this);
    bindWindow();
}

bool CaptureWindowWatch::showsPrompts(const QWidget* window)
{
    // A null window counts as not showing, so content without a window makes the shell
    // unavailable.
    return window && window->isVisible() && !window->isMinimized();
}

void CaptureWindowWatch::bindWindow()
{
    QWidget* window = m_content ? m_content->window() : nullptr;
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window && m_window != m_content)
            m_window->installEventFilter(this);
    }
    // Runs even when the window is unchanged, which also gives the coordinator its first value
    // from the constructor.
    update();
}

void CaptureWindowWatch::update()
{
    if (m_coordinator)
        m_coordinator->setShellAvailable(showsPrompts(m_window));
}

bool CaptureWindowWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_content)
            bindWindow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == m_window)
            update();
        break;
    case QEvent::WindowDeactivate:
        // A question is the active window's: it does not wait for the window to come back.
        if (watched == m_window && m_coordinator && m_coordinator->prompt())
            m_coordinator->cancel();
        break;
    default:
        break;
    }
    // The filter only observes: the base class returns false, so the event still reaches its
    // widget.
    return QObject::eventFilter(watched, event);
}

} // namespace plenix::capture
