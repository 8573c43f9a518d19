// Connectors and tidy roots of the session, and tidying a branch against a fake bridge with the
// real undo manager: plans, notices, moves saved, undo and redo, and the limits.

#include "tests/app/library/session/NavigationTesting.h"

#include "platform/UndoManager.h"

namespace plenix::library::testing {
namespace {

using Incident = std::map<Identity<FrameTag>, std::set<Identity<FrameTag>>>;

// Copies both levels into ordered containers, so a test can compare the whole relation with a
// literal in one EXPECT_EQ.
Incident incidentOf(const PlenixLibrarySession& s)
{
    return Incident(s.frames().incidentConnectors().begin(), s.frames().incidentConnectors().end());
}

// The three frame identities are never loaded as frames. The session keeps connectors between
// identities alone, so the removal test needs no bridge frames, while drawing a connector does
// need them.
class BranchConnectorsTest : public ::testing::Test, public NavigatingWindow {
protected:
    FrameConnector edge(const Identity<FrameTag>& origin, const Identity<FrameTag>& child, std::int64_t order = 1)
    {
        return FrameConnector {shown, origin, child, order};
    }
    const Identity<FrameTag> a, b, c;
};

// Frame c is a tidy root and has a deferred entry, but no connector touches it. Removing it must
// take just those two traces: root a stays, the entry of b stays, and the edge from a to b is
// untouched.
TEST_F(BranchConnectorsTest, RemovingAFrameWithoutConnectorsDropsOnlyItsRootAndDeferredEntries)
{
    auto& s = session();
    s.retainConnector(edge(a, b));
    s.tidyRoots.set({c, a});
    heldFrames(s).deferredRoots.insert_or_assign(c, a);
    heldFrames(s).deferredRoots.insert_or_assign(b, a);
    s.removeConnectors(c);
    EXPECT_EQ(s.tidyRoots.peek(), (std::set<Identity<FrameTag>> {a}));
    EXPECT_EQ(heldFrames(s).deferredRoots.size(), 1u);
    // A connector is filed under both of its ends and is named by its child, so the single edge
    // from a to b appears as b under a and as b under b itself.
    EXPECT_EQ(incidentOf(s), (Incident {{a, {b}}, {b, {b}}}));
}

// The result and the drawing are separate: true means the connector needs no further attempt, not
// that the bridge was called. The drawn row {1, 2, 3, 5} holds origin frame 1, child frame 2, the
// 3 that both targets share, and order 5.
TEST_F(BranchConnectorsTest, OnlyConnectorsBetweenLoadedFramesAreDrawnAndArchivedEndsCountAsDrawn)
{
    auto& s = session();
    const auto origin = frame({3, 1}, FrameContent::webpage("https://a.test/"));
    const auto child = frame({3, 2}, FrameContent::webpage("https://b.test/"));
    EXPECT_TRUE(s.connectActiveEndpoints(edge(origin.id, child.id, 5)));
    EXPECT_EQ(bridge().drawn, (std::vector<std::array<std::uint64_t, 4>> {{1, 2, 3, 5}}));

    // With its origin archived the connector still reports true, yet the drawn list stays at one
    // entry.
    heldFrames(s).records.at({3, 1}).archivedAt = Date {};
    EXPECT_TRUE(s.connectActiveEndpoints(edge(origin.id, child.id, 6)));
    EXPECT_EQ(bridge().drawn.size(), 1u);

    // A fresh identity has no loaded frame behind it, so the call must return false and leave the
    // bridge alone.
    const Identity<FrameTag> offPlenix;
    EXPECT_FALSE(s.connectActiveEndpoints(edge(offPlenix, child.id)));
    EXPECT_EQ(bridge().drawn.size(), 1u);
}

// The shown plenix with one web frame, selected on the board.
struct KeepWindow : NavigatingWindow {
    // Keeping a branch tidy can be turned on just for the selected frame, so the selection has to
    // name frame 1 before any test calls the setter.
    KeepWindow()
    {
        root = frame({3, 1}, FrameContent::webpage("https://a.test/"));
        bridge().selection.frameID = 1;
    }
    FrameRecord root;
};
class KeepBranchTidyTest : public ::testing::Test, public KeepWindow { };

// Each row breaks one precondition of setKeepsBranchTidy and leaves the others met, so a failure
// points at the check that is missing.
TEST_F(KeepBranchTidyTest, RefusalsChangeAndSaveNothing)
{
    const struct {
        const char* name;
        std::function<void(KeepWindow&)> arrange;
    } refusals[] =
        {
            {"editing refused", [](KeepWindow& t) { t.session().ready.set(false); }},
            {"branch edits suspended", [](KeepWindow& t) { t.session().setSuspendsBranchEdits(true); }},
            {"no record",
                [](KeepWindow& t) {
        heldFrames(t.session()).records.erase({3, 1});
             }},
            {"another plenix selected", [](KeepWindow& t) { t.session().selected.set(t.other); }},
            {"archived",
                [](KeepWindow& t) {
        heldFrames(t.session()).records.at({3, 1}).archivedAt = Date {};
             }},
      {"not the selected frame", [](KeepWindow& t) { t.bridge().selection.frameID = 2; }},
      };
    for (const auto& row : refusals) {
        // A new window for each row keeps one row's broken state from causing the refusal in the
        // next.
        KeepWindow t;
        row.arrange(t);
        t.session().setKeepsBranchTidy(true, {3, 1});
        // Both the root set and the save queue are checked, because a refusal that changed one of
        // them would leave memory and storage disagreeing.
        EXPECT_TRUE(t.session().tidyRoots.peek().empty()) << row.name;
        EXPECT_TRUE(t.session().saveQueue().pending().empty()) << row.name;
    }
}

// The setting lives in two places, the tidyRoots set and the frame's record, and one queued save
// carries it. Turning it off also has to clear what automatic tidying left waiting for this root.
TEST_F(KeepBranchTidyTest, TurningOnSavesOnceAndTurningOffRetiresTheAutomaticTidy)
{
    auto& s = session();
    EXPECT_FALSE(s.keepsBranchTidy({3, 1}));
    s.setKeepsBranchTidy(true, {3, 1});
    EXPECT_TRUE(s.keepsBranchTidy({3, 1}));
    EXPECT_EQ(heldFrames(s).records.at({3, 1}).keepsBranchTidy, true);
    ASSERT_EQ(s.saveQueue().pending().size(), 1u);
    const auto queued = s.saveQueue().pending().begin()->second.sequence;

    // The sequence is compared rather than the number of pending saves, because a second save
    // under the same key would replace the first and leave the count at one.
    s.setKeepsBranchTidy(true, {3, 1});
    EXPECT_EQ(s.saveQueue().pending().begin()->second.sequence, queued) << "an existing root queues no save";

    // Gives the root a child with a deferred entry pointing back at the root. Turning the setting
    // off must drop that entry, or the child would still wait for a tidy that its root no longer
    // wants.
    const auto child = frame({3, 2}, FrameContent::webpage("https://b.test/"));
    s.retainConnector(FrameConnector {shown, root.id, child.id, 1});
    heldFrames(s).deferredRoots.insert_or_assign(child.id, root.id);
    // Cleared so that the comparison below sees just what turning the setting off sends to the
    // bridge.
    bridge().events.clear();
    s.setKeepsBranchTidy(false, {3, 1});
    EXPECT_FALSE(s.keepsBranchTidy({3, 1}));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"retireAutomaticTidy 1 3"}));
    EXPECT_TRUE(heldFrames(s).deferredRoots.empty());
    // Turning off is a real change, so it queues a save with a later sequence than the one from
    // turning on.
    EXPECT_GT(s.saveQueue().pending().begin()->second.sequence, queued);
    EXPECT_FALSE(s.keepsBranchTidy({9, 9})) << "no record";
}

