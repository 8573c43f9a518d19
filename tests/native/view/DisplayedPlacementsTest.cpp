// The renderer's scene headers come before Qt's, whose keyword macros they do not expect.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

#include "native/view/EmbeddedSceneDisplay.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

// Lets unique_ptr free the scene through its C interface, even when an ASSERT leaves the test
// early.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};

// Frame 1 is bound to page 7 and given generation 3, and the placement must return all three
// numbers.
TEST(DisplayedPlacementsTest, placementsAreReadInDrawingOrderWithTheirGenerations)
{
    std::unique_ptr<PlenixScene, SceneDeleter> scene(plenix_scene_empty(5));
    const PlenixRestoredFrame page {1, 1, 0, 0, 400, 264};
    ASSERT_TRUE(plenix_scene_restore(scene.get(), &page, PlenixFrameKindWebpage, 36));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    ASSERT_TRUE(plenix_scene_attach_embedded(scene.get(), 1, 7));
    ASSERT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 2));
    plenix_scene_embedded_viewport(scene.get(), 1, 7, 3, nullptr);
    PlenixDisplayedScene* displayed =
        PlenixDisplayedScene::create(std::make_shared<const scene::Snapshot>(scene->scene.snapshot(1000, 800)));

    const std::shared_ptr<const DisplayedPlacements> placements = placementsOf(displayed);
    // Released before the checks, so the placements must not depend on the displayed scene staying
    // alive.
    plenix_displayed_release(displayed);
    EXPECT_EQ(placements->plenix, 5u);
    ASSERT_EQ(placements->pages.size(), 1u);
    const EmbeddedPlacement& p = placements->pages[0];
    EXPECT_EQ(p.page, 7u);
    EXPECT_EQ(p.frame, 1u);
    EXPECT_EQ(p.generation, 3u);
    // At scale 2 this is 392 by 260 scene units at (4, 36). It ends at (792, 592), inside the 1000
    // by 800 snapshot, so the clip equals it.
    EXPECT_EQ(p.viewport, QRectF(8, 72, 784, 520));
    EXPECT_EQ(p.clip, p.viewport);
    EXPECT_EQ(p.radius, 20);

    // No displayed scene still gives an object, with no pages, so the result can be read without a
    // null check.
    EXPECT_TRUE(placementsOf(nullptr)->pages.empty());
}

} // namespace
} // namespace plenix::view
