// The board's camera under a carried pickup, over real scenes and the displayed scene the
// renderer hands back: the guards, the chain of steps and the commit at the end.
#include "native/view/PickupCamera.h"

#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plenix::view {
namespace {

struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;
struct DisplayedDeleter {
    void operator()(PlenixDisplayedScene* displayed) const { plenix_displayed_release(displayed); }
};
using DisplayedPtr = std::unique_ptr<PlenixDisplayedScene, DisplayedDeleter>;

PlenixCamera camera(const PlenixScene* scene)
{
    const PlenixSceneStatus status = plenix_scene_status(scene);
    return {status.camera_x, status.camera_y, status.camera_scale};
}

// Plenixes 1 (shown) and 2 (kept), a webpage frame in each, the camera at scale 2; the displayed
// scene is what the renderer last presented.
class PickupCameraTest : public ::testing::Test {
protected:
    PickupCameraTest()
    {
        for (std::uint64_t plenix : {1u, 2u}) {
            scenes[plenix].reset(plenix_scene_empty(plenix));
            const PlenixRestoredFrame page {1, 1, 0, 0, 400, 264};
            EXPECT_TRUE(plenix_scene_restore(scenes[plenix].get(), &page, PlenixFrameKindWebpage, 36));
            EXPECT_TRUE(plenix_scene_restore_camera(scenes[plenix].get(), 0, 0, 2));
        }
        present();
    }

    // The renderer presents the scene of `plenix` as it is now.
    void present(std::uint64_t plenix = 1)
    {
        displayed.reset(PlenixDisplayedScene::create(
            std::make_shared<const scene::Snapshot>(scenes[plenix]->scene.snapshot(1280, 800))));
    }

    PickupCameraHost host()
    {
        PickupCameraHost host;
        host.scene = [this] { return scenes.count(current) ? scenes[current].get() : nullptr; };
        host.displayedScene = [this] { return displayed.get(); };
        host.plenixID = [this] { return current; };
        host.closing = [this] { return closing; };
        host.focusFrame = [this] { return focused; };
        host.moved = [this] { calls.push_back("moved"); };
        host.committed = [this] { calls.push_back("committed"); };
        return host;
    }

