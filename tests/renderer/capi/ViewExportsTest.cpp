// Exports of selection, frame queries, header anchors, content demand and the pickup connector.
#include "renderer/capi/SceneHandle.h"

#include "renderer/capi/CapiFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using plenix::capi::testing::ScenePtr;

// The defaults differ from a plain blank frame: a webpage with a header of 36, which sits above
// the body and shifts many of the y values expected below. The id also fills the second field,
// which reads back as stacking, so higher ids are drawn above lower ones.
bool restore(PlenixScene* scene, uint64_t frame, double x, double y, double width, double height,
    uint32_t kind = PlenixFrameKindWebpage, double header = 36)
{
    const PlenixRestoredFrame record {frame, frame, x, y, width, height};
    return plenix_scene_restore(scene, &record, kind, header);
}

TEST(ViewExports, FrameGeometryAndPlacement)
{
    ScenePtr scene(plenix_scene_empty(1));
    ASSERT_TRUE(restore(scene.get(), 1, 10, 20, 300, 200));
    ASSERT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 2));
    // The body's position is in view units and starts below the header: x = 10 * 2 = 20, y = (20 +
    // 36) * 2 = 112. Its width and height stay unscaled at 300 by 200.
    const PlenixFrameBody body = plenix_scene_frame(scene.get(), 1);
    EXPECT_EQ(body.frame, 1u);
    EXPECT_EQ(body.x, 20);
    EXPECT_EQ(body.y, 112);
    EXPECT_EQ(body.width, 300);
    EXPECT_EQ(body.height, 200);
    EXPECT_EQ(plenix_scene_frame(scene.get(), 9).frame, 0u);

    // Unlike the body, the placement leaves the header out of its offset: y = 20 * 2 = 40.
    const PlenixCamera placement = plenix_scene_placement(scene.get());
    EXPECT_EQ(placement.x, 20);
    EXPECT_EQ(placement.y, 40);
    EXPECT_EQ(placement.scale, 2);

    // A resize in progress is never stored; after release the new bounds are.
    ASSERT_TRUE(plenix_scene_resize_begin(scene.get(), 1, 620, 512, 2000));
    // The drag starts on the bottom right corner, at (10 + 300) * 2 = 620 and (20 + 36 + 200) * 2
    // = 512. Moving 100 to the right at scale 2 adds 50 to the width, so 300 becomes 350 once the
    // pointer is released.
    ASSERT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerMove, 0, 720, 512, 0));
    PlenixSavedGeometry geometry = plenix_scene_geometry(scene.get(), 1);
    EXPECT_EQ(geometry.stacking, 1u);
    EXPECT_EQ(geometry.width, 300);
    EXPECT_EQ(geometry.height, 200);
    // Ending the pointer commits the resize; the read before this line must still give the old
    // size.
    plenix_scene_end_pointer(scene.get());
    geometry = plenix_scene_geometry(scene.get(), 1);
    EXPECT_EQ(geometry.x, 10);
    EXPECT_EQ(geometry.y, 20);
    EXPECT_EQ(geometry.width, 350);
    EXPECT_EQ(plenix_scene_geometry(scene.get(), 9).frame, 0u);

    EXPECT_TRUE(plenix_scene_is_webpage(scene.get(), 1));
    EXPECT_TRUE(plenix_scene_has_detached_header(scene.get(), 1));
    EXPECT_FALSE(plenix_scene_is_webpage(scene.get(), 9));
}

