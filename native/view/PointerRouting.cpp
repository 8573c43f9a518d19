// Who receives each mouse event of the plenix view: the scene, a page or the frame headers.
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>

namespace plenix::view {
namespace {

constexpr auto travelHold = std::chrono::milliseconds(150);

bool shiftHeld(const QMouseEvent& event)
{
    return (event.modifiers() & Qt::ShiftModifier) != 0;
}

} // namespace

std::optional<PointerButton> pointerButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return PointerButton::left;
    case Qt::MiddleButton:
        return PointerButton::middle;
    case Qt::RightButton:
        return PointerButton::right;
    default:
        return std::nullopt;
    }
}

Qt::KeyboardModifiers heldModifiers(Qt::KeyboardModifiers modifiers)
{
    // Other bits, such as the keypad modifier, are dropped so that beginBodyPress() can test for
    // exactly Shift with Control.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

namespace {

// Works outwards from `local`: the window and global positions are mapped from it, and the
// original event's place on screen plays no part.
std::unique_ptr<QMouseEvent> mouseEventAt(QWidget* target, const QMouseEvent& event, QEvent::Type type, QPointF local)
{
    auto copy = std::make_unique<QMouseEvent>(type, local, target->mapTo(target->window(), local),
        target->mapToGlobal(local), event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    copy->setTimestamp(event.timestamp());
    return copy;
}

bool sendMouse(QWidget* target, const std::unique_ptr<QMouseEvent>& copy)
{
    // The handler may delete the target. A QPointer turns null then, while the raw pointer would
    // tell nothing.
    QPointer<QWidget> alive(target);
    QCoreApplication::sendEvent(target, copy.get());
    return alive != nullptr;
}

} // namespace

std::unique_ptr<QMouseEvent> mouseEventFor(QWidget* target, const QMouseEvent& event, QEvent::Type type)
{
    const QPointF global = event.globalPosition();
    auto copy =
        std::make_unique<QMouseEvent>(type, target->mapFromGlobal(global), target->window()->mapFromGlobal(global),
            global, event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    copy->setTimestamp(event.timestamp());
    return copy;
}

bool deliverMouse(QWidget* target, const QMouseEvent& event, QEvent::Type type)
{
    return target != nullptr && sendMouse(target, mouseEventFor(target, event, type));
}

bool deliverMouse(QWidget* target, const QMouseEvent& event, QEvent::Type type, QPointF local)
{
    return target != nullptr && sendMouse(target, mouseEventAt(target, event, type, local));
}

void PlenixHostView::markTravel()
{
    m_publication.travelFor(travelHold);
}

bool PlenixHostView::focusTravelInProgress()
{
    return hitFocusTravelling();
}

bool PlenixHostView::windowIsKeyWithoutSheet() const
{
    return window()->isActiveWindow() && QApplication::activeModalWidget() == nullptr;
}

// An event stamped 1500 reaches the scene as 1,500,000,000 nanoseconds. Chrome drags and cancels
// pass no event, and their timestamp is 0.
SceneInputOutcome PlenixHostView::pointerSceneInput(SceneInputKind kind, QPointF point, std::uint64_t flags,
    const QMouseEvent* event)
{
    SceneInputEvent input;
    input.kind = kind;
    input.x = point.x();
    input.y = point.y();
    input.flags = flags;
    // Qt stamps events in milliseconds.
    input.eventTimestamp = event != nullptr ? std::uint64_t(event->timestamp()) * 1'000'000 : 0;
    return sceneInput(input);
}

void PlenixHostView::pointerPageHover()
{
    if (m_callbacks.pointerPage)
        m_callbacks.pointerPage(0, true);
}

void PlenixHostView::pointerSelectFrame(std::uint64_t frame)
{
    plenix_scene_select(m_scenes->scene(), frame);
    scheduleScene();
}

bool PlenixHostView::pageFocused() const
{
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && focused != this && isAncestorOf(focused);
}

void PlenixHostView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Clears the mark of an earlier double click, so that the release of a later single click does
    // not activate a frame in click().
    m_pointer.setDoubleClicked(false);
    if (const auto button = pointerButton(event->button()))
        click(*event, false, *button);
}

void PlenixHostView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press before this; its release reads the click count.
    event->accept();
    m_pointer.setDoubleClicked(true);
}

void PlenixHostView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (const auto button = pointerButton(event->button()))
        click(*event, true, *button);
}

