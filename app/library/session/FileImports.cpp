/*
 * Takes files through a chain of steps that alternates between queues: next sends a file to the
 * import queue for inspect, copy sends it to the store's queue, and place turns the stored asset
 * into a frame on the main thread. finish reports the outcome and calls next again, which is what
 * keeps the work to one file at a time. m_waiting and m_running are touched on the main thread
 * alone, so they need no lock. Session and importer are held weakly across the queues, and a step
 * that comes back after the importer is gone does nothing.
 */
#include "app/library/session/FileImports.h"

#include "app/library/imports/AssetFiles.h"
#include "app/library/media/LocalVideo.h"
#include "app/library/media/MediaDecoder.h"
#include "app/library/media/StillImageDecoder.h"
#include "platform/Actor.h"
#include "platform/MainThread.h"

#include <fstream>

namespace plenix::library {

namespace {

std::string admissionText(PlenixLibrarySession::NewTabAdmission admission)
{
    return std::string(PlenixLibrarySession::admissionText(admission));
}

} // namespace

std::shared_ptr<FileImports> FileImports::make(const std::shared_ptr<PlenixLibrarySession>& session,
    platform::Executor& main)
{
    return std::shared_ptr<FileImports>(new FileImports(session, main));
}

FileImports::FileImports(const std::shared_ptr<PlenixLibrarySession>& session, platform::Executor& main)
    : m_session(session)
    , m_main(main)
    , m_work(std::make_unique<platform::SerialQueue>("local.plenix.fileimport"))
{
}

FileImports::~FileImports() = default;

// Judges the file by its leading bytes, not its extension, then has the decoder of that kind try
// it. It is static and uses no member, which lets it run on the import queue.
Expected<MediaKind, LibraryFailure> FileImports::inspect(const std::filesystem::path& file)
{
    std::error_code error;
    // The error_code overload reports a failed lookup through `error` instead of throwing.
    // Directories and missing files are refused here too.
    if (!std::filesystem::is_regular_file(file, error) || error)
        return std::unexpected(LibraryFailure(LibraryRefusal::unreadableFile));
    std::string leading(AssetFiles::remoteSniffBytes, '\0');
    {
        std::ifstream stream(file, std::ios::binary);
        if (!stream)
            return std::unexpected(LibraryFailure(LibraryRefusal::unreadableFile));
        stream.read(leading.data(), static_cast<std::streamsize>(leading.size()));
        // Cuts the buffer to what was read: a 10 byte file leaves 10 characters, so classify
        // doesn't take the zero padding for content.
        leading.resize(static_cast<std::size_t>(stream.gcount()));
    }
    const auto kind = AssetFiles::classify(std::string_view(leading));
    if (!kind)
        return std::unexpected(kind.error());
    // The viewer would refuse the file later; the user learns it now, before it is copied.
    switch (*kind) {
    case MediaKind::image:
        // The decoded picture is dropped; what counts is whether decoding succeeds. The PDF and
        // video cases below work the same way.
        if (auto decoded = StillImageDecoder {MediaDecoding::imageDimension}.image(file); !decoded)
            return std::unexpected(decoded.error().asLibraryFailure());
        break;
    case MediaKind::pdf: {
        MediaDecoding decoding;
        if (auto opened = decoding.openPDF(file); !opened)
            return std::unexpected(opened.error().asLibraryFailure());
        break;
    }
    case MediaKind::video:
        if (auto checked = LocalVideo::inspect(file); !checked)
            return std::unexpected(checked.error().asLibraryFailure());
        break;
    }
    return *kind;
}

// Takes a list whole or not at all: 64 files pass, 65 are refused together. True means the files
// are queued, not imported; later failures arrive through finish.
bool FileImports::importFiles(const std::vector<std::filesystem::path>& files)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto session = m_session.lock();
    if (!session || files.empty() || files.size() > maximumFiles || !session->ready.peek())
        return false;
    if (session->isPrivate() || !session->store()) {
        session->operationError.set(std::string(privateText));
        return false;
    }
    const auto plenix = session->selected.peek();
    if (!plenix)
        return false;
    // Refuses early, before anything is decoded or copied. place asks again, because the shown
    // plenix and its tabs can change while a file is under way.
    if (const auto text = admissionText(session->newTabAdmission(*plenix)); !text.empty()) {
        session->operationError.set(text);
        return false;
    }
    // Files added during a running import join the end of the queue; next is called only when
    // idle, or two files would be in work at once.
    m_waiting.insert(m_waiting.end(), files.begin(), files.end());
    if (!m_running)
        next();
    return true;
}

