// The hover preview in the real window parts of a regular window in this process, over a
// library written by SQL: the tab rail's rows and a dock tile raise it, the keyboard opens it,
// and another window taking the keyboard closes it.

#include "app/bookmarks/dock/BookmarksDock.h"
#include "app/frames/preview/FramePreviewCard.h"
#include "app/frames/rail/FrameNavigationBar.h"
#include "app/window/content/BrowserWindowContent.h"
#include "support/EventLoopWait.h"
#include "tests/app/library/session/SceneFixtures.h"
#include "WindowPartsFixture.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTest>

namespace plenix::host {
namespace {

namespace fixtures = library::testing;
using frames::preview::FramePreviewPresentation;
using plenix::testing::waitFor;
using Request = FramePreviewPresentation::Request;

// Stored in the dock's row by SetUp and compared with the request's id in the dock test, so both
// have to use this one constant.
constexpr const char* bookmarkID = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";

class FramePreviewWindow : public testing::WindowPartsFixture {
protected:
    FramePreviewWindow()
        : WindowPartsFixture("frame-preview-window")
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        // A skip in the base class's SetUp returns from that function alone, so the rest of this
        // one has to be left by hand.
        if (IsSkipped())
            return;
        // The open plenix B holds two tabs, the second opened from the first; the dock one bookmark.
        fixtures::writeThreePlenixes(m_root);
        {
            // The inner scope destroys the fixture file before the window opens the same library.
            fixtures::FixtureFile file(m_root, false);
            file.run(
                "CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
                "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
            // The address stands both in its own column and inside the JSON payload, and the two
            // have to agree. The cast stores the bound text as a blob, as the payload column
            // declares it.
            file.insert("INSERT INTO bookmarks VALUES(0, ?1, CAST(?2 AS BLOB))",
                {"http://127.0.0.1/quarry",
                    std::string("{\"address\":\"http://127.0.0.1/quarry\",\"id\":\"") + bookmarkID
                        + "\",\"title\":\"Quarry\"}"});
        }
        openWindow(handlersNotingQuit());
        ASSERT_TRUE(sessionShowsAPlenix());
        // The rail is looked up again on every poll, since it may not exist yet, and the
        // assignment inside the condition keeps the one that was found.
        ASSERT_TRUE(
            waitFor([&] { return (m_rail = m_content->findChild<frames::rail::FrameNavigationBar*>()) != nullptr; }));
        // The tests index rows 0 and 1 directly, so both rows have to be listed before any test
        // body runs.
        ASSERT_TRUE(waitFor([&] { return m_rail->isVisible() && m_rail->listedCount() == 2; }));
        // Keyboard focus needs an active window, and the closing test needs this one to be active
        // before another takes over.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        ASSERT_NE(m_content->framePreview(), nullptr);
    }

    FramePreviewPresentation& presentation() { return m_content->framePreview()->presentation(); }
    std::vector<frames::rail::FrameNavigationEntry*> rows() const { return m_rail->selectedList()->rows(); }
    // Delivers the enter event straight to the widget, so the real pointer's place doesn't matter.
    // The one point, (8, 8) in the widget, is given in the widget's, the window's and the screen's
    // coordinates, as QEnterEvent expects.
    static void enter(QWidget* widget)
    {
        QEnterEvent event(QPointF(8, 8), widget->mapTo(widget->window(), QPointF(8, 8)),
            widget->mapToGlobal(QPointF(8, 8)));
        QApplication::sendEvent(widget, &event);
    }
    // Builds the id a preview of this row should carry, from the row's own plenix and tab, so that
    // tests compare requests without knowing the library's ids.
    Request::ID idOf(const frames::rail::FrameNavigationEntry& row) const
    {
        return Request::ID::tab(row.inputs().plenix, row.inputs().entry.id);
    }

