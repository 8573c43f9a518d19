// Keys of the plenix view: the plenix's own keys while it holds the keyboard, the Space tap
// that enters a frame, and keys the bridge forwards to the page being visited.
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QKeyEvent>

namespace plenix::view {
namespace {

constexpr double arrowStep = 80;

bool modifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

} // namespace

void PlenixHostView::plenixCommand(std::uint32_t command, bool reducedMotion)
{
    // A bound handler takes the command whole, and the panning below is then skipped.
    if (m_commandHandler) {
        m_commandHandler(command, reducedMotion);
        return;
    }
    // Until the frame operations are bound the view pans by itself: left moves the view left,
    // so the content moves right.
    double dx = 0;
    double dy = 0;
    // These are the numbers keyPressEvent() sends: 3 for Left, 4 for Right, 5 for Down, 6 for Up.
    // Other commands do nothing here.
    switch (command) {
    case 3:
        dx = arrowStep;
        break;
    case 4:
        dx = -arrowStep;
        break;
    case 5:
        dy = -arrowStep;
        break;
    case 6:
        dy = arrowStep;
        break;
    default:
        return;
    }
    if (m_lifecycle.closing() || m_scenes->scene() == nullptr)
        return;
    markTravel();
    pointerSceneInput(SceneInputKind::pan, {dx, dy}, 0, nullptr);
    scheduleScene();
}

// Space counts as a tap only with no modifier or mouse button held, no frame entered, no overlay
// up and no gesture under way. While input is held for a resuming page, Space belongs to that page
// instead.
bool PlenixHostView::spaceTapAllowed() const
{
    const Qt::KeyboardModifiers held = heldModifiers(QGuiApplication::keyboardModifiers());
    return held == Qt::NoModifier && m_focusOwner.boardKeys() && m_travel.frame() == 0 && ownsInputFocus()
        && windowIsKeyWithoutSheet() && overlayState() == 0 && !m_lifecycle.closing() && !m_input.waiting()
        && !m_pointer.plenixPointer() && !m_pointer.chromeGesture() && QGuiApplication::mouseButtons() == Qt::NoButton;
}

std::uint64_t PlenixHostView::spaceTapPlenix() const
{
    return m_scenes->plenixID();
}

// Returns 0 when nothing is selected.
std::uint64_t PlenixHostView::spaceTapSelection() const
{
    const PlenixSceneStatus status = plenix_scene_status(m_scenes->scene());
    return status.selected != 0 ? status.selected_frame : 0;
}

bool PlenixHostView::spaceTapIsPage(std::uint64_t frame) const
{
    return plenix_scene_is_webpage(m_scenes->scene(), frame);
}

std::uint64_t PlenixHostView::spaceTapPointedFrame() const
{
    const std::optional<QPointF> pointer = m_pointer.headerPoint();
    if (!pointer)
        return 0;
    // The pointer is kept in window coordinates, so it is mapped into the view first and then onto
    // the plenix before the hit test.
    const QPointF p = plenixPoint(mapFrom(window(), *pointer));
    return plenix_scene_hit(m_scenes->scene(), p.x(), p.y());
}

void PlenixHostView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const int key = event->key();
    // Comes before the buffering, so that another key ends a pending Space tap even when that key
    // is held for a page.
    if (key != Qt::Key_Space)
        m_space.drop();
    // A resuming page has first claim on every key, modifiers included; otherwise Delete typed for
    // the page could remove the selected frame.
    if (bufferInput({keptKey(*event), std::nullopt, nullptr}))
        return;
    if (m_travel.frame() != 0 || !m_focusOwner.plenix() || modifierKey(key))
        return;
    const Qt::KeyboardModifiers held = heldModifiers(event->modifiers());
    PlenixScene* scene = m_scenes->scene();
    const PlenixSceneStatus status = plenix_scene_status(scene);
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab moves the focus forward, Backtab or Tab with Shift backward. With Ctrl, Alt or Meta
        // held neither does anything.
        if (m_settings.manualFrames && (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0)
            focusNextPrevChild(key == Qt::Key_Tab && (held & Qt::ShiftModifier) == 0);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (m_settings.manualFrames && status.selected != 0 && m_callbacks.removeFrame)
            m_callbacks.removeFrame(m_scenes->plenixID(), status.selected_frame);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_settings.lifecycleDemo && m_focus.activation)
            m_focus.activation(m_scenes->plenixID(), plenix_scene_target(scene));
        return;
    case Qt::Key_Space:
        // The press only begins the tap; keyReleaseEvent() finishes it. Both pass on whether the
        // event is an auto-repeat.
        m_space.press(event->isAutoRepeat());
        return;
    case Qt::Key_Escape:
        cancelInput();
        return;
    case Qt::Key_Left:
        plenixCommand(3, false);
        return;
    case Qt::Key_Right:
        plenixCommand(4, false);
        return;
    case Qt::Key_Down:
        plenixCommand(5, false);
        return;
    case Qt::Key_Up:
        plenixCommand(6, false);
        return;
    case Qt::Key_A:
        // The plenix's own select-all, which the shortcut override kept from the menus.
        if (held == Qt::ControlModifier && m_settings.manualFrames) {
            plenix_scene_select_all(scene);
            scheduleScene();
        }
        return;
    default:
        return;
    }
}

void PlenixHostView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A release that the tap takes stops here, so it is not also held for a page that is waiting
    // for input.
    if (event->key() == Qt::Key_Space && m_space.release(event->isAutoRepeat()))
        return;
    bufferInput({keptKey(*event), std::nullopt, nullptr});
}

void PlenixHostView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only a page being resumed takes text through the view; it is held with its keys.
    if (bufferInput({nullptr, std::nullopt, std::shared_ptr<const QInputMethodEvent>(event->clone())}))
        event->accept();
    else
        event->ignore();
}

QVariant PlenixHostView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // waitForPage() and cancelWaiting() ask the input method to query this again whenever the
    // answer changes while the view has focus.
    if (query == Qt::ImEnabled)
        return m_input.waiting();
    return QOpenGLWidget::inputMethodQuery(query);
}

bool PlenixHostView::deliverVisitedKey(const native::PlenixVisitedKey& key, std::uint64_t pageID)
{
    if (pageID != currentPage() || overlayState() == 1 || !ownsInputFocus())
        return false;
    QWidget* target = this;
    const bool embedded = m_pages != nullptr && m_pages->presentationView(pageID) != nullptr;
    // While the page is still resuming the key goes to this view, whose handlers put it in the
    // buffer behind the keys already held. Sent straight to the page, it would overtake them.
    if (embedded && !m_input.waiting()) {
        target = m_hits.responder();
        if (target == nullptr)
            return false;
    }
    QKeyEvent event(key.press ? QEvent::KeyPress : QEvent::KeyRelease, key.key,
        Qt::KeyboardModifiers(int(key.modifiers)), QString::fromStdString(key.text));
    // sendEvent() returns after delivery, so the event can live on the stack. The true below says
    // that the key was sent, not that the target accepted it.
    QCoreApplication::sendEvent(target, &event);
    return true;
}

} // namespace plenix::view
