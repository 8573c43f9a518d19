#pragma once

#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "app/host/SafeStorage.h"
#include "platform/Export.h"
#include "platform/qt/Bundle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

extern "C" {
// The runtime calls this once on its main thread with the framework's loader handle:
// 0 when the client has taken over, -1 on any failure.
PLENIX_EXPORT std::int32_t QVKClientMain(void* launcherFrameworkHandle);
}

namespace plenix::sdk {
class ChromiumRuntime;
}

namespace plenix::host {

// Starts the client over the host's neighbours; the client entry hands in the browser windows'.
std::int32_t plenixClientMain(void* launcherFrameworkHandle, const std::function<HostNeighbours()>& neighbours);

// What start-up takes from the system. Tests replace members before calling the entry.
struct ClientStartup {
    static std::function<platform::Bundle()> mainBundle;
    static std::function<SafeStorageStatus(const std::string& service, const std::string& account)> lookUpSafeStorage;
    // How the host's handlers reach the runtime object.
    static std::function<std::unique_ptr<HostRuntimeHandlers>(sdk::ChromiumRuntime&)> handlers;
    // The host's desktop, capture rules and profile folders, when not the ones the entry hands in.
    static std::function<HostNeighbours()> neighbours;
};

// The start-up failure line: "Plenix Chromium startup: ", the description, one line feed.
std::string startupFailureLine(const std::string& description);

} // namespace plenix::host
