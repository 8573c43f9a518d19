#pragma once

// Which folder downloads go to. The user's choice survives relaunches as
// "download-folder.bookmark" in the library folder: on Linux a JSON record of the chosen
// folder's absolute path, since plain POSIX permissions need no security-scoped bookmark.

#include "app/downloads/files/DownloadFileError.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::downloads {

// One resolved folder. Immutable and shared; Linux has no scoped access to hold open.
class DownloadFolderLocation {
public:
    DownloadFolderLocation(std::filesystem::path url, bool custom);

    const std::filesystem::path& url() const { return m_url; }
    // The user's own choice (now or through the recorded choice), not the default folder.
    bool custom() const { return m_custom; }

private:
    std::filesystem::path m_url;
    bool m_custom = false;
    bool m_scoped = false; // access is plain POSIX permission: never scoped
};

using DownloadFolderLocationRef = std::shared_ptr<const DownloadFolderLocation>;

// Confined to its download files actor, so `selected` needs no lock.
class DownloadFolderAccess {
public:
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view bookmarkFileName = "download-folder.bookmark";

    DownloadFolderAccess(std::optional<std::filesystem::path> root, std::optional<std::filesystem::path> fallback);

    // The default rule over an environment: the library root, and in test mode
    // (PLENIX_TEST_MODE exactly "1") PLENIX_TEST_DOWNLOAD_FOLDER or "Test Downloads" in the
    // root as the default folder; otherwise the user's download location.
    static std::unique_ptr<DownloadFolderAccess> fromEnvironment(const Environment& environment);
    static std::unique_ptr<DownloadFolderAccess> fromProcessEnvironment();

    // Cached after the first success; a recorded choice that does not resolve fails every call
    // and is never replaced by the default folder behind the user's back.
    [[nodiscard]] DownloadResult<DownloadFolderLocationRef> location();
    // Records `folder` as the user's choice when it is a readable, searchable directory;
    // any failure keeps the previous choice.
    [[nodiscard]] DownloadResult<void> choose(const std::filesystem::path& folder);

    const std::optional<std::filesystem::path>& root() const { return m_root; }
    const std::optional<std::filesystem::path>& fallback() const { return m_fallback; }

private:
    [[nodiscard]] DownloadResult<void> saveBookmark(const std::filesystem::path& folder);

    std::optional<std::filesystem::path> m_root;
    std::optional<std::filesystem::path> m_fallback;
    DownloadFolderLocationRef m_selected;
};

} // namespace plenix::downloads
