// The window's event monitor that keeps each press where it belongs: a page view takes events
// only inside its presented body, and a press the plenix keeps from a page reaches the page
// whole or not at all. What lies under a point is the hit test's.
#include "native/view/PlenixHostView.h"

#include "native/bridge/BridgeProtocols.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QStyleHints>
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

const QWidget& PlenixHostView::hitView() const
{
    return *this;
}

PageDirectory* PlenixHostView::hitPages() const
{
    return m_pages;
}

bool PlenixHostView::hitHasScene() const
{
    return m_scenes->scene() != nullptr;
}

std::uint64_t PlenixHostView::hitSceneBody(QPointF point) const
{
    if (hostsEmbeddedPages())
        return plenix_displayed_body_hit(m_frames.displayed().get(), m_scenes->scene(), point.x(), point.y());
    return plenix_scene_body_hit(m_scenes->scene(), point.x(), point.y());
}

bool PlenixHostView::hitIsWebpage(std::uint64_t frame) const
{
    return plenix_scene_is_webpage(m_scenes->scene(), frame);
}

bool PlenixHostView::hitOutputPresented() const
{
    return m_layer.presentedGeneration() == configuration().output_generation;
}

bool PlenixHostView::hitFocusTravelling() const
{
    return m_travel.pending() && hasRenderer() && m_services.renderer->focusTravelling();
}

void PlenixHostView::installWindowMonitor()
{
    if (m_windowMonitor || !manualRoot() || m_lifecycle.closing())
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
    case QEvent::Wheel:
    case QEvent::NativeGesture:
    case QEvent::KeyPress:
        break;
    default:
        if (event->type() != pinchCancelEventType())
            return false;
        break;
    }
    // Each event is decided once, where it enters the window, before Qt picks its widget and
    // grabs the mouse for it.
    if (m_lifecycle.closing() || !manualRoot() || receiver == nullptr || !receiver->isWindowType()
        || receiver != window()->windowHandle())
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Escape only stops a related travel; other keys mark the current page as in use.
        if (m_focusOwner.related() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            interruptRelatedFocus();
            return true;
        }
        const std::uint64_t page = currentPage();
        const NativePageState* record = hostsEmbeddedPages() && page != 0 ? m_pages->record(page) : nullptr;
        if (record != nullptr && record->placedGeneration != 0)
            m_pages->userInteracted(page);
        return false;
    }
    if (event->type() == pinchCancelEventType()) {
        // At the pointer, where the gesture it cancels was.
        const QPointF global = QCursor::pos();
        const QPointF windowPoint = window()->mapFromGlobal(global);
        QWidget* hit = window()->childAt(windowPoint.toPoint());
        const std::optional<MagnifyRecord> pinch = m_magnifySequencer.cancel(windowPoint, global);
        return pinch && routeWindowMagnify(hit != nullptr ? hit : window(), *pinch, nullptr);
    }
    auto* pointer = static_cast<QSinglePointEvent*>(event);
    const QPointF windowPoint = pointer->position();
    QWidget* hit = window()->childAt(windowPoint.toPoint());
    if (hit == nullptr)
        hit = window();
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        return routeWindowWheel(hit, m_wheels.sequencer().take(*wheel, window(), windowPoint), wheel);
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const std::optional<MagnifyRecord> pinch = m_magnifySequencer.take(*gesture, windowPoint);
        // A pinch while a picture is lifted out of a page is the window's first.
        if (auto* destination = dynamic_cast<native::PlenixImageDropDestination*>(window());
            destination != nullptr && destination->routePickupMagnify(gesture))
            return true;
        return pinch && routeWindowMagnify(hit, *pinch, gesture);
    }
    return routeWindowMouse(hit, static_cast<QMouseEvent*>(event));
}

