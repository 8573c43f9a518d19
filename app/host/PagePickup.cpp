#include "app/host/PagePickup.h"

#include "app/host/PageEdge.h"
#include "app/host/PickupGeometry.h"
#include "app/host/QuickLookLayout.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/PlenixChromiumWindow.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plenix::host {

std::optional<PickupCard> PickupCard::make(Content content, QPointF fraction, QSizeF size)
{
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    if (!std::isfinite(fraction.x()) || !std::isfinite(fraction.y()) || !positive(size.width()) || !positive(size.height()))
        return std::nullopt;
    constexpr double rim = 3;
    PickupCard card;
    card.content = content;
    card.fraction = QPointF(std::clamp(fraction.x(), 0.0, 1.0), std::clamp(fraction.y(), 0.0, 1.0));
    card.placementSize = size;
    // A smaller picture is enlarged to fit too.
    card.artwork = size * std::min(124 / size.height(), 186 / size.width());
    card.grip = QPointF((card.artwork.width() * card.fraction.x() + rim) / (card.artwork.width() + 2 * rim),
                        (card.artwork.height() * card.fraction.y() + rim) / (card.artwork.height() + 2 * rim));
    return card;
}

QPointF PickupEdgePan::velocity(QPointF at, const QRectF& in)
{
    // The far edges belong to what lies beyond.
    if (in.isEmpty() || !(at.x() >= in.left() && at.x() < in.right() && at.y() >= in.top() && at.y() < in.bottom()))
        return {};
    const auto axis = [](double value, double low, double high) {
        const double margin = std::min((high - low) * 0.5, 48.0);
        const double depth = std::min(high - value, value - low);
        const double share = std::max(1 - depth / margin, 0.0);
        return share * share * (value - low < high - value ? -1.0 : 1.0);
    };
    const double vx = axis(at.x(), in.left(), in.right());
    const double vy = axis(at.y(), in.top(), in.bottom());
    const double factor = 600 / std::max(std::hypot(vx, vy), 1.0);
    return {vx * factor, vy * factor};
}

// ------------------------------------------------------------------------------ presentation

std::shared_ptr<PlenixChromiumPage> MediaPickupPresentation::sourceForDrop() const
{
    return motion == PickupMotion::tracking ? source.lock() : nullptr;
}

bool MediaPickupPresentation::usesCard(const PlenixChromiumPage& page) const
{
    return motion == PickupMotion::tracking && source.lock().get() == &page;
}

void MediaPickupPresentation::lift(std::shared_ptr<PlenixChromiumPage> owner, PickupCard lifted,
                                   PickupProjector projection, QPointF from)
{
    clear();
    trackingID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    motion = PickupMotion::tracking;
    origin = from;
    source = owner;
    card = std::move(lifted);
    projector = std::move(projection);
}

void MediaPickupPresentation::carry(std::optional<QPointF> point, double now, bool displayTick)
{
    if (motion != PickupMotion::tracking || !projector)
        return;
    const bool canLand = point && projector->admitsDrop && projector->admitsDrop();
    const QPointF velocity = canLand && projector->edgeVelocity ? projector->edgeVelocity(*point) : QPointF();
    if (velocity.isNull()) {
        lastPanSample.reset();
        return;
    }
    // The first sample only starts the clock.
    if (!lastPanSample) {
        lastPanSample = now;
        return;
    }
    const double elapsed = now - *lastPanSample;
    if (!displayTick || !(elapsed > 0))
        return;
    // A refused pan keeps its sample, so the next one again moves at most 0.05 s worth.
    if (projector->pan && projector->pan(velocity * std::min(elapsed, 0.05))) {
        lastPanSample = now;
        movedCamera = true;
    }
}

void MediaPickupPresentation::finishCameraTravel()
{
    lastPanSample.reset();
    if (std::exchange(movedCamera, false) && projector && projector->finishCamera)
        projector->finishCamera();
}

void MediaPickupPresentation::holdForLanding(std::string id, std::function<void()> abort)
{
    finishCameraTravel();
    if (displayLink)
        displayLink->pause();
    motion = PickupMotion::released;
    m_landingID = std::move(id);
    m_abort = std::move(abort);
}

bool MediaPickupPresentation::abortLanding()
{
    if (!m_landingID)
        return false;
    auto abort = std::move(m_abort);
    clear();
    if (abort)
        abort();
    return true;
}

void MediaPickupPresentation::finishLanding(const std::string& id)
{
    if (m_landingID == id)
        clear();
}

void MediaPickupPresentation::end(const PlenixChromiumPage& owner)
{
    // A pickup that was dropped keeps landing; only one still carried goes back.
    if (usesCard(owner))
        clear();
}

void MediaPickupPresentation::cancel(const PlenixChromiumPage& owner)
{
    if (usesCard(owner))
        clear();
}

void MediaPickupPresentation::abandonIfOrphaned()
{
    if (motion == PickupMotion::tracking && source.expired())
        clear();
}

void MediaPickupPresentation::clear()
{
    finishCameraTravel();
    displayLink.reset();
    if (auto ended = std::exchange(endPreview, nullptr))
        ended();
    motion = PickupMotion::none;
    source.reset();
    card.reset();
    projector.reset();
    destination = {};
    shownAt.reset();
    m_landingID.reset();
    m_abort = {};
}

void PickupLayers::finish(const std::shared_ptr<MediaPickupPresentation>& presentation, const std::string& id)
{
    if (!presentation)
        return;
    presentation->finishLanding(id);
    if (presentation != presentations.back())
        std::erase(presentations, presentation);
}

// ------------------------------------------------------------------------------ the clip's answers

namespace {

PlenixChromiumWindow* browserWindow(const QWidget& view) { return dynamic_cast<PlenixChromiumWindow*>(view.window()); }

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
    return ostrelAllowsImagePickup() && window->beginImagePickup(*this, image, grip, displayedSize, std::move(original));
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

bool ChromiumViewportClip::ostrelMoveImagePickup() const
{
    const auto page = owner.lock();
    const auto carried = carriedPickup.lock();
    return page && carried && carried->usesCard(*page);
}

void ChromiumViewportClip::ostrelEndImagePickupAtScreenPoint(QPointF, bool)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto page = owner.lock();
    if (!page)
        return;
    if (const auto carried = carriedPickup.lock())
        carried->end(*page);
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
    const QPointF pointer = mapFrom(window, window->pointerLocation().toPoint());
    const QRectF bounds = rect();
    if (!bounds.contains(pointer))
        return false;
    const auto normalized = normalizedLinkRect(QPointF(x, y), QSizeF(width, height), pointer, bounds);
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
    if (!bridge || QApplication::activeModalWidget() || !page || !page->pageID())
        return false;
    return bridge->frameForPage(*page).has_value();
}

bool ChromiumViewportClip::ostrelAllowsWebpageKeyTraversal() const
{
    if (isQuickLookPreview())
        return true;
    const QWidget* responder = window() ? window()->focusWidget() : nullptr;
    return responder && isAncestorOf(responder);
}

QRectF ChromiumViewportClip::ostrelScreenRectForTopLeftRect(const QRectF& rect, const QWidget* view) const
{
    // Widgets count from their top left already, so only the move onto the screen is left.
    if (!view || !view->window() || !view->isVisible())
        return {};
    return QRectF(view->mapToGlobal(rect.topLeft().toPoint()) + (rect.topLeft() - rect.topLeft().toPoint()), rect.size());
}

} // namespace plenix::host