// ------------------------------------------------------------------ tidying

struct Notices final : BranchTidyFeedback {
    // Plain notices and the "tidied" mark share one list, so a test that compares the list also
    // proves that no other notice came with it.
    void inputNotice(const Uuid&, const std::string& text) override { texts.push_back(text); }
    void branchBlocked(const Uuid&, const Identity<FrameTag>& frame, const std::string& name,
        std::uint64_t epoch) override
    {
        blocked.push_back({frame, name, epoch});
    }
    void branchTidied(const Uuid&) override { texts.push_back("tidied"); }
    struct Blocked {
        Identity<FrameTag> frame;
        std::string name;
        std::uint64_t epoch;
    };
    std::vector<std::string> texts;
    std::vector<Blocked> blocked;
};

// A messy branch A → B → C on the shown plenix, A selected.
struct TidyWindow : NavigatingWindow {
    // Sets up everything a user tidy asks about: connectors for the chain, a frame count above
    // one, frame 1 known to the bridge as a branch root, and frame 1 selected. Tests then take
    // away one of these to get a refusal.
    TidyWindow()
    {
        auto& s = session();
        a = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A");
        b = frame({3, 2}, FrameContent::webpage("https://b.test/"), "B");
        c = frame({3, 3}, FrameContent::webpage("https://c.test/"), "C");
        s.retainConnector({shown, a.id, b.id, 1});
        s.retainConnector({shown, b.id, c.id, 2});
        s.frameCount.set(3);
        bridge().branchRoots = {1};
        bridge().selection.frameID = 1;
    }
    // Answers the newest plan.
    void answer(BranchPlanStatus status, std::vector<BranchFrameMove> moves = {}, std::uint64_t blocker = 0)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with no plan
        // answered.
        ASSERT_FALSE(bridge().plans.empty());
        // The plan is taken off the list before its visit runs, so a visit that asks for another
        // plan can't disturb the entry being answered or have its new one popped.
        auto plan = std::move(bridge().plans.back());
        bridge().plans.pop_back();
        plan.visit(static_cast<std::uint32_t>(status), moves, blocker);
    }
    // Builds moves that change x alone. The starting point comes from the record copies made in
    // the constructor, which later tidies don't update, so repeated calls always start from the
    // original placement.
    std::vector<BranchMove> movesOf(std::initializer_list<std::pair<const FrameRecord*, double>> frames) const
    {
        std::vector<BranchMove> moves;
        for (const auto& [record, toX] : frames)
            moves.push_back({record->id, record->placement.x, record->placement.y, toX, record->placement.y});
        return moves;
    }
    BranchTidy& tidy() { return session().branchTidy(); }

    // Built on the same executor as the session. Tests run that executor until idle to close the
    // current undo group before they look at the undo stack.
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(main);
    // The fixture owns the undo manager and the notices through shared pointers, so a test can
    // drop its reference and see what a late plan does without the manager.
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    FrameRecord a, b, c;
};
class BranchTidyTest : public ::testing::Test, public TidyWindow { };

