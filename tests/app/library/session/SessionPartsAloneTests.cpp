// The small parts that hold one kind of the session's state, each on its own.

#include "app/library/session/RemoteAcquisition.h"
#include "app/library/session/RetiringViewers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

class PlacedViewer final : public MediaRuntime {
public:
    explicit PlacedViewer(FrameTarget target)
        : m_target(target)
    {
    }
    FrameTarget target() const override { return m_target; }

private:
    FrameTarget m_target;
};

TEST(RetiringViewersAlone, AViewerCountsForItsPlenixUntilItsCloseHasFinished)
{
    RetiringViewers retiring;
    const auto first = std::make_shared<PlacedViewer>(FrameTarget {3, 1});
    const auto second = std::make_shared<PlacedViewer>(FrameTarget {4, 1});
    retiring.hold(first);
    retiring.hold(second);
    EXPECT_EQ(retiring.count(), 2u);
    EXPECT_TRUE(retiring.holdsPlenix(3));
    EXPECT_TRUE(retiring.holdsPlenix(4));
    EXPECT_FALSE(retiring.holdsPlenix(5));

    retiring.finished(first);
    EXPECT_EQ(retiring.count(), 1u);
    EXPECT_FALSE(retiring.holdsPlenix(3));
    retiring.finished(second);
    EXPECT_TRUE(retiring.empty());
}

TEST(RetiringViewersAlone, FinishingAViewerNeverHeldLeavesTheOthers)
{
    RetiringViewers retiring;
    const auto held = std::make_shared<PlacedViewer>(FrameTarget {3, 1});
    retiring.hold(held);
    retiring.finished(std::make_shared<PlacedViewer>(FrameTarget {3, 1}));
    EXPECT_EQ(retiring.count(), 1u);
    EXPECT_TRUE(retiring.holdsPlenix(3));
}

std::shared_ptr<RemoteAcquisition> acquisition(const std::string& token, FrameTarget target)
{
    return std::make_shared<RemoteAcquisition>(token, target, Identity<FrameTag>(), 1, 10, MediaKind::pdf,
        RemoteResource {}, std::nullopt, 0);
}

TEST(RemoteAcquisitionsAlone, AcquisitionsAreFoundByTokenAndFillTheirFrames)
{
    RemoteAcquisitions acquisitions;
    const auto road = acquisition("road", {3, 1});
    acquisitions.admit("road", road);
    acquisitions.admit("sea", acquisition("sea", {4, 2}));
    EXPECT_EQ(acquisitions.count(), 2u);
    EXPECT_EQ(acquisitions.find("road"), road);
    EXPECT_EQ(acquisitions.find("sky"), nullptr);
    EXPECT_TRUE(acquisitions.fills({3, 1}));
    EXPECT_FALSE(acquisitions.fills({3, 2}));
    EXPECT_TRUE(acquisitions.fillsPlenix(4));
    EXPECT_FALSE(acquisitions.fillsPlenix(5));

    acquisitions.forget(road);
    EXPECT_EQ(acquisitions.find("road"), nullptr);
    EXPECT_FALSE(acquisitions.fills({3, 1}));
    EXPECT_EQ(acquisitions.count(), 1u);
}

TEST(RemoteAcquisitionsAlone, ForgettingAReplacedAcquisitionKeepsItsSuccessor)
{
    RemoteAcquisitions acquisitions;
    const auto first = acquisition("same", {3, 1});
    const auto second = acquisition("same", {3, 1});
    acquisitions.admit("same", first);
    acquisitions.admit("same", second);
    acquisitions.forget(first);
    EXPECT_EQ(acquisitions.find("same"), second);

    // A token held for none counts, is found as none and fills nothing.
    acquisitions.admit("empty", nullptr);
    EXPECT_EQ(acquisitions.count(), 2u);
    EXPECT_EQ(acquisitions.find("empty"), nullptr);
    EXPECT_FALSE(acquisitions.fillsPlenix(0));
    EXPECT_TRUE(acquisitions.ended().empty());
}

TEST(RemoteAcquisitionsAlone, OnlyCancelledOnesThePageIsDoneWithAndNoCleanUpTookHaveEnded)
{
    struct Row {
        const char* name;
        bool canceled, nativeFinished, cleaning, ended;
    };
    const Row rows[] = {
        {"running", false, false, false, false},
        {"finished by the page, not cancelled", false, true, false, false},
        {"cancelled, the page still writing", true, false, false, false},
        {"cancelled and done", true, true, false, true},
        {"cancelled, done, being cleaned up", true, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteAcquisitions acquisitions;
        const auto held = acquisition("token", {3, 1});
        held->canceled = row.canceled;
        held->nativeFinished = row.nativeFinished;
        held->cleaning = row.cleaning;
        acquisitions.admit("token", held);
        EXPECT_EQ(acquisitions.ended(),
            row.ended ? std::vector {held} : std::vector<std::shared_ptr<RemoteAcquisition>> {});
    }
}

} // namespace
} // namespace plenix::library
