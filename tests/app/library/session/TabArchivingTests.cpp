// Archiving a tab's frame off its board and putting it back, as the tab model and the command
// bar ask the session to, over a fake bridge and save store.

#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

using Kind = native::BrowserEventKind;

// Serves for both answers the board can give to a removal, that the frame is gone or that its page
// refused to close. The plenix is fixed at 3, the one these tests show.
native::BrowserEvent removal(Kind kind, std::uint64_t frame)
{
    native::BrowserEvent made;
    made.setKind(kind);
    made.plenixID = 3;
    made.frameID = frame;
    return made;
}

// A window of one plenix showing one web page frame, A page, at {3, 1}.
struct ArchivingWindow : NavigatingWindow {
    explicit ArchivingWindow(bool regular = true)
        : NavigatingWindow(regular)
    {
        page = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page");
        // Set by hand so that an archive can be seen to lower the count from 1 to 0 and a restore
        // to raise it again.
        session().frameCount.set(1);
        // This is the board's own view of the frame and the source of the geometry an archive
        // keeps. The values differ from one another, so a mix-up between them would show in the
        // placement.
        bridge().frames[1] = native::BrowserSavedFrame {1, 42, 11.5, -7.0, 320.0, 240.0};
        // A fixed calendar makes the archive time exactly 4321, so it can be compared for
        // equality.
        session().setCalendar([] { return Date {4321.0}; });
    }
    void archive()
    {
        // The completion is counted and not just noted, because an archive must complete once and
        // not twice.
        session().archiveTab(page.id, shown, [this] { ++completions; });
    }
    // Reads the event log, so a test that clears the log can ask the same question again about a
    // second request.
    bool removed() const { return std::ranges::count(window->bridge.events, std::string("removeFrame 1")) > 0; }
    // Returns a reference to the record the session holds, so later calls see its current state. A
    // missing record makes `at` throw.
    const FrameRecord& stored() { return heldFrames(session()).records.at({3, 1}); }
    // Looks for a change waiting to be saved under the frame's record key.
    bool queued() { return session().hasPending(session().recordKey(page.id.rawValue)); }
    // Archived by the board's report, as the tab model leaves it.
    void archived()
    {
        // Runs both halves, the request and the board's report, then forgets the placements and
        // withdraws the queued save. What `placed` and `queued()` show afterwards therefore comes
        // from the restore under test.
        archive();
        session().receive(removal(Kind::frameRemoved, 1));
        ASSERT_EQ(completions, 1);
        bridge().placed.clear();
        withdrawPending(session().saveQueue());
    }

    FrameRecord page;
    int completions = 0;
};

// Gets a regular window, the default of ArchivingWindow.
class TabArchiving : public ::testing::Test, public ArchivingWindow { };

class PrivateTabArchiving : public ::testing::Test, public ArchivingWindow {
public:
    // Passes `false` for a window that is not regular, which makes the session private.
    PrivateTabArchiving()
        : ArchivingWindow(false)
    {
    }
};

TEST_F(TabArchiving, RefusalsChangeNothingAndNeverComplete)
{
    // Each row spoils one condition an archive depends on and leaves the others as they were, so a
    // refusal can be traced to that condition.
    const struct {
        const char* name;
        std::function<void(ArchivingWindow&)> arrange;
    } rows[] =
        {
            {"the session cannot edit", [](ArchivingWindow& t) { t.session().ready.set(false); }},
            {"another plenix is selected", [](ArchivingWindow& t) { t.session().selected.set(t.other); }},
            {"the record belongs to another plenix",
                [](ArchivingWindow& t) {
        // The record stays under target {3, 1} while its own plenix field names another, so the
        // lookup succeeds and the comparison has to catch it.
        heldFrames(t.session()).records.at({3, 1}).plenix = t.other;
             }},
            {"the frame is already archived",
                [](ArchivingWindow& t) {
        heldFrames(t.session()).records.at({3, 1}).archivedAt = Date {1.0};
             }},
      {"an archive of it is in flight",
          [](ArchivingWindow& t) {
        // This row starts with one pending archive, which is why the test compares the number
        // before and after and does not expect zero.
        heldFrames(t.session()).pendingArchives[{3, 1}] = [] {};
       }},
        {"the board does not know the frame", [](ArchivingWindow& t) { t.bridge().frames[1].frameID = 0; }},
        {"the frame is unknown", [](ArchivingWindow& t) { heldFrames(t.session()).frameTargets.clear(); }},
        };
    for (const auto& row : rows) {
        ArchivingWindow fresh;
        row.arrange(fresh);
        // A copy made after the row's change and before the request, so any edit by the refused
        // archive shows up as a difference.
        const auto before = heldFrames(fresh.session()).records.at({3, 1});
        const auto pending = heldFrames(fresh.session()).pendingArchives.size();
        fresh.archive();
        EXPECT_FALSE(fresh.removed()) << row.name;
        EXPECT_EQ(heldFrames(fresh.session()).pendingArchives.size(), pending) << row.name;
        EXPECT_EQ(heldFrames(fresh.session()).records.at({3, 1}), before) << row.name;
        // A refused archive must not take the tab out of the command search either.
        EXPECT_TRUE(fresh.feed().removedFrames.empty()) << row.name;
    }
}

