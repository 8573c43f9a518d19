// Exports of tidy layout and image drops, as the native view and the app call them.
#include "renderer/capi/SceneHandle.h"

#include "renderer/capi/CapiFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using plenix::capi::testing::ScenePtr;

// The defaults make a blank frame with header 0, so the positions expected in the tidy tests
// follow from frame sizes and the gap alone.
bool restore(PlenixScene* scene, uint64_t frame, double x, double y, double width, double height,
    uint32_t kind = PlenixFrameKindBlank, double header = 0)
{
    const PlenixRestoredFrame record {frame, frame, x, y, width, height};
    return plenix_scene_restore(scene, &record, kind, header);
}

// Gives a captured job back through plenix_branch_release when its JobPtr goes out of scope, also
// when a failed ASSERT leaves the test early. unique_ptr skips the deleter for null, so a refused
// capture needs no special handling.
struct JobDeleter {
    void operator()(PlenixBranchJob* job) const { plenix_branch_release(job); }
};
using JobPtr = std::unique_ptr<PlenixBranchJob, JobDeleter>;

// Root 1 with children 2 (height 100), 3 (200) and 4 (100) parked far right.
ScenePtr branchScene()
{
    ScenePtr scene(plenix_scene_empty(4));
    EXPECT_TRUE(restore(scene.get(), 1, 0, 0, 300, 300));
    EXPECT_TRUE(restore(scene.get(), 2, 5000, 0, 300, 100));
    EXPECT_TRUE(restore(scene.get(), 3, 5000, 1000, 300, 200));
    EXPECT_TRUE(restore(scene.get(), 4, 5000, 2000, 300, 100));
    // Connecting in id order matches the order from top to bottom (y 0, 1000, 2000), which the
    // placement checks rely on.
    for (uint64_t child = 2; child <= 4; ++child)
        EXPECT_TRUE(plenix_scene_connect(scene.get(), 1, child, child));
    return scene;
}

TEST(TidyExports, CaptureSolveOffThreadCheckAndApply)
{
    EXPECT_EQ(plenix_branch_gap(), 256);
    ScenePtr scene = branchScene();
    // Root 1 has children and so has a branch; leaf 2 has none, and the unknown id 9 answers
    // false.
    EXPECT_TRUE(plenix_scene_has_branch(scene.get(), 1));
    EXPECT_FALSE(plenix_scene_has_branch(scene.get(), 2));
    EXPECT_FALSE(plenix_scene_has_branch(scene.get(), 9));

    JobPtr job(plenix_scene_capture_branch(scene.get(), 1, false, plenix_branch_gap()));
    ASSERT_TRUE(job);
    EXPECT_EQ(plenix_scene_check_branch(scene.get(), job.get()).status,
        static_cast<uint32_t>(PlenixBranchStatusInvalid))
        << "not solved yet";
    PlenixBranchJob* solved = nullptr;
    // Solving takes the job without the scene, so it can run on another thread. The join must come
    // before solved is read and before the check, or both would race with the worker.
    std::thread worker([&] { solved = plenix_branch_solve(job.get()); });
    worker.join();
    // Solve hands back the pointer it was given, so job stays the sole owner and solved must not
    // be released as well.
    EXPECT_EQ(solved, job.get());

    const PlenixBranchCheck check = plenix_scene_check_branch(scene.get(), job.get());
    ASSERT_EQ(check.status, static_cast<uint32_t>(PlenixBranchStatusSolved));
    // Root 1 stays put but still counts as a member: 3 moves, 4 members.
    EXPECT_EQ(check.moves, 3u);
    EXPECT_EQ(check.members, 4u);
    EXPECT_EQ(check.blocking, 0u);
    ASSERT_NE(check.placements, nullptr);
    // Child 2 is 100 high and the gap is 256, so child 3 starts 100 + 256 = 356 below it. In x,
    // the children start one gap past the root's right edge: 0 + 300 + 256 = 556.
    EXPECT_EQ(check.placements[1].to_y - check.placements[0].to_y, 356);
    EXPECT_EQ(check.placements[0].to_x, 556);

    EXPECT_FALSE(plenix_scene_apply_branch(scene.get(), check.placements, 0, true));
    EXPECT_FALSE(plenix_scene_apply_branch(scene.get(), nullptr, 3, true));
    // The array holds just three placements, so this count has to be refused before the records
    // are read.
    EXPECT_FALSE(plenix_scene_apply_branch(scene.get(), check.placements, 32769, true));
    // Read after the refused calls, so that the + 1 below belongs to the one apply that succeeds.
    const uint64_t epoch = plenix_scene_branch_epoch(scene.get());
    ASSERT_TRUE(plenix_scene_apply_branch(scene.get(), check.placements, check.moves, false));
    EXPECT_EQ(plenix_scene_branch_epoch(scene.get()), epoch + 1);
    EXPECT_EQ(scene->scene.find(2)->bounds.x, 556);
    // The job was captured with the children at x 5000. Once they have moved, its result no longer
    // matches the scene.
    EXPECT_EQ(plenix_scene_check_branch(scene.get(), job.get()).status, static_cast<uint32_t>(PlenixBranchStatusStale));
    EXPECT_FALSE(plenix_scene_apply_branch(scene.get(), check.placements, check.moves, false)) << "already moved";
}

