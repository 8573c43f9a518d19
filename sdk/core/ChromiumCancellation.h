#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace plenix::sdk {

// The caller's side of cancelling an SDK wait. Cancelling is permanent and may
// happen on any thread; handlers run on the cancelling thread, so a handler
// only hands its work to the main thread.
class ChromiumCancellation {
public:
    // A cancellation that never fires.
    static ChromiumCancellation none() { return ChromiumCancellation(nullptr); }
    ChromiumCancellation()
        : m_state(std::make_shared<State>())
    {
    }

    void cancel() const;
    bool isCancelled() const;

    using HandlerID = std::uint64_t;
    // Runs `handler` once when cancelled; at once, on this thread, when already
    // cancelled. Returns 0 for a cancellation that never fires.
    HandlerID onCancel(std::function<void()> handler) const;
    void removeHandler(HandlerID id) const;

private:
    struct State {
        std::mutex mutex;
        bool cancelled = false;
        HandlerID nextID = 1;
        std::map<HandlerID, std::function<void()>> handlers;
    };
    explicit ChromiumCancellation(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};

} // namespace plenix::sdk
