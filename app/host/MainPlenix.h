#pragma once

#include "app/host/HostServices.h"
#include "app/host/PageEdge.h"
#include "app/host/RuntimeHandlers.h"
#include "platform/qt/Bundle.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/ChromiumUUID.h"

#include <QPointer>
#include <QWidget>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace plenix::sdk {
class ChromiumContext;
class ChromiumDownload;
class ChromiumRuntime;
} // namespace plenix::sdk

namespace plenix::host {

class HostUpdates;
class HostUsage;
class SharedPageBudget;

// A regular window's host as the application host drives it and routes its pages' requests.
class RegularPlenixHost : public PageRoutes {
public:
    virtual sdk::ChromiumUUID windowID() const = 0;
    virtual void receive(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& page) = 0;
    virtual void chooseFile(const std::shared_ptr<ChromiumFileChooserRequest>& request) = 0;
    virtual void presentDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) = 0;
    virtual void openSettings() = 0;
    virtual void start(QWidget* beside) = 0;
    // Asks the window to close; the host later leaves `regular` and continues the quit.
    virtual void closeRegularWindow() = 0;
    virtual void stop() = 0;
};

// Offers the way back from a page's failed camera or microphone at the window's target, when the
// failure is one the window can show: an http(s) site with a host, the camera, the microphone or both.
void offerCaptureRecovery(const ChromiumCaptureDeviceFailure& failure, CapturePermission& permission,
    const CaptureTarget& target);

// The neighbours of the host that live outside it.
struct HostNeighbours {
    std::shared_ptr<CaptureSiteRules> rules;
    std::shared_ptr<HostDesktop> desktop;
    // The folder of a profile where its capture rules are kept, when it has one.
    std::function<std::optional<std::filesystem::path>(const sdk::ChromiumContext&)> captureProfileDirectory;
};

// The one application host of the process: it answers the runtime's handlers, starts the
// application when the runtime is ready and runs the application-wide quit. Main thread only.
class MainPlenixChromiumHost : public std::enable_shared_from_this<MainPlenixChromiumHost> {
public:
    // Kept by the client entry after a successful registration; the host's stop clears it.
    static std::shared_ptr<MainPlenixChromiumHost> active;

    // Makes the host and installs its fourteen handlers through `handlers` before returning.
    static std::shared_ptr<MainPlenixChromiumHost> create(std::shared_ptr<sdk::ChromiumRuntime> runtime,
        std::unique_ptr<HostRuntimeHandlers> handlers, platform::Bundle mainBundle);
    ~MainPlenixChromiumHost();
    MainPlenixChromiumHost(const MainPlenixChromiumHost&) = delete;
    MainPlenixChromiumHost& operator=(const MainPlenixChromiumHost&) = delete;

    const std::shared_ptr<sdk::ChromiumRuntime>& runtime() const { return m_runtime; }
    HostRuntimeHandlers& handlers() const { return *m_handlers; }
    const std::shared_ptr<sdk::ChromiumContext>& profile() const { return m_profile; }
    std::map<sdk::ChromiumUUID, std::shared_ptr<RegularPlenixHost>>& regular() { return m_regular; }
    const std::map<sdk::ChromiumUUID, std::shared_ptr<IncognitoWindow>>& privateWindows() const
    {
        return m_privateWindows;
    }
    const std::shared_ptr<CaptureSiteRules>& rules() const { return m_neighbours.rules; }
    bool hasBudget() const { return m_hasBudget; }
    // The first opened regular window's page budget, which later windows share.
    const std::shared_ptr<SharedPageBudget>& budget() const { return m_budget; }
    const platform::Bundle& bundle() const { return m_bundle; }
    // The one gate of page preview reads, shared by every window of the process.
    const std::shared_ptr<ChromiumPreviewCaptures>& previewCaptures() const { return m_previewCaptures; }
    const std::shared_ptr<IncognitoSession>& privateSession() const { return m_privateSession; }
    // Set while the profile opens, when statistics can be configured.
    const std::shared_ptr<HostUsage>& usage() const { return m_usage; }
    // The update check; none unless the build is distributed publicly.
    const std::shared_ptr<HostUpdates>& updates() const { return m_updates; }
    const std::shared_ptr<CaptureSiteRules>& privateCaptureRules() const { return m_privateCaptureRules; }

