#pragma once

#include "native/bridge/BridgeSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plenix::engine::devhost {

// The setting that fixes the DevTools port; without it the host picks a free one.
constexpr const char* devToolsPortSetting = "PLENIX_DEVTOOLS_PORT";

// A port number from the setting's text: 1 to 65535, digits only.
std::optional<std::uint16_t> parsePort(const std::string& text);

// A port nothing listens on at 127.0.0.1 now: bound at port 0, read, released.
std::optional<std::uint16_t> freeLoopbackPort();

// Turns on the engine's remote debugging at 127.0.0.1 only, on the setting's port or a free one;
// before the engine starts. Any local process can reach the port: development host only. None,
// with `error` set, when no port could be had.
std::optional<std::uint16_t> enableRemoteDebugging(const native::EnvironmentLookup& environment, std::string& error);

} // namespace plenix::engine::devhost
