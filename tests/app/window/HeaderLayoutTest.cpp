/*
 * Checks how window layout state reports change and how a visibility mask becomes a path, along
 * with two appearance and preference defaults. The observable values under test return from set
 * whether the value differed, and the tests count subscriber calls to confirm that equal values
 * stay silent. Two helpers supply mounted frames with fixed geometry, so they differ only by the
 * presentation they hold or by a field changed afterwards.
 */
#include "app/window/BrowserModel.h"

#include <gtest/gtest.h>

namespace plenix::window {
namespace {

// Every call allocates a new object, so equal frame numbers give the same target values but
// distinct presentations.
std::shared_ptr<FramePresentation> presentation(std::uint64_t frame)
{
    native::BrowserFrameInfo info;
    info.width = 400;
    info.height = 300;
    return std::make_shared<FramePresentation>(FrameTarget {3, frame}, info);
}

MountedFrame mounted(std::shared_ptr<FramePresentation> frame)
{
    MountedFrame made;
    made.frame = std::move(frame);
    made.bounds = QRectF(0, 0, 400, 300);
    // The header spans y from -36 to 0, so it sits outside the bounds and touches their top edge.
    made.headerBounds = QRectF(0, -36, 400, 36);
    made.stacking = 2;
    made.zoom = 1;
    made.contentRegions = {QRectF(0, 0, 400, 300)};
    made.exposed = true;
    return made;
}

TEST(HeaderLayoutTest, AnchorsNotifyOnlyWhenAFrameDiffers)
{
    HeaderLayout layout;
    const auto one = presentation(1);
    const auto two = presentation(2);
    // Filling the list before subscribing keeps this first change out of the count.
    layout.anchors.set({mounted(one), mounted(two)});
    int notified = 0;
    auto token = layout.anchors.subscribe([&] { ++notified; });

    EXPECT_FALSE(layout.anchors.set({mounted(one), mounted(two)}));
    EXPECT_EQ(notified, 0);
    auto changed = mounted(two);
    changed.resizeExposed = true;
    EXPECT_TRUE(layout.anchors.set({mounted(one), changed}));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(layout.anchors.set({mounted(one)}));
    EXPECT_EQ(notified, 2);
}

TEST(HeaderLayoutTest, AFrameMadeAgainUnderItsTargetIsAnotherMountedFrame)
{
    const auto before = presentation(1);
    const auto again = presentation(1);
    EXPECT_EQ(mounted(before), mounted(before));
    // Target and geometry match here, so comparing those alone would wrongly call the two equal.
    EXPECT_NE(mounted(before), mounted(again));

    HeaderLayout layout;
    int notified = 0;
    auto token = layout.context.subscribe([&] { ++notified; });
    // The context starts as null, so this is no change; only the first set of each presentation
    // counts, giving two.
    EXPECT_FALSE(layout.context.set(nullptr));
    EXPECT_TRUE(layout.context.set(before));
    EXPECT_FALSE(layout.context.set(before));
    EXPECT_TRUE(layout.context.set(again));
    EXPECT_EQ(notified, 2);
}

TEST(FrameVisibilityMaskTest, OnlyItsRegionsTakeInput)
{
    const QRectF bounds(0, 0, 400, 300);
    EXPECT_TRUE(FrameVisibilityMask {}.path(bounds).isEmpty());
    EXPECT_FALSE(FrameVisibilityMask {}.path(bounds).contains(QPointF(10, 10)));

    // Two overlapping regions and one apart: their union, the overlap included.
    const FrameVisibilityMask mask {{QRectF(0, 0, 100, 40), QRectF(50, 0, 100, 40), QRectF(300, 0, 50, 40)}};
    const auto path = mask.path(bounds);
    // The point (75, 20) lies in both of the first two regions, so an odd-even fill would leave it
    // out.
    for (const QPointF inside : {QPointF(10, 10), QPointF(75, 20), QPointF(140, 30), QPointF(320, 10)})
        EXPECT_TRUE(path.contains(inside)) << inside.x();
    for (const QPointF outside : {QPointF(200, 10), QPointF(10, 50), QPointF(360, 10)})
        EXPECT_FALSE(path.contains(outside)) << outside.x();
    // The bounds do not move the regions.
    EXPECT_EQ(mask.path(QRectF(100, 100, 10, 10)), path);
}

TEST(FrameAppearanceTest, TheBranchGapIsTheRenderers)
{
    EXPECT_EQ(FrameAppearance::tidyBranchGap(), 256);
    EXPECT_EQ(FrameAppearance::tidyBranchGap(), 256);
}

TEST(PresentationPreferencesTest, ControlsAboveContentStartsOffAndNotifiesOnChange)
{
    PresentationPreferences preferences;
    EXPECT_FALSE(preferences.controlsAboveContent.peek());
    int notified = 0;
    auto token = preferences.controlsAboveContent.subscribe([&] { ++notified; });
    EXPECT_FALSE(preferences.controlsAboveContent.set(false));
    EXPECT_TRUE(preferences.controlsAboveContent.set(true));
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace plenix::window
