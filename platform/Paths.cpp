/*
 * Finds the user's data folder from the environment and the program's own path from /proc; neither
 * function checks that the returned path exists.
 */
#include "platform/Paths.h"

#include "platform/Environment.h"

#include <system_error>

namespace plenix::platform {

std::optional<std::filesystem::path> applicationSupportDirectory()
{
    // Same rule as the XDG base directory specification: a relative value is ignored.
    if (const auto xdg = environmentValue("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        std::filesystem::path path(*xdg);
        // XDG_DATA_HOME=data falls through to HOME, just as an unset or empty value does.
        if (path.is_absolute())
            return path;
    }
    if (const auto home = environmentValue("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> executablePath()
{
    std::error_code error;
    // With an error argument, a failed read is reported there instead of thrown.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

} // namespace plenix::platform
