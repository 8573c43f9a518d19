#include "app/library/store/LibraryLock.h"

#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plenix::library {

namespace {

// flock locks belong to an open file, so a second open in this process would refuse
// itself: the process keeps one locked descriptor per file, counted by its holders,
// and closes it with the last one under the same mutex, so a new holder never meets a
// descriptor on its way out.
struct HeldFile {
    int descriptor = -1;
    std::size_t holders = 0;
};

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::filesystem::path, HeldFile>& registry()
{
    static std::map<std::filesystem::path, HeldFile> files;
    return files;
}

} // namespace

LibraryLock::LibraryLock(std::filesystem::path file)
    : m_file(std::move(file))
{
}

LibraryLock::~LibraryLock()
{
    const std::lock_guard guard(registryMutex());
    const auto entry = registry().find(m_file);
    if (entry == registry().end() || --entry->second.holders != 0)
        return;
    // Closing the file releases the lock. The file itself stays: removing it could race
    // with another process that has just opened it.
    ::close(entry->second.descriptor);
    registry().erase(entry);
}

std::variant<std::unique_ptr<LibraryLock>, LibraryLock::Refusal> LibraryLock::acquire(const std::filesystem::path& root)
{
    std::error_code error;
    auto file = std::filesystem::weakly_canonical(root / fileName, error);
    if (error)
        file = root / fileName;
    const std::lock_guard guard(registryMutex());
    if (const auto held = registry().find(file); held != registry().end()) {
        ++held->second.holders;
        return std::unique_ptr<LibraryLock>(new LibraryLock(file));
    }
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return Refusal {Unavailable {std::error_code(errno, std::generic_category())}};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(descriptor);
        if (code == EWOULDBLOCK)
            return Refusal {Held {}};
        return Refusal {Unavailable {std::error_code(code, std::generic_category())}};
    }
    registry().emplace(file, HeldFile {descriptor, 1});
    return std::unique_ptr<LibraryLock>(new LibraryLock(file));
}

} // namespace plenix::library
