// Displayed scenes as the renderer hands them to the host: reading, combining with the live scene,
// and releasing from other threads.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

#include "renderer/capi/CapiFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using plenix::capi::testing::ScenePtr;
using plenix::scene::Snapshot;

// A snapshot whose freeing is counted.
std::shared_ptr<const Snapshot> counted(Snapshot snapshot, std::atomic<int>& frees)
{
    // The deleter keeps a reference to the counter, so the counter has to outlive the last owner
    // of the snapshot, including a displayed scene that shares it.
    return std::shared_ptr<const Snapshot>(new Snapshot(std::move(snapshot)), [&frees](const Snapshot* freed) {
        frees.fetch_add(1);
        delete freed;
    });
}

// Freezes the live scene as it is now for a view of the given size. The caller owns the one
// reference this returns and has to release it.
PlenixDisplayedScene* displayedOf(const PlenixScene* scene, double width, double height)
{
    return PlenixDisplayedScene::create(std::make_shared<const Snapshot>(scene->scene.snapshot(width, height)));
}

struct DisplayedDeleter {
    // Gives up one reference rather than destroying the object, so a displayed scene that was
    // retained elsewhere outlives this pointer.
    void operator()(PlenixDisplayedScene* displayed) const { plenix_displayed_release(displayed); }
};
using DisplayedPtr = std::unique_ptr<PlenixDisplayedScene, DisplayedDeleter>;

// A webpage frame (0, 0, 400, 300) with a 36 header, page 7 attached, at scale 2.
ScenePtr pageScene()
{
    ScenePtr scene(plenix_scene_empty(5));
    // The height of 264 leaves out the header: 264 + 36 = 300.
    const PlenixRestoredFrame page {1, 1, 0, 0, 400, 264};
    EXPECT_TRUE(plenix_scene_restore(scene.get(), &page, PlenixFrameKindWebpage, 36));
    // Binding has to come before attaching, which is accepted only for the page already bound to
    // the frame.
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    EXPECT_TRUE(plenix_scene_attach_embedded(scene.get(), 1, 7));
    EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 2));
    return scene;
}

TEST(DisplayedExports, ReleasedOnOtherThreadsIsFreedExactlyOnce)
{
    // A fault in the reference count would show only under some thread timings, so the race is run
    // many times.
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> frees {0};
        PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(counted(Snapshot {}, frees));
        ASSERT_NE(displayed, nullptr);
        constexpr int kHandles = 8;
        // Starts at 1 because create already returned the first reference: seven retains make
        // eight. Seven threads release one each, which leaves one for the last thread.
        for (int i = 1; i < kHandles; ++i)
            displayed->retain();
        // Holds the threads in a spin until all of them exist, so that their releases overlap
        // instead of running one after another.
        std::atomic<bool> go {false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kHandles - 1; ++i) {
            threads.emplace_back([&] {
                while (!go.load()) { }
                // Reading is allowed while this thread still holds its reference. After the
                // release on the next line another thread may free the object, so nothing may
                // touch it.
                EXPECT_EQ(plenix_displayed_revision(displayed), 0u);
                plenix_displayed_release(displayed);
            });
        }
        go.store(true);
        // Joining first means all seven releases have finished before the counter is read, so a
        // count of 0 shows that the remaining reference kept the snapshot alive.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(frees.load(), 0) << "one reference is still held";
        std::thread last([&] { plenix_displayed_release(displayed); });
        last.join();
        EXPECT_EQ(frees.load(), 1);
    }
}

