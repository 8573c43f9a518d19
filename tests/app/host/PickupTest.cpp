// Pickups out of pages and their drops onto the board: the landing arithmetic, link rectangles,
// pinch ownership, and the browser window's routing of presses, Escape, focus and drops, over
// adapters of the recording framework whose page views are real widgets in a real window.

#include "app/host/PageEdge.h"
#include "app/host/PickupGeometry.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/PlenixChromiumWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "PickupFakes.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host {
namespace {

using testing::Board;
using testing::DropLibrary;

// ------------------------------------------------------------------------------ arithmetic

TEST(PickupGeometry, TheDropDestinationFollowsTheCameraAndLeavesRoomForTheRim)
{
    struct Row {
        const char* name;
        PlenixSavedGeometry geometry;
        native::BrowserSavedCamera camera;
        double hostHeight;
        double rim;
        // Empty where the function must refuse to give a rectangle.
        std::optional<QRectF> expected;
    };
    // The left edge is (x - camera x) × scale, and the rim adds to the height before scaling. For
    // "zoomed in" that gives x = (-50 - 0) × 2 = -100, y = (0 + 88 - 0 - 2) × 2 = 172, width 40 ×
    // 2 = 80 and height (30 + 2) × 2 = 64. A zero or NaN scale has to yield no rectangle, since no
    // usable position follows from it.
    const std::vector<Row> rows = {
        // Top edge in the widget: (y + 88 - camera y - rim) × scale.
        {"camera at the origin", {1, 1, 0, 0, 200, 100}, {0, 0, 1}, 800, 0, QRectF(0, 88, 200, 100)},
        {"rim above the image", {1, 1, 10, 20, 200, 100}, {0, 0, 1}, 800, 6, QRectF(10, 102, 200, 106)},
        {"camera moved", {1, 1, 110, 220, 200, 100}, {100, 200, 1}, 800, 0, QRectF(10, 108, 200, 100)},
        {"zoomed out", {1, 1, 100, 100, 200, 100}, {0, 0, 0.5}, 800, 4, QRectF(50, 92, 100, 52)},
        {"zoomed in", {1, 1, -50, 0, 40, 30}, {0, 0, 2}, 600, 2, QRectF(-100, 172, 80, 64)},
        {"no scale", {1, 1, 0, 0, 200, 100}, {0, 0, 0}, 800, 0, std::nullopt},
        {"a scale that is no number", {1, 1, 0, 0, 200, 100}, {0, 0, std::nan("")}, 800, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto rect = pickupDropDestination(row.geometry, row.camera, row.hostHeight, row.rim);
        // Compared first with an assertion that stops the test, so the expected value below is not
        // read when it is empty.
        ASSERT_EQ(rect.has_value(), row.expected.has_value()) << row.name;
        if (rect) {
            EXPECT_EQ(*rect, *row.expected) << row.name;
        }
    }
}

// The link rectangle is centred on pointer plus offset, cut to the bounds, then expressed as
// fractions of them. At the left edge, a 40-wide link around x = 10 spans -10 to 30; the cut
// leaves 0 to 30, and 30 / 400 = 0.075.
TEST(PickupGeometry, LinkRectanglesAreCutToTheClipAndNormalisedToIt)
{
    struct Row {
        const char* name;
        QPointF offset;
        QSizeF size;
        QPointF pointer;
        QRectF bounds;
        std::optional<QRectF> expected;
    };
    const QRectF clip(0, 0, 400, 200);
    // "Touching the edge only" spans -40 to 0, so the cut leaves no width and the answer is empty,
    // not a rectangle of zero width. With bounds at (100, 100), the origin is subtracted before
    // dividing: (300 - 20 - 100) / 400 = 0.45.
    const std::vector<Row> rows = {
        {"centred on the pointer", {0, 0}, {40, 20}, {200, 100}, clip, QRectF(0.45, 0.45, 0.1, 0.1)},
        {"offset from the pointer", {20, -10}, {40, 20}, {200, 100}, clip, QRectF(0.5, 0.4, 0.1, 0.1)},
        {"cut at the left edge", {0, 0}, {40, 20}, {10, 100}, clip, QRectF(0, 0.45, 0.075, 0.1)},
        {"cut at the bottom edge", {0, 0}, {40, 40}, {200, 190}, clip, QRectF(0.45, 0.85, 0.1, 0.15)},
        {"bounds not at the origin", {0, 0}, {40, 20}, {300, 200}, QRectF(100, 100, 400, 200),
            QRectF(0.45, 0.45, 0.1, 0.1)},
        {"wholly outside", {500, 0}, {40, 20}, {200, 100}, clip, std::nullopt},
        {"touching the edge only", {-220, 0}, {40, 20}, {200, 100}, clip, std::nullopt},
        {"empty bounds", {0, 0}, {40, 20}, {0, 0}, QRectF(0, 0, 0, 100), std::nullopt},
    };
    for (const Row& row : rows) {
        const auto rect = normalizedLinkRect(row.offset, row.size, row.pointer, row.bounds);
        ASSERT_EQ(rect.has_value(), row.expected.has_value()) << row.name;
        if (rect) {
            EXPECT_NEAR(rect->x(), row.expected->x(), 1e-9) << row.name;
            EXPECT_NEAR(rect->y(), row.expected->y(), 1e-9) << row.name;
            EXPECT_NEAR(rect->width(), row.expected->width(), 1e-9) << row.name;
            EXPECT_NEAR(rect->height(), row.expected->height(), 1e-9) << row.name;
        }
    }
}

// The picture is scaled by the smaller of 186 / width and 124 / height, which may enlarge it. A
// rim of 3 points then surrounds it, and the grip becomes a fraction of the rimmed card.
TEST(PickupGeometry, TheCardFitsThePictureInto186By124WithItsGripOnTheRimmedCard)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        QPointF fraction;
        QSizeF size;
        std::optional<QSizeF> artwork;
        QPointF clamped;
        QPointF grip;
    };
    // For 400 by 100 the scale is 0.465, giving 186 by 46.5 and a rimmed card of 192 by 52.5; a
    // grip at the picture's corner is then 3 / 192 and 3 / 52.5. For 50 by 50 the scale is 2.48,
    // and a grip at the far corner is (124 + 3) / 130. A finite grip outside the picture is
    // clamped, while a non-finite one makes the whole card fail.
    const Row rows[] = {
        {"a wide picture fills the width", {0, 0}, {400, 100}, QSizeF(186, 46.5), {0, 0}, {3.0 / 192, 3.0 / 52.5}},
        {"a small picture is enlarged", {1, 1}, {50, 50}, QSizeF(124, 124), {1, 1}, {127.0 / 130, 127.0 / 130}},
        {"a grip outside is clamped into the picture", {-0.2, 1.7}, {186, 124}, QSizeF(186, 124), {0, 1},
            {3.0 / 192, 127.0 / 130}},
        {"a grip that is not a number", {nan, 0.5}, {100, 100}, std::nullopt, {}, {}},
        {"an endless grip", {0.5, inf}, {100, 100}, std::nullopt, {}, {}},
        {"no width", {0.5, 0.5}, {0, 100}, std::nullopt, {}, {}},
        {"an endless height", {0.5, 0.5}, {100, inf}, std::nullopt, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto card = PickupCard::make(PickupCard::Content::image, row.fraction, row.size);
        ASSERT_EQ(card.has_value(), row.artwork.has_value());
        // Rows that expect no card end here, since there is nothing to measure.
        if (!card)
            continue;
        EXPECT_NEAR(card->artwork.width(), row.artwork->width(), 1e-9);
        EXPECT_NEAR(card->artwork.height(), row.artwork->height(), 1e-9);
        EXPECT_EQ(card->fraction, row.clamped);
        EXPECT_NEAR(card->grip.x(), row.grip.x(), 1e-9);
        EXPECT_NEAR(card->grip.y(), row.grip.y(), 1e-9);
    }
    // A link card gets the same rim as an image: 3 / 52.5 is about 0.05714.
    EXPECT_NEAR(PickupCard::make(PickupCard::Content::link, {0, 0}, {400, 100})->grip.y(), 0.05714, 1e-5);
}

// Within a band along an edge the speed is 600 × (1 - distance / band)², pointing at that edge.
// The band is 48 points, or half the rectangle's extent where that is smaller.
TEST(PickupGeometry, TheEdgePanGrowsTowardTheNearerEdgeUpTo600PointsASecond)
{
    const QRectF window(0, 0, 1000, 800);
    // At the corner both axes ask for 600, so the vector is shortened to a length of 600, which
    // leaves 600 / √2, about 424.26, on each axis.
    const double corner = -600 / std::sqrt(2.0);
    struct Row {
        const char* name;
        QRectF in;
        QPointF at;
        QPointF velocity;
    };
    // At 24 points the speed is 600 × 0.5² = 150. In the 40-wide rectangle the band is 20, so 10
    // points from its edge also give 150, and its middle, 20 from both sides, gives none. The left
    // edge counts as inside and the right edge as outside, which is why x = 0 pans at full speed
    // and x = 1000 does not pan. In the last row the distance is measured from the rectangle's own
    // left edge: 212 - 200 = 12.
    const Row rows[] = {
        {"24 points from the left edge", window, {24, 400}, {-150, 0}},
        {"on the left edge", window, {0, 400}, {-600, 0}},
        {"half a point inside the right edge", window, {999.5, 400}, {600 * std::pow(1 - 0.5 / 48, 2), 0}},
        {"on the right edge lies beyond", window, {1000, 400}, {0, 0}},
        {"24 points from the bottom edge", window, {500, 776}, {0, 150}},
        {"48 points from every edge", window, {48, 48}, {0, 0}},
        {"the top left corner is capped at 600", window, {0, 0}, {corner, corner}},
        {"outside", window, {-1, 400}, {0, 0}},
        {"an empty rectangle", QRectF(0, 0, 0, 800), {0, 400}, {0, 0}},
        {"a 40-wide rectangle has a 20-point band", QRectF(100, 0, 40, 800), {110, 400}, {-150, 0}},
        {"a 40-wide rectangle in its middle", QRectF(100, 0, 40, 800), {120, 400}, {0, 0}},
        {"a board off the window's origin", QRectF(200, 100, 600, 600), {212, 400}, {-600 * 0.75 * 0.75, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPointF velocity = PickupEdgePan::velocity(row.at, row.in);
        EXPECT_NEAR(velocity.x(), row.velocity.x(), 0.005);
        EXPECT_NEAR(velocity.y(), row.velocity.y(), 0.005);
    }
    // The same sample as in the table, as a plain number: 600 × (1 - 0.5 / 48)² is about 587.57.
    // It does not share the table's formula.
    EXPECT_NEAR(PickupEdgePan::velocity({999.5, 400}, window).x(), 587.57, 0.005);
}

// Panning is driven by elapsed time: a step moves the camera by velocity × time since the last
// sample, and that time is capped at 0.05 s so that a late tick cannot make the board jump.
TEST(PickupGeometry, TheCarriedCardPansTheBoardOnDisplayTicksAfterItsFirstEdgeSample)
{
    const QPointF edge(990, 400);
    const QPointF middle(500, 400);
    const QPointF speed(300, 0);
    // One call of `carry` with the answers the board gives during it. `panned` is the expected
    // movement, empty when no pan may be asked for, and `sampleAfter` is the clock expected
    // afterwards, empty when the next edge sample has to start afresh.
    struct Step {
        std::optional<QPointF> point;
        double now;
        bool displayTick = true;
        bool admits = true;
        bool panAnswers = true;
        std::optional<QPointF> panned;
        std::optional<double> sampleAfter;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool movedCamera;
    };
    // At 300 points a second, a tick 0.2 s late moves 300 × 0.05 = 15 points and one 0.01 s late
    // moves 3. When the board refuses a pan, the sample stays at 1.0 and the time is not used up.
    // A move between display ticks also leaves the sample alone, whereas leaving the edge, leaving
    // the window or losing admission clears it.
    const std::vector<Row> rows = {
        {"the first edge sample only starts the clock", {{edge, 1.0, true, true, true, std::nullopt, 1.0}}, false},
        {"a tick 0.2 s later pans by at most 0.05 s worth",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0}, {edge, 1.2, true, true, true, speed * 0.05, 1.2}}, true},
        {"a short tick pans by its own time",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0}, {edge, 1.01, true, true, true, speed * 0.01, 1.01}},
            true},
        {"a refused pan keeps its sample",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0}, {edge, 1.2, true, true, false, speed * 0.05, 1.0},
                {edge, 1.3, true, true, true, speed * 0.05, 1.3}},
            true},
        {"a move that is not a display tick does not pan",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0}, {edge, 1.2, false, true, true, std::nullopt, 1.0}},
            false},
        {"away from the edge the sample goes",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0},
                {middle, 1.2, true, true, true, std::nullopt, std::nullopt},
                {edge, 1.3, true, true, true, std::nullopt, 1.3}},
            false},
        {"a pointer outside the window stops the pan",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0},
                {std::nullopt, 1.2, true, true, true, std::nullopt, std::nullopt}},
            false},
        {"a board that refuses the drop does not pan",
            {{edge, 1.0, true, true, true, std::nullopt, 1.0},
                {edge, 1.2, true, false, true, std::nullopt, std::nullopt}},
            false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool admits = true;
        bool answers = true;
        std::vector<QPointF> pans;
        int finished = 0;
        PickupProjector projector;
        projector.connector = [](QPointF point, QRectF, bool) {
            return std::optional<QPainterPath>(QPainterPath(point));
        };
        projector.admitsDrop = [&admits] { return admits; };
        // Velocity is non-zero at exactly one point, so the table chooses between edge and middle
        // without the real edge arithmetic.
        projector.edgeVelocity = [&](QPointF point) { return point == edge ? speed : QPointF(); };
        // The movement is recorded even when the board is to refuse it, so a refused pan still
        // counts as asked for.
        projector.pan = [&](QPointF by) { return pans.push_back(by), answers; };
        projector.finishCamera = [&finished] { ++finished; };
        auto card = PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {160, 120});
        ASSERT_TRUE(card.has_value());
        MediaPickupPresentation presentation;
        presentation.lift(nullptr, *card, projector, {10, 10});
        for (const Step& step : row.steps) {
            admits = step.admits;
            answers = step.panAnswers;
            // The list grows over a row's steps, so a step is judged by what it adds.
            const std::size_t before = pans.size();
            presentation.carry(step.point, step.now, step.displayTick);
            if (step.panned) {
                ASSERT_EQ(pans.size(), before + 1) << "at " << step.now;
                EXPECT_NEAR(pans.back().x(), step.panned->x(), 1e-9);
                EXPECT_NEAR(pans.back().y(), step.panned->y(), 1e-9);
            } else {
                EXPECT_EQ(pans.size(), before) << "at " << step.now;
            }
            EXPECT_EQ(presentation.lastPanSample, step.sampleAfter) << "at " << step.now;
        }
        // One accepted pan is enough to set this; refused pans do not.
        EXPECT_EQ(presentation.movedCamera, row.movedCamera);
        // The drop commits the camera the pickup moved, once.
        presentation.holdForLanding("drop", nullptr);
        // Called after the hold to show that the camera is not committed a second time, and not at
        // all when no pan was accepted.
        presentation.finishCameraTravel();
        EXPECT_EQ(finished, row.movedCamera ? 1 : 0);
        EXPECT_FALSE(presentation.lastPanSample.has_value());
    }
}

