/*
 * Builds ready-made library records and gives commit tests a fixture whose store already holds one
 * plenix. A test wraps the records in LibraryChange values and passes them to one of three commit
 * helpers, chosen by the outcome it expects: a revision, an error description or a refusal. Table
 * counts read through the database then show what was written.
 */
#pragma once

#include "tests/app/library/store/StoreTesting.h"

#include "app/library/changes/LibraryChange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plenix::library::testing {

inline PlenixRecord plenixRecord(const std::string& name)
{
    PlenixRecord record;
    record.name = name;
    record.open = true;
    return record;
}

inline FrameRecord webFrame(const Identity<PlenixTag>& plenix, const std::string& address)
{
    FrameRecord record;
    record.plenix = plenix;
    record.content = FrameContent::webpage(address);
    record.placement = Placement {10, 20, 300, 200, 1};
    record.restoration = ViewerRestoration::none();
    return record;
}

// The entry takes its frame id, artifact and content from the frame, so it matches that frame as
// it is at the time of the call.
inline HistoryEntry historyEntry(const FrameRecord& frame, std::int64_t order)
{
    HistoryEntry entry;
    entry.frame = frame.id;
    entry.artifact = frame.artifact;
    entry.title = "entry";
    entry.content = frame.content;
    entry.restoration = ViewerRestoration::none();
    entry.order = order;
    return entry;
}

// Two calls with the same address give two different bookmarks, because the id is random.
inline SavedBookmark bookmark(const std::string& address)
{
    return SavedBookmark {Uuid::random(), address, "Title of " + address};
}

// A raster of the given side filled with one byte value, so distinct fills are distinct icons.
inline FaviconRaster raster(std::uint8_t fill, std::uint8_t side = 2)
{
    // Two leading bytes hold the sides and four bytes per pixel follow, so side 2 needs 2 + 2 × 2
    // × 4 = 18 bytes. The sides overwrite the fill in the first two.
    std::vector<std::uint8_t> data(2 + std::size_t(side) * side * 4, fill);
    data[0] = side;
    data[1] = side;
    return *FaviconRaster::create(std::move(data));
}

inline themes::ThemePreference rosePreference()
{
    return themes::ThemePreference(themes::ThemeSeed::rose(), std::string("Rose"), themes::ThemeAppearance::dark,
        themes::ThemeBackground::solid);
}

// A store with one plenix already saved, the start of most commit cases.
class CommitTest : public OpenStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, as `store_` is checked and used right after it.
        OpenStoreTest::SetUp();
        ASSERT_NE(store_, nullptr);
        commitOK({LibraryChange::plenix(home_)});
    }

    std::int64_t commitOK(const std::vector<LibraryChange>& changes, std::optional<std::uint64_t> revision = {},
        const std::vector<Uuid>& retaining = {})
    {
        // commit() takes the retained ids before the revision, the reverse of this helper's
        // parameters. A failure is reported with its description and yields -1.
        auto committed = store_->commit(changes, retaining, revision);
        EXPECT_TRUE(committed.has_value()) << (committed ? "" : committed.error().description());
        return committed.value_or(-1);
    }

    std::string commitFailure(const std::vector<LibraryChange>& changes, std::optional<std::uint64_t> revision = {})
    {
        auto committed = store_->commit(changes, {}, revision);
        EXPECT_FALSE(committed.has_value());
        // An unexpected success returns a marker text, so a comparison with the expected
        // description fails readably.
        return committed ? std::string("<committed>") : committed.error().description();
    }

    // The refusal a failed commit names, if it names one.
    std::optional<LibraryRefusal> commitRefusal(const std::vector<LibraryChange>& changes)
    {
        // Unlike the other two helpers this records no test failure. An empty result means either
        // that the commit succeeded or that its error carries no library failure.
        auto committed = store_->commit(changes, {}, std::nullopt);
        if (committed || !committed.error().libraryFailure())
            return std::nullopt;
        return committed.error().libraryFailure()->kind;
    }

    std::string count(const std::string& table) { return db_->value("SELECT count(*) FROM " + table); }

    PlenixRecord home_ = plenixRecord("Home");
    Identity<PlenixTag> homeId() const { return home_.id; }
};

} // namespace plenix::library::testing
