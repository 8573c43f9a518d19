/*
 * Carries an image or link lifted from a page as a card under the pointer, then lands it, flies it
 * back or drops it. The clip's methods ask the window whether a pickup may start and pass on its
 * end. A presentation moves from none to tracking, then through released to landing, or to
 * returning, and cancel brings it back to none. While it tracks, place works out the connector,
 * the camera pan at the edges and the landing outline through the projector's callbacks, called by
 * frames as well as by pointer and projection changes. PickupLayers keeps the presentations, the
 * last being the current one.
 */
#include "app/host/PagePickup.h"

#include "app/host/PageEdge.h"
#include "app/host/PickupGeometry.h"
#include "app/host/QuickLookLayout.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/PlenixChromiumWindow.h"
#include "app/host/LinkPickup.h"
#include "app/library/records/SavedBookmark.h"
#include "app/uikit/ChromeMotion.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QLineF>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace plenix::host {

// Refuses a fraction that is not finite and a size that is not positive, so the divisions below
// have sound operands.
std::optional<PickupCard> PickupCard::make(Content content, QPointF fraction, QSizeF size)
{
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    if (!std::isfinite(fraction.x()) || !std::isfinite(fraction.y()) || !positive(size.width())
        || !positive(size.height()))
        return std::nullopt;
    constexpr double rim = 3;
    PickupCard card;
    card.content = content;
    card.fraction = QPointF(std::clamp(fraction.x(), 0.0, 1.0), std::clamp(fraction.y(), 0.0, 1.0));
    // The full size is kept for the landing, while the artwork is fitted into 186 by 124: a 400 by
    // 200 picture scales by min(124 / 200, 186 / 400) = 0.465 to 186 by 93.
    card.placementSize = size;
    // A smaller picture is enlarged to fit too.
    card.artwork = size * std::min(124 / size.height(), 186 / size.width());
    // Moves the fraction from the artwork to the card with its rim. At fraction 0 on an artwork
    // 186 wide the grip is 3 / 192, so the pointer holds the artwork's own edge and not the rim's.
    card.grip = QPointF((card.artwork.width() * card.fraction.x() + rim) / (card.artwork.width() + 2 * rim),
        (card.artwork.height() * card.fraction.y() + rim) / (card.artwork.height() + 2 * rim));
    return card;
}

// Gives the speed of the camera pan for a pointer near an edge, and zero in the middle or outside.
// place multiplies it by the time elapsed.
QPointF PickupEdgePan::velocity(QPointF at, const QRectF& in)
{
    // The far edges belong to what lies beyond.
    if (in.isEmpty() || !(at.x() >= in.left() && at.x() < in.right() && at.y() >= in.top() && at.y() < in.bottom()))
        return {};
    // The share is 1 at the edge and 0 at the margin, which is 48 or half of a span shorter than
    // 96. Squaring it makes the pan start softly: 12 from the low edge gives -(1 - 12 / 48)² =
    // -0.5625.
    const auto axis = [](double value, double low, double high) {
        const double margin = std::min((high - low) * 0.5, 48.0);
        const double depth = std::min(high - value, value - low);
        const double share = std::max(1 - depth / margin, 0.0);
        return share * share * (value - low < high - value ? -1.0 : 1.0);
    };
    const double vx = axis(at.x(), in.left(), in.right());
    const double vy = axis(at.y(), in.top(), in.bottom());
    // Caps the speed at 600 in a corner, where both axes add up to more than 1. The divisor does
    // not fall below 1, so a single axis at 0.5625 keeps its slower 337.5.
    const double factor = 600 / std::max(std::hypot(vx, vy), 1.0);
    return {vx * factor, vy * factor};
}

// ------------------------------------------------------------------------------ presentation

