/*
 * Opens and reads the SQLite file of a library. Opening runs in a fixed order: take the process
 * lock, refuse a truncated file, connect, then create or migrate the schema inside one transaction
 * that either commits whole or leaves nothing. Reads borrow prepared statements from a cache, bind
 * at most one text, and step through rows, handing payloads to visitors or decoding them. Rows
 * that do not decode are reported beside the good ones when a library is opened, so one damaged
 * record does not hide the rest. Triggers in the schema, not code, remove icons and thumbnails
 * that went stale.
 */
#include "app/library/store/LibraryStore.h"

#include "app/library/store/FramePayloads.h"
#include "app/library/store/OpeningDiagnosis.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

// POSIX leaves the declaration of this variable to the program. It stands outside the namespace so
// that it names the C library's variable.
extern char** environ;

namespace plenix::library {

namespace {

// These paths end up inside an index and triggers stored in the library file. CREATE ... IF NOT
// EXISTS keeps what is already there, so changing a path here does not change an existing library
// without a migration step.
constexpr std::string_view webAddressPath = "$.content.webpage._0";
constexpr std::string_view artifactPath = "$.artifact.rawValue";

// Order matters. The busy timeout comes first, so later lines wait up to 2000 ms for a competing
// connection, and BEGIN comes last because SQLite does not change foreign_keys, synchronous or the
// switch to WAL inside a transaction. IMMEDIATE takes the write lock at once, so the version read
// next cannot change before the migration is written.
constexpr std::string_view configuration = "PRAGMA busy_timeout=2000;\n"
                                           "PRAGMA foreign_keys=ON;\n"
                                           "PRAGMA journal_mode=WAL;\n"
                                           "PRAGMA synchronous=FULL;\n"
                                           "PRAGMA fullfsync=ON;\n"
                                           "PRAGMA checkpoint_fullfsync=ON;\n"
                                           "PRAGMA wal_autocheckpoint=256;\n"
                                           "PRAGMA journal_size_limit=4194304;\n"
                                           "BEGIN IMMEDIATE;";

// Gives 1 when page_favicons exists without its purpose column, and 0 both for a new library
// without the table and for one already rebuilt.
constexpr std::string_view iconRebuildNeeded =
    "SELECT count(*) FROM sqlite_master WHERE name='page_favicons'\n"
    "AND NOT EXISTS (SELECT 1 FROM pragma_table_info('page_favicons') WHERE name='purpose')";

// The triggers and the index would follow the renamed table and keep their names, and the schema's
// IF NOT EXISTS would then skip creating them for the new table. Dropping them first frees the
// names.
constexpr std::string_view setAsideIcons = "DROP TRIGGER IF EXISTS forget_unused_icon;\n"
                                           "DROP TRIGGER IF EXISTS forget_replaced_icon;\n"
                                           "DROP INDEX IF EXISTS page_favicon_digest;\n"
                                           "ALTER TABLE page_favicons RENAME TO old_page_favicons;\n"
                                           "ALTER TABLE favicon_images RENAME TO old_favicon_images;";

// Images go in before the pages because page_favicons.digest refers to them and foreign keys are
// on. The old tables are dropped in the reverse order, pages first, for the same reason. Each old
// row becomes purpose 0.
constexpr std::string_view restoreIcons =
    "INSERT INTO favicon_images SELECT digest,raster FROM old_favicon_images;\n"
    "INSERT INTO page_favicons(address,purpose,digest) SELECT address,0,digest FROM old_page_favicons;\n"
    "DROP TABLE old_page_favicons;\n"
    "DROP TABLE old_favicon_images;";

// The name a user knows a record by, from a payload that no longer decodes as a whole;
// empty when the payload is not JSON or holds no text name.
std::string readableName(std::string_view payload)
{
    // With the last argument false a syntax error yields a discarded value instead of an
    // exception. That value is not an object, so the next test covers it along with arrays and
    // bare numbers.
    const auto value = nlohmann::json::parse(payload, nullptr, false);
    if (!value.is_object())
        return {};
    const auto name = value.find("name");
    return name != value.end() && name->is_string() ? name->get<std::string>() : std::string();
}

// The index on frames, the triggers and the pruning statement all build the address through this
// function. SQLite uses an index on an expression only where a query repeats that expression, so
// the text must stay the same in each.
std::string webAddress(std::string_view column)
{
    return LibraryStore::payloadField(column, webAddressPath);
}

// Forget the icon rows of the address the old frame showed, unless another frame still
// shows it or a bookmark has it.
std::string forgetPageIcons()
{
    // For a frame that shows no web page this is NULL. A comparison with NULL is never true, so
    // the DELETE then removes nothing. The statement runs in AFTER triggers, when the old row is
    // already gone or changed and cannot count as a frame still showing the address.
    const std::string old = webAddress("OLD.payload");
    return "DELETE FROM page_favicons WHERE address=" + old + "\nAND NOT EXISTS (SELECT 1 FROM frames WHERE "
        + webAddress("payload") + "=" + old + ")\nAND NOT EXISTS (SELECT 1 FROM bookmarks WHERE address=" + old + ");";
}

// Several pages may share one image through its digest, so the image goes only when no page row
// names it any more. If an update writes the same digest again, the updated row still matches and
// the image stays.
std::string forgetUnusedImage()
{
    return "DELETE FROM favicon_images WHERE digest=OLD.digest AND NOT EXISTS (SELECT 1 FROM page_favicons "
           "WHERE digest=OLD.digest);";
}

} // namespace

// Builds an SQL expression that yields NULL, not an error, for a payload that is not valid JSON:
// the CASE has no ELSE, and json_extract of NULL is NULL. Without this a damaged payload would
// make index updates and triggers fail. Payloads are blobs, hence the cast to text. Both arguments
// are pasted in unescaped, so they must be SQL fragments from code, and the path must hold no
// single quote.
std::string LibraryStore::payloadField(std::string_view column, std::string_view path)
{
    const std::string text = "CAST(" + std::string(column) + " AS TEXT)";
    return "json_extract(CASE WHEN json_valid(" + text + ") THEN " + text + " END,'" + std::string(path) + "')";
}

// The script runs at each opening, not just the first. It adds what is absent and leaves existing
// tables as they are, so a changed column or constraint also needs a migration step in open(), and
// a changed trigger must be dropped there first.
std::string LibraryStore::schemaScript()
{
    const std::string images = std::to_string(maximumImageBytes);
    // IS NOT treats NULL as a value: going from no address to one counts as a change, while NULL
    // to NULL does not. With != both would give NULL and the trigger would not fire.
    const std::string addressChanged = webAddress("OLD.payload") + " IS NOT " + webAddress("NEW.payload");
    const std::string artifactChanged =
        payloadField("OLD.payload", artifactPath) + " IS NOT " + payloadField("NEW.payload", artifactPath);
    std::string script;
    const auto add = [&script](const std::string& statement) { script += statement + "\n"; };

    add("CREATE TABLE IF NOT EXISTS library_version(version INTEGER NOT NULL,revision INTEGER NOT NULL);");
    // A new library starts at version 1, revision 0, and open() raises the version in the same
    // transaction. The WHERE keeps the table at one row when the script runs again.
    add("INSERT INTO library_version SELECT 1,0 WHERE NOT EXISTS(SELECT 1 FROM library_version);");
    add("CREATE TABLE IF NOT EXISTS plenixes(id TEXT PRIMARY KEY,payload BLOB NOT NULL);");
    add("CREATE TABLE IF NOT EXISTS assets(id TEXT PRIMARY KEY,bytes INTEGER NOT NULL,filename TEXT NOT NULL);");
    // The frame is plain text without a reference, so the schema accepts a row for a frame that
    // does not exist and does not remove it with the frame.
    add("CREATE TABLE IF NOT EXISTS imports(id TEXT PRIMARY KEY,frame TEXT NOT NULL);");
    // Deleting a plenix deletes its frames, and through them their history, connectors and
    // thumbnails. The asset reference has no cascade, so SQLite refuses to delete an asset that a
    // frame or history entry still uses.
    add("CREATE TABLE IF NOT EXISTS frames(id TEXT PRIMARY KEY,"
        "plenix TEXT NOT NULL REFERENCES plenixes(id) ON DELETE CASCADE,"
        "asset TEXT REFERENCES assets(id),payload BLOB NOT NULL);");
    add("CREATE INDEX IF NOT EXISTS frames_plenix ON frames(plenix);");
    add("CREATE INDEX IF NOT EXISTS frames_asset ON frames(asset);");
    add("CREATE TABLE IF NOT EXISTS history_entries(id TEXT PRIMARY KEY,"
        "frame TEXT NOT NULL REFERENCES frames(id) ON DELETE CASCADE,"
        "asset TEXT REFERENCES assets(id),position INTEGER NOT NULL,payload BLOB NOT NULL);");
    add("CREATE INDEX IF NOT EXISTS history_frame ON history_entries(frame,position);");
    add("CREATE INDEX IF NOT EXISTS history_asset ON history_entries(asset);");
    add("CREATE TABLE IF NOT EXISTS remote_assets(id TEXT PRIMARY KEY REFERENCES assets(id) ON DELETE CASCADE,"
        "present INTEGER NOT NULL DEFAULT 1,accessed REAL NOT NULL);");
    add("CREATE INDEX IF NOT EXISTS remote_eviction ON remote_assets(present,accessed);");
    add("CREATE TABLE IF NOT EXISTS remote_acquisitions(id TEXT PRIMARY KEY,frame TEXT NOT NULL,"
        "bytes INTEGER NOT NULL,kind TEXT NOT NULL);");
    // The id alone is already unique, but the two-column foreign keys of frame_connectors need a
    // unique index over exactly this pair in the parent table.
    add("CREATE UNIQUE INDEX IF NOT EXISTS frames_identity_plenix ON frames(id,plenix);");
    // With child as the key, a frame has at most one origin. Both foreign keys share the plenix
    // column, so the two frames of a connector must belong to the same plenix, and deleting either
    // one removes the connector.
    add("CREATE TABLE IF NOT EXISTS frame_connectors(child TEXT PRIMARY KEY,origin TEXT NOT NULL,"
        "plenix TEXT NOT NULL,opening_order INTEGER,CHECK(child != origin),"
        "FOREIGN KEY(child,plenix) REFERENCES frames(id,plenix) ON DELETE CASCADE,"
        "FOREIGN KEY(origin,plenix) REFERENCES frames(id,plenix) ON DELETE CASCADE);");
    add("CREATE INDEX IF NOT EXISTS connectors_origin ON frame_connectors(origin);");
    add("CREATE INDEX IF NOT EXISTS connectors_plenix ON frame_connectors(plenix);");
    add("CREATE TABLE IF NOT EXISTS plenix_themes(plenix TEXT PRIMARY KEY REFERENCES plenixes(id) ON DELETE CASCADE,"
        "payload BLOB NOT NULL);");
    add("CREATE INDEX IF NOT EXISTS frames_webpage_address ON frames(" + webAddress("payload") + ");");
    // The position is the primary key itself, so two bookmarks cannot share a place, and a
    // reordering must avoid passing through a duplicate position. The address is unique too.
    add("CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND "
        + std::to_string(lastBookmarkPosition) + "),address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
    // The bookmark column refers to no table, so the schema does not remove a cover when its
    // bookmark goes.
    add("CREATE TABLE IF NOT EXISTS bookmark_covers(bookmark TEXT PRIMARY KEY,address TEXT NOT NULL,"
        "revision BLOB NOT NULL CHECK(length(revision)=32),image BLOB NOT NULL CHECK(length(image) BETWEEN 1 AND "
        + images + "));");
    add("CREATE TABLE IF NOT EXISTS tab_thumbnails(sequence INTEGER PRIMARY KEY,"
        "frame TEXT NOT NULL UNIQUE REFERENCES frames(id) ON DELETE CASCADE,artifact TEXT NOT NULL,"
        "address TEXT NOT NULL,image BLOB NOT NULL CHECK(length(image) BETWEEN 1 AND "
        + images + "));");
    // A thumbnail pictures what the frame showed, so it is dropped when the address or the
    // artifact changes. Other payload changes, such as a new name, leave it alone.
    add("CREATE TRIGGER IF NOT EXISTS forget_replaced_tab_thumbnail AFTER UPDATE OF payload ON frames WHEN "
        + addressChanged + "\n      OR " + artifactChanged
        + " BEGIN DELETE FROM tab_thumbnails WHERE frame=OLD.id; END;");
    add("CREATE TABLE IF NOT EXISTS favicon_images(digest BLOB PRIMARY KEY,raster BLOB NOT NULL CHECK(length(raster) "
        "BETWEEN 6 AND "
        + std::to_string(maximumRasterBytes) + "));");
    // A page has at most one icon for each of the two purposes, 0 and 1. The image must be stored
    // before the row that names its digest.
    add("CREATE TABLE IF NOT EXISTS page_favicons(address TEXT NOT NULL,purpose INTEGER NOT NULL CHECK(purpose IN "
        "(0,1)),digest BLOB NOT NULL REFERENCES favicon_images(digest),PRIMARY KEY(address,purpose));");
    add("CREATE INDEX IF NOT EXISTS page_favicon_digest ON page_favicons(digest);");
    // Removal runs in a chain: deleting a frame deletes the page's icon rows, and each of those
    // deletions fires forget_unused_icon, which deletes the image if nothing else uses it.
    add("CREATE TRIGGER IF NOT EXISTS forget_deleted_page_icon AFTER DELETE ON frames BEGIN " + forgetPageIcons()
        + " END;");
    add("CREATE TRIGGER IF NOT EXISTS forget_replaced_page_icon AFTER UPDATE OF payload ON frames WHEN "
        + addressChanged + " BEGIN " + forgetPageIcons() + " END;");
    add("CREATE TRIGGER IF NOT EXISTS forget_unused_icon AFTER DELETE ON page_favicons BEGIN " + forgetUnusedImage()
        + " END;");
    add("CREATE TRIGGER IF NOT EXISTS forget_replaced_icon AFTER UPDATE OF digest ON page_favicons BEGIN "
        + forgetUnusedImage() + " END;");
    return script;
}

// The bare ? is parameter 1 and ?1 names it again, so the caller binds the address once. Bookmarks
// are not consulted here: for an address that is still bookmarked but shown by no frame, this
// would remove its icons.
std::string LibraryStore::bookmarkIconPruningStatement()
{
    return "DELETE FROM page_favicons WHERE address=? AND NOT EXISTS (SELECT 1 FROM frames WHERE "
        + webAddress("payload") + "=?1)";
}

// The environment variable wins whenever it is set, even to an empty value, which gives an empty
// path that open() takes as the working directory. Returns nothing when the variable is unset and
// the platform names no support directory.
std::optional<std::filesystem::path> LibraryStore::defaultRoot(const Environment& environment)
{
    if (const auto value = environment.find(std::string(rootVariable)); value != environment.end())
        return std::filesystem::path(value->second);
    const auto support = platform::applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support / developmentFolder;
}

LibraryStore::Environment LibraryStore::processEnvironment()
{
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Only the first equals sign separates, so "A=b=c" gives the name "A" and the value "b=c".
        // An entry without one is skipped.
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

// Takes over a lock already held and a connection already open, so both last as long as the store.
LibraryStore::LibraryStore(std::filesystem::path root, std::unique_ptr<LibraryLock> lock,
    std::unique_ptr<SQLiteConnection> handle)
    : root_(std::move(root))
    , lock_(std::move(lock))
    , handle_(std::move(handle))
    , payloadHelper_(std::make_unique<PayloadHelper>())
    , payloadRoom_(std::make_unique<PayloadRoom>())
{
}

LibraryStore::~LibraryStore() = default;

// Returns a store whose schema is current, or the reason for the refusal. A limit in pages, if
// given, caps the growth of the database file.
Expected<std::unique_ptr<LibraryStore>, StoreFailure> LibraryStore::open(const std::filesystem::path& root,
    std::optional<std::int64_t> maximumDatabasePages)
{
    // An empty root names the working directory, as an empty file path does. The root is
    // kept absolute so the log check does not follow later changes of directory.
    std::error_code created;
    const auto directory = std::filesystem::absolute(root.empty() ? std::filesystem::path(".") : root, created);
    if (!created)
        std::filesystem::create_directories(directory, created);
    if (created)
        return failure(StoreFailure(FileSystemFailure {root.string(), created}));

    // The lock comes before any look at the database, so the truncation check does not judge a
    // file that another process using this lock is still writing. An early return releases this
    // hold again.
    auto locked = LibraryLock::acquire(directory);
    if (auto* refusal = std::get_if<LibraryLock::Refusal>(&locked)) {
        const auto library = (directory / databaseName).string();
        if (std::holds_alternative<LibraryLock::Held>(*refusal))
            return failure(StoreFailure(OpeningFailure {OpeningFailure::Cause::openElsewhere, library,
                std::string(LibraryLock::fileName) + " is held by another process"}));
        const auto& code = std::get<LibraryLock::Unavailable>(*refusal).code;
        return failure(StoreFailure(FileSystemFailure {(directory / LibraryLock::fileName).string(), code}));
    }
    auto lock = std::move(std::get<std::unique_ptr<LibraryLock>>(locked));

    sqlite3* pointer = nullptr;
    const auto file = (directory / databaseName).string();
    // SQLite reads the missing pages of a file cut short as empty ones and may write
    // over them; such a file is refused before it is opened.
    if (isTruncatedLibrary(file))
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::database, sqlite3_errstr(SQLITE_CORRUPT))));
    if (sqlite3_open_v2(file.c_str(), &pointer, openFlags, nullptr) != SQLITE_OK || pointer == nullptr) {
        // SQLite can hand back a connection even when opening fails, and it must be closed.
        // Closing a null pointer does nothing.
        sqlite3_close(pointer);
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::cannotOpenLibrary)));
    }
    // From here on a failure releases the store, whose connection closes without COMMIT:
    // nothing of a failed opening survives.
    std::unique_ptr<LibraryStore> store(
        new LibraryStore(directory, std::move(lock), std::make_unique<SQLiteConnection>(pointer)));

    const auto single = [&store](std::string_view sql) { return store->integer(sql); };
