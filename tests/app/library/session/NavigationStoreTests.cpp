// New tabs and page events against the real store: what a flush leaves in the library.

#include "tests/app/library/session/NavigationTesting.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto text = storedText;

// Runs one flush to its end and tells whether it saved. The optional keeps "no answer yet" apart
// from "answered with false".
bool flushed(Opened& opened)
{
    std::optional<bool> saved;
    opened.session().flush([&](bool done) { saved = done; });
    // Each poll that finds no answer moves the test clock on by 20 ms, so that waits measured on
    // that clock can run out while the main queue is pumped.
    EXPECT_TRUE(pumpUntil(opened.main, [&] {
        if (!saved)
            opened.clock.advance(20ms);
        return saved.has_value();
    }));
    // If the answer did not come in time, the expectation above has already failed and the result
    // counts as not saved.
    return saved.value_or(false);
}

TEST(NavigationStore, ANewTabIsOneFrameRowWithTheNormalisedAddressAndNoHistory)
{
    Opened opened("new-tab", writeThreePlenixes, {},
        [](PlenixLibrarySessionParameters& parameters) { parameters.makeSubmission = fakeSubmission; });
    auto& session = opened.session();
    const auto research = plenixId(plenixB);
    ASSERT_EQ(session.selected.peek(), research);
    const commandbar::CommandBarTarget target {commandbar::CommandBarTarget::NewTab {research}};
    ASSERT_TRUE(session.submit({commandbar::CommandBarIntent::OpenURL {" example.com/path "}}, target, false));
    ASSERT_TRUE(heldFrames(session).records.contains({3, 10}));
    const auto frame = heldFrames(session).records.at({3, 10}).id.text();

    ASSERT_TRUE(flushed(opened));
    // Three frames of this plenix come from the fixture and the new tab is the fourth.
    EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frames WHERE plenix='") + plenixB + "'"), "4");
    // The payload is cast to text so that json_extract reads it as JSON. This checks the stored
    // address itself and not the session's copy.
    EXPECT_EQ(text(opened.root,
                  "SELECT json_extract(CAST(payload AS TEXT), '$.content.webpage._0') FROM frames WHERE id='" + frame
                      + "'"),
        "https://example.com/path");
    EXPECT_EQ(text(opened.root, "SELECT plenix FROM frames WHERE id='" + frame + "'"), plenixB);
    // No page has reported a history for the new tab, so its row stands alone.
    EXPECT_EQ(text(opened.root, "SELECT COUNT(*) FROM history_entries WHERE frame='" + frame + "'"), "0");
}

TEST(NavigationStore, ADeletedFrameLeavesTheLibraryAndAnArchivedOneStays)
{
    Opened opened("removed", writeThreePlenixes);
    auto& session = opened.session();
    // A fixed calendar makes the archive time predictable, so the stored number can be compared as
    // text further down.
    session.setCalendar([] { return Date {700000123.0}; });
    bool archived = false;
    // A waiting archive is what decides the outcome. Frame 2 has one and will be archived, while
    // frame 1 has none and will be deleted by the same kind of event.
    heldFrames(session).pendingArchives[{3, 2}] = [&] { archived = true; };
    native::BrowserEvent removed;
    removed.setKind(native::BrowserEventKind::frameRemoved);
    removed.plenixID = 3;
    removed.frameID = 2;
    session.receive(removed);
    // The same event object is reused with another frame, so frame 2 is handled before frame 1 and
    // both changes go into one flush.
    removed.frameID = 1;
    session.receive(removed);
    EXPECT_TRUE(archived);
    ASSERT_TRUE(flushed(opened));

    EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frames WHERE id='") + frame1 + "'"), "0");
    // The history rows must go with their frame, or they would refer to a frame that no longer
    // exists.
    EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM history_entries WHERE frame='") + frame1 + "'"), "0");
    EXPECT_EQ(text(opened.root,
                  std::string("SELECT json_extract(CAST(payload AS TEXT), '$.archivedAt') FROM frames WHERE id='")
                      + frame2 + "'"),
        "700000123.0");
    // Deleting frame 1 also has to clear the connectors of this plenix, although the archived
    // frame 2 keeps its row.
    EXPECT_EQ(text(opened.root, std::string("SELECT COUNT(*) FROM frame_connectors WHERE plenix='") + plenixB + "'"),
        "0");
}

// One frame row and one plenix row that no longer decode, and a connector to the frame.
constexpr const char* damagedFrame = "F8000000-0000-4000-8000-000000000008";
// This row's payload will not even parse, so no name can be read from it and the notice shows this
// id instead.
constexpr const char* damagedPlenix = "D0000000-0000-4000-8000-000000000009";
// This is valid JSON with a readable name but an unusable placement. The frame cannot be decoded,
// yet the notice can still call it "Notes page".
constexpr const char* damagedFramePayload = R"({"name":"Notes page","placement":"lost"})";

