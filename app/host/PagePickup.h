#pragma once

// A pickup out of a page: the card the user lifts (an image or a link), the presentation that
// carries it over the board until it lands, and what the browser window asks of its bridge and
// of its library session to place what was dropped.

#include "app/host/PickupCamera.h"
#include "app/library/records/LibraryFailure.h"
#include "native/bridge/BridgeRecords.h"
#include "renderer/capi/plenix.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace plenix::host {

class PlenixChromiumPage;
class LinkPickupPreview;

// What the user lifted out of a page.
struct PickupCard {
    enum class Content { image, link };
    Content content = Content::image;
    // The grip as a fraction of the picture, each 0 to 1.
    QPointF fraction;
    // The picture fitted into 186 x 124 points, and the grip as a fraction of the card: the
    // picture with a 3-point rim on every side.
    QSizeF artwork;
    QPointF grip;
    // An image: its picture as the page showed it, at this size, and the original's address.
    QImage image;
    QSizeF placementSize;
    std::string address;
    // A link: the page's token of it and the size of the preview it lands with.
    std::uint64_t linkToken = 0;
    QSizeF viewport;
    // A link: the staging page's picture and state while it is carried.
    std::shared_ptr<LinkPickupPreview> preview;
    // Made only for a card that can be shown: a positive, finite size and a finite grip, which
    // is clamped into the picture.
    static std::optional<PickupCard> make(Content content, QPointF fraction, QSizeF size);
};

// The original bytes a page gave with a lifted image: the pasteboard of a pickup. Each new
// pickup replaces them and counts a change, so a drop reads only the bytes it was made with.
struct PickupPasteboard {
    std::string address;
    QString type;
    QByteArray data;
    std::uint64_t changeCount = 0;
};

// The slot a pickup would land in: its place on the board (plenix units), the board's scale
// (screen points per plenix unit) and its rectangle in the window.
struct PickupLanding {
    QPointF anchor;
    double scale = 1;
    QRectF bounds;
};

// Where a pickup lands and how it moves the board's camera, for the frame it came from.
struct PickupProjector {
    // The line from the source frame to the card (window coordinates), none when the point is not
    // over a place of the board the pickup could join; `landing` while the card flies in.
    std::function<std::optional<QPainterPath>(QPointF point, QRectF card, bool landing)> connector;
    std::function<std::optional<PickupLanding>(QPointF point, QSizeF placementSize, QPointF fraction)> landing;
    std::function<bool()> admitsDrop;
    std::function<bool(QPointF point, double magnification)> zoom;
    // The edge pan's speed at a window point, zero where the board must not pan.
    std::function<QPointF(QPointF point)> edgeVelocity;
    // Pans the board by a vector of points toward the edge neared; false when it did not move.
    std::function<bool(QPointF by)> pan;
    // Commits the camera the pickup moved.
    std::function<void()> finishCamera;
};

// The pan speed, in points per second, of a pickup carried near the edge of the visible board
// (window coordinates): zero inside, growing with the square of the depth into a 48-point band
// up to 600 at the edge, toward the nearer edge.
namespace PickupEdgePan {
QPointF velocity(QPointF at, const QRectF& in);
} // namespace PickupEdgePan

enum class PickupMotion { none, tracking, released, landing, returning };

// The presentation that carries one pickup from its lift to its landing, or back to where it was
// lifted. Times are the pickup's media time in seconds; points are in the window.
class MediaPickupPresentation {
public:
    // How long a landing or a return flies, and how long the slot must rest before its outline
    // shows.
    static constexpr double flightDuration = 0.3;
    static constexpr double outlineDwell = 0.5;