// A solved plan with no moves counts as success: the user gets a notice, nothing is applied and no
// undo step appears. The deferred entry that waits for this root is still cleared, since the
// branch has been dealt with.
TEST_F(BranchTidyTest, ABranchWithoutMovesIsAlreadyTidyAndLeavesNoUndo)
{
    heldFrames(session()).deferredRoots.insert_or_assign(c.id, a.id);
    tidy().tidyBranch(a.id, undo, notices);
    ASSERT_EQ(bridge().plans.size(), 1u);
    EXPECT_EQ(bridge().plans[0].root, 1u);
    EXPECT_FALSE(bridge().plans[0].automatic);
    answer(BranchPlanStatus::solved);
    EXPECT_EQ(notices->texts, (std::vector<std::string> {"Branch already tidy"}));
    EXPECT_TRUE(bridge().applied.empty());
    // Lets any open undo group close first, so that canUndo would show a step registered by
    // mistake.
    main.runUntilIdle();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(heldFrames(session()).deferredRoots.empty());

    // Two requests are open at once and are answered newest first. The unverified plan gives its
    // notice, and the plan answered with none must not put a different notice after it.
    tidy().tidyBranch(a.id, undo, notices);
    tidy().tidyBranch(a.id, undo, notices);
    answer(BranchPlanStatus::unverified);
    answer(BranchPlanStatus::none);
    EXPECT_EQ(notices->texts.back(), "Couldn\u2019t verify enough space");
}

// Three separate conditions stop the request before the bridge is asked: no branch at the root, a
// single frame on the plenix, and suspended branch edits. Each is put right before the next one is
// tried, so each refusal stands on its own.
TEST_F(BranchTidyTest, AUserTidyIsOnlyAskedForARootWithABranch)
{
    bridge().branchRoots.clear();
    tidy().tidyBranch(a.id, undo, notices);
    bridge().branchRoots = {1};
    session().frameCount.set(1);
    tidy().tidyBranch(a.id, undo, notices);
    session().frameCount.set(3);
    session().setSuspendsBranchEdits(true);
    tidy().tidyBranch(a.id, undo, notices);
    EXPECT_TRUE(bridge().plans.empty());
    session().setSuspendsBranchEdits(false);
    // The bridge's list of roots decides this, not the connectors: B has C as its child here and
    // still doesn't count as having a branch.
    EXPECT_TRUE(tidy().hasBranch(a.id));
    EXPECT_FALSE(tidy().hasBranch(b.id));
}

