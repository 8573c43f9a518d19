/*
 * Finds, captures and stores the pictures that stand for a window's frames, reaching the library,
 * bridge, dock and presentations through the bound ArtworkWindow. previewSource describes what a
 * frame shows now, and later steps compare their origin with a new one. Thumbnails are written by
 * a single chain, from writeNext through capture and store back to writeNext, and m_writerRunning
 * keeps a second chain from starting. Cover lookups instead run independently, each carrying its
 * own CoverRun from cachedCover through coverCandidate to finishCover.
 */
#include "app/window/WindowArtworkQueue.h"

#include "app/library/media/TabThumbnail.h"
#include "app/library/session/UtilityPool.h"
#include "app/window/FramePresentation.h"

#include <algorithm>

namespace plenix::window {

namespace {

// The pointer leads into the record, so it is valid only while that record lives unchanged;
// content other than a web page gives null.
const std::string* webAddress(const library::FrameRecord& record)
{
    const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value);
    return page ? &page->address : nullptr;
}

// A null image becomes a null pointer, so holders need to test only the pointer.
bookmarks::ArtworkImage shared(QImage image)
{
    return image.isNull() ? nullptr : std::make_shared<const QImage>(std::move(image));
}

} // namespace

// One cover lookup between its suspensions: what it started from and what it has found.
struct WindowArtworkQueue::CoverRun {
    library::FrameIdentity frame;
    library::ArtifactIdentity artifact;
    // Without an address the lookup asks for the frame's own preview, and a stored thumbnail is
    // not tried.
    std::optional<std::string> address;
    std::optional<commandbar::CommandBarVisit::Document> document;
    std::function<bool()> cancelled;
    std::function<void(QImage)> done;
    // Dereferenced only while cachedCover starts the lookup. finishCover just compares it with the
    // window's current library, so a session replaced meanwhile is not touched.
    WindowLibrarySession* library = nullptr;
    FrameTarget target;
    library::FrameRecord record;
    std::optional<ArtworkOrigin> origin;

    bool isCancelled() const { return cancelled && cancelled(); }
};

WindowArtworkQueue::WindowArtworkQueue(platform::Executor& main)
    : m_main(main)
{
}

WindowArtworkQueue::~WindowArtworkQueue()
{
    // A quit waiting for the writer goes on without it.
    for (auto& waiter : std::exchange(m_writerWaiters, {}))
        waiter();
}

void WindowArtworkQueue::bind(ArtworkWindow window)
{
    m_window = std::move(window);
}

// Answers only for an unarchived web page with a non-empty address. The origin is rebuilt on each
// call, which is what makes comparing it with an older one a test for change. Its document stays
// empty when the frame has no presentation.
std::optional<ArtworkOrigin> WindowArtworkQueue::previewSource(const library::FrameIdentity& frame) const
{
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    if (!library)
        return std::nullopt;
    const auto target = library->target(frame);
    if (!target)
        return std::nullopt;
    const auto record = library->record(*target);
    if (!record || record->archivedAt)
        return std::nullopt;
    const std::string* address = webAddress(*record);
    if (!address || address->empty())
        return std::nullopt;
    ArtworkOrigin origin {library, record->plenix, frame, record->artifact, *address, std::nullopt};
    if (FramePresentation* presentation = m_window.frame ? m_window.frame(*target) : nullptr)
        origin.document = presentation->previewDocument(frame);
    return origin;
}

bool WindowArtworkQueue::previewReady(const library::FrameIdentity& frame)
{
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    const auto target = library ? library->target(frame) : std::nullopt;
    FramePresentation* presentation = target && m_window.frame ? m_window.frame(*target) : nullptr;
    return presentation && presentation->previewReady.get();
}

// Stored thumbnails are looked up by frame, artifact and address, not by document, so after a
// reload the picture could belong to an earlier document. If the first page is 7, an origin with
// page 7 and generation 1 passes, while page 7 with generation 2 or page 8 does not. An origin
// without a document has nothing to contradict the picture.
bool WindowArtworkQueue::canUseStoredThumbnail(const ArtworkOrigin& origin, const FrameTarget& target) const
{
    if (!origin.document)
        return true;
    FramePresentation* presentation = m_window.frame ? m_window.frame(target) : nullptr;
    // A stored picture stands only for the first document of the frame's first page here.
    return presentation && presentation->firstPage.get() == std::optional(origin.document->page)
        && origin.document->generation < 2;
}

// ---------------------------------------------------------------------------- thumbnail queue

