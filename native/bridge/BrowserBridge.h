#pragma once

#include "native/bridge/BridgeProtocols.h"
#include "native/bridge/BridgeRecords.h"
#include "native/bridge/BridgeSettings.h"
#include "native/bridge/BridgeTallies.h"
#include "native/bridge/BrowserBridgeCallbacks.h"
#include "native/bridge/CloseQueue.h"
#include "native/bridge/PagePressureLevel.h"
#include "native/bridge/PageReadiness.h"
#include "native/bridge/PageTable.h"
#include "native/bridge/PlenixVisits.h"
#include "native/bridge/PressureReading.h"
#include "native/bridge/PendingPopups.h"
#include "native/bridge/BridgeDiagnostics.h"
#include "native/bridge/FocusOrigin.h"
#include "native/bridge/FrameTexts.h"
#include "native/bridge/HoverPromotion.h"
#include "native/bridge/LifecyclePasses.h"
#include "native/bridge/PlenixHostViewPort.h"
#include "native/bridge/ScrollMemory.h"
#include "native/bridge/WaitingReports.h"
#include "native/bridge/WindowEnding.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"
#include "renderer/capi/plenix.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace plenix::native {

class BrowserPage;
class BrowserRuntime;
struct PageBudget;

// What a bridge needs from outside, injected so tests run it on a fake clock with a recording view.
struct BrowserBridgeServices {
    // Lifecycle time is whole milliseconds of this clock (the steady clock counts from boot).
    platform::Clock* clock = nullptr;
    // Where the bridge and its pages run deferred work (next turns), and their timers (on `clock`);
    // none means the main queue and the real clock's timers.
    platform::Executor* mainQueue = nullptr;
    platform::TimerService* timers = nullptr;
    // The switches the maker read from the environment; none set by default.
    BridgeSettings settings;
    // Registry mode needs a view; legacy mode makes none.
    PlenixHostViewMaker makeHostView;
    // Budget owners start one; none means no pressure observations arrive.
    PagePressureSamplerMaker makePressureSampler;
    // The machine's physical memory in bytes.
    std::function<std::uint64_t()> physicalMemory;
    // Where diagnosis files are formatted and written; none uses one shared background queue.
    platform::Executor* artifactQueue = nullptr;

    // The real clock and the machine's memory; no switches set, view and sampler unset.
    static BrowserBridgeServices system();
};

enum class BrowserBridgeError {
    hostViewUnavailable, // registry mode and no plenix view could be made
};

// A window's orchestrator of pages between the app and the engine: owns the window's page
// lifecycle registry and plenix view, shares a page budget with the other windows, and reports to
// the app as BrowserEvents. Main thread only.
class BrowserBridge : private HoverPromotionHost, private WaitingReportsHost, private PageTableHost {
public:
    // `sharedBudget` names the bridge whose page budget this one joins; none makes this bridge the
    // owner of a new budget. The budget lives as long as any of its bridges.
    static std::expected<std::unique_ptr<BrowserBridge>, BrowserBridgeError> create(std::string initialURL,
        BrowserRuntime* runtime, BrowserBridge* sharedBudget, bool privatePlenix, BrowserBridgeServices services);
    ~BrowserBridge() override;

    BrowserBridge(const BrowserBridge&) = delete;
    BrowserBridge& operator=(const BrowserBridge&) = delete;

    BrowserRuntime* runtime() const { return m_runtime; }
    const std::string& initialURL() const { return m_initialURL; }

    // Mode and view.
    bool lifecycleDemo() const { return m_registry != nullptr; }
    bool manualFrames() const { return m_mode.manualFrames; }
    bool usesPlenix() const { return m_view != nullptr; }
    bool sceneDemo() const { return m_view != nullptr; }
    bool runsPage() const { return m_view != nullptr; }
    QWidget* hostView() const;
    PageRegistry* registry() const { return m_registry.get(); }
    PlenixHostViewPort* plenixView() const { return m_view.get(); }

