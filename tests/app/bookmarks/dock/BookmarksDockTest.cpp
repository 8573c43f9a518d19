// The dock view over a real dock session and fake window models, in a real window: its width
// rule, its actions and their announcements, the focus after removals, and undo told.

#include "app/bookmarks/dock/BookmarksDock.h"
#include "app/bookmarks/dock/BookmarkCommands.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeArtworkArrival.h"
#include "app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::bookmarks::dock {
namespace {

using plenix::testing::waitFor;

// Exercises BookmarksDock from its pure width rule up to whole drags, with the session, drag and
// feedback objects real and only the window's answers faked. A drop test starts a drag, moves it
// with updateDrop, releases it and then hands the same request to commitDrop or commitRemoval; the
// result is read from the entries, the drag's phase, the feedback and the announcements. Plain
// model fields signal nothing, so the dock sees them when it next asks or is refreshed. Undo work
// waits on a manual executor that the tests run before they call undo.
TEST(BookmarksDockLayout, TheWidthIsTheTilesCappedByTheUtilitiesRoomAndTheWindow)
{
    struct Row {
        std::int64_t count;
        double window;
        double extent;
        double width;
    };
    // Uncapped, the width is 48 for each tile plus 8: 3 * 48 + 8 = 152 and 10 * 48 + 8 = 488. In
    // an 800 wide window ten tiles are cut to 376, or to 460 with the compact extent. Two tiles
    // would want 104, but at 400 the result is 0 and not a sliver. Zero and negative counts give 0
    // as well.
    const std::vector<Row> rows {
        {1, 1200, utilityExtent, 56},
        {3, 1200, utilityExtent, 152},
        {10, 1200, utilityExtent, 488},
        {10, 800, utilityExtent, 376},
        {10, 800, compactUtilityExtent, 460},
        {2, 400, utilityExtent, 0},
        {0, 1200, utilityExtent, 0},
        {-1, 1200, utilityExtent, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dockWidth(row.count, row.window, row.extent), row.width) << row.count << " in " << row.window;
}

// Answers the dock from public fields and records what the dock asks of the window. The session,
// the drag and the feedback are real objects, so their own rules take part in the tests.
class FakeDockModels final : public BookmarksDockModels {
public:
    // The session is made with a limit of 10, which is what the tests of a full dock fill up to
    // and what the refusal text names.
    FakeDockModels()
        : dock(BookmarkFixtureSet::empty, 10)
    {
    }
    BookmarksDockSession& session() override { return dock; }
    bool canActivate() const override { return activatable; }
    bool canEdit() const override { return editable; }
    std::optional<library::PlenixIdentity> selectedPlenix() const override { return plenix; }
    // The identity is ignored, so each plenix appears to have the same open tabs.
    std::vector<library::FrameNavigationFixture> tabs(const library::PlenixIdentity&) const override { return open; }
    bool isPrivate() const override { return privateWindow; }
    bool reduceMotion() const override { return false; }
    std::optional<themes::ResolvedTheme> theme() const override { return uikit::testing::presetTheme(); }
    std::weak_ptr<platform::UndoManager> undoManager() const override { return undo; }
    void openOnOverview(const BookmarkFixture& bookmark, const library::PlenixIdentity&, bool) override
    {
        opened.push_back(bookmark.savedURL);
    }
    void focusPlenixView() override { ++plenixFocused; }
    bool focusMode() const override { return false; }
    uikit::ChromeContentArtworkSource bookmarkIcon(const BookmarkFixture&) const override
    {
        return uikit::ChromeContentArtworkSource::unavailable();
    }
    bool dragActive() const override { return drag.isActive(); }
    BookmarkDragSession* dragSession() const override { return &drag; }
    BookmarkAdditionPresentation* feedback() const override { return &feedbackModel; }
    void handFocusBack(const BookmarkFixture::ID& id) override { handedBack.push_back(id); }

    BookmarksDockSession dock;
    bool activatable = true;
    bool editable = true;
    bool privateWindow = false;
    std::optional<library::PlenixIdentity> plenix = library::PlenixIdentity {};
    std::vector<library::FrameNavigationFixture> open;
    // Must stay above the undo manager, which is built from it, because members are initialised in
    // the order of declaration. Nothing queued here runs until a test calls runUntilIdle.
    platform::ManualExecutor loop;
    // The dock gets only a weak pointer, so this member is what keeps the manager alive.
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(loop);
    std::vector<std::string> opened;
    int plenixFocused = 0;
    // The getters are const but hand out pointers through which the dock changes the drag and the
    // feedback, hence mutable for both.
    mutable BookmarkDragSession drag;
    mutable BookmarkAdditionPresentation feedbackModel;
    std::vector<BookmarkFixture::ID> handedBack;
};

class BookmarksDockTest : public ::testing::Test {
protected:
    void fill(int count)
    {
        std::vector<BookmarkFixture> entries;
        for (int n = 0; n < count; ++n)
            entries.push_back({{library::Uuid::random().uuidString()}, "Site " + std::to_string(n),
                "https://site" + std::to_string(n) + ".example/", {}, nullptr});
        models.dock.setEntries(entries);
    }
    // Builds the view on the first call and afterwards only lets pending events run. A test can
    // therefore set up entries and model fields before the view exists.
    BookmarksDock& made()
    {
        if (!view) {
            window.resize(1200, 200);
            view = new BookmarksDock(models, &window);
            view->setWindowWidth(1200);
            // The listening check is fixed to true, so it does not depend on the assistive
            // technology of the machine running the test.
            view->announcer().setListening([] { return true; });
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
        }
        QCoreApplication::processEvents();
        return *view;
    }
    BookmarkFixture::ID id(std::size_t at) const { return models.dock.entries().at(at).id; }
    // Needs made to have been called, since the view is null before that.
    std::vector<QString> said() const { return view->announcer().announced(); }

    FakeDockModels models;
    BookmarksDock* view = nullptr;
    // Declared last so that it is destroyed first and takes the view, its child, along while the
    // models the view uses are still there.
    QWidget window;
};

TEST_F(BookmarksDockTest, ItShowsOnlyWithBookmarksASelectedPlenixAndRoomAndIsLabelledByTheirCount)
{
    auto& dock = made();
    EXPECT_FALSE(dock.contentShown());
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 0 bookmarks");
    fill(1);
    // Gives the new entries a turn of the event loop to reach the view before it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock.contentShown());
    EXPECT_EQ(dock.dockWidth(), 56);
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 1 bookmark");
    fill(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 3 bookmarks");
    EXPECT_EQ(dock.tiles().size(), 3u);
    models.plenix.reset();
    // The selection is a plain field and tells nobody that it changed, so the dock has to be
    // refreshed by hand.
    dock.refresh();
    EXPECT_FALSE(dock.contentShown()) << "no selected plenix";
}

TEST_F(BookmarksDockTest, AFlyingBookmarkHidesInItsTileUntilItLandsAndThenPlaysItsArrival)
{
    fill(2);
    auto& dock = made();
    const BookmarkFixture flown = models.dock.entries().at(1);
    models.feedbackModel.presentAddition(BookmarkAddition {BookmarkAddition::Added {flown}},
        {library::PlenixIdentity {}, {"t"}}, BookmarkAdditionPresentation::Transfer::flight);
    // Launching and landing name the addition they mean by this id. It belongs to the request and
    // not to the bookmark.
    const auto request = models.feedbackModel.request()->id;
    // The tile takes up the flight through the event loop, so its hiding is waited for. The other
    // tile must keep its artwork meanwhile.
    ASSERT_TRUE(waitFor([&] { return dock.tile(flown.id) && !dock.tile(flown.id)->artworkShown(); }, 2000));
    EXPECT_FALSE(dock.tile(flown.id)->arrival()->active());
    EXPECT_TRUE(dock.tile(id(0))->artworkShown());
    models.feedbackModel.launch(request);
    models.feedbackModel.land(request);
    ASSERT_TRUE(waitFor([&] { return dock.tile(flown.id)->artworkShown(); }, 2000));
    ASSERT_TRUE(dock.tile(flown.id)->arrival()->active());
    // The arrival is keyed by the request's id, so adding the same bookmark again would count as a
    // new arrival.
    EXPECT_EQ(*dock.tile(flown.id)->arrival()->active(), QUuid::fromString(QString::fromStdString(request.text())));
    EXPECT_FALSE(dock.tile(id(0))->arrival()->active()) << "only the landed bookmark arrives";
}

TEST_F(BookmarksDockTest, TheRowFadesAtTheEndThatHasMore)
{
    fill(10);
    auto& dock = made();
    dock.setWindowWidth(800);
    EXPECT_EQ(dock.dockWidth(), 376);
    EXPECT_FALSE(dock.edges().leading);
    EXPECT_TRUE(dock.edges().trailing) << "376.5 < 488";
    dock.scrollArea()->horizontalScrollBar();
    // The row is 488 wide and the dock 376, so 488 - 376 = 112 is the far end. There the content
    // starts at -112, only the leading side has more, and the two fades have changed places.
    dock.scrollArea()->horizontalScrollBar()->setValue(112);
    EXPECT_EQ(dock.dropGeometry().contentStart, -112);
    EXPECT_TRUE(dock.edges().leading);
    EXPECT_FALSE(dock.edges().trailing);
}

// Covers when a move is offered, what is said after it, and that the conditions are looked at both
// when the actions are made and when they run.
TEST_F(BookmarksDockTest, MovesAreOfferedWhereThereIsRoomAndToldWithTheirPosition)
{
    fill(1);
    auto& dock = made();
    auto one = dock.bookmarkActions(id(0));
    EXPECT_FALSE(one.earlier.isEnabled);
    EXPECT_FALSE(one.later.isEnabled);
    EXPECT_TRUE(one.remove.isEnabled);

    fill(5);
    QCoreApplication::processEvents();
    const auto third = id(2);
    // The third of five goes from index 2 to index 1. The announcement counts from 1, hence
    // position 2, and the focus goes with the moved bookmark.
    dock.bookmarkActions(third).earlier.perform();
    EXPECT_EQ(id(1), third);
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said().back(), "Moved bookmark to position 2 of 5");
    EXPECT_EQ(dock.focused(), third);

    // The gate: no actions while the window does not let the dock act or the library cannot edit.
    models.activatable = false;
    const auto gated = dock.bookmarkActions(third);
    EXPECT_FALSE(gated.earlier.isEnabled);
    EXPECT_FALSE(gated.remove.isEnabled);
    models.activatable = true;
    // Taken while removing is allowed and run after editing was switched off. The closure has to
    // ask again, so all five entries stay.
    auto late = dock.bookmarkActions(third);
    models.editable = false;
    late.remove.perform();
    EXPECT_EQ(models.dock.entries().size(), 5u) << "checked again when it runs";
}

TEST_F(BookmarksDockTest, ARemovalFocusesTheNeighbourAndIsUndoneAndToldAgain)
{
    struct Row {
        const char* rule;
        int count;
        std::size_t removed;
        std::optional<std::size_t> focus;
    };
    // The focus index counts in the list after the removal. Taking index 1 of three leaves Site 0
    // and Site 2, and index 1 is now Site 2, the following one. Taking the last leaves Site 0 and
    // Site 1, so the focus falls back to Site 1. With nothing left there is no focus.
    for (const Row row : {Row {"the middle of three", 3, 1, 1}, Row {"the last of three", 3, 2, 1},
             Row {"the only one", 1, 0, std::nullopt}}) {
        // New models for each row, so the undo history, the announcements and the removal revision
        // start afresh.
        FakeDockModels fresh;
        std::vector<BookmarkFixture> entries;
        for (int n = 0; n < row.count; ++n)
            entries.push_back({{library::Uuid::random().uuidString()}, "Site " + std::to_string(n),
                "https://site" + std::to_string(n) + ".example/", {}, nullptr});
        fresh.dock.setEntries(entries);
        QWidget holder;
        // The dock is on the stack with a parent, so it must be declared after the holder. It is
        // then destroyed first and the holder does not try to delete it.
        BookmarksDock dock(fresh, &holder);
        dock.setWindowWidth(1200);
        dock.announcer().setListening([] { return true; });
        dock.removeBookmark(entries[row.removed].id);
        EXPECT_EQ(dock.announcer().announced().back(), "Removed bookmark Site " + QString::number(row.removed))
            << row.rule;
        const std::optional<BookmarkFixture::ID> expected =
            row.focus ? std::optional<BookmarkFixture::ID>(fresh.dock.entries()[*row.focus].id) : std::nullopt;
        EXPECT_EQ(dock.requestedFocus(), expected) << row.rule;
        EXPECT_EQ(dock.focused(), expected) << row.rule;
        EXPECT_EQ(dock.removalRevision(), 1) << row.rule;

        // Lets the work queued by the removal run before the undo, because the manual executor
        // does nothing on its own.
        fresh.loop.runUntilIdle();
        fresh.undo->undo();
        EXPECT_EQ(fresh.dock.entries().size(), std::size_t(row.count)) << row.rule;
        EXPECT_EQ(dock.announcer().announced().back(), "Restored bookmark Site " + QString::number(row.removed))
            << row.rule;
        // Undo brings the focus to the restored bookmark and not back to the neighbour that had it
        // after the removal.
        EXPECT_EQ(dock.requestedFocus(), entries[row.removed].id) << row.rule;
    }

    // The same bookmark removed and restored twice is told each time, the redo too.
    {
        FakeDockModels again;
        std::vector<BookmarkFixture> entries {{{library::Uuid::random().uuidString()}, "Alpha",
                                                  "https://alpha.example/", {}, nullptr},
            {{library::Uuid::random().uuidString()}, "Beta", "https://beta.example/", {}, nullptr}};
        again.dock.setEntries(entries);
        QWidget holder;
        BookmarksDock dock(again, &holder);
        dock.setWindowWidth(1200);
        dock.announcer().setListening([] { return true; });
        for (int round = 0; round < 2; ++round) {
            dock.removeBookmark(entries[0].id);
            again.loop.runUntilIdle();
            again.undo->undo();
            EXPECT_EQ(dock.announcer().announced().back(), "Restored bookmark Alpha") << round;
            EXPECT_EQ(dock.focused(), entries[0].id) << round;
        }
        // After the second undo the redo removes Alpha once more, with the same announcement and
        // the same choice of focus as a direct removal: Beta, the one that remains.
        again.undo->redo();
        EXPECT_EQ(dock.announcer().announced().back(), "Removed bookmark Alpha");
        EXPECT_EQ(dock.focused(), entries[1].id);
    }

    // An id no longer in the dock changes nothing.
    fill(2);
    // This is the fixture's own dock, which none of the rows above touched, so the revision is 0
    // and nothing has been said.
    auto& dock = made();
    dock.removeBookmark(BookmarkFixture::ID {"gone"});
    EXPECT_EQ(dock.removalRevision(), 0);
    EXPECT_TRUE(said().empty());
}

TEST_F(BookmarksDockTest, ActivationOpensOnTheSelectedPlenixOnlyAndOpenTabsAreMarked)
{
    fill(2);
    library::FrameNavigationFixture tab {{"tab"}, "Tab", "Tab", std::nullopt, library::FrameIdentity {}, {},
        "https://site1.example/"};
    // Set before the view is made, since the field signals no change. The tab has the address of
    // the second bookmark, and that match alone marks its tile as open.
    models.open = {tab};
    auto& dock = made();
    ASSERT_EQ(dock.tiles().size(), 2u);
    EXPECT_FALSE(dock.tiles()[0]->inputs().isOpen);
    EXPECT_TRUE(dock.tiles()[1]->inputs().isOpen);
    dock.tiles()[0]->tile()->click();
    EXPECT_EQ(models.opened, (std::vector<std::string> {"https://site0.example/"}));
    // An identity made here is not equal to the one the models hold, even though both are made
    // without arguments, so it stands for a plenix that is no longer selected and nothing opens.
    dock.activate(models.dock.entries()[0], library::PlenixIdentity {});
    EXPECT_EQ(models.opened.size(), 1u) << "a plenix no longer selected";

    // The last bookmark gone from a private window: the plenix view takes the keyboard.
    models.privateWindow = true;
    dock.removeBookmark(id(0));
    // After the first removal the remaining bookmark has moved to index 0, so the same expression
    // names it now. The refresh that follows must not move the keyboard a second time, hence the
    // count of 1.
    dock.removeBookmark(id(0));
    dock.refresh();
    EXPECT_EQ(models.plenixFocused, 1);
}

// The dock as the drop target of the window's bookmark drag.
class BookmarksDockDropTest : public BookmarksDockTest {
protected:
    // The tab is also added to the models' open tabs. Its id is built from the address, so two
    // tabs with the same address share an id.
    library::FrameNavigationFixture openTab(const std::string& address)
    {
        library::FrameNavigationFixture tab {{"tab-" + address}, "Tab", "Tab", std::nullopt, library::FrameIdentity {},
            {}, address};
        models.open.push_back(tab);
        return tab;
    }
    // The tab must have an address and a saved id, since both are dereferenced for the artwork.
    // The original order and index stay empty because a tab has no place in the dock yet. The
    // returned copy is what the commit calls are given later.
    BookmarkDragRequest dragTab(const library::FrameNavigationFixture& tab)
    {
        BookmarkDragRequest request {platform::Uuid::random(), *models.plenix, {tab}, {}, std::nullopt,
            SavedFrameArtwork::create(*tab.savedID, *tab.webpageURL, std::nullopt)};
        models.drag.start(request);
        return request;
    }
    BookmarkDragRequest dragBookmark(std::size_t index)
    {
        const auto& entries = models.dock.entries();
        BookmarkDragRequest request {platform::Uuid::random(), *models.plenix, {entries.at(index)}, {},
            std::ptrdiff_t(index), nullptr};
        // Notes the order at the start of the drag. The dock accepts the bookmark only while its
        // entries are still in this order.
        for (const auto& entry : entries)
            request.originalOrder.push_back(entry.id);
        models.drag.start(request);
        return request;
    }
    // A point in the viewport `x` points from the first tile's leading edge.
    static QPointF at(double x) { return {x + geometry::paddingLeading, 20}; }
    // Gives an empty string when there is no feedback, so a missing notice fails a text comparison
    // instead of dereferencing nothing.
    std::string shown() const
    {
        const auto feedback = models.feedbackModel.feedback();
        return feedback ? feedback->text() : std::string();
    }
};

TEST_F(BookmarksDockDropTest, InsertionCountsTheMidpointsPassedAndMovesAtLeastOneSlot)
{
    fill(5);
    auto& dock = made();
    dragTab(openTab("https://tab.example/"));
    // Tiles start every 48 points and are 40 wide, so the midpoints without a gap are 20, 68, 116
    // and so on. At 100 two are passed, giving 2. With the slot at 2 it covers 96 to 144 and the
    // next tile's midpoint moves to 164. At 145 still only two are passed, but the pointer has
    // left the slot, so the result is 3. At 95 the same rule gives 1.
    const struct {
        std::optional<std::ptrdiff_t> current;
        double x;
        std::ptrdiff_t result;
    } rows[] = {
        {std::nullopt, 100, 2},
        {2, 130, 2},
        {2, 150, 3},
        {3, 212, 4},
        {4, 400, 5},
        {2, -30, 0},
        // The slot's two edges keep it; one point past either moves exactly one slot.
        {2, 96, 2},
        {2, 144, 2},
        {2, 145, 3},
        {2, 95, 1},
        // A midpoint counts as passed from either side.
        {0, 68, 1},
        {3, 68, 2},
    };
    for (const auto& row : rows) {
        // The insertion is worked out relative to the one currently proposed, so each row sets its
        // starting slot first.
        models.drag.propose(row.current);
        EXPECT_EQ(dock.insertion(at(row.x)), row.result) << "from " << row.current.value_or(-1) << " at " << row.x;
    }
    // A tab may go to the end, a bookmark only to the last place.
    models.drag.propose(2);
    // Five entries leave six places for a new tab, the last at index 5. A dragged bookmark is one
    // of the five, so it can get no further than index 4.
    EXPECT_EQ(dock.insertion(at(1000)), 5);
    dragBookmark(2);
    EXPECT_EQ(dock.insertion(at(1000)), 4);

    // Scrolled: the row's start counts.
    fill(10);
    dock.setWindowWidth(800);
    QCoreApplication::processEvents();
    dock.scrollArea()->horizontalScrollBar()->setValue(96);
    ASSERT_EQ(dock.dropGeometry().contentStart, -96);
    dragBookmark(0);
    // With the row scrolled by 96 and 8 points of leading padding, x = 40 is 40 + 96 - 8 = 128
    // from the first tile. That passes the midpoints at 68 and 116 of the two tiles after the
    // dragged one, so the result is 2.
    EXPECT_EQ(dock.insertion({40, 20}), 2);
}

// Follows one tab from the start of its drag to the added bookmark, checking where the gap is and
// that the gap's slot counts towards the dock's width.
TEST_F(BookmarksDockDropTest, ATabOpensAGapThatFollowsThePointerAndClosesWhenItSettles)
{
    fill(3);
    auto& dock = made();
    const auto tab = openTab("https://tab.example/");
    const auto request = dragTab(tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock.acceptsDrop());
    EXPECT_TRUE(dock.allowsInsertion());
    EXPECT_EQ(dock.gapIndex(), 3) << "at the end before the pointer comes";
    ASSERT_NE(dock.gap(), nullptr);
    EXPECT_EQ(dock.gap()->x(), 8 + 3 * 48);
    EXPECT_EQ(dock.dockWidth(), 200) << "four slots";

    // At 10 the pointer is before the first midpoint at 20, so the gap goes to 0 and the first
    // tile moves one slot on, from 8 to 56. At 60, further down, it has passed 20 but not 68,
    // which gives 1.
    dock.updateDrop(at(10), true, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock.gapIndex(), 0);
    EXPECT_EQ(dock.gap()->x(), 8);
    EXPECT_EQ(dock.tiles().at(0)->x(), 8 + 48);
    dock.updateDrop(std::nullopt, true, true);
    EXPECT_EQ(dock.gapIndex(), 3) << "back at the end once the pointer left";
    dock.updateDrop(at(60), true, true);
    EXPECT_EQ(dock.gapIndex(), 1);

    // Released there: added with the carried artwork, settled before the feedback is made.
    std::optional<BookmarkDragSession::Phase> phaseAtFeedback;
    // Notes the drag's phase the first time a request exists. If the feedback came before the drag
    // settled, this would hold released instead of settling.
    const auto token = models.feedbackModel.subscribe([&] {
        if (models.feedbackModel.request() && !phaseAtFeedback)
            phaseAtFeedback = models.drag.phase();
    });
    // The release comes first: the commit takes a released drag and turns it to settling, or
    // leaves it released when nothing is taken in.
    models.drag.release();
    dock.commitDrop(request, at(60));
    EXPECT_EQ(phaseAtFeedback, BookmarkDragSession::Phase::settling);
    ASSERT_EQ(models.dock.entries().size(), 4u);
    const BookmarkFixture& added = models.dock.entries().at(1);
    EXPECT_EQ(added.savedURL, "https://tab.example/");
    EXPECT_EQ(added.pageArtwork, request.tabArtwork);
    // The new bookmark gets a UUID of its own, neither the tab's id nor the id of the feedback
    // request, which is compared a few lines below.
    EXPECT_TRUE(library::Uuid::parse(added.id.rawValue).has_value());
    const auto& addition = models.feedbackModel.request();
    ASSERT_TRUE(addition);
    EXPECT_EQ(addition->transfer, BookmarkAdditionPresentation::Transfer::drag);
    // An addition by drag starts out waiting, unlike the direct notices for refused tabs, which
    // count as landed at once.
    EXPECT_EQ(models.feedbackModel.phase(), BookmarkAdditionPresentation::Phase::waiting);
    EXPECT_NE(addition->id.text(), added.id.rawValue);
    EXPECT_EQ(addition->source, (BookmarkAdditionPresentation::Source {*models.plenix, tab.id}));
    EXPECT_EQ(dock.gapIndex(), std::nullopt);
}

// Ten entries reach the session's limit. A new address is refused with one notice in each drag,
// while a tab whose address is already there is accepted without a gap and changes nothing.
TEST_F(BookmarksDockDropTest, AFullDockRefusesANewTabOncePerDragAndTakesABookmarkedOne)
{
    fill(10);
    auto& dock = made();
    const auto tab = openTab("https://tab.example/");
    const auto request = dragTab(tab);
    EXPECT_FALSE(dock.acceptsDrop());
    EXPECT_FALSE(dock.allowsInsertion());
    EXPECT_EQ(dock.gapIndex(), std::nullopt);

    std::vector<platform::Uuid> reports;
    // The subscriber may be called more than once for the same request, so an id is noted only
    // when it differs from the last one. The list then counts notices and not calls.
    const auto token = models.feedbackModel.subscribe([&] {
        const auto& current = models.feedbackModel.request();
        if (current && (reports.empty() || reports.back() != current->id))
            reports.push_back(current->id);
    });
    dock.updateDrop(at(30), false, false);
    EXPECT_EQ(models.drag.insertion(), std::nullopt);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(shown(), "Bookmarks are full (10)");
    EXPECT_EQ(models.feedbackModel.request()->transfer, BookmarkAdditionPresentation::Transfer::direct);
    EXPECT_EQ(models.feedbackModel.phase(), BookmarkAdditionPresentation::Phase::landed);
    // Moving on, leaving and coming back within the same drag: no second notice.
    dock.updateDrop(at(80), false, false);
    dock.updateDrop(std::nullopt, false, false);
    dock.updateDrop(at(30), false, false);
    EXPECT_EQ(reports.size(), 1u);
    // The next drag may report again.
    dragTab(tab);
    dock.updateDrop(at(30), false, false);
    EXPECT_EQ(reports.size(), 2u);

    // A tab whose address the dock holds: accepted, but no gap opens.
    const auto bookmarked = openTab(models.dock.entries().at(4).savedURL);
    const auto again = dragTab(bookmarked);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock.acceptsDrop());
    EXPECT_FALSE(dock.allowsInsertion());
    EXPECT_EQ(dock.gap(), nullptr);
    dock.updateDrop(at(30), true, false);
    EXPECT_EQ(models.drag.insertion(), std::nullopt);
    EXPECT_EQ(reports.size(), 2u);
    models.drag.release();
    dock.commitDrop(again, at(30));
    EXPECT_EQ(shown(), "Already bookmarked");
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released) << "it returns to the rail";
    EXPECT_EQ(models.dock.entries().size(), 10u);
}

