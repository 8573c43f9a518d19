// The layer over a real window's content: the rectangles its rows and tiles report, the window
// events that end a flight or a drag, the stacking of its two overlays, and the addition
// overlay's flight from launch to landing with its watchdog.

#include "app/bookmarks/BookmarkAdditionHost.h"

#include "app/uikit/ChromeMotion.h"
#include "app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

using plenix::testing::waitFor;
using Phase = BookmarkAdditionPresentation::Phase;
using Transfer = BookmarkAdditionPresentation::Transfer;

BookmarkFixture bookmark(const std::string& id)
{
    return {{id}, "Bookmark " + id, "https://" + id + ".example/", {}, nullptr};
}

// Wraps the bookmark in the Added result, the outcome that can fly. Tests for the other outcomes
// build Duplicate, Full or Unavailable in place.
BookmarkAddition added(const std::string& id)
{
    return {BookmarkAddition::Added {bookmark(id)}};
}

// A window's content: a rail list on the left with rows 40 high, a dock strip at the bottom with
// 40-point tiles, and the host over all of it.
class AdditionHostTest : public ::testing::Test {
public:
    // Lays out fixed geometry that the expected rectangles are computed from. Fields are only set
    // here; the host and its anchors come later in makeHost, so a test can first change a field
    // such as theme or enabled and have the host start from it.
    AdditionHostTest()
    {
        content.resize(800, 600);
        rail = new QScrollArea(&content);
        rail->setGeometry(10, 50, 200, 200);
        // Without a frame or scroll bars the viewport is exactly the scroll area's 200 by 200, so
        // row i sits at content y 50 + 40i and rows 0 to 4 fit. Hiding the bars still leaves the
        // list scrollable by setValue, because its widget is 400 high.
        rail->setFrameShape(QFrame::NoFrame);
        rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* rows = new QWidget;
        rows->resize(200, 400);
        for (int i = 0; i < 10; ++i) {
            auto* row = new QWidget(rows);
            row->setGeometry(0, i * 40, 200, 40);
            rowWidgets.push_back(row);
            tabs.push_back("t" + std::to_string(i));
        }
        rail->setWidget(rows);
        dock = new QScrollArea(&content);
        dock->setGeometry(200, 520, 300, 60);
        dock->setFrameShape(QFrame::NoFrame);
        dock->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        dock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget;
        // The strip is twice the dock's width. Tile i starts at 10 + 50i, so tile 5 spans 260 to
        // 300 and ends exactly on the 300-wide viewport's edge, while tile 6 at 310 starts outside
        // it.
        strip->resize(600, 60);
        for (int i = 0; i < 10; ++i) {
            auto* tile = new QWidget(strip);
            tile->setGeometry(10 + i * 50, 10, 40, 40);
            tileWidgets.push_back(tile);
        }
        dock->setWidget(strip);
        // These callbacks read the fixture's fields at the time of the call, so a test changes a
        // field and then calls situationChanged() to have the host notice.
        situation.plenix = [this] { return plenix; };
        situation.enabled = [this] { return enabled; };
        situation.reduceMotion = [this] { return reduced; };
        situation.previewVisible = [this] { return preview; };
        situation.theme = [this] { return theme; };
    }

    // Creates the host after the rail and dock, which stacks it above them as a later sibling, and
    // before the anchors, which need a host to report to. Rows contribute a source made of the
    // board and their tab; tiles contribute a destination under the ids b0 to b9. A test picks a
    // tile simply by adding a bookmark with its id.
    BookmarkAdditionHost& makeHost()
    {
        host = new BookmarkAdditionHost(&content, &presentation, drag, situation);
        for (std::size_t i = 0; i < rowWidgets.size(); ++i)
            new BookmarkAdditionAnchor(
                rowWidgets[i], host,
                [this, i] {
                return std::optional(BookmarkAdditionAnchor::Source {board, {tabs[i]}});
                },
                std::nullopt);
        for (std::size_t i = 0; i < tileWidgets.size(); ++i)
            new BookmarkAdditionAnchor(tileWidgets[i], host, {}, BookmarkFixture::ID {"b" + std::to_string(i)});
        content.show();
        (void)QTest::qWaitForWindowExposed(&content);
        return *host;
    }

