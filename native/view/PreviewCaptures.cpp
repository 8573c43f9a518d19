/*
 * Keeps preview pictures of pages current and serves reads of frame pictures. capture() asks a
 * page for its pixels, arrived() passes them to the host as a bitmap, and maintainPage() settles
 * the record once the host has the picture through and starts the next capture when one is due.
 * read() starts a read or parks it behind a retake, and pollReads() collects finished ones. These
 * paths meet in m_captures, whose entry for a page links its pictures, a waiting finish() and the
 * parked reads. Callbacks that can outlive the object hold m_alive weakly and check it first.
 */
#include "native/view/PreviewCaptures.h"

namespace plenix::view {

PreviewCaptures::PreviewCaptures(PreviewCaptureHost host)
    : m_host(std::move(host))
{
}

PreviewCaptures::~PreviewCaptures()
{
    *m_alive = false;
    // The pending reads own GL objects of the view's context.
    if (!m_reads.empty() && m_host.withContext)
        m_host.withContext([this] { m_reads.clear(); });
}

// A refused capture changes nothing in the record, so the page stays due and maintainPage() asks
// again. The limit counts the reads of all pages together, and one page has at most one picture on
// its way.
void PreviewCaptures::capture(std::uint64_t pageID)
{
    NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
    if (!available() || state == nullptr || m_embeddedReads >= maximumCaptures)
        return;
    Capture& capture = m_captures[pageID];
    // Deferred artwork holds back ordinary captures, but not one that a finish() waits for.
    if (m_deferArtwork && !capture.completion)
        return;
    const std::shared_ptr<native::PlenixEmbeddedPage> page = m_host.page ? m_host.page(pageID) : nullptr;
    if (!page || state->placedGeneration == 0 || capture.reading || state->captureInFlight
        || (!state->previewDirty && state->previewGeneration == state->viewportGeneration()))
        return;
    // What the page was when the read began; arrived() compares it with the page as it is then.
    const std::uint64_t generation = state->viewportGeneration();
    const std::uint64_t document = state->document;
    const std::uint64_t content = state->contentGeneration;
    const double logicalWidth = state->logicalWidth;
    const double logicalHeight = state->logicalHeight;
    ++m_embeddedReads;
    capture.reading = true;
    capture.nextPreviewAt = m_host.clock->now() + captureSpacing;
    std::weak_ptr<bool> alive = m_alive;
    page->copyPreview(
        [this, alive, pageID, document, generation, content, logicalWidth,
            logicalHeight](std::optional<std::vector<std::uint8_t>> pixels, std::uint32_t width, std::uint32_t height) {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        arrived(pageID, document, generation, content, logicalWidth, logicalHeight, std::move(pixels), width, height);
    });
}

void PreviewCaptures::arrived(std::uint64_t pageID, std::uint64_t document, std::uint64_t generation,
    std::uint64_t content, double logicalWidth, double logicalHeight, std::optional<std::vector<std::uint8_t>> pixels,
    std::uint32_t width, std::uint32_t height)
{
    // Given back before the checks, so a failed or outdated read also frees its place under
    // maximumCaptures.
    --m_embeddedReads;
    const auto found = m_captures.find(pageID);
    if (found != m_captures.end())
        found->second.reading = false;
    NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
    // A page that navigated or resized while its pixels were taken stays dirty and is
    // captured again later.
    if (!available() || !pixels || state == nullptr || state->document != document
        || state->viewportGeneration() != generation || !m_host.bitmapPreview)
        return;
    if (!m_host.bitmapPreview(*state, pageID, width, height, *pixels, logicalWidth, logicalHeight))
        return;
    state->captureInFlight = true;
    if (found != m_captures.end()) {
        found->second.generation = generation;
        found->second.contentGeneration = content;
        // A document's first picture can be read before its painted frame reached the page view,
        // which tells no later paint: it is taken once more after the spacing. A waiting finish
        // took its picture when asked and ends on it.
        const bool first = std::exchange(found->second.landedDocument, document) != document;
        found->second.retake = first && !found->second.completion;
        // Makes the picture look outdated on purpose. Read at content 4, it lands with the record
        // at 5, so maintainPage() marks the page dirty and captures again. The second picture is
        // read at 5, no longer counts as first, and settles the page.
        if (found->second.retake)
            ++state->contentGeneration;
    }
    if (m_host.serve)
        m_host.serve(pageID);
    if (m_host.requestRender)
        m_host.requestRender();
}

void PreviewCaptures::maintainPage(std::uint64_t pageID, bool resizing)
{
    NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
    if (state == nullptr)
        return;
    Capture& taken = m_captures[pageID];
    if (state->captureInFlight && !(m_host.previewPending && m_host.previewPending(*state))) {
        state->captureInFlight = false;
        // The record gets the generation of the picture, not the page's present one. A page
        // resized from 3 to 4 meanwhile keeps 3 and so remains due below.
        state->previewGeneration = taken.generation;
        state->previewDirty = taken.contentGeneration != state->contentGeneration;
        if (taken.completion && !state->previewDirty) {
            taken.fallback.cancel();
            // Posted, not called, so that the callback runs after this method is done with the
            // entry.
            m_host.mainQueue->post(std::exchange(taken.completion, {}));
        }
        if (!taken.retake)
            retaken(taken);
    }
    if (!resizing && state->placedGeneration != 0 && m_host.clock->now() >= taken.nextPreviewAt
        && (state->previewDirty || state->previewGeneration != state->viewportGeneration()))
        capture(pageID);
}

void PreviewCaptures::retaken(Capture& capture)
{
    // Cleared before the waiters are posted: their calls of read() would otherwise find the retake
    // still pending and park again.
    capture.retake = false;
    capture.retakeWait.cancel();
    for (auto& waiting : std::exchange(capture.afterRetake, {}))
        m_host.mainQueue->post(std::move(waiting));
}

void PreviewCaptures::contentChanged(std::uint64_t pageID)
{
    NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
    if (state == nullptr)
        return;
    // A picture already on its way lands with the older number, and so leaves the page dirty.
    ++state->contentGeneration;
    state->previewDirty = true;
}

// Calls `then` once a picture of the present content has landed, or after finishWait without one.
// Where no capture is possible it is called at once, inside this call.
void PreviewCaptures::finish(std::uint64_t pageID, std::function<void()> then)
{
    NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
    if (state == nullptr || !available() || state->placedGeneration == 0) {
        if (then)
            then();
        return;
    }
    Capture& capture = m_captures[pageID];
    // The earlier finish is dropped uncalled.
    capture.completion = std::move(then);
    const std::uint64_t id = ++m_lastCompletion;
    // The timer of an earlier finish compares this number and leaves the newer completion alone.
    capture.completionID = id;
    if (m_host.markPreviewDirty)
        m_host.markPreviewDirty(pageID);
    capture.nextPreviewAt = {};
    this->capture(pageID);
    const auto it = m_captures.find(pageID);
    if (it == m_captures.end() || !it->second.completion)
        return;
    std::weak_ptr<bool> alive = m_alive;
    it->second.fallback = m_host.timers->after(finishWait, *m_host.mainQueue, [this, alive, pageID, id] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        const auto waiting = m_captures.find(pageID);
        if (waiting == m_captures.end() || waiting->second.completionID != id || !waiting->second.completion
            || !m_host.record(pageID))
            return;
        std::exchange(waiting->second.completion, {})();
    });
}

