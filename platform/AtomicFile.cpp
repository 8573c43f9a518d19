#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace plenix::platform {
namespace {

std::string describe(const std::filesystem::path& path, int code)
{
    return path.string() + ": " + std::error_code(code, std::generic_category()).message();
}

} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode)
{
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return describe(path, errno);
    const auto fail = [&](int code) {
        close(fd);
        unlink(temporary.c_str());
        return describe(path, code);
    };
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Files made by mkostemp are private to the owner; these get the mode asked for.
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || fsync(fd) != 0)
        return fail(errno);
    if (close(fd) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        return describe(path, code);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        return describe(path, code);
    }
    // The rename itself lasts once the folder is synced.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return std::nullopt;
}

} // namespace plenix::platform
