/*
 * Passes each request to one actor that owns the file operations, and delivers the answer through
 * the executor given at construction. Arguments are moved or copied into the queued task, so it
 * does not depend on the caller's variables. Two requests have a second stage: the folder lookup
 * starts its watch in the reply, and publishing goes back to the actor after telling the caller.
 */
#include "app/downloads/files/DownloadFiles.h"

namespace plenix::downloads {

DownloadFiles::DownloadFiles(platform::Executor& replyOn, DownloadFileOperations::Options options)
    : m_replyOn(replyOn)
    , m_actor(std::make_shared<FilesActor>("local.plenix.downloads",
          std::make_unique<DownloadFileOperations>(std::move(options))))
{
}

DownloadFiles::~DownloadFiles() = default;

void DownloadFiles::location(Reply<DownloadFolderLocationRef> reply)
{
    m_actor->async([](DownloadFileOperations& files) { return files.location(); }, m_replyOn, std::move(reply));
}

void DownloadFiles::choose(std::filesystem::path folder, Reply<void> reply)
{
    m_actor->async([folder = std::move(folder)](DownloadFileOperations& files) { return files.choose(folder); },
        m_replyOn, std::move(reply));
}

void DownloadFiles::lookUpForListing(Reply<DownloadFolderLookup> reply)
{
    // Carries both results from the actor to the reply, where the watch is started.
    struct Opened {
        DownloadFolderLocationRef location;
        std::optional<DownloadFolderWatch::Descriptor> watch;
    };
    m_actor->async(
        [](DownloadFileOperations& files) -> DownloadResult<Opened> {
            auto location = files.location();
            if (!location)
                return std::unexpected(location.error());
            // A folder that cannot be opened for watching does not fail the lookup: the reply then
            // gets the location with a null watch.
            auto watch = DownloadFolderWatch::Descriptor::open((*location)->url());
            return Opened {std::move(*location), std::move(watch)};
        },
        m_replyOn,
        [reply = std::move(reply)](DownloadResult<Opened> opened) mutable {
        if (!opened) {
            reply(std::unexpected(opened.error()));
            return;
        }
        DownloadFolderLookup lookup {std::move(opened->location), nullptr};
        if (opened->watch)
            lookup.watch = DownloadFolderWatch::start(std::move(*opened->watch));
        reply(std::move(lookup));
        });
}

void DownloadFiles::prepare(std::filesystem::path folder, std::string name, Reply<DownloadDestination> reply)
{
    m_actor->async([folder = std::move(folder), name = std::move(name)](
                       DownloadFileOperations& files) { return files.prepare(folder, name); },
        m_replyOn, std::move(reply));
}

void DownloadFiles::publish(DownloadDestination destination, std::optional<std::string> source, WillPlace willPlace,
    Reply<SavedDownloadFile> reply)
{
    // Copied out first, because destination is moved into the reply below and the order in which
    // the arguments are built is not fixed.
    const std::filesystem::path staged = destination.stagedFile;
    m_actor->async([staged](DownloadFileOperations&) { return DownloadFileIdentity::at(staged); }, m_replyOn,
        [actor = std::weak_ptr<FilesActor>(m_actor), &replyOn = m_replyOn, destination = std::move(destination),
            source = std::move(source), willPlace = std::move(willPlace),
            reply = std::move(reply)](DownloadResult<DownloadFileIdentity> identity) mutable {
        if (!identity) {
            reply(std::unexpected(identity.error()));
            return;
        }
        // Runs before the move is queued, so the caller knows the identity before the file appears
        // in the folder; a failed identity read never gets here.
        if (willPlace)
            willPlace(*identity);
        const auto files = actor.lock();
        if (!files)
            return; // the window is gone, and so is whoever would hear the result
        // The identity told to the caller is the one place compares with, so a file replaced since
        // then is refused with noSuchFile.
        files
            ->async([destination = std::move(destination), source = std::move(source), identity = *identity](
                        DownloadFileOperations& operations) { return operations.place(destination, source, identity); },
                replyOn, std::move(reply));
    });
}

void DownloadFiles::cleanUp(DownloadDestination destination, Reply<void> reply)
{
    m_actor->async([destination = std::move(destination)](
                       DownloadFileOperations& files) { return files.cleanUp(destination); },
        m_replyOn, std::move(reply));
}

void DownloadFiles::finderURL(SavedDownloadFile file,
    std::move_only_function<void(std::optional<std::filesystem::path>)> reply)
{
    // The check uses no state of the operations object, but it reads the disk, so it is queued on
    // the actor as well.
    m_actor->async([file = std::move(file)](
                       DownloadFileOperations&) { return DownloadFileOperations::finderURL(file); },
        m_replyOn, std::move(reply));
}

void DownloadFiles::actionReference(SavedDownloadFile file, bool requiresReadAccess,
    std::move_only_function<void(std::optional<DownloadFileReference>)> reply)
{
    m_actor->async(
        [file = std::move(file), requiresReadAccess](DownloadFileOperations&) {
        return DownloadFileOperations::actionReference(file, requiresReadAccess);
        },
        m_replyOn, std::move(reply));
}

} // namespace plenix::downloads