bool PlenixHostView::routeWindowMouse(QWidget* hit, QMouseEvent* mouse)
{
    const QEvent::Type type = mouse->type();
    const std::optional<PointerButton> button = pointerButton(mouse->button());
    const bool press = type == QEvent::MouseButtonPress;
    const bool leftPress = press && button == PointerButton::left;
    const bool leftDrag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) != 0;
    const bool leftUp = type == QEvent::MouseButtonRelease && button == PointerButton::left;
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    m_webPress.pointerAt(mouse->position());
    if (leftPress)
        m_webPress.countPress(mouse->timestamp(), mouse->position(),
            std::uint64_t(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
            QGuiApplication::styleHints()->startDragDistance());
    if (press && m_callbacks.chromeMouseDown)
        m_callbacks.chromeMouseDown(mouse);

    // A release whose press only stopped a travel goes with it.
    if (type == QEvent::MouseButtonRelease && button && m_pointer.takeIgnoredRelease(*button))
        return true;
    if (m_focusOwner.related() && leftPress && (hit == this || isAncestorOf(hit))) {
        interruptRelatedFocus();
        if (!m_pointer.handTool() && !m_space.held()) {
            m_pointer.ignoreRelease(PointerButton::left);
            return true;
        }
    }
    // The user works with the page under a release: no preview is taken meanwhile.
    if (leftUp && hostsEmbeddedPages() && m_pages != nullptr) {
        const std::uint64_t page = m_hits.displayedPage(m_hits.bodyAt(plenixPoint(local)));
        const NativePageState* record = page != 0 ? m_pages->record(page) : nullptr;
        if (record != nullptr && record->placedGeneration != 0)
            m_pages->userInteracted(page);
    }
    if (m_webPress.pending() && m_webPress.route(*mouse))
        return true;
    // Anything but the release of a press comes between a Space tap's press and release.
    if (press || leftDrag)
        m_space.drop();
    // A press handed to a page takes its drags and release with it.
    if (m_webPress.deliveredTarget() != nullptr && (leftDrag || leftUp)) {
        QPointer<QWidget> target = m_webPress.deliveredTarget();
        if (leftUp)
            m_webPress.setDeliveredTarget(nullptr);
        deliverMouse(target, *mouse, type);
        return true;
    }
    if (leftPress)
        m_webPress.setDeliveredTarget(nullptr);

    // Qt follows the second press of a double click with a double-click event: it goes where
    // that press went.
    if (type == QEvent::MouseButtonDblClick)
        return m_webPress.pending().has_value() || (button && m_pointer.monitored(*button));

    if (routeMonitoredMouse(mouse, leftDrag, leftUp))
        return true;
    if (!press || !button)
        return false;
    return routeWindowPress(hit, mouse, *button, local);
}

bool PlenixHostView::routeMonitoredMouse(QMouseEvent* mouse, bool leftDrag, bool leftUp)
{
    const QEvent::Type type = mouse->type();
    const std::optional<PointerButton> button = pointerButton(mouse->button());
    // Presses the monitor took for the plenix: their drags and release follow.
    if (m_pointer.mediaPointer() && (leftDrag || leftUp)) {
        if (leftUp)
            m_pointer.releaseMediaPointer();
        if (m_pointer.mediaPointerPlenix() == m_scenes->plenixID() && (m_pointer.plenixPointer() || m_resize.captured())
            && m_travel.frame() == 0 && overlayState() == 0 && !m_lifecycle.closing() && m_scenes->scene() != nullptr) {
            const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, *mouse, type);
            if (leftUp)
                click(*copy, true, PointerButton::left);
            else
                mouseDragged(*copy);
        }
        return true;
    }
    // Presses over a page view outside its presented body belong to the plenix, and so do
    // their moves and release.
    if (type != QEvent::MouseButtonPress && m_pointer.anyMonitored()) {
        if (type == QEvent::MouseButtonRelease && button)
            m_pointer.forgetMonitored(*button);
        const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, *mouse, type);
        QCoreApplication::sendEvent(this, copy.get());
        return true;
    }
    return false;
}

bool PlenixHostView::routeWindowPress(QWidget* hit, QMouseEvent* mouse, PointerButton button, QPointF local)
{
    if (button == PointerButton::left)
        m_pointer.endMediaPointer();
    m_pointer.forgetMonitored(button);

    QWidget* target = m_hits.pageTargetAt(hit);
    if (target == nullptr)
        return button == PointerButton::left && routeMediaPress(hit, *mouse, local);
    // A page view outside its presented body, or during a focus travel, is not hit: the
    // plenix under it is.
    if (m_hits.clipAt(local) != m_hits.containerOf(target)) {
        m_pointer.monitor(button);
        const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, *mouse, mouse->type());
        QCoreApplication::sendEvent(this, copy.get());
        return true;
    }
    // Other buttons go to the page.
    if (button != PointerButton::left || !hostsEmbeddedPages() || m_travel.frame() != 0 || overlayState() != 0
        || m_scenes->scene() == nullptr)
        return false;
    return routeWebPagePress(mouse, local, target);
}

