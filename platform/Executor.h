#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plenix::platform {

// One unit of work. Move-only so tasks can own what they carry (promises, unique_ptrs).
using Task = std::move_only_function<void()>;

// Somewhere tasks run in order: the main queue, a serial queue, or a test's manual executor.
// Code that delivers results is handed an Executor so tests can swap the main queue out.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues `task`; callable from any thread. Tasks posted from one thread run in posting order.
    virtual void post(Task task) = 0;

    // Whether the calling code is running on this executor.
    virtual bool isCurrent() const = 0;
};

// An executor that runs nothing until the test pumps it. It stands in for the main queue:
// the thread that creates it counts as its thread.
class ManualExecutor final : public Executor {
public:
    ManualExecutor();

    void post(Task task) override;
    bool isCurrent() const override;

    // Runs the tasks queued so far, not those they queue; returns how many ran.
    std::size_t runPending();
    // Runs tasks until none is left, including the ones queued meanwhile; returns how many ran.
    std::size_t runUntilIdle();
    std::size_t pendingCount() const;

private:
    bool runOne();

    std::thread::id m_thread;
    mutable std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

} // namespace plenix::platform
