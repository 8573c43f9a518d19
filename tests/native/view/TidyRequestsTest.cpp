// Tidy branch requests over a real scene: sharing and superseding, epochs, arrangement, the
// branch presentation's display link and the bounded trial list. Solves run when the test
// pumps the worker queue; their answers when it pumps the main queue.
#include "native/view/TidyRequests.h"

#include "native/view/FrameOperations.h"

#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

// Puts a blank frame at a given place under a number the test chooses, so tests can name frames by
// literal numbers.
bool restore(PlenixScene* scene, std::uint64_t frame, double x, double y, double width, double height)
{
    const PlenixRestoredFrame record {frame, frame, x, y, width, height};
    return plenix_scene_restore(scene, &record, PlenixFrameKindBlank, 0);
}

// What a completion was told, under the name its request was given. Only the number of moves is
// kept here; the moves themselves go to lastMoves.
struct Answer {
    std::string name;
    std::uint32_t status = 0;
    std::uint64_t moves = 0;
    bool operator==(const Answer&) const = default;
};

// Lets a failed comparison print readable answers, such as A:1/3 for status 1 with three moves.
std::ostream& operator<<(std::ostream& out, const Answer& answer)
{
    return out << answer.name << ":" << answer.status << "/" << answer.moves;
}

// Adds its rate to the list while it lives, so the list's size is the number of links running. The
// destructor removes the last entry, which is right only while links end in the reverse order of
// their start.
struct RecordedLink final : BranchDisplayLink {
    RecordedLink(std::vector<BranchFrameRate>& live, BranchFrameRate rate)
        : live(live)
    {
        live.push_back(rate);
    }
    ~RecordedLink() override { live.pop_back(); }
    std::vector<BranchFrameRate>& live;
};

// Plenix 4 with root 1 and children 2, 3 and 4 parked far to the right.
class TidyRequestsTest : public ::testing::Test {
protected:
    TidyRequestsTest()
        : timers(clock)
    {
        // Fatal assertions return from the function and cannot be used in a constructor, so the
        // preparation uses the non-fatal ones.
        EXPECT_TRUE(restore(scene.get(), 1, 0, 0, 300, 300));
        EXPECT_TRUE(restore(scene.get(), 2, 5000, 0, 300, 100));
        EXPECT_TRUE(restore(scene.get(), 3, 5000, 1000, 300, 200));
        EXPECT_TRUE(restore(scene.get(), 4, 5000, 2000, 300, 100));
        for (std::uint64_t child = 2; child <= 4; ++child)
            EXPECT_TRUE(plenix_scene_connect(scene.get(), 1, child, child));
        // These three settings make the plenix arrangeable, with the rest of the state left at its
        // defaults. UnarrangeablePlenixesAnswerNo breaks one condition at a time from here.
        arrange.manualFrames = true;
        arrange.plenixID = 4;
        arrange.windowIsKey = true;
    }

    // The functions read the fixture's fields when they are called, so a test can change a field
    // after the requests object exists. The clock, queues and scene belong to the fixture, which
    // must outlive that object.
    TidyRequestsHost host()
    {
        TidyRequestsHost host;
        host.arrangeState = [this] { return arrange; };
        host.scene = [this] { return scene.get(); };
        host.plenixID = [this] { return arrange.plenixID; };
        host.resizeReduced = [this] { return reduced; };
        host.windowVisible = [this] { return visible; };
        host.hostsEmbeddedPages = [] { return true; };
        host.screenMaximumFramesPerSecond = [this] { return screenRate; };
        host.scheduleScene = [this] { ++scheduled; };
        host.scheduleScenePublication = [this] { ++publicationsScheduled; };
        host.publishScene = [this] { ++published; };
        host.headerPriorityChanged = [] { return false; };
        host.publishedRevision = [this] { return publishedRevision; };
        host.timers = &timers;
        host.mainQueue = &main;
        host.workers = &workers;
        host.makeDisplayLink = [this](BranchFrameRate rate, std::function<void()> tick) {
            // Nothing drives the links by itself: the test calls the stored function to make a
            // tick. It stays in the list after its link is gone, which allows a late tick to be
            // tried.
            ticks.push_back(std::move(tick));
            return std::make_unique<RecordedLink>(links, rate);
        };
        return host;
    }