    // Requests an addition whose source is the given rail row. The board is used even after a test
    // has changed plenix, so the row's anchor still recognises the request.
    void present(BookmarkAddition result, int row, Transfer transfer = Transfer::flight)
    {
        presentation.presentAddition(std::move(result), {board, {tabs[std::size_t(row)]}}, transfer);
    }
    void startBookmarkDrag(const std::string& id)
    {
        const auto dragged = bookmark(id);
        // The artwork is begun before the session starts. The point (300, 540) lies inside the
        // dock, which covers x 200 to 500 and y 520 to 580.
        drag->artwork().begin({300, 540}, {300, 540});
        drag->start({platform::Uuid::random(), board, {dragged}, {dragged.id}, 0, nullptr});
    }

    QWidget content;
    QScrollArea* rail = nullptr;
    QScrollArea* dock = nullptr;
    std::vector<QWidget*> rowWidgets;
    std::vector<QWidget*> tileWidgets;
    std::vector<std::string> tabs;
    BookmarkAdditionPresentation presentation;
    std::shared_ptr<BookmarkDragSession> drag = std::make_shared<BookmarkDragSession>();
    // Must stay declared before plenix, whose initialiser copies it; members are initialised in
    // declaration order.
    const library::PlenixIdentity board;
    std::optional<library::PlenixIdentity> plenix = board;
    bool enabled = true;
    bool reduced = false;
    bool preview = false;
    std::optional<themes::ResolvedTheme> theme = uikit::testing::presetTheme();
    BookmarkAdditionHost::Situation situation;
    BookmarkAdditionHost* host = nullptr;
};

