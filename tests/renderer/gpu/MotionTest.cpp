// Frame fades and focus travel: the time-dependent values of a composition, on an injected
// clock.
#include "PageFixture.h"

#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"
#include "renderer/gpu/FocusTravel.h"
#include "renderer/gpu/FrameFades.h"

#include <cmath>

namespace {

using namespace plenix::renderer;

// Checks values that depend on time by passing explicit times or advancing a fake clock, so no
// test sleeps. The fade tests drive one FrameFades through begin, samples and finish, and later
// samples build on the state the earlier ones left. The travel tests sample a FocusTravel
// directly, compare it with the closed formula of its spring, and apply a FocusProjection to frame
// snapshots. The export tests reach the same travel through the C functions, where a stamp given
// at the start ties it to the frame whose presentation starts its clock.
TEST(FrameFadesTest, AFadeLastsAPointOneTwoSecondsAndReversesFromWhereItIs)
{
    FrameFades fades;
    fades.begin(1);
    EXPECT_EQ(fades.sample(7, 0, 0, false, 0), 0) << "never seen and not visible";
    EXPECT_EQ(fades.entries(), 0u) << "and nothing was made for it";

    // The values follow 3t² - 2t³ over 0.12 s: at 0.03 s t is 0.25, giving 0.1875 - 0.03125 =
    // 0.15625. Rows must stay in this order, since a reversal starts from the value reached before
    // it and takes time in proportion to the distance left, here half of 0.12 s.
    struct Row {
        double now;
        bool visible;
        double value;
    } rows[] = {
        {0.00, true, 0.0},
        {0.03, true, 0.15625},
        {0.06, true, 0.5},
        {0.06, false, 0.5}, // reversed mid-way: 0.06 s back to 0
        {0.09, false, 0.25},
        {0.12, false, 0.0},
        {0.12, true, 0.0},
        {0.24, true, 1.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(fades.sample(7, 0, 0, row.visible, row.now), row.value, 1e-9) << "at " << row.now;
    // The last row already reads 1, yet the fade still counts as animating. It takes a new begin
    // and a sample past the end of the fade to read as settled.
    EXPECT_TRUE(fades.animating());
    fades.begin(1);
    EXPECT_EQ(fades.sample(7, 0, 0, true, 0.3), 1);
    EXPECT_FALSE(fades.animating()) << "settled on its target";
}

TEST(FrameFadesTest, UntouchedEntriesGoAtFinishAndAnotherPlenixClearsAll)
{
    FrameFades fades;
    fades.begin(1);
    // The arguments are frame, kind, sub key, visibility and time. Frame 2 makes two entries
    // because kind 8 tells its sub keys apart, frame 3 makes one for both of its samples, and
    // frame 1 adds the fourth.
    fades.sample(1, 0, 0, true, 0);
    fades.sample(2, 8, 1, true, 0);
    fades.sample(2, 8, 2, true, 0);
    fades.sample(3, 3, 1, true, 0);
    fades.sample(3, 3, 2, true, 0); // kinds other than 8 ignore the sub key
    fades.finish();
    EXPECT_EQ(fades.entries(), 4u);

    fades.begin(1);
    fades.sample(1, 0, 0, true, 1);
    fades.finish();
    EXPECT_EQ(fades.entries(), 1u) << "only what this composition touched";

    // The number given to begin identifies the plenix. Going from 1 to 2 drops the entry that
    // survived the last finish before anything is sampled, so fades cannot carry over to frames of
    // another plenix that share an id.
    fades.begin(2);
    EXPECT_EQ(fades.entries(), 0u);
}

TEST(FrameFadesTest, ArrivalTintLastsAfterTheRevealChanges)
{
    FrameFades fades;
    // Black to white lets the first channel be read directly as the strength of the tint, 0 for
    // the plain colour and 1 for the full one.
    const Color from {0, 0, 0, 1};
    const Color to {1, 1, 1, 1};
    fades.begin(1);
    fades.arrive(true, 5, 1, 10.0);
    EXPECT_TRUE(fades.animating());
    EXPECT_EQ(fades.arrival_color(5, from, to, 10.0)[0], 0.0f) << "fades in from the plain colour";
    EXPECT_EQ(fades.arrival_color(5, from, to, 10.2)[0], 1.0f);
    // The second arrive repeats the same reveal 0.24 s after the first, which is what lets the
    // tint end. The colour read at that same instant is still full, because the fade back begins
    // at 1 and does not jump.
    fades.arrive(true, 5, 1, 10.24);
    EXPECT_NEAR(fades.arrival_color(5, from, to, 10.24)[0], 1.0f, 1e-6)
        << "the window has closed, the fade starts back";
    EXPECT_EQ(fades.arrival_color(6, from, to, 10.1)[0], 0.0f) << "another frame is not tinted";
}

TEST(FrameFadesTest, TheGripFadesOutBeforeMovingToAnotherFrame)
{
    FrameFades fades;
    fades.begin(1);
    EXPECT_FALSE(fades.grip(1, 2, 0.0).has_value()) << "fades in from 0";
    auto shown = fades.grip(1, 2, 0.12);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->frame, 1u);
    EXPECT_EQ(shown->opacity, 1.0);

    // A change of grip costs two fades in sequence, 0.12 s out and 0.12 s in. The fade out counts
    // from 0.18, the first call that names the new grip, so it is halfway at 0.24 and over at
    // 0.30, and the new grip is halfway at 0.36.
    struct Row {
        double now;
        std::optional<std::uint64_t> frame;
        double opacity;
    } rows[] = {
        {0.18, 1, 1.0}, // the old grip starts fading out
        {0.24, 1, 0.5},
        {0.30, std::nullopt, 0}, // gone; the new one is stored and fades in
        {0.36, 2, 0.5},
        {0.42, 2, 1.0},
    };
    for (const Row& row : rows) {
        shown = fades.grip(2, 3, row.now);
        // Comparing presence first with an ASSERT means that, past the check below, both the
        // result and the expected frame hold a value and can be dereferenced.
        ASSERT_EQ(shown.has_value(), row.frame.has_value()) << row.now;
        if (!shown)
            continue;
        EXPECT_EQ(shown->frame, *row.frame) << row.now;
        EXPECT_NEAR(shown->opacity, row.opacity, 1e-9) << row.now;
    }
    // Still the result of the last row, so this checks that the kind changed to 3 together with
    // the frame, not ahead of it while the old grip was fading.
    EXPECT_EQ(shown->kind, 3u);
}

TEST(FrameFadesTest, ALivePageFadesInOverItsPreviewWithoutAPulse)
{
    FrameFades fades;
    fades.begin(1);
    PageFadeResult result = fades.page(1, 10, 1, true, false, false, 0, 0);
    EXPECT_EQ(result.page_opacity, 1.0f) << "a live page without fade state is fully shown";

    // Sampling the page while it is not live creates the fade state that the first call lacked.
    // Without this step the page would count as fully shown at once and there would be no fade to
    // test at 1.0.
    result = fades.page(1, 10, 1, false, true, false, 0.3f, 0);
    EXPECT_EQ(result.page_opacity, 0.0f);
    EXPECT_EQ(result.spring_active, 1u);
    std::shared_ptr<const CachedImage> preview = std::make_shared<CachedImage>();
    // Stores the preview before the page turns live. The later call passes a null preview and gets
    // this one back, so the picture being faded from stays available for as long as the fade runs.
    fades.outgoing_preview(1, false, preview);
    result = fades.page(1, 10, 1, true, false, false, 0.3f, 1.0);
    EXPECT_EQ(result.page_opacity, 0.0f) << "the fade starts";
    EXPECT_EQ(result.pulse, 0.0f) << "an outgoing preview is there to fade from";
    EXPECT_EQ(fades.outgoing_preview(1, true, nullptr), preview);
    // 0.06 s is half of the 0.12 s fade, where the eased curve passes through 0.5.
    result = fades.page(1, 10, 1, true, false, false, 0.3f, 1.06);
    EXPECT_NEAR(result.page_opacity, 0.5f, 1e-6);

    // A page whose preview is gone pulses as it appears.
    result = fades.page(2, 11, 1, false, false, false, 0, 0);
    result = fades.page(2, 11, 1, true, false, false, 0, 2.0);
    // The fade began at 2.0, so 0.05 s later it is still under way. The pulse is compared with 0
    // and not with an exact value, which leaves its shape free.
    result = fades.page(2, 11, 1, true, false, false, 0, 2.05);
    EXPECT_GT(result.pulse, 0.0f);
}

// Entering focus from rest with a 1,000-point view.
FocusTravel entering(bool reduced = false)
{
    auto snapshot = std::make_shared<const plenix::scene::Snapshot>();
    return FocusTravel::create(snapshot, 1, {100, 100, 300, 200}, 1, reduced, std::nullopt, 0, 1, 0);
}

TEST(FocusTravelTest, TheSpringFromRestSettlesAfterAboutSixHundredMilliseconds)
{
    const FocusTravel travel = entering();
    EXPECT_DOUBLE_EQ(travel.sample(0).first, 0);
    // The spring is critically damped with a rate of 18 per second: 1 - (1 + 18t)e^(-18t). At 0.1
    // s that is 1 - 2.8e^(-1.8), or about 0.5372.
    EXPECT_NEAR(travel.sample(0.1).first, 1 - 2.8 * std::exp(-1.8), 1e-12);
    EXPECT_NEAR(travel.sample(0.1).first, 0.5372, 1e-4);

    double settledAt = -1;
    // An empty projection is the sign that the travel has settled, so the scan looks for the first
    // millisecond without one. At 0.612 s the formula leaves about 0.0002 of the way. If the
    // travel did not settle within a second, settledAt would stay -1 and the check would fail.
    for (int ms = 0; ms <= 1000; ++ms) {
        if (!travel.projection(ms / 1000.0, 1000, 800)) {
            settledAt = ms / 1000.0;
            break;
        }
    }
    EXPECT_NEAR(settledAt, 0.612, 0.002);

    const auto halfway = travel.projection(0.1, 1000, 800);
    ASSERT_TRUE(halfway.has_value());
    EXPECT_NEAR(halfway->progress, 0.5372, 1e-4);
    // The left edge runs from the frame's 100 to the view's 0, so at a progress of 0.5372 it
    // stands at about 46.3.
    EXPECT_NEAR(halfway->x, 100 * (1 - halfway->progress), 1e-9);
    EXPECT_TRUE(halfway->past_start);
}

TEST(FocusTravelTest, AReversalKeepsValueAndVelocity)
{
    const std::optional<FocusTravel> going = entering();
    const auto [value, velocity] = going->sample(0.05);
    // Handing over the running travel and the current time makes the new one continue from it.
    // Starting the return from rest would show as a jump in position and a sudden stop in speed.
    const FocusTravel back = FocusTravel::create(going->snapshot, 1, going->rect, 0, false, going, 0.05, 1, 0);
    EXPECT_DOUBLE_EQ(back.from, value);
    EXPECT_DOUBLE_EQ(back.velocity, velocity);
    EXPECT_DOUBLE_EQ(back.sample(0.05).first, value);

    auto otherPlenix = std::make_shared<plenix::scene::Snapshot>();
    otherPlenix->plenix = 2;
    const FocusTravel fresh = FocusTravel::create(otherPlenix, 1, going->rect, 0, false, going, 0.05, 1, 0);
    // The target is 0, so rest means the opposite end, 1. The earlier travel is passed here too,
    // but its snapshot belongs to another plenix and its value must not be taken over.
    EXPECT_EQ(fresh.from, 1) << "a travel of another plenix starts from rest";
    EXPECT_EQ(fresh.velocity, 0);
}

TEST(FocusTravelTest, ReducedMotionIsLinearAndHasNoPoses)
{
    FocusTravel travel = entering(true);
    // Reduced motion replaces the spring with a straight ramp of 0.12 s: 0.06 s gives 0.5, and
    // times past the end stay at 1.
    EXPECT_DOUBLE_EQ(travel.sample(0.06).first, 0.5);
    EXPECT_DOUBLE_EQ(travel.sample(0.2).first, 1);
    travel.wait_for_presentation(4, 60);
    EXPECT_EQ(travel.min_elapsed, 0) << "no frame to wait for";
    PlenixLayerPose poses[8];
    EXPECT_EQ(travel.layer_poses(4, 60, std::nullopt, poses, 1000, 800, 0), 0u);
}

TEST(FocusTravelTest, FrameRatesClampTheFirstFrameWait)
{
    // The wait is one frame at the given rate, with the rate held to 30 to 240 per second: 20
    // waits as long as 30 would, 500 as long as 240, and 60 is used as it is.
    struct Row {
        std::uint32_t rate;
        double wait;
    } rows[] = {{20, 1.0 / 30}, {60, 1.0 / 60}, {500, 1.0 / 240}};
    for (const Row& row : rows) {
        FocusTravel travel = entering();
        travel.wait_for_presentation(9, row.rate);
        EXPECT_DOUBLE_EQ(travel.min_elapsed, row.wait) << row.rate;
        EXPECT_EQ(travel.awaiting, 9u);
        EXPECT_DOUBLE_EQ(travel.sample(5).first, travel.sample(0).first) << "the clock waits for the presentation";
    }
}

TEST(FocusTravelTest, TheProjectionMovesTheFocusedFrameAndScalesTheRest)
{
    // The origin is 300 × 200 and the projected frame 600 × 400, so the rest of the board is
    // scaled by 2 about the origin's corner and moved with it. The x of the other frame becomes 50
    // + (400 - 100) × 2 = 650.
    FocusProjection projection;
    projection.frame = 1;
    projection.origin = {100, 100, 300, 200};
    projection.x = 50;
    projection.y = 60;
    projection.width = 600;
    projection.height = 400;
    projection.child = TravellingChild {2, 9, 44};

    plenix::scene::FrameSnapshot focused;
    focused.frame.id = 1;
    focused.frame.header_height = 36;
    focused.selected = true;
    const plenix::scene::FrameSnapshot moved = projection.project(focused);
    EXPECT_EQ(moved.view, (plenix::scene::Rect {50, 60, 600, 400}));
    EXPECT_EQ(moved.frame.bounds, moved.view);
    EXPECT_EQ(moved.frame.header_height, 0);
    EXPECT_FALSE(moved.selected);

    plenix::scene::FrameSnapshot other;
    // Both the id and the page match the travelling child, {2, 9, 44}, which is why the projection
    // also replaces this frame's embedded viewport with 44.
    other.frame.id = 2;
    other.frame.page = 9;
    other.view = {400, 100, 30, 20};
    const plenix::scene::FrameSnapshot scaled = projection.project(other);
    EXPECT_EQ(scaled.view, (plenix::scene::Rect {50 + 300 * 2, 60, 60, 40})) << "twice the size about the page";
    EXPECT_EQ(scaled.frame.embedded_viewport, 44u) << "the travelling page's viewport";

    projection.reduced_motion = true;
    EXPECT_EQ(projection.project(other).view, other.view) << "reduced motion leaves the board alone";
}

class FocusExportTest : public plenix::renderer::testing::PageFixture {
protected:
    void SetUp() override
    {
        // The base SetUp makes the renderer, so it has to run before the clock can be set on it.
        PageFixture::SetUp();
        renderer->setClock(clock);
        // Starting at 10 s gives the expected start times below a value that a forgotten clock at
        // zero could not produce.
        clock.advance(std::chrono::seconds(10));
        plenix::scene::Frame frame;
        frame.id = 1;
        frame.bounds = {100, 100, 400, 300};
        frame.kind = plenix::scene::FrameKind::Webpage;
        frame.header_height = 36;
        ASSERT_TRUE(scene.scene.insert(frame).has_value());
    }

    plenix::platform::FakeClock clock;
    PlenixScene scene {plenix::scene::Scene::empty(3)};
};

TEST_F(FocusExportTest, TheFirstPresentedSampleStartsTheClock)
{
    // Begins focusing frame 1 with stamp 7 at 60 frames a second. From here the travel holds still
    // until a displayed scene carrying stamp 7 is reported as presented.
    plenix_focus_travel(handle, &scene, 1, true, false, 7, 60, 0, 52, 1000, 800);
    auto snapshot = std::make_shared<plenix::scene::Snapshot>();
    snapshot->focus_pose = plenix::scene::FocusPose {7};
    PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(snapshot);
    EXPECT_FALSE(plenix_resolve_first_focus_sample(handle, displayed, 8, true)) << "not the displayed stamp";
    EXPECT_FALSE(plenix_resolve_first_focus_sample(handle, nullptr, 7, true));
    EXPECT_TRUE(plenix_resolve_first_focus_sample(handle, displayed, 7, false))
        << "not presented: the clock still waits";
    EXPECT_EQ(renderer->lockState()->focus_travel->awaiting, 7u);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(plenix_resolve_first_focus_sample(handle, displayed, 7, true));
    {
        auto state = renderer->lockState();
        EXPECT_EQ(state->focus_travel->awaiting, 0u);
        // The start is set one frame before the presentation at 10.5 s, so the elapsed time is
        // already 1/60 s at that moment and the motion goes on from the wait instead of repeating
        // its first frame.
        EXPECT_DOUBLE_EQ(state->focus_travel->start, 10.5 - 1.0 / 60);
    }
    EXPECT_FALSE(plenix_resolve_first_focus_sample(handle, displayed, 7, true)) << "resolved once";
    displayed->release();
    plenix_cancel_focus_travel(handle);
    EXPECT_FALSE(plenix_focus_travelling(handle));
}

TEST_F(FocusExportTest, LayerPosesFollowTheSpringUntilItSettles)
{

    plenix_focus_travel(handle, &scene, 1, true, false, 5, 60, 0, 52, 1000, 800);
    ASSERT_TRUE(plenix_focus_travelling(handle));

    PlenixLayerPose poses[128];
    struct Row {
        const char* name;
        std::uint32_t rate;
        std::uint64_t capacity;
        // Every row is refused for its own argument, with the others in range. The capacity of 129
        // is larger than the array of 128, so that refusal has to come before any pose is written.
        double offset;
    } refused[] = {{"frame rate 20", 20, 64, 0}, {"frame rate 121", 121, 64, 0}, {"capacity 1", 60, 1, 0},
        {"capacity 129", 60, 129, 0}, {"offset 1.5", 60, 64, 1.5}, {"negative offset", 60, 64, -0.1}};
    for (const Row& row : refused)
        EXPECT_EQ(plenix_focus_layer_poses(handle, 5, row.rate, false, poses, row.capacity, 1000, 800, row.offset), 0u)
            << row.name;
    EXPECT_EQ(plenix_focus_layer_poses(handle, 6, 60, true, poses, 64, 1000, 800, 0), 0u) << "another token";
    // This call reports the frame as presented and still fails, and the next one succeeds with the
    // same token. A buffer too small for the whole travel must therefore leave the clock waiting.
    EXPECT_EQ(plenix_focus_layer_poses(handle, 5, 60, true, poses, 8, 1000, 800, 0), 0u) << "does not settle in 8";

    const std::uint64_t written = plenix_focus_layer_poses(handle, 5, 60, true, poses, 128, 1000, 800, 0);
    ASSERT_GT(written, 2u);
    // One pose per frame, so a travel of about 0.6 s at 60 frames a second fills roughly 33 to 39
    // poses.
    EXPECT_NEAR(written / 60.0, 0.6, 0.05);
    const PlenixLayerPose& last = poses[written - 1];
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 52) << "the page fills the view below the inset";
    EXPECT_DOUBLE_EQ(last.width, 1000);
    EXPECT_DOUBLE_EQ(last.height, 800 - 52);
    EXPECT_EQ(last.corner_radius, 0);
    EXPECT_GT(poses[0].corner_radius, 0);
    {
        auto state = renderer->lockState();
        EXPECT_EQ(state->focus_travel->awaiting, 0u) << "the clock runs from the presented frame";
        EXPECT_DOUBLE_EQ(state->focus_travel->start, 10 - 1.0 / 60);
    }
    EXPECT_EQ(plenix_focus_layer_poses(handle, 5, 60, true, poses, 128, 1000, 800, 0), 0u) << "answered once";

    // Another plenix's scene ends the travel.
    PlenixScene otherScene(plenix::scene::Scene::empty(4));
    PlenixConfiguration configuration = page(10, 10);
    // 2000 × 1600 pixels at scale 2 is the 1000 × 800 point view the travel was started with, so
    // the plenix is what differs between the two submits.
    configuration.drawable_pixels[0] = 2000;
    configuration.drawable_pixels[1] = 1600;
    configuration.backing_scale = 2;
    plenix_scene_submit(handle, &scene, &configuration);
    EXPECT_TRUE(plenix_focus_travelling(handle)) << "the same plenix keeps it";
    plenix_scene_submit(handle, &otherScene, &configuration);
    EXPECT_FALSE(plenix_focus_travelling(handle));

    plenix_focus_travel(handle, &scene, 9, true, false, 5, 60, 0, 52, 1000, 800);
    EXPECT_FALSE(plenix_focus_travelling(handle)) << "a missing frame cancels";
}

TEST_F(FocusExportTest, TheTravellingPageFollowsItsViewport)
{
    plenix::scene::Frame child;
    child.id = 2;
    child.bounds = {600, 100, 300, 200};
    child.kind = plenix::scene::FrameKind::Webpage;
    ASSERT_TRUE(scene.scene.insert(child).has_value());
    // The page is bound and attached before its viewport is set, and the travel starts after that,
    // so it picks up viewport 5 from the scene as its child's.
    ASSERT_TRUE(plenix_scene_bind(&scene, 2, 9));
    ASSERT_TRUE(plenix_scene_attach_embedded(&scene, 2, 9));
    ASSERT_TRUE(plenix_scene_embedded_viewport(&scene, 2, 9, 5, handle));
    plenix_focus_travel(handle, &scene, 1, false, false, 7, 60, 2, 52, 1000, 800);
    ASSERT_TRUE(renderer->lockState()->focus_travel->child.has_value());
    EXPECT_EQ(renderer->lockState()->focus_travel->child->embedded_viewport, 5u);

    EXPECT_TRUE(plenix_scene_embedded_viewport(&scene, 2, 9, 6, handle));
    EXPECT_EQ(renderer->lockState()->focus_travel->child->embedded_viewport, 6u);
    EXPECT_FALSE(plenix_scene_embedded_viewport(&scene, 2, 9, 6, handle)) << "unchanged";
    EXPECT_FALSE(plenix_scene_embedded_viewport(&scene, 2, 8, 7, handle)) << "another page";
    // With no renderer given, the scene takes viewport 8 but the running travel keeps 6. Passing
    // the handle is what keeps the two in step.
    EXPECT_TRUE(plenix_scene_embedded_viewport(&scene, 2, 9, 8, nullptr)) << "the scene alone";
    EXPECT_EQ(renderer->lockState()->focus_travel->child->embedded_viewport, 6u);
    EXPECT_FALSE(plenix_scene_embedded_viewport(nullptr, 2, 9, 8, handle));

    const auto projection = renderer->lockState()->focus_travel->projection(10, 1000, 800);
    ASSERT_TRUE(projection.has_value());
    EXPECT_TRUE(projection->child_leaving) << "leaving focus with a live page";
}

TEST_F(FocusExportTest, TheGripIsStoredOnlyWhenItChanges)
{
    const std::uint64_t changes = renderer->lockState()->changes;
    plenix_set_resize_grip(handle, 1, 2, 3, false);
    plenix_set_resize_grip(handle, 1, 2, 3, false);
    EXPECT_EQ(renderer->lockState()->changes, changes + 1);
    // Corner 9 clears the stored grip, which is one more change. The call after it also amounts to
    // no grip, so the count stays at 2 above the start until the last call, whose flag makes the
    // same numbers count as new.
    plenix_set_resize_grip(handle, 1, 2, 9, false);
    EXPECT_FALSE(renderer->lockState()->resize_grip.has_value()) << "a corner outside 1..4 is no grip";
    plenix_set_resize_grip(handle, 7, 8, 0, false);
    EXPECT_EQ(renderer->lockState()->changes, changes + 2) << "still no grip";
    plenix_set_resize_grip(handle, 7, 8, 0, true);
    EXPECT_EQ(renderer->lockState()->changes, changes + 3);
}

} // namespace
