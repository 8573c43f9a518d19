#pragma once

// The bookkeeping of the renderer-owned textures that page paints are copied into: 26
// storage indexes grouped by owner, the size each owner wants, each owner's newest finished
// paint, and who still reads an index. It never touches the GPU; the renderer's image table
// holds the textures. Not thread-safe: it lives in the renderer's state half.

#include "renderer/capi/plenix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace plenix::renderer {

inline constexpr std::size_t storageCount = 26;
inline constexpr std::size_t ownerCount = 9;
inline constexpr std::uint64_t storageCeiling = 0x10000000; // 256 MiB

// How callers name an owner: the main output, the popup output, or the page in a slot.
enum class OwnerKind : std::uint8_t {
    Main = 0,
    Popup = 1,
    Page = 2,
};

using SurfaceLease = PlenixSurfaceLease;

bool sameLease(const SurfaceLease& a, const SurfaceLease& b);

struct OwnerSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t document = 0;
    bool operator==(const OwnerSize&) const = default;
};

struct StorageEntry {
    std::optional<SurfaceLease> lease;
    bool reserved = false;
    std::uint8_t holds = 0;
};

struct Hold {
    SurfaceLease lease {};
    std::uint64_t id = 0;
};

// The owners' latest paints as a draw found them; every index named here has one reader more.
struct RenderClaim {
    std::array<std::optional<SurfaceLease>, ownerCount> latest;
    std::uint64_t id = 0;
};

// Owner of a (kind, slot) pair: main 0, popup 1, page slot s → s + 1 (slot 0 shares the main owner).
std::size_t ownerOf(OwnerKind kind, std::uint8_t slot);
// Owner of a storage index: 0..2 → 0, 3..4 → 1, then three per owner from 2.
std::size_t ownerOfIndex(std::size_t index);
// The storage indexes of an owner, in increasing order.
struct StorageRange {
    std::size_t first = 0;
    std::size_t count = 0;
};
StorageRange rangeOf(std::size_t owner);

class Pool {
public:
    void configure(OwnerKind kind, std::uint8_t slot, std::uint32_t width, std::uint32_t height,
        std::uint64_t document);
    std::optional<OwnerSize> desired(OwnerKind kind, std::uint8_t slot) const { return m_desired[ownerOf(kind, slot)]; }
    std::optional<SurfaceLease> latest(OwnerKind kind, std::uint8_t slot) const
    {
        return m_latest[ownerOf(kind, slot)];
    }
    const std::optional<OwnerSize>& desiredOf(std::size_t owner) const { return m_desired.at(owner); }
    const std::optional<SurfaceLease>& latestOf(std::size_t owner) const { return m_latest.at(owner); }
    void retire(OwnerKind kind, std::uint8_t slot);
    void hide_popup() { retire(OwnerKind::Popup, 0); }

    std::optional<std::pair<std::uint32_t, std::uint32_t>> storage(std::size_t index) const;
    const StorageEntry& entry(std::size_t index) const { return m_storage.at(index); }
    std::uint64_t bytes() const;
    std::uint64_t obligations() const;

    bool idle(std::size_t index) const;
    bool discard_idle(std::size_t index);
    std::optional<SurfaceLease> reserve(std::size_t index);
    bool publish(const SurfaceLease& lease);
    void cancel(const SurfaceLease& lease);
    std::optional<Hold> hold(const SurfaceLease& lease);
    void release(const Hold& hold);
    std::optional<RenderClaim> begin_render();
    void complete_render(std::uint64_t claim);

    static bool configuration_fits(std::uint32_t width, std::uint32_t height,
        std::optional<std::pair<std::uint32_t, std::uint32_t>> popup);

    // Shutdown: no more reservations, publications or claims, and nothing wanted or shown.
    void suspend();
    bool suspended() const { return m_suspended; }

private:
    std::array<StorageEntry, storageCount> m_storage {};
    std::array<std::optional<OwnerSize>, ownerCount> m_desired {};
    std::array<std::optional<SurfaceLease>, ownerCount> m_latest {};
    std::array<std::optional<Hold>, 2> m_holds {};
    std::array<std::optional<RenderClaim>, 2> m_renders {};
    std::uint64_t m_counter = 0;
    bool m_suspended = false;
};

} // namespace plenix::renderer