bool PlenixHostView::routeWebPagePress(QMouseEvent* mouse, QPointF local, QWidget* target)
{
    const QEvent::Type type = mouse->type();
    const QPointF p = plenixPoint(local);
    const std::uint64_t body = rect().contains(local.toPoint()) ? m_hits.bodyAt(p) : 0;
    if (body == 0 || !plenix_scene_is_webpage(m_scenes->scene(), body))
        return false;
    const bool focused = pageFocused();
    const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, *mouse, type);
    const Qt::KeyboardModifiers held = heldModifiers(mouse->modifiers());
    if (m_pointer.handTool() || (m_space.held() && !focused) || m_resize.hitAt(p).corner != 0) {
        m_pointer.beginMediaPointer(m_scenes->plenixID());
        click(*copy, false, PointerButton::left);
        return true;
    }
    const std::uint64_t current = m_pages != nullptr ? m_pages->currentPage() : 0;
    const PlenixSceneStatus status = plenix_scene_status(m_scenes->scene());
    const bool otherSelected = status.selected != 0 && status.selected_frame != body;
    if (backgroundPress(*mouse) && (focused || otherSelected || held == Qt::ControlModifier)) {
        // The focused page takes its own Control- or Alt-clicks.
        if (focused && current == m_hits.displayedPage(body))
            return false;
        armWebPress(*copy, body, target);
        return true;
    }
    if (m_webPress.clickCount() == 1 && held == Qt::NoModifier && m_pages != nullptr
        && m_pages->heldPickup(target) != nullptr) {
        armWebPress(*copy, body, target);
        return true;
    }
    if (focused) {
        // The focused page takes the click; its frame is selected with it.
        pointerSelectFrame(body);
        reportSelectionClick(body, SelectionClick::replaces);
        if (current != m_hits.displayedPage(body) && m_focus.activation)
            m_focus.activation(m_scenes->plenixID(), body);
        return false;
    }
    m_pointer.beginMediaPointer(m_scenes->plenixID());
    beginBodyPress(*copy, p, body, m_hits.displayedPage(body), target);
    return true;
}

bool PlenixHostView::routeWindowWheel(QWidget* hit, const WheelRecord& wheel, const QWheelEvent* event)
{
    if (routeWheelZoom(wheel))
        return true;
    if (m_focusOwner.related()) {
        interruptRelatedFocus();
        scrollWheel(wheel);
        return true;
    }
    // A derived end of a run is no event of the user's.
    if (event != nullptr)
        m_space.drop();
    PlenixScene* scene = m_scenes->scene();
    const QPointF local = mapFrom(window(), wheel.windowPosition);
    const QPointF p = plenixPoint(local);
    const std::uint64_t body = scene != nullptr && rect().contains(local.toPoint()) ? m_hits.bodyAt(p) : 0;
    if (hostsEmbeddedPages() && m_pages != nullptr) {
        const std::uint64_t page = m_hits.displayedPage(body);
        const NativePageState* record = page != 0 ? m_pages->record(page) : nullptr;
        if (record != nullptr && record->placedGeneration != 0) {
            if (m_callbacks.userScroll)
                m_callbacks.userScroll(page);
            m_pages->userInteracted(page);
        }
    }
    // Over the plenix itself the view takes the wheel, as it would from Qt.
    const bool own = hit == this;
    // The chrome sees the derived ends too, so a gesture it took ends where it began, even when
    // focus mode or an overlay came on since it began.
    const bool ending = wheel.phase == phaseEnded || wheel.phase == phaseCancelled;
    if (ending && !m_lifecycle.closing() && m_callbacks.chromeScroll && m_callbacks.chromeScroll(wheel))
        return true;
    if (m_travel.frame() != 0 || overlayState() != 0 || m_lifecycle.closing() || scene == nullptr)
        return false;
    if (!ending && m_callbacks.chromeScroll && m_callbacks.chromeScroll(wheel))
        return true;
    const bool web = body != 0 && plenix_scene_is_webpage(scene, body);
    QWidget* target = web && hostsEmbeddedPages() ? m_hits.pageTargetAt(hit) : nullptr;
    const bool media = body != 0 && !web;
    if (m_wheels.recipient() != 0 && m_mediaWheel.frame() == 0 && wheel.gesture() && wheel.phase != phaseBegan) {
        scrollWheel(wheel);
        return true;
    }
    m_mediaWheel.step();
    if (!wheel.gesture() || wheel.phase == phaseBegan || m_mediaWheel.frame() == 0) {
        m_mediaWheel.forget();
        if (target == nullptr && !media) {
            if (own)
                scrollWheel(wheel);
            return own;
        }
        beginMediaWheel(hit, target, body);
    }
    const bool exists = m_mediaWheel.plenix() == m_scenes->plenixID()
        && plenix_scene_frame(scene, m_mediaWheel.frame()).frame == m_mediaWheel.frame();
    if (exists) {
        if (m_mediaWheel.toPlenix())
            scrollWheel(wheel);
        else if (QWidget* view = m_mediaWheel.view())
            forwardMediaWheel(view, wheel, event);
    }
    m_mediaWheel.routed(wheel, *m_services.timers, *m_services.mainQueue);
    return true;
}

