#pragma once

// The actor that performs every file-system step of a window's downloads on its own serial
// queue ("local.plenix.downloads"); each reply comes back on the executor given at creation
// (the main queue in the app).

#include "app/downloads/files/DownloadFileOperations.h"
#include "app/downloads/files/DownloadFolderWatch.h"
#include "platform/Actor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace plenix::downloads {

// The download folder with a watch on it (none when it cannot be watched), for the listing.
struct DownloadFolderLookup {
    DownloadFolderLocationRef location;
    std::unique_ptr<DownloadFolderWatch> watch;
};

class DownloadFiles {
public:
    template <typename T>
    using Reply = std::move_only_function<void(DownloadResult<T>)>;
    // Told of the staged file's identity before the file can appear in the folder, so that a
    // watcher of the folder can tell the arriving file from a foreign one.
    using WillPlace = std::move_only_function<void(const DownloadFileIdentity&)>;

    DownloadFiles(platform::Executor& replyOn, DownloadFileOperations::Options options = {});
    ~DownloadFiles();

    DownloadFiles(const DownloadFiles&) = delete;
    DownloadFiles& operator=(const DownloadFiles&) = delete;

    // One safe file name from a name a page suggested: the last path piece, control, format
    // and colon characters replaced, blanks and full stops trimmed, at most 240 UTF-8 bytes
    // with the extension kept, "Download" when nothing is left. Any thread.
    [[nodiscard]] static std::string leafName(std::string_view suggested);
    // The stem and the suffix (the full stop and the extension, or nothing) of a leaf name.
    [[nodiscard]] static std::pair<std::string_view, std::string_view> splitExtension(std::string_view name);

    void location(Reply<DownloadFolderLocationRef> reply);
    void choose(std::filesystem::path folder, Reply<void> reply);
    // Resolves the folder and opens its watch on the actor; the watch starts on the reply
    // executor, which must be the main thread.
    void lookUpForListing(Reply<DownloadFolderLookup> reply);
    void prepare(std::filesystem::path folder, std::string name, Reply<DownloadDestination> reply);
    // Moves the staged file into the folder under the first free name; `willPlace` runs on the
    // reply executor, and the actor's other work may run meanwhile. A failure leaves the staged
    // file for clean-up.
    void publish(DownloadDestination destination, std::optional<std::string> source, WillPlace willPlace,
        Reply<SavedDownloadFile> reply);
    void cleanUp(DownloadDestination destination, Reply<void> reply);
    void finderURL(SavedDownloadFile file, std::move_only_function<void(std::optional<std::filesystem::path>)> reply);
    void actionReference(SavedDownloadFile file, bool requiresReadAccess,
        std::move_only_function<void(std::optional<DownloadFileReference>)> reply);

private:
    using FilesActor = platform::Actor<DownloadFileOperations>;

    platform::Executor& m_replyOn;
    // Shared so that the second half of a publication can find out that the actor is gone.
    std::shared_ptr<FilesActor> m_actor;
};

} // namespace plenix::downloads
