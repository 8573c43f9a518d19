/*
 * Drives a real downloads control in a shown window, over a shelf and folder browser that read a
 * temporary folder. Clicks, typed text and direct calls go in; the tests then read the
 * presentation, the panel contents, the listing and the collected notices and announcements.
 * Listing, focus and motion settle through the event loop, so such results are polled with
 * waitFor, while effects that must be immediate are checked without waiting. A test makes the
 * control first and then opens the panel; files changed after that are followed by a refresh.
 */
#include "app/downloads/control/DownloadsControl.h"

#include "../panel/DownloadPanelTesting.h"
#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/files/DownloadFolderAccess.h"
#include "app/downloads/files/DownloadFileOperations.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/downloads/views/DownloadRows.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/UikitTestSupport.h"
#include "app/uikit/UtilityPopover.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <fstream>

namespace plenix::downloads {
namespace {

using Phase = DownloadsPresentation::Phase;
using plenix::testing::waitFor;
using namespace testing;

// A control in a 1000 × 700 window over a real shelf and folder browser on a temp folder.
class DownloadsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = std::filesystem::path(temp.path().toStdString());
        folder = root / "Downloads";
        std::filesystem::create_directories(folder);
        window.resize(1000, 700);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(600, 10, 200, 24);
    }

    void TearDown() override
    {
        // The control holds a plain pointer to the shelf, so it goes first. The QPointer is null
        // if a test has already deleted the control, and deleting null does nothing.
        delete control.data();
        shelf.reset();
    }

    void write(const std::string& name, const std::string& bytes = "x")
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // Builds the chain from the file operations through the browser and shelf up to the control.
    // Assigning the new shelf destroys an earlier one, so a test that calls this twice has to
    // delete the old control first. Reduced motion is the default, which lets the folder height
    // jump to its end value.
    DownloadsControl& makeControl(bool reduced = true)
    {
        DownloadFileOperations::Options options;
        options.folders = std::make_unique<DownloadFolderAccess>(root / "library", folder);
        auto browser =
            std::make_unique<DownloadFolderBrowser>(std::make_unique<DownloadFiles>(platform::MainQueue::executor(),
                                                        std::move(options)),
                clock.context(platform::MainQueue::executor()));
        shelf = std::make_unique<DownloadShelf>(clock.context(platform::MainQueue::executor()), std::move(browser));
        DownloadsControl::Callbacks callbacks;
        callbacks.notice = [this](const std::string& text) { notices.push_back(text); };
        callbacks.announce = [this](const QString& text) { announced.push_back(text.toStdString()); };
        callbacks.voiceOver = [] { return true; };
        control = new DownloadsControl(presentation, shelf.get(), uikit::testing::presetTheme(), reduced,
            std::move(callbacks), &window);
        // The first flag decides the button's place: true puts it at x 168, false at 16.
        control->place(window.size(), true, false);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The keyboard rests elsewhere in the window, not on the button.
        elsewhere->setFocus();
        return *control;
    }

    // The button toggles, so this expects a closed panel. The phase changes within the click,
    // while the contents may appear later. A failed ASSERT leaves only this helper; the calling
    // test runs on.
    void open()
    {
        QTest::mouseClick(control->button()->button(), Qt::LeftButton);
        ASSERT_EQ(presentation.phase.peek(), Phase::open);
        ASSERT_TRUE(waitFor([&] { return contents() && contents()->isVisible(); }, 5000));
    }

    DownloadsPanelContents* contents() const { return control->contents(); }
    QLineEdit* search() const { return contents()->searchField()->lineEdit(); }
    // Refers to the live list, so a new listing changes it; don't keep an iterator or element
    // reference across a wait.
    const std::vector<DownloadTransferRef>& listed() const { return shelf->folder().list().rows; }

    // Declared first and so destroyed last: the folder is removed after the objects that read it.
    QTemporaryDir temp;
    std::filesystem::path root;
    std::filesystem::path folder;
    PanelClock clock;
    std::unique_ptr<DownloadShelf> shelf;
    DownloadsPresentation presentation;
    QWidget window;
    QLineEdit* elsewhere = nullptr;
    QPointer<DownloadsControl> control;
    std::vector<std::string> notices;
    std::vector<std::string> announced;
};