// A carried card over a board whose landing slot the test moves: the outline dwell.
struct DwellBoard {
    // The anchor, the scale and the rectangle of the landing. The tests move the anchor to imitate
    // a slot that shifts under a carried card.
    PickupLanding slot {{100, 100}, 1, {300, 200, 160, 120}};
    QPointF velocity;
    PickupProjector projector()
    {
        PickupProjector made;
        made.connector = [](QPointF point, QRectF, bool) { return std::optional<QPainterPath>(QPainterPath(point)); };
        // Reads the slot through the board at the time of the call, so a change made by a test
        // shows at the next projection without a new lift.
        made.landing = [this](QPointF, QSizeF, QPointF) { return std::optional<PickupLanding>(slot); };
        made.admitsDrop = [] { return true; };
        // The pointer does not matter here: the card pans when a test sets `velocity` and stops
        // when it clears it.
        made.edgeVelocity = [this](QPointF) { return velocity; };
        made.pan = [](QPointF) { return true; };
        return made;
    }
};

// The slot has to rest for 0.5 s before its outline shows. Rest is judged by the drift of the
// anchor in screen points, which is drift × scale, so the same board movement may count as rest
// when zoomed out and as motion when zoomed in.
TEST(PickupGeometry, TheOutlineShowsOnADisplayTickOnceTheSlotRestedHalfASecond)
{
    struct Row {
        const char* name;
        double scale;
        double drift;
        bool keepsDwell;
    };
    const std::vector<Row> rows = {
        {"a drift of 2 at scale 1 keeps the dwell", 1, 2, true},
        {"a drift of 4 at scale 1 restarts it", 1, 4, false},
        {"a drift of 2 at scale 2 (4 points on screen) restarts it", 2, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DwellBoard board;
        board.slot.scale = row.scale;
        MediaPickupPresentation presentation;
        presentation.lift(nullptr, *PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {160, 120}),
            board.projector(), {10, 10});
        presentation.carry(QPointF(400, 300), 1.0, true);
        ASSERT_TRUE(presentation.pause.has_value());
        // The first carry at 1.0 starts the dwell: 1.0 + 0.5 = 1.5.
        EXPECT_EQ(presentation.pause->deadline, 1.5);
        EXPECT_FALSE(presentation.outline.has_value());
        board.slot.anchor += QPointF(row.drift, 0);
        // The pointer moves by a point too, which by itself does not restart the dwell; what
        // counts is the slot. A restart here moves the deadline to 1.2 + 0.5 = 1.7, so the outline
        // is still missing at 1.5.
        presentation.carry(QPointF(401, 300), 1.2, true);
        presentation.carry(QPointF(401, 300), 1.5, true);
        EXPECT_EQ(presentation.outline.has_value(), row.keepsDwell) << "at 1.5 s";
        presentation.carry(QPointF(401, 300), 1.7, true);
        EXPECT_TRUE(presentation.outline.has_value()) << "0.5 s after the last restart";
        // The outline is drawn at the slot's present anchor, including the drift that did not
        // restart the dwell.
        EXPECT_EQ(presentation.outline->anchor, board.slot.anchor);
    }

    // Only a display tick makes the first reveal; once shown, every steady call shows it again.
    DwellBoard board;
    MediaPickupPresentation presentation;
    presentation.lift(nullptr, *PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {160, 120}), board.projector(),
        {10, 10});
    presentation.carry(QPointF(400, 300), 1.0, true);
    // At 2.0 the deadline of 1.5 has long passed, so what holds the outline back in the three
    // calls that follow is the lack of a display tick and not the time.
    presentation.place(QPointF(402, 300), true, 2.0, false, false);
    EXPECT_FALSE(presentation.outline.has_value()) << "a move of the engine's drag";
    EXPECT_EQ(presentation.sourceForDrop(QPointF(403, 300), false, 2.0), nullptr) << "a pickup without a page";
    EXPECT_FALSE(presentation.outline.has_value()) << "a drop's validation";
    presentation.projectionChanged(2.0);
    EXPECT_FALSE(presentation.outline.has_value()) << "a camera change";
    presentation.carry(QPointF(403, 300), 2.0, true);
    ASSERT_TRUE(presentation.outline.has_value()) << "the next display tick";
    // A drift of about 1.41 points at scale 1 is less than the 2 points the table accepts, so the
    // outline moves with the slot and stays visible.
    board.slot.anchor += QPointF(1, 1);
    presentation.projectionChanged(2.1);
    EXPECT_EQ(presentation.outline->anchor, board.slot.anchor) << "the shown outline follows small moves";

    // An edge pan dismisses it; once the pan stops, the dwell starts again.
    board.velocity = {300, 0};
    // Both the outline and the running dwell have to go: a deadline left over from before the pan
    // would reveal the outline as soon as the pan stops.
    presentation.carry(QPointF(990, 300), 2.2, true);
    EXPECT_FALSE(presentation.outline.has_value());
    EXPECT_FALSE(presentation.pause.has_value());
    board.velocity = {};
    presentation.carry(QPointF(900, 300), 2.3, true);
    ASSERT_TRUE(presentation.pause.has_value());
    // A fresh dwell from the first steady tick: 2.3 + 0.5 = 2.8.
    EXPECT_EQ(presentation.pause->deadline, 2.8);
    EXPECT_FALSE(presentation.outline.has_value());

    // A pointer that leaves the window takes the connector and the outline with it, and the
    // clock rests until the pointer moves again.
    presentation.displayLink = std::make_unique<PickupDisplayLink>(nullptr, [](double) {});
    presentation.carry(QPointF(900, 300), 2.8, true);
    ASSERT_TRUE(presentation.outline.has_value());
    ASSERT_TRUE(presentation.connectorPath.has_value());
    // An empty point stands for a pointer outside the window.
    presentation.carry(std::nullopt, 2.9, true);
    EXPECT_FALSE(presentation.outline.has_value());
    EXPECT_FALSE(presentation.connectorPath.has_value());
    EXPECT_FALSE(presentation.isInside);
    EXPECT_FALSE(presentation.nativeImageHidden);
    EXPECT_TRUE(presentation.displayLink->paused());
    // Resuming takes this call: with the clock paused, no display tick would come to notice that
    // the pointer is back.
    presentation.pointerMoved();
    EXPECT_FALSE(presentation.displayLink->paused());
}

