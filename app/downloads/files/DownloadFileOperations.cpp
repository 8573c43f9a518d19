/*
 * Takes a download from staging to its final name. prepare makes a private staging directory and
 * notes which folder it was meant for; place checks that the folder and the staged file are still
 * the same ones, then moves the file in under the first free name; cleanUp removes the staging
 * directory. A saved file is later handed out only while its path still leads to the same
 * identity.
 */
#include "app/downloads/files/DownloadFileOperations.h"

#include "app/downloads/files/DownloadFiles.h"
#include "platform/Environment.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace plenix::downloads {
namespace {

constexpr int maximumCandidates = 10000;
constexpr unsigned folderStatusMask = STATX_TYPE | STATX_INO | STATX_MNT_ID;

const platform::Log& log()
{
    static const platform::Log instance("local.plenix.browser", "Downloads");
    return instance;
}

// Closes the folder on each way out of place; copying is barred because two owners would close the
// same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::optional<std::filesystem::path> defaultCacheHome()
{
    // A relative path would depend on the working directory, so it is passed over like an unset
    // one and HOME is tried next.
    if (const auto cache = platform::environmentValue("XDG_CACHE_HOME");
        cache && !cache->empty() && cache->front() == '/')
        return std::filesystem::path(*cache);
    if (const auto home = platform::environmentValue("HOME"); home && !home->empty() && home->front() == '/')
        return std::filesystem::path(*home) / ".cache";
    return std::nullopt;
}

std::optional<std::string> resolved(const std::filesystem::path& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return std::nullopt;
    return std::string(buffer);
}

// The number starts at 2: with the stem "a" and the suffix ".txt", attempt 0 gives the name as it
// is and attempt 1 gives "a (2).txt".
std::string candidateName(std::string_view name, int attempt)
{
    if (attempt == 0)
        return std::string(name);
    const auto [stem, suffix] = DownloadFiles::splitExtension(name);
    return std::string(stem) + " (" + std::to_string(attempt + 1) + ")" + std::string(suffix);
}

} // namespace

