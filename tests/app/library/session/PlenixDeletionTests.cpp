// Deleting the selected plenix against the real store: what the library holds afterwards,
// the plenix that stays, pages that will not close, and failures while draining.

#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/NavigationTesting.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;
using Outcome = PlenixLibrarySession::Outcome;

std::int64_t count(const std::filesystem::path& root, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((root / "library.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The doomed plenix's rows in every table that holds them.
std::map<std::string, std::int64_t> rowsOf(const std::filesystem::path& root, const char* plenix)
{
    const std::string frames = std::string("(SELECT id FROM frames WHERE plenix='") + plenix + "')";
    // History and thumbnails are matched by the three fixed frame ids and not through the frames
    // table: once the frames are deleted such a lookup would find no ids, and orphaned rows would
    // be counted as 0. These two counts therefore concern Research's frames whichever plenix is
    // passed. The map sorts its keys, so expected maps may list them in any order.
    return {
        {"plenixes", count(root, std::string("SELECT COUNT(*) FROM plenixes WHERE id='") + plenix + "'")},
        {"frames", count(root, std::string("SELECT COUNT(*) FROM frames WHERE plenix='") + plenix + "'")},
        {"history",
            count(root,
                std::string("SELECT COUNT(*) FROM history_entries WHERE frame IN ('") + frame1 + "','" + frame2 + "','"
                    + frame3 + "')")},
        {"connectors", count(root, std::string("SELECT COUNT(*) FROM frame_connectors WHERE plenix='") + plenix + "'")},
        {"thumbnails",
            count(root,
                std::string("SELECT COUNT(*) FROM tab_thumbnails WHERE frame IN ('") + frame1 + "','" + frame2 + "','"
                    + frame3 + "')")},
        {"themes", count(root, std::string("SELECT COUNT(*) FROM plenix_themes WHERE plenix='") + plenix + "'")},
    };
}

// Three plenixes (Closed, Research with three frames, Later), Research shown, and a
// thumbnail for each of its frames once the store has made its table.
struct Deleting : Opened {
    // The base class writes the library and opens the session first; the thumbnails can be
    // inserted only after that. prepare is passed on so that a test can set up the fake bridge,
    // for example to make it refuse to close pages.
    explicit Deleting(const std::string& name, const std::function<void(FakeBridge&)>& prepare = {})
        : Opened(name, writeThreePlenixes, prepare)
    {
        FixtureFile file(root, false);
        for (const char* frame : {frame1, frame2, frame3})
            file.insert("INSERT INTO tab_thumbnails(frame, artifact, address, image) VALUES(?1, ?2, "
                        "'http://127.0.0.1/a', x'01')",
                {frame, artifact});
        // The session is given the address of work, and the callback below captures this, so the
        // fixture has to stay at the address where it was built.
        session().setFrameWork(&work);
        session().setSwitched([this](std::uint64_t handle) { switched.push_back(handle); });
    }

    // Starts the deletion; the wrapper runs the removal step as the switcher does.
    void start(const char* plenix)
    {
        // Starts the deletion and returns without waiting, which lets a test look at or disturb
        // the session half way. The answer lands in outcome, perhaps before this call returns, as
        // it does for a refusal.
        session().deletePlenix(
            plenixId(plenix),
            [this](const std::function<void()>& removal) {
            ++published;
            // The landing is copied from deletingPlenix before the removal runs, because
            // deletingPlenix is empty again once the deletion has ended. The first test reads both
            // afterwards: the landing still names Research and deletingPlenix is nullopt.
            session().deletionLanding.set(session().deletingPlenix.peek());
            removal();
            removal(); // a second call does nothing
            },
            [this](Outcome result) { outcome = std::move(result); });
    }
    // Starts a deletion and pumps the main executor until it answers. It does not clear outcome,
    // so a fixture that is used for a second deletion must reset it first, or the older answer
    // could end the wait at once.
    Outcome run(const char* plenix)
    {
        start(plenix);
        // Saves in flight are polled every 20 ms of the test's clock.
        EXPECT_TRUE(pumpUntil(main, [&] {
            // The clock moves by one poll interval each time the condition is checked without an
            // answer, since no real time drives the session's timers. Once the answer is there the
            // clock stands still, so no later timer is set off by the wait itself.
            if (!outcome)
                clock.advance(PlenixLibrarySession::deletionPoll);
            return outcome.has_value();
        }));
        // If the wait runs out, the caller gets a failure with its own text instead of reading an
        // empty optional, so the test that called fails with a message.
        return outcome.value_or(failure(LibraryFailure {"no answer"}));
    }

    FakeFrameWork work;
    // Empty until the deletion has answered; afterwards it holds success or the failure with its
    // message.
    std::optional<Outcome> outcome;
    // Counts how often the session ran the wrapper: 1 for a deletion that went through, and 0 for
    // one that was refused or failed before the removal step.
    int published = 0;
    // Plenix handles in the order the session reported its switches, so the last one is the plenix
    // now shown.
    std::vector<std::uint64_t> switched;
};

// True when at least one change of the batch is of the given kind; an empty batch gives false. Its
// instances have the signature HeldDeletionStore expects, so a test picks the batch to hold by
// naming a change type.
template <typename Change>
bool holds(const std::vector<LibraryChange>& changes)
{
    return std::any_of(changes.begin(), changes.end(),
        [](const LibraryChange& change) { return std::holds_alternative<Change>(change.value); });
}

// The real store, with the answers to the batches that hold a kind of change (a plenix's
// removal unless told) held until the test lets them go.
class HeldDeletionStore final : public SaveQueueStore {
public:
    explicit HeldDeletionStore(std::shared_ptr<SaveQueueStore> real,
        std::function<bool(const std::vector<LibraryChange>&)> holding = holds<LibraryChange::RemovePlenix>)
        : m_real(std::move(real))
        , m_holding(std::move(holding))
    {
    }
    // The batch goes to the real store at once and only the answer is kept back. A test can thus
    // stand at the point where the file has already changed but the session has not yet heard of
    // it. The callback captures this, so the store has to outlive the answers it waits for.
    void commit(std::vector<LibraryChange> changes, std::vector<Uuid> covers, std::optional<std::uint64_t> revision,
        std::function<void(CommitResult)> reply) override
    {
        // The kind of batch must be decided here, before the changes are moved into the real store
        // on the next line; afterwards the vector can no longer be relied on to hold them.
        const bool removes = m_holding(changes);
        m_real->commit(std::move(changes), std::move(covers), revision,
            [this, removes, reply = std::move(reply)](CommitResult result) {
            if (!removes)
                return reply(std::move(result));
            // The result is stored inside the closure, as it would otherwise be gone when this
            // callback returns. The test delivers it later by calling the closure.
            held.push_back([reply, result = std::move(result)] { reply(result); });
        });
    }
    void releaseAsset(const Identity<AssetTag>& asset) override { m_real->releaseAsset(asset); }
    void cleanAssets(std::int64_t limit, std::function<void(CleanResult)> reply) override
    {
        m_real->cleanAssets(limit, std::move(reply));
    }
    // An entry here means the real store has answered a matching batch while the session still
    // waits. Tests pump until this is not empty, do their mischief, then call the entries and
    // clear the list.
    std::vector<std::function<void()>> held;

private:
    std::shared_ptr<SaveQueueStore> m_real;
    std::function<bool(const std::vector<LibraryChange>&)> m_holding;
};

// Follows one successful deletion from beginning to end: the rows in the file, the session's
// catalog and caches, the media work, the other parts told about it, and last the order of the
// bridge events.
TEST(PlenixDeletion, TheLibraryKeepsNothingOfTheDeletedPlenix)
{
    Deleting deleting("deleted");
    auto& session = deleting.session();
    const auto research = plenixId(plenixB);
    const auto later = plenixId(plenixC);
    ASSERT_EQ(session.selected.peek(), research);
    // Checks that there is something to lose in each table first. Without these counts the zeros
    // after the deletion would also hold for a fixture that never wrote the rows.
    ASSERT_EQ(rowsOf(deleting.root, plenixB),
        (std::map<std::string, std::int64_t> {{"plenixes", 1}, {"frames", 3}, {"history", 2}, {"connectors", 1},
            {"thumbnails", 3}, {"themes", 1}}));
    // Events from opening the library are dropped, so the order checks at the end see only what
    // happened from here on.
    deleting.bridge().events.clear();
    // A tab activation waiting for a page is cancelled, quietly.
    PlenixLibrarySessionTestAccess::tabActivation(session).start(
        std::make_shared<PlenixLibrarySession::TabActivation>());
    // The waiting activation belongs to the doomed plenix. It must be dropped without its restore
    // callback being run, since that would act for a plenix that is about to go.
    session.tabActivation().current()->origin = research;
    bool restored = false;
    session.tabActivation().current()->restore = [&] { restored = true; };

    const auto result = deleting.run(plenixB);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(session.tabActivation().current());
    EXPECT_FALSE(restored);
    EXPECT_EQ(rowsOf(deleting.root, plenixB),
        (std::map<std::string, std::int64_t> {{"plenixes", 0}, {"frames", 0}, {"history", 0}, {"connectors", 0},
            {"thumbnails", 0}, {"themes", 0}}));
    EXPECT_EQ(count(deleting.root, "SELECT COUNT(*) FROM plenixes"), 2);
    // The plenix that stays must be stored as open in the file as well, not just in the window.
    // The payload is cast to text for the JSON function, and a JSON true comes back from SQLite as
    // the integer 1.
    EXPECT_EQ(count(deleting.root,
                  std::string("SELECT json_extract(CAST(payload AS TEXT), '$.open') FROM plenixes WHERE id='") + plenixC
                      + "'"),
        1);

    // The next plenix is shown; the doomed scene, its frames and its media work are gone.
    EXPECT_EQ(session.selected.peek(), later);
    EXPECT_EQ(deleting.switched.back(), session.plenixHandles().handle(later).value());
    EXPECT_EQ(session.plenixes().peek().size(), 2u);
    EXPECT_FALSE(session.catalogIndex(research).has_value());
    EXPECT_FALSE(session.plenixHandles().contains(research));
    // In this fixture Research has the handle 3, the same number used in the bridge events below.
    // The id and the handle are checked separately, because a mapping left in either direction
    // would keep the plenix reachable.
    EXPECT_FALSE(session.plenixHandles().plenix(3).has_value());
    EXPECT_FALSE(session.residentScenes().holds(research));
    EXPECT_FALSE(session.storedThemes().holds(research));
    EXPECT_TRUE(std::none_of(heldFrames(session).records.begin(), heldFrames(session).records.end(),
        [](const auto& entry) { return entry.first.plenix == 3; }));
    EXPECT_TRUE(heldFrames(session).connectors.empty());
    EXPECT_EQ(deleting.work.stopped.size(), 3u);
    // Both lists must name the same three frames in the same order: whatever work was stopped must
    // also be forgotten.
    EXPECT_EQ(deleting.work.forgotten, deleting.work.stopped);
    EXPECT_EQ(deleting.work.artwork, (std::vector<Identity<PlenixTag>> {research}));
    EXPECT_EQ(deleting.evicted.back(), 3u);
    EXPECT_EQ(deleting.published, 1);
    EXPECT_EQ(session.deletionLanding.peek(), research);
    EXPECT_EQ(session.deletingPlenix.peek(), std::nullopt);
    EXPECT_EQ(deleting.window->feed->removed, (std::vector<Identity<PlenixTag>> {research}));
    // The claim on the plenix is given up too; no window may still count as the owner of something
    // that no longer exists.
    EXPECT_EQ(deleting.windows.owner(research), nullptr);
    const auto& events = deleting.bridge().events;
    // Gives an event's position, or the size of the list when it is missing. A missing first event
    // therefore fails the comparison, while a missing last one would pass it; the check on the
    // final event covers that case.
    const auto find = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(find("close pages 3"), find("discard 3"));
    EXPECT_LT(find("discard 3"), find("end deletion 3"));
    EXPECT_EQ(events.back(), "end deletion 3");
}

TEST(PlenixDeletion, TheNeighbourThatStays)
{
    const struct {
        const char* doomed;
        // The order is Closed, Research, Later. Deleting Closed or Research leads to the one after
        // it, and deleting Later, which has none after it, leads back to Research.
        const char* remaining;
    } rows[] = {{plenixA, plenixB}, {plenixC, plenixB}, {plenixB, plenixC}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.doomed);
        Deleting deleting("neighbour");
        // The doomed plenix has to be shown first, because a deletion of any other plenix is
        // refused.
        ASSERT_TRUE(deleting.select(plenixId(row.doomed)));
        ASSERT_TRUE(deleting.run(row.doomed));
        EXPECT_EQ(deleting.session().selected.peek(), plenixId(row.remaining));
        EXPECT_EQ(count(deleting.root, std::string("SELECT COUNT(*) FROM plenixes WHERE id='") + row.doomed + "'"), 0);
    }
}

TEST(PlenixDeletion, RefusedDeletionsChangeNothing)
{
    Deleting deleting("refused");
    auto& session = deleting.session();
    int told = 0;
    // Counts the changes of deletingPlenix. It has to stay at 0, which shows that a refusal comes
    // before the session marks anything as being deleted, so observers never see a deletion begin.
    auto token = session.deletingPlenix.subscribe([&] { ++told; });
    const struct {
        const char* name;
        const char* plenix;
        std::function<void()> arrange;
    } rows[] = {
        {"not the selected plenix", plenixA, [] {}},
        {"a save failed", plenixB, [&] { session.persistenceError.set("Could not save: disk I/O error"); }},
        {"loading", plenixB, [&] { session.loading.set(true); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // canDeletePlenix takes no argument and speaks of the selected plenix. In the first row it
        // may well be true, since only the requested plenix is wrong, so the expectation has force
        // just for the rows that ask for Research.
        EXPECT_FALSE(session.canDeletePlenix() && std::string(row.plenix) == plenixB);
        const auto result = deleting.run(row.plenix);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, PlenixLibrarySession::deletionRefusedText);
        // The answer and both conditions are put back after each row, so that the next one is
        // refused for its own reason and not for one left over.
        deleting.outcome.reset();
        session.persistenceError.set(std::nullopt);
        session.loading.set(false);
    }
    EXPECT_EQ(told, 0);
    EXPECT_EQ(session.plenixes().peek().size(), 3u);
    EXPECT_EQ(deleting.published, 0);

    // With a single plenix there is nothing to delete.
    Opened single("single", [](const std::filesystem::path& root) {
        FixtureFile(root).plenix(plenixB, plenixPayload(plenixB, "Only", true));
    });
    EXPECT_FALSE(single.session().canDeletePlenix());
    std::optional<Outcome> outcome;
    // No pumping follows, so the refusal must be answered before the call returns. The wrapper is
    // left empty, as the removal step is not reached.
    single.session().deletePlenix(plenixId(plenixB), {}, [&](Outcome result) { outcome = std::move(result); });
    // The first test is for an answer having arrived, the second for that answer being a failure;
    // in the other order an empty optional would be read.
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().message, PlenixLibrarySession::deletionRefusedText);
}

TEST(PlenixDeletion, ANeighbourOpenElsewhereGivesWayToAFreeOneOrAFreshPlenix)
{
    Deleting deleting("owned");
    auto& session = deleting.session();
    // The second window shares the same window library, which is what makes a plenix shown in one
    // window count as taken in the other. It is declared after the fixture and so destroyed before
    // it, while the timers and executor it was opened with still exist.
    Window second(&deleting.windows, nullptr, deleting.root);
    second.session->open(deleting.timers, deleting.main);
    ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second.session->opening(); }));
    const auto select = [&](const char* plenix) {
        std::optional<bool> done;
        second.session->selectPlenix(plenixId(plenix), [&](bool selected) { done = selected; });
        EXPECT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
        return done.value_or(false);
    };
    // The next plenix, Later, is the other window's: the first free one stays.
    ASSERT_TRUE(select(plenixC));
    ASSERT_TRUE(deleting.run(plenixB));
    // Later follows Research but belongs to the other window, so the choice falls on Closed, the
    // one plenix that nobody shows.
    EXPECT_EQ(session.selected.peek(), plenixId(plenixA));
    EXPECT_EQ(second.session->plenixes().peek().size(), 2u);
    // Index 0 is Closed. The other window never selected it, so this shows that news of its being
    // opened has reached that window's list.
    EXPECT_TRUE(second.session->plenixes().peek()[0].open);
    second.session->stopMaintenance();
    second.session->retire();
}

