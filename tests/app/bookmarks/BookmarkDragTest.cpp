// The in-app bookmark drag over a real drag space in a real window: the source's threshold and
// pickup, the drop target's removal arming, pointer hand-on, release and edge scrolling, and the
// overlay closing the drag once its end has played.

#include "app/bookmarks/BookmarkDrag.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/UikitTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

using Phase = BookmarkDragSession::Phase;

BookmarkFixture bookmark(const std::string& id)
{
    return {{id}, "Bookmark " + id, "https://" + id + ".example/", {}, nullptr};
}

// Puts a drag session, its overlay and a dock strip into one shown 800 by 600 window. Tests start
// a drag with startBookmark or startTab, steer it with moveTo and end it through the session; the
// overlay and, where a test makes one, the drop target react to those changes by themselves.
class BookmarkDragTest : public ::testing::Test {
protected:
    BookmarkDragTest()
    {
        space.resize(800, 600);
        strip = new QWidget(&space);
        // Covers x 200 to 500 and y 500 to 558 of the space; positions and distances in the tests
        // are worked from these edges.
        strip->setGeometry(200, 500, 300, 58);
        overlay = new BookmarkDragOverlay(session, &space);
        // Reports a listener, so that announcements are made and can be read back through
        // announced().
        overlay->announcer().setListening([] { return true; });
        space.show();
        (void)QTest::qWaitForWindowExposed(&space);
    }

    BookmarkDragSpace drag() { return {&space, session, overlay}; }

    // Starts a drag of entry a with the pointer on the artwork's centre, so the centre later
    // equals the point given to moveTo. The artwork is placed before start, so whatever reacts to
    // the start already finds it there.
    BookmarkDragRequest startBookmark(QPointF at)
    {
        const std::vector entries {bookmark("a"), bookmark("b")};
        BookmarkDragRequest request {platform::Uuid::random(), plenix, {entries[0]}, {entries[0].id, entries[1].id}, 0,
            nullptr};
        session->artwork().begin(at, at);
        session->start(request);
        return request;
    }
    BookmarkDragRequest startTab(QPointF at)
    {
        library::FrameNavigationFixture tab {{"t"}, "Tab", "Tab", std::nullopt, library::FrameIdentity {}, {},
            "https://t.example/"};
        BookmarkDragRequest request {platform::Uuid::random(), plenix, {tab}, {}, std::nullopt, nullptr};
        session->artwork().begin(at, at);
        session->start(request);
        return request;
    }
    void moveTo(QPointF at) { session->artwork().move(at, {0, 0}); }

    // A target over the strip that notes what it is told.
    struct Told {
        // One entry for each pointer report; std::nullopt means the pointer is off the strip.
        std::vector<std::optional<QPointF>> updates;
        int removals = 0;
        std::vector<QPointF> drops;
        std::vector<BookmarkScrollEdge> scrolls;
        int scrollsLeft = 100;
    };
    // Makes a target whose callbacks write to told. The strip is its parent, so it lives until the
    // strip goes or a test deletes it. The removal callback moves the session on with
    // beginRemoval, while the drop callback settles nothing, which lets a test see the drag sent
    // back.
    BookmarkDropTarget& target(bool accepts = true, uikit::ChromeScrollEdges edges = {})
    {
        auto* made = new BookmarkDropTarget(strip, drag());
        made->configure({true, accepts, edges,
            [this](BookmarkScrollEdge edge) {
            told.scrolls.push_back(edge);
            // With scrollsLeft at 3 the calls answer true, true and false, and false ends the
            // scrolling.
            return --told.scrollsLeft > 0;
                         },
            [this](std::optional<QPointF> point) { told.updates.push_back(point); },
            [this](const BookmarkDragRequest&) {
            ++told.removals;
            session->beginRemoval();
        },
            [this](const BookmarkDragRequest&, QPointF point) { told.drops.push_back(point); }});
        return *made;
    }

    QWidget space;
    QWidget* strip = nullptr;
    std::shared_ptr<BookmarkDragSession> session = std::make_shared<BookmarkDragSession>();
    BookmarkDragOverlay* overlay = nullptr;
    const library::PlenixIdentity plenix;
    Told told;
};

