#pragma once

#include "sdk/core/ChromiumCapture.h"
#include "sdk/core/ChromiumError.h"
#include "sdk/core/ChromiumFormats.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/ChromiumUUID.h"
#include "sdk/core/Observation.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {

class ChromiumContext;
class ChromiumDevToolsSession;
class ChromiumRuntime;

// One page of the framework, shown in a native view of its own. Only the
// runtime creates pages (wrap); it keeps each in its page registry until the
// framework reports it closed or the runtime stops, and only that closed
// handling releases the handle. Confined to the main thread.
class ChromiumPage : public std::enable_shared_from_this<ChromiumPage> {
public:
    // A find-in-page result.
    struct FindResult {
        std::int32_t requestID = 0;
        std::int64_t matchCount = 0;
        std::int64_t activeMatchOrdinal = 0;
        bool isFinal = false;
        bool operator==(const FindResult&) const = default;
    };

    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;
    // Never calls the framework.
    ~ChromiumPage();

    void* nativeView() const { return m_nativeView; }
    const std::shared_ptr<ChromiumContext>& context() const { return m_context; }

    using Connection = ChromiumPageConnection;
    using Bytes = std::vector<std::uint8_t>;

    // Observable reads: the state of the latest record the page accepted.
    ChromiumUUID hostWindowID() const { return m_hostWindowID; }
    bool isClosed() const { return m_isClosed; }
    bool isClosing() const { return m_isClosing; }
    const std::string& urlString() const { return m_state.urlString; }
    const std::string& title() const { return m_state.title; }
    bool isLoading() const { return m_state.isLoading; }
    double estimatedProgress() const { return m_state.estimatedProgress; }
    std::uint64_t popupRequestID() const { return m_popupRequestID; }
    std::uint64_t lastPendingLink() const { return m_state.lastPendingLink; }
    const std::string& pendingLinkHost() const { return m_state.pendingLinkHost; }
    std::uint64_t lastEmptyLink() const { return m_state.lastEmptyLink; }
    std::uint64_t lastCanceledLink() const { return m_state.lastCanceledLink; }
    bool isDiscarded() const { return m_state.isDiscarded; }
    std::uint64_t pendingLinkCount() const { return m_state.pendingLinkCount; }
    std::uint32_t linkRefusals() const { return m_state.linkRefusals; }
    bool showsLoadingUI() const { return m_state.showsLoadingUI; }
    bool primaryDOMReady() const { return m_state.primaryDOMReady; }
    bool isDocumentReady() const { return m_state.isDocumentReady; }
    bool isUnresponsive() const { return m_state.isUnresponsive; }
    std::optional<std::int32_t> rendererTerminationStatus() const { return m_state.rendererTerminationStatus; }
    const std::optional<ChromiumNavigationFailure>& navigationFailure() const { return m_state.navigationFailure; }
    bool canGoBack() const { return m_state.canGoBack; }
    bool canGoForward() const { return m_state.canGoForward; }
    bool isCrashed() const { return m_state.isCrashed; }
    // The site this page captures for and what its visit was granted; asked
    // of the framework each time, absent for a page that is not live.
    std::optional<ChromiumCaptureSite> captureSite();
    bool isAudible() const { return m_state.isAudible; }
    bool isAudioMuted() const { return m_state.isAudioMuted; }
    bool isCapturingMicrophone() const { return m_state.isCapturingMicrophone; }
    bool isCapturingCamera() const { return m_state.isCapturingCamera; }
    bool isCapturingDisplay() const { return m_state.isCapturingDisplay; }
    const std::optional<Bytes>& faviconPNG() const { return m_state.faviconPNG; }
    const std::optional<Bytes>& bookmarkIconPNG() const { return m_state.bookmarkIconPNG; }
    std::uint64_t siteIconSelection() const { return m_state.siteIconSelection; }
    bool pageIconResolved() const { return m_state.pageIconResolved; }
    bool bookmarkIconResolved() const { return m_state.bookmarkIconResolved; }
    const std::optional<std::string>& hoveredLink() const { return m_state.hoveredLink; }
    bool hasPendingPrompt() const { return m_state.hasPendingPrompt; }
    Connection connection() const { return m_state.connection; }
    bool securityErrorPage() const { return m_state.securityErrorPage; }
    bool securityCertificateError() const { return m_state.securityCertificateError; }
    bool securityDisplayedMixedContent() const { return m_state.securityDisplayedMixedContent; }
    bool securityRanMixedContent() const { return m_state.securityRanMixedContent; }
    const std::optional<FindResult>& findResult() const { return m_findResult; }

