/*
 * Runs the main window's input: it watches the application's events, lifts an image or a link out
 * of a page as a card, carries it over the board and drops it there as a new frame. A press stored
 * on the page's clip allows beginPickup, a display link then ticks the card each frame, and the
 * release goes through dropPickup to dropImage or dropLink. The projector made at the lift answers
 * for the card's outline, zoom and panning from the bridge's current state. The pointer, the
 * carrying clip, the lifted bytes and the landing links are window state that these steps share,
 * so the order of updates in routeWindowEvent matters.
 */
#include "app/host/PlenixChromiumWindow.h"

#include "app/host/HostLog.h"
#include "app/host/PageEdge.h"
#include "app/host/PageViewRequests.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/library/records/SavedBookmark.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QImageReader>
#include <QBuffer>
#include <QCursor>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLWidget>
#include <QUuid>

#include <chrono>
#include <variant>
#include <cmath>

namespace plenix::host {

namespace {

std::string newIdentity()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Pickups and drops are told in the host's debug log.
bool inside(const QWidget* widget, const QWidget* ancestor)
{
    // isAncestorOf is false for the widget itself, so equality is tested as well. A null on either
    // side counts as not inside, which lets callers pass a childAt result unchecked.
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

PlenixChromiumWindow::PlenixChromiumWindow()
{
    // Closing the window only hides it. The object stays until its owner deletes it, and the
    // landings still running are cancelled in the destructor, not at the close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1280, 800);
    // The board draws with GL, and its view joins once the library has opened. Qt picks a
    // window's surface when it first shows it and recreates the window, so that a second one
    // maps and draws again, when a GL view joins a window shown without one. A hidden GL child
    // from the start gives the first window its GL surface; it never draws.
    auto* surface = new QOpenGLWidget(this);
    surface->setObjectName(QStringLiteral("window.glSurface"));
    surface->hide();
    // A parked page is kept only while the overview is open and shows the plenix the page's frame
    // belongs to. Without a bridge, or for a page with no frame, the answer is no.
    keepsParkedPage = [this](const PlenixChromiumPage& page) {
        const auto bridge = m_bridge.lock();
        if (!bridge || !bridge->inPlenixOverview())
            return false;
        const auto frame = bridge->frameForPage(page);
        return frame && bridge->showsPlenix(frame->plenixID);
    };
    // Presses, keys and focus reach the widgets of the window first; the window sees them all
    // on their way, as the one place that knows which page viewport they belong to.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Qt emits focusChanged from inside setFocus and clearFocus, so the restoring below comes
        // back into this handler. The flag stops that inner call from judging or recording the
        // focus again.
        if (m_restoringFocus || !now || now->window() != this)
            return;
        if (!refusesFocus(now)) {
            m_lastAllowedFocus = now;
            return;
        }
        // Focus cannot be vetoed in Qt: it goes back where it was.
        m_restoringFocus = true;
        // Focus returns to the widget that just lost it if that one is in this window. When it
        // came from another window or from nowhere, the last widget allowed here is used, and that
        // guarded pointer is null once the widget is deleted, in which case the focus is cleared.
        QWidget* back = old && old->window() == this ? old : m_lastAllowedFocus.data();
        if (back)
            back->setFocus(Qt::OtherFocusReason);
        else
            now->clearFocus();
        m_restoringFocus = false;
    });
}

PlenixChromiumWindow::~PlenixChromiumWindow()
{
    if (const auto bridge = m_bridge.lock())
        bridge->setDropProjectionChanged({});
    // Each cancel settles its landing, which takes it out of the map: cancel from a copy.
    const auto links = std::exchange(m_releasedLinks, {});
    // This has to run in the destructor's body, where the window's members are still alive,
    // because a settling landing reaches back into the window. It finds the map already emptied,
    // and extracting a missing entry gives just an empty handle.
    for (const auto& [id, link] : links) {
        if (link.cancel)
            link.cancel();
    }
}

// An open modal dialog blocks input even while this window still counts as the active one, so both
// are asked.
bool PlenixChromiumWindow::freeForInput() const
{
    return isActiveWindow() && !QApplication::activeModalWidget();
}

void PlenixChromiumWindow::setBridge(const std::shared_ptr<PickupBridge>& bridge)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The bridge is held weakly, so the previous one may be gone already. If it still lives, its
    // callback is taken away first, or two bridges would both move this window's cards. Passing
    // null just unbinds.
    if (const auto previous = m_bridge.lock())
        previous->setDropProjectionChanged({});
    m_bridge = bridge;
    if (!bridge)
        return;
    bridge->setDropProjectionChanged([weak = QPointer<PlenixChromiumWindow>(this)] {
        if (weak)
            weak->projectionChanged();
    });
}

void PlenixChromiumWindow::projectionChanged()
{
    // The board moved under the cards: a carried one asks again what it is over, a settled
    // link stays on its frame.
    const double now = PickupDisplayLink::now();
    // One time is read before the loop, so that all cards are judged at the same instant.
    for (const auto& presentation : pickups.presentations)
        presentation->projectionChanged(now);
}

