// What the board answers a carried pickup besides its camera, over a real scene: the connector
// to the card and its refusals, the pointed header and the frame under the pointer.
#include "native/view/PickupGuides.h"

#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace plenix::view {
namespace {

// Scenes made by the C interface are given back through it, so the smart pointer needs this
// deleter.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;

// Plenix 1 shown at scale 1: a web page (frame 1), an image (frame 2), both with headers, and a
// blank frame (3) without one.
class PickupGuidesTest : public ::testing::Test {
protected:
    // The frames lie apart, the page over x 0 to 400 and y 0 to 300, the image over x 600 to 800
    // and y 0 to 200, the blank one over x 0 to 200 and y 500 to 700, so a point such as (900,
    // 600) is over none of them. The checks are EXPECT because ASSERT returns from its function,
    // which a constructor does not allow.
    PickupGuidesTest()
        : scene(plenix_scene_empty(1))
    {
        const PlenixRestoredFrame page {1, 1, 0, 0, 400, 300};
        const PlenixRestoredFrame image {2, 2, 600, 0, 200, 200};
        const PlenixRestoredFrame blank {3, 3, 0, 500, 200, 200};
        EXPECT_TRUE(plenix_scene_restore(scene.get(), &page, PlenixFrameKindWebpage, 36));
        EXPECT_TRUE(plenix_scene_restore(scene.get(), &image, PlenixFrameKindImage, 36));
        EXPECT_TRUE(plenix_scene_restore(scene.get(), &blank, PlenixFrameKindBlank, 0));
        // With the camera at the origin and scale 1, view points and board points have the same
        // numbers, so the tests can use frame coordinates as pointer positions.
        EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 1));
    }

    // Each call builds new guides whose callbacks read the fixture's members, so a test sets the
    // members first and then asks; nothing is carried from one answer to the next.
    PickupGuides guides()
    {
        PickupGuidesHost host;
        host.scene = [this]() -> const PlenixScene* { return scene.get(); };
        host.plenixID = [this] { return current; };
        host.closing = [this] { return closing; };
        host.focusFrame = [this] { return focused; };
        host.hostsEmbeddedPages = [] { return true; };
        host.overlayInput = [this] { return overlay; };
        host.windowFree = [this] { return windowFree; };
        host.arrowSize = [] { return 10.0; };
        host.pointedHeaderControl = [this] { return pointed; };
        // Frame 1 alone counts as a web page, which is what separates the answers with images from
        // those for pages only.
        host.isWebpage = [](std::uint64_t frame) { return frame == 1; };
        return PickupGuides(std::move(host));
    }

    ScenePtr scene;
    std::uint64_t current = 1;
    bool closing = false;
    std::uint64_t focused = 0;
    bool overlay = false;
    bool windowFree = true;
    std::uint64_t pointed = 0;
};

