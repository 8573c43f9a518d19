// plenix-devhost: the development host. It runs the engine itself with a throw-away profile and
// shows one page in a window of its own: windowed, or windowless on a board of its frames. Built beside the bundle,
// never inside it.

#include "engine/devhost/DevToolsEndpoint.h"
#include "engine/devhost/DevelopmentHost.h"
#include "app/window/BrowserModel.h"
#include "app/window/NativeWindowParts.h"
#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/QuickPageMaker.h"
#include "native/bridge/Runtime.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"

#include <QCoreApplication>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string initialAddress(int argc, char** argv)
{
    if (const char* given = std::getenv("PLENIX_INITIAL_URL"); given && *given)
        return given;
    if (argc > 1)
        return argv[1];
    return "about:blank";
}

} // namespace

int main(int argc, char** argv)
{
    using namespace plenix;
    // The engine refuses to start its sandbox as root; elsewhere the sandbox stays on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Every switch is read from the process environment here, once.
    const native::EnvironmentLookup environment = native::processEnvironment();
    // The engine reads its DevTools address when it starts.
    std::string devToolsError;
    const auto devToolsPort = engine::devhost::enableRemoteDebugging(environment, devToolsError);
    if (!devToolsPort) {
        std::fprintf(stderr, "plenix-devhost: %s\n", devToolsError.c_str());
        return 2;
    }
    QtWebEngineQuick::initialize();
    auto application = native::BrowserRuntime::prepareApplication(argc, argv);
    platform::recordMainThread();

    if (!engine::devhost::quickModulesPresent()) {
        std::fprintf(stderr,
            "plenix-devhost: the QML modules QtQuick and QtWebEngine are not installed "
            "(qml6-module-qtquick, qml6-module-qtwebengine); run scripts/install-deps.\n");
        return 2;
    }

    // One window over a window model without embedded pages: the model picks the profile folder and
    // starts the runtime on it. The host's one page is its own, so the model's bridge hosts none.
    window::NativeWindowServices services;
    // The model's bridge reads the environment as a legacy, windowed one.
    const native::BridgeSettings bridgeSettings =
        native::BridgeSettings::read([&environment](std::string_view name) -> std::optional<std::string> {
            if (name == "PLENIX_MANUAL_FRAMES")
                return std::nullopt;
            if (name == "PLENIX_RENDERER")
                return "legacy";
            return environment(name);
        });
    services.bridgeServices = [bridgeSettings] {
        auto bridge = native::BrowserBridgeServices::system();
        bridge.settings = bridgeSettings;
        return bridge;
    };
    services.runtimeSwitches = native::RuntimeSwitches::read(environment);
    services.terminate = [] { QCoreApplication::exit(0); };
    services.makeEngine = [] { return std::make_unique<engine::devhost::QuickEngine>(); };
    services.pageMaker = engine::devhost::quickPageMaker(*devToolsPort);
    services.temporaryDirectory = std::filesystem::temp_directory_path();
    window::NativeWindowParts parts(std::move(services));
    window::BrowserModelOptions options;
    options.mainQueue = &platform::MainQueue::executor();
    auto model = window::BrowserModel::create(options, parts);
    if (!model || !*model || !(*model)->runtimeStarted.peek() || !(*model)->standaloneProfile()) {
        const auto* failed =
            model && *model ? std::get_if<window::LoadState::Failed>(&(*model)->state.peek().load.value) : nullptr;
        std::fprintf(stderr, "plenix-devhost: %s\n", failed ? failed->reason.c_str() : "the window could not be made");
        return 1;
    }
    native::BrowserRuntime& runtime = dynamic_cast<window::NativeWindowRuntime&>((*model)->runtime()).runtime();
    const std::filesystem::path profile = *(*model)->standaloneProfile();
    std::fprintf(stderr, "plenix-devhost: profile %s\n", profile.c_str());
    std::fprintf(stderr, "plenix-devhost: devtools 127.0.0.1:%u\n", unsigned(*devToolsPort));
    auto host = std::make_shared<engine::devhost::DevelopmentHost>(runtime, initialAddress(argc, argv),
        engine::devhost::DevelopmentHostSwitches::read(environment), *devToolsPort, profile / "Media Staging");
    host->open();
    const int status = application->exec();
    host.reset();
    runtime.shutdown();
    // The engine stops with the application object; what it flushed after shutdown goes too.
    application.reset();
    runtime.engineStopped();
    model->reset();
    std::fprintf(stderr, "plenix-devhost: ended\n");
    return status;
}
