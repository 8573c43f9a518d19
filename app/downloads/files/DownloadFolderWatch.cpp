#include "app/downloads/files/DownloadFolderWatch.h"

#include "platform/MainThread.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace plenix::downloads {
namespace {

    // Changes of the folder's own list of names and of the folder itself; no IN_MODIFY, since
    // a download growing in place is no change of the folder.
    constexpr std::uint32_t watchedEvents = IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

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
    m_waiting = true;
    emit waiting();
}

void DownloadFolderEvents::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit ended();
}

std::unique_ptr<DownloadFolderWatch> DownloadFolderWatch::create(const std::filesystem::path& folder)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0)
        return nullptr;
    if (::inotify_add_watch(inotify, folder.c_str(), watchedEvents) < 0) {
        ::close(inotify);
        return nullptr;
    }
    return std::unique_ptr<DownloadFolderWatch>(new DownloadFolderWatch(inotify));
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
