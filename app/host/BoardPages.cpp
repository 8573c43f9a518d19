#include "app/host/BoardPages.h"

#include "platform/MainThread.h"

#include <utility>

namespace plenix::host {

bool BoardPages::defer(std::function<void()> resume)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_state != State::waiting || !resume)
        return false;
    m_waiting.push_back(std::move(resume));
    return true;
}

void BoardPages::wait()
{
    if (m_state == State::refused)
        m_state = State::waiting;
}

void BoardPages::open()
{
    settle(State::open);
}

void BoardPages::refuse()
{
    settle(State::refused);
}

void BoardPages::settle(State state)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_state = state;
    // A resumed page may ask again or close others: each runs on the settled state.
    for (auto& resume : std::exchange(m_waiting, {}))
        resume();
}

} // namespace plenix::host
