// The scene's C exports: creation, frames, change tracking, status, and the page and
// preview bookkeeping, as the native view drives them.
#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using plenix::scene::Frame;

// Ends the scene through the C export, also when a failed ASSERT leaves the test early.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;

// The default id of 7 matters to the thumbnail tests below, whose keys have to name the scene's
// own id.
ScenePtr emptyScene(uint64_t plenix = 7)
{
    return ScenePtr(plenix_scene_empty(plenix));
}

// Builds the record for one restore call. The height leaves out the header, so with the default of
// 20 a record 100 high becomes a frame 120 high.
bool restore(PlenixScene* scene, uint64_t frame, uint64_t stacking, double x, double y, double width, double height,
    uint32_t kind = PlenixFrameKindWebpage, double header = 20)
{
    const PlenixRestoredFrame record {frame, stacking, x, y, width, height};
    return plenix_scene_restore(scene, &record, kind, header);
}

// A missing frame fails the test but still yields an empty frame, so the checks that follow do not
// dereference null. The reference belongs to the scene and must not be used once the frame is
// removed or the scene is destroyed.
const Frame& frameOf(const PlenixScene* scene, uint64_t id)
{
    const Frame* frame = scene->scene.find(id);
    EXPECT_NE(frame, nullptr) << "frame " << id;
    static const Frame none;
    return frame ? *frame : none;
}

// Takes up to the given number of queued changes and cuts the buffer to the count returned. The
// spare element keeps the data pointer valid even for a capacity of 0. A capacity above 256 would
// be refused and look like an empty queue.
std::vector<uint64_t> takeChanges(PlenixScene* scene, uint32_t capacity = 256)
{
    std::vector<uint64_t> out(capacity + 1, 0);
    out.resize(plenix_scene_changes(scene, out.data(), capacity));
    return out;
}

TEST(SceneExports, RestoreChecksGeometry)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double x, y, width, height, header;
        uint32_t kind;
        bool accepted;
    };
    // Edges may reach 1e12 but not pass it: 1e12 - 1 + 1 is accepted, while 1e12 + 1 and 1e12 - 5
    // + 10 are not. A header cannot make up for an empty page, so height 0 with header 36 is
    // refused. Kind 5 is one above video, the kind with value 4.
    const Row rows[] = {
        {"ordinary frame", 10, 20, 300, 200, 36, PlenixFrameKindWebpage, true},
        {"header of 0", 0, 0, 10, 10, 0, PlenixFrameKindBlank, true},
        {"nothing below the header", 0, 0, 10, 0, 36, PlenixFrameKindWebpage, false},
        {"negative header", 0, 0, 10, 10, -1, PlenixFrameKindWebpage, false},
        {"right edge past the limit", 1e12, 0, 1, 10, 0, PlenixFrameKindWebpage, false},
        {"right edge at the limit", 1e12 - 1, 0, 1, 10, 0, PlenixFrameKindWebpage, true},
        {"bottom edge past the limit", 0, 1e12 - 5, 1, 10, 0, PlenixFrameKindWebpage, false},
        {"zero width", 0, 0, 0, 10, 0, PlenixFrameKindWebpage, false},
        {"infinite height", 0, 0, 1, inf, 0, PlenixFrameKindWebpage, false},
        {"NaN position", std::nan(""), 0, 1, 1, 0, PlenixFrameKindWebpage, false},
        {"NaN header", 0, 0, 1, 1, std::nan(""), PlenixFrameKindWebpage, false},
        {"kind 5", 0, 0, 10, 10, 0, 5, false},
    };
    uint64_t id = 1;
    for (const Row& row : rows) {
        // A new scene for each row lets the frame count show that row's outcome alone.
        ScenePtr scene = emptyScene();
        const uint64_t revision = plenix_scene_status(scene.get()).revision;
        EXPECT_EQ(restore(scene.get(), id, 1, row.x, row.y, row.width, row.height, row.kind, row.header), row.accepted)
            << row.name;
        EXPECT_EQ(plenix_scene_status(scene.get()).frames, row.accepted ? 1u : 0u) << row.name;
        if (!row.accepted) {
            // A refused restore must not raise the revision, or readers that compare revisions
            // would see a change that never happened.
            EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision) << row.name;
        }
        ++id;
    }
}