void writeDamagedRows(const std::filesystem::path& root)
{
    writeThreePlenixes(root);
    FixtureFile file(root, false);
    file.plenix(damagedPlenix, "not json");
    file.frame(damagedFrame, plenixB, damagedFramePayload);
    // A readable frame inside the unreadable plenix. It adds no notice of its own, as the test
    // expects exactly two.
    file.frame("F7000000-0000-4000-8000-000000000007", damagedPlenix,
        framePayload("F7000000-0000-4000-8000-000000000007", damagedPlenix, 1, false));
    // The damaged frame is the child of this connector, which is how the test later finds the row.
    file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 12)", {damagedFrame, frame1, plenixB});
}

// Hex shows the exact bytes, so the comparison also works for payloads that do not decode. The
// table name is joined into the statement because SQL cannot bind a table name as a parameter.
std::optional<std::string> storedBytes(const std::filesystem::path& root, const std::string& table, const char* id)
{
    return text(root, "SELECT hex(payload) FROM " + table + " WHERE id='" + id + "'");
}

TEST(NavigationStore, RowsThatNoLongerDecodeStayAsTheyWereWhileTheRestOpensAndSavesItsEdits)
{
    std::filesystem::path kept;
    std::map<std::string, std::optional<std::string>> before;
    {
        // The inner block ends the first window before its library file is copied, so nothing is
        // still writing to it. The path and the recorded bytes are declared outside because the
        // second half needs them.
        Opened opened("damaged", writeDamagedRows, {},
            [](PlenixLibrarySessionParameters& parameters) { parameters.makeSubmission = fakeSubmission; });
        auto& session = opened.session();
        const auto research = plenixId(plenixB);
        before = {{"frame", storedBytes(opened.root, "frames", damagedFrame)},
            {"plenix", storedBytes(opened.root, "plenixes", damagedPlenix)}};

        // The plenix opens with its other frames; both rows are named.
        ASSERT_EQ(session.selected.peek(), research);
        // The damaged frame is left out of the three held frames, and its connector out of the
        // held connectors.
        EXPECT_EQ(heldFrames(session).records.size(), 3u);
        EXPECT_EQ(heldFrames(session).connectors.size(), 1u);
        EXPECT_EQ(session.notices.peek(),
            (std::vector<LibraryNotice> {{"skipped.plenixes",
                                             std::string(
                                                 "A saved plenix could not be read and is not shown. Its original data "
                                                 "has been preserved. Not shown: \u201C")
                                                 + damagedPlenix + "\u201D."},
                {"skipped.frames",
                    "A saved frame could not be read and is not shown. Its original data has been preserved. Not "
                    "shown: "
                    "\u201CNotes page\u201D in \u201CResearch\u201D."}}));

        // A rename and a new tab make the flush write both a plenix row and a frame row, so the
        // damaged rows are tested against real saves next to them.
        ASSERT_TRUE(session.rename("Renamed", research));
        const commandbar::CommandBarTarget target {commandbar::CommandBarTarget::NewTab {research}};
        ASSERT_TRUE(session.submit({commandbar::CommandBarIntent::OpenURL {"example.com"}}, target, false));
        ASSERT_TRUE(flushed(opened));
        EXPECT_EQ(storedBytes(opened.root, "frames", damagedFrame), before["frame"]);
        EXPECT_EQ(storedBytes(opened.root, "plenixes", damagedPlenix), before["plenix"]);
        // The connector is not held in memory, but its row must survive the save, or the damaged
        // frame would lose its parent.
        EXPECT_EQ(text(opened.root,
                      std::string("SELECT COUNT(*) FROM frame_connectors WHERE child='") + damagedFrame + "'"),
            "1");
        kept = opened.root;
    }
    // The first window and its store are gone: the copy is the library as it was left.

    Opened again("damaged-again", [&](const std::filesystem::path& root) {
        std::filesystem::copy_file(kept / "library.sqlite", root / "library.sqlite");
    });
    auto& session = again.session();
    ASSERT_EQ(session.selected.peek(), plenixId(plenixB));
    EXPECT_EQ(session.plenixes().peek()[1].name, "Renamed");
    // The three readable frames and the tab added before the copy. The damaged frame is skipped
    // again, and both notices come back.
    EXPECT_EQ(heldFrames(session).records.size(), 4u);
    EXPECT_EQ(session.notices.peek().size(), 2u);
    EXPECT_EQ(storedBytes(again.root, "frames", damagedFrame), before["frame"]);
    EXPECT_EQ(storedBytes(again.root, "plenixes", damagedPlenix), before["plenix"]);
}

} // namespace
} // namespace plenix::library::testing
