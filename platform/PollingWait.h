#pragma once

#include "platform/Cancellation.h"
#include "platform/Timers.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace plenix::platform {

// Waits that poll a condition rather than subscribe to a completion are done in these steps.
inline constexpr Duration pollingStep = std::chrono::milliseconds(20);

enum class WaitError {
    cancelled,
};

using WaitCompletion = std::move_only_function<void(std::expected<void, WaitError>)>;

// A wait that polls `condition` on `executor` every pollingStep of the timer service's clock.
// The condition is tested at once (when it holds, the completion runs at once on the caller);
// while it is false the wait sleeps a step, ends with WaitError::cancelled when the token was
// cancelled meanwhile, and tests again on the executor. The completion runs exactly once,
// unless the wait is destroyed first, which abandons it silently.
class PollingWait {
public:
    PollingWait() = default;
    PollingWait(PollingWait&&) noexcept = default;
    PollingWait& operator=(PollingWait&&) noexcept = default;
    ~PollingWait();

    [[nodiscard]] static PollingWait start(TimerService& timers, Executor& executor, std::function<bool()> condition,
        CancellationToken token, WaitCompletion completion);

    bool isWaiting() const;

private:
    struct State;
    explicit PollingWait(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace plenix::platform