void PlenixHostView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Left outranks right, and right outranks middle. A right drag goes to mouseMoved(), which
    // returns at its button check once the location target and the header point are refreshed.
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        mouseDragged(*event);
    else if (buttons & Qt::RightButton)
        mouseMoved(*event);
    else if ((buttons & Qt::MiddleButton) && m_settings.manualFrames && m_pointer.plenixPointer())
        mouseDragged(*event);
    else
        mouseMoved(*event);
}

void PlenixHostView::enterEvent(QEnterEvent* event)
{
    QOpenGLWidget::enterEvent(event);
    // An enter event is no mouse event, so a move is made from it. It carries the live buttons,
    // which lets mouseMoved() leave the hover alone when the pointer comes in with a button down.
    const QMouseEvent move(QEvent::MouseMove, event->position(), event->scenePosition(), event->globalPosition(),
        Qt::NoButton, QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
    mouseMoved(move);
}

void PlenixHostView::leaveEvent(QEvent* event)
{
    QOpenGLWidget::leaveEvent(event);
    mouseExited();
}

// Presses and releases pass the same stages in a fixed order: what a focus travel swallowed, focus
// mode, manualClick(), then the plain scene pointer. The first stage that takes an event ends it.
void PlenixHostView::click(const QMouseEvent& event, bool up, PointerButton button)
{
    if (m_lifecycle.closing())
        return;
    if (up && m_pointer.takeIgnoredRelease(button))
        return;
    if (!up) {
        m_space.drop();
        // A mark left by a press whose release never arrived would otherwise swallow the release
        // of this one.
        m_pointer.forgetIgnored(button);
        // A press during a focus travel only stops it; its release goes with it.
        if (focusTravelInProgress()) {
            m_pointer.ignoreRelease(button);
            return;
        }
    }
    // In focus mode the page's own view takes the pointer.
    if (m_travel.frame() != 0)
        return;
    if (manualClick(event, up, button))
        return;
    if (m_settings.lifecycleDemo && !up && !m_focusOwner.plenix() && !m_pointer.plenixPointer())
        focusPlenix();
    // A press passes if the plenix owns the focus or a scene pointer already runs. A release needs
    // the running pointer, so one whose press went elsewhere stops here.
    if (!((!up && m_focusOwner.plenix()) || m_pointer.plenixPointer()))
        return;
    if (!(button == PointerButton::left || (button == PointerButton::middle && m_settings.manualFrames)))
        return;
    PlenixScene* scene = m_scenes->scene();
    const QPointF p = plenixPoint(event.position());
    std::uint64_t clicked = 0;
    if (!up) {
        takeFocus(Qt::MouseFocusReason);
        m_pointer.setPlenixPointer(true);
        const std::uint64_t flags =
            (shiftHeld(event) ? PlenixSceneEventFlagExtend : 0) | (m_space.held() ? PlenixSceneEventFlagPan : 0);
        pointerSceneInput(SceneInputKind::press, p, flags, &event);
    } else {
        // Brings the scene to the release point first, so that the gesture ends there and not at
        // the last move.
        plenix_scene_event(scene, PlenixSceneEventPointerMove, 0, p.x(), p.y(), 0);
        clicked = plenix_scene_end_pointer(scene);
        m_pointer.setPlenixPointer(false);
    }
    scheduleScene();
    if (up && m_settings.manualFrames) {
        reportSelectionClick(clicked, shiftHeld(event) ? SelectionClick::extends : SelectionClick::replaces);
        if (clicked != 0 && m_settings.lifecycleDemo && m_pointer.doubleClicked() && m_focus.activation)
            m_focus.activation(m_scenes->plenixID(), clicked);
    }
}

// Answers whether the event was used up; false sends click() on to its own handling. A captured
// resize has the first claim. Then a release is matched with what its press left behind: a
// discarded resize, a held body press or a consumed press.
bool PlenixHostView::manualClick(const QMouseEvent& event, bool up, PointerButton button)
{
    if (!manualRoot())
        return false;
    if (m_resize.captured()) {
        // Only the left release ends the resize, after a last move to its own point. Other presses
        // and releases are swallowed while the corner is held.
        if (up && button == PointerButton::left) {
            m_resize.moveCorner(plenixPoint(event.position()));
            m_resize.finish(true);
        }
        return true;
    }
    if (button == PointerButton::left) {
        if (!up) {
            m_resize.keepRelease();
            return m_pointer.bodyPress().has_value() || manualPress(event, button);
        }
        if (m_resize.takeDiscardedRelease())
            return true;
        if (m_pointer.bodyPress()) {
            releaseBodyPress(event);
            return true;
        }
    } else if (m_pointer.bodyPress()) {
        return true;
    } else if (!up) {
        return manualPress(event, button);
    }
    // manualPress() leaves this mark when it ends a press that no page takes. A release without
    // the mark goes back to click().
    return m_pointer.takeConsumedRelease();
}

// Tries the claims in order: a pan, a resize corner, a frame body. On empty ground it answers
// false, and click() may then start the scene's own press there.
bool PlenixHostView::manualPress(const QMouseEvent& event, PointerButton button)
{
    if (m_pointer.plenixPointer())
        return false;
    const QPointF p = plenixPoint(event.position());
    const bool left = button == PointerButton::left;
    // The pan is tested before corners and bodies, so it also starts on top of them. Space counts
    // only while the plenix owns the focus.
    if ((m_pointer.handTool() && left) || button == PointerButton::middle
        || (m_focusOwner.plenix() && m_space.held() && left)) {
        m_pointer.setPlenixPointer(true);
        markTravel();
        pointerSceneInput(SceneInputKind::press, p, PlenixSceneEventFlagPan, &event);
        scheduleScene();
        return true;
    }
    if (left && m_resize.hitAt(p).corner != 0) {
        focusPlenix();
        if (m_resize.capture(p)) {
            m_pointer.setChromeGesture(true);
            pointerPageHover();
            m_resize.showGrip(m_resize.capturedGrip());
            scheduleScene();
            return true;
        }
    }
    const std::uint64_t body = m_hits.bodyAt(p);
    if (body == 0) {
        focusPlenix();
        return false;
    }
    const std::uint64_t page = readyPageAt(p, false);
    // With the plenix as focus owner, even a ready page does not get the press directly. It is
    // held, and releaseBodyPress() decides whether the page receives it as a click.
    if (left && (m_focusOwner.plenix() || page == 0)) {
        beginBodyPress(event, p, body, page, nullptr);
        return true;
    }
    // What remains is a right press, or a left press on a ready page while the plenix does not own
    // the focus.
    pointerSelectFrame(body);
    if (m_focus.activation)
        m_focus.activation(m_scenes->plenixID(), body);
    // The owner is asked again because the activation callback has run since. If the page is not
    // to have the press, the release is used up along with it.
    if (page == 0 || m_focusOwner.plenix()) {
        m_pointer.consumeRelease();
        return true;
    }
    return false;
}

void PlenixHostView::mouseDragged(const QMouseEvent& event)
{
    const QPointF p = plenixPoint(event.position());
    if (m_resize.captured()) {
        m_resize.moveCorner(p);
        return;
    }
    if (m_resize.discardsRelease())
        return;
    if (m_pointer.plenixPointer()) {
        pointerSceneInput(SceneInputKind::move, p, 0, &event);
        scheduleScene();
        return;
    }
    mouseMoved(event);
}

void PlenixHostView::mouseMoved(const QMouseEvent& event)
{
    if (m_lifecycle.closing())
        return;
    // Without a selection the address target is the frame under the pointer.
    refreshLocationTarget();
    // Done ahead of the returns below, so the header point stays current in focus mode and during
    // gestures.
    m_pointer.trackHeader(mapTo(window(), event.position()));
    if (!manualRoot() || m_travel.frame() != 0)
        return;
    // Hover is frozen while something moves the scene or a button is down. Otherwise pages and
    // headers gliding past under the pointer would be pointed at and promoted.
    if (event.buttons() != Qt::NoButton || m_pointer.plenixPointer() || m_pointer.chromeGesture()
        || m_wheels.inProgress() || m_pointer.handTool() || m_publication.travelling())
        return;
    const QPointF p = plenixPoint(event.position());
    const ResizeGrip grip = m_resize.hitAt(p);
    m_resize.showGrip(grip);
    if (grip.frame != 0) {
        updateHeaderPointer(grip.frame);
        pointerPageHover();
        return;
    }
    const std::uint64_t header = plenix_scene_header_hover(m_scenes->scene(), p.x(), p.y());
    if (header != m_headers.pointed()) {
        updateHeaderPointer(header);
        if (m_headers.pointerOver(header))
            scheduleScenePublication();
    }
    readyPageAt(p, true);
}

void PlenixHostView::mouseExited()
{
    refreshLocationTarget();
    m_pointer.stopTrackingHeader();
    if (!m_resize.captured())
        m_resize.showGrip({});
    if (!manualRoot())
        return;
    // With a button down a drag may go on outside, so the pointed header and page stay as they
    // are.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_publication.resetAnchors();
        scheduleScenePublication();
    } else if (m_travel.frame() == 0) {
        pointerPageHover();
        updateHeaderPointer(0);
    }
}

