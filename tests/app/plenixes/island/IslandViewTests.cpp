// The island's widgets over a real library session: one button per plenix with its identifier,
// value and tooltip, the dot under the shown plenix that follows the swipe position, and the
// click that switches.

#include "app/plenixes/island/PlenixIsland.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTooltip.h"

#include "tests/app/library/session/SessionTesting.h"
#include "tests/app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace plenix::island {
namespace {

class IslandViewTest : public ::testing::Test {
protected:
    IslandViewTest()
    {
        uikit::testing::testApplication();
        auto& session = *window.session;
        std::vector<library::PlenixRecord> catalogue;
        for (const char* name : {"Work", "Untitled Plenix", "Trips"})
            catalogue.push_back(library::testing::plenix(name, "🌊"));
        session.setCatalog(windows.attach(window.session, catalogue));
        // Every scene is resident, so a switch needs nothing from the store.
        for (const library::PlenixRecord& record : catalogue) {
            session.plenixHandles().bindNext(record.id);
            library::PlenixLibrarySessionTestAccess::residentScenes(session).admit(record.id);
            plenixes.push_back(record.id);
        }
        session.ready.set(true);
        session.selected.set(plenixes[0]);
        island = std::make_unique<PlenixIsland>(
            session, swipe, motion, [this] { return reduceMotion; }, nullptr);
        uikit::setBrowserTheme(island.get(), uikit::testing::presetTheme());
        island->setWindowWidth(400);
        island->show();
    }

    double dotCentreX() const { return island->dot()->geometry().x() + PlenixIslandSelectionDot::side / 2; }

    platform::ManualExecutor main;
    library::RegularWindowLibrary windows {main};
    library::testing::Window window {&windows};
    std::vector<PlenixIdentity> plenixes;
    PlenixSwipeSettleAnimation motion;
    PlenixSwipePresentation swipe {motion, uptime};
    bool reduceMotion = true;
    std::unique_ptr<PlenixIsland> island;
};

TEST_F(IslandViewTest, EachPlenixHasAGhostButtonNamedByItsUuidSelectedOrNotWithATooltipOnlyWhenNot)
{
    ASSERT_EQ(island->buttons().size(), 3u);
    EXPECT_EQ(island->strip()->size(), QSize(80, 39));
    EXPECT_EQ(island->size(), QSize(131, 43));
    EXPECT_EQ(island->region(), (PlenixIslandWindowRegion {131, 43, 14}));
    const char* names[] = {"Work", "Home", "Trips"};
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        uikit::ChromeButton* button = island->buttons()[index];
        EXPECT_EQ(button->objectName().toStdString(), "plenix.select." + plenixes[index].text());
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(names[index]));
        EXPECT_EQ(button->accessibilityHint(), QString::fromUtf8(names[index]));
        EXPECT_EQ(button->accessibilityValue(), index == 0 ? "Selected" : "Not selected");
        EXPECT_EQ(button->configuration().variant, uikit::ChromeButtonVariant::ghost);
        EXPECT_EQ(button->configuration().size, uikit::ChromeButtonSize::medium);
        EXPECT_EQ(button->geometry(), QRect(int(28 * index), 10, 24, 24));
        auto* tooltip = button->findChild<uikit::ChromeTooltipTrigger*>();
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(tooltip->isTooltipEnabled(), index != 0);
    }
}

TEST_F(IslandViewTest, TheDotSitsUnderTheShownPlenixAndFollowsEverySwipeStep)
{
    EXPECT_DOUBLE_EQ(dotCentreX(), 10.5);
    EXPECT_DOUBLE_EQ(island->dot()->geometry().y() + 1.5, 36.5);
    EXPECT_TRUE(island->dot()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(island->dot())->state().invisible);
    swipe.begin(1, 3, 1);
    swipe.move(-50, 100, 1.01);
    EXPECT_DOUBLE_EQ(swipe.position.peek().value(), 1.5);
    EXPECT_DOUBLE_EQ(dotCentreX(), 52.5);
    // No name tooltips while a switch runs.
    for (uikit::ChromeButton* button : island->buttons())
        EXPECT_FALSE(button->findChild<uikit::ChromeTooltipTrigger*>()->isTooltipEnabled());
    swipe.reset();
    EXPECT_DOUBLE_EQ(dotCentreX(), 10.5);

    // With reduced motion a new selection moves the dot at once.
    window.session->selected.set(plenixes[2]);
    EXPECT_DOUBLE_EQ(dotCentreX(), 66.5);
    EXPECT_EQ(island->buttons()[2]->accessibilityValue(), "Selected");
}

