#pragma once

#include "renderer/scene/Rect.h"

#include <cstdint>
#include <span>
#include <vector>

namespace plenix::scene::visibility {

// Whether any part of target is left uncovered by the occluders: a sweep across x with a segment
// tree of covered lengths over the occluders' horizontal edges.
bool exposed(const Rect& target, std::span<const Rect> occluders);

// One step of the coverage tree: node covers the elementary intervals [lo, hi) of ys, the update
// adds delta over [a, b). Arrays are indexed from 1.
void update(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b, std::int32_t delta,
    const std::vector<double>& ys, std::vector<std::int32_t>& count, std::vector<double>& covered);

} // namespace plenix::scene::visibility