TEST(PlenixDeletion, WhenEveryOtherPlenixIsOpenElsewhereAFreshOneIsCommittedWithIt)
{
    Deleting deleting("fresh");
    auto& session = deleting.session();
    Window second(&deleting.windows, nullptr, deleting.root);
    second.session->open(deleting.timers, deleting.main);
    ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second.session->opening(); }));
    // After the loop the second window has shown both remaining plenixes, and as the test goes on
    // to require, neither is then free for the deleting window to land on.
    for (const char* plenix : {plenixA, plenixC}) {
        std::optional<bool> done;
        second.session->selectPlenix(plenixId(plenix), [&](bool selected) { done = selected; });
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
        ASSERT_TRUE(*done);
    }
    // Read before the deletion starts. The fresh plenix must get exactly this handle, and the
    // counter must then stand one higher, so one handle is used up and none is skipped.
    const auto next = session.plenixHandles().next();

    ASSERT_TRUE(deleting.run(plenixB));
    // Three again: three minus the deleted one plus the fresh one, which is added at the end of
    // the list.
    ASSERT_EQ(session.plenixes().peek().size(), 3u);
    const auto& fresh = session.plenixes().peek().back();
    EXPECT_EQ(fresh.name, "Untitled Plenix");
    EXPECT_TRUE(fresh.open);
    // The record itself stores no emoji; the default is put in only where the navigation items are
    // made for display.
    EXPECT_EQ(fresh.emoji, std::nullopt);
    EXPECT_EQ(session.navigationItems().peek().back().emoji, PlenixLibrarySession::defaultEmoji);
    EXPECT_EQ(session.selected.peek(), fresh.id);
    EXPECT_EQ(session.plenixHandles().handle(fresh.id).value(), next);
    EXPECT_EQ(session.plenixHandles().next(), next + 1);
    EXPECT_TRUE(std::holds_alternative<themes::StoredThemePreference::Missing>(session.selectedTheme.peek().value));
    // The deleting window must own the fresh plenix by the end, or another window could take it
    // while it is shown here.
    EXPECT_EQ(deleting.windows.owner(fresh.id), deleting.window->session);
    ASSERT_FALSE(deleting.window->tabs.installed.empty());
    EXPECT_EQ(deleting.window->tabs.installed.back(), std::make_pair(fresh.id, std::size_t {0}));
    EXPECT_EQ(count(deleting.root, "SELECT COUNT(*) FROM plenixes WHERE id='" + fresh.id.text() + "'"), 1);
    EXPECT_EQ(rowsOf(deleting.root, plenixB).at("frames"), 0);
    // The other window lists the fresh plenix and no longer the deleted one.
    ASSERT_EQ(second.session->plenixes().peek().size(), 3u);
    EXPECT_EQ(second.session->plenixes().peek().back().id, fresh.id);
    EXPECT_FALSE(second.session->catalogIndex(plenixId(plenixB)).has_value());
    second.session->stopMaintenance();
    second.session->retire();
}

