// Tidy layout of branches: capture, the solved layout, the check against the scene and the
// all-or-nothing application.
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;

// Every expected number below is worked out from this gap: siblings stand 256 apart, and a child's
// left edge lies 256 right of its parent's.
constexpr double kGap = 256;

// A frame without a placement is reported as a failure and gives NaN, which equals nothing, so a
// comparison built on it fails as well instead of passing by chance.
double new_y(const BranchJob& job, std::uint64_t frame)
{
    for (const BranchPlacement& p : job.placements()) {
        if (p.frame == frame)
            return p.to_y;
    }
    ADD_FAILURE() << "frame " << frame << " does not move";
    return std::nan("");
}

// The result points into the job's own placements, so the job must outlive it. Null means that the
// layout does not move the frame.
const BranchPlacement* placement_of(const BranchJob& job, std::uint64_t frame)
{
    for (const BranchPlacement& p : job.placements()) {
        if (p.frame == frame)
            return &p;
    }
    return nullptr;
}

// Root 1 (0, 0, 300, 300) with children 2, 3, 4 of heights 100, 200 and 100 parked far right.
class TidyTest : public ::testing::Test {
protected:
    // If a connection fails here, googletest skips the test body, so the tests can take the three
    // connectors for granted.
    void SetUp() override
    {
        for (std::uint64_t child = 2; child <= 4; ++child)
            ASSERT_TRUE(scene.connect(1, child, child));
    }

    // The checks are EXPECT and not ASSERT because googletest's fatal assertions return void and
    // cannot stand in a function that returns a value.
    BranchJob solved_job()
    {
        std::optional<BranchJob> job = scene.capture_manual_branch(1, kGap);
        EXPECT_TRUE(job);
        job->solve();
        EXPECT_EQ(job->state(), BranchJob::State::solved);
        return *job;
    }

    Scene scene = scene_with({make_frame(1, {0, 0, 300, 300}), make_frame(2, {5000, 0, 300, 100}),
        make_frame(3, {5000, 1000, 300, 200}), make_frame(4, {5000, 2000, 300, 100})});
};

// Traced through: the column is 100 + 256 + 200 + 256 + 100 = 912 high. With the parent's centre
// at 150, frame 2 starts at -306, frame 3 at 50 and frame 4 at 506. The offsets 356 and 812 follow
// from that.
TEST_F(TidyTest, StacksSiblingsAndCentresTheParent)
{
    const BranchJob job = solved_job();
    ASSERT_EQ(job.placements().size(), 3u);
    const double first = new_y(job, 2);
    EXPECT_EQ(new_y(job, 3) - first, 356);
    EXPECT_EQ(new_y(job, 4) - first, 812);
    // The parent's centre (150) lies halfway between the first child's centre and the last's.
    EXPECT_EQ(((first + 50) + (new_y(job, 4) + 50)) / 2, 150);
    for (const BranchPlacement& p : job.placements())
        EXPECT_EQ(p.to_x, 300 + kGap) << p.frame;
    // A placement also carries the position the frame had at capture. apply_branch relies on it to
    // notice a frame that has moved since.
    EXPECT_EQ(placement_of(job, 3)->from_x, 5000);
    EXPECT_EQ(placement_of(job, 3)->from_y, 1000);

    // Solving works on a copy, so the placements of the first job stay available for the
    // comparison.
    BranchJob again = job;
    again.solve();
    EXPECT_EQ(again.placements().size(), job.placements().size()) << "solved at most once";
    EXPECT_EQ(new_y(again, 2), first);
}

