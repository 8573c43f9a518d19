#pragma once

// Tells its owner that something about the download folder changed (a file came, went, was
// renamed or changed its attributes, or the folder itself went), so that the owner reads the
// folder again. A burst of changes leaves at most one event waiting. Main thread only.

#include <QObject>
#include <QSocketNotifier>

#include <filesystem>
#include <memory>
#include <optional>

namespace plenix::downloads {

// The stream of empty events of one watch: it keeps only the newest one and ends when the watch
// is released.
class DownloadFolderEvents : public QObject {
    Q_OBJECT

public:
    // Consumes the waiting event; false when none was waiting.
    bool take();
    bool hasWaiting() const { return m_waiting; }
    bool finished() const { return m_finished; }

signals:
    // An event became waiting (not repeated while it stays waiting).
    void waiting();
    void ended();

private:
    friend class DownloadFolderWatch;
    void yield();
    void finish();

    bool m_waiting = false;
    bool m_finished = false;
};

class DownloadFolderWatch {
public:
    // The kernel side of a watch, opened on any thread (the download files actor) and started
    // on the main thread.
    class Descriptor {
    public:
        // None when the folder cannot be watched (missing, not a folder, no inotify left).
        static std::optional<Descriptor> open(const std::filesystem::path& folder);
        Descriptor(Descriptor&& other) noexcept;
        Descriptor& operator=(Descriptor&& other) noexcept;
        ~Descriptor();

    private:
        friend class DownloadFolderWatch;
        explicit Descriptor(int fd);
        int m_fd = -1;
    };

    // None when the folder cannot be watched.
    static std::unique_ptr<DownloadFolderWatch> create(const std::filesystem::path& folder);
    static std::unique_ptr<DownloadFolderWatch> start(Descriptor descriptor);
    // Stops watching and ends the stream.
    ~DownloadFolderWatch();

    DownloadFolderWatch(const DownloadFolderWatch&) = delete;
    DownloadFolderWatch& operator=(const DownloadFolderWatch&) = delete;

    const std::shared_ptr<DownloadFolderEvents>& events() const { return m_events; }

private:
    explicit DownloadFolderWatch(int inotify);
    void drain();

    int m_inotify;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::shared_ptr<DownloadFolderEvents> m_events;
};

} // namespace plenix::downloads
