#pragma once

#include "platform/Executor.h"
#include "platform/SerialQueue.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace plenix::platform {

// Runs `work` on `queue` and hands its result to `reply` on `replyOn`. The reply executor
// must outlive the work; replies that touch an owner that may be gone hold it weakly.
template <typename Work, typename Reply>
void submit(Executor& queue, Work work, Executor& replyOn, Reply reply)
{
    queue.post([work = std::move(work), &replyOn, reply = std::move(reply)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            replyOn.post([reply = std::move(reply)]() mutable { reply(); });
        } else {
            auto result = work();
            replyOn.post(
                [result = std::move(result), reply = std::move(reply)]() mutable { reply(std::move(result)); });
        }
    });
}

// A single-owner actor for disk stores: `State` (a database connection, a file index) is touched
// only on the actor's serial queue. Destroying the actor runs the work already submitted, then
// releases the state on the queue, then joins it.
template <typename State>
class Actor {
public:
    Actor(std::string label, std::unique_ptr<State> state)
        : m_state(std::move(state))
        , m_queue(std::move(label))
    {
    }

    ~Actor()
    {
        m_queue.post([this] { m_state.reset(); });
    }

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Runs `work(state)` on the queue; `reply(result)` follows on `replyOn`.
    template <typename Work, typename Reply>
    void async(Work work, Executor& replyOn, Reply reply)
    {
        submit(
            m_queue, [this, work = std::move(work)]() mutable { return work(*m_state); }, replyOn, std::move(reply));
    }

    // Runs `work(state)` on the queue with no reply.
    template <typename Work>
    void post(Work work)
    {
        m_queue.post([this, work = std::move(work)]() mutable { work(*m_state); });
    }

    SerialQueue& queue() { return m_queue; }

private:
    // Declared first so the queue drains and joins before the pointer itself goes.
    std::unique_ptr<State> m_state;
    SerialQueue m_queue;
};

} // namespace plenix::platform