// A name may show 48 characters including the ellipsis. Sixty letters become 47 plus the ellipsis,
// while exactly 48 pass unchanged. An empty name falls back to a phrase chosen by the kind of
// content.
TEST_F(BranchTidyTest, TheBlockerIsNamedShortAndCarriesTheEpoch)
{
    const std::string sixty(60, 'x');
    const std::string fortyEight(48, 'y');
    const struct {
        const char* name;
        FrameContent content;
        std::string frameName;
        std::string shown;
    } rows[] = {
        {"long name", FrameContent::blank(), sixty, std::string(47, 'x') + "\u2026"},
        {"48 characters stay whole", FrameContent::blank(), fortyEight, fortyEight},
        {"unnamed web page", FrameContent::webpage(""), "", "Another tab"},
        {"unnamed frame", FrameContent::blank(), "", "Another frame"},
    };
    for (const auto& row : rows) {
        TidyWindow t;
        const auto blocker = t.frame({3, 4}, row.content, row.frameName);
        t.bridge().epoch = 17;
        t.tidy().tidyBranch(t.a.id, t.undo, t.notices);
        // The plan names its blocker by bridge number 4, which must be resolved to the identity of
        // the frame made as {3, 4}.
        t.answer(BranchPlanStatus::blocked, {}, 4);
        ASSERT_EQ(t.notices->blocked.size(), 1u) << row.name;
        EXPECT_EQ(t.notices->blocked[0].name, row.shown) << row.name;
        EXPECT_EQ(t.notices->blocked[0].frame, blocker.id) << row.name;
        EXPECT_EQ(t.notices->blocked[0].epoch, 17u) << row.name;
    }
    // The joined family emoji is five code points but one character to the reader, so the name has
    // 47 + 1 + 2 = 50 characters. It is over 48, so the first 47 stay and the emoji is dropped
    // whole rather than split.
    EXPECT_EQ(BranchTidy::shortenedName(std::string(47, 'z') + "\U0001F469\u200D\U0001F469\u200D\U0001F467" + "ab"),
        std::string(47, 'z') + "\u2026")
        << "counted in user-perceived characters";
}

