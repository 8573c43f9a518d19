#pragma once

#include <cstdint>
#include <expected>

namespace plenix::scene {

// Failure codes of scene operations; the values cross the C interface.
enum class SceneError : std::uint8_t {
    InvalidGeometry = 0,
    Capacity = 1,
    DuplicateIdentity = 2,
    MissingFrame = 3,
    Captured = 4,
};

using SceneResult = std::expected<void, SceneError>;

} // namespace plenix::scene
