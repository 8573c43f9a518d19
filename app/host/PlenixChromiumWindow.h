#pragma once

// The window class of every browser window. Besides being a window it takes pickups dropped out
// of its pages onto the board, gives pinches to the pickup being carried, notes presses inside
// page viewports, offers Escape to a landing first and keeps focus out of link previews.

#include "app/host/LinkPickupWindow.h"
#include "app/host/PagePickup.h"
#include "app/host/PickupGeometry.h"
#include "app/library/records/LibraryRefusal.h"
#include "native/bridge/BridgeProtocols.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QCloseEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;

namespace plenix::host {

class ChromiumViewportClip;
class PlenixChromiumPage;

// The profile's usage statistics, told of the user's foreground activity.
class UsageStatistics {
public:
    virtual ~UsageStatistics() = default;
    virtual void foregroundActivity() = 0;
    // The window became the key window: it gates activity from now on.
    virtual void windowBecameKey(QWidget*) { }
};

// A dropped link that is still landing.
struct ReleasedLink {
    std::weak_ptr<PlenixChromiumPage> source;
    std::function<void()> cancel;
};

class PlenixChromiumWindow : public QMainWindow, public native::PlenixImageDropDestination {
public:
    static constexpr const char* fourLinksLanding = "Four links are still landing. Try again when one finishes.";
    static constexpr const char* sourceUnavailable = "The source webpage is no longer available.";
    static constexpr const char* noOriginalImage = "Chromium could not provide the original image.";
    static constexpr const char* originalImageGone =
        library::describe(library::LibraryRefusal::originalImageGone).data();
    static constexpr std::size_t landingLinkLimit = 4;
    static constexpr std::size_t mediaOwnerLimit = 4;

    PlenixChromiumWindow();
    ~PlenixChromiumWindow() override;

    std::function<void()> shouldClose;
    // Whether a page parked for an image pickup still belongs on this window's board: its frame
    // is still its page's, on the plenix shown, in the overview. The window's bridge answers
    // unless it is replaced; none keeps no page parked.
    std::function<bool(const PlenixChromiumPage& page)> keepsParkedPage;

    void showOpening();
    // The failure view; "Continue without filtering" only with `onContinue`.
    void showFailure(const std::string& headline, const std::string& description, std::function<void()> onRetry,
        std::function<void()> onContinue, std::function<void()> onQuit);
    void present(QWidget* content);

    // --- Pickups and drops.
    std::weak_ptr<UsageStatistics> usage;
    std::weak_ptr<PickupDropLibrary> dropModel;
    PickupLayers pickups;
    // Replaces the previous bridge's projection handler with this window's.
    void setBridge(const std::shared_ptr<PickupBridge>& bridge);
    std::shared_ptr<PickupBridge> bridge() const { return m_bridge.lock(); }
    const std::map<std::string, ReleasedLink>& releasedLinks() const { return m_releasedLinks; }
    // The staging pages of the links carried out of this window's pages.
    WindowLinkPickups linkPickups;
    const PickupPinch& pinch() const { return m_pinch; }
    // The bytes of the image lifted last.
    const PickupPasteboard& pasteboard() const { return m_pasteboard; }

    bool routePickupMagnify(QNativeGestureEvent* event) override;
    bool routePickupMagnify(PinchPhase phase, double magnification, QPointF windowPoint);
    bool acceptsImageDrop(QDropEvent* drag) override;
    bool performImageDrop(QDropEvent* drag) override;
    // The drop of the carried pickup at `location` (window coordinates).
    bool dropPickup(QPointF location);

    // The window content's gating: pickups may start while `enabled`; a pickup under way ends
    // when they no longer may.
    void gateMediaPickup(bool enabled);
    // The current pickup ends (another plenix shown, the content gone); its drop work goes on.
    void cancelMediaPickup();
    // Cancels links still landing; the completion runs once they settled, at once when none were.
    // False when nothing was in flight.
    bool cancelLinkDrops(std::function<void()> settled = {});
    // False leaves the focus where it is: link previews and pages that keep their input refuse it.
    bool makeFirstResponder(QWidget* responder);
    bool refusesFocus(const QWidget* responder) const;

    // --- What a page's viewport clip asks of its window.
    bool admitsPickupFrom(const ChromiumViewportClip& clip) const;
    bool beginImagePickup(ChromiumViewportClip& clip, QImage image, QPointF grip, QSizeF displayedSize,
        PickupPasteboard original);
    bool beginLinkPickup(ChromiumViewportClip& clip, std::uint64_t token, QPointF grip, QSizeF viewport,
        std::string address = {});
    // The pointer's last known place in the window.
    QPointF pointerLocation() const { return m_pointer; }
    // Key, with no modal window over it.
    bool freeForInput() const;
    // An input method composition is under way in the window.
    bool composing() const { return m_composing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool routeWindowEvent(QWidget* receiver, QEvent* event);
    bool overHostView(QPointF windowPoint) const;
    ChromiumViewportClip* clipAt(QPointF windowPoint, QWidget* fallback) const;
    std::optional<PickupProjector> projectorFor(std::uint64_t plenix, std::uint64_t frame, bool link);
    bool beginPickup(ChromiumViewportClip& clip, PickupCard card);
    bool dropLink(const std::shared_ptr<PlenixChromiumPage>& source, const native::BrowserFrameInfo& frame,
        const PlenixSavedGeometry& geometry);
    bool dropImage(const native::BrowserFrameInfo& frame, const PlenixSavedGeometry& geometry);
    std::optional<QRectF> destination(const PlenixSavedGeometry& geometry, std::uint64_t plenix) const;
    void projectionChanged();

    std::weak_ptr<PickupBridge> m_bridge;
    std::map<std::string, ReleasedLink> m_releasedLinks;
    PickupPinch m_pinch;
    PickupPasteboard m_pasteboard;
    // The pasteboard's change count as image reads elsewhere see it.
    std::shared_ptr<std::atomic<std::uint64_t>> m_changeCount = std::make_shared<std::atomic<std::uint64_t>>(0);
    QPointF m_pointer;
    // Where the carried pickup was lifted from, until it is dropped or goes back.
    QPointer<ChromiumViewportClip> m_carrier;
    struct SeenEvent {
        int type = 0;
        std::uint64_t timestamp = 0;
        QPointF global;
        bool operator==(const SeenEvent&) const = default;
    };
    std::optional<SeenEvent> m_lastSeen;
    QPointer<QWidget> m_lastAllowedFocus;
    bool m_restoringFocus = false;
    bool m_composing = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace plenix::host
