/*
 * Covers the popover in three layers: the arithmetic that places it, the decision whether a mouse
 * press falls outside it, and the widget that opens and closes. The widget tests call setState and
 * then step the running animation by hand, so they need not wait for it to play. Content comes
 * from a builder on opening, stays through the closing motion and goes when that motion ends; the
 * tests follow this cycle through motion(), content() and presentation().
 */
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/UtilityPopover.h"

#include "UikitTestSupport.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::uikit {
namespace {

TEST(UikitUtilityPopoverLayout, centresOnTheButtonWithinSixteenPointsOfTheEdges)
{
    // Width is the window less 16 on both sides, held between 1 and 320: a window of 300 gives
    // 268, and one of 20 gives 1 rather than -12. The closed scale is the button's 36 points over
    // that width.
    const struct {
        double windowWidth, buttonLeading;
        // Centring on the first row's button, at 700 + 18 = 718, would put the leading edge at
        // 558, so it is pulled back to 800 - 16 - 320 = 464. The anchor is then the button's
        // centre as a fraction of the width: (718 - 464) / 320 = 0.79375. In the second row 118 -
        // 160 = -42 is raised to 16.
        double width, leading, anchor, closedScale;
    } rows[] = {
        {800, 700, 320, 464, 0.79375, 36.0 / 320},
        {800, 100, 320, 16, 0.31875, 36.0 / 320},
        {300, 100, 268, 16, (118.0 - 16) / 268, 36.0 / 268},
        {20, 0, 1, 16, 2, 36},
        {std::nan(""), 0, 1, 16, 2, 36},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.windowWidth << " " << row.buttonLeading);
        const UtilityPopoverLayout layout {row.windowWidth, row.buttonLeading};
        EXPECT_DOUBLE_EQ(layout.width(), row.width);
        // For a NaN window width only the width and closed scale are pinned down; that row's
        // leading and anchor are not compared.
        if (!std::isnan(row.windowWidth)) {
            EXPECT_DOUBLE_EQ(layout.leading(), row.leading);
            EXPECT_DOUBLE_EQ(layout.anchorX(), row.anchor);
        }
        EXPECT_DOUBLE_EQ(layout.closedScale(), row.closedScale);
    }
}

class UikitUtilityPopoverBounds : public testing::KitWindowTest {
protected:
    void SetUp() override
    {
        // Sized before the base class shows the window; both rectangles set below fit inside 400
        // by 300.
        window.resize(400, 300);
        KitWindowTest::SetUp();
        bounds.button = QRectF(300, 250, 36, 30);
        bounds.panel = QRectF(50, 40, 320, 200);
    }

    bool outside(QPointF at, const QWidget* contentView) const
    {
        const QPointF global = window.mapToGlobal(at);
        // The window is top level, so the same point serves as the local and the scene position.
        const QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        return bounds.isOutside(press, contentView);
    }

    UtilityPopoverBounds bounds;
};

TEST_F(UikitUtilityPopoverBounds, aPressElsewhereIsOutsideAndTheMaximumEdgesToo)
{
    // The far edges do not belong to a rectangle. The panel spans x 50 to 370 and y 40 to 240, so
    // a press at x 50 is inside while x 370 or y 240 is outside; the button likewise ends at 300 +
    // 36 = 336.
    const struct {
        const char* name;
        QPointF at;
        bool outside;
    } rows[] = {
        {"on the button", {310, 260}, false},
        {"on the button, where it overlaps nothing else", {320, 275}, false},
        {"inside the panel", {100, 100}, false},
        {"the panel's leading edge", {50, 100}, false},
        {"the panel's trailing edge", {370, 100}, true},
        {"the panel's bottom edge", {100, 240}, true},
        {"the button's trailing edge", {336, 260}, true},
        {"elsewhere in the window", {10, 10}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outside(row.at, &window), row.outside);
    }
    // Without a content view, the point that was outside in the table no longer counts as such.
    EXPECT_FALSE(outside({10, 10}, nullptr));
}

TEST_F(UikitUtilityPopoverBounds, aPressUnderASheetIsNotOutside)
{
    auto* sheet =
        ChromeSheet::present(new ChromeDialog(QStringLiteral("Delete"), std::nullopt, 20, nullptr, {}), &window);
    // This point is clear of both rectangles, so only the sheet, and later the dialog, can change
    // the answer.
    EXPECT_FALSE(outside({10, 10}, &window));
    sheet->dismiss();
    EXPECT_TRUE(outside({10, 10}, &window));

    // Nor is a press while the application has a modal window up.
    QDialog alert(&window);
    alert.setModal(true);
    alert.show();
    // Makes sure the dialog really is the active modal widget, or the next check would prove
    // nothing about modality.
    ASSERT_EQ(QApplication::activeModalWidget(), &alert);
    EXPECT_FALSE(outside({10, 10}, &window));
    alert.hide();
    EXPECT_TRUE(outside({10, 10}, &window));
}

class UikitUtilityPopover : public ::testing::Test {
protected:
    UikitUtilityPopover()
    {
        window.resize(800, 600);
        window.show();
    }

