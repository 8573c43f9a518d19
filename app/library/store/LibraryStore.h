#pragma once

// The library database: one SQLite file, `library.sqlite`, at schema version 8 in the
// library root. A plain synchronous class; its owner runs it on one serial queue.

#include "app/library/changes/FrameConnector.h"
#include "app/library/changes/LibraryChange.h"
#include "app/library/imports/AssetFiles.h"
#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/records/RemoteResource.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/records/Uuid.h"
#include "app/library/store/LibraryLock.h"
#include "app/library/store/SQLite.h"
#include "app/library/store/StoreFailure.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace plenix::library {

struct EncodedFrame;
class PayloadHelper;
class PayloadRoom;

// A stored record that the opening reads left out because it does not decode. Its row
// stays in the database as it is.
struct SkippedRecord {
    std::string table;  // "plenixes", "frames" or "bookmarks"
    std::string key;    // the plenix or frame id, or the bookmark's position
    std::string reason; // the decoder's description, or why the payload was unreadable
    std::string name;   // the record's "name" when its payload still holds one as text

    friend bool operator==(const SkippedRecord&, const SkippedRecord&) = default;
};

// The records of an opening read and the rows it had to leave out.
template <class T>
struct TolerantRecords {
    std::vector<T> records;
    std::vector<SkippedRecord> skipped;
};

// The icons of a bookmark that a replacement removed, kept so that undoing the removal
// can bring them back.
struct RemovedBookmarkIcons {
    Uuid id;
    std::string address;
    SavedSiteIcons icons;

    friend bool operator==(const RemovedBookmarkIcons&, const RemovedBookmarkIcons&) = default;
};

struct BookmarkCoverKey {
    Uuid bookmark;
    std::string address;
    friend bool operator==(const BookmarkCoverKey&, const BookmarkCoverKey&) = default;
};

struct TabThumbnailKey {
    Identity<FrameTag> frame;
    Identity<ArtifactTag> artifact;
    std::string address;
};

// The file-system steps that make a finished acquisition durable: a full sync of the
// staged file, its move into the cache and a sync of the cache folder. Tests replace them
// to make one fail.
class DurableFiles {
public:
    virtual ~DurableFiles() = default;
    [[nodiscard]] virtual std::error_code syncFile(const std::filesystem::path& file);
    [[nodiscard]] virtual std::error_code move(const std::filesystem::path& from, const std::filesystem::path& to);
    [[nodiscard]] virtual std::error_code syncFolder(const std::filesystem::path& folder);
};

class LibraryStore {
public:
    using Status = Expected<std::monostate, StoreFailure>;
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view databaseName = "library.sqlite";
    static constexpr std::string_view logName = "library.sqlite-wal";
    static constexpr std::string_view rootVariable = "PLENIX_LIBRARY_PATH";
    static constexpr std::string_view developmentFolder = "PlenixBrowserDev";

    static constexpr int schemaVersion = 8;
    static constexpr std::string_view newerLibraryText = describe(LibraryRefusal::newerLibrary);
    // Full-mutex, read-write, create: 0x10006.
    static constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    static constexpr std::size_t maximumPayloadBytes = 65536;
    static constexpr std::int64_t checkpointLogBytes = 32 * 1024 * 1024;
    static constexpr int lastBookmarkPosition = 9;
    static constexpr std::size_t maximumImageBytes = 262144;
    static constexpr std::size_t maximumRasterBytes = 65538;
    static constexpr std::size_t maximumBatchChanges = 256;
    static constexpr std::size_t maximumRemovedBookmarkIcons = 64;
    static constexpr std::size_t maximumIconReadAddresses = 128;
    static constexpr std::size_t maximumRetainedCovers = 10;
    static constexpr std::int64_t maximumBookmarkCovers = 20;
    static constexpr std::int64_t maximumTabThumbnails = 128;
    static constexpr std::int64_t maximumCleanedAssets = 32;

    // Folders of the library root; every file in them is named by its asset's UUID text.
    static constexpr std::string_view assetsFolder = "Assets";
    static constexpr std::string_view stagingFolder = "Staging";
    static constexpr std::string_view remoteCacheFolder = "RemoteCache";
    static constexpr std::string_view remoteStagingFolder = "RemoteStaging";

