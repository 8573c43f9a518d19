/*
 * Answers for the board and the library session from plain public fields, so that a test can steer
 * a pickup and read back what it asked for. The overrides look up their answers in fields such as
 * the frame map, the shown plenix and the joining flag. Calls of interest are appended to vectors
 * in call order. The library also keeps the callbacks it is handed, so a test chooses when a drop
 * reads, lands or completes, and two switches make it answer inside the call itself. Nothing is
 * locked, so tests and the window have to use these objects from one thread.
 */
#pragma once

// The board and the library session of a browser window at the members pickups use: the
// boundary the pickup tests do not own.

#include "app/host/PagePickup.h"
#include "app/host/PlenixChromiumPage.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::host::testing {

// The board: its slots, frames and camera.
class Board final : public PickupBridge {
public:
    QWidget* hostView() const override { return host; }
    bool inPlenixOverview() const override { return overview; }
    bool overlayInput() const override { return false; }
    std::optional<native::BrowserFrameInfo> frameForPage(const PlenixChromiumPage& page) const override
    {
        const auto found = frames.find(&page);
        if (found == frames.end())
            return std::nullopt;
        native::BrowserFrameInfo info;
        info.plenixID = found->second.first;
        info.frameID = found->second.second;
        return info;
    }
    bool showsPlenix(std::uint64_t plenix) const override { return plenix == shownPlenix; }
    PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t, QPointF at, QSizeF size,
        bool reserve) override
    {
        // The frame is recorded before the number is computed, so the first reservation yields 101
        // and the second 102. A call that does not reserve repeats the latest number, or gives 100
        // when nothing has been reserved.
        if (reserve)
            reserved.push_back(frame);
        return {100 + reserved.size(), 1, at.x(), at.y(), size.width(), size.height()};
    }
    native::BrowserSavedCamera savedCamera(std::uint64_t) const override { return {0, 0, 1}; }
    bool zoomPickupInPlenix(std::uint64_t, QPointF, double magnification) override
    {
        zooms.push_back(magnification);
        return true;
    }
    // The board joins a card anywhere over it unless told otherwise.
    std::optional<QPainterPath> pickupConnector(std::uint64_t, std::uint64_t, QPointF point, QRectF, bool landing,
        const QWidget*) override
    {
        // Recorded ahead of the refusal below, so a test can tell which kind of ask was turned
        // down.
        connectorAsks.push_back(landing);
        if (!joins)
            return std::nullopt;
        QPainterPath path;
        path.lineTo(point);
        return path;
    }
    std::uint64_t documentGenerationForPage(std::uint64_t) const override { return 3; }
    void releaseLanding(std::uint64_t frame, std::uint64_t) override { released.push_back(frame); }
    bool keepsPageInputWhenFocusing(const QWidget*) const override { return false; }
    // The window clears its handler by passing an empty function, which a test sees as a null
    // `projection`.
    void setDropProjectionChanged(std::function<void()> changed) override { projection = std::move(changed); }

    QWidget* host = nullptr;
    bool overview = true;
    std::uint64_t shownPlenix = 11;
    // The pair holds the plenix first and the frame second. A page without an entry has no frame
    // on the board.
    std::map<const PlenixChromiumPage*, std::pair<std::uint64_t, std::uint64_t>> frames;
    std::vector<std::uint64_t> reserved;
    std::vector<std::uint64_t> released;
    std::vector<double> zooms;
    std::function<void()> projection;
    bool joins = true;
    std::vector<bool> connectorAsks;
};

// The window's library session at its drop members.
class DropLibrary final : public PickupDropLibrary {
public:
    void refuseImageDrop(std::string message) override { refusals.push_back(std::move(message)); }
    bool admitsDropFrom(std::uint64_t, std::uint64_t) const override { return true; }
    // Records stay in the list after their drop completes, so this remains true from the first
    // start until a test empties the list.
    bool imageDropInProgress() const override { return !images.empty(); }
    std::size_t mediaOwnerCount() const override { return 0; }
    bool startImageDrop(const std::string& id, std::uint64_t plenix, std::uint64_t frame,
        const PlenixSavedGeometry& geometry, const std::string& address, ImageRead read, ImageLand land,
        std::function<void()> complete) override
    {
        // The completion is copied, not moved: it may be called just below, and the record needs
        // its own copy for a test to call later.
        images.push_back({id, plenix, frame, geometry, address, std::move(read), std::move(land), complete});
        if (endsImagesAtOnce)
            complete();
        return true;
    }
    void cancelImageDrop(const std::string& id) override { cancelledImages.push_back(id); }
    std::expected<LinkDropPlacement, library::LibraryFailure> reserveLinkDrop(std::uint64_t plenix, std::uint64_t frame,
        const PlenixSavedGeometry& geometry) override
    {
        LinkDropPlacement placement;
        placement.originPlenix = plenix;
        placement.originFrame = frame;
        placement.targetPlenix = plenix;
        placement.targetFrame = geometry.frame;
        placement.child = "child-" + std::to_string(geometry.frame);
        return placement;
    }
    std::function<void()> keepLink(const LinkDropPlacement& placement, std::uint64_t token, const std::string& address,
        std::uint64_t, std::uint64_t, std::function<void(std::optional<library::LibraryFailure>)> done) override
    {
        links.push_back({placement.child, token, address, done});
        if (settlesLinksAtOnce)
            done(*settlesLinksAtOnce);
        // With the switch above set, the outcome arrives before the caller holds this canceller.
        // The child is captured by value, so the canceller does not depend on the placement living
        // on.
        return [this, child = placement.child] { cancelledLinks.push_back(child); };
    }

    struct Image {
        std::string id;
        std::uint64_t plenix, frame;
        PlenixSavedGeometry geometry;
        std::string address;
        ImageRead read;
        ImageLand land;
        std::function<void()> complete;
    };
    struct Link {
        std::string child;
        std::uint64_t token;
        std::string address;
        std::function<void(std::optional<library::LibraryFailure>)> done;
    };
    // A library that answers before its call returns: a keep settled with this outcome, an image
    // drop that ends at once.
    std::optional<std::optional<library::LibraryFailure>> settlesLinksAtOnce;
    bool endsImagesAtOnce = false;
    std::vector<std::string> refusals;
    std::vector<Image> images;
    std::vector<std::string> cancelledImages;
    std::vector<Link> links;
    std::vector<std::string> cancelledLinks;
};

} // namespace plenix::host::testing
