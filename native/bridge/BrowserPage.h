#pragma once

#include "native/bridge/BridgeProtocols.h"
#include "native/bridge/BridgeRecords.h"
#include "native/bridge/BridgeSettings.h"
#include "native/bridge/PlenixHostViewPort.h"
#include "platform/Timers.h"

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::engine::windowless {
class PageBrowser;
}

namespace plenix::native {

class BrowserBridge;
class EnginePage;

// The text shown when a new page cannot be admitted: results 1 to 7, else the empty text.
std::string BrowserLinkAdmissionMessage(std::uint64_t result);

// The engine-facing side of a page. On the embedded road it never gets a browser; the page still
// keeps its document generation and close flags in it.
struct PageClient {
    bool browser = false;
    std::uint64_t documentGeneration = 0;
    std::uint64_t lifecycleMessageID = 0;
    double scrollX = 0;
    double scrollY = 0;
    std::string expectedAddress;
    std::string failureText;
    bool expectingPreview = false;
    bool historyEligible = false;
    bool documentStarted = false;
    bool documentFailed = false;
    bool loadStopped = false;
    bool appNavigationPending = false;
    bool closeRequested = false;
    bool closeScheduled = false;
    bool closeStarted = false;
};

// The bridge's object for one web page shown in one frame of a plenix. Made by the bridge, kept in
// a shared pointer so deferred work can hold it weakly. Main thread only.
class BrowserPage : public std::enable_shared_from_this<BrowserPage> {
public:
    static constexpr const char* embeddedCreationFailure = "The Chromium page could not be created. Retry the page.";
    static constexpr const char* engineCreationFailure = "The page could not be created. Try again.";
    static constexpr const char* lifecycleFailure =
        "Lifecycle command failed; retained with uncertain execution state.";

    // `sharedHost` is the window's plenix view (borrowed; the bridge that owns it outlives the
    // page's use of it). Without one the page stays without a view of its own.
    static std::shared_ptr<BrowserPage> create(std::string initialURL, PlenixHostViewPort* sharedHost,
        PageSwitches switches = {});
    ~BrowserPage();

    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;

    // Identity and what the bridge and window model set.
    std::uint64_t pageID = 0;
    std::uint64_t plenixID = 0;
    std::uint64_t frameID = 0;
    bool dialogOpen = false;
    std::string provisionalFocusAddress;
    bool retainingFocusPixels = false;
    bool automaticClose = false;
    std::uint64_t automaticCloseVisit = 0;
    bool openedByPage = false;
    std::uint64_t openerPage = 0;
    std::string popupKey;
    // Run once when the close completes, with whether the page was the view's current page.
    std::function<void(bool)> didClose;
    std::function<void(std::int64_t code)> activity;
    // Asked whether a page that wants to leave may leave; the decision must be called once.
    std::function<void(std::function<void(bool)> decision)> confirmUnload;
    std::function<void()> cancelUnload;

    // The owning bridge, held weakly.
    void setSession(BrowserBridge* bridge);
    BrowserBridge* session() const;

    const std::shared_ptr<PlenixEmbeddedPage>& embeddedPage() const { return m_embeddedPage; }
    // The engine road's browser and its client; none on the embedded road.
    const EnginePage* enginePage() const { return m_enginePage.get(); }
    PlenixHostViewPort* hostView() const { return m_hostView; }
    bool usesPlenix() const { return m_usesPlenix; }
    bool sharedHost() const { return m_sharedHost; }
    // The host view when the page uses a plenix view, else none.
    PlenixHostViewPort* plenixView() const;
    bool sceneDemo() const;
    bool runsPage() const;
    const std::string& initialURL() const { return m_initialURL; }
    bool closed() const { return m_closed; }
    bool creating() const { return m_creating; }
    bool frozen() const { return m_frozen; }
    bool wantsFocus() const { return m_wantsFocus; }
    std::uint64_t operation() const { return m_operation; }
    const std::string& pendingURL() const { return m_pendingURL; }
    const std::shared_ptr<PageClient>& client() const { return m_client; }
    // The client's document generation, 0 without a client.
    std::uint64_t documentGeneration() const;

    // Caption: forwarded to the embedded page, else the page's own published state.
    std::optional<std::string> captionTitle() const;
    std::optional<std::string> captionAddress() const;
    std::string captionDomain() const;
    QImage favicon() const;
    bool faviconWaiting() const;
    std::optional<std::string> artworkAddress() const;
    // Caption inputs, from the page client and the bridge.
    void captionCommitted(const std::string& address);
    void captionReceivedTitle(const std::string& title);
    void captionFinishedAt(const std::string& address);
    void captionPresented();
    void updateFaviconCandidates(const std::vector<std::string>& candidates);

