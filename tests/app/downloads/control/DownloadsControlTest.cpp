/*
 * Checks the downloads button and what happens around it, from panel state to the file that flies
 * into the button. The first tests drive a presentation alone: its phase, query and visibility.
 * The others put transfers on a shelf, whose progress sets the button's fill and spoken value. The
 * shelf's receipt links the moving parts: an accepted download with an origin starts a flight, the
 * catch follows, and once the receipt is retired the glyph may bob. The geometry and animation
 * curves are sampled directly at chosen progress values, without waiting for time to pass.
 */
#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadReceiverGlyph.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/control/DownloadsPresentation.h"

#include "../panel/DownloadPanelTesting.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/UikitTestSupport.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::downloads {
namespace {

using Phase = DownloadsPresentation::Phase;
using Kind = DownloadPhase::Kind;
using testing::Notifications;
using testing::PanelClock;

// A search field as the window's focus holds it.
struct Field final : DownloadsSearchText {
    bool search = true;
    bool composing = false;
    std::string text;
    bool isSearchField() const override { return search; }
    // Returns whether a composition was pending and ends it in the same step, so a second call
    // answers false.
    bool cancelComposition() override { return std::exchange(composing, false); }
    bool isEmpty() const override { return text.empty(); }
    void clear() override { text.clear(); }
};

TEST(DownloadsPresentation, EscapeClearsTheSearchFirstThenHandsFocusBack)
{
    DownloadsPresentation presentation;
    presentation.focusButton();
    // A query left from before shows that opening the panel empties it.
    presentation.query.set("old");
    presentation.toggle();
    EXPECT_EQ(presentation.phase.peek(), Phase::open);
    EXPECT_EQ(presentation.query.peek(), "");

    Field field;
    // The fake field is not bound to the presentation, so text and query are filled separately and
    // Escape has to clear both.
    field.text = "rep";
    presentation.query.set("rep");
    EXPECT_TRUE(presentation.handleEscape({}, &field, true));
    EXPECT_EQ(field.text, "");
    EXPECT_EQ(presentation.query.peek(), "");
    EXPECT_EQ(presentation.phase.peek(), Phase::open);
    // Held down, the repeats are consumed and do nothing.
    EXPECT_TRUE(presentation.handleEscape({.autoRepeat = true}, &field, true));
    EXPECT_EQ(presentation.phase.peek(), Phase::open);
    // A pending composition is only cancelled.
    field.composing = true;
    field.text = "か";
    EXPECT_TRUE(presentation.handleEscape({}, &field, true));
    EXPECT_EQ(field.text, "か");
    EXPECT_FALSE(field.composing);
    // A foreign text field is never cleared; with no query the panel hands the focus back.
    Field foreign;
    foreign.search = false;
    foreign.text = "keep";
    field.text.clear();
    EXPECT_TRUE(presentation.handleEscape({}, &foreign, true));
    EXPECT_EQ(foreign.text, "keep");
    EXPECT_EQ(presentation.phase.peek(), Phase::returningFocus);

    // Each key sets a single flag, so each modifier, and the modal state, must be enough on its
    // own to refuse Escape.
    const DownloadsEscapeKey refused[] = {{.shift = true}, {.control = true}, {.alt = true}, {.meta = true},
        {.modal = true}};
    for (const auto& key : refused) {
        presentation.toggle();
        // Set after the toggle because opening clears the query. It must survive the refused key
        // even though a search field is passed in.
        presentation.query.set("x");
        EXPECT_FALSE(presentation.handleEscape(key, &field, true));
        EXPECT_EQ(presentation.query.peek(), "x");
    }

    // Equal writes notify nobody.
    Notifications phase(presentation.phase);
    // The query already holds "x" from the last refused key, so writing it again counts nothing.
    // Of the two focusButton calls, only one changes the phase.
    Notifications query(presentation.query);
    presentation.focusButton();
    presentation.focusButton();
    presentation.query.set("x");
    presentation.hovering.set(false);
    EXPECT_EQ(phase.count, 1);
    EXPECT_EQ(query.count, 0);
}

TEST(DownloadsPresentation, TheButtonShowsOnThePlenixOrWithTheRailAndInFocusModeOnlyWhenSomethingIsOn)
{
    // Any one of the three arguments is enough to show the button. With all three false, hovering
    // or an open panel still keeps it.
    DownloadsPresentation presentation;
    EXPECT_TRUE(presentation.isVisible(true, false, false));
    EXPECT_TRUE(presentation.isVisible(false, true, false));
    EXPECT_FALSE(presentation.isVisible(false, false, false));
    EXPECT_TRUE(presentation.isVisible(false, false, true));
    presentation.hovering.set(true);
    EXPECT_TRUE(presentation.isVisible(false, false, false));
    // Hovering is switched off first, so only the open panel can account for the last result.
    presentation.hovering.set(false);
    presentation.toggle();
    EXPECT_TRUE(presentation.isVisible(false, false, false));
}

class DownloadsControlTest : public ::testing::Test {
protected:
    // Replaces and destroys the earlier shelf. Glyphs, flights and buttons are given its raw
    // pointer, so create them after this call and let them go before the next one.
    DownloadShelf& makeShelf()
    {
        shelf = std::make_unique<DownloadShelf>(clock.context(platform::MainQueue::executor()));
        shelf->mounted = true;
        return *shelf;
    }
    // Needs makeShelf first. The row is inserted before it is accepted, and it is returned so a
    // test can advance or catch that same transfer. The default origin gives the receipt a place
    // to fly from.
    DownloadTransferRef receiving(std::int64_t received, std::optional<std::int64_t> total,
        std::optional<DownloadPoint> origin = DownloadPoint {100, 300})
    {
        auto row = DownloadTransfer::admitted("report.pdf", testing::noon());
        shelf->insert(row);
        shelf->accept(row, origin, std::nullopt, received, total);
        return row;
    }
    // Declared before the shelf, which is built on its context, so it is destroyed after it.
    PanelClock clock;
    std::unique_ptr<DownloadShelf> shelf;
};

TEST_F(DownloadsControlTest, TheButtonFillsWithTheKnownShareAndReadsThePanelAndTheShelf)
{
    EXPECT_FALSE(downloadsButtonFraction(nullptr));
    EXPECT_EQ(downloadsButtonValue(Phase::closed, std::nullopt), "Collapsed");
    // Handing the focus back already reads as collapsed; only the open phase reads as expanded.
    // Without a status the comma is dropped too.
    EXPECT_EQ(downloadsButtonValue(Phase::returningFocus, "42%"), "Collapsed, 42%");
    EXPECT_EQ(downloadsButtonValue(Phase::open, "Saving\u2026"), "Expanded, Saving\u2026");
    // 150 of 100 bytes is capped at 1.0. One row with an unknown total removes the fraction for
    // the whole shelf, rather than counting only the 25 of 100 that is known.
    const struct {
        const char* name;
        std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> rows;
        std::optional<double> fraction;
    } cases[] = {
        {"a quarter", {{25, 100}}, 0.25},
        {"more than expected", {{150, 100}}, 1.0},
        {"an unknown total among them", {{25, 100}, {10, std::nullopt}}, std::nullopt},
        {"nothing expected", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shelf for each case, or the rows of earlier cases would count towards the share.
        makeShelf();
        for (const auto& [received, total] : c.rows)
            receiving(received, total);
        EXPECT_EQ(downloadsButtonFraction(shelf.get()), c.fraction);
    }

    // In a window: the value follows the panel and the shelf, the card's fill the share.
    makeShelf();
    const auto row = receiving(25, 100);
    DownloadsPresentation presentation;
    QWidget window;
    window.resize(200, 200);
    // The window owns the button. It is declared after the presentation, so both go before the
    // presentation the button refers to.
    auto* button = new DownloadsButton(presentation, shelf.get(), uikit::testing::presetTheme(), true, &window);
    // The square ends at 148 + 36 = 184, which leaves 16 below it in the 200 high window, the same
    // as on its left.
    button->placeSquare(QRect(16, 148, 36, 36));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The interface is fetched once and read again after each change, so the value has to be
    // current at every read.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button->button());
    ASSERT_TRUE(element);
    EXPECT_EQ(button->button()->objectName(), QStringLiteral("downloads.button"));
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Downloads"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Collapsed, 25%"));
    EXPECT_EQ(button->fraction(), 0.25);
    // The events are sent straight to the button, so hovering does not depend on where the real
    // cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button->button(), &enter);
    EXPECT_TRUE(presentation.hovering.peek());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button->button(), &leave);
    EXPECT_FALSE(presentation.hovering.peek());
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_EQ(presentation.phase.peek(), Phase::open);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Expanded, 25%"));
    // Read back with no event loop turn in between: 50 of 100 has to show as soon as the shelf
    // reports it.
    shelf->progress(row, 50, 100);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Expanded, 50%"));
}