TEST(DisplayedExports, TheRendererKeepsItsShareOfTheSnapshot)
{
    // Declared before the pointers so that it is destroyed after them; their deleter writes to it.
    std::atomic<int> frees {0};
    std::shared_ptr<const Snapshot> submitted = counted(Snapshot {}, frees);
    PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(submitted);
    EXPECT_EQ(&displayed->snapshot(), submitted.get()) << "shared, not copied";
    // Only the handle goes away here. The submitted pointer still owns the snapshot, and the free
    // is counted when that pointer is reset.
    plenix_displayed_release(displayed);
    EXPECT_EQ(frees.load(), 0);
    submitted.reset();
    EXPECT_EQ(frees.load(), 1);
    EXPECT_EQ(PlenixDisplayedScene::create(nullptr), nullptr);
}

TEST(DisplayedExports, Readers)
{
    ScenePtr scene = pageScene();
    DisplayedPtr displayed(displayedOf(scene.get(), 2000, 2000));
    const PlenixCamera camera = plenix_displayed_camera(displayed.get());
    EXPECT_EQ(camera.scale, 2);
    EXPECT_EQ(plenix_displayed_plenix(displayed.get()), 5u);
    EXPECT_EQ(plenix_displayed_revision(displayed.get()), plenix_scene_status(scene.get()).revision);
    EXPECT_EQ(plenix_displayed_focus_stamp(displayed.get()), 0u);

    std::vector<PlenixEmbeddedPlacement> placements;
    // A lambda without captures converts to a C function pointer, so the vector has to travel
    // through the context argument. Each record is copied, and no pointer from the call is kept.
    plenix_displayed_pages(displayed.get(), &placements, [](void* context, const PlenixEmbeddedPlacement* p) {
        static_cast<std::vector<PlenixEmbeddedPlacement>*>(context)->push_back(*p);
    });
    ASSERT_EQ(placements.size(), 1u);
    const PlenixEmbeddedPlacement& p = placements[0];
    EXPECT_EQ(p.page, 7u);
    EXPECT_EQ(p.frame, 1u);
    // In scene units the page is inset by 4 at the left, right and bottom and starts under the 36
    // header: 400 - 8 = 392 wide and 300 - 36 - 4 = 260 high. Scale 2 turns that into (8, 72, 784,
    // 520).
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 72);
    EXPECT_EQ(p.width, 784);
    EXPECT_EQ(p.height, 520);
    EXPECT_EQ(p.offset_x, 4);
    EXPECT_EQ(p.page_width, 392);
    EXPECT_EQ(p.page_height, 260);
    EXPECT_EQ(p.corner_radius, 20);
    EXPECT_EQ(p.pose_factor, 1);
    EXPECT_FALSE(p.focused);

    std::vector<uint64_t> pages;
    const auto collect = [](void* context, uint64_t page) {
        static_cast<std::vector<uint64_t>*>(context)->push_back(page);
    };
    // The page is attached and was listed above, yet it does not count as accessible until an
    // embedded viewport has been recorded for it.
    plenix_displayed_accessible_pages(displayed.get(), &pages, collect, 2000, 2000);
    EXPECT_TRUE(pages.empty()) << "no embedded viewport recorded yet";
    plenix_displayed_pages(displayed.get(), nullptr, nullptr);
}

TEST(DisplayedExports, BodyHitAnswersFromWhatWasDisplayed)
{
    ScenePtr scene = pageScene();
    DisplayedPtr displayed(displayedOf(scene.get(), 2000, 2000));
    // Hit points are in view coordinates: at scale 2, (400, 300) is scene point (200, 150), inside
    // the 400 by 300 frame.
    EXPECT_EQ(plenix_displayed_body_hit(displayed.get(), scene.get(), 400, 300), 1u);
    ASSERT_TRUE(plenix_scene_place(scene.get(), 1, 1000, 0));
    EXPECT_EQ(plenix_scene_body_hit(scene.get(), 400, 300), 0u);
    EXPECT_EQ(plenix_displayed_body_hit(displayed.get(), scene.get(), 400, 300), 1u) << "the model moved on";

    // With equal revisions the live scene answers: a displayed scene without frames still hits.
    Snapshot empty = scene->scene.snapshot(2000, 2000);
    empty.frames.clear();
    DisplayedPtr current(PlenixDisplayedScene::create(std::make_shared<const Snapshot>(std::move(empty))));
    // The moved frame spans 1000 to 1400 and 2400 / 2 = 1200 lies inside. The displayed scene has
    // no frames, so the answer can only come from the live one.
    EXPECT_EQ(plenix_displayed_body_hit(current.get(), scene.get(), 2400, 300), 1u);

    ScenePtr other(plenix_scene_empty(6));
    EXPECT_EQ(plenix_displayed_body_hit(displayed.get(), other.get(), 400, 300), 0u) << "another plenix";
}