void PlenixChromiumWindow::gateMediaPickup(bool enabled)
{
    MediaPickupPresentation& top = pickups.top();
    top.enabled = enabled;
    // Turning pickups off also ends the one in hand. Turning them on again brings nothing back;
    // the next press has to start a new one.
    if (!enabled)
        cancelMediaPickup();
}

void PlenixChromiumWindow::cancelMediaPickup()
{
    MediaPickupPresentation& top = pickups.top();
    // Only a card still being carried has a page waiting for the end of its gesture. The carrier
    // is taken out of the member before the call, so the later release of the button finds none
    // and does not end the gesture a second time.
    if (top.motion == PickupMotion::tracking) {
        hostLog().debug("The media pickup is cancelled");
        // The page it was carried out of lets it go as at a release that drops nothing.
        if (const QPointer<ChromiumViewportClip> carrier = std::exchange(m_carrier, nullptr))
            carrier->ostrelEndImagePickupAtScreenPoint(mapToGlobal(m_pointer), false);
    }
    top.cancel();
    pickups.notify();
}

// ------------------------------------------------------------------------------ pinches

bool PlenixChromiumWindow::routePickupMagnify(QNativeGestureEvent* event)
{
    if (!event)
        return false;
    PinchPhase phase = PinchPhase::changed;
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        phase = PinchPhase::began;
        break;
    case Qt::EndNativeGesture:
        phase = PinchPhase::ended;
        break;
    case Qt::ZoomNativeGesture:
        phase = PinchPhase::changed;
        break;
    default:
        return false;
    }
    // The event's position is read as one in the board's view and mapped into the window, which is
    // the system the card and the projector use. Without a host view it is taken as a window point
    // already.
    const QWidget* receiver = bridge() ? bridge()->hostView() : nullptr;
    QPointF point = event->position();
    if (receiver)
        point = receiver->mapTo(this, event->position().toPoint());
    return routePickupMagnify(phase, event->value(), point);
}

bool PlenixChromiumWindow::routePickupMagnify(PinchPhase phase, double magnification, QPointF windowPoint)
{
    PLENIX_ASSERT_MAIN_THREAD();
    MediaPickupPresentation& top = pickups.top();
    const auto bridge = m_bridge.lock();
    // The pinch logic sees the window only through these conditions, read afresh for each step. A
    // dialog, an overlay or a change of the top card in the middle of a gesture therefore shows at
    // the next step.
    PinchConditions conditions;
    conditions.topTrackingID = top.trackingID;
    conditions.admitsMagnification = top.admitsMagnification();
    conditions.hasProjector = top.projector.has_value();
    conditions.windowFree =
        freeForInput() && bridge && bridge->inPlenixOverview() && !bridge->overlayInput() && centralWidget() != nullptr;
    conditions.overHostView = overHostView(windowPoint);
    const PickupPinch::Outcome outcome = m_pinch.route(phase, magnification, conditions);
    // The card is projected again only when the bridge really took the zoom. Whether the event is
    // consumed is a separate answer, so a zoom the bridge refuses, for instance at a limit, can
    // still be kept from the page.
    if (outcome.zoom && top.projector && top.projector->zoom && top.projector->zoom(windowPoint, *outcome.zoom)) {
        top.movedCamera = true;
        projectionChanged();
    }
    return outcome.consumed;
}

bool PlenixChromiumWindow::overHostView(QPointF windowPoint) const
{
    const auto bridge = m_bridge.lock();
    QWidget* host = bridge ? bridge->hostView() : nullptr;
    if (!host || !centralWidget())
        return false;
    // childAt gives the deepest visible child, so a widget lying over the board hides it here even
    // though the point is within the board's rectangle. A point outside the window gives null and
    // counts as not over it.
    const QWidget* hit = childAt(windowPoint.toPoint());
    return inside(hit, host);
}

// ------------------------------------------------------------------------------ events

bool PlenixChromiumWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees the events of every object, so the watched
    // object is compared too. Activation is only counted; it then leaves through the default
    // branch below and is handled as usual.
    if (watched == this && event->type() == QEvent::WindowActivate) {
        if (const auto statistics = usage.lock())
            statistics->windowBecameKey(this);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        break;
    default:
        return QMainWindow::eventFilter(watched, event);
    }
    // Qt also delivers input to the QWindow behind a widget window. The cast drops those
    // deliveries, and the window test drops the ones for dialogs and other top-level windows.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != this)
        return QMainWindow::eventFilter(watched, event);
    return routeWindowEvent(receiver, event);
}

