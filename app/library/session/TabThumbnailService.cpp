/*
 * Shows stored tab pictures on the board for the selected plenix and writes newly captured ones to
 * the store. A Reader goes through loadFrames and startPass, then for each wanted frame from
 * nextFrame to readStored, decoded, publish and back. The end of a pass sets a timer, and the next
 * pass runs only if demand was raised meanwhile. Replies check m_alive and live() before touching
 * the service, so those of a cancelled reader do nothing. Saving runs independently of the reader
 * and meets it only in m_frames, where a stored frame is put first.
 */
#include "app/library/session/TabThumbnailService.h"

#include "app/library/media/TabThumbnail.h"
#include "app/library/session/UtilityPool.h"

#include <algorithm>

namespace plenix::library {

// One run of the reader: the plenix it serves, the pass's snapshot and where it stands.
struct TabThumbnailService::Reader {
    Identity<PlenixTag> plenix;
    std::shared_ptr<LibraryStoreActor> store;
    // A copy of m_frames, so that remember and forget can change the list during a pass without
    // shifting `next`.
    std::vector<Identity<FrameTag>> snapshot;
    std::size_t next = 0;
    platform::Timer wait;
};

TabThumbnailService::TabThumbnailService(TabThumbnailHost& host, platform::TimerService& timers,
    platform::Executor& main)
    : m_host(host)
    , m_timers(timers)
    , m_main(main)
{
}

TabThumbnailService::~TabThumbnailService()
{
    cancel();
    m_saveWaits.clear();
}

void TabThumbnailService::cancel()
{
    // The timer's callback holds the reader, so letting go of m_reader alone would not end a wait.
    // Reads and decodes already under way are not stopped; live() turns their replies away.
    if (m_reader)
        m_reader->wait.cancel();
    m_reader.reset();
}

// Asked before a picture is read and again before it is published, since the selection, the record
// or the wanted size may change in between. None means the frame is to be passed over now, not
// that it has no stored picture.
std::optional<TabThumbnailRequest> TabThumbnailService::thumbnailRequest(const FrameTarget& target,
    const Identity<PlenixTag>& plenix)
{
    if (m_host.selectedPlenix() != plenix || m_host.retired() || m_host.underPressure())
        return std::nullopt;
    const auto* record = m_host.record(target);
    if (!record || record->plenix != plenix || record->archivedAt)
        return std::nullopt;
    const auto* webpage = std::get_if<FrameContent::Webpage>(&record->content.value);
    if (!webpage || webpage->address.empty())
        return std::nullopt;
    const auto size = m_host.thumbnailSize(target.frame, target.plenix, webpage->address);
    if (size == 0)
        return std::nullopt;
    return TabThumbnailRequest {TabThumbnailKey {record->id, record->artifact, webpage->address}, size};
}

void TabThumbnailService::serviceThumbnails(const Identity<PlenixTag>& plenix)
{
    // While a reader runs nothing is started, but the demand stays raised and the reader finds it
    // at its next startPass. The demand is not lowered here, so a reader that fails to load its
    // frames leaves it for a later call.
    if (!m_demand || m_reader || m_host.retired() || m_host.isPrivate() || m_host.underPressure())
        return;
    auto store = m_host.store();
    if (!store)
        return;
    m_reader = std::make_shared<Reader>();
    m_reader->plenix = plenix;
    m_reader->store = std::move(store);
    loadFrames(m_reader);
}

bool TabThumbnailService::live(const std::shared_ptr<Reader>& reader) const
{
    return reader && m_reader == reader;
}

void TabThumbnailService::end(const std::shared_ptr<Reader>& reader)
{
    if (live(reader))
        m_reader.reset();
}

void TabThumbnailService::loadFrames(const std::shared_ptr<Reader>& reader)
{
    // The frame list is read once for a plenix and then kept up to date by remember and forget; it
    // is read again only when the plenix differs.
    if (m_framesPlenix == reader->plenix) {
        startPass(reader);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    reader->store->async([](LibraryStore& store) { return store.tabThumbnailFrames(); }, m_main,
        [this, alive, reader](Expected<std::vector<Identity<FrameTag>>, StoreFailure> frames) {
        if (alive.expired() || !live(reader))
            return;
        // On failure, or when the selection has moved on, the earlier list and its plenix stay
        // together unchanged.
        if (!frames || m_host.retired() || m_host.selectedPlenix() != reader->plenix) {
            end(reader);
            return;
        }
        m_frames = std::move(*frames);
        m_framesPlenix = reader->plenix;
        startPass(reader);
    });
}

void TabThumbnailService::startPass(const std::shared_ptr<Reader>& reader)
{
    if (!m_demand || m_host.retired() || m_host.selectedPlenix() != reader->plenix || m_host.underPressure()) {
        end(reader);
        return;
    }
    // Lowered before the walk, not after it, so that demand raised during the pass leads to
    // another one.
    m_demand = false;
    reader->snapshot = m_frames;
    reader->next = 0;
    nextFrame(reader);
}

void TabThumbnailService::nextFrame(const std::shared_ptr<Reader>& reader)
{
    // Frames without a request are skipped here in one turn; each read continues from its reply.
    while (reader->next < reader->snapshot.size()) {
        if (m_host.retired() || m_host.selectedPlenix() != reader->plenix || m_host.underPressure()) {
            end(reader);
            return;
        }
        // The index moves on before the frame is tried, so whichever way the frame ends, the next
        // call continues with the one after it.
        const auto frame = reader->snapshot[reader->next++];
        const auto target = m_host.frameTarget(frame);
        if (!target)
            continue;
        const auto request = thumbnailRequest(*target, reader->plenix);
        if (!request)
            continue;
        // Only one frame is in work at a time; the walk resumes when this read ends in nextFrame.
        readStored(reader, frame, *target, *request);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // An empty snapshot also comes straight here. After 50 ms startPass either walks the list
    // again or, without demand, ends the reader.
    reader->wait = m_timers.after(passInterval, m_main, [this, alive, reader] {
        if (!alive.expired() && live(reader))
            startPass(reader);
    });
}

void TabThumbnailService::readStored(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>& frame,
    const FrameTarget& target, const TabThumbnailRequest& request)
{
    std::weak_ptr<bool> alive = m_alive;
    reader->store->async([key = request.key](LibraryStore& store) { return store.tabThumbnail(key); }, m_main,
        [this, alive, reader, frame, target, request](
            Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> bytes) {
        if (alive.expired() || !live(reader))
            return;
        // A failed read and a missing picture are treated alike, as is a picture that cannot be
        // decoded below.
        if (!bytes || !*bytes) {
            unusable(reader, frame, target, request.key);
            return;
        }
        offMain(
            m_main,
            [stored = std::move(**bytes), size = request.size] {
            return TabThumbnail::overview(stored, static_cast<int>(size));
            },
            [this, alive, reader, frame, target, request](std::optional<TabThumbnail::Overview> overview) {
            if (alive.expired() || !live(reader))
                return;
            if (!overview) {
                unusable(reader, frame, target, request.key);
                return;
            }
            decoded(reader, frame, target, request, std::move(overview->pixels), overview->width, overview->height);
        });
    });
}

// Drops the frame from m_frames so that later passes do not read the same useless entry again,
// then goes on with the walk.
void TabThumbnailService::unusable(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>& frame,
    const FrameTarget& target, const TabThumbnailKey& key)
{
    // Only while the view still wants the same picture: a changed request may find another one.
    if (const auto again = thumbnailRequest(target, reader->plenix); again && again->key == key)
        forget(frame);
    nextFrame(reader);
}

void TabThumbnailService::decoded(const std::shared_ptr<Reader>& reader, const Identity<FrameTag>&,
    const FrameTarget& target, const TabThumbnailRequest& request, std::optional<std::vector<std::uint8_t>> pixels,
    std::uint32_t width, std::uint32_t height)
{
    // The pixels must hold a value. They are put behind a shared pointer so that repeated attempts
    // to publish share one buffer instead of copying it each time.
    publish(reader, target, request, std::make_shared<std::vector<std::uint8_t>>(std::move(*pixels)), width, height, 1);
}

void TabThumbnailService::publish(const std::shared_ptr<Reader>& reader, const FrameTarget& target,
    const TabThumbnailRequest& request, std::shared_ptr<std::vector<std::uint8_t>> pixels, std::uint32_t width,
    std::uint32_t height, int attempt)
{
    const auto again = thumbnailRequest(target, reader->plenix);
    // Only the key is compared: a picture whose wanted size alone has changed is still published
    // at the size it was decoded for.
    if (!again || !(again->key == request.key)) {
        nextFrame(reader);
        return;
    }
    if (m_host.publishSavedThumbnail(*pixels, width, height, target.frame, target.plenix, request.key.address)) {
        nextFrame(reader);
        return;
    }
    // Attempts count from 1 to 8 with 8 ms between them, so a frame the board keeps refusing is
    // given up after seven waits, about 56 ms. Demand is raised again so that a later
    // serviceThumbnails can start a new reader.
    if (attempt >= maximumPublishes) {
        m_demand = true;
        end(reader);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    reader->wait = m_timers.after(publishRetryInterval, m_main, [=, this] {
        if (!alive.expired() && live(reader))
            publish(reader, target, request, pixels, width, height, attempt + 1);
    });
}

void TabThumbnailService::saveThumbnail(std::vector<std::uint8_t> bytes, const TabThumbnailKey& key,
    std::function<void()> completion)
{
    awaitRecord(std::move(bytes), key, std::move(completion));
}

// Checks again every 20 ms until the frame's record is written, then stores the bytes. Each wait
// takes the bytes and the completion with it.
void TabThumbnailService::awaitRecord(std::vector<std::uint8_t> bytes, const TabThumbnailKey& key,
    std::function<void()> completion)
{
    // Holds the completion by reference, so it may be used only before the completion is moved
    // into the timer or the store call.
    auto done = [&completion] {
        if (completion)
            completion();
    };
    // A retired session stores nothing more; its waits end here.
    if (m_host.retired()) {
        done();
        return;
    }
    // The store takes a thumbnail only for a frame row already written with that artifact.
    if (m_host.recordPending(key.frame)) {
        // Once saving has failed the record may stay pending, so the wait ends here instead of
        // repeating.
        if (m_host.persistenceFailed()) {
            done();
            return;
        }
        m_host.save();
        std::weak_ptr<bool> alive = m_alive;
        // Timers that have run out are dropped before a new one is added; otherwise the list would
        // grow with every check.
        std::erase_if(m_saveWaits, [](const platform::Timer& timer) { return !timer.isActive(); });
        m_saveWaits.push_back(m_timers.after(pendingRecordInterval, m_main,
            [this, alive, bytes = std::move(bytes), key, completion = std::move(completion)]() mutable {
            if (!alive.expired())
                awaitRecord(std::move(bytes), key, std::move(completion));
        }));
        return;
    }
    const auto store = m_host.store();
    if (!store) {
        done();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    store->async([bytes = std::move(bytes), key](
                     LibraryStore& library) { return library.saveTabThumbnail(bytes, key); },
        m_main,
        [this, alive, frame = key.frame, completion = std::move(completion)](LibraryStore::Status status) {
        // If the service is gone the picture may still have been stored, but the list is left
        // alone. The completion runs in either case.
        if (!alive.expired() && status)
            remember(frame);
        if (completion)
            completion();
    });
}

void TabThumbnailService::storedThumbnail(const TabThumbnailKey& key, std::function<void(QImage)> completion)
{
    const auto store = m_host.store();
    if (!store) {
        completion(QImage());
        return;
    }
    // The replies hold the executor and not the service, so a picture asked for is still delivered
    // after the service has gone; the executor must outlive them.
    auto& main = m_main;
    store->async([key](LibraryStore& library) { return library.tabThumbnail(key); }, main,
        [&main, completion = std::move(completion)](
            Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> bytes) mutable {
        if (!bytes || !*bytes) {
            completion(QImage());
            return;
        }
        offMain(
            main, [stored = std::move(**bytes)] { return TabThumbnail::decode(stored); },
            [completion = std::move(completion)](QImage picture) mutable { completion(std::move(picture)); });
    });
}

void TabThumbnailService::remember(const Identity<FrameTag>& frame)
{
    // Removing the frame first keeps it from being listed twice. With 128 others listed, a new
    // frame makes 129 and the last one is dropped; a frame already listed only moves to the front.
    forget(frame);
    m_frames.insert(m_frames.begin(), frame);
    if (m_frames.size() > maximumFrames)
        m_frames.pop_back();
}

void TabThumbnailService::forget(const Identity<FrameTag>& frame)
{
    // Changes only m_frames; a pass under way keeps to its snapshot.
    std::erase(m_frames, frame);
}

} // namespace plenix::library
