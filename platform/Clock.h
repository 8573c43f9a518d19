#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace plenix::platform {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

class TimerService;

// A monotonic clock. Code that waits or measures is handed one, so tests can use a fake.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;

private:
    friend class TimerService;
    // A fake clock fires the timers on it as it advances; the real one leaves that to a driver.
    virtual void attach(TimerService&) { }
    virtual void detach(TimerService&) { }
};

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

// Time that moves only when a test advances it.
class FakeClock final : public Clock {
public:
    FakeClock();

    Instant now() const override;

    // Moves time forward by `by`, stopping at every timer deadline on the way, so each
    // timer fires at its own time and in deadline order.
    void advance(Duration by);

private:
    void attach(TimerService& timers) override;
    void detach(TimerService& timers) override;

    std::atomic<Duration::rep> m_now;
    std::mutex m_mutex;
    std::vector<TimerService*> m_timers;
};

} // namespace plenix::platform