// Answers the page under `point` that can take a click right now, or 0. Presses ask without
// `promote` and so report nothing; a hover also reports which frame's page is to be brought up.
std::uint64_t PlenixHostView::readyPageAt(QPointF point, bool promote)
{
    const std::uint64_t frame = plenix_scene_content_hit(m_scenes->scene(), point.x(), point.y());
    if (!m_callbacks.pointerPage)
        return 0;
    if (frame == 0) {
        if (promote)
            pointerPageHover();
        return 0;
    }
    const std::uint64_t page = m_callbacks.pointerPage(frame, false);
    const bool composed = page != 0 && hasRenderer() && m_services.renderer->pageComposed(page);
    if (promote)
        m_callbacks.pointerPage(composed ? 0 : frame, true);
    const NativePageState* record = m_pages != nullptr ? m_pages->record(page) : nullptr;
    // Composed is not enough: the surface must no longer be pending and the page must have its
    // engine browser. A record implies that m_pages is set.
    return record != nullptr && !record->surfaceReadyPending && m_pages->hasEngineBrowser(page) && composed ? page : 0;
}

// Phase 0 begins a drag, 1 moves it, 2 ends it as a possible click, and other values cancel it.
// After phase 0 nothing happens unless a chrome gesture runs, so a refused begin makes the rest of
// its phases idle.
void PlenixHostView::chromeDrag(std::uint32_t phase, std::uint64_t frame, double x, double y, bool shift)
{
    if (!m_settings.manualFrames || m_lifecycle.closing())
        return;
    PlenixScene* scene = m_scenes->scene();
    if (phase == 0) {
        if (plenix_scene_hit(scene, x, y) != frame)
            return;
        focusPlenix();
        m_pointer.setChromeGesture(true);
        pointerPageHover();
        pointerSceneInput(SceneInputKind::press, {x, y}, shift ? PlenixSceneEventFlagExtend : 0, nullptr);
        scheduleScene();
        return;
    }
    if (!m_pointer.chromeGesture())
        return;
    if (phase == 1) {
        pointerSceneInput(SceneInputKind::move, {x, y}, 0, nullptr);
        scheduleScene();
        return;
    }
    if (phase == 2)
        reportSelectionClick(plenix_scene_end_pointer(scene),
            shift ? SelectionClick::extends : SelectionClick::replaces);
    else
        pointerSceneInput(SceneInputKind::cancel, {x, y}, 0, nullptr);
    m_pointer.setChromeGesture(false);
    markTravel();
    scheduleScene();
}

