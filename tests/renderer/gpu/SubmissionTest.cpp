// Scene submission to the root and child outputs: the snapshot's figures, the standalone
// page's placement, focus mode's one-frame snapshot, slots of pages that left the screen and
// removing the child output.
#include "PageFixture.h"

#include "renderer/capi/SceneHandle.h"
#include "tests/renderer/scene/SceneFixtures.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace plenix::renderer;
using plenix::scene::Frame;
using plenix::scene::FrameKind;
using plenix::scene::Rect;

Frame frame(std::uint64_t id, Rect bounds, std::optional<std::uint64_t> page = std::nullopt,
    FrameKind kind = FrameKind::Blank, double header = 0)
{
    Frame made = plenix::scene::testing::make_frame(id, bounds, kind, header);
    made.page = page;
    return made;
}

// Owned scene handle.
struct SceneHandle {
    // Creation can be refused, and a constructor cannot use a fatal assertion, so a refusal is
    // reported as a test failure and `scene` stays null while the test goes on.
    explicit SceneHandle(std::vector<Frame> frames, std::uint64_t plenix = 1)
    {
        auto made = plenix::scene::Scene::create(plenix, std::move(frames));
        EXPECT_TRUE(made.has_value());
        if (made)
            scene = new PlenixScene(std::move(*made));
    }
    // Takes ownership of a scene that the C interface has already made. The destructor destroys
    // it, so the caller must not.
    explicit SceneHandle(PlenixScene* taken)
        : scene(taken)
    {
    }
    ~SceneHandle() { plenix_scene_destroy(scene); }
    // A copy would hold the same pointer, and the scene would then be destroyed twice.
    SceneHandle(const SceneHandle&) = delete;
    SceneHandle& operator=(const SceneHandle&) = delete;
    PlenixScene* scene = nullptr;
};

using plenix::renderer::testing::view;

using SubmissionTest = plenix::renderer::testing::PageFixture;

TEST_F(SubmissionTest, VisiblePixelsCountWhatTheViewShows)
{
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        std::uint64_t snapshotFrames;
        std::uint64_t visiblePixels;
    };
    // The expected pixels are the visible area times 4. In the first row the frame spans x 500 to
    // 1500 and the view ends at 1000, which leaves 500 by 400. The second row's body starts at
    // 810, below the 800 high view, so the 36 high header alone brings the frame into the snapshot
    // and it adds no pixels. In the last row 1.25 by 0.5 is 0.625, times 4 is 2.5, and that counts
    // as 3.
    const Row rows[] = {
        {"half inside", {frame(1, {500, 0, 1000, 400})}, 1, 500ull * 400 * 4},
        {"only its header reaches in", {frame(1, {0, 810, 400, 300}, 5, FrameKind::Webpage, 36)}, 1, 0},
        {"all outside", {frame(1, {2000, 2000, 100, 100})}, 0, 0},
        {"halves round away from zero", {frame(1, {0, 0, 1.25, 0.5}), frame(2, {10, 10, 100, 50})}, 2, 3 + 20000},
    };
    for (const Row& row : rows) {
        SceneHandle scene(row.frames);
        // Submitting takes a mutable configuration and can write a placement into it, so each row
        // starts from a fresh one.
        PlenixConfiguration configuration = view();
        const PlenixSceneStatus status = plenix_scene_submit(handle, scene.scene, &configuration);
        EXPECT_EQ(status.frames, row.frames.size()) << row.name;
        EXPECT_EQ(status.snapshot_frames, row.snapshotFrames) << row.name;
        EXPECT_EQ(status.visible_pixels, row.visiblePixels) << row.name;
        // The search may look at more frames than it finds in view, but never at fewer.
        EXPECT_GE(status.visited, status.matched) << row.name;
        // Taken after the submission and released at the end of the iteration, so the lock is not
        // held while the next row submits.
        auto state = renderer->lockState();
        ASSERT_TRUE(state->scene) << row.name;
        EXPECT_EQ(state->scene->frames.size(), row.snapshotFrames);
    }
    // The child's status is the scene's own.
    SceneHandle scene({frame(1, {500, 0, 1000, 400})});
    const PlenixConfiguration configuration = view();
    // The returned snapshot figures stay zero for the child, although the snapshot it stores does
    // hold the frame, as the last check shows.
    const PlenixSceneStatus child = plenix_child_submit(handle, scene.scene, &configuration);
    EXPECT_EQ(child.frames, 1u);
    EXPECT_EQ(child.snapshot_frames, 0u);
    EXPECT_EQ(child.visible_pixels, 0u);
    EXPECT_EQ(renderer->lockState()->child_scene->frames.size(), 1u);
}

