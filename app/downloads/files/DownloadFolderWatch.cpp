/*
 * Turns inotify activity on one folder into a single pending "something changed" event. Descriptor
 * opens the kernel side, start() wraps it in a socket notifier on the main thread, and drain()
 * empties the queue and raises the event through DownloadFolderEvents. The events object is shared
 * and can outlive the watch, whose destructor ends the stream.
 */
#include "app/downloads/files/DownloadFolderWatch.h"

#include "platform/MainThread.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plenix::downloads {
namespace {

// Changes of the folder's own list of names and of the folder itself; no IN_MODIFY, since
// a download growing in place is no change of the folder.
constexpr std::uint32_t watchedEvents =
    IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

// Take the event before reading the folder: a change during the read then raises a new one,
// whereas taking it afterwards would swallow that change.
bool DownloadFolderEvents::take()
{
    const bool was = m_waiting;
    m_waiting = false;
    return was;
}

void DownloadFolderEvents::yield()
{
    if (m_finished || m_waiting)
        return;
    // Set before the signal, since a directly connected slot may call take() while it is being
    // emitted.
    m_waiting = true;
    emit waiting();
}

void DownloadFolderEvents::finish()
{
    if (m_finished)
        return;
    // An event still waiting is left in place and can be taken after the end.
    m_finished = true;
    emit ended();
}

DownloadFolderWatch::Descriptor::Descriptor(int fd)
    : m_fd(fd)
{
}

// -1 marks a descriptor that owns nothing, so the moved-from object closes nothing.
DownloadFolderWatch::Descriptor::Descriptor(Descriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

DownloadFolderWatch::Descriptor& DownloadFolderWatch::Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DownloadFolderWatch::Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<DownloadFolderWatch::Descriptor> DownloadFolderWatch::Descriptor::open(
    const std::filesystem::path& folder)
{
    Descriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // When adding the watch fails, the local Descriptor closes the inotify instance on return.
    if (inotify.m_fd < 0 || ::inotify_add_watch(inotify.m_fd, folder.c_str(), watchedEvents) < 0)
        return std::nullopt;
    return inotify;
}

std::unique_ptr<DownloadFolderWatch> DownloadFolderWatch::create(const std::filesystem::path& folder)
{
    auto descriptor = Descriptor::open(folder);
    if (!descriptor)
        return nullptr;
    return start(std::move(*descriptor));
}

std::unique_ptr<DownloadFolderWatch> DownloadFolderWatch::start(Descriptor descriptor)
{
    // The notifier belongs to the thread it is made on.
    PLENIX_ASSERT_MAIN_THREAD();
    // Ownership of the descriptor passes to the watch, whose destructor closes it.
    return std::unique_ptr<DownloadFolderWatch>(new DownloadFolderWatch(std::exchange(descriptor.m_fd, -1)));
}

DownloadFolderWatch::DownloadFolderWatch(int inotify)
    : m_inotify(inotify)
    , m_notifier(std::make_unique<QSocketNotifier>(inotify, QSocketNotifier::Read))
    , m_events(std::make_shared<DownloadFolderEvents>())
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

DownloadFolderWatch::~DownloadFolderWatch()
{
    // The notifier goes first, as it must not go on watching a closed descriptor number that could
    // be reused. Its connection to drain() goes with it.
    m_notifier.reset();
    ::close(m_inotify);
    m_events->finish();
}

void DownloadFolderWatch::drain()
{
    // Everything queued so far becomes one event: the owner reads the whole folder anyway.
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        // The records are not parsed, so a queue overflow notice counts as a change like the rest.
        if (got > 0) {
            changed = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained
    }
    if (changed)
        m_events->yield();
}

} // namespace plenix::downloads