namespace {

// The size the content takes when it lands: a link opens at its viewport, an image at its
// placement size.
QSizeF contentSize(const PickupCard& card)
{
    return card.content == PickupCard::Content::link ? card.viewport : card.placementSize;
}

QRectF between(const QRectF& from, const QRectF& to, double progress)
{
    return {from.x() + (to.x() - from.x()) * progress, from.y() + (to.y() - from.y()) * progress,
        from.width() + (to.width() - from.width()) * progress,
        from.height() + (to.height() - from.height()) * progress};
}

} // namespace

// Only a link whose preview is known to be unavailable is refused; a link without a preview still
// lands.
bool MediaPickupPresentation::linkAllowsLanding() const
{
    if (!card || card->content != PickupCard::Content::link || !card->preview)
        return true;
    return !std::holds_alternative<LinkPickupPreview::Unavailable>(card->preview->state());
}

bool MediaPickupPresentation::admitsMagnification() const
{
    // finishCameraTravel empties trackingID, so this turns false as soon as a release is being
    // handled, even while the motion is still tracking.
    return enabled && motion == PickupMotion::tracking && !trackingID.empty() && nativeImageHidden && !source.expired()
        && projector && projector->admitsDrop && projector->admitsDrop() && linkAllowsLanding();
}

// An artwork of 186 by 93 makes a card of 192 by 99; held at its middle with the pointer at (300,
// 200), the card starts at (204, 150.5).
std::optional<QRectF> MediaPickupPresentation::cardRect() const
{
    if (!card || !pointer)
        return std::nullopt;
    // The card is the artwork with its rim; the grip sits under the pointer.
    const QSizeF size = card->artwork + QSizeF(6, 6);
    return QRectF(*pointer - QPointF(card->grip.x() * size.width(), card->grip.y() * size.height()), size);
}

std::shared_ptr<PlenixChromiumPage> MediaPickupPresentation::sourceForDrop() const
{
    return motion == PickupMotion::tracking ? source.lock() : nullptr;
}

std::shared_ptr<PlenixChromiumPage> MediaPickupPresentation::sourceForDrop(QPointF at, bool releasing, double now)
{
    if (!enabled || !card || motion != PickupMotion::tracking)
        return nullptr;
    // Done before the placement, so that overPlenix is worked out after the camera's travel has
    // been closed.
    if (releasing)
        finishCameraTravel();
    // Refreshes even for a still pointer, but allows no reveal: asking about a drop does not end
    // the outline's dwell.
    place(at, true, now, false, false);
    return overPlenix ? source.lock() : nullptr;
}

bool MediaPickupPresentation::usesCard(const PlenixChromiumPage& page) const
{
    return motion == PickupMotion::tracking && source.lock().get() == &page;
}

void MediaPickupPresentation::lift(std::shared_ptr<PlenixChromiumPage> owner, PickupCard lifted,
    PickupProjector projection, QPointF from)
{
    // A motion replaced by a new lift does not run its abort.
    m_abort = {};
    // Clears all that the earlier pickup left, so it has to come before the new state is set. It
    // also drops the display link, so one for this pickup has to be given after the lift.
    cancel();
    trackingID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    motion = PickupMotion::tracking;
    origin = from;
    source = owner;
    nativeImageHidden = true;
    projector = std::move(projection);
    crossed = false;
    // cardRect gives nothing until the first placement with a point.
    pointer.reset();
    card = std::move(lifted);
}

void MediaPickupPresentation::carry(std::optional<QPointF> point, double now, bool displayTick)
{
    if (motion != PickupMotion::tracking)
        return;
    nativeImageHidden = point.has_value();
    // Nothing moves while the pointer is outside; the next pointer move inside resumes the clock.
    if (!point && displayLink && displayTick)
        displayLink->pause();
    // A still pointer would stop at place's early return, so the frame that passes the deadline
    // forces a refresh to bring the outline out.
    const bool reveal = pause && pause->deadline && now >= *pause->deadline;
    place(point, reveal, now, reveal, displayTick);
}

