#pragma once

#include "native/bridge/BridgeSettings.h"
#include "native/bridge/BrowserHostView.h"
#include "native/bridge/MediaNavigation.h"
#include "native/bridge/PageClient.h"
#include "native/bridge/Runtime.h"

#include <QPointer>
#include <QWidget>

class QQuickWebEngineProfile;

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace plenix::engine::devhost {

class DevToolsPagePinch;
class FrameBoard;
class QuickPage;
class QuickSignals;
class WindowlessQuickPage;

// The host's switches, read from the process environment once where the host is made.
struct DevelopmentHostSwitches {
    bool manualFrames = false; // PLENIX_MANUAL_FRAMES "1"
    bool remoteProbe = false;
    // PLENIX_FAULT, in test mode only: the board's injected fault.
    std::optional<std::string> fault;
    // PLENIX_TELEMETRY_DIR: where the board keeps its records.
    std::optional<std::string> telemetryDirectory;
    native::MediaSetupFailure mediaSetupFailure = native::MediaSetupFailure::none;

    static DevelopmentHostSwitches read(const native::EnvironmentLookup& environment);
};

// The development host's one window and its one page: windowed, or windowless on a board that
// shows its caption and frames. The close button asks the application to quit; the runtime hands
// the quit here, the page closes, then the runtime ends. What the page reports is logged.
class DevelopmentHost final : public native::devhost::PageClientHost,
                              public std::enable_shared_from_this<DevelopmentHost> {
public:
    // Windowless pages talk DevTools to the engine at `devToolsPort` on 127.0.0.1, when given, and
    // save the media they navigate to into `mediaStaging`, when given.
    DevelopmentHost(native::BrowserRuntime& runtime, std::string address, DevelopmentHostSwitches switches,
        std::optional<std::uint16_t> devToolsPort = std::nullopt, std::filesystem::path mediaStaging = {});
    ~DevelopmentHost() override;

    void open();
    QWidget* window() const { return m_window.get(); }

    // What the client asks of its page and bridge.
    bool usesPlenix() const override { return m_windowless; }
    void emitEvent(native::BrowserEventKind kind, std::string value) override;
    bool openedByPage() const override { return false; }
    bool automaticClose() const override { return false; }
    void cancelledClose() override;
    void completedClose() override;
    native::BrowserHostView* hostView() override { return m_hostView; }
    bool protects() const override { return m_windowless; }
    void protect(native::devhost::ProtectionReason reason, bool on) override;
    void markPreviewDirty() override;
    void showBrowser(const std::shared_ptr<windowless::PageBrowser>&,
        std::shared_ptr<windowless::DevToolsSequence>) override
    {
    }
    void captionMovedWithinDocument(const std::string&) override { }
    void mediaNavigationEvent(const std::string& kind, const nlohmann::json& payload) override;
    void openLink(const std::string& address, const std::string& referrer) override;
    std::shared_ptr<native::devhost::PopupClient> preparePopup() override { return nullptr; }
    void setDialogOpen(bool) override { }
    bool asksBeforeUnload() const override { return false; }
    void confirmUnload(std::function<void(bool)>) override { }
    void cancelUnload() override { }
    void activity(std::int32_t code) override;
    void lifecycleResult(bool frozen, bool success, std::uint64_t operation) override;
    native::WindowlessPageView* windowlessView() override;
    std::uint64_t pageID() const override { return 1; }
    bool provisionalFocus() const override { return false; }
    bool manualFrames() const override { return m_switches.manualFrames; }
    bool mediaNavigationEnabled() const override;
    bool linkMenuEnabled() const override { return false; }
    platform::TimerService& timers() override;
    std::optional<native::MediaNavigation::Services> mediaServices() override;
    void deliverPageMessage(std::string) override { }
    void pageRequestedClose() override { }
    bool canAutomaticallyClose() override { return true; }
    std::shared_ptr<PageClientHost> reserveNewContext(const std::string& address, bool gesture, bool foreground,
        std::uint64_t order) override;
    void trackPopup(std::int32_t, PageClientHost&) override { }
    void abortChild(std::int32_t) override { }
    void captionCommitted(const std::string&) override { }
    void captionReceivedTitle(const std::string& title) override;
    void captionFinishedAt(const std::string&) override { }
    void updateFaviconCandidates(const std::vector<std::string>&) override { }
    void updateProgress(double) override { }
    bool retainingFocusPixels() const override { return false; }
    // The one page's plenix, so its titles reach the caption.
    std::uint64_t plenixID() const override { return m_windowless ? 1 : 0; }
    void commitFocusedNavigation() override { }
    double pageBackingScale() const override;

private:
    void attach();
    void openWindowless(QQuickWebEngineProfile& profile);
    void quitRequested();

    native::BrowserRuntime& m_runtime;
    std::string m_address;
    std::optional<std::uint16_t> m_devToolsPort;
    std::filesystem::path m_mediaStaging;
    DevelopmentHostSwitches m_switches;
    std::unique_ptr<QWidget> m_window;
    QPointer<native::BrowserHostView> m_hostView;
    std::shared_ptr<native::devhost::PageClient> m_client;
    std::shared_ptr<windowless::PageBrowser> m_page;
    std::shared_ptr<WindowlessQuickPage> m_windowlessPage;
    QPointer<FrameBoard> m_board;
    std::shared_ptr<DevToolsPagePinch> m_pinch;
    QPointer<QuickSignals> m_signals;
    bool m_windowless = false;
    bool m_quitting = false;
};

} // namespace plenix::engine::devhost
