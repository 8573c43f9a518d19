#pragma once

#include <cstdint>

namespace plenix::engine::windowless {

// The message ids of one page's DevTools commands. Every observer of a page receives every
// result and claims only the ids it issued, so all of a page's components take their ids from
// this one counter and never keep one of their own. The first id of a page is 1. Main thread
// only, hence no lock.
struct DevToolsSequence {
    std::int32_t lastIssued = 0;

    // An id that is taken is used, even when its command is then refused.
    [[nodiscard]] std::int32_t take() { return ++lastIssued; }
};

} // namespace plenix::engine::windowless