TEST(PlenixDeletion, PagesThatStayOpenKeepThePlenix)
{
    const struct {
        const char* name;
        bool othersOwned;
        bool answers; // false: the close never answers and the time limit ends it
    } rows[] = {{"refused", false, true}, {"never answered", false, false},
        {"refused with a fresh plenix", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Deleting deleting("pages", [&](FakeBridge& bridge) {
            // The bridge refuses to close the pages; in the row without an answer it keeps the
            // callback in pageClose instead, and the test decides when to call it.
            bridge.closesPages = false;
            bridge.holdsPageClose = !row.answers;
        });
        auto& session = deleting.session();
        std::unique_ptr<Window> second;
        if (row.othersOwned) {
            second = std::make_unique<Window>(&deleting.windows, nullptr, deleting.root);
            second->session->open(deleting.timers, deleting.main);
            ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second->session->opening(); }));
            for (const char* plenix : {plenixA, plenixC}) {
                std::optional<bool> done;
                second->session->selectPlenix(plenixId(plenix), [&](bool selected) { done = selected; });
                ASSERT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
            }
        }
        // The handle a fresh plenix would take. In the row where the others are all taken, a scene
        // is prepared under this handle before the pages refuse, and it must be discarded again;
        // in the other rows no such event may appear.
        const auto fresh = session.plenixHandles().next();
        deleting.start(plenixB);
        // Ends on either event, because a refusal brings an outcome while a held close never does
        // by itself and only shows up as a stored callback.
        ASSERT_TRUE(
            pumpUntil(deleting.main, [&] { return deleting.outcome.has_value() || deleting.bridge().pageClose; }));
        if (!row.answers) {
            // Stops 20 ms short of the limit, where the deletion must still be under way. The next
            // 20 ms reach the limit exactly, and that has to be enough to end it.
            deleting.clock.advance(PlenixLibrarySession::pageCloseLimit - 20ms);
            EXPECT_FALSE(deleting.outcome.has_value());
            EXPECT_EQ(session.deletingPlenix.peek(), plenixId(plenixB));
            deleting.clock.advance(20ms);
        }
        ASSERT_TRUE(deleting.outcome.has_value());
        ASSERT_FALSE(*deleting.outcome);
        EXPECT_EQ(deleting.outcome->error().message, PlenixLibrarySession::pagesKeptText);
        if (!row.answers)
            deleting.bridge().pageClose(true); // too late: nothing more happens
        // Runs whatever the late answer may have queued, so the checks below see the settled
        // state.
        deleting.main.runUntilIdle();

        EXPECT_EQ(session.deletingPlenix.peek(), std::nullopt);
        EXPECT_EQ(deleting.bridge().events.back(), "end deletion 3");
        EXPECT_EQ(session.selected.peek(), plenixId(plenixB));
        EXPECT_EQ(session.plenixes().peek().size(), 3u);
        EXPECT_EQ(heldFrames(session).records.size(), 3u);
        EXPECT_EQ(deleting.published, 0);
        // Pages are asked to close before media work is stopped and before anything is written. A
        // refusal therefore leaves the frames working, the rows in the file and the wrapper
        // uncalled.
        EXPECT_TRUE(deleting.work.stopped.empty());
        EXPECT_EQ(rowsOf(deleting.root, plenixB).at("frames"), 3);
        const auto& events = deleting.bridge().events;
        const bool freshDiscarded =
            std::find(events.begin(), events.end(), "discard " + std::to_string(fresh)) != events.end();
        EXPECT_EQ(freshDiscarded, row.othersOwned);
        if (second) {
            second->session->stopMaintenance();
            second->session->retire();
        }
    }
}

