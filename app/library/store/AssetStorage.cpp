/*
 * Keeps asset files on disk and their database rows in step. A new file moves from staging to its
 * final name and then gains its row in settleStagedAsset(); cancelStaged() undoes unfinished work,
 * and recoverImports() does so for each import still listed. Leases, counted in memory only, make
 * cleanAssets() pass over assets in use even when no row refers to them. Paths are built from the
 * asset's id or checked by managedFile() before a file is touched.
 */
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreInternals.h"

#include <algorithm>

namespace plenix::library {

using store::columnText;
using store::removeFile;

// For an asset whose id text is X, "X.mov" passes while "../X.mov" and "other.mov" give no path.
// Only the name is judged; the file need not exist.
std::optional<std::filesystem::path> LibraryStore::managedFile(const Uuid& asset, std::string_view filename,
    bool remote) const
{
    // The name comes from the database: it must stay a plain name inside its folder.
    if (filename.find('/') != std::string_view::npos || !filename.starts_with(asset.text()))
        return std::nullopt;
    return root_ / (remote ? remoteCacheFolder : assetsFolder) / std::string(filename);
}

// Gives a path only when the file's length matches the row. The content itself is not read, so
// this is a check against missing or cut-off files, not against altered bytes.
Expected<std::filesystem::path, StoreFailure> LibraryStore::assetURL(const Identity<AssetTag>& asset)
{
    // The third column is 1 when the asset also has a row in remote_assets; it selects both the
    // folder and the kind of refusal below.
    auto row = statement("SELECT bytes,filename,EXISTS(SELECT 1 FROM remote_assets WHERE remote_assets.id=assets.id) "
                         "FROM assets WHERE id=?");
    if (!row)
        return failure(std::move(row).error());
    if (auto bound = bindText(*row, asset.text(), 1); !bound)
        return failure(std::move(bound).error());
    if (sqlite3_step(row->pointer()) != SQLITE_ROW)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::missingOriginal)));
    const auto bytes = static_cast<std::int64_t>(sqlite3_column_int64(row->pointer(), 0));
    const auto filename = columnText(row->pointer(), 1);
    const bool remote = sqlite3_column_int64(row->pointer(), 2) != 0;
    const auto file = managedFile(asset.rawValue, filename, remote);
    if (!file)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidAssetLocator)));
    // With an error code the call does not throw; a missing file sets the code and is refused
    // below like a wrong length. For a row of 1000 bytes, a file of 600 is refused.
    std::error_code error;
    const auto size = std::filesystem::file_size(*file, error);
    if (error || static_cast<std::int64_t>(size) != bytes)
        return failure(StoreFailure(
            LibraryFailure(remote ? LibraryRefusal::remoteCacheUnavailable : LibraryRefusal::damagedImport)));
    return *file;
}

// The lease is counted only on success, so a failed call must not be paired with releaseAsset().
Expected<std::filesystem::path, StoreFailure> LibraryStore::retainAsset(const Identity<AssetTag>& asset)
{
    auto file = assetURL(asset);
    if (file)
        ++assetLeases_[asset];
    return file;
}

// The entry goes with its last lease: 2 becomes 1, and 1 removes it. A release without a lease
// does nothing.
void LibraryStore::releaseAsset(const Identity<AssetTag>& asset)
{
    const auto lease = assetLeases_.find(asset);
    if (lease != assetLeases_.end() && lease->second > 1)
        --lease->second;
    else if (lease != assetLeases_.end())
        assetLeases_.erase(lease);
}

std::int64_t LibraryStore::leaseCount(const Identity<AssetTag>& asset) const
{
    const auto lease = assetLeases_.find(asset);
    return lease != assetLeases_.end() ? lease->second : 0;
}