TEST(SceneExports, RestoredFrameCarriesItsRecord)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 12, 4, 10, 20, 300, 200, PlenixFrameKindImage, 36));
    ASSERT_TRUE(restore(scene.get(), 13, 5, 400, 20, 300, 200, PlenixFrameKindBlank, 0));
    const Frame& image = frameOf(scene.get(), 12);
    // The header is added to the saved height: 200 + 36 = 236. The position is taken over as it
    // is.
    EXPECT_EQ(image.bounds, (plenix::scene::Rect {10, 20, 300, 236}));
    EXPECT_EQ(image.header_height, 36);
    EXPECT_EQ(image.stacking, 4u);
    // A frame with content gets its own id as its artifact, while the blank frame 13 has none.
    EXPECT_EQ(image.artifact, 12u);
    EXPECT_FALSE(image.page);
    EXPECT_FALSE(image.preview);
    // This is the size a frame carries before its first capture; an accepted capture replaces it.
    EXPECT_EQ(image.capture_size, (plenix::scene::PixelSize {2048, 1280}));
    EXPECT_EQ(image.kind, plenix::scene::FrameKind::Image);
    EXPECT_FALSE(frameOf(scene.get(), 13).artifact);
    EXPECT_EQ(scene->scene.highest_frame_id(), 13u);
    EXPECT_EQ(scene->scene.highest_stacking(), 5u);
    // The index holds exactly the frames.
    EXPECT_EQ(scene->scene.index().size(), 2u);
    // The spatial index holds its own copy of the bounds, header included, and it has to agree
    // with the frame.
    EXPECT_EQ(*scene->scene.index().bounds(12), image.bounds);
}

TEST(SceneExports, DuplicateFrameIdChangesNothing)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    const PlenixSceneStatus before = plenix_scene_status(scene.get());
    const uint64_t epoch = scene->scene.branch_epoch();
    // Differs from the first record in stacking and position, so an overwrite would be visible.
    EXPECT_FALSE(restore(scene.get(), 1, 2, 500, 500, 100, 100));
    const PlenixSceneStatus after = plenix_scene_status(scene.get());
    // Comparing the whole record also covers the revision, the selection and the camera, not just
    // the frame count.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(scene->scene.branch_epoch(), epoch);
    EXPECT_EQ(frameOf(scene.get(), 1).bounds.x, 0);
}

TEST(SceneExports, ReservedIdsOnlyGrow)
{
    ScenePtr scene = emptyScene();
    plenix_scene_reserve_frame_ids(scene.get(), 41, 9);
    // Both values are below the ones already reserved, so neither counter falls back. Lowering
    // them could hand out an id that is already in use.
    plenix_scene_reserve_frame_ids(scene.get(), 3, 2);
    EXPECT_EQ(scene->scene.highest_frame_id(), 41u);
    EXPECT_EQ(scene->scene.highest_stacking(), 9u);
    // Restoring raises each counter separately: id 50 passes 41, while stacking 1 leaves the 9
    // alone.
    ASSERT_TRUE(restore(scene.get(), 50, 1, 0, 0, 10, 10));
    EXPECT_EQ(scene->scene.highest_frame_id(), 50u);
    EXPECT_EQ(scene->scene.highest_stacking(), 9u);
}