// Two distances apply. The removal arms outside a margin tested at 59 and 61 points, and once
// armed it lets go only within 48. The gap keeps a pointer resting near the border from switching
// it on and off.
TEST_F(BookmarkDragTest, RemovalArmsBeyondTheGrownStripInsideTheSpaceForBookmarksOnly)
{
    auto& drop = target();
    EXPECT_FALSE(drop.canRemove({350, 300})) << "no drag";
    startBookmark({350, 520});
    const struct {
        QPointF at;
        bool removable;
    } rows[] = {
        {{350, 520}, false}, // on the strip
        {{350, 441}, false}, // 59 above its top
        {{350, 439}, true},  // 61 above
        {{139, 520}, true},  // 61 left of it
        {{350, 650}, false}, // below the space
        {{-5, 100}, false},  // left of the space
        {{0, 0}, true},      // the space's top-left corner is inside
        {{800, 100}, false}, // its right edge is outside
    };
    for (const auto& row : rows)
        EXPECT_EQ(drop.canRemove(row.at), row.removable) << row.at.x() << "," << row.at.y();

    // Armed, it holds until within 48 points.
    moveTo({350, 400});
    EXPECT_TRUE(session->removalArmed());
    moveTo({350, 447});
    EXPECT_TRUE(session->removalArmed()) << "53 above: still armed";
    moveTo({350, 455});
    EXPECT_FALSE(session->removalArmed()) << "45 above";
    moveTo({350, 700});
    EXPECT_FALSE(session->removalArmed()) << "outside the window";

    startTab({350, 520});
    moveTo({350, 300});
    EXPECT_FALSE(session->removalArmed()) << "a tab is never removable";
}

TEST_F(BookmarkDragTest, ThePointerReachesTheDockAndAReleaseRemovesDropsOrReturns)
{
    // Kept so that it can be deleted before the accepting target is made; otherwise both would
    // answer the same session.
    auto* refusing = &target(false);
    startTab({100, 100});
    moveTo({200, 500});
    // Strip coordinates are the pointer less (200, 500), so this is (299, 57), the last whole
    // point inside a 300 by 58 strip.
    moveTo({499, 557});
    moveTo({500, 520});
    moveTo({350, 558});
    // The left and top edges are inside, right and bottom outside; refused drops still pass on.
    ASSERT_EQ(told.updates.size(), 4u);
    EXPECT_EQ(told.updates[0], QPointF(0, 0));
    EXPECT_EQ(told.updates[1], QPointF(299, 57));
    EXPECT_EQ(told.updates[2], std::nullopt);
    EXPECT_EQ(told.updates[3], std::nullopt);
    // Back over the strip before the release, so the drag returns because drops are refused and
    // not because the pointer is outside.
    moveTo({250, 510});
    session->release();
    EXPECT_TRUE(told.drops.empty()) << "not accepted";
    EXPECT_EQ(session->phase(), Phase::returning);

    // Accepted: dropped at the point in the strip, then sent back as nothing settled it.
    delete refusing;
    told = {};
    target(true);
    startTab({100, 100});
    moveTo({250, 510});
    session->release();
    ASSERT_FALSE(told.drops.empty());
    EXPECT_EQ(told.drops.back(), QPointF(50, 10));
    EXPECT_EQ(session->phase(), Phase::returning);

    // Armed and released away from the dock: removed, not returned.
    startBookmark({350, 520});
    // 200 points above the strip arms the removal. On release the target calls the removal
    // callback, whose beginRemoval keeps the drag from being returned.
    moveTo({350, 300});
    session->release();
    EXPECT_GE(told.removals, 1);
    EXPECT_EQ(session->phase(), Phase::removing);
}

TEST_F(BookmarkDragTest, NearAnEndThatHidesEntriesTheStripScrollsEveryThreeTenthsOfASecond)
{
    target(true, {true, true});
    startBookmark({350, 520});
    // Exactly 16 points in is no zone.
    moveTo({216, 520});
    // Longer than the 0.3 s wait, so a zone that reached 16 points in would have scrolled by now.
    QTest::qWait(450);
    EXPECT_TRUE(told.scrolls.empty());

    // Ten points from the left: after 0.3 s, then every 0.3 s until the dock has no more.
    told.scrollsLeft = 3;
    moveTo({210, 520});
    EXPECT_TRUE(told.scrolls.empty()) << "not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.scrolls.size() == 3; }, 5000));
    // Time for two more scrolls at 0.3 s, had the false answer to the third not ended them.
    QTest::qWait(700);
    EXPECT_EQ(told.scrolls, (std::vector(3, BookmarkScrollEdge::leading))) << "nothing after the dock said no";

    // Switching zones starts the wait again; a release during the wait scrolls nothing.
    told.scrolls.clear();
    told.scrollsLeft = 100;
    moveTo({210, 520});
    // Five points from the right edge at 500. The wait starts over for this zone, so time spent
    // near the left edge does not count.
    moveTo({495, 520});
    QTest::qWait(150);
    session->release();
    QTest::qWait(500);
    EXPECT_TRUE(told.scrolls.empty());
}