TEST(Tidy, SubtreesShareOnlyTheColumnsTheyReach)
{
    // A (100) with a child of 600; B (100) with or without a child of 600. Equal widths.
    for (const bool deep : {false, true}) {
        // Each round builds its own scene, so the connector added in the deep round cannot affect
        // the other.
        Scene scene = scene_with(
            {make_frame(1, {0, 0, 300, 100}), make_frame(2, {3000, 0, 300, 100}), make_frame(3, {3000, 500, 300, 100}),
                make_frame(4, {6000, 0, 300, 600}), make_frame(5, {6000, 1000, 300, 600})});
        ASSERT_TRUE(scene.connect(1, 2, 0));
        ASSERT_TRUE(scene.connect(1, 3, 1));
        ASSERT_TRUE(scene.connect(2, 4, 0));
        if (deep) {
            ASSERT_TRUE(scene.connect(3, 5, 0));
        }
        std::optional<BranchJob> job = scene.capture_manual_branch(1, kGap);
        ASSERT_TRUE(job);
        job->solve();
        ASSERT_EQ(job->state(), BranchJob::State::solved);
        // Without frame 5 the two siblings only have to clear each other: 100 + 256 = 356,
        // although the 600 high child of frame 2 reaches past frame 3's top. With it, the two tall
        // children must be 600 + 256 = 856 apart, and their parents, centred on them, are spread
        // by the same amount.
        EXPECT_EQ(new_y(*job, 3) - new_y(*job, 2), deep ? 856 : 356) << deep;
        if (deep) {
            EXPECT_EQ(new_y(*job, 5) - (new_y(*job, 4) + 600), kGap) << "the grandchildren clear each other by the gap";
        }
    }
}

TEST(Tidy, CaptureRules)
{
    // Frame 2 starts out unconnected, so the first capture holds the root alone. That is a valid
    // branch which solves to no placements and still passes the check.
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {300, 0, 100, 100})});
    std::optional<BranchJob> lone = scene.capture_manual_branch(1, 0);
    ASSERT_TRUE(lone) << "a gap of 0 is accepted";
    EXPECT_EQ(lone->nodes().size(), 1u);
    lone->solve();
    EXPECT_TRUE(lone->placements().empty());
    const BranchCheck check = lone->validate_detailed(scene);
    EXPECT_EQ(check.status, BranchStatus::solved);
    EXPECT_TRUE(check.placements.empty());

    // A gap must be finite and not negative; each of these is refused at capture, before there is
    // anything to solve.
    for (const double gap : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(scene.capture_manual_branch(1, gap)) << gap;
    // The root has to exist: frame 9 is unknown here, and the empty scene below has no frame 1.
    EXPECT_FALSE(scene.capture_manual_branch(9, kGap));
    EXPECT_FALSE(Scene::empty(1).capture_manual_branch(1, kGap));

    ASSERT_TRUE(scene.connect(1, 2, 0));
    EXPECT_FALSE(scene.capture_branch_from(1, kGap)) << "nothing selected";
    // capture_branch_from needs exactly one selected frame, and it must belong to the root's
    // branch. A child such as frame 2 is enough.
    scene.select(2);
    std::optional<BranchJob> automatic = scene.capture_branch_from(1, kGap);
    ASSERT_TRUE(automatic);
    automatic->solve();
    EXPECT_EQ(automatic->validate_detailed(scene).status, BranchStatus::solved);
    // Frame 3 is in the scene but has no connector, so selecting it puts the selection outside the
    // branch of frame 1.
    ASSERT_TRUE(scene.insert(make_frame(3, {0, 500, 100, 100})));
    scene.select(3);
    EXPECT_FALSE(scene.capture_branch_from(1, kGap)) << "selected outside the branch";
    ASSERT_TRUE(scene.select_all());
    EXPECT_FALSE(scene.capture_branch_from(1, kGap)) << "several selected";
    EXPECT_FALSE(scene.capture_branch(kGap));

    // This goes last because the pan stays open from here on, and a capture is refused while it
    // does.
    ASSERT_TRUE(scene.event(2, kPointerPan, 10, 10, 0));
    EXPECT_FALSE(scene.capture_manual_branch(1, kGap)) << "during a gesture";
}