void PreviewCaptures::forget(std::uint64_t pageID)
{
    const auto found = m_captures.find(pageID);
    if (found == m_captures.end())
        return;
    found->second.fallback.cancel();
    // Parked reads are let go as well; with the entry gone they go ahead without a retake.
    retaken(found->second);
    // A page that leaves still finishes.
    if (found->second.completion)
        m_host.mainQueue->post(std::move(found->second.completion));
    m_captures.erase(found);
}

void PreviewCaptures::close()
{
    m_readPoll.cancel();
    // Emptied before anything else runs, so a pollReads() that is already queued finds nothing to
    // do.
    std::map<std::uint64_t, PendingRead> reads = std::move(m_reads);
    m_reads.clear();
    if (!reads.empty()) {
        if (m_host.withContext)
            m_host.withContext([&] {
                for (auto& [id, pending] : reads)
                    pending.read.reset();
            });
        for (auto& [id, pending] : reads)
            m_host.mainQueue->post([completion = std::move(pending.completion)] { completion(QImage()); });
    }
    for (auto& [page, capture] : m_captures) {
        capture.fallback.cancel();
        retaken(capture);
        if (capture.completion)
            m_host.mainQueue->post(std::exchange(capture.completion, {}));
    }
}

// True means the completion was taken over, with the read started or parked; with false it is not
// called.
bool PreviewCaptures::read(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion)
{
    if (!available() || !completion || !m_host.beginRead)
        return false;
    for (auto& [pageID, capture] : m_captures) {
        const NativePageState* state = m_host.record ? m_host.record(pageID) : nullptr;
        if (!capture.retake || state == nullptr || state->frame != frame || state->plenix != plenix)
            continue;
        std::weak_ptr<bool> alive = m_alive;
        capture.afterRetake.push_back([this, alive, frame, plenix, completion] {
            const auto live = alive.lock();
            if (!live || !*live || !read(frame, plenix, completion))
                completion(QImage());
        });
        // One timer bounds the wait for the parked reads of this page; if the retake never lands,
        // they go ahead with the picture there is.
        if (!capture.retakeWait.isActive())
            capture.retakeWait = m_host.timers->after(retakeWait, *m_host.mainQueue, [this, alive, pageID] {
                const auto live = alive.lock();
                const auto found = m_captures.find(pageID);
                if (live && *live && found != m_captures.end())
                    retaken(found->second);
            });
        return true;
    }
    if (m_reads.size() >= maximumReads) {
        // Remembered so that pollReads() can call m_readAvailable after a completion, when a place
        // is free again.
        m_readDeferred = true;
        return false;
    }
    std::unique_ptr<FramePreviewRead> started = m_host.beginRead(frame, plenix);
    if (!started)
        return false;
    m_reads.emplace(++m_lastRead, PendingRead {std::move(started), std::move(completion)});
    // A read the GPU finished at once answers without waiting for the maintenance.
    std::weak_ptr<bool> alive = m_alive;
    m_host.mainQueue->post([this, alive] {
        if (const auto live = alive.lock(); live && *live)
            pollReads();
    });
    return true;
}