TEST(SceneExports, ChangesAreReportedOnceAndSkipRemovedFrames)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100));
    ASSERT_TRUE(restore(scene.get(), 3, 3, 400, 0, 100, 100));
    // Restoring queues each new frame as a change. Reading them here empties the queue before the
    // moves below.
    EXPECT_EQ(takeChanges(scene.get()), (std::vector<uint64_t> {1, 2, 3}));

    ASSERT_TRUE(plenix_scene_place(scene.get(), 2, 10, 10));
    // The second move of frame 2 adds no new entry; the frame keeps its first place in the queue.
    ASSERT_TRUE(plenix_scene_place(scene.get(), 2, 20, 20));
    ASSERT_TRUE(plenix_scene_place(scene.get(), 3, 30, 300));
    ASSERT_TRUE(plenix_scene_place(scene.get(), 1, 40, 600));
    ASSERT_TRUE(plenix_scene_remove(scene.get(), 3));
    // Four moves leave three entries, 2, 3 and 1. Removing frame 3 does not take its entry out of
    // the queue.
    EXPECT_EQ(plenix_scene_pending_changes(scene.get()), 3u);

    uint64_t out[4] = {};
    // The claimed capacity is larger than the array, which is harmless only because anything above
    // 256 is refused before a write.
    EXPECT_EQ(plenix_scene_changes(scene.get(), out, 257), 0u);
    EXPECT_EQ(plenix_scene_changes(scene.get(), out, 0), 0u);
    EXPECT_EQ(plenix_scene_changes(scene.get(), nullptr, 4), 0u);
    // The refused reads consumed nothing, so a caller can try again with a proper buffer.
    EXPECT_EQ(plenix_scene_pending_changes(scene.get()), 3u);

    // Frame 3 was removed after it was queued: it is consumed without being reported.
    EXPECT_EQ(takeChanges(scene.get(), 2), (std::vector<uint64_t> {2}));
    // The capacity counts entries consumed, not ids returned: frames 2 and 3 were taken with a
    // capacity of 2, but only 2 was reported. A short result therefore does not mean that the
    // queue is empty.
    EXPECT_EQ(plenix_scene_pending_changes(scene.get()), 1u);
    EXPECT_EQ(takeChanges(scene.get()), (std::vector<uint64_t> {1}));
    EXPECT_EQ(plenix_scene_pending_changes(scene.get()), 0u);
}

TEST(SceneExports, PlaceKeepsSizeAndRefusesBadPositions)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 50, PlenixFrameKindWebpage, 20));
    struct Row {
        const char* name;
        uint64_t frame;
        double x, y;
        bool accepted;
    };
    // In the last row x itself is within the limit, but the width of 100 takes the right edge past
    // 1e12. Only the first row may move the frame.
    const Row rows[] = {
        {"ordinary move", 1, -30, 40, true},
        {"absent frame", 9, 0, 0, false},
        {"NaN", 1, std::nan(""), 0, false},
        {"beyond the limit", 1, 0, 1e13, false},
        {"right edge beyond the limit", 1, 1e12, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(plenix_scene_place(scene.get(), row.frame, row.x, row.y), row.accepted) << row.name;
    // Shows that the refused rows left no trace. The height is still 50 + 20 = 70, header
    // included.
    EXPECT_EQ(frameOf(scene.get(), 1).bounds, (plenix::scene::Rect {-30, 40, 100, 70}));
    // A move has to update the index as well, or hit tests and views would go on finding the frame
    // at its old place.
    EXPECT_EQ(*scene->scene.index().bounds(1), (plenix::scene::Rect {-30, 40, 100, 70}));
}

TEST(SceneExports, SingleFrameSceneDoesNotTrackPlacement)
{
    ScenePtr scene(plenix_scene_single(800, 600, 0, 0, 2));
    ASSERT_TRUE(scene);
    const PlenixSceneStatus status = plenix_scene_status(scene.get());
    EXPECT_EQ(status.camera_scale, 2);
    EXPECT_EQ(status.camera_x, 0);
    EXPECT_EQ(status.camera_y, 0);
    EXPECT_EQ(status.frames, 1u);
    EXPECT_TRUE(status.first_frame_live);
    // A single scene arrives complete: frame 1 already has page 1 bound and preview 1 set.
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), 1), 1u);
    EXPECT_EQ(frameOf(scene.get(), 1).preview, 1u);

    ASSERT_TRUE(plenix_scene_place(scene.get(), 1, 50, 50));
    // The move is accepted but not queued, unlike in a scene with restored frames, so nobody can
    // wait for a change report here.
    EXPECT_EQ(plenix_scene_pending_changes(scene.get()), 0u);
}