// The connector graph holds at most 32,768 connectors, so a branch can never grow past the
// capture's limit; the largest one possible is captured whole.
TEST(Tidy, TheLargestBranchIsCaptured)
{
    std::vector<Frame> frames;
    frames.push_back(make_frame(1, {0, 0, 100, 100}));
    // The frames stand in rows of 200, spaced 200 apart with sides of 100, so none overlap. The
    // integer division i / 200 picks the row: i = 199 is still in the first, i = 200 opens the
    // second.
    for (std::size_t i = 0; i < kMaxBranchDescendants; ++i)
        frames.push_back(make_frame(i + 2, {1000 + double(i % 200) * 200, double(i / 200) * 200, 100, 100}));
    Scene scene = *Scene::create(1, std::move(frames));
    for (std::size_t i = 0; i < kMaxBranchDescendants; ++i) {
        // 64 children of the root, each with up to 512 of their own.
        const std::uint64_t parent = i < 64 ? 1 : 2 + (i - 64) / 512;
        ASSERT_TRUE(scene.connect(parent, i + 2, i)) << i;
    }
    const std::optional<BranchJob> job = scene.capture_manual_branch(1, kGap);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->nodes().size(), kMaxBranchDescendants + 1);
    // The insertion succeeds, which shows that the connectors, not the number of frames, are what
    // has run out.
    ASSERT_TRUE(scene.insert(make_frame(kMaxBranchDescendants + 2, {0, 500, 100, 100})));
    EXPECT_FALSE(scene.connect(1, kMaxBranchDescendants + 2, 0)) << "the graph is full";
}

// Each case changes its own copy of the scene, so a stale result can only come from that one
// change. The job holds no link to the scene; it is handed the one to check against.
TEST_F(TidyTest, StaleChecks)
{
    const BranchJob job = solved_job();
    EXPECT_EQ(job.validate_detailed(scene).status, BranchStatus::solved);

    Scene other = scene;
    other.set_plenix(2);
    EXPECT_EQ(job.validate_detailed(other).status, BranchStatus::stale) << "another plenix";

    Scene panning = scene;
    ASSERT_TRUE(panning.event(2, kPointerPan, 10, 10, 0));
    EXPECT_EQ(job.validate_detailed(panning).status, BranchStatus::stale) << "during a gesture";

    Scene connected = scene;
    // The new frame is far from the branch and unconnected, yet the job is stale: the check does
    // not weigh whether a change matters to the branch.
    ASSERT_TRUE(connected.insert(make_frame(5, {9000, 0, 10, 10})));
    EXPECT_EQ(job.validate_detailed(connected).status, BranchStatus::stale) << "an insertion";

    Scene selecting = scene;
    ASSERT_TRUE(selecting.event(2, 0, 3000, 3000, 0));
    ASSERT_TRUE(selecting.event(4, 0, 0, 0, 0));
    EXPECT_EQ(job.validate_detailed(selecting).status, BranchStatus::stale) << "a selection gesture";

    Scene applied = scene;
    ASSERT_TRUE(applied.apply_branch(job.placements()));
    EXPECT_EQ(job.validate_detailed(applied).status, BranchStatus::stale) << "an applied branch";

    // Checking before solving gives invalid, not stale: the scene is unchanged and the job simply
    // has no layout yet.
    std::optional<BranchJob> unsolved = scene.capture_manual_branch(1, kGap);
    EXPECT_EQ(unsolved->validate_detailed(scene).status, BranchStatus::invalid);
}

// The gap is tested at its exact limit. At distance 256 the outsider's left edge is 1112 = 856 +
// 256, which only touches the cleared area and is allowed; at 255 it is 1111 and blocks.
TEST_F(TidyTest, BlockedByAFrameWithinTheGap)
{
    const BranchJob probe = solved_job();
    const double top = new_y(probe, 2);
    // Frame 2's new body is (556, top, 300, 100): its right edge is at 856.
    for (const double distance : {256.0, 255.0}) {
        Scene crowded = scene;
        ASSERT_TRUE(crowded.insert(make_frame(9, {856 + distance, top, 50, 50})));
        // The job is captured anew after the insertion, since the probe would be reported as stale
        // and never reach the search.
        std::optional<BranchJob> job = crowded.capture_manual_branch(1, kGap);
        job->solve();
        const BranchCheck check = job->validate_detailed(crowded);
        if (distance == 256) {
            EXPECT_EQ(check.status, BranchStatus::solved);
            EXPECT_EQ(check.placements.size(), 3u);
            EXPECT_GT(check.visits, 0u);
        } else {
            EXPECT_EQ(check.status, BranchStatus::blocked);
            // A blocked check names the frame in the way and hands out no placements, so nothing
            // can be applied from it by mistake.
            EXPECT_EQ(check.blocking, 9u);
            EXPECT_TRUE(check.placements.empty());
        }
    }
}