TEST_F(SubmissionTest, TheStandalonePageIsPlacedOverFrameOne)
{
    SceneHandle single(plenix_scene_single(800, 600, 30, 20, 1.5));
    ASSERT_NE(single.scene, nullptr);
    const PlenixCamera expected = plenix_scene_placement(single.scene);
    PlenixConfiguration configuration = view();
    // Read before submitting, so that the difference can be checked below. The temporary lock ends
    // with this statement.
    const std::uint64_t changes = renderer->lockState()->changes;
    plenix_scene_submit(handle, single.scene, &configuration);
    EXPECT_EQ(configuration.placement[0], expected.x);
    EXPECT_EQ(configuration.placement[1], expected.y);
    EXPECT_EQ(configuration.placement[2], expected.scale);
    {
        // The inner block drops the lock before the further submissions below.
        auto state = renderer->lockState();
        EXPECT_EQ(state->configuration->placement[2], expected.scale) << "the renderer got the placed copy";
        EXPECT_EQ(state->changes, changes + 2) << "configured and submitted";
    }

    // Without a renderer the snapshot is still made and the placement still written.
    PlenixConfiguration unplaced = view();
    const PlenixSceneStatus status = plenix_scene_submit(nullptr, single.scene, &unplaced);
    EXPECT_EQ(unplaced.placement[2], expected.scale);
    EXPECT_EQ(status.snapshot_frames, 1u);

    // This scene has frame 2 but no frame 1, so there is nothing to place the page over and the
    // scale keeps the zero it had in the fresh configuration.
    SceneHandle withoutFirst({frame(2, {0, 0, 100, 100})});
    PlenixConfiguration untouched = view();
    plenix_scene_submit(handle, withoutFirst.scene, &untouched);
    EXPECT_EQ(untouched.placement[2], 0);
    // A null scene is answered with an empty status.
    EXPECT_EQ(plenix_scene_submit(handle, nullptr, &untouched).frames, 0u);
}

TEST_F(SubmissionTest, FocusModeShowsOneFrameBelowThePlacement)
{
    // Frame 1 is bound to page 7 and has a header, frame 2 is there to be left out, and the
    // identifier 9 differs from the default 1, so a snapshot that did not take it from the scene
    // would be noticed.
    SceneHandle scene({frame(1, {40, 40, 300, 200}, 7, FrameKind::Webpage, 36), frame(2, {400, 40, 300, 200})}, 9);
    // A row whose `submitted` is false expects no snapshot at all, which is different from a
    // snapshot without a live page.
    struct Row {
        const char* name;
        std::uint64_t frame;
        std::uint64_t page;
        double top;
        bool submitted;
        std::optional<std::uint64_t> shownPage;
    } rows[] = {
        {"the bound page", 1, 7, 52, true, 7},
        {"another page is not shown live", 1, 8, 0, true, std::nullopt},
        {"below the view", 1, 7, 900, false, std::nullopt},
        {"no top", 1, 7, std::numeric_limits<double>::quiet_NaN(), false, std::nullopt},
        {"missing frame", 3, 7, 0, false, std::nullopt},
    };
    for (const Row& row : rows) {
        // Clears what the previous row stored. Otherwise a refused submission would look like a
        // successful one.
        renderer->lockState()->scene.reset();
        PlenixConfiguration configuration = view();
        // In focus mode the vertical placement is an input: it says where the area for the frame
        // starts.
        configuration.placement[1] = row.top;
        plenix_focus_submit(handle, scene.scene, row.frame, row.page, &configuration);
        auto state = renderer->lockState();
        ASSERT_EQ(state->scene != nullptr, row.submitted) << row.name;
        if (!row.submitted)
            continue;
        const plenix::scene::Snapshot& snapshot = *state->scene;
        EXPECT_EQ(snapshot.focus, row.frame) << row.name;
        EXPECT_EQ(snapshot.plenix, 9u);
        ASSERT_EQ(snapshot.frames.size(), 1u);
        const plenix::scene::FrameSnapshot& shown = snapshot.frames[0];
        // The frame fills the view from the top edge down, whatever its own bounds are. A top of
        // 52 gives 1000 by 748 at y 52, and a top of 0 gives the full 1000 by 800.
        EXPECT_EQ(shown.frame.bounds, (Rect {0, row.top, 1000, 800 - row.top})) << row.name;
        EXPECT_EQ(shown.view, shown.frame.bounds);
        EXPECT_EQ(shown.frame.header_height, 0);
        // The page is kept only if it is the one bound to the frame. Page 8 is not bound to frame
        // 1, so the frame is shown without a page.
        EXPECT_EQ(shown.frame.page, row.shownPage) << row.name;
        EXPECT_TRUE(snapshot.connectors.empty());
    }
}

