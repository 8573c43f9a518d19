#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace plenix::scene {

// Room for `needed` elements in all, growing by doubling so that a run of reservations of one more
// element stays linear. May throw std::bad_alloc.
template <typename T, typename Allocator>
void reserve_geometric(std::vector<T, Allocator>& vector, std::size_t needed)
{
    if (vector.capacity() < needed)
        vector.reserve(std::max(needed, vector.capacity() * 2));
}

// An open-addressing hash map keyed by 64-bit ids (linear probing, backward-shift
// deletion). Unlike a node-based map, an insertion after a successful reserve()
// allocates nothing, so the scene can reserve room for one more entry and then
// complete its edit without a failure halfway through.
template <typename Value>
class IdMap {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Makes room for `entries` entries in total. False when memory is short; the map is unchanged then.
    bool reserve(std::size_t entries) noexcept
    {
        if (entries <= limit())
            return true;
        std::size_t capacity = slots_.empty() ? 16 : slots_.size();
        while (capacity - capacity / 4 < entries)
            capacity *= 2;
        try {
            rehash(capacity);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    Value* find(std::uint64_t key)
    {
        const std::size_t slot = locate(key);
        return slot == npos ? nullptr : &slots_[slot].value;
    }
    const Value* find(std::uint64_t key) const
    {
        const std::size_t slot = locate(key);
        return slot == npos ? nullptr : &slots_[slot].value;
    }
    bool contains(std::uint64_t key) const { return locate(key) != npos; }

    // Inserts or replaces. Grows (and may throw std::bad_alloc) only when room was not reserved.
    Value& insert(std::uint64_t key, Value value)
    {
        if (Value* present = find(key)) {
            *present = std::move(value);
            return *present;
        }
        if (count_ + 1 > limit())
            grow();
        std::size_t slot = home(key);
        while (used_[slot])
            slot = (slot + 1) & mask();
        used_[slot] = 1;
        slots_[slot].key = key;
        slots_[slot].value = std::move(value);
        ++count_;
        return slots_[slot].value;
    }

    bool erase(std::uint64_t key)
    {
        std::size_t hole = locate(key);
        if (hole == npos)
            return false;
        // Shift later members of the probe run back so that no lookup stops early.
        std::size_t next = (hole + 1) & mask();
        while (used_[next]) {
            const std::size_t ideal = home(slots_[next].key);
            const bool movable = hole <= next ? (ideal <= hole || ideal > next) : (ideal <= hole && ideal > next);
            if (movable) {
                slots_[hole] = std::move(slots_[next]);
                hole = next;
            }
            next = (next + 1) & mask();
        }
        used_[hole] = 0;
        slots_[hole] = Slot {};
        --count_;
        return true;
    }

    void clear()
    {
        slots_.clear();
        used_.clear();
        count_ = 0;
    }

    // Calls f(key, value) for every entry, in no particular order.
    template <typename F>
    void for_each(F&& f) const
    {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (used_[i])
                f(slots_[i].key, slots_[i].value);
    }
    template <typename F>
    void for_each(F&& f)
    {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (used_[i])
                f(slots_[i].key, slots_[i].value);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        Value value {};
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t limit() const { return slots_.size() - slots_.size() / 4; }

    std::size_t home(std::uint64_t key) const
    {
        // splitmix64 finaliser: ids are often dense, so spread them before masking.
        key ^= key >> 30;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 27;
        key *= 0x94d049bb133111ebULL;
        key ^= key >> 31;
        return static_cast<std::size_t>(key) & mask();
    }

    std::size_t locate(std::uint64_t key) const
    {
        if (count_ == 0)
            return npos;
        for (std::size_t slot = home(key); used_[slot]; slot = (slot + 1) & mask())
            if (slots_[slot].key == key)
                return slot;
        return npos;
    }

    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }

    void rehash(std::size_t capacity)
    {
        std::vector<Slot> previous(capacity);
        std::vector<std::uint8_t> used(capacity, 0);
        std::swap(previous, slots_);
        std::swap(used, used_);
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (!used[i])
                continue;
            std::size_t slot = home(previous[i].key);
            while (used_[slot])
                slot = (slot + 1) & mask();
            used_[slot] = 1;
            slots_[slot] = std::move(previous[i]);
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint8_t> used_;
    std::size_t count_ = 0;
};

// A set of ids with the same no-allocation-after-reserve guarantee.
class IdSet {
public:
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool reserve(std::size_t entries) noexcept { return map_.reserve(entries); }
    bool contains(std::uint64_t id) const { return map_.contains(id); }
    void insert(std::uint64_t id) { map_.insert(id, Empty {}); }
    bool erase(std::uint64_t id) { return map_.erase(id); }
    void clear() { map_.clear(); }
    template <typename F>
    void for_each(F&& f) const
    {
        map_.for_each([&](std::uint64_t id, const Empty&) { f(id); });
    }

private:
    struct Empty { };
    IdMap<Empty> map_;
};

// A first-in first-out queue of ids over one growable ring, with the same reserve guarantee.
class IdRing {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    bool reserve(std::size_t entries) noexcept
    {
        if (entries <= ring_.size())
            return true;
        try {
            std::vector<std::uint64_t> ring(std::max<std::size_t>(entries, ring_.size() * 2));
            for (std::size_t i = 0; i < count_; ++i)
                ring[i] = ring_[(head_ + i) % ring_.size()];
            ring_ = std::move(ring);
            head_ = 0;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Grows (and may throw std::bad_alloc) only when room was not reserved.
    void push_back(std::uint64_t id)
    {
        if (count_ == ring_.size() && !reserve(std::max<std::size_t>(16, ring_.size() * 2)))
            throw std::bad_alloc();
        ring_[(head_ + count_) % ring_.size()] = id;
        ++count_;
    }

    std::uint64_t pop_front()
    {
        const std::uint64_t id = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return id;
    }

private:
    std::vector<std::uint64_t> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace plenix::scene