// The feedback marks the first time in a pickup that the board joins the card. It is remembered
// per pickup, so further carries stay silent until the next lift.
TEST(PickupGeometry, TheCrossingFeedbackPlaysOncePerPickupAndNoConnectorMeansNoDrop)
{
    DwellBoard board;
    bool joins = false;
    PickupProjector projector = board.projector();
    // The answer depends on the flag and not on the point, so the test decides when the card
    // counts as over the board.
    projector.connector = [&joins](QPointF point, QRectF, bool) {
        return joins ? std::optional<QPainterPath>(QPainterPath(point)) : std::nullopt;
    };
    int crossings = 0;
    MediaPickupPresentation presentation;
    presentation.crossingFeedback = [&crossings] { ++crossings; };
    const auto card = *PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {160, 120});
    presentation.lift(nullptr, card, projector, {10, 10});
    presentation.carry(QPointF(100, 100), 1.0, true);
    EXPECT_FALSE(presentation.overPlenix) << "over the page it came from";
    EXPECT_FALSE(presentation.pause.has_value()) << "no outline where it cannot land";
    joins = true;
    presentation.carry(QPointF(600, 100), 1.1, true);
    presentation.carry(QPointF(100, 100), 1.2, true);
    presentation.carry(QPointF(600, 100), 1.3, true);
    EXPECT_EQ(crossings, 1);
    // The card's grip sits under the pointer.
    ASSERT_TRUE(presentation.cardRect().has_value());
    const QRectF rect = *presentation.cardRect();
    // The grip is a fraction of the rimmed card. The 160 by 120 picture is scaled to about 165.33
    // by 124, and the rim makes that 171.33 by 130. Gripped in the middle under (600, 100), the
    // card starts near x = 514.33 and y = 35.
    EXPECT_NEAR(rect.left() + rect.width() * card.grip.x(), 600, 1e-9);
    EXPECT_NEAR(rect.top() + rect.height() * card.grip.y(), 100, 1e-9);
    EXPECT_EQ(rect.size(), card.artwork + QSizeF(6, 6));

    // The same presentation is lifted again, so this also shows that a lift resets the remembered
    // crossing.
    presentation.lift(nullptr, card, projector, {10, 10});
    presentation.carry(QPointF(600, 100), 2.0, true);
    EXPECT_EQ(crossings, 2) << "a new pickup plays it again";
}

