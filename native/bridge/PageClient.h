#pragma once

// The engine-facing client of one development page: it turns what the engine's browser reports
// about its creation, close, popups, navigations, frames, dialogs, menus, downloads, focus and
// lifecycle commands into calls on the page, its bridge and the plenix view.

#include "engine/windowless/DevToolsSequence.h"
#include "engine/windowless/PageBrowser.h"
#include "native/bridge/BridgeRecords.h"
#include "native/bridge/MediaNavigation.h"
#include "native/bridge/WindowlessPageView.h"
#include "platform/Timers.h"
#include "sdk/core/ChromiumPopupRequest.h"
#include "platform/Executor.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::native {
class BrowserHostView;
class PageActivityObserver;
class PagePreviewObserver;
} // namespace plenix::native

namespace plenix::native::devhost {

class PageClient;
class PopupClient;

// How the engine asked for a new page: the app's popup record, one for both roads.
using WindowDisposition = sdk::ChromiumPopupRequest::Disposition;

// Why a page must not be parked or discarded now. Numbers are the lifecycle registry's.
enum class ProtectionReason : std::uint32_t {
    activityUnknown = 0,
    formsEdited = 1,
    promptOpen = 5,
    busy = 6,
    capturing = 7,
    downloading = 8,
    closeRefused = 10,
    notHistoryEligible = 11,
};

// What the client reaches of its page and the page's bridge. The client holds it weakly: once
// the page is gone every call is skipped.
class PageClientHost {
public:
    virtual ~PageClientHost();

    // The page.
    virtual bool usesPlenix() const = 0;
    virtual void emitEvent(BrowserEventKind kind, std::string value) = 0;
    virtual bool openedByPage() const = 0;
    virtual bool automaticClose() const = 0;
    virtual void cancelledClose() = 0;
    virtual void completedClose() = 0;
    virtual BrowserHostView* hostView() = 0;
    // The plenix view's protection callback; false when there is none (windowed pages).
    virtual bool protects() const = 0;
    virtual void protect(ProtectionReason reason, bool on) = 0;
    virtual void markPreviewDirty() = 0;
    virtual void showBrowser(const std::shared_ptr<engine::windowless::PageBrowser>& browser,
        std::shared_ptr<engine::windowless::DevToolsSequence> sequence) = 0;
    virtual void captionMovedWithinDocument(const std::string& address) = 0;
    virtual void mediaNavigationEvent(const std::string& kind, const nlohmann::json& payload) = 0;
    virtual void openLink(const std::string& address, const std::string& referrer) = 0;
    // The client the engine uses for this page when it is another page's popup.
    virtual std::shared_ptr<PopupClient> preparePopup() = 0;
    // Dialogs: the open flag, and the app's leave question when the bridge installed one.
    virtual void setDialogOpen(bool open) = 0;
    virtual bool asksBeforeUnload() const = 0;
    virtual void confirmUnload(std::function<void(bool proceed)> decision) = 0;
    virtual void cancelUnload() = 0;
    // Focus codes 105 (got) and 106 (gave away) to the page's activity callback.
    virtual void activity(std::int32_t code) = 0;
    virtual void lifecycleResult(bool frozen, bool success, std::uint64_t operation) = 0;
    // The plenix view's side of windowless drawing; none for windowed pages or a page gone.
    virtual WindowlessPageView* windowlessView() = 0;
    virtual std::uint64_t pageID() const = 0;
    // A focus-mode navigation is being set up.
    virtual bool provisionalFocus() const = 0;

    // The bridge.
    virtual bool manualFrames() const = 0;
    virtual bool mediaNavigationEnabled() const = 0;
    virtual bool linkMenuEnabled() const = 0;
    virtual platform::TimerService& timers() = 0;
    virtual std::optional<MediaNavigation::Services> mediaServices() = 0;
    // A kind-30 message straight to the bridge's delegate.
    virtual void deliverPageMessage(std::string json) = 0;
    virtual void pageRequestedClose() = 0;
    virtual bool canAutomaticallyClose() = 0;
    // A new page opened by this one, or none; a refusal has told the user why already.
    virtual std::shared_ptr<PageClientHost> reserveNewContext(const std::string& address, bool gesture, bool foreground,
        std::uint64_t order) = 0;
    virtual void trackPopup(std::int32_t popup, PageClientHost& child) = 0;
    virtual void abortChild(std::int32_t popup) = 0;