TEST(SceneExports, SingleFrameSceneCamera)
{
    struct Row {
        const char* name;
        double width, height, pan_x, pan_y, zoom;
        bool made;
        double x, y, scale;
    };
    // The camera is the negated pan divided by the scale: -100 / 2 = -50 and 50 / 2 = 25. Zoom is
    // held between 0.02 and 8, and NaN becomes 1. An impossible pan is dropped, but an impossible
    // size makes no scene at all.
    const Row rows[] = {
        {"zoom 2", 800, 600, 0, 0, 2, true, 0, 0, 2},
        {"zoom clamped high", 800, 600, 0, 0, 100, true, 0, 0, 8},
        {"zoom clamped low", 800, 600, 0, 0, 0.001, true, 0, 0, 0.02},
        {"no zoom for NaN", 800, 600, 0, 0, std::nan(""), true, 0, 0, 1},
        {"pan at scale 2", 800, 600, 100, -50, 2, true, -50, 25, 2},
        {"pan beyond the limit ignored", 800, 600, 2e12, 0, 1, true, 0, 0, 1},
        {"zero width", 0, 600, 0, 0, 1, false, 0, 0, 0},
        {"infinite height", 800, std::numeric_limits<double>::infinity(), 0, 0, 1, false, 0, 0, 0},
        {"width beyond the limit", 2e12, 600, 0, 0, 1, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ScenePtr scene(plenix_scene_single(row.width, row.height, row.pan_x, row.pan_y, row.zoom));
        ASSERT_EQ(scene != nullptr, row.made) << row.name;
        // Rows without a scene stop here, so the zeros in their camera columns are never compared.
        if (!scene)
            continue;
        const PlenixSceneStatus status = plenix_scene_status(scene.get());
        EXPECT_EQ(status.camera_x, row.x) << row.name;
        EXPECT_EQ(status.camera_y, row.y) << row.name;
        EXPECT_EQ(status.camera_scale, row.scale) << row.name;
    }
}

TEST(SceneExports, SetKind)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100, PlenixFrameKindWebpage));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100, PlenixFrameKindBlank));
    // Leaves a request open on the blank frame, so that the kind change below has something to
    // clear.
    scene->scene.request_preview(2, 9);

    EXPECT_FALSE(plenix_scene_set_kind(scene.get(), 1, 5));
    EXPECT_FALSE(plenix_scene_set_kind(scene.get(), 9, PlenixFrameKindWebpage));
    const uint64_t revision = plenix_scene_status(scene.get()).revision;
    // Setting the kind the frame already has is refused for a webpage with an artifact, and the
    // revision stays put.
    EXPECT_FALSE(plenix_scene_set_kind(scene.get(), 1, PlenixFrameKindWebpage)) << "webpage with an artifact";
    EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision);

    const uint64_t epoch = scene->scene.branch_epoch();
    EXPECT_TRUE(plenix_scene_set_kind(scene.get(), 2, PlenixFrameKindWebpage));
    // A real change of kind raises the branch epoch by exactly one.
    EXPECT_EQ(scene->scene.branch_epoch(), epoch + 1);
    const Frame& frame = frameOf(scene.get(), 2);
    // On becoming a webpage the frame takes its own id as its artifact, and turning blank drops it
    // again.
    EXPECT_EQ(frame.artifact, 2u);
    EXPECT_FALSE(frame.preview);
    // The request with token 9 is gone, so a capture that arrives late for it can no longer apply.
    EXPECT_EQ(frame.requested_preview, 0u);

    EXPECT_TRUE(plenix_scene_set_kind(scene.get(), 2, PlenixFrameKindBlank));
    EXPECT_FALSE(frameOf(scene.get(), 2).artifact);
    // The same kind again still clears the preview tokens, without a new epoch.
    const uint64_t same = scene->scene.branch_epoch();
    EXPECT_TRUE(plenix_scene_set_kind(scene.get(), 2, PlenixFrameKindBlank));
    EXPECT_EQ(scene->scene.branch_epoch(), same);
}

