#pragma once

// A library written by plain SQL in a temporary folder, and a regular window opened on it
// with the real store and a fake bridge.

#include "SessionTesting.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <sqlite3.h>

namespace plenix::library::testing {

inline constexpr const char* plenixA = "A0000000-0000-4000-8000-000000000001";
inline constexpr const char* plenixB = "B0000000-0000-4000-8000-000000000002";
inline constexpr const char* plenixC = "C0000000-0000-4000-8000-000000000003";
inline constexpr const char* frame1 = "F1000000-0000-4000-8000-000000000001";
inline constexpr const char* frame2 = "F2000000-0000-4000-8000-000000000002";
inline constexpr const char* frame3 = "F3000000-0000-4000-8000-000000000003";
inline constexpr const char* artifact = "AA000000-0000-4000-8000-0000000000AA";
inline constexpr const char* entry1 = "E1000000-0000-4000-8000-000000000001";
inline constexpr const char* entry2 = "E2000000-0000-4000-8000-000000000002";

// The tables the scene reads, as the library's file format defines them; opening adds the rest.
inline constexpr const char* schema = R"(
CREATE TABLE library_version(version INTEGER NOT NULL, revision INTEGER NOT NULL);
INSERT INTO library_version VALUES(8, 0);
CREATE TABLE plenixes(id TEXT PRIMARY KEY, payload BLOB NOT NULL);
CREATE TABLE frames(id TEXT PRIMARY KEY, plenix TEXT NOT NULL REFERENCES plenixes(id) ON DELETE CASCADE,
    asset TEXT, payload BLOB NOT NULL);
CREATE UNIQUE INDEX frames_identity_plenix ON frames(id, plenix);
CREATE TABLE history_entries(id TEXT PRIMARY KEY, frame TEXT NOT NULL REFERENCES frames(id) ON DELETE CASCADE,
    asset TEXT, position INTEGER NOT NULL, payload BLOB NOT NULL);
CREATE TABLE frame_connectors(child TEXT PRIMARY KEY, origin TEXT NOT NULL, plenix TEXT NOT NULL,
    opening_order INTEGER, CHECK(child != origin),
    FOREIGN KEY(child, plenix) REFERENCES frames(id, plenix) ON DELETE CASCADE,
    FOREIGN KEY(origin, plenix) REFERENCES frames(id, plenix) ON DELETE CASCADE);
CREATE TABLE plenix_themes(plenix TEXT PRIMARY KEY REFERENCES plenixes(id) ON DELETE CASCADE, payload BLOB NOT NULL);
)";

inline std::string id(const char* uuid)
{
    return std::string(R"({"rawValue":")") + uuid + R"("})";
}

inline std::string plenixPayload(const char* uuid, const std::string& name, bool open, double x = 0)
{
    return R"({"camera":{"scale":2.0,"x":)" + std::to_string(x) + R"(,"y":-3.0},"id":)" + id(uuid) + R"(,"name":")"
        + name + R"(","open":)" + (open ? "true" : "false") + "}";
}

inline std::string framePayload(const char* uuid, const char* plenix, std::uint64_t stacking, bool archived,
    std::optional<const char*> current = std::nullopt)
{
    std::string payload = R"({"artifact":)" + id(artifact)
        + R"(,"content":{"webpage":{"_0":"http://127.0.0.1/a"}},"id":)" + id(uuid)
        + R"(,"name":"A page","placement":{"height":300.0,"stacking":)" + std::to_string(stacking)
        + R"(,"width":400.0,"x":10.0,"y":20.0},"plenix":)" + id(plenix) + R"(,"restoration":{"none":{}})";
    if (current)
        payload += R"(,"historyEntry":)" + id(*current);
    if (archived)
        payload += R"(,"archivedAt":700000000.0)";
    return payload + "}";
}

inline std::string historyPayload(const char* uuid, const char* frame, int order)
{
    return R"({"artifact":)" + id(artifact) + R"(,"content":{"webpage":{"_0":"http://127.0.0.1/a"}},"frame":)"
        + id(frame) + R"(,"id":)" + id(uuid) + R"(,"order":)" + std::to_string(order)
        + R"(,"restoration":{"none":{}},"title":"A"})";
}

class FixtureFile {
public:
    explicit FixtureFile(const std::filesystem::path& root, bool create = true)
    {
        EXPECT_EQ(sqlite3_open((root / "library.sqlite").c_str(), &m_db), SQLITE_OK);
        if (create)
            run(schema);
    }
    ~FixtureFile() { sqlite3_close(m_db); }