void MediaPickupPresentation::tick(std::optional<QPointF> point, double target)
{
    if (motion == PickupMotion::none)
        return;
    // A page closed under its pickup takes the card with it.
    if (source.expired()) {
        cancel();
        return;
    }
    switch (motion) {
    case PickupMotion::none:
    case PickupMotion::released:
        return;
    case PickupMotion::tracking:
        carry(point, target, true);
        return;
    case PickupMotion::landing: {
        // Asked again on each frame, so the card follows a destination that moves; when there is
        // none any more, the pickup ends.
        const auto to = destination ? destination() : std::nullopt;
        if (!to || !pointer || !m_landingStart) {
            cancel();
            return;
        }
        const double elapsed = std::max(target - m_flightStarted, 0.0);
        // With reduced motion the first frame already shows the card at its destination.
        const double progress = reducedMotion
            ? 1.0
            : uikit::ChromeMotion::mediaLandingCurve().valueForProgress(std::min(elapsed / flightDuration, 1.0));
        const QRectF now = between(*m_landingStart, *to, progress);
        // The connector is worked out again only when the card's rectangle has changed.
        if (shownAt != now) {
            shownAt = now;
            connectorPath =
                projector && projector->connector ? projector->connector(*pointer, now, true) : std::nullopt;
        }
        // A link settles on its frame; an image follows its destination until it is finished.
        if (card && card->content == PickupCard::Content::link && elapsed >= flightDuration && displayLink)
            displayLink->pause();
        return;
    }
    case PickupMotion::returning: {
        if (reducedMotion) {
            cancel();
            return;
        }
        const double t = std::max((target - m_flightStarted) / flightDuration, 0.0);
        if (t >= 1) {
            // The end does not rely on the curve: the pointer is put on the origin itself before
            // the card goes.
            place(origin, false, target, false, false);
            cancel();
            return;
        }
        const double eased = uikit::ChromeMotion::dragReturnCurve().valueForProgress(t);
        // stopGuides dropped the projector before the flight began, so place only moves the
        // pointer here, with no connector, pan or outline.
        place(m_returnFrom + (origin - m_returnFrom) * eased, false, target, false, false);
        return;
    }
    }
}

// An empty point means the pointer left the window's content. `refresh` works everything out again
// for a still pointer, `allowReveal` lets a finished dwell show the outline, and `displayTick`
// marks a call made by a frame, the only kind that pans the camera.
void MediaPickupPresentation::place(std::optional<QPointF> point, bool refresh, double now, bool allowReveal,
    bool displayTick)
{
    if (!point) {
        // Leaving the window's content.
        if (isInside) {
            lastPanSample.reset();
            overPlenix = false;
            connectorPath.reset();
            dismissOutline();
        }
        isInside = false;
        return;
    }
    // Coming back inside counts as a move even at the same point, because leaving cleared the
    // connector.
    const bool moved = pointer != point || !isInside;
    if (moved)
        pointer = point;
    isInside = true;
    if (!projector)
        return;
    if (moved || refresh) {
        const auto rect = cardRect();
        connectorPath = rect && projector->connector ? projector->connector(*point, *rect, false) : std::nullopt;
        // Having a connector is what being over a plenix means here. The exchange gives the
        // crossing feedback once per lift, since only lift resets `crossed`.
        overPlenix = connectorPath.has_value();
        if (overPlenix && !std::exchange(crossed, true) && crossingFeedback)
            crossingFeedback();
    }
    const bool canLand = overPlenix && projector->admitsDrop && projector->admitsDrop() && linkAllowsLanding();
    if (!canLand) {
        // Where the card cannot land, the pan clock and the dwell are dropped, so both start anew
        // when it can land again.
        lastPanSample.reset();
        if (outlineEligible)
            dismissOutline();
        outlineEligible = false;
        return;
    }
    // A still pointer has work left only when landing has just become possible or a pan is under
    // way, which needs each frame.
    if (!(moved || refresh || !outlineEligible || lastPanSample))
        return;
    const QPointF velocity = projector->edgeVelocity ? projector->edgeVelocity(*point) : QPointF();
    if (!velocity.isNull()) {
        // The content moves under the pointer during a pan, so the outline goes and its dwell
        // starts over afterwards.
        if (pause)
            dismissOutline();
        if (!lastPanSample) {
            // The first sample only starts the clock.
            lastPanSample = now;
        } else if (displayTick) {
            // At full speed a frame of 1/60 s pans by 10, while a stall of 0.2 s is cut to 0.05 s
            // and pans by 30 instead of 120.
            const double elapsed = now - *lastPanSample;
            // A refused pan keeps its sample, so the next one again moves at most 0.05 s worth.
            if (elapsed > 0 && projector->pan && projector->pan(velocity * std::min(elapsed, 0.05))) {
                lastPanSample = now;
                // Tells finishCameraTravel that there is a travel to close.
                movedCamera = true;
            }
        }
    } else {
        // Forgotten outside the edge zone, so the next pan does not count the time spent away from
        // it.
        lastPanSample.reset();
        std::optional<PickupLanding> slot;
        if (card && projector->landing)
            slot = projector->landing(*point, contentSize(*card), card->fraction);
        updateOutline(slot, now, allowReveal);
    }
    // Set last, because dismissOutline, which may have run above, clears it.
    outlineEligible = true;
}

