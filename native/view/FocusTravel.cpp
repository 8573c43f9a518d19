/*
 * Keeps the one-shot callbacks of focus travel. Each is moved out of the state before it runs, so
 * a callback that calls back in finds its slot empty and cannot run twice.
 */
#include "native/view/FocusTravel.h"

#include <utility>

namespace plenix::view {

void FocusTravel::endPreparation()
{
    // Drops the waiting callback without running it.
    m_state.preparingPage = 0;
    m_state.viewportReady = nullptr;
}

std::function<void()> FocusTravel::takePrepared(std::uint64_t page)
{
    if (page == 0 || page != m_state.preparingPage)
        return nullptr;
    return std::exchange(m_state.viewportReady, nullptr);
}

void FocusTravel::observeReturn(std::function<void()> departure, std::function<void()> landing)
{
    m_state.returnDeparture = std::move(departure);
    m_state.returnLanding = std::move(landing);
}

void FocusTravel::releaseDeparture()
{
    if (auto departure = std::exchange(m_state.returnDeparture, nullptr))
        departure();
}

void FocusTravel::finishReturn()
{
    // Departure runs before landing, even when the return finishes early; if already released,
    // this does nothing.
    releaseDeparture();
    if (auto landing = std::exchange(m_state.returnLanding, nullptr))
        landing();
}

void FocusTravel::holdSurface(std::uint64_t page, std::uint64_t generation, std::function<void(double delay)> release)
{
    m_state.heldSurfacePage = page;
    m_state.heldSourceGeneration = generation;
    m_state.releaseSurface = std::move(release);
}

bool FocusTravel::endSurfaceHold(double delay)
{
    if (m_state.heldSurfacePage == 0)
        return false;
    auto release = std::exchange(m_state.releaseSurface, nullptr);
    // Cleared before the release runs, so a nested call answers false.
    m_state.heldSurfacePage = 0;
    if (release)
        release(delay);
    return true;
}

} // namespace plenix::view
