#pragma once

// Small real folders for the download files tests: a private temporary folder, files with set
// contents and modification times, and a way to run a check without root's permission override.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace plenix::downloads::testing {

// Where a folder that an unprivileged check must reach goes: the test sandbox's own temporary
// folder is private to the user that runs the tests.
inline std::filesystem::path reachableByOthers()
{
    return ::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
}

class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / "plenix-downloads-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    // A folder inside, created.
    std::filesystem::path folder(const std::string& name) const
    {
        std::filesystem::create_directories(m_path / name);
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Sets the modification time to `seconds` after the epoch.
inline void setModified(const std::filesystem::path& path, long seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        std::abort();
}

// Runs `check` as a user without root's permission override (in a child as "nobody" when the
// tests run as root), so that permission bits count; true when it returned true.
inline bool withoutPrivilege(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens a folder and everything above it to others, so that an unprivileged check reaches it.
inline void openToOthers(const std::filesystem::path& folder)
{
    std::filesystem::permissions(folder,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
}

} // namespace plenix::downloads::testing
