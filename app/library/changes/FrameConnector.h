#pragma once

#include "app/library/records/Identity.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plenix::library {

// The saved branch edge from the frame a child was opened from. Kept by the store as
// plain columns of `frame_connectors`, never as a payload.
struct FrameConnector {
    Identity<PlenixTag> plenix;
    Identity<FrameTag> origin;
    Identity<FrameTag> child;
    // Positive and larger for later openings; the first one saved for a child stays.
    std::int64_t openingOrder = 1;

    friend bool operator==(const FrameConnector&, const FrameConnector&) = default;
};

} // namespace plenix::library

template <>
struct std::hash<plenix::library::FrameConnector> {
    std::size_t operator()(const plenix::library::FrameConnector& connector) const noexcept;
};
