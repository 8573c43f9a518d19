#pragma once

#include "platform/Clock.h"
#include "platform/Executor.h"

#include <functional>
#include <memory>
#include <optional>

namespace plenix::platform {

// A scheduled timer. Destroying or cancelling it stops it; a task already handed to its
// executor is skipped when it runs after the cancel.
class Timer {
public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    ~Timer();

    void cancel();
    // Scheduled and not cancelled; a one-shot timer stops being active once it has fired.
    bool isActive() const;

private:
    friend class TimerService;
    struct Entry;
    explicit Timer(std::shared_ptr<Entry> entry);

    std::shared_ptr<Entry> m_entry;
};

// One-shot and repeating timers on a clock. Each timer's task runs on the executor it was
// scheduled with; when the service fires on that executor's own thread the task runs at once.
// A fake clock fires its services as it advances; for the real clock a driver (QtTimerDriver)
// calls fireDue() when nextDeadline() comes. Executors must outlive their timers.
class TimerService {
public:
    explicit TimerService(Clock& clock);
    ~TimerService();

    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    Clock& clock() const { return m_clock; }

    // Fires once, `delay` from now.
    [[nodiscard]] Timer after(Duration delay, Executor& executor, Task task);
    // Fires every `interval`, the first time one interval from now. Ticks missed while
    // nobody fired the service are coalesced into one.
    [[nodiscard]] Timer every(Duration interval, Executor& executor, Task task);

    [[nodiscard]] std::optional<Instant> nextDeadline() const;
    // Fires every timer whose deadline is at or before the clock's now.
    void fireDue();

    // Called from any thread whenever a timer is scheduled, so a driver can re-arm.
    void setWakeUp(std::function<void()> wakeUp);

private:
    friend class Timer;
    struct Impl;
    Timer schedule(Duration delay, std::optional<Duration> interval, Executor& executor, Task task);
    static void deliver(const std::shared_ptr<Timer::Entry>& entry);
    static void run(const std::shared_ptr<Timer::Entry>& entry);

    Clock& m_clock;
    std::shared_ptr<Impl> m_impl;
};

} // namespace plenix::platform
