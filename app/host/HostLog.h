#pragma once

// The host's log category, shared by every part of the host.

#include "platform/Log.h"

namespace plenix::host {

inline const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace plenix::host
