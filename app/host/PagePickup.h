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

// Where a pickup lands and how it moves the board's camera, for the frame it came from.
struct PickupProjector {
    std::function<std::optional<QRectF>(QPointF point, QSizeF placementSize, QPointF fraction)> landing;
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

enum class PickupMotion { none, tracking, released, landing };

// The presentation that carries one pickup from its lift to its landing.
class MediaPickupPresentation {
public:
    bool enabled = true;
    PickupMotion motion = PickupMotion::none;
    // A new identity for every lift.
    std::string trackingID;
    // The pointer in the window where the lift started.
    QPointF origin;
    std::weak_ptr<PlenixChromiumPage> source;
    std::optional<PickupCard> card;
    std::optional<PickupProjector> projector;
    // Set once a pinch moved the board's camera under this pickup.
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

    bool admitsMagnification() const { return motion == PickupMotion::tracking && projector.has_value(); }
    // The page that the pickup came out of, while it is being carried.
    std::shared_ptr<PlenixChromiumPage> sourceForDrop() const;
    bool usesCard(const PlenixChromiumPage& page) const;
    void lift(std::shared_ptr<PlenixChromiumPage> owner, PickupCard card, PickupProjector projector, QPointF origin);
    // The drop `id` is landing; `abort` undoes it while it does.
    // One step of carrying the card: `point` is the pointer in the window, none when it is
    // outside; near the board's edge a display tick pans it.
    void carry(std::optional<QPointF> point, double now, bool displayTick);
    // The camera the pickup moved is committed.
    void finishCameraTravel();
    void holdForLanding(std::string id, std::function<void()> abort);
    const std::optional<std::string>& landingID() const { return m_landingID; }
    // Escape: the landing under way stops. False when nothing lands.
    bool abortLanding();
    void finishLanding(const std::string& id);
    // The pickup went back into its page or the page withdrew it.
    void end(const PlenixChromiumPage& owner);
    void cancel(const PlenixChromiumPage& owner);
    // A card still carried whose page is gone goes away with it.
    void abandonIfOrphaned();

private:
    void clear();
    std::optional<std::string> m_landingID;
    std::function<void()> m_abort;
};

// The window's pickup presentations; the last one is the current pickup and there is always one.
class PickupLayers {
public:
    PickupLayers() { presentations.push_back(std::make_shared<MediaPickupPresentation>()); }
    std::vector<std::shared_ptr<MediaPickupPresentation>> presentations;
    MediaPickupPresentation& top() const { return *presentations.back(); }
    std::shared_ptr<MediaPickupPresentation> topPointer() const { return presentations.back(); }
    // The current pickup keeps landing on its own; a fresh one takes its place.
    void releaseCurrent() { presentations.push_back(std::make_shared<MediaPickupPresentation>()); }
    // Ends the landing `id` of `presentation` and retires it unless it is the current one.
    void finish(const std::shared_ptr<MediaPickupPresentation>& presentation, const std::string& id);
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
                                const PlenixSavedGeometry& geometry, const std::string& address, ImageRead read,
                                ImageLand land, std::function<void()> complete) = 0;
    virtual void cancelImageDrop(const std::string& id) = 0;

    virtual std::expected<LinkDropPlacement, library::LibraryFailure>
    reserveLinkDrop(std::uint64_t plenix, std::uint64_t frame, const PlenixSavedGeometry& geometry) = 0;
    // Saves the dropped link as a frame, from the page it came out of while that page keeps the
    // document `generation`; `done` hears the failure, if any. Answers the cancel of that work.
    virtual std::function<void()> keepLink(const LinkDropPlacement& placement, std::uint64_t token,
                                           const std::string& address, std::uint64_t sourcePage, std::uint64_t generation,
                                           std::function<void(std::optional<library::LibraryFailure>)> done) = 0;
    // Saves the dropped link's staging page as the frame at its reserved placement: written,
    // placed, joined to its source and given the page by `transfer`, while `valid` holds. `done`
    // hears the failure, if any. Answers the cancel of that work.
    virtual std::function<void()> keepDroppedPreview(const LinkDropPlacement&, const std::string& /*address*/,
        const std::string& /*title*/, std::function<bool()> /*valid*/, std::function<bool(std::uint64_t plenix, std::uint64_t frame)> /*transfer*/,
        std::function<void(std::optional<library::LibraryFailure>)> done)
    {
        if (done)
            done(library::LibraryFailure {"The source library is unavailable."});
        return [] { };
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
                                     std::uint64_t /*sourcePage*/, std::uint64_t /*generation*/, std::uint64_t /*plenix*/,
                                     std::uint64_t /*frame*/)
    {
        return false;
    }
    virtual bool hasPreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return false; }
};

} // namespace plenix::host
