#pragma once

#include <cstdint>

namespace plenix::native {

// Counts the view's visits to its plenixes: each move to another plenix starts a new visit, so a
// page closed automatically during one visit is told apart from the same plenix's next visit.
// 0 until the view shows its first plenix.
class PlenixVisits {
public:
    void first() { m_current = 1; }
    void moved() { ++m_current; }
    std::uint64_t current() const { return m_current; }

private:
    std::uint64_t m_current = 0;
};

} // namespace plenix::native