void PlenixHostView::beginMediaWheel(QWidget* hit, QWidget* target, std::uint64_t body)
{
    if (target != nullptr) {
        QWidget* container = m_hits.containerOf(target);
        const bool pageFocusedHere = container != nullptr && QApplication::focusWidget() != nullptr
            && (container == QApplication::focusWidget() || container->isAncestorOf(QApplication::focusWidget()));
        m_mediaWheel.begin(body, m_scenes->plenixID(), m_pointer.handTool() || !pageFocusedHere, target);
        return;
    }
    QWidget* scrolled = hit;
    while (scrolled != nullptr && qobject_cast<QAbstractScrollArea*>(scrolled) == nullptr)
        scrolled = scrolled->parentWidget();
    m_mediaWheel.begin(body, m_scenes->plenixID(), m_pointer.handTool() || body != m_focusOwner.mediaFrame(), scrolled);
}

void PlenixHostView::forwardMediaWheel(QWidget* view, const WheelRecord& wheel, const QWheelEvent* event)
{
    // A scroll area takes its wheels through its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
        view = area->viewport();
    const QPointF at = view->mapFromGlobal(wheel.globalPosition);
    QWheelEvent copy(at, wheel.globalPosition, event != nullptr ? event->pixelDelta() : QPoint(),
        event != nullptr ? event->angleDelta() : QPoint(), QGuiApplication::mouseButtons(), wheel.modifiers,
        event != nullptr ? event->phase() : Qt::ScrollEnd, event != nullptr && event->inverted());
    QCoreApplication::sendEvent(view, &copy);
}

bool PlenixHostView::routeWindowMagnify(QWidget* hit, const MagnifyRecord& pinch, QNativeGestureEvent*)
{
    if (m_focusOwner.related()) {
        interruptRelatedFocus();
        magnify(pinch);
        return true;
    }
    if (routeFocusPinch(pinch))
        return true;
    m_space.drop();
    if (m_travel.frame() != 0 || overlayState() != 0 || m_lifecycle.closing() || m_scenes->scene() == nullptr)
        return false;
    // Over the plenix, a page or a media frame outside focus mode, the plenix zooms.
    if (hit == this || m_hits.pageTargetAt(hit) != nullptr
        || m_hits.mediaBodyAt(hit, mapFrom(window(), pinch.windowPosition)) != 0) {
        magnify(pinch);
        return true;
    }
    return false;
}

namespace {

// An enabled widget that acts on a click, by what it tells assistive technology it is.
bool controlUnder(QWidget* hit, const QWidget* stop)
{
    for (QWidget* widget = hit; widget != nullptr && widget != stop; widget = widget->parentWidget()) {
        if (!widget->isEnabled())
            continue;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        if (element == nullptr)
            continue;
        switch (element->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::Slider:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::RadioButton:
        case QAccessible::SpinBox:
        case QAccessible::ScrollBar:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

bool PlenixHostView::routeMediaPress(QWidget* hit, const QMouseEvent& mouse, QPointF local)
{
    if (m_travel.frame() != 0 || overlayState() != 0 || m_lifecycle.closing())
        return false;
    const std::uint64_t body = m_hits.mediaBodyAt(hit, local);
    if (body == 0)
        return false;
    // A control of the media takes its click, and a frame in use takes its presses, unless
    // the hand tool or Shift asks for the plenix.
    if (!m_pointer.handTool() && (mouse.modifiers() & Qt::ShiftModifier) == 0) {
        if (controlUnder(hit, this)) {
            if (body != m_focusOwner.mediaFrame() && m_focus.activation)
                m_focus.activation(m_scenes->plenixID(), body);
            return false;
        }
        if (body == m_focusOwner.mediaFrame())
            return false;
    }
    m_pointer.beginMediaPointer(m_scenes->plenixID());
    const std::unique_ptr<QMouseEvent> copy = mouseEventFor(this, mouse, mouse.type());
    click(*copy, false, PointerButton::left);
    return true;
}

} // namespace plenix::view