// Shows the outline once the landing place has held still for outlineDwell; a larger move hides it
// and starts the dwell again from the new place.
void MediaPickupPresentation::updateOutline(const std::optional<PickupLanding>& slot, double now, bool allowReveal)
{
    if (!slot) {
        dismissOutline();
        return;
    }
    // The anchor's drift is multiplied by the scale, so the limit of 3 is the same at any zoom: at
    // scale 0.5 the anchor may drift by 6, at scale 2 by 1.5.
    const bool steady = pause && slot->scale == pause->start.scale
        && std::abs(slot->bounds.width() - pause->start.bounds.width()) < 0.001
        && std::abs(slot->bounds.height() - pause->start.bounds.height()) < 0.001
        && slot->scale * QLineF(slot->anchor, pause->start.anchor).length() <= 3;
    if (!steady) {
        outline.reset();
        pause = Pause {*slot, now + outlineDwell};
        return;
    }
    // An empty deadline means the outline is already out. Before that, passing the deadline is not
    // enough: the caller has to allow the reveal too.
    if (pause->deadline && !(now >= *pause->deadline && allowReveal))
        return;
    // Once shown, the outline follows small moves; drift counts from where the dwell began.
    pause->deadline.reset();
    outline = *slot;
}

void MediaPickupPresentation::dismissOutline()
{
    // Also makes the next place pass its early return, so a still pointer begins a new dwell.
    outlineEligible = false;
    pause.reset();
    outline.reset();
}

void MediaPickupPresentation::pointerMoved()
{
    if (motion == PickupMotion::tracking && displayLink && displayLink->paused())
        displayLink->resume();
}

void MediaPickupPresentation::projectionChanged(double now)
{
    // nativeImageHidden is false while the pointer is outside. Placing the stored pointer then
    // would count it as inside again.
    if (motion == PickupMotion::tracking && nativeImageHidden) {
        place(pointer, true, now, false, false);
        return;
    }
    projectSettledLink();
}

// tick pauses the clock once a link has landed, so no frame moves it any more; this puts it on its
// destination when the projection changes. A link still in flight is left to tick.
void MediaPickupPresentation::projectSettledLink()
{
    if (!displayLink || !displayLink->paused() || !card || card->content != PickupCard::Content::link
        || motion != PickupMotion::landing || !pointer)
        return;
    const auto to = destination ? destination() : std::nullopt;
    if (!to)
        return;
    shownAt = to;
    connectorPath = projector && projector->connector ? projector->connector(*pointer, *to, true) : std::nullopt;
}