// True tells the caller that another call may find more: the batch was full and something was
// deleted. With a clamped limit of 10, ten candidates of which nine are leased give true, but ten
// leased ones give false, so a caller that loops does not spin on assets it cannot delete.
Expected<bool, StoreFailure> LibraryStore::cleanAssets(std::int64_t limit)
{
    if (auto ready = prepareWrite(); !ready)
        return failure(std::move(ready).error());
    // A negative limit becomes 0; SQLite would read a negative LIMIT as no limit at all.
    const auto clamped = std::clamp<std::int64_t>(limit, 0, maximumCleanedAssets);

    struct Candidate {
        Uuid id;
        std::string filename;
        bool remote;
    };
    // Collected in full first, so that no row is deleted from assets while the query is still
    // stepping through it.
    std::vector<Candidate> candidates;
    {
        // An asset is a candidate when no frame, no history entry and no pending import refers to
        // it.
        auto select = statement(
            "SELECT id,filename,EXISTS(SELECT 1 FROM remote_assets WHERE remote_assets.id=assets.id) FROM assets "
            "WHERE NOT EXISTS(SELECT 1 FROM frames WHERE frames.asset=assets.id) "
            "AND NOT EXISTS(SELECT 1 FROM history_entries WHERE history_entries.asset=assets.id) "
            "AND NOT EXISTS(SELECT 1 FROM imports WHERE imports.id=assets.id) LIMIT ?");
        if (!select)
            return failure(std::move(select).error());
        sqlite3_bind_int64(select->pointer(), 1, clamped);
        // A failing step ends the list; what was read is still cleaned.
        while (sqlite3_step(select->pointer()) == SQLITE_ROW) {
            const auto id = Uuid::parse(columnText(select->pointer(), 0));
            if (!id)
                continue;
            candidates.push_back(
                Candidate {*id, columnText(select->pointer(), 1), sqlite3_column_int64(select->pointer(), 2) != 0});
        }
    }

    std::int64_t deleted = 0;
    for (const auto& candidate : candidates) {
        // Leases are not in the database, so the query could not leave these out.
        if (leaseCount(Identity<AssetTag>(candidate.id)) > 0)
            continue;
        // A row whose filename does not pass the check is left alone, together with whatever file
        // it meant.
        const auto file = managedFile(candidate.id, candidate.filename, candidate.remote);
        if (!file)
            continue;
        // The file goes before the row. If either step fails, the row remains and a later call can
        // find the asset again; the other order could leave a file that no row names.
        if (auto removed = removeFile(*file); !removed)
            return failure(std::move(removed).error());
        if (auto removed = remove(candidate.id, "assets"); !removed)
            return failure(std::move(removed).error());
        ++deleted;
    }
    return deleted > 0 && static_cast<std::int64_t>(candidates.size()) == clamped;
}

// Stores the bare filename, which must begin with the asset's id or managedFile() will refuse it
// later.
LibraryStore::Status LibraryStore::insertAsset(const Identity<AssetTag>& asset, std::int64_t bytes,
    const std::string& filename)
{
    auto row = statement("INSERT INTO assets(id,bytes,filename) VALUES(?,?,?)");
    if (!row)
        return failure(std::move(row).error());
    if (auto bound = bindText(*row, asset.text(), 1); !bound)
        return bound;
    sqlite3_bind_int64(row->pointer(), 2, bytes);
    if (auto bound = bindText(*row, filename, 3); !bound)
        return bound;
    return finish(*row);
}