TEST_F(TabArchiving, TheBoardsRemovalCompletesTheArchiveOnceWithTheGeometryItHad)
{
    // The request alone takes down the geometry, drops the tab from the search and asks the board
    // to remove the frame. The record gets its archive time once the board has reported back.
    archive();
    EXPECT_TRUE(removed());
    // The geometry comes from the board's saved frame, and its 42, the second value there, is the
    // last one in the placement.
    EXPECT_EQ(stored().placement, (Placement {11.5, -7.0, 320.0, 240.0, 42}));
    EXPECT_FALSE(stored().archivedAt.has_value());
    EXPECT_EQ(feed().removedFrames, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(completions, 0);
    // A second request while the first is in flight is refused.
    bridge().events.clear();
    archive();
    EXPECT_FALSE(removed());

    // The board's report finishes the archive: the completion runs, the time is set, the count
    // drops to 0, the record is queued for saving and the pending entry goes.
    session().receive(removal(Kind::frameRemoved, 1));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stored().archivedAt, Date {4321.0});
    EXPECT_EQ(session().frameCount.peek(), 0);
    EXPECT_TRUE(queued());
    EXPECT_TRUE(heldFrames(session()).pendingArchives.empty());
    // The record stays, so the tab can come back.
    EXPECT_TRUE(heldFrames(session()).frameTargets.contains(page.id));
}

TEST_F(TabArchiving, APageThatRefusesToCloseKeepsItsFrameAndTheArchiveNeverCompletes)
{
    archive();
    // The refusal discards the pending entry together with its completion, and the record stays
    // free of an archive time.
    session().receive(removal(Kind::closeRefused, 1));
    EXPECT_TRUE(heldFrames(session()).pendingArchives.empty());
    EXPECT_FALSE(stored().archivedAt.has_value());
    // Its row is back in the command search.
    EXPECT_EQ(std::ranges::count(feed().frames, page.id), 1);
    // The frame goes away later for some other reason. The archive was given up, so this removal
    // must not complete it.
    session().receive(removal(Kind::frameRemoved, 1));
    EXPECT_EQ(completions, 0);
}

TEST_F(PrivateTabArchiving, APrivateWindowOnlyRemovesTheFrame)
{
    archive();
    EXPECT_TRUE(removed());
    // With no pending entry there is nothing for a later report to complete, and the frame is
    // simply removed, without asking the board for its geometry.
    EXPECT_TRUE(heldFrames(session()).pendingArchives.empty());
    EXPECT_FALSE(stored().archivedAt.has_value());
    EXPECT_TRUE(bridge().asked.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(TabArchiving, RestoringPutsTheFrameBackWithItsConnectorsAndSavesIt)
{
    const auto neighbour = frame({3, 2}, FrameContent::webpage("https://b.test/"), "B page");
    // The connector ends at the page, so archiving takes away one of its ends and restoring has to
    // draw it again.
    session().retainConnector(FrameConnector {shown, neighbour.id, page.id, 4});
    archived();
    // Forgets what was drawn before the restore, so the one connector found below was drawn by it.
    bridge().drawn.clear();

    EXPECT_TRUE(session().restoreTab(page.id, shown, false));
    // The pair is the frame and then the plenix, here frame 1 on plenix 3.
    EXPECT_EQ(bridge().placed, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{1, 3}}));
    EXPECT_FALSE(stored().archivedAt.has_value());
    EXPECT_EQ(stored().placement, (Placement {11.5, -7.0, 320.0, 240.0, 42}));
    // The four numbers are the source frame 2, the target frame 1, the plenix 3 and the
    // connector's own value 4.
    EXPECT_EQ(bridge().drawn, (std::vector<std::array<std::uint64_t, 4>> {{2, 1, 3, 4}}));
    EXPECT_TRUE(queued());
    EXPECT_EQ(session().frameCount.peek(), 1);
    // Once back, it is no longer archived.
    EXPECT_FALSE(session().restoreTab(page.id, shown, false));
}

