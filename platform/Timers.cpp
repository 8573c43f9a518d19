/*
 * Keeps timers in a queue ordered by deadline and hands the due ones to their executors. An entry
 * is shared by the Timer handle, the queue and a delivery under way, so each may go away before
 * the others. Scheduling inserts the entry and then calls the wake-up; fireDue() takes due entries
 * out under the mutex and delivers them after releasing it. Cancelling sets a flag that run()
 * checks last, which also stops entries that have already left the queue.
 */
#include "platform/Timers.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace plenix::platform {

struct Timer::Entry {
    std::atomic<bool> cancelled = false;
    std::atomic<bool> scheduled = true;
    Executor* executor = nullptr;
    std::optional<Duration> interval;
    Task task;
    // Weak because the service's queue owns entries; a strong pointer back would keep both alive
    // in a cycle.
    std::weak_ptr<TimerService::Impl> service;
    // Guarded by the service's mutex.
    Instant deadline;
    // With `deadline` this forms the entry's key in the queue, so both may change only while the
    // entry is out of it.
    std::uint64_t sequence = 0;
};

struct TimerService::Impl {
    using Key = std::pair<Instant, std::uint64_t>;

    mutable std::mutex mutex;
    std::map<Key, std::shared_ptr<Timer::Entry>> queue;
    std::uint64_t nextSequence = 0;

    // Separate from `mutex` so a wake-up may read the service, and so clearing it waits for
    // a wake-up in flight.
    std::mutex wakeMutex;
    std::function<void()> wakeUp;

    // The caller holds `mutex` and has set the deadline. A fresh sequence makes the key unique and
    // lets timers with equal deadlines fire in the order they were inserted.
    void insert(const std::shared_ptr<Timer::Entry>& entry)
    {
        entry->sequence = nextSequence++;
        queue.emplace(Key {entry->deadline, entry->sequence}, entry);
    }
};

Timer::Timer(std::shared_ptr<Entry> entry)
    : m_entry(std::move(entry))
{
}

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        // Letting go of the old entry would not stop it, since the queue holds a reference too.
        cancel();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

Timer::~Timer()
{
    cancel();
}

void Timer::cancel()
{
    if (!m_entry)
        return;
    // Set before the queue is touched, so an entry that fireDue() has already taken is still
    // skipped by run(). A task that is already running is not waited for.
    m_entry->cancelled = true;
    m_entry->scheduled = false;
    if (auto service = m_entry->service.lock()) {
        std::lock_guard lock(service->mutex);
        // Finds nothing if a one-shot timer has fired. `m_entry` still holds the entry here, so
        // its task is not destroyed under the lock.
        service->queue.erase({m_entry->deadline, m_entry->sequence});
    }
    m_entry.reset();
}

bool Timer::isActive() const
{
    return m_entry && m_entry->scheduled && !m_entry->cancelled;
}

TimerService::TimerService(Clock& clock)
    : m_clock(clock)
    , m_impl(std::make_shared<Impl>())
{
    m_clock.attach(*this);
}

TimerService::~TimerService()
{
    m_clock.detach(*this);
    setWakeUp(nullptr);
}

Timer TimerService::after(Duration delay, Executor& executor, Task task)
{
    return schedule(delay, std::nullopt, executor, std::move(task));
}

// The lower bound also keeps fireDue() from dividing by zero.
Timer TimerService::every(Duration interval, Executor& executor, Task task)
{
    // A zero interval would fire forever at one instant.
    interval = std::max(interval, Duration(1));
    return schedule(interval, interval, executor, std::move(task));
}

Timer TimerService::schedule(Duration delay, std::optional<Duration> interval, Executor& executor, Task task)
{
    auto entry = std::make_shared<Timer::Entry>();
    entry->executor = &executor;
    entry->interval = interval;
    entry->task = std::move(task);
    entry->service = m_impl;
    {
        std::lock_guard lock(m_impl->mutex);
        // A negative delay counts as zero; the timer still waits for the next fireDue().
        entry->deadline = m_clock.now() + std::max(delay, Duration::zero());
        m_impl->insert(entry);
    }
    {
        // The wake-up runs with this lock held, so it must not schedule timers or call setWakeUp()
        // on the same service.
        std::lock_guard lock(m_impl->wakeMutex);
        if (m_impl->wakeUp)
            m_impl->wakeUp();
    }
    return Timer(std::move(entry));
}

std::optional<Instant> TimerService::nextDeadline() const
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->queue.empty())
        return std::nullopt;
    return m_impl->queue.begin()->first.first;
}

void TimerService::fireDue()
{
    const Instant now = m_clock.now();
    std::vector<std::shared_ptr<Timer::Entry>> due;
    {
        std::lock_guard lock(m_impl->mutex);
        while (!m_impl->queue.empty() && m_impl->queue.begin()->first.first <= now) {
            auto entry = std::move(m_impl->queue.begin()->second);
            m_impl->queue.erase(m_impl->queue.begin());
            if (entry->interval) {
                const auto interval = *entry->interval;
                // Stays on the original grid: with deadline 100, interval 10 and now 137, three
                // ticks were missed and the next deadline is 140. It always lands after `now`, so
                // the loop does not meet the entry again.
                const auto missed = (now - entry->deadline) / interval;
                entry->deadline += interval * (missed + 1);
                m_impl->insert(entry);
            } else {
                entry->scheduled = false;
            }
            due.push_back(std::move(entry));
        }
    }
    // The mutex is free by now, so tasks may schedule and cancel timers.
    for (const auto& entry : due)
        deliver(entry);
}

void TimerService::deliver(const std::shared_ptr<Timer::Entry>& entry)
{
    if (entry->executor->isCurrent())
        run(entry);
    else
        entry->executor->post([entry] { run(entry); });
}

void TimerService::run(const std::shared_ptr<Timer::Entry>& entry)
{
    if (entry->cancelled || !entry->task)
        return;
    if (entry->interval) {
        entry->task();
        return;
    }
    // A one-shot task runs once; what it holds is released as soon as it has run.
    auto task = std::move(entry->task);
    // A second delivery would stop at the check above.
    entry->task = nullptr;
    task();
}

void TimerService::setWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(m_impl->wakeMutex);
    m_impl->wakeUp = std::move(wakeUp);
}

} // namespace plenix::platform