    // Settings read at construction.
    std::uint64_t graceMs() const { return m_settings.graceMs; }
    std::uint64_t backgroundIdleMs() const { return m_settings.backgroundIdleMs; }
    const std::optional<std::string>& testUnavailableResource() const { return m_settings.testUnavailableResource; }
    std::uint64_t testRelatedFailures() const { return m_settings.testRelatedFailures; }
    std::uint64_t physicalBytes() const { return m_physicalBytes; }
    std::uint64_t plenixVisit() const { return m_visits.current(); }
    // Empty when diagnosis files are off (always for a private window's budget).
    const std::string& diagnosticsDirectory() const { return m_diagnosticsDirectory; }
    bool keepsPageTimeline() const { return m_keepsPageTimeline; }

    // Whole milliseconds of uptime: the unit of every time given to the registry.
    std::uint64_t lifecycleNow() const override;

    // Budget.
    bool ownsPageBudget() const;
    bool sharesPageBudget() const;
    bool sharesBudgetWith(const BrowserBridge& other) const { return m_budget == other.m_budget; }
    PagePressureLevel pressureLevel() const { return m_pressure.level(); }
    bool quitting() const { return m_quit.quitting(); }
    std::uint64_t lastObservation() const;

    // Footprint samples reach the budget owner only.
    std::uint64_t sampledBytes() const { return m_tallies.sampledBytes(); }
    std::uint64_t peakFootprint() const { return m_tallies.peakFootprint(); }
    std::uint64_t lastSample() const { return m_tallies.lastSample(); }
    bool pressureComplete() const { return m_tallies.sampleComplete(); }
    std::uint64_t completeSamples() const { return m_tallies.completeSamples(); }
    std::uint64_t incompleteSamples() const { return m_tallies.incompleteSamples(); }

    const std::set<std::string>& policySuppressed() const { return m_table.policySuppressedFrames(); }
    const std::set<std::uint64_t>& restoreCanceled() const { return m_scrolls.restoreCanceled(); }

