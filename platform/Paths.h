#pragma once

#include <filesystem>
#include <optional>

namespace plenix::platform {

// The user's application-support folder: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share. None when neither can be formed.
[[nodiscard]] std::optional<std::filesystem::path> applicationSupportDirectory();

// The running executable itself (resolved through /proc/self/exe).
[[nodiscard]] std::optional<std::filesystem::path> executablePath();

} // namespace plenix::platform