TEST_F(DownloadsPanelTest, OpeningFocusesTheSearchOverAnEmptyFolderShownAsOneBlockAboveTheButton)
{
    makeControl();
    EXPECT_EQ(control->button()->square(), QRect(168, 700 - 16 - 36, 36, 36));
    // The folder counts as visible from opening to closing. The check after the closing click
    // doesn't wait, so the flag has to drop at once.
    EXPECT_FALSE(shelf->folder().visible());
    open();
    EXPECT_TRUE(shelf->folder().visible());
    ASSERT_TRUE(waitFor([&] { return search()->hasFocus(); }, 3000));
    EXPECT_EQ(contents()->searchField()->configuration().placeholder, QStringLiteral("Search downloads"));
    EXPECT_EQ(search()->objectName(), QStringLiteral("downloads.search"));
    ASSERT_TRUE(waitFor([&] { return contents()->status() == DownloadsStatusBlock::empty; }, 5000));
    QWidget* block = contents()->statusBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->objectName(), QStringLiteral("downloads.empty"));
    EXPECT_EQ(block->height(), 120);
    EXPECT_DOUBLE_EQ(contents()->heights().viewport, 120);
    QStringList lines;
    for (const QLabel* label : block->findChildren<QLabel*>())
        lines << label->text();
    EXPECT_EQ(lines, (QStringList {"No files in Downloads", "Files saved in this folder appear here."}));
    // 320 wide at x 26, 10 above the button.
    const QRectF panel = presentation.bounds.panel;
    EXPECT_DOUBLE_EQ(panel.width(), 320);
    EXPECT_DOUBLE_EQ(panel.x(), 26);
    EXPECT_DOUBLE_EQ(panel.bottom(), 700 - 16 - 36 - 10);
    // Closing hides the listing again.
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    EXPECT_EQ(presentation.phase.peek(), Phase::closed);
    EXPECT_FALSE(shelf->folder().visible());
    // The handler is there only while the panel is open, so after closing the arrow keys find
    // nothing to call.
    EXPECT_FALSE(presentation.navigateResult);
}

TEST_F(DownloadsPanelTest, ArrowsMoveAcrossSearchResultsAndEscapeClearsThenHandsTheFocusBack)
{
    for (int i = 1; i <= 5; ++i)
        write("report-" + std::to_string(i) + ".txt");
    write("other.bin");
    makeControl();
    open();
    ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }, 5000));
    // Without a search the arrows pass on.
    ASSERT_TRUE(presentation.navigateResult);
    EXPECT_FALSE(presentation.navigateResult(1));
    ASSERT_TRUE(waitFor([&] { return search()->hasFocus(); }, 3000));
    // Taken before the first letter, as the search keeps the height of that moment even when fewer
    // rows remain.
    const double before = contents()->folderHeight();
    QTest::keyClicks(search(), "report");
    EXPECT_EQ(presentation.query.peek(), "report");
    // An earlier prefix such as "re" can find the same five files, so the size alone doesn't prove
    // that the results belong to the full text.
    ASSERT_TRUE(waitFor([&] { return shelf->folder().currentResults() && listed().size() == 5; }, 5000));
    // The height the area had as the search began stays.
    ASSERT_TRUE(contents()->searchHeight());
    EXPECT_DOUBLE_EQ(contents()->folderHeight(), before);
    // Typing within the wait announces only the final count, once.
    ASSERT_TRUE(waitFor([&] { return !announced.empty(); }, 3000));
    (void)waitFor([] { return false; }, 400);
    // The 400 ms wait above runs the event loop, so a second announcement would have arrived by
    // now. Six typed letters change the query six times and still give one entry.
    EXPECT_EQ(announced, (std::vector<std::string> {"5 matching files"}));

    const auto selected = [&] { return contents()->selectedResult(); };
    const auto idAt = [&](std::size_t i) { return listed()[i]->id(); };
    // Starts at row 0, steps down to the last row at 4, stays there on one more step and then
    // returns to 3. The clamped step also returns true, so the key is used.
    const struct {
        int step;
        std::size_t index;
    } moves[] = {{-1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 4}, {-1, 3}};
    // From the focused field with nothing selected, Up selects the first row too.
    for (const auto& move : moves) {
        SCOPED_TRACE(move.index);
        EXPECT_TRUE(presentation.navigateResult(move.step));
        EXPECT_EQ(selected(), idAt(move.index));
    }
    // Escape with text clears it and stays open; again hands the focus to the button.
    search()->setFocus();
    // Text, query and selection are cleared at once; the full list of six comes back later.
    contents()->clearSearch();
    EXPECT_EQ(presentation.query.peek(), "");
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_EQ(presentation.phase.peek(), Phase::open);
    EXPECT_FALSE(selected());
    ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }, 5000));
    presentation.escape(nullptr);
    ASSERT_TRUE(waitFor([&] { return presentation.phase.peek() == Phase::closed; }, 3000));
    EXPECT_TRUE(control->button()->button()->hasFocus());
    EXPECT_TRUE(presentation.buttonFocused.peek());
}

