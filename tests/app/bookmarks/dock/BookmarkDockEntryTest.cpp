// The dock's tile in a real window: its drag and arrival states, the open dot, the commands in
// its menu and to assistive technology, and the focus it reports and takes.

#include "app/bookmarks/dock/BookmarkDockEntry.h"
#include "app/bookmarks/dock/BookmarksDockState.h"

#include "app/uikit/ChromeContentArtwork.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

// Puts a single BookmarkDockEntry into a shown 160 by 80 window and checks what it draws, offers
// and reports. The fake models answer from plain fields that signal nothing, so a test changes a
// field or the inputs and then pushes the change through refresh or setInputs. The closures made
// by the fixture's inputs write into its counters, which is how the tests see that a command, an
// activation or a focus report came through. Fades and focus requests need the event loop to turn,
// so checks made right after a call see the immediate state and checks after settle see the final
// one.
class FakeModels final : public BookmarkEntryModels {
public:
    bool focusMode() const override { return focused; }
    bool dragActive() const override { return dragging; }
    bool additionHoldsHover(const BookmarkFixture::ID& id) const override { return holding == id; }
    // A solid fill makes each pixel of the artwork the same, so one sampled point is enough to
    // prove that it was drawn. The image has the tile's own size of 40 by 40.
    uikit::ChromeContentArtworkSource bookmarkIcon(const BookmarkFixture&) const override
    {
        QImage red(40, 40, QImage::Format_ARGB32);
        red.fill(Qt::red);
        return uikit::ChromeContentArtworkSource::site(red);
    }
    void requestEdgeBarFocus(const BookmarkFixture::ID& id) override { edgeRequests.push_back(id); }

    bool focused = false;
    bool dragging = false;
    // An empty optional equals no id, so hover is held for no bookmark until a test sets this.
    std::optional<BookmarkFixture::ID> holding;
    std::vector<BookmarkFixture::ID> edgeRequests;
};

struct Counted {
    int earlier = 0, later = 0, remove = 0;
};