    ObservationRegistrar& observation() { return m_observation; }

    // Asks the framework to close the page; the outcome arrives later as a
    // cancellation or the closed report. Nothing when closing or closed.
    void close();
    // Forces the close, again each time, unless the page has closed.
    void forceClose();
    // true once the page has closed, false when its close is cancelled; at
    // once when it is closed (true) or nobody asked it to close (false). The
    // completion runs on the main queue, after the framework's callback.
    void waitUntilClosed(std::function<void(bool)> completion);

    // Operations on a live page (neither closed nor closing). Those that can
    // fail refuse a page that is not live with the closed error; the others
    // do nothing there, as they do when the framework lacks the function.
    std::expected<void, ChromiumError> load(const std::string& url);
    void goBack();
    void goForward();
    bool reload();
    std::expected<void, ChromiumError> reloadFromOrigin();
    void stop();
    void focus();
    void setVisible(bool visible);
    // Also refused while the page's context is closing or closed.
    std::expected<void, ChromiumError> move(ChromiumUUID toHostWindowID);
    // The framework's request number for this find, absent for 0; an empty
    // text clears findResult.
    std::expected<std::optional<std::int32_t>, ChromiumError> find(const std::string& text, bool backwards,
        bool caseSensitive, bool highlightOnly);
    std::expected<void, ChromiumError> go(const ChromiumNavigationHistory::Entry& to);
    std::optional<double> zoomFactor() const;
    std::expected<void, ChromiumError> setZoomFactor(double factor);
    std::expected<void, ChromiumError> printPage();
    std::expected<void, ChromiumError> setAudioMuted(bool muted);
    bool stopMediaCapture();
    bool stopDisplayCapture();

    // The plenix extensions: scale inside the frame, link watching and
    // loading, status, protection, freezing, scroll and preview. None fails:
    // a page that is not live (closing counts, except for the link loads)
    // or a framework without the function gets the neutral answer.
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    // Starts a pinch and answers the current scale; 0.0 is a refusal.
    double beginPlenixPinch(Point at);
    // `settled` is called once with the scale the page settled at (0.0 for
    // a refusal): at once when refused, otherwise from the framework's reply.
    void updatePlenixPinch(double by, Point at, std::function<void(double)> settled);
    void endPlenixPinch(Point at);
    void watchPlenixLinks(bool watch);
    bool loadPlenixLink(const ChromiumPage& from);
    bool loadPlenixDraggedLink(const ChromiumPage& from, std::uint64_t token);
    // Six framework bytes passed through unread; all zero when refused.
    QVKPlenixPageStatus plenixStatus() const;
    void cancelPendingLink(std::uint64_t number);
    void setPlenixProtected(bool isProtected);
    bool setPlenixFrozen(bool frozen);
    void readPlenixScroll(std::function<void(Point)> receive);
    void restorePlenixScroll(Point to);
    void copyPlenixPreview(std::function<void(std::optional<Bytes>)> receive);

    // Opens the page's DevTools for the window `hostWindowID`; fails with
    // notReady unless the runtime is ready and the page is live without a
    // pending prompt.
    std::expected<std::shared_ptr<ChromiumDevToolsSession>, ChromiumError> openDevTools(ChromiumUUID hostWindowID);

    // Data read out of the page; each completes on the main thread once the
    // framework answers, however long it takes.
    void initialFindText(ChromiumCompletion<std::string> completion);
    void navigationHistory(ChromiumCompletion<ChromiumNavigationHistory> completion);
    void snapshotPNG(ChromiumCompletion<Bytes> completion);
    void currentDOM(ChromiumCompletion<std::string> completion);
    void webArchive(ChromiumCompletion<Bytes> completion);
    void connectionDetails(ChromiumCompletion<std::optional<ChromiumConnectionDetails>> completion);
    void openLocalFile(const std::string& fileURL, ChromiumCompletion<void> completion);