TEST_F(DownloadsPanelTest, AVanishedSelectionIsDroppedAndTheFieldTakesTheFocus)
{
    write("alpha.txt");
    write("alpine.txt");
    makeControl();
    open();
    QTest::keyClicks(search(), "alp");
    ASSERT_TRUE(waitFor([&] { return shelf->folder().currentResults() && listed().size() == 2; }, 5000));
    ASSERT_TRUE(presentation.navigateResult(1));
    ASSERT_TRUE(presentation.navigateResult(1));
    const auto chosen = contents()->selectedResult();
    ASSERT_TRUE(chosen);
    // Finds the file by id, so the test doesn't depend on the listing's order. The iterator is
    // used up before the event loop runs again and the rows may change.
    const auto gone =
        std::ranges::find_if(listed(), [&](const DownloadTransferRef& row) { return row->id() == *chosen; });
    ASSERT_NE(gone, listed().end());
    std::filesystem::remove(folder / (*gone)->name.peek());
    // Puts the focus on the button, so the last check passes only if losing the selection moves it
    // to the field.
    control->button()->button()->setFocus();
    shelf->folder().refresh();
    ASSERT_TRUE(waitFor([&] { return listed().size() == 1; }, 5000));
    EXPECT_FALSE(contents()->selectedResult());
    EXPECT_TRUE(waitFor([&] { return search()->hasFocus(); }, 3000));
}

TEST_F(DownloadsPanelTest, TheFolderAreaGrowsOnTheLayoutSpringAndJumpsUnderReducedMotion)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "moving");
        // The old control has to go before makeControl replaces the shelf it points to. The files
        // go too, so the second pass starts empty.
        delete control.data();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        makeControl(reduced);
        open();
        ASSERT_TRUE(waitFor([&] { return contents()->status() == DownloadsStatusBlock::empty; }, 5000));
        ASSERT_DOUBLE_EQ(contents()->folderHeight(), 120);
        for (int i = 0; i < 5; ++i)
            write("file-" + std::to_string(i) + ".txt");
        shelf->folder().refresh();
        // Five rows under one heading.
        const double grown = 5 * DownloadRowSnapshot::rowHeight + DownloadRowSnapshot::headingHeight;
        bool between = false;
        // The viewport is the target, the folder height what shows on the way there. The predicate
        // runs repeatedly during the wait and notes a height between 120 and the target; the
        // margin of 0.5 keeps rounding near the ends from counting.
        ASSERT_TRUE(waitFor(
            [&] {
            const double shown = contents()->folderHeight();
            between = between || (shown > 120.5 && shown < grown - 0.5);
            return contents()->heights().viewport == grown && shown == grown;
            },
            5000));
        EXPECT_EQ(between, !reduced);
        delete control.data();
    }
}

TEST_F(DownloadsPanelTest, HidingSlidesPastTheLeftEdgeOrFadesInPlaceAndReshowingBeforeTheEndStaysMounted)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "moving");
        delete control.data();
        makeControl(reduced);
        ASSERT_TRUE(waitFor([&] { return !control->motion(); }, 5000));
        EXPECT_DOUBLE_EQ(control->offset(), 0);
        // Focus mode with nothing on: the button goes, from x 16.
        control->place(window.size(), false, false);
        // visible turns false with the call itself, while mounted stays true until the motion
        // ends, so the button can still be drawn on its way out.
        ASSERT_FALSE(control->visible());
        ASSERT_TRUE(control->motion());
        EXPECT_TRUE(control->mounted());
        EXPECT_EQ(control->layout().button().x(), 16);
        // Jumps to the middle of the animation instead of sleeping, so the values don't depend on
        // the machine's speed.
        control->motion()->setCurrentTime(control->motion()->duration() / 2);
        if (reduced) {
            EXPECT_DOUBLE_EQ(control->offset(), 0);
            EXPECT_GT(control->shown(), 0);
            EXPECT_LT(control->shown(), 1);
        } else {
            // Halfway, the button is short of the full -68, which is 16 + 36 + 16 to the left.
            EXPECT_LT(control->offset(), -10);
            EXPECT_GT(control->offset(), -68);
        }
        // Back before the hide ends: the old end unmounts nothing.
        control->place(window.size(), true, false);
        ASSERT_TRUE(waitFor([&] { return !control->motion(); }, 5000));
        EXPECT_TRUE(control->mounted());
        EXPECT_TRUE(control->button()->isVisible());
        EXPECT_DOUBLE_EQ(control->offset(), 0);
        // This hide runs to its end, and only then is the button unmounted. With reduced motion
        // the offset stays 0 throughout.
        control->place(window.size(), false, false);
        ASSERT_TRUE(waitFor([&] { return !control->mounted(); }, 5000));
        EXPECT_FALSE(control->button()->isVisible());
        EXPECT_DOUBLE_EQ(control->offset(), reduced ? 0 : -68);
    }
}

