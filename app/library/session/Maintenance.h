#pragma once

// The session's clockwork: the maintenance tick every 0.25 s, the short waits other steps ask
// for, and the flush that collects and saves until nothing is left or writing failed. Main
// thread only.

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace plenix::library {

// What the maintenance asks of its session.
class MaintenanceHost {
public:
    virtual ~MaintenanceHost() = default;
    // Held while a tick, a wait or a flush pass runs; an expired one drops it.
    virtual std::weak_ptr<void> lifetime() = 0;
    // One maintenance pass.
    virtual void tick() = 0;
    // Queues changed geometry; true while the view still holds changed frames.
    virtual bool collectGeometry() = 0;
    // A flush pass's save: once ready, the shown errors are cleared and a save starts.
    virtual void saveForFlush() = 0;
    // Whether a save, a creation or a deletion is under way.
    virtual bool busy() const = 0;
    virtual bool persistenceFailed() const = 0;
    virtual bool ready() const = 0;
    virtual std::size_t pendingChanges() const = 0;
    // Where a flush's next pass is posted; none answers at once.
    virtual platform::Executor* main() const = 0;
};

class SessionMaintenance {
public:
    static constexpr auto interval = std::chrono::milliseconds(250);
    // Passes made again for changes that came while a flush waited.
    static constexpr int flushRepeats = 8;
    static constexpr auto flushPoll = std::chrono::milliseconds(20);

    explicit SessionMaintenance(MaintenanceHost& host)
        : m_host(host)
    {
    }

    void start(platform::TimerService& timers, platform::Executor& main);
    // Ends the ticks and drops every wait.
    void stop();
    [[nodiscard]] bool started() const { return m_timers != nullptr; }
    // Runs `work` after the delay while the session lives; false, running nothing, before
    // the maintenance started.
    bool after(std::chrono::milliseconds delay, std::function<void()> work);
    // Collects and saves until everything is written or writing failed; answers whether
    // nothing is left unsaved.
    void flush(std::function<void(bool)> completion);

private:
    using Completion = std::shared_ptr<std::function<void(bool)>>;
    void flushPass(Completion completion, int repeats);
    void awaitIdle(bool more, Completion completion, int repeats);

    MaintenanceHost& m_host;
    platform::TimerService* m_timers = nullptr;
    platform::Executor* m_main = nullptr;
    platform::Timer m_ticks;
    std::unordered_map<std::uint64_t, platform::Timer> m_waits;
    std::uint64_t m_nextWait = 0;
};

} // namespace plenix::library