// Returns true, which swallows the event, only for an Escape that aborted a landing. Everything
// else is merely observed and goes on to the widget.
bool PlenixChromiumWindow::routeWindowEvent(QWidget* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A non-empty preedit string means that text is still being composed. The event that commits
    // or cancels it carries an empty one and ends the state.
    if (type == QEvent::InputMethod)
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    const bool mouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
    if (!mouse && type != QEvent::KeyPress && type != QEvent::Wheel)
        return false;
    // An event a widget ignores travels on to its parents: it counts once. A key goes first to
    // the focus widget; pointer events travel as copies of the same time and place.
    if (type == QEvent::KeyPress) {
        // The key counts at the focus widget, and at the window itself when the focus is nowhere
        // or in another window. Later deliveries to the parents have a different receiver and are
        // passed by.
        QWidget* first = QApplication::focusWidget();
        if (receiver != (first && first->window() == this ? first : static_cast<QWidget*>(this)))
            return false;
    } else {
        // The cast holds because only mouse and wheel events get here, and both are single point
        // events.
        const auto* input = static_cast<QSinglePointEvent*>(event);
        // Say a press with timestamp 5000 at global (300, 200) is ignored by a label and goes on
        // to its parent. The second delivery has the same type, time and place and is dropped,
        // while the release differs in type and counts.
        const SeenEvent seen {int(type), input->timestamp(), input->globalPosition()};
        if (m_lastSeen == seen)
            return false;
        m_lastSeen = seen;
    }

    if (mouse) {
        // This must come before everything below: the drop, the search for the clip and the stored
        // press all read this point. It is in window coordinates, whichever widget received the
        // event.
        m_pointer = receiver->mapTo(this, static_cast<QMouseEvent*>(event)->position());
        if (type == QEvent::MouseMove)
            pickups.top().pointerMoved();
    }
    // Moves and releases are left out, so a pointer that merely crosses the window does not count
    // as use of it.
    const bool activity = type == QEvent::KeyPress || type == QEvent::Wheel || type == QEvent::MouseButtonPress;
    if (activity) {
        if (const auto statistics = usage.lock())
            statistics->foregroundActivity();
    }
    // An Escape with no landing to abort falls through and reaches the page, which may have its
    // own use for the key.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (pickups.top().abortLanding()) {
            // The card and its guides leave with the landing, not at the next frame.
            pickups.notify();
            hostLog().debug("A landing was aborted with Escape");
            return true;
        }
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto* button = static_cast<QMouseEvent*>(event);
    if (button->button() != Qt::LeftButton || !centralWidget() || QApplication::activeModalWidget())
        return false;
    // A pickup whose page went away while it was carried has nothing left to drop.
    if (type == QEvent::MouseButtonRelease && !m_carrier)
        pickups.top().abandonIfOrphaned();
    if (type == QEvent::MouseButtonRelease && m_carrier && pickups.top().motion == PickupMotion::tracking) {
        // The carried pickup is let go: over the board it is dropped, anywhere else it goes back.
        QPointer<ChromiumViewportClip> carrier = m_carrier;
        // The member is cleared before the drop runs, so nothing called from there still sees a
        // carried pickup. The local guarded pointer tells afterwards whether the clip outlived the
        // drop.
        m_carrier.clear();
        // The order of these tests matters, since dropPickup acts and the other two only look. A
        // release over the page the card came from is no drop, even though that page lies on the
        // board.
        const bool dropped =
            overHostView(m_pointer) && !inside(childAt(m_pointer.toPoint()), carrier) && dropPickup(m_pointer);
        if (carrier)
            carrier->ostrelEndImagePickupAtScreenPoint(mapToGlobal(m_pointer), !dropped);
        if (pickups.top().motion == PickupMotion::returning)
            hostLog().debug("A refused pickup returns to where it was lifted");
        pickups.notify();
    }
    // The receiver is the fallback because a widget that took the press also gets the release
    // outside the window, where childAt finds nothing. The stored press is what beginPickup
    // demands, so without a press in the page there is no lift.
    if (ChromiumViewportClip* clip = clipAt(m_pointer, receiver)) {
        if (type == QEvent::MouseButtonPress)
            clip->pickupPress = m_pointer;
        else
            clip->pickupPress.reset();
        if (const auto owner = clip->owner.lock())
            owner->recordDownloadInput(*button, this);
    }
    return false;
}

ChromiumViewportClip* PlenixChromiumWindow::clipAt(QPointF windowPoint, QWidget* fallback) const
{
    QWidget* hit = childAt(windowPoint.toPoint());
    if (!hit)
        hit = fallback;
    // Walks from the hit widget towards the window and takes the innermost clip. The engine's own
    // views sit inside a clip, so the hit itself is rarely one.
    for (QWidget* view = hit; view && view != this; view = view->parentWidget()) {
        if (auto* clip = dynamic_cast<ChromiumViewportClip*>(view))
            return clip;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------ focus

bool PlenixChromiumWindow::refusesFocus(const QWidget* responder) const
{
    // Everything inside a quick look preview is refused, however deep, and the bridge has no say
    // in it. Other widgets are refused only when the bridge wants the page to keep its input.
    for (const QWidget* view = responder; view && view != this; view = view->parentWidget()) {
        if (const auto* clip = dynamic_cast<const ChromiumViewportClip*>(view); clip && clip->isQuickLookPreview())
            return true;
    }
    const auto bridge = m_bridge.lock();
    return bridge && bridge->keepsPageInputWhenFocusing(responder);
}

bool PlenixChromiumWindow::makeFirstResponder(QWidget* responder)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Here the refusal comes before the focus moves, unlike in the focusChanged handler, which can
    // only put it back. Null clears the window's focus. The result tells that the move was
    // allowed, not that the widget took the focus.
    if (refusesFocus(responder))
        return false;
    if (responder)
        responder->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focused = focusWidget())
        focused->clearFocus();
    return true;
}