void MediaPickupPresentation::finishCameraTravel()
{
    trackingID.clear();
    lastPanSample.reset();
    // The exchange closes a travel once, although a release and the later stopGuides both come
    // through here.
    if (std::exchange(movedCamera, false) && projector && projector->finishCamera)
        projector->finishCamera();
}

// Freezes the card after a drop until beginLanding comes with the same id. It does not call
// stopGuides, because the landing still draws its connector through the projector.
void MediaPickupPresentation::holdForLanding(std::string id, std::function<void()> abort)
{
    dismissOutline();
    finishCameraTravel();
    if (displayLink)
        displayLink->pause();
    motion = PickupMotion::released;
    m_landingID = std::move(id);
    m_abort = std::move(abort);
}

bool MediaPickupPresentation::beginLanding(const std::string& id, QRectF start, double now,
    std::function<std::optional<QRectF>()> bounds)
{
    // The id ties the landing to its drop, so a late call for another drop changes nothing.
    if (motion != PickupMotion::released || m_landingID != id)
        return false;
    motion = PickupMotion::landing;
    m_landingStart = start;
    m_flightStarted = now;
    destination = std::move(bounds);
    shownAt = start;
    if (displayLink)
        displayLink->resume();
    return true;
}

bool MediaPickupPresentation::abortLanding()
{
    if (motion != PickupMotion::released && motion != PickupMotion::landing)
        return false;
    // Taken out of the member before it runs: the call may lead back to cancel, which clears
    // m_abort, and the function has to outlive its own run.
    auto abort = std::move(m_abort);
    if (abort)
        abort();
    cancel();
    return true;
}

void MediaPickupPresentation::finishLanding(const std::string& id)
{
    // Goes straight to cancel, so a landing that succeeded does not run its abort.
    if ((motion == PickupMotion::released || motion == PickupMotion::landing) && m_landingID == id)
        cancel();
}

void MediaPickupPresentation::end(const PlenixChromiumPage& owner, std::optional<QPointF> rejectedAt, double now)
{
    if (!usesCard(owner))
        return;
    // Before the placement below, which then only moves the pointer and draws no new guides.
    stopGuides();
    // Without a point of rejection, or with the pointer outside, there is nowhere to fly back
    // from.
    if (!rejectedAt || !nativeImageHidden || !isInside) {
        cancel();
        return;
    }
    place(rejectedAt, false, now, false, false);
    if (reducedMotion || *rejectedAt == origin) {
        cancel();
        return;
    }
    motion = PickupMotion::returning;
    m_returnFrom = *rejectedAt;
    m_flightStarted = now;
    if (displayLink)
        displayLink->resume();
}

void MediaPickupPresentation::cancel(const PlenixChromiumPage& owner)
{
    if (source.lock().get() != &owner)
        return;
    const bool held = motion == PickupMotion::released || motion == PickupMotion::landing;
    // A link that is landing finishes on its own.
    if (held && card && card->content == PickupCard::Content::link)
        return;
    // abortLanding answers false for a card that is tracking or returning, which has no abort to
    // run.
    if (!abortLanding())
        cancel();
}

void MediaPickupPresentation::abandonIfOrphaned()
{
    if (motion == PickupMotion::tracking && source.expired())
        cancel();
}

void MediaPickupPresentation::stopGuides()
{
    // Taken out before it runs, so that an end that leads back here does not run twice.
    if (auto ended = std::exchange(endPreview, nullptr))
        ended();
    // Has to come before the projector is dropped, since the camera's travel is closed through it.
    finishCameraTravel();
    dismissOutline();
    projector.reset();
    connectorPath.reset();
}

// Brings the presentation back to none from whichever motion it is in. The abort is dropped
// without running; abortLanding is the way that runs it. The card, projector and display link are
// gone afterwards, which is why tick returns right after calling this.
void MediaPickupPresentation::cancel()
{
    stopGuides();
    displayLink.reset();
    motion = PickupMotion::none;
    source.reset();
    nativeImageHidden = false;
    overPlenix = false;
    card.reset();
    destination = {};
    shownAt.reset();
    m_landingID.reset();
    m_abort = {};
    m_landingStart.reset();
}

