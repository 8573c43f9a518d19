// The painted frames alone: a paint held until one swap shows it, a new paint replacing one no
// swap showed, and what a shown frame leaves of its scene and contents scale.
#include "native/view/PaintedFrames.h"

#include "renderer/capi/DisplayedScene.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

// Each call makes a separate object, so comparing pointers tells the first scene from the second.
// The deleter gives it back through release, not delete.
std::shared_ptr<PlenixDisplayedScene> displayedScene()
{
    return {PlenixDisplayedScene::create(std::make_shared<const scene::Snapshot>()),
        [](PlenixDisplayedScene* displayed) { displayed->release(); }};
}

TEST(PaintedFramesAlone, OneSwapShowsTheLastPaintOnce)
{
    PaintedFrames frames;
    EXPECT_FALSE(frames.take());
    frames.painted({1, 10, nullptr, 0});
    frames.painted({2, 11, nullptr, 0});
    // The second paint replaced the first before any swap, so sequence 2 comes out and sequence 1
    // is never seen. Taking it empties the holder, which is why the next take has nothing.
    const std::optional<PaintedFrame> shown = frames.take();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sequence, 2u);
    EXPECT_EQ(shown->generation, 11u);
    EXPECT_FALSE(frames.take());
    frames.painted({3, 12, nullptr, 0});
    frames.drop();
    EXPECT_FALSE(frames.take());
}

TEST(PaintedFramesAlone, AShownFrameWithoutASceneOrScaleKeepsTheLastOnes)
{
    const std::shared_ptr<PlenixDisplayedScene> first = displayedScene();
    const std::shared_ptr<PlenixDisplayedScene> second = displayedScene();
    struct Row {
        const char* name;
        PaintedFrame frame;
        const PlenixDisplayedScene* displayed;
        double scale;
    };
    // The rows run in order on one PaintedFrames, so each expects what the rows before it left. A
    // null scene or a scale of 0 means the frame brings none: the third row keeps the first scene
    // while the scale goes from 2 to 0.5, and the fourth changes the scene and keeps 0.5. Before
    // any of them there is no scene and the scale is 1.
    const Row rows[] = {
        {"a board-only frame changes nothing", {1, 1, nullptr, 0}, nullptr, 1},
        {"a frame with a scene and a scale", {2, 1, first, 2}, first.get(), 2},
        {"a frame without a scene keeps it", {3, 1, nullptr, 0.5}, first.get(), 0.5},
        {"a frame without a scale keeps it", {4, 2, second, 0}, second.get(), 0.5},
    };
    PaintedFrames frames;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frames.painted(row.frame);
        frames.shown(*frames.take());
        EXPECT_EQ(frames.displayed().get(), row.displayed);
        EXPECT_EQ(frames.contentsScale(), row.scale);
    }
}

} // namespace
} // namespace plenix::view