// ------------------------------------------------------------------------------ lifting

bool PlenixChromiumWindow::admitsPickupFrom(const ChromiumViewportClip& clip) const
{
    if (clip.isQuickLookPreview() || clip.window() != this || !pickups.top().enabled || !freeForInput())
        return false;
    const auto bridge = m_bridge.lock();
    return bridge && bridge->inPlenixOverview() && !bridge->overlayInput();
}

bool PlenixChromiumWindow::beginImagePickup(ChromiumViewportClip& clip, QImage image, QPointF grip,
    QSizeF displayedSize, PickupPasteboard original)
{
    auto card = PickupCard::make(PickupCard::Content::image, grip, displayedSize);
    if (!card || image.isNull())
        return false;
    card->image = std::move(image);
    card->address = original.address;
    // The bytes are stored only after the lift succeeded. A refused pickup therefore leaves the
    // earlier bytes and their count alone, and an image drop still reading them is not disturbed.
    if (!beginPickup(clip, std::move(*card)))
        return false;
    // A new pickup's bytes replace the last one's: a drop of the old one reads a change.
    original.changeCount = m_pasteboard.changeCount + 1;
    m_pasteboard = std::move(original);
    // The count is shared with the read closures of earlier drops, which may run on another
    // thread. Storing the new value is what makes those reads fail.
    m_changeCount->store(m_pasteboard.changeCount);
    return true;
}

bool PlenixChromiumWindow::beginLinkPickup(ChromiumViewportClip& clip, std::uint64_t token, QPointF grip,
    QSizeF viewport, std::string address)
{
    auto card = PickupCard::make(PickupCard::Content::link, grip, viewport);
    // Zero stands for no link, so it is refused before anything is lifted.
    if (!card || token == 0)
        return false;
    card->linkToken = token;
    card->address = std::move(address);
    card->viewport = viewport;
    if (!beginPickup(clip, std::move(*card)))
        return false;
    // The card's picture is the link opened in a staging page, while it is carried.
    MediaPickupPresentation& top = pickups.top();
    const auto source = top.source.lock();
    const auto staged = linkPickups.request(viewport, token, source, m_bridge.lock(), centralWidget());
    // The staging may give no preview. The card then keeps the viewport it was made with;
    // otherwise the preview's own size replaces it, and dropPickup later asks the board for a
    // frame of that size.
    if (staged.preview) {
        top.card->preview = staged.preview;
        top.card->viewport = QSizeF(staged.preview->viewport());
    }
    // The engine names the dragged link until the pickup ends.
    const QPointer<ChromiumViewportClip> from(&clip);
    top.endPreview = [cancel = staged.cancel, from, token] {
        page_view::endLinkDrag(from, token);
        if (cancel)
            cancel();
    };
    return true;
}