TEST(PlenixDeletion, ScenesThatMoveWhileTheBatchIsWrittenWriteNothingBack)
{
    const struct {
        const char* name;
        bool laterOpenElsewhere; // the closed plenix stays instead of Later
        bool movesDoomedCamera;
        bool movesDoomedFrame;
        bool movesRemainingCamera;
    } rows[] = {
        {"the doomed plenix's camera", false, true, false, false},
        {"a frame of the doomed plenix", false, false, true, false},
        {"the camera of a closed plenix that stays", true, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Deleting deleting("moving");
        auto& session = deleting.session();
        std::unique_ptr<Window> second;
        // With Later taken by a second window, the deletion lands on Closed, whose camera the
        // third row then moves.
        if (row.laterOpenElsewhere) {
            second = std::make_unique<Window>(&deleting.windows, nullptr, deleting.root);
            second->session->open(deleting.timers, deleting.main);
            ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second->session->opening(); }));
            std::optional<bool> done;
            second->session->selectPlenix(plenixId(plenixC), [&](bool selected) { done = selected; });
            ASSERT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
            ASSERT_TRUE(*done);
        }
        const auto remaining = plenixId(row.laterOpenElsewhere ? plenixA : plenixC);
        // The held store wraps the store the queue already uses, so batches still reach the real
        // file. It is put in before the deletion starts, or the removal's answer could slip past
        // it.
        auto held = std::make_shared<HeldDeletionStore>(session.saveQueue().store());
        session.saveQueue().setStore(held);

        // start is used and not run, because run would wait for an answer that is being held back
        // here.
        deleting.start(plenixB);
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !held->held.empty(); }));
        // The batch is written; the window still shows the doomed plenix when it moves.
        auto& bridge = deleting.bridge();
        if (row.movesDoomedCamera)
            bridge.cameras[3] = native::BrowserSavedCamera {400, 300, 0.5};
        // The moved frame is entered twice: as changed under the doomed plenix's handle 3, and
        // with its new position under its own handle 1.
        if (row.movesDoomedFrame) {
            bridge.changed[3] = {1};
            bridge.frames[1] = native::BrowserSavedFrame {1, 3, 600.0, 700.0, 400.0, 300.0};
        }
        if (row.movesRemainingCamera)
            bridge.cameras[session.plenixHandles().handle(remaining).value()] =
                native::BrowserSavedCamera {-80, 90, 1.25};
        // This tick makes the session look at the moved scene while the file has already lost the
        // plenix but the session still lists it. A save written from that state must not put the
        // rows back.
        session.tick();
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !session.saveQueue().saving(); }));
        for (const auto& release : held->held)
            release();
        held->held.clear();
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return deleting.outcome.has_value(); }));
        ASSERT_TRUE(*deleting.outcome) << deleting.outcome->error().message;

        // Whatever moved is saved by the next ticks, and none of it brings the plenix back.
        for (int tick = 0; tick < 4; ++tick) {
            session.tick();
            ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !session.saveQueue().saving(); }));
        }
        EXPECT_EQ(rowsOf(deleting.root, plenixB),
            (std::map<std::string, std::int64_t> {{"plenixes", 0}, {"frames", 0}, {"history", 0}, {"connectors", 0},
                {"thumbnails", 0}, {"themes", 0}}));
        EXPECT_EQ(count(deleting.root, "SELECT COUNT(*) FROM plenixes"), 2);
        EXPECT_EQ(count(deleting.root,
                      "SELECT json_extract(CAST(payload AS TEXT), '$.open') FROM plenixes WHERE id='" + remaining.text()
                          + "'"),
            1);
        if (row.movesRemainingCamera) {
            // The remaining plenix's movement must not be lost with the rest: its camera was moved
            // to x = -80 during the wait, and that value has to be in the file.
            EXPECT_EQ(count(deleting.root,
                          "SELECT json_extract(CAST(payload AS TEXT), '$.camera.x') FROM plenixes WHERE id='"
                              + remaining.text() + "'"),
                -80);
        }
        // Movement of the doomed plenix has to vanish quietly. A change still queued, set aside or
        // reported as an error would mean the session went on trying to save something that is
        // gone.
        EXPECT_TRUE(session.saveQueue().setAside().empty());
        EXPECT_EQ(session.persistenceError.peek(), std::nullopt);
        EXPECT_TRUE(session.saveQueue().pending().empty());
        EXPECT_EQ(session.selected.peek(), remaining);
        if (second) {
            second->session->stopMaintenance();
            second->session->retire();
        }
    }
}