    // App callbacks, called synchronously on the main thread.
    CallbackProperty<void()> onChange {m_observation, "onChange"};
    CallbackProperty<void()> onActivate {m_observation, "onActivate"};
    CallbackProperty<void()> onClose {m_observation, "onClose"};
    CallbackProperty<void()> onCloseCancelled {m_observation, "onCloseCancelled"};
    CallbackProperty<void(const std::string& url, const std::string& text)> onNavigationCommitted {m_observation,
        "onNavigationCommitted"};
    CallbackProperty<void(const std::string& url)> onPrimaryMainFrameCommitted {m_observation,
        "onPrimaryMainFrameCommitted"};
    CallbackProperty<void(const std::string& url, std::int32_t value)> onSameDocumentCommitted {m_observation,
        "onSameDocumentCommitted"};
    CallbackProperty<void(const FindResult&)> onFindResult {m_observation, "onFindResult"};

    // --- Internal: the runtime and the client-table dispatch. ---

    QVKPage* handle() const { return m_handle; }
    ChromiumRuntime& runtime() const { return *m_runtime; }

    static std::shared_ptr<ChromiumPage> create(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
        std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID, void* nativeView);

    // For page_close_cancelled: waiters get false, then onCloseCancelled,
    // then onChange.
    void closeCancelled();
    // For page_closed and the runtime's stop: the page ends, its waiters get
    // true, onClose runs, the handle is released and the context told.
    void didClose();
    // Applies one state record, always a whole 216-byte one (the intake pads
    // shorter forms with zeros), then calls onChange. Dropped while the page
    // is closing or closed.
    void update(const QVKPageStateV5& record);
    void updateFind(const QVKFindResultV1& record);
    // The page was made for a popup request.
    void setPopupRequestID(std::uint64_t id);
    // The close state as the context's close body sets it, without a call.
    void markClosing();
    // Whether the page takes app callbacks: not after it has closed.
    bool takesCallbacks() const { return !m_isClosed; }
    bool isLive() const { return !m_isClosed && !m_isClosing; }

private:
    double plenixPinch(QVKPlenixPinchPhase phase, double factor, Point at, std::function<void(double)> settled);

    using PageDataCall = void (*)(QVKPage*, void*, QVKBytesReply);
    // Issues one page data request; the bytes, or the error, go to `done`.
    void requestPageData(PageDataCall call, const char* unavailable, bool allowsEmpty, ChromiumCompletion<Bytes> done);

    ChromiumPage(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle, std::shared_ptr<ChromiumContext> context,
        ChromiumUUID hostWindowID, void* nativeView);

    ObservationRegistrar m_observation;
    void* m_nativeView;
    std::shared_ptr<ChromiumContext> m_context;
    ChromiumUUID m_hostWindowID;
    struct State {
        std::string urlString;
        std::string title;
        bool isLoading = false;
        double estimatedProgress = 0;
        std::uint64_t lastPendingLink = 0;
        std::string pendingLinkHost;
        std::uint64_t lastEmptyLink = 0;
        std::uint64_t lastCanceledLink = 0;
        bool isDiscarded = false;
        std::uint64_t pendingLinkCount = 0;
        std::uint32_t linkRefusals = 0;
        bool showsLoadingUI = false;
        bool primaryDOMReady = false;
        bool isDocumentReady = false;
        bool isUnresponsive = false;
        std::optional<std::int32_t> rendererTerminationStatus;
        std::optional<ChromiumNavigationFailure> navigationFailure;
        bool canGoBack = false;
        bool canGoForward = false;
        bool isCrashed = false;
        bool isAudible = false;
        bool isAudioMuted = false;
        bool isCapturingMicrophone = false;
        bool isCapturingCamera = false;
        bool isCapturingDisplay = false;
        std::optional<Bytes> faviconPNG;
        std::optional<Bytes> bookmarkIconPNG;
        std::uint64_t siteIconSelection = 0;
        bool pageIconResolved = false;
        bool bookmarkIconResolved = false;
        std::optional<std::string> hoveredLink;
        bool hasPendingPrompt = false;
        Connection connection = Connection::unknown;
        bool securityErrorPage = false;
        bool securityCertificateError = false;
        bool securityDisplayedMixedContent = false;
        bool securityRanMixedContent = false;
    };
    State m_state;
    std::uint64_t m_popupRequestID = 0;
    std::optional<FindResult> m_findResult;
    bool m_isClosed = false;
    bool m_isClosing = false;
    std::shared_ptr<ChromiumRuntime> m_runtime;
    QVKPage* m_handle;
    std::vector<std::function<void(bool)>> m_closeWaiters;
};

} // namespace plenix::sdk