TEST_F(TabArchiving, RestoreRefusalsKeepTheTabArchived)
{
    const struct {
        const char* name;
        std::function<void(ArchivingWindow&)> arrange;
        // Passed to `restoreTab` as its last argument. The first row needs `false`, as it is about
        // a tab on another plenix when switching was not asked for.
        bool switching;
    } rows[] =
        {
            {"another plenix is selected without switching",
                [](ArchivingWindow& t) { t.session().selected.set(t.other); }, false},
            {"the scene is not loaded here",
                [](ArchivingWindow& t) {
        // Releases the scene of the shown plenix, which the restore needs even though switching is
        // allowed in this row.
        PlenixLibrarySessionTestAccess::residentScenes(t.session()).release(t.shown);
             },
                true},
            {"the board refuses the frame",
                [](ArchivingWindow& t) {
        t.bridge().refusesFrame = std::pair<std::uint64_t, std::uint64_t> {1, 3};
             },
                false},
      {"the session cannot edit", [](ArchivingWindow& t) { t.session().loading.set(true); }, false},
      };
    for (const auto& row : rows) {
        ArchivingWindow fresh;
        fresh.archived();
        // The condition is spoiled after the tab has been archived, since the archive itself needs
        // a session that can edit.
        row.arrange(fresh);
        EXPECT_FALSE(fresh.session().restoreTab(fresh.page.id, fresh.shown, row.switching)) << row.name;
        // A refusal has to leave the whole state as it was: the archive time still set, no frame
        // placed and no save queued.
        EXPECT_TRUE(fresh.stored().archivedAt.has_value()) << row.name;
        EXPECT_TRUE(fresh.bridge().placed.empty()) << row.name;
        EXPECT_FALSE(fresh.queued()) << row.name;
    }
}

TEST(PlacedFrames, EachContentGetsTheBoardsKindAndOnlyAWebPageItsAddress)
{
    // Builds media content that differs in kind alone, so the rows show that the kind by itself
    // picks the board's number.
    const auto media = [](MediaKind kind) { return FrameContent::media(MediaSource {{}, kind, "clip"}); };
    // Web pages map to 1, PDFs to 2, images to 3 and videos to 4. Blank content and an interrupted
    // import both map to 0, and the import's path is not passed on as an address.
    const struct {
        FrameContent content;
        PlenixLibrarySession::PlacedFrame placed;
    } rows[] = {
        {FrameContent::webpage("https://a.test/"), {1, "https://a.test/"}},
        {media(MediaKind::pdf), {2, ""}},
        {media(MediaKind::image), {3, ""}},
        {media(MediaKind::video), {4, ""}},
        {FrameContent::blank(), {0, ""}},
        {FrameContent::interruptedImport("clip.mov", "/tmp/clip.mov"), {0, ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PlenixLibrarySession::placedFrame(row.content), row.placed) << row.placed.kind;
}

TEST_F(TabArchiving, ReopeningFromTheCommandBarTellsWhyItCannot)
{
    const auto reopen = [&](const Identity<PlenixTag>& from) {
        // The outer optional tells whether the callback ran at all, the inner one whether it
        // reported a failure. With a single optional, success and no answer would look the same.
        std::optional<std::optional<LibraryFailure>> answer;
        session().reopenArchived(page.id, shown,
            commandbar::CommandBarTarget {commandbar::CommandBarTarget::NewTab {from}}, true,
            [&](std::optional<LibraryFailure> failure) { answer = std::move(failure); });
        EXPECT_TRUE(answer.has_value());
        // Folds a missing answer into "no failure" so the helper can return; the expectation above
        // has already recorded that as an error.
        const auto failure = answer.value_or(std::nullopt);
        return failure ? failure->message : std::string();
    };
    // The window moved to another plenix since the command bar opened.
    EXPECT_EQ(reopen(other), PlenixLibrarySession::archiveUnavailableText);
    // Not archived.
    EXPECT_EQ(reopen(shown), PlenixLibrarySession::noLongerArchivedText);
    // The tab model does not know the tab.
    archived();
    // Now the plenix matches and the tab is archived, so the request gets past both earlier checks
    // and fails at the tab model. The tab must stay archived so it can be tried again.
    EXPECT_EQ(reopen(shown), PlenixLibrarySession::reopenFailedText);
    EXPECT_TRUE(stored().archivedAt.has_value());
}

TEST_F(TabArchiving, ReopeningAPlenixOwnedByAnotherWindowBringsThatWindowForward)
{
    // The second window shares the same registry, which is how the first one can find the owner of
    // the plenix.
    Window peer(&windows);
    peer.session->selected.set(shown);
    windows.claim(shown, peer.session);
    std::optional<std::optional<LibraryFailure>> answer;
    // The request is made to the first window, but the owner has to take it over, so the owner
    // alone is brought forward.
    session().reopenArchived(page.id, shown,
        commandbar::CommandBarTarget {commandbar::CommandBarTarget::NewTab {shown}}, true,
        [&](std::optional<LibraryFailure> failure) { answer = std::move(failure); });
    EXPECT_EQ(peer.bridge.broughtForward, 1);
    EXPECT_EQ(bridge().broughtForward, 0);
    // The other window answers; its session is not ready, so it refuses.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value_or(LibraryFailure {}).message, PlenixLibrarySession::archiveUnavailableText);
    // The peer is destroyed at the end of this test, so its claim on the plenix is given up while
    // its session still exists.
    windows.release(shown, *peer.session);
}

} // namespace
} // namespace plenix::library::testing
