#pragma once

#include "platform/qt/Bundle.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::launcher {

// What the launcher can learn about a process id.
struct ProcessInfo {
    bool terminated = false;
    // The bundle whose Contents/MacOS holds the process's executable; none for a process that is
    // not an application of ours.
    std::optional<std::filesystem::path> bundleURL;
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    virtual std::optional<ProcessInfo> process(pid_t pid) const = 0;
};

// The real table, read from /proc.
class ProcFileSystemTable final : public ProcessTable {
public:
    explicit ProcFileSystemTable(std::filesystem::path root = "/proc");
    std::optional<ProcessInfo> process(pid_t pid) const override;

private:
    std::filesystem::path m_root;
};

struct RunningApplication {
    pid_t processIdentifier = 0;
    std::filesystem::path bundleURL;
    std::filesystem::path profile;
};

// Parses a SingletonLock target "host-pid" against this machine's host name: the split is at the
// last "-", the host compares without case, and the pid is a signed 32-bit decimal of at least 2.
std::optional<pid_t> lockOwnerProcess(std::string_view target, std::string_view hostName);

// The running application that owns the profile this launch would use, or none.
std::optional<RunningApplication> runningProfileOwner(const platform::Bundle& bundle,
    const std::vector<std::string>& arguments, const ProcessTable& processes, std::string_view hostName);

// This machine's host name.
std::string currentHostName();

// The local socket a running browser listens on for activation requests from a second launch.
std::filesystem::path activationSocketPath(const std::filesystem::path& profile);

// Asks the owner to bring itself forward; false when nothing answered.
bool activate(const RunningApplication& owner);

} // namespace plenix::launcher
