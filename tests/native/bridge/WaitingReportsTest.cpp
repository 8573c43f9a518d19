/*
 * Tests the reporting of changed waiting reasons, with the fixture acting as the host. A test
 * registers frames or a target with a starting reason, edits the reasons map, calls a reconcile
 * method and compares the strings gathered in told, where "6 1:4" means reason 6 for plenix 1,
 * frame 4.
 */
#include "native/bridge/WaitingReports.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plenix::native {
namespace {

// A bridge side whose registry reasons the test sets, recording what is told.
class WaitingReportsTest : public ::testing::Test, public WaitingReportsHost {
protected:
    // Zero means not waiting, so erasing an entry from the map ends that frame's wait.
    std::uint32_t waitingReason(std::uint64_t plenix, std::uint64_t frame) const override
    {
        const auto found = reasons.find({plenix, frame});
        return found != reasons.end() ? found->second : 0;
    }
    bool waitingReported(const std::string& key) const override { return !silent.contains(key); }
    void tellWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame) override
    {
        told.push_back(std::to_string(reason) + " " + std::to_string(plenix) + ":" + std::to_string(frame));
        // Runs inside the report, so a test can change the followed frames while reconciling is
        // still under way.
        if (onTell)
            onTell();
    }

    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> reasons;
    std::set<std::string> silent;
    std::vector<std::string> told;
    std::function<void()> onTell;
    WaitingReports reports {*this};
};

TEST_F(WaitingReportsTest, EachFramesChangedReasonIsToldOnceAndAFrameThatWaitsNoMoreIsDropped)
{
    reports.frameWaits("1:3", 1, 3, 4);
    reports.frameWaits("1:4", 1, 4, 4);
    reports.frameWaits("1:5", 1, 5, 4);
    // Frame 1:3 keeps reason 4, and 1:5 changes but is silenced below, so only 1:4, going from 4
    // to 6, is told.
    reasons = {{{1, 3}, 4}, {{1, 4}, 6}, {{1, 5}, 6}};
    silent = {"1:5"};
    reports.reconcileFrames();
    EXPECT_EQ(told, std::vector<std::string> {"6 1:4"});
    reports.reconcileFrames();
    EXPECT_EQ(told.size(), 1u);

    // The reason now reads as 0, which drops the frame without a report.
    reasons.erase({1, 4});
    reports.reconcileFrames();
    reasons[{1, 4}] = 6; // dropped: no longer followed until it waits again
    reports.reconcileFrames();
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(WaitingReportsTest, AReportThatMakesTheAppForgetAFrameEndsItsReports)
{
    reports.frameWaits("1:3", 1, 3, 4);
    reports.frameWaits("1:4", 1, 4, 4);
    reasons = {{{1, 3}, 6}, {{1, 4}, 6}};
    // Both frames changed, but telling 1:3 removes 1:4 before its turn, so its report must not
    // follow.
    onTell = [&] { reports.forget("1:4"); };
    reports.reconcileFrames();
    EXPECT_EQ(told, std::vector<std::string> {"6 1:3"});
}

TEST_F(WaitingReportsTest, ForgettingAPlenixHandsOverItsFramesOnly)
{
    reports.frameWaits("1:3", 1, 3, 4);
    reports.frameWaits("2:3", 2, 3, 4);
    std::vector<std::string> handed;
    reports.forgetPlenix(1,
        [&](const std::string& key, std::uint64_t frame) { handed.push_back(key + " " + std::to_string(frame)); });
    EXPECT_EQ(handed, std::vector<std::string> {"1:3 3"});
    // Both reasons change, yet only plenix 2 still has a followed frame.
    reasons = {{{1, 3}, 6}, {{2, 3}, 6}};
    reports.reconcileFrames();
    EXPECT_EQ(told, std::vector<std::string> {"6 2:3"});
}

TEST_F(WaitingReportsTest, TheTargetsReasonIsToldWhenItChangesToAnotherThanNone)
{
    reports.targetWaits(4);
    reasons = {{{1, 3}, 4}};
    reports.reconcileTarget(1, 3);
    EXPECT_TRUE(told.empty());
    reasons[{1, 3}] = 6;
    reports.reconcileTarget(1, 3);
    // Losing the reason resets the stored one to 0 without a report. That is why the later 6
    // counts as a change and is told a second time.
    reasons.clear();
    reports.reconcileTarget(1, 3);
    EXPECT_EQ(reports.targetReason(), 0u);
    reasons[{1, 3}] = 6;
    reports.reconcileTarget(1, 3);
    EXPECT_EQ(told, (std::vector<std::string> {"6 1:3", "6 1:3"}));
}

} // namespace
} // namespace plenix::native