    void setNeighbours(HostNeighbours neighbours) { m_neighbours = std::move(neighbours); }

    using ProfileCompletion =
        std::function<void(std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError>)>;
    // Opens the regular profile once for all regular windows, with its capture rules.
    void openProfile(ProfileCompletion done);
    // A regular window's model is built; the first one gives the shared page budget.
    void installed(QWidget* window, std::shared_ptr<SharedPageBudget> budget = nullptr);
    void newRegularWindow();
    std::shared_ptr<IncognitoWindow> openPrivateWindow();
    // A private window closes: it leaves, its browsing retires and the host may finish.
    void privateWindowWillClose(const IncognitoWindow& window);
    // A private window's own close: always false; the window closes itself once its pages agree.
    bool privateWindowShouldClose(IncognitoWindow& window);

    bool quittingAll() const { return m_quittingAll; }
    void setQuittingAll(bool quitting) { m_quittingAll = quitting; }
    bool finishing() const { return m_finishing; }
    bool started() const { return m_started; }

    void closeNextWindow();
    void finishIfEmpty();
    void showPlenixAbout();
    void openSettings();
    QWidget* aboutWindow() const { return m_aboutWindow; }

private:
    MainPlenixChromiumHost(std::shared_ptr<sdk::ChromiumRuntime> runtime, std::unique_ptr<HostRuntimeHandlers> handlers,
        platform::Bundle mainBundle);
    void installHandlers();
    void start();
    void stop();
    void quitRequested();
    PageRoutes* routesOf(const PagePointer& page) const;
    IncognitoWindow* privateWindowOf(const PagePointer& page) const;
    RegularPlenixHost* regularHostOf(const PagePointer& page) const;
    bool popupPolicy(const sdk::ChromiumPopupRequest& request) const;
    void popupOpenAccepted(const PagePointer& opener, Disposition disposition, std::uint64_t requestID);
    void popupWithDisposition(const PagePointer& opener, const PagePointer& page, Disposition disposition);
    void mediaPermissionRequest(const std::shared_ptr<ChromiumMediaPermissionRequest>& request);
    void captureDeviceFailure(const ChromiumCaptureDeviceFailure& failure);
    void download(const PagePointer& page, const std::shared_ptr<sdk::ChromiumDownload>& download);
    void javaScriptDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request);
    bool windowsMayOpen() const;

    std::shared_ptr<sdk::ChromiumRuntime> m_runtime;
    std::unique_ptr<HostRuntimeHandlers> m_handlers;
    platform::Bundle m_bundle;
    std::shared_ptr<sdk::ChromiumContext> m_profile;
    std::map<sdk::ChromiumUUID, std::shared_ptr<RegularPlenixHost>> m_regular;
    std::map<std::uint64_t, std::shared_ptr<AcceptedLink>> m_acceptedLinks;
    std::map<sdk::ChromiumUUID, std::shared_ptr<IncognitoWindow>> m_privateWindows;
    std::shared_ptr<CaptureSiteRules> m_privateCaptureRules;
    std::shared_ptr<IncognitoSession> m_privateSession;
    std::map<sdk::ChromiumUUID, std::shared_ptr<HostTask>> m_privateRetirements;
    HostNeighbours m_neighbours;
    bool m_hasBudget = false;
    std::shared_ptr<SharedPageBudget> m_budget;
    std::shared_ptr<HostUsage> m_usage;
    std::shared_ptr<HostUpdates> m_updates;
    std::shared_ptr<ChromiumPreviewCaptures> m_previewCaptures = std::make_shared<ChromiumPreviewCaptures>();
    std::unique_ptr<QObject> m_quitMonitor;
    QPointer<QWidget> m_aboutWindow;
    bool m_quittingAll = false;
    bool m_finishing = false;
    bool m_started = false;
};

} // namespace plenix::host
