/*
 * Sets up a window's bridge, ties it to a page budget, and carries signals between the plenix
 * view, the page registry, the page table and the app. The setup in create runs in a fixed order:
 * services, view, registry, budget, then callbacks, with a legacy bridge leaving early. What the
 * view reports reaches the app either through an optional callback or as a BrowserEvent handed to
 * the delegate. Memory pressure is recorded, passed on to the view and the app when it changes,
 * and followed by a lifecycle service pass.
 */
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "platform/qt/QtTimerDriver.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace plenix::native {

// duration_cast drops the fraction, so 1,999 microseconds become 1 ms.
std::uint64_t lifecycleTime(const platform::Clock& clock)
{
    const auto since = clock.now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

namespace {

// Built on first use and then shared, so the default services and the default timer service run on
// the same clock object.
platform::SteadyClock& steadyClock()
{
    static platform::SteadyClock steady;
    return steady;
}

} // namespace

BrowserBridgeServices BrowserBridgeServices::system()
{
    BrowserBridgeServices services;
    services.clock = &steadyClock();
    services.physicalMemory = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGESIZE);
        // sysconf answers -1 when it cannot tell, which would turn into a huge unsigned number; 0
        // stands for unknown instead. For example, 4,194,304 pages of 4,096 bytes give
        // 17,179,869,184 bytes.
        return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
    };
    return services;
}

std::expected<std::unique_ptr<BrowserBridge>, BrowserBridgeError> BrowserBridge::create(std::string initialURL,
    BrowserRuntime* runtime, BrowserBridge* sharedBudget, bool privatePlenix, BrowserBridgeServices services)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Must come before the rest of the setup: lifecycleNow and the budget use the clock without
    // checking for null.
    if (!services.clock)
        services.clock = &steadyClock();
    // Arguments are evaluated in no fixed order, so the settings are taken out before the call
    // that moves services itself. From then on m_settings holds them, not m_services.settings.
    BridgeSettings settings = std::move(services.settings);

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<BrowserBridge> bridge(
        new BrowserBridge(std::move(initialURL), runtime, std::move(settings), std::move(services)));

    // A legacy bridge hosts one page of its own (made with the page objects): no registry, no
    // view, no page budget.
    if (!bridge->m_mode.registry)
        return bridge;

    std::unique_ptr<PlenixHostViewPort> view;
    if (bridge->m_services.makeHostView)
        view = bridge->m_services.makeHostView(QRectF(0, 0, 1280, 800), privatePlenix);
    // Checked before the budget is touched, so a failure leaves a shared budget as it was; the
    // half-built bridge is destroyed with no budget to withdraw from.
    if (!view)
        return std::unexpected(BrowserBridgeError::hostViewUnavailable);

    bridge->m_registry.reset(pages_create());

    // A legacy bridge has no budget to join, so naming one as sharedBudget makes this bridge the
    // owner of a new budget.
    if (sharedBudget && sharedBudget->m_budget) {
        bridge->m_budget = sharedBudget->m_budget;
        bridge->m_budget->sharesPageBudget = true;
        // The new window starts from the level the other one last heard, since it was not there
        // for earlier observations.
        bridge->m_pressure.heard(sharedBudget->m_pressure.level());
    } else {
        bridge->m_budget = std::make_shared<PageBudget>();
        bridge->m_budget->owner = bridge.get();
        bridge->m_budget->clock = bridge->m_services.clock;
        bridge->m_pressure.heard(PagePressureLevel::unknown);
        // Diagnosis files are never written for private windows, so their budget never asks.
        if (!privatePlenix) {
            bridge->m_diagnosticsDirectory = bridge->m_settings.telemetryDirectory;
            bridge->m_keepsPageTimeline = !bridge->m_diagnosticsDirectory.empty();
            if (bridge->m_keepsPageTimeline)
                bridge->m_pageTimeline = std::make_unique<PageTimeline>();
        }
    }
    bridge->m_budget->windows.push_back(bridge.get());

    if (bridge->m_services.physicalMemory)
        bridge->m_physicalBytes = bridge->m_services.physicalMemory();

    bridge->m_view = std::move(view);
    // The level was recorded before the view was in place, and observePressure tells the view only
    // about changes, so a starting level other than normal is passed on here.
    if (!bridge->m_pressure.normal())
        bridge->m_view->setMemoryPressureOutput(true);
    bridge->m_visits.first();
    pages_select_plenix(bridge->m_registry.get(), bridge->m_view->plenixHandle(), bridge->lifecycleNow(),
        bridge->m_settings.backgroundIdleMs);
    bridge->installViewCallbacks();
    bridge->installLifecycleCallbacks();

    PageBudget& budget = *bridge->m_budget;
    // Only the owner starts a sampler, so windows that share a budget do not each run their own.
    if (budget.owner == bridge.get() && bridge->m_services.makePressureSampler) {
        PagePressureCallbacks callbacks;
        // The sampler belongs to the budget and is stopped before the budget goes.
        callbacks.observation = [&budget](
                                    PagePressureLevel level) { budget.observe(level, lifecycleTime(*budget.clock)); };
        callbacks.sample = [&budget](std::uint64_t bytes, bool complete) {
            // The owner can be destroyed while other windows keep the budget alive; samples are
            // then dropped.
            if (budget.owner)
                budget.owner->m_tallies.takeFootprintSample(bytes, complete, lifecycleTime(*budget.clock));
        };
        budget.pressureSampler = bridge->m_services.makePressureSampler(std::move(callbacks));
    }

    // The app's callback is looked up at each call, so one set after create still takes effect.
    // The raw pointer holds because the bridge owns the view and destroys it first.
    bridge->m_view->setActivityCallback([raw = bridge.get()](std::uint32_t code) {
        if (raw->m_callbacks.activity)
            raw->m_callbacks.activity(code);
    });
    return bridge;
}