    // The window content's gating: pickups may start.
    bool enabled = true;
    PickupMotion motion = PickupMotion::none;
    // A new identity for every lift, gone once its camera travel ended.
    std::string trackingID;
    // The pointer in the window where the lift started.
    QPointF origin;
    std::weak_ptr<PlenixChromiumPage> source;
    // The plenix the pickup was lifted on; it shows only while that plenix does.
    std::uint64_t placedOnPlenix = 0;
    std::optional<PickupCard> card;
    std::optional<PickupProjector> projector;
    // Set once a pinch or an edge pan moved the board's camera under this pickup.
    bool movedCamera = false;
    // The rectangle the landing heads for, asked again as the camera moves.
    std::function<std::optional<QRectF>()> destination;
    // Where the landing card was last placed, in the window.
    std::optional<QRectF> shownAt;
    // Ends what the card previews; run once when the pickup ends or the next one begins.
    std::function<void()> endPreview;
    // Media time of the last edge-pan sample, in seconds.
    std::optional<double> lastPanSample;
    // The pickup's clock; paused while it is held for a landing, gone when it ends.
    std::unique_ptr<PickupDisplayLink> displayLink;
    // Landings jump and rejected cards do not fly back.
    bool reducedMotion = false;

    // Where the card was last placed, whether that was inside the window's content, and whether
    // the card shows there instead of nothing.
    std::optional<QPointF> pointer;
    bool isInside = false;
    bool nativeImageHidden = false;
    // The last connector answer was a path: the card is over a place it could join.
    bool overPlenix = false;
    bool outlineEligible = false;
    // The slot the outline dwell watches; its deadline goes once the outline showed.
    struct Pause {
        PickupLanding start;
        std::optional<double> deadline;
    };
    std::optional<Pause> pause;
    // What the guides show: the connector, in the window, and the landing outline.
    std::optional<QPainterPath> connectorPath;
    std::optional<PickupLanding> outline;
    // Played the first time a pickup crosses onto the board.
    std::function<void()> crossingFeedback;
    bool crossed = false;

    bool admitsMagnification() const;
    // The card's rectangle in the window while it is carried.
    std::optional<QRectF> cardRect() const;
    // The page that the pickup came out of, while it is being carried.
    std::shared_ptr<PlenixChromiumPage> sourceForDrop() const;
    // The same for a drop at `at`: the card is placed there first, and only a card over the
    // board has a source; `releasing` ends the camera travel.
    std::shared_ptr<PlenixChromiumPage> sourceForDrop(QPointF at, bool releasing, double now);
    bool usesCard(const PlenixChromiumPage& page) const;
    void lift(std::shared_ptr<PlenixChromiumPage> owner, PickupCard card, PickupProjector projector, QPointF origin);
    // One display tick while carried: `point` is the pointer in the window, none when it is
    // outside the window's content.
    void carry(std::optional<QPointF> point, double now, bool displayTick);
    // One display tick of whatever the card does now; `target` is the media time of the frame
    // drawn next.
    void tick(std::optional<QPointF> point, double target);
    // The card at `point` (none: outside): the connector, the edge pan and the outline dwell.
    void place(std::optional<QPointF> point, bool refresh, double now, bool allowReveal, bool displayTick);
    // The board's camera moved under the card.
    void projectionChanged(double now);
    // The pointer moved in the window: a carried card paused outside takes up its clock again.
    void pointerMoved();
    // The camera the pickup moved is committed.
    void finishCameraTravel();
    // The drop `id` is prepared; `abort` undoes the window's drop work.
    void holdForLanding(std::string id, std::function<void()> abort);
    // The destination of the held drop `id` is known: the card flies from `start` to where
    // `bounds` answers, from `now`. False when `id` is no longer held.
    bool beginLanding(const std::string& id, QRectF start, double now, std::function<std::optional<QRectF>()> bounds);
    const std::optional<std::string>& landingID() const { return m_landingID; }
    // Escape: the landing under way stops. False when nothing lands.
    bool abortLanding();
    void finishLanding(const std::string& id);
    // The page ended the pickup; a drop refused at `rejectedAt` (window) flies back to the origin.
    void end(const PlenixChromiumPage& owner, std::optional<QPointF> rejectedAt = std::nullopt, double now = 0);
    // The page withdrew the pickup: a landing link finishes on its own, an image landing aborts.
    void cancel(const PlenixChromiumPage& owner);
    // Ends the pickup and clears its state; the window's drop work goes on.
    void cancel();
    // A card still carried whose page is gone goes away with it.
    void abandonIfOrphaned();
    // Where a returning card flies from, and when its flight or landing started.
    QPointF returnFrom() const { return m_returnFrom; }
    double flightStarted() const { return m_flightStarted; }

private:
    bool linkAllowsLanding() const;
    void updateOutline(const std::optional<PickupLanding>& slot, double now, bool allowReveal);
    void dismissOutline();
    void projectSettledLink();
    // Ends the preview, the camera travel, the outline and the connector.
    void stopGuides();
    std::optional<std::string> m_landingID;
    std::function<void()> m_abort;
    std::optional<QRectF> m_landingStart;
    QPointF m_returnFrom;
    double m_flightStarted = 0;
};

