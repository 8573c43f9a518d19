/*
 * Tracks which storage index may be written, which holds an owner's newest paint and which is
 * still being read. A paint goes through configure, reserve and then publish or cancel; hold and
 * begin_render add readers, which release and complete_render take away. An index can be reserved
 * again once it is idle: not reserved, without readers and not the latest of an owner. One counter
 * numbers leases, holds and claims, so a stale one no longer matches and is ignored.
 */
#include "renderer/gpu/Ownership.h"

#include <stdexcept>

namespace plenix::renderer {

namespace {

std::uint64_t leaseBytes(const SurfaceLease& lease)
{
    // Four bytes per pixel. Width is widened first, or the product would be formed in 32 bits and
    // could wrap.
    return std::uint64_t {lease.width} * lease.height * 4;
}

void checkIndex(std::size_t index)
{
    if (index >= storageCount)
        throw std::logic_error("storage index out of range");
}

} // namespace

bool sameLease(const SurfaceLease& a, const SurfaceLease& b)
{
    return a.index == b.index && a.id == b.id && a.document == b.document && a.width == b.width && a.height == b.height;
}

std::size_t ownerOf(OwnerKind kind, std::uint8_t slot)
{
    switch (kind) {
    case OwnerKind::Main:
        return 0;
    case OwnerKind::Popup:
        return 1;
    case OwnerKind::Page:
        if (slot > 7)
            throw std::logic_error("surface slot out of range");
        return slot == 0 ? 0 : std::size_t {slot} + 1;
    }
    throw std::logic_error("unknown owner kind");
}

std::size_t ownerOfIndex(std::size_t index)
{
    checkIndex(index);
    if (index <= 2)
        return 0;
    if (index <= 4)
        return 1;
    return (index - 5) / 3 + 2;
}

StorageRange rangeOf(std::size_t owner)
{
    if (owner == 0)
        return {0, 3};
    if (owner == 1)
        return {3, 2};
    if (owner >= ownerCount)
        throw std::logic_error("owner out of range");
    // Owner 2 starts at 3 * 1 + 2 = 5 and owner 8 at 23, ending with index 25. This must stay the
    // inverse of ownerOfIndex.
    return {3 * (owner - 1) + 2, 3};
}

void Pool::configure(OwnerKind kind, std::uint8_t slot, std::uint32_t width, std::uint32_t height,
    std::uint64_t document)
{
    m_desired[ownerOf(kind, slot)] = OwnerSize {width, height, document};
}

void Pool::retire(OwnerKind kind, std::uint8_t slot)
{
    const std::size_t owner = ownerOf(kind, slot);
    // Storage entries are left alone, so a reserved or held index stays busy until its user is
    // done.
    m_desired[owner].reset();
    m_latest[owner].reset();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Pool::storage(std::size_t index) const
{
    checkIndex(index);
    const auto& lease = m_storage[index].lease;
    if (!lease)
        return std::nullopt;
    return std::pair {lease->width, lease->height};
}

std::uint64_t Pool::bytes() const
{
    std::uint64_t total = 0;
    for (const StorageEntry& entry : m_storage) {
        if (entry.lease)
            total += leaseBytes(*entry.lease);
    }
    return total;
}

std::uint64_t Pool::obligations() const
{
    std::uint64_t count = 0;
    for (const StorageEntry& entry : m_storage)
        count += entry.reserved ? 1 : 0;
    for (const auto& hold : m_holds)
        count += hold ? 1 : 0;
    for (const auto& claim : m_renders)
        count += claim ? 1 : 0;
    return count;
}

bool Pool::idle(std::size_t index) const
{
    checkIndex(index);
    const StorageEntry& entry = m_storage[index];
    if (entry.reserved || entry.holds != 0)
        return false;
    for (const auto& latest : m_latest) {
        if (latest && latest->index == index)
            return false;
    }
    return true;
}

bool Pool::discard_idle(std::size_t index)
{
    if (idle(index))
        m_storage[index] = StorageEntry {};
    return idle(index);
}

std::optional<SurfaceLease> Pool::reserve(std::size_t index)
{
    if (m_suspended || !idle(index))
        return std::nullopt;
    const auto& wanted = m_desired[ownerOfIndex(index)];
    if (!wanted)
        return std::nullopt;
    StorageEntry& entry = m_storage[index];
    const std::uint64_t replaced = entry.lease ? leaseBytes(*entry.lease) : 0;
    const std::uint64_t added = std::uint64_t {wanted->width} * wanted->height * 4;
    // The index's old lease is taken off before the new one is added, because its texture is
    // replaced. Repeating the same size therefore costs nothing extra, even close to the ceiling.
    if (bytes() - replaced + added > storageCeiling)
        return std::nullopt;
    ++m_counter;
    const SurfaceLease lease {index, m_counter, wanted->document, wanted->width, wanted->height};
    entry.lease = lease;
    entry.reserved = true;
    return lease;
}

bool Pool::publish(const SurfaceLease& lease)
{
    if (lease.index >= storageCount)
        return false;
    StorageEntry& entry = m_storage[lease.index];
    if (!entry.lease || !sameLease(*entry.lease, lease) || !entry.reserved)
        return false;
    // The reservation ends even when the paint is dropped below, otherwise the index would stay
    // busy. A dropped paint leaves the owner's earlier latest in place.
    entry.reserved = false;
    if (m_suspended)
        return false;
    // A paint of a size the owner no longer wants is dropped here.
    const std::size_t owner = ownerOfIndex(lease.index);
    if (m_desired[owner] != OwnerSize {lease.width, lease.height, lease.document})
        return false;
    m_latest[owner] = lease;
    return true;
}

void Pool::cancel(const SurfaceLease& lease)
{
    if (lease.index >= storageCount)
        return;
    StorageEntry& entry = m_storage[lease.index];
    if (entry.lease && sameLease(*entry.lease, lease))
        entry.reserved = false;
}

std::optional<Hold> Pool::hold(const SurfaceLease& lease)
{
    std::optional<Hold>* place = !m_holds[0] ? &m_holds[0] : !m_holds[1] ? &m_holds[1] : nullptr;
    if (place == nullptr || lease.index >= storageCount)
        return std::nullopt;
    StorageEntry& entry = m_storage[lease.index];
    // A reserved index is still being written, so it can't be held for reading.
    if (!entry.lease || !sameLease(*entry.lease, lease) || entry.reserved)
        return std::nullopt;
    ++m_counter;
    ++entry.holds;
    *place = Hold {lease, m_counter};
    return *place;
}

void Pool::release(const Hold& hold)
{
    for (auto& stored : m_holds) {
        if (stored && stored->id == hold.id && sameLease(stored->lease, hold.lease)) {
            StorageEntry& entry = m_storage[stored->lease.index];
            if (entry.holds > 0)
                --entry.holds;
            stored.reset();
            return;
        }
    }
}

std::optional<RenderClaim> Pool::begin_render()
{
    if (m_suspended || (m_renders[0] && m_renders[1]))
        return std::nullopt;
    ++m_counter;
    // The claim copies the latest leases, so a publish during the draw doesn't change what the
    // draw reads. With two claims and two holds at most, an index has no more than 4 readers, well
    // within the 8-bit count.
    RenderClaim claim {m_latest, m_counter};
    for (const auto& latest : claim.latest) {
        if (latest)
            ++m_storage[latest->index].holds;
    }
    (m_renders[0] ? m_renders[1] : m_renders[0]) = claim;
    return claim;
}

void Pool::complete_render(std::uint64_t claim)
{
    for (auto& stored : m_renders) {
        if (stored && stored->id == claim) {
            for (const auto& latest : stored->latest) {
                if (latest && m_storage[latest->index].holds > 0)
                    --m_storage[latest->index].holds;
            }
            stored.reset();
            return;
        }
    }
}

bool Pool::configuration_fits(std::uint32_t width, std::uint32_t height,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> popup)
{
    // Three main buffers and two popup buffers of 4 bytes per pixel give the factors 12 and 8. A
    // 4096 by 4096 page takes 201326592 bytes, which leaves room for a 4096 by 2048 popup exactly.
    std::uint64_t charge = std::uint64_t {width} * height * 12;
    if (popup)
        charge += std::uint64_t {popup->first} * popup->second * 8;
    return charge <= storageCeiling;
}

void Pool::suspend()
{
    // Reservations, holds and claims are left standing, so obligations() keeps counting them until
    // their users finish.
    m_suspended = true;
    m_desired = {};
    m_latest = {};
}

} // namespace plenix::renderer
