// Changes per second committed to a library in a temporary folder, in batches of 1, 16
// and 256 frame records: one transaction and one full sync per batch. The same on
// memory-backed storage shows what the store costs without the disk's sync. The floor
// rows write the same rows into a library of the same schema through bare SQLite calls,
// with the same pragmas and statements, each prepared once, and payloads encoded
// beforehand: what the store's own work adds is the gap between the two. One row commits
// in memory with the undo list of removed bookmarks' icons full, as after a user cleared the bookmarks.

#include "app/library/records/RecordCoding.h"
#include "app/library/store/LibraryStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace plenix::library;

constexpr std::size_t framePool = 4096;

// A library in its own folder with one plenix, and a pool of web frames rewritten in turn
// so that the file stops growing after a while. Copies of one record with numbered ids: a
// default record draws random identities.
struct Fixture {
    std::filesystem::path root;
    std::unique_ptr<LibraryStore> store;
    std::vector<FrameRecord> frames;
    std::string error;

    Fixture(const std::filesystem::path& folder, const char* kind, std::int64_t batch)
        : root(folder
            / ("plenix-bench-library-commit-" + std::to_string(getpid()) + "-" + kind + "-" + std::to_string(batch)))
    {
        std::filesystem::remove_all(root);
        auto opened = LibraryStore::open(root);
        if (!opened) {
            error = opened.error().description();
            return;
        }
        store = std::move(*opened);
        PlenixRecord plenix;
        plenix.name = "Bench";
        if (!store->commit({LibraryChange::plenix(plenix)})) {
            error = "cannot save the plenix";
            return;
        }
        FrameRecord model;
        model.plenix = plenix.id;
        frames.assign(framePool, model);
        for (std::size_t index = 0; index < frames.size(); ++index) {
            Uuid::Bytes bytes {};
            bytes[14] = static_cast<std::uint8_t>(index >> 8);
            bytes[15] = static_cast<std::uint8_t>(index);
            frames[index].id = Identity<FrameTag>(Uuid(bytes));
            frames[index].name = "Frame " + std::to_string(index);
            frames[index].content = FrameContent::webpage("https://bench.test/page/" + std::to_string(index));
            frames[index].placement = Placement {double(index), double(index), 640, 480, index};
        }
    }
    ~Fixture()
    {
        store.reset();
        std::filesystem::remove_all(root);
    }
};

// 64 bookmarks, each with a page and a bookmark icon of 32 by 32 pixels, saved and then removed:
// the store keeps their icons for an undo.
std::string fillUndoList(LibraryStore& store)
{
    const auto raster = [](std::uint8_t fill) {
        std::vector<std::uint8_t> data(2 + 32 * 32 * 4, fill);
        data[0] = 32;
        data[1] = 32;
        return *FaviconRaster::create(std::move(data));
    };
    for (std::size_t index = 0; index < LibraryStore::maximumRemovedBookmarkIcons; ++index) {
        const SavedBookmark saved {Uuid::random(), "https://bookmark" + std::to_string(index) + ".test/", "Bookmark"};
        const auto fill = static_cast<std::uint8_t>(index);
        if (!store.commit({LibraryChange::bookmarks({saved}),
                LibraryChange::favicon(Identity<FrameTag>(), Identity<ArtifactTag>(), saved.address, raster(fill),
                    BookmarkIconUpdate::distinct(raster(fill ^ 0xff)), saved.id)}))
            return "cannot save a bookmark";
    }
    if (!store.commit({LibraryChange::bookmarks({})}))
        return "cannot remove the bookmarks";
    if (store.removedBookmarkIcons().size() != LibraryStore::maximumRemovedBookmarkIcons)
        return "the undo list is not full";
    return {};
}

void commitBatchesIn(benchmark::State& state, const std::filesystem::path& folder, bool withUndoList = false)
{
    Fixture fixture(folder, withUndoList ? "undo" : "store", state.range(0));
    if (fixture.error.empty() && withUndoList)
        fixture.error = fillUndoList(*fixture.store);
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    auto& frames = fixture.frames;
    const auto batchSize = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    std::vector<LibraryChange> batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch.clear();
        for (std::size_t count = 0; count < batchSize; ++count) {
            auto& frame = frames[next++ % frames.size()];
            frame.placement.x += 1;
            batch.push_back(LibraryChange::frame(frame));
        }
        state.ResumeTiming();
        auto committed = fixture.store->commit(batch);
        if (!committed) {
            state.SkipWithError(committed.error().description().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batchSize));
}

