#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace plenix::library {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of the bytes: the key of an icon image and the revision of a cover.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

} // namespace plenix::library