// Ownership is settled when the pinch begins and is kept by tracking ID. Later events are consumed
// according to that owner, while a zoom also needs the conditions to hold at that moment.
TEST(PickupGeometry, APinchBelongsToThePickupOnTopWhenItBegan)
{
    // The conditions under which a pinch is taken; the variants below spoil one of them at a time.
    const PinchConditions carried {"A", true, true, true, true};
    PinchConditions notAdmitted = carried;
    notAdmitted.admitsMagnification = false;
    PinchConditions elsewhere = carried;
    elsewhere.overHostView = false;
    PinchConditions busyWindow = carried;
    busyWindow.windowFree = false;
    PinchConditions replaced = carried;
    replaced.topTrackingID = "B";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // `consumed` means the event must not travel on to the board, and `zoom` is the magnification
    // to apply. An event may be consumed without a zoom, but no row zooms without consuming.
    struct Step {
        PinchPhase phase;
        double magnification;
        PinchConditions conditions;
        bool consumed;
        std::optional<double> zoom;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // Who owns the pinch after the last step. It is empty when the pinch ended or was never
        // taken.
        std::optional<std::string> ownerAfter;
    };
    using P = PinchPhase;
    // In the row about leaving the top, "A" began the pinch and "B" is on top at the change: the
    // event is swallowed so that the board does not zoom in the middle of a gesture, and no zoom
    // is applied to the wrong pickup. NaN and infinity are consumed for the same reason but never
    // become a zoom. An event without a phase zooms by 0.25 and leaves no owner, so the change
    // after it is not taken.
    const std::vector<Row> rows = {
        {"owned from begin to end",
            {{P::began, 0, carried, true, std::nullopt}, {P::changed, 0.1, carried, true, 0.1},
                {P::ended, 0, carried, true, std::nullopt}},
            std::nullopt},
        {"begun without magnification: neither it nor its later events are taken",
            {{P::began, 0, notAdmitted, false, std::nullopt}, {P::changed, 0.1, carried, false, std::nullopt}},
            std::nullopt},
        {"begun away from the board",
            {{P::began, 0, elsewhere, false, std::nullopt}, {P::changed, 0.1, carried, false, std::nullopt}},
            std::nullopt},
        {"begun while the window is busy", {{P::began, 0, busyWindow, false, std::nullopt}}, std::nullopt},
        {"kept after its pickup left the top, without zooming",
            {{P::began, 0, carried, true, std::nullopt}, {P::changed, 0.2, replaced, true, std::nullopt}}, "A"},
        {"zero and non-finite magnifications are taken and do nothing",
            {{P::began, 0, carried, true, std::nullopt}, {P::changed, 0, carried, true, std::nullopt},
                {P::changed, nan, carried, true, std::nullopt}, {P::changed, inf, carried, true, std::nullopt}},
            "A"},
        {"a cancelled pinch ends its ownership",
            {{P::began, 0, carried, true, std::nullopt}, {P::cancelled, 0.3, carried, true, std::nullopt},
                {P::changed, 0.3, carried, false, std::nullopt}},
            std::nullopt},
        {"an event without phase is a whole pinch of its own",
            {{P::none, 0.25, carried, true, 0.25}, {P::changed, 0.25, carried, false, std::nullopt}}, std::nullopt},
        {"a window that became busy swallows the pinch without zooming",
            {{P::began, 0, carried, true, std::nullopt}, {P::changed, 0.1, busyWindow, true, std::nullopt}}, "A"},
    };
    for (const Row& row : rows) {
        // A new router per row, because ownership carries over from one event to the next.
        PickupPinch pinch;
        for (std::size_t index = 0; index < row.steps.size(); ++index) {
            const Step& step = row.steps[index];
            const auto outcome = pinch.route(step.phase, step.magnification, step.conditions);
            EXPECT_EQ(outcome.consumed, step.consumed) << row.name << ", step " << index;
            EXPECT_EQ(outcome.zoom, step.zoom) << row.name << ", step " << index;
        }
        EXPECT_EQ(pinch.owner(), row.ownerAfter) << row.name;
    }
}

// ------------------------------------------------------------------------------ the window

class PickupWindow : public testing::AdapterFixture {
public:
    // Builds a window with one regular page on the board, at (500, 50) and 400 by 300 in size, and
    // leaves the keyboard with a line edit of the window's own. Points left of x = 500 are
    // therefore bare board, apart from the field in the top left corner, and the tests use them as
    // drop targets.
    void SetUp() override
    {
        AdapterFixture::SetUp();
        PlenixPageParts parts;
        parts.captures = std::make_shared<ChromiumPreviewCaptures>();
        adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
        native::EmbeddedPageCallbacks callbacks;
        callbacks.event = [](std::int64_t, const std::string&) {};
        // Bound before it is presented, so the page has its identity when its view appears.
        adapter->bindPage(7, false, std::move(callbacks));
        board = std::make_shared<Board>();
        library = std::make_shared<DropLibrary>();
        window = std::make_unique<PlenixChromiumWindow>();
        auto* host = new QWidget;
        window->present(host);
        window->resize(1000, 700);
        board->host = host;
        // Plenix 11 is also the board's default for the plenix shown, so the page's frame 3 counts
        // as visible unless a test changes one of them.
        board->frames[adapter.get()] = {11, 3};
        window->setBridge(board);
        window->dropModel = library;
        adapter->presentIn(host, QRectF(500, 50, 400, 300), QRectF(0, 0, 400, 300), 0, false);
        // Kept at once: a test that makes a second page changes what `views.last()` returns.
        regularView = views.last();
        regularView->setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(host);
        field->setGeometry(10, 10, 200, 30);
        window->show();
        window->activateWindow();
        // Focus can settle only in an active window, so the test waits for activation first and
        // for the focus after it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }));
    }
    void TearDown() override
    {
        // The window goes first, while what the base fixture provides is still there for it to let
        // go of.
        window.reset();
        AdapterFixture::TearDown();
    }
    QWidget* host() const { return board->host; }
    QWidget* pageView() const { return regularView; }
    // A press at `at` in the page view, then the page reports a link drag that began there.
    bool liftLink(std::uint64_t token, QPoint at = QPoint(100, 100))
    {
        QTest::mousePress(pageView(), Qt::LeftButton, {}, at);
        return adapter->clip()->ostrelBeginLinkPickup(token, QPointF(0.5, 0.5),
            "http://127.0.0.1/" + std::to_string(token));
    }
    PickupPasteboard original(const char* address = "http://127.0.0.1/picture.png") const
    {
        return {address, "image/png", QByteArray("bytes of the picture"), 0};
    }
    static QImage picture()
    {
        // The size matches the 40 by 30 the tests report with the picture.
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        return image;
    }

    std::shared_ptr<Board> board;
    std::shared_ptr<DropLibrary> library;
    std::unique_ptr<PlenixChromiumWindow> window;
    QWidget* regularView = nullptr;
    // A control of the window's own, which has the focus at first.
    QLineEdit* field = nullptr;
};

TEST_F(PickupWindow, PressesInsideAPageViewportAreItsPickupOrigin)
{
    ChromiumViewportClip* clip = adapter->clip();
    EXPECT_EQ(clip->pickupPress, std::nullopt);
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(clip->pickupPress.has_value());
    // The press point is kept in window coordinates and not in those of the page view, so the
    // view's offset has to be added for the comparison.
    EXPECT_EQ(*clip->pickupPress, QPointF(pageView()->mapTo(window.get(), QPoint(30, 40))));
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(clip->pickupPress, std::nullopt) << "a mouse up clears the press point";

    // A press on the board is no page's, and other buttons are no pickup's.
    QTest::mousePress(host(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clip->pickupPress, std::nullopt);
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mousePress(pageView(), Qt::RightButton, {}, QPoint(30, 40));
    EXPECT_EQ(clip->pickupPress, std::nullopt);
    QTest::mouseRelease(pageView(), Qt::RightButton, {}, QPoint(30, 40));
}

// What counts is the start of an input: a press, a key or a wheel turn. Releases and moves belong
// to input already counted or to none, so they add nothing.
TEST_F(PickupWindow, PressesKeysAndWheelsCountAsForegroundActivity)
{
    struct Usage final : UsageStatistics {
        void foregroundActivity() override { ++count; }
        int count = 0;
    };
    auto usage = std::make_shared<Usage>();
    window->usage = usage;
    struct Row {
        const char* name;
        std::function<void()> input;
        int counted;
    };
    // The rows run in order and depend on it: the release needs the press before it, and the key
    // goes to whatever has the focus by then. A key click is a press and a release but counts
    // once.
    const std::vector<Row> rows =
        {
            {"left press in a page", [&] { QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(5, 5)); }, 1},
            {"its release", [&] { QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(5, 5)); }, 0},
            {"right press on the board", [&] { QTest::mousePress(host(), Qt::RightButton, {}, QPoint(50, 50)); }, 1},
            {"a move", [&] { QTest::mouseMove(host(), QPoint(60, 60)); }, 0},
            {"a key", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_A); }, 1},
            {"a wheel turn",
                [&] {
        // Built by hand and sent straight to the host. An angle delta of 120 is one notch of an
        // ordinary wheel.
        QWheelEvent wheel(QPointF(50, 50), host()->mapToGlobal(QPointF(50, 50)), {}, {0, 120}, Qt::NoButton, {},
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(host(), &wheel);
             },
                1},
    };
    for (const Row& row : rows) {
        // The counter runs on through the rows, so each row is measured by its difference.
        const int before = usage->count;
        row.input();
        EXPECT_EQ(usage->count - before, row.counted) << row.name;
    }
    // Lets go of the button the third row pressed.
    QTest::mouseRelease(host(), Qt::RightButton, {}, QPoint(50, 50));
}

