#pragma once

#include "platform/Uuid.h"

namespace plenix::library {

// Records name their identities with the platform's UUID.
using Uuid = platform::Uuid;

} // namespace plenix::library
