/*
 * Takes remote media into the library in two steps, with a database row holding the place in
 * between. beginRemote checks the limits, evicts old cached files if needed and inserts a
 * remote_acquisitions row; the caller's bytes are then expected at the ticket's staging path, and
 * finishRemote verifies them and settles the asset. cancelRemote gives an acquisition up, and
 * recoverRemoteAcquisitions does so for the rows it finds left over. Rows in flight count towards
 * the same totals as cached files, so space is reserved before a byte arrives.
 */
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreInternals.h"
#include "platform/HexDigits.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace plenix::library {

using store::columnText;
using store::removeFile;

namespace {

// Opens, fsyncs and closes; every failure is an input/output error, as the caller
// cannot tell a file that vanished from one the disk could not keep.
[[nodiscard]] std::error_code syncDescriptor(const std::filesystem::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return std::error_code(EIO, std::generic_category());
    // The result is kept until the descriptor is closed, so a failed sync does not leak it.
    const int synced = ::fsync(descriptor);
    ::close(descriptor);
    return synced == 0 ? std::error_code() : std::error_code(EIO, std::generic_category());
}

// The last path component of an absolute URL, percent-decoded; none when the text has
// no scheme or the path ends without a name.
std::optional<std::string> lastPathComponent(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    // A scheme starts with a letter and goes on with letters, digits, '+', '-' or '.'; a colon
    // after anything else does not make the text a URL.
    for (std::size_t index = 0; index < colon; ++index) {
        const char character = url[index];
        const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
        const bool other =
            (character >= '0' && character <= '9') || character == '+' || character == '-' || character == '.';
        if (!letter && (index == 0 || !other))
            return std::nullopt;
    }
    auto rest = url.substr(colon + 1);
    // Query and fragment go first, so a slash inside them is not taken for a path separator. With
    // neither present, find_first_of gives npos and the whole text stays.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The host is skipped up to the first slash after it. Without such a slash the path is empty,
    // so a host never becomes a file name.
    if (rest.starts_with("//")) {
        const auto path = rest.find('/', 2);
        rest = path == std::string_view::npos ? std::string_view {} : rest.substr(path);
    }
    // Trailing slashes do not hide the name: "/a/b/" still gives "b".
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    const auto component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    std::string decoded;
    for (std::size_t index = 0; index < component.size(); ++index) {
        // Decoding comes after the split, so an escaped slash does not divide the component. "%41"
        // becomes 4 * 16 + 1 = 65, the letter A; an escape that is cut off or not hexadecimal
        // stays as written, as in "100%".
        if (component[index] == '%' && index + 2 < component.size()) {
            const int high = platform::hexDigitValue(component[index + 1]);
            const int low = platform::hexDigitValue(component[index + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                index += 2;
                continue;
            }
        }
        decoded += component[index];
    }
    if (decoded.empty())
        return std::nullopt;
    return decoded;
}

} // namespace

std::error_code DurableFiles::syncFile(const std::filesystem::path& file)
{
    return syncDescriptor(file, O_RDONLY);
}

// A rename within one file system replaces an existing target in a single step; between file
// systems it fails. It makes nothing durable by itself: syncFile covers the contents, and
// syncFolder the new name.
std::error_code DurableFiles::move(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

std::error_code DurableFiles::syncFolder(const std::filesystem::path& folder)
{
    // O_DIRECTORY makes the open fail when the path is not a folder.
    return syncDescriptor(folder, O_RDONLY | O_DIRECTORY);
}

// Works out both paths from the asset's identity and kind and touches neither disk nor database.
// The same inputs under the same root give the same paths, which lets finishRemote and
// cancelRemote rebuild a ticket instead of relying on the one handed in.
RemoteTicket LibraryStore::remoteTicket(const Identity<AssetTag>& asset, const Identity<FrameTag>& frame,
    std::int64_t bytes, MediaKind kind) const
{
    const auto name = asset.text();
    return RemoteTicket {asset, frame, bytes, kind, root_ / remoteStagingFolder / name,
        root_ / remoteCacheFolder / (kind == MediaKind::video ? name + ".mp4" : name)};
}

// Counts cached files that are present plus acquisitions in flight; evicted assets keep their row
// with present=0 and drop out.
Expected<std::int64_t, StoreFailure> LibraryStore::remoteCount()
{
    return integer("SELECT (SELECT count(*) FROM remote_assets WHERE present=1)+(SELECT count(*) FROM "
                   "remote_acquisitions)");
}

Expected<std::int64_t, StoreFailure> LibraryStore::remoteBytes()
{
    // sum over no rows is NULL, hence a COALESCE for each half. Present files of 30 and 50 bytes
    // and an acquisition of 20 give 100.
    return integer("SELECT COALESCE((SELECT sum(assets.bytes) FROM assets JOIN remote_assets ON "
                   "remote_assets.id=assets.id WHERE remote_assets.present=1),0)+COALESCE((SELECT sum(bytes) FROM "
                   "remote_acquisitions),0)");
}

// Reserves room for one remote file and returns the ticket that says where to stage it. The size
// given here is binding, as finishRemote accepts the file only at exactly that length.
Expected<RemoteTicket, StoreFailure> LibraryStore::beginRemote(const Identity<AssetTag>& asset,
    const Identity<FrameTag>& frame, std::int64_t bytes, MediaKind kind)
{
    if (auto ready = prepareWrite(); !ready)
        return failure(std::move(ready).error());
    const auto limit = kind == MediaKind::pdf ? maximumRemotePdfBytes : maximumRemoteMediaBytes;
    if (bytes < 1 || bytes > limit)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::remoteOverLimit)));
    const auto inFlight = integer("SELECT count(*) FROM remote_acquisitions");
    if (!inFlight || *inFlight >= maximumRemoteAcquisitions)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::twoAcquisitionsInFlight)));

    // The first flag is for bytes, the second for entries. The byte test already includes the new
    // file, so reaching the maximum exactly is allowed; the entry test does not include it, so a
    // count already at the maximum is too many.
    const auto overBudget = [&]() -> Expected<std::pair<bool, bool>, StoreFailure> {
        auto used = remoteBytes();
        if (!used)
            return failure(std::move(used).error());
        auto entries = remoteCount();
        if (!entries)
            return failure(std::move(entries).error());
        return std::pair {bytes + *used > maximumRemoteBytes, *entries >= maximumRemoteEntries};
    };
    auto before = overBudget();
    if (!before)
        return failure(std::move(before).error());
    if (before->first || before->second) {
        if (auto evicted = evictRemoteCache(bytes); !evicted)
            return failure(std::move(evicted).error());
    }
    // Measured again because eviction may succeed without freeing enough, for instance when the
    // oldest files are leased.
    auto after = overBudget();
    if (!after)
        return failure(std::move(after).error());
    if (after->first || after->second)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::busyRemoteCache)));

    // The folders are made before the row is inserted, so a failure here leaves no acquisition on
    // record. Folders that already exist are no error.
    for (const auto folder : {remoteStagingFolder, remoteCacheFolder}) {
        std::error_code error;
        std::filesystem::create_directories(root_ / folder, error);
        if (error)
            return failure(StoreFailure(FileSystemFailure {(root_ / folder).string(), error}));
    }
    // From this row on, the size and the entry count in remoteBytes and remoteCount.
    auto insert = statement("INSERT INTO remote_acquisitions(id,frame,bytes,kind) VALUES(?,?,?,?)");
    if (!insert)
        return failure(std::move(insert).error());
    if (auto bound = bindText(*insert, asset.text(), 1); !bound)
        return failure(std::move(bound).error());
    if (auto bound = bindText(*insert, frame.text(), 2); !bound)
        return failure(std::move(bound).error());
    sqlite3_bind_int64(insert->pointer(), 3, bytes);
    if (auto bound = bindText(*insert, text(kind), 4); !bound)
        return failure(std::move(bound).error());
    if (auto done = finish(*insert); !done)
        return failure(std::move(done).error());
    return remoteTicket(asset, frame, bytes, kind);
}

