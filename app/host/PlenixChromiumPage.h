#pragma once

// The page adapter: one SDK page wrapped as the live page of a plenix frame. It carries the
// engine's page view over the plenix inside its clip and edge views and reports the page's state
// to the bridge as integer page events, each only on change.

#include "app/host/HostServices.h"
#include "app/downloads/model/ChromiumOriginalPDF.h"
#include "app/downloads/model/PrivatePDFExport.h"
#include "app/host/PageEdge.h"
#include "native/bridge/BridgeProtocols.h"
#include "native/bridge/BridgeRecords.h"
#include "platform/Executor.h"
#include "sdk/core/ChromiumFormats.h"

#include <QMouseEvent>
#include <QPointer>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {
class ChromiumPage;
} // namespace plenix::sdk

namespace plenix::host {

class ContentBlocker;
class PlenixChromiumPage;

// The page budget all regular windows share: the first window's bridge.
class SharedPageBudget {
public:
    virtual ~SharedPageBudget() = default;
    // A slot (never zero), or the budget's admission message.
    virtual std::expected<std::uint64_t, std::string> reserve(bool preview) = 0;
    virtual void releasePreview(std::uint64_t slot) = 0;
    virtual void releasePrivatePage(std::uint64_t slot) = 0;
    // Turns a preview slot into a kept private page; false when the budget refuses.
    virtual bool keepPrivatePreview(std::uint64_t slot) = 0;
};

// One slot of the shared budget, given back once: on `release` or when dropped.
class SharedPageReservation {
public:
    // Throws nothing: a refused reservation is the budget's message.
    static std::expected<std::unique_ptr<SharedPageReservation>, std::string>
    make(const std::shared_ptr<SharedPageBudget>& budget, bool preview);
    ~SharedPageReservation() { release(); }
    SharedPageReservation(const SharedPageReservation&) = delete;
    SharedPageReservation& operator=(const SharedPageReservation&) = delete;

