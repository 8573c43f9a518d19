/*
 * Checks the tab list from its arithmetic up to the live widget: slot and rail geometry, the
 * motion springs, the delayed reveal of a selection, and then scrolling, focus, row movement and
 * edge fades in a shown window. Code that defers work gets a yield which the test drains by hand,
 * so a state can be checked both before and after the deferred step. The widget tests share one
 * pattern: build inputs, make a list from a copy of them, change the inputs and pass them in
 * again. Expected offsets come from the same slot function that the geometry test pins to plain
 * numbers.
 */
#include "app/commandbar/UnreadTabs.h"
#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/rail/FrameNavigationList.h"
#include "app/frames/rail/FrameNavigationMotion.h"
#include "app/frames/rail/RevealSelectedTab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace plenix::frames::rail {
namespace {

using namespace list_geometry;

// Work the code queues behind its one yield, run when the test says.
struct ManualYield {
    // Kept in the order of arrival and run from the front, so two reveals queued one after the
    // other also run in that order.
    std::deque<std::function<void()>> queued;
    MainYield yield()
    {
        // The returned function holds a pointer to this object, so the ManualYield has to outlive
        // whatever was given the yield.
        return [this](std::function<void()> work) { queued.push_back(std::move(work)); };
    }
    void runAll()
    {
        // Each piece of work leaves the queue before it runs, so it may queue more without
        // disturbing the loop. Work added that way runs in the same call, and the queue is empty
        // on return.
        while (!queued.empty()) {
            auto work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }
};

// Row models with fixed answers. Tests vary just the two public members: a frame counts as live
// once its id text has an entry in targets.
class ListRowModels final : public TabRowModels {
public:
    bool hasLibrary() const override { return true; }
    bool focusMode() const override { return false; }
    bool isPrivate() const override { return false; }
    bool allowsBranchEditing() const override { return false; }
    const commandbar::UnreadTabs* unread() const override { return &unreadTabs; }
    std::optional<FrameTarget> target(const Identity<FrameTag>& frame) const override
    {
        const auto found = targets.find(frame.text());
        return found == targets.end() ? std::nullopt : std::optional<FrameTarget>(found->second);
    }
    commandbar::UnreadTabs unreadTabs;
    std::map<std::string, FrameTarget> targets;
};

// Makes count entries whose ids are the prefix and a running number from zero, so entries(3) gives
// tab0, tab1 and tab2. Tests can therefore name a row by its slot, as long as nothing has been
// removed.
std::vector<FrameNavigationFixture> entries(int count, const char* prefix = "tab")
{
    std::vector<FrameNavigationFixture> made;
    for (int index = 0; index < count; ++index) {
        const std::string id = prefix + std::to_string(index);
        made.emplace_back(ID {id}, id, id, 1, std::nullopt, library::FrameNavigationArtworkKind {}, std::nullopt);
    }
    return made;
}

TEST(TabListGeometry, EntryFromTopEdgesAndContentHeightFollowTheFixedPitch)
{
    // top is where the content starts relative to the visible area, so it falls as the list
    // scrolls. The index is (-top - 8) / 33 rounded down and held within the entries: -107 gives
    // 99 / 33 = 3, while 12 gives a negative value and so slot 0.
    struct Case {
        double top;
        std::size_t count;
        std::optional<std::size_t> first;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::initializer_list<Case> {{-8 - 33 * 3, 10, 3}, // exactly slot k
             {-8 - 33 * 3 + 0.01, 10, 2},                                   // a little less scrolled: k − 1
             {-8, 10, 0}, {12, 10, 0},                                      // pulled down at the start
             {-100, 10, 2},                                                 // 92 / 33 ≈ 2.79
             {-5000, 10, 9},                                                // past the end: the last
             {0, 0, std::nullopt},                                          // no entries
             {nan, 10, std::nullopt}}) {
        EXPECT_EQ(firstVisibleIndex(c.top, c.count), c.first) << c.top << " of " << c.count;
    }
    // No top fade up to half a point of scroll; the bottom fades while rows lie below.
    EXPECT_FALSE(edges(-0.5, 300, 200).leading);
    EXPECT_TRUE(edges(-0.51, 300, 200).leading);
    // The bottom edge has the same half-point tolerance: content of 200.6 in a height of 200
    // leaves 0.6 below and fades, exactly 0.5 does not.
    EXPECT_TRUE(edges(0, 200.6, 200).trailing);
    EXPECT_FALSE(edges(0, 200.5, 200).trailing);
    EXPECT_EQ(contentHeight(0), 0);
    // One entry takes 8 above, 32 for the row and 4 below, 44 in all. Each further entry adds the
    // pitch of 33, so five give 44 + 4 * 33 = 176, and slot 4 starts at 8 + 4 * 33 = 140.
    EXPECT_EQ(contentHeight(1), 44);
    EXPECT_EQ(contentHeight(5), 176);
    EXPECT_EQ(slotTop(0), 8);
    EXPECT_EQ(slotTop(4), 140);
    EXPECT_EQ(captureControlIdentifier(ID {"tab7"}), "frame.microphone.tab7");
}

TEST(TabRailGeometry, HeightsWidthsAndHostValuesFollowTheTabCountAndWindow)
{
    // The rail's height is the list plus the footer. Five tabs need 176, which fits, so the rail
    // is 176 + 42 = 218; a hundred tabs need far more than the 598 left and are cut to that. With
    // no tab the footer loses the 2 points of the separator and gains 4 points of top padding.
    struct Case {
        std::size_t count;
        double window;
        double width;
        double list;
        double footer;
        double rail;
    };
    for (const Case& c : std::initializer_list<Case> {{100, 800, 32, 598, 42, 640}, // min(680, 640) − 42
             {100, 100, 32, 0, 42, 42},                                             // the available height clamps at 0
             {0, 800, 32, 0, 40, 40},                                               // no tab: no separator
             {1, 800, 32, 44, 42, 86}, {5, 800, 72, 176, 42, 218}}) {
        const RailGeometry geometry = railGeometry(c.count, c.window, c.width);
        EXPECT_EQ(geometry.listHeight, c.list) << c.count << " in " << c.window;
        EXPECT_EQ(geometry.footerHeight, c.footer);
        EXPECT_EQ(geometry.railHeight, c.rail);
        EXPECT_EQ(geometry.width, c.width + 8);
        EXPECT_EQ(geometry.separator, c.count > 0);
        EXPECT_EQ(geometry.footerTopPadding, c.count > 0 ? 0 : 4);
    }
    const RailGeometry none = railGeometry(0, 800, 32);
    // The tracking area is 8 wider than the rail: 32 + 8 + 8 = 48, and 72 + 8 + 8 = 88 with wide
    // entries.
    EXPECT_EQ(focusRailHostValues(none, 800, false, true, true, false).tracking, QSizeF(48, 40));
    EXPECT_EQ(focusRailHostValues(railGeometry(3, 800, 72), 800, false, true, true, false).tracking.width(), 88);
    // The passage is half of what the rail leaves of the window, (800 - 40) / 2 = 380. In the last
    // of these cases the rail of 42 is taller than the window of 20, and the negative result is
    // held at 0.
    EXPECT_EQ(focusRailHostValues(none, 800, false, true, true, false).passageBelow, 380);
    EXPECT_EQ(focusRailHostValues(none, 800, true, true, true, false).passageBelow, 0);
    EXPECT_EQ(focusRailHostValues(railGeometry(100, 100, 32), 20, false, true, true, false).passageBelow, 0);
    EXPECT_EQ(focusRailHostValues(none, 800, false, true, true, false).edge, Qt::LeftEdge);

    EXPECT_EQ(railAccessibleName(1), "Tab navigation, 1 tab");
    EXPECT_EQ(railAccessibleName(0), "Tab navigation, 0 tabs");
    EXPECT_EQ(railAccessibleName(3), "Tab navigation, 3 tabs");

    // The first and the last plenix have one neighbour column, a single one none.
    EXPECT_EQ(columnRange(0, 4), std::make_pair(std::size_t(0), std::size_t(2)));
    // Ranges are half open: index 3 of 4 gives columns 2 and 3. An index past the end, as 4 of 4
    // below, gives an empty range.
    EXPECT_EQ(columnRange(3, 4), std::make_pair(std::size_t(2), std::size_t(4)));
    EXPECT_EQ(columnRange(1, 4), std::make_pair(std::size_t(0), std::size_t(3)));
    EXPECT_EQ(columnRange(0, 1), std::make_pair(std::size_t(0), std::size_t(1)));
    EXPECT_EQ(columnRange(4, 4), std::make_pair(std::size_t(0), std::size_t(0)));

    // The opening anchor only for the exact height, and never in focus mode.
    FrameNavigationDraft draft(entries(3));
    draft.setTopEntry(ID {"tab2"});
    EXPECT_EQ(openingAnchor(&draft, false, 110), std::nullopt) << "no height kept";
    // A kept height is needed as well as a top entry. The comparison is strict, so half a point of
    // difference already drops the anchor, as does having no draft.
    draft.setViewportHeight(110);
    EXPECT_EQ(openingAnchor(&draft, false, 110), ID {"tab2"});
    EXPECT_EQ(openingAnchor(&draft, false, 110.5), std::nullopt);
    EXPECT_EQ(openingAnchor(&draft, true, 110), std::nullopt);
    EXPECT_EQ(openingAnchor(nullptr, false, 110), std::nullopt);
}

TEST(RailMotion, SpringsAreCriticallyDampedWithTheirResponses)
{
    EXPECT_EQ(FrameNavigationMotion::height(), uikit::ChromeMotion::layout());
    EXPECT_NEAR(FrameNavigationMotion::position().spring.response(), 0.15, 1e-9);
    EXPECT_NEAR(FrameNavigationMotion::position().spring.dampingRatio(), 1, 1e-9);
    EXPECT_EQ(FrameNavigationMotion::position().blendDuration, 0);
    // Samples the spring against the closed formula at several times, so the two ways of computing
    // the same movement cannot drift apart unnoticed.
    for (const double t : {0.01, 0.05, 0.1, 0.3})
        EXPECT_NEAR(FrameNavigationMotion::position().spring.value(t), FrameNavigationMotion::progress(t, 0.15), 1e-9)
            << t;
    EXPECT_EQ(FrameNavigationMotion::progress(0, 0.15), 0);
}

TEST(RevealSelectedTabTest, RevealsChangesOnceAfterOneYieldAndCancelsStaleOnes)
{
    ManualYield yield;
    std::vector<std::string> scrolled;
    RevealSelectedTab reveal(yield.yield(), [&](const ID& id) { scrolled.push_back(id.rawValue); });
    // The first update just sets what later ones are compared with. From then on a different id
    // queues a reveal.
    reveal.update(ID {"a"});
    yield.runAll();
    EXPECT_TRUE(scrolled.empty()) << "the initial selection is not revealed";

    reveal.update(ID {"b"});
    EXPECT_TRUE(scrolled.empty()) << "only after the yield";
    yield.runAll();
    EXPECT_EQ(scrolled, std::vector<std::string> {"b"});
    reveal.update(ID {"b"});
    yield.runAll();
    EXPECT_EQ(scrolled.size(), 1u) << "the same id again does not scroll";

    // Both changes arrive before the queue runs. The reveal of c finds itself out of date, so d is
    // the one id added.
    reveal.update(ID {"c"});
    reveal.update(ID {"d"});
    yield.runAll();
    EXPECT_EQ(scrolled, (std::vector<std::string> {"b", "d"})) << "a change during a pending reveal cancels it";

    reveal.update(ID {"e"});
    reveal.update(std::nullopt);
    yield.runAll();
    EXPECT_EQ(scrolled.size(), 2u) << "none scrolls nothing, and cancels the pending one";
}

class TabListTest : public ::testing::Test {
protected:
    // The window has to be active as well as exposed, because the key tests rely on hasFocus(),
    // which is false in an inactive window. A failed assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        window.resize(120, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Builds inputs for a list whose rows can be compared across calls, since they share the
    // fixture's plenix. The save callback writes into saved and savedHeight, so these hold the
    // latest save from whichever list made it.
    FrameNavigationListInputs inputs(int count, double height, std::optional<ID> selected = std::nullopt)
    {
        FrameNavigationListInputs made;
        made.entries = entries(count);
        made.plenix = plenix;
        made.selection = RailSelection::fixed(selected);
        made.height = height;
        made.saveAnchor = [this](const std::optional<ID>& top, double at) {
            saved = top;
            savedHeight = at;
        };
        return made;
    }
    // The list belongs to the window and goes with it unless a test deletes it sooner. It takes
    // its inputs by value, so a test may go on changing its own copy and hand it back through
    // setInputs().
    FrameNavigationList* list(FrameNavigationListInputs given, CaptureControlFactory capture = {})
    {
        auto* made = new FrameNavigationList(std::move(given), models, std::move(capture), yield.yield(), &window);
        made->move(4, 0);
        made->show();
        return made;
    }