TEST(DisplayedExports, FinishPickupCamera)
{
    ScenePtr scene = pageScene();
    Snapshot moved = scene->scene.snapshot(2000, 2000);
    // Only the camera differs from the live scene; the revision stays equal, so the refusals below
    // come from the arguments.
    moved.camera = {30, 40, 1.5};
    DisplayedPtr displayed(PlenixDisplayedScene::create(std::make_shared<const Snapshot>(moved)));
    const uint64_t revision = plenix_displayed_revision(displayed.get());
    // The last three arguments name the camera the caller believes is live. The scene is at (0, 0,
    // 2), so an x of 1 does not match and the displayed camera is not adopted.
    EXPECT_FALSE(plenix_scene_finish_pickup_camera(scene.get(), displayed.get(), revision, 1, 0, 2))
        << "camera changed";
    // The displayed scene has to be at least as new as the revision asked for, and here it is one
    // behind.
    EXPECT_FALSE(plenix_scene_finish_pickup_camera(scene.get(), displayed.get(), revision + 1, 0, 0, 2)) << "too old";
    EXPECT_TRUE(plenix_scene_finish_pickup_camera(scene.get(), displayed.get(), revision, 0, 0, 2));
    EXPECT_EQ(plenix_scene_status(scene.get()).camera_x, 30);
    // The expected camera now matches the live one, but the displayed camera is the same too, so
    // there is nothing to change and the result is false.
    EXPECT_FALSE(plenix_scene_finish_pickup_camera(scene.get(), displayed.get(), revision, 30, 40, 1.5))
        << "already the scene's camera";
}

TEST(DisplayedExports, NullHandles)
{
    const PlenixCamera camera = plenix_displayed_camera(nullptr);
    EXPECT_EQ(camera.x, 0);
    EXPECT_EQ(camera.y, 0);
    EXPECT_EQ(camera.scale, 1);
    EXPECT_EQ(plenix_displayed_plenix(nullptr), 0u);
    EXPECT_EQ(plenix_displayed_revision(nullptr), 0u);
    EXPECT_EQ(plenix_displayed_focus_stamp(nullptr), 0u);
    plenix_displayed_release(nullptr);
    // The callback fails the test if it runs at all: a null displayed scene has to report no pages
    // rather than an empty record.
    plenix_displayed_pages(nullptr, nullptr, [](void*, const PlenixEmbeddedPlacement*) { FAIL(); });
    plenix_displayed_accessible_pages(
        nullptr, nullptr, [](void*, uint64_t) { FAIL(); }, 100, 100);
    ScenePtr scene = pageScene();
    // The live scene would hit frame 1 at this point, so the 0 shows that it does not answer on
    // behalf of a missing displayed scene.
    EXPECT_EQ(plenix_displayed_body_hit(nullptr, scene.get(), 400, 300), 0u);
    EXPECT_EQ(plenix_displayed_body_hit(nullptr, nullptr, 0, 0), 0u);
    // These two return nothing to check; the test only requires that they come back.
    plenix_scene_resume_displayed_focus(scene.get(), nullptr);
    plenix_scene_resume_displayed_link(nullptr, nullptr);
    EXPECT_FALSE(plenix_scene_finish_pickup_camera(scene.get(), nullptr, 0, 0, 0, 2));
}

} // namespace
