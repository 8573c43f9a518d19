#pragma once

// A file or folder the system refused: which one, and the system's own error.

#include <string>
#include <system_error>

namespace plenix::platform {

struct FileSystemFailure {
    std::string path;
    std::error_code code;

    // "<reason>: <path>", as the library's messages name a refused file.
    std::string description() const;
    // "<path>: <reason>", as a failed write is logged and reported.
    std::string pathFirst() const;

    friend bool operator==(const FileSystemFailure&, const FileSystemFailure&) = default;
};

} // namespace plenix::platform