    // Makes a completion that records its answer under a name. The moves are copied out of the
    // pointer during the call, and an answer without moves leaves the last copied ones in place.
    TidyCompletion visit(const std::string& name)
    {
        return [this, name](std::uint32_t status, const PlenixFrameMove* moves, std::uint64_t count, std::uint64_t) {
            answers.push_back({name, status, count});
            if (moves != nullptr && count != 0)
                lastMoves.assign(moves, moves + count);
        };
    }

    // Runs the solves queued, then their answers.
    void settle()
    {
        // An answer on the main queue may start the next solve on the workers, so both are pumped
        // until a round in which neither had anything to run.
        while (workers.runUntilIdle() + main.runUntilIdle() != 0) { }
    }

    OwnedScene scene {plenix_scene_empty(4)};
    platform::FakeClock clock;
    // Built from the clock, so it has to be declared after it.
    platform::TimerService timers;
    platform::ManualExecutor main;
    platform::ManualExecutor workers;
    ArrangeState arrange;
    bool reduced = false;
    bool visible = true;
    double screenRate = 60;
    int scheduled = 0;
    int publicationsScheduled = 0;
    int published = 0;
    std::uint64_t publishedRevision = 0;
    std::vector<Answer> answers;
    std::vector<PlenixFrameMove> lastMoves;
    std::vector<BranchFrameRate> links;
    std::vector<std::function<void()>> ticks;
};

TEST_F(TidyRequestsTest, IdenticalPlansShareOneSolve)
{
    TidyRequests tidy(host());
    EXPECT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    // The same plenix, root, gap and automatic flag make this the same plan, so it joins the solve
    // under way instead of waiting behind it.
    EXPECT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A again")));
    EXPECT_EQ(tidy.tidyShared(), 1u);
    EXPECT_FALSE(tidy.pendingTidy());
    // The three moves are those of the three children; the root stays where it is.
    settle();
    // The later asker hears after the first one acted, without the moves it would act on again.
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 1, 3}, {"A again", branchSuperseded, 0}}));
    EXPECT_EQ(tidy.tidySolves(), 1u);
    EXPECT_EQ(lastMoves.size(), 3u);
    EXPECT_FALSE(tidy.activeTidy());
}

TEST_F(TidyRequestsTest, NewerPlansSupersedeTheWaitingOne)
{
    TidyRequests tidy(host());
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    ASSERT_TRUE(tidy.activeTidy());
    // Only the gap differs, and that is enough to make it another plan. One solve runs at a time,
    // so B has to wait for A's to end although A's asker has already been answered.
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 200, false, visit("B")));
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 2, 0}})) << "A is superseded as soon as B arrives";
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 300, false, visit("C")));
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 2, 0}, {"B", 2, 0}}));
    // Replaced counts waiting requests that were pushed out, so it counts B but not A, whose solve
    // had already started.
    EXPECT_EQ(tidy.tidyReplaced(), 1u);
    EXPECT_EQ(tidy.tidySolves(), 1u) << "A keeps solving";

    // The queues are pumped one at a time here so that the test stops between A's end and C's
    // solve, where C is active but has no answer yet.
    workers.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(answers.size(), 2u) << "A's solution is discarded";
    EXPECT_EQ(tidy.tidySolves(), 2u) << "C started";
    ASSERT_TRUE(tidy.activeTidy());
    EXPECT_EQ(tidy.activeTidy()->gap, 300);
    settle();
    EXPECT_EQ(answers.back(), (Answer {"C", 1, 3}));
    EXPECT_EQ(tidy.summary().replaced, 1u);
}

TEST_F(TidyRequestsTest, AnEpochThatMovedBeforeTheStartAnswersWithoutASolve)
{
    TidyRequests tidy(host());
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 200, false, visit("B")));
    // Selecting a frame moves the scene's epoch on. B was asked for before that, so when its turn
    // comes it gets status 2 and the number of solves stays at 1.
    plenix_scene_select(scene.get(), 3);
    settle();
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 2, 0}, {"B", 2, 0}}));
    EXPECT_EQ(tidy.tidySolves(), 1u);
    EXPECT_FALSE(tidy.activeTidy());
}