bool PlenixChromiumWindow::beginPickup(ChromiumViewportClip& clip, PickupCard card)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto owner = clip.owner.lock();
    const auto bridge = m_bridge.lock();
    // The gate is asked again here although a page has already begun the gesture, since the
    // overview may have closed or a dialog opened in between. A page that is not bound has no page
    // ID and cannot lift.
    if (!admitsPickupFrom(clip) || !owner || !owner->pageID() || !bridge)
        return false;
    // A page reports the gesture, but only the user's own press in it lifts anything.
    if (!clip.pickupPress || !centralWidget()
        || !centralWidget()->rect().contains(centralWidget()->mapFrom(this, m_pointer.toPoint())))
        return false;
    const auto frame = bridge->frameForPage(*owner);
    if (!frame)
        return false;
    MediaPickupPresentation& top = pickups.top();
    // This has to precede the motion test: a card whose page has gone could still stand as
    // tracking and would block each new pickup.
    top.abandonIfOrphaned();
    // A card being carried or already let go keeps its place. One that is flying back does not
    // block, so the user can lift something new before it has arrived.
    if (top.motion == PickupMotion::tracking || top.motion == PickupMotion::released)
        return false;
    auto projector = projectorFor(frame->plenixID, frame->frameID, card.content == PickupCard::Content::link);
    if (!projector)
        return false;
    // The lift starts from the point of the press, not from the current pointer, which has moved
    // on by the time the page recognises a drag.
    top.lift(owner, std::move(card), std::move(*projector), *clip.pickupPress);
    top.placedOnPlenix = frame->plenixID;
    // Each frame carries the card on, under the pointer while it is inside the window's content.
    const QPointer<PlenixChromiumWindow> window(this);
    // The presentation owns this display link, so the callback holds it weakly; a strong pointer
    // would keep both alive for ever. The window is guarded as well, as a frame may still fire
    // while it goes away.
    top.displayLink = std::make_unique<PickupDisplayLink>(this,
        [window, carried = std::weak_ptr<MediaPickupPresentation>(pickups.topPointer())](double target) {
        const auto presentation = carried.lock();
        if (!window || !presentation)
            return;
        // The cursor is read directly for each frame, so the card follows it and the board can pan
        // at an edge even when no mouse event arrives. Outside the content, or with the window
        // inactive, the tick gets no point.
        const QPointF pointer = window->mapFromGlobal(QCursor::pos().toPointF());
        const QWidget* content = window->centralWidget();
        const bool inside = window->isActiveWindow() && content
            && content->rect().contains(content->mapFrom(window.data(), pointer.toPoint()));
        // Both are read before the tick because the tick can change them. The comparison
        // afterwards logs the end of a return and the first outline once, not at each frame.
        const bool returning = presentation->motion == PickupMotion::returning;
        const bool outlined = presentation->outline.has_value();
        presentation->tick(inside ? std::optional<QPointF>(pointer) : std::nullopt, target);
        window->pickups.notify();
        if (returning && presentation->motion == PickupMotion::none)
            hostLog().debug("The refused pickup is back where it was lifted");
        if (!outlined && presentation->outline) {
            const QRect slot = presentation->outline->bounds.toRect();
            hostLog().debug("The landing outline shows at " + std::to_string(slot.x()) + "," + std::to_string(slot.y())
                + " " + std::to_string(slot.width()) + "x" + std::to_string(slot.height()));
        }
    });
    hostLog().debug(std::string("A pickup of ")
        + (top.card->content == PickupCard::Content::link ? "a link" : "an image") + " began in frame "
        + std::to_string(frame->frameID));
    // The press is used up, so one press lifts at most one card.
    clip.pickupPress.reset();
    clip.carriedPickup = pickups.topPointer();
    clip.mediaPickup = true;
    // From here on the release and the cancel find the pickup through this pointer. It is set only
    // after the lift, so no refusal above leaves a carrier behind.
    m_carrier = &clip;
    pickups.notify();
    return true;
}

// Binds the card's questions to the plenix and frame it was lifted from. The closures keep only a
// guarded window and look up the bridge at each call, so a bridge that is replaced or gone while
// the card is carried gives the new answer or an empty one.
std::optional<PickupProjector> PlenixChromiumWindow::projectorFor(std::uint64_t plenix, std::uint64_t frame, bool link)
{
    PickupProjector projector;
    const QPointer<PlenixChromiumWindow> window(this);
    projector.connector = [window, plenix, frame](QPointF point, QRectF card,
                              bool landing) -> std::optional<QPainterPath> {
        const auto bridge = window ? window->bridge() : nullptr;
        return bridge ? bridge->pickupConnector(frame, plenix, point, card, landing, window.data()) : std::nullopt;
    };
    projector.landing = [window, plenix, frame](QPointF point, QSizeF size,
                            QPointF fraction) -> std::optional<PickupLanding> {
        const auto bridge = window ? window->bridge() : nullptr;
        if (!bridge)
            return std::nullopt;
        // The slot is asked at the point in the board view, as the drop asks it.
        const QWidget* host = bridge->hostView();
        const QPointF at = host ? QPointF(host->mapFrom(window.data(), point.toPoint())) : point;
        // This is the same request dropPickup makes, with false as the last argument where the
        // drop passes true. Change the two together, or the outline will show a place other than
        // the one the frame gets. A frame of 0 means that there is no place.
        const PlenixSavedGeometry slot = bridge->imageDropSlot(frame, plenix, at, size, false);
        if (slot.frame == 0)
            return std::nullopt;
        const PlenixSavedGeometry geometry =
            plenix_image_drop_geometry(slot, size.width(), size.height(), fraction.x(), fraction.y(), pickupDropInset);
        if (geometry.frame == 0)
            return std::nullopt;
        const auto bounds = window->destination(geometry, plenix);
        if (!bounds)
            return std::nullopt;
        return PickupLanding {QPointF(geometry.x, geometry.y), bridge->savedCamera(plenix).scale, *bounds};
    };
    projector.admitsDrop = [window, plenix, frame, link] {
        const auto library = window ? window->dropModel.lock() : nullptr;
        if (!library || !library->admitsDropFrom(plenix, frame))
            return false;
        // Links and images have separate limits. Links count the landings of this window; images
        // wait for the one drop in progress and for room among the media owners. A count equal to
        // the limit already refuses.
        if (link)
            return window->m_releasedLinks.size() < landingLinkLimit;
        return !library->imageDropInProgress() && library->mediaOwnerCount() < mediaOwnerLimit;
    };
    projector.zoom = [window, plenix](QPointF point, double magnification) {
        const auto bridge = window ? window->bridge() : nullptr;
        return bridge && bridge->zoomPickupInPlenix(plenix, point, magnification);
    };
    projector.edgeVelocity = [window](QPointF point) -> QPointF {
        const auto bridge = window ? window->bridge() : nullptr;
        const QWidget* host = bridge ? bridge->hostView() : nullptr;
        if (!host)
            return {};
        // Only the visible part of the board counts: where a panel covers its edge, the panning
        // zone moves inwards to the edge the user sees. The rectangle is then mapped into the
        // window, where the point lies.
        const QRect visible = host->visibleRegion().boundingRect();
        const QRectF board(QPointF(host->mapTo(window.data(), visible.topLeft())), QSizeF(visible.size()));
        // Most points are away from an edge and give no velocity. They return here and spare the
        // hit test below.
        const QPointF velocity = PickupEdgePan::velocity(point, board);
        if (velocity.isNull())
            return velocity;
        // Only a board the user can reach under the pointer pans.
        if (!window->isActiveWindow() || QApplication::activeModalWidget() || !bridge->inPlenixOverview()
            || bridge->overlayInput() || !window->centralWidget() || !window->overHostView(point))
            return {};
        return velocity;
    };
    projector.pan = [window, plenix](QPointF by) {
        const auto bridge = window ? window->bridge() : nullptr;
        return bridge && bridge->panPickupInPlenix(plenix, by);
    };
    projector.finishCamera = [window, plenix] {
        if (const auto bridge = window ? window->bridge() : nullptr)
            bridge->finishPickupCameraInPlenix(plenix);
    };
    return projector;
}

