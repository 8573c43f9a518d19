#pragma once

#include "engine/windowless/DevToolsChannel.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plenix::engine::devhost {

// A page's DevTools channel over the engine's remote debugging on 127.0.0.1. The page loads its
// marker address first; the channel finds the page's target by it in the endpoint's list, then
// talks to the target over one WebSocket. Commands sent before the socket opens wait for it; when
// it never opens, or closes, each command still waiting gets a failed result.
class RemoteDevToolsChannel final : public windowless::DevToolsChannel {
public:
    // The target must appear within `lookingMilliseconds`.
    RemoteDevToolsChannel(std::uint16_t port, QUuid marker, int lookingMilliseconds = 30'000);
    ~RemoteDevToolsChannel() override;

    // The address the page loads first so that its target can be told from any other.
    static std::string markerAddress(const QUuid& marker);
    static bool isMarkerAddress(const std::string& address);
    std::string markerAddress() const;

    // Starts looking for the target; `found` runs once, with whether the target was found.
    void connectToTarget(std::function<void(bool found)> found);
    bool connected() const;

    bool send(std::int32_t id, std::string_view method, std::string_view parameters) override;
    std::unique_ptr<windowless::DevToolsRegistration> observe(
        std::weak_ptr<windowless::DevToolsObserver> observer) override;

private:
    struct Parts;
    std::shared_ptr<Parts> m_parts;
};

} // namespace plenix::engine::devhost