void PlenixHostView::reportSelectionClick(std::uint64_t frame, SelectionClick click)
{
    if (frame == 0 || click == SelectionClick::extends || !m_callbacks.foregroundSelection)
        return;
    PlenixScene* scene = m_scenes->scene();
    // The selection is read back after the click. With two frames selected, or one that is no web
    // page, nothing is reported.
    const PlenixSceneStatus status = plenix_scene_status(scene);
    if (status.selected == 1 && status.selected_frame == frame && plenix_scene_is_webpage(scene, frame))
        m_callbacks.foregroundSelection(m_scenes->plenixID(), frame);
}

void PlenixHostView::updateHeaderPointer(std::uint64_t frame)
{
    if (!m_headers.point(frame))
        return;
    if (m_callbacks.headerPointerChanged)
        m_callbacks.headerPointerChanged(m_scenes->plenixID(), frame);
}

void PlenixHostView::setHandTool(bool on)
{
    if (!m_pointer.setHandTool(on))
        return;
    m_publication.resetAnchors();
    if (on)
        m_resize.finish(false);
    m_resize.refreshHover();
    scheduleScenePublication();
}

bool PlenixHostView::permitsPointerPromotion() const
{
    if (overlayState() == 1 || m_lifecycle.closing() || m_pointer.plenixPointer() || m_pointer.chromeGesture()
        || m_wheels.inProgress() || m_pointer.handTool())
        return false;
    return !m_publication.travelling();
}