    static constexpr std::int64_t maximumRemotePdfBytes = 64 * 1024 * 1024;
    static constexpr std::int64_t maximumRemoteMediaBytes = 128 * 1024 * 1024;
    static constexpr std::int64_t maximumRemoteAcquisitions = 2;
    static constexpr std::int64_t maximumRemoteBytes = 1024 * 1024 * 1024;
    static constexpr std::int64_t maximumRemoteEntries = 1024;
    static constexpr std::int64_t remoteEvictionCandidates = 32;
    // A local file copied into the library; a larger one is refused before anything is copied.
    static constexpr std::int64_t maximumImportBytes = 1024 * 1024 * 1024;

    // The queries the sessions read records with.
    static constexpr std::string_view plenixesQuery = "SELECT payload FROM plenixes ORDER BY rowid";
    static constexpr std::string_view bookmarksQuery = "SELECT payload FROM bookmarks ORDER BY position";
    static constexpr std::string_view framesQuery = "SELECT payload FROM frames ORDER BY rowid";
    static constexpr std::string_view plenixFramesQuery = "SELECT payload FROM frames WHERE plenix=? ORDER BY rowid";
    static constexpr std::string_view historyQuery =
        "SELECT payload FROM history_entries WHERE frame=? ORDER BY position";
    static constexpr std::string_view frameQuery = "SELECT payload FROM frames WHERE id=?";
    static constexpr std::string_view bookmarkByAddressQuery = "SELECT payload FROM bookmarks WHERE address=?";

    // The library root: PLENIX_LIBRARY_PATH whenever the environment holds it (taken as it
    // is, even empty), else PlenixBrowserDev in the application-support folder. None when
    // neither exists.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultRoot(const Environment& environment);
    static Environment processEnvironment();

    // Opens or creates the library in `root`, migrated to version 8, with no transaction
    // open. Any failure leaves the file as it was (a switch to the write-ahead log aside).
    // The library's lock is taken first and held while the store lives: a library another
    // process has open fails as open elsewhere before its file is touched, and a file cut
    // short fails as damaged.
    [[nodiscard]] static Expected<std::unique_ptr<LibraryStore>, StoreFailure> open(const std::filesystem::path& root,
        std::optional<std::int64_t> maximumDatabasePages = std::nullopt);

    // The one expression by which SQL reads a value out of a payload column; NULL for a
    // payload that is not valid JSON or lacks the path. The address index matches only
    // this exact spelling.
    static std::string payloadField(std::string_view column, std::string_view path);
    // Every table, index and trigger of version 8, each IF NOT EXISTS.
    static std::string schemaScript();
    // Deletes both icon rows of the bound address when no frame shows it.
    static std::string bookmarkIconPruningStatement();

    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const std::filesystem::path& root() const { return root_; }
    sqlite3* connection() const { return handle_->pointer(); }

    // Primitives of the store's operations.
    [[nodiscard]] Status execute(std::string_view script);
    // Prepared once per text and kept; a text already in use is prepared anew.
    [[nodiscard]] Expected<SQLiteStatement, StoreFailure> statement(std::string_view sql);
    // A text or bytes bound as `kept` (SQLITE_STATIC) are read in place and must outlive the
    // statement's step; by default SQLite copies them.
    [[nodiscard]] Status bindText(const SQLiteStatement& statement, std::string_view text, int index,
        bool kept = false);
    [[nodiscard]] Status bindBytes(const SQLiteStatement& statement, std::span<const std::uint8_t> bytes, int index,
        bool kept = false);
    // Encodes the record; more than 64 KiB binds nothing and fails.
    template <EncodableRecord T>
    [[nodiscard]] Status bindRecord(const SQLiteStatement& statement, const T& record, int index)
    {
        auto encoded = encodeRecord(record);
        if (!encoded)
            return failure(StoreFailure(std::move(encoded).error()));
        return bindPayload(statement, *encoded, index);
    }
    [[nodiscard]] Status bindPayload(const SQLiteStatement& statement, std::string_view payload, int index,
        bool kept = false);
    // Called first by every write: a log of 32 MiB or more is checkpointed and truncated.
    [[nodiscard]] Status prepareWrite();
    // The first column of the one row a query gives, with an optional text parameter; no
    // row fails with SQLite's error text.
    [[nodiscard]] Expected<std::int64_t, StoreFailure> integer(std::string_view sql,
        std::optional<std::string_view> argument = std::nullopt);
    // The connection's current SQLite error text as a library failure.
    LibraryFailure sqliteFailure() const;