// Leaves open() with the error when a step fails, which destroys the store and so rolls back the
// transaction. The do/while makes it one statement, so it can follow an if without braces.
#define PLENIX_STORE_TRY(expression)                                                                                   \
    do {                                                                                                               \
        if (auto status = (expression); !status)                                                                       \
            return failure(std::move(status).error());                                                                 \
    } while (false)

    PLENIX_STORE_TRY(store->execute(configuration));
    const auto versionTables = single("SELECT count(*) FROM sqlite_master WHERE name='library_version'");
    if (!versionTables)
        return failure(versionTables.error());
    // A file without a version table is new and takes the migration path too. The steps for old
    // data find nothing to do there, and the version goes from the inserted 1 to the current one.
    bool migrates = true;
    if (*versionTables != 0) {
        const auto version = single("SELECT version FROM library_version");
        if (!version)
            return failure(version.error());
        // A version below 1 is refused in the same way as one above the current version. Nothing
        // has been changed in the schema by then.
        if (*version < 1 || *version > schemaVersion)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::newerLibrary)));
        migrates = *version != schemaVersion;
    }
    bool rebuildsIcons = false;
    if (migrates) {
        // This must be asked before the schema script runs, since the answer decides whether the
        // old tables are moved out of its way.
        const auto oldIcons = single(iconRebuildNeeded);
        if (!oldIcons)
            return failure(oldIcons.error());
        rebuildsIcons = *oldIcons != 0;
    }

    std::string pageCap;
    if (maximumDatabasePages) {
        if (*maximumDatabasePages < 1)
            return failure(StoreFailure(LibraryFailure(LibraryRefusal::invalidStorageLimit)));
        pageCap = "PRAGMA max_page_count=" + std::to_string(*maximumDatabasePages);
        // An existing library gets its cap before migrating, so a migration that would outgrow the
        // limit fails and is rolled back whole. A new library, or one already current, gets the
        // cap only after COMMIT.
        if (*versionTables != 0 && migrates)
            PLENIX_STORE_TRY(store->execute(pageCap));
    }

    // The script would keep triggers of these names with their old text. They also mention
    // page_favicons, and a rename can rewrite such mentions to the set-aside table, so they go
    // before the icons are moved.
    if (migrates)
        PLENIX_STORE_TRY(store->execute("DROP TRIGGER IF EXISTS forget_deleted_page_icon;\n"
                                        "DROP TRIGGER IF EXISTS forget_replaced_page_icon;"));
    if (rebuildsIcons)
        PLENIX_STORE_TRY(store->execute(setAsideIcons));
    PLENIX_STORE_TRY(store->execute(schemaScript()));
    if (rebuildsIcons)
        PLENIX_STORE_TRY(store->execute(restoreIcons));
    if (migrates) {
        // Asked after the script, so the table is certain to exist. A table just created already
        // has the column, and only one from an earlier schema gets it added, with rowid as the
        // order: the connector in row 3 gets order 3.
        const auto ordered =
            single("SELECT count(*) FROM pragma_table_info('frame_connectors') WHERE name='opening_order'");
        if (!ordered)
            return failure(ordered.error());
        if (*ordered == 0)
            PLENIX_STORE_TRY(store->execute("ALTER TABLE frame_connectors ADD COLUMN opening_order INTEGER;\n"
                                            "UPDATE frame_connectors SET opening_order=rowid;"));
        PLENIX_STORE_TRY(store->execute("UPDATE library_version SET version=" + std::to_string(schemaVersion)));
    }
    // Ends the transaction that the configuration script began. Until here other connections see
    // none of the changes.
    PLENIX_STORE_TRY(store->execute("COMMIT"));
    // Outside the transaction the cap holds for this connection from now on; the file is
    // already at version 8 if this fails.
    if (!pageCap.empty())
        PLENIX_STORE_TRY(store->execute(pageCap));
