#pragma once

#include "platform/Uuid.h"

namespace plenix::sdk {

// The framework names host windows by UUID: read in either case, written in upper case.
using ChromiumUUID = platform::Uuid;

} // namespace plenix::sdk
