#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plenix::lifecycle {

// What a page is bound to: a frame of a plenix, or a key the caller chose for a page that
// belongs to no frame yet. A child target is its key alone; the second word means nothing there.
struct PageTarget {
    enum class Kind : std::uint8_t { Frame = 0, Child = 1 };

    Kind kind = Kind::Frame;
    std::uint64_t first = 0;  // plenix handle, or the child key
    std::uint64_t second = 0; // frame id; always 0 for a child

    static constexpr PageTarget frame(std::uint64_t plenix, std::uint64_t frame)
    {
        return {Kind::Frame, plenix, frame};
    }
    static constexpr PageTarget child(std::uint64_t key) { return {Kind::Child, key, 0}; }

    bool isFrame() const { return kind == Kind::Frame; }

    friend bool operator==(const PageTarget& a, const PageTarget& b)
    {
        if (a.kind != b.kind || a.first != b.first)
            return false;
        return a.kind == Kind::Child || a.second == b.second;
    }
};

struct PageTargetHash {
    std::size_t operator()(const PageTarget& target) const noexcept
    {
        // Mixes both words (the second only for frames) so that consecutive frame ids of one
        // plenix spread over the buckets.
        std::uint64_t h = target.first * 0x9E3779B97F4A7C15ull;
        if (target.kind == PageTarget::Kind::Frame)
            h ^= (target.second + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        else
            h ^= 0xD6E8FEB86659FD93ull;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};

} // namespace plenix::lifecycle
