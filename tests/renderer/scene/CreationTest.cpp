/*
 * Tests how a Scene finds room for new frames. Both create_frame and place_webpage start beside a
 * given frame or in the middle of the view and try up to 32 candidates, in rows of four, against
 * the spatial index. They differ when no candidate is found, or when the visit budget runs out
 * first: create_frame falls back to a spot 40 right and 40 down from the start, while
 * place_webpage refuses with Capacity. Scenes built with explicit ids call reserve_frame_ids
 * first, so that new frames get ids and stacking above the existing ones.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

const Rect kView {0, 0, 1000, 800};

// Asks for a revealed web page at time 0. A refusal becomes 0, so callers compare the id or look
// the frame up directly.
std::uint64_t create(Scene& scene, double header = 0, double width = 600, double height = 400, Rect view = kView)
{
    return scene.create_frame(false, view, true, header, width, height, 0).value_or(0);
}

// The view's middle is (500, 400), and half the frame's size taken off gives (200, 200). Revealing
// scales the frame's width to 0.9 of the view: 0.9 * 1000 / 600 = 1.5.
TEST(Creation, InTheMiddleOfTheView)
{
    Scene scene = Scene::empty(1);
    const std::uint64_t id = create(scene);
    ASSERT_EQ(id, 1u);
    const Frame& frame = *scene.find(id);
    EXPECT_EQ(frame.bounds, (Rect {200, 200, 600, 400}));
    EXPECT_EQ(frame.kind, FrameKind::Webpage);
    EXPECT_EQ(frame.capture_size, kDefaultCaptureSize);
    EXPECT_FALSE(frame.page);
    EXPECT_EQ(scene.status().selected_frame, id) << "revealed and selected";
    EXPECT_EQ(scene.camera().scale, 1.5) << "filled at once";
    EXPECT_EQ(scene.placement_steps(), 0u) << "an empty board costs no visits";
}

TEST(Creation, BesideTheSelectedFrame)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 600, 436})});
    scene.reserve_frame_ids(1, 1);
    scene.select(1);
    const std::uint64_t id = create(scene, 36);
    // The frame starts at 600 + 40 = 640. Its height is 400 plus the header of 36 less 4, because
    // the body begins 4 above the header's end.
    EXPECT_EQ(scene.find(id)->bounds, (Rect {640, 0, 600, 432}));
}

// Candidates are 600 + 40 apart across and 400 + 40 apart down. A small frame inside each of the
// first four is enough to rule them out, so the next row starts at y 200 + 440 = 640.
TEST(Creation, FirstFreeCandidate)
{
    // The first four candidates to the right are taken: the fifth is one row down at the start column.
    Scene scene = Scene::empty(1);
    for (std::uint64_t i = 0; i < 4; ++i)
        ASSERT_TRUE(scene.insert(make_frame(i + 1, {210 + 640.0 * static_cast<double>(i), 210, 10, 10})));
    const std::uint64_t id = create(scene);
    EXPECT_EQ(scene.find(id)->bounds, (Rect {200, 640, 600, 400}));
}

// The requested size of 7 by 7 is ignored in favour of 1280 by 836, and the frame is selected and
// shown even though revealing was not asked for. The scale fits the width plus 40 on each side,
// 680 / 1360 = 0.5, and never rises above 1 in a larger view.
TEST(Creation, BlankFrameFillsTheView)
{
    struct Row {
        Rect view;
        double scale;
    };
    for (const Row& row : {Row {{0, 0, 1360, 968}, 1}, Row {{0, 0, 680, 968}, 0.5}, Row {{0, 0, 4000, 4000}, 1}}) {
        Scene scene = scene_with({make_frame(1, {-5000, -5000, 10, 10})});
        scene.reserve_frame_ids(1, 1);
        scene.select(1);
        const auto id = scene.create_frame(true, row.view, false, 36, 7, 7, 0);
        ASSERT_TRUE(id);
        const Frame& frame = *scene.find(*id);
        EXPECT_EQ(frame.kind, FrameKind::Blank);
        EXPECT_EQ(frame.bounds, (Rect {-5000 + 10 + 40, -5000, 1280, 836}));
        // The margin of 40 is in scene units, so the camera's position is the same for every
        // scale.
        EXPECT_EQ(scene.camera(), (Camera {frame.bounds.x - 40, frame.bounds.y - 40, row.scale}));
        EXPECT_EQ(scene.selection().size(), 1u);
        EXPECT_EQ(scene.status().selected_frame, *id);
        EXPECT_FALSE(scene.travel());
    }
}

// A header of 256 is still accepted and 300 is not. Each refused row must also leave the board
// empty, so no half-made frame stays behind.
TEST(Creation, Refusals)
{
    struct Row {
        const char* name;
        double header, width, height;
        Rect view;
        double now;
        bool created;
    };
    const Row rows[] = {
        {"header 300", 300, 600, 400, kView, 0, false},
        {"header 256", 256, 600, 400, kView, 0, true},
        {"negative header", -1, 600, 400, kView, 0, false},
        {"width 0.5", 0, 0.5, 400, kView, 0, false},
        {"body below 1", 10, 600, 1.1, kView, 0, false},
        {"empty viewport", 0, 600, 400, {0, 0, 0, 800}, 0, false},
        {"no time", 0, 600, 400, kView, std::nan(""), false},
    };
    for (const Row& row : rows) {
        Scene scene = Scene::empty(1);
        const auto id = scene.create_frame(false, row.view, false, row.header, row.width, row.height, row.now);
        EXPECT_EQ(id.has_value(), row.created) << row.name;
        EXPECT_EQ(scene.frames().size(), row.created ? 1u : 0u) << row.name;
        if (!row.created) {
            EXPECT_EQ(id.error(), SceneError::InvalidGeometry) << row.name;
        }
    }
}

TEST(Creation, IdentifiersFollowTheHighest)
{
    Scene scene = Scene::empty(1);
    scene.reserve_frame_ids(100, 7);
    // The next id and stacking are one above the reserved values: 100 gives 101, and 7 gives 8.
    const std::uint64_t id = create(scene);
    EXPECT_EQ(id, 101u);
    EXPECT_EQ(scene.find(id)->stacking, 8u);
    // After the highest possible id there is no next one, and creation must refuse instead of
    // wrapping round to 0.
    scene.reserve_frame_ids(UINT64_MAX, 0);
    EXPECT_EQ(scene.create_frame(false, kView, true, 0, 600, 400, 0).error(), SceneError::Capacity);
}

// The gap of 24 replaces the usual 40, so the first page stands at 600 + 24 = 624 and the next one
// a full step of 624 further. The height is 400 + 88 - 4 = 484. Without fitting, neither the
// selection nor the camera is touched.
TEST(Adjacent, BesideTheAnchorWithItsGap)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 600, 488})});
    scene.reserve_frame_ids(1, 1);
    const auto id = scene.place_webpage(1, kView, false, 88, 600, 400, 24);
    ASSERT_TRUE(id);
    EXPECT_EQ(scene.find(*id)->bounds, (Rect {624, 0, 600, 484}));
    EXPECT_FALSE(scene.travel());
    EXPECT_EQ(scene.selection().size(), 0u) << "not fitted";

    const auto fitted = scene.place_webpage(1, kView, true, 88, 600, 400, 24);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(scene.find(*fitted)->bounds.x, 624 + 624) << "the second keeps the gap from the first";
    EXPECT_EQ(scene.status().selected_frame, *fitted);
    EXPECT_FALSE(scene.travel()) << "fitted at once";
    EXPECT_DOUBLE_EQ(scene.camera().scale, 0.9 * 1000 / 600);

    EXPECT_EQ(scene.place_webpage(9, kView, false, 88, 600, 400, 24).error(), SceneError::MissingFrame);
    // Gaps outside 0 to 256 are refused, here one just past each end.
    EXPECT_EQ(scene.place_webpage(1, kView, false, 88, 600, 400, 257).error(), SceneError::InvalidGeometry);
    EXPECT_EQ(scene.place_webpage(1, kView, false, 88, 600, 400, -1).error(), SceneError::InvalidGeometry);
}

TEST(Adjacent, NoFallbackWhenEveryCandidateIsTaken)
{
    // One wide frame covers all 32 candidates beside the anchor.
    const auto crowded = [] {
        // Candidates start at x 140 and step by 140, so they end at x 660 and y 1080 at most, well
        // inside the large frame.
        Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {100, -100, 10000, 10000})});
        scene.reserve_frame_ids(2, 2);
        scene.select(1);
        return scene;
    };
    Scene adjacent = crowded();
    EXPECT_EQ(adjacent.place_webpage(1, kView, false, 0, 100, 100, 40).error(), SceneError::Capacity);
    EXPECT_EQ(adjacent.frames().size(), 2u);
    EXPECT_GT(adjacent.placement_steps(), 0u);

    Scene inserted = crowded();
    const std::uint64_t id = create(inserted, 0, 100, 100);
    // The first candidate beside frame 1 is (140, 0); the fallback moves it by 40 both ways.
    EXPECT_EQ(inserted.find(id)->bounds, (Rect {140 + 40, 40, 100, 100})) << "the fallback beside the selection";
}

TEST(Creation, ExhaustedBudgetFallsBack)
{
    // Two rows of dots with a strip of free space between them: every node of the index overlaps
    // a strip-shaped candidate although no frame does, so the budget runs out before an answer.
    std::vector<Frame> frames;
    // The dots occupy y 0 to 1 and 10 to 11 along x 0 to 99,981. The strip between them runs from
    // y 2 to 7 and touches neither row.
    for (std::uint64_t i = 0; i < 5000; ++i) {
        frames.push_back(make_frame(2 * i + 1, {20.0 * static_cast<double>(i), 0, 1, 1}));
        frames.push_back(make_frame(2 * i + 2, {20.0 * static_cast<double>(i), 10, 1, 1}));
    }
    auto created = Scene::create(1, std::move(frames));
    ASSERT_TRUE(created);
    created->reserve_frame_ids(10000, 10000);
    // Centred in this viewport, the first candidate is (10, 2, 100000, 5).
    const Rect view {0, 0, 100020, 9};

    // Each placement works on a copy, so both meet the same board.
    Scene adjacent = *created;
    EXPECT_EQ(adjacent.place_webpage(std::nullopt, view, false, 0, 100000, 5, 0).error(), SceneError::Capacity);
    EXPECT_EQ(adjacent.placement_steps(), kFreePlaceBudget);

    Scene inserted = *created;
    const std::uint64_t id = create(inserted, 0, 100000, 5, view);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(inserted.find(id)->bounds, (Rect {50, 42, 100000, 5}));
    EXPECT_EQ(inserted.placement_steps(), kFreePlaceBudget);
}

// The first candidate whose probe overlaps no frame, by brute force.
std::optional<Rect> first_free(const Scene& scene, ScenePoint start, double width, double height, double gap,
    double margin)
{
    // Repeats the order of the placement search: left to right in rows of four, eight rows.
    for (int i = 0; i < 32; ++i) {
        const Rect c {start.x + (width + gap) * (i % 4), start.y + (height + gap) * (i / 4), width, height};
        // The margin widens the area that must be free without moving the candidate. Web pages
        // placed with a gap need that gap on all sides, while created frames just must not
        // overlap.
        const Rect probe {c.x - margin, c.y - margin, c.width + 2 * margin, c.height + 2 * margin};
        bool taken = false;
        scene.frames().for_each([&](std::uint64_t, const Frame& f) { taken = taken || overlaps(f.bounds, probe); });
        if (!taken)
            return c;
    }
    return std::nullopt;
}

// Compares both placements with the brute-force search on 300 random boards. Any other outcome
// than the first free candidate is allowed in two cases: no candidate is free, or the visit budget
// was used up.
TEST(Creation, PlacementPropertiesOverRandomBoards)
{
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> position(-3000, 3000);
    std::uniform_real_distribution<double> side(20, 900);
    std::uniform_int_distribution<int> count(0, 400);
    std::uniform_real_distribution<double> gap_of(0, 256);
    int placed = 0, fell_back = 0, refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Scene board = Scene::empty(1);
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(board.insert(make_frame(static_cast<std::uint64_t>(i) + 1,
                {position(random), position(random), side(random), side(random)})));
        const double width = side(random);
        const double height = side(random);
        const double gap = gap_of(random);
        // The view's middle (500, 400) less half the size, the same start the placement uses
        // without an anchor or selection.
        const ScenePoint start {500 - width / 2, 400 - height / 2};

        Scene adjacent = board;
        const auto id = adjacent.place_webpage(std::nullopt, kView, false, 0, width, height, gap);
        const std::optional<Rect> expected = first_free(board, start, width, height, gap, gap);
        if (id) {
            ++placed;
            const Rect r = adjacent.find(*id)->bounds;
            ASSERT_EQ(expected, r) << trial;
            const Rect keep {r.x - gap, r.y - gap, r.width + 2 * gap, r.height + 2 * gap};
            // An ASSERT inside the lambda leaves the lambda alone, so the remaining frames are
            // still visited after a failure.
            board.frames().for_each([&](std::uint64_t, const Frame& f) {
                ASSERT_FALSE(overlaps(f.bounds, keep)) << trial << " closer than the gap to " << f.id;
            });
        } else {
            ++refused;
            ASSERT_EQ(id.error(), SceneError::Capacity) << trial;
            ASSERT_TRUE(!expected || adjacent.placement_steps() == kFreePlaceBudget) << trial;
        }

        Scene inserted = board;
        const std::uint64_t created = create(inserted, 0, width, height);
        ASSERT_NE(created, 0u) << trial;
        const Rect r = inserted.find(created)->bounds;
        // Created frames use the fixed step gap of 40 and a margin of 0, unlike the placement
        // above.
        const std::optional<Rect> free = first_free(board, start, width, height, 40, 0);
        if (free && r == *free) {
            board.frames().for_each(
                [&](std::uint64_t, const Frame& f) { ASSERT_FALSE(overlaps(f.bounds, r)) << trial; });
        } else {
            ++fell_back;
            // The fallback may overlap other frames, so its exact position is compared instead.
            ASSERT_EQ(r, (Rect {start.x + 40, start.y + 40, width, height})) << trial;
            ASSERT_TRUE(!free || inserted.placement_steps() == kFreePlaceBudget) << trial;
        }
    }
    // The boards cover both outcomes.
    EXPECT_GT(placed, 0);
    // If no board ever refused or fell back, the branches above would have passed without being
    // run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(fell_back, 0);
}

} // namespace
} // namespace plenix::scene