    // Lifecycle: the registry decides, the bridge executes its effects.
    // One coalesced request service on the next turn.
    void scheduleRequests();
    // One lifecycle service pass; nothing while quitting. Re-posts itself while work remains.
    void serviceLifecycle();
    // Drains and executes up to `maxEffects` registry effects.
    void effects();
    static constexpr std::size_t maxEffects = 32;
    void refreshEmbeddedActivity(BrowserPage& page);
    // The view's surface callback, and the readiness report to the registry.
    void surfaceReady(std::uint64_t pageID);
    void tryReady(std::uint64_t pageID);
    // Input focus left the pages.
    void deactivate();
    void beginDocumentForPage(BrowserPage& page, const std::string& address);
    bool keepsRunning() const;
    void setKeepRunning(bool keep);
    void releasePage();
    // Reconciles the waiting reasons told to the app with the registry's.
    void reportWaiting();
    void emitWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame);
    void emitWaiting(std::uint32_t reason);
    // The target frame and its loading (the registry queues the create effect).
    void selectPlenix(std::uint64_t plenix, std::uint64_t frame);
    void loadPlenix(std::uint64_t plenix, std::uint64_t frame);
    // Admission of frames and pages.
    bool activatePlenix(std::uint64_t plenix, std::uint64_t frame);
    void navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame);
    void ensureHistoryHost(std::uint64_t plenix, std::uint64_t frame, bool preservingFocus);
    std::int64_t prepareFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& address, bool foreground,
        bool related = false);
    std::int64_t loadRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground);
    void didAdmitRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground);
    void revealAcceptedFrame(std::uint64_t frame, std::uint64_t plenix);
    // A page for a new tab or window opened by `opener`, or none (the opener tells why).
    std::shared_ptr<BrowserPage> reserveNewContext(const std::string& address, BrowserPage& opener, bool gesture,
        bool foreground, std::uint64_t order);
    // Adopts a page the engine opened from `openerID`'s page into a new frame; `reveal` answers
    // whether the app showed it.
    bool adoptEmbeddedPage(std::unique_ptr<PlenixEmbeddedPage> embedded, std::uint64_t openerID, std::uint64_t order,
        const std::function<bool(std::uint64_t plenix, std::uint64_t frame)>& reveal);
    std::optional<BrowserFrameInfo> frameForEmbeddedPage(const PlenixEmbeddedPage& embedded,
        std::uint64_t pageID) const;
    PlenixEmbeddedPage* activeEmbeddedPage(std::uint64_t plenix, std::uint64_t frame) const;
    void selectAdmittedFrame(std::uint64_t frame, std::uint64_t plenix);
    void revealSelectedAdmission(std::uint64_t frame, std::uint64_t plenix);
    // Popups of standalone pages, keyed by opener page and request.
    void trackPopup(std::int32_t request, BrowserPage& popup, const BrowserPage& opener);
    void abortChild(std::int32_t request, const BrowserPage& opener);
    void popupClientReleased(BrowserPage& popup);
    // A bridge event for the target frame.
    void emitTargetEvent(BrowserEventKind kind, std::string value);
    // The admission result of a registry status.
    static std::int64_t admissionResult(std::uint32_t status);

    // Preview and private reservations; the id goes to `id`.
    std::int64_t reservePreview(std::uint64_t& id);
    std::int64_t reservePrivatePage(std::uint64_t& id, bool preview);
    bool keepPrivatePreview(std::uint64_t id);
    void releasePrivatePage(std::uint64_t id);
    bool parkPreview(std::uint64_t id);
    void releasePreview(std::uint64_t id);
    bool adoptPreview(std::unique_ptr<PlenixEmbeddedPage> embedded, std::uint64_t previewID, std::uint64_t sourceID,
        std::uint64_t document, std::uint64_t plenix, std::uint64_t frame, bool forDrop);

    // Visible frames and hover promotion.
    std::int64_t prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix);
    bool automaticPreparationPending(std::uint64_t frame, std::uint64_t plenix) const;
    void cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t plenix);
    void scheduleHover();
    std::uint64_t pointerPage(std::uint64_t frame, bool hovering);
    std::uint64_t hoverCandidate() const { return m_hover.candidate(); }
    std::uint64_t activationCount() const { return m_tallies.activations(); }

    // What the app reads back about a frame; always a new record.
    BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) const;
    BrowserFrameInfo selectedFrame() const;
    // Begins the retained provisional navigation of the page, if any.
    void commitFocusedNavigation(BrowserPage& page);
    std::uint64_t documentGenerationForPage(std::uint64_t pageID) const;

    // The page table and what the lifecycle keeps per page and per frame.
    std::shared_ptr<BrowserPage> page(std::uint64_t pageID) const;
    // The page bound to the frame, or none.
    std::shared_ptr<BrowserPage> boundPage(std::uint64_t plenix, std::uint64_t frame) const;
    std::shared_ptr<BrowserPage> target() const;
    std::uint64_t targetPlenix() const { return m_table.targetPlenix(); }
    std::uint64_t targetFrame() const { return m_table.targetFrame(); }
    std::size_t pageCount() const { return m_table.size(); }
    const std::set<std::uint64_t>& documents() const { return m_readiness.documents(); }
    const std::set<std::uint64_t>& painted() const { return m_readiness.paintedPages(); }
    const std::set<std::uint64_t>& ready() const { return m_readiness.readyPages(); }
    const std::set<std::string>& automaticTargets() const { return m_table.automaticTargets(); }
    const std::set<std::string>& suppressedTargets() const { return m_table.suppressedTargets(); }
    const std::set<std::string>& keptFrames() const { return m_table.keptFrames(); }
    const std::map<std::string, std::string>& addresses() const { return m_texts.addresses(); }
    const std::map<std::string, std::string>& titles() const { return m_texts.titles(); }
    const std::string& pendingActivation() const { return m_table.pendingActivation(); }
    std::uint64_t speculativePage() const { return m_table.speculativePage(); }
    std::uint64_t maintenanceGeneration() const { return m_passes.maintenanceGeneration(); }
    std::uint64_t peakQueued() const { return m_tallies.peakQueued(); }
    std::uint64_t peakResidents() const { return m_tallies.peakResidents(); }
    std::uint64_t progressUpdates() const { return m_tallies.progressUpdates(); }
    std::uint64_t createdCount() const { return m_tallies.created(); }
    std::uint64_t lifecycleFailures() const { return m_tallies.lifecycleFailures(); }
    std::uint64_t policyUnloads() const { return m_tallies.policyUnloads(); }
    std::uint32_t lastWaiting() const { return m_waiting.targetReason(); }
    // The live pages started automatically across the budget and not yet shown.
    std::size_t automaticStartCount() const;

    // What page objects use.
    platform::Executor& mainQueue() const override;
    platform::TimerService& timers() const override;
    const PageSwitches& pageSwitches() const { return m_settings.page; }
    // Expires with the bridge, so deferred work of its pages can hold it weakly.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // The one door of page notifications; the app sees them through the delegate.
    void received(const BrowserEvent& event, BrowserPage& page);
    // A page that closed by itself and was opened by another page: its frame goes.
    void pageRequestedClose(BrowserPage& page);
    // Asked before a page closes on its own without the user.
    bool canAutomaticallyClose(BrowserPage& page);
    // Selects the frame when the plenix is the view's.
    void selectFrame(std::uint64_t frame, std::uint64_t plenix);
    // Frame keys whose removal is pending.
    const std::set<std::string>& removals() const { return m_table.removals(); }

    // Page closing. One page closes at a time; a close asked for meanwhile waits in the queue,
    // once however often it is asked for.
    void closePage(std::uint64_t pageID);
    void drainCloseQueue();
    std::uint64_t closingPage() const { return m_closes.closing(); }
    const std::deque<std::uint64_t>& closeQueue() const { return m_closes.waiting(); }
    std::uint64_t closedCount() const { return m_tallies.closed(); }
    // Quits the window's pages: closes them one by one, writes the diagnosis files, shuts the view
    // down and then tells `completion` YES; a page that stays cancels the quit with NO. A quit
    // while quitting does nothing.
    void closeWithCompletion(std::function<void(bool)> completion);
    // Releases the next page of a quitting window, or finishes the quit.
    void closeNext();
    // A quit whose releases the registry keeps refusing while no page closes gives up after this.
    static constexpr std::chrono::milliseconds quitStallBound {5000};
    // A close waits at most this long for the page's last preview (the view may drop the wait).
    static constexpr std::chrono::milliseconds previewWaitBound {1000};

    // Previews and thumbnails, guarded against a page that changed since it was asked.
    bool presentedImageDrop(std::uint64_t frame, std::uint64_t plenix) const;
    bool hasPreview(std::uint64_t frame, std::uint64_t plenix) const;
    std::function<void()> previewReadAvailable() const;
    void setPreviewReadAvailable(std::function<void()> available);
    // The completions get a null image for no preview.
    bool readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion);
    bool publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix);
    std::optional<std::string> artworkAddressForFrame(std::uint64_t frame, std::uint64_t plenix) const;
    // The thumbnail edge the app should supply for the frame showing `address`, 0 for none.
    std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t plenix, const std::string& address) const;
    bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix, const std::string& address);
    bool readWebpagePreview(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
        std::function<void(QImage)> completion);

    // Diagnosis: the page timeline and the memory sample, kept only with a diagnostics directory.
    void tracePage(const std::string& phase, std::uint64_t plenix, std::uint64_t frame, std::uint32_t reason);
    // Writes "memory-sample.json" at most once a second, never two at a time.
    void recordMemoryDiagnostics();
    // None when diagnosis is off.
    const PageTimeline* pageTimeline() const { return m_pageTimeline.get(); }
    bool memoryDiagnosticPending() const { return m_memorySamples.pending(); }
    std::uint64_t lastMemoryDiagnostic() const { return m_memorySamples.last(); }
    // Diagnosis files still being written.
    std::size_t artifactWritesPending() const { return m_artifactWrites.pending(); }

    // Plenix and frame operations; those on a frame under removal, a plenix under deletion or
    // while quitting do nothing.
    void renameFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& name);
    // Frame headers, handed unchanged to the plenix view (records by copy).
    void prioritizeHeader(std::uint64_t frame, std::uint64_t plenix);
    void chromeDrag(std::uint32_t phase, std::uint64_t frame, double x, double y, bool shift);
    void setResizeInteractionEnabled(bool enabled, bool reducedMotion);
    void setHeaderState(PlenixHeaderState state, std::uint64_t plenix, std::uint64_t frame);
    void setHeaderSkin(const QImage& picture, double scale, PlenixSkinMetrics metrics);
    // No picture clears the frame's caption.
    void setCaptionImage(const QImage* picture, double scale, PlenixCaptionMetrics metrics,
        std::span<const std::uint8_t> cuts, std::uint64_t plenix, std::uint64_t frame);
    void resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height);
    // Fits an image frame to its picture's natural size: its new geometry, or none when the
    // view refused or has no such frame.
    std::optional<BrowserSavedFrame> fitImage(std::uint64_t frame, std::uint64_t plenix, double width, double height);
    bool resizeDrag(std::int32_t phase, std::uint64_t frame, double x, double y);
    void setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame);
    void switchPlenix(std::uint64_t plenix);
    std::uint64_t createFrame(std::uint32_t kind, double inset, bool reducedMotion);
    // Releases the frame's page first; the frame goes once the page is disposed.
    void removeFrame(std::uint64_t frame, std::uint64_t plenix);
    void finishRemoving(std::uint64_t frame, std::uint64_t plenix);
    // Closes the plenix's pages one at a time; the completion hears whether all went.
    void preparePlenixDeletion(std::uint64_t plenix, std::function<void(bool)> completion);
    void closeNextPlenixPage();
    void endPlenixDeletion(std::uint64_t plenix);
    bool discardPlenix(std::uint64_t plenix);
    // Ignores the demonstration scene rebuild while a registry manages the pages.
    void plenixCommand(std::uint32_t command, bool reducedMotion);
    static constexpr std::uint32_t rebuildDemonstration = 7;
    PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at, QSizeF placementSize,
        bool reserve);
    // Restores a saved frame with its name and address.
    bool restoreFrame(const PlenixSavedGeometry& saved, std::uint64_t plenix, std::uint32_t kind, double inset,
        const std::string& name, const std::string& address);
    std::uint64_t deletingPlenix() const { return m_deletion.plenix(); }
    const std::map<std::string, std::string>& frameNames() const { return m_texts.names(); }
    const std::map<std::string, QPointF>& scrollPositions() const { return m_scrolls.positions(); }

    // Frame command codes.
    static constexpr std::uint32_t commandBack = 0;
    static constexpr std::uint32_t commandForward = 1;
    static constexpr std::uint32_t commandReload = 2;
    static constexpr std::uint32_t commandStop = 3;
    static constexpr std::uint32_t commandCancelLoad = 4;
    static constexpr std::uint32_t commandRelease = 5;
    static constexpr std::uint32_t commandKeepRunning = 6;
    static constexpr std::uint32_t commandStopKeepingRunning = 7;
    static constexpr std::uint32_t commandRetryPresentation = 8;
    // A command for the frame's page as the app saw it (page id and document generation); a
    // paused page takes it once resumed unless focus is preserved.
    void frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t pageID,
        std::uint64_t generation, bool preservingFocus);
    void mediaCommand(const std::string& command, const std::string& token, const std::string& value,
        std::uint64_t plenix, std::uint64_t frame, bool preservingFocus);
    // Runs on the target page now or after it resumed.
    void performTargetCommand(const std::function<void(BrowserPage&)>& command);
    void navigate(const std::string& address);
    void goBack();
    void goForward();
    void reload();
    void stop();
    void cancelLoad();
    // Stores the page's scroll position; `then` runs once, at the latest 250 ms later.
    void saveScroll(BrowserPage& page, std::function<void()> then = {});
    bool hasPendingCommand(std::uint64_t pageID) const { return m_table.hasPendingCommand(pageID); }

    // Focus mode and visits. Entry points answer NO while quitting, deleting a plenix, or when
    // the window is not key or shows a sheet.
    bool enterFocusFrame(std::uint64_t frame, std::uint64_t plenix, double headerHeight);
    bool switchFocusFrame(std::uint64_t frame, std::uint64_t plenix);
    void endFocusPresentation();
    void returnToPlenixFittingSwitchedTab(bool fit);
    // Leaves focus mode and gives keyboard focus back to the page or control that had it.
    void restoreFocusOrigin();
    bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion, bool deferOverviewReveal);
    void focusPage();
    bool inPlenixOverview() const { return !m_view || m_view->focusFrame() == 0; }
    // A tab of the shown plenix: the camera moves to its frame, which is selected and focused.
    bool revealTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion);
    // Selects and focuses a frame of the shown plenix outside focus mode; its reveal follows.
    bool selectTabForReveal(std::uint64_t frame, std::uint64_t plenix);
    // Visit readiness: preparing, ready, or unavailable.
    static constexpr std::uint32_t visitPreparing = 1;
    static constexpr std::uint32_t visitReady = 2;
    static constexpr std::uint32_t visitUnavailable = 4;
    std::uint32_t visitedFrameReadiness(std::uint64_t frame, std::uint64_t plenix, std::function<void()> whenPainted);
    bool focusRelatedFrame(std::uint64_t child, std::uint64_t from, std::uint64_t plenix);
    // Whether the visit's page is already attached and shown.
    bool canRevealAttachedPage(std::uint64_t pageID) const;
    std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) const;
    // Gives back a page prepared for a visit that did not happen.
    void retirePreparedPage(std::uint64_t pageID, std::uint64_t plenix, std::uint64_t frame);
    void retryCanceledPreparations();
    const std::set<std::uint64_t>& canceledPreparations() const { return m_table.canceledPreparations(); }
    // Replays keys to the target page while it keeps its document; stops at the first refusal.
    bool deliverVisitedKeys(const std::vector<PlenixVisitedKey>& keys, std::uint64_t pageID);
    void restoreKeyboardPage(std::uint64_t pageID, std::uint64_t generation);
    // The plenix view's keyboard state, for whoever hands focus back after a panel: 0 and false
    // without a view.
    std::uint64_t keyboardPage() const { return m_view ? m_view->keyboardPage() : 0; }
    bool pageInputFocused() const { return m_view && m_view->pageInputFocused(); }
    void focusPlenix()
    {
        if (m_view)
            m_view->focusPlenix();
    }
    void setMediaFocusFrame(std::uint64_t frame)
    {
        if (m_view)
            m_view->setMediaFocusFrame(frame);
    }
    // Whether a panel over the plenix owns input: 0 none, 1 it does, 2 it is closing.
    void setOverlayInput(std::uint32_t state)
    {
        if (m_view)
            m_view->setOverlayInput(state);
    }
    std::uint64_t focusEntryPlenix() const { return m_focusOrigin.entryPlenix(); }
    std::uint64_t focusEntryFrame() const { return m_focusOrigin.entryFrame(); }
    std::uint64_t returnPage() const { return m_focusOrigin.returnPage(); }

    // App-facing properties; every callback may stay unset.
    BrowserBridgeDelegate* delegate() const { return m_delegate; }
    void setDelegate(BrowserBridgeDelegate* delegate) { m_delegate = delegate; } // borrowed; outlives the bridge
    PlenixEmbeddedPageFactory* embeddedPages() const { return m_embeddedPages; }
    // Borrowed; the window host that makes pages outlives its bridge. Also tells the view whether it
    // hosts embedded pages.
    void setEmbeddedPages(PlenixEmbeddedPageFactory* factory);

    // Whether the window's pages offer media navigation and the link menu.
    bool mediaNavigationEnabled() const { return m_mediaNavigationEnabled; }
    void setMediaNavigationEnabled(bool enabled) { m_mediaNavigationEnabled = enabled; }
    bool linkMenuEnabled() const { return m_linkMenuEnabled; }
    void setLinkMenuEnabled(bool enabled) { m_linkMenuEnabled = enabled; }
    // The private contexts the memory samples report.
    std::uint64_t privateContextCount() const { return m_privateContextCount; }
    void setPrivateContextCount(std::uint64_t count) { m_privateContextCount = count; }

    // The app's callbacks; a setter replaces the callback it names.
    const BrowserBridgeCallbacks& callbacks() const { return m_callbacks; }
    void setActivity(std::function<void(std::uint32_t code)> callback) { m_callbacks.activity = std::move(callback); }
    void setPagesDidClose(std::function<void()> callback) { m_callbacks.pagesDidClose = std::move(callback); }
    void setMemoryPressureChanged(std::function<void(bool aboveNormal)> callback)
    {
        m_callbacks.memoryPressureChanged = std::move(callback);
    }
    void setConfirmUnload(std::function<void(std::function<void(bool)> reply)> callback)
    {
        m_callbacks.confirmUnload = std::move(callback);
    }
    void setCancelUnload(std::function<void()> callback) { m_callbacks.cancelUnload = std::move(callback); }
    void setChromeScroll(std::function<bool(const view::WheelRecord& wheel)> callback)
    {
        m_callbacks.chromeScroll = std::move(callback);
    }
    void setNewContextFrame(decltype(BrowserBridgeCallbacks::newContextFrame) callback)
    {
        m_callbacks.newContextFrame = std::move(callback);
    }
    void setRelatedFrameAdmitted(decltype(BrowserBridgeCallbacks::relatedFrameAdmitted) callback)
    {
        m_callbacks.relatedFrameAdmitted = std::move(callback);
    }
    void setFocusFrameChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> callback)
    {
        m_callbacks.focusFrameChanged = std::move(callback);
    }
    void setActivateMedia(std::function<void(std::uint64_t plenix, std::uint64_t frame)> callback)
    {
        m_callbacks.activateMedia = std::move(callback);
    }
    void setFilesDropped(std::function<void(const std::vector<std::string>& files, QPointF point)> callback)
    {
        m_callbacks.filesDropped = std::move(callback);
    }
    void setHeaderPointerChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> callback)
    {
        m_callbacks.headerPointerChanged = std::move(callback);
    }
    void setPlenixZoomChanged(std::function<void(double zoom, bool, bool, bool)> callback)
    {
        m_callbacks.plenixZoomChanged = std::move(callback);
    }
    void setAnchorsChanged(std::function<void(const std::vector<BrowserFrameAnchor>& anchors)> callback)
    {
        m_callbacks.anchorsChanged = std::move(callback);
    }
    void setDropProjectionChanged(std::function<void()> callback)
    {
        m_callbacks.dropProjectionChanged = std::move(callback);
    }
    void setVisibleContentChanged(decltype(BrowserBridgeCallbacks::visibleContentChanged) callback)
    {
        m_callbacks.visibleContentChanged = std::move(callback);
    }