void WindowArtworkQueue::queueThumbnail(const FrameTarget& target)
{
    if (m_window.isPrivate || !m_window.library)
        return;
    WindowLibrarySession* library = m_window.library();
    if (!library)
        return;
    const auto record = library->record(target);
    if (!record)
        return;
    const auto origin = previewSource(record->id);
    // The writer needs a live document; an origin known only from the library is not queued.
    if (!origin || !origin->document)
        return;
    FramePresentation* presentation = m_window.frame ? m_window.frame(target) : nullptr;
    if (!presentation || !presentation->previewReady.peek())
        return;
    // The frame keeps its turn but takes the newest origin. Left with the old one, it would fail
    // the comparison in writeNext and be skipped.
    if (auto queued =
            std::ranges::find_if(m_queue, [&](const ArtworkOrigin& held) { return held.frame == origin->frame; });
        queued != m_queue.end()) {
        *queued = *origin;
    } else {
        // With 32 frames waiting, a 33rd pushes out the oldest. Replacing a frame already queued
        // does not come here, so it drops nothing.
        if (m_queue.size() == maximumQueued)
            m_queue.pop_front();
        m_queue.push_back(*origin);
    }
    if (!m_writerRunning) {
        // Set before posting, so further frames queued before the task runs join this writer and
        // do not start another.
        m_writerRunning = true;
        std::weak_ptr<bool> alive = m_alive;
        m_main.post([this, alive] {
            if (!alive.expired())
                writeNext();
        });
    }
}

void WindowArtworkQueue::awaitThumbnailWriter(std::function<void()> completion)
{
    // With no writer running, the completion is called before this method returns.
    if (!m_writerRunning) {
        completion();
        return;
    }
    m_writerWaiters.push_back(std::move(completion));
}

void WindowArtworkQueue::finishWriter()
{
    // The flag is cleared and the list swapped out before the calls: a waiter may queue a frame,
    // which starts a new writer, or wait again without changing the list being walked.
    m_writerRunning = false;
    for (auto& waiter : std::exchange(m_writerWaiters, {}))
        waiter();
}

void WindowArtworkQueue::writeNext()
{
    // Skips origins that went stale while queued and starts at most one capture. The end of that
    // capture calls writeNext again, so pages are captured one after another.
    while (!m_queue.empty()) {
        const ArtworkOrigin origin = m_queue.front();
        m_queue.pop_front();
        WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
        const auto target = library ? library->target(origin.frame) : std::nullopt;
        if (!target || previewSource(origin.frame) != std::optional(origin) || !m_window.bridge)
            continue;
        capture(origin, *target);
        return;
    }
    finishWriter();
}

void WindowArtworkQueue::capture(const ArtworkOrigin& origin, const FrameTarget& target)
{
    std::weak_ptr<bool> alive = m_alive;
    // A refused read must not call its reply as well: both paths call writeNext, and two chains
    // would then walk the queue.
    const bool accepted = m_window.bridge->readWebpagePreview(target.frame, target.plenix, origin.address,
        [this, alive, origin](QImage picture) {
        if (alive.expired())
            return;
        // A failed capture is not retried; the chain goes on to the next frame.
        if (picture.isNull()) {
            writeNext();
            return;
        }
        // The encoding task owns the picture and does not touch the queue, which may be destroyed
        // meanwhile; only the reply checks m_alive and uses it.
        library::offMain(
            m_main, [picture = std::move(picture)] { return library::TabThumbnail::encode(picture); },
            [this, alive, origin](std::optional<std::vector<std::uint8_t>> bytes) {
            if (!alive.expired())
                store(origin, std::move(bytes));
            });
    });
    if (!accepted)
        writeNext();
}