// The window's pickup presentations; the last one is the current pickup and there is always one.
class PickupLayers {
public:
    PickupLayers() { presentations.push_back(std::make_shared<MediaPickupPresentation>()); }
    std::vector<std::shared_ptr<MediaPickupPresentation>> presentations;
    MediaPickupPresentation& top() const { return *presentations.back(); }
    // Told when a presentation moved on, for the views that draw them.
    std::function<void()> changed;
    void notify() const
    {
        if (changed)
            changed();
    }
    std::shared_ptr<MediaPickupPresentation> topPointer() const { return presentations.back(); }
    // The current pickup keeps landing on its own; a fresh one, as enabled, takes its place.
    void releaseCurrent();
    // Ends the landing `id` of `presentation` at once and takes it out of the list 0.12 s later.
    void finish(const std::shared_ptr<MediaPickupPresentation>& presentation, const std::string& id);

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// An image a drop placed, decoded.
struct DecodedImage {
    QImage image;
    QSizeF intrinsicSize;
};

// Where a dropped link lands: the frame it comes from, the new frame, and the connector's plenix.
struct LinkDropPlacement {
    std::uint64_t originPlenix = 0;
    std::uint64_t originFrame = 0;
    std::uint64_t targetPlenix = 0;
    std::uint64_t targetFrame = 0;
    std::string child;
    std::uint64_t edgePlenix = 0;
    QRectF bounds;
};

// What drops need of the window's library session.
class PickupDropLibrary {
public:
    virtual ~PickupDropLibrary() = default;
    // Shown as the window's operation error.
    virtual void refuseImageDrop(std::string message) = 0;
    // The frame's saved record exists, is not archived, and its plenix admits a new tab.
    virtual bool admitsDropFrom(std::uint64_t plenix, std::uint64_t frame) const = 0;
    virtual bool imageDropInProgress() const = 0;
    virtual std::size_t mediaOwnerCount() const = 0;

    // May run off the main thread.
    using ImageRead = std::function<std::expected<QByteArray, library::LibraryFailure>()>;
    using ImageLand = std::function<void(const PlenixSavedGeometry& geometry, const DecodedImage& image)>;
    // Starts placing a dropped image as a media frame; false when refused (it says why itself).
    // `land` runs once the frame is placed, `complete` once the drop ended either way.
    virtual bool startImageDrop(const std::string& id, std::uint64_t plenix, std::uint64_t frame,
        const PlenixSavedGeometry& geometry, const std::string& address, ImageRead read, ImageLand land,
        std::function<void()> complete) = 0;
    virtual void cancelImageDrop(const std::string& id) = 0;

