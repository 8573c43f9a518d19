#include "native/view/RenderLoop.h"

namespace plenix::view {

bool maintenanceAfterDraw(const PlenixStatistics& before, const PlenixStatistics& after)
{
    const auto work = [](const PlenixStatistics& s) {
        return s.queued_previews + s.active_previews + s.preview_uploads == 0;
    };
    return before.drawable_waiting != after.drawable_waiting || before.failure != after.failure
        || (before.failed_previews == 0) != (after.failed_previews == 0)
        || (before.missing_previews == 0) != (after.missing_previews == 0) || work(before) != work(after);
}

RenderLoop::RenderLoop(RenderDriver& driver, platform::TimerService& timers, platform::Executor& queue,
    std::function<void()> maintain)
    : m_state(std::make_shared<State>(driver, timers, queue, std::move(maintain)))
{
}

RenderLoop::~RenderLoop()
{
    shutdown();
}

void RenderLoop::requestRender()
{
    if (m_state->closing.load())
        return;
    // A wake already queued will see this request too, so many requests make one draw.
    if (m_state->wakePending.exchange(true))
        return;
    m_state->queue.post([state = m_state] { wake(state); });
}

void RenderLoop::shutdown()
{
    m_state->closing.store(true);
    std::lock_guard lock(m_state->mutex);
    m_state->timer.cancel();
}

bool RenderLoop::armed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->timer.isActive();
}

void RenderLoop::wake(const std::shared_ptr<State>& state)
{
    // Awake before the wake is taken, so that the loop never reads as idle in between.
    state->asleep.store(false);
    state->wakePending.store(false);
    // A wake moves the next draw to now, whether the timer slept or ran.
    schedule(state, std::chrono::nanoseconds {0});
}

void RenderLoop::schedule(const std::shared_ptr<State>& state, std::chrono::nanoseconds delay)
{
    std::lock_guard lock(state->mutex);
    if (state->closing.load())
        return;
    state->timer = state->timers.after(delay, state->queue, [state] { drawStep(state); });
}

void RenderLoop::drawStep(const std::shared_ptr<State>& state)
{
    if (state->closing.load()) {
        state->asleep.store(true);
        return;
    }
    const PlenixStatistics before = state->driver.statistics();
    state->driver.draw();
    state->draws.fetch_add(1);
    const PlenixStatistics after = state->driver.statistics();
    if (state->maintain && maintenanceAfterDraw(before, after))
        state->maintain();
    if (state->driver.needsService()) {
        schedule(state, drawInterval);
        return;
    }
    // Nothing moves: sleep until the next request.
    std::lock_guard lock(state->mutex);
    state->timer.cancel();
    state->asleep.store(true);
}

} // namespace plenix::view