TEST(SceneExports, LifecycleMakesTheFirstFourFramesWebpages)
{
    ScenePtr scene = emptyScene(1);
    // The ids leave gaps on purpose. Frame 5 is only the third frame and still stays blank, so the
    // rule goes by id and not by how many frames there are.
    for (uint64_t id : {1, 3, 5})
        ASSERT_TRUE(restore(scene.get(), id, id, double(id) * 200, 0, 100, 100, PlenixFrameKindBlank, 0));
    // Besides changing kinds, the call gives the scene its new id, 77.
    plenix_scene_lifecycle(scene.get(), 77);
    EXPECT_EQ(scene->scene.plenix(), 77u);
    EXPECT_EQ(frameOf(scene.get(), 1).kind, plenix::scene::FrameKind::Webpage);
    EXPECT_EQ(frameOf(scene.get(), 3).kind, plenix::scene::FrameKind::Webpage);
    EXPECT_EQ(frameOf(scene.get(), 5).kind, plenix::scene::FrameKind::Blank);
}

TEST(SceneExports, StatusFollowsSelectionAndPages)
{
    ScenePtr scene = emptyScene();
    PlenixSceneStatus status = plenix_scene_status(scene.get());
    // A new scene starts at revision 1, so a reader can use 0 for having seen nothing yet.
    EXPECT_EQ(status.revision, 1u);
    EXPECT_FALSE(status.has_content);
    EXPECT_EQ(status.camera_scale, 1);

    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 11));
    status = plenix_scene_status(scene.get());
    // With nothing selected, a page bound to frame 1 is enough to make it live.
    EXPECT_TRUE(status.first_frame_live);
    EXPECT_TRUE(status.has_content);
    EXPECT_FALSE(status.has_selection);
    EXPECT_EQ(status.selected_frame, 0u);

    scene->scene.select(2);
    status = plenix_scene_status(scene.get());
    // Frame 1 still has its page, but selecting another frame takes the live state away. Selecting
    // frame 1 again brings it back.
    EXPECT_FALSE(status.first_frame_live);
    EXPECT_TRUE(status.has_selection);
    // This field counts selected frames, while the next one holds the id of the selected frame.
    EXPECT_EQ(status.selected, 1u);
    EXPECT_EQ(status.selected_frame, 2u);

    scene->scene.select(1);
    EXPECT_TRUE(plenix_scene_status(scene.get()).first_frame_live);
    // Removing the selected frame also takes it out of the selection, so no id of a missing frame
    // is left behind.
    ASSERT_TRUE(plenix_scene_remove(scene.get(), 1));
    status = plenix_scene_status(scene.get());
    EXPECT_FALSE(status.first_frame_live);
    EXPECT_EQ(status.selected, 0u);
    EXPECT_EQ(status.frames, 1u);
}

TEST(SceneExports, RemoveForgetsThePageAndTheIndexLeaf)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    EXPECT_FALSE(plenix_scene_remove(scene.get(), 2));
    ASSERT_TRUE(plenix_scene_remove(scene.get(), 1));
    EXPECT_FALSE(plenix_scene_remove(scene.get(), 1));
    EXPECT_TRUE(scene->scene.index().empty());
    // A page left in this set would stay taken for good, since a page can be bound to one frame
    // only.
    EXPECT_FALSE(scene->scene.bound_pages().contains(7));
    // The page is free for another frame now.
    ASSERT_TRUE(restore(scene.get(), 2, 2, 0, 0, 100, 100));
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 2, 7));
}