private:
    friend struct BrowserBridgeTestAccess;
    friend struct PageBudget;

    BrowserBridge(std::string initialURL, BrowserRuntime* runtime, BridgeSettings settings,
        BrowserBridgeServices services);

    // The page event intake: one handler per event kind, over the page the event came from.
    struct PageEventScope;
    void intake(const BrowserEvent& event, const PageEventScope& scope);
    void deliverPageEvent(const BrowserEvent& event, const std::string& key);
    void pageCreated(const PageEventScope& scope);
    void lifecycleResult(const BrowserEvent& event, const PageEventScope& scope);
    void pageDiscarded(const PageEventScope& scope);
    void navigationStarted(const BrowserEvent& event, const PageEventScope& scope);
    void previewShown(const BrowserEvent& event, const PageEventScope& scope);
    void loadEnded(const BrowserEvent& event, const PageEventScope& scope);
    void renderProcessTerminated(const BrowserEvent& event, const PageEventScope& scope);
    void creationFailed(const PageEventScope& scope);
    void loadingReported(const PageEventScope& scope);
    void loadFinished(const BrowserEvent& event, const PageEventScope& scope);
    void documentAvailable(const PageEventScope& scope);
    // Hover promotion's host.
    bool hoverSuspended() const override { return m_quit.quitting(); }
    bool hoverPromotionAllowed() const override;
    void promoteHoveredFrame(std::uint64_t frame, std::uint64_t now) override;
    void hoverPromoted() override { effects(); }

    // Waiting reports' host.
    std::uint32_t waitingReason(std::uint64_t plenix, std::uint64_t frame) const override;
    bool waitingReported(const std::string& key) const override;
    void tellWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame) override
    {
        emitWaiting(reason, plenix, frame);
    }

    // The page table's host: the other components forget the page or frame too.
    void pageForgotten(std::uint64_t pageID) override;
    void frameForgotten(const std::string& key) override;

    void installViewCallbacks();
    void observePressure(PagePressureLevel level, std::uint64_t now);
    // A bridge event for the target frame, straight to the delegate.
    void emitEvent(BrowserEventKind kind, std::string value);
    void deliver(const BrowserEvent& event);
    // A frame event built by the bridge itself: no page, no generation.
    void emitFrameEvent(BrowserEventKind kind, std::uint64_t plenix, std::uint64_t frame, std::string value = {});
    void failPlenixDeletion();
    std::uint32_t frameState(std::uint64_t plenix, std::uint64_t frame) const;
    void cancelFrameLoad(std::uint64_t plenix, std::uint64_t frame, const std::shared_ptr<BrowserPage>& live);
    void keepFrameRunning(const std::string& key, const std::shared_ptr<BrowserPage>& live, bool keep);
    // Back, forward, reload or stop for the live page, now or once it resumed.
    void sendFrameNavigation(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame,
        const std::shared_ptr<BrowserPage>& live, bool preservingFocus);
    void sendPageEvent(std::uint32_t code, std::uint64_t pageID, std::uint64_t token, bool flag);
    PageBudget& budgetOwner() const;
    void removeAutomaticStart(const BrowserPage& page);
    void runEffect(const PageEffectRecord& effect);
    void createPage(const PageEffectRecord& effect);
    // Routes a made page's activity, leave questions and closing back through the bridge.
    void connectPage(const std::shared_ptr<BrowserPage>& made);
    void activatePage(std::uint64_t pageID);
    void parkPage(std::uint64_t pageID);
    void closeEffect(const PageEffectRecord& effect);
    void waitForPage(std::uint64_t pageID, std::uint64_t operation);
    void refuseFrame(std::uint64_t plenix, std::uint64_t frame);
    void confirmLeave(const std::weak_ptr<BrowserPage>& page, std::function<void(bool)> reply);
    void cancelLeave(const BrowserPage& page);
    void closeStep(std::uint64_t pageID, const std::weak_ptr<BrowserPage>& page);
    void closeRefused(std::uint64_t pageID, const std::shared_ptr<BrowserPage>& page);
    void disposePage(std::uint64_t pageID, const std::weak_ptr<BrowserPage>& page, bool wasSelected);
    void releaseFromBudget(const std::shared_ptr<BrowserPage>& gone, const std::string& key);
    void finishQuit();
    void armQuitStall();
    platform::Executor& artifactQueue() const;
    bool mounted(const BrowserPage& page) const;
    void installLifecycleCallbacks();
    bool lifecyclePreflight() const;

    struct RegistryDeleter {
        void operator()(PageRegistry* registry) const { pages_destroy(registry); }
    };

    BrowserBridgeServices m_services;
    BrowserRuntime* m_runtime = nullptr;
    std::string m_initialURL;
    BridgeSettings m_settings;
    BridgeHostingMode m_mode;
    BridgeTallies m_tallies;
    std::unique_ptr<PageRegistry, RegistryDeleter> m_registry;
    std::unique_ptr<PlenixHostViewPort> m_view;
    std::shared_ptr<PageBudget> m_budget;

    PressureReading m_pressure;
    QuitSequence m_quit;
    std::string m_diagnosticsDirectory;
    bool m_keepsPageTimeline = false;
    std::uint64_t m_physicalBytes = 0;
    PlenixVisits m_visits;

    ScrollMemory m_scrolls;
    PageTable m_table {*this};
    PageReadiness m_readiness;
    FrameTexts m_texts;
    LifecyclePasses m_passes;
    PendingPopups m_popups;
    PendingTimers m_startChecks;
    PlenixDeletion m_deletion;
    FocusOrigin m_focusOrigin;
    CloseQueue m_closes;
    std::unique_ptr<PageTimeline> m_pageTimeline;
    MemorySamplePacing m_memorySamples;
    ArtifactWrites m_artifactWrites;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);

    BrowserBridgeDelegate* m_delegate = nullptr;
    PlenixEmbeddedPageFactory* m_embeddedPages = nullptr;
    BrowserBridgeCallbacks m_callbacks;
    bool m_mediaNavigationEnabled = false;
    bool m_linkMenuEnabled = false;
    std::uint64_t m_privateContextCount = 0;

    HoverPromotion m_hover {*this};
    WaitingReports m_waiting {*this};
};

} // namespace plenix::native
