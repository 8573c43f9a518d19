/*
 * Keeps posted tasks in a mutex-guarded queue until a pump method takes them from the front, one
 * at a time, on the pumping thread.
 */
#include "platform/Executor.h"

namespace plenix::platform {

ManualExecutor::ManualExecutor()
    : m_thread(std::this_thread::get_id())
{
}

void ManualExecutor::post(Task task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

bool ManualExecutor::isCurrent() const
{
    return std::this_thread::get_id() == m_thread;
}

bool ManualExecutor::runOne()
{
    Task task;
    {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty())
            return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    // Run outside the lock: a task may post more work.
    task();
    return true;
}

std::size_t ManualExecutor::runPending()
{
    // Fixed before the first task runs: with two tasks queued, a third posted by the first one
    // waits for the next call.
    std::size_t count = pendingCount();
    std::size_t ran = 0;
    while (ran < count && runOne())
        ++ran;
    return ran;
}

std::size_t ManualExecutor::runUntilIdle()
{
    std::size_t ran = 0;
    while (runOne())
        ++ran;
    return ran;
}

std::size_t ManualExecutor::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace plenix::platform