    void run(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    }
    void insert(const std::string& sql, const std::vector<std::string>& values)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        for (std::size_t index = 0; index < values.size(); ++index)
            sqlite3_bind_text(statement, static_cast<int>(index + 1), values[index].c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }
    void plenix(const char* uuid, const std::string& payload)
    {
        insert("INSERT INTO plenixes VALUES(?1, CAST(?2 AS BLOB))", {uuid, payload});
    }
    void frame(const char* uuid, const char* plenix, const std::string& payload)
    {
        insert("INSERT INTO frames(id, plenix, payload) VALUES(?1, ?2, CAST(?3 AS BLOB))", {uuid, plenix, payload});
    }

private:
    sqlite3* m_db = nullptr;
};

// Three plenixes; the second, the first one open, holds three frames (the last archived),
// a history of two entries, a connector and a theme.
inline void writeThreePlenixes(const std::filesystem::path& root)
{
    FixtureFile file(root);
    file.plenix(plenixA, plenixPayload(plenixA, "Closed", false));
    file.plenix(plenixB, plenixPayload(plenixB, "Research", true, 12.5));
    file.plenix(plenixC, plenixPayload(plenixC, "Later", true));
    file.frame(frame1, plenixB, framePayload(frame1, plenixB, 5, false, entry2));
    file.frame(frame2, plenixB, framePayload(frame2, plenixB, 9, false));
    file.frame(frame3, plenixB, framePayload(frame3, plenixB, 40, true));
    file.insert("INSERT INTO history_entries(id, frame, position, payload) VALUES(?1, ?2, 2, CAST(?3 AS BLOB))",
        {entry2, frame1, historyPayload(entry2, frame1, 2)});
    file.insert("INSERT INTO history_entries(id, frame, position, payload) VALUES(?1, ?2, 1, CAST(?3 AS BLOB))",
        {entry1, frame1, historyPayload(entry1, frame1, 1)});
    file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 7)", {frame2, frame1, plenixB});
    file.insert("INSERT INTO plenix_themes VALUES(?1, CAST(?2 AS BLOB))",
        {plenixB,
            R"({"appearance":"dark","background":"solid","recipe":1,"schema":1,"seed":{"chroma":0.1,"hue":210.0,"lightness":0.6}})"});
}

inline constexpr const char* connectedFrame = "F9000000-0000-4000-8000-000000000009";

// One open plenix with two frames side by side and the connector from the first to the second;
// with `darkTheme`, the plenix has a dark theme of its own.
inline void writeConnectedPair(const std::filesystem::path& root, bool darkTheme)
{
    FixtureFile file(root);
    file.plenix(plenixB, plenixPayload(plenixB, "Research", true));
    file.frame(frame1, plenixB, framePayload(frame1, plenixB, 5, false));
    std::string second = framePayload(connectedFrame, plenixB, 9, false);
    const std::string from = R"("x":10.0,"y":20.0)";
    second.replace(second.find(from), from.size(), R"("x":560.0,"y":120.0)");
    file.frame(connectedFrame, plenixB, second);
    file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 1)", {connectedFrame, frame1, plenixB});
    if (darkTheme)
        file.insert("INSERT INTO plenix_themes VALUES(?1, CAST(?2 AS BLOB))",
            {plenixB,
                R"({"appearance":"dark","background":"solid","recipe":1,"schema":1,"seed":{"chroma":0.1,"hue":210.0,"lightness":0.6}})"});
}

// The first column of the first row of a query on the library file, read apart from the store.
inline std::optional<std::string> storedText(const std::filesystem::path& root, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((root / "library.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::optional<std::string> value;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

inline Identity<PlenixTag> plenixId(const char* uuid)
{
    return Identity<PlenixTag>(*Uuid::parse(uuid));
}

struct Opened {
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::filesystem::path root;
    RegularWindowLibrary windows {main};
    std::unique_ptr<Window> window;
    std::vector<std::uint64_t> evicted;

    explicit Opened(const std::string& name, const std::function<void(const std::filesystem::path&)>& fill,
        const std::function<void(FakeBridge&)>& prepare = {},
        const std::function<void(PlenixLibrarySessionParameters&)>& adjust = {})
        : root(temporaryLibrary(name))
    {
        fill(root);
        window = std::make_unique<Window>(&windows, nullptr, root, adjust);
        if (prepare)
            prepare(window->bridge);
        session().setEvicted([this](std::uint64_t handle) { evicted.push_back(handle); });
        session().open(timers, main);
        EXPECT_TRUE(pumpUntil(main, [&] { return !session().opening(); }));
    }
    ~Opened()
    {
        session().stopMaintenance();
        session().retire();
        main.runUntilIdle();
    }
    PlenixLibrarySession& session() { return *window->session; }
    FakeBridge& bridge() { return window->bridge; }
    bool select(const Identity<PlenixTag>& plenix)
    {
        std::optional<bool> result;
        session().selectPlenix(plenix, [&](bool selected) { result = selected; });
        EXPECT_TRUE(pumpUntil(main, [&] { return result.has_value(); }));
        return result.value_or(false);
    }
};

} // namespace plenix::library::testing