TEST(TidyExports, AutomaticCaptureNeedsTheSelection)
{
    ScenePtr scene = branchScene();
    // With the automatic flag set, capture returns null while nothing is selected. Selecting child
    // 3, not the root itself, is enough to let it through.
    EXPECT_EQ(plenix_scene_capture_branch(scene.get(), 1, true, 256), nullptr);
    plenix_scene_select(scene.get(), 3);
    JobPtr job(plenix_scene_capture_branch(scene.get(), 1, true, 256));
    ASSERT_TRUE(job);
    plenix_branch_solve(job.get());
    EXPECT_EQ(plenix_scene_check_branch(scene.get(), job.get()).status,
        static_cast<uint32_t>(PlenixBranchStatusSolved));
    // Frame 2 is in the same branch and nothing has moved, yet the change of selection alone makes
    // the automatic job stale.
    plenix_scene_select(scene.get(), 2);
    EXPECT_EQ(plenix_scene_check_branch(scene.get(), job.get()).status, static_cast<uint32_t>(PlenixBranchStatusStale));
    EXPECT_EQ(plenix_scene_capture_branch(scene.get(), 1, false, -1), nullptr);
}

TEST(ImageExports, DropSlotGeometryRimAndFit)
{
    ScenePtr scene(plenix_scene_empty(1));
    ASSERT_TRUE(restore(scene.get(), 1, 0, 0, 400, 300, PlenixFrameKindWebpage, 36));
    const PlenixSavedGeometry proposed =
        plenix_scene_image_drop_slot(scene.get(), 1, false, 500, 600, 1000, 800, 4000, 3000);
    EXPECT_EQ(proposed.frame, 2u);
    EXPECT_EQ(proposed.width, 892);
    EXPECT_EQ(proposed.height, 668);
    // The flag decides whether the id is used up: the proposal above passed false and got 2, the
    // first true call still gets 2, the next gets 3. These checks depend on their order.
    EXPECT_EQ(plenix_scene_image_drop_slot(scene.get(), 1, true, 500, 600, 1000, 800, 300, 200).frame, 2u);
    EXPECT_EQ(plenix_scene_image_drop_slot(scene.get(), 1, true, 500, 600, 1000, 800, 300, 200).frame, 3u);
    EXPECT_EQ(plenix_scene_image_drop_slot(scene.get(), 1, true, 100, 100, 1000, 800, 300, 200).frame, 0u)
        << "back onto the source";

    const PlenixSavedGeometry slot {5, 6, 1000, 500, 892, 668};
    // The slot's x and y act as the point that the picture's fraction (0.5, 0.5) lands on. With a
    // rim of 4 on the left and none on top, x = 1000 - 4 - 200 = 796 and y = 500 - 150 = 350. The
    // size gains two side rims and one at the bottom: 408 by 304.
    const PlenixSavedGeometry placed = plenix_image_drop_geometry(slot, 400, 300, 0.5, 0.5, 0);
    EXPECT_EQ(placed.frame, 5u);
    EXPECT_EQ(placed.stacking, 6u);
    EXPECT_EQ(placed.x, 796);
    EXPECT_EQ(placed.y, 350);
    EXPECT_EQ(placed.width, 408);
    EXPECT_EQ(placed.height, 304);
    // A fraction beyond 1 lies outside the picture, and the result is frame 0.
    EXPECT_EQ(plenix_image_drop_geometry(slot, 400, 300, 1.5, 0.5, 0).frame, 0u);
    // The rim thins on small frames: two rims of 4 would use up the whole width of 8.
    EXPECT_EQ(plenix_image_rim(8, 100), 2);
    EXPECT_EQ(plenix_image_rim(100, 100), 4);

    EXPECT_FALSE(plenix_scene_fit_image(scene.get(), 1, 400, 300, 1000, 800)) << "a webpage";
    ASSERT_TRUE(restore(scene.get(), 7, 2000, 2000, 100, 100, PlenixFrameKindImage, 36));
    // Fitting an existing image frame gives the same 408 by 304 as the drop geometry above.
    EXPECT_TRUE(plenix_scene_fit_image(scene.get(), 7, 400, 300, 1000, 800));
    EXPECT_EQ(plenix_scene_geometry(scene.get(), 7).width, 408);
    EXPECT_EQ(plenix_scene_geometry(scene.get(), 7).height, 304);
}

TEST(TidyExports, NullHandles)
{
    EXPECT_EQ(plenix_scene_capture_branch(nullptr, 1, false, 256), nullptr);
    EXPECT_EQ(plenix_branch_solve(nullptr), nullptr);
    const PlenixBranchCheck check = plenix_scene_check_branch(nullptr, nullptr);
    EXPECT_EQ(check.status, 0u);
    EXPECT_EQ(check.members, 0u);
    EXPECT_EQ(check.placements, nullptr);
    const PlenixBranchPlacement placement {};
    EXPECT_FALSE(plenix_scene_apply_branch(nullptr, &placement, 1, false));
    // Passes by not crashing. JobPtr would never make this call, since unique_ptr skips its
    // deleter for null.
    plenix_branch_release(nullptr);
    EXPECT_FALSE(plenix_scene_has_branch(nullptr, 1));
    EXPECT_EQ(plenix_scene_branch_epoch(nullptr), 0u);
    EXPECT_EQ(plenix_scene_image_drop_slot(nullptr, 1, true, 0, 0, 100, 100, 10, 10).frame, 0u);
    EXPECT_FALSE(plenix_scene_fit_image(nullptr, 1, 10, 10, 100, 100));
}

} // namespace
