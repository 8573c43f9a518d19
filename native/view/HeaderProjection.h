#pragma once

// The frame headers the last publication projected, the header the app holds in view, and the
// header and header control under the pointer. A full set of header slots can leave the held
// or the pointed header out, which then asks for another publication.

#include "renderer/capi/plenix.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace plenix::view {

class HeaderProjection {
public:
    static constexpr std::uint32_t capacity = 64;

    // Whether a new publication is due for the held header.
    bool hold(std::uint64_t frame);
    // Whether a new publication is due for the header under the pointer.
    bool pointerOver(std::uint64_t header);
    // The frame whose header is under the pointer, 0 none; whether it changed.
    bool point(std::uint64_t frame) { return std::exchange(m_pointed, frame) != frame; }
    std::uint64_t pointed() const { return m_pointed; }
    // The headers of one publication, at most `capacity`.
    void published(std::span<const PlenixFrameHeader> headers);
    void forget()
    {
        m_held = 0;
        m_pointedControl = 0;
    }

    // The header control under the pointer; whether it changed.
    bool setPointedControl(std::uint64_t frame, bool pointed);
    // A frame whose caption went no longer holds the pointer; whether it did.
    bool releasePointedControl(std::uint64_t frame);
    void recordMounted(std::uint32_t count);
    // Whether the mounted headers show their contextual controls.
    void setContextualControls(bool visible) { m_contextualControls = visible; }
    bool contextualControls() const { return m_contextualControls; }

    std::uint64_t held() const { return m_held; }
    std::uint64_t pointedControl() const { return m_pointedControl; }
    bool priorityChanged() const { return m_priorityChanged; }
    std::uint64_t publications() const { return m_publications; }
    std::uint64_t peakMounted() const { return m_peakMounted; }

private:
    std::array<std::uint64_t, capacity> m_projected {};
    bool m_slotsFull = false;
    bool m_priorityChanged = false;
    std::uint64_t m_held = 0;
    std::uint64_t m_pointedControl = 0;
    std::uint64_t m_pointed = 0;
    std::uint64_t m_publications = 0;
    std::uint64_t m_peakMounted = 0;
    bool m_contextualControls = false;
};

} // namespace plenix::view