TEST(DownloadCompletionShape, FromFolderToDiscWithTheCheckDrawnAlongItsLength)
{
    const QRectF box(0, 0, 24, 24);
    const QRectF folder = DownloadCompletionShape::path(box, 0).boundingRect();
    EXPECT_NEAR(folder.left(), 2, 0.01);
    EXPECT_NEAR(folder.right(), 22, 0.01);
    EXPECT_NEAR(folder.top(), 3, 0.01);
    EXPECT_NEAR(folder.bottom(), 20, 0.01);
    const QRectF disc = DownloadCompletionShape::path(box, 1).boundingRect();
    EXPECT_NEAR(disc.width(), 20, 0.05);
    EXPECT_NEAR(disc.height(), 20, 0.05);
    EXPECT_NEAR(disc.center().x(), 12, 0.05);
    EXPECT_NEAR(disc.center().y(), 12, 0.05);
    // The check: none up to 0.18, half its length at 0.59.
    EXPECT_EQ(DownloadCompletionShape::checkFraction(0.18), 0);
    // An equal element count means no check has been added to the outline yet; just past 0.18 the
    // count grows.
    EXPECT_EQ(DownloadCompletionShape::path(box, 0.18).elementCount(),
        DownloadCompletionShape::path(box, 0).elementCount());
    EXPECT_GT(DownloadCompletionShape::path(box, 0.19).elementCount(),
        DownloadCompletionShape::path(box, 0.18).elementCount());
    // The check is drawn over the remaining 0.82 of the progress: (0.59 - 0.18) / 0.82 = 0.5.
    EXPECT_NEAR(DownloadCompletionShape::checkFraction(0.59), 0.5, 1e-9);
    const double whole = DownloadCompletionShape::check(1).length();
    EXPECT_NEAR(DownloadCompletionShape::check(0.5).length(), whole / 2, 1e-6);
    // A filled disc shows the check as a hole under the even-odd rule.
    EXPECT_FALSE(DownloadCompletionShape::path(box, 1).contains(QPointF(12.906, 12.25)));
    // This point lies 7 above the centre, inside the radius of 10 and clear of the check, so it is
    // filled.
    EXPECT_TRUE(DownloadCompletionShape::path(box, 1).contains(QPointF(12, 5)));
    // Out of range and not a number.
    EXPECT_EQ(DownloadCompletionShape::path(box, 1.5), DownloadCompletionShape::path(box, 1));
    EXPECT_EQ(DownloadCompletionShape::path(box, -1), DownloadCompletionShape::path(box, 0));
    // A NaN passes through a clamp made of comparisons, since each of them is false, so it needs
    // its own check to land on the folder.
    EXPECT_EQ(DownloadCompletionShape::path(box, std::nan("")), DownloadCompletionShape::path(box, 0));
    // A 30 × 20 rectangle: scale 20 / 24 in the square from x 5 to 25.
    const QRectF fitted = DownloadCompletionShape::path(QRectF(0, 0, 30, 20), 1).boundingRect();
    // The square is centred across the width, (30 - 20) / 2 = 5, and fills the height. The disc's
    // edges at 2 and 22 land at about 6.67 and 23.33, and its top at 1.67.
    EXPECT_NEAR(fitted.left(), 5 + 2 * 20.0 / 24, 0.05);
    EXPECT_NEAR(fitted.right(), 5 + 22 * 20.0 / 24, 0.05);
    EXPECT_NEAR(fitted.top(), 2 * 20.0 / 24, 0.05);
}