TEST_F(TidyRequestsTest, TheCheckRefusesASceneThatChangedDuringTheSolve)
{
    TidyRequests tidy(host());
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    // Only the solve runs here; its answer still waits on the main queue. The selection changes in
    // that gap, and the check made on the main queue has to catch it and hand out no moves.
    workers.runUntilIdle();
    plenix_scene_select(scene.get(), 2);
    main.runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, std::uint32_t(PlenixBranchStatusStale));
    EXPECT_EQ(answers[0].moves, 0u);
}

TEST_F(TidyRequestsTest, UnarrangeablePlenixesAnswerNo)
{
    struct Case {
        const char* name;
        void (*change)(ArrangeState&);
    };
    // Each row spoils a single condition, so a check that went missing fails under its own name.
    // Where the plenix is changed to 5, the request still asks for 4.
    const Case cases[] = {
        {"mouse button held", [](ArrangeState& s) { s.mouseButtonPressed = true; }},
        {"not manual frames", [](ArrangeState& s) { s.manualFrames = false; }},
        {"another plenix", [](ArrangeState& s) { s.plenixID = 5; }},
        {"closing", [](ArrangeState& s) { s.closing = true; }},
        {"frame focused", [](ArrangeState& s) { s.focusFrame = 2; }},
        {"window not key", [](ArrangeState& s) { s.windowIsKey = false; }},
        {"sheet", [](ArrangeState& s) { s.windowHasSheet = true; }},
        {"modal", [](ArrangeState& s) { s.applicationModal = true; }},
        {"overlay", [](ArrangeState& s) { s.overlayInput = 1; }},
        {"pointer gesture", [](ArrangeState& s) { s.pointerGesture = true; }},
        {"chrome gesture", [](ArrangeState& s) { s.chromeGesture = true; }},
        {"corner grip", [](ArrangeState& s) { s.cornerGripCaptured = true; }},
        {"body press", [](ArrangeState& s) { s.bodyPress = true; }},
        {"wheel", [](ArrangeState& s) { s.wheelInProgress = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is saved and put back around each row, so that conditions do not add up.
        const ArrangeState open = arrange;
        c.change(arrange);
        TidyRequests tidy(host());
        // A refusal is told by the return value alone. The completion is not called, neither now
        // nor after the queues have run, so a caller must not wait for it.
        EXPECT_FALSE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
        EXPECT_FALSE(tidy.applyBranch(nullptr, 0, 4));
        settle();
        EXPECT_TRUE(answers.empty());
        EXPECT_FALSE(tidy.activeTidy());
        arrange = open;
    }
}

TEST_F(TidyRequestsTest, ABranchThatCannotBeCapturedAnswersZero)
{
    TidyRequests tidy(host());
    // Unlike a refusal, these requests return true and answer through the completion with status
    // 0. The answer comes during the call itself, as no queue is pumped before the check.
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, true, visit("automatic without a selection")));
    ASSERT_TRUE(tidy.planTidyBranch(4, 9, 256, false, visit("no such root")));
    EXPECT_EQ(answers, (std::vector<Answer> {{"automatic without a selection", 0, 0}, {"no such root", 0, 0}}));
    EXPECT_EQ(tidy.tidySolves(), 0u);
}

