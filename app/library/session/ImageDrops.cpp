/*
 * Carries one dropped image from a page to a new frame as a chain of steps: read, decode, preview,
 * store, save, commit, place and wait for the renderer. Each step works on one shared Drop and
 * starts the next from a callback on the main queue. Callbacks hold the Drop strongly but the
 * ImageDrops weakly, so they do nothing once the object is gone. Both success and failure lead to
 * end(), which gives back the landing slot, the asset lease and the session's record of the drop.
 * A private window skips the store and the commit and keeps the bytes in memory instead.
 */
#include "app/library/session/ImageDrops.h"

#include "app/library/media/MediaPreview.h"
#include "app/library/media/StillImageDecoder.h"
#include "app/library/session/SessionMedia.h"
#include "app/library/session/VisibleContent.h"
#include "platform/Actor.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <limits>

namespace plenix::library {

// What one drop needs from acceptance to its end. `from` and `target` are handles on the board,
// while `source`, `plenix`, `frame` and `asset` are library identities. Keeping both lets later
// steps notice that a handle no longer leads to the same record.
struct ImageDrops::Drop {
    std::string id;
    FrameTarget from;
    FrameTarget target;
    Identity<FrameTag> source;
    Identity<PlenixTag> plenix;
    native::BrowserSavedFrame geometry;
    std::string address;
    Read read;
    Land land;
    std::function<void()> complete;

    // Never assigned by the steps: the values made with the Drop name the new record and its asset
    // from the connector through to the clean-up.
    Identity<FrameTag> frame;
    Identity<AssetTag> asset;
    FrameConnector connector;
    RemoteResource remote;