void WindowArtworkQueue::store(const ArtworkOrigin& origin, std::optional<std::vector<std::uint8_t>> bytes)
{
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    // The page may have changed during capture or encoding, and its picture would then be saved
    // under the wrong origin. Missing bytes mean that encoding gave no result. Either way the
    // chain must go on, or waiters would never be called.
    if (!bytes || !library || previewSource(origin.frame) != std::optional(origin)) {
        writeNext();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The writer goes on only when the save reports back, so those waiting for the writer are also
    // waiting for the last save.
    library->saveThumbnail(std::move(*bytes), {origin.frame, origin.artifact, origin.address}, [this, alive] {
        if (!alive.expired())
            writeNext();
    });
}

// ---------------------------------------------------------------------------- dock artwork

std::optional<QImage> WindowArtworkQueue::liveFavicon(const library::FrameIdentity& frame,
    const std::string& address) const
{
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    const auto target = library ? library->target(frame) : std::nullopt;
    FramePresentation* presentation = target && m_window.frame ? m_window.frame(*target) : nullptr;
    // The live icon counts only while the page displays this very address; after a navigation it
    // would belong to another page.
    if (presentation && presentation->webpage.get() && presentation->displayedAddress() == std::optional(address))
        if (auto verified = presentation->verifiedFavicon())
            return verified;
    // Falls back to the icon saved for the address, which does not depend on the frame being open.
    const auto cache = library ? library->savedFavicons() : nullptr;
    return cache ? cache->favicon(address) : std::nullopt;
}

std::shared_ptr<bookmarks::SavedFrameArtwork> WindowArtworkQueue::bookmarkArtwork(
    const library::FrameNavigationFixture& tab)
{
    if (!tab.savedID || !tab.webpageURL)
        return nullptr;
    auto origin = previewSource(*tab.savedID);
    // If the frame already shows another address, the artwork is still created for the tab's
    // address, but without an origin that describes the wrong page.
    if (origin && origin->address != *tab.webpageURL)
        origin.reset();
    auto artwork = bookmarks::SavedFrameArtwork::create(*tab.savedID, *tab.webpageURL, origin);
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    if (const auto cache = library ? library->savedFavicons() : nullptr)
        if (auto icon = cache->distinctBookmark(*tab.webpageURL))
            artwork->bookmarkIcon.set(shared(std::move(*icon)));
    if (auto favicon = liveFavicon(*tab.savedID, *tab.webpageURL))
        artwork->favicon.set(shared(std::move(*favicon)));
    return artwork;
}

void WindowArtworkQueue::refreshBookmarkArtwork(const library::BookmarkFixture& fixture)
{
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    if (!library || !m_window.dock)
        return;
    const auto entry = m_window.dock->entry(fixture.id, fixture.savedURL);
    if (!entry || !entry->pageArtwork)
        return;
    const auto artwork = entry->pageArtwork;
    const auto origin = previewSource(artwork->source());
    if (!origin)
        return;
    const auto target = library->target(artwork->source());
    if (!target)
        return;
    FramePresentation* presentation = m_window.frame ? m_window.frame(*target) : nullptr;
    // Bound before the origin is tested below, so that test sees the result. The limits match
    // canUseStoredThumbnail, except that a document is required here.
    if (origin->document && presentation && presentation->firstPage.peek() == std::optional(origin->document->page)
        && origin->document->generation < 2)
        artwork->bindFirstPage(*origin);
    // Artwork whose origin is missing or does not accept the frame's present one keeps the
    // pictures it has.
    const auto& stored = artwork->bookmarkOrigin.peek();
    if (!stored || !stored->accepts(*origin))
        return;
    if (auto favicon = liveFavicon(origin->frame, fixture.savedURL)) {
        const auto& held = artwork->favicon.peek();
        // Copies of one QImage share a cache key, so finding the same picture again does not set
        // the favicon anew.
        if (!held || held->cacheKey() != favicon->cacheKey())
            artwork->favicon.set(shared(std::move(*favicon)));
    }
    std::weak_ptr<bool> alive = m_alive;
    // m_alive is tested first because previewSource uses the queue itself.
    auto isCurrent = [this, alive, origin = *origin] {
        return !alive.expired() && previewSource(origin.frame) == std::optional(origin);
    };
    // Tries the live page first and the stored thumbnail only when the bridge refuses the read. A
    // read that is accepted but yields no picture completes with null and does not fall back.
    auto reader = [this, alive, origin = *origin, target = *target, address = fixture.savedURL](
                      std::function<void(bookmarks::ArtworkImage)> completion) {
        if (alive.expired())
            return false;
        if (m_window.bridge
            && m_window.bridge->readWebpagePreview(target.frame, target.plenix, address,
                [completion](QImage picture) { completion(shared(std::move(picture))); }))
            return true;
        WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
        if (!library || !canUseStoredThumbnail(origin, target))
            return false;
        library->storedThumbnail({origin.frame, origin.artifact, origin.address},
            [completion](QImage picture) { completion(shared(std::move(picture))); });
        return true;
    };
    m_window.dock->readCover(*entry, *origin, std::move(isCurrent), std::move(reader));
}

void WindowArtworkQueue::firstPageCreated(const library::FrameIdentity& frame, std::uint64_t)
{
    if (!m_window.dock)
        return;
    // Artwork saved from the frame binds to the page in the refresh.
    for (const DockBookmark& bookmark : m_window.dock->entries())
        if (bookmark.hasArtwork && bookmark.artworkSource == std::optional(frame))
            refreshBookmarkArtwork(bookmark.fixture);
}

// ---------------------------------------------------------------------------- covers

QImage WindowArtworkQueue::bookmarkCover(const library::FrameIdentity& frame, const library::ArtifactIdentity& artifact,
    const std::optional<std::string>& address,
    const std::optional<commandbar::CommandBarVisit::Document>& document) const
{
    if (!address || !m_window.dock)
        return QImage();
    for (const DockBookmark& bookmark : m_window.dock->entries()) {
        if (!bookmark.hasArtwork || bookmark.artworkSource != std::optional(frame))
            continue;
        const auto entry = m_window.dock->entry(bookmark.fixture.id, bookmark.fixture.savedURL);
        if (!entry || !entry->pageArtwork || entry->pageArtwork->address() != *address)
            continue;
        if (const auto cover = entry->pageArtwork->coverFor(artifact, document))
            return *cover;
    }
    return QImage();
}

void WindowArtworkQueue::cachedCover(const library::FrameIdentity& frame, const library::ArtifactIdentity& artifact,
    const std::optional<std::string>& address, const std::optional<commandbar::CommandBarVisit::Document>& document,
    std::function<bool()> cancelled, std::function<void(QImage)> done)
{
    auto run = std::make_shared<CoverRun>();
    run->frame = frame;
    run->artifact = artifact;
    run->address = address;
    run->document = document;
    run->cancelled = std::move(cancelled);
    run->done = std::move(done);
    run->library = m_window.library ? m_window.library() : nullptr;
    const auto atOnce = [&] { run->done(bookmarkCover(frame, artifact, address, document)); };
    const auto target = run->library ? run->library->target(frame) : std::nullopt;
    const auto record = target ? run->library->record(*target) : std::nullopt;
    if (!record || record->id != frame || record->artifact != artifact || record->archivedAt) {
        atOnce();
        return;
    }
    if (address) {
        const std::string* shown = webAddress(*record);
        if (!shown || *shown != *address) {
            atOnce();
            return;
        }
    }
    run->target = *target;
    run->record = *record;
    run->origin = previewSource(frame);
    if (document && (!run->origin || run->origin->document != document)) {
        atOnce();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    auto rendered = [this, alive, run](QImage picture) {
        if (alive.expired()) {
            run->done(QImage());
            return;
        }
        coverCandidate(run, std::move(picture));
    };
    bool accepted = false;
    if (m_window.bridge) {
        accepted = address
            ? m_window.bridge->readWebpagePreview(run->target.frame, run->target.plenix, *address, rendered)
            : m_window.bridge->readFramePreview(run->target.frame, run->target.plenix, rendered);
    }
    if (!accepted)
        coverCandidate(run, QImage());
}

void WindowArtworkQueue::coverCandidate(const std::shared_ptr<CoverRun>& run, QImage rendered)
{
    if (!rendered.isNull()) {
        finishCover(run, std::move(rendered));
        return;
    }
    QImage candidate = bookmarkCover(run->frame, run->artifact, run->address, run->document);
    if (!candidate.isNull() || !run->origin) {
        finishCover(run, std::move(candidate));
        return;
    }
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    if (!library || !canUseStoredThumbnail(*run->origin, run->target) || !run->address
        || run->origin->address != *run->address || run->isCancelled()) {
        finishCover(run, QImage());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    library->storedThumbnail({run->origin->frame, run->origin->artifact, run->origin->address},
        [this, alive, run](QImage picture) {
        if (alive.expired()) {
            run->done(QImage());
            return;
        }
        finishCover(run, std::move(picture));
    });
}

void WindowArtworkQueue::finishCover(const std::shared_ptr<CoverRun>& run, QImage candidate)
{
    // The frame may have moved on while the picture was made: it is then not shown.
    WindowLibrarySession* library = m_window.library ? m_window.library() : nullptr;
    const auto now = library ? library->record(run->target) : std::nullopt;
    const bool same = !run->isCancelled() && library == run->library && now && now->id == run->record.id
        && now->artifact == run->record.artifact && now->content == run->record.content && !now->archivedAt
        && previewSource(run->frame) == run->origin;
    run->done(same ? std::move(candidate) : QImage());
}

} // namespace plenix::window
