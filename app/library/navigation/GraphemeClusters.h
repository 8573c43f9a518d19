#pragma once

// The library counts names and titles with the platform's splitter, as the command bar does.

#include "platform/GraphemeClusters.h"

namespace plenix::library {

using platform::graphemeCount;
using platform::graphemePrefix;

} // namespace plenix::library