// Removes the least recently accessed files until bytesNeeded more bytes and one more entry fit.
// Success does not promise the room: leased files are passed over and the candidate list is
// limited, so the caller has to measure again.
LibraryStore::Status LibraryStore::evictRemoteCache(std::int64_t bytesNeeded)
{
    if (auto ready = prepareWrite(); !ready)
        return ready;
    struct Candidate {
        Uuid id;
        std::string filename;
        std::int64_t bytes;
    };
    std::vector<Candidate> candidates;
    {
        // The inner scope releases the query before the loop below updates the table it reads.
        auto select =
            statement("SELECT remote_assets.id,assets.filename,assets.bytes FROM remote_assets JOIN assets ON "
                      "assets.id=remote_assets.id WHERE remote_assets.present=1 ORDER BY "
                      "remote_assets.accessed LIMIT "
                + std::to_string(remoteEvictionCandidates));
        if (!select)
            return failure(std::move(select).error());
        while (sqlite3_step(select->pointer()) == SQLITE_ROW) {
            if (const auto id = Uuid::parse(columnText(select->pointer(), 0)))
                candidates.push_back(
                    Candidate {*id, columnText(select->pointer(), 1), sqlite3_column_int64(select->pointer(), 2)});
        }
    }
    auto used = remoteBytes();
    if (!used)
        return failure(std::move(used).error());
    auto entries = remoteCount();
    if (!entries)
        return failure(std::move(entries).error());
    // The row is kept and just marked, so the asset stays known as a remote one whose file is
    // gone.
    auto absent = statement("UPDATE remote_assets SET present=0 WHERE id=?");
    if (!absent)
        return failure(std::move(absent).error());
    for (const auto& candidate : candidates) {
        // With a limit of 100, 90 used and 20 needed, removing a file of 15 leaves 75 + 20 = 95,
        // and the loop stops. The totals are adjusted in memory after each removal instead of
        // being queried again.
        if (bytesNeeded + *used <= maximumRemoteBytes && *entries < maximumRemoteEntries)
            break;
        if (leaseCount(Identity<AssetTag>(candidate.id)) > 0)
            continue;
        const auto file = managedFile(candidate.id, candidate.filename, true);
        if (!file)
            continue;
        // A removal that fails returns before the row changes, so that file goes on being counted.
        if (auto removed = removeFile(*file); !removed)
            return removed;
        if (auto bound = bindText(*absent, candidate.id.text(), 1); !bound)
            return bound;
        if (auto done = finish(*absent); !done)
            return done;
        // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
        // candidate needs this.
        sqlite3_reset(absent->pointer());
        *used -= candidate.bytes;
        *entries -= 1;
    }
    return std::monostate {};
}

