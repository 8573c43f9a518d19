/*
 * Checks how a scene accepts, refuses and records edits to its frames. Most tests start from an
 * empty scene at revision 1, insert frames built by one shared helper, then read back the error,
 * the revision or the frame index. Building a scene from a list is tested apart from insertion,
 * because the two record different things. A long random mix of inserts, moves and removals
 * finally compares the index with the stored frames, so an edit that leaves the index behind shows
 * up there.
 */
#include "renderer/scene/Scene.h"

#include <gtest/gtest.h>

#include <random>

namespace plenix::scene {
namespace {

// The id doubles as the stacking order. With the default header of 20, a height of 30 leaves room
// below the header and a height of 20 leaves none; the tests rely on both.
Frame webpage(std::uint64_t id, Rect bounds, double header = 20)
{
    Frame frame;
    frame.id = id;
    frame.bounds = bounds;
    frame.header_height = header;
    frame.stacking = id;
    frame.kind = FrameKind::Webpage;
    return frame;
}

TEST(Scene, InsertionRules)
{
    struct Row {
        const char* name;
        Frame frame;
        std::optional<SceneError> error;
    };
    // The base frame is valid on its own, so the capture size alone decides these rows.
    const auto with_capture = [](PixelSize size) {
        Frame frame = webpage(1, {0, 0, 10, 30});
        frame.capture_size = size;
        return frame;
    };
    // The coordinate limit is 1e12 and a right edge may reach it: x = 1e12 - 1 with width 1 ends
    // exactly there and passes, while x = 1e12 with width 1 ends beyond it and is refused.
    const Row rows[] = {
        {"ordinary", webpage(1, {0, 0, 10, 30}), std::nullopt},
        {"height equals header", webpage(1, {0, 0, 10, 20}), SceneError::InvalidGeometry},
        {"header 0", webpage(1, {0, 0, 10, 30}, 0), std::nullopt},
        {"x at the limit", webpage(1, {1e12, 0, 1, 30}), SceneError::InvalidGeometry},
        {"right edge at the limit", webpage(1, {1e12 - 1, 0, 1, 30}), std::nullopt},
        {"id 0", webpage(0, {0, 0, 10, 30}), SceneError::InvalidGeometry},
        {"capture 2048 × 2048", with_capture({2048, 2048}), std::nullopt},
        {"capture 2049 wide", with_capture({2049, 100}), SceneError::InvalidGeometry},
        {"capture 0 high", with_capture({100, 0}), SceneError::InvalidGeometry},
    };
    for (const Row& row : rows) {
        Scene scene = Scene::empty(1);
        const SceneResult result = scene.insert(row.frame);
        if (row.error) {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error(), *row.error) << row.name;
            // A refused frame must leave no trace, so revision and index are still those of the
            // new scene.
            EXPECT_EQ(scene.revision(), 1u) << row.name;
            EXPECT_TRUE(scene.index().empty()) << row.name;
        } else {
            EXPECT_TRUE(result) << row.name;
            EXPECT_EQ(scene.revision(), 2u) << row.name;
            EXPECT_EQ(scene.branch_epoch(), 2u) << row.name;
        }
    }
}

TEST(Scene, DuplicatesChangeNothing)
{
    Scene scene = Scene::empty(1);
    Frame first = webpage(1, {0, 0, 10, 30});
    first.page = 7;
    ASSERT_TRUE(scene.insert(first));
    // The id is new and the place is free, which leaves the shared page 7 as the only reason to
    // refuse.
    Frame same_page = webpage(2, {50, 0, 10, 30});
    same_page.page = 7;
    EXPECT_EQ(scene.insert(same_page).error(), SceneError::DuplicateIdentity);
    EXPECT_EQ(scene.insert(webpage(1, {50, 0, 10, 30})).error(), SceneError::DuplicateIdentity);
    EXPECT_EQ(scene.frames().size(), 1u);
    EXPECT_EQ(scene.index().size(), 1u);
    // The one pending change belongs to the first frame, and the refused id 2 must not raise the
    // highest id.
    EXPECT_EQ(scene.pending_changes(), 1u);
    EXPECT_EQ(scene.highest_frame_id(), 1u);
}

TEST(Scene, CreateChecksFramesInOrderAndBuildsTheIndexAtOnce)
{
    Frame a = webpage(1, {0, 0, 10, 30});
    a.page = 4;
    Frame b = webpage(2, {20, 0, 10, 30});
    b.page = 4;
    EXPECT_EQ(Scene::create(1, {a, b}).error(), SceneError::DuplicateIdentity);
    EXPECT_EQ(Scene::create(1, {a, webpage(3, {0, 0, -1, 30})}).error(), SceneError::InvalidGeometry);

    std::vector<Frame> frames;
    for (std::uint64_t id = 1; id <= 20; ++id)
        frames.push_back(webpage(id, {double(id) * 30, double(id % 3) * 50, 20, 40}));
    auto created = Scene::create(9, frames);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->index().size(), 20u);
    EXPECT_EQ(created->index().check_invariants(), "");
    // Frames given at creation are the starting state, not edits: tracking is off, nothing is
    // pending and the revision stays 1.
    EXPECT_FALSE(created->track_changes());
    EXPECT_EQ(created->highest_frame_id(), 0u) << "raised only by insertion or on request";
    EXPECT_EQ(created->revision(), 1u);
    EXPECT_EQ(created->pending_changes(), 0u);
}