TEST(DownloadContact, TheCatchDipsTheArrowOrDimsTheFolder)
{
    const double h = 24;
    // The dip scales with the height: 24 / 24 gives 1 at 0.06, and it is back to rest by 0.32. The
    // last argument selects dimming instead, which leaves the offset at 0.
    EXPECT_NEAR(DownloadContact::sample(0.06, h, false).offset, h / 24, 1e-6);
    EXPECT_NEAR(DownloadContact::sample(0.32, h, false).offset, 0, 1e-3);
    EXPECT_EQ(DownloadContact::sample(0.06, h, false).opacity, 1);
    EXPECT_NEAR(DownloadContact::sample(0.06, h, true).opacity, 0.6, 1e-6);
    EXPECT_EQ(DownloadContact::sample(0.06, h, true).offset, 0);
}

TEST_F(DownloadsControlTest, TheGlyphKeepsItsMarkWhileHiddenAndBobsOnlyWithNothingFlying)
{
    makeShelf();
    DownloadReceiverGlyph glyph(shelf.get(), false);
    EXPECT_FALSE(glyph.receiving());
    const auto row = receiving(10, 100);
    // The receipt is a flight: no bob.
    EXPECT_FALSE(glyph.receiving());
    // Catching the file does not free the receipt, so the glyph still holds back. Only retiring it
    // lets the bob start, as the transfer is still at 10 of 100.
    shelf->catchFile(row);
    EXPECT_FALSE(glyph.receiving());
    shelf->retireReceipt(row);
    EXPECT_TRUE(glyph.receiving());

    glyph.setButtonVisible(true);
    shelf->showingCompletion.set(true);
    EXPECT_TRUE(glyph.complete());
    // Hidden, the glyph holds the mark it last showed, so the completion ending does not change
    // it. On becoming visible again it takes up the shelf's current state.
    glyph.setButtonVisible(false);
    shelf->showingCompletion.set(false);
    EXPECT_TRUE(glyph.complete());
    glyph.setButtonVisible(true);
    EXPECT_FALSE(glyph.complete());
}