// The conditions are checked again when the plan comes back, because the session can change
// between request and answer. Whatever the outcome, the new frame must be revealed exactly once,
// or it would stay out of view after a refused tidy.
TEST_F(BranchTidyTest, AnAutomaticTidyActsOnlyWhileItsRootStillOwnsTheNewFrameAndRevealsItEitherWay)
{
    // Each move lists the bridge's frame number, the old x and y, then the new x and y: frame 2
    // goes from (0, 0) to (40, 0), and frame 3 to (80, 0).
    const std::vector<BranchFrameMove> plan {{2, 0, 0, 40, 0}, {3, 0, 0, 80, 0}};
    const struct {
        const char* name;
        std::function<void(TidyWindow&)> arrange;
        BranchPlanStatus status;
        std::vector<BranchFrameMove> moves;
        bool moved;
    } rows[] = {
        {"root and selection hold", [](TidyWindow&) {}, BranchPlanStatus::solved, plan, true},
        {"root no longer tidy", [](TidyWindow& t) { t.session().tidyRoots.set({}); }, BranchPlanStatus::solved, plan,
            false},
        {"new frame not selected", [](TidyWindow& t) { t.bridge().selection.frameID = 2; }, BranchPlanStatus::solved,
            plan, false},
        {"stale", [](TidyWindow&) {}, BranchPlanStatus::stale, plan, false},
        {"plan names an unknown frame", [](TidyWindow&) {}, BranchPlanStatus::solved,
            {{2, 0, 0, 40, 0}, {99, 0, 0, 1, 0}}, false},
        {"plenix switched", [](TidyWindow& t) { t.session().selected.set(t.other); }, BranchPlanStatus::solved, plan,
            false},
        {"retired once the root stopped keeping tidy", [](TidyWindow& t) { t.session().tidyRoots.set({}); },
            BranchPlanStatus::none, {}, false},
        {"window undo manager gone", [](TidyWindow& t) { t.undo.reset(); }, BranchPlanStatus::solved, plan, false},
    };
    for (const auto& row : rows) {
        TidyWindow t;
        t.session().tidyRoots.set({t.a.id});
        // Frame 3 plays the newly opened frame, and an automatic tidy needs it to be still
        // selected when the answer arrives.
        t.bridge().selection.frameID = 3;
        int revealed = 0;
        EXPECT_TRUE(
            t.tidy().arrange(t.a.id, t.shown, t.undo, nullptr, FrameTarget {3, 3}, [&revealed] { ++revealed; }));
        ASSERT_TRUE(t.bridge().plans.back().automatic);
        // Runs after the request has been accepted and before the answer, which is the gap these
        // rows are about.
        row.arrange(t);
        t.answer(row.status, row.moves);
        // The plan is applied whole or not at all: in the row with unknown frame 99, the valid
        // move of frame 2 is left out too.
        EXPECT_EQ(t.bridge().applied.size(), row.moved ? 1u : 0u) << row.name;
        EXPECT_EQ(revealed, 1) << row.name;
    }

    // Only a session that has gone reveals nothing.
    int revealed = 0;
    // Declared outside the block so that the callback outlives the window, its session and its
    // bridge. Calling it afterwards must neither touch the session nor run the reveal.
    BranchPlanVisit answer;
    {
        TidyWindow t;
        t.session().tidyRoots.set({t.a.id});
        t.bridge().selection.frameID = 3;
        ASSERT_TRUE(
            t.tidy().arrange(t.a.id, t.shown, t.undo, nullptr, FrameTarget {3, 3}, [&revealed] { ++revealed; }));
        answer = std::move(t.bridge().plans.back().visit);
    }
    answer(static_cast<std::uint32_t>(BranchPlanStatus::solved), plan, 0);
    EXPECT_EQ(revealed, 0);
}

// The feedback argument tells the two kinds apart: with notices the tidy counts as the user's and
// is refused inside an open undo group, while the same moves with a null feedback go through.
TEST_F(BranchTidyTest, AUserTidyStaysOutOfAnOpenGroupOrAnUndoButAnAutomaticOneProceeds)
{
    const auto moves = movesOf({{&b, 40}});
    undo->beginUndoGrouping();
    EXPECT_FALSE(tidy().applyBranch(moves, shown, undo, notices));
    EXPECT_TRUE(bridge().applied.empty());
    EXPECT_TRUE(tidy().applyBranch(moves, shown, undo, nullptr));
    undo->endUndoGrouping();
    // With registration off, a user tidy couldn't be undone, so it is refused as well. The one
    // applied change is the automatic tidy from before.
    undo->disableUndoRegistration();
    EXPECT_FALSE(tidy().applyBranch(moves, shown, undo, notices));
    undo->enableUndoRegistration();
    EXPECT_EQ(bridge().applied.size(), 1u);
}