TEST(SceneExports, OnePageBindsToOneFrame)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    const uint64_t revision = plenix_scene_status(scene.get()).revision;
    // The page still belongs to frame 1. The refusal leaves frame 2 unbound and the revision as it
    // was.
    EXPECT_FALSE(plenix_scene_bind(scene.get(), 2, 7));
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), 2), 0u);
    EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision);
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 7)) << "binding the same page again";
    // Binding the same page again succeeds but changes nothing, so the revision stays the same.
    EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision);

    // Page 0 is not a page but the request to unbind, and it frees page 7 for frame 2.
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 0)) << "page 0 unbinds";
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), 1), 0u);
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 2, 7));
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), 2), 7u);

    // Rebinding a frame to another page frees the old one.
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 2, 8));
    EXPECT_FALSE(scene->scene.bound_pages().contains(7));
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    // Pages 8 and 7 are bound now, one to each frame. A stale entry would make the count three.
    EXPECT_EQ(scene->scene.bound_pages().size(), 2u);
}

TEST(SceneExports, BlankFramesTakeNoPage)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100, PlenixFrameKindBlank, 0));
    EXPECT_FALSE(plenix_scene_bind(scene.get(), 1, 7));
    EXPECT_FALSE(plenix_scene_bind(scene.get(), 9, 7)) << "absent frame";
    // The refusals depend on the kind, not on the frame: once it is a webpage, the same page
    // binds.
    ASSERT_TRUE(plenix_scene_set_kind(scene.get(), 1, PlenixFrameKindWebpage));
    EXPECT_TRUE(plenix_scene_bind(scene.get(), 1, 7));
    EXPECT_EQ(frameOf(scene.get(), 1).artifact, 1u);
}

TEST(SceneExports, UnbindAndAttachNeedTheBoundPage)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    ASSERT_TRUE(plenix_scene_bind(scene.get(), 1, 7));

    // The caller has to name the page it means, so a late unbind for page 8 cannot detach page 7.
    EXPECT_FALSE(plenix_scene_unbind(scene.get(), 1, 8, 0));
    EXPECT_FALSE(plenix_scene_attach_embedded(scene.get(), 1, 8));
    EXPECT_EQ(plenix_scene_bound_page(scene.get(), 1), 7u);

    uint64_t revision = plenix_scene_status(scene.get()).revision;
    for (int call = 0; call < 2; ++call) {
        EXPECT_TRUE(plenix_scene_attach_embedded(scene.get(), 1, 7));
        // Attaching raises the revision on each call, even when the page is already attached. This
        // differs from binding, where a repeat leaves it alone.
        EXPECT_EQ(plenix_scene_status(scene.get()).revision, ++revision);
    }
    EXPECT_TRUE(frameOf(scene.get(), 1).embedded);
    // The viewport is accepted only for an embedded page, which is why attaching comes first.
    // Repeating the value returns false because nothing changes.
    ASSERT_TRUE(scene->scene.set_embedded_viewport(1, 7, 3));
    EXPECT_FALSE(scene->scene.set_embedded_viewport(1, 7, 3)) << "unchanged value";

    EXPECT_TRUE(plenix_scene_unbind(scene.get(), 1, 7, 0));
    const Frame& frame = frameOf(scene.get(), 1);
    EXPECT_FALSE(frame.page);
    // Unbinding also clears the embedded state and the viewport, so the next page bound to the
    // frame does not inherit them.
    EXPECT_FALSE(frame.embedded);
    EXPECT_EQ(frame.embedded_viewport, 0u);
    EXPECT_FALSE(plenix_scene_unbind(scene.get(), 1, 7, 0));
    EXPECT_FALSE(scene->scene.set_embedded_viewport(1, 7, 4)) << "not embedded any more";
}

