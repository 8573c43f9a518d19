/*
 * Turns a test's switch into a feigned fault and counts out the draws for which finished GPU work
 * is held.
 */
#include "renderer/gpu/FaultPlan.h"

#include "platform/Environment.h"

#include <string>

namespace plenix::renderer {

namespace {

constexpr std::uint64_t pressureAfter = 30;
constexpr std::uint32_t pressureDraws = 60;

} // namespace

FaultPlan FaultPlan::named(std::optional<std::string_view> name)
{
    if (name == "pressure")
        return FaultPlan(Kind::Pressure);
    if (name == "allocation")
        return FaultPlan(Kind::Allocation);
    return FaultPlan();
}

FaultPlan FaultPlan::fromSwitch()
{
    const std::optional<std::string> name = platform::testSwitch("PLENIX_FAULT");
    return name ? named(*name) : FaultPlan();
}

bool FaultPlan::holdsFinishedWork(std::uint64_t rendered)
{
    if (m_kind != Kind::Pressure)
        return false;
    // The trigger latches, so the hold happens once. The call that sees 30 frames sets 60 and
    // spends one at once, giving 60 true answers; the 61st is false.
    if (!m_triggered && rendered >= pressureAfter) {
        m_triggered = true;
        m_held = pressureDraws;
    }
    if (m_held == 0)
        return false;
    --m_held;
    return true;
}

} // namespace plenix::renderer
