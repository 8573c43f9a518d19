// The triggers, the overlay's resolution and Escape in a real window on the test run's display,
// with a fake clock under the presentation's timers.
#include "app/frames/preview/FramePreviewHost.h"
#include "app/frames/preview/FramePreviewPlacement.h"
#include "app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace plenix::frames::preview {
namespace {

using namespace std::chrono_literals;
using Request = FramePreviewPresentation::Request;
using testing::waitFor;

// A trailing card starts 8 beyond the anchor's right edge and 4 above its top: 12 + 220 + 8 = 240
// and 200 - 4 = 196. A card above is centred on the anchor with a gap of 12: 500 + 24 - 120 = 404
// and 740 - 12 - 180 = 548. Both are then held 8 inside the area, and the bridge is the strip that
// joins anchor and card.
TEST(FramePreviewPlacementTable, CardAndBridgeStandBesideATabOrAboveABookmarkInsideTheArea)
{
    struct Case {
        const char* name;
        QSizeF area;
        QRectF anchor;
        Request::Placement side;
        QSizeF card;
        QPointF at;
        QRectF bridge;
    };
    const auto trailing = Request::Placement::trailing;
    const auto above = Request::Placement::above;
    // Near the bottom, y stops at 800 - 8 - 300 = 492 instead of 636. At the leading edge 34 - 120
    // = -86 becomes 8, and at the trailing edge 1054 becomes 1200 - 8 - 240 = 952. Where the card
    // has to overlap the anchor, in the short and narrow areas, the bridge gets a zero height or
    // width, not a negative one. In the ten point area the far limit, 10 - 8 - 0 = 2, wins over
    // the near margin of 8.
    const Case cases[] = {
        {"tab", {1200, 800}, {12, 200, 220, 32}, trailing, {240, 300}, {240, 196}, {232, 200, 8, 32}},
        {"tab near the bottom", {1200, 800}, {12, 640, 220, 32}, trailing, {240, 300}, {240, 492}, {232, 640, 8, 32}},
        {"dock", {1200, 800}, {500, 740, 48, 40}, above, {240, 180}, {404, 548}, {500, 728, 48, 12}},
        {"dock at the leading edge", {1200, 800}, {10, 740, 48, 40}, above, {240, 180}, {8, 548}, {10, 728, 48, 12}},
        {"dock at the trailing edge", {1200, 800}, {1150, 740, 48, 40}, above, {240, 180}, {952, 548},
            {1150, 728, 48, 12}},
        {"short area", {1200, 150}, {500, 100, 48, 40}, above, {240, 180}, {404, 8}, {500, 188, 48, 0}},
        {"narrow area", {200, 600}, {12, 200, 150, 32}, trailing, {184, 300}, {8, 196}, {162, 200, 0, 32}},
        {"ten points wide", {10, 600}, {0, 200, 5, 32}, trailing, {0, 300}, {2, 196}, {5, 200, 0, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = FramePreviewPlacement::place(c.area, c.anchor, c.side, c.card);
        EXPECT_EQ(placed.card.topLeft(), c.at);
        EXPECT_EQ(placed.card.size(), c.card);
        EXPECT_EQ(placed.bridge, c.bridge);
    }
    // The width is 240 unless the area less 8 on both sides is smaller: 200 - 16 = 184. For 10
    // that would give -6, so the result stops at 0.
    EXPECT_EQ(FramePreviewPlacement::proposedWidth(1200), 240);
    EXPECT_EQ(FramePreviewPlacement::proposedWidth(200), 184);
    EXPECT_EQ(FramePreviewPlacement::proposedWidth(10), 0);
}

// A row that counts the keys that reach it.
class Row final : public QWidget {
public:
    using QWidget::QWidget;
    // Modifier keys pressed on their own are not counted.
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest sends a separate press for a held modifier, so Shift+Escape would otherwise count
        // as two keys and upset the Escape test.
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control)
            ++keys;
        // The base handler is not called, and accepting the event keeps it from passing on to the
        // parent widget.
        event->accept();
    }
};

class FixedCard final : public FramePreviewCardView {
public:
    FixedCard(const Request& request, QWidget* parent)
        : FramePreviewCardView(parent)
        , shown(request.id)
    {
    }
    void setRequest(const Request& request) override { shown = request.id; }
    QSize measure(int width) const override { return {width, 120}; }
    Request::ID shown;
};

// Puts a real host in a real window but keeps the presentation's delays on the fake clock. Tests
// therefore move two kinds of time: clock.advance for hover, exit and release delays, and waitFor,
// which runs the event loop, for the card widget to appear, move or go.
class FramePreviewHostTest : public ::testing::Test {
public:
    // The order of these members matters. The timers refer to the clock and the presentation to
    // the timers and executor, while the window, declared later, is destroyed before all of them
    // together with its child widgets.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    FramePreviewPresentation presentation {timers, main};
    library::PlenixIdentity plenix;
    QWidget window;
    QScrollArea* list = nullptr;
    QWidget* listContent = nullptr;
    FramePreviewHost* host = nullptr;
    bool enabled = true;
    // Motion is reduced by default, so a card takes its final place without passing through
    // others; the sliding test sets this itself.
    bool reduced = true;
    int escapes = 0;

