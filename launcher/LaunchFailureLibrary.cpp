/*
 * Shows a launch failure through a library opened at run time, and falls back to standard error
 * when the library or its entry point cannot be had. The arguments cross the boundary as plain C
 * strings, and the call blocks until the entry point returns.
 */
#include "launcher/LaunchFailureLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

namespace plenix::launcher {

namespace {

void writeError(const std::string& line)
{
    // A write may take only part of the text: 4 bytes written out of 10 leave 6 for the next
    // round. An error or a zero result ends the attempt, since there is nowhere else to report it.
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, at, left);
        if (written <= 0)
            return;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

bool runLaunchFailure(const std::filesystem::path& contents, const std::string& message,
    const std::vector<std::string>& arguments)
{
    using Entry = void (*)(const char* message, int count, const char* const* arguments);
    void* handle = ::dlopen((contents / launchFailureLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, launchFailureEntry)) : nullptr;
    if (entry == nullptr) {
        // One check covers both a failed dlopen and a missing symbol. The reason is fetched before
        // anything else runs, because later dl calls would replace it.
        const char* reason = ::dlerror();
        writeError("Plenix: " + message + "\n");
        if (reason)
            writeError(std::string("Plenix: the launch-failure window did not load: ") + reason + "\n");
        return false;
    }
    std::vector<const char*> vector;
    vector.reserve(arguments.size());
    // These pointers borrow from `arguments`, which must stay unchanged until `entry` returns.
    for (const auto& argument : arguments)
        vector.push_back(argument.c_str());
    entry(message.c_str(), static_cast<int>(vector.size()), vector.data());
    return true;
}

} // namespace plenix::launcher