TEST(PlenixDeletion, AWindowThatRetiresWhileTheBatchIsWrittenStillTellsTheOtherWindows)
{
    const struct {
        const char* name;
        bool everyOtherOpenElsewhere; // a fresh plenix stays
    } rows[] = {{"the neighbour stays", false}, {"a fresh plenix stays", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Deleting deleting("retiring");
        auto& session = deleting.session();
        // This window stays open throughout and is the witness: it must learn of the deletion
        // although the window that made it has retired.
        Window second(&deleting.windows, nullptr, deleting.root);
        second.session->open(deleting.timers, deleting.main);
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second.session->opening(); }));
        if (row.everyOtherOpenElsewhere) {
            for (const char* plenix : {plenixA, plenixC}) {
                std::optional<bool> done;
                second.session->selectPlenix(plenixId(plenix), [&](bool selected) { done = selected; });
                ASSERT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
                ASSERT_TRUE(*done);
            }
        }
        auto held = std::make_shared<HeldDeletionStore>(session.saveQueue().store());
        session.saveQueue().setStore(held);

        deleting.start(plenixB);
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !held->held.empty(); }));
        // Retiring comes before the answers are released, so the result reaches a session that has
        // already shut down. It must still report success and pass the news on.
        session.stopMaintenance();
        session.retire();
        for (const auto& release : held->held)
            release();
        held->held.clear();
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return deleting.outcome.has_value(); }));
        ASSERT_TRUE(*deleting.outcome) << deleting.outcome->error().message;

        // The library no longer holds the plenix, and neither does the window that stays.
        EXPECT_EQ(rowsOf(deleting.root, plenixB).at("plenixes"), 0);
        const auto& listed = second.session->plenixes().peek();
        EXPECT_FALSE(second.session->catalogIndex(plenixId(plenixB)).has_value());
        // Compares the list with the file by count, which covers both rows: two plenixes when the
        // neighbour stays, and three when a fresh one was added.
        EXPECT_EQ(static_cast<std::int64_t>(listed.size()), count(deleting.root, "SELECT COUNT(*) FROM plenixes"));
        // The retired session still tells which plenix it landed on; with a fresh plenix there is
        // no fixture id to look it up by.
        const auto remaining = *session.selected.peek();
        const auto position = second.session->catalogIndex(remaining);
        ASSERT_TRUE(position.has_value());
        EXPECT_TRUE(listed[*position].open);
        // A retired window holds no plenix: the other window may open the one that stayed.
        EXPECT_EQ(deleting.windows.owner(remaining), nullptr);
        // An empty owner is not proof enough, so the other window really selects the plenix.
        std::optional<bool> opened;
        second.session->selectPlenix(remaining, [&](bool selected) { opened = selected; });
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return opened.has_value(); }));
        EXPECT_TRUE(*opened);
        second.session->stopMaintenance();
        second.session->retire();
    }
}