TEST_F(TidyTest, ALaidOutBranchNeedsOneSearch)
{
    // The temporary job lives until the end of this statement, so its placements stay valid during
    // the call.
    ASSERT_TRUE(scene.apply_branch(solved_job().placements()));
    ASSERT_TRUE(scene.insert(make_frame(9, {-5000, -5000, 10, 10})));
    BranchJob job = solved_job();
    EXPECT_TRUE(job.placements().empty());
    EXPECT_EQ(job.validate_detailed(scene).status, BranchStatus::solved);

    // Frame 9 now lies between frame 2, ending at -206, and frame 3, starting at 50. Its bottom
    // edge at 10 is only 40 above frame 3, so the branch is blocked although no frame has to move.
    ASSERT_TRUE(scene.set_bounds(9, {600, 0, 10, 10}));
    job = solved_job();
    const BranchCheck check = job.validate_detailed(scene);
    EXPECT_EQ(check.status, BranchStatus::blocked);
    EXPECT_EQ(check.blocking, 9u);
}

TEST(Tidy, ExhaustedWhenTheSearchOutrunsItsBudget)
{
    // Thousands of tiny frames in the 4 units below the child's cleared area: each is a candidate
    // whose body lies outside the area, so the search visits them all.
    std::vector<Frame> frames {make_frame(1, {0, 0, 300, 100}), make_frame(2, {5000, 0, 300, 100})};
    // The child is as high as the root and so lands at y = 0. Its body ends at 100 and the area to
    // be kept free at 356.
    const double below = 0 + 100 + kGap; // the child's cleared area ends here
    for (std::uint64_t i = 0; i < 6000; ++i) {
        // A step of 0.6 with a width of 0.5 keeps neighbours apart. The four rows start at 356.5,
        // 357.5, 358.5 and 359.5, all below 356, so no frame could block; only the number of
        // visits can end the search.
        const double x = 100 + double(i % 1500) * 0.6;
        const double y = below + 0.5 + double(i / 1500);
        frames.push_back(make_frame(i + 3, {x, y, 0.5, 0.4}));
    }
    Scene scene = *Scene::create(1, std::move(frames));
    ASSERT_TRUE(scene.connect(1, 2, 0));
    std::optional<BranchJob> job = scene.capture_manual_branch(1, kGap);
    job->solve();
    // This guards the setup: were the child placed elsewhere, the tiny frames would not lie just
    // below its area.
    ASSERT_EQ(new_y(*job, 2), 0);
    const BranchCheck check = job->validate_detailed(scene);
    EXPECT_EQ(check.status, BranchStatus::exhausted);
    // The budget is 4096 + 128 = 4224 visits, fewer than the 6000 frames, and the search stops
    // exactly there.
    EXPECT_EQ(check.visits, 4096u + 64 * 2);
}

