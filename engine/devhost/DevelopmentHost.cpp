/*
 * Runs one window with one page and answers the page client's questions about it. open() builds
 * the window and the client, and attach() makes the page, either windowed or windowless; a
 * windowless page sends its frames to the client and takes its input from the board. Quitting
 * starts in quitRequested(), which closes the page, and completedClose() then finishes the
 * runtime. The host has to be owned by a shared pointer before open(), since the client is given a
 * weak reference to it.
 */
#include "engine/devhost/DevelopmentHost.h"

#include "engine/devhost/BoardSurface.h"
#include "engine/devhost/DevToolsPagePinch.h"
#include "engine/devhost/FrameBoard.h"
#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/QuickPage.h"
#include "engine/devhost/QuickSignals.h"
#include "engine/devhost/WindowlessQuickPage.h"
#include "native/bridge/BridgeSettings.h"
#include "native/bridge/BrowserHostView.h"
#include "native/bridge/BrowserPage.h"
#include "platform/Uuid.h"
#include "platform/qt/BootTimers.h"
#include "platform/qt/MainQueue.h"

#include <QQuickItem>

#include <QVBoxLayout>

#include <cstdio>

namespace plenix::engine::devhost {

DevelopmentHostSwitches DevelopmentHostSwitches::read(const native::EnvironmentLookup& environment)
{
    DevelopmentHostSwitches switches;
    // An unset variable compares unequal, so just the exact text 1 turns this on.
    switches.manualFrames = environment("PLENIX_MANUAL_FRAMES") == std::optional<std::string>("1");
    switches.remoteProbe = native::PageSwitches::read(environment).remoteProbe;
    // Outside test mode the optional stays empty, and open() then leaves the board's fault alone.
    if (native::testModeOn(environment))
        switches.fault = environment("PLENIX_FAULT").value_or("");
    switches.telemetryDirectory = environment("PLENIX_TELEMETRY_DIR");
    switches.mediaSetupFailure = native::mediaSetupFailureFromEnvironment(environment);
    return switches;
}

DevelopmentHost::DevelopmentHost(native::BrowserRuntime& runtime, std::string address, DevelopmentHostSwitches switches,
    std::optional<std::uint16_t> devToolsPort, std::filesystem::path mediaStaging)
    : m_runtime(runtime)
    , m_address(std::move(address))
    , m_devToolsPort(devToolsPort)
    , m_mediaStaging(std::move(mediaStaging))
    , m_switches(std::move(switches))
{
}

DevelopmentHost::~DevelopmentHost()
{
    // The board belongs to the window and outlives this body, while these callbacks point at this
    // host and the page, so they are cleared before the page goes.
    if (m_board) {
        m_board->setPageInput(nullptr, nullptr, nullptr);
        m_board->pinchBegan = nullptr;
        m_board->pinchChanged = nullptr;
    }
    if (m_pinch)
        m_pinch->detach();
    // Parented to the window, which would delete it later than the page it watches; the QPointer
    // is null if it is already gone.
    delete m_signals;
    m_page.reset();
    m_windowlessPage.reset();
}

void DevelopmentHost::open()
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName("devhost.window");
    m_window->setWindowTitle(QStringLiteral("Plenix Development Host"));
    m_window->resize(1024, 720);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Settled before the view joins the window, as attach() may run from there and chooses the
    // kind of page by it.
    m_windowless = m_runtime.windowlessRendering();
    m_client = native::devhost::PageClient::create(weak_from_this(), false, platform::MainQueue::executor(),
        m_switches.remoteProbe);
    m_runtime.setQuitRequested([this] { quitRequested(); });
    m_hostView = new native::BrowserHostView();
    m_hostView->setObjectName("devhost.page");
    if (m_windowless) {
        m_board = new FrameBoard(m_hostView);
        // Faults are injected only in test mode.
        if (m_switches.fault)
            m_board->setFault(*m_switches.fault);
        if (m_switches.telemetryDirectory)
            m_board->startTelemetry(*m_switches.telemetryDirectory);
        auto* boardLayout = new QVBoxLayout(m_hostView);
        boardLayout->setContentsMargins(0, 0, 0, 0);
        boardLayout->addWidget(m_board);
    }
    m_hostView->setOwner({[this] { attach(); }, [](std::int64_t) {}});
    // The page is made once the view is in the window, which may be right here.
    layout->addWidget(m_hostView);
    m_window->show();
}