TEST(ViewExports, SelectionAndTargets)
{
    ScenePtr scene(plenix_scene_empty(1));
    ASSERT_TRUE(restore(scene.get(), 1, 0, 0, 100, 100));
    ASSERT_TRUE(restore(scene.get(), 2, 200, 0, 100, 100, PlenixFrameKindImage));
    ASSERT_TRUE(restore(scene.get(), 3, 400, 0, 100, 100, PlenixFrameKindBlank));
    EXPECT_EQ(plenix_scene_target(scene.get()), 0u) << "a tracked scene with nothing selected";

    EXPECT_TRUE(plenix_scene_select_next(scene.get(), 1000, 1000));
    // The first call starts from an empty selection and lands on frame 1, the second moves on to
    // frame 2.
    EXPECT_TRUE(plenix_scene_select_next(scene.get(), 1000, 1000));
    EXPECT_EQ(plenix_scene_status(scene.get()).selected_frame, 2u);
    EXPECT_EQ(plenix_scene_focus_target(scene.get()), 2u);
    // One selected image is a focus target but still leaves plenix_scene_target at 0, so the two
    // queries are not interchangeable.
    EXPECT_EQ(plenix_scene_target(scene.get()), 0u);
    plenix_scene_select(scene.get(), 3);
    EXPECT_EQ(plenix_scene_focus_target(scene.get()), 0u) << "a blank frame";

    plenix_scene_select_all(scene.get());
    PlenixSelectedFrame out[4] {};
    // The buffer has room for four records, so a capacity of 1001 must be refused before anything
    // is written. A null buffer and a capacity of 0 give 0 as well.
    EXPECT_EQ(plenix_scene_selection(scene.get(), out, 1001, 1000, 1000), 0u);
    EXPECT_EQ(plenix_scene_selection(scene.get(), nullptr, 4, 1000, 1000), 0u);
    EXPECT_EQ(plenix_scene_selection(scene.get(), out, 0, 1000, 1000), 0u);
    ASSERT_EQ(plenix_scene_selection(scene.get(), out, 1, 1000, 1000), 1u);
    EXPECT_EQ(out[0].frame, 1u) << "the lowest in drawing order";
    // The selected area reaches 4 above the body and ends with it: the body runs from 36 to 136,
    // so y = 36 - 4 = 32 and the height is 100 + 4 = 104.
    EXPECT_EQ(out[0].y, 32);
    EXPECT_EQ(out[0].height, 104);
    EXPECT_EQ(plenix_scene_selection(scene.get(), out, 4, 1000, 1000), 3u);
    EXPECT_EQ(plenix_scene_target(scene.get()), 0u) << "several selected";

    // A scene made by plenix_scene_single has its frame as target without any select call, unlike
    // the tracked scene above.
    ScenePtr single(plenix_scene_single(800, 600, 0, 0, 1));
    EXPECT_EQ(plenix_scene_target(single.get()), 1u);
    EXPECT_EQ(plenix_scene_focus_target(single.get()), 1u);
}

TEST(ViewExports, HeadersAndContentDemandTruncate)
{
    ScenePtr scene(plenix_scene_empty(1));
    for (uint64_t id = 1; id <= 12; ++id)
        ASSERT_TRUE(restore(scene.get(), id, (id % 4) * 150.0, (id / 4) * 200.0, 120, 100, PlenixFrameKindImage));
    ASSERT_TRUE(restore(scene.get(), 13, 900, 900, 50, 50, PlenixFrameKindBlank, 0));
    std::vector<PlenixFrameHeader> headers(20);
    // Twelve headers compete for 10 records. Passing 12 as the held frame puts it first, so
    // truncation cannot drop it.
    EXPECT_EQ(plenix_scene_headers(scene.get(), headers.data(), 10, 12, 0, 1000, 1000), 10u);
    EXPECT_EQ(headers[0].frame, 12u) << "the held frame first";
    EXPECT_TRUE(headers[0].detached);
    EXPECT_EQ(headers[0].header_height, 36);
    EXPECT_EQ(headers[0].scale, 1);
    EXPECT_EQ(headers[0].region_count, 1u);
    // The record carries the scene's current revision, which ties it to the state it was read
    // from.
    EXPECT_EQ(headers[0].revision, plenix_scene_status(scene.get()).revision);
    EXPECT_EQ(plenix_scene_headers(scene.get(), headers.data(), 20, 0, 0, 1000, 1000), 12u) << "no record for header 0";
    EXPECT_EQ(plenix_scene_headers(scene.get(), headers.data(), 0, 0, 0, 1000, 1000), 0u);

    uint64_t demanded[5] {};
    // Demand is cut to the capacity too, and here the lowest two ids survive.
    EXPECT_EQ(plenix_scene_content_demand(scene.get(), demanded, 2, 1000, 1000), 2u);
    EXPECT_EQ(demanded[0], 1u);
    EXPECT_EQ(demanded[1], 2u);
    EXPECT_EQ(plenix_scene_content_demand(scene.get(), nullptr, 2, 1000, 1000), 0u);
}

