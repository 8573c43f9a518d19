#pragma once

// The values that name a download on disk: a file's identity, a published file and a staged
// destination.

#include "app/downloads/files/DownloadFileError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct statx;

namespace plenix::downloads {

// Which file a path held: a file replaced under the same name, or a new file reusing the inode
// number, has another identity. Without a birth time (a file system that keeps none) both
// birth fields are 0.
struct DownloadFileIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0; // 0 never names a file that can be acted on
    std::int64_t birthSeconds = 0;
    std::int64_t birthNanoseconds = 0;

    friend bool operator==(const DownloadFileIdentity&, const DownloadFileIdentity&) = default;
    friend auto operator<=>(const DownloadFileIdentity&, const DownloadFileIdentity&) = default;

    // The identity of whatever `status` describes (taken with STATX_INO and STATX_BTIME).
    static DownloadFileIdentity of(const struct statx& status);
    // The identity of the regular file at `path`, links not followed; `noSuchFile` for
    // anything else.
    static DownloadResult<DownloadFileIdentity> at(const std::filesystem::path& path);
};

// A published download.
struct SavedDownloadFile {
    std::filesystem::path url; // folder plus the final name
    DownloadFileIdentity identity;
    std::filesystem::path folder;

    friend bool operator==(const SavedDownloadFile&, const SavedDownloadFile&) = default;
};

// One prepared download, until it is published or cleaned up.
struct DownloadDestination {
    std::filesystem::path folder;
    std::filesystem::path stagedFile; // the leaf name inside a fresh staging directory
    std::string name;                 // the leaf name, the first candidate at publication
    std::int64_t device = 0;          // of the folder at preparation
    std::uint64_t inode = 0;
    bool scoped = false; // no scoped access exists on Linux: always false

    friend bool operator==(const DownloadDestination&, const DownloadDestination&) = default;
};

} // namespace plenix::downloads

template <>
struct std::hash<plenix::downloads::DownloadFileIdentity> {
    std::size_t operator()(const plenix::downloads::DownloadFileIdentity& identity) const noexcept;
};