#undef PLENIX_STORE_TRY
    return store;
}

// SQLite keeps the message of the latest call on the connection, so this must be called right
// after the failing call, before another one replaces the message.
LibraryFailure LibraryStore::sqliteFailure() const
{
    return LibraryFailure(LibraryRefusal::database, sqlite3_errmsg(connection()));
}

LibraryStore::Status LibraryStore::execute(std::string_view script)
{
    // sqlite3_exec needs a terminated string, which a view does not promise. It runs the
    // statements in turn and stops at the first failure, and what ran before that is undone only
    // if a surrounding transaction is rolled back.
    const std::string text(script);
    if (sqlite3_exec(connection(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(StoreFailure(sqliteFailure()));
    return std::monostate {};
}

Expected<SQLiteStatement, StoreFailure> LibraryStore::statement(std::string_view sql)
{
    // Preparing costs more than running most writes; the cache keeps a batch of 256
    // changes within one sync's time.
    auto* cached = statements_.find(sql);
    // A cached statement can be lent to one user at a time, because stepping and binding change
    // its state. If a visitor runs the same SQL as the read that called it, the entry is still
    // borrowed and the inner call gets a statement of its own below.
    if (cached != nullptr && !cached->borrowed) {
        cached->borrowed = true;
        // The statement keeps the address of this flag, so a cache entry must not move or
        // disappear while it is lent.
        return SQLiteStatement(cached->pointer, &cached->borrowed);
    }
    sqlite3_stmt* pointer = nullptr;
    // The length is passed because the view may lack a terminator. The persistent hint is given
    // only to a statement that will enter the cache, not to the extra one made while the cached
    // one is out.
    const int result = sqlite3_prepare_v3(connection(), sql.data(), static_cast<int>(sql.size()),
        cached == nullptr ? SQLITE_PREPARE_PERSISTENT : 0, &pointer, nullptr);
    // SQL that is empty or only a comment prepares without an error but gives no statement, so the
    // pointer is tested as well.
    if (result != SQLITE_OK || pointer == nullptr) {
        sqlite3_finalize(pointer);
        return failure(StoreFailure(sqliteFailure()));
    }
    if (cached != nullptr)
        return SQLiteStatement(pointer);
    auto* entry = statements_.add(sql, pointer);
    entry->borrowed = true;
    return SQLiteStatement(pointer, &entry->borrowed);
}

// Indexes start at 1. With kept set, SQLite does not copy the text, and the caller must keep it
// alive and unchanged until the statement is finished with it; otherwise SQLite makes its own
// copy.
LibraryStore::Status LibraryStore::bindText(const SQLiteStatement& statement, std::string_view text, int index,
    bool kept)
{
    // Bound texts stop at their first zero byte, as C strings would.
    const auto length = std::min(text.size(), text.find('\0'));
    if (sqlite3_bind_text64(statement.pointer(), index, text.data(), length, kept ? SQLITE_STATIC : SQLITE_TRANSIENT,
            SQLITE_UTF8)
        != SQLITE_OK)
        return failure(StoreFailure(sqliteFailure()));
    return std::monostate {};
}

LibraryStore::Status LibraryStore::bindBytes(const SQLiteStatement& statement, std::span<const std::uint8_t> bytes,
    int index, bool kept)
{
    // An empty value is a zero-length blob, never NULL.
    const int result = bytes.empty() ? sqlite3_bind_zeroblob(statement.pointer(), index, 0)
                                     : sqlite3_bind_blob64(statement.pointer(), index, bytes.data(), bytes.size(),
                                         kept ? SQLITE_STATIC : SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        return failure(StoreFailure(sqliteFailure()));
    return std::monostate {};
}

// Binds JSON text as a blob, so the bytes go in whole, zero bytes included, unlike with bindText.
// A payload of exactly the maximum size is still accepted.
LibraryStore::Status LibraryStore::bindPayload(const SQLiteStatement& statement, std::string_view payload, int index,
    bool kept)
{
    if (payload.size() > maximumPayloadBytes)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::oversizedRecord)));
    return bindBytes(statement, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()), index,
        kept);
}

