#pragma once

// Who waits for the view's shutdown: requests made while one runs join it, and each completion
// runs once when it ends.

#include <functional>
#include <utility>
#include <vector>

namespace plenix::view {

class ShutdownWaiters {
public:
    // Keeps `done`, if any; true when no shutdown runs yet, so the caller starts one.
    bool request(std::function<void()> done)
    {
        if (done)
            m_done.push_back(std::move(done));
        return !std::exchange(m_running, true);
    }
    bool running() const { return m_running; }
    // The shutdown ended: a later request starts another. The completions run in order after
    // this object is no longer touched, so one may destroy its owner.
    void finished()
    {
        m_running = false;
        std::vector<std::function<void()>> completions = std::move(m_done);
        m_done.clear();
        for (auto& completion : completions)
            completion();
    }

private:
    bool m_running = false;
    std::vector<std::function<void()>> m_done;
};

} // namespace plenix::view