TEST_F(TidyTest, ApplyIsAllOrNothing)
{
    const BranchJob job = solved_job();
    std::vector<BranchPlacement> moves(job.placements().begin(), job.placements().end());

    Scene moved = scene;
    // Frame 3 is moved by a single unit, so its position no longer equals the one in its
    // placement. That refuses the whole list, including frame 2, whose own placement still fits.
    ASSERT_TRUE(moved.set_bounds(3, {5000, 1001, 300, 200}));
    EXPECT_FALSE(moved.apply_branch(moves));
    EXPECT_EQ(moved.find(2)->bounds.x, 5000) << "nothing moved";

    // Each list has one fault, a repeated frame, an unknown frame or a target far out of range,
    // among otherwise good placements. The scene is reused because a refusal must leave it as it
    // was, which the check on frame 2 confirms.
    std::vector<BranchPlacement> twice = moves;
    twice.push_back(moves[0]);
    EXPECT_FALSE(scene.apply_branch(twice));
    std::vector<BranchPlacement> missing = moves;
    missing[1].frame = 99;
    EXPECT_FALSE(scene.apply_branch(missing));
    std::vector<BranchPlacement> far = moves;
    far[2].to_x = 2e12;
    EXPECT_FALSE(scene.apply_branch(far));
    EXPECT_EQ(scene.find(2)->bounds.x, 5000);

    const std::uint64_t epoch = scene.branch_epoch();
    // An empty list succeeds but is no change: the epoch stays, whereas a real application raises
    // it by one.
    EXPECT_TRUE(scene.apply_branch({}));
    EXPECT_EQ(scene.branch_epoch(), epoch);
    (void)scene.take_changed_frames(16);
    ASSERT_TRUE(scene.apply_branch(moves));
    EXPECT_EQ(scene.branch_epoch(), epoch + 1);
    EXPECT_EQ(scene.find(3)->bounds, (Rect {556, placement_of(job, 3)->to_y, 300, 200}));
    // The changes were drained just before applying, so the list holds only the three moved
    // frames.
    EXPECT_EQ(scene.take_changed_frames(16), (std::vector<std::uint64_t> {2, 3, 4}));
    EXPECT_FALSE(scene.branch_motion_running());
}

TEST_F(TidyTest, MotionStartsFromWhatIsShown)
{
    const BranchJob job = solved_job();
    ASSERT_TRUE(scene.apply_branch_with_motion(job.placements(), true));
    ASSERT_TRUE(scene.branch_motion_running());
    // The stored bounds take the new place at once, while presented_frame gives the gliding
    // position. Code that needs the place on screen has to ask for the latter.
    EXPECT_EQ(scene.presented_frame(2)->bounds.x, 5000) << "shown where it was";
    // Applying takes no time value, so this first step gives the glide a moment to count from. At
    // 1.075 the frame is then part of the way from 5000 to 556.
    ASSERT_EQ(scene.advance_branch_motion(false, 1), MotionStep::running);
    ASSERT_EQ(scene.advance_branch_motion(false, 1.075), MotionStep::running);
    const Rect shown = scene.presented_frame(2)->bounds;
    ASSERT_GT(shown.x, 556);
    ASSERT_LT(shown.x, 5000);

    const Rect now = scene.find(2)->bounds;
    // The from values must match the stored bounds, not the gliding ones, or the placement would
    // be refused.
    const BranchPlacement again {2, now.x, now.y, now.x, now.y + 4000};
    ASSERT_TRUE(scene.apply_branch_with_motion({&again, 1}, true));
    const ScenePoint* start = scene.branch_motion()->from.find(2);
    ASSERT_NE(start, nullptr);
    // The second glide begins at the position shown when it was applied, so the frame does not
    // jump to the end of the first one.
    EXPECT_EQ(start->x, shown.x);
    EXPECT_EQ(start->y, shown.y);
    EXPECT_TRUE(scene.branch_motion()->from.contains(3)) << "frames of the earlier motion keep gliding";

    const BranchPlacement reduced {2, now.x, now.y + 4000, now.x, now.y};
    // Without motion the branch is applied at once, and the glide still under way, frame 3's
    // included, ends too.
    ASSERT_TRUE(scene.apply_branch_with_motion({&reduced, 1}, false));
    EXPECT_FALSE(scene.branch_motion_running());
}

