#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::engine::windowless {

// What a page's DevTools agent tells its observers. Every registered observer gets every result
// and every event, always on the main thread.
class DevToolsObserver {
public:
    virtual ~DevToolsObserver();

    // `result` is the UTF-8 JSON text of the command's result.
    virtual void methodResult(std::int32_t id, bool success, std::string_view result) = 0;
    // `parameters` is the UTF-8 JSON text of the event's parameters.
    virtual void event(std::string_view method, std::string_view parameters) = 0;
    virtual void agentDetached() { }
};

// Keeps an observer registered; dropping it unregisters.
class DevToolsRegistration {
public:
    virtual ~DevToolsRegistration();
};

// A page's DevTools endpoint.
class DevToolsChannel {
public:
    virtual ~DevToolsChannel();

    // Sends `method` under `id` with `parameters`, the JSON text of an object. False when the
    // command was refused; then no result for `id` ever arrives.
    [[nodiscard]] virtual bool send(std::int32_t id, std::string_view method, std::string_view parameters) = 0;

    // The channel holds the observer weakly: an observer that is gone is skipped.
    [[nodiscard]] virtual std::unique_ptr<DevToolsRegistration> observe(std::weak_ptr<DevToolsObserver> observer) = 0;
};

// One windowless page as its observers need it: its DevTools channel and its main frame.
class WindowlessBrowser {
public:
    virtual ~WindowlessBrowser();

    virtual DevToolsChannel& devTools() = 0;
    virtual std::string mainFrameAddress() const = 0;
    virtual void loadMainFrame(const std::string& address) = 0;
};

} // namespace plenix::engine::windowless
