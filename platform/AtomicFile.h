#pragma once

// A file written whole or not at all: the contents go to a private temporary file beside it,
// are synced, and the temporary is renamed over the file, so a reader (or a crash) sees the old
// file or the whole new one. The folder must exist; it is never created.

#include "platform/FileSystemFailure.h"

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace plenix::platform {

// The system calls behind an atomic write, each answering as the call does (−1 with errno set on
// failure). Tests put their own in to see the order of the calls and to fail any one of them.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int makeTemporary(std::string& pattern); // mkostemp: fills in the pattern's XXXXXX
    virtual ssize_t write(int fd, const char* data, std::size_t size);
    virtual int setMode(int fd, mode_t mode);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    virtual int openFolder(const std::string& path);

    static FileCalls& system();
};

// Nothing when written, else the file and the system's error (`pathFirst()` gives "<path>:
// <reason>"); a failure leaves no temporary behind.
// The file gets `mode` (0600 for what only the user may read). When only the last step, the
// folder's sync, fails with an I/O error, the file already holds the new contents but may not keep
// them through a power cut: that is reported too. A folder that cannot be synced at all (its
// filesystem refuses, or it cannot be opened for reading) is no failure.
[[nodiscard]] std::expected<void, FileSystemFailure> writeFileAtomically(const std::filesystem::path& path,
    std::string_view contents, unsigned mode = 0644);
[[nodiscard]] std::expected<void, FileSystemFailure> writeFileAtomically(const std::filesystem::path& path,
    std::string_view contents, unsigned mode, FileCalls& calls);

} // namespace plenix::platform