// The four values are source, source viewport, destination and destination viewport. Merging works
// by pair and is decided by the rectangle: {a, v} followed by {b, none} gives {b, none}, not {b,
// v}, since keeping v would measure b against another contributor's viewport. A viewport without
// its rectangle is ignored, and an empty value leaves the result as it was, so anchors with
// nothing to say do no harm.
TEST(BookmarkAdditionAnchorsTest, TheLaterContributorTakesItsViewportAlong)
{
    const QRectF a(0, 0, 1, 1), b(1, 1, 1, 1), v(2, 2, 2, 2);
    const struct {
        const char* name;
        BookmarkAdditionAnchors value, next, expected;
    } rows[] = {
        {"source replaces the pair, even without a viewport", {a, v, {}, {}}, {b, {}, {}, {}}, {b, {}, {}, {}}},
        {"a viewport alone is not taken", {a, v, {}, {}}, {{}, b, {}, b}, {a, v, {}, {}}},
        {"destination replaces its pair", {{}, {}, a, v}, {{}, {}, b, {}}, {{}, {}, b, {}}},
        {"both pairs at once", {a, v, a, v}, {b, b, b, b}, {b, b, b, b}},
        {"the empty value changes nothing", {a, v, b, v}, {}, {a, v, b, v}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BookmarkAdditionAnchors::reduce(row.value, row.next), row.expected) << row.name;
}

TEST_F(AdditionHostTest, SourcesAndDestinationsCountOnlyInsideTheirGrownViewports)
{
    BookmarkAdditionHost& layer = makeHost();
    present(added("b1"), 2);
    ASSERT_TRUE(waitFor([&] { return layer.sourceRect().has_value(); }, 2000));
    // Row 2 starts 80 down the list, and the list is at (10, 50), which gives (10, 130). The layer
    // covers the content from its origin, so layer and content coordinates agree.
    EXPECT_EQ(*layer.sourceRect(), QRectF(10, 130, 200, 40));

    // Scrolled out of its list, or sticking out by more than half a point: no source.
    const struct {
        const char* name;
        int row;
        int scroll;
        bool counts;
    } sources[] = {
        {"scrolled out", 0, 80, false},
        {"sticking out by a whole point", 0, 1, false},
        {"below the list", 6, 0, false},
        {"at the list's bottom edge", 4, 0, true},
        {"fully inside", 2, 0, true},
    };
    for (const auto& row : sources) {
        // The scroll position is set for each case, so no case depends on the one before. With a
        // scroll of 1, row 0 begins one point above the viewport, beyond the half-point allowance.
        // Row 4 spans 160 to 200 and ends exactly on the edge, so it counts; row 6 starts at 240,
        // below the list.
        rail->verticalScrollBar()->setValue(row.scroll);
        present(added("b1"), row.row);
        QCoreApplication::processEvents();
        EXPECT_EQ(layer.sourceRect().has_value(), row.counts) << row.name;
    }

    // Dock tiles on the viewport's edge count; a point further out gives none.
    const struct {
        const char* name;
        int tile;
        int x;
        bool counts;
    } destinations[] = {
        {"inside", 1, 60, true},
        {"on the leading edge", 0, 0, true},
        {"out by a point", 0, -1, false},
        {"on the trailing edge", 5, 260, true},
        {"out by a point at the trailing edge", 6, 261, false},
    };
    for (const auto& row : destinations) {
        tileWidgets[std::size_t(row.tile)]->move(row.x, 10);
        present(added("b" + std::to_string(row.tile)), 2);
        QCoreApplication::processEvents();
        // The anchor reports its tile even when it lies outside the dock. The viewport check
        // happens later, in destinationPair(), so this assertion separates a tile that was
        // rejected from one that never reported.
        ASSERT_TRUE(layer.anchors().destination) << row.name;
        EXPECT_EQ(layer.destinationPair().has_value(), row.counts) << row.name;
        // Puts the tile back in its regular place so that later checks find the original layout.
        tileWidgets[std::size_t(row.tile)]->move(10 + row.tile * 50, 10);
    }

    // A tile whose centre is 20 points above the viewport's bottom: 20 above the layer's bottom.
    tileWidgets[1]->move(60, 10);
    present(added("b1"), 2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(layer.destinationPoint());
    // The x is the dock's 200 plus the tile's 60 plus half its width. The y is measured up from
    // the bottom: the tile's centre is at 550 and the viewport ends at 580, so the 30 between them
    // is taken from the layer's height of 600, giving 570 rather than 550.
    EXPECT_EQ(*layer.destinationPoint(), QPointF(200 + 60 + 20, 600 - 30));

    // Full and unavailable results want no destination.
    for (const auto& result :
        {BookmarkAddition {BookmarkAddition::Full {10}}, BookmarkAddition {BookmarkAddition::Unavailable {}}}) {
        // Neither result carries a bookmark, so there is no id for a tile to match, even though
        // the b1 tile is in view.
        present(result, 2);
        QCoreApplication::processEvents();
        EXPECT_FALSE(layer.anchors().destination);
    }

    // A bookmark drag names its own tile for both layers.
    present(added("b1"), 2);
    startBookmarkDrag("b3");
    QCoreApplication::processEvents();
    ASSERT_TRUE(layer.destinationPair());
    // The request still names b1, but the drag's b3 wins. Tile 3 starts at 10 + 3 × 50 = 160 in
    // the strip, and the dock adds 200 across and 520 down to the tile's own 10.
    EXPECT_EQ(layer.destinationPair()->first, QRectF(200 + 160, 530, 40, 40));
    drag->cancel(std::nullopt);

    // A disabled anchor publishes nothing.
    BookmarkAdditionAnchor disabled(tileWidgets[1], &layer, {}, BookmarkFixture::ID {"b1"}, false);
    // Its id matches the b1 request still being presented, so only the disabled flag can account
    // for the empty contribution.
    EXPECT_EQ(disabled.contribution(), BookmarkAdditionAnchors {});
}

// Each row starts a fresh request and drag, fires one event and checks which of the two survived.
// The fixture is shared by all rows, so changed fields carry over: preview, for instance, stays
// true from the second row until the last. The order of the rows therefore matters, and the last
// one shows that going back to normal ends nothing.
TEST_F(AdditionHostTest, WindowEventsEndTheFlightTheDragOrBoth)
{
    // What the event ends: the request together with the drag, the drag alone, or neither. No
    // event ends the request and spares the drag.
    enum class Ends { both, drag, none };
    struct Row {
        const char* name;
        std::function<void(AdditionHostTest&)> event;
        Ends ends;
    };
    const Row rows[] =
        {
            // The host ends the drag; the addition's own overlay then cancels its request.
            {"a size change", [](auto& t) { t.content.resize(820, 600); }, Ends::both},
            {"a hover card showing",
                [](auto& t) {
        t.preview = true;
        t.host->situationChanged();
             },
                Ends::drag},
            {"a plenix change",
                [](auto& t) {
        // A newly made identity differs from board, so this is a real change and not a repeat of
        // the same value.
        t.plenix = library::PlenixIdentity {};
        t.host->situationChanged();
             },
                Ends::both},
              {"the plenix gone",
                  [](auto& t) {
        t.plenix.reset();
        t.host->situationChanged();
               },
                  Ends::both},
        {"editing off",
            [](auto& t) {
        // Editing has been off since before the host was made, so it is switched on first;
        // otherwise there would be no change from on to off to react to.
        t.enabled = true;
        t.host->situationChanged();
        t.enabled = false;
        t.host->situationChanged();
         },
            Ends::both},
        {"reduced motion on",
            [](auto& t) {
        t.reduced = true;
        t.host->situationChanged();
         },
            Ends::both},
        {"any menu",
            [](auto&) {
        QMenu menu;
        menu.addAction(QStringLiteral("Item"));
        // popup() returns at once, unlike exec(), so the test carries on and the event loop
        // delivers the show. The menu has no parent, which proves that menus unrelated to the
        // content count too.
        menu.popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        menu.hide();
         },
            Ends::both},
        {"a sheet on another window",
            [](auto&) {
        QWidget other;
        // The sheet belongs to a separate window, so the host must be watching beyond its own
        // content. Being declared second, the sheet is destroyed before its parent.
        QDialog sheet(&other);
        sheet.setWindowModality(Qt::WindowModal);
        other.show();
        sheet.show();
        QCoreApplication::processEvents();
         },
            Ends::both},
        {"the content disappearing",
            [](auto& t) {
        t.content.hide();
        // Shown again so that the following row starts with visible content.
        t.content.show();
         },
            Ends::both},
        {"editing back on, motion back",
            [](auto& t) {
        t.enabled = true;
        t.reduced = false;
        t.preview = false;
        t.host->situationChanged();
         },
            Ends::none},
        };
    // On first appearance nothing fires, though editing is off.
    enabled = false;
    makeHost();
    // A drag transfer never launches a flight, so the request stays in its waiting phase and does
    // not land or move on by itself while the event is being tested.
    present(added("b1"), 2, Transfer::drag);
    startBookmarkDrag("b1");
    QCoreApplication::processEvents();
    EXPECT_TRUE(presentation.request());
    EXPECT_TRUE(drag->isActive());
    for (const auto& row : rows) {
        present(added("b1"), 2, Transfer::drag);
        startBookmarkDrag("b1");
        QCoreApplication::processEvents();
        row.event(*this);
        QCoreApplication::processEvents();
        EXPECT_EQ(presentation.request().has_value(), row.ends != Ends::both) << row.name;
        EXPECT_EQ(drag->isActive(), row.ends == Ends::none) << row.name;
        // Clears a drag that the event left running, so the next row can start its own.
        drag->cancel(std::nullopt);
    }
}

TEST_F(AdditionHostTest, WithoutAThemeNothingIsDrawnAndAResizeEndsNoDrag)
{
    // Removed before the host is made, so the layer has no theme from the start. The same kind of
    // resize ends the drag when a theme is set, as the size-change row above shows; without one,
    // the layer is hidden and the drag goes on.
    theme.reset();
    BookmarkAdditionHost& layer = makeHost();
    present(added("b1"), 2, Transfer::drag);
    startBookmarkDrag("b1");
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer.isVisible());
    EXPECT_EQ(layer.additionOverlay(), nullptr);
    content.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(drag->isActive());
}

TEST_F(AdditionHostTest, TheDragDrawsAboveTheAdditionAndNeitherTakesThePointer)
{
    BookmarkAdditionHost& layer = makeHost();
    present(added("b1"), 2, Transfer::drag);
    startBookmarkDrag("b1");
    QCoreApplication::processEvents();
    ASSERT_TRUE(layer.isVisible());
    ASSERT_NE(layer.additionOverlay(), nullptr);
    const auto children = layer.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Qt keeps child widgets in stacking order with the topmost last, so a greater index means
    // drawn above.
    const auto at = [&](QWidget* w) { return std::find(children.begin(), children.end(), w) - children.begin(); };
    EXPECT_GT(at(layer.dragOverlay()), at(layer.additionOverlay()));
    for (QWidget* w : {static_cast<QWidget*>(&layer), static_cast<QWidget*>(layer.dragOverlay()),
             static_cast<QWidget*>(layer.additionOverlay())})
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents)) << w->objectName().toStdString();
    // A point over the dock reaches the tile beneath the layer.
    EXPECT_EQ(content.childAt(tileWidgets[0]->mapTo(&content, QPoint(20, 20))), tileWidgets[0]);
}