TEST(Scene, SetBoundsRules)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.insert(webpage(1, {0, 0, 10, 30})));
    EXPECT_EQ(scene.set_bounds(1, {0, 0, 10, 20}).error(), SceneError::InvalidGeometry) << "no room below the header";
    EXPECT_EQ(scene.set_bounds(2, {0, 0, 10, 30}).error(), SceneError::MissingFrame);
    EXPECT_EQ(scene.set_bounds(1, {0, 0, 0, 30}).error(), SceneError::InvalidGeometry);
    // Read after the three refused calls, so the check below counts the accepted move alone.
    const std::uint64_t revision = scene.revision();
    ASSERT_TRUE(scene.set_bounds(1, {5, 5, 40, 50}));
    EXPECT_EQ(scene.revision(), revision + 1);
    EXPECT_EQ(*scene.index().bounds(1), (Rect {5, 5, 40, 50}));
}

TEST(Scene, FrameGeometry)
{
    Frame frame = webpage(1, {10, 20, 300, 236}, 36);
    EXPECT_TRUE(frame.has_detached_header());
    EXPECT_EQ(frame.inset(), 4);
    // The body starts at 20 + 36 - 4 = 52 and keeps the bottom edge at 256. The content area trims
    // the inset of 4 from each side of it, which puts its top at 56, just below the header.
    EXPECT_EQ(frame.body(), (Rect {10, 52, 300, 204}));
    EXPECT_EQ(frame.content_area(), (Rect {14, 56, 292, 196}));
    EXPECT_EQ(frame.header_box(2), (Rect {14, 30, 296, 18}));
    EXPECT_EQ(frame.grab_band(2), (Rect {14, 34, 296, 10}));
    frame.kind = FrameKind::Pdf;
    EXPECT_FALSE(frame.has_detached_header());
    EXPECT_EQ(frame.body(), frame.bounds);
    // A narrow frame's inset follows its width.
    EXPECT_EQ(webpage(2, {0, 0, 8, 100}, 10).inset(), 2);
}

// The frame index always holds exactly the frames and their bounds.
TEST(Scene, IndexFollowsEveryEdit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(-1000, 1000);
    Scene scene = Scene::empty(1);
    // Ids are never reused, so no insertion can fail as a duplicate.
    std::uint64_t next = 1;
    for (int step = 0; step < 2000; ++step) {
        // Every fourth step removes a frame and the others split evenly between insert and move,
        // so the scene grows over the run.
        const int what = step % 4 == 3 ? 2 : static_cast<int>(random() % 2);
        if (what == 0 || scene.frames().empty()) {
            ASSERT_TRUE(scene.insert(webpage(next++, {position(random), position(random), 50, 80})));
            continue;
        }
        std::vector<std::uint64_t> ids;
        scene.frames().for_each([&](std::uint64_t id, const Frame&) { ids.push_back(id); });
        const std::uint64_t id = ids[random() % ids.size()];
        if (what == 1)
            ASSERT_TRUE(scene.set_bounds(id, {position(random), position(random), 60, 90}));
        else
            ASSERT_TRUE(scene.remove(id));
    }
    ASSERT_EQ(scene.index().check_invariants(), "");
    // Equal sizes, together with finding each frame below, rule out leftover index entries.
    ASSERT_EQ(scene.index().size(), scene.frames().size());
    scene.frames().for_each([&](std::uint64_t id, const Frame& frame) {
        const Rect* indexed = scene.index().bounds(id);
        ASSERT_NE(indexed, nullptr);
        EXPECT_EQ(*indexed, frame.bounds);
    });
}

TEST(Scene, FrameToSaveIsTheStoredFrameWithoutAResize)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.insert(webpage(1, {0, 0, 10, 30})));
    EXPECT_EQ(scene.frame_to_save(1)->bounds, (Rect {0, 0, 10, 30}));
    EXPECT_FALSE(scene.frame_to_save(2));
}

TEST(Scene, ReplaceContent)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.insert(webpage(1, {0, 0, 10, 30})));
    ASSERT_TRUE(scene.replace_content(1, 55, 9));
    EXPECT_EQ(scene.frame(1)->artifact, 55u);
    EXPECT_EQ(scene.frame(1)->preview, 9u);
    EXPECT_EQ(scene.replace_content(2, 1, std::nullopt).error(), SceneError::MissingFrame);
}

} // namespace
} // namespace plenix::scene