TEST_F(TidyRequestsTest, RetiredAutomaticRequestsAnswerNothingPlannedAndClosedOnesNothingAtAll)
{
    // An automatic request needs a selection; without one it would be answered with 0 at once and
    // there would be nothing to retire.
    plenix_scene_select(scene.get(), 3);
    {
        TidyRequests tidy(host());
        ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, true, visit("automatic")));
        ASSERT_TRUE(tidy.planTidyBranch(4, 1, 200, true, visit("automatic too")));
        // Root and plenix must both match, so naming plenix 5 leaves the request for plenix 4
        // waiting. The one answer so far came from the second request superseding the first.
        tidy.retireAutomaticTidy(1, 5);
        EXPECT_TRUE(tidy.pendingTidy()) << "another plenix";
        EXPECT_EQ(answers, (std::vector<Answer> {{"automatic", 2, 0}}));
        tidy.retireAutomaticTidy(1, 4);
        EXPECT_FALSE(tidy.pendingTidy());
        // The waiting visit hears at once that nothing was planned, and only once.
        EXPECT_EQ(answers, (std::vector<Answer> {{"automatic", 2, 0}, {"automatic too", 0, 0}}));
        // The first request's solve still runs to its end here, but both askers have been answered
        // and must not hear again.
        settle();
        EXPECT_EQ(answers, (std::vector<Answer> {{"automatic", 2, 0}, {"automatic too", 0, 0}}));
    }
    answers.clear();
    {
        // The request being solved is answered too, and its solve then answers nobody.
        TidyRequests tidy(host());
        ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, true, visit("solving")));
        ASSERT_TRUE(tidy.activeTidy());
        tidy.retireAutomaticTidy(1, 4);
        EXPECT_EQ(answers, (std::vector<Answer> {{"solving", 0, 0}}));
        settle();
        EXPECT_EQ(answers, (std::vector<Answer> {{"solving", 0, 0}}));
        EXPECT_FALSE(tidy.activeTidy());
    }
    answers.clear();
    TidyRequests tidy(host());
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 200, false, visit("B")));
    // A was told it was superseded when B arrived. Clearing that leaves only what retiring would
    // add.
    answers.clear();
    // Unlike retiring automatic requests, this drops the solving and the waiting request without
    // telling either.
    tidy.retireTidyRequests();
    settle();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(tidy.activeTidy());
}

