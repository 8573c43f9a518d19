#pragma once

// The lock that keeps a library file to one process: an exclusive advisory lock (flock) on
// "library.sqlite.lock" beside it, held while any store of this process has it open. Two
// processes writing one library would each overwrite what the other saved; the windows of
// one process share the lock, since they share the library through their sessions.

#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

namespace plenix::library {

class LibraryLock {
public:
    static constexpr const char* fileName = "library.sqlite.lock";

    // Another process holds the lock.
    struct Held { };
    // The lock file could not be opened or locked; the system's error.
    struct Unavailable {
        std::error_code code;
    };
    using Refusal = std::variant<Held, Unavailable>;

    // Takes the lock of the library folder `root`, or shares the one this process holds.
    [[nodiscard]] static std::variant<std::unique_ptr<LibraryLock>, Refusal> acquire(const std::filesystem::path& root);

    // The last holder in this process releases the lock.
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    explicit LibraryLock(std::filesystem::path file);

    std::filesystem::path m_file;
};

} // namespace plenix::library