    ListRowModels models;
    ManualYield yield;
    Identity<PlenixTag> plenix;
    std::optional<ID> saved;
    double savedHeight = -1;
    // Last, so the lists and rows go before the models they read.
    QWidget window;
};

TEST_F(TabListTest, OpeningAnchorAndResizeRevealPutTheirRowOnTopAfterOneYield)
{
    auto given = inputs(20, 200, ID {"tab5"});
    given.initialAnchor = ID {"tab12"};
    FrameNavigationList* shown = list(given);
    EXPECT_EQ(shown->scrollOffset(), 0) << "nothing before the yield";
    yield.runAll();
    // Slot 12 starts at 8 + 12 * 33 = 404. Twenty entries are 671 high, so with a height of 200
    // the list can scroll to 471 and the row really reaches the top. Another 67 points remain
    // below, hence both edges fade.
    EXPECT_EQ(shown->scrollOffset(), int(slotTop(12)));
    EXPECT_EQ(shown->location().firstVisible, ID {"tab12"});
    EXPECT_FALSE(shown->needsOpeningAnchor());
    EXPECT_TRUE(shown->location().edges.leading);
    EXPECT_TRUE(shown->location().edges.trailing);

    // Two height changes before the first scroll: the second run puts the selection on top.
    given.height = 150;
    shown->setInputs(given);
    given.height = 170;
    shown->setInputs(given);
    // Each height change queues its own piece of work. Neither has run yet, so this also shows
    // that setInputs() does not scroll by itself.
    ASSERT_EQ(yield.queued.size(), 2u);
    yield.runAll();
    EXPECT_EQ(shown->scrollOffset(), int(slotTop(5)));
    EXPECT_FALSE(shown->needsResizeReveal());
}

TEST_F(TabListTest, AHeightChangeWhileHiddenPutsTheSelectionOnTopWhenShownAndIsSavedIfNeverShown)
{
    auto given = inputs(20, 200, ID {"tab9"});
    given.isVisible = false;
    given.initialAnchor = ID {"tab2"};
    FrameNavigationList* shown = list(given);
    yield.runAll();
    EXPECT_EQ(shown->scrollOffset(), 0) << "hidden: nothing scrolls";
    // The new height is remembered while hidden and outranks the opening anchor once shown: slot 9
    // at 305 is expected, not slot 2 at 74.
    given.height = 180;
    shown->setInputs(given);
    yield.runAll();
    EXPECT_TRUE(shown->needsResizeReveal());
    given.isVisible = true;
    shown->setInputs(given);
    yield.runAll();
    EXPECT_EQ(shown->scrollOffset(), int(slotTop(9))) << "the selection, not the opening anchor";

    // A list that goes after a resize it never revealed saves its selection, not its top row.
    auto other = inputs(20, 200, ID {"tab7"});
    FrameNavigationList* second = list(other);
    yield.runAll();
    other.isVisible = false;
    other.height = 120;
    second->setInputs(other);
    // Deleting the list is what triggers the save here. The saved height is the new 120, not the
    // 200 the list was built with.
    delete second;
    EXPECT_EQ(saved, ID {"tab7"});
    EXPECT_EQ(savedHeight, 120);

    // Otherwise the entry at the top.
    auto third = inputs(20, 200, ID {"tab1"});
    third.initialAnchor = ID {"tab4"};
    FrameNavigationList* last = list(third);
    yield.runAll();
    // Leaving the screen saves too, without the list being destroyed.
    last->disappear();
    EXPECT_EQ(saved, ID {"tab4"});
    EXPECT_EQ(savedHeight, 200);
}

TEST_F(TabListTest, ArrowKeysMoveFocusBetweenRowsAndAreConsumedAtTheEnds)
{
    auto given = inputs(3, 200, ID {"tab0"});
    library::FrameRecord record;
    record.name = "shared";
    record.content = library::FrameContent::webpage("https://shared.test/");
    // Gives the one real record a live target before the list is built. The other three entries
    // have none, so the factory below is expected to run once.
    models.targets[record.id.text()] = FrameTarget {1, 2};
    given.entries.push_back(FrameNavigationFixture(record));
    std::vector<QString> made;
    FrameNavigationList* shown =
        list(given, [&](const FrameTarget&, const QString& identifier, const ID&, QWidget* parent) {
            auto* control = new QWidget(parent);
            control->setObjectName(identifier);
            // Without a focus policy of its own the control could still be focused by setFocus(),
            // but strong focus makes it reachable by Tab and by click as a real control would be.
            control->setFocusPolicy(Qt::StrongFocus);
            control->resize(32, 24);
            made.push_back(identifier);
            return control;
        });
    yield.runAll();
    const ID sharedID = given.entries.back().id;
    ASSERT_EQ(made, std::vector<QString> {captureControlIdentifier(sharedID)});
    ASSERT_NE(shown->captureControl(sharedID), nullptr);
    EXPECT_EQ(shown->captureControl(ID {"tab0"}), nullptr) << "no live frame, no control";

    const auto rows = shown->rows();
    ASSERT_EQ(rows.size(), 4u);
    rows[0]->setFocus();
    ASSERT_TRUE(rows[0]->hasFocus());
    // Delivers the key straight to a widget and reports whether it was taken. Qt offers an ignored
    // key to the parent widgets in turn, so true can also mean that the list accepted it on the
    // row's behalf.
    const auto press = [](QWidget* to, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(rows[0], Qt::Key_Up)) << "Up on the first row is consumed";
    EXPECT_TRUE(rows[0]->hasFocus());
    EXPECT_TRUE(press(rows[0], Qt::Key_Down));
    EXPECT_TRUE(rows[1]->hasFocus());
    rows[3]->setFocus();
    EXPECT_TRUE(press(rows[3], Qt::Key_Down)) << "Down on the last row is consumed";
    EXPECT_TRUE(rows[3]->hasFocus());

    // Focus on the sharing control passes the arrows on.
    shown->captureControl(sharedID)->setFocus();
    EXPECT_FALSE(press(shown->captureControl(sharedID), Qt::Key_Up));
    EXPECT_TRUE(shown->captureControl(sharedID)->hasFocus());

    // Hidden, the list neither takes the keys nor scrolls to a requested row.
    given.isVisible = false;
    shown->setInputs(given);
    rows[1]->setFocus();
    EXPECT_FALSE(press(rows[1], Qt::Key_Down));
}

TEST_F(TabListTest, ARequestedRowScrollsIntoViewOnlyWhileVisibleAndRemovedRowsFollowersSpringUp)
{
    auto given = inputs(20, 120, ID {"tab0"});
    FrameNavigationList* shown = list(given);
    yield.runAll();
    given.isVisible = false;
    shown->setInputs(given);
    yield.runAll();
    shown->requestFocus(ID {"tab10"});
    EXPECT_EQ(shown->scrollOffset(), 0);
    given.isVisible = true;
    shown->setInputs(given);
    yield.runAll();
    shown->requestFocus(ID {"tab10"});
    // The least movement: the row's bottom at the visible area's bottom.
    EXPECT_EQ(shown->scrollOffset(), int(slotTop(10) + 32 - 120));
    shown->scrollToOffset(0);

    // Tab 1 goes: tab 2 moves up to slot 1 along the 0.15 s spring.
    FrameNavigationEntry* follower = shown->row(ID {"tab2"});
    given.entries.erase(given.entries.begin() + 1);
    shown->setInputs(given);
    EXPECT_EQ(shown->row(ID {"tab1"}), nullptr);
    // The target changes at once while the widget's own position lags behind: it goes from 74 to
    // 41.
    EXPECT_EQ(shown->rowTarget(ID {"tab2"}), QPoint(0, int(slotTop(1))));
    EXPECT_EQ(follower->y(), int(slotTop(2))) << "it starts where it stood";
    // At 60 ms the spring is still under way, so the row must lie strictly between both slots. The
    // longer wait below lets it settle.
    QTest::qWait(60);
    EXPECT_LT(follower->y(), int(slotTop(2)));
    EXPECT_GT(follower->y(), int(slotTop(1)));
    QTest::qWait(400);
    EXPECT_EQ(follower->y(), int(slotTop(1)));

    // Under reduce motion the rows jump.
    given.reduceMotion = true;
    // Index 1 now holds tab2, since tab1 has already gone, so tab3 is the row that moves up.
    given.entries.erase(given.entries.begin() + 1);
    shown->setInputs(given);
    EXPECT_EQ(shown->row(ID {"tab3"})->y(), int(slotTop(1)));
}

TEST_F(TabListTest, TheVisibleAreaFadesTheEdgesBehindWhichRowsLie)
{
    // Over a white ground, how dark the rows' artwork shows in a band of the visible area; rows
    // look alike, so a band and the band three rows away show the same unless one is faded.
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    auto given = inputs(30, 200, ID {"tab0"});
    FrameNavigationList* shown = list(given);
    yield.runAll();
    // Returns how far the darkest pixel in a band 12 high lies from white, so 0 is an empty
    // ground. A fade mixes the rows with the ground and lowers the value.
    const auto darkness = [&](int top) {
        const QImage image = window.grab(QRect(shown->pos(), shown->size())).toImage();
        int darkest = 255;
        for (int y = top; y < top + 12; ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return 255 - darkest;
    };
    // The reference lies 3 * 33 = 99 higher, at the same place within its row. It must exceed 40,
    // which proves that artwork was drawn there, and the faded band must stay below 80 percent of
    // it.
    const int bottom = darkness(200 - 12), bottomReference = darkness(200 - 12 - 99);
    EXPECT_GT(bottomReference, 40);
    EXPECT_LT(bottom * 10, bottomReference * 8) << bottom << " vs " << bottomReference;
    EXPECT_GE(darkness(0) * 10, darkness(99) * 9) << "not scrolled: no top fade";
    // Stops at 173 + 10 = 183, inside row 5, so the top band cuts through a row instead of falling
    // on the gap between two.
    shown->scrollToOffset(int(slotTop(5)) + 10);
    const int top = darkness(0), topReference = darkness(99);
    EXPECT_LT(top * 10, topReference * 8) << top << " vs " << topReference;
}

} // namespace
} // namespace plenix::frames::rail
