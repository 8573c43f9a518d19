// plenix-devhost: the development host. It runs the engine itself with a throw-away profile and
// shows one page in a window of its own: windowed, or windowless on a board of its frames. Built beside the bundle, never inside it.

#include "engine/devhost/DevToolsEndpoint.h"
#include "engine/devhost/DevelopmentHost.h"
#include "engine/devhost/QuickEngine.h"
#include "native/bridge/Runtime.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QUuid>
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
    // The engine reads its DevTools address when it starts.
    std::string devToolsError;
    const auto devToolsPort = engine::devhost::enableRemoteDebugging(native::processEnvironment(), devToolsError);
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

    native::BrowserRuntime runtime(native::TelemetryEnvironment {});
    runtime.setEngine(std::make_unique<engine::devhost::QuickEngine>());
    const std::filesystem::path profile = std::filesystem::temp_directory_path() / "PlenixBrowserDevProfiles"
        / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    if (error) {
        std::fprintf(stderr, "plenix-devhost: %s\n", error.message().c_str());
        return 1;
    }
    if (auto started = runtime.startWithProfilePath(profile, native::ProfileLifetime::disposable); !started) {
        std::fprintf(stderr, "plenix-devhost: %s\n", std::string(native::describe(started.error())).c_str());
        return 1;
    }
    std::fprintf(stderr, "plenix-devhost: profile %s\n", profile.c_str());
    std::fprintf(stderr, "plenix-devhost: devtools 127.0.0.1:%u\n", unsigned(*devToolsPort));
    auto host = std::make_shared<engine::devhost::DevelopmentHost>(
        runtime, initialAddress(argc, argv), *devToolsPort, profile / "Media Staging");
    host->open();
    const int status = application->exec();
    host.reset();
    runtime.shutdown();
    // The engine stops with the application object; what it flushed after shutdown goes too.
    application.reset();
    runtime.engineStopped();
    std::fprintf(stderr, "plenix-devhost: ended\n");
    return status;
}