void DevelopmentHost::attach()
{
    // Attaching again keeps the existing page, and a host that is quitting makes none.
    if (m_page || m_quitting)
        return;
    std::string error;
    auto* profile = profileOf(m_runtime.websiteContext());
    if (!profile) {
        std::fprintf(stderr, "plenix-devhost: %s\n",
            std::string(native::describe(native::RuntimeError::websiteSessionFailed)).c_str());
        m_runtime.finishTermination();
        return;
    }
    m_signals = new QuickSignals(
        m_client, [this] { return pageBackingScale(); }, m_window.get());
    if (m_windowless) {
        openWindowless(*profile);
        return;
    }
    auto page = QuickPage::create(*profile, m_address, error);
    if (!page) {
        std::fprintf(stderr, "plenix-devhost: the page could not be made: %s\n", error.c_str());
        m_runtime.finishTermination();
        return;
    }
    page->setClosing(
        {[client = m_client] { return client->doClose(); }, [client = m_client] { client->onBeforeClose(); }});
    m_signals->watch(*page->item(), *profile);
    m_page = page;
    m_client->onAfterCreated(m_page);
}

void DevelopmentHost::openWindowless(QQuickWebEngineProfile& profile)
{
    std::string error;
    const auto size = m_client->viewRect();
    m_windowlessPage =
        WindowlessQuickPage::create(profile, QSize(size.width, size.height), m_address, error, m_devToolsPort);
    if (!m_windowlessPage) {
        std::fprintf(stderr, "plenix-devhost: the page could not be made: %s\n", error.c_str());
        m_runtime.finishTermination();
        return;
    }
    // The input callbacks below keep this bare reference; the destructor clears them before it
    // releases the page.
    WindowlessQuickPage& page = *m_windowlessPage;
    // Looked up at each call, since the destructor releases the page while the board still exists.
    m_board->surface().invalidatePage = [this] {
        if (m_windowlessPage)
            m_windowlessPage->invalidate();
    };
    m_board->setPageInput(
        &page, [&page](QKeyEvent& event) { page.sendKey(event); }, [&page] { page.focus(); });
    m_board->pinchBegan = [this](QPointF point) {
        if (!m_windowlessPage)
            return;
        // Made at the first pinch and reused for later ones; it takes its request ids from the
        // client's sequence rather than counting its own.
        if (!m_pinch)
            m_pinch = DevToolsPagePinch::create(m_client->sequence(), platform::MainQueue::executor());
        // The host has no plenix to return to: the pinch's end is only told.
        m_pinch->begin(m_windowlessPage, point, [] { std::fprintf(stderr, "plenix-devhost: pinch returned\n"); });
    };
    m_board->pinchChanged = [this](double magnification, bool ended) {
        if (m_pinch)
            m_pinch->update(magnification, ended);
    };
    // The size passed in is ignored: the client's view rectangle decides, as it did when the page
    // was made.
    m_board->pageResized = [this](QSize) {
        const auto size = m_client->viewRect();
        if (m_windowlessPage)
            m_windowlessPage->resize(QSize(size.width, size.height));
    };
    page.frameRendered = [this] {
        if (!m_windowlessPage)
            return;
        const QSize size = m_windowlessPage->size();
        m_client->onAcceleratedPaint(native::PaintElement::view,
            {m_windowlessPage->texture(), size.width(), size.height()});
    };
    m_signals->watch(*page.item(), profile);
    // Both members share one page: m_page serves the paths common to both kinds, and each must be
    // released for the page to go.
    m_page = m_windowlessPage;
    m_client->onAfterCreated(m_page);
}

void DevelopmentHost::emitEvent(native::BrowserEventKind kind, std::string value)
{
    std::fprintf(stderr, "plenix-devhost: event %lld %s\n", static_cast<long long>(kind), value.c_str());
}

// There are three ways out: with no page the runtime ends here, a windowless page is closed by
// force within this call, and a windowed one is asked to close, with cancelledClose() clearing the
// flag if that is called off.
void DevelopmentHost::quitRequested()
{
    // Set first, because completedClose() finishes the runtime only while this holds, and it may
    // be reached from within the calls below.
    m_quitting = true;
    if (!m_client->browser()) {
        m_runtime.finishTermination();
        return;
    }
    if (m_windowless) {
        // A windowless page has no unload round trip of its own yet: it closes at once.
        (void)m_client->doClose();
        m_windowlessPage->closeBrowser(windowless::CloseMode::forced);
        m_client->onBeforeClose();
        return;
    }
    m_client->requestClose();
}