    bool cancelled = false;
    QByteArray bytes;
    DecodedImage decoded;
    MediaPreview preview;
    // Earliest moment at which the frame may be saved, set when the picture has decoded.
    platform::Instant floor {};
    std::optional<MediaSource> media;
    // Set once the store has handed over the media; end() releases the asset only then.
    bool leased = false;
    std::optional<FrameRecord> record;
    // Set once the library holds the frame, so that a later failure knows it must take the frame
    // out again.
    bool committed = false;
    bool previewAccepted = false;
    platform::Instant deadline {};
    // Serves the landing floor first and the presentation polls later; the two never wait at the
    // same time.
    platform::Timer wait;
};

namespace {

// An empty text means that the new tab is admitted; both callers test for that.
std::string admissionText(PlenixLibrarySession::NewTabAdmission admission)
{
    return std::string(PlenixLibrarySession::admissionText(admission));
}

// The staged download the store admitted, written without replacing any file, then moved
// into the cache; what is left of it is withdrawn on failure.
Expected<MediaSource, std::string> stageRemote(LibraryStore& library, const Identity<AssetTag>& asset,
    const Identity<FrameTag>& frame, const QByteArray& bytes, const RemoteResource& remote)
{
    auto ticket = library.beginRemote(asset, frame, bytes.size(), MediaKind::image);
    if (!ticket)
        return std::unexpected(ticket.error().description());
    // Kept rather than returned at once, so that the file is closed and the ticket withdrawn on
    // each failing path below.
    std::optional<std::string> error;
    QFile staging(QString::fromStdString(ticket->staging.string()));
    if (!staging.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        error = staging.errorString().toStdString();
    else if (staging.write(bytes) != bytes.size() || !staging.flush())
        error = staging.errorString().toStdString();
    // Closing resets the device's error string, which is why the text is copied out above. The
    // file must also be complete before finishRemote() takes it over.
    staging.close();
    if (!error) {
        auto finished = library.finishRemote(*ticket, remote);
        if (finished)
            return *finished;
        error = finished.error().description();
    }
    // If the withdrawal fails as well, its error is reported in place of the first one.
    if (auto cancelled = library.cancelRemote(*ticket); !cancelled)
        return std::unexpected(cancelled.error().description());
    return std::unexpected(*error);
}

} // namespace

// The constructor is private, so make_shared cannot be used. The object must be owned by a
// shared_ptr because the steps call weak_from_this().
std::shared_ptr<ImageDrops> ImageDrops::make(const std::shared_ptr<PlenixLibrarySession>& session, ImageDropHost host)
{
    return std::shared_ptr<ImageDrops>(new ImageDrops(session, std::move(host)));
}

ImageDrops::ImageDrops(const std::shared_ptr<PlenixLibrarySession>& session, ImageDropHost host)
    : m_session(session)
    , m_host(std::move(host))
    , m_work(std::make_unique<platform::SerialQueue>("local.plenix.imagedrop"))
{
}

ImageDrops::~ImageDrops() = default;

// Only the path counts, not the query: a path of /pics/cat.png gives "cat.png", while /pics/ has
// no last component and gives "Image". Text that does not parse strictly, or that has no scheme,
// gives "Image" too.
std::string ImageDrops::nameFor(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::string(defaultName);
    const QString name = url.fileName();
    return name.isEmpty() ? std::string(defaultName) : name.toStdString();
}

// Runs the checks that need no waiting, then reserves the landing slot and queues the read. A
// refusal returns before the session's record and m_running are set, so end() has nothing to undo
// and `complete` is not called.
bool ImageDrops::startImageDrop(const std::string& id, const FrameTarget& from,
    const native::BrowserSavedFrame& geometry, const std::string& address, Read read, Land land,
    std::function<void()> complete)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto session = m_session.lock();
    if (!session || !m_host.main || !m_host.timers)
        return false;
    const auto found = session->frames().records().find(from);
    if (found == session->frames().records().end() || found->second.archivedAt)
        return false;
    const FrameRecord& source = found->second;
    // These refusals leave no text in the operation error: the drop must come from the selected
    // plenix, in its overview, with room left for another opening order.
    if (session->selected.peek() != source.plenix || !session->bridge().inPlenixOverview()
        || session->frames().openingOrdersFull())
        return false;
    if (const auto text = admissionText(session->newTabAdmission(source.plenix)); !text.empty()) {
        session->operationError.set(text);
        return false;
    }
    // The session's own record decides whether a drop is under way. The owner limit is passed only
    // above three: with three media owners the drop goes on, with four it is refused.
    if (session->imageDrop() || session->mediaOwnerCount() > ownerLimit) {
        session->operationError.set(std::string(anotherImageText));
        return false;
    }
    auto drop = std::make_shared<Drop>();
    drop->id = id;
    drop->from = from;
    // The new frame shares the source's plenix handle and takes the frame number that came with
    // the chosen geometry.
    drop->target = FrameTarget {from.plenix, geometry.frameID};
    drop->source = source.id;
    drop->plenix = source.plenix;
    drop->geometry = geometry;
    drop->address = address;
    drop->read = std::move(read);
    drop->land = std::move(land);
    drop->complete = std::move(complete);
    // The opening order taken here goes into the stored connector and is used again by place() to
    // connect the frames on the board, so both agree.
    drop->connector = FrameConnector {source.plenix, source.id, drop->frame, session->frames().takeOpeningOrder()};
    drop->remote = RemoteResource {address, address, source.id};
    // A regular window cannot keep the image without a store, so this is settled before a slot is
    // reserved.
    if (!session->isPrivate() && !session->store())
        return false;
    // Comes last among the checks because it is the one that holds something; end() gives the slot
    // back.
    if (!session->bridge().reserveLanding(geometry, from.plenix, landingInset)) {
        session->operationError.set(std::string(PlenixLibrarySession::landingBusyText));
        return false;
    }
    session->setImageDrop(PlenixLibrarySession::ImageDrop {id, drop->target});
    m_running = drop;

    // The read copies what it hands over, so it may run on the drop queue.
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    // The work takes its own copy of `read` and touches neither the Drop nor the session, which
    // belong to the main thread. An empty `read` becomes a storage failure instead of a call to an
    // empty function.
    platform::submit(
        *m_work,
        [read = drop->read] { return read ? read() : std::unexpected(LibraryFailure(LibraryRefusal::imageStorage)); },
        *m_host.main,
        [weak, drop](Expected<QByteArray, LibraryFailure> bytes) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!bytes)
            return self->fail(drop, Failure {bytes.error()});
        if (self->cancelled(*drop))
            return self->fail(drop, Failure {});
        self->decode(drop, std::move(*bytes));
        });
    return true;
}

