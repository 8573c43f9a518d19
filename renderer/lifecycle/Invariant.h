#pragma once

#include <cstdlib>

namespace plenix::lifecycle {

// A broken invariant of the registry means its bookkeeping no longer describes the window's pages;
// going on would hand the bridge effects for pages that do not exist, so it stops here.
inline void invariant(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace plenix::lifecycle