TEST_F(TidyRequestsTest, DisplayLinkRateIsTheScreensClampedToThirtyToOneHundredTwenty)
{
    struct Case {
        double screen;
        BranchFrameRate rate;
    };
    // The screen's rate is held between 30 and 120, and the low end of the range is 60 or the rate
    // itself if that is lower. So 24 gives 30 throughout, 90 gives 60 to 90, and 144 is cut to
    // 120. A rate that is not finite counts as 60.
    const Case cases[] = {
        {0, {30, 30, 30}},
        {24, {30, 30, 30}},
        {30, {30, 30, 30}},
        {60, {60, 60, 60}},
        {90, {60, 90, 90}},
        {120, {60, 120, 120}},
        {144, {60, 120, 120}},
        {std::numeric_limits<double>::quiet_NaN(), {60, 60, 60}},
        {std::numeric_limits<double>::infinity(), {60, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(branchFrameRate(c.screen), c.rate);
    }
}

TEST_F(TidyRequestsTest, AppliedMovesAnimateOnADisplayLinkOnlyWhenSeen)
{
    struct Case {
        const char* name;
        bool reduced;
        bool visible;
        bool link;
    };
    const Case cases[] = {
        {"animated", false, true, true},
        {"reduced motion", true, true, false},
        {"hidden window", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applying moves changes the scene, so each case starts from a new one. It has a single
        // child, hence the single move expected below.
        scene.reset(plenix_scene_empty(4));
        ASSERT_TRUE(restore(scene.get(), 1, 0, 0, 300, 300));
        ASSERT_TRUE(restore(scene.get(), 2, 5000, 0, 300, 100));
        ASSERT_TRUE(plenix_scene_connect(scene.get(), 1, 2, 1));
        reduced = c.reduced;
        visible = c.visible;
        screenRate = 144;
        TidyRequests tidy(host());
        ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit(c.name)));
        settle();
        ASSERT_EQ(lastMoves.size(), 1u);
        // Starts the count again so that it covers the apply alone.
        scheduled = 0;
        EXPECT_TRUE(tidy.applyBranch(lastMoves.data(), lastMoves.size(), 4));
        EXPECT_EQ(scheduled, 1);
        // The moves are applied and the scene scheduled in all three cases; only the link depends
        // on someone seeing the motion.
        EXPECT_EQ(tidy.presentingBranch(), c.link);
        // The first case leaves a link running, so the zero expected in the next ones also shows
        // that the link ends with its requests object.
        EXPECT_EQ(links.size(), c.link ? 1u : 0u);
        if (c.link) {
            EXPECT_EQ(links[0], (BranchFrameRate {60, 120, 120}));
            // The wait is for the revision the scene reached by applying the moves.
            EXPECT_EQ(tidy.branchWaitRevision(), plenix_scene_status(scene.get()).revision);
        }
        EXPECT_FALSE(tidy.applyBranch(lastMoves.data(), lastMoves.size(), 4)) << "already applied";
    }
}

TEST_F(TidyRequestsTest, TicksPublishUntilTheMotionIsSubmitted)
{
    TidyRequests tidy(host());
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    settle();
    ASSERT_TRUE(tidy.applyBranch(lastMoves.data(), lastMoves.size(), 4));
    ASSERT_EQ(ticks.size(), 1u);
    // Until the motion is marked as submitted, a tick publishes the scene without regard to its
    // revision.
    ticks[0]();
    EXPECT_EQ(published, 1) << "not submitted yet";
    tidy.setBranchWaitSubmitted(true);
    // With the published revision equal to the scene's there is nothing new to show, so the tick
    // does nothing.
    publishedRevision = plenix_scene_status(scene.get()).revision;
    ticks[0]();
    EXPECT_EQ(published, 1) << "submitted, nothing new, before the deadline";
    // A published revision behind the scene's makes the next tick publish again, even after
    // submission.
    publishedRevision = 0;
    ticks[0]();
    EXPECT_EQ(published, 2) << "the scene moved on";
    publishedRevision = plenix_scene_status(scene.get()).revision;
    // One second is past the deadline. A tick then publishes although the revisions match, so the
    // presentation cannot wait for ever.
    clock.advance(std::chrono::seconds(1));
    ticks[0]();
    EXPECT_EQ(published, 3) << "past the deadline";

    // Finishing resets the whole wait and schedules one last publication through the host.
    tidy.finishBranchPresentation();
    EXPECT_FALSE(tidy.presentingBranch());
    EXPECT_FALSE(tidy.branchWaitSubmitted());
    EXPECT_EQ(tidy.branchWaitRevision(), 0u);
    EXPECT_EQ(publicationsScheduled, 1);
    // The stored function outlives its link, and calling it now must have no effect.
    ticks[0]();
    EXPECT_EQ(published, 3) << "a tick of a stopped link";
}

TEST_F(TidyRequestsTest, TheTimerDisplayLinkTicksAtThePreferredRate)
{
    TidyRequestsHost withTimers = host();
    // With no way to make a link the requests fall back on the timer service, which the fake clock
    // drives.
    withTimers.makeDisplayLink = {};
    TidyRequests tidy(std::move(withTimers));
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    settle();
    // The rate is set before the apply, which starts the link.
    screenRate = 120;
    ASSERT_TRUE(tidy.applyBranch(lastMoves.data(), lastMoves.size(), 4));
    clock.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    // At 120 ticks a second, 50 ms hold 50 × 120 / 1000 = 6 ticks, each publishing once.
    EXPECT_EQ(published, 6);
    tidy.stopBranchDisplayLink();
    clock.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    EXPECT_EQ(published, 6);
}

TEST_F(TidyRequestsTest, MeasuredTrialsStopAtFiveHundredTwelve)
{
    TidyRequestsHost measured = host();
    measured.measure = true;
    TidyRequests tidy(std::move(measured));
    // One request more than the list holds. Each is settled before the next, as an identical plan
    // would otherwise join the running solve and add none of its own.
    for (int i = 0; i < 513; ++i) {
        // The fake clock moves only when told to, so this gives each trial its own command time.
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
        settle();
    }
    ASSERT_EQ(answers.size(), 513u);
    const TidySummary summary = tidy.summary();
    ASSERT_TRUE(summary.trials);
    EXPECT_EQ(summary.trials->size(), 512u);
    // A full list drops the newcomer from the trials but not from the count of solves: 512 kept
    // and 1 dropped make the 513 solves.
    EXPECT_EQ(summary.trialDrops, 1u);
    EXPECT_EQ(summary.solves, 513u);
    const nlohmann::json first = summary.trials->front();
    EXPECT_GT(first["command"].get<double>(), 0);
    EXPECT_EQ(first["status"], 1);
    // The members are the root and its three children, while the moves are the children's alone.
    EXPECT_EQ(first["members"], 4);
    EXPECT_EQ(first["moves"], 3);
    for (const char* key :
        {"captureStart", "captured", "solveStart", "solved", "checkStart", "checked", "delivered", "visits"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_LE(first["command"].get<double>(), first["delivered"].get<double>());
}

TEST_F(TidyRequestsTest, ShutdownCallsOffASolveThatHasNotBegun)
{
    TidyRequestsHost delayed = host();
    delayed.testTidyDelay = 2;
    auto tidy = std::make_unique<TidyRequests>(std::move(delayed));
    ASSERT_TRUE(tidy->planTidyBranch(4, 1, 256, false, visit("A")));
    ASSERT_TRUE(tidy->planTidyBranch(4, 1, 200, false, visit("B")));
    // The delay is not over after one second, so the solve has been counted as started but has not
    // reached the worker queue.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(workers.pendingCount(), 0u) << "the solve waits for its delay";
    tidy->shutdown();
    const TidySummary summary = tidy->summary();
    // Shutdown drops the waiting request B at once, while the solve it called off still shows as
    // active in the summary.
    EXPECT_TRUE(summary.active);
    EXPECT_FALSE(summary.pending);
    EXPECT_EQ(summary.solves, 1u);
    EXPECT_FALSE(tidy->planTidyBranch(4, 1, 300, false, visit("after shutdown")));
    tidy.reset();
    // This takes the clock past the delay, with the object already gone. Neither a late solve nor
    // an answer for B may come of it; A's answer dates from when B superseded it.
    clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 2, 0}}));
}

