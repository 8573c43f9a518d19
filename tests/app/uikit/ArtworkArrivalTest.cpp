// The arrival highlight over an artwork: its geometry at chosen moments, and when a request plays.

#include "app/uikit/ChromeArtworkArrival.h"

#include "UikitTestSupport.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace plenix::uikit::testing {
namespace {

using Size = ChromeContentArtworkSize;
using Frame = ArtworkArrivalFrame;

TEST(ArtworkArrivalGeometryTable, EachSizeHasItsOverlayReachAndGradient)
{
    // In each row overlay is twice half plus 16, and gradientEnd is 1.7 times half. For prominent
    // that gives 2 * 20 + 16 = 56 and 1.7 * 20 = 34. A new size has to be added here by hand.
    struct Case {
        Size size;
        double overlay, half, reach, gradientEnd;
    };
    for (const Case& c : {Case {Size::caption, 32, 8, 3, 13.6}, Case {Size::recent, 34, 9, 4, 15.3},
             Case {Size::compact, 36, 10, 4, 17}, Case {Size::prominent, 56, 20, 10, 34}}) {
        const auto geometry = ArtworkArrivalGeometry::of(c.size);
        EXPECT_EQ(geometry.overlay, c.overlay);
        EXPECT_EQ(geometry.half, c.half);
        EXPECT_EQ(geometry.reach, c.reach);
        EXPECT_DOUBLE_EQ(geometry.gradientEnd, c.gradientEnd);
    }
}

TEST(ArtworkArrivalFrames, TheEnvelopeIsZeroAtBothEndsAndFullInTheMiddle)
{
    // Reduced motion drops the particles but keeps the fade in and out, so both modes must give
    // the same opacity at progress 0, 0.5 and 1.
    for (bool reduced : {false, true}) {
        EXPECT_EQ(Frame::at(Size::prominent, 0, {}, 0, reduced).opacity, 0);
        EXPECT_EQ(Frame::at(Size::prominent, 1, {}, 0, reduced).opacity, 0);
        EXPECT_DOUBLE_EQ(Frame::at(Size::prominent, 0.5, {}, 0, reduced).opacity, 1);
    }
    EXPECT_TRUE(Frame::at(Size::prominent, 0, {}, 0, false).particles.empty())
        << "particle 0 is not drawn at the start";
    EXPECT_FALSE(Frame::at(Size::prominent, 0.2, {}, 0, false).particles.empty());
    EXPECT_TRUE(Frame::at(Size::prominent, 0.2, {}, 0, true).particles.empty()) << "no particles under reduced motion";
}

TEST(ArtworkArrivalFrames, APointerAtTheCentreGivesWeightZeroAndAFarOneSteersFully)
{
    // The pointer is in the artwork's own coordinates: prominent has a half of 20, so its centre
    // is (20, 20). The highlight is in the overlay's, 8 further in on each axis, which puts the
    // same centre at (28, 28).
    const QPointF centre(20, 20);
    const Frame still = Frame::at(Size::prominent, 0.3, centre, 1, false);
    // A pointer exactly at the centre gives no direction, so even a full steering amount of 1 must
    // leave the highlight where an amount of 0 puts it.
    EXPECT_EQ(still.weight, 0);
    EXPECT_EQ(still.highlight, Frame::at(Size::prominent, 0.3, centre, 0, false).highlight);
    const Frame steered = Frame::at(Size::prominent, 0.3, QPointF(60, 20), 1, false);
    EXPECT_DOUBLE_EQ(steered.weight, 1);
    // Steered fully to the right, the spot sits on the outline's right edge.
    EXPECT_NEAR(steered.highlight.x(), 48, 1e-9);
    // The right edge is the overlay centre plus half, 28 + 20 = 48. The pointer is level with the
    // centre, so y stays 28.
    EXPECT_NEAR(steered.highlight.y(), 28, 1e-9);
    // Under reduced motion the pointer is ignored and the highlight stays at the overlay's centre.
    EXPECT_EQ(Frame::at(Size::prominent, 0.3, QPointF(60, 20), 1, true).highlight, QPointF(28, 28));
}

TEST(ArtworkArrivalFrames, ParticleThirteenIsBornAtSevenHundredAndFifteenMilliseconds)
{
    EXPECT_DOUBLE_EQ(Frame::birth(13), 0.715);
    // A corner: the ray meets the rounded corner, not the square's corner.
    const auto geometry = ArtworkArrivalGeometry::of(Size::prominent);
    // The square's corner would be at (48, 48). With a corner radius of 10 the arc is centred on
    // (38, 38), so the point must lie 10 from there.
    const QPointF corner = Frame::outlinePoint(geometry, std::numbers::pi / 4, 0);
    EXPECT_LT(corner.x(), 48);
    EXPECT_NEAR(std::hypot(corner.x() - 38, corner.y() - 38), 10, 1e-9);
}

TEST(ArtworkArrivalRequests, TheSameIdIsNotReplayedUntilAnotherHasRun)
{
    // Qt needs the application object before the first QWidget is built.
    testApplication();
    QWidget host;
    host.resize(100, 100);
    auto* artwork = new ChromeContentArtwork(ChromeContentArtworkSource::pending(), Size::prominent, &host);
    artwork->move(30, 30);
    ChromeArtworkArrival arrival(artwork, Size::prominent);
    arrival.setTheme(presetTheme());
    host.show();
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    arrival.setRequest(first);
    EXPECT_EQ(arrival.active(), first);
    // The artwork is 40 wide at (30, 30), so its centre is (50, 50) and the overlay starts at 50 -
    // 28 = 22.
    EXPECT_EQ(arrival.geometry(), QRect(22, 22, 56, 56)) << "centred on the artwork, 8 beyond each side";
    arrival.setRequest(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrival.active(); }, 2000)) << "withdrawn, it fades and ends";
    arrival.setRequest(first);
    EXPECT_FALSE(arrival.active()) << "the same arrival again does nothing";
    arrival.setRequest(second);
    EXPECT_EQ(arrival.active(), second);
    // The second run is still going here, so a new id takes over at once, without waiting for the
    // end.
    arrival.setRequest(first);
    EXPECT_EQ(arrival.active(), first) << "after another, it plays again";
    EXPECT_EQ(arrival.progress(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrival.active(); }, 4000)) << "the run ends the arrival";
}

} // namespace
} // namespace plenix::uikit::testing
