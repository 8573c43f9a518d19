#pragma once

#include "app/host/RuntimeHandlers.h"
#include "platform/qt/Bundle.h"
#include "sdk/core/ChromiumUUID.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QObject;

namespace plenix::sdk {
class ChromiumContext;
class ChromiumRuntime;
} // namespace plenix::sdk

namespace plenix::host {

// A regular window's host as the application host drives it.
class RegularPlenixHost {
public:
    virtual ~RegularPlenixHost() = default;
    virtual sdk::ChromiumUUID windowID() const = 0;
    // The window once the host has made it.
    virtual QWidget* window() const = 0;
    virtual void start(QWidget* beside) = 0;
    // Asks the window to close; the host later leaves `regular` and continues the quit.
    virtual void closeRegularWindow() = 0;
    virtual void stop() = 0;
};

// The one application host of the process: it answers the runtime's handlers, starts the
// application when the runtime is ready and runs the application-wide quit. Main thread only.
class MainPlenixChromiumHost : public std::enable_shared_from_this<MainPlenixChromiumHost> {
public:
    // Kept by the client entry after a successful registration; the host's stop clears it.
    static std::shared_ptr<MainPlenixChromiumHost> active;

    // Makes the host and installs its fourteen handlers through `handlers` before returning.
    static std::shared_ptr<MainPlenixChromiumHost> create(std::shared_ptr<sdk::ChromiumRuntime> runtime,
                                                          std::unique_ptr<HostRuntimeHandlers> handlers,
                                                          platform::Bundle mainBundle);
    ~MainPlenixChromiumHost();
    MainPlenixChromiumHost(const MainPlenixChromiumHost&) = delete;
    MainPlenixChromiumHost& operator=(const MainPlenixChromiumHost&) = delete;

    const std::shared_ptr<sdk::ChromiumRuntime>& runtime() const { return m_runtime; }
    HostRuntimeHandlers& handlers() const { return *m_handlers; }
    const std::shared_ptr<sdk::ChromiumContext>& profile() const { return m_profile; }
    std::map<sdk::ChromiumUUID, std::shared_ptr<RegularPlenixHost>>& regular() { return m_regular; }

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

    std::shared_ptr<sdk::ChromiumRuntime> m_runtime;
    std::unique_ptr<HostRuntimeHandlers> m_handlers;
    platform::Bundle m_bundle;
    std::shared_ptr<sdk::ChromiumContext> m_profile;
    std::map<sdk::ChromiumUUID, std::shared_ptr<RegularPlenixHost>> m_regular;
    std::unique_ptr<QObject> m_quitMonitor;
    QPointer<QWidget> m_aboutWindow;
    bool m_quittingAll = false;
    bool m_finishing = false;
    bool m_started = false;
};

} // namespace plenix::host