    UtilityPopover& popover()
    {
        // Created on first use; the builder it is given runs later, when the popover opens, and
        // counts its runs in built.
        if (!m_popover) {
            m_popover = new UtilityPopover(
                [this](QWidget* parent) {
                ++built;
                auto* label = new QLabel(QStringLiteral("Downloads"), parent);
                label->setMinimumHeight(120);
                return label;
                },
                &window);
        }
        return *m_popover;
    }

    void set(bool open, bool reduced = false)
    {
        // Same numbers as the first layout row: a panel 320 wide at 464, in the 800-wide window.
        popover().setState(open, reduced, UtilityPopoverLayout {800, 700}, testing::presetTheme());
    }

    void finishMotion()
    {
        ASSERT_NE(popover().motion(), nullptr);
        // Jumping to the end finishes the animation at once, and the popover is then expected to
        // have let go of it, so motion() must be fetched afresh each time.
        popover().motion()->setCurrentTime(popover().motion()->duration());
        ASSERT_EQ(popover().motion(), nullptr);
    }

    // Widgets need the application before they are built.
    struct ApplicationFirst {
        ApplicationFirst() { testing::testApplication(); }
    } application;
    QWidget window;
    int built = 0;

private:
    UtilityPopover* m_popover = nullptr;
};

TEST_F(UikitUtilityPopover, buildsTheContentOnlyWhenFirstOpened)
{
    set(false);
    // Even a first call that asks for closed starts a motion, which has to be finished before the
    // next step.
    finishMotion();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(popover().content(), nullptr);
    EXPECT_TRUE(popover().testAttribute(Qt::WA_TransparentForMouseEvents));

    // Queries the interface on each call, because the state changes as the popover opens and
    // closes. A missing interface does not count as hidden.
    const auto accessiblyHidden = [&] {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&popover());
        return accessible != nullptr && accessible->state().invisible;
    };
    EXPECT_TRUE(accessiblyHidden());

    set(true);
    EXPECT_FALSE(accessiblyHidden());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&popover())->role(), QAccessible::Grouping);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(popover().isRetained());
    EXPECT_TRUE(popover().isRevealed());
    EXPECT_FALSE(popover().testAttribute(Qt::WA_TransparentForMouseEvents));
    finishMotion();
    EXPECT_EQ(popover().presentation().opacity, 1);
    EXPECT_EQ(popover().presentation().scale, 1);
    EXPECT_TRUE(popover().content()->isVisibleTo(&popover()));
    EXPECT_EQ(popover().panelFrame().width(), 320);

    // A completed close removes the content.
    set(false);
    EXPECT_TRUE(popover().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(accessiblyHidden());
    // Input and accessibility are cut off as soon as closing starts, while the content stays until
    // the motion has ended.
    EXPECT_NE(popover().content(), nullptr);
    finishMotion();
    EXPECT_EQ(popover().content(), nullptr);
    EXPECT_FALSE(popover().isRetained());
}

TEST_F(UikitUtilityPopover, reopeningMidCloseEndsOpenWithTheContentKept)
{
    set(true);
    finishMotion();
    QWidget* content = popover().content();
    // Closing and reopening each raise the revision by one, hence the opened + 2 below, even
    // though the close never completes.
    const std::int64_t opened = popover().revision();

    set(false);
    // A third of the way leaves the opacity strictly between 0 and 1, so a restart from either end
    // would show up in the comparison after reopening.
    popover().motion()->setCurrentTime(popover().motion()->duration() / 3);
    const double midway = popover().presentation().opacity;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    set(true);
    EXPECT_EQ(popover().revision(), opened + 2);
    EXPECT_EQ(popover().content(), content);
    // The opening starts from where the closing had got to.
    EXPECT_DOUBLE_EQ(popover().presentation().opacity, midway);
    finishMotion();
    EXPECT_TRUE(popover().isRevealed());
    EXPECT_TRUE(popover().isRetained());
    EXPECT_EQ(popover().content(), content);
    EXPECT_EQ(popover().presentation().opacity, 1);
}

TEST_F(UikitUtilityPopover, growsOutOfTheButtonUnlessMotionIsReduced)
{
    set(true);
    // One millisecond in, the scale is still near its closed value of 36 / 320 = 0.1125, and the
    // panel is still displaced by more than 9.
    popover().motion()->setCurrentTime(1);
    const UtilityPopover::Presentation start = popover().presentation();
    EXPECT_LT(start.scale, 0.2);
    EXPECT_GT(start.offsetY, 9);
    finishMotion();
    set(false);
    finishMotion();

    set(true, true);
    // With reduced motion only the opacity changes, over 100 ms. Halfway through it is already
    // above 0.5, so the fade runs ahead of a linear one.
    EXPECT_EQ(popover().motion()->duration(), 100);
    popover().motion()->setCurrentTime(50);
    const UtilityPopover::Presentation reduced = popover().presentation();
    EXPECT_EQ(reduced.scale, 1);
    EXPECT_EQ(reduced.offsetY, 0);
    EXPECT_GT(reduced.opacity, 0.5);
    EXPECT_LT(reduced.opacity, 1);
    finishMotion();
    EXPECT_EQ(popover().presentation().opacity, 1);
}

} // namespace
} // namespace plenix::uikit
