#include "platform/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>

namespace plenix::platform {

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
};

namespace {

// The queue whose thread is the calling thread, if any.
thread_local const void* currentQueue = nullptr;

// Thread names are limited to 15 bytes, so the common prefix is dropped.
std::string threadName(const std::string& label)
{
    constexpr std::string_view prefix = "local.plenix.";
    std::string name = label.starts_with(prefix) ? label.substr(prefix.size()) : label;
    if (name.size() > 15)
        name.resize(15);
    return name;
}

} // namespace

SerialQueue::SerialQueue(std::string label)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_thread = std::thread(&SerialQueue::run, m_state);
    pthread_setname_np(m_thread.native_handle(), threadName(m_state->label).c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    if (!isCurrent()) {
        m_thread.join();
        return;
    }
    // A queue released by one of its own tasks cannot join itself. The rest of its work runs
    // now, while its owner is still alive: an owner's tasks reach the owner's members.
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->tasks.empty())
                break;
            task = std::move(m_state->tasks.front());
            m_state->tasks.pop_front();
        }
        task();
    }
    m_thread.detach();
}

const std::string& SerialQueue::label() const
{
    return m_state->label;
}

void SerialQueue::post(Task task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return currentQueue == m_state.get();
}

void SerialQueue::sync(Task task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    post([&] {
        task();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

void SerialQueue::run(std::shared_ptr<State> state)
{
    currentQueue = state.get();
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty())
                break;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
    currentQueue = nullptr;
}

} // namespace plenix::platform