// Only stores what it is given; create does the rest. Members are initialised in the order of
// their declaration, so m_settings must stay declared before m_mode, which is read from it.
BrowserBridge::BrowserBridge(std::string initialURL, BrowserRuntime* runtime, BridgeSettings settings,
    BrowserBridgeServices services)
    : m_services(std::move(services))
    , m_runtime(runtime)
    , m_initialURL(std::move(initialURL))
    , m_settings(std::move(settings))
    , m_mode(m_settings.mode)
{
}

BrowserBridge::~BrowserBridge()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The view goes first: its callbacks point back at this bridge.
    m_view.reset();
    // A legacy bridge, or one whose view could not be made, never got a budget.
    if (m_budget) {
        auto& windows = m_budget->windows;
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
        // The budget may live on through other windows, so the pointer to this bridge must not
        // stay behind. No other window is made owner here.
        if (m_budget->owner == this)
            m_budget->owner = nullptr;
    }
}

QWidget* BrowserBridge::hostView() const
{
    return m_view ? m_view->widget() : nullptr;
}

std::uint64_t BrowserBridge::lifecycleNow() const
{
    return lifecycleTime(*m_services.clock);
}

bool BrowserBridge::ownsPageBudget() const
{
    return m_budget && m_budget->owner == this;
}

// The flag lives in the common budget, but only the owner answers true; a window that joined gets
// false here and can be compared through sharesBudgetWith.
bool BrowserBridge::sharesPageBudget() const
{
    return ownsPageBudget() && m_budget->sharesPageBudget;
}

std::uint64_t BrowserBridge::lastObservation() const
{
    return m_budget ? m_budget->lastObservation : 0;
}

void BrowserBridge::setEmbeddedPages(PlenixEmbeddedPageFactory* factory)
{
    m_embeddedPages = factory;
    if (m_view)
        m_view->setHostsEmbeddedPages(factory != nullptr);
}

platform::Executor& BrowserBridge::mainQueue() const
{
    return m_services.mainQueue ? *m_services.mainQueue : platform::MainQueue::executor();
}

platform::TimerService& BrowserBridge::timers() const
{
    if (m_services.timers)
        return *m_services.timers;
    // Never destroyed: page timers may still be cancelled by pages torn down at exit. Made on first
    // use, on the GUI thread, with the application object in place.
    static platform::TimerService* timers = new platform::TimerService(steadyClock());
    // Constructing the driver is all that is needed, so the pointer is not used again; being
    // static, it is built once together with the service.
    static platform::QtTimerDriver* driver = new platform::QtTimerDriver(*timers);
    (void)driver;
    return *timers;
}

void BrowserBridge::pageRequestedClose(BrowserPage& page)
{
    m_table.markRemoving(frameKey(page.plenixID, page.frameID));
}

// A request for a plenix other than the one on show is ignored, because frame ids are passed to
// the view without their plenix.
void BrowserBridge::selectFrame(std::uint64_t frame, std::uint64_t plenix)
{
    if (m_view && plenix == m_view->plenixHandle())
        m_view->selectFrame(frame);
}

void BrowserBridge::observePressure(PagePressureLevel level, std::uint64_t)
{
    // Recorded before the quit check, so the level stays current during a quit even though nothing
    // else happens then.
    const bool changed = m_pressure.heard(level);
    if (m_quit.quitting())
        return;
    if (changed) {
        tracePage("pressure", 0, 0, 0);
        // Cleared before the service pass below, so that pass already runs without the
        // suppressions.
        if (level == PagePressureLevel::normal)
            m_table.clearPolicySuppressions();
        if (m_view)
            m_view->setMemoryPressureOutput(level != PagePressureLevel::normal);
        if (m_callbacks.memoryPressureChanged)
            m_callbacks.memoryPressureChanged(level != PagePressureLevel::normal);
    }
    // Runs for every observation, even when the level stayed the same.
    serviceLifecycle();
}

