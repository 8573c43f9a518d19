/*
 * Turns the host's command line into the flags QtWebEngine starts with, and marks a profile as in
 * use. parseHostSwitches gathers the switches and chromiumFlags writes them back into one
 * space-separated string, which must reach the environment before the engine starts. A ProfileLock
 * owns its symbolic link from a successful acquire until its destructor, and a file system failure
 * gives no lock instead of an exception.
 */
#include "engine/host/HostSwitches.h"

#include <system_error>

namespace plenix::engine::host {

namespace {

// A text shorter than the prefix compares unequal, so callers need no length check first.
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

HostSwitches parseHostSwitches(const std::vector<std::string>& arguments)
{
    HostSwitches switches;
    constexpr std::string_view userDataDir = "--user-data-dir=";
    constexpr std::string_view enable = "--enable-features=";
    constexpr std::string_view disable = "--disable-features=";
    constexpr std::string_view fakeDevices = "--use-fake-device-for-media-stream";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--")
            break;
        // An empty directory is skipped, so an earlier value stays, while an empty feature list is
        // stored and replaces the one before it.
        if (startsWith(argument, userDataDir) && argument.size() > userDataDir.size())
            switches.userDataDir = std::filesystem::path(argument.substr(userDataDir.size()));
        else if (startsWith(argument, enable))
            switches.enableFeatures = argument.substr(enable.size());
        else if (startsWith(argument, disable))
            switches.disableFeatures = argument.substr(disable.size());
        else if (argument == "--no-startup-window")
            switches.noStartupWindow = true;
        else if (argument == fakeDevices || (startsWith(argument, fakeDevices) && argument[fakeDevices.size()] == '='))
            switches.fakeCaptureDevices = argument;
    }
    return switches;
}

std::string chromiumFlags(const std::string& existing, const HostSwitches& switches, bool runningAsRoot)
{
    std::string flags = existing;
    const auto add = [&flags](const std::string& flag) {
        if (!flags.empty())
            flags += ' ';
        flags += flag;
    };
    if (switches.enableFeatures && !switches.enableFeatures->empty())
        add("--enable-features=" + *switches.enableFeatures);
    if (switches.disableFeatures && !switches.disableFeatures->empty())
        add("--disable-features=" + *switches.disableFeatures);
    // QtWebEngine reads Chromium's switches from its flags, not from the process's arguments.
    if (switches.fakeCaptureDevices)
        add(*switches.fakeCaptureDevices);
    for (const char* quiet : {"--disable-background-networking", "--disable-component-update", "--no-first-run",
             "--disable-domain-reliability"})
        add(quiet);
    if (runningAsRoot)
        add("--no-sandbox");
    return flags;
}

ProfileLock::ProfileLock(std::filesystem::path path, std::string target)
    : m_path(std::move(path))
    , m_target(std::move(target))
{
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_target(std::move(other.m_target))
{
    // A moved-from path need not be empty, and the destructor takes only an empty one to mean that
    // no lock is owned. Without this the source could delete the link its successor holds.
    other.m_path.clear();
}

std::optional<ProfileLock> ProfileLock::acquire(const std::filesystem::path& profile, const std::string& hostName,
    long pid)
{
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    if (error)
        return std::nullopt;
    const auto path = profile / "SingletonLock";
    const std::string target = hostName + "-" + std::to_string(pid);
    // Written beside the lock and renamed over it, so a reader never sees
    // a half-made link; a stale lock of a dead owner is replaced.
    const auto temporary = profile / ("SingletonLock." + std::to_string(pid));
    // create_symlink fails on an existing name, so a leftover from an earlier process with the
    // same pid goes first.
    std::filesystem::remove(temporary, error);
    std::filesystem::create_symlink(target, temporary, error);
    if (error)
        return std::nullopt;
    // Replaces the lock that is there without looking at its owner, so a check for a running host
    // has to come before acquire.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return std::nullopt;
    }
    return ProfileLock(path, target);
}

ProfileLock::~ProfileLock()
{
    if (m_path.empty())
        return;
    std::error_code error;
    // Another process may have renamed its own link over this one; the target then differs and the
    // link stays. A failed read removes nothing either.
    if (std::filesystem::read_symlink(m_path, error).native() == m_target && !error)
        std::filesystem::remove(m_path, error);
}

} // namespace plenix::engine::host