TEST(ImageDrop, SlotsGeometryAndFitting)
{
    Scene scene = scene_with({testing::webpage_frame(1, {0, 0, 400, 392}), make_frame(2, {600, 0, 200, 200})});
    EXPECT_FALSE(scene.proposed_image_drop(1, 100, 200, 1000, 800, 300, 200)) << "onto the source's body";
    EXPECT_FALSE(scene.proposed_image_drop(1, 650, 50, 1000, 800, 300, 200)) << "onto another frame";
    EXPECT_FALSE(scene.proposed_image_drop(1, 500, 600, 1000, 800, 0, 200));
    const std::optional<ImageDropSlot> big = scene.proposed_image_drop(1, 500, 600, 1000, 800, 4000, 3000);
    ASSERT_TRUE(big);
    // Each side is limited on its own: 4000 by 3000 becomes 892 by 668 in a view of 1000 by 800.
    // The smaller image below keeps its size.
    EXPECT_EQ(big->width, 892);
    EXPECT_EQ(big->height, 668);
    EXPECT_EQ(big->x, 500);
    EXPECT_EQ(big->y, 600);
    const std::optional<ImageDropSlot> small = scene.proposed_image_drop(1, 500, 600, 1000, 800, 300, 200);
    EXPECT_EQ(small->width, 300);
    EXPECT_EQ(small->height, 200);

    const std::optional<ImageDropSlot> first = scene.reserve_image_drop(1, 500, 600, 1000, 800, 300, 200);
    // Proposing only looks ahead. It names the id that the next reservation will get, here 4, and
    // using it up is left to reserve_image_drop.
    EXPECT_EQ(scene.proposed_image_drop(1, 500, 600, 1000, 800, 300, 200)->frame, first->frame + 1);
    const std::optional<ImageDropSlot> second = scene.reserve_image_drop(1, 500, 600, 1000, 800, 300, 200);
    EXPECT_EQ(first->frame, 3u);
    EXPECT_EQ(second->frame, 4u);
    EXPECT_EQ(second->stacking, first->stacking + 1);

    const ImageDropSlot slot {5, 5, 1000, 500, 892, 668};
    // The image's centre lands on (1000, 500). The left edge is 1000 - 200 - 4 = 796 and the top
    // 500 - 150 = 350; the rim of 4 widens both sides and the bottom, but not the top, giving 408
    // by 304.
    EXPECT_EQ(slot.placement(400, 300, 0.5, 0.5, 0), (Rect {796, 350, 408, 304}));
    EXPECT_FALSE(slot.placement(400, 300, 1.5, 0.5, 0));
    EXPECT_FALSE(slot.placement(400, 300, 0.5, 0.5, 300));
    // The width of 1784 is twice the slot's 892, so both sides are halved to 892 by 50 before the
    // rim is added.
    const std::optional<Rect> shrunk = slot.placement(1784, 100, 0, 0, 0);
    EXPECT_EQ(shrunk->width, 892 + 2 * image_rim(892, 50)) << "halved to fit, never enlarged";

    // The smaller side decides the rim, whichever of the two it is.
    EXPECT_EQ(frame_rim(8, 100), 2);
    EXPECT_EQ(frame_rim(100, 8), 2);
    EXPECT_EQ(frame_rim(100, 100), 4);
    // -0.0 compares equal to 0.0, so only the sign bit can show that a negative zero does not get
    // through.
    EXPECT_FALSE(std::signbit(frame_rim(-0.0, 100)));

    EXPECT_FALSE(scene.fit_image(1, 400, 300, 1000, 800)) << "a webpage";
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 400, 392}));
    ASSERT_TRUE(scene.insert(make_frame(7, {2000, 2000, 100, 136}, FrameKind::Image, 36)));
    ASSERT_TRUE(scene.fit_image(7, 400, 300, 1000, 800));
    // The corner stays in place and the size follows the image: 400 + 2 * 4 = 408 wide and 36 +
    // 300 + 4 = 340 high, with the header on top and the rim below.
    EXPECT_EQ(scene.find(7)->bounds, (Rect {2000, 2000, 408, 340}));
    EXPECT_FALSE(scene.fit_image(7, 0, 300, 1000, 800));
}

} // namespace
} // namespace plenix::scene