TEST_F(PickupWindow, APageCannotLiftAnythingWithoutTheUsersPress)
{
    ChromiumViewportClip* clip = adapter->clip();
    // Permission is there without a press. The press is checked separately, when the lift begins,
    // which is why the next call still fails.
    EXPECT_TRUE(clip->ostrelAllowsImagePickup());
    EXPECT_FALSE(clip->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()))
        << "no press in the page";
    EXPECT_FALSE(clip->ostrelBeginLinkPickup(1, QPointF(0.5, 0.5)));
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);

    // In focus mode nothing is lifted either.
    board->overview = false;
    // This press stays down through the refusals and serves the lift further on, so a refused
    // attempt must not use it up.
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_FALSE(clip->ostrelAllowsImagePickup());
    EXPECT_FALSE(clip->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    board->overview = true;

    // With the press held, the first lift starts at the press; a second one while it is carried
    // is refused and leaves it alone.
    ASSERT_TRUE(clip->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    const std::string first = window->pickups.top().trackingID;
    EXPECT_EQ(window->pickups.top().origin, QPointF(pageView()->mapTo(window.get(), QPoint(30, 40))));
    EXPECT_EQ(clip->pickupPress, std::nullopt) << "the lift took the press point";
    EXPECT_TRUE(clip->mediaPickup);
    EXPECT_TRUE(clip->ostrelMoveImagePickup());
    // A fresh press, so the refusal below is due to the pickup under way and not to a missing
    // press.
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(35, 40));
    EXPECT_FALSE(clip->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    // The tracking ID is compared because a replaced pickup would look the same by its motion
    // alone.
    EXPECT_EQ(window->pickups.top().trackingID, first);

    // A navigation withdraws the pickup.
    clip->cancelImagePickup();
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
    EXPECT_FALSE(clip->mediaPickup);
}

// Follows one image from the press through the reserved slot to the library, then plays the
// library's part: read, land and complete, in that order.
TEST_F(PickupWindow, AnImageDroppedOnTheBoardGoesToTheLibraryWithTheBytesItWasLiftedWith)
{
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.25, 0.5), QSizeF(40, 30), original()));
    // The release over bare board is the drop; no other call is needed.
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));

    ASSERT_EQ(library->images.size(), 1u);
    // A reference into the library's vector, so no second drop may start while it is in use:
    // appending could move the records.
    const DropLibrary::Image& drop = library->images.front();
    EXPECT_EQ(drop.address, "http://127.0.0.1/picture.png");
    EXPECT_EQ(drop.plenix, 11u);
    EXPECT_EQ(drop.frame, 3u);
    EXPECT_EQ(board->reserved, std::vector<std::uint64_t> {3}) << "the slot is reserved for the drop";
    // The board's first reservation gives 100 + 1.
    EXPECT_EQ(drop.geometry.frame, 101u);
    // The image hangs from its grip under the lift.
    const PlenixSavedGeometry expected = plenix_image_drop_geometry({101, 1, 200, 300, 40, 30}, 40, 30, 0.25, 0.5, 88);
    EXPECT_DOUBLE_EQ(drop.geometry.x, expected.x);
    EXPECT_DOUBLE_EQ(drop.geometry.y, expected.y);
    // The bytes are fetched when the library asks, not at the drop. They must still be the ones
    // lifted.
    auto bytes = drop.read();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, QByteArray("bytes of the picture"));
    // The presentation is held under the library's own drop ID, which is how a later landing finds
    // its card.
    EXPECT_EQ(window->pickups.top().landingID(), drop.id);
    EXPECT_FALSE(adapter->clip()->mediaPickup) << "the pickup left the page";

    // The frame lands, and the drop completes.
    drop.land(drop.geometry, DecodedImage {picture(), QSizeF(40, 30)});
    // Landing starts the flight but does not end the pickup; the card stays until the completion
    // below.
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::landing);
    drop.complete();
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
    EXPECT_EQ(library->refusals, std::vector<std::string> {});
}

// An original is checked before the library is asked to start, so a refused row leaves a message
// and no drop. Its card then has to fly back, unlike that of an accepted drop, which waits for its
// landing.
TEST_F(PickupWindow, ImageDropsThatCannotBeReadSayWhy)
{
    struct Row {
        const char* name;
        PickupPasteboard original;
        const char* refusal;
    };
    const std::vector<Row> rows = {
        {"no address", {"", "image/png", "x", 0}, PlenixChromiumWindow::noOriginalImage},
        {"an address the library does not keep", {"javascript:alert(1)", "image/png", "x", 0},
            PlenixChromiumWindow::noOriginalImage},
        {"no image type", {"http://127.0.0.1/a.png", "text/plain", "x", 0}, PlenixChromiumWindow::noOriginalImage},
        {"no bytes", {"http://127.0.0.1/a.png", "", "", 0}, PlenixChromiumWindow::noOriginalImage},
    };
    for (const Row& row : rows) {
        // The library is shared by the rows, so an earlier message would otherwise be compared
        // with this one's.
        library->refusals.clear();
        QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
        ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), row.original))
            << row.name;
        QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
        EXPECT_EQ(library->refusals, std::vector<std::string> {row.refusal}) << row.name;
        EXPECT_TRUE(library->images.empty()) << row.name;
        // The refused card flies back to where it was lifted, then the pickup ends.
        EXPECT_EQ(window->pickups.top().motion, PickupMotion::returning) << row.name;
        // The flight runs on the real clock here. Waiting for its end also gives the next row a
        // pickup at rest.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->pickups.top().motion == PickupMotion::none; })) << row.name;
        EXPECT_EQ(window->pickups.top().pointer, window->pickups.top().origin) << row.name << ": back at its origin";
    }

    // A drop whose bytes were replaced by a later pickup before the read fails.
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
    ASSERT_EQ(library->images.size(), 1u);
    // The completed drop keeps its reader in the record, which is what lets the test call it too
    // late.
    library->images.front().complete();
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30),
        original("http://127.0.0.1/other.png")));
    // The reader belongs to the first picture while the second is now carried. It has to fail
    // instead of handing over the bytes of the wrong picture.
    const auto read = library->images.front().read();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, PlenixChromiumWindow::originalImageGone);
    EXPECT_EQ(read.error().kind, library::LibraryRefusal::originalImageGone);

    // Released over the page it came from, the pickup goes back without a drop.
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(library->images.size(), 1u);
    // There is no return flight to wait for, because the button is released at the very point
    // where the pickup began.
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
}

// Escape is taken only while something is landing, and the landing is given up once. After that
// the key goes to the focused control as usual.
TEST_F(PickupWindow, EscapeAbortsALandingAndOtherwisePassesOn)
{
    int aborted = 0;
    // The landing is held directly, without a lift, because only the abort callback and the
    // landing ID matter here.
    window->pickups.top().holdForLanding("landing", [&aborted] { ++aborted; });

    struct EscapeWatch final : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++seen;
            // Lets the key pass on, so the watch counts without changing what happens.
            return false;
        }
        int seen = 0;
    } watch;
    field->installEventFilter(&watch);

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(watch.seen, 0) << "swallowed by the landing";
    EXPECT_EQ(window->pickups.top().landingID(), std::nullopt);

    QTest::keyClick(field, Qt::Key_Escape);
    // The first Escape cleared the landing, so the second finds no callback to call again.
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(watch.seen, 1) << "nothing lands: the key reaches the field";
}