    // Not owned: the rail is a child somewhere below m_content and lives as long as its parent.
    frames::rail::FrameNavigationBar* m_rail = nullptr;
};

TEST_F(FramePreviewWindow, HoveringARowForItsDelayShowsItsCardBesideIt)
{
    // The second row, because its tab has a source, which the card's source text is checked for
    // below.
    auto* row = rows().at(1);
    QElapsedTimer waited;
    // Started before the enter event, so the measured time covers the whole hover delay. The 700
    // ms below is a lower bound; the 10 s of the wait only limits a failure.
    waited.start();
    enter(row);
    ASSERT_TRUE(waitFor([&] { return presentation().visible(); }, 10000));
    EXPECT_GE(waited.elapsed(), 700);
    ASSERT_TRUE(presentation().request());
    EXPECT_EQ(presentation().request()->id, idOf(*row));
    EXPECT_EQ(presentation().request()->placement, Request::Placement::trailing);
    // A hover leaves the keyboard where it is; the right arrow in the next test is what asks for
    // focus.
    EXPECT_FALSE(presentation().wantsFocus());

    // The card stands 8 points right of the row and 4 above it, titled with the row's tab.
    auto* host = m_content->framePreview()->host();
    // The request can be visible before its card is, so the card gets a wait of its own.
    ASSERT_TRUE(waitFor([&] { return host->card() != nullptr && host->card()->isVisible(); }, 10000));
    auto* card = qobject_cast<frames::preview::FramePreviewCard*>(host->card());
    ASSERT_NE(card, nullptr);
    QWidget* content = host->content();
    // The row is mapped into the host's content, the coordinates the card's geometry is compared
    // in.
    const QRect rowRect(row->mapTo(content, QPoint(0, 0)), row->size());
    // QRect::right() is left + width - 1, hence the extra 1. A row at x = 10 and 200 wide has
    // right() = 209, so the card starts at 209 + 1 + 8 = 218.
    EXPECT_EQ(card->geometry().topLeft(), QPoint(rowRect.right() + 1 + 8, rowRect.top() - 4));
    EXPECT_EQ(card->width(), 240);
    EXPECT_EQ(card->titleText().toStdString(), row->inputs().entry.title);
    // The second tab was opened from the first.
    EXPECT_TRUE(card->sourceText().has_value());
    EXPECT_TRUE(card->archiveButton()->isVisible());
}

TEST_F(FramePreviewWindow, RightArrowOnAFocusedRowOpensItForTheKeyboardAndAnotherWindowClosesIt)
{
    auto* row = rows().at(0);
    row->setFocus();
    ASSERT_TRUE(waitFor([&] { return row->hasFocus(); }));
    // Another arrow key on the same focused row must not open the preview, which shows that the
    // next check depends on the right arrow itself.
    QTest::keyClick(row, Qt::Key_Up);
    EXPECT_FALSE(presentation().visible());
    QTest::keyClick(row, Qt::Key_Right);
    // Checked without a wait: the keyboard opens the preview within the key event, with no hover
    // delay.
    ASSERT_TRUE(presentation().visible());
    EXPECT_TRUE(presentation().wantsFocus());
    EXPECT_EQ(presentation().request()->id, idOf(*row));
    EXPECT_EQ(presentation().keyboardRequest(), 1);

    // "Show preview" is among the row's actions for assistive technology, and opens it the same way.
    presentation().cancel(std::nullopt);
    auto* second = rows().at(1);
    ASSERT_TRUE(second->accessibilityActionNames().contains("Show preview"));
    second->performAccessibilityAction("Show preview");
    ASSERT_TRUE(presentation().visible());
    EXPECT_EQ(presentation().request()->id, idOf(*second));
    // The count goes on from 1 to 2 although the preview was cancelled in between, so each
    // keyboard opening can be told from the one before.
    EXPECT_EQ(presentation().keyboardRequest(), 2);

    // A separate top-level window with no tie to the preview; activating it takes the keyboard
    // from the window under test.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitFor([&] { return !presentation().visible(); }, 5000));
}

TEST_F(FramePreviewWindow, HoveringTheDockTileShowsItsBookmarkAboveIt)
{
    auto* dock = m_content->content().plenixContent().bookmarksDock();
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(waitFor([&] { return dock->tiles().size() == 1 && dock->tiles().front()->isVisible(); }, 10000));
    // The enter event goes to the inner tile, while the accessibility actions are read from the
    // dock's item around it.
    auto* tile = dock->tiles().front()->tile();
    EXPECT_TRUE(dock->tiles().front()->accessibilityActionNames().contains("Show preview"));
    enter(tile);
    ASSERT_TRUE(waitFor([&] { return presentation().visible(); }, 10000));
    const auto& request = presentation().request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, Request::ID::bookmark({bookmarkID}));
    EXPECT_EQ(request->placement, Request::Placement::above);
    ASSERT_TRUE(request->bookmarkCover);
    EXPECT_EQ(request->bookmarkCover->address, "http://127.0.0.1/quarry");

    auto* host = m_content->framePreview()->host();
    ASSERT_TRUE(waitFor([&] { return host->card() != nullptr; }, 10000));
    QWidget* content = host->content();
    const QRect tileRect(tile->mapTo(content, QPoint(0, 0)), tile->size());
    // Its bottom edge 12 points above the tile, centred on it.
    EXPECT_EQ(host->card()->geometry().bottom() + 1, tileRect.top() - 12);
    // One point of slack, because centres are whole numbers: a card and a tile of which one has an
    // odd width and the other an even one can't share an exact centre.
    EXPECT_NEAR(host->card()->geometry().center().x(), tileRect.center().x(), 1);
}

} // namespace
} // namespace plenix::host
