#pragma once

#include "app/library/store/LibraryStore.h"
#include "platform/Actor.h"

namespace plenix::library {

// The library store on its disk actor ("local.plenix.library"); the sessions of all regular
// windows submit their database work there.
using LibraryStoreActor = platform::Actor<LibraryStore>;

} // namespace plenix::library