// Only raises a flag. The work in progress runs to its end and the next check stops the drop, so
// `complete` and the release of the slot follow later. An id other than the running one is
// ignored.
void ImageDrops::cancelImageDrop(const std::string& id)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_running && m_running->id == id)
        m_running->cancelled = true;
}

// A false answer also means that the session is alive at this moment, which lets decode() and the
// steps after validate() use the locked session without testing it.
bool ImageDrops::cancelled(const Drop& drop) const
{
    // The window's close drops the session's record of the drop: that cancels it too.
    const auto session = m_session.lock();
    return drop.cancelled || !session || !session->imageDrop() || session->imageDrop()->id != drop.id;
}

// Nothing returned means that the drop may go on. It is asked before saving, after the flush and
// after the commit, because during each wait the user can select another plenix or close or
// archive the source frame.
std::optional<ImageDrops::Failure> ImageDrops::validate(const Drop& drop) const
{
    const auto session = m_session.lock();
    if (cancelled(drop) || !session->ready.peek() || session->selected.peek() != drop.plenix)
        return Failure {};
    const auto found = session->frames().records().find(drop.from);
    // The identity is compared as well as the handle, so a handle that now leads to a different
    // record does not pass for the source.
    if (found == session->frames().records().end() || found->second.id != drop.source || found->second.archivedAt
        || session->bridge().frameInfo(drop.from.frame, drop.from.plenix).closing)
        return Failure {};
    if (auto text = admissionText(session->newTabAdmission(drop.plenix)); !text.empty())
        return Failure {std::move(text)};
    return std::nullopt;
}

void ImageDrops::decode(const std::shared_ptr<Drop>& drop, QByteArray bytes)
{
    const auto session = m_session.lock();
    const std::int64_t size = bytes.size();
    // A private window's pictures share one budget. With 130,000,000 bytes already held, 4,217,728
    // remain, so a picture of 5,000,000 bytes is refused although it is below the limit for a
    // single one. A regular window always has the full limit as room.
    const std::int64_t room = session->isPrivate() ? maximumBytes - m_privateBytes : maximumBytes;
    if (size < 1 || size > maximumBytes || size > room)
        return fail(drop, Failure {std::string(storageText)});
    // Kept past the decoding because the original bytes, not the decoded picture, are what
    // storeAsset() writes and place() keeps for a private window.
    drop->bytes = std::move(bytes);
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    // The copy of the byte array shares its data, so handing it to the queue costs little and the
    // worker needs no access to the Drop.
    platform::submit(
        *m_work, [bytes = drop->bytes] { return StillImageDecoder {decodedDimension}.image(bytes); }, *m_host.main,
        [weak, drop](MediaResult<DecodedImage> decoded) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!decoded)
            return self->fail(drop, Failure {decoded.error().asLibraryFailure()});
        if (self->cancelled(*drop))
            return self->fail(drop, Failure {});
        self->landed(drop, std::move(*decoded));
        });
}

// Shows the picture through `land` before anything is stored, then renders the preview that
// awaitPresentation() will publish.
void ImageDrops::landed(const std::shared_ptr<Drop>& drop, DecodedImage image)
{
    drop->decoded = std::move(image);
    if (drop->land)
        drop->land(drop->geometry, drop->decoded);
    // Counted from the landing, so the time spent on the preview and the store uses up the floor
    // rather than adding to it.
    drop->floor = m_host.timers->clock().now() + landingFloor;
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    platform::submit(
        *m_work,
        [picture = drop->decoded.image] {
        return MediaPreview::render(picture, picture.width(), picture.height(), std::nullopt, true);
        },
        *m_host.main,
        [weak, drop](Expected<MediaPreview, LibraryFailure> preview) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!preview)
            return self->fail(drop, Failure {preview.error()});
        drop->preview = std::move(*preview);
        self->storeAsset(drop);
    });
}

