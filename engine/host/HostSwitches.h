#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenix::engine::host {

// The Chromium switches the host acts on. Only switches before a literal
// "--" count; the last of each wins, as Chromium reads them.
struct HostSwitches {
    std::optional<std::filesystem::path> userDataDir;
    std::optional<std::string> enableFeatures;
    std::optional<std::string> disableFeatures;
    bool noStartupWindow = false;
    // The engine's fake capture devices, as given ("--use-fake-device-for-media-stream" or with
    // "=" and its options): only tests pass it.
    std::optional<std::string> fakeCaptureDevices;
};

HostSwitches parseHostSwitches(const std::vector<std::string>& arguments);

// QtWebEngine's Chromium flags: the given ones, then the feature lists, the fake capture devices, the
// switches that keep the engine off the network when nobody asked, and
// --no-sandbox only for root (Chromium refuses to run sandboxed as root).
std::string chromiumFlags(const std::string& existing, const HostSwitches& switches, bool runningAsRoot);

// The profile lock: a "SingletonLock" symbolic link in the profile directory
// whose target is "<host name>-<pid>". Written when the host starts, removed
// at exit only when it is still ours.
class ProfileLock {
public:
    static std::optional<ProfileLock> acquire(const std::filesystem::path& profile, const std::string& hostName,
        long pid);
    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&&) = delete;
    ~ProfileLock();
    const std::filesystem::path& path() const { return m_path; }
    const std::string& target() const { return m_target; }

private:
    ProfileLock(std::filesystem::path path, std::string target);
    std::filesystem::path m_path;
    std::string m_target;
};

} // namespace plenix::engine::host
