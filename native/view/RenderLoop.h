#pragma once

// The on-demand draw loop of a root plenix view: a draw timer on the render queue that fires
// every 1/120 s while the renderer needs service and sleeps otherwise, and a coalescing wake
// that re-arms it.

#include "renderer/capi/plenix.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plenix::view {

// What the loop draws through: the renderer's draw, service question and statistics.
// Called on the render queue only.
class RenderDriver {
public:
    virtual ~RenderDriver() = default;
    virtual bool draw() = 0;
    virtual bool needsService() = 0;
    virtual PlenixStatistics statistics() = 0;
};

// Whether the view's maintenance should run after a draw that moved the statistics from
// `before` to `after`: the waiting drawables, the fault, or one of the "nothing left" tests changed.
bool maintenanceAfterDraw(const PlenixStatistics& before, const PlenixStatistics& after);

class RenderLoop {
public:
    static constexpr std::chrono::nanoseconds drawInterval {8'333'333};

    // `queue` is the render queue ("local.plenix.render"); `maintain` is called on it when a
    // draw changed what maintenance reports, and is expected to post to the main thread.
    RenderLoop(RenderDriver& driver, platform::TimerService& timers, platform::Executor& queue,
        std::function<void()> maintain);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Asks for one more draw; any thread, any number of times per frame. Calls between two
    // turns of the render queue wake it once.
    void requestRender();
    // Stops the loop for good; later requests do nothing. Main thread.
    void shutdown();

    bool armed() const;
    // No draw waits: no wake is queued and the loop went to sleep after its last draw. A timer
    // that fired is not armed while its draw still waits on the render queue, so this is not
    // read from the timer.
    bool idle() const { return !m_state->wakePending.load() && m_state->asleep.load(); }
    std::uint64_t draws() const { return m_state->draws.load(); }

private:
    struct State {
        RenderDriver& driver;
        platform::TimerService& timers;
        platform::Executor& queue;
        std::function<void()> maintain;
        std::atomic<bool> wakePending = false;
        std::atomic<bool> closing = false;
        std::atomic<bool> asleep = true;
        std::atomic<std::uint64_t> draws = 0;
        mutable std::mutex mutex; // guards the timer, which shutdown cancels from the main thread
        platform::Timer timer;
    };
    static void wake(const std::shared_ptr<State>& state);
    static void drawStep(const std::shared_ptr<State>& state);
    static void schedule(const std::shared_ptr<State>& state, std::chrono::nanoseconds delay);

    std::shared_ptr<State> m_state;
};

} // namespace plenix::view