// A private window describes the picture in memory and goes straight on. A regular one writes the
// bytes on the store's actor and continues when the reply comes back.
void ImageDrops::storeAsset(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    if (session->isPrivate()) {
        drop->media = MediaSource {drop->asset, MediaKind::image, nameFor(drop->address), drop->address, drop->remote};
        return afterFloor(drop);
    }
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    session->store()->async([asset = drop->asset, frame = drop->frame, bytes = drop->bytes, remote = drop->remote](
                                LibraryStore& library) { return stageRemote(library, asset, frame, bytes, remote); },
        *m_host.main,
        [weak, drop](Expected<MediaSource, std::string> stored) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!stored)
            return self->fail(drop, Failure {stored.error()});
        drop->media = std::move(*stored);
        drop->leased = true;
        self->afterFloor(drop);
    });
}

// With a floor of 300 ms, a preview and store that took 120 ms leave a wait of 180 ms; had they
// taken 400 ms, saving would start at once.
void ImageDrops::afterFloor(const std::shared_ptr<Drop>& drop)
{
    const auto now = m_host.timers->clock().now();
    if (now >= drop->floor)
        return save(drop);
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    drop->wait = m_host.timers->after(drop->floor - now, *m_host.main, [weak, drop] {
        if (const auto self = weak.lock())
            self->save(drop);
    });
}

// Builds the record from the stored media and the reserved geometry. A private window then places
// it directly; a regular one flushes its pending changes and commits first.
void ImageDrops::save(const std::shared_ptr<Drop>& drop)
{
    if (auto failure = validate(*drop))
        return fail(drop, std::move(*failure));
    FrameRecord record;
    record.id = drop->frame;
    record.plenix = drop->plenix;
    record.name = drop->media->originalName;
    record.content = FrameContent {FrameContent::Media {*drop->media}};
    const auto& at = drop->geometry;
    record.placement = Placement {at.x, at.y, at.width, at.height, at.stacking};
    record.sizedImageAsset = drop->asset;
    drop->record = std::move(record);
    const auto session = m_session.lock();
    if (session->isPrivate()) {
        if (auto failure = validate(*drop))
            return fail(drop, std::move(*failure));
        return place(drop);
    }
    // What is pending goes first, so the new frame never overtakes the edits before it.
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    session->flush([weak, drop](bool saved) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A cancelled drop ends without a message even when the flush failed. Otherwise the
        // session's persistence error is shown, or a general text if there is none.
        if (!saved) {
            if (self->cancelled(*drop))
                return self->fail(drop, Failure {});
            const auto session = self->m_session.lock();
            const auto text = session ? session->persistenceError.peek() : std::nullopt;
            return self->fail(drop, Failure {text.value_or(std::string(unsavedText))});
        }
        if (auto failure = self->validate(*drop))
            return self->fail(drop, std::move(*failure));
        self->commit(drop);
    });
}

// The frame and its connector go into the library as one change, built here on the main thread
// before the store's actor receives it.
void ImageDrops::commit(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    session->store()->async([change = LibraryChange::connectedFrame(*drop->record, drop->connector)](
                                LibraryStore& library) { return library.commit({change}); },
        *m_host.main,
        [weak, drop](Expected<std::int64_t, StoreFailure> committed) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!committed)
            return self->fail(drop, Failure {committed.error().asLibraryFailure()});
        // Must be set before the check below: if the source has changed meanwhile, fail() relies
        // on it to remove the frame just written.
        drop->committed = true;
        if (auto failure = self->validate(*drop))
            return self->fail(drop, std::move(*failure));
        self->place(drop);
    });
}

