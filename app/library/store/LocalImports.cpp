/*
 * Brings a local media file into the library by way of a staging copy. importFile checks the
 * original and inserts a row in `imports`, finishImport copies the file and checks the copy, and
 * settleStagedAsset moves it to its final name and records the asset. One ImportTicket carries the
 * staging and final paths through these steps, so a failure in finishImport can be withdrawn with
 * the same ticket.
 */
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreInternals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>

namespace plenix::library {

namespace {

// Videos keep their container's extension, which the decoders are handed with the file.
std::string_view extensionFor(const std::filesystem::path& original, MediaKind kind)
{
    if (kind != MediaKind::video)
        return {};
    auto extension = original.extension().string();
    // std::tolower is undefined for negative values, so each character goes in as unsigned char.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Any video extension but .mov becomes .mp4: "clip.MOV" gives ".mov", while "clip.m4v" and a
    // bare "clip" give ".mp4".
    return extension == ".mov" ? ".mov" : ".mp4";
}

} // namespace

ImportTicket LibraryStore::importTicket(const Identity<AssetTag>& asset, const Identity<FrameTag>& frame,
    std::string_view extension) const
{
    const auto name = asset.text();
    // Only the final name carries the extension; the staging name is the asset's text alone,
    // whatever the kind.
    return ImportTicket {asset, frame, root_ / stagingFolder / name,
        root_ / assetsFolder / (name + std::string(extension))};
}

Expected<MediaSource, StoreFailure> LibraryStore::importFile(const Identity<AssetTag>& asset,
    const Identity<FrameTag>& frame, const std::filesystem::path& original, MediaKind kind)
{
    std::error_code error;
    const auto status = std::filesystem::status(original, error);
    // status() follows symbolic links, so a link to a regular file passes while a folder is
    // refused.
    if (error || !std::filesystem::is_regular_file(status))
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::unreadableFile)));
    // This size is also what finishImport later compares the staged copy with.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(original, error));
    if (error)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::unreadableFile)));
    if (size > maximumImportBytes)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::fileTooLarge)));
    if (auto ready = prepareWrite(); !ready)
        return failure(std::move(ready).error());
    for (const auto folder : {stagingFolder, assetsFolder}) {
        std::filesystem::create_directories(root_ / folder, error);
        if (error)
            return failure(StoreFailure(FileSystemFailure {(root_ / folder).string(), error}));
    }
    // Recorded first, so a crash during the copy leaves an import the next opening cancels.
    auto insert = statement("INSERT INTO imports(id,frame) VALUES(?,?)");
    if (!insert)
        return failure(std::move(insert).error());
    if (auto bound = bindText(*insert, asset.text(), 1); !bound)
        return failure(std::move(bound).error());
    if (auto bound = bindText(*insert, frame.text(), 2); !bound)
        return failure(std::move(bound).error());
    // A failure up to here returns without cancelImport, as nothing has been copied and this call
    // has stored no row.
    if (auto done = finish(*insert); !done)
        return failure(std::move(done).error());

    const auto ticket = importTicket(asset, frame, extensionFor(original, kind));
    auto finished = finishImport(ticket, original, kind, size);
    if (finished)
        return finished;
    // The copy's own failure is what the user needs; a failed withdrawal leaves the row for
    // the next opening.
    (void)cancelImport(ticket);
    return finished;
}

Expected<MediaSource, StoreFailure> LibraryStore::finishImport(const ImportTicket& ticket,
    const std::filesystem::path& original, MediaKind kind, std::int64_t bytes)
{
    std::error_code error;
    // copy_file without options refuses to replace a file already at the staging name.
    if (!std::filesystem::copy_file(original, ticket.staging, error) || error)
        return failure(StoreFailure(
            FileSystemFailure {ticket.staging.string(), error ? error : std::make_error_code(std::errc::io_error)}));
    const auto copied = static_cast<std::int64_t>(std::filesystem::file_size(ticket.staging, error));
    // A different length means the original grew or shrank after importFile measured it.
    if (error || copied != bytes)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::fileChanged)));
    std::string leading(AssetFiles::remoteSniffBytes, '\0');
    {
        // The inner scope closes the stream before the staged file is moved.
        std::ifstream staged(ticket.staging, std::ios::binary);
        if (!staged)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::unreadableFile)));
        staged.read(leading.data(), static_cast<std::streamsize>(leading.size()));
        // A file shorter than the buffer is no failure: gcount() gives the bytes really read, and
        // cutting to it keeps the zero padding out of classification.
        leading.resize(static_cast<std::size_t>(staged.gcount()));
    }
    const auto classified = AssetFiles::classify(std::string_view(leading));
    if (!classified)
        return failure(StoreFailure(classified.error()));
    // The content decides here, not the name: image bytes in a file called "clip.mp4" and imported
    // as video are refused.
    if (*classified != kind)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::fileChanged)));

    // An import never replaces a file already among the assets.
    if (std::filesystem::exists(ticket.final, error) || error)
        return failure(
            StoreFailure(FileSystemFailure {ticket.final.string(), std::make_error_code(std::errc::file_exists)}));
    // An import has nothing further to record in that transaction, hence the null callback.
    // Success also leaves the caller holding a lease on the asset.
    if (auto settled = settleStagedAsset(ticket.asset, bytes, ticket.staging, ticket.final, "imports", nullptr);
        !settled)
        return failure(std::move(settled).error());

    MediaSource media;
    media.asset = ticket.asset;
    media.kind = kind;
    media.originalName = original.filename().string();
    media.originalPath = original.string();
    return media;
}

} // namespace plenix::library