// Walks the number of landing links from four down to none: 4, then 3 when one is kept, 2 when one
// fails, 1 when the source withdraws one, and 0 when the window cancels the last. The place, the
// undo entry and the frame of a link are given up together.
TEST_F(PickupWindow, AFifthLinkWhileFourLandIsRefusedWithTheFourLinksMessage)
{
    for (std::uint64_t token = 1; token <= 4; ++token) {
        ASSERT_TRUE(liftLink(token)) << token;
        // Drops at y = 80, 160, 240 and 320, all left of the page at x = 500.
        QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(100, 80 * int(token)));
        EXPECT_EQ(window->releasedLinks().size(), token);
    }
    ASSERT_EQ(library->links.size(), 4u);
    EXPECT_EQ(library->links[2].token, 3u);
    EXPECT_EQ(library->links[2].address, "http://127.0.0.1/3");
    EXPECT_EQ(adapter->droppedLinkInvalidations.size(), 4u) << "the source page can undo each";
    // Four landing cards and the current presentation, which is ready for the next lift.
    EXPECT_EQ(window->pickups.presentations.size(), 5u) << "each landing link keeps its presentation";

    // The limit applies to the drop and not to the lift, so the fifth link can still be picked up.
    ASSERT_TRUE(liftLink(5));
    EXPECT_FALSE(window->pickups.top().projector->admitsDrop()) << "the pickup shows it would be refused";
    EXPECT_FALSE(window->dropPickup(QPointF(100, 500)));
    EXPECT_EQ(library->refusals,
        std::vector<std::string> {"Four links are still landing. Try again when one finishes."});
    EXPECT_EQ(library->links.size(), 4u);
    // Released over the page it came from, at the press point, which ends the refused pickup
    // without another drop.
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(100, 100));

    // One link lands; its place frees up.
    library->links[0].done(std::nullopt);
    EXPECT_EQ(window->releasedLinks().size(), 3u);
    EXPECT_EQ(adapter->droppedLinkInvalidations.size(), 3u);
    EXPECT_EQ(board->released.size(), 1u);
    EXPECT_EQ(window->pickups.presentations.size(), 5u) << "the landed card stays a moment";
    // Three links still landing and the current presentation.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->pickups.presentations.size() == 4u; }));

    // A failed keep is reported; a source page that went away reports once and cancels.
    library->links[1].done(library::LibraryFailure {"The link could not be kept."});
    EXPECT_EQ(library->refusals.back(), "The link could not be kept.");
    // Runs the undo a source page holds for one of its links. Two links were left at this point,
    // so one remains.
    adapter->droppedLinkInvalidations.begin()->second();
    EXPECT_EQ(library->refusals.back(), PlenixChromiumWindow::sourceUnavailable);
    EXPECT_EQ(library->cancelledLinks.size(), 1u);
    EXPECT_EQ(window->releasedLinks().size(), 1u);

    // Closing the window cancels the rest, once.
    bool settled = false;
    // The return value says whether there was anything to cancel, and the callback tells when it
    // is done.
    EXPECT_TRUE(window->cancelLinkDrops([&settled] { settled = true; }));
    EXPECT_TRUE(settled);
    EXPECT_TRUE(window->releasedLinks().empty());
    // One cancelled by the source and one by the window. The kept link and the failed one were
    // settled already and must not be cancelled.
    EXPECT_EQ(library->cancelledLinks.size(), 2u);
    EXPECT_FALSE(window->cancelLinkDrops()) << "nothing in flight";
}

// A library may settle a drop before its call returns; nothing of the landing is left behind
// and the next pickup lifts.
TEST_F(PickupWindow, ADropTheLibrarySettlesAtOnceLeavesNoLandingBehind)
{
    struct Row {
        const char* name;
        bool link;
        std::optional<std::optional<library::LibraryFailure>> linkOutcome;
        std::vector<std::string> refusals;
    };
    const std::vector<Row> rows = {
        {"a link kept at once", true, std::optional<library::LibraryFailure> {}, {}},
        {"a link whose keep fails at once", true, library::LibraryFailure {"The link could not be kept."},
            {"The link could not be kept."}},
        {"an image drop that ends at once", false, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        // A new library gives the row empty lists; the window has to be pointed at it as well.
        library = std::make_shared<DropLibrary>();
        window->dropModel = library;
        library->settlesLinksAtOnce = row.linkOutcome;
        library->endsImagesAtOnce = !row.link;
        // The board is kept between rows, so releases are counted from here. A settled link gives
        // its frame back through the board, while an image drop does not.
        const std::size_t releasedBefore = board->released.size();
        if (row.link) {
            ASSERT_TRUE(liftLink(1)) << row.name;
        } else {
            QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
            ASSERT_TRUE(
                adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()))
                << row.name;
        }
        QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
        EXPECT_EQ(library->links.size() + library->images.size(), 1u) << row.name;
        EXPECT_EQ(library->refusals, row.refusals) << row.name;
        EXPECT_TRUE(window->releasedLinks().empty()) << row.name;
        EXPECT_TRUE(adapter->droppedLinkInvalidations.empty()) << row.name;
        EXPECT_EQ(board->released.size(), releasedBefore + (row.link ? 1u : 0u)) << row.name;
        // A kept link's card stays on its frame for a moment, so its presentation leaves the list
        // with a delay.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->pickups.presentations.size() == 1u; }))
            << row.name << ": no presentation held for a landing";
        EXPECT_EQ(window->pickups.top().motion, PickupMotion::none) << row.name;
        EXPECT_EQ(window->pickups.top().landingID(), std::nullopt) << row.name;

        // The next pickup is not blocked by the settled one.
        library->settlesLinksAtOnce.reset();
        library->endsImagesAtOnce = false;
        EXPECT_TRUE(liftLink(2)) << row.name;
        adapter->clip()->cancelImagePickup();
        // Releases the button that `liftLink` left pressed.
        QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(100, 100));
    }
}

// A preview page may be looked at but not typed into, so the focus is refused when asked for and
// sent back when it arrives by itself. A regular page in the same window shows that the rule
// depends on the kind of page.
TEST_F(PickupWindow, FocusIsRefusedToLinkPreviewPages)
{
    auto previewPage = makePage(*context);
    ASSERT_NE(previewPage, nullptr);
    PlenixPageParts parts;
    parts.captures = std::make_shared<ChromiumPreviewCaptures>();
    auto preview = PlenixChromiumPage::create(previewPage, parts, true, nullptr);
    preview->presentIn(host(), QRectF(50, 400, 400, 280), QRectF(0, 0, 400, 280), 0, false);
    // The preview's view is now the last one made; `pageView()` still gives the regular page.
    QWidget* previewView = views.last();
    previewView->setFocusPolicy(Qt::StrongFocus);

    // Puts the focus in a known place, so that "stays where it was" can be checked.
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    EXPECT_FALSE(window->makeFirstResponder(previewView));
    EXPECT_TRUE(field->hasFocus()) << "the focus stays where it was";
    // Focus that arrives another way goes back too.
    previewView->setFocus();
    // Checked without waiting: the focus has to be back by the time `setFocus` returns.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(preview->clip()->ostrelSupportsLinkMenu());
    EXPECT_TRUE(preview->clip()->ostrelAllowsWebpageKeyTraversal());
    EXPECT_FALSE(preview->clip()->ostrelAllowsImagePickup());

    // A regular page takes it.
    EXPECT_TRUE(window->makeFirstResponder(pageView()));
    EXPECT_TRUE(pageView()->hasFocus());
    EXPECT_TRUE(adapter->clip()->ostrelAllowsWebpageKeyTraversal());
    EXPECT_TRUE(adapter->clip()->ostrelSupportsLinkMenu());
    // Ends the second page here, while the window that shows it still exists.
    preview.reset();
}

// An offset from the page becomes a rectangle around the pointer, but it is passed on only if the
// page has the focus and no input method is composing. The same call is repeated under changed
// conditions, and the number of rectangles seen tells which calls got through.
TEST_F(PickupWindow, LinkRectanglesReachThePreviewOnlyWhileThePageHasTheKeyboardWithoutComposition)
{
    std::vector<QRectF> seen;
    adapter->clip()->linkPreview = [&seen](QRectF rect) { seen.push_back(rect); };
    QTest::mouseMove(pageView(), QPoint(200, 150));
    adapter->clip()->ostrelPreviewLinkWithOffset(0, 0, 40, 30);
    EXPECT_TRUE(seen.empty()) << "the page does not have the keyboard";

    ASSERT_TRUE(window->makeFirstResponder(pageView()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageView()->hasFocus(); }));
    QTest::mouseMove(pageView(), QPoint(200, 150));
    adapter->clip()->ostrelPreviewLinkWithOffset(0, 0, 40, 30);
    ASSERT_EQ(seen.size(), 1u);
    // The pointer is at (200, 150), so a 40 by 30 link starts at 200 - 20 = 180 and 150 - 15 =
    // 135, as fractions of the 400 by 300 clip.
    EXPECT_NEAR(seen[0].x(), 180.0 / 400, 1e-9);
    EXPECT_NEAR(seen[0].y(), 135.0 / 300, 1e-9);
    EXPECT_NEAR(seen[0].width(), 0.1, 1e-9);
    adapter->clip()->ostrelPreviewLinkWithOffset(1000, 0, 40, 30);
    EXPECT_EQ(seen.size(), 1u) << "wholly outside the clip";

    // Text that is being composed and not yet committed; it stays open until the event below.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QApplication::sendEvent(pageView(), &composing);
    adapter->clip()->ostrelPreviewLinkWithOffset(0, 0, 40, 30);
    EXPECT_EQ(seen.size(), 1u) << "a composition is under way";
    // An empty composition with a commit string ends the composing, after which rectangles pass
    // again.
    QInputMethodEvent committed(QString(), {});
    committed.setCommitString(QStringLiteral("か"));
    QApplication::sendEvent(pageView(), &committed);
    adapter->clip()->ostrelPreviewLinkWithOffset(0, 0, 40, 30);
    EXPECT_EQ(seen.size(), 2u);
}