TEST(SceneExports, CapturesApplyOnlyForTheAwaitedToken)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100));
    EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1));
    scene->scene.request_preview(1, 5);
    EXPECT_TRUE(plenix_scene_preview_pending(scene.get(), 1));

    // Token 4 is not the awaited 5, so a capture from an earlier request is dropped and the frame
    // goes on waiting.
    EXPECT_FALSE(scene->scene.captured(1, 4, 640, 400));
    EXPECT_TRUE(plenix_scene_preview_pending(scene.get(), 1));
    EXPECT_FALSE(scene->scene.captured(1, 5, 4096, 400)) << "capture size outside 1…2048";
    // A capture with a bad size does not use up the request; a correct one with the same token
    // still applies below.
    EXPECT_TRUE(plenix_scene_preview_pending(scene.get(), 1));

    // The saved thumbnail is stored while the capture is still awaited and holds only until that
    // arrives.
    scene->scene.set_saved_thumbnail(1, {7, 1, 30, 0, 128, 80});
    EXPECT_EQ(frameOf(scene.get(), 1).saved_thumbnail, 30u);
    EXPECT_TRUE(scene->scene.captured(1, 5, 640, 400));
    EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1));
    const Frame& frame = frameOf(scene.get(), 1);
    EXPECT_EQ(frame.preview, 5u);
    EXPECT_EQ(frame.capture_size, (plenix::scene::PixelSize {640, 400}));
    // The real capture replaces the saved thumbnail, so its token goes back to 0.
    EXPECT_EQ(frame.saved_thumbnail, 0u);
}

TEST(SceneExports, DiscardClearsOnlyWebpagePreviews)
{
    ScenePtr scene = emptyScene();
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100, PlenixFrameKindWebpage));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100, PlenixFrameKindImage));
    // Gives both frames a finished preview, 5, and an open request, 6, so the discards below can
    // be checked against both.
    for (uint64_t id : {1, 2}) {
        scene->scene.request_preview(id, 5);
        ASSERT_TRUE(scene->scene.captured(id, 5, 100, 100));
        scene->scene.request_preview(id, 6);
    }
    const uint64_t revision = plenix_scene_status(scene.get()).revision;
    // For an image the call does nothing at all: the preview, the request and the revision stay.
    plenix_scene_discard_web_preview(scene.get(), 2);
    EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision);
    EXPECT_EQ(frameOf(scene.get(), 2).preview, 5u);
    EXPECT_EQ(frameOf(scene.get(), 2).requested_preview, 6u);

    plenix_scene_discard_web_preview(scene.get(), 1);
    // Clearing the finished preview and the open request counts as one change.
    EXPECT_EQ(plenix_scene_status(scene.get()).revision, revision + 1);
    EXPECT_FALSE(frameOf(scene.get(), 1).preview);
    EXPECT_FALSE(plenix_scene_preview_pending(scene.get(), 1));
}

TEST(SceneExports, SavedThumbnailNeedsTheFramesKey)
{
    ScenePtr scene = emptyScene(7);
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100, PlenixFrameKindWebpage));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 200, 0, 100, 100, PlenixFrameKindImage));
    struct Row {
        const char* name;
        uint64_t frame;
        plenix::scene::PreviewKey key;
        uint64_t expected;
    };
    // Each refused row breaks one condition. The image row has the right scene and artifact, so
    // only the kind stops it. The matching key comes last, because a thumbnail stored earlier
    // would spoil the zeros expected for frame 1.
    const Row rows[] = {
        {"other plenix", 1, {8, 1, 30, 0, 128, 80}, 0},
        {"other artifact", 1, {7, 2, 30, 0, 128, 80}, 0},
        {"token 0", 1, {7, 1, 0, 0, 128, 80}, 0},
        {"image frame", 2, {7, 2, 30, 0, 128, 80}, 0},
        {"matching key", 1, {7, 1, 30, 0, 128, 80}, 30},
    };
    for (const Row& row : rows) {
        scene->scene.set_saved_thumbnail(row.frame, row.key);
        EXPECT_EQ(frameOf(scene.get(), row.frame).saved_thumbnail, row.expected) << row.name;
    }
    EXPECT_EQ(frameOf(scene.get(), 1).saved_thumbnail_size, (plenix::scene::PixelSize {128, 80}));
}