DownloadFileWriter DownloadFileWriter::system()
{
    DownloadFileWriter writer;
    writer.renameNoReplace = [](const std::filesystem::path& from, int folder, const char* name) {
        return ::renameat2(AT_FDCWD, from.c_str(), folder, name, RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    writer.link = [](const std::filesystem::path& from, int folder, const char* name) {
        return ::linkat(AT_FDCWD, from.c_str(), folder, name, 0) == 0 ? 0 : errno;
    };
    writer.hasOrigin = [](const std::filesystem::path& file) {
        // A zero size asks only for the attribute's length, so no buffer is needed; an empty
        // attribute still counts as present.
        if (::lgetxattr(file.c_str(), DownloadFileOperations::originAttribute, nullptr, 0) >= 0)
            return 1;
        return errno == ENODATA ? 0 : -errno;
    };
    writer.writeOrigin = [](const std::filesystem::path& file, std::string_view address) {
        return ::lsetxattr(file.c_str(), DownloadFileOperations::originAttribute, address.data(), address.size(),
                   XATTR_CREATE)
                == 0
            ? 0
            : errno;
    };
    return writer;
}

DownloadFileOperations::DownloadFileOperations(Options options)
    : m_folders(std::move(options.folders))
    , m_writer(std::move(options.writer))
    , m_cacheHome(options.cacheHome ? std::move(options.cacheHome) : defaultCacheHome())
{
}

DownloadFolderAccess& DownloadFileOperations::folders()
{
    if (!m_folders)
        m_folders = DownloadFolderAccess::fromProcessEnvironment();
    return *m_folders;
}

DownloadResult<DownloadFolderLocationRef> DownloadFileOperations::location()
{
    return folders().location();
}

DownloadResult<void> DownloadFileOperations::choose(const std::filesystem::path& folder)
{
    return folders().choose(folder);
}

std::filesystem::path DownloadFileOperations::stagingParent(const std::filesystem::path& folder,
    const struct statx& status) const
{
    // A rename works only within one mount: the same device is not enough across bind mounts.
    if (m_cacheHome && (status.stx_mask & STATX_MNT_ID)) {
        struct statx cache { };
        // Any doubt falls through to the folder itself: a cache that is missing, on another mount
        // or not writable would make the staging or the later rename fail.
        if (::statx(AT_FDCWD, m_cacheHome->c_str(), 0, folderStatusMask, &cache) == 0 && S_ISDIR(cache.stx_mode)
            && (cache.stx_mask & STATX_MNT_ID) && cache.stx_dev_major == status.stx_dev_major
            && cache.stx_dev_minor == status.stx_dev_minor && cache.stx_mnt_id == status.stx_mnt_id
            && ::access(m_cacheHome->c_str(), W_OK | X_OK) == 0)
            return *m_cacheHome;
    }
    return folder;
}

DownloadResult<DownloadDestination> DownloadFileOperations::prepare(const std::filesystem::path& folder,
    std::string_view name)
{
    const std::string leaf = DownloadFiles::leafName(name);
    struct statx status { };
    if (::statx(AT_FDCWD, folder.c_str(), 0, folderStatusMask, &status) != 0 || !S_ISDIR(status.stx_mode)
        || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::writeNoPermission));
    // Hidden, so that the folder listing never shows a staging directory kept in the folder.
    std::string staging = (stagingParent(folder, status) / ".plenix-staging-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, which is why staging is a
    // mutable string and is read again below.
    if (::mkdtemp(staging.data()) == nullptr)
        return std::unexpected(DownloadFileError::posixError(errno));
    DownloadDestination destination;
    destination.folder = folder;
    destination.stagedFile = std::filesystem::path(staging) / leaf;
    destination.name = leaf;
    // These two numbers let place notice that another folder has taken this path in the meantime.
    destination.device = DownloadFileIdentity::of(status).device;
    destination.inode = status.stx_ino;
    destination.scoped = false;
    return destination;
}

bool DownloadFileOperations::recordsOrigin(std::string_view source)
{
    // Only the part before the first colon counts: "HTTPS:x" is accepted, while "blob:https:x" has
    // the scheme "blob" and is refused, as is text with no colon.
    const auto colon = source.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(source.substr(0, colon));
    for (char& byte : scheme)
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    return scheme == "http" || scheme == "https";
}

void DownloadFileOperations::recordOrigin(const DownloadDestination& destination, std::string_view source)
{
    // Best effort: Linux enforces nothing with the origin, and some file systems keep no user
    // attributes (tmpfs before 6.6) or only short ones, so a failure must not lose the download.
    const int present = m_writer.hasOrigin(destination.stagedFile);
    int failure = 0;
    if (present < 0)
        failure = -present;
    else if (present == 0)
        failure = m_writer.writeOrigin(destination.stagedFile, source);
    // EEXIST means an origin was recorded between the check and the write; XATTR_CREATE left it in
    // place, which serves as well.
    if (failure == 0 || failure == EEXIST)
        return;
    // insert reports true only for a folder not seen before, so a folder without attribute support
    // is logged once and not for each download.
    if (m_originFailuresLogged.insert(destination.folder).second)
        log().notice("Downloads in " + destination.folder.string()
            + " are saved without their origin address: " + describe(DownloadFileError::posixError(failure)));
}

DownloadResult<std::string> DownloadFileOperations::moveIntoFolder(const DownloadDestination& destination, int folder)
{
    bool exclusiveRename = true;
    for (int attempt = 0; attempt < maximumCandidates; ++attempt) {
        const std::string candidate = candidateName(destination.name, attempt);
        // Once a rename has answered EINVAL, later passes start from EINVAL and go straight to the
        // link. The candidate that met the EINVAL is retried by link in the same pass, so the
        // switch skips no name.
        int failure =
            exclusiveRename ? m_writer.renameNoReplace(destination.stagedFile, folder, candidate.c_str()) : EINVAL;
        if (failure == EINVAL) {
            // The file system has no exclusive rename: a hard link never replaces a name either.
            exclusiveRename = false;
            failure = m_writer.link(destination.stagedFile, folder, candidate.c_str());
            if (failure == 0)
                (void)::unlink(destination.stagedFile.c_str()); // clean-up removes it if this failed
        }
        if (failure == 0)
            return candidate;
        if (failure != EEXIST)
            return std::unexpected(DownloadFileError::posixError(failure));
    }
    // Reached when the plain name and the numbers 2 to 10000 are all taken.
    return std::unexpected(DownloadFileError::of(DownloadFileCode::writeFileExists));
}

DownloadResult<SavedDownloadFile> DownloadFileOperations::place(const DownloadDestination& destination,
    const std::optional<std::string>& source, const DownloadFileIdentity& identity)
{
    // The folder is held open from the check to the move, so a different folder put at this path
    // in between cannot receive the file.
    const Descriptor folder(::open(destination.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::unexpected(DownloadFileError::posixError(ENOENT));
    struct statx status { };
    // The empty path with AT_EMPTY_PATH asks about the open descriptor itself, not about whatever
    // the path names by now.
    if (::statx(folder.get(), "", AT_EMPTY_PATH, folderStatusMask, &status) != 0
        || DownloadFileIdentity::of(status).device != destination.device || status.stx_ino != destination.inode)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::noSuchFile));
    if (source && recordsOrigin(*source))
        recordOrigin(destination, *source);
    // The staged path is read again after the attribute step, just before the move. Writing an
    // attribute changes neither inode nor birth time, so an untouched file still matches.
    const auto again = DownloadFileIdentity::at(destination.stagedFile);
    if (!again || *again != identity)
        return std::unexpected(DownloadFileError::of(DownloadFileCode::noSuchFile));
    const auto placed = moveIntoFolder(destination, folder.get());
    if (!placed)
        return std::unexpected(placed.error());
    // A rename or a hard link keeps the inode, so the staged identity also holds for the published
    // file.
    return SavedDownloadFile {destination.folder / *placed, identity, destination.folder};
}

DownloadResult<void> DownloadFileOperations::cleanUp(const DownloadDestination& destination)
{
    std::error_code failure;
    // Removes the whole staging directory, not just the file. One that is already gone is no
    // error, so this may run after place or twice.
    std::filesystem::remove_all(destination.stagedFile.parent_path(), failure);
    if (failure)
        return std::unexpected(DownloadFileError::posixError(failure.value()));
    return {};
}

std::optional<std::filesystem::path> DownloadFileOperations::finderURL(const SavedDownloadFile& file)
{
    const auto identity = DownloadFileIdentity::at(file.url);
    if (!identity || *identity != file.identity)
        return std::nullopt;
    return file.url;
}

std::optional<DownloadFileReference> DownloadFileOperations::actionReference(const SavedDownloadFile& file,
    bool requiresReadAccess)
{
    auto location = std::make_shared<const DownloadFolderLocation>(file.folder, false);
    if (file.identity.inode == 0)
        return std::nullopt;
    if (requiresReadAccess && ::access(file.url.c_str(), R_OK) != 0)
        return std::nullopt;
    if (!finderURL(file))
        return std::nullopt;
    // The file must be reached as itself in its folder, not through a link put in its place.
    const auto reference = resolved(file.url);
    const auto folder = resolved(file.url.parent_path());
    // A linked folder is accepted, a linked file is not: if /dl leads to /data/dl, then /dl/a.pdf
    // must resolve to /data/dl/a.pdf, and one that resolves to /tmp/b.pdf is refused.
    if (!reference || !folder || *reference != (std::filesystem::path(*folder) / file.url.filename()).string())
        return std::nullopt;
    const auto identity = DownloadFileIdentity::at(*reference);
    if (!identity || *identity != file.identity)
        return std::nullopt;
    // Asks once more through the saved path, to notice a file swapped while the links were being
    // resolved.
    if (!finderURL(file))
        return std::nullopt;
    return DownloadFileReference {std::filesystem::path(*reference), std::move(location)};
}

} // namespace plenix::downloads