TEST_F(TidyRequestsTest, ASolveOnItsOwnQueueEndsBeforeShutdownReturns)
{
    TidyRequestsHost own = host();
    // Without a worker queue from the host the requests use one of their own, which the test
    // cannot pump, so how far the solve gets before shutdown varies from run to run.
    own.workers = nullptr;
    TidyRequests tidy(std::move(own));
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false, visit("A")));
    tidy.shutdown();
    // Either the solve ended and posted its answer, or shutdown called it off before it began.
    EXPECT_LE(main.pendingCount(), 1u);
    // An answer that was already posted may still run here, and it has to find its request
    // retired.
    main.runUntilIdle();
    EXPECT_TRUE(answers.empty()) << "retired at shutdown";
}

TEST_F(TidyRequestsTest, ShutdownResumesOnceTheSolveHasAnswered)
{
    TidyRequests tidy(host());
    std::vector<std::string> order;
    // With no solve running there is nothing to wait for, so this one has been called by the time
    // the main queue is idle.
    tidy.whenWorkersFinish([&] { order.push_back("idle at once"); });
    main.runUntilIdle();
    ASSERT_TRUE(tidy.planTidyBranch(4, 1, 256, false,
        [&](std::uint32_t, const PlenixFrameMove*, std::uint64_t, std::uint64_t) { order.push_back("answer"); }));
    // Asked for during a solve, this waits for the solve to end. It must run after the answer and
    // must find no request active, and the text it records tells the two outcomes apart.
    tidy.whenWorkersFinish([&] { order.push_back(tidy.activeTidy() ? "resumed while active" : "resumed"); });
    EXPECT_EQ(order, std::vector<std::string> {"idle at once"});
    settle();
    EXPECT_EQ(order, (std::vector<std::string> {"idle at once", "answer", "resumed"}));
    // The summary has no entry for trials here, since measuring is off.
    EXPECT_EQ(tidySummaryObject(tidy.summary()),
        (nlohmann::json {{"solves", 1}, {"shared", 0}, {"replaced", 0}, {"active", false}, {"pending", false}}));
}

TEST_F(TidyRequestsTest, AnAnswerMayCloseTheView)
{
    auto tidy = std::make_unique<TidyRequests>(host());
    ASSERT_TRUE(tidy->planTidyBranch(4, 1, 256, false,
        [&](std::uint32_t status, const PlenixFrameMove*, std::uint64_t, std::uint64_t) {
        answers.push_back({"A", status, 0});
        // The completion destroys the object that is calling it, so the delivery must not touch
        // that object once the completion returns.
        tidy.reset();
    }));
    // This request shares A's solve and would be answered after it. Since A's completion ends the
    // owner first, it hears nothing.
    ASSERT_TRUE(tidy->planTidyBranch(4, 1, 256, false, visit("shared")));
    settle();
    EXPECT_EQ(answers, (std::vector<Answer> {{"A", 1, 0}}));
    EXPECT_FALSE(tidy);
}

} // namespace
} // namespace plenix::view
