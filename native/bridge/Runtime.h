#pragma once

#include "engine/windowless/RuntimeEngine.h"
#include "native/bridge/BridgeRecords.h"
#include "native/bridge/BridgeSettings.h"
#include "native/bridge/Telemetry.h"

#include <QApplication>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QEvent;
class QLockFile;

namespace plenix::engine::windowless {
class PageBrowser;
}

namespace plenix::native {

namespace devhost {
class PageClient;
}

using engine::windowless::ProfileLifetime;

// Makes the engine's browser of one page over the website session, reporting to `client`, and
// showing `address`. Null, with `error` said, when the engine refused the page.
using EnginePageMaker =
    std::function<std::shared_ptr<engine::windowless::PageBrowser>(engine::windowless::WebsiteSession& session,
        const std::shared_ptr<devhost::PageClient>& client, const std::string& address, std::string& error)>;

// Why the development runtime did not start. The numbers are the error codes it reports.
enum class RuntimeError {
    engineMissing = 1,
    initializationFailed = 2,
    websiteSessionFailed = 3,
};

std::string_view describe(RuntimeError error);

// Pages draw through the plenix view unless a renderer other than the plenix one was chosen
// without manual frames.
[[nodiscard]] bool windowlessRenderingEnabled(const EnvironmentLookup& environment);

// The switches a runtime's start honours, read from the environment by whoever starts it; the
// defaults are those of an environment that sets none.
struct RuntimeSwitches {
    bool windowlessRendering = true;
    bool testMode = false; // PLENIX_TEST_MODE "1": the engine keeps no secrets in the system's keychain

    static RuntimeSwitches read(const EnvironmentLookup& environment);

    friend bool operator==(const RuntimeSwitches&, const RuntimeSwitches&) = default;
};

class BrowserRuntime;

// The application object of the development host: it hands every input event to the runtime's
// recorder and turns a quit into the runtime's termination request.
class BrowserApplication final : public QApplication {
public:
    BrowserApplication(int& argc, char** argv);
    ~BrowserApplication() override;

    static BrowserApplication* shared();

    void setRuntime(BrowserRuntime* runtime) { m_runtime = runtime; }
    BrowserRuntime* runtime() const { return m_runtime; }
    bool isHandlingSendEvent() const { return m_handlingSendEvent; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    BrowserRuntime* m_runtime = nullptr;
    bool m_handlingSendEvent = false;
};

// The native layer's runtime object of a window. It holds the window's activity recorder and
// forwards to it; without one, recording calls do nothing. Main thread only.
class BrowserRuntime {
public:
    explicit BrowserRuntime(TelemetryEnvironment telemetry);
    ~BrowserRuntime();

    // Makes a BrowserApplication the application object; must run before anything else creates one.
    [[nodiscard]] static std::unique_ptr<BrowserApplication> prepareApplication(int& argc, char** argv);

    // The engine this runtime starts. Without one a start fails as a missing engine.
    void setEngine(std::unique_ptr<engine::windowless::RuntimeEngine> engine);

    // Locks the profile folder and creates the website session. On failure the runtime is shut
    // down (a disposable folder is deleted).
    [[nodiscard]] std::expected<void, RuntimeError> startWithProfilePath(const std::filesystem::path& profile,
        ProfileLifetime lifetime, const RuntimeSwitches& switches);
    bool isStarted() const { return m_started; }
    engine::windowless::WebsiteSession* websiteContext() const { return m_websiteContext.get(); }
    // Pages are windowless (drawn by the plenix view) rather than windowed; chosen at start.
    bool windowlessRendering() const { return m_windowlessRendering; }
    bool mockKeychain() const { return m_mockKeychain; }
    // How the bridge's pages get their engine browser; without one the engine makes no pages.
    void setPageMaker(EnginePageMaker maker) { m_pageMaker = std::move(maker); }
    const EnginePageMaker& pageMaker() const { return m_pageMaker; }
    // Stops the engine, releases the profile lock and deletes a disposable folder.
    void shutdown();
    // The engine's threads are gone (the application object was destroyed): a disposable folder
    // that the engine wrote into again after shutdown is deleted once more.
    void engineStopped();

    // A quit of the application goes to `quitRequested` when there is one; the owner closes its
    // windows and calls finishTermination.
    void setQuitRequested(std::function<void()> requested) { m_quitRequested = std::move(requested); }
    const std::function<void()>& quitRequested() const { return m_quitRequested; }
    // Asks the application to end: through `quitRequested`, else at once. False when the
    // request went to `quitRequested`.
    bool requestTermination();
    // Shuts down and ends the application, once.
    void finishTermination();
    // How the application ends; QCoreApplication::exit unless a test says otherwise.
    void setExit(std::function<void()> exit) { m_exit = std::move(exit); }

    BrowserRuntime(const BrowserRuntime&) = delete;
    BrowserRuntime& operator=(const BrowserRuntime&) = delete;

    // Replaces the recorder with a new one writing into `directory`; an old one is dropped unwritten.
    void startRecordingAtPath(std::string directory, std::map<std::string, std::string> identities);
    void recordKind(std::uint32_t kind, std::uint64_t generation, const ArtifactID& artifact);
    void recordPageEvent(const BrowserEvent& event);
    void recordInput(const QEvent& event);
    // Writes the recording and then runs `completion`; at once when nothing is recorded.
    void finishRecording(std::function<void()> completion);

    bool isRecording() const { return m_recorder != nullptr; }

private:
    TelemetryEnvironment m_telemetry;
    std::unique_ptr<BrowserTelemetry> m_recorder;
    std::unique_ptr<engine::windowless::RuntimeEngine> m_engine;
    std::unique_ptr<engine::windowless::WebsiteSession> m_websiteContext;
    std::unique_ptr<QLockFile> m_profileLock;
    std::filesystem::path m_disposableProfilePath;
    std::filesystem::path m_deletedProfilePath;
    std::function<void()> m_quitRequested;
    std::function<void()> m_exit;
    EnginePageMaker m_pageMaker;
    bool m_started = false;
    bool m_windowlessRendering = true;
    bool m_mockKeychain = false;
    bool m_terminated = false;
};

} // namespace plenix::native