// The same batches through bare SQLite on the library file the store created.
void floorBatchesIn(benchmark::State& state, const std::filesystem::path& folder)
{
    Fixture fixture(folder, "floor", state.range(0));
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    const std::string file = (fixture.root / LibraryStore::databaseName).string();
    fixture.store.reset();
    sqlite3* db = nullptr;
    // Opened as the store opens it: its serialized mode is fixed, so its locking is part of the floor.
    if (sqlite3_open_v2(file.c_str(), &db, LibraryStore::openFlags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot open the library file");
        return;
    }
    const char* pragmas = "PRAGMA busy_timeout=2000;"
                          "PRAGMA foreign_keys=ON;"
                          "PRAGMA journal_mode=WAL;"
                          "PRAGMA synchronous=FULL;"
                          "PRAGMA fullfsync=ON;"
                          "PRAGMA checkpoint_fullfsync=ON;"
                          "PRAGMA wal_autocheckpoint=256;"
                          "PRAGMA journal_size_limit=4194304;";
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* bump = nullptr;
    sqlite3_stmt* revision = nullptr;
    const bool ready = sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(db,
               "INSERT INTO frames(id,plenix,asset,payload) VALUES(?,?,?,?) ON CONFLICT(id) DO UPDATE "
               "SET plenix=excluded.plenix,asset=excluded.asset,payload=excluded.payload",
               -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v3(db, "UPDATE library_version SET revision=revision+1", -1, SQLITE_PREPARE_PERSISTENT,
               &bump, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v3(db, "SELECT revision FROM library_version", -1, SQLITE_PREPARE_PERSISTENT, &revision,
               nullptr)
            == SQLITE_OK;
    const auto step = [&](sqlite3_stmt* statement, int expected) {
        const bool done = sqlite3_step(statement) == expected;
        sqlite3_reset(statement);
        return done;
    };
    auto& frames = fixture.frames;
    const auto batchSize = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    struct Row {
        std::string id;
        std::string plenix;
        std::string payload;
    };
    std::vector<Row> batch;
    for (auto _ : state) {
        if (!ready)
            break;
        state.PauseTiming();
        batch.clear();
        for (std::size_t count = 0; count < batchSize; ++count) {
            auto& frame = frames[next++ % frames.size()];
            frame.placement.x += 1;
            auto payload = encodeRecord(frame);
            batch.push_back({frame.id.text(), frame.plenix.text(), payload ? std::move(*payload) : std::string()});
        }
        state.ResumeTiming();
        bool written = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const Row& row : batch) {
            sqlite3_bind_text(upsert, 1, row.id.data(), int(row.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, row.plenix.data(), int(row.plenix.size()), SQLITE_STATIC);
            sqlite3_bind_blob64(upsert, 4, row.payload.data(), row.payload.size(), SQLITE_STATIC);
            written = written && step(upsert, SQLITE_DONE);
        }
        written = written && step(bump, SQLITE_DONE) && step(revision, SQLITE_ROW)
            && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!written) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    if (!ready)
        state.SkipWithError(sqlite3_errmsg(db));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batchSize));
    sqlite3_finalize(upsert);
    sqlite3_finalize(bump);
    sqlite3_finalize(revision);
    sqlite3_close(db);
}

void commitBatches(benchmark::State& state)
{
    commitBatchesIn(state, std::filesystem::temp_directory_path());
}

void commitBatchesInMemory(benchmark::State& state)
{
    if (!std::filesystem::is_directory("/dev/shm")) {
        state.SkipWithError("no memory-backed folder");
        return;
    }
    commitBatchesIn(state, "/dev/shm");
}

void commitBatchesInMemoryWithUndoList(benchmark::State& state)
{
    if (!std::filesystem::is_directory("/dev/shm")) {
        state.SkipWithError("no memory-backed folder");
        return;
    }
    commitBatchesIn(state, "/dev/shm", true);
}

void floorBatches(benchmark::State& state)
{
    floorBatchesIn(state, std::filesystem::temp_directory_path());
}

void floorBatchesInMemory(benchmark::State& state)
{
    if (!std::filesystem::is_directory("/dev/shm")) {
        state.SkipWithError("no memory-backed folder");
        return;
    }
    floorBatchesIn(state, "/dev/shm");
}

BENCHMARK(commitBatches)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(floorBatches)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(commitBatchesInMemory)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(commitBatchesInMemoryWithUndoList)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(floorBatchesInMemory)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