TEST_F(DownloadsPanelTest, DisablingClosesThePanelAndTheWindowChangingDropsAFlight)
{
    makeControl();
    open();
    ASSERT_TRUE(waitFor([&] { return search()->hasFocus(); }, 3000));
    // Closing with Escape hands the focus to the button, but a disabled button must not be
    // recorded as focused. The 100 ms wait below gives a late focus change time to arrive.
    control->setEnabled(false);
    EXPECT_EQ(presentation.phase.peek(), Phase::closed);
    EXPECT_FALSE(control->button()->isEnabled());
    (void)waitFor([] { return false; }, 100);
    EXPECT_FALSE(presentation.buttonFocused.peek());
    control->setEnabled(true);

    const auto row = DownloadTransfer::admitted("a.bin", noon());
    shelf->insert(row);
    shelf->accept(row, DownloadPoint {500, 300}, std::nullopt, 1, 10);
    ASSERT_FALSE(shelf->receipt.peek().isIdle());
    control->windowChanged();
    EXPECT_TRUE(shelf->receipt.peek().isIdle());
    // A resize drops it too.
    const auto second = DownloadTransfer::admitted("b.bin", noon());
    shelf->insert(second);
    shelf->accept(second, DownloadPoint {500, 300}, std::nullopt, 1, 10);
    ASSERT_FALSE(shelf->receipt.peek().isIdle());
    // Only the size given to the control changes, from 1000 to 900 wide; the window itself keeps
    // its size.
    control->place(QSize(900, 700), true, false);
    EXPECT_TRUE(shelf->receipt.peek().isIdle());
}

TEST_F(DownloadsPanelTest, TheFolderChooserIsTheWindowsSheetACancelSaysNothingAndAChoiceShowsItsFolder)
{
    // Hides the fixture's line edit of the same name in this test; makeControl still uses the
    // member.
    const std::filesystem::path elsewhere = root / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    makeControl();
    QWidget* button = control->button()->button();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), button->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(button, &menu);
    ASSERT_TRUE(waitFor([&] { return control->contextMenu() && control->contextMenu()->isVisible(); }, 3000));
    const auto actions = control->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front()->text(), QStringLiteral("Choose folder…"));
    control->contextMenu()->hide();
    actions.front()->trigger();
    QFileDialog* chooser = control->folderChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(chooser->parentWidget(), &window);
    chooser->reject();
    // The chooser may outlive reject for a moment, so wait until it is gone before asking for
    // another.
    ASSERT_TRUE(waitFor([&] { return !control->folderChooser(); }, 3000));
    EXPECT_TRUE(notices.empty());

    control->chooseFolder();
    chooser = control->folderChooser();
    ASSERT_TRUE(chooser);
    chooser->setDirectory(QString::fromStdString(root.string()));
    chooser->selectFile(QString::fromStdString(elsewhere.string()));
    // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog*>(chooser)->accept();
    ASSERT_TRUE(waitFor([&] { return !control->folderChooser(); }, 3000));
    // The listing reads the new folder once the panel shows it.
    open();
    ASSERT_TRUE(waitFor([&] { return shelf->folder().location() != nullptr; }, 5000));
    EXPECT_TRUE(shelf->folder().location()->custom());
    EXPECT_EQ(shelf->folder().location()->url(), elsewhere);
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(waitFor([&] { return contents()->locationLabel()->isVisible(); }, 5000));
    EXPECT_TRUE(contents()->locationLabel()->text().endsWith(QStringLiteral("Elsewhere")));
    EXPECT_EQ(contents()->locationLabel()->toolTip(), QString::fromStdString(elsewhere.string()));
    EXPECT_TRUE(contents()->changeButton()->isVisible());
    EXPECT_EQ(contents()->changeButton()->objectName(), QStringLiteral("downloads.folder.choose"));

    // The chosen folder goes away: the block offers the chooser and "Change…" hides.
    std::filesystem::remove_all(elsewhere);
    shelf->folder().refresh();
    ASSERT_TRUE(waitFor([&] { return contents()->status() == DownloadsStatusBlock::unavailable; }, 5000));
    EXPECT_EQ(contents()->statusBlock()->objectName(), QStringLiteral("downloads.unavailable"));
    ASSERT_TRUE(contents()->chooseButton());
    EXPECT_EQ(contents()->chooseButton()->text(), QStringLiteral("Choose folder…"));
    EXPECT_FALSE(contents()->changeButton()->isVisible());
    EXPECT_DOUBLE_EQ(contents()->heights().viewport, 120);
    // Checks the button by keyboard; the chooser has to be there as soon as the key press returns.
    // Rejecting it closes the dialog before the teardown.
    contents()->chooseButton()->setFocus();
    QTest::keyClick(contents()->chooseButton(), Qt::Key_Space);
    ASSERT_TRUE(control->folderChooser());
    control->folderChooser()->reject();
}

} // namespace
} // namespace plenix::downloads