TEST_F(IslandViewTest, AClickAsksTheSessionAndItsRefusalPutsTheDotBack)
{
    // The session has no store to prepare a scene from, so it refuses the switch.
    int activeChanges = 0;
    const auto observed = swipe.active.subscribe([&] { ++activeChanges; });
    QTest::mouseClick(island->buttons()[2], Qt::LeftButton);
    EXPECT_EQ(window.session->operationError.peek(), "This plenix is open in another window.");
    EXPECT_EQ(activeChanges, 2);
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_EQ(swipe.expected(), 0);
    EXPECT_EQ(window.session->selected.peek(), plenixes[0]);
    EXPECT_DOUBLE_EQ(dotCentreX(), 10.5);
}

TEST_F(IslandViewTest, ARowWiderThanTheAreaScrollsTheSelectionToTheMiddle)
{
    // 80 points of row in 64 points of strip (a 115-point panel): the third plenix's button is
    // scrolled into view.
    island->setWindowWidth(143.75);
    EXPECT_EQ(island->strip()->size(), QSize(64, 39));
    EXPECT_EQ(island->region(), (PlenixIslandWindowRegion {115, 43, 14}));
    EXPECT_EQ(island->scrollOffset(), 0);
    window.session->selected.set(plenixes[2]);
    EXPECT_EQ(island->scrollOffset(), 16);
    // Not while a switch that expects this selection runs; once it ends.
    swipe.click(2, 1, true, 1, [](std::int64_t, std::function<void(bool)>) {});
    window.session->selected.set(plenixes[1]);
    EXPECT_EQ(island->scrollOffset(), 16);
    swipe.reset();
    EXPECT_EQ(island->scrollOffset(), 8);
}

TEST_F(IslandViewTest, ButtonsOfAddedPlenixesFadeInAndOfRemovedOnesFadeOut)
{
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "spring");
        reduceMotion = reduced;
        library::PlenixRecord added = library::testing::plenix("New", "🔥");
        window.session->updateCatalog(added);
        ASSERT_EQ(island->buttons().size(), 4u);
        auto* entering = qobject_cast<QGraphicsOpacityEffect*>(island->buttons()[3]->graphicsEffect());
        ASSERT_NE(entering, nullptr);
        EXPECT_LT(entering->opacity(), 1);
        EXPECT_EQ(island->strip()->size(), QSize(108, 39));

        QPointer<uikit::ChromeButton> leaving = island->buttons()[3];
        window.session->removeFromCatalog(added.id);
        ASSERT_EQ(island->buttons().size(), 3u);
        ASSERT_FALSE(leaving.isNull());
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(plenix::testing::waitFor([&] { return leaving.isNull(); }, 5000));
    }
}

// The spring the chrome shows a settle on, on a clock of the test's: where it is 0.1 s into a
// release is the critically damped S(T, u, t), and a gesture begun there starts where it shows.
TEST(SwipeSettleMotionTest, AReleaseSpringShowsSAtATenthOfASecondAndABeginThereStartsWithoutAJump)
{
    uikit::testing::testApplication();
    PlenixSwipeSettleAnimation motion;
    double clock = 50;
    PlenixSwipePresentation swipe {motion, [&clock] { return clock; }};
    const auto S = [](double T, double u, double t) {
        const double omega = 2 * std::numbers::pi / 0.28;
        return T * (1 - (1 + omega * t) * std::exp(-omega * t)) + u * t * std::exp(-omega * t);
    };
    // From plenix 1 a fifth of the way on at 4 plenixes a second, released at once: back to 1,
    // with the velocity limited to 8 × 0.2.
    swipe.begin(1, 3, 50);
    swipe.move(-20, 100, 50.05);
    swipe.end(false, false, 50.06, [](std::int64_t, std::function<void(bool)>) { FAIL() << "no selection"; });
    ASSERT_NE(motion.animation(), nullptr);
    const double expected = 1.2 + S(-0.2, 1.6, 0.1);
    motion.animation()->setCurrentTime(100);
    ASSERT_TRUE(motion.shown().has_value());
    EXPECT_NEAR(*motion.shown(), expected, 1e-9);
    EXPECT_NEAR(swipe.shownPosition(50.16).value(), expected, 1e-9);
    EXPECT_GT(expected, 1);

    swipe.begin(1, 3, 50.16);
    EXPECT_NEAR(swipe.position.peek().value(), expected, 1e-9);
    EXPECT_EQ(motion.shown(), std::nullopt);
    swipe.move(0, 100, 50.17);
    EXPECT_NEAR(swipe.position.peek().value(), expected, 1e-9);
}

} // namespace
} // namespace plenix::island