// Turns a staged file into an asset, provided its acquisition is still on record and the file has
// the promised size and kind. The returned source is filled from the final URL and the checked
// kind.
Expected<MediaSource, StoreFailure> LibraryStore::finishRemote(const RemoteTicket& given, const RemoteResource& source)
{
    if (auto ready = prepareWrite(); !ready)
        return failure(std::move(ready).error());
    // Files come from the identity, never from the paths a caller hands back.
    const auto ticket = remoteTicket(given.asset, given.frame, given.bytes, given.kind);
    {
        // Matching the four values means a ticket that was cancelled, or whose size or kind
        // differs from what beginRemote recorded, finds no row.
        auto row = statement("SELECT 1 FROM remote_acquisitions WHERE id=? AND frame=? AND bytes=? AND kind=?");
        if (!row)
            return failure(std::move(row).error());
        if (auto bound = bindText(*row, ticket.asset.text(), 1); !bound)
            return failure(std::move(bound).error());
        if (auto bound = bindText(*row, ticket.frame.text(), 2); !bound)
            return failure(std::move(bound).error());
        sqlite3_bind_int64(row->pointer(), 3, ticket.bytes);
        if (auto bound = bindText(*row, text(ticket.kind), 4); !bound)
            return failure(std::move(bound).error());
        if (sqlite3_step(row->pointer()) != SQLITE_ROW)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::acquisitionCanceled)));
    }

    std::error_code error;
    const auto status = std::filesystem::status(ticket.staging, error);
    if (error)
        return failure(StoreFailure(FileSystemFailure {ticket.staging.string(), error}));
    // Anything but a regular file gets -1, which cannot equal a reserved size, as beginRemote
    // demands at least 1. An error from file_size is caught further down, together with the size
    // and kind.
    const auto size = std::filesystem::is_regular_file(status)
        ? static_cast<std::int64_t>(std::filesystem::file_size(ticket.staging, error))
        : std::int64_t(-1);
    std::string leading(AssetFiles::remoteSniffBytes, '\0');
    {
        std::ifstream staged(ticket.staging, std::ios::binary);
        if (!staged)
            return failure(StoreFailure(FileSystemFailure {ticket.staging.string(),
                std::error_code(errno ? errno : EIO, std::generic_category())}));
        staged.read(leading.data(), static_cast<std::streamsize>(leading.size()));
        // Cut to what was really read, so a file shorter than the sniffing length is not
        // classified with padding zeros behind it.
        leading.resize(static_cast<std::size_t>(staged.gcount()));
    }
    // The kind is judged from the file's first bytes and must then agree with the one reserved.
    const auto kind = AssetFiles::classify(std::string_view(leading));
    if (!kind)
        return failure(StoreFailure(kind.error()));
    if (error || size != ticket.bytes || *kind != ticket.kind)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::incompleteResource)));

    // Passed to settleStagedAsset, to add the row that makes the asset count as a present remote
    // file.
    const auto recordRemote = [&]() -> Status {
        auto remote = statement("INSERT INTO remote_assets(id,present,accessed) VALUES(?,1,?)");
        if (!remote)
            return failure(std::move(remote).error());
        if (auto bound = bindText(*remote, ticket.asset.text(), 1); !bound)
            return bound;
        // Seconds since the epoch as a floating-point number; evictRemoteCache sorts by this
        // column, so a new file goes to the end of the queue.
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        sqlite3_bind_double(remote->pointer(), 2, now);
        return finish(*remote);
    };
    if (auto settled = settleStagedAsset(ticket.asset, ticket.bytes, ticket.staging, ticket.final,
            "remote_acquisitions", recordRemote);
        !settled)
        return failure(std::move(settled).error());

    MediaSource media;
    media.asset = ticket.asset;
    media.kind = *kind;
    // A URL without a usable last component gets the kind's own text as its name.
    media.originalName = lastPathComponent(source.finalURL).value_or(std::string(text(*kind)));
    media.originalPath = source.finalURL;
    media.remote = source;
    return media;
}

