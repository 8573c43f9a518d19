#pragma once

#include "renderer/scene/Rect.h"

#include <cstdint>

namespace plenix::scene {

// A slot held for a link that will be opened from a frame shortly, so that links opened in quick
// succession get distinct places.
struct LinkReservation {
    Rect opener_body; // the opener's body when the slot was reserved
    Rect slot;        // the body of the reserved frame
    std::uint64_t opener = 0;
    std::uint64_t column = 0; // 0, 1 or 2
    friend bool operator==(const LinkReservation&, const LinkReservation&) = default;
};

struct LinkSlot {
    Rect opener_body;
    Rect slot; // body of the new frame
    std::uint64_t opener = 0;
    std::uint64_t column = 0;
    Rect frame; // bounds of the new frame, header strip included
};

inline constexpr std::size_t kMaxLinkReservations = 32;
inline constexpr std::size_t kMaxLandings = 5;
inline constexpr double kMaxHeaderHeight = 256;

} // namespace plenix::scene
