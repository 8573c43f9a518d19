#pragma once

// Every file-system step of a window's downloads, run one at a time on the download files
// actor: staging on the folder's volume, publication under a free name, clean-up and turning
// a saved file back into something to open or reveal.

#include "app/downloads/files/DownloadFileError.h"
#include "app/downloads/files/DownloadFileValues.h"
#include "app/downloads/files/DownloadFolderAccess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace plenix::downloads {

// A saved file to hand to the file manager, with its folder.
struct DownloadFileReference {
    std::filesystem::path url; // the file's path with every link resolved
    DownloadFolderLocationRef location;
};

// The calls publication makes on the file system, so that tests can answer as other file
// systems do. Each returns 0 or the errno.
struct DownloadFileWriter {
    // Moves `from` to `name` in `folder` unless that name exists (EEXIST then).
    std::function<int(const std::filesystem::path& from, int folder, const char* name)> renameNoReplace;
    // Links `from` as `name` in `folder`, for file systems without an exclusive rename.
    std::function<int(const std::filesystem::path& from, int folder, const char* name)> link;
    // Whether the file carries its origin address: 1 present, 0 absent, else minus the errno.
    std::function<int(const std::filesystem::path& file)> hasOrigin;
    // Records the origin address unless one is there.
    std::function<int(const std::filesystem::path& file, std::string_view address)> writeOrigin;

    // The real system calls.
    static DownloadFileWriter system();
};

class DownloadFileOperations {
public:
    // The extended attribute that desktops read a download's origin from.
    static constexpr const char* originAttribute = "user.xdg.origin.url";

    struct Options {
        std::unique_ptr<DownloadFolderAccess> folders; // none: the default rule, on first use
        DownloadFileWriter writer = DownloadFileWriter::system();
        // Where staging directories go when it shares the folder's mount; none: from
        // XDG_CACHE_HOME (or ~/.cache).
        std::optional<std::filesystem::path> cacheHome;
    };

    explicit DownloadFileOperations(Options options);

    [[nodiscard]] DownloadResult<DownloadFolderLocationRef> location();
    [[nodiscard]] DownloadResult<void> choose(const std::filesystem::path& folder);

    [[nodiscard]] DownloadResult<DownloadDestination> prepare(const std::filesystem::path& folder,
        std::string_view name);
    // The part of publication after the identity was read and the caller was told of it.
    [[nodiscard]] DownloadResult<SavedDownloadFile> place(const DownloadDestination& destination,
        const std::optional<std::string>& source, const DownloadFileIdentity& identity);
    [[nodiscard]] DownloadResult<void> cleanUp(const DownloadDestination& destination);

    [[nodiscard]] static std::optional<std::filesystem::path> finderURL(const SavedDownloadFile& file);
    [[nodiscard]] static std::optional<DownloadFileReference> actionReference(const SavedDownloadFile& file,
        bool requiresReadAccess);

    // Whether a source address is one worth recording: http or https, in any case.
    static bool recordsOrigin(std::string_view source);

private:
    DownloadFolderAccess& folders();
    std::filesystem::path stagingParent(const std::filesystem::path& folder, const struct statx& status) const;
    void recordOrigin(const DownloadDestination& destination, std::string_view source);
    [[nodiscard]] DownloadResult<std::string> moveIntoFolder(const DownloadDestination& destination, int folder);

    std::unique_ptr<DownloadFolderAccess> m_folders;
    DownloadFileWriter m_writer;
    std::optional<std::filesystem::path> m_cacheHome;
    std::set<std::filesystem::path> m_originFailuresLogged;
};

} // namespace plenix::downloads