    // Decodes the payload of every row in order; the first row that does not decode fails
    // the whole read.
    template <DecodableRecord T>
    [[nodiscard]] Expected<std::vector<T>, StoreFailure> records(std::string_view sql,
        std::optional<std::string_view> argument = {})
    {
        std::vector<T> result;
        auto status = readPayloads(sql, argument, [&](std::span<const std::uint8_t> payload) -> Status {
            auto record =
                decodeRecord<T>(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
            if (!record)
                return failure(StoreFailure(std::move(record).error()));
            result.push_back(std::move(*record));
            return std::monostate {};
        });
        if (!status)
            return failure(std::move(status).error());
        return result;
    }

    // The reads of a window opening the library. A row that does not decode is left out,
    // left untouched, and reported, so one damaged row cannot hide the rest of the library.
    [[nodiscard]] Expected<TolerantRecords<PlenixRecord>, StoreFailure> plenixesForOpening();
    [[nodiscard]] Expected<TolerantRecords<SavedBookmark>, StoreFailure> bookmarksForOpening();
    // The frames of one plenix for its scene, in storage order; a frame row that does not
    // decode is reported the same way and never written by the scene that left it out.
    [[nodiscard]] Expected<TolerantRecords<FrameRecord>, StoreFailure> framesForOpening(
        const Identity<PlenixTag>& plenix);
    // Positions of bookmark rows the last opening read left out; a bookmark replacement
    // must keep them, since it never read them.
    const std::set<std::int64_t>& skippedBookmarkPositions() const { return skippedBookmarkPositions_; }

    [[nodiscard]] Expected<themes::StoredThemePreference, StoreFailure> theme(const Identity<PlenixTag>& plenix);
    [[nodiscard]] Expected<std::int64_t, StoreFailure> frameCount(const Identity<PlenixTag>& plenix);
    [[nodiscard]] Expected<std::vector<FrameConnector>, StoreFailure> connectors(const Identity<PlenixTag>& plenix);
    [[nodiscard]] Expected<std::int64_t, StoreFailure> revision();

    // The two moments of a commit an observer hears of: every change written and the new
    // revision read, before COMMIT; and after COMMIT.
    enum class CommitCheckpoint { prepared, committed };
    // A failure at `prepared` rolls the batch back like any other; at `committed` the batch
    // is stored and the failure is ignored.
    using CommitObserver = std::function<Status(CommitCheckpoint)>;

    // Writes a batch of at most 256 changes in one immediate transaction that raises the
    // library revision by one, and answers the new revision. Bookmark lists go first (only
    // the last one, and none when `bookmarkRevision` is older than the saved list's), icons
    // last. Any failure stores nothing of the batch.
    [[nodiscard]] Expected<std::int64_t, StoreFailure> commit(const std::vector<LibraryChange>& changes,
        const std::vector<Uuid>& retainingBookmarkCovers = {}, std::optional<std::uint64_t> bookmarkRevision = {},
        const CommitObserver& checkpoint = {});

    std::uint64_t savedBookmarkRevision() const { return savedBookmarkRevision_; }
    const std::vector<RemovedBookmarkIcons>& removedBookmarkIcons() const { return removedBookmarkIcons_; }

    // The saved icons of up to 128 addresses (repeats allowed); an address without a
    // readable icon is absent.
    [[nodiscard]] Expected<std::unordered_map<std::string, SavedSiteIcons>, StoreFailure> siteIcons(
        const std::vector<std::string>& addresses);

    // Deletes every cover whose bookmark no longer holds it, except the covers of the last
    // ten ids given (kept for undo).
    [[nodiscard]] Status pruneBookmarkCovers(const std::vector<Uuid>& retaining);
    // True for a cover row whose bookmark still exists at the cover's address.
    static std::string coverMembership();

    // The stored cover bytes of a bookmark at its address, only while the bookmark holds
    // the cover and the bytes still match their digest. Decoding them is the caller's.
    [[nodiscard]] Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> bookmarkCover(
        const BookmarkCoverKey& key);
    // Stores a first cover for a bookmark that exists at that address, while fewer than 20
    // are stored; anything else writes nothing and is no failure.
    [[nodiscard]] Status saveBookmarkCover(std::span<const std::uint8_t> image, const BookmarkCoverKey& key);
    // Frames with a stored thumbnail, newest first, at most 128.
    [[nodiscard]] Expected<std::vector<Identity<FrameTag>>, StoreFailure> tabThumbnailFrames();
    [[nodiscard]] Expected<std::optional<std::vector<std::uint8_t>>, StoreFailure> tabThumbnail(
        const TabThumbnailKey& key);
    // Stores the thumbnail while the frame still shows that artifact at that address and
    // is not archived, then keeps only the newest 128.
    [[nodiscard]] Status saveTabThumbnail(std::span<const std::uint8_t> image, const TabThumbnailKey& key);

    // The asset's file, checked against its recorded name and size.
    [[nodiscard]] Expected<std::filesystem::path, StoreFailure> assetURL(const Identity<AssetTag>& asset);
    // As assetURL, and the file is protected from cleaning until released.
    [[nodiscard]] Expected<std::filesystem::path, StoreFailure> retainAsset(const Identity<AssetTag>& asset);
    void releaseAsset(const Identity<AssetTag>& asset);
    std::int64_t leaseCount(const Identity<AssetTag>& asset) const;
    // Removes up to `limit` (at most 32) assets that nothing names or leases; true when the
    // batch was full and removed something, so more may remain.
    [[nodiscard]] Expected<bool, StoreFailure> cleanAssets(std::int64_t limit);
    // Copies a local file into the library's assets as a medium of that kind: the import is
    // recorded, the file copied to staging (never over an existing file), checked to still be
    // that kind, synced, moved in and recorded as the asset in one transaction. The caller holds
    // one lease on it afterwards; on any failure nothing of it stays.
    [[nodiscard]] Expected<MediaSource, StoreFailure> importFile(const Identity<AssetTag>& asset,
        const Identity<FrameTag>& frame, const std::filesystem::path& original, MediaKind kind);
    [[nodiscard]] Status cancelImport(const ImportTicket& ticket);
    // Cancels every unfinished import; a malformed row cancels none.
    [[nodiscard]] Status recoverImports();

    // Admits one acquisition of a remote resource against the size limits, the two in
    // flight and the cache budget (evicting the oldest unleased files when needed), and
    // answers where the caller writes it.
    [[nodiscard]] Expected<RemoteTicket, StoreFailure> beginRemote(const Identity<AssetTag>& asset,
        const Identity<FrameTag>& frame, std::int64_t bytes, MediaKind kind);
    // Checks the staged file, syncs it, moves it into the cache, syncs the folder and
    // records the asset in one transaction; the caller holds one lease on it afterwards.
    [[nodiscard]] Expected<MediaSource, StoreFailure> finishRemote(const RemoteTicket& ticket,
        const RemoteResource& source);
    [[nodiscard]] Status cancelRemote(const RemoteTicket& ticket);
    // Cancels every acquisition a previous run left; a malformed row cancels none.
    [[nodiscard]] Status recoverRemoteAcquisitions();
    [[nodiscard]] Status evictRemoteCache(std::int64_t bytesNeeded);

    void replaceDurableFiles(std::unique_ptr<DurableFiles> files) { files_ = std::move(files); }

private:
    LibraryStore(std::filesystem::path root, std::unique_ptr<LibraryLock> lock,
        std::unique_ptr<SQLiteConnection> handle);

    using PayloadVisitor = std::function<Status(std::span<const std::uint8_t> payload)>;
    using KeyedPayloadVisitor = std::function<Status(std::span<const std::uint8_t> payload, std::string key)>;
    [[nodiscard]] Status readPayloads(std::string_view sql, std::optional<std::string_view> argument,
        const PayloadVisitor& visit);
    [[nodiscard]] Status readKeyedPayloads(std::string_view sql, std::optional<std::string_view> argument,
        const KeyedPayloadVisitor& visit);
    // Rows of (payload, key); the key names a row that does not decode.
    template <class T>
    [[nodiscard]] Expected<TolerantRecords<T>, StoreFailure> tolerantRecords(std::string_view sql,
        std::string_view table, std::optional<std::string_view> argument = {});

    // The commit's parts, all inside its transaction.
    [[nodiscard]] Status apply(const LibraryChange& change);
    [[nodiscard]] Expected<std::vector<std::string>, StoreFailure> replaceBookmarks(
        const std::vector<SavedBookmark>& bookmarks);
    [[nodiscard]] Status remove(const Uuid& id, std::string_view table);
    // Removes the staging file, the final files unless an asset row owns them, and the row
    // of the unfinished work in `table`.
    [[nodiscard]] Status cancelStaged(const Identity<AssetTag>& asset, const std::filesystem::path& staging,
        const std::vector<std::filesystem::path>& finals, std::string_view table);
    [[nodiscard]] Expected<std::int64_t, StoreFailure> remoteCount();
    [[nodiscard]] Expected<std::int64_t, StoreFailure> remoteBytes();
    // Staging and final files of an acquisition, always derived from its identity.
    // The asset's row, inside the caller's transaction.
    [[nodiscard]] Status insertAsset(const Identity<AssetTag>& asset, std::int64_t bytes, const std::string& filename);
    // Moves a checked staging file to its final name and records the asset in one transaction
    // with `alsoRecord`, removing the unfinished work's row in `table`; leases the asset.
    [[nodiscard]] Status settleStagedAsset(const Identity<AssetTag>& asset, std::int64_t bytes,
        const std::filesystem::path& staging, const std::filesystem::path& final, std::string_view table,
        const std::function<Status()>& alsoRecord);
    ImportTicket importTicket(const Identity<AssetTag>& asset, const Identity<FrameTag>& frame,
        std::string_view extension) const;
    [[nodiscard]] Expected<MediaSource, StoreFailure> finishImport(const ImportTicket& ticket,
        const std::filesystem::path& original, MediaKind kind, std::int64_t bytes);
    RemoteTicket remoteTicket(const Identity<AssetTag>& asset, const Identity<FrameTag>& frame, std::int64_t bytes,
        MediaKind kind) const;
    // The file of an asset row, or none when the name is not the asset's own.
    [[nodiscard]] std::optional<std::filesystem::path> managedFile(const Uuid& asset, std::string_view filename,
        bool remote) const;
    [[nodiscard]] Status applyBranchPositions(const LibraryChange::BranchPositions& change);
    [[nodiscard]] Status applyFavicon(const LibraryChange::Favicon& change);
    // `encoded` is the record's row when it was encoded ahead.
    [[nodiscard]] Status applyFrame(const FrameRecord& record, const EncodedFrame* encoded = nullptr);
    [[nodiscard]] Status applyNavigation(const FrameRecord& record, const HistoryDelta& history);
    [[nodiscard]] Status applyConnectedFrame(const LibraryChange::ConnectedFrame& change);
    [[nodiscard]] Status applyRemovePlenix(const Identity<PlenixTag>& plenix);
    [[nodiscard]] Status applyUpsert(std::string_view sql, const std::string& key, const std::string& payload);
    // Runs a prepared write to its end; anything but done fails with SQLite's text.
    [[nodiscard]] Status finish(const SQLiteStatement& statement);
    // One statement from the cache run to its end: a commit's fixed steps are prepared once.
    [[nodiscard]] Status run(std::string_view sql);

    // Site icons: only the commit's favicon change and bookmark replacement write them.
    [[nodiscard]] Status saveIcon(const FaviconRaster& raster, const std::string& address, bool bookmark);
    [[nodiscard]] Status pruneBookmarkIcons(const std::vector<std::string>& addresses);

    std::filesystem::path root_;
    // Declared before the connection, so the lock is released only once it has closed.
    std::unique_ptr<LibraryLock> lock_;
    std::unique_ptr<SQLiteConnection> handle_;
    // Declared after the connection, so its statements are finalized before it closes.
    SQLiteStatementCache statements_;
    std::set<std::int64_t> skippedBookmarkPositions_;
    std::uint64_t savedBookmarkRevision_ = 0;
    std::vector<RemovedBookmarkIcons> removedBookmarkIcons_;
    std::unordered_map<Identity<AssetTag>, std::int64_t> assetLeases_;
    std::unique_ptr<DurableFiles> files_ = std::make_unique<DurableFiles>();
    // Encodes large batches' frame payloads beside their writes; its thread lives as long as the store.
    std::unique_ptr<PayloadHelper> payloadHelper_;
    // The rows those payloads are written into, kept between batches.
    std::unique_ptr<PayloadRoom> payloadRoom_;
};

} // namespace plenix::library
