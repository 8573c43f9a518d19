#pragma once

// A file written whole or not at all: the contents go to a private temporary file beside it,
// are synced, and the temporary is renamed over the file, so a reader (or a crash) sees the old
// file or the whole new one. The folder must exist; it is never created.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::platform {

// None when written, else why not ("<path>: <reason>"); a failure leaves no temporary behind.
// The file gets `mode` (0600 for what only the user may read).
std::optional<std::string> writeFileAtomically(
    const std::filesystem::path& path, std::string_view contents, unsigned mode = 0644);

} // namespace plenix::platform