LibraryStore::Status LibraryStore::cancelRemote(const RemoteTicket& given)
{
    const auto ticket = remoteTicket(given.asset, given.frame, given.bytes, given.kind);
    // Names both the staging and the final path, each rebuilt from the identity and not taken from
    // the caller.
    return cancelStaged(ticket.asset, ticket.staging, {ticket.final}, "remote_acquisitions");
}

// Leftover acquisitions are given up, not resumed. Since this cancels whatever rows it finds, it
// must not run while an acquisition is still wanted.
LibraryStore::Status LibraryStore::recoverRemoteAcquisitions()
{
    std::vector<RemoteTicket> tickets;
    {
        auto rows = statement("SELECT id,frame,bytes,kind FROM remote_acquisitions");
        if (!rows)
            return failure(std::move(rows).error());
        while (sqlite3_step(rows->pointer()) == SQLITE_ROW) {
            const auto asset = Uuid::parse(columnText(rows->pointer(), 0));
            const auto frame = Uuid::parse(columnText(rows->pointer(), 1));
            const auto kind = mediaKindFromText(columnText(rows->pointer(), 3));
            // One unreadable row stops the recovery before anything is cancelled, because the
            // tickets are collected first.
            if (!asset || !frame || !kind)
                return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidResourceRecovery)));
            tickets.push_back(remoteTicket(Identity<AssetTag>(*asset), Identity<FrameTag>(*frame),
                sqlite3_column_int64(rows->pointer(), 2), *kind));
        }
    }
    for (const auto& ticket : tickets) {
        if (auto cancelled = cancelRemote(ticket); !cancelled)
            return cancelled;
    }
    return std::monostate {};
}

} // namespace plenix::library
