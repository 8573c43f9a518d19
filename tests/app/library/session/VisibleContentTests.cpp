// The frames in view supplied with pages under the servicing budgets: demand reports, the
// settle delay, the round-robin walk and its limits, over a fake bridge and a fake clock.

#include "app/library/session/VisibleContent.h"

#include "platform/Clock.h"
#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace plenix::library {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t shown = 3;
constexpr std::uint64_t other = 4;

// Answers each preparation with the frame's scripted result; records every call.
class PreparingBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) override { return {}; }
    void bringWindowForward() override {}
    std::int64_t prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        prepared.push_back({plenix, frame});
        const auto found = answers.find(frame);
        return found == answers.end() ? answer : found->second;
    }
    bool automaticPreparationPending(std::uint64_t frame, std::uint64_t) override { return pending.contains(frame); }
    void cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t) override { cancelled.push_back(frame); }

    std::int64_t answer = 1;
    std::map<std::uint64_t, std::int64_t> answers;
    std::set<std::uint64_t> pending;
    std::vector<FrameTarget> prepared;
    std::vector<std::uint64_t> cancelled;
};

class VisibleContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleContentHost host;
        host.bridge = &bridge;
        host.clock = &clock;
        host.mainQueue = &main;
        host.serviceable = [] { return true; };
        host.selectedPlenix = [] { return shown; };
        host.record = [this](const FrameTarget& target) -> std::optional<FrameRecord> {
            if (target.frame == 0 || target.frame > frames)
                return std::nullopt;
            FrameRecord record;
            record.content = target.frame == mediaFrame ? FrameContent::blank()
                                                        : FrameContent::webpage("http://127.0.0.1/" + std::to_string(target.frame));
            return record;
        };
        visible = VisibleContent::make(std::move(host));
    }

    std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last)
    {
        std::vector<std::uint64_t> ids(last - first + 1);
        std::iota(ids.begin(), ids.end(), first);
        return ids;
    }
    // A report, the deferred pass it schedules, and a settled demand.
    void reportAndSettle(const std::vector<std::uint64_t>& ids, std::uint64_t plenix = shown)
    {
        visible->report(plenix, ids);
        main.runUntilIdle();
        clock.advance(VisibleContent::settleDelay);
    }
    std::vector<std::uint64_t> preparedFrames() const
    {
        std::vector<std::uint64_t> ids;
        for (const FrameTarget& target : bridge.prepared)
            ids.push_back(target.frame);
        return ids;
    }

    platform::FakeClock clock;
    platform::ManualExecutor main;
    PreparingBridge bridge;
    std::uint64_t frames = 200;
    std::uint64_t mediaFrame = 0;
    std::shared_ptr<VisibleContent> visible;
};

TEST_F(VisibleContentTest, AnIdenticalReportKeepsTheDemandTimeAndCursorAndAReorderingCountsAsAChange)
{
    bridge.answer = 0;
    reportAndSettle(range(1, 5));
    visible->service();
    const platform::Instant changed = visible->demandChanged();
    const std::size_t cursor = visible->visibleCursor();
    ASSERT_NE(cursor, 0u);
    clock.advance(1s);
    visible->report(shown, range(1, 5));
    EXPECT_EQ(visible->demandChanged(), changed);
    EXPECT_EQ(visible->visibleCursor(), cursor);
    visible->report(shown, {5, 4, 3, 2, 1});
    EXPECT_GT(visible->demandChanged(), changed);
}

TEST_F(VisibleContentTest, APassExaminesSixtyFourFramesAndTheNextResumesAtTheSixtyFifth)
{
    bridge.answer = 0;
    reportAndSettle(range(1, 100));
    visible->service();
    EXPECT_EQ(bridge.prepared.size(), VisibleContent::examinedPerPass);
    EXPECT_EQ(bridge.prepared.back().frame, 64u);
    bridge.prepared.clear();
    visible->service();
    ASSERT_FALSE(bridge.prepared.empty());
    EXPECT_EQ(bridge.prepared.front().frame, 65u);
}

TEST_F(VisibleContentTest, AtMostTwoPreparationsRunRetiringOnesCountedAndNoneBeforeTheDemandSettles)
{
    visible->report(shown, range(1, 10));
    main.runUntilIdle();
    // The deferred pass ran before 100 ms had passed: nothing started.
    EXPECT_TRUE(bridge.prepared.empty());
    clock.advance(99ms);
    visible->service();
    EXPECT_TRUE(bridge.prepared.empty());
    clock.advance(1ms);
    visible->service();
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(visible->preparationsInFlight(), 2u);

    // Frame 1 leaves view with its automatic preparation still pending: it still counts.
    bridge.pending.insert(1);
    reportAndSettle(range(2, 10));
    EXPECT_EQ(bridge.cancelled, std::vector<std::uint64_t>{1});
    bridge.prepared.clear();
    visible->service();
    // Frame 2's preparation is asked about again; nothing new starts while two run.
    EXPECT_EQ(preparedFrames(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(visible->preparationsInFlight(), 2u);
    EXPECT_EQ(visible->peakPreparations(), 2u);

    // Once the retiring one ends, another starts where the walk left off: the new list's
    // third frame.
    bridge.pending.clear();
    bridge.prepared.clear();
    visible->service();
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t>{2, 4}));
}

TEST_F(VisibleContentTest, NoFrameOfAnotherPlenixOrWithoutAPageIsEverPrepared)
{
    mediaFrame = 2;
    frames = 3;
    reportAndSettle({1, 2, 3, 4}, other);
    visible->service();
    EXPECT_TRUE(bridge.prepared.empty());
    bridge.answer = 0;
    reportAndSettle({1, 2, 3, 4});
    visible->service();
    // Frame 2 shows no page and frame 4 has no record.
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(VisibleContentTest, APreparationThatEndsLeavesThePreparationsAndIsNotStartedTwice)
{
    reportAndSettle({1});
    visible->service();
    ASSERT_EQ(preparedFrames(), std::vector<std::uint64_t>{1});
    // Now shown: the check of preparations ends it, and the walk starts it anew only on
    // the bridge's word.
    bridge.answer = 2;
    bridge.prepared.clear();
    visible->service();
    EXPECT_TRUE(visible->preparation().empty());
    EXPECT_EQ(preparedFrames(), (std::vector<std::uint64_t>{1, 1}));
}

} // namespace
} // namespace plenix::library
