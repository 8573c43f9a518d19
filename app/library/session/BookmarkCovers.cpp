/*
 * Runs two separate callback chains on the main executor, one writing covers and one reading them.
 * A write goes from the waiting map through an encode off the main thread and a store task, then
 * back to the map until it is empty; a read goes through the store, a decode off the main thread
 * and its reply, then on to the waiting read. The flags m_writerRunning and m_reading stay set for
 * a whole run, which keeps a second run of the same chain from starting. The host's answers can
 * change during each asynchronous step, so they are asked for again afterwards. Callbacks hold
 * m_alive weakly and test it before they use the object.
 */
#include "app/library/session/BookmarkCovers.h"

#include "app/library/media/TabThumbnail.h"
#include "app/library/session/UtilityPool.h"

#include <functional>

namespace plenix::library {

std::size_t BookmarkCoverKeyHash::operator()(const BookmarkCoverKey& key) const
{
    const std::size_t first = std::hash<Uuid> {}(key.bookmark);
    // Mixing shifted copies of the first hash into the second keeps equal hashes from cancelling
    // to zero, as a bare XOR would. With a first hash of 8 the shifts add 512 and 2; overflow
    // simply wraps.
    return first ^ (std::hash<std::string> {}(key.address) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

BookmarkCovers::BookmarkCovers(BookmarkCoverHost& host, platform::TimerService& timers, platform::Executor& main,
    bool delayReads)
    : m_host(host)
    , m_timers(timers)
    , m_main(main)
    , m_delayReads(delayReads)
{
}

// The replies called here are the guarded ones from storedBookmarkCover, and m_alive is still set
// at this point, so they ask the host. The host must therefore outlive this object. Reads still at
// the store or being decoded answer themselves once they find m_alive expired.
BookmarkCovers::~BookmarkCovers()
{
    // A read still waiting hears none, so no caller waits for ever.
    if (m_nextRead)
        std::exchange(m_nextRead, std::nullopt)->reply(QImage());
    if (m_delayed && m_delay.isActive()) {
        m_delay.cancel();
        std::exchange(m_delayed, nullptr)->reply(QImage());
    }
    for (auto& waiter : std::exchange(m_writerWaiters, {}))
        waiter();
}

void BookmarkCovers::queue(const QImage& cover, const BookmarkCoverKey& key)
{
    if (!m_host.store() || m_host.dockUnderPressure() || !m_host.dockHolds(key))
        return;
    // A null image is accepted here and dropped later by writeNext.
    m_pending.insert_or_assign(key, cover);
    startWriter();
}

// Leaves a cover that is already being encoded or stored alone, and likewise a read that has left
// the waiting slot. A running writer finds the map empty on its next turn and stops.
void BookmarkCovers::discardPending()
{
    m_pending.clear();
    if (m_nextRead)
        std::exchange(m_nextRead, std::nullopt)->reply(QImage());
}

void BookmarkCovers::startWriter()
{
    if (m_writerRunning || m_pending.empty() || m_host.bookmarksPending() || !m_host.store())
        return;
    // Set before the task is posted, so a second call in the same turn does not post another
    // writer.
    m_writerRunning = true;
    // The writer runs as a task of its own, after the caller's turn.
    std::weak_ptr<bool> alive = m_alive;
    m_main.post([this, alive] {
        if (!alive.expired())
            writeNext();
    });
}

void BookmarkCovers::awaitWriter(std::function<void()> done)
{
    if (!m_writerRunning) {
        done();
        return;
    }
    m_writerWaiters.push_back(std::move(done));
}

void BookmarkCovers::stopWriter()
{
    m_writerRunning = false;
    // The list is emptied before the calls, so a waiter that starts the writer and waits again
    // joins a fresh list instead of changing the one being walked.
    for (auto& waiter : std::exchange(m_writerWaiters, {}))
        waiter();
}

void BookmarkCovers::writeNext()
{
    // A cover is written only after its bookmark has been saved; the next finished save
    // starts the writer again.
    if (m_host.bookmarksPending() || m_pending.empty()) {
        stopWriter();
        return;
    }
    auto first = m_pending.begin();
    // Key and image are taken out before the erase, which destroys the map node they live in.
    const BookmarkCoverKey key = first->first;
    const QImage cover = std::move(first->second);
    m_pending.erase(first);
    if (!m_host.dockHolds(key) || m_host.dockUnderPressure() || cover.isNull()) {
        // Skipping calls straight back into this method, so while the dock is under pressure the
        // whole map drains in one go.
        writeNext();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    offMain(
        m_main, [cover] { return TabThumbnail::encode(cover); },
        [this, alive, key](std::optional<std::vector<std::uint8_t>> bytes) {
        if (!alive.expired())
            writeEncoded(key, std::move(bytes));
        });
}

void BookmarkCovers::writeEncoded(const BookmarkCoverKey& key, std::optional<std::vector<std::uint8_t>> bytes)
{
    // The encode took time, so store, dock and pressure are checked once more before anything is
    // saved.
    const auto store = m_host.store();
    // A refused encoding (too large, too many bytes) drops the cover: it is never scaled.
    if (!bytes || !store || !m_host.dockHolds(key) || m_host.dockUnderPressure()) {
        writeNext();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    store->async([bytes = std::move(*bytes), key](
                     LibraryStore& library) { return library.saveBookmarkCover(bytes, key); },
        m_main,
        [this, alive](const LibraryStore::Status&) {
        // A store error loses this cover only; nothing is reported.
        if (!alive.expired())
            writeNext();
    });
}

void BookmarkCovers::storedBookmarkCover(const BookmarkCoverKey& key, std::function<bool()> cancelled,
    std::function<void(QImage)> reply)
{
    if ((cancelled && cancelled()) || !m_host.dockHolds(key) || m_host.dockUnderPressure() || !m_host.store()) {
        reply(QImage());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Wrapping the reply puts the late checks in one place for every route that answers the read.
    // The expiry test comes first, so a reply that outlives this object never touches the host.
    auto guarded = [this, alive, key, cancelled = std::move(cancelled), reply = std::move(reply)](QImage picture) {
        if (alive.expired() || (cancelled && cancelled()) || !m_host.dockHolds(key) || m_host.dockUnderPressure()) {
            reply(QImage());
            return;
        }
        reply(std::move(picture));
    };
    // Only the latest read waits: the one it replaces hears none.
    if (m_nextRead)
        std::exchange(m_nextRead, std::nullopt)->reply(QImage());
    m_nextRead = Read {key, std::move(guarded)};
    // Take reads A, B and C asked for in one turn: A posts the task, B replaces A and C replaces
    // B, so only C reaches the store.
    if (!m_reading) {
        m_reading = true;
        m_main.post([this, alive] {
            if (!alive.expired())
                readNext();
        });
    }
}

void BookmarkCovers::readNext()
{
    if (!m_nextRead) {
        // The only place the flag is cleared. Each finished read has to come back here, failed
        // ones included, or later reads would wait without a task to serve them.
        m_reading = false;
        return;
    }
    Read read = std::move(*m_nextRead);
    m_nextRead.reset();
    const auto store = m_host.store();
    if (!store) {
        answer(std::move(read), QImage());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    const BookmarkCoverKey key = read.key;
    store->async([key](LibraryStore& library) { return library.bookmarkCover(key); }, m_main,
        [this, alive, read = std::move(read)](
            Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> bytes) mutable {
        if (alive.expired()) {
            read.reply(QImage());
            return;
        }
        // An error counts as no picture.
        if (!bytes || !*bytes) {
            answer(std::move(read), QImage());
            return;
        }
        offMain(
            m_main, [stored = std::move(**bytes)] { return TabThumbnail::decode(stored); },
            [this, alive, read = std::move(read)](QImage picture) mutable {
            if (alive.expired()) {
                read.reply(QImage());
                return;
            }
            answer(std::move(read), std::move(picture));
            });
    });
}

void BookmarkCovers::answer(Read read, QImage picture)
{
    if (!m_delayReads) {
        // The reply runs while m_reading is still set, so a new read requested from inside it only
        // takes the waiting slot, and the next line picks it up.
        read.reply(std::move(picture));
        readNext();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Shared between the timer's callback and m_delayed, so the destructor can still answer the
    // read after cancelling the timer.
    auto shared = std::make_shared<Read>(std::move(read));
    m_delayed = shared;
    m_delay = m_timers.after(testReadDelay, m_main, [this, alive, shared, picture = std::move(picture)]() mutable {
        shared->reply(std::move(picture));
        if (alive.expired())
            return;
        m_delayed.reset();
        readNext();
    });
}

} // namespace plenix::library