// Puts the frame on the board and connects it before announcing it, so a drop that fails here was
// never published to the session's listeners.
void ImageDrops::place(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    if (!session->restorePlacement(*drop->record, drop->target))
        return fail(drop, Failure {std::string(unplacedText)});
    if (!session->bridge().connectOrigin(drop->from.frame, drop->target.frame, drop->target.plenix,
            static_cast<std::uint64_t>(drop->connector.openingOrder))) {
        // fail() does not touch the board, so the frame placed a moment ago has to be removed
        // here.
        session->bridge().removeFrame(drop->target.frame, drop->target.plenix);
        return fail(drop, Failure {std::string(unconnectedText)});
    }
    // Reached only when the frame is placed and connected, so a failed drop uses none of the
    // private budget.
    if (session->isPrivate()) {
        if (const auto media = m_host.media.lock())
            media->privateImages.insert_or_assign(drop->asset, drop->bytes);
        m_privateBytes += drop->bytes.size();
    }
    native::BrowserFrameInfo info;
    info.plenixID = drop->target.plenix;
    info.frameID = drop->target.frame;
    session->publishRelatedFrame(PlenixLibrarySession::RelatedFrame {info, *drop->record, drop->connector});
    if (session->callbacks().recordChanged)
        session->callbacks().recordChanged(drop->target, *drop->record);
    drop->deadline = m_host.timers->clock().now() + presentationLimit;
    awaitPresentation(drop);
}

// Polls every 16 ms for at most 3 seconds, about 187 times. The frame is already in place, so a
// timeout, a cancellation or a change of plenix ends the wait through end() and not fail(): the
// frame stays and no error is shown.
void ImageDrops::awaitPresentation(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    if (!session || cancelled(*drop) || m_host.timers->clock().now() >= drop->deadline)
        return end(drop);
    const auto found = session->frames().records().find(drop->target);
    if (session->selected.peek() != drop->plenix || found == session->frames().records().end()
        || found->second.id != drop->frame)
        return end(drop);
    auto& bridge = session->bridge();
    // Offered again at each poll until the bridge accepts it, then not published a second time.
    if (!drop->previewAccepted)
        drop->previewAccepted = bridge.publishMediaPreview(drop->preview.pixels, drop->preview.width,
            drop->preview.height, drop->target.frame, drop->target.plenix);
    if (drop->previewAccepted && bridge.presentedImageDrop(drop->target.frame, drop->target.plenix)) {
        if (const auto previews = m_host.previews.lock())
            previews->markCached(drop->target);
        return end(drop);
    }
    const std::weak_ptr<ImageDrops> weak = weak_from_this();
    drop->wait = m_host.timers->after(presentationPoll, *m_host.main, [weak, drop] {
        if (const auto self = weak.lock())
            self->awaitPresentation(drop);
    });
}

// The single way out for a drop that cannot land. A Failure without a message leaves the session's
// operation error as it was.
void ImageDrops::fail(const std::shared_ptr<Drop>& drop, Failure failure)
{
    const auto session = m_session.lock();
    if (session && failure.message)
        session->operationError.set(failure.message->message);
    // A committed frame that could not land is taken out of the library again.
    if (session && drop->committed) {
        session->enqueue(LibraryChange::removeFrame(drop->frame), session->recordKey(drop->frame.rawValue));
        session->save();
    }
    end(drop);
}

// Shared by success and failure, so each release depends on what the drop really holds. The
// session may be gone; `complete` is called even then.
void ImageDrops::end(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    if (session && drop->leased && session->store()) {
        session->store()->post([asset = drop->asset](LibraryStore& library) {
            library.releaseAsset(asset);
            (void)library.cleanAssets(cleanedAssets); // what a failed clean-up leaves goes with a later one
        });
    }
    // Both marks of a running drop are cleared before `complete` runs, so neither still reports
    // this drop if the callback looks at them or starts another.
    if (m_running == drop)
        m_running.reset();
    if (session && session->imageDrop() && session->imageDrop()->id == drop->id)
        session->setImageDrop({});
    // Emptied before the call, so it cannot run twice.
    if (auto complete = std::exchange(drop->complete, {}))
        complete();
    if (session)
        session->bridge().releaseLanding(drop->geometry.frameID, drop->from.plenix);
}

// The running drop is cancelled as well; otherwise it could reach place() later and put its bytes
// into the images just cleared.
void ImageDrops::releasePrivateImages()
{
    if (m_running)
        m_running->cancelled = true;
    if (const auto media = m_host.media.lock())
        media->privateImages.clear();
    m_privateBytes = 0;
}

} // namespace plenix::library
