#pragma once

// The failure a test asks the renderer to feign, read once when the renderer is made. The
// draw and its upkeep ask the plan a question at each point where a fault may strike; the
// plan keeps whatever state the fault needs (the pressure fault's countdown).

#include <cstdint>
#include <optional>
#include <string_view>

namespace plenix::renderer {

class FaultPlan {
public:
    enum class Kind : std::uint8_t {
        None,
        // Finished GPU work is held for 60 draws once 30 frames are out.
        Pressure,
        // Page storage textures cannot be made.
        Allocation,
    };

    FaultPlan() = default;
    explicit FaultPlan(Kind kind)
        : m_kind(kind)
    {
    }
    // The plan a switch names; a name the renderer does not feign gives no fault.
    static FaultPlan named(std::optional<std::string_view> name);
    // The plan of the test switch, honoured only in test mode.
    static FaultPlan fromSwitch();

    Kind kind() const { return m_kind; }

    // Whether this draw leaves finished work unretired, given the frames rendered so far.
    bool holdsFinishedWork(std::uint64_t rendered);
    bool failsPageStorage() const { return m_kind == Kind::Allocation; }

private:
    Kind m_kind = Kind::None;
    std::uint32_t m_held = 0;
    bool m_triggered = false;
};

} // namespace plenix::renderer