TEST_F(BookmarkDragTest, ASourcePicksUpAfterThreePointsOnlyWhileNoOtherDragRuns)
{
    auto* button = new QPushButton(QStringLiteral("Tile"), &space);
    button->setGeometry(300, 505, 40, 40);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    int made = 0;
    // The source asks for its request at the pickup and not at the press, so made counts pickups.
    // It goes with the button, which the deletion at the end relies on.
    new BookmarkDragSource(button, drag(), [&]() -> std::optional<BookmarkDragRequest> {
        ++made;
        const std::vector entries {bookmark("a")};
        return BookmarkDragRequest {platform::Uuid::random(), plenix, {entries[0]}, {entries[0].id}, 0, nullptr};
    });
    // Delivers events straight to the button. As with a real mouse in Qt, a move names no button
    // of its own and reports the held ones in buttons.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPointF global = button->mapToGlobal(QPointF(at));
        QMouseEvent event(type, QPointF(at), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
            Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    };

    // Under three points: no drag, the click works.
    send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    // (2, 1) from the press is about 2.24 points, under the threshold of three.
    send(QEvent::MouseMove, {22, 21}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {22, 21}, Qt::NoButton);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(clicks, 1);

    // Another drag holds the session: nothing starts until it ends; then the pickup is the press.
    const auto other = startTab({10, 10});
    send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    // Ten points is past the threshold, but the session is busy, so no request is made.
    send(QEvent::MouseMove, {30, 20}, Qt::LeftButton);
    EXPECT_EQ(made, 0);
    session->cancel(other.id);
    // The press is still held, so this move can start the drag. It lies 20 to the right of the
    // press, which takes the centre from (320, 525) to (340, 525).
    send(QEvent::MouseMove, {40, 20}, Qt::LeftButton);
    ASSERT_EQ(made, 1);
    ASSERT_TRUE(session->isActive());
    EXPECT_EQ(session->artwork().origin(), QPointF(320, 525)) << "the tile's centre";
    EXPECT_EQ(session->artwork().center(), QPointF(340, 525)) << "moved as far as the pointer since the press";
    // The button's corner is at (300, 505), so (60, -100) in the button is (360, 405) in the
    // space.
    send(QEvent::MouseMove, {60, -100}, Qt::LeftButton);
    EXPECT_EQ(session->artwork().location(), QPointF(360, 405));
    send(QEvent::MouseButtonRelease, {60, -100}, Qt::NoButton);
    EXPECT_EQ(session->phase(), Phase::released);
    EXPECT_EQ(clicks, 1) << "a drag's release is no click";

    // A source that goes while its drag is removing leaves it; otherwise it ends it.
    session->armRemoval(true);
    // Arming is ignored once the drag is released, so it is started again from its own request to
    // get back to tracking.
    session->start(*session->request());
    session->armRemoval(true);
    session->release();
    ASSERT_TRUE(session->beginRemoval());
    delete button;
    EXPECT_TRUE(session->isActive());
}

TEST_F(BookmarkDragTest, TheOverlayPlaysEachEndAndClosesTheDrag)
{
    const struct {
        const char* name;
        std::function<void(BookmarkDragSession&)> end;
        bool reduced;
    } rows[] =
        {
            {"returning", [](auto& s) { s.returnToSource(); }, false},
            {"removing",
                [](auto& s) {
        s.armRemoval(true);
        s.release();
        s.beginRemoval();
             },
                false},
            {"settling",
                [](auto& s) {
        s.release();
        s.settle();
             },
                false},
      {"returning, reduced motion", [](auto& s) { s.returnToSource(); }, true},
      };
    overlay->setDestination([](const BookmarkDragRequest&) { return std::optional(QRectF(280, 500, 40, 40)); });
    for (const auto& row : rows) {
        // Captured by value, since the overlay keeps the callback beyond this pass of the loop.
        overlay->setReduceMotion([reduced = row.reduced] { return reduced; });
        startBookmark({100, 100});
        moveTo({400, 300});
        QCoreApplication::processEvents();
        EXPECT_TRUE(overlay->carrying()) << row.name;
        EXPECT_EQ(overlay->drawnCenter(), QPointF(400, 300)) << row.name;
        row.end(*session);
        if (row.reduced) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(session->isActive()) << row.name << ": closed at once";
            continue;
        }
        EXPECT_TRUE(session->isActive()) << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isActive(); }, 3000)) << row.name;
        EXPECT_FALSE(overlay->carrying()) << row.name;
    }

    // A tab dropped into the dock lands its addition as the artwork arrives.
    BookmarkAdditionPresentation feedback;
    overlay->setFeedback(&feedback);
    overlay->setReduceMotion([] { return false; });
    const auto tab = startTab({100, 100});
    session->release();
    // The flight begins before the addition is presented. An addition made by drag stays waiting
    // in the model until the overlay lands it on arrival.
    session->settle();
    feedback.presentAddition(BookmarkAddition {BookmarkAddition::Added {bookmark("n")}}, {plenix, tab.origin.tab()->id},
        BookmarkAdditionPresentation::Transfer::drag);
    EXPECT_EQ(feedback.phase(), BookmarkAdditionPresentation::Phase::waiting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isActive(); }, 3000));
    EXPECT_EQ(feedback.phase(), BookmarkAdditionPresentation::Phase::landed);
}

