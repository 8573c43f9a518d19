// Where the link preview panel stands and what it shows in each phase, over plain values.

#include "app/host/QuickLookLayout.h"
#include "app/host/QuickLookPreview.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace plenix::host {
namespace {

// Checks the link preview's geometry, its look in each phase and the texts and cover it shows, by
// comparing plain values with worked-out numbers. A layout is built from the content size and an
// optional link rectangle given in fractions of the area below a 36-point band. The appearance
// tests feed one such layout and a phase to QuickLookAppearance::of, then blend two of the results
// with between. The last two tests call free functions for the cover and the labels, and share no
// state with the layout.
constexpr double tolerance = 1e-9;

TEST(QuickLookLayout, PageCentreAndCollapsedPlaceFollowTheAreaAndTheLink)
{
    struct Case {
        const char* name;
        QSizeF content;
        std::optional<QRectF> origin;
        QSizeF page;
        QPointF center;
        double collapsedScale;
        QPointF collapsedCenter;
    };
    // At 1200x800 the area below the band is 764 high, so the page is 0.8 of it, 611.2, centred at
    // 14 + 764 / 2 = 396. The small link's centre is 0.125 * 1200 = 150 across and 36 + 0.21 * 764
    // = 196.44 down. Its scale is the smaller ratio to the page: 60 / 960 = 0.0625 in width, 15.28
    // / 611.2 = 0.025 in height. The full-area link would give 1.25, which is held at 1.
    const std::vector<Case> cases {
        {"no link: near the top-trailing corner", {1200, 800}, std::nullopt, {960, 611.2}, {600, 396}, 0.04,
            {1072, 72}},
        {"a small link: the height ratio", {1200, 800}, QRectF(0.1, 0.2, 0.05, 0.02), {960, 611.2}, {600, 396}, 0.025,
            {150, 196.44}},
        {"a wide link", {1440, 900}, QRectF(0.25, 0.5, 0.5, 0.1), {1152, 691.2}, {720, 446}, 0.125, {720, 511.2}},
        {"a flat area gives a smaller fraction", {1200, 100}, std::nullopt, {750, 40}, {600, 46}, 0.04, {1072, 72}},
        {"nothing below the band", {800, 36}, QRectF(0.1, 0.1, 0.2, 0.2), {0, 0}, {400, 14}, 0, {160, 36}},
        {"a link larger than the page starts at full size", {1200, 800}, QRectF(0, 0, 1, 1), {960, 611.2}, {600, 396},
            1, {600, 418}},
        {"an empty link starts from nothing", {1200, 800}, QRectF(0.5, 0.5, 0, 0), {960, 611.2}, {600, 396}, 0,
            {600, 418}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuickLookLayout layout(c.content, c.origin);
        EXPECT_NEAR(layout.page.width(), c.page.width(), tolerance);
        EXPECT_NEAR(layout.page.height(), c.page.height(), tolerance);
        EXPECT_NEAR(layout.center.x(), c.center.x(), tolerance);
        EXPECT_NEAR(layout.center.y(), c.center.y(), tolerance);
        EXPECT_NEAR(layout.collapsedScale, c.collapsedScale, tolerance);
        EXPECT_NEAR(layout.collapsedCenter.x(), c.collapsedCenter.x(), tolerance);
        EXPECT_NEAR(layout.collapsedCenter.y(), c.collapsedCenter.y(), tolerance);
    }
}

// The limit is where a fifth of the height below the band equals 24 points: (156 - 36) * 0.2 = 24.
// The flat row above lies under it: 100 - 36 = 64 leaves a page of 64 - 24 = 40, a fraction of
// 0.625, which the width follows too. At 157 the fifth is already 24.2, so the full 0.8 applies.
TEST(QuickLookLayout, EveryAreaTallerThan156PointsGetsEightyPerCent)
{
    for (const double height : {157.0, 300.0, 1600.0}) {
        const QuickLookLayout layout(QSizeF(1000, height), std::nullopt);
        EXPECT_NEAR(layout.page.width(), 800, tolerance) << height;
        EXPECT_NEAR(layout.page.height(), (height - 36) * 0.8, tolerance) << height;
    }
}

TEST(QuickLookAppearance, OnlyTheVisiblePhaseShowsAndOnlyMotionCollapsesThePanel)
{
    // Same input as the small link row above, so 0.025 at (150, 196.44) is the collapsed place and
    // (600, 396) the page's centre.
    const QuickLookLayout layout(QSizeF(1200, 800), QRectF(0.1, 0.2, 0.05, 0.02));
    struct Case {
        QuickLookPhase phase;
        bool inPlace;
        double opacity;
        bool hitTesting;
        double scale;
        QPointF center;
    };
    // Opening and closing look alike here and differ in hit testing: the panel takes input from
    // the moment it starts to open and stops as soon as it starts to close.
    const std::vector<Case> cases {
        {QuickLookPhase::hidden, false, 0, false, 0.025, {150, 196.44}},
        {QuickLookPhase::opening, false, 0, true, 0.025, {150, 196.44}},
        {QuickLookPhase::visible, false, 1, true, 1, {600, 396}},
        {QuickLookPhase::closing, false, 0, false, 0.025, {150, 196.44}},
        {QuickLookPhase::hidden, true, 0, false, 1, {600, 396}},
        {QuickLookPhase::opening, true, 0, true, 1, {600, 396}},
        {QuickLookPhase::visible, true, 1, true, 1, {600, 396}},
        {QuickLookPhase::closing, true, 0, false, 1, {600, 396}},
    };
    for (const auto& c : cases) {
        // Doubling the phase leaves room for the flag, so a failure prints a different number for
        // each row.
        SCOPED_TRACE(static_cast<int>(c.phase) * 2 + c.inPlace);
        const auto shown = QuickLookAppearance::of(c.phase, c.inPlace, layout);
        EXPECT_EQ(shown.scrimOpacity, c.opacity);
        EXPECT_EQ(shown.panelOpacity, c.opacity);
        EXPECT_EQ(shown.hitTesting, c.hitTesting);
        EXPECT_NEAR(shown.scale, c.scale, tolerance);
        EXPECT_NEAR(shown.center.x(), c.center.x(), tolerance);
        EXPECT_NEAR(shown.center.y(), c.center.y(), tolerance);
    }
    // With reduced motion a whole opening and closing changes nothing but the opacities.
    const auto opening = QuickLookAppearance::of(QuickLookPhase::opening, true, layout);
    const auto closing = QuickLookAppearance::of(QuickLookPhase::closing, true, layout);
    // Both ends of these blends have scale 1 and the same centre, so the scale is compared without
    // a tolerance at the start, partway and at the end.
    for (const double progress : {0.0, 0.3, 1.0}) {
        for (const auto& step : {QuickLookAppearance::between(opening,
                                     QuickLookAppearance::of(QuickLookPhase::visible, true, layout), progress),
                 QuickLookAppearance::between(QuickLookAppearance::of(QuickLookPhase::visible, true, layout), closing,
                     progress)}) {
            EXPECT_EQ(step.scale, 1);
            EXPECT_EQ(step.center, layout.center);
        }
    }
    // With motion, the midpoint is the plain average of both ends: scale 0.5125, x 375 and opacity
    // 0.5.
    const auto halfway = QuickLookAppearance::between(QuickLookAppearance::of(QuickLookPhase::opening, false, layout),
        QuickLookAppearance::of(QuickLookPhase::visible, false, layout), 0.5);
    EXPECT_NEAR(halfway.scale, (0.025 + 1) / 2, tolerance);
    EXPECT_NEAR(halfway.center.x(), (150 + 600) / 2.0, tolerance);
    EXPECT_NEAR(halfway.scrimOpacity, 0.5, tolerance);
}

TEST(QuickLookPreviewRules, AFailureBeatsTheExitImageWhichBeatsLoading)
{
    struct Case {
        bool failed;
        bool exitImage;
        bool ready;
        QuickLookCover cover;
    };
    // Readiness matters only when there is neither a failure nor an exit image: the last two rows
    // differ in that flag alone and go from loading to none.
    const std::vector<Case> cases {
        {true, true, true, QuickLookCover::failure},
        {true, false, false, QuickLookCover::failure},
        {false, true, false, QuickLookCover::exitImage},
        {false, true, true, QuickLookCover::exitImage},
        {false, false, false, QuickLookCover::loading},
        {false, false, true, QuickLookCover::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quickLookCover(c.failed, c.exitImage, c.ready), c.cover) << c.failed << c.exitImage << c.ready;
}

TEST(QuickLookPreviewRules, TheAnnouncementKeepsItsSeparatorTheRowLabelDoesNot)
{
    EXPECT_EQ(quickLookAnnouncement("Next", "a.test"), QStringLiteral("Quick Look, Next, a.test"));
    // An empty second part leaves the trailing comma and space in the announcement, while the row
    // label drops them.
    EXPECT_EQ(quickLookAnnouncement("Next", ""), QStringLiteral("Quick Look, Next, "));
    EXPECT_EQ(quickLookIdentityLabel("Next", "a.test"), QStringLiteral("Next, a.test"));
    EXPECT_EQ(quickLookIdentityLabel("Next", ""), QStringLiteral("Next"));
}

} // namespace
} // namespace plenix::host
