#pragma once

#include "platform/qt/Bundle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenix::launcher {

namespace ChromiumProfileLocation {

// The profile directory of a launch: the value of the last "--user-data-dir=" argument, else the
// application-support folder joined with the bundle's CrProductDirName, else none.
std::optional<std::filesystem::path> userData(const platform::Bundle& bundle,
    const std::vector<std::string>& arguments);

} // namespace ChromiumProfileLocation

} // namespace plenix::launcher