class BookmarkDockEntryTest : public ::testing::Test {
protected:
    BookmarkDockEntryTest()
    {
        window.resize(160, 80);
        window.show();
        // A fatal ASSERT cannot be used in a constructor, so a window that never appears is
        // reported here and the test still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The flags only set the availability. The counting closures are there even for a disabled
    // command, so a count that stays put shows that the availability was respected and not that
    // nothing was connected.
    BookmarkDockEntryInputs inputs(bool earlier = true, bool later = true, bool remove = true)
    {
        BookmarkDockEntryInputs made;
        made.bookmark = {{"0A1B2C3D-0000-4000-8000-000000000001"}, "Harbor", "https://harbor.example/", {}, nullptr};
        made.actions.earlier = {earlier, [this] { ++counted.earlier; }};
        made.actions.later = {later, [this] { ++counted.later; }};
        made.actions.remove = {remove, [this] { ++counted.remove; }};
        made.focusChanged = [this](bool focused) { reports.push_back(focused); };
        made.activate = [this] { ++activations; };
        return made;
    }
    // The window becomes the tile's parent and deletes it, unless the test deletes it first. Each
    // tile is put at (20, 10), so a second one lies over the first. That origin is also what turns
    // tile points into window points in the pixel checks.
    BookmarkDockEntry* entry(BookmarkDockEntryInputs given)
    {
        auto* made = new BookmarkDockEntry(std::move(given), models, &window);
        made->move(20, 10);
        made->show();
        QCoreApplication::processEvents();
        return made;
    }
    // Keeps the event loop turning for at least the given time. A plain sleep would leave timers,
    // animations and posted calls waiting, and the fades would not move.
    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void shot(const char* name)
    {
        const QString dir = QStringLiteral(PLENIX_ARTIFACTS_DIR);
        QDir().mkpath(dir);
        window.grab().toImage().save(dir + "/bookmark-tile-" + name + ".png");
    }

    FakeModels models;
    Counted counted;
    // Holds each focus report in order, so comparing the whole list also catches a repeated or an
    // extra report.
    std::vector<bool> reports;
    int activations = 0;
    // Last, so that the tiles go before what their closures reach.
    QWidget window;
};

// Checks the open state three ways: through the tile's own answers, through its accessible value
// and in the pixels of a window grab.
TEST_F(BookmarkDockEntryTest, TheTileShowsItsBookmarkAndTheOpenDotBelowIt)
{
    auto given = inputs();
    given.isOpen = true;
    auto* tile = entry(given);
    EXPECT_EQ(tile->tile()->configuration().identifier, "bookmark.open.0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(tile->tile()->size(), QSize(40, 40));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile->tile());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Harbor");
    EXPECT_EQ(accessible->text(QAccessible::Value), "Open in current plenix");
    EXPECT_TRUE(tile->showsOpenDot());
    // The dot's centre lies 5 points below the tile's bottom edge, centred.
    EXPECT_EQ(tile->openDotRect().center(), QPointF(20, 45));
    shot("open");
    const QImage drawn = window.grab().toImage();
    // Positions are in logical points but the grabbed image is in device pixels, hence the factor.
    // The dot's centre (20, 45) in the tile is (40, 55) in the window, which at a ratio of 2 is
    // pixel (80, 110).
    const QColor dot = drawn.pixelColor(tile->mapTo(&window, QPoint(20, 45)) * drawn.devicePixelRatio());
    // The dot's colour over the window's background.
    const QColor colour = tile->openDotColour();
    // Sampled at the dot's height but 10 points to its right, where only the window's background
    // shows.
    const QColor background = drawn.pixelColor(tile->mapTo(&window, QPoint(30, 45)) * drawn.devicePixelRatio());
    // Blends one channel by the dot's alpha: at alpha 0.5, ink 200 over 100 gives 150.
    const auto over = [&](int ink, int under) { return int(colour.alphaF() * ink + (1 - colour.alphaF()) * under); };
    const QColor expected(over(colour.red(), background.red()), over(colour.green(), background.green()),
        over(colour.blue(), background.blue()));
    // Without this, a missing dot could pass the tolerance below when its colour is close to the
    // background. The limit of 60 there is for the three channels together, about 20 each.
    EXPECT_NE(dot, background);
    EXPECT_LT(std::abs(dot.red() - expected.red()) + std::abs(dot.green() - expected.green())
            + std::abs(dot.blue() - expected.blue()),
        60);
    // The artwork is drawn on the tile.
    EXPECT_EQ(drawn.pixelColor(tile->mapTo(&window, QPoint(20, 20)) * drawn.devicePixelRatio()), QColor(Qt::red));

    given.isOpen = false;
    // The accessible interface fetched earlier is asked again after this, so its value must follow
    // the new inputs and not the state it was created in.
    tile->setInputs(given);
    EXPECT_FALSE(tile->showsOpenDot());
    EXPECT_EQ(accessible->text(QAccessible::Value), "Not open in current plenix");
}

TEST_F(BookmarkDockEntryTest, ADraggedTileHidesItsArtworkAtOnceAndFadesInItsPlaceholder)
{
    auto given = inputs();
    given.isOpen = true;
    auto* tile = entry(given);
    // Two separate facts: the models say that some bookmark is being dragged, the input says that
    // it is this one. Further down only the first is set, and the artwork and dot then stay.
    models.dragging = true;
    given.isDragging = true;
    tile->setInputs(given);
    EXPECT_TRUE(tile->artworkHidden());
    EXPECT_FALSE(tile->artworkShown()) << "at once";
    ASSERT_NE(tile->placeholder(), nullptr);
    EXPECT_EQ(tile->placeholder()->configuration().identifier, "bookmark.move.gap");
    EXPECT_EQ(tile->placeholder()->configuration().title, "Move bookmark");
    // Read before the event loop has turned since setInputs, so the fade has hardly begun while
    // the artwork is already gone.
    EXPECT_LT(tile->placeholderOpacity(), 0.5) << "fading in";
    EXPECT_FALSE(tile->showsOpenDot());
    EXPECT_FALSE(tile->interactionAllowed());
    EXPECT_FALSE(tile->tile()->configuration().artworkHoverEnabled);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile->tile());
    EXPECT_EQ(accessible->text(QAccessible::Value), "Open in current plenix") << "the value stays";
    settle(300);
    EXPECT_DOUBLE_EQ(tile->placeholderOpacity(), 1);
    shot("dragged");