std::optional<QRectF> PlenixChromiumWindow::destination(const PlenixSavedGeometry& geometry, std::uint64_t plenix) const
{
    const auto bridge = m_bridge.lock();
    QWidget* host = bridge ? bridge->hostView() : nullptr;
    if (!host)
        return std::nullopt;
    const double rim = plenix_image_rim(geometry.width, geometry.height);
    // The camera is read at each call, so a landing that asks again follows a board panned or
    // zoomed meanwhile.
    const auto rect = pickupDropDestination(geometry, bridge->savedCamera(plenix), host->height(), rim);
    if (!rect)
        return std::nullopt;
    // The rectangle is relative to the host view. With the view at (0, 40) in the window, one that
    // starts at (100, 60) becomes one at (100, 100).
    return rect->translated(host->mapTo(this, QPoint(0, 0)));
}

// ------------------------------------------------------------------------------ drops

bool PlenixChromiumWindow::acceptsImageDrop(QDropEvent* drag)
{
    if (!drag || !(drag->possibleActions() & Qt::CopyAction))
        return false;
    // Qt gives a null source for a drag from another application. Together with the test below,
    // only a drag from within the page that the current card came from is accepted.
    const auto* source = qobject_cast<const QWidget*>(drag->source());
    const auto owner = pickups.top().sourceForDrop();
    return source && owner && inside(source, owner->clip());
}

bool PlenixChromiumWindow::performImageDrop(QDropEvent* drag)
{
    if (!acceptsImageDrop(drag))
        return false;
    const QWidget* host = bridge() ? bridge()->hostView() : nullptr;
    const QPointF location = host ? QPointF(host->mapTo(this, drag->position().toPoint())) : drag->position();
    return dropPickup(location);
}

bool PlenixChromiumWindow::dropPickup(QPointF location)
{
    PLENIX_ASSERT_MAIN_THREAD();
    MediaPickupPresentation& top = pickups.top();
    // Only a card over a place of the board it could join is dropped.
    const auto source = top.sourceForDrop(location, true, PickupDisplayLink::now());
    if (!source || !source->pageID())
        return false;
    const auto bridge = m_bridge.lock();
    const auto library = dropModel.lock();
    if (!bridge || !library || !top.card)
        return false;
    const auto frame = bridge->frameForPage(*source);
    if (!frame)
        return false;
    const bool link = top.card->content == PickupCard::Content::link;
    // A link becomes a page frame and needs the size of its viewport. An image uses the size the
    // card holds for its placement, which need not be the size it is drawn at.
    const QSizeF size = link ? top.card->viewport : top.card->placementSize;
    QWidget* host = bridge->hostView();
    const QPointF at = host ? QPointF(host->mapFrom(this, location.toPoint())) : location;
    const PlenixSavedGeometry slot = bridge->imageDropSlot(frame->frameID, frame->plenixID, at, size, true);
    if (slot.frame == 0)
        return false;
    const PlenixSavedGeometry geometry = plenix_image_drop_geometry(slot, size.width(), size.height(),
        top.card->fraction.x(), top.card->fraction.y(), pickupDropInset);
    if (geometry.frame == 0)
        return false;
    hostLog().debug(
        "A pickup is let go over the board at " + std::to_string(int(at.x())) + "," + std::to_string(int(at.y())));
    return link ? dropLink(source, *frame, geometry) : dropImage(*frame, geometry);
}

