// The dock view over a real dock session and fake window models, in a real window: its width
// rule, its actions and their announcements, the focus after removals, and undo told.

#include "app/bookmarks/dock/BookmarksDock.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/UikitTestSupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::bookmarks::dock {
namespace {

TEST(BookmarksDockLayout, TheWidthIsTheTilesCappedByTheUtilitiesRoomAndTheWindow)
{
    struct Row {
        std::int64_t count;
        double window;
        double extent;
        double width;
    };
    const std::vector<Row> rows {
        {1, 1200, utilityExtent, 56}, {3, 1200, utilityExtent, 152}, {10, 1200, utilityExtent, 488},
        {10, 800, utilityExtent, 376}, {10, 800, compactUtilityExtent, 460}, {2, 400, utilityExtent, 0},
        {0, 1200, utilityExtent, 0}, {-1, 1200, utilityExtent, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dockWidth(row.count, row.window, row.extent), row.width) << row.count << " in " << row.window;
}

class FakeDockModels final : public BookmarksDockModels {
public:
    FakeDockModels() : dock(BookmarkFixtureSet::empty, 10) { }
    BookmarksDockSession& session() override { return dock; }
    bool canActivate() const override { return activatable; }
    bool canEdit() const override { return editable; }
    std::optional<library::PlenixIdentity> selectedPlenix() const override { return plenix; }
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

    BookmarksDockSession dock;
    bool activatable = true;
    bool editable = true;
    bool privateWindow = false;
    std::optional<library::PlenixIdentity> plenix = library::PlenixIdentity {};
    std::vector<library::FrameNavigationFixture> open;
    platform::ManualExecutor loop;
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(loop);
    std::vector<std::string> opened;
    int plenixFocused = 0;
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
    BookmarksDock& made()
    {
        if (!view) {
            window.resize(1200, 200);
            view = new BookmarksDock(models, &window);
            view->setWindowWidth(1200);
            view->announcer().setListening([] { return true; });
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
        }
        QCoreApplication::processEvents();
        return *view;
    }
    BookmarkFixture::ID id(std::size_t at) const { return models.dock.entries().at(at).id; }
    std::vector<QString> said() const { return view->announcer().announced(); }

    FakeDockModels models;
    BookmarksDock* view = nullptr;
    QWidget window;
};

TEST_F(BookmarksDockTest, ItShowsOnlyWithBookmarksASelectedPlenixAndRoomAndIsLabelledByTheirCount)
{
    auto& dock = made();
    EXPECT_FALSE(dock.contentShown());
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 0 bookmarks");
    fill(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock.contentShown());
    EXPECT_EQ(dock.dockWidth(), 56);
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 1 bookmark");
    fill(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock.accessibleLabel(), "Bookmarks, 3 bookmarks");
    EXPECT_EQ(dock.tiles().size(), 3u);
    models.plenix.reset();
    dock.refresh();
    EXPECT_FALSE(dock.contentShown()) << "no selected plenix";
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
    dock.scrollArea()->horizontalScrollBar()->setValue(112);
    EXPECT_EQ(dock.dropGeometry().contentStart, -112);
    EXPECT_TRUE(dock.edges().leading);
    EXPECT_FALSE(dock.edges().trailing);
}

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
    for (const Row row : {Row {"the middle of three", 3, 1, 1}, Row {"the last of three", 3, 2, 1}, Row {"the only one", 1, 0, std::nullopt}}) {
        FakeDockModels fresh;
        std::vector<BookmarkFixture> entries;
        for (int n = 0; n < row.count; ++n)
            entries.push_back({{library::Uuid::random().uuidString()}, "Site " + std::to_string(n),
                "https://site" + std::to_string(n) + ".example/", {}, nullptr});
        fresh.dock.setEntries(entries);
        QWidget holder;
        BookmarksDock dock(fresh, &holder);
        dock.setWindowWidth(1200);
        dock.announcer().setListening([] { return true; });
        dock.removeBookmark(entries[row.removed].id);
        EXPECT_EQ(dock.announcer().announced().back(), "Removed bookmark Site " + QString::number(row.removed)) << row.rule;
        const std::optional<BookmarkFixture::ID> expected
            = row.focus ? std::optional<BookmarkFixture::ID>(fresh.dock.entries()[*row.focus].id) : std::nullopt;
        EXPECT_EQ(dock.requestedFocus(), expected) << row.rule;
        EXPECT_EQ(dock.focused(), expected) << row.rule;
        EXPECT_EQ(dock.removalRevision(), 1) << row.rule;

        fresh.loop.runUntilIdle();
        fresh.undo->undo();
        EXPECT_EQ(fresh.dock.entries().size(), std::size_t(row.count)) << row.rule;
        EXPECT_EQ(dock.announcer().announced().back(), "Restored bookmark Site " + QString::number(row.removed)) << row.rule;
        EXPECT_EQ(dock.requestedFocus(), entries[row.removed].id) << row.rule;
    }

    // The same bookmark removed and restored twice is told each time, the redo too.
    {
        FakeDockModels again;
        std::vector<BookmarkFixture> entries {{{library::Uuid::random().uuidString()}, "Alpha", "https://alpha.example/", {}, nullptr},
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
        again.undo->redo();
        EXPECT_EQ(dock.announcer().announced().back(), "Removed bookmark Alpha");
        EXPECT_EQ(dock.focused(), entries[1].id);
    }

    // An id no longer in the dock changes nothing.
    fill(2);
    auto& dock = made();
    dock.removeBookmark(BookmarkFixture::ID {"gone"});
    EXPECT_EQ(dock.removalRevision(), 0);
    EXPECT_TRUE(said().empty());
}

TEST_F(BookmarksDockTest, ActivationOpensOnTheSelectedPlenixOnlyAndOpenTabsAreMarked)
{
    fill(2);
    library::FrameNavigationFixture tab {{"tab"}, "Tab", "Tab", std::nullopt, library::FrameIdentity {}, {}, "https://site1.example/"};
    models.open = {tab};
    auto& dock = made();
    ASSERT_EQ(dock.tiles().size(), 2u);
    EXPECT_FALSE(dock.tiles()[0]->inputs().isOpen);
    EXPECT_TRUE(dock.tiles()[1]->inputs().isOpen);
    dock.tiles()[0]->tile()->click();
    EXPECT_EQ(models.opened, (std::vector<std::string> {"https://site0.example/"}));
    dock.activate(models.dock.entries()[0], library::PlenixIdentity {});
    EXPECT_EQ(models.opened.size(), 1u) << "a plenix no longer selected";

    // The last bookmark gone from a private window: the plenix view takes the keyboard.
    models.privateWindow = true;
    dock.removeBookmark(id(0));
    dock.removeBookmark(id(0));
    dock.refresh();
    EXPECT_EQ(models.plenixFocused, 1);
}

} // namespace
} // namespace plenix::bookmarks::dock
