// New tabs and page events against the real store: what a flush leaves in the library.

#include "tests/app/library/session/NavigationTesting.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::library::testing {
namespace {

    using namespace std::chrono_literals;

    std::optional<std::string> text(const std::filesystem::path& root, const std::string& sql)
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

    bool flushed(Opened& opened)
    {
        std::optional<bool> saved;
        opened.session().flush([&](bool done) { saved = done; });
        EXPECT_TRUE(pumpUntil(opened.main, [&] {
            if (!saved)
                opened.clock.advance(20ms);
            return saved.has_value();
        }));
        return saved.value_or(false);
    }

    TEST(NavigationStore, ANewTabIsOneFrameRowWithTheNormalisedAddressAndNoHistory)
    {
        Opened opened("new-tab", writeThreePlenixes, {},
            [](PlenixLibrarySessionParameters& parameters) { parameters.makeSubmission = fakeSubmission; });
        auto& session = opened.session();
        const auto research = plenixId(plenixB);
        ASSERT_EQ(session.selected.peek(), research);
        const CommandBarTarget target {CommandBarTarget::Kind::newTab, research, std::nullopt};
        ASSERT_TRUE(session.submit({CommandBarIntent::OpenURL {" example.com/path "}}, target, false));
        ASSERT_TRUE(session.records.contains({3, 10}));
        const auto frame = session.records.at({3, 10}).id.text();

        ASSERT_TRUE(flushed(opened));
        EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frames WHERE plenix='") + plenixB + "'"), "4");
        EXPECT_EQ(text(opened.root, "SELECT json_extract(CAST(payload AS TEXT), '$.content.webpage._0') FROM frames WHERE id='" + frame + "'"),
            "https://example.com/path");
        EXPECT_EQ(text(opened.root, "SELECT plenix FROM frames WHERE id='" + frame + "'"), plenixB);
        EXPECT_EQ(text(opened.root, "SELECT COUNT(*) FROM history_entries WHERE frame='" + frame + "'"), "0");
    }

    TEST(NavigationStore, ADeletedFrameLeavesTheLibraryAndAnArchivedOneStays)
    {
        Opened opened("removed", writeThreePlenixes);
        auto& session = opened.session();
        session.calendar = [] { return Date {700000123.0}; };
        bool archived = false;
        session.pendingArchives[{3, 2}] = [&] { archived = true; };
        native::BrowserEvent removed;
        removed.setKind(native::BrowserEventKind::frameRemoved);
        removed.plenixID = 3;
        removed.frameID = 2;
        session.receive(removed);
        removed.frameID = 1;
        session.receive(removed);
        EXPECT_TRUE(archived);
        ASSERT_TRUE(flushed(opened));

        EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frames WHERE id='") + frame1 + "'"), "0");
        EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM history_entries WHERE frame='") + frame1 + "'"), "0");
        EXPECT_EQ(text(opened.root, std::string("SELECT json_extract(CAST(payload AS TEXT), '$.archivedAt') FROM frames WHERE id='")
                      + frame2 + "'"),
            "700000123.0");
        EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frame_connectors WHERE plenix='") + plenixB + "'"), "0");
    }

} // namespace
} // namespace plenix::library::testing
