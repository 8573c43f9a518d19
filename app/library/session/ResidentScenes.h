#pragma once

// The plenix scenes a session's plenix view holds, by plenix. Whoever loads a scene makes room
// first (`full`); the session evicts clean scenes to do so. Main thread only.

#include "app/library/records/Identity.h"

#include <cstddef>
#include <set>

namespace plenix::library {

class ResidentScenes {
public:
    static constexpr std::size_t maximum = 32;

    [[nodiscard]] bool holds(const Identity<PlenixTag>& plenix) const { return m_scenes.contains(plenix); }
    [[nodiscard]] bool full() const { return m_scenes.size() >= maximum; }
    [[nodiscard]] std::size_t count() const { return m_scenes.size(); }
    // In identity order, the order eviction and geometry collection visit them.
    [[nodiscard]] const std::set<Identity<PlenixTag>>& scenes() const { return m_scenes; }
    void admit(const Identity<PlenixTag>& plenix) { m_scenes.insert(plenix); }
    void release(const Identity<PlenixTag>& plenix) { m_scenes.erase(plenix); }

private:
    std::set<Identity<PlenixTag>> m_scenes;
};

} // namespace plenix::library