    // The drag ends: the artwork is back at once, the placeholder fades out and goes.
    models.dragging = false;
    given.isDragging = false;
    tile->setInputs(given);
    EXPECT_TRUE(tile->artworkShown());
    settle(300);
    // Processing events outside a running event loop does not carry out deferred deletions, so
    // they are sent by hand. Otherwise the faded placeholder could still be there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tile->placeholder(), nullptr);

    // Another bookmark dragged: the artwork and dot stay, but no hover growth.
    models.dragging = true;
    tile->refresh();
    EXPECT_TRUE(tile->artworkShown());
    EXPECT_TRUE(tile->showsOpenDot());
    EXPECT_FALSE(tile->tile()->configuration().artworkHoverEnabled);

    // Arriving: hidden, no placeholder, no dot.
    models.dragging = false;
    given.isArriving = true;
    tile->setInputs(given);
    EXPECT_FALSE(tile->artworkShown());
    EXPECT_EQ(tile->placeholder(), nullptr);
    EXPECT_FALSE(tile->showsOpenDot());
    EXPECT_FALSE(tile->interactionAllowed());
    shot("arriving");

    // No refresh comes between setting the holder and asking, so the answer has to be worked out
    // from the models at the time of the call. Only the tile's own id blocks it.
    models.holding = given.bookmark.id;
    EXPECT_FALSE(tile->hoverEntryAllowed());
    models.holding = BookmarkFixture::ID {"other"};
    EXPECT_TRUE(tile->hoverEntryAllowed());
}

// The same availability shows up differently in two places: the menu keeps a fixed shape and
// disables entries, while the accessible action list drops them.
TEST_F(BookmarkDockEntryTest, UnavailableCommandsShowDisabledAndAreLeftOutForAssistiveTechnology)
{
    struct Row {
        const char* rule;
        bool earlier, later, remove;
        QStringList actions;
    };
    const std::vector<Row> rows {
        {"the first bookmark", false, true, true, {"Move Bookmark Later", "Remove Bookmark"}},
        {"the last bookmark", true, false, true, {"Move Bookmark Earlier", "Remove Bookmark"}},
        {"nothing to do", false, false, false, {}},
    };
    for (const auto& row : rows) {
        auto* tile = entry(inputs(row.earlier, row.later, row.remove));
        QMenu* menu = tile->makeContextMenu(&window);
        QStringList titles;
        std::vector<bool> enabled;
        for (QAction* action : menu->actions()) {
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
            enabled.push_back(action->isEnabled());
        }
        EXPECT_EQ(titles, (QStringList {"Move Bookmark Earlier", "Move Bookmark Later", "—", "Remove Bookmark"}))
            << row.rule;
        // The separator is at index 2 in each row, so the remove command is at index 3.
        EXPECT_EQ(enabled[0], row.earlier) << row.rule;
        EXPECT_EQ(enabled[1], row.later) << row.rule;
        EXPECT_EQ(enabled[3], row.remove) << row.rule;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile->tile());
        auto* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        QStringList named = actions->actionNames();
        // The press action belongs to the button itself and not to the bookmark's commands, so it
        // is taken out before the comparison.
        named.removeAll(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(named, row.actions) << row.rule;
        delete menu;
        delete tile;
    }

    // A command that comes after its action became unavailable does nothing.
    auto given = inputs();
    auto* tile = entry(given);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile->tile());
    accessible->actionInterface()->doAction("Move Bookmark Later");
    EXPECT_EQ(counted.later, 1);
    given.actions.later.isEnabled = false;
    tile->setInputs(given);
    // Calls the tile directly with a name it no longer offers, as a client with an older action
    // list might. The availability is looked at again when the command runs, so the count stays at
    // 1.
    tile->performAccessibilityAction("Move Bookmark Later");
    EXPECT_EQ(counted.later, 1);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activations, 1);
}