    // Caption, progress and focus inputs of the page's documents.
    virtual void captionCommitted(const std::string& address) = 0;
    virtual void captionReceivedTitle(const std::string& title) = 0;
    virtual void captionFinishedAt(const std::string& address) = 0;
    virtual void updateFaviconCandidates(const std::vector<std::string>& candidates) = 0;
    virtual void updateProgress(double progress) = 0;
    virtual bool retainingFocusPixels() const = 0;
    virtual std::uint64_t plenixID() const = 0;
    virtual void commitFocusedNavigation() = 0;
    // The plenix view's backing scale of the page, positive while the page exists.
    virtual double pageBackingScale() const = 0;
};

// One main-frame navigation as the engine reports it.
struct MainFrameRequest {
    std::string address;
    std::string method = "GET";
    bool mainFrame = true;
    bool redirect = false;
};

class PageClient final : public std::enable_shared_from_this<PageClient> {
public:
    static constexpr const char* privateBrowsingUnavailable = "Private browsing is not available.";

    // `main` is the main queue (borrowed; it outlives every page).
    [[nodiscard]] static std::shared_ptr<PageClient> create(std::weak_ptr<PageClientHost> page, bool expectingPreview,
        platform::Executor& main, bool remoteProbe);
    ~PageClient();

    PageClient(const PageClient&) = delete;
    PageClient& operator=(const PageClient&) = delete;

    // Windowed pages draw themselves: no render callbacks reach the client.
    bool hasRenderHandler() const;
    const std::shared_ptr<engine::windowless::DevToolsSequence>& sequence() const { return m_sequence; }
    const std::shared_ptr<engine::windowless::PageBrowser>& browser() const { return m_browser; }
    bool expectingPreview() const { return m_expectingPreview; }
    bool closeStarted() const { return m_closeStarted; }
    bool closeRequested() const { return m_closeRequested; }
    bool hasActivityObserver() const { return m_activityObserver != nullptr; }
    bool hasPreviewObserver() const { return m_previewObserver != nullptr; }
    bool hasMediaNavigation() const { return m_mediaNavigation != nullptr; }
    // Null unless the page's host enabled media navigation.
    const std::shared_ptr<MediaNavigation>& mediaNavigation() const { return m_mediaNavigation; }

    // The page's close requests.
    void requestClose();
    void closeWhenReady();
    void cancelClose() { m_closeRequested = false; }

    // What the engine reports.
    void onAfterCreated(std::shared_ptr<engine::windowless::PageBrowser> browser);
    // True when the client completes the close itself (windowed pages).
    [[nodiscard]] bool doClose();
    void onBeforeClose();
    // Null when the popup is cancelled; else the client the popup's browser reports to.
    [[nodiscard]] std::shared_ptr<PopupClient> onBeforePopup(std::int32_t popup,
        const sdk::ChromiumPopupRequest& request);
    void onBeforePopupAborted(std::int32_t popup);
    // True when the navigation was taken away from this page.
    [[nodiscard]] bool onOpenURLFromTab(const std::string& address, WindowDisposition disposition, bool gesture);

    // The main frame's navigations, loads and display. The page's own navigation counts once.
    void expectDocument(const std::string& address);
    void beginNavigation(const std::string& address);
    // True cancels the navigation.
    [[nodiscard]] bool onBeforeBrowse(const MainFrameRequest& request);
    void onLoadStart(const std::string& address, bool mainFrame);
    void onLoadEnd(const std::string& address, bool mainFrame, int status);
    void onLoadError(const std::string& address, bool mainFrame, int code);
    void onLoadingStateChange(bool loading);
    void onLoadingProgressChange(double progress);
    void onAddressChange(const std::string& address, bool mainFrame);
    // `title` is UTF-16, as the engine gives it.
    void onTitleChange(const std::u16string& title);
    void onFaviconURLChange(const std::vector<std::string>& addresses);
    void onDocumentAvailableInMainFrame();
    void onScrollOffsetChanged(double x, double y, double zoomLevel);
    void onRenderProcessTerminated();
    void stopLoad() { m_loadStopped = true; }

    // The render handler: answers from the plenix view, frames to it after the paint hold.
    struct ViewRect {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    ViewRect viewRect();
    float deviceScaleFactor();
    void onPaint();
    void onAcceleratedPaint(PaintElement element, const WindowlessPaint& paint);