TEST_F(BookmarksDockDropTest, ABookmarkMovesOnlyWhileTheDockKeepsItsOrderAndIsRemovedOnlyWithEdits)
{
    fill(4);
    auto& dock = made();
    const auto ids = [&] {
        std::vector<BookmarkFixture::ID> list;
        for (const auto& entry : models.dock.entries())
            list.push_back(entry.id);
        return list;
    };
    const auto start = ids();

    // Carried to the end: its tile follows, the move lands, the drag settles, focus may go back.
    auto request = dragBookmark(0);
    EXPECT_TRUE(dock.acceptsDrop());
    EXPECT_EQ(dock.gapIndex(), std::nullopt) << "a bookmark never opens a gap";
    // From slot 0 the other three tiles have their midpoints at 68, 116 and 164. At 170 all are
    // passed, so the proposal is 3 and the tile is drawn at 8 + 3 * 48 = 152. The entries
    // themselves change only with the commit.
    dock.updateDrop(at(170), true, false);
    EXPECT_EQ(models.drag.insertion(), 3);
    QCoreApplication::processEvents();
    ASSERT_NE(dock.tile(start[0]), nullptr);
    EXPECT_EQ(dock.tile(start[0])->x(), 8 + 3 * 48);
    EXPECT_TRUE(dock.tile(start[0])->inputs().isDragging);
    models.drag.release();
    dock.commitDrop(request, at(170));
    EXPECT_EQ(ids(), (std::vector {start[1], start[2], start[3], start[0]}));
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::settling);
    EXPECT_EQ(models.handedBack, std::vector {start[0]});

    // The dock reordered during the drag: nothing moves and the drag stays released.
    const auto before = ids();
    request = dragBookmark(1);
    // Changes the dock's order behind the running drag, so it no longer matches the one noted in
    // the request. The drop is then refused, and the commit must check this for itself too.
    ASSERT_TRUE(models.dock.move(before[3], 0));
    const auto reordered = ids();
    EXPECT_FALSE(dock.acceptsDrop());
    models.drag.release();
    dock.commitDrop(request, at(150));
    EXPECT_EQ(ids(), reordered);
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released);

    // Removal: armed and released, but the library may not edit.
    request = dragBookmark(2);
    models.drag.armRemoval(true);
    models.drag.release();
    // Editing is switched off after the release, so the check has to happen in the commit. The
    // refusal leaves the drag released, which is why the same request can be committed again once
    // editing is allowed.
    models.editable = false;
    dock.commitRemoval(request);
    EXPECT_EQ(ids(), reordered);
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released);
    models.editable = true;
    dock.commitRemoval(request);
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::removing);
    EXPECT_EQ(models.dock.entries().size(), 3u);
    // The title comes from the request, as the entry is no longer in the dock.
    EXPECT_EQ(said().back(), QString::fromStdString("Removed bookmark " + request.origin.bookmark()->title));
    // A tab is never removed.
    const auto tabRequest = dragTab(openTab("https://tab.example/"));
    models.drag.release();
    dock.commitRemoval(tabRequest);
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released);

    // Undoing the removal during a drag ends the drag.
    dragBookmark(0);
    models.loop.runUntilIdle();
    // The undo puts the fourth entry back while another bookmark is being dragged. The order that
    // drag started from is then out of date, and the drag is over.
    models.undo->undo();
    EXPECT_EQ(models.dock.entries().size(), 4u);
    EXPECT_FALSE(models.drag.isActive());
}

