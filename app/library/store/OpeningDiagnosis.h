#pragma once

// Why a library did not open, found out without changing anything: the failure of the
// opening itself, then read-only looks at the folder and the file.

#include "app/library/store/StoreFailure.h"

#include <filesystem>

namespace plenix::library {

// The cause of a failed opening of the library in `root`; an opening failure is kept as it
// is. Only reads: the file is opened read-only and immutable, so no lock, log or header
// of it changes.
[[nodiscard]] OpeningFailure diagnoseOpening(const std::filesystem::path& root, const StoreFailure& failure);

// True when the file's header counts more pages than the file holds and no log could hold
// the rest: the file was cut short. A missing file, a file without a SQLite header and one
// whose header size is not trusted are not.
[[nodiscard]] bool isTruncatedLibrary(const std::filesystem::path& file);

} // namespace plenix::library