// Runs from focusPlenix() as well as on lost key state, so it has to cope with nothing being in
// progress and with no scene at all.
void PlenixHostView::cancelInput()
{
    m_wheels.endZoom();
    m_webPress.clear();
    cancelFocusPinch();
    m_space.cancel();
    m_resize.finish(false);
    if (m_scenes->scene() != nullptr) {
        pointerSceneInput(SceneInputKind::cancel, {}, 0, nullptr);
        scheduleScene();
    }
    if (m_settings.lifecycleDemo && m_callbacks.protection) {
        m_callbacks.protection(m_live->table().pageID(), 3, false);
        m_callbacks.protection(m_live->table().pageID(), 4, false);
    }
    m_pointer.cancel();
    cancelWaiting();
    // The rest of a running wheel gesture is swallowed.
    m_wheels.cancel();
}

void PlenixHostView::windowResignedKey()
{
    interruptRelatedFocus();
    // The bridge hears of it before the input goes, so it can tell the user what was dropped.
    if (m_callbacks.lostInput)
        m_callbacks.lostInput(m_live->table().pageID());
    cancelInput();
    m_pointer.stopTrackingHeader();
    m_resize.showGrip({});
    m_publication.resetAnchors();
    scheduleScenePublication();
}

// Takes the focus for the plenix and cancels running input on the way. A caller that starts a
// gesture therefore calls this first and sets its flags afterwards, or they would be cleared
// again.
void PlenixHostView::focusPlenix()
{
    if (m_scenes->scene() == nullptr || m_lifecycle.closing())
        return;
    if (m_settings.manualFrames && m_callbacks.plenixFocused)
        m_callbacks.plenixFocused();
    // The page size stops following the view.
    m_settings.fixedPageSize = true;
    cancelInput();
    m_focusOwner.setPlenix(true);
    claimInputFocus();
    updateSceneStatus();
}

void PlenixHostView::beginBodyPress(const QMouseEvent& event, QPointF point, std::uint64_t frame, std::uint64_t page,
    QWidget* target)
{
    // A press over a page the board draws names no page; its generation is still kept, so that a
    // click replayed to it can tell new pixels.
    const std::uint64_t shown = page != 0 ? page : m_hits.displayedPage(frame);
    const NativePageState* record = m_pages != nullptr && shown != 0 ? m_pages->record(shown) : nullptr;
    const std::uint64_t generation = record != nullptr ? record->viewportGeneration() : 0;
    focusPlenix();
    // Qt's event does not outlive its handler, so a clone is kept for the replay at release.
    m_pointer.holdBodyPress(FrameBodyPress {keptEvent(event), m_scenes->plenixID(), frame, page, generation, target});
    m_pointer.setPlenixPointer(true);
    pointerPageHover();
    // Shift extends the selection, except Shift with Control on a page, which drags the frame alone.
    std::uint64_t flags = shiftHeld(event) ? PlenixSceneEventFlagExtend : 0;
    if (target != nullptr && heldModifiers(event.modifiers()) == (Qt::ShiftModifier | Qt::ControlModifier))
        flags = 0;
    pointerSceneInput(SceneInputKind::press, point, flags, &event);
    scheduleScene();
}

// Settles at release what the held press was. The scene's gesture ends first; if it names a click
// on the pressed frame, a live page is tried, then a page the board draws, and a plain activation
// is left for the rest.
void PlenixHostView::releaseBodyPress(const QMouseEvent& event)
{
    const FrameBodyPress press = m_pointer.takeBodyPress();
    PlenixScene* scene = m_scenes->scene();
    const QPointF p = plenixPoint(event.position());
    pointerSceneInput(SceneInputKind::move, p, 0, &event);
    const std::uint64_t clicked = plenix_scene_end_pointer(scene);
    m_pointer.setPlenixPointer(false);
    markTravel();
    scheduleScene();
    if (clicked == 0 || clicked != press.frame || press.plenix != m_scenes->plenixID())
        return;
    if (hostsEmbeddedPages() && press.page != 0) {
        // A page that needed new pixels or was replaced since the press never gets the stale click.
        const NativePageState* record = m_pages != nullptr ? m_pages->record(press.page) : nullptr;
        QWidget* target = press.embeddedTarget;
        // The replay needs the page just as it was pressed: same generation, still displayed and
        // hit in that frame, its widget alive in this window. Pressed at generation 5 and released
        // at 6, the page gets neither half of the click, and the frame is still activated.
        const bool replay = record != nullptr && record->placedGeneration != 0
            && record->viewportGeneration() == press.generation && m_hits.displayedPage(clicked) == press.page
            && m_hits.bodyAt(p) == clicked && target != nullptr && m_hits.insidePresentationView(target, press.page)
            && target->window() == window();
        if (replay) {
            reportSelectionClick(clicked, SelectionClick::replaces);
            if (m_focus.activation)
                m_focus.activation(press.plenix, clicked);
            if (deliverMouse(target, *press.event, QEvent::MouseButtonPress))
                deliverMouse(press.embeddedTarget, event, QEvent::MouseButtonRelease);
            return;
        }
    }
    // A press without a target widget has no one to replay to, so a page drawn by the board is
    // tried. False falls through to the plain activation.
    if (hostsEmbeddedPages() && press.embeddedTarget == nullptr && replayToBoardDrawnPage(press, clicked, event))
        return;
    if (m_focus.activation)
        m_focus.activation(m_scenes->plenixID(), clicked);
}