// Puts a fresh presentation at the end, so the next pickup can start while the released card still
// lands. Only `enabled` carries over, read from the last entry, so the list must not be empty.
void PickupLayers::releaseCurrent()
{
    auto next = std::make_shared<MediaPickupPresentation>();
    next->enabled = presentations.back()->enabled;
    presentations.push_back(std::move(next));
}

void PickupLayers::finish(const std::shared_ptr<MediaPickupPresentation>& presentation, const std::string& id)
{
    if (!presentation)
        return;
    presentation->finishLanding(id);
    // The landed card stays a moment on its frame before it leaves the list.
    QTimer::singleShot(120, Qt::PreciseTimer, [this, alive = std::weak_ptr<int>(m_alive), presentation] {
        // The timer may fire after the layers are gone; m_alive goes with them, so it is tested
        // before any member is touched.
        if (alive.expired())
            return;
        // The current pickup stays: the list is never empty.
        if (presentation != presentations.back())
            std::erase(presentations, presentation);
    });
}

// ------------------------------------------------------------------------------ the clip's answers

namespace {

PlenixChromiumWindow* browserWindow(const QWidget& view)
{
    return dynamic_cast<PlenixChromiumWindow*>(view.window());
}

// isHidden speaks of a widget's own state, and the child of a hidden widget need not be hidden
// itself, so the parents are walked as well.
bool hiddenOrUnder(const QWidget& view)
{
    for (const QWidget* widget = &view; widget; widget = widget->parentWidget()) {
        if (widget->isHidden())
            return true;
    }
    return false;
}

} // namespace

void ChromiumViewportClip::cancelImagePickup()
{
    pickupPress.reset();
    const auto page = owner.lock();
    const auto carried = carriedPickup.lock();
    // A link that is already landing ignores this and finishes; the clip lets go of it all the
    // same.
    if (page && carried)
        carried->cancel(*page);
    carriedPickup.reset();
    mediaPickup = false;
}

bool ChromiumViewportClip::ostrelAllowsImagePickup() const
{
    const PlenixChromiumWindow* window = browserWindow(*this);
    return !isQuickLookPreview() && window && window->admitsPickupFrom(*this);
}

bool ChromiumViewportClip::ostrelBeginImagePickup(const QImage& image, QPointF grip, QSizeF displayedSize,
    PickupPasteboard original)
{
    PLENIX_ASSERT_MAIN_THREAD();
    PlenixChromiumWindow* window = browserWindow(*this);
    // Has to be asked first: it answers false without a browser window, and only then may `window`
    // be used.
    return ostrelAllowsImagePickup()
        && window->beginImagePickup(*this, image, grip, displayedSize, std::move(original));
}

bool ChromiumViewportClip::ostrelBeginLinkPickup(std::uint64_t token, QPointF grip, const std::string& address)
{
    PLENIX_ASSERT_MAIN_THREAD();
    PlenixChromiumWindow* window = browserWindow(*this);
    if (!ostrelAllowsImagePickup() || !window->centralWidget())
        return false;
    // The card lands as large as a link preview of this window would open.
    const QSizeF viewport = QuickLookLayout(QSizeF(window->centralWidget()->size()), std::nullopt).page;
    return window->beginLinkPickup(*this, token, grip, viewport, address);
}

bool ChromiumViewportClip::ostrelBeginImagePickup(const QImage& image, QPointF grip, QSizeF displayedSize,
    const QString& address, const QString& type, const QByteArray& data)
{
    PickupPasteboard original;
    original.address = address.toStdString();
    original.type = type;
    original.data = data;
    return ostrelBeginImagePickup(image, grip, displayedSize, std::move(original));
}

