/*
 * Finds the browser that already holds a profile and asks it to come forward.
 * `runningProfileOwner` reads the profile's lock link, parses host and process id from it, looks
 * the process up in the table and then checks that its bundle counts as the same product. A
 * failure at any step means no owner, so the launch goes on as usual. `activate` then sends a
 * short message to a local socket whose name is derived from the profile path.
 */
#include "launcher/RunningInstance.h"

#include "launcher/ProfileLocation.h"
#include "platform/Environment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace plenix::launcher {

namespace {

// Two different identifiers still count as the same product when both are in this list.
constexpr std::string_view developmentIdentifiers[] = {"local.plenix.browser.dev", "local.plenix.browser.dev.chromium"};

bool isDevelopmentIdentifier(std::string_view identifier)
{
    return std::find(std::begin(developmentIdentifiers), std::end(developmentIdentifiers), identifier)
        != std::end(developmentIdentifiers);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The unsigned char casts are needed because tolower is undefined for negative char values.
    // The size test comes first so that `b` is not read past its end.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

ProcFileSystemTable::ProcFileSystemTable(std::filesystem::path root)
    : m_root(std::move(root))
{
}

std::optional<ProcessInfo> ProcFileSystemTable::process(pid_t pid) const
{
    const auto directory = m_root / std::to_string(pid);
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error))
        return std::nullopt;
    ProcessInfo info;
    // The state is the first field after the parenthesised command name, which may hold spaces.
    std::ifstream stat(directory / "stat");
    std::string line;
    if (std::getline(stat, line)) {
        // The command name may itself hold a parenthesis, so the last one is taken. In "12 (a) b)
        // S 1" the state is the S, two characters after the final ")".
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) {
            const char state = line[close + 2];
            info.terminated = state == 'Z' || state == 'X' || state == 'x';
        }
    }
    // When the link cannot be read, the process is still reported but without a bundle, which
    // `runningProfileOwner` treats as no owner.
    const auto executable = std::filesystem::read_symlink(directory / "exe", error);
    if (!error)
        info.bundleURL = platform::Bundle::bundleURLForExecutable(executable);
    return info;
}

std::optional<pid_t> lockOwnerProcess(std::string_view target, std::string_view hostName)
{
    // Host names may contain dashes, so the last one separates: "my-host-412" gives host "my-host"
    // and pid 412.
    const auto dash = target.rfind('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    if (!equalIgnoringCase(target.substr(0, dash), hostName))
        return std::nullopt;
    std::string_view number = target.substr(dash + 1);
    if (number.empty())
        return std::nullopt;
    // An optional sign, then digits only.
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char c : number) {
        magnitude = magnitude * 10 + (c - '0');
        // Checking inside the loop stops a long run of digits before the 64-bit value can
        // overflow. The extra 1 lets the magnitude of INT32_MIN through to the range test below.
        if (magnitude > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Ids below 2 are refused: zero and negative values do not name a single process, and 1 is the
    // init process.
    if (value > INT32_MAX || value < INT32_MIN || value < 2)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

std::optional<RunningApplication> runningProfileOwner(const platform::Bundle& bundle,
    const std::vector<std::string>& arguments, const ProcessTable& processes, std::string_view hostName)
{
    const auto profile = ChromiumProfileLocation::userData(bundle, arguments);
    if (!profile)
        return std::nullopt;
    std::error_code error;
    // The lock is a symbolic link whose target is text rather than a real path, so it is read and
    // not followed. A missing lock lands in the error branch and means no owner.
    const auto target = std::filesystem::read_symlink(*profile / "SingletonLock", error);
    if (error)
        return std::nullopt;
    const auto pid = lockOwnerProcess(target.native(), hostName);
    if (!pid)
        return std::nullopt;
    const auto info = processes.process(*pid);
    // A zombie or dead process can still have an entry in the table, so its existence alone does
    // not prove that a browser is running.
    if (!info || info->terminated || !info->bundleURL)
        return std::nullopt;
    // Both sides of the comparison are standardized, so different spellings of one location match.
    // The same bundle needs no further checks.
    const RunningApplication owner {*pid, platform::standardizedPath(*info->bundleURL), *profile};
    if (owner.bundleURL == platform::standardizedPath(bundle.url()))
        return owner;

    // The owner runs from another place, so it must prove to be the same product: a matching
    // identifier, the launcher's executable name and the same product directory. A missing value
    // on either side counts as a mismatch.
    const auto ownerBundle = platform::Bundle::atURL(owner.bundleURL);
    const auto ours = bundle.identifier();
    const auto theirs = ownerBundle ? ownerBundle->identifier() : std::nullopt;
    if (!ours || !theirs)
        return std::nullopt;
    if (*ours != *theirs && !(isDevelopmentIdentifier(*ours) && isDevelopmentIdentifier(*theirs)))
        return std::nullopt;
    if (!ownerBundle || ownerBundle->string("CFBundleExecutable") != "PlenixChromium")
        return std::nullopt;
    const auto ourProduct = bundle.string("CrProductDirName");
    const auto theirProduct = ownerBundle->string("CrProductDirName");
    if (!ourProduct || !theirProduct || *ourProduct != *theirProduct)
        return std::nullopt;
    return owner;
}

std::string currentHostName()
{
    // The buffer starts zeroed and its last byte is withheld from gethostname, so a name cut short
    // still ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::filesystem::path activationSocketPath(const std::filesystem::path& profile)
{
    // Socket paths are limited to 108 bytes, so the profile is named by a digest of its path.
    std::uint64_t hash = 1469598103934665603ull;
    // The path is standardized before hashing, so that two spellings of one directory lead to the
    // same socket name.
    const std::string text = platform::standardizedPath(profile).native();
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    // The prefix has 16 characters and the zero-padded hash 16 more, so the name takes 32 of the
    // 40 bytes.
    std::snprintf(name, sizeof name, "plenix-activate-%016llx", static_cast<unsigned long long>(hash));
    std::filesystem::path directory = "/tmp";
    // An unset, empty or relative runtime directory is ignored and /tmp stays in use, so the
    // result does not depend on the working directory.
    if (const auto runtime = platform::environmentValue("XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute())
        directory = *runtime;
    return directory / name;
}

bool activate(const RunningApplication& owner)
{
    const auto path = activationSocketPath(owner.profile).native();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: with a 108-byte field, a path of 107 characters passes
    // and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        constexpr std::string_view message = "activate\n";
        // MSG_NOSIGNAL turns a peer that has gone away into an error result instead of a SIGPIPE
        // that would end the launcher. A partial send counts as a failure.
        sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
    }
    ::close(fd);
    return sent;
}

} // namespace plenix::launcher