bool PlenixChromiumWindow::dropLink(const std::shared_ptr<PlenixChromiumPage>& source,
    const native::BrowserFrameInfo& frame, const PlenixSavedGeometry& geometry)
{
    const auto library = dropModel.lock();
    const auto bridge = m_bridge.lock();
    // The limit is tested before a place is reserved, so a refusal here leaves nothing to give
    // back. It matches the projector's admitsDrop: a count at the limit refuses.
    if (m_releasedLinks.size() >= landingLinkLimit) {
        library->refuseImageDrop(fourLinksLanding);
        return false;
    }
    auto placement = library->reserveLinkDrop(frame.plenixID, frame.frameID, geometry);
    if (!placement) {
        library->refuseImageDrop(placement.error().description());
        return false;
    }
    const auto preview = pickups.top().card->preview;
    if (preview) {
        if (const auto* gone = std::get_if<LinkPickupPreview::Unavailable>(&preview->state())) {
            library->refuseImageDrop(gone->text);
            return false;
        }
    }
    const std::uint64_t pageID = *source->pageID();
    const std::uint64_t generation = bridge->documentGenerationForPage(pageID);
    const std::string child = placement->child;
    const auto presentation = pickups.topPointer();
    // Shared by settle and cancel: a landing that was cancelled on purpose must not show the user
    // a failure.
    const auto cancelled = std::make_shared<bool>(false);
    const QPointer<PlenixChromiumWindow> window(this);
    const std::weak_ptr<PickupDropLibrary> weakLibrary = library;
    const std::weak_ptr<PickupBridge> weakBridge = bridge;
    const std::weak_ptr<PlenixChromiumPage> weakSource = source;
    const LinkDropPlacement kept = *placement;
    // The landing ends in every case: the board lets the frame go, the source forgets the link,
    // and the window's count of landing links drops.
    auto settle = [window, weakBridge, weakSource, kept, presentation, cancelled, weakLibrary,
                      settled = std::make_shared<bool>(false)](std::optional<library::LibraryFailure> failure) {
        // The keep's own end, a cancel and the source page can each get here. Only the first call
        // has an effect, so the board's landing is released once.
        if (std::exchange(*settled, true))
            return;
        // The entries dropped here hold this very closure (through `cancel`): what it reads is
        // copied first, and the entries are kept until it is done.
        const QPointer<PlenixChromiumWindow> owner = window;
        const LinkDropPlacement landing = kept;
        const auto shown = presentation;
        std::map<std::string, std::function<void()>>::node_type invalidation;
        std::map<std::string, ReleasedLink>::node_type released;
        if (failure && !*cancelled) {
            if (const auto library = weakLibrary.lock())
                library->refuseImageDrop(failure->description());
        }
        if (const auto bridge = weakBridge.lock())
            bridge->releaseLanding(landing.targetFrame, landing.targetPlenix);
        if (const auto source = weakSource.lock())
            invalidation = source->droppedLinkInvalidations.extract(landing.child);
        if (owner) {
            // The entry leaves the map before the presentation is finished, so the count of
            // landing links is already down when that call runs. A missing entry is no error.
            released = owner->m_releasedLinks.extract(landing.child);
            owner->pickups.finish(shown, landing.child);
        }
    };
    const std::uint64_t token = pickups.top().card->linkToken;
    const std::string address = pickups.top().card->address;
    // The cancel has to exist before the keep starts, as the maps and the card take it first. This
    // shared slot is filled with the keep's own cancel once that is known; until then a cancel
    // only settles.
    const auto cancelKeep = std::make_shared<std::function<void()>>();
    // A cancelled landing reports nothing and settles at once.
    auto cancel = [cancelled, cancelKeep, settle] {
        // The flag is set before the keep is stopped, so a failure the keep reports while stopping
        // stays silent. If that already settled the landing, the settle below does nothing.
        if (std::exchange(*cancelled, true))
            return;
        if (*cancelKeep)
            (*cancelKeep)();
        settle(std::nullopt);
    };
    m_releasedLinks[child] = ReleasedLink {source, cancel};
    // The source page runs this when its links stop being valid. The message is given here because
    // a cancel by itself is silent.
    source->droppedLinkInvalidations[child] = [weakLibrary, cancel] {
        if (const auto library = weakLibrary.lock())
            library->refuseImageDrop(sourceUnavailable);
        cancel();
    };
    // The card's place is read before the hold, while it is still where the user let it go.
    const auto start = presentation->cardRect();
    presentation->holdForLanding(child, cancel);
    // The link's frame is placed already: its card flies there at once.
    auto bounds = [window, geometry, plenix = kept.targetPlenix]() -> std::optional<QRectF> {
        return window ? window->destination(geometry, plenix) : std::nullopt;
    };
    // A card that has no rectangle to fly from gets only its destination and makes no flight; the
    // landing itself goes on all the same.
    if (start)
        presentation->beginLanding(child, *start, PickupDisplayLink::now(), std::move(bounds));
    else
        presentation->destination = std::move(bounds);
    // The top may be another presentation after this, so everything that follows uses the pointer
    // taken earlier. The next pickup can begin while this link still lands.
    pickups.releaseCurrent();
    // The keep may settle before it returns: what its settling undoes is all in place by now.
    // The staging page becomes the frame's; without one the frame loads the link itself.
    if (preview)
        *cancelKeep = linkPickups.keep(preview, kept, pageID, generation, bridge, library, settle);
    else
        *cancelKeep = library->keepLink(kept, token, address, pageID, generation, settle);
    // True means the landing took over the card. A failure that the keep reports, even before it
    // returned, goes through settle and not through this result.
    return true;
}