// The window hands a pinch to the pickup router with the state of the moment. A true result means
// the event was taken and must not go on to the board.
TEST_F(PickupWindow, APinchOverTheBoardZoomsUnderTheCarriedPickupAndNeverReachesTheBoard)
{
    // A point on bare board, left of the page.
    const QPointF over(100, 100);
    EXPECT_FALSE(window->routePickupMagnify(PinchPhase::began, 0, over)) << "nothing carried";
    ASSERT_TRUE(liftLink(9));
    EXPECT_TRUE(window->routePickupMagnify(PinchPhase::began, 0, over));
    EXPECT_TRUE(window->routePickupMagnify(PinchPhase::changed, 0.5, over));
    // A zoom counts as camera movement just as a pan does, so the drop knows it has a camera to
    // commit.
    EXPECT_TRUE(window->pickups.top().movedCamera);
    EXPECT_TRUE(window->routePickupMagnify(PinchPhase::ended, 0, over));
    // One entry for three events: the begin and the end are taken but do not zoom.
    EXPECT_EQ(board->zooms, std::vector<double> {0.5});
    board->overview = false;
    EXPECT_FALSE(window->routePickupMagnify(PinchPhase::began, 0, over)) << "a frame is focused";
    // The begin was refused, so this change has no owner even though the pickup is still carried.
    EXPECT_FALSE(window->routePickupMagnify(PinchPhase::changed, 0.5, over));
    EXPECT_EQ(board->zooms.size(), 1u);
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(100, 100));
}

TEST_F(PickupWindow, TheClipAnswersItsGutterColourAndScreenRectangles)
{
    ChromiumViewportClip* clip = adapter->clip();
    EXPECT_EQ(clip->ostrelResizeGutterColor, std::nullopt);
    adapter->setWaitingColor(QColor::fromHsvF(0, 1, 1));
    // A waiting colour given in HSV has to come out in RGB; the spec is checked apart from the
    // value because equal-looking colours may still differ in it.
    ASSERT_TRUE(clip->ostrelResizeGutterColor.has_value());
    EXPECT_EQ(clip->ostrelResizeGutterColor->spec(), QColor::Rgb);
    EXPECT_EQ(*clip->ostrelResizeGutterColor, QColor(255, 0, 0));
    // An invalid colour means there is none, so the gutter colour is cleared and not turned black.
    adapter->setWaitingColor(QColor());
    EXPECT_EQ(clip->ostrelResizeGutterColor, std::nullopt);

    const QRectF rect(10, 20, 30, 40);
    const QRectF onScreen = clip->ostrelScreenRectForTopLeftRect(rect, pageView());
    // The top left corner is mapped to the screen and the size is kept.
    EXPECT_EQ(onScreen, QRectF(QPointF(pageView()->mapToGlobal(QPoint(10, 20))), QSizeF(30, 40)));
    QWidget loose;
    EXPECT_EQ(clip->ostrelScreenRectForTopLeftRect(rect, &loose), QRectF()) << "a view outside any shown window";
    EXPECT_EQ(clip->ostrelScreenRectForTopLeftRect(rect, nullptr), QRectF());
}

TEST_F(PickupWindow, APickupWhosePageWentAwayLeavesRoomForTheNext)
{
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    // The page ends while its picture is carried. The presentation must not keep it alive, which
    // the empty source below shows.
    adapter.reset();
    EXPECT_EQ(window->pickups.top().sourceForDrop(), nullptr);
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_TRUE(library->images.empty()) << "nothing to drop";
    // With no page to fly back to, the pickup ends at once instead of returning.
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
}

// Destroying the window has to settle both sides: the library is told to cancel, the board gets
// its frames back and the page drops its undo entries. An entry left behind would call into a
// window that no longer exists.
TEST_F(PickupWindow, AWindowClosedWhileLinksLandCancelsThem)
{
    for (std::uint64_t token = 1; token <= 2; ++token) {
        ASSERT_TRUE(liftLink(token));
        QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(100, 100 * int(token)));
    }
    ASSERT_EQ(window->releasedLinks().size(), 2u);
    window.reset();
    EXPECT_EQ(library->cancelledLinks.size(), 2u);
    EXPECT_TRUE(adapter->droppedLinkInvalidations.empty()) << "the source page forgets them";
    EXPECT_EQ(board->released.size(), 2u);
}

// A carried picture keeps its page parked on the host after the page leaves the viewport. Three
// things must hold for that: the overview is showing, the page has a frame, and that frame's
// plenix is the one shown. The rows take away one at a time.
TEST_F(PickupWindow, APageParkedForAPickupStaysWhileItsFrameIsOnTheBoardShown)
{
    struct Row {
        const char* name;
        bool overview;
        std::uint64_t shown;
        bool bound;
        bool keeps;
    };
    const std::vector<Row> rows = {
        {"its frame on the plenix shown, in the overview", true, 11, true, true},
        {"a frame in focus", false, 11, true, false},
        {"another plenix shown", true, 12, true, false},
        {"its frame gone", true, 11, false, false},
    };
    for (const Row& row : rows) {
        board->overview = row.overview;
        board->shownPlenix = row.shown;
        if (row.bound)
            board->frames[adapter.get()] = {11, 3};
        else
            board->frames.erase(adapter.get());
        EXPECT_EQ(window->keepsParkedPage(*adapter), row.keeps) << row.name;
    }
    // The parking of a carried picture ends once its page is no longer on the board shown.
    board->frames[adapter.get()] = {11, 3};
    board->shownPlenix = 11;
    board->overview = true;
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    adapter->leaveOverviewViewport();
    EXPECT_EQ(adapter->clip()->parentWidget(), host()) << "parked while carried";
    adapter->retireParkedPickupIfNeeded();
    // The first call changes nothing because the three conditions still hold; it is safe to repeat
    // while the page may stay.
    EXPECT_EQ(adapter->clip()->parentWidget(), host());
    board->shownPlenix = 12;
    adapter->retireParkedPickupIfNeeded();
    // Without a parent the clip is off the board, although the button is still down.
    EXPECT_EQ(adapter->clip()->parentWidget(), nullptr);
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
}

// The flights of one presentation on a manual clock, out of this fixture's page.
TEST_F(PickupWindow, ARefusedCardFliesBackToItsOriginUnlessItWasLetGoThereOrMotionIsReduced)
{
    struct Row {
        const char* name;
        QPointF rejectedAt;
        bool reduced;
        bool flies;
    };
    const QPointF origin(40, 50);
    const std::vector<Row> rows = {
        {"let go on the board", {600, 400}, false, true},
        {"let go at the origin", origin, false, false},
        {"reduced motion", {600, 400}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A board of the test's own, which hides the fixture's for the length of the loop.
        DwellBoard board;
        MediaPickupPresentation presentation;
        presentation.reducedMotion = row.reduced;
        presentation.lift(adapter, *PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {160, 120}),
            board.projector(), origin);
        // Its callback does nothing, so the flight advances through the ticks given below and
        // through nothing else.
        presentation.displayLink = std::make_unique<PickupDisplayLink>(nullptr, [](double) {});
        presentation.carry(row.rejectedAt, 1.0, true);
        presentation.end(*adapter, row.rejectedAt, 2.0);
        // Dropped when the pickup ends, so a card flying back can no longer pan the board or show
        // an outline.
        EXPECT_FALSE(presentation.projector.has_value());
        if (!row.flies) {
            EXPECT_EQ(presentation.motion, PickupMotion::none);
            continue;
        }
        ASSERT_EQ(presentation.motion, PickupMotion::returning);
        presentation.tick(std::nullopt, 2.15);
        ASSERT_TRUE(presentation.pointer.has_value());
        // Between the two ends at half time. The exact place depends on the easing, so it is not
        // pinned down.
        EXPECT_LT(presentation.pointer->x(), row.rejectedAt.x());
        EXPECT_GT(presentation.pointer->x(), origin.x());
        presentation.tick(std::nullopt, 2.31);
        EXPECT_EQ(presentation.motion, PickupMotion::none);
        EXPECT_EQ(presentation.pointer, origin);
    }
}