    std::uint64_t slot() const { return m_slot; }
    bool preview() const { return m_preview; }
    // A preview slot becomes a kept private page when the budget agrees.
    bool keepAsPrivatePage();
    void release();

private:
    SharedPageReservation(std::weak_ptr<SharedPageBudget> budget, std::uint64_t slot, bool preview)
        : m_budget(std::move(budget))
        , m_slot(slot)
        , m_preview(preview)
    {
    }
    std::weak_ptr<SharedPageBudget> m_budget;
    std::uint64_t m_slot = 0;
    bool m_preview = false;
};

// The window's link destination pill, shown for the link a page hovers.
class LinkDestinationPresentation {
public:
    virtual ~LinkDestinationPresentation() = default;
    virtual void changed(const std::optional<std::string>& link, const PlenixChromiumPage& adapter, bool preview) = 0;
    // Dismisses the pill when `adapter` shows it.
    virtual void dismiss(const PlenixChromiumPage& adapter) = 0;
};

// The PDF saving of the downloads model: a page's PDF source, a regular window's offer of its
// original and a private window's export.
using downloads::ChromiumOriginalPDF;
using downloads::ChromiumPDFSource;
using downloads::PrivatePDFDocument;
using downloads::PrivatePDFExport;
// A message of an offer: its name and its payload object.
using PDFMessage = ChromiumOriginalPDF::Emit;
using OriginalPDFMaker = std::function<std::shared_ptr<ChromiumOriginalPDF>(std::string token, std::string original,
    std::shared_ptr<const ChromiumPDFSource> source, PDFMessage message)>;

// The last left-button press and release over a page, so a download can name the click that
// started it.
struct DownloadClick {
    struct Sample {
        double time = 0; // seconds, the event's own time
        QPointF point;   // in the window
    };
    std::optional<Sample> down;
    std::optional<Sample> up;
    // The point of the sample taken at `time` (the release first), consuming both; none unless
    // the time is positive and a sample lies less than 1.1 microseconds from it.
    std::optional<QPointF> take(double time);
};

// A still of a page: premultiplied RGBA rows, top row first, 1 to 512 pixels a side.
struct PreviewPixels {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<PreviewPixels> decodePreview(const std::vector<std::uint8_t>& png);

// The window parts an adapter reaches; each is borrowed and outlives the window's pages. Any may
// be none (a link preview has no blocker, a private window no downloads).
struct PlenixPageParts {
    std::shared_ptr<ChromiumPreviewCaptures> captures;
    ContentBlocker* blocker = nullptr;
    LinkDestinationPresentation* linkDestination = nullptr;
    // Keeps the window's link destination alive for the adapter.
    std::shared_ptr<LinkDestinationPresentation> windowLinks;
    CapturePermission* capturePermission = nullptr;
    // Keeps a window's own capture permission alive for the adapter.
    std::shared_ptr<CapturePermission> windowCapture;
    // The command bar's address normaliser; none when the text is no web address. Without one
    // the adapter uses its own reading of the same rule.
    std::function<std::optional<std::string>(const std::string&)> normalizedAddress;
    // Makes the PDF offers of a regular window; none offers nothing.
    OriginalPDFMaker makeOriginalPDF;
    // Where icon decodes run (a pool of low priority by default) and come back (the main queue).
    platform::Executor* decodeQueue = nullptr;
    platform::Executor* mainQueue = nullptr;
};

// An icon PNG of at most 1,048,576 bytes as an icon raster: scaled to at most 128 pixels a side,
// premultiplied RGBA; none when it does not decode.
std::optional<std::vector<std::uint8_t>> decodeFavicon(const std::vector<std::uint8_t>& png);
// The raster's pixels as an image of its size.
QImage faviconImage(const std::vector<std::uint8_t>& raster);

// What the adapter emits; values of the bridge's event kinds.
using PageEventKind = native::BrowserEventKind;

class PlenixChromiumPage final : public CaptureAdapter,
                                 public capture::TabSharingOwner,
                                 public std::enable_shared_from_this<PlenixChromiumPage> {
public:
    static constexpr const char* crashNotice = "The webpage renderer stopped. Reload this frame to retry.";
    static constexpr const char* noPageNotice = "No page returned";
    static constexpr const char* tooManyLinksNotice = "Too many links are opening. Try that link again in a moment.";

    // The icon choice of the page, as the runtime revises it.
    struct IconSelection {
        std::uint64_t revision = 0;
        bool pageResolved = false;
        bool bookmarkResolved = false;
        bool operator==(const IconSelection&) const = default;
    };

    // Always held by a shared pointer: the page's handlers hold the adapter weakly.
    static std::shared_ptr<PlenixChromiumPage> create(PagePointer page, PlenixPageParts parts, bool preview,
        std::unique_ptr<SharedPageReservation> sharedSlot);
    ~PlenixChromiumPage() override;
    PlenixChromiumPage(const PlenixChromiumPage&) = delete;
    PlenixChromiumPage& operator=(const PlenixChromiumPage&) = delete;

    // The bridge takes pages as its own; this one forwards to the shared adapter.
    static std::unique_ptr<native::PlenixEmbeddedPage> embedded(std::shared_ptr<PlenixChromiumPage> adapter);
    // The adapter a bridge's page forwards to, none for a page made elsewhere.
    static std::shared_ptr<PlenixChromiumPage> adapterOf(const native::PlenixEmbeddedPage& embedded);

    const PagePointer& page() const { return m_page; }
    bool preview() const;
    SharedPageReservation* sharedSlot() const { return m_sharedSlot.get(); }
    std::optional<std::uint64_t> pageID() const { return m_pageID; }
    bool adopted() const { return m_adopted; }
    ChromiumViewportClip* clip() const { return m_clip; }
    ChromiumPageEdge* horizontalEdge() const { return m_horizontalEdge; }
    // The engine's view of the page, as the engine hands it out; it sits inside the clip.
    QWidget* nativeView() const;

    // --- The bridge's members.
    void bindPage(std::uint64_t pageID, bool adopted, native::EmbeddedPageCallbacks callbacks);
    void setPlenixProtected(bool protectedPage);
    bool matchingPixels() const;
    native::EmbeddedPageActivity activity() const;
    std::optional<std::string> displayTitle() const;
    std::optional<std::string> displayAddress() const;
    std::optional<std::string> displayCaptionAddress() const;
    bool faviconWaiting() const;
    QImage displayFavicon() const;
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const;
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const;
    std::uint64_t siteIconSelection() const;
    bool bookmarkIconResolved() const;

    void loadAddress(const std::string& address);
    void reload();
    void stop();
    void visitHistoryEntry(std::int32_t entry);
    void originalPDFCommand(const std::string& command, const std::string& token, const std::string& value);

    void presentIn(QWidget* hostView, QRectF viewport, QRectF clip, double radius, bool extendPageEdges);
    void hide();
    void leaveOverviewViewport();
    // Ends the parking for an image pickup once the page no longer belongs there.
    void retireParkedPickupIfNeeded();
    void setLogicalPageSize(QSizeF size);
    void setWaitingColor(const QColor& colour);
    QWidget* presentationView() const;
    void focus();
    bool setFrozen(bool frozen);
    double beginPinchAt(QPointF point);
    void magnifyBy(double delta, QPointF point, std::function<void(double)> settled);
    void endPinchAt(QPointF point);
    void readScroll(std::function<void(QPointF, bool)> completion);
    void restoreScroll(QPointF offset);
    void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)> completion);
    void resignFrameActions();
    void close();