// A widget cannot be scaled, so a page the board draws at another zoom has its view out of
// sight: the click goes to the same point of the page there, as it would to a scaled page.
bool PlenixHostView::replayToBoardDrawnPage(const FrameBodyPress& press, std::uint64_t clicked,
    const QMouseEvent& release)
{
    // Refusals before the selection is reported answer false and leave the activation to
    // releaseBodyPress(). After that the answer is true even if the click is dropped, or the frame
    // would be activated twice.
    const std::uint64_t page = m_hits.displayedPage(clicked);
    const BridgeEmbeddedPage* adapter = page != 0 ? m_live->adapter(page) : nullptr;
    const NativePageState* record = m_pages != nullptr && page != 0 ? m_pages->record(page) : nullptr;
    if (adapter == nullptr || record == nullptr || !adapter->drawnByBoard() || (press.page != 0 && press.page != page)
        || m_hits.bodyAt(plenixPoint(release.position())) != clicked)
        return false;
    if (!adapter->pagePoint(press.event->position()) || !adapter->pagePoint(release.position())
        || adapter->presentationView() == nullptr)
        return false;
    // A page that needed new pixels since the press never gets the stale click.
    const bool current = record->viewportGeneration() == press.generation;
    // An outdated page still gets its frame selected and activated; only the replay is withheld.
    reportSelectionClick(clicked, SelectionClick::replaces);
    if (m_focus.activation)
        m_focus.activation(press.plenix, clicked);
    if (!current)
        return true;
    // Activating the frame may rebuild the page's view: the page is looked up again, and a new
    // viewport drops the click.
    adapter = m_live->adapter(page);
    record = m_pages != nullptr ? m_pages->record(page) : nullptr;
    if (adapter == nullptr || record == nullptr || record->viewportGeneration() != press.generation
        || !adapter->drawnByBoard())
        return true;
    const std::optional<QPointF> down = adapter->pagePoint(press.event->position());
    const std::optional<QPointF> up = adapter->pagePoint(release.position());
    const QPointer<QWidget> view = adapter->presentationView();
    if (!down || !up || view == nullptr)
        return true;
    // The page at its own size is larger than the view that clips it, so the widget under the
    // point is looked for past the view's own bounds.
    const auto deepestAt = [](QWidget* widget, QPointF point) {
        for (bool descended = true; descended;) {
            descended = false;
            const QObjectList& children = widget->children();
            // Qt stacks later children on top, so the search runs backwards and meets the topmost
            // first.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                auto* inner = qobject_cast<QWidget*>(*child);
                if (inner == nullptr || inner->isHidden() || inner->isWindow()
                    || !QRectF(inner->geometry()).contains(point))
                    continue;
                // Moves the point into the child's coordinates: (130, 80) with a child at (100,
                // 50) becomes (30, 30).
                point -= inner->pos();
                widget = inner;
                descended = true;
                break;
            }
        }
        return widget;
    };
    // Held weakly, because handling the press may delete the widget or the view before the release
    // is sent.
    const QPointer<QWidget> target = deepestAt(view.data(), *down);
    // Press and release both go to the widget found at the press, as with Qt's own mouse grab,
    // even if the release point lies over another widget.
    const auto send = [&](const QMouseEvent& original, QPointF inView, QEvent::Type type) {
        return target != nullptr && view != nullptr
            && deliverMouse(target, original, type, target->mapFrom(view.data(), inView));
    };
    if (send(*press.event, *down, QEvent::MouseButtonPress))
        send(release, *up, QEvent::MouseButtonRelease);
    return true;
}

} // namespace plenix::view
