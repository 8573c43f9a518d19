// What lies under a point of the plenix view, and the window's event monitor that keeps each
// press where it belongs: a page view takes events only inside its presented body, and a
// press the plenix keeps from a page reaches the page whole or not at all.
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QWindow>

namespace plenix::view {
namespace {

// Sees every event of the application first; the view decides on those of its window.
class WindowEventMonitor final : public QObject {
public:
    explicit WindowEventMonitor(PlenixHostView* view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~WindowEventMonitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return m_view != nullptr && m_view->routeWindowEvent(receiver, event);
    }

private:
    QPointer<PlenixHostView> m_view;
};

} // namespace

std::uint64_t PlenixHostView::bodyAtPlenixPoint(QPointF point) const
{
    // Nothing on screen can be hit before the window shows the current output.
    if (m_awaitingWindowPresentation && m_layer.presentedGeneration() != configuration().output_generation)
        return 0;
    if (m_hostsEmbeddedPages)
        return plenix_displayed_body_hit(m_displayedScene.get(), m_scenes->scene(), point.x(), point.y());
    return plenix_scene_body_hit(m_scenes->scene(), point.x(), point.y());
}

QWidget* PlenixHostView::embeddedClipAtLocalPoint(QPointF point) const
{
    if (m_pages == nullptr
        || (m_focusTravelPending && hasRenderer() && m_services.renderer->focusTravelling()))
        return nullptr;
    const std::uint64_t page = displayedPage(bodyAtPlenixPoint(point));
    const NativePageState* record = page != 0 ? m_pages->record(page) : nullptr;
    if (record == nullptr || record->placedGeneration == 0)
        return nullptr;
    return m_pages->presentationView(page);
}

QWidget* PlenixHostView::embeddedResponder() const
{
    QWidget* focused = QApplication::focusWidget();
    return m_pages != nullptr && insidePresentationView(focused, m_pages->currentPage()) ? focused : nullptr;
}

void PlenixHostView::installWindowMonitor()
{
    if (m_windowMonitor || !manualRoot() || m_closing)
        return;
    m_windowMonitor = std::make_unique<WindowEventMonitor>(this);
}

bool PlenixHostView::routeWindowEvent(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    // Each event is decided once, where it enters the window, before Qt picks its widget and
    // grabs the mouse for it.
    if (m_closing || !manualRoot() || receiver == nullptr || !receiver->isWindowType()
        || receiver != window()->windowHandle())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* hit = window()->childAt(mouse->position().toPoint());
    return routeWindowMouse(hit != nullptr ? hit : window(), mouse);
}

bool PlenixHostView::routeWindowMouse(QWidget* hit, QMouseEvent* mouse)
{
    const QEvent::Type type = mouse->type();
    const std::optional<PointerButton> button = pointerButton(mouse->button());
    const bool leftDrag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) != 0;
    const bool leftUp = type == QEvent::MouseButtonRelease && button == PointerButton::left;

    // Qt follows the second press of a double click with a double-click event: it goes where
    // that press went.
    if (type == QEvent::MouseButtonDblClick)
        return button && (m_monitoredPresses & buttonBit(*button)) != 0;

    // Presses the monitor took for the plenix: their drags and release follow.
    if (m_mediaPointer && (leftDrag || leftUp)) {
        if (leftUp) {
            m_mediaPointer = false;
            m_monitoredPresses &= ~buttonBit(PointerButton::left);
        }
        if (m_mediaPointerPlenix == m_scenes->plenixID() && (m_plenixPointer || m_capturedGrip.frame != 0)
            && m_focusFrame == 0 && m_overlayInput == 0 && !m_closing && m_scenes->scene() != nullptr) {
            const std::unique_ptr<QMouseEvent> local = mouseEventFor(this, *mouse, type);
            if (leftUp)
                click(*local, true, PointerButton::left);
            else
                mouseDragged(*local);
        }
        return true;
    }
    // Presses over a page view outside its presented body belong to the plenix, and so do
    // their moves and release.
    if (type != QEvent::MouseButtonPress && m_monitoredPresses != 0) {
        if (type == QEvent::MouseButtonRelease && button)
            m_monitoredPresses &= ~buttonBit(*button);
        const std::unique_ptr<QMouseEvent> local = mouseEventFor(this, *mouse, type);
        QCoreApplication::sendEvent(this, local.get());
        return true;
    }
    if (type != QEvent::MouseButtonPress || !button)
        return false;
    if (*button == PointerButton::left)
        m_mediaPointer = false;
    m_monitoredPresses &= ~buttonBit(*button);

    const bool onPage = hit != this && isAncestorOf(hit);
    if (!onPage)
        return false;
    QWidget* container = hit;
    while (container->parentWidget() != this)
        container = container->parentWidget();
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    if (embeddedClipAtLocalPoint(local) != container) {
        m_monitoredPresses |= buttonBit(*button);
        const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, *mouse, type);
        QCoreApplication::sendEvent(this, copy.get());
        return true;
    }
    // Other buttons go to the page.
    if (*button != PointerButton::left || !m_hostsEmbeddedPages || m_focusFrame != 0 || m_overlayInput != 0
        || m_scenes->scene() == nullptr)
        return false;
    const QPointF p = plenixPoint(local);
    const std::uint64_t body = rect().contains(local.toPoint()) ? bodyAtPlenixPoint(p) : 0;
    if (body == 0 || !plenix_scene_is_webpage(m_scenes->scene(), body))
        return false;
    const bool focused = pageFocused();
    const std::unique_ptr<QMouseEvent> press = mouseEventFor(this, *mouse, type);
    if (m_handTool || (m_spaceHeld && !focused) || resizeHitAt(p).corner != 0) {
        m_mediaPointer = true;
        m_mediaPointerPlenix = m_scenes->plenixID();
        m_monitoredPresses |= buttonBit(PointerButton::left);
        click(*press, false, PointerButton::left);
        return true;
    }
    if (focused) {
        // The focused page takes the click; its frame is selected with it.
        pointerSelectFrame(body);
        reportSelectionClick(body, false);
        const std::uint64_t current = m_pages != nullptr ? m_pages->currentPage() : 0;
        if (current != displayedPage(body) && m_focus.activation)
            m_focus.activation(m_scenes->plenixID(), body);
        return false;
    }
    m_mediaPointer = true;
    m_mediaPointerPlenix = m_scenes->plenixID();
    m_monitoredPresses |= buttonBit(PointerButton::left);
    beginBodyPress(*press, p, body, displayedPage(body), hit);
    return true;
}

} // namespace plenix::view