// The asset row is added and the pending row in `table` removed in one transaction, so the
// database shows either unfinished work or a finished asset. If recording fails after the move,
// the pending row survives and lets cancelStaged() find the file under its final name. alsoRecord
// runs inside that transaction and must not begin or commit one itself.
LibraryStore::Status LibraryStore::settleStagedAsset(const Identity<AssetTag>& asset, std::int64_t bytes,
    const std::filesystem::path& staging, const std::filesystem::path& final, std::string_view table,
    const std::function<Status()>& alsoRecord)
{
    const auto inputOutput = [](const std::filesystem::path& path) {
        return failure(StoreFailure(FileSystemFailure {path.string(), std::make_error_code(std::errc::io_error)}));
    };
    // Synced before the move and the folder after it: a crash leaves either a complete file
    // under its final name or unfinished work the next opening cancels.
    if (files_->syncFile(staging))
        return inputOutput(staging);
    // The file calls return something that tests true on failure, the reverse of Status.
    if (const auto moved = files_->move(staging, final))
        return failure(StoreFailure(FileSystemFailure {final.string(), moved}));
    if (files_->syncFolder(final.parent_path()))
        return inputOutput(final.parent_path());

    // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
    // through the inserts.
    if (auto begun = execute("BEGIN IMMEDIATE"); !begun)
        return begun;
    // Gathered in one lambda so that each early return passes through the single rollback below.
    const auto record = [&]() -> Status {
        if (auto inserted = insertAsset(asset, bytes, final.filename().string()); !inserted)
            return inserted;
        if (alsoRecord)
            if (auto also = alsoRecord(); !also)
                return also;
        if (auto removed = remove(asset.rawValue, table); !removed)
            return removed;
        return execute("COMMIT");
    };
    if (auto recorded = record(); !recorded) {
        // SQLite ends the transaction by itself on some errors; autocommit is 0 only while one is
        // still open and needs the rollback.
        if (sqlite3_get_autocommit(connection()) == 0)
            (void)execute("ROLLBACK"); // the first failure is the one reported
        return recorded;
    }
    // The caller starts out with one lease and has to give it back through releaseAsset(). Without
    // it cleanAssets() could delete the asset before a frame refers to it.
    ++assetLeases_[asset];
    return {};
}

// The pending row is removed last, so a failure on the way leaves it in place and the same work
// can be cancelled again.
LibraryStore::Status LibraryStore::cancelStaged(const Identity<AssetTag>& asset, const std::filesystem::path& staging,
    const std::vector<std::filesystem::path>& finals, std::string_view table)
{
    if (auto ready = prepareWrite(); !ready)
        return ready;
    if (auto removed = removeFile(staging); !removed)
        return removed;
    auto row = statement("SELECT 1 FROM assets WHERE id=?");
    if (!row)
        return failure(std::move(row).error());
    if (auto bound = bindText(*row, asset.text(), 1); !bound)
        return bound;
    // Finding no row and failing to look are kept apart: treating an error as "no asset" would
    // delete the files of a finished one.
    const int step = sqlite3_step(row->pointer());
    // A finished file belongs to its asset; only one that never became an asset leaves
    // final files to remove.
    if (step == SQLITE_DONE) {
        for (const auto& final : finals) {
            if (auto removed = removeFile(final); !removed)
                return removed;
        }
    } else if (step != SQLITE_ROW) {
        return failure(StoreFailure(sqliteFailure()));
    }
    return remove(asset.rawValue, table);
}

LibraryStore::Status LibraryStore::cancelImport(const ImportTicket& ticket)
{
    // The files are found from the asset's identity alone, so a ticket can never name a
    // file outside the library root.
    const auto final = root_ / assetsFolder / ticket.asset.text();
    // The id does not tell which extension the final file was given, so the bare name and both
    // video forms are removed.
    return cancelStaged(ticket.asset, root_ / stagingFolder / ticket.asset.text(),
        {final, final.string() + ".mp4", final.string() + ".mov"}, "imports");
}

// A row with an unreadable id ends the recovery before any file is deleted, because the whole list
// is read first. That also keeps cancelImport() from deleting import rows during the query. A
// failed cancellation stops the loop and leaves the remaining rows for another run.
LibraryStore::Status LibraryStore::recoverImports()
{
    std::vector<ImportTicket> tickets;
    {
        auto rows = statement("SELECT id,frame FROM imports");
        if (!rows)
            return failure(std::move(rows).error());
        while (sqlite3_step(rows->pointer()) == SQLITE_ROW) {
            const auto asset = Uuid::parse(columnText(rows->pointer(), 0));
            const auto frame = Uuid::parse(columnText(rows->pointer(), 1));
            if (!asset || !frame)
                return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidImportRecovery)));
            tickets.push_back(ImportTicket {Identity<AssetTag>(*asset), Identity<FrameTag>(*frame),
                root_ / stagingFolder / asset->text(), root_ / assetsFolder / asset->text()});
        }
    }
    for (const auto& ticket : tickets) {
        if (auto cancelled = cancelImport(ticket); !cancelled)
            return cancelled;
    }
    return std::monostate {};
}

} // namespace plenix::library
