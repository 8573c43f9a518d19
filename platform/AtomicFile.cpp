#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace plenix::platform {
namespace {

std::unexpected<FileSystemFailure> failure(const std::filesystem::path& path, int code)
{
    return std::unexpected(FileSystemFailure {path.string(), std::error_code(code, std::generic_category())});
}

} // namespace

int FileCalls::makeTemporary(std::string& pattern)
{
    return mkostemp(pattern.data(), O_CLOEXEC);
}
ssize_t FileCalls::write(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}
int FileCalls::setMode(int fd, mode_t mode)
{
    return fchmod(fd, mode);
}
int FileCalls::sync(int fd)
{
    return fsync(fd);
}
int FileCalls::close(int fd)
{
    return ::close(fd);
}
int FileCalls::rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str());
}
int FileCalls::unlink(const std::string& path)
{
    return ::unlink(path.c_str());
}
int FileCalls::openFolder(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileCalls& FileCalls::system()
{
    static FileCalls calls;
    return calls;
}

std::expected<void, FileSystemFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
    unsigned mode)
{
    return writeFileAtomically(path, contents, mode, FileCalls::system());
}

std::expected<void, FileSystemFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
    unsigned mode, FileCalls& calls)
{
    // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict) in optimised builds
    // when a literal is prepended to a temporary string.
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temporary = (path.parent_path() / name).string();
    const int fd = calls.makeTemporary(temporary);
    if (fd < 0)
        return failure(path, errno);
    const auto fail = [&](int code) {
        calls.close(fd);
        calls.unlink(temporary);
        return failure(path, code);
    };
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = calls.write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Files made by mkostemp are private to the owner; these get the mode asked for. The data is
    // synced before the rename: a rename that outlives a power cut must not name an empty file.
    if (calls.setMode(fd, static_cast<mode_t>(mode)) != 0 || calls.sync(fd) != 0)
        return fail(errno);
    if (calls.close(fd) != 0) {
        const int code = errno;
        calls.unlink(temporary);
        return failure(path, code);
    }
    if (calls.rename(temporary, path.string()) != 0) {
        const int code = errno;
        calls.unlink(temporary);
        return failure(path, code);
    }
    // The rename itself lasts once the folder is synced.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Some filesystems cannot sync a folder, and a folder can be writable yet unreadable: the
    // rename stands then, and only a real failure to sync is reported.
    const auto cannotSync = [](int code) {
        return code == EINVAL || code == ENOTSUP || code == EACCES || code == EPERM;
    };
    const int directory = calls.openFolder(folder.string());
    if (directory < 0) {
        if (const int code = errno; !cannotSync(code))
            return failure(path, code);
        return {};
    }
    if (calls.sync(directory) != 0) {
        const int code = errno;
        calls.close(directory);
        if (!cannotSync(code))
            return failure(path, code);
        return {};
    }
    calls.close(directory);
    return {};
}

} // namespace plenix::platform