TEST(ViewExports, PickupConnectorAndItsArrow)
{
    ScenePtr scene(plenix_scene_empty(1));
    ASSERT_TRUE(restore(scene.get(), 1, 0, 0, 400, 300));
    ASSERT_TRUE(restore(scene.get(), 2, 600, 0, 200, 200, PlenixFrameKindBlank, 0));

    EXPECT_FALSE(plenix_scene_pickup_connector(scene.get(), 1, false, 100, 100, 100, 100, 80, 60, 10).valid)
        << "still inside the source";
    EXPECT_FALSE(plenix_scene_pickup_connector(scene.get(), 1, false, 650, 50, 650, 50, 80, 60, 10).valid)
        << "over another frame";
    // The same point over frame 2 that was refused above is accepted once the flag is true.
    const PlenixPickupConnector landing =
        plenix_scene_pickup_connector(scene.get(), 1, true, 650, 50, 650, 50, 80, 60, 10);
    EXPECT_TRUE(landing.valid);

    // (900, 600) is clear of both frames, so the connector is valid even with the flag false.
    const PlenixPickupConnector c =
        plenix_scene_pickup_connector(scene.get(), 1, false, 900, 600, 900, 600, 80, 60, 10);
    ASSERT_TRUE(c.valid);
    ASSERT_TRUE(c.arrow);
    // Both wings stand 10 back from the tip along the curve's end and 5 to either side.
    const double ux = c.p3.x - c.p2.x;
    const double uy = c.p3.y - c.p2.y;
    const double length = std::hypot(ux, uy);
    for (const PlenixPoint wing : {c.wing_a, c.wing_b}) {
        // Projects the line from wing to tip onto the curve's end direction, p2 to p3. A
        // projection of 10 together with a distance of hypot(10, 5) leaves exactly 5 sideways, so
        // the two checks fix the wing's offset without naming a side.
        const double back = ((c.p3.x - wing.x) * ux + (c.p3.y - wing.y) * uy) / length;
        EXPECT_NEAR(back, 10, 1e-9);
        EXPECT_NEAR(std::hypot(c.p3.x - wing.x, c.p3.y - wing.y), std::hypot(10, 5), 1e-9);
    }
    // An arrow size of 0 turns off the arrowhead.
    EXPECT_FALSE(plenix_scene_pickup_connector(scene.get(), 1, false, 900, 600, 900, 600, 80, 60, 0).arrow);
    // x 405 is just 5 past the source's right edge at 400, which leaves no room for an arrowhead
    // of 1000. The connector itself stays valid, so callers have to test arrow separately from
    // valid.
    const PlenixPickupConnector close =
        plenix_scene_pickup_connector(scene.get(), 1, true, 0, 0, 405, 100, 20, 20, 1000);
    EXPECT_TRUE(close.valid);
    EXPECT_FALSE(close.arrow) << "too close for an arrowhead of this size";
    // Same points, but a width of 0 makes the whole connector invalid.
    EXPECT_FALSE(plenix_scene_pickup_connector(scene.get(), 1, true, 0, 0, 405, 100, 0, 20, 10).valid);
}

TEST(ViewExports, NullScenes)
{
    // The two void calls have nothing to compare; they pass by returning.
    plenix_scene_select(nullptr, 1);
    plenix_scene_select_all(nullptr);
    EXPECT_FALSE(plenix_scene_select_next(nullptr, 100, 100));
    PlenixSelectedFrame selected {};
    // The buffer and capacity are usable here, so the 0 comes from the null scene and not from the
    // argument checks tested earlier.
    EXPECT_EQ(plenix_scene_selection(nullptr, &selected, 1, 100, 100), 0u);
    EXPECT_EQ(plenix_scene_frame(nullptr, 1).frame, 0u);
    EXPECT_EQ(plenix_scene_geometry(nullptr, 1).frame, 0u);
    // The fallback scale is 1 rather than 0, so a caller can still divide by it.
    EXPECT_EQ(plenix_scene_placement(nullptr).scale, 1);
    EXPECT_FALSE(plenix_scene_is_webpage(nullptr, 1));
    EXPECT_FALSE(plenix_scene_has_detached_header(nullptr, 1));
    EXPECT_EQ(plenix_scene_focus_target(nullptr), 0u);
    EXPECT_EQ(plenix_scene_target(nullptr), 0u);
    PlenixFrameHeader header {};
    EXPECT_EQ(plenix_scene_headers(nullptr, &header, 1, 0, 0, 100, 100), 0u);
    uint64_t id = 0;
    EXPECT_EQ(plenix_scene_content_demand(nullptr, &id, 1, 100, 100), 0u);
    EXPECT_FALSE(plenix_scene_pickup_connector(nullptr, 1, true, 0, 0, 0, 0, 10, 10, 1).valid);
}

} // namespace