    // The pointer over the page in its window's coordinates, top-left origin; none unless the
    // page is shown, live, and its window key with nothing modal over it.
    std::optional<QPointF> hoveredPointInWindow() const;
    // Link-rectangle reports for a link preview; none stops them.
    void watchLinks(std::function<void(QRectF)> handler);

    // A PNG still of the page, none when the page changed window or history, closed or crashed.
    void copyPreviewPNG(std::function<void(std::optional<std::vector<std::uint8_t>>)> completion);

    // Left-button presses and releases over the page, as its window forwards them.
    void recordDownloadInput(const QMouseEvent& event, const QWidget* window);
    // The click that started a download at `time` in `window`: a reader that still answers the
    // point later only while the page keeps its document and the window its size.
    using ClickReader = std::function<std::optional<QPointF>()>;
    std::optional<ClickReader> downloadClick(double time, const QWidget* window);

    // --- Camera and microphone sharing.
    // The capture permission flow approved a capture for this page.
    void prepareToCapture(std::string target, std::string origin, std::string site);
    // Whether a request for `kinds` from `document` may reuse the choice kept after a stop.
    bool canRetrySiteChoice(std::uint32_t kinds, const std::shared_ptr<ChromiumCaptureDocument>& document) const;
    // The flow keeps the site's choice while the page must rejoin.
    void keepChoiceAfterStop(const std::shared_ptr<ChromiumCaptureDocument>& document, std::uint32_t kinds);
    // The sharing indicator's stop action.
    void stopSharing(const std::shared_ptr<TabSharingSession>& session) override;
    const std::shared_ptr<TabSharingSession>& captureSession() const { return m_captureSession; }
    bool needsCaptureRejoin() const { return m_needsCaptureRejoin; }
    bool stoppingCapture() const { return m_stoppingCapture; }
    void setStoppingCapture(bool stopping) { m_stoppingCapture = stopping; }
    // The page frame whose capture prompt the user dismissed; the flow writes and compares it.
    std::optional<std::string> dismissedCaptureFrame;
    // The window's camera and microphone permission, if the page has one.
    CapturePermission* capturePermission() const { return m_parts.capturePermission; }
    // This page as the window's capture coordinator reads and tells it; lives as long as the page.
    std::shared_ptr<capture::CaptureSource> captureSource();

    // --- The capture recovery's members.
    void setRetryDocument(std::shared_ptr<ChromiumCaptureDocument> document) override
    {
        m_retryDocument = std::move(document);
    }
    bool hasRejoinInputMonitor() const override { return m_rejoinMonitor != nullptr; }
    void installRejoinInputMonitor() override { watchForRejoinInput(); }
    // One press or key in the page ends the monitor; the application's events pass on unchanged.
    bool rejoinInput(QObject* target, QEvent* event);

    // A leave question of the page goes to the bridge's leave confirmation; refused without one.
    void confirm(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request);

    // Set by the window host and the link preview.
    std::function<void(const PagePointer&)> downloadSourceChanged;
    std::function<void(const PagePointer&)> downloadSourceClosed;
    // Handlers that undo links dragged out of this page, by drop id; each runs once.
    std::map<std::string, std::function<void()>> droppedLinkInvalidations;

    // State synchronisation, run on every change of the SDK page once bound.
    void syncState();
    void reportHoveredLink();

    // A PDF the page's view loaded; the clip reports it.
    void loadedPDF(const std::string& address, const std::string& original, std::uint32_t length,
        ChromiumPDFSource::Read read);
    // The private window's PDF: its source once the page shows one; the export set by its host.
    const std::shared_ptr<ChromiumPDFSource>& privatePDF() const { return m_privatePDF.source.peek(); }
    PrivatePDFDocument& privatePDFDocument() { return m_privatePDF; }
    // The regular window's offer of the PDF the page shows, while there is one.
    const std::shared_ptr<ChromiumOriginalPDF>& originalPDF() const { return m_originalPDF; }
    std::weak_ptr<PrivatePDFExport> privateExport;

private:
    PlenixChromiumPage(PagePointer page, PlenixPageParts parts, bool preview,
        std::unique_ptr<SharedPageReservation> sharedSlot);

    // Skipped while no event handler is bound.
    void report(PageEventKind kind, const std::string& value = {});
    bool failureReported() const { return m_reportedFailure.has_value(); }
    bool committedMatchesPage() const;