    // Script dialogs stay the engine's; false lets it show them.
    [[nodiscard]] bool onJSDialog();
    void onDialogClosed();
    // `answer` continues the engine's close with the decision; true: the client answers, now or later.
    bool onBeforeUnloadDialog(std::function<void(bool proceed)> answer);
    void onResetDialogState();
    // True when the app shows its own menu; the caller then cancels the engine's.
    [[nodiscard]] bool runContextMenu(const std::string& link, const std::string& source,
        const std::string& frameAddress);
    // Unhandled keys: handled in plenix mode, the engine's in windowed mode.
    [[nodiscard]] bool onKeyEvent() const { return plenixMode(); }
    void onDownloadUpdated(std::uint32_t id, bool inProgress);
    void onMediaAccessChange(bool video, bool audio);
    void onGotFocus();
    void onTakeFocus();
    void requestLifecycle(bool frozen, std::uint64_t operation);
    void onDevToolsMethodResult(std::int32_t id, bool success);

    // The value of a context-menu event: the link and media addresses when they qualify, and the
    // frame's address as referrer when it is a web address.
    static std::string contextMenuMessage(const std::string& link, const std::string& source,
        const std::string& frameAddress);
    bool hasPendingUnload() const { return static_cast<bool>(m_unloadCallback); }
    std::size_t activeDownloads() const { return m_activeDownloads.size(); }
    bool downloadOverflow() const { return m_downloadOverflow; }
    std::int32_t lifecycleMessageID() const { return m_lifecycleMessageID; }

    std::uint64_t documentGeneration() const { return m_documentGeneration; }
    const std::string& expectedAddress() const { return m_expectedAddress; }
    bool historyEligible() const { return m_historyEligible; }
    bool documentFailed() const { return m_documentFailed; }
    bool documentStarted() const { return m_documentStarted; }
    const std::string& failureText() const { return m_failureText; }
    double scrollX() const { return m_scrollX; }
    double scrollY() const { return m_scrollY; }

    // A title cut to 1,024 UTF-16 units without splitting a surrogate pair.
    static std::u16string captionTitle(const std::u16string& title);
    // At most 4 distinct http, https or data:image addresses among the first 16.
    static std::vector<std::string> faviconCandidates(const std::vector<std::string>& addresses);

private:
    PageClient(std::weak_ptr<PageClientHost> page, bool expectingPreview, platform::Executor& main, bool remoteProbe);

    bool plenixMode() const;
    void createObservers();
    void createMediaNavigation(PageClientHost& page);
    void runDeferredClose();
    // Runs `step` on the main queue, holding the client, while the browser lives and no close began.
    void whileOpen(std::function<void(PageClient&)> step);

    std::weak_ptr<PageClientHost> m_page;
    platform::Executor& m_main;
    // A test switch: media navigation runs for the remote probe even where the page has none.
    bool m_remoteProbe = false;
    std::shared_ptr<engine::windowless::DevToolsSequence> m_sequence;
    std::shared_ptr<engine::windowless::PageBrowser> m_browser;
    std::shared_ptr<PageActivityObserver> m_activityObserver;
    std::shared_ptr<PagePreviewObserver> m_previewObserver;
    std::shared_ptr<MediaNavigation> m_mediaNavigation;
    bool m_expectingPreview = false;
    std::string m_expectedAddress;
    std::string m_failureText;
    std::uint64_t m_documentGeneration = 0;
    double m_scrollX = 0;
    double m_scrollY = 0;
    bool m_appNavigationPending = false;
    bool m_historyEligible = false;
    bool m_documentStarted = false;
    bool m_documentFailed = false;
    bool m_loadStopped = false;
    bool m_closeStarted = false;
    bool m_closeRequested = false;
    bool m_closeScheduled = false;

    class LifecycleResults;
    void lifecycleFailed(bool frozen, std::uint64_t operation);
    std::function<void(bool)> m_unloadCallback;
    std::vector<std::uint32_t> m_activeDownloads;
    bool m_downloadOverflow = false;
    std::shared_ptr<LifecycleResults> m_lifecycleResults;
    std::unique_ptr<engine::windowless::DevToolsRegistration> m_devToolsRegistration;
    platform::Timer m_lifecycleTimeout;
    std::int32_t m_lifecycleMessageID = 0;
    bool m_lifecycleFrozen = false;
    std::uint64_t m_lifecycleOperation = 0;
};

} // namespace plenix::native::devhost
