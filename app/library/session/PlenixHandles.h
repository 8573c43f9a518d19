#pragma once

// The numbers the plenix view knows a window's plenixes by: one handle a plenix and one plenix
// a handle, with the next handle to give out. A handle is never given out twice, even after its
// plenix is gone. Main thread only.

#include "app/library/records/Identity.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace plenix::library {

class PlenixHandles {
public:
    static constexpr std::uint64_t first = 3;

    std::optional<std::uint64_t> handle(const Identity<PlenixTag>& plenix) const;
    std::optional<Identity<PlenixTag>> plenix(std::uint64_t handle) const;
    bool contains(const Identity<PlenixTag>& plenix) const { return m_handles.contains(plenix); }
    bool empty() const { return m_handles.empty(); }

    // The handle `take` gives next.
    std::uint64_t next() const { return m_next; }
    // Gives out the next handle without binding it.
    std::uint64_t take() { return m_next++; }
    // Gives out the next handle and binds the plenix to it.
    std::uint64_t bindNext(const Identity<PlenixTag>& plenix);
    // Binds the plenix to a handle given out before; a plenix bound already is bound anew.
    void bind(const Identity<PlenixTag>& plenix, std::uint64_t handle);
    // Forgets the plenix and its handle; an unbound one changes nothing.
    void unbind(const Identity<PlenixTag>& plenix);

private:
    std::unordered_map<Identity<PlenixTag>, std::uint64_t> m_handles;
    std::unordered_map<std::uint64_t, Identity<PlenixTag>> m_plenixes;
    std::uint64_t m_next = first;
};

} // namespace plenix::library