TEST_F(BookmarkDragTest, AnArmedRemovalShowsRemoveAndIsAnnounced)
{
    overlay->setTheme([] { return uikit::testing::presetTheme(); });
    target();
    startBookmark({350, 520});
    moveTo({350, 300});
    QCoreApplication::processEvents();
    ASSERT_NE(overlay->removeCapsule(), nullptr);
    EXPECT_TRUE(overlay->removeCapsule()->isVisible());
    EXPECT_EQ(overlay->removeCapsule()->content().text, "Remove");
    ASSERT_FALSE(overlay->announcer().announced().empty());
    EXPECT_EQ(overlay->announcer().announced().back(), "Release to remove bookmark");
    moveTo({350, 520});
    EXPECT_FALSE(overlay->removeCapsule()->isVisible());
}

TEST_F(BookmarkDragTest, APickedUpTabGrowsFromHalfSizeAndABookmarkShowsLifted)
{
    const struct {
        const char* name;
        bool tab;
        bool reduced;
        double first;
        double lifted;
    } rows[] = {
        {"tab", true, false, 0.5, 1.0},
        {"bookmark", false, false, 1.1, 1.1},
        {"tab, reduced motion", true, true, 0.5, 1.0},
        {"bookmark, reduced motion", false, true, 1.0, 1.0},
    };
    for (const auto& row : rows) {
        overlay->setReduceMotion([reduced = row.reduced] { return reduced; });
        if (row.tab)
            startTab({100, 100});
        else
            startBookmark({100, 100});
        // Read before the event loop runs again, so this is the scale the pickup starts from: 0.5
        // for a tab, 1.1 for a bookmark, and 1.0 for a bookmark with reduced motion.
        EXPECT_DOUBLE_EQ(overlay->drawnScale(), row.first) << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(overlay->drawnScale() - row.lifted) < 1e-3; }, 2000))
            << row.name;
        if (row.reduced) {
            EXPECT_DOUBLE_EQ(overlay->drawnScale(), row.lifted) << row.name << ": no animation";
        }
        session->cancel(std::nullopt);
    }
}

