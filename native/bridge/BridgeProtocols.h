#pragma once

#include "native/bridge/BridgeRecords.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDropEvent;
class QNativeGestureEvent;
class QWidget;

namespace plenix::native {

class BrowserBridge;

// The app's side of the native layer: four interfaces the app implements. Every call comes on the
// main thread and is answered synchronously unless a completion is named.

class BrowserBridgeDelegate {
public:
    virtual ~BrowserBridgeDelegate() = default;
    // Once per event, in emission order, inside the emitting call; the delegate may call back
    // into the bridge, which reads its own state again afterwards.
    virtual void received(BrowserBridge& bridge, const BrowserEvent& event) = 0;
};

// What an embedded page reports about itself; the bridge turns it into registry protections.
struct EmbeddedPageActivity {
    bool activityKnown = false;
    bool edited = false;
    bool nonReplayable = false;
    bool activeWork = false;
    bool audible = false;
    bool capturing = false;
    bool promptPending = false;

    friend bool operator==(const EmbeddedPageActivity&, const EmbeddedPageActivity&) = default;
};

// The callbacks a bound page calls, all on the main thread.
struct EmbeddedPageCallbacks {
    std::function<void(std::int64_t kind, const std::string& text)> event;
    std::function<void()> activated;
    std::function<void()> closed;
    std::function<void()> cancelled;
    std::function<void(std::function<void(bool)> reply)> confirmLeave;
    std::function<void()> cancelLeave;
};

// One live page that the plenix view places over its frame.
class PlenixEmbeddedPage {
public:
    virtual ~PlenixEmbeddedPage() = default;

    // Pixel data (or none), width and height; later, on the main thread.
    virtual void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)> completion) = 0;
    virtual void readScroll(std::function<void(QPointF offset, bool read)> completion) = 0;
    virtual void restoreScroll(QPointF offset) = 0;
    // Keeps the page out of the engine's own discarding while set.
    virtual void setPlenixProtected(bool protectedPage) = 0;
    // Freezes (true) or resumes (false) the page; answers whether the request was accepted.
    virtual bool setFrozen(bool frozen) = 0;
    virtual double beginPinchAt(QPointF point) = 0;
    virtual void magnifyBy(double delta, QPointF point, std::function<void(double)> settled) = 0;
    virtual void endPinchAt(QPointF point) = 0;
    virtual void stop() = 0;
    virtual void bindPage(std::uint64_t pageID, bool adopted, EmbeddedPageCallbacks callbacks) = 0;
    virtual void resignFrameActions() = 0;
    virtual void reload() = 0;
    virtual void visitHistoryEntry(std::int32_t entry) = 0;
    virtual void originalPDFCommand(const std::string& command, const std::string& token, const std::string& value) = 0;
    virtual void setWaitingColor(const QColor& colour) = 0;
    virtual void setLogicalPageSize(QSizeF size) = 0;
    virtual void presentIn(QWidget* hostView, QRectF viewport, QRectF clip, double radius, bool extendPageEdges) = 0;
    virtual void hide() = 0;
    virtual void leaveOverviewViewport() = 0;
    virtual void loadAddress(const std::string& address) = 0;
    virtual void focus() = 0;
    // Completion comes through the bound `closed` callback.
    virtual void close() = 0;
    virtual bool matchingPixels() const = 0;
    virtual EmbeddedPageActivity activity() const = 0;
    virtual std::optional<std::string> displayTitle() const = 0;
    virtual std::optional<std::string> displayAddress() const = 0;
    virtual std::optional<std::string> displayCaptionAddress() const = 0;
    virtual bool faviconWaiting() const = 0;
    virtual QImage displayFavicon() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const = 0;
    virtual std::uint64_t siteIconSelection() const = 0;
    virtual bool bookmarkIconResolved() const = 0;
    // The page counts as on screen while this view has a parent.
    virtual QWidget* presentationView() const = 0;
};

class PlenixEmbeddedPageFactory {
public:
    virtual ~PlenixEmbeddedPageFactory() = default;
    // A new, unbound page, or none when no page can be made now.
    virtual std::unique_ptr<PlenixEmbeddedPage> makePage() = 0;
    // True when pages cannot be made yet but soon can: `resume` runs once they can, or are refused.
    virtual bool deferPage(std::function<void()> resume)
    {
        (void)resume;
        return false;
    }
};

// Answered by the window that holds the plenix view, consulted only while it hosts embedded pages.
class PlenixImageDropDestination {
public:
    virtual ~PlenixImageDropDestination() = default;
    virtual bool routePickupMagnify(QNativeGestureEvent* event) = 0;
    virtual bool acceptsImageDrop(QDropEvent* drag) = 0;
    virtual bool performImageDrop(QDropEvent* drag) = 0;
};

} // namespace plenix::native