// The context keeps the actions it was given until an availability flag or the motion setting
// differs. A closure replaced on its own does not reach it, so closures must not rely on being
// renewed with each setInputs.
TEST_F(BookmarkDockEntryTest, TheCommandContextChangesOnlyWithTheAvailabilityOrMotion)
{
    auto given = inputs();
    auto* tile = entry(given);
    ASSERT_TRUE(tile->commandContext()->actions) << "set when first shown";
    // New closures with the same availability are not passed on.
    given.actions.remove.perform = [] {};
    tile->setInputs(given);
    tile->commandContext()->actions->remove.perform();
    EXPECT_EQ(counted.remove, 1) << "the first shown actions are kept";
    // The motion setting differs now, so the context takes the current actions. The empty closure
    // runs and the count stays at 1, where the old one would have made it 2.
    given.reduceMotion = true;
    tile->setInputs(given);
    tile->commandContext()->actions->remove.perform();
    EXPECT_EQ(counted.remove, 1) << "now the new closure";
    given.actions.earlier.isEnabled = false;
    tile->setInputs(given);
    EXPECT_FALSE(tile->commandContext()->actions->earlier.isEnabled);
}

TEST_F(BookmarkDockEntryTest, AFocusRequestWaitsForTheEnabledDockAndAWithdrawnOneDoesNothing)
{
    // A widget reports keyboard focus only while its window is the active one, so the checks below
    // need this first.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto given = inputs();
    auto* tile = entry(given);
    tile->setEnabled(false);
    given.requestedFocus = given.bookmark.id;
    // The request arrives while the tile is disabled. It is kept, not dropped, and is carried out
    // one turn of the event loop after the tile is enabled.
    tile->setInputs(given);
    settle(50);
    EXPECT_FALSE(tile->tile()->hasFocus()) << "disabled";
    tile->setEnabled(true);
    EXPECT_FALSE(tile->tile()->hasFocus()) << "after one yield, not before";
    settle(50);
    EXPECT_TRUE(tile->tile()->hasFocus());
    EXPECT_EQ(reports, (std::vector<bool> {true}));

    // Withdrawn before the yield: nothing.
    auto* other = entry(inputs());
    auto asked = other->inputs();
    asked.requestedFocus = asked.bookmark.id;
    other->setInputs(asked);
    asked.requestedFocus.reset();
    // Both calls happen without a turn of the event loop between them, so the request is gone
    // before it could act and the first tile keeps the focus.
    other->setInputs(asked);
    settle(50);
    EXPECT_FALSE(other->tile()->hasFocus());
    EXPECT_TRUE(tile->tile()->hasFocus());
}

TEST_F(BookmarkDockEntryTest, ActivationTakesTheKeyboardOnlyOnTheBoardAndRestoringFocusFollowsTheMode)
{
    auto given = inputs();
    auto* tile = entry(given);
    EXPECT_TRUE(tile->tile()->configuration().focusOnActivation);
    // In focus mode a click still activates the bookmark but must not pull the keyboard to the
    // tile, and restoring the focus becomes a request to the models with the bookmark's id.
    models.focused = true;
    tile->refresh();
    EXPECT_FALSE(tile->tile()->configuration().focusOnActivation);
    tile->tile()->click();
    EXPECT_EQ(activations, 1);
    tile->restoreFocus();
    ASSERT_EQ(models.edgeRequests.size(), 1u);
    EXPECT_EQ(models.edgeRequests[0], given.bookmark.id);
}

// Identity is the kind of item plus, for a bookmark, its raw id. A changed title or address keeps
// the item the same, and any two gaps are equal because a gap carries no data.
TEST(BookmarksDockItem, IdsAreEqualByCaseAndBookmarkIdAndHashApart)
{
    const dock::Item harbor {BookmarkFixture {{"harbor"}, "Harbor", "https://harbor.example/", {}, nullptr}};
    const dock::Item renamed {BookmarkFixture {{"harbor"}, "Renamed", "https://other.example/", {}, nullptr}};
    const dock::Item gap {dock::Item::Gap {}};
    EXPECT_EQ(harbor.id(), renamed.id());
    EXPECT_EQ(gap.id(), dock::Item {dock::Item::Gap {}}.id());
    EXPECT_NE(harbor.id(), gap.id());
    // A bookmark whose raw id is "" still hashes apart from the gap.
    const dock::Item empty {BookmarkFixture {{""}, "", "https://e.example/", {}, nullptr}};
    EXPECT_NE(dock::ItemIDHash()(empty.id()), dock::ItemIDHash()(gap.id()));
    EXPECT_EQ(dock::geometry::viewportHeight, 58);
}

} // namespace
} // namespace plenix::bookmarks