// Research and Later are deleted at the same time from two windows. Closed can serve only one of
// them, as the two must end on different plenixes, so the other window has to end on a fresh one.
TEST(PlenixDeletion, TwoWindowsDeletingAtOnceEachKeepAPlenixTheLibraryHolds)
{
    Deleting deleting("racing");
    auto& session = deleting.session();
    Window second(&deleting.windows, nullptr, deleting.root);
    second.session->open(deleting.timers, deleting.main);
    ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !second.session->opening(); }));
    std::optional<bool> done;
    second.session->selectPlenix(plenixId(plenixC), [&](bool selected) { done = selected; });
    ASSERT_TRUE(pumpUntil(deleting.main, [&] { return done.has_value(); }));
    ASSERT_TRUE(*done);

    std::optional<Outcome> other;
    deleting.start(plenixB);
    // The second window passes no wrapper, and its deletion still has to go through. It starts
    // before the first one has been pumped, so the two overlap.
    second.session->deletePlenix(plenixId(plenixC), {}, [&](Outcome result) { other = std::move(result); });
    ASSERT_TRUE(pumpUntil(deleting.main, [&] {
        // Both deletions hang on the same clock, so one advance per check drives the two of them
        // until both have answered.
        deleting.clock.advance(PlenixLibrarySession::deletionPoll);
        return deleting.outcome.has_value() && other.has_value();
    }));
    ASSERT_TRUE(*deleting.outcome) << deleting.outcome->error().message;
    ASSERT_TRUE(*other) << other->error().message;

    // Each window shows a different plenix; both list exactly what the library holds.
    EXPECT_EQ(count(deleting.root,
                  "SELECT COUNT(*) FROM plenixes WHERE id IN ('" + std::string(plenixB) + "','" + plenixC + "')"),
        0);
    // The three frames of the fixture belonged to Research, and neither Closed nor a fresh plenix
    // has frames, so the whole table must be empty.
    EXPECT_EQ(count(deleting.root, "SELECT COUNT(*) FROM frames"), 0);
    EXPECT_NE(session.selected.peek(), second.session->selected.peek());
    // Listing the right number is not enough, since a wrong entry could stand in for a missing
    // one. Each listed id is therefore looked up in the file as well.
    for (const auto* window : {&session, second.session.get()}) {
        const auto& listed = window->plenixes().peek();
        EXPECT_EQ(static_cast<std::int64_t>(listed.size()), count(deleting.root, "SELECT COUNT(*) FROM plenixes"));
        for (const auto& record : listed)
            EXPECT_EQ(count(deleting.root, "SELECT COUNT(*) FROM plenixes WHERE id='" + record.id.text() + "'"), 1)
                << record.name;
    }
    second.session->stopMaintenance();
    second.session->retire();
}