TEST(SceneExports, ThumbnailCandidates)
{
    ScenePtr scene = emptyScene();
    // The first three frames share one place in view, so only their kind can decide whether they
    // qualify.
    ASSERT_TRUE(restore(scene.get(), 1, 1, 0, 0, 100, 100, PlenixFrameKindWebpage, 20));
    ASSERT_TRUE(restore(scene.get(), 2, 2, 0, 0, 100, 100, PlenixFrameKindImage, 20));
    ASSERT_TRUE(restore(scene.get(), 3, 3, 0, 0, 100, 100, PlenixFrameKindBlank, 20));
    // Frame 4's header strip reaches into the view (0, 0, 800, 600) but its page area does not.
    ASSERT_TRUE(restore(scene.get(), 4, 4, 0, 580, 100, 100, PlenixFrameKindWebpage, 20));
    EXPECT_TRUE(scene->scene.thumbnail_candidate(1, 800, 600));
    EXPECT_FALSE(scene->scene.thumbnail_candidate(2, 800, 600));
    EXPECT_FALSE(scene->scene.thumbnail_candidate(3, 800, 600));
    // The header covers 580 to 600, so the page area begins exactly on the lower edge of the view.
    // Touching the edge does not count as being visible.
    EXPECT_FALSE(scene->scene.thumbnail_candidate(4, 800, 600));
    EXPECT_FALSE(scene->scene.thumbnail_candidate(9, 800, 600));
    scene->scene.request_preview(1, 5);
    EXPECT_FALSE(scene->scene.thumbnail_candidate(1, 800, 600)) << "a capture is pending";
}

// Every export of the scene core accepts a null handle, changes nothing and returns its empty result.
TEST(SceneExports, NullHandlesAreHarmless)
{
    const PlenixRestoredFrame record {1, 1, 0, 0, 10, 10};
    // Filled with 9 rather than 0, so that a write through the buffer would show even if it wrote
    // zeros.
    uint64_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(plenix_scene_single(0, 0, 0, 0, 1), nullptr);
    plenix_scene_destroy(nullptr);
    plenix_scene_lifecycle(nullptr, 3);
    EXPECT_FALSE(plenix_scene_restore(nullptr, &record, 1, 0));
    EXPECT_FALSE(plenix_scene_remove(nullptr, 1));
    EXPECT_FALSE(plenix_scene_place(nullptr, 1, 0, 0));
    EXPECT_FALSE(plenix_scene_set_kind(nullptr, 1, 1));
    plenix_scene_reserve_frame_ids(nullptr, 5, 5);
    EXPECT_EQ(plenix_scene_changes(nullptr, out, 4), 0u);
    EXPECT_EQ(out[0], 9u);
    EXPECT_EQ(plenix_scene_pending_changes(nullptr), 0u);
    const PlenixSceneStatus status = plenix_scene_status(nullptr);
    // A null scene gives an all-zero status, so the camera scale is 0 here. The camera to save
    // falls back to 1 instead, so a caller must not divide by the scale of this status.
    const PlenixSceneStatus zero {};
    EXPECT_EQ(std::memcmp(&status, &zero, sizeof status), 0);
    EXPECT_FALSE(plenix_scene_bind(nullptr, 1, 1));
    EXPECT_FALSE(plenix_scene_unbind(nullptr, 1, 1, 0));
    EXPECT_EQ(plenix_scene_bound_page(nullptr, 1), 0u);
    EXPECT_FALSE(plenix_scene_attach_embedded(nullptr, 1, 1));
    plenix_scene_discard_web_preview(nullptr, 1);
    EXPECT_FALSE(plenix_scene_preview_pending(nullptr, 1));

    // With a real scene, the missing record is the only reason left for the refusal.
    ScenePtr scene = emptyScene();
    EXPECT_FALSE(plenix_scene_restore(scene.get(), nullptr, 1, 0)) << "null record";
}

} // namespace