TEST_F(PickupGuidesTest, TheConnectorJoinsACardOverTheEmptyBoardAndALandingWherePlaced)
{
    // Over the empty board, the view itself under the pointer.
    const PickupGuides::Pointer free {{900, 600}, true, true};
    const QRectF card(880, 580, 80, 60);
    const auto path = guides().connector(1, 1, free, card, false);
    ASSERT_TRUE(path.has_value());
    // The card lies to the right of the source page, which ends at x = 400, so the line leaves
    // near that edge; the tolerance leaves room for a gap.
    EXPECT_NEAR(path->elementAt(0).x, 400, 40) << "it starts at the source frame";
    // In a QPainterPath a move and one cubic curve make four elements, so a fifth shows that
    // something is drawn after the curve.
    EXPECT_GT(path->elementCount(), 4) << "a curve and its arrowhead";

    struct Row {
        const char* name;
        PickupGuides::Pointer pointer;
        bool windowFree = true;
        bool overlay = false;
        std::uint64_t current = 1;
        std::uint64_t focused = 0;
        bool closing = false;
        bool landingJoins;
    };
    // Each row spoils one condition of the case above that gave a path. The first six stop the
    // connector of a carried card only, as they concern the pointer or the window; another plenix,
    // a focused frame and a closing view also stop that of a landing card.
    const Row rows[] = {
        {"a sheet over the window", free, false, false, 1, 0, false, true},
        {"the board's own drag under way", free, true, true, 1, 0, false, true},
        {"outside the visible board", {{900, 600}, false, true}, true, false, 1, 0, false, true},
        {"something of the app above the board", {{900, 600}, true, false}, true, false, 1, 0, false, true},
        {"over the source page", {{100, 100}, true, true}, true, false, 1, 0, false, true},
        {"over another frame", {{650, 50}, true, true}, true, false, 1, 0, false, true},
        {"another plenix shown", free, true, false, 2, 0, false, false},
        {"a frame in focus", free, true, false, 1, 1, false, false},
        {"a closing view", free, true, false, 1, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All five members are written for each row, so no row inherits a setting from the one
        // before.
        windowFree = row.windowFree;
        overlay = row.overlay;
        current = row.current;
        focused = row.focused;
        closing = row.closing;
        EXPECT_FALSE(guides().connector(1, 1, row.pointer, card, false).has_value());
        EXPECT_EQ(guides().connector(1, 1, row.pointer, card, true).has_value(), row.landingJoins)
            << "a landing card is joined wherever it flies";
    }
}

TEST_F(PickupGuidesTest, ThePointedHeaderAndTheFrameUnderThePointer)
{
    // A point of the page's header: the scene's header hover names the frame there.
    std::optional<QPointF> header;
    // The scan finds the header instead of assuming its place: it goes down from y = -60 in steps
    // of 2, at the middle of the 400 wide page, and stops at the first point where the hover names
    // frame 1.
    for (double y = -60; y < 0 && !header; y += 2) {
        if (plenix_scene_header_hover(scene.get(), 200, y) == 1)
            header = QPointF(200, y);
    }
    ASSERT_TRUE(header.has_value()) << "the page's header lies above its body";
    // Two answers must agree before a header counts as pointed: the control the host reports and
    // the frame whose header the scene finds at the point. The checks below break one at a time.
    EXPECT_EQ(guides().pointedHeader(*header), 0u) << "no header control pointed";
    pointed = 1;
    EXPECT_EQ(guides().pointedHeader(*header), 1u);
    EXPECT_EQ(guides().pointedHeader({700, 100}), 0u) << "the pointed control is not under this point";
    pointed = 2;
    EXPECT_EQ(guides().pointedHeader(*header), 0u) << "another frame's control is pointed";

    struct Row {
        const char* name;
        PickupGuides::Pointer pointer;
        std::uint64_t pointedHeader;
        std::uint64_t withImages;
        std::uint64_t pagesOnly;
    };
    // The last two rows share a point that has something above the board. The pointed header still
    // answers 1 there, and without it the answer is 0. The blank frame gives 0 even when images
    // are let in.
    const Row rows[] = {
        {"a page's body", {{100, 100}, true, true}, 0, 1, 1},
        {"an image's body", {{700, 100}, true, true}, 0, 2, 0},
        {"a frame without a header shown apart", {{100, 600}, true, true}, 0, 0, 0},
        {"the empty board", {{1000, 1000}, true, true}, 0, 0, 0},
        {"outside the visible board", {{100, 100}, false, true}, 0, 0, 0},
        {"the page's header over the board", {*header, true, false}, 1, 1, 1},
        {"an app overlay with no header pointed", {*header, true, false}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pointed = row.pointedHeader;
        // True lets images in as well as pages, so the image's body answers 2 here and 0 on the
        // next line.
        EXPECT_EQ(guides().frameUnderPointer(row.pointer, true), row.withImages);
        EXPECT_EQ(guides().frameUnderPointer(row.pointer, false), row.pagesOnly);
    }
}

} // namespace
} // namespace plenix::view