TEST_F(SubmissionTest, PagesOffScreenGiveUpSlotsTheyDoNotNeed)
{
    // All five pages start with a slot, so any page found disabled later has lost it through the
    // submission.
    for (std::uint64_t id = 1; id <= 5; ++id) {
        ASSERT_TRUE(configure(id, page(100, 80)));
        plenix_promote_surface(handle, id);
    }
    // Pages 2, 3 and 4 each get a different reason to keep their slot while no frame shows them: 2
    // is in the foreground, 3 is staged and 4 has painted content.
    plenix_foreground(handle, 2);
    ASSERT_TRUE(plenix_stage_page(handle, 3, true));
    giveStorage(ownerOfPage(4));
    ASSERT_TRUE(paintPage(4, 100, 80, 1)) << "its slot holds the only picture of its content";

    // Page 1 is in view. Page 5 has a frame too, but at x 5000 it lies far outside, and nothing
    // else protects it.
    SceneHandle scene({frame(1, {0, 0, 300, 200}, 1, FrameKind::Webpage, 36),
        frame(6, {5000, 0, 300, 200}, 5, FrameKind::Webpage, 36)});
    PlenixConfiguration configuration = view();
    plenix_scene_submit(handle, scene.scene, &configuration);
    for (std::uint64_t id = 1; id <= 4; ++id)
        EXPECT_TRUE(plenix_page_enabled(handle, id)) << "page " << id;
    EXPECT_FALSE(plenix_page_enabled(handle, 5)) << "scrolled out and retirable";
    // Five slots were in use and one was given up.
    EXPECT_EQ(plenix_statistics(handle).live_surface_pages, 4u);
    EXPECT_FALSE(renderer->lockState()->pool.desired(OwnerKind::Page, 4).has_value()) << "slot 4's owner forgot it";

    // A child output showing page 5 brings it back.
    const PlenixConfiguration child = view();
    // The child shows page 5 in its own scene, where it is inside the view.
    SceneHandle childScene({frame(1, {0, 0, 300, 200}, 5, FrameKind::Webpage, 36)});
    plenix_child_submit(handle, childScene.scene, &child);
    EXPECT_TRUE(plenix_page_enabled(handle, 5));
    // The root scene still has page 5 off screen. The child's stored scene has to be considered as
    // well, or this submission would take the slot away again.
    plenix_scene_submit(handle, scene.scene, &configuration);
    EXPECT_TRUE(plenix_page_enabled(handle, 5)) << "wanted by the child";
}

TEST_F(SubmissionTest, RemovingTheChildTearsItsShareDown)
{
    // The recording instance reads the layer pointer as a C string, so the layer has to be a
    // terminated character array.
    char childLayer[] = "child";
    ASSERT_TRUE(plenix_add_child(handle, childLayer));
    SceneHandle scene({frame(1, {0, 0, 300, 200})});
    const PlenixConfiguration child = view();
    plenix_child_submit(handle, scene.scene, &child);
    {
        // The GPU lock is taken before the state lock, here and in the check after removal. Keep
        // that order when both are needed.
        auto gpu = renderer->lockGpu();
        auto state = renderer->lockState();
        // An open render claim stands for a frame still in flight. Removal has to complete it, or
        // the pool would keep an obligation that nobody settles.
        const auto claim = state->pool.begin_render();
        ASSERT_TRUE(claim.has_value());
        gpu->flights[1] = Flight {4};
        gpu->flights[1]->render_claim = claim->id;
        gpu->outputs[childOutput].configured = 1;
        gpu->redraw_requested[childOutput] = true;
        state->counters.drawable_presented[childOutput] = {600, 400};
        // Both outputs are marked as waiting, so the check at the end can tell that removal clears
        // the child's bit and leaves the root's.
        state->counters.drawable_waiting = PlenixOutputRoot | PlenixOutputChild;
    }

    // Makes the wait for the queue fail. Removal has to give up at that point, before it takes
    // anything apart.
    recording->waitError = "the queue hung";
    EXPECT_FALSE(plenix_remove_child(handle));
    EXPECT_TRUE(renderer->lockState()->child_scene) << "nothing changes";
    EXPECT_TRUE(renderer->lockGpu()->child_surface);

    recording->waitError.reset();
    // Read after the failed attempt, so the increase of one belongs to the successful removal
    // alone.
    const std::uint64_t epoch = renderer->lockState()->capacity_epoch;
    ASSERT_TRUE(plenix_remove_child(handle));
    {
        auto gpu = renderer->lockGpu();
        EXPECT_FALSE(gpu->child_surface);
        EXPECT_EQ(gpu->child_layer, nullptr);
        EXPECT_FALSE(gpu->flights[1].has_value());
        EXPECT_EQ(gpu->outputs[childOutput].configured, 0u);
        EXPECT_FALSE(gpu->redraw_requested[childOutput]);
        auto state = renderer->lockState();
        EXPECT_FALSE(state->child_scene);
        EXPECT_EQ(state->capacity_epoch, epoch + 1);
        EXPECT_EQ(state->pool.obligations(), 0u) << "the flight's claim is complete";
    }
    const PlenixStatistics statistics = plenix_statistics(handle);
    EXPECT_EQ(statistics.drawable_widths[1], 0u);
    EXPECT_EQ(statistics.drawable_waiting, static_cast<std::uint32_t>(PlenixOutputRoot));
    EXPECT_TRUE(plenix_add_child(handle, childLayer)) << "a child may come again";
    EXPECT_FALSE(plenix_remove_child(nullptr));
}

} // namespace
