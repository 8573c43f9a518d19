#include "platform/PollingWait.h"

namespace plenix::platform {

struct PollingWait::State {
    std::function<bool()> condition;
    CancellationToken token;
    WaitCompletion completion;
    Timer timer;

    void finish(std::expected<void, WaitError> result)
    {
        timer.cancel();
        // The completion may destroy the wait that owns this state; take it out first.
        auto done = std::move(completion);
        completion = nullptr;
        if (done)
            done(result);
    }
};

PollingWait::PollingWait(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

PollingWait::~PollingWait()
{
    if (m_state)
        m_state->timer.cancel();
}

PollingWait PollingWait::start(TimerService& timers, Executor& executor, std::function<bool()> condition,
    CancellationToken token, WaitCompletion completion)
{
    auto state = std::make_shared<State>();
    state->condition = std::move(condition);
    state->token = std::move(token);
    state->completion = std::move(completion);
    if (state->condition()) {
        state->finish({});
        return PollingWait(std::move(state));
    }
    std::weak_ptr<State> weak = state;
    state->timer = timers.every(pollingStep, executor, [weak] {
        auto state = weak.lock();
        if (!state || !state->completion)
            return;
        // A sleep that ends by cancellation ends the wait before the condition is looked at again.
        if (state->token.isCancelled())
            state->finish(std::unexpected(WaitError::cancelled));
        else if (state->condition())
            state->finish({});
    });
    return PollingWait(std::move(state));
}

bool PollingWait::isWaiting() const
{
    return m_state && m_state->completion != nullptr;
}

} // namespace plenix::platform
