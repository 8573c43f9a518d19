/*
 * Works out the folder downloads go to and remembers a chosen one between runs. The factories
 * settle a root, which holds the record, and a fallback folder. location() answers from the cached
 * m_selected, then from the record, then from the fallback, and caches what it finds. choose()
 * checks a folder, has saveBookmark() write the record and then replaces the cache. What
 * saveBookmark() writes has to pass resolveBookmark() on the next run.
 */
#include "app/downloads/files/DownloadFolderAccess.h"

#include "app/library/store/LibraryStore.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace plenix::downloads {
namespace {

const platform::Log& log()
{
    static const platform::Log instance("local.plenix.browser", "Downloads");
    return instance;
}

// The whole file, or the errno of the failed read.
std::expected<std::string, int> readWhole(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Kept before close(), which may overwrite errno.
            const int code = errno;
            ::close(fd);
            return std::unexpected(code);
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

// The folder a recorded choice names: an absolute path without NUL, nothing else.
std::optional<std::filesystem::path> resolveBookmark(const std::string& contents)
{
    // With exceptions turned off, malformed text gives a discarded value, which is no object. An
    // empty record therefore ends here as unresolvable and does not count as a missing one.
    const auto record = nlohmann::json::parse(contents, nullptr, false);
    if (!record.is_object())
        return std::nullopt;
    const auto path = record.find("path");
    if (path == record.end() || !path->is_string())
        return std::nullopt;
    const auto& text = path->get_ref<const std::string&>();
    // The emptiness test has to come first, since front() needs a character. A NUL would cut the
    // path short in system calls: "/a", NUL, "b" would open "/a".
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(text);
}

} // namespace

DownloadFolderLocation::DownloadFolderLocation(std::filesystem::path url, bool custom)
    : m_url(std::move(url))
    , m_custom(custom)
{
    (void)m_scoped;
}

// Either path may be absent. Without a root no choice can be read or recorded; without a fallback
// location() fails until a choice exists.
DownloadFolderAccess::DownloadFolderAccess(std::optional<std::filesystem::path> root,
    std::optional<std::filesystem::path> fallback)
    : m_root(std::move(root))
    , m_fallback(std::move(fallback))
{
}

std::unique_ptr<DownloadFolderAccess> DownloadFolderAccess::fromEnvironment(const Environment& environment)
{
    auto root = library::LibraryStore::defaultRoot(environment);
    std::optional<std::filesystem::path> fallback;
    const auto mode = environment.find("PLENIX_TEST_MODE");
    if (mode != environment.end() && mode->second == "1") {
        // Unset and empty differ here: unset takes "Test Downloads" under the root, while set but
        // empty leaves no fallback at all.
        const auto folder = environment.find("PLENIX_TEST_DOWNLOAD_FOLDER");
        if (folder == environment.end()) {
            if (root)
                fallback = *root / "Test Downloads";
        } else if (!folder->second.empty()) {
            fallback = std::filesystem::path(folder->second);
        }
    } else {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Qt gives an empty string when it cannot determine the location; that becomes no fallback
        // and not an empty path.
        if (!downloads.isEmpty())
            fallback = std::filesystem::path(downloads.toStdString());
    }
    return std::make_unique<DownloadFolderAccess>(std::move(root), std::move(fallback));
}

std::unique_ptr<DownloadFolderAccess> DownloadFolderAccess::fromProcessEnvironment()
{
    return fromEnvironment(library::LibraryStore::processEnvironment());
}

DownloadResult<DownloadFolderLocationRef> DownloadFolderAccess::location()
{
    // Failures are not cached, so a failed call reads the record again next time.
    if (m_selected)
        return m_selected;
    if (m_root) {
        const auto contents = readWhole(*m_root / bookmarkFileName);
        if (contents) {
            const auto folder = resolveBookmark(*contents);
            if (!folder) {
                log().error("The recorded download folder cannot be resolved");
                return std::unexpected(DownloadFileError::of(DownloadFileCode::bookmarkUnresolvable));
            }
            // The record is a plain path: it never goes stale, so it is never rewritten here.
            m_selected = std::make_shared<const DownloadFolderLocation>(*folder, true);
            return m_selected;
        }
        // Only a missing record means that no choice was made. Any other read error is reported,
        // as falling through would send downloads to the default folder despite a choice.
        if (contents.error() != ENOENT)
            return std::unexpected(DownloadFileError::posixError(contents.error()));
    }
    if (!m_fallback)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoSuchFile));
    // Once the fallback is cached, a record that appears later on disk goes unread by this object;
    // a successful choose() still replaces the cache.
    m_selected = std::make_shared<const DownloadFolderLocation>(*m_fallback, false);
    return m_selected;
}

DownloadResult<void> DownloadFolderAccess::choose(const std::filesystem::path& folder)
{
    std::error_code failure;
    // A relative folder is fixed against the current directory now, because the record must start
    // with "/": "Files" chosen in /home/u is kept as /home/u/Files.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, failure);
    if (failure)
        return std::unexpected(DownloadFileError::posixError(failure.value()));
    auto chosen = std::make_shared<const DownloadFolderLocation>(absolute, true);
    struct stat status { };
    if (::stat(absolute.c_str(), &status) != 0)
        return std::unexpected(DownloadFileError::posixError(errno));
    // Listing a directory needs read permission and reaching the files in it needs search
    // permission, so both are asked for. stat() follows links, so a link to a directory is
    // accepted.
    if (!S_ISDIR(status.st_mode) || ::access(absolute.c_str(), R_OK | X_OK) != 0)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::readNoPermission));
    // The record is written before the cache changes, so a failed write leaves both memory and
    // disk on the previous choice.
    if (auto saved = saveBookmark(absolute); !saved)
        return saved;
    m_selected = std::move(chosen);
    return {};
}

DownloadResult<void> DownloadFolderAccess::saveBookmark(const std::filesystem::path& folder)
{
    if (!m_root)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::writeUnknown));
    std::error_code failure;
    std::filesystem::create_directories(*m_root, failure);
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    if (failure)
        return std::unexpected(DownloadFileError::posixError(failure.value()));
    std::string record;
    try {
        // dump() throws on a string that is not valid UTF-8, which a Linux path may be.
        record = nlohmann::json {{"path", folder.string()}}.dump();
    } catch (const nlohmann::json::exception&) {
        // A path that is not UTF-8 cannot be recorded in JSON without changing it.
        return std::unexpected(DownloadFileError::of(DownloadFileCode::writeUnknown));
    }
    // Only the user may read where their downloads go.
    if (const auto written = platform::writeFileAtomically(*m_root / bookmarkFileName, record, 0600); !written) {
        log().error("The download folder choice was not recorded: " + written.error().pathFirst());
        return std::unexpected(DownloadFileError::of(DownloadFileCode::writeUnknown));
    }
    return {};
}

} // namespace plenix::downloads