// Starts the file at the front, or goes idle when none waits. The file leaves the queue before its
// check starts, so one that fails isn't tried again.
void FileImports::next()
{
    if (m_waiting.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    auto file = std::move(m_waiting.front());
    m_waiting.pop_front();
    const std::weak_ptr<FileImports> weak = weak_from_this();
    platform::submit(
        *m_work, [file] { return inspect(file); }, m_main,
        [weak, file](Expected<MediaKind, LibraryFailure> kind) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A failed check ends this file through finish, which also starts the next one.
        if (!kind)
            return self->finish(file, std::nullopt, kind.error());
        self->copy(file, *kind);
        });
}

// Has the store import the file under the kind inspect found. With the session or its store gone,
// the file finishes without a frame and without a message.
void FileImports::copy(const std::filesystem::path& file, MediaKind kind)
{
    const auto session = m_session.lock();
    if (!session || !session->store())
        return finish(file, std::nullopt, std::nullopt);
    const std::weak_ptr<FileImports> weak = weak_from_this();
    session->store()->async(
        [file, kind](LibraryStore& library) -> Expected<MediaSource, LibraryFailure> {
            auto imported = library.importFile(Identity<AssetTag>(), Identity<FrameTag>(), file, kind);
            if (!imported)
                return std::unexpected(imported.error().asLibraryFailure());
            return *imported;
        },
        m_main,
        [weak, file](Expected<MediaSource, LibraryFailure> source) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!source)
            return self->finish(file, std::nullopt, source.error());
        self->place(file, *source);
        });
}

// Creates the media frame for an asset already in the library. The refusals after this point
// release the asset's lease before finishing, and a frame that adopt turns down is removed as
// well.
void FileImports::place(const std::filesystem::path& file, const MediaSource& source)
{
    const auto session = m_session.lock();
    if (!session)
        return;
    // The asset is named by nothing until its frame is saved: the lease keeps it until then.
    const auto release = [store = session->store(), asset = source.asset] {
        // Captures the store and the asset's id rather than the session, so a pending save
        // callback doesn't keep the session alive through it. The lease is given up before the
        // clean-up, which can then count the asset as unleased.
        if (store)
            store->post([asset](LibraryStore& library) {
                library.releaseAsset(asset);
                (void)library.cleanAssets(cleanedAssets); // what a failed clean-up leaves goes with a later one
            });
    };
    const auto plenix = session->selected.peek();
    const auto handle = plenix ? session->plenixHandles().handle(*plenix) : std::nullopt;
    const auto refused =
        plenix ? PlenixLibrarySession::admissionRefusal(session->newTabAdmission(*plenix)) : std::nullopt;
    // With no plenix selected there is no refusal but also no handle, so the message falls back to
    // unplacedFile. An admission refusal keeps its own reason.
    if (refused || !handle) {
        release();
        return finish(file, std::nullopt, LibraryFailure(refused.value_or(LibraryRefusal::unplacedFile)));
    }
    auto& bridge = session->bridge();
    const FrameContent content {FrameContent::Media {source}};
    const auto frame = bridge.createFrame(0, PlenixLibrarySession::newFrameInset, false);
    if (frame == 0) {
        release();
        return finish(file, std::nullopt, LibraryFailure(LibraryRefusal::unplacedFile));
    }
    auto info = bridge.frameInfo(frame, *handle);
    // adopt takes the frame's target from these two numbers, so they are set here rather than
    // relied on from frameInfo.
    info.frameID = frame;
    info.plenixID = *handle;
    info.name = source.originalName;
    bridge.setContentKind(PlenixLibrarySession::placedFrame(content).kind, *handle, frame);
    if (!session->adopt(info, content, true)) {
        bridge.removeFrame(frame, *handle);
        release();
        return finish(file, std::nullopt, LibraryFailure(LibraryRefusal::unplacedFile));
    }
    const FrameTarget target {*handle, frame};
    if (session->callbacks().recordChanged)
        if (const auto record = session->record(target))
            session->callbacks().recordChanged(target, *record);
    // A save that failed keeps the lease: the frame is still to be written and names the asset.
    session->flush([release](bool saved) {
        if (saved)
            release();
    });
    // Doesn't wait for the flush: the next file can start while this frame's save is still under
    // way.
    finish(file, target, std::nullopt);
}

// Common end of a file's import. The error is set and the `imported` callback runs before the next
// file starts, so reports keep the order of the queue.
void FileImports::finish(const std::filesystem::path& file, std::optional<FrameTarget> frame,
    std::optional<LibraryFailure> failure)
{
    if (failure)
        if (const auto session = m_session.lock())
            session->operationError.set(failure->message);
    if (imported)
        imported(file, frame);
    next();
}

} // namespace plenix::library