bool ChromiumViewportClip::ostrelBeginLinkPickup(quint64 token, QPointF grip, const QString& address)
{
    // A dropped link opens as a web page frame: the page may not hand over a local file, a
    // script or an inline document in its place.
    const std::string link = address.toStdString();
    return library::SavedBookmark::accepts(link) && ostrelBeginLinkPickup(std::uint64_t {token}, grip, link);
}

// Moves nothing itself; it tells whether the card is still tracking for this page. The frames move
// the card.
bool ChromiumViewportClip::ostrelMoveImagePickup() const
{
    const auto page = owner.lock();
    const auto carried = carriedPickup.lock();
    return page && carried && carried->usesCard(*page);
}

void ChromiumViewportClip::ostrelEndImagePickupAtScreenPoint(QPointF screenPoint, bool rejected)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto page = owner.lock();
    if (!page)
        return;
    const QWidget* shown = window();
    std::optional<QPointF> at;
    // Only a rejected pickup gets a point to fly back from, in the window's coordinates that the
    // presentation uses.
    if (rejected && shown)
        at = shown->mapFromGlobal(screenPoint);
    // If a drop has already moved the card on to released or landing, end leaves it alone, because
    // usesCard asks for tracking.
    if (const auto carried = carriedPickup.lock())
        carried->end(*page, at, PickupDisplayLink::now());
    carriedPickup.reset();
    mediaPickup = false;
    page->retireParkedPickupIfNeeded();
}

bool ChromiumViewportClip::ostrelPreviewLinkWithOffset(double x, double y, double width, double height)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const PlenixChromiumWindow* window = browserWindow(*this);
    if (!window || !window->freeForInput() || window->composing())
        return false;
    const QWidget* responder = window->focusWidget();
    if (!responder || !isAncestorOf(responder))
        return false;
    // The link's place comes as an offset from the pointer, so the pointer is first brought into
    // this clip's coordinates.
    const QPointF pointer = mapFrom(window, window->pointerLocation().toPoint());
    const QRectF bounds = rect();
    if (!bounds.contains(pointer))
        return false;
    const auto normalized = normalizedLinkRect(QPointF(x, y), QSizeF(width, height), pointer, bounds);
    // Answering false tells the caller that no preview took the link.
    if (!normalized || !linkPreview)
        return false;
    linkPreview(*normalized);
    return true;
}

bool ChromiumViewportClip::ostrelSupportsLinkMenu() const
{
    if (isQuickLookPreview() || hiddenOrUnder(*this))
        return false;
    const PlenixChromiumWindow* window = browserWindow(*this);
    const auto bridge = window ? window->bridge() : nullptr;
    const auto page = owner.lock();
    // A modal dialog or a page without an id rules the menu out, and below the bridge must know a
    // frame for the page.
    if (!bridge || QApplication::activeModalWidget() || !page || !page->pageID())
        return false;
    return bridge->frameForPage(*page).has_value();
}

bool ChromiumViewportClip::ostrelAllowsWebpageKeyTraversal() const
{
    if (isQuickLookPreview())
        return true;
    const QWidget* responder = window() ? window()->focusWidget() : nullptr;
    // isAncestorOf leaves out the widget itself, so focus on the clip alone does not count; it has
    // to be on something inside.
    return responder && isAncestorOf(responder);
}

QRectF ChromiumViewportClip::ostrelScreenRectForTopLeftRect(const QRectF& rect, const QWidget* view) const
{
    // Widgets count from their top left already, so only the move onto the screen is left.
    if (!view || !view->window() || !view->isVisible())
        return {};
    // mapToGlobal gets whole points here, so the part lost in rounding is added back: 10.4 is
    // mapped as 10 and then moved by 0.4.
    return QRectF(view->mapToGlobal(rect.topLeft().toPoint()) + (rect.topLeft() - rect.topLeft().toPoint()),
        rect.size());
}

} // namespace plenix::host