// Empties the write-ahead log once it has reached the limit. Call it before a transaction begins,
// since SQLite refuses a checkpoint on a connection that is inside one.
LibraryStore::Status LibraryStore::prepareWrite()
{
    std::error_code error;
    const auto size = std::filesystem::file_size(root_ / logName, error);
    // An error here usually means there is no log file yet, and then there is nothing to shorten.
    if (error || size < static_cast<std::uintmax_t>(checkpointLogBytes))
        return std::monostate {};
    // TRUNCATE has to wait for other readers and writers, within the busy timeout. Any failure is
    // reported as a busy journal, and the log is then left for a later attempt.
    if (sqlite3_wal_checkpoint_v2(connection(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return failure(StoreFailure(LibraryFailure(LibraryRefusal::busyJournal)));
    return std::monostate {};
}

// The payload must be the first column of the query. The visitor's bytes belong to SQLite and last
// only until the next step, so it must copy what it keeps. A failure it returns ends the read and
// is passed on as it is.
LibraryStore::Status LibraryStore::readPayloads(std::string_view sql, std::optional<std::string_view> argument,
    const PayloadVisitor& visit)
{
    auto prepared = statement(sql);
    if (!prepared)
        return failure(std::move(prepared).error());
    if (argument) {
        if (auto bound = bindText(*prepared, *argument, 1); !bound)
            return bound;
    }
    while (true) {
        const int step = sqlite3_step(prepared->pointer());
        if (step == SQLITE_DONE)
            return std::monostate {};
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(prepared->pointer(), 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(prepared->pointer(), 0));
        // SQLite also returns a null pointer for a zero-length blob, so an empty payload ends this
        // read, whereas readKeyedPayloads passes it to its visitor.
        if (bytes == nullptr)
            return failure(StoreFailure(sqliteFailure()));
        if (auto visited = visit(std::span(bytes, size)); !visited)
            return visited;
    }
}

// The query must select the payload first and the key second. The key is copied into a string and
// may outlive the row; the payload bytes may not.
LibraryStore::Status LibraryStore::readKeyedPayloads(std::string_view sql, std::optional<std::string_view> argument,
    const KeyedPayloadVisitor& visit)
{
    auto prepared = statement(sql);
    if (!prepared)
        return failure(std::move(prepared).error());
    if (argument) {
        if (auto bound = bindText(*prepared, *argument, 1); !bound)
            return bound;
    }
    while (true) {
        const int step = sqlite3_step(prepared->pointer());
        if (step == SQLITE_DONE)
            return std::monostate {};
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        // SQLite converts a number to text here, so the bookmark position 12 arrives as "12".
        const auto* keyText = sqlite3_column_text(prepared->pointer(), 1);
        std::string key = keyText != nullptr ? reinterpret_cast<const char*>(keyText) : "";
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(prepared->pointer(), 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(prepared->pointer(), 0));
        // An empty or NULL payload is one more row that does not decode.
        if (auto visited =
                visit(bytes != nullptr ? std::span(bytes, size) : std::span<const std::uint8_t> {}, std::move(key));
            !visited)
            return visited;
    }
}

// The visitor never fails, so a record that does not decode lands in the skipped list with its
// key, the reason and a readable name, and reading goes on. Only a database error fails the whole
// call. The table argument just labels the skipped records and does not affect the query.
template <class T>
Expected<TolerantRecords<T>, StoreFailure> LibraryStore::tolerantRecords(std::string_view sql, std::string_view table,
    std::optional<std::string_view> argument)
{
    TolerantRecords<T> read;
    auto status =
        readKeyedPayloads(sql, argument, [&](std::span<const std::uint8_t> payload, std::string key) -> Status {
            const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
            auto record = decodeRecord<T>(text);
            if (record)
                read.records.push_back(std::move(*record));
            else
                read.skipped.push_back(SkippedRecord {std::string(table), std::move(key), record.error().description(),
                    readableName(text)});
            return std::monostate {};
        });
    if (!status)
        return failure(std::move(status).error());
    return read;
}

Expected<TolerantRecords<PlenixRecord>, StoreFailure> LibraryStore::plenixesForOpening()
{
    return tolerantRecords<PlenixRecord>("SELECT payload,id FROM plenixes ORDER BY rowid", "plenixes");
}

Expected<TolerantRecords<FrameRecord>, StoreFailure> LibraryStore::framesForOpening(const Identity<PlenixTag>& plenix)
{
    return tolerantRecords<FrameRecord>("SELECT payload,id FROM frames WHERE plenix=? ORDER BY rowid", "frames",
        plenix.text());
}

// Unlike tolerantRecords, this also sets aside rows that decode but hold an unacceptable address,
// and it remembers the positions of the skipped rows in the store.
Expected<TolerantRecords<SavedBookmark>, StoreFailure> LibraryStore::bookmarksForOpening()
{
    TolerantRecords<SavedBookmark> read;
    auto status = readKeyedPayloads("SELECT payload,position FROM bookmarks ORDER BY position", std::nullopt,
        [&](std::span<const std::uint8_t> payload, std::string key) -> Status {
            const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
            auto record = decodeRecord<SavedBookmark>(text);
            if (!record)
                read.skipped.push_back(
                    SkippedRecord {"bookmarks", std::move(key), record.error().description(), readableName(text)});
            // Another build or tool may have written any address: one that may not be
            // bookmarked is left out like a row that does not decode, untouched in its place,
            // so that it is never opened and later saves keep it.
            else if (!SavedBookmark::accepts(record->address))
                read.skipped.push_back(SkippedRecord {"bookmarks", std::move(key), "The address cannot be bookmarked.",
                    readableName(text)});
            else
                read.records.push_back(std::move(*record));
            return std::monostate {};
        });
    if (!status)
        return failure(std::move(status).error());
    // Replaced as a whole after a successful read, so positions from an earlier read do not
    // linger. A failed read leaves the earlier set in place.
    skippedBookmarkPositions_.clear();
    // The key is the text of an integer primary key, so stoll can always parse it and it fits in
    // 64 bits.
    for (const auto& skipped : read.skipped)
        skippedBookmarkPositions_.insert(std::stoll(skipped.key));
    return read;
}

// Keeps two cases apart: no row passes nullopt, while a row with an empty payload passes an empty
// span.
Expected<themes::StoredThemePreference, StoreFailure> LibraryStore::theme(const Identity<PlenixTag>& plenix)
{
    auto prepared = statement("SELECT payload FROM plenix_themes WHERE plenix=?");
    if (!prepared)
        return failure(std::move(prepared).error());
    if (auto bound = bindText(*prepared, plenix.text(), 1); !bound)
        return failure(std::move(bound).error());
    const int step = sqlite3_step(prepared->pointer());
    if (step == SQLITE_DONE)
        return themes::StoredThemePreference::fromStoredRow(std::nullopt);
    if (step != SQLITE_ROW)
        return failure(StoreFailure(sqliteFailure()));
    // The size comes first: an oversized payload is judged without being copied.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(prepared->pointer(), 0));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(prepared->pointer(), 0));
    // This test must come before the null check, because a zero-length blob also has a null
    // pointer and would otherwise count as a failure.
    if (size == 0)
        return themes::StoredThemePreference::fromStoredRow(std::span<const std::uint8_t> {});
    if (bytes == nullptr)
        return failure(StoreFailure(sqliteFailure()));
    return themes::StoredThemePreference::fromStoredRow(std::span(bytes, size));
}

// Returns the first column of the first row. A query without a row is a failure, which does not
// concern count(*), since that gives a row even for an empty table.
Expected<std::int64_t, StoreFailure> LibraryStore::integer(std::string_view sql,
    std::optional<std::string_view> argument)
{
    auto prepared = statement(sql);
    if (!prepared)
        return failure(std::move(prepared).error());
    if (argument) {
        if (auto bound = bindText(*prepared, *argument, 1); !bound)
            return failure(std::move(bound).error());
    }
    if (sqlite3_step(prepared->pointer()) != SQLITE_ROW)
        return failure(StoreFailure(sqliteFailure()));
    // Read whole, also where a 32-bit value is expected: a version of 2^32 + 8 must not
    // pass for 8.
    return static_cast<std::int64_t>(sqlite3_column_int64(prepared->pointer(), 0));
}

// Counts stored rows without decoding them, so the number includes frames that framesForOpening
// would report as skipped.
Expected<std::int64_t, StoreFailure> LibraryStore::frameCount(const Identity<PlenixTag>& plenix)
{
    return integer("SELECT count(*) FROM frames WHERE plenix=?", plenix.text());
}

// Lists connectors in the order they were opened. A row without an opening order uses its rowid
// instead, both for sorting and in the result: NULL in row 7 reads as 7. Equal orders are settled
// by rowid.
Expected<std::vector<FrameConnector>, StoreFailure> LibraryStore::connectors(const Identity<PlenixTag>& plenix)
{
    auto prepared = statement("SELECT origin,child,COALESCE(opening_order,rowid) FROM frame_connectors WHERE plenix=? "
                              "ORDER BY COALESCE(opening_order,rowid),rowid");
    if (!prepared)
        return failure(std::move(prepared).error());
    if (auto bound = bindText(*prepared, plenix.text(), 1); !bound)
        return failure(std::move(bound).error());
    const auto uuidColumn = [&](int column) -> std::optional<Uuid> {
        const auto* text = sqlite3_column_text(prepared->pointer(), column);
        if (text == nullptr)
            return std::nullopt;
        return Uuid::parse(reinterpret_cast<const char*>(text));
    };
    std::vector<FrameConnector> result;
    while (true) {
        const int step = sqlite3_step(prepared->pointer());
        if (step == SQLITE_DONE)
            return result;
        if (step != SQLITE_ROW)
            return failure(StoreFailure(sqliteFailure()));
        const auto order = static_cast<std::int64_t>(sqlite3_column_int64(prepared->pointer(), 2));
        const auto origin = uuidColumn(0);
        const auto child = uuidColumn(1);
        // There is no skipping here: an order below 1 or an identity that is not a UUID fails the
        // whole read, and the connectors gathered so far are dropped.
        if (order < 1 || !origin || !child)
            return failure(StoreFailure(sqliteFailure()));
        result.push_back(FrameConnector {.plenix = plenix,
            .origin = Identity<FrameTag>(*origin),
            .child = Identity<FrameTag>(*child),
            .openingOrder = order});
    }
}

// Relies on the single row that the schema script puts into library_version; a new library answers
// 0.
Expected<std::int64_t, StoreFailure> LibraryStore::revision()
{
    return integer("SELECT revision FROM library_version");
}

} // namespace plenix::library