// Each undo or redo applies the opposite moves through the bridge, updates the held records and
// registers the step for the other direction. The list of undo targets has to follow the undo
// stack all the way.
TEST_F(BranchTidyTest, UndoAndRedoMoveTheFramesBackAndForthUnderTidyBranch)
{
    tidy().tidyBranch(a.id, undo, notices);
    answer(BranchPlanStatus::solved, {{2, 0, 0, 400, 10}, {3, 0, 0, 800, 20}});
    main.runUntilIdle();
    EXPECT_EQ(notices->texts, (std::vector<std::string> {"tidied"}));
    ASSERT_EQ(bridge().applied.size(), 1u);
    EXPECT_EQ(heldFrames(session()).records.at({3, 3}).placement.x, 800);
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Tidy Branch");
    // Remembered to show that undoing puts a new target in place of this one, so the list stays at
    // one entry instead of growing with every undo and redo.
    const auto* first = session().branchTidy().undoTargets().at(0).get();

    undo->undo();
    ASSERT_EQ(bridge().applied.size(), 2u);
    // The inverse swaps the ends of each move: frame 2 went from (0, 0) to (400, 10) and now goes
    // from (400, 10) to (0, 0).
    EXPECT_EQ(bridge().applied[1].first, (std::vector<BranchFrameMove> {{2, 400, 10, 0, 0}, {3, 800, 20, 0, 0}}));
    EXPECT_EQ(heldFrames(session()).records.at({3, 3}).placement.x, 0);
    EXPECT_EQ(undo->redoActionName(), "Tidy Branch");
    ASSERT_EQ(session().branchTidy().undoTargets().size(), 1u);
    EXPECT_NE(session().branchTidy().undoTargets()[0].get(), first);

    undo->redo();
    ASSERT_EQ(bridge().applied.size(), 3u);
    EXPECT_EQ(bridge().applied[2].first, bridge().applied[0].first);
    EXPECT_EQ(undo->undoActionName(), "Tidy Branch");
    EXPECT_EQ(session().branchTidy().undoTargets().size(), 1u);

    // Undone while another plenix is shown, the step moves nothing, leaves no redo and stays
    // to be undone once the plenix is back.
    session().selected.set(other);
    undo->undo();
    EXPECT_EQ(bridge().applied.size(), 3u);
    EXPECT_FALSE(undo->canRedo());
    main.runUntilIdle();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Tidy Branch");
    EXPECT_EQ(session().branchTidy().undoTargets().size(), 1u);
    session().selected.set(shown);
    undo->undo();
    ASSERT_EQ(bridge().applied.size(), 4u);
    EXPECT_EQ(bridge().applied[3].first, bridge().applied[1].first);
    EXPECT_EQ(heldFrames(session()).records.at({3, 3}).placement.x, 0);
    EXPECT_EQ(undo->redoActionName(), "Tidy Branch");

    // A frame of the branch that has closed can never move back: the step goes.
    undo->redo();
    // Five applications so far: the tidy, its undo, its redo, the undo after switching back, and
    // this redo. The attempt on the other plenix added none.
    ASSERT_EQ(bridge().applied.size(), 5u);
    // Without a target the identity of C no longer leads to a bridge frame. Moving B alone would
    // break up the branch, so the undo applies nothing and the step is dropped for good.
    heldFrames(session()).frameTargets.erase(c.id);
    undo->undo();
    main.runUntilIdle();
    EXPECT_EQ(bridge().applied.size(), 5u);
    EXPECT_TRUE(session().branchTidy().undoTargets().empty());
    EXPECT_FALSE(undo->canUndo());
}

// Two kinds of save must reach storage in order: first the changed geometry of a frame under its
// own key, then the new positions of the branch. In the reverse order the old position would
// overwrite the tidied one.
TEST_F(BranchTidyTest, TheMovesAreSavedAsOneBranchChangeAfterTheUnsavedGeometry)
{
    // Just frame 2 is reported as changed, so B gets a geometry save and C, though it moves too,
    // gets none.
    bridge().changed[3] = {2};
    bridge().frames[2] = native::BrowserSavedFrame {2, 9, 5, 6, 500, 300};
    bridge().frames[3] = native::BrowserSavedFrame {3, 0, 0, 0, 0, 0};
    // Record keys queued before the branch save keep their own number.
    const auto bKey = session().recordKey(b.id.rawValue);
    const auto cKey = session().recordKey(c.id.rawValue);
    ASSERT_TRUE(tidy().applyBranch(movesOf({{&b, 40}, {&c, 80}}), shown, undo, nullptr));
    const auto& record = heldFrames(session()).records.at({3, 2});
    // The two sources are merged: x 40 and y 0 come from the move, while the size 500 by 300 and
    // the 9 come from the bridge's saved frame. The bridge's own position (5, 6) is replaced.
    EXPECT_EQ(record.placement, (Placement {40, 0, 500, 300, 9}));
    const auto geometry = session().saveQueue().pending().at(bKey);
    // The branch save's sequence becomes the epoch of both moved frames and is also part of the
    // branch key, which is how the three can be matched here.
    const auto number = session().saveQueue().recordEpochs().at(b.id.rawValue);
    EXPECT_EQ(session().saveQueue().recordEpochs().at(c.id.rawValue), number);
    const auto branch = session().saveQueue().pending().at(SaveKey::branch(number));
    EXPECT_LT(geometry.sequence, branch.sequence);
    EXPECT_EQ(branch.sequence, number);
    const auto* positions = std::get_if<LibraryChange::BranchPositions>(&branch.change.value);
    ASSERT_TRUE(positions);
    EXPECT_EQ(positions->positions, (std::vector<FramePosition> {{b.id, 40, 0}, {c.id, 80, 0}}));
    // Counts moved frames, not saves: one branch change with two positions adds two.
    EXPECT_EQ(session().saveQueue().pendingBranchMoves(), 2);
    EXPECT_FALSE(session().saveQueue().pending().contains(cKey)) << "unchanged geometry is not saved";
    EXPECT_NE(session().recordKey(b.id.rawValue), bKey) << "later record saves wait for the branch save";
}