TEST(BookmarkDragOverlayVelocity, TheReleaseSpeedIsThePointersAlongTheMoveClampedToFour)
{
    // The expected speed is the velocity along the move divided by the move's length, in moves per
    // second. For the diagonal, (30 x 30 + 40 x 40) / 2500 = 1. A speed of 1000 over 100 points
    // would be 10 and is cut to 4. A target 0.71 points away gives 0, where the division would
    // have reached the limit.
    const struct {
        const char* name;
        QSizeF velocity;
        QPointF target;
        double expected;
    } rows[] = {
        {"toward the target", {100, 0}, {100, 0}, 1},
        {"away from it", {-50, 0}, {100, 0}, -0.5},
        {"across the move", {0, 300}, {100, 0}, 0},
        {"clamped above", {1000, 0}, {100, 0}, 4},
        {"clamped below", {-1000, 0}, {100, 0}, -4},
        {"a target within a point", {500, 500}, {0.5, 0.5}, 0},
        {"diagonal", {30, 40}, {30, 40}, 1},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(BookmarkDragOverlay::releaseVelocity(row.velocity, {0, 0}, row.target), row.expected, 1e-9)
            << row.name;
}

TEST_F(BookmarkDragTest, ReleaseFlightsShrinkReturningTabsFadeReducedRemovalsAndFollowAMovingDestination)
{
    overlay->setReduceMotion([] { return false; });
    // A tab sent back flies to its pickup point and ends at half size.
    startTab({100, 100});
    moveTo({400, 300});
    session->returnToSource();
    // Sampled at each poll, so the smallest value seen may lie a little above the final half size;
    // the limit of 0.55 allows for that.
    double least = 1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
        least = std::min(least, overlay->drawnScale());
        return !session->isActive();
        },
        3000));
    EXPECT_LT(least, 0.55);

    // A removal shrinks to nothing where it was let go; with reduced motion it fades at its size.
    for (const bool reduced : {false, true}) {
        overlay->setReduceMotion([reduced] { return reduced; });
        startBookmark({100, 100});
        moveTo({400, 300});
        QCoreApplication::processEvents();
        const double lifted = overlay->drawnScale();
        session->armRemoval(true);
        session->release();
        session->beginRemoval();
        // Updated only while the drag is active, so they end as the last values seen before the
        // overlay closed it.
        double scale = lifted, opacity = 1;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
            if (session->isActive()) {
                scale = overlay->drawnScale();
                opacity = overlay->drawnOpacity();
            }
            return !session->isActive();
            },
            3000))
            << reduced;
        EXPECT_EQ(overlay->drawnCenter(), QPointF(400, 300)) << reduced;
        if (reduced) {
            EXPECT_DOUBLE_EQ(scale, lifted);
            EXPECT_LT(opacity, 0.5);
        } else {
            EXPECT_LT(scale, 0.2);
            EXPECT_DOUBLE_EQ(opacity, 1);
        }
    }

    // A destination that moves mid-flight turns the artwork toward it.
    overlay->setReduceMotion([] { return false; });
    // The destination callback captures this by reference, so moving it changes the answer, and
    // destinationChanged makes the overlay take it up.
    QRectF tile(280, 500, 40, 40);
    overlay->setDestination([&tile](const BookmarkDragRequest&) { return std::optional(tile); });
    startBookmark({100, 100});
    moveTo({400, 300});
    session->release();
    session->settle();
    QTest::qWait(60);
    // The destination has to change in mid-flight; if the animation had ended within 60 ms, the
    // case would prove nothing.
    ASSERT_TRUE(session->isActive());
    tile.moveTo(580, 500);
    overlay->destinationChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isActive(); }, 3000));
    EXPECT_NEAR(overlay->drawnCenter().x(), 600, 1);
    EXPECT_NEAR(overlay->drawnCenter().y(), 520, 1);

    // A release that nothing resolves closes a second later.
    startBookmark({100, 100});
    session->release();
    // Started just after the release, so it can read slightly less than the full second; the limit
    // of 900 ms leaves room.
    QElapsedTimer released;
    released.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isActive(); }, 3000));
    EXPECT_GT(released.elapsed(), 900);
}

TEST_F(BookmarkDragTest, EscapeSendsACarriedItemBack)
{
    auto* field = new QPushButton(QStringLiteral("Field"), &space);
    field->setFocus();
    startTab({100, 100});
    moveTo({400, 300});
    // The key goes to another widget and not to the overlay, so Escape has to be caught outside
    // the overlay's own key handling.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(session->phase(), Phase::returning);
    // Once returning, Escape is the window's again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isActive(); }, 3000));
}

TEST_F(BookmarkDragTest, TheCarriedArtworkIsDrawnAtTheProminentSizeTimesItsScale)
{
    // Reduced motion brings a bookmark to a scale of exactly 1.0, so the square is drawn at its
    // plain size.
    overlay->setReduceMotion([] { return true; });
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    overlay->carry(uikit::ChromeContentArtworkSource::site(red));
    startBookmark({100, 100});
    moveTo({400, 300});
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->drawnScale() == 1.0; }, 2000));
    const QImage drawn = overlay->grab().toImage();
    const double ratio = drawn.devicePixelRatio();
    // The grabbed image is in device pixels, so points are multiplied by the pixel ratio first.
    // The loose colour limits allow for blending.
    const auto redAt = [&](QPointF p) {
        return drawn.pixelColor((p * ratio).toPoint()).red() > 200
            && drawn.pixelColor((p * ratio).toPoint()).green() < 60;
    };
    EXPECT_TRUE(redAt({400, 300}));
    EXPECT_TRUE(redAt({392, 300}));
    EXPECT_FALSE(redAt({425, 300})) << "the 40-point square ends 20 points from the centre";
    EXPECT_FALSE(redAt({200, 200}));
    session->cancel(std::nullopt);
}

} // namespace
} // namespace plenix::bookmarks
