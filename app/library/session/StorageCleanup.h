#pragma once

// The clean-up of stored assets nothing refers to any more: every fourth maintenance tick a
// batch of 16, the next batch after a short pause while batches come back full. Main thread
// only.

#include "app/library/session/SaveQueueStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::library {

// What the clean-up asks of its session.
class StorageCleanupHost {
public:
    virtual ~StorageCleanupHost() = default;
    // Held while a store's reply is handled; an expired one drops the reply.
    virtual std::weak_ptr<void> lifetime() = 0;
    // The store the clean-up runs on; none leaves it idle.
    virtual SaveQueueStore* cleanupStore() = 0;
    virtual void showCleanupError(std::optional<std::string> error) = 0;
    // Runs `work` after the delay; false, running nothing, without the session's timers.
    virtual bool after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

class StorageCleanup {
public:
    explicit StorageCleanup(StorageCleanupHost& host)
        : m_host(host)
    {
    }

    // One maintenance tick.
    void tick();
    std::int64_t ticks() const { return m_ticks; }
    bool running() const { return m_running; }

private:
    void clean();

    StorageCleanupHost& m_host;
    std::int64_t m_ticks = 0;
    bool m_running = false;
};

} // namespace plenix::library