    void didCommit(const std::string& url);
    void didCommitWithinDocument(const std::string& url, std::int32_t entryID);
    void pageClosed(const std::function<void(const PagePointer&)>& sourceClosed,
        const std::shared_ptr<SharedPageReservation>& slot, const std::function<void()>& closed);
    void reportLoad();
    void updateFavicon();
    void publishFaviconIfReady(const std::string& address);
    void publishHistory();
    void readHistory(const std::shared_ptr<bool>& cancelled);
    void cancelHistoryRead();
    void reconcile(const sdk::ChromiumNavigationHistory& history, const std::optional<std::string>& acquiredPDF);
    void emitPDF(const std::string& name, nlohmann::json payload);
    void startFaviconRead();
    void cancelFaviconRead();
    std::optional<std::string> normalized(const std::string& text) const;
    void cancelOriginalPDF();
    void invalidateDroppedLinks();
    void endRejoinMonitor();
    void checkRetryDocument();
    void resetBlockerForThisPage();
    void syncDeviceSharing(std::optional<CaptureDevices> devices);
    void watchForRejoinInput();
    void stopWatchingParkedWindow();
    std::optional<CaptureDevices> capturedDevices() const;

    PagePointer m_page;
    PlenixPageParts m_parts;
    std::shared_ptr<SharedPageReservation> m_sharedSlot;

    QPointer<ChromiumViewportClip> m_clip;
    QPointer<ChromiumPageEdge> m_horizontalEdge;
    QPointer<QWidget> m_nativeView;

    std::optional<std::string> m_lastHoveredAddress;
    // Whether the page could show a hovered link when it last reported one.
    bool m_hoverLive = false;
    std::function<void(std::int64_t, const std::string&)> m_event;
    std::function<void(std::function<void(bool)>)> m_confirmLeave;
    std::function<void()> m_cancelLeave;
    std::optional<std::uint64_t> m_pageID;
    bool m_adopted = false;

    std::uint64_t m_documentRevision = 0;
    std::uint64_t m_historyRevision = 0;
    std::optional<std::string> m_committed;
    std::optional<std::int32_t> m_committedEntryID;
    std::optional<std::string> m_initialAddress;
    bool m_awaitingInitialWebCommit = false;

    std::optional<std::vector<std::uint8_t>> m_faviconPNG;
    std::optional<std::vector<std::uint8_t>> m_bookmarkIconPNG;
    std::optional<std::vector<std::uint8_t>> m_publishedFaviconPNG;
    std::optional<std::vector<std::uint8_t>> m_publishedBookmarkPNG;
    std::optional<IconSelection> m_selection;
    std::optional<IconSelection> m_publishedSelection;
    std::optional<std::vector<std::uint8_t>> m_displayBookmarkRaster;
    std::uint64_t m_faviconRevision = 0;
    std::optional<std::string> m_captionURL;
    bool m_faviconWaiting = false;
    QImage m_displayFavicon;
    std::optional<std::vector<std::uint8_t>> m_displayFaviconRaster;
    std::optional<std::string> m_displayTitle;

    bool m_reportedDocument = false;
    std::optional<std::string> m_reportedVisitTitle;
    std::optional<std::int64_t> m_reportedFailure;
    bool m_reportedCrash = false;
    bool m_loading = false;
    std::uint64_t m_lastEmptyLink = 0;
    bool m_discarded = false;
    std::uint32_t m_linkRefusals = 0;
    std::optional<bool> m_protectedFromDiscard;
    bool m_reportedLoad = false;
    bool m_visible = false;

    std::optional<std::uint64_t> m_publishedHistoryRevision;
    std::shared_ptr<bool> m_historyRead;
    std::map<std::int32_t, sdk::ChromiumNavigationHistory::Entry> m_entries;
    std::optional<sdk::ChromiumNavigationHistory> m_lastHistory;
    std::shared_ptr<ChromiumOriginalPDF> m_originalPDF;
    PrivatePDFDocument m_privatePDF;
    std::shared_ptr<bool> m_faviconRead;

    std::shared_ptr<ChromiumCaptureDocument> m_retryDocument;
    bool m_needsCaptureRejoin = false;
    std::shared_ptr<capture::CaptureSource> m_captureSource;
    std::unique_ptr<QObject> m_rejoinMonitor;
    bool m_stoppingCapture = false;
    struct ApprovedCapture {
        std::string target;
        std::string origin;
        std::string site;
    };
    std::optional<ApprovedCapture> m_approvedCapture;
    std::shared_ptr<TabSharingSession> m_captureSession;
    struct KeptChoice {
        std::shared_ptr<ChromiumCaptureDocument> document;
        std::uint32_t kinds = 0;
    };
    std::optional<KeptChoice> m_choiceAfterStop;

    QPointer<QWidget> m_parkedPickupWindow;
    std::unique_ptr<QObject> m_parkedWatch;

    DownloadClick m_downloadInput;
    std::optional<QSize> m_downloadInputSize;
};

} // namespace plenix::host