    virtual std::expected<LinkDropPlacement, library::LibraryFailure> reserveLinkDrop(std::uint64_t plenix,
        std::uint64_t frame, const PlenixSavedGeometry& geometry) = 0;
    // Saves the dropped link as a frame, from the page it came out of while that page keeps the
    // document `generation`; `done` hears the failure, if any. Answers the cancel of that work.
    virtual std::function<void()> keepLink(const LinkDropPlacement& placement, std::uint64_t token,
        const std::string& address, std::uint64_t sourcePage, std::uint64_t generation,
        std::function<void(std::optional<library::LibraryFailure>)> done) = 0;
    // Saves the dropped link's staging page as the frame at its reserved placement: written,
    // placed, joined to its source and given the page by `transfer`, while `valid` holds. `done`
    // hears the failure, if any. Answers the cancel of that work.
    virtual std::function<void()> keepDroppedPreview(const LinkDropPlacement&, const std::string& /*address*/,
        const std::string& /*title*/, std::function<bool()> /*valid*/,
        std::function<bool(std::uint64_t plenix, std::uint64_t frame)> /*transfer*/,
        std::function<void(std::optional<library::LibraryFailure>)> done)
    {
        if (done)
            done(library::LibraryFailure(library::LibraryRefusal::sourceLibraryUnavailable));
        return [] {};
    }
    // The landing of the link dropped as `child` ended: its reservation goes.
    virtual void endLinkDrop(const std::string& /*child*/) { }
};

// What drops need of the window's bridge and its board.
class PickupBridge {
public:
    virtual ~PickupBridge() = default;
    virtual QWidget* hostView() const = 0;
    // No frame is focused.
    virtual bool inPlenixOverview() const = 0;
    virtual bool overlayInput() const = 0;
    // The frame the page is live in.
    virtual std::optional<native::BrowserFrameInfo> frameForPage(const PlenixChromiumPage& page) const = 0;
    // The board shows this plenix now.
    virtual bool showsPlenix(std::uint64_t plenix) const = 0;
    // A slot whose `frame` is 0 is none.
    virtual PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at, QSizeF size,
        bool reserve) = 0;
    virtual native::BrowserSavedCamera savedCamera(std::uint64_t plenix) const = 0;
    // `at` in the window.
    virtual bool zoomPickupInPlenix(std::uint64_t plenix, QPointF at, double magnification) = 0;
    // `by` in points toward the edge the pickup nears.
    virtual bool panPickupInPlenix(std::uint64_t /*plenix*/, QPointF /*by*/) { return false; }
    // Commits the camera the pickup moved.
    virtual void finishPickupCameraInPlenix(std::uint64_t /*plenix*/) { }
    // The connector from the frame to the card at `windowPoint` (window coordinates), as a path
    // in `inView`; none unless the point is over the board the pickup could join.
    virtual std::optional<QPainterPath> pickupConnector(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        QPointF /*windowPoint*/, QRectF /*windowCard*/, bool /*landing*/, const QWidget* /*inView*/)
    {
        return std::nullopt;
    }
    // The frame whose header control is under the board point (0: none), and the frame under the
    // pointer, with image frames whose header shows apart or web pages only.
    virtual std::uint64_t pointedHeaderAtPlenixPoint(QPointF /*point*/) const { return 0; }
    virtual std::uint64_t frameUnderPointerIncludingImages(bool /*images*/) const { return 0; }
    virtual std::uint64_t documentGenerationForPage(std::uint64_t pageID) const = 0;
    virtual void releaseLanding(std::uint64_t frame, std::uint64_t plenix) = 0;
    // Focus given to `responder` would take the input from the page that keeps it.
    virtual bool keepsPageInputWhenFocusing(const QWidget* responder) const = 0;
    // Called each time the board published new frame anchors; none clears it.
    virtual void setDropProjectionChanged(std::function<void()> changed) = 0;

    // --- The staging pages of dragged links. Refused unless the bridge gives them.
    // Zero with the id in `id`, else the refusal code.
    virtual std::int64_t reservePreview(std::uint64_t& id)
    {
        id = 0;
        return 1;
    }
    virtual void releasePreview(std::uint64_t) { }
    virtual bool parkPreview(std::uint64_t) { return false; }
    // Makes the parked staging page the live page of the dropped link's frame, without reloading.
    virtual bool adoptDroppedPreview(const std::shared_ptr<PlenixChromiumPage>&, std::uint64_t /*previewID*/,
        std::uint64_t /*sourcePage*/, std::uint64_t /*generation*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/)
    {
        return false;
    }
    virtual bool hasPreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return false; }
};

} // namespace plenix::host