// Suspended edits treat the two kinds of drag differently. A tab gets a notice and stays released,
// while a bookmark settles where it was and the order does not change.
TEST_F(BookmarksDockDropTest, WithEditsSuspendedATabIsRefusedAndABookmarkStillSettles)
{
    fill(3);
    auto& dock = made();
    models.dock.editsSuspended.set(true);
    const auto tab = dragTab(openTab("https://tab.example/"));
    models.drag.release();
    dock.commitDrop(tab, at(30));
    EXPECT_EQ(shown(), "Only webpages can be bookmarked");
    EXPECT_EQ(models.feedbackModel.request()->transfer, BookmarkAdditionPresentation::Transfer::direct);
    EXPECT_EQ(models.feedbackModel.phase(), BookmarkAdditionPresentation::Phase::landed);
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released);
    EXPECT_EQ(models.dock.entries().size(), 3u);

    const auto first = models.dock.entries().at(0).id;
    const auto bookmark = dragBookmark(0);
    models.drag.release();
    dock.commitDrop(bookmark, at(150));
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::settling);
    EXPECT_EQ(models.dock.entries().at(0).id, first);

    // Without a selected plenix nothing is accepted or committed.
    const auto later = dragBookmark(0);
    models.plenix.reset();
    EXPECT_FALSE(dock.acceptsDrop());
    models.drag.release();
    dock.commitDrop(later, at(150));
    EXPECT_EQ(models.drag.phase(), BookmarkDragSession::Phase::released);
}

