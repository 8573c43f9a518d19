#pragma once

#include "app/library/records/Identity.h"

#include <string>

namespace plenix::library {

// The catalogue's entry of one plenix, as the switcher and the command bar show it. A header of
// its own among the records, so that the command bar (below the session) can carry it.
struct PlenixNavigationItem {
    Identity<PlenixTag> id;
    std::string name;
    std::string emoji;

    friend bool operator==(const PlenixNavigationItem&, const PlenixNavigationItem&) = default;
};

} // namespace plenix::library