TEST(PlenixDeletion, SavesInFlightAndMediaWorkAreWaitedForInSteps)
{
    Deleting deleting("waits");
    auto& session = deleting.session();
    auto store = std::make_shared<FakeSaveStore>();
    session.saveQueue().setStore(store);
    // Leaves an unsaved change to the plenix that will stay, so the deletion has something to
    // drain before it may go on.
    ASSERT_TRUE(session.rename("Renamed", plenixId(plenixC)));
    deleting.work.busyPolls = 3;

    deleting.start(plenixB);
    ASSERT_EQ(store->waiting.size(), 1u); // the first drain's save
    // Five poll intervals pass while the store stays silent. The deletion must neither give up nor
    // move on to closing the pages.
    deleting.clock.advance(100ms);
    EXPECT_EQ(session.deletingPlenix.peek(), plenixId(plenixB));
    const auto& events = deleting.bridge().events;
    EXPECT_EQ(std::find(events.begin(), events.end(), "close pages 3"), events.end());
    store->answer();
    deleting.clock.advance(20ms);
    ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !deleting.work.stopped.empty(); }));
    // Three polls find media work running, 20 ms apart; then the batch is committed.
    for (int step = 0; step < 3; ++step) {
        // Checked before each advance: with three busy polls, no batch may appear after the first
        // or the second 20 ms. The third advance uses up the last busy poll, and the batch is
        // there right after the loop.
        EXPECT_TRUE(store->waiting.empty());
        deleting.clock.advance(20ms);
    }
    ASSERT_EQ(store->waiting.size(), 1u);
    const auto& batch = store->waiting.front().changes;
    // The opening of the remaining plenix and the removal travel in one batch, in this order. The
    // remaining record also carries the new name, so the deletion does not write back a copy taken
    // before the rename.
    ASSERT_EQ(batch.size(), 2u);
    const auto& remaining = std::get<LibraryChange::Plenix>(batch[0].value).record;
    EXPECT_EQ(remaining.id, plenixId(plenixC));
    EXPECT_EQ(remaining.name, "Renamed");
    EXPECT_TRUE(remaining.open);
    EXPECT_EQ(std::get<LibraryChange::RemovePlenix>(batch[1].value).plenix, plenixId(plenixB));
    store->revision = 9;
    // The clean-up's failure must be lined up before the commit is answered, because the clean-up
    // is asked for within that answer: the outcome is checked right after it with no pumping
    // between.
    store->cleanAnswers.push_back(failure(StoreFailure(LibraryFailure {"cleanup failed"})));
    store->answer();
    ASSERT_TRUE(deleting.outcome.has_value());
    EXPECT_TRUE(*deleting.outcome); // a failed asset clean-up does not fail the deletion
    EXPECT_EQ(store->cleanLimits.back(), 16);
    // The revision was set to 9 and the queue must end at 10, so the deletion's own batch counts
    // in the queue's revisions like an ordinary save.
    EXPECT_EQ(session.saveQueue().acknowledgedRevision(), 10);
    EXPECT_EQ(session.selected.peek(), plenixId(plenixC));
}

TEST(PlenixDeletion, FailuresWhileDrainingOrCommittingKeepThePlenix)
{
    const struct {
        const char* name;
        bool failsDrain;
        std::string message;
    } rows[] = {{"a save fails", true, "Could not save: disk I/O error"},
        {"the commit fails", false, "disk I/O error"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Deleting deleting("failures");
        auto& session = deleting.session();
        auto store = std::make_shared<FakeSaveStore>();
        session.saveQueue().setStore(store);
        // The rename decides which batch fails. With it the first batch waiting is the drain's
        // save; without it the drain has nothing to write, and the first batch is the deletion's
        // own commit.
        if (row.failsDrain) {
            ASSERT_TRUE(session.rename("Renamed", plenixId(plenixC)));
        }
        deleting.start(plenixB);
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return !store->waiting.empty(); }));
        store->fail("disk I/O error");
        // One poll interval, so that a deletion still waiting for the drain looks again and finds
        // the failed save.
        deleting.clock.advance(20ms);
        ASSERT_TRUE(pumpUntil(deleting.main, [&] { return deleting.outcome.has_value(); }));
        ASSERT_FALSE(*deleting.outcome);
        // Searches for the text within the message, so extra words around it are allowed.
        EXPECT_NE(deleting.outcome->error().message.find(row.message), std::string::npos)
            << deleting.outcome->error().message;
        EXPECT_EQ(session.deletingPlenix.peek(), std::nullopt);
        EXPECT_EQ(session.plenixes().peek().size(), 3u);
        EXPECT_TRUE(session.catalogIndex(plenixId(plenixB)).has_value());
        EXPECT_EQ(deleting.published, 0);
        EXPECT_EQ(rowsOf(deleting.root, plenixB).at("plenixes"), 1);
        // Failed deletions must finish with the same closing event as successful ones, or the
        // bridge would be left in the middle of a deletion.
        EXPECT_EQ(deleting.bridge().events.back(), "end deletion 3");
    }
}

TEST(PlenixCreation, OpeningCreatesTheFirstPlenixWhenThereIsNoneOrWhenAskedTo)
{
    const struct {
        const char* name;
        bool threePlenixes;
        bool startsNew;
        // The name follows from how the plenix came about: asked for, it is numbered one above
        // those present, so three give Plenix 4 and none gives Plenix 1. Made only because the
        // library is empty, it is Untitled Plenix.
        std::string created;
    } rows[] = {{"an empty library", false, false, "Untitled Plenix"}, {"a new plenix of four", true, true, "Plenix 4"},
        {"a new plenix of one", false, true, "Plenix 1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Opened opened(
            "creating",
            [&](const std::filesystem::path& root) {
            if (row.threePlenixes)
                writeThreePlenixes(root);
            },
            {}, [&](PlenixLibrarySessionParameters& parameters) { parameters.startsNewPlenix = row.startsNew; });
        auto& session = opened.session();
        ASSERT_FALSE(session.plenixes().peek().empty());
        const auto& created = session.plenixes().peek().back();
        EXPECT_EQ(created.name, row.created);
        EXPECT_EQ(session.selected.peek(), created.id);
        EXPECT_EQ(opened.windows.owner(created.id), opened.window->session);
        // Selected, then saved by the save it starts.
        ASSERT_TRUE(pumpUntil(opened.main,
            [&] { return session.saveQueue().pending().empty() && !session.saveQueue().saving(); }));
        EXPECT_EQ(count(opened.root, "SELECT COUNT(*) FROM plenixes WHERE id='" + created.id.text() + "'"), 1);
        EXPECT_EQ(opened.bridge().events.back(), "discard 2");
    }
}