// The menu is built from a shared command context and an optional show command. The titles stay in
// place whatever is focused; only the enabled state differs, and choosing an item looks at the
// context again.
TEST_F(BookmarksDockTest, TheBookmarksMenuActsOnTheFocusedTileAsItIsWhenChosen)
{
    // Titles, with "-" for a divider, and which items are enabled.
    const auto shape = [](const window::FrameMenuSection& section) {
        // Turns a section into plain strings, with " +" for an enabled item and " -" for a
        // disabled one, so a row can compare order, titles and state in one go.
        std::vector<std::string> items;
        for (const auto& entry : section)
            items.push_back(entry.kind == window::FrameMenuEntry::Kind::divider
                    ? "-"
                    : entry.title + (entry.enabled ? " +" : " -"));
        return items;
    };
    using Items = std::vector<std::string>;
    fill(3);
    auto& dock = made();
    const auto context = std::make_shared<BookmarkCommandContext>();
    const window::FrameNavigationAction show {false, [] {}};
    const struct {
        const char* name;
        std::optional<window::FrameNavigationAction> show;
        std::shared_ptr<BookmarkCommandContext> context;
        std::optional<std::size_t> focused;
        Items items;
    } rows[] = {
        {"no tile focused, not in focus mode", std::nullopt, nullptr, std::nullopt,
            {"Move Bookmark Earlier -", "Move Bookmark Later -", "-", "Remove Bookmark -"}},
        {"focus mode with a disabled show command", show, nullptr, std::nullopt,
            {"Show Bookmarks Dock -", "-", "Move Bookmark Earlier -", "Move Bookmark Later -", "-",
                "Remove Bookmark -"}},
        {"a context without actions", std::nullopt, context, std::nullopt,
            {"Move Bookmark Earlier -", "Move Bookmark Later -", "-", "Remove Bookmark -"}},
        {"the first tile", std::nullopt, context, 0,
            {"Move Bookmark Earlier -", "Move Bookmark Later +", "-", "Remove Bookmark +"}},
        {"the middle tile", std::nullopt, context, 1,
            {"Move Bookmark Earlier +", "Move Bookmark Later +", "-", "Remove Bookmark +"}},
        {"the last tile", std::nullopt, context, 2,
            {"Move Bookmark Earlier +", "Move Bookmark Later -", "-", "Remove Bookmark +"}},
    };
    for (const auto& row : rows) {
        // The context keeps its actions from one row to the next and nothing clears them. The row
        // for a context without actions must therefore stay ahead of the tile rows.
        if (row.focused)
            context->actions = dock.bookmarkActions(id(*row.focused));
        EXPECT_EQ(shape(BookmarkMenuItems {row.show, row.context}.section()), row.items) << row.name;
    }
    // A single bookmark moves nowhere but may be removed; a drag disables all three.
    fill(1);
    QCoreApplication::processEvents();
    context->actions = dock.bookmarkActions(id(0));
    EXPECT_EQ(shape(BookmarkMenuItems {std::nullopt, context}.section()),
        (Items {"Move Bookmark Earlier -", "Move Bookmark Later -", "-", "Remove Bookmark +"}));
    // Starts the drag directly with the one entry, its order and index 0. The actions are then
    // fetched again, because those in the context were made before the drag and do not change by
    // themselves.
    models.drag.start({platform::Uuid::random(), *models.plenix, {models.dock.entries().at(0)}, {id(0)}, 0, nullptr});
    context->actions = dock.bookmarkActions(id(0));
    EXPECT_EQ(shape(BookmarkMenuItems {std::nullopt, context}.section()),
        (Items {"Move Bookmark Earlier -", "Move Bookmark Later -", "-", "Remove Bookmark -"}));
    // Ends the drag, which would otherwise keep the commands below disabled.
    models.drag.cancel(std::nullopt);

    // "Move Bookmark Later" on the second of three: third, focused, announced.
    fill(3);
    QCoreApplication::processEvents();
    const auto second = id(1);
    context->actions = dock.bookmarkActions(second);
    const auto section = BookmarkMenuItems {std::nullopt, context}.section();
    // Index 1 is the later command only because no show command is given. With one, the show item
    // and its divider come first and shift the rest by two.
    section.at(1).perform();
    EXPECT_EQ(id(2), second);
    EXPECT_EQ(dock.focused(), second);
    EXPECT_EQ(said().back(), "Moved bookmark to position 3 of 3");

    // A stale enabled item reads the context as it is now: its action went disabled.
    const auto stale = BookmarkMenuItems {std::nullopt, context}.section();
    ASSERT_TRUE(stale.at(0).enabled);
    context->actions = dock.bookmarkActions(second);
    ASSERT_FALSE(context->actions->later.isEnabled);
    models.editable = false;
    context->actions = dock.bookmarkActions(second);
    // The context now holds disabled actions, so the earlier and the remove item do nothing
    // although they were built as enabled. The bookmark stays third and all three entries remain.
    stale.at(0).perform();
    stale.at(3).perform();
    EXPECT_EQ(id(2), second);
    EXPECT_EQ(models.dock.entries().size(), 3u);
}

} // namespace
} // namespace plenix::bookmarks::dock