// Both limits are checked before anything is applied or queued, so a refused tidy leaves the board
// and the queue as they were.
TEST_F(BranchTidyTest, TheQueueAndKeyLimitsRefuseBeyondThemWithNothingChanged)
{
    auto& s = session();
    const auto one = movesOf({{&b, 40}});
    const auto two = movesOf({{&b, 40}, {&c, 80}});
    // Leaves room for exactly one move: two would go one past the maximum, and one lands on it and
    // is accepted.
    s.saveQueue().holdBranchMoves(BranchTidy::maximumQueuedMoves - 1);
    EXPECT_FALSE(tidy().applyBranch(two, shown, undo, nullptr));
    EXPECT_TRUE(bridge().applied.empty());
    EXPECT_TRUE(tidy().applyBranch(one, shown, undo, nullptr));
    EXPECT_EQ(s.saveQueue().pendingBranchMoves(), BranchTidy::maximumQueuedMoves);

    // 3,838 other keys: the branch key and one geometry update make 3,840, a second update one more.
    TidyWindow t;
    // Every pass uses a different branch key, so no entry replaces another. The loop watches the
    // size of the queue rather than a count, so saves already pending are included.
    for (std::uint64_t key = 0; t.session().saveQueue().pending().size() < 3838; ++key)
        t.session().enqueue(LibraryChange::branchPositions(t.shown, {}), SaveKey::branch(1000000 + key));
    t.bridge().changed[3] = {2, 3};
    t.bridge().frames[2] = native::BrowserSavedFrame {2, 9, 5, 6, 500, 300};
    t.bridge().frames[3] = native::BrowserSavedFrame {3, 9, 5, 6, 500, 300};
    const auto before = t.session().saveQueue().pending().size();
    // Both frames have changed geometry: 3,838 + 1 branch key + 2 updates = 3,841, one too many.
    EXPECT_FALSE(t.tidy().applyBranch(t.movesOf({{&t.b, 40}, {&t.c, 80}}), t.shown, t.undo, nullptr));
    EXPECT_EQ(t.session().saveQueue().pending().size(), before);
    EXPECT_TRUE(t.bridge().applied.empty());
    // Moving B alone saves only B's geometry, although C has changed as well: 3,838 + 1 + 1 =
    // 3,840, which is just allowed.
    EXPECT_TRUE(t.tidy().applyBranch(t.movesOf({{&t.b, 40}}), t.shown, t.undo, nullptr));
    EXPECT_EQ(t.session().saveQueue().pending().size(), 3840u);
}

// The budget limits both the number of targets and the moves they hold together. A dropped target
// has to take its undo step along, or the user could undo a step that has nothing behind it.
TEST_F(BranchTidyTest, TheUndoBudgetDropsTheOldestTargetsWithTheirSteps)
{
    auto& s = session();
    const auto moves = movesOf({{&b, 40}});
    for (int index = 0; index < 65; ++index) {
        ASSERT_TRUE(tidy().applyBranch(moves, shown, undo, nullptr));
        main.runUntilIdle(); // each tidy its own step
    }
    EXPECT_EQ(s.branchTidy().undoTargets().size(), 64u);
    int steps = 0;
    // The bound of 100 ends the test if undoing never empties the stack. Sixty-five tidies less
    // the one dropped leave 64 steps.
    while (undo->canUndo() && steps < 100) {
        undo->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 64);

    // Moves held: 32,000 + 700 held, 100 more push the oldest out.
    TidyWindow t;
    std::vector<BranchMove> many;
    // Frames 10 to 109 give exactly 100 moves. Each is a loaded frame, since a move needs a bridge
    // frame to act on.
    for (std::uint64_t frame = 10; frame < 110; ++frame) {
        const auto record = t.frame({3, frame}, FrameContent::webpage("https://m.test/"));
        many.push_back({record.id, 0, 0, 1, 1});
    }
    // The targets are written straight into the list, so they count towards the budget without any
    // tidy or undo step behind them.
    auto& held = BranchTidyTestAccess::undoTargets(t.tidy());
    held = {std::make_shared<BranchUndoTarget>(BranchUndoTarget {t.shown, t.undo, 32000, nullptr}),
        std::make_shared<BranchUndoTarget>(BranchUndoTarget {t.shown, t.undo, 700, nullptr})};
    ASSERT_TRUE(t.tidy().applyBranch(many, t.shown, t.undo, nullptr));
    // All three would hold 32,800 moves. Dropping the oldest leaves 700 + 100 = 800, so one
    // removal is enough and the newer targets keep their order.
    ASSERT_EQ(t.tidy().undoTargets().size(), 2u);
    EXPECT_EQ(t.tidy().undoTargets()[0]->count, 700);
    EXPECT_EQ(t.tidy().undoTargets()[1]->count, 100);
}