TEST_F(DownloadsControlTest, TheTileFliesFromTheClickIntoTheButtonAndTheShelfCatchesIt)
{
    // The tile is transparent at both ends of the arc and nearly opaque halfway. It shrinks to
    // 0.35 of its size by the time it reaches the button.
    const bookmarks::BookmarkFlightAnimation arc(QPointF(100, 300), QPointF(34, 560));
    const auto start = DownloadTileTravel::sample(arc, 0);
    EXPECT_EQ(start.centre, QPointF(100, 300));
    EXPECT_EQ(start.opacity, 0);
    const auto end = DownloadTileTravel::sample(arc, 1);
    EXPECT_NEAR(end.centre.x(), 34, 1e-6);
    EXPECT_NEAR(end.centre.y(), 560, 1e-6);
    EXPECT_EQ(end.opacity, 0);
    EXPECT_NEAR(end.scaleX, 0.35, 1e-6);
    EXPECT_NEAR(end.scaleY, 0.35, 1e-6);
    EXPECT_GT(DownloadTileTravel::sample(arc, 0.5).opacity, 0.9);

    QWidget window;
    window.resize(600, 600);
    window.show();
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced" : "flying");
        makeShelf();
        DownloadFileFlight flight(&window);
        flight.setGeometry(window.rect());
        flight.setTheme(uikit::testing::presetTheme());
        // Everything is configured before the shelf and the row arrive, because accepting the row
        // starts the flight at once. With reduced motion the receipt goes straight to the catch.
        flight.setReduced(reduced);
        flight.setTarget(QPointF(34, 560));
        flight.setShelf(shelf.get());
        const auto row = receiving(1, 100);
        if (reduced) {
            EXPECT_FALSE(flight.flying());
            EXPECT_TRUE(std::holds_alternative<DownloadReceipt::CatchArrow>(shelf->receipt.peek().value));
            continue;
        }
        ASSERT_TRUE(flight.flying());
        // A second download accepted meanwhile does not fly.
        receiving(1, 100);
        EXPECT_EQ(shelf->receiptItem(), row);
        // The flight runs in real time on the event loop, so the test waits up to five seconds for
        // the catch.
        ASSERT_TRUE(plenix::testing::waitFor(
            [&] { return std::holds_alternative<DownloadReceipt::CatchArrow>(shelf->receipt.peek().value); }, 5000));
        EXPECT_FALSE(flight.flying());
    }

    // The button moving under a flight retires it without a catch.
    makeShelf();
    DownloadFileFlight flight(&window);
    flight.setTarget(QPointF(34, 560));
    flight.setShelf(shelf.get());
    receiving(1, 100);
    ASSERT_TRUE(flight.flying());
    // Checked with no event loop turn after it, so moving the target has to end the flight and
    // idle the receipt within the call.
    flight.setTarget(QPointF(50, 560));
    EXPECT_TRUE(shelf->receipt.peek().isIdle());
    EXPECT_FALSE(flight.flying());
}

} // namespace
} // namespace plenix::downloads