// Describes the target frame at the moment of the call. Without a live page there, the page id and
// generation stay 0 while plenix and frame are still filled in.
void BrowserBridge::emitEvent(BrowserEventKind kind, std::string value)
{
    BrowserEvent event;
    event.setKind(kind);
    event.value = std::move(value);
    event.plenixID = m_table.targetPlenix();
    event.frameID = m_table.targetFrame();
    if (const auto live = target()) {
        event.pageID = live->pageID;
        event.generation = live->documentGeneration();
    }
    deliver(event);
}

void BrowserBridge::deliver(const BrowserEvent& event)
{
    // Without a delegate the event is dropped, not kept for later.
    if (m_delegate)
        m_delegate->received(*this, event);
}

void BrowserBridge::installViewCallbacks()
{
    // The view belongs to this bridge and goes first when it is destroyed, so its callbacks may
    // hold the bridge directly.
    PlenixHostViewCallbacks callbacks;
    // The app learns when a page's own view is up (or its picture is ready) only from these.
    callbacks.pixelsChanged = [this](std::uint64_t pageID, bool shown, bool preview) {
        // Sent through the page that changed, which need not be the target page that the bridge's
        // own emitEvent would name. An id without a page is ignored.
        if (const auto live = page(pageID))
            live->emitEvent(BrowserEventKind::preview, preview ? "preview" : "pixels", 0, shown);
    };
    callbacks.plenixFocused = [this] { emitEvent(BrowserEventKind::focusTarget, "plenix"); };
    callbacks.frameResizeEnded = [this](std::uint64_t plenix, std::uint64_t frame) {
        // Built by hand because the resized frame may differ from the target frame, which
        // emitEvent would fill in.
        BrowserEvent event;
        event.setKind(BrowserEventKind::captionPublished);
        event.plenixID = plenix;
        event.frameID = frame;
        deliver(event);
    };
    callbacks.headerPointerChanged = [this](std::uint64_t plenix, std::uint64_t frame) {
        if (m_callbacks.headerPointerChanged)
            m_callbacks.headerPointerChanged(plenix, frame);
    };
    callbacks.plenixZoomChanged = [this](double zoom, bool a, bool b, bool c) {
        if (m_callbacks.plenixZoomChanged)
            m_callbacks.plenixZoomChanged(zoom, a, b, c);
    };
    callbacks.anchorsChanged = [this](std::span<const PlenixFrameHeader> headers) {
        // The anchors are converted only when the app listens for them, and the drop projection is
        // announced after them.
        if (!m_callbacks.anchorsChanged)
            return;
        m_callbacks.anchorsChanged(makeFrameAnchors(m_view ? m_view->plenixHandle() : 0, headers));
        if (m_callbacks.dropProjectionChanged)
            m_callbacks.dropProjectionChanged();
    };
    callbacks.filesDropped = [this](const std::vector<std::string>& files, QPointF point) {
        if (m_callbacks.filesDropped)
            m_callbacks.filesDropped(files, point);
    };
    callbacks.visibleContentChanged = [this](std::uint64_t plenix, const std::vector<std::uint64_t>& frames) {
        if (m_callbacks.visibleContentChanged)
            m_callbacks.visibleContentChanged(plenix, frames);
    };
    callbacks.attachBrowser = [this] {
        if (m_view)
            m_view->startRenderer();
    };
    callbacks.inputNotice = [this](const std::string& text) { emitEvent(BrowserEventKind::windowNotice, text); };
    callbacks.renderingStatus = [this](const std::string& text) { emitEvent(BrowserEventKind::renderingStatus, text); };
    callbacks.sceneStatus = [this](const std::string& text, bool flag) {
        // The flag comes first, so a bar inside the text cannot be mistaken for the separator:
        // true with "ready" gives "1|ready".
        emitEvent(BrowserEventKind::sceneStatus, std::string(flag ? "1" : "0") + "|" + text);
    };
    callbacks.pointerPage = [this](std::uint64_t frame, bool hovering) { return pointerPage(frame, hovering); };
    // A click that leaves one web page selected on the board (its header band, a header drag)
    // makes it the frame the window's commands and keys act on.
    callbacks.foregroundSelection = [this](std::uint64_t plenix, std::uint64_t frame) {
        // Selection comes first because emitEvent takes its plenix and frame from the target; the
        // other order would report the previous frame.
        selectPlenix(plenix, frame);
        emitEvent(BrowserEventKind::focusChanged, std::string());
    };
    callbacks.userScroll = [this](std::uint64_t page) { m_scrolls.userScrolled(page); };
    callbacks.chromeScroll = [this](const view::WheelRecord& wheel) {
        return m_callbacks.chromeScroll ? m_callbacks.chromeScroll(wheel) : false;
    };
    callbacks.protection = [this](std::uint64_t page, std::uint32_t bit, bool on) {
        // create makes the registry before it installs these callbacks, so the pointer is set by
        // the time the view can call.
        pages_protect(m_registry.get(), page, bit, on);
    };
    // Frame removal, selection, activation, leave, surface and lost input act on the page table
    // and the effects; they are installed with them.
    m_view->setCallbacks(std::move(callbacks));
}

} // namespace plenix::native
