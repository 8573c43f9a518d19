/*
 * Chooses a TCP port for the engine's remote debugging and publishes it through the process
 * environment, with failures reported as an empty result and, from the enabling call, a message as
 * well.
 */
#include "engine/devhost/DevToolsEndpoint.h"

#include <QHostAddress>
#include <QTcpServer>

#include <cstdlib>

namespace plenix::engine::devhost {

std::optional<std::uint16_t> parsePort(const std::string& text)
{
    // Five digits bound the value at 99999, so the sum below cannot overflow; 70000 gets through
    // here and fails the range check after the loop.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return std::uint16_t(value);
}

std::optional<std::uint16_t> freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

std::optional<std::uint16_t> enableRemoteDebugging(const native::EnvironmentLookup& environment, std::string& error)
{
    std::optional<std::uint16_t> port;
    // An empty setting counts as unset; a malformed one is an error and never falls back to a free
    // port.
    if (const auto given = environment(devToolsPortSetting); given && !given->empty()) {
        port = parsePort(*given);
        if (!port) {
            error = std::string(devToolsPortSetting) + " is not a port number: " + *given;
            return std::nullopt;
        }
    } else {
        port = freeLoopbackPort();
        if (!port) {
            error = "no free port on 127.0.0.1";
            return std::nullopt;
        }
    }
    // The address always comes with the port, so the engine listens on loopback alone.
    const std::string value = "127.0.0.1:" + std::to_string(*port);
    ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", value.c_str(), 1);
    return port;
}

} // namespace plenix::engine::devhost