bool DevelopmentHost::mediaNavigationEnabled() const
{
    // All three are needed: a windowless page, a DevTools port to reach it through and a folder to
    // save into.
    return m_windowless && m_devToolsPort && !m_mediaStaging.empty();
}

std::optional<native::MediaNavigation::Services> DevelopmentHost::mediaServices()
{
    return native::MediaNavigation::Services {platform::MainQueue::executor(), platform::bootTimers(),
        m_switches.mediaSetupFailure};
}

void DevelopmentHost::mediaNavigationEvent(const std::string& kind, const nlohmann::json& payload)
{
    // Invalid UTF-8 in the payload is replaced, because dump() would otherwise throw over a log
    // line.
    std::fprintf(stderr, "plenix-devhost: media %s %s\n", kind.c_str(),
        payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    const auto media = m_client ? m_client->mediaNavigation() : nullptr;
    if (!media || !payload.is_object())
        return;
    const std::string token = payload.value("token", std::string());
    if (kind == "candidate") {
        // The host has no media viewer of its own: it keeps every offered file.
        std::error_code error;
        std::filesystem::create_directories(m_mediaStaging, error);
        // The token becomes the file name, so one that is not a UUID is declined; so is the file
        // when the folder cannot be made. A folder that already exists is no error.
        if (error || !platform::Uuid::parse(token)) {
            media->decline(token);
            return;
        }
        media->accept(token, (m_mediaStaging / token).string());
    } else if (kind == "acquired") {
        // The saved file becomes a history entry of its own.
        media->commit(token, platform::Uuid::random().text(), false);
    }
}

void DevelopmentHost::markPreviewDirty()
{
    // The board shows the page's next frame, which may be the first one the hold lets through.
    if (m_windowlessPage)
        m_windowlessPage->invalidate();
}

void DevelopmentHost::protect(native::devhost::ProtectionReason reason, bool on)
{
    std::fprintf(stderr, "plenix-devhost: protection %u %s\n", static_cast<unsigned>(reason), on ? "on" : "off");
}

void DevelopmentHost::activity(std::int32_t code)
{
    std::fprintf(stderr, "plenix-devhost: activity %d\n", code);
}

void DevelopmentHost::lifecycleResult(bool frozen, bool success, std::uint64_t operation)
{
    std::fprintf(stderr, "plenix-devhost: lifecycle %s %s %llu\n", frozen ? "frozen" : "active",
        success ? "done" : "failed", static_cast<unsigned long long>(operation));
}

native::WindowlessPageView* DevelopmentHost::windowlessView()
{
    // Null for a windowed page and, through the QPointer, once the board is destroyed.
    return m_board.data();
}

platform::TimerService& DevelopmentHost::timers()
{
    return platform::bootTimers();
}

void DevelopmentHost::captionReceivedTitle(const std::string& title)
{
    const QString caption = QString::fromStdString(title);
    // Counted in UTF-16 units, so a character outside the basic plane counts as 2. Titles over 200
    // units are logged by length alone, yet the board gets them whole.
    std::fprintf(stderr, "plenix-devhost: caption %lld units\n", static_cast<long long>(caption.size()));
    if (caption.size() <= 200)
        std::fprintf(stderr, "plenix-devhost: title %s\n", title.c_str());
    if (m_board)
        m_board->setCaption(caption);
}

double DevelopmentHost::pageBackingScale() const
{
    return m_window ? m_window->devicePixelRatioF() : 1;
}

void DevelopmentHost::cancelledClose()
{
    // The quit is forgotten too, so a later close of the page alone does not end the runtime.
    m_client->cancelClose();
    m_quitting = false;
}

void DevelopmentHost::completedClose()
{
    // A page that closes without a quit leaves the runtime and the window standing.
    if (m_quitting)
        m_runtime.finishTermination();
}

void DevelopmentHost::openLink(const std::string& address, const std::string&)
{
    if (m_page)
        m_page->loadMainFrame(address);
}

// Refuses every new page by returning null; the gesture flag only picks which notice is logged.
std::shared_ptr<native::devhost::PageClientHost> DevelopmentHost::reserveNewContext(const std::string&, bool gesture,
    bool, std::uint64_t)
{
    // One page, one window: new pages have nowhere to go.
    emitEvent(native::BrowserEventKind::notice,
        gesture ? native::BrowserLinkAdmissionMessage(7)
                : std::string("Popup blocked: the page did not report a user action."));
    return nullptr;
}

} // namespace plenix::engine::devhost