void PreviewCaptures::pollReads()
{
    if (m_reads.empty())
        return;
    // Finished reads are moved out first and answered last, because a completion may call read()
    // and change m_reads during the loop.
    std::vector<std::pair<std::function<void(QImage)>, QImage>> done;
    const auto poll = [&] {
        for (auto it = m_reads.begin(); it != m_reads.end();) {
            std::optional<QImage> image = it->second.read->poll();
            if (!image) {
                ++it;
                continue;
            }
            done.emplace_back(std::move(it->second.completion), std::move(*image));
            it = m_reads.erase(it);
        }
    };
    if (m_host.withContext)
        m_host.withContext(poll);
    else
        poll();
    // Unfinished reads are looked at again soon; the GPU is never waited for.
    if (!m_reads.empty() && !m_readPoll.isActive() && m_host.timers) {
        std::weak_ptr<bool> alive = m_alive;
        m_readPoll = m_host.timers->after(readPoll, *m_host.mainQueue, [this, alive] {
            if (const auto live = alive.lock(); live && *live)
                pollReads();
        });
    }
    for (auto& [completion, image] : done) {
        completion(std::move(image));
        if (m_readDeferred && available() && m_readAvailable) {
            // Reset before the call, which may try a read and be deferred again.
            m_readDeferred = false;
            m_readAvailable();
        }
    }
}

} // namespace plenix::view