// After the flight an image waits for its finish with the clock running, while a link settles,
// rests its clock and is moved by camera changes instead. They also part ways when the page
// withdraws the pickup: the link no longer needs its page, the image does.
TEST_F(PickupWindow, ALandingFliesToItsFrameAndASettledLinkFollowsTheCamera)
{
    DwellBoard board;
    QRectF frame(700, 100, 200, 150);
    const QRectF start(400, 300, 100, 80);
    // Captures the frame by reference, so moving it below changes what the presentation is told
    // from then on.
    const auto bounds = [&frame] { return std::optional<QRectF>(frame); };
    struct Row {
        const char* name;
        PickupCard::Content content;
        bool reduced;
    };
    for (const Row& row : {Row {"a link", PickupCard::Content::link, false},
             Row {"an image", PickupCard::Content::image, false}, Row {"reduced", PickupCard::Content::image, true}}) {
        SCOPED_TRACE(row.name);
        // The end of the loop moves the frame, so it is put back for the next row.
        frame = QRectF(700, 100, 200, 150);
        MediaPickupPresentation presentation;
        presentation.reducedMotion = row.reduced;
        presentation.lift(adapter, *PickupCard::make(row.content, {0.5, 0.5}, {320, 240}), board.projector(), {40, 50});
        presentation.displayLink = std::make_unique<PickupDisplayLink>(nullptr, [](double) {});
        presentation.carry(QPointF(450, 340), 1.0, true);
        int aborted = 0;
        presentation.holdForLanding("drop", [&aborted] { ++aborted; });
        EXPECT_TRUE(presentation.displayLink->paused()) << "held";
        // A landing has to name the drop the card is held for, so a late answer to another drop
        // cannot start the flight.
        EXPECT_FALSE(presentation.beginLanding("another", start, 2.0, bounds));
        ASSERT_TRUE(presentation.beginLanding("drop", start, 2.0, bounds));
        EXPECT_FALSE(presentation.displayLink->paused()) << "flying";
        // The first tick falls on the start time, so a normal flight still shows its starting
        // rectangle.
        presentation.tick(std::nullopt, 2.0);
        if (row.reduced) {
            EXPECT_EQ(presentation.shownAt, frame) << "a reduced landing jumps on its first tick";
            continue;
        }
        EXPECT_EQ(presentation.shownAt, start);
        presentation.tick(std::nullopt, 2.15);
        ASSERT_TRUE(presentation.shownAt.has_value());
        EXPECT_GT(presentation.shownAt->left(), start.left());
        EXPECT_LT(presentation.shownAt->left(), frame.left());
        presentation.tick(std::nullopt, 2.31);
        EXPECT_EQ(presentation.shownAt, frame);
        EXPECT_EQ(presentation.displayLink->paused(), row.content == PickupCard::Content::link)
            << "a link settles, an image follows its frame until it is finished";

        // The camera moves: a settled link lands again where its frame is now.
        frame.translate(-50, 20);
        // The frame has moved from (700, 100) to (650, 120). The settled link's clock is paused,
        // so this call is what makes it follow.
        presentation.projectionChanged(2.4);
        if (row.content == PickupCard::Content::link) {
            EXPECT_EQ(presentation.shownAt, frame);
        }

        // The page withdraws its pickup: a landing link goes on, an image landing is aborted.
        presentation.cancel(*adapter);
        EXPECT_EQ(presentation.motion == PickupMotion::landing, row.content == PickupCard::Content::link);
        // Aborting reaches the drop behind the image; for the link the callback must stay
        // untouched.
        EXPECT_EQ(aborted, row.content == PickupCard::Content::image ? 1 : 0);
        if (row.content == PickupCard::Content::link) {
            presentation.finishLanding("another");
            EXPECT_EQ(presentation.motion, PickupMotion::landing) << "another drop's finish";
            presentation.finishLanding("drop");
            EXPECT_EQ(presentation.motion, PickupMotion::none);
            // A normal finish is not an abort.
            EXPECT_EQ(aborted, 0);
        }
    }

    // A lift while an image still lands takes its place without aborting it.
    MediaPickupPresentation presentation;
    const auto card = *PickupCard::make(PickupCard::Content::image, {0.5, 0.5}, {320, 240});
    presentation.lift(adapter, card, board.projector(), {40, 50});
    int aborted = 0;
    presentation.holdForLanding("drop", [&aborted] { ++aborted; });
    // The new pickup takes over the presentation while the earlier drop goes on in the library, so
    // its abort callback must not run.
    presentation.lift(adapter, card, board.projector(), {40, 50});
    EXPECT_EQ(presentation.motion, PickupMotion::tracking);
    EXPECT_EQ(aborted, 0);
    EXPECT_FALSE(presentation.abortLanding()) << "Escape stops nothing while the card is carried";
}

// Ending a landed link happens in two steps: its motion stops at once, and its presentation leaves
// the list later, so the card does not vanish the moment it arrives.
TEST_F(PickupWindow, AFinishedLinkLeavesTheListAMomentLaterAndTheNextIsAsEnabled)
{
    PickupLayers layers;
    layers.top().enabled = false;
    // A shared pointer, so the presentation can still be looked at once the list has let go of it.
    const auto released = layers.topPointer();
    released->lift(adapter, *PickupCard::make(PickupCard::Content::link, {0.5, 0.5}, {320, 240}),
        DwellBoard().projector(), {1, 1});
    released->holdForLanding("link", nullptr);
    // Moves the landing link off the top and puts a fresh presentation there. Without copying the
    // gate, a drop would switch pickups on again.
    layers.releaseCurrent();
    ASSERT_EQ(layers.presentations.size(), 2u);
    EXPECT_FALSE(layers.top().enabled) << "the new current pickup keeps the gate";
    layers.finish(released, "link");
    EXPECT_EQ(released->motion, PickupMotion::none) << "finished at once";
    EXPECT_EQ(layers.presentations.size(), 2u) << "still shown on its frame";
    EXPECT_TRUE(QTest::qWaitFor([&layers] { return layers.presentations.size() == 1u; }));
    EXPECT_NE(layers.topPointer(), released);
}

// Closing the gate does two things: it ends the pickup under way and refuses the next. Cancelling
// alone does only the first, which the second half shows.
TEST_F(PickupWindow, TheGateStopsNewPickupsAndCancelsTheOneUnderWay)
{
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    window->gateMediaPickup(false);
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
    EXPECT_FALSE(window->pickups.top().displayLink) << "its clock stops";
    EXPECT_FALSE(adapter->clip()->mediaPickup) << "the page carries nothing";
    // The page holds its pickup weakly, and that link has to be cut as well.
    EXPECT_TRUE(adapter->clip()->carriedPickup.expired());
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_TRUE(library->images.empty()) << "nothing is dropped";
    // A new press, so the refusal comes from the gate and not from a missing press.
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_FALSE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(30, 40));

    window->gateMediaPickup(true);
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    // Another plenix shown: the pickup ends though pickups stay on.
    window->cancelMediaPickup();
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::none);
    EXPECT_TRUE(window->pickups.top().enabled);
    QTest::mouseRelease(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
}

// The connector decides whether a card may land. It is asked before a slot is reserved, so a
// refusal leaves nothing on the board to undo.
TEST_F(PickupWindow, ADropWhereTheBoardJoinsNothingIsRefusedAndTheCardReturns)
{
    board->joins = false;
    QTest::mousePress(pageView(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(adapter->clip()->ostrelBeginImagePickup(picture(), QPointF(0.5, 0.5), QSizeF(40, 30), original()));
    QTest::mouseRelease(host(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_TRUE(library->images.empty());
    EXPECT_TRUE(board->reserved.empty()) << "no slot reserved";
    EXPECT_EQ(window->pickups.top().motion, PickupMotion::returning);
    ASSERT_FALSE(board->connectorAsks.empty());
    EXPECT_FALSE(board->connectorAsks.back()) << "asked for the carried card, not a landing";
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->pickups.top().motion == PickupMotion::none; }));
}

// The board keeps a callback into the window, so the window has to take it back whenever it
// changes boards, including when it is left with none. Otherwise an old board could still call it.
TEST_F(PickupWindow, SettingAnotherBridgeMovesTheProjectionHandler)
{
    ASSERT_TRUE(board->projection != nullptr);
    auto other = std::make_shared<Board>();
    window->setBridge(other);
    EXPECT_EQ(board->projection, nullptr);
    EXPECT_NE(other->projection, nullptr);
    window->setBridge(nullptr);
    EXPECT_EQ(other->projection, nullptr);
}

} // namespace
} // namespace plenix::host