TEST(PlenixCreation, ACreatedPlenixWhoseSelectionFailsStaysQueuedAndListedElsewhere)
{
    // The executor, clock, timers and window library are declared before the windows, and so are
    // destroyed after them; both sessions are opened with these objects.
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    RegularWindowLibrary windows {main};
    const auto root = temporaryLibrary("unselected");
    writeThreePlenixes(root);
    Window first(&windows, nullptr, root);
    first.session->open(timers, main);
    ASSERT_TRUE(pumpUntil(main, [&] { return !first.session->opening(); }));
    Window second(&windows, nullptr, root);
    second.session->open(timers, main);
    ASSERT_TRUE(pumpUntil(main, [&] { return !second.session->opening(); }));

    // The bridge will not take a new scene, so the plenix can be created but not shown.
    first.bridge.refusesScene = true;
    bool done = false;
    first.session->createPlenix(false, "Plenix 4", [&] { done = true; });
    ASSERT_TRUE(pumpUntil(main, [&] { return done; }));
    const auto& created = first.session->plenixes().peek().back();
    EXPECT_EQ(created.name, "Plenix 4");
    EXPECT_NE(first.session->selected.peek(), created.id);
    // The record is still waiting to be saved: failing to show a plenix must not throw away the
    // plenix itself. The other window lists it already, before it is known to be written.
    EXPECT_TRUE(first.session->hasPending(first.session->recordKey(created.id.rawValue)));
    EXPECT_EQ(second.session->plenixes().peek().back().id, created.id);

    // Refused while edits are refused: nothing at all.
    first.session->loading.set(true);
    done = false;
    first.session->createPlenix(false, "Plenix 5", [&] { done = true; });
    // The callback must run even when nothing is created, and before the call returns, as there is
    // no pumping here. A caller waiting for it would otherwise wait for good.
    EXPECT_TRUE(done);
    // Four is the three of the fixture and Plenix 4; Plenix 5 has left no trace.
    EXPECT_EQ(first.session->plenixes().peek().size(), 4u);
    first.session->loading.set(false);
    for (auto* window : {&first, &second}) {
        window->session->stopMaintenance();
        window->session->retire();
    }
    // Retiring may leave work queued on the executor; it is run here, while the windows and their
    // library are still alive.
    main.runUntilIdle();
}

TEST(PlenixCreation, APromotionWrittenWhileTheWindowRetiresIsListedInTheOtherWindow)
{
    Opened opened("promoting", writeThreePlenixes);
    auto& session = opened.session();
    Window second(&opened.windows, nullptr, opened.root);
    second.session->open(opened.timers, opened.main);
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return !second.session->opening(); }));
    // Holds the answers to batches with a theme change, which is how the promotion's batch is
    // recognised here; other saves are answered as usual.
    auto held = std::make_shared<HeldDeletionStore>(session.saveQueue().store(), holds<LibraryChange::Theme>);
    session.saveQueue().setStore(held);
    const PlenixCreation draft {Identity<PlenixTag>(), "Trip", "🔥",
        themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}.preference()};
    // The draft has to be begun before it can be promoted. Its id is fixed here and is the one
    // used to find the plenix in the file and in the other window afterwards.
    ASSERT_TRUE(session.beginCreation(draft));

    std::optional<PlenixLibrarySession::Outcome> outcome;
    session.promoteCreation([&](PlenixLibrarySession::Outcome result) { outcome = std::move(result); });
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return !held->held.empty(); }));
    // As with the deletion, the batch is in the file when the window retires, and the answer
    // arrives afterwards. The outcome must still be delivered and the new plenix announced.
    session.stopMaintenance();
    session.retire();
    for (const auto& release : held->held)
        release();
    held->held.clear();
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().message;

    const auto where = "'" + draft.id.text() + "'";
    // The plenix and its theme must both be in the file, the theme in the table that is keyed by
    // the plenix's id.
    EXPECT_EQ(count(opened.root, "SELECT COUNT(*) FROM plenixes WHERE id=" + where), 1);
    EXPECT_EQ(count(opened.root, "SELECT COUNT(*) FROM plenix_themes WHERE plenix=" + where), 1);
    // The other window lists it and, since the retired window holds nothing, may open it.
    ASSERT_TRUE(second.session->catalogIndex(draft.id).has_value());
    EXPECT_EQ(second.session->plenixes().peek().size(), 4u);
    EXPECT_EQ(opened.windows.owner(draft.id), nullptr);
    std::optional<bool> selected;
    second.session->selectPlenix(draft.id, [&](bool done) { selected = done; });
    ASSERT_TRUE(pumpUntil(opened.main, [&] { return selected.has_value(); }));
    EXPECT_TRUE(*selected);
    second.session->stopMaintenance();
    second.session->retire();
}

} // namespace
} // namespace plenix::library::testing