    void SetUp() override
    {
        window.resize(800, 600);
        uikit::setBrowserTheme(&window, uikit::testing::presetTheme());
        list = new QScrollArea(&window);
        // Row positions build on this geometry. A row at (8, 8) in the content lies at (8, 108) in
        // the window, and its right edge is at 40, so its card stands at (48, 104).
        list->setGeometry(0, 100, 48, 200);
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        listContent = new QWidget;
        // The content is much taller than the 200 high viewport, which lets a test place a row
        // partly or wholly out of sight. The scroll area takes ownership of it in setWidget.
        listContent->resize(48, 1000);
        list->setWidget(listContent);
        // The callbacks read the fixture's fields at the time of the call, so a test changes the
        // situation by setting a field. Where the host has to react at once, the test also calls
        // situationChanged.
        FramePreviewHost::Situation situation;
        situation.plenix = [this] { return std::optional(plenix); };
        situation.enabled = [this] { return enabled; };
        situation.reduceMotion = [this] { return reduced; };
        situation.onEscape = [this] { ++escapes; };
        situation.theme = [this] { return uikit::browserTheme(&window); };
        host = new FramePreviewHost(&window, presentation, std::move(situation));
        host->setCardMaker([](const Request& request, FramePreviewPresentation&, const themes::ResolvedTheme&, bool,
                               QWidget* parent) { return new FixedCard(request, parent); });
        window.show();
        window.activateWindow();
        // A fatal failure here keeps the test body from running, since focus and key checks mean
        // nothing in a window that is not active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The id is built from the plenix held at the time of the call. A request made before the
    // field is replaced therefore still belongs to the old one.
    Request tab(const std::string& id)
    {
        Request request;
        request.id = Request::ID::tab(plenix, {id});
        request.content = {id, {}};
        request.placement = Request::Placement::trailing;
        request.restoreFocus = [] {};
        return request;
    }

    struct Made {
        Row* row;
        FramePreviewTrigger* trigger;
    };
    // Leaving out the two functions gives a row that is enabled and opens on hover, as most tests
    // here rely on. The trigger gets its own copy of the request.
    Made row(const Request& request, QWidget* parent, QPoint at, std::function<bool()> rowEnabled = {},
        std::function<bool()> hover = {})
    {
        auto* made = new Row(parent);
        made->setFocusPolicy(Qt::StrongFocus);
        made->setGeometry(QRect(at, QSize(32, 32)));
        made->show();
        auto* trigger = new FramePreviewTrigger(made,
            {[request] { return std::optional(request); }, std::move(rowEnabled), std::move(hover)});
        return {made, trigger};
    }
    // Sends the event straight to the widget, so hover does not depend on where the real pointer
    // is, and it has been handled when the call returns.
    static void enter(QWidget* widget)
    {
        QEnterEvent event(QPointF(4, 4), widget->mapTo(widget->window(), QPointF(4, 4)),
            widget->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
    // A request alone is not enough, because it is already set while the hover delay runs and
    // stays set for a while after the card is hidden.
    bool shows(const Request& request) const
    {
        return presentation.visible() && presentation.request() && presentation.request()->id == request.id;
    }
};

// Each case tries one row by hover, then by key, then by a direct call. The arrow that opens has
// to point to the side where the card stands: Right for trailing, Up for above. Switching hover
// off leaves the key working, while a disabled row opens in none of the three ways.
TEST_F(FramePreviewHostTest, TriggersFollowTheirEnabledHoverAndArrowRules)
{
    struct Case {
        const char* name;
        Request::Placement side;
        bool enabled;
        bool hoverEnabled;
        int key;
        bool hoverOpens;
        bool keyOpens;
    };
    const auto trailing = Request::Placement::trailing;
    const auto above = Request::Placement::above;
    const Case cases[] = {
        {"disabled rail row", trailing, false, true, Qt::Key_Right, false, false},
        {"rail row, Right", trailing, true, true, Qt::Key_Right, true, true},
        {"rail row, Up", trailing, true, true, Qt::Key_Up, true, false},
        {"dock item, Up", above, true, true, Qt::Key_Up, true, true},
        {"dock item, Right", above, true, true, Qt::Key_Right, true, false},
        {"no hover, key still opens", trailing, true, false, Qt::Key_Right, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind and lets its delays run out, as a preview
        // still showing would make the next hover open at once.
        presentation.cancel(std::nullopt);
        clock.advance(1s);
        Request request = tab("row" + std::to_string(index++));
        request.placement = c.side;
        const bool rowEnabled = c.enabled;
        const bool hoverEnabled = c.hoverEnabled;
        auto [made, trigger] = row(
            request, listContent, {8, 8}, [rowEnabled] { return rowEnabled; }, [hoverEnabled] { return hoverEnabled; });
        enter(made);
        clock.advance(750ms);
        EXPECT_EQ(shows(request), c.hoverOpens);
        leave(made);
        // One second is well past the exit delay, so the key check starts with nothing showing.
        clock.advance(1s);
        EXPECT_FALSE(presentation.visible());

        made->setFocus();
        QTest::keyClick(made, Qt::Key(c.key));
        EXPECT_EQ(shows(request), c.keyOpens);
        EXPECT_EQ(presentation.wantsFocus(), c.keyOpens);
        // A key the trigger does not take goes on to the row.
        EXPECT_EQ(made->keys, c.keyOpens ? 0 : 1);

        presentation.cancel(std::nullopt);
        trigger->showPreview();
        // A direct call takes no notice of the hover rule, but it does obey the enabled one.
        EXPECT_EQ(shows(request), c.enabled);
        presentation.cancel(std::nullopt);
        delete made;
    }
}

TEST_F(FramePreviewHostTest, APressOnTheRowDropsItsPreviewUntilThePointerLeaves)
{
    const Request a = tab("pressed");
    auto made = row(a, listContent, {8, 8});
    enter(made.row);
    clock.advance(300ms);
    // At 300 ms the 750 ms hover delay is still running, so the press has to stop an opening that
    // is pending, not just close a card.
    QTest::mousePress(made.row, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    clock.advance(1s);
    EXPECT_FALSE(presentation.visible());
    EXPECT_FALSE(presentation.request());
    QTest::mouseRelease(made.row, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    leave(made.row);
    enter(made.row);
    clock.advance(750ms);
    EXPECT_TRUE(shows(a));
}

// The rows are given no enabled function, so what is tested is the widget's own enabled state.
TEST_F(FramePreviewHostTest, LiveTurningFalseCancelsOnlyItsOwnRequest)
{
    const Request a = tab("a");
    const Request b = tab("b");
    auto first = row(a, listContent, {8, 8});
    auto second = row(b, listContent, {8, 41});
    first.trigger->showPreview();
    ASSERT_TRUE(shows(a));
    // Disabling the row that is not previewed must leave the other row's card alone.
    second.row->setEnabled(false);
    EXPECT_TRUE(shows(a));
    first.row->setEnabled(false);
    EXPECT_FALSE(presentation.visible());
    // Turning back on opens nothing by itself.
    first.row->setEnabled(true);
    clock.advance(1s);
    EXPECT_FALSE(presentation.request());

    // A row that goes takes its preview with it.
    first.trigger->showPreview();
    ASSERT_TRUE(shows(a));
    delete first.row;
    EXPECT_FALSE(presentation.visible());
}

// At y 178 a row ends at 210, so 10 of its 32 points are cut off and 22 still show, which is
// enough. At y 200 it shares just an edge with the viewport, which is not. A row outside any list
// does not resolve even though it is in plain view.
TEST_F(FramePreviewHostTest, AnAnchorResolvesWhileSomeOfItShowsInItsList)
{
    struct Case {
        const char* name;
        bool inList;
        int y;
        bool resolves;
    };
    // The list's viewport is 200 high; rows are 32.
    const Case cases[] = {
        {"inside", true, 40, true},
        {"30 % scrolled out", true, 178, true},
        {"touching the bottom edge", true, 200, false},
        {"wholly out", true, 400, false},
        {"in no list", false, 140, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request request = tab("anchor" + std::to_string(index++));
        auto made = row(request, c.inList ? listContent : &window, {8, c.y});
        made.trigger->showPreview();
        // The host resolves the anchor in the event loop. Either outcome ends the wait: a card
        // appears, or the presentation is closed because the anchor did not resolve.
        ASSERT_TRUE(waitFor([&] { return host->card() || !presentation.visible(); }, 5000));
        EXPECT_EQ(presentation.visible(), c.resolves);
        if (c.resolves) {
            // QRectF is needed for the sums below: its right() is 8 + 32 = 40, where an integer
            // QRect would give 39.
            const QRectF bounds(made.row->mapTo(&window, QPoint(0, 0)), QSizeF(32, 32));
            ASSERT_TRUE(host->resolved());
            // The card stands against the row's full bounds, not its visible part.
            EXPECT_EQ(host->resolved()->bounds, bounds);
            EXPECT_EQ(host->card()->geometry().topLeft(), QPoint(int(bounds.right()) + 8, int(bounds.top()) - 4));
            EXPECT_EQ(static_cast<FixedCard*>(host->card())->shown, request.id);
            // The card has to receive mouse events, or the pointer could not rest on it to keep it
            // open.
            EXPECT_FALSE(host->card()->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        presentation.cancel(std::nullopt);
        clock.advance(1s);
        ASSERT_TRUE(waitFor([&] { return !host->card(); }, 5000));
        EXPECT_FALSE(host->resolved());
        delete made.row;
    }
}

// The window's Escape callback runs for a plain Escape whether or not a card is dismissed, and is
// skipped when Shift or Control is held. The row receives the key in all five cases.
TEST_F(FramePreviewHostTest, EscapeDismissesOnlyAVisibleHoverCardAndAlwaysReachesItsTarget)
{
    struct Case {
        const char* name;
        bool keyboard;
        bool enabled;
        Qt::KeyboardModifiers modifiers;
        int escapes;
        bool dismissed;
    };
    const Case cases[] = {
        {"hover card", false, true, Qt::NoModifier, 1, true},
        {"card wanting focus", true, true, Qt::NoModifier, 1, false},
        {"previews disabled", false, false, Qt::NoModifier, 1, false},
        {"Shift+Escape", false, true, Qt::ShiftModifier, 0, false},
        {"Control+Escape", false, true, Qt::ControlModifier, 0, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enabled = true;
        escapes = 0;
        const Request request = tab("escape" + std::to_string(index++));
        auto made = row(request, listContent, {8, 8});
        if (c.keyboard) {
            made.trigger->showPreview();
        } else {
            enter(made.row);
            clock.advance(750ms);
        }
        ASSERT_TRUE(shows(request));
        // Switched off after the card is up and without telling the host, so the card is still
        // visible when Escape arrives and must stay so.
        enabled = c.enabled;
        made.row->setFocus();
        const int before = made.row->keys;
        QTest::keyClick(made.row, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(escapes, c.escapes);
        EXPECT_EQ(!presentation.visible(), c.dismissed);
        EXPECT_EQ(made.row->keys, before + 1);
        enabled = true;
        presentation.cancel(std::nullopt);
        clock.advance(1s);
        delete made.row;
    }
}

// Each case opens a preview from the keyboard, which needs no delay, then changes one thing about
// the window and checks whether the preview survived.
TEST_F(FramePreviewHostTest, TheWindowsSituationClosesThePreview)
{
    struct Case {
        const char* name;
        std::function<void(FramePreviewHostTest&)> change;
        bool closes;
    };
    const Case cases[] =
        {
            {"another plenix",
                [](FramePreviewHostTest& t) {
        // A newly made identity differs from the one inside the shown request's id.
        t.plenix = library::PlenixIdentity();
        t.host->situationChanged();
             },
                true},
            {"previews disabled",
                [](FramePreviewHostTest& t) {
        t.enabled = false;
        t.host->situationChanged();
             },
                true},
               {"previews enabled again",
                   [](FramePreviewHostTest& t) {
        // The loop has already set enabled to true, so this is a notification that gives no reason
        // to close.
        t.enabled = true;
        t.host->situationChanged();
                },
                   false},
        {"a menu opens",
            [](FramePreviewHostTest& t) {
        auto* menu = new QMenu(&t.window);
        menu->addAction(QStringLiteral("Item"));
        // popup returns at once, where exec would block the test until the menu closed.
        menu->popup(t.window.mapToGlobal(QPoint(300, 300)));
        QApplication::processEvents();
        menu->close();
        delete menu;
         },
            true},
        {"a modal dialog begins",
            [](FramePreviewHostTest& t) {
        QDialog dialog(&t.window);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        QApplication::processEvents();
         },
            true},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enabled = true;
        const Request request = tab(c.name);
        auto made = row(request, listContent, {8, 8});
        made.trigger->showPreview();
        ASSERT_TRUE(shows(request));
        c.change(*this);
        EXPECT_EQ(!presentation.visible(), c.closes);
        presentation.cancel(std::nullopt);
        clock.advance(1s);
        delete made.row;
        // The menu or dialog may have taken activation away, and the next case needs the window
        // active again.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
}

// The rows lie at y 8 and 140 in the content, so their cards stand at 100 + 8 - 4 = 104 and 100 +
// 140 - 4 = 236. Any other y seen on the way proves that the card slid.
TEST_F(FramePreviewHostTest, TheCardSlidesToTheNextRowUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "animated");
        reduced = reduce;
        const Request a = tab(reduce ? "ra" : "a");
        const Request b = tab(reduce ? "rb" : "b");
        auto first = row(a, listContent, {8, 8});
        auto second = row(b, listContent, {8, 140});
        enter(first.row);
        clock.advance(750ms);
        ASSERT_TRUE(waitFor([&] { return host->card() && host->card()->y() == 104; }, 5000));
        leave(first.row);
        enter(second.row);
        // No time passes between leaving one row and entering the next, so the request switches at
        // once and the card has only to move.
        ASSERT_TRUE(shows(b));
        // Sampled at each turn until the card stands by the second row.
        std::set<int> seen;
        ASSERT_TRUE(waitFor(
            [&] {
            if (host->card())
                seen.insert(host->card()->y());
            return host->card() && host->card()->y() == 236;
            },
            5000));
        // With the start and end taken out, just the positions in between are left, and with
        // reduced motion there must be none.
        seen.erase(104);
        seen.erase(236);
        EXPECT_EQ(seen.empty(), reduce);
        presentation.cancel(std::nullopt);
        clock.advance(1s);
        delete first.row;
        delete second.row;
    }
}

TEST_F(FramePreviewHostTest, AnotherWindowTakingTheKeyboardClosesThePreview)
{
    const Request request = tab("a");
    auto made = row(request, listContent, {8, 8});
    made.trigger->showPreview();
    ASSERT_TRUE(shows(request));
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    // Waiting also runs the event loop, which lets the first window learn that it is no longer
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(presentation.visible());
}

} // namespace
} // namespace plenix::frames::preview