// The overlay alone, handed its anchors by the test.
class AdditionOverlayTest : public ::testing::Test {
protected:
    AdditionOverlayTest()
    {
        window.resize(800, 600);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Presents the request first, because the overlay is built from it. The window owns the
    // overlay. No host is involved, so the test plays its part by calling setAnchors() and
    // windowResized() itself.
    BookmarkAdditionOverlay& make(BookmarkAddition result, Transfer transfer = Transfer::flight, bool reduced = false)
    {
        presentation.presentAddition(std::move(result), {library::PlenixIdentity {}, {"t"}}, transfer);
        overlay = new BookmarkAdditionOverlay(*presentation.request(), presentation, uikit::testing::presetTheme(),
            reduced, &window);
        overlay->resize(window.size());
        overlay->show();
        return *overlay;
    }
    bool requestGone() const { return !presentation.request(); }

    QWidget window;
    BookmarkAdditionPresentation presentation;
    BookmarkAdditionOverlay* overlay = nullptr;
    const QRectF row {10, 100, 200, 40};
    const QPointF slot {400, 560};
};

// The flight runs from (110, 120), the centre of the row used by the overlay tests, to the slot at
// (400, 560). A 40-point box is 20 wide at the start and 40 at the end, centred on the path's two
// ends.
TEST(BookmarkFlightTransformTest, TheArtworkGrowsFromHalfToFullSizeAndEndsCentredWithoutSquash)
{
    const BookmarkFlightAnimation flight({110, 120}, {400, 560});
    const QRectF box(0, 0, 40, 40);
    const auto end = BookmarkFlightTransform {flight, 1}.effectValue({40, 40}).mapRect(box);
    EXPECT_NEAR(end.center().x(), 400, 1e-6);
    EXPECT_NEAR(end.center().y(), 560, 1e-6);
    EXPECT_NEAR(end.width(), 40, 1e-6);
    EXPECT_NEAR(end.height(), 40, 1e-6);
    const auto start = BookmarkFlightTransform {flight, 0}.effectValue({40, 40}).mapRect(box);
    EXPECT_NEAR(start.width(), 20, 1e-6);
    EXPECT_NEAR(start.center().x(), 110, 1e-6);
    // Whatever the squash, the bottom edge stays at y + h·c/2.
    for (const double p : {0.02, 0.05, 0.5, 0.97}) {
        const auto sample = flight.sample(p);
        // Size follows the sample's own progress, not the raw time p. Squashing keeps the area at
        // (40c)² and holds the bottom edge still: at c = 0.5 the area is 400 and the bottom lies
        // 10 below the sampled point, however flat the artwork is.
        const double c = 0.5 + 0.5 * sample.progress;
        const auto at = BookmarkFlightTransform {flight, p}.effectValue({40, 40}).mapRect(box);
        EXPECT_NEAR(at.bottom(), sample.point.y() + 40 * c / 2, 1e-6) << p;
        EXPECT_NEAR(at.width() * at.height(), 40 * c * 40 * c, 1e-6) << p;
    }
}

// Covers the whole life of a flight: waiting without a destination, flying as soon as setAnchors()
// supplies one, landing at progress 1, then removal of the request. The three-second limit is
// restarted at launch and again at landing, so the one-second wait here does not shorten what
// follows.
TEST_F(AdditionOverlayTest, AFlightLaunchesOnceItsDestinationArrivesAndLandsWhenItRunsOut)
{
    auto& flight = make(added("n"));
    overlay->setAnchors(row, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(presentation.phase(), Phase::waiting);
    QTest::qWait(1000);
    // The destination arrives a second late: the flight starts then.
    overlay->setAnchors(row, slot);
    EXPECT_EQ(presentation.phase(), Phase::flying);
    ASSERT_TRUE(flight.flight());
    EXPECT_TRUE(waitFor([&] { return presentation.phase() == Phase::landed; }, 3000));
    EXPECT_NEAR(flight.progress(), 1, 1e-9);
    // The watchdog began anew with the flight: the request lives on past 3 s from the start.
    QElapsedTimer landed;
    landed.start();
    EXPECT_TRUE(presentation.request());
    // 3 s after landing the request and its notice go.
    EXPECT_TRUE(waitFor([&] { return requestGone(); }, 5000));
    // The stopwatch starts only after the polling has noticed the landing, so it can read a little
    // under three seconds; the bound leaves room for that.
    EXPECT_GT(landed.elapsed(), 2500);
    EXPECT_FALSE(presentation.feedback());
}

TEST_F(AdditionOverlayTest, ADestinationThatNeverArrivesCancelsTheRequestAfterThreeSeconds)
{
    make(added("n"));
    overlay->setAnchors(row, std::nullopt);
    QElapsedTimer shown;
    shown.start();
    EXPECT_TRUE(waitFor([&] { return requestGone(); }, 5000));
    // The wait began before the stopwatch did, hence a bound slightly below three seconds.
    EXPECT_GT(shown.elapsed(), 2800);
    EXPECT_EQ(overlay->flight(), std::nullopt);
}

// Losing the tile in mid-flight lands the addition at once and removes the artwork, with progress
// frozen where it was. When the destination returns, the phase stays landed: a request gets one
// flight at most.
TEST_F(AdditionOverlayTest, ALostDestinationLandsAtOnceAndNoSecondFlightFollows)
{
    auto& flight = make(added("n"));
    overlay->setAnchors(row, slot);
    QCoreApplication::processEvents();
    ASSERT_EQ(presentation.phase(), Phase::flying);
    ASSERT_TRUE(waitFor([&] { return flight.progress() > 0.1; }, 3000));
    overlay->setAnchors(row, std::nullopt);
    EXPECT_EQ(presentation.phase(), Phase::landed);
    EXPECT_FALSE(flight.artworkRect());
    const double at = flight.progress();
    overlay->setAnchors(row, slot);
    // Long enough for a second flight, if one had started, to move the progress away from its
    // frozen value.
    QTest::qWait(200);
    EXPECT_EQ(presentation.phase(), Phase::landed);
    EXPECT_EQ(flight.progress(), at);
}

// Every case is handed a destination, so what prevents the flight is the case itself. All but the
// drag land immediately, so their notice can show without a flight; the drag transfer stays
// waiting.
TEST_F(AdditionOverlayTest, NoFlightForDuplicatesReducedMotionHiddenRowsOrDirectAndDragTransfers)
{
    const struct {
        const char* name;
        BookmarkAddition result;
        Transfer transfer;
        bool reduced;
        std::optional<QRectF> source;
        Phase expected;
    } rows[] = {
        {"duplicate", {BookmarkAddition::Duplicate {bookmark("n")}}, Transfer::flight, false, QRectF(10, 100, 200, 40),
            Phase::landed},
        {"reduced motion", added("n"), Transfer::flight, true, QRectF(10, 100, 200, 40), Phase::landed},
        {"no visible row", added("n"), Transfer::flight, false, std::nullopt, Phase::landed},
        {"direct", added("n"), Transfer::direct, false, QRectF(10, 100, 200, 40), Phase::landed},
        {"drag never launches", added("n"), Transfer::drag, false, QRectF(10, 100, 200, 40), Phase::waiting},
    };
    for (const auto& r : rows) {
        make(r.result, r.transfer, r.reduced);
        overlay->setAnchors(r.source, slot);
        // Short enough that the three-second limit cannot cancel the request before the phase is
        // checked.
        QTest::qWait(50);
        EXPECT_EQ(presentation.phase(), r.expected) << r.name;
        EXPECT_FALSE(overlay->flight()) << r.name;
        // The presentation is shared between cases, so the old overlay has to go before the next
        // request is presented; otherwise overlays would pile up in the window.
        delete overlay;
    }
}

TEST_F(AdditionOverlayTest, AResizeMidFlightCancels)
{
    auto& flight = make(added("n"));
    overlay->setAnchors(row, slot);
    ASSERT_TRUE(waitFor([&] { return flight.progress() > 0; }, 3000));
    EXPECT_TRUE(flight.artworkRect());
    // Called directly, without changing the window's size. The request and the artwork are gone by
    // the time it returns, while the overlay itself lives on, so it can still be queried.
    overlay->windowResized();
    EXPECT_TRUE(requestGone());
    EXPECT_FALSE(flight.artworkRect());
}

} // namespace
} // namespace plenix::bookmarks
