/*
 * Checks how the table maps plenix numbers to scenes, and when it creates or discards one. Tables
 * are built from view settings read out of a made-up environment, so the variables given there and
 * the flag passed to the reader choose the mode. In the default mode plenixes have scenes of their
 * own up to a fixed maximum; in the other modes tested one scene serves the view, or there is
 * none.
 */
#include "native/view/SceneTable.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <map>

namespace plenix::view {
namespace {

using testing::environment;

constexpr ViewSize construction {1280, 800};

// An empty environment gives the default settings, and the same size serves wherever one is asked
// for.
std::unique_ptr<SceneTable> shipped()
{
    return SceneTable::make(ViewSettings::read(environment({}), construction, true), construction, construction);
}

TEST(SceneTableTest, shippedRoadStartsWithTwoPlenixesAndOneFrame)
{
    const auto table = shipped();
    EXPECT_EQ(table->plenixID(), 1u);
    EXPECT_EQ(table->size(), 2u);
    ASSERT_NE(table->scene(), nullptr);
    EXPECT_EQ(table->scene(), table->sceneForPlenix(1));
    EXPECT_NE(table->sceneForPlenix(2), nullptr);
    EXPECT_EQ(table->sceneForPlenix(3), nullptr);
    EXPECT_EQ(table->statusForPlenix(1).frames, 1u);
    EXPECT_EQ(table->statusForPlenix(2).frames, 0u);
    // A plenix without a scene reads as the renderer's empty record.
    EXPECT_EQ(table->statusForPlenix(9).frames, 0u);
}

TEST(SceneTableTest, switchingTableHoldsAtMostThirtyFourScenes)
{
    const auto table = shipped();
    EXPECT_FALSE(table->ensurePlenix(0));
    EXPECT_TRUE(table->ensurePlenix(2)); // exists already
    // The table starts with plenixes 1 and 2, so adding 3 to 34 fills it to the maximum. Number 35
    // then gets no scene until another is discarded.
    for (std::uint64_t plenix = 3; plenix <= SceneTable::maximumScenes; ++plenix)
        ASSERT_TRUE(table->ensurePlenix(plenix)) << plenix;
    EXPECT_EQ(table->size(), 34u);
    EXPECT_FALSE(table->ensurePlenix(35));
    EXPECT_EQ(table->sceneForPlenix(35), nullptr);

    // The caller tells through this predicate whether a plenix still has pages; a plenix that has
    // some is not discarded.
    const auto noPages = [](std::uint64_t) { return false; };
    const auto pagesOf7 = [](std::uint64_t plenix) { return plenix == 7; };
    EXPECT_FALSE(table->discardPlenix(1, noPages)); // the plenix shown
    EXPECT_FALSE(table->discardPlenix(7, pagesOf7));
    EXPECT_NE(table->sceneForPlenix(7), nullptr);
    EXPECT_TRUE(table->discardPlenix(7, noPages));
    EXPECT_EQ(table->sceneForPlenix(7), nullptr);
    // Discarding a plenix that is absent counts as success, just as ensuring one that exists does,
    // so both calls can be repeated.
    EXPECT_TRUE(table->discardPlenix(7, noPages)); // already gone
    EXPECT_TRUE(table->ensurePlenix(35));          // room again
}

TEST(SceneTableTest, modesOutsideTheShippedRoad)
{
    const auto single = environment({{"PLENIX_RENDERER", "1"}});
    const auto root = SceneTable::make(ViewSettings::read(single, construction, true), construction, construction);
    ASSERT_NE(root->scene(), nullptr);
    EXPECT_EQ(root->sceneForPlenix(1), root->scene());
    EXPECT_EQ(root->sceneForPlenix(4), nullptr);
    EXPECT_FALSE(root->ensurePlenix(4)); // only manual frames open more plenixes

    // With the last setting false the table has plenix number 0 and answers any of the numbers
    // tried with its one scene.
    const auto child = SceneTable::make(ViewSettings::read(single, construction, false), construction, construction);
    ASSERT_NE(child->scene(), nullptr);
    EXPECT_EQ(child->plenixID(), 0u);
    for (std::uint64_t plenix : {0u, 1u, 77u})
        EXPECT_EQ(child->sceneForPlenix(plenix), child->scene());

    // Fixture scenes are refused: the view reports it when it starts.
    const auto fixture = environment({{"PLENIX_SCENE_COUNT", "1001"}});
    // A table is still returned here and only its scene is null, so callers must check the scene
    // rather than the table.
    EXPECT_EQ(SceneTable::make(ViewSettings::read(fixture, construction, true), construction, construction)->scene(),
        nullptr);
}

} // namespace
} // namespace plenix::view
