#pragma once

// The one error of the download files: a fixed file-error code, or a POSIX error number.
// Sentences for the user are made where the error is shown.

#include <expected>
#include <string>

namespace plenix::downloads {

enum class DownloadFileCode {
    noSuchFile,           // a file or folder is no longer the one that was prepared or saved
    readNoSuchFile,       // nothing to read: no folder at all, or the folder was replaced mid-read
    readNoPermission,     // the folder is missing, not a directory, or not readable and searchable
    readUnknown,          // the folder could not be enumerated
    writeNoPermission,    // the folder is missing, not a directory, or not writable and searchable
    writeUnknown,         // the choice cannot be recorded (no library folder, the write failed)
    writeFileExists,      // every candidate name is taken
    bookmarkUnresolvable, // the recorded folder choice does not parse or names no absolute path
    cancelled,            // the reading task was cancelled
    posix,                // `number` holds the errno
};

struct DownloadFileError {
    DownloadFileCode code = DownloadFileCode::posix;
    int number = 0; // the errno for `posix`, else 0

    static DownloadFileError of(DownloadFileCode code) { return {code, 0}; }
    // EIO stands in for a number that is no known POSIX error.
    static DownloadFileError posixError(int number);

    friend bool operator==(const DownloadFileError&, const DownloadFileError&) = default;
};

template <typename T>
using DownloadResult = std::expected<T, DownloadFileError>;

// For logs and test messages.
std::string describe(const DownloadFileError& error);

} // namespace plenix::downloads
