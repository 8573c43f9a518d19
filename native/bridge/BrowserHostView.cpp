/*
 * Ties a plain widget to the top-level window it ends up in. Parent changes and shows cause one
 * owner attach for each move to a different window, and a later event-loop turn puts an event
 * filter on that window to decide what a close request does. The view owns one filter object and
 * carries it from window to window.
 */
#include "native/bridge/BrowserHostView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QTimer>

namespace plenix::native {

BrowserWindowCloseDelegate::BrowserWindowCloseDelegate(QObject* parent)
    : QObject(parent)
{
}

bool BrowserWindowCloseDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    if (closeRequested) {
        closeRequested();
        return QObject::eventFilter(watched, event);
    }
    // The window stays: the application's quit closes it with everything else.
    event->ignore();
    if (terminate)
        terminate();
    else
        QCoreApplication::quit();
    return true;
}

BrowserHostView::BrowserHostView(QWidget* parent)
    : QWidget(parent)
{
}

BrowserHostView::~BrowserHostView()
{
    if (m_delegateWindow && m_windowCloseDelegate)
        m_delegateWindow->removeEventFilter(m_windowCloseDelegate);
    // The filter was created without a parent, so this view has to delete it.
    delete m_windowCloseDelegate;
}

bool BrowserHostView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        movedToWindow();
    return handled;
}

void BrowserHostView::movedToWindow()
{
    QWidget* host = window();
    // A view without a parent is its own window: it is in none yet.
    if (host == this || host == m_lastWindow)
        return;
    // Recorded before attach() runs, so a show or parent change set off by the callback finds the
    // same window and returns.
    m_lastWindow = host;
    if (m_owner.attach)
        m_owner.attach();
    // By the next turn the view may have moved again, so installCloseDelegate asks for window()
    // afresh.
    QTimer::singleShot(0, this, [view = QPointer<BrowserHostView>(this)] {
        if (view)
            view->installCloseDelegate();
    });
}

void BrowserHostView::installCloseDelegate()
{
    QWidget* host = window();
    if (host == this || (m_delegateWindow == host && m_windowCloseDelegate))
        return;
    if (!m_windowCloseDelegate)
        m_windowCloseDelegate = new BrowserWindowCloseDelegate();
    if (m_delegateWindow)
        m_delegateWindow->removeEventFilter(m_windowCloseDelegate);
    host->installEventFilter(m_windowCloseDelegate);
    m_delegateWindow = host;
}

void BrowserHostView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size() != event->oldSize() && m_owner.activity)
        m_owner.activity(resizeActivity);
}

} // namespace plenix::native
