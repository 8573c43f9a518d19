#pragma once

// The session's bookmark covers: the pictures the dock captured, written into the library once
// the bookmark they belong to has been saved, and read back one at a time. Covers wait in a map,
// one per key, so a newer capture replaces the waiting one; the writer takes them one by one,
// encodes each off the main thread and stores it while the dock still holds its bookmark and is
// not under pressure. Reads are serialised to one store read at a time, and of the reads that
// arrive meanwhile only the latest waits: earlier ones are answered with none. Main thread only.

#include "app/library/session/LibraryStoreActor.h"
#include "app/library/store/LibraryStore.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace plenix::library {

// What the covers read of their session and its dock.
class BookmarkCoverHost {
public:
    virtual ~BookmarkCoverHost() = default;
    // A change under the bookmarks save key waits to be written.
    virtual bool bookmarksPending() const = 0;
    virtual std::shared_ptr<LibraryStoreActor> store() const = 0;
    // The dock holds a bookmark with exactly that id text and address.
    virtual bool dockHolds(const BookmarkCoverKey& key) const = 0;
    virtual bool dockUnderPressure() const = 0;
};

struct BookmarkCoverKeyHash {
    std::size_t operator()(const BookmarkCoverKey& key) const;
};

class BookmarkCovers {
public:
    static constexpr auto testReadDelay = std::chrono::seconds(2);

    BookmarkCovers(BookmarkCoverHost& host, platform::TimerService& timers, platform::Executor& main, bool delayReads);
    ~BookmarkCovers();
    BookmarkCovers(const BookmarkCovers&) = delete;
    BookmarkCovers& operator=(const BookmarkCovers&) = delete;

    // Keeps the captured cover for writing and starts the writer; nothing without a store,
    // under pressure or for a bookmark the dock no longer holds.
    void queue(const QImage& cover, const BookmarkCoverKey& key);
    // Drops every waiting cover and answers the waiting read with none.
    void discardPending();
    // Starts the writer when one should run.
    void startWriter();
    // Runs `done` once no writer runs, at once when none does.
    void awaitWriter(std::function<void()> done);

    // The stored cover for the key, or a null image; `cancelled` is asked before the read and
    // again when it answers.
    void storedBookmarkCover(const BookmarkCoverKey& key, std::function<bool()> cancelled,
        std::function<void(QImage)> reply);

    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }
    [[nodiscard]] bool writerRunning() const { return m_writerRunning; }
    [[nodiscard]] bool readingBookmarkCover() const { return m_reading; }

private:
    struct Read {
        BookmarkCoverKey key;
        std::function<void(QImage)> reply;
    };

    void writeNext();
    void writeEncoded(const BookmarkCoverKey& key, std::optional<std::vector<std::uint8_t>> bytes);
    void stopWriter();
    void readNext();
    void answer(Read read, QImage picture);

    BookmarkCoverHost& m_host;
    platform::TimerService& m_timers;
    platform::Executor& m_main;
    const bool m_delayReads;
    std::unordered_map<BookmarkCoverKey, QImage, BookmarkCoverKeyHash> m_pending;
    bool m_writerRunning = false;
    std::vector<std::function<void()>> m_writerWaiters;
    bool m_reading = false;
    std::optional<Read> m_nextRead;
    platform::Timer m_delay;
    // The read whose answer the delay holds back.
    std::shared_ptr<Read> m_delayed;
    // Replies from the store and the pool hold it weakly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::library
