/*
 * Reads a file's identity with statx and hashes it. Equal identities hash alike because the
 * comparison and the hash use the same four fields.
 */
#include "app/downloads/files/DownloadFileValues.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace plenix::downloads {

DownloadFileIdentity DownloadFileIdentity::of(const struct statx& status)
{
    DownloadFileIdentity identity;
    identity.device = static_cast<std::int64_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = status.stx_ino;
    // The file system may keep no birth time; the fields then stay 0 instead of taking an unset
    // value.
    if (status.stx_mask & STATX_BTIME) {
        identity.birthSeconds = status.stx_btime.tv_sec;
        identity.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    return identity;
}

DownloadResult<DownloadFileIdentity> DownloadFileIdentity::at(const std::filesystem::path& path)
{
    struct statx status { };
    // With links not followed, a link shows up as a link and fails the regular-file test, even if
    // it leads to the right file.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0
        || !S_ISREG(status.stx_mode))
        return std::unexpected(DownloadFileError::of(DownloadFileCode::noSuchFile));
    return of(status);
}

} // namespace plenix::downloads

std::size_t std::hash<plenix::downloads::DownloadFileIdentity>::operator()(
    const plenix::downloads::DownloadFileIdentity& identity) const noexcept
{
    std::size_t seed = 0;
    // Each value is mixed into the seed so far, so the order of the fields matters.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t> {}(identity.device));
    mix(std::hash<std::uint64_t> {}(identity.inode));
    mix(std::hash<std::int64_t> {}(identity.birthSeconds));
    mix(std::hash<std::int64_t> {}(identity.birthNanoseconds));
    return seed;
}
