#include "app/host/PlenixClient.h"

#include "app/host/MainPlenix.h"
#include "app/host/TerminationFlush.h"
#include "launcher/AlphaSignupRecord.h"
#include "launcher/LaunchFailure.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "platform/qt/QtLog.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace plenix::host {

namespace {

constexpr const char* safeStorageMessage =
    "Plenix could not access its Safe Storage item. Unlock your Keychain or allow access, then try again.";

void writeStartupFailure(const std::string& description)
{
    const auto line = startupFailureLine(description);
    // One write, so that the line is never interleaved with another writer's.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

bool onApplicationThread()
{
    const auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace

std::function<platform::Bundle()> ClientStartup::mainBundle = [] { return platform::Bundle::main(); };
std::function<SafeStorageStatus(const std::string&, const std::string&)> ClientStartup::lookUpSafeStorage =
    lookUpSafeStorageItem;
std::function<std::unique_ptr<HostRuntimeHandlers>(sdk::ChromiumRuntime&)> ClientStartup::handlers =
    [](sdk::ChromiumRuntime& runtime) { return std::make_unique<RuntimeObjectHandlers>(runtime); };
std::function<HostNeighbours()> ClientStartup::neighbours;

std::string startupFailureLine(const std::string& description)
{
    return "Plenix Chromium startup: " + description + "\n";
}

std::int32_t plenixClientMain(void* launcherFrameworkHandle, const std::function<HostNeighbours()>& neighbours)
{
    // The library carries its own copy of the platform layer, so the engine host's record of
    // its main thread does not reach here: the thread is checked against Qt's and recorded.
    if (!onApplicationThread())
        return -1;
    platform::recordMainThread();
    platform::installQtLogSink();

    auto bundle = ClientStartup::mainBundle();
    const auto identifier = bundle.identifier();
    if (!identifier)
        return -1;

    const auto status = ClientStartup::lookUpSafeStorage(*identifier + " Safe Storage", *identifier);
    if (!safeStorageAllowsStartup(status)) {
        launcher::LaunchFailure::message = safeStorageMessage;
        launcher::LaunchFailure::run(launcher::processArgumentVector());
        return -1;
    }

    auto runtime = sdk::ChromiumRuntime::create(launcherFrameworkHandle, platform::MainQueue::executor());
    if (!runtime) {
        writeStartupFailure(runtime.error().description());
        return -1;
    }
    // A framework of another build is refused before anything is handed to it.
    if (const auto info = (*runtime)->runtimeInfo(); !info) {
        writeStartupFailure(info.error().description());
        return -1;
    }
    auto handlers = ClientStartup::handlers(**runtime);
    auto host = MainPlenixChromiumHost::create(*runtime, std::move(handlers), std::move(bundle));
    host->setNeighbours(ClientStartup::neighbours ? ClientStartup::neighbours() : neighbours());
    if (const auto registered = (*runtime)->registerClient(); !registered) {
        writeStartupFailure(registered.error().description());
        // The host and the runtime object go with this scope, so none of their handlers runs.
        return -1;
    }
    MainPlenixChromiumHost::active = std::move(host);
    // From here on a termination signal saves what it can before the exit.
    TerminationFlush::install();
    return 0;
}

} // namespace plenix::host