    std::map<std::uint64_t, ScenePtr> scenes;
    DisplayedPtr displayed;
    std::uint64_t current = 1;
    bool closing = false;
    std::uint64_t focused = 0;
    std::vector<std::string> calls;
};

TEST_F(PickupCameraTest, StepsAreRefusedUnlessTheShownBoardIsFreeToMove)
{
    struct Case {
        const char* name;
        std::uint64_t plenix;
        bool closing;
        std::uint64_t focused;
        std::uint64_t presented; // 0: nothing presented yet
    };
    const Case cases[] = {
        {"another plenix than the current one", 2, false, 0, 1},
        {"a closing view", 1, true, 0, 1},
        {"a focused frame", 1, false, 1, 1},
        {"nothing presented yet", 1, false, 0, 0},
        {"another plenix is displayed", 1, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closing = c.closing;
        focused = c.focused;
        if (c.presented)
            present(c.presented);
        else
            displayed.reset();
        calls.clear();
        const PlenixCamera before = camera(scenes[1].get());
        PickupCamera pickup(host());
        EXPECT_FALSE(pickup.pan(c.plenix, 10, 0));
        EXPECT_FALSE(pickup.zoom(c.plenix, 100, 100, 0.5));
        EXPECT_FALSE(pickup.step().has_value());
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(camera(scenes[1].get()).x, before.x);
        EXPECT_EQ(camera(scenes[1].get()).scale, before.scale);
    }
}

TEST_F(PickupCameraTest, PansTowardTheEdgeAndZoomsByTheExponentAtTheViewPoint)
{
    struct Case {
        const char* name;
        bool zoom;
        double x, y, value;
        PlenixCamera expected;
    };
    const Case cases[] = {
        // At scale 2 a 10-point pan toward the right moves the camera 5 plenix units right.
        {"pan toward the right and bottom edges", false, 10, 4, 0, {5, 2, 2}},
        {"pan toward the left edge", false, -10, 0, 0, {-5, 0, 2}},
        {"magnification 0 zooms by 1", true, 100, 100, 0, {0, 0, 2}},
        // e^ln2 doubles the scale; the plenix point under (200, 100) stays under it.
        {"magnification ln 2 doubles at the point", true, 200, 100, std::log(2.0), {50, 25, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plenix_scene_restore_camera(scenes[1].get(), 0, 0, 2));
        present();
        calls.clear();
        PickupCamera pickup(host());
        EXPECT_TRUE(c.zoom ? pickup.zoom(1, c.x, c.y, c.value) : pickup.pan(1, c.x, c.y));
        const PlenixCamera moved = camera(scenes[1].get());
        EXPECT_NEAR(moved.x, c.expected.x, 1e-9);
        EXPECT_NEAR(moved.y, c.expected.y, 1e-9);
        EXPECT_NEAR(moved.scale, c.expected.scale, 1e-9);
        ASSERT_TRUE(pickup.step().has_value());
        EXPECT_EQ(pickup.step()->camera.x, moved.x);
        EXPECT_EQ(pickup.step()->camera.scale, moved.scale);
        EXPECT_EQ(calls, std::vector<std::string> {"moved"});
    }
}

TEST_F(PickupCameraTest, StepsChainWhileTheCameraStaysWhereTheLastOneLeftIt)
{
    PickupCamera pickup(host());
    const std::uint64_t shown = plenix_displayed_revision(displayed.get());
    ASSERT_TRUE(pickup.pan(1, 10, 0));
    ASSERT_TRUE(pickup.step().has_value());
    EXPECT_EQ(pickup.step()->firstRevision, shown) << "the displayed camera was the scene's";
    ASSERT_TRUE(pickup.pan(1, 10, 0));
    EXPECT_EQ(pickup.step()->firstRevision, shown) << "a second pan keeps the chain";
    ASSERT_TRUE(pickup.zoom(1, 50, 50, 0.25));
    EXPECT_EQ(pickup.step()->firstRevision, shown) << "a zoom chains too";

    // Something else moves the camera: the next step starts a chain of its own, from the
    // scene's revision since the displayed camera is older.
    ASSERT_TRUE(plenix_scene_restore_camera(scenes[1].get(), 300, 300, 1));
    const std::uint64_t moved = plenix_scene_status(scenes[1].get()).revision;
    ASSERT_NE(moved, shown);
    ASSERT_TRUE(pickup.pan(1, 10, 0));
    EXPECT_EQ(pickup.step()->firstRevision, moved);
}

TEST_F(PickupCameraTest, TheFinishCommitsOnlyItsOwnStepOnce)
{
    PickupCamera pickup(host());
    ASSERT_TRUE(pickup.pan(1, 40, 0));
    // The renderer presents the panned camera.
    present();
    const PlenixCamera panned = camera(scenes[1].get());

    pickup.finish(2);
    EXPECT_TRUE(pickup.step().has_value()) << "another plenix's finish leaves the step";
    calls.clear();
    pickup.finish(1);
    EXPECT_FALSE(pickup.step().has_value());
    pickup.finish(1);
    EXPECT_EQ(camera(scenes[1].get()).x, panned.x);

    // A plenix transfer drops the step without committing it.
    ASSERT_TRUE(pickup.pan(1, 40, 0));
    pickup.drop();
    EXPECT_FALSE(pickup.step().has_value());
    calls.clear();
    pickup.finish(1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PickupCameraTest, TheFinishAdoptsTheDisplayedCameraWhenTheSceneKeptTheStep)
{
    PickupCamera pickup(host());
    ASSERT_TRUE(pickup.pan(1, 40, 0));
    const PlenixCamera stepped = camera(scenes[1].get());
    // The renderer shows a camera on from the step (the scene's camera is still the step's).
    scene::Snapshot ahead = scenes[1]->scene.snapshot(1280, 800);
    ahead.camera = {stepped.x + 3, stepped.y, stepped.scale};
    displayed.reset(PlenixDisplayedScene::create(std::make_shared<const scene::Snapshot>(ahead)));
    calls.clear();
    pickup.finish(1);
    EXPECT_EQ(calls, std::vector<std::string> {"committed"});
    EXPECT_EQ(camera(scenes[1].get()).x, stepped.x + 3);

    // A finish while a frame is focused takes the step and changes nothing.
    ASSERT_TRUE(pickup.pan(1, 40, 0));
    focused = 1;
    calls.clear();
    pickup.finish(1);
    EXPECT_FALSE(pickup.step().has_value());
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace plenix::view