bool PlenixChromiumWindow::dropImage(const native::BrowserFrameInfo& frame, const PlenixSavedGeometry& geometry)
{
    const auto library = dropModel.lock();
    const PickupPasteboard original = m_pasteboard;
    const bool imageType = original.type.startsWith(QLatin1String("image/"));
    // The drop stores the original bytes together with their address, so both are needed. A type
    // of image/png passes, while text/html or an empty type is refused with a message before the
    // library is asked.
    if (original.address.empty() || !library::SavedBookmark::accepts(original.address) || !imageType
        || original.data.isEmpty()) {
        library->refuseImageDrop(noOriginalImage);
        return false;
    }
    // Ties the callbacks below to this one landing. The presentation may hold another by the time
    // they run, and a different ID makes them leave it alone.
    const std::string id = newIdentity();
    const auto presentation = pickups.topPointer();
    const std::weak_ptr<MediaPickupPresentation> weakPresentation = presentation;
    const QPointer<PlenixChromiumWindow> window(this);
    // The read may run elsewhere: it holds a copy of the bytes and the count they were lifted
    // with, and fails once a later pickup replaced them.
    auto read = [original, current = m_changeCount]() -> std::expected<QByteArray, library::LibraryFailure> {
        // Bytes lifted at count 7 are returned while the count is still 7. Once a later pickup has
        // stored 8, the read fails, although the closure still holds its own copy.
        if (current->load() != original.changeCount || original.data.isEmpty())
            return std::unexpected(library::LibraryFailure(library::LibraryRefusal::originalImageGone));
        return original.data;
    };
    auto land =
        [window, weakPresentation, id, plenix = frame.plenixID](const PlenixSavedGeometry& saved, const DecodedImage&) {
        // The card is only decoration for the drop: if the window or the card is gone, the image
        // still lands and just the flight is left out.
        const auto presentation = weakPresentation.lock();
        if (!window || !presentation || presentation->landingID() != id)
            return;
        // The card flies from where it was let go to the frame the image became.
        const auto start = presentation->cardRect();
        auto bounds = [window, saved, plenix]() -> std::optional<QRectF> {
            return window ? window->destination(saved, plenix) : std::nullopt;
        };
        if (start && presentation->beginLanding(id, *start, PickupDisplayLink::now(), std::move(bounds)))
            hostLog().debug("The image card flies to frame " + std::to_string(saved.frame));
    };
    // The library may call complete before startImageDrop returns. The flag carries that fact out
    // of the closure, and it is shared because the closure is moved away.
    const auto ended = std::make_shared<bool>(false);
    auto complete = [weakPresentation, id, ended, landing = geometry.frame] {
        *ended = true;
        hostLog().debug("The image drop of frame " + std::to_string(landing) + " ended");
        if (const auto presentation = weakPresentation.lock())
            presentation->finishLanding(id);
    };
    if (!library->startImageDrop(id, frame.plenixID, frame.frameID, geometry, original.address, std::move(read),
            std::move(land), std::move(complete))) {
        hostLog().debug("An image dropped beside frame " + std::to_string(frame.frameID) + " was refused");
        return false;
    }
    hostLog().debug("An image dropped beside frame " + std::to_string(frame.frameID) + " lands as frame "
        + std::to_string(geometry.frame));
    // A drop the library ended before it answered has no landing left to hold: the card goes
    // when its pickup ends.
    if (*ended)
        return true;
    const std::weak_ptr<PickupDropLibrary> weakLibrary = library;
    // Unlike a link, an image landing is cancelled by its ID in the library. The library is held
    // weakly, so a card that outlives it has nothing to cancel.
    presentation->holdForLanding(id, [weakLibrary, id] {
        if (const auto library = weakLibrary.lock())
            library->cancelImageDrop(id);
    });
    return true;
}

// Returns whether any link was still landing. The callback, if given, runs once in both cases and
// before the function returns, so a caller must not wait for it later.
bool PlenixChromiumWindow::cancelLinkDrops(std::function<void()> settled)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_releasedLinks.empty()) {
        if (settled)
            settled();
        return false;
    }
    // Cancelling settles each landing, which takes it out of the map.
    const auto links = m_releasedLinks;
    for (const auto& [id, link] : links) {
        if (link.cancel)
            link.cancel();
    }
    // Each cancel above settles its landing within the call, so the copied links are out of the
    // window's map when this runs.
    if (settled)
        settled();
    return true;
}

} // namespace plenix::host