// Undoing from an offer needs the right offer id, a bridge that is free to undo and an offer that
// still matches the undo manager. Each is broken in turn before the call that succeeds.
TEST_F(BranchTidyTest, UndoBranchRunsOnlyTheNewestOfferOfTheSelectedPlenix)
{
    struct Offer final : BranchUndoOffer {
        Uuid own = Uuid::random();
        bool live = true;
        Uuid id() const override { return own; }
        // The live flag lets the test make the offer outdated while the undo step itself still
        // exists.
        bool matches(const platform::UndoManager& manager) const override { return live && manager.canUndo(); }
    };
    auto offer = std::make_shared<Offer>();
    // The factory is handed the registration of the undo step and has to run it. This one does so
    // at once, and without that call there would be nothing to undo later.
    tidy().makeOffer = [offer](const auto&, const auto&, std::function<void()> registration) {
        registration();
        return offer;
    };
    ASSERT_TRUE(tidy().applyBranch(movesOf({{&b, 40}}), shown, undo, notices));
    main.runUntilIdle();
    tidy().undoBranch(Uuid::random(), undo);
    bridge().undoFree = false;
    tidy().undoBranch(offer->own, undo);
    offer->live = false;
    bridge().undoFree = true;
    tidy().undoBranch(offer->own, undo);
    // Still one application, so none of the three refused calls moved a frame.
    EXPECT_EQ(bridge().applied.size(), 1u);
    offer->live = true;
    tidy().undoBranch(offer->own, undo);
    EXPECT_EQ(bridge().applied.size(), 2u);
    EXPECT_TRUE(undo->canRedo());
}

// Frame 3 hangs below A through B, so the session has to climb two connectors to find the kept
// root. Selection happens at once in every case; just the reveal waits for a plan.
TEST_F(BranchTidyTest, AForegroundLinkBelowAKeptTidyRootIsRevealedOnceItsBranchIsArranged)
{
    session().tidyRoots.set({a.id});
    bridge().selection.frameID = 3;
    // Without the window's undo manager nothing is planned and the frame shows at once.
    EXPECT_TRUE(session().admittedLink({3, 3}, true));
    EXPECT_TRUE(bridge().plans.empty());
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectAdmitted 3", "revealAdmitted 3"}));

    bridge().events.clear();
    tidy().windowUndo = undo;
    EXPECT_TRUE(session().admittedLink({3, 3}, true));
    ASSERT_EQ(bridge().plans.size(), 1u);
    EXPECT_TRUE(bridge().plans[0].automatic);
    EXPECT_EQ(bridge().plans[0].root, 1u);
    // No reveal yet: the frame may still move, so showing it now would bring the wrong place into
    // view.
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectAdmitted 3"}));
    answer(BranchPlanStatus::solved, {{2, 0, 0, 400, 0}, {3, 0, 0, 800, 0}});
    EXPECT_EQ(bridge().applied.size(), 1u);
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectAdmitted 3", "revealAdmitted 3"}));
    main.runUntilIdle();
    EXPECT_EQ(undo->undoActionName(), "Tidy Branch");

    bridge().events.clear();
    // When the bridge takes no plan, no answer will ever come, so the reveal must happen right
    // away instead of waiting.
    bridge().refusesPlans = true;
    EXPECT_TRUE(session().admittedLink({3, 3}, true));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectAdmitted 3", "revealAdmitted 3"}));
}

} // namespace
} // namespace plenix::library::testing
