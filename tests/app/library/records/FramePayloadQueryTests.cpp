// The library's queries read three paths of a stored frame payload with SQLite's JSON
// functions; the payloads written here must keep them where the queries look.

#include "app/library/records/FrameRecord.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

namespace plenix::library {
namespace {

// unique_ptr does not call its deleter on null, so an unopened database needs no check here.
// sqlite3_close refuses while statements are still open, which is why statements live in locals
// and the database in the fixture.
struct DatabaseClose {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Gives each test its own in-memory database with just an id and a payload column. Records go in
// through encodeRecord and come out through json_extract, so the JSON layout that gets written is
// checked against the paths that are read.
class RecordsFramePayloadQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        database_.reset(raw);
        ASSERT_EQ(sqlite3_exec(database_.get(), "CREATE TABLE frames (id TEXT PRIMARY KEY, payload TEXT NOT NULL)",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
    }

    Statement prepare(const char* sql)
    {
        sqlite3_stmt* raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database_.get(), sql, -1, &raw, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database_.get());
        return Statement(raw);
    }

    void store(const FrameRecord& record)
    {
        const auto payload = encodeRecord(record);
        // A fatal assertion, because the payload is dereferenced when it is bound below.
        ASSERT_TRUE(payload) << payload.error().description();
        auto insert = prepare("INSERT INTO frames (id, payload) VALUES (?1, ?2)");
        const std::string id = record.id.text();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on the string's lifetime.
        sqlite3_bind_text(insert.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 2, payload->c_str(), static_cast<int>(payload->size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE) << sqlite3_errmsg(database_.get());
    }

    // The text at `path` of the frame's payload; none when SQLite finds SQL NULL there.
    std::optional<std::string> extract(const Identity<FrameTag>& frame, const char* path)
    {
        auto select = prepare("SELECT json_extract(payload, ?2) FROM frames WHERE id = ?1");
        const std::string id = frame.text();
        sqlite3_bind_text(select.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC makes no copy: path must stay alive until the statement is finalized, as
        // string literals do.
        sqlite3_bind_text(select.get(), 2, path, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
        // json_extract gives SQL NULL for a path that does not exist as well as for a JSON null,
        // so nullopt stands for both.
        if (sqlite3_column_type(select.get(), 0) == SQLITE_NULL)
            return std::nullopt;
        // SQLite converts numbers to text here, which is why a date comes back as a string. The
        // buffer belongs to the statement, so it is copied before the statement is finalized.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
    }

    Database database_;
};

// Leaves id and artifact at their defaults. The ids must differ between records, since id is the
// primary key of the table.
FrameRecord webFrame(std::string address)
{
    return FrameRecord {
        .name = "Example",
        .content = FrameContent::webpage(std::move(address)),
        .placement = {.x = 0, .y = 0, .width = 800, .height = 600, .stacking = 1},
        .restoration = ViewerRestoration::none(),
    };
}

TEST_F(RecordsFramePayloadQueries, StoreReadsAddressArtifactAndArchiveDate)
{
    const FrameRecord live = webFrame("https://example.com/a?q=1");
    FrameRecord archived = webFrame("https://example.com/b");
    // The half is exact in binary, so the number returns as the same text, 789000000.5.
    archived.archivedAt = Date {789000000.5};
    FrameRecord media = webFrame("");
    media.content =
        FrameContent::media(MediaSource {.kind = MediaKind::pdf, .originalName = "a.pdf", .originalPath = "/a.pdf"});
    store(live);
    store(archived);
    store(media);

    EXPECT_EQ(extract(live.id, "$.content.webpage._0"), "https://example.com/a?q=1");
    EXPECT_EQ(extract(live.id, "$.artifact.rawValue"), live.artifact.text());
    EXPECT_EQ(extract(live.id, "$.archivedAt"), std::nullopt);
    EXPECT_EQ(extract(archived.id, "$.archivedAt"), "789000000.5");
    // A media frame has no webpage key at all, so the path gives NULL and not an empty string.
    EXPECT_EQ(extract(media.id, "$.content.webpage._0"), std::nullopt);

    // The artifact text in the payload compares equal with key text written from identities,
    // which is what the thumbnail and icon queries rely on.
    auto matching = prepare("SELECT COUNT(*) FROM frames WHERE json_extract(payload, '$.artifact.rawValue') = ?1 "
                            "AND json_extract(payload, '$.content.webpage._0') = ?2 "
                            "AND json_extract(payload, '$.archivedAt') IS NULL "
                            "AND json_extract(payload, '$.id.rawValue') = id");
    const std::string artifact = live.artifact.text();
    sqlite3_bind_text(matching.get(), 1, artifact.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(matching.get(), 2, "https://example.com/a?q=1", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(matching.get()), SQLITE_ROW);
    // Only live matches. archived fails on its address and its date, and media has no address, so
    // comparing its NULL is not true. The last condition also ties the id inside the payload to
    // the id column.
    EXPECT_EQ(sqlite3_column_int(matching.get(), 0), 1);
}

} // namespace
} // namespace plenix::library