    // Creation and events.
    void attach();
    void installEmbeddedPage(std::unique_ptr<PlenixEmbeddedPage> page);
    void emitEvent(BrowserEventKind kind, std::string value);
    void emitEvent(BrowserEventKind kind, std::string value, std::uint64_t operation, bool success);
    void updateProgress(double value);
    bool hasBrowser() const;

    // Lifecycle requests; the answer names the operation again.
    void requestLifecycle(bool frozen, std::uint64_t operation);
    void lifecycleResult(bool frozen, bool success, std::uint64_t operation);
    void focusPage();
    void focusPlenix();
    void plenixCommand(std::uint32_t command, bool reducedMotion);
    void setPlenixScale(double scale, bool offset);
    void setFrameWidth(std::int32_t width, std::int32_t height);

    // Navigation, links and media commands.
    void navigate(const std::string& address);
    void reload();
    void goBack();
    void goForward();
    void stop();
    void restoreScroll(QPointF point);
    QPointF scrollOffset() const;
    std::string currentURL() const;
    void openLink(const std::string& address, const std::string& referrer);
    void startPendingLink();
    void abortPopup();
    void mediaCommand(const std::string& command, const std::string& token, const std::string& value);

    // The close handshake. The completion gets YES when the page closed, NO when the close was
    // cancelled and the page stays.
    void closeWithCompletion(std::function<void(bool)> completion);
    void cancelledClose();
    void completedClose();

private:
    std::function<void()> attachAgain();
    void reportFailureOnClose(BrowserBridge& session);
    BrowserPage(std::string initialURL, PlenixHostViewPort* sharedHost, PageSwitches switches);

    // The engine road's browser while the page is neither closing nor closed.
    engine::windowless::PageBrowser* engineBrowser() const;
    EmbeddedPageCallbacks embeddedCallbacks();
    void embeddedEvent(std::int64_t kind, const std::string& value);
    void embeddedActivated();
    void embeddedClosed();
    void confirmLeave(std::function<void(bool)> decision);
    void reportProgress();
    void clientLifecycle(bool frozen, std::uint64_t operation);
    void resetCandidateCaption();
    void publishCaption();
    void startFaviconRequest();
    std::optional<std::vector<std::uint8_t>> candidateIconRaster() const;
    bool testMode() const;
    void deliver(const BrowserEvent& event);
    // Runs on the bridge's main queue, while both page and bridge live.
    void later(std::function<void(BrowserPage&)> step);

    PageSwitches m_switches;
    BrowserBridge* m_session = nullptr;
    std::weak_ptr<const void> m_sessionLifetime;
    // The shared view is the bridge's: once that bridge is gone the page no longer reaches it.
    std::weak_ptr<const void> m_hostLifetime;
    bool m_hostGuarded = false;
    std::shared_ptr<PlenixEmbeddedPage> m_embeddedPage;
    std::shared_ptr<PageClient> m_client;
    // The engine road's browser, made through the runtime when no embedded page factory is set.
    std::unique_ptr<EnginePage> m_enginePage;
    PlenixHostViewPort* m_hostView = nullptr;
    bool m_usesPlenix = false;
    bool m_sharedHost = false;

    // Caption state of the current document.
    std::vector<std::string> m_iconCandidates;
    std::uint64_t m_iconIndex = 0;
    std::string m_displayAddress;
    std::uint64_t m_iconGeneration = 0;
    bool m_iconPending = false;
    bool m_iconResolved = false;
    bool m_captionPainted = false;
    bool m_captionDocument = false;
    bool m_captionFinished = false;
    bool m_captionPublished = false;
    std::string m_committedAddress;
    std::string m_candidateTitle;
    std::string m_displayTitle;
    std::string m_displayOrigin;
    std::string m_candidateOrigin;
    QImage m_candidateIcon;
    QImage m_favicon;
    bool m_faviconWaiting = false;

    bool m_progressScheduled = false;
    double m_pendingProgress = 0;
    std::uint64_t m_progressGeneration = 0;
    platform::Timer m_progressTimer;
    platform::Timer m_creationTimer;

    std::string m_initialURL;
    std::string m_pendingURL;
    std::string m_linkURL;
    std::string m_linkReferrer;
    bool m_creating = false;
    bool m_delayedCreation = false;
    bool m_closed = false;
    bool m_frozen = false;
    bool m_wantsFocus = false;
    std::uint64_t m_operation = 0;
    std::function<void(bool)> m_closeCompletion;
};

} // namespace plenix::native
