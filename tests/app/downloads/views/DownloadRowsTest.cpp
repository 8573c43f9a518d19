/*
 * Checks the downloads list in a real window: how many row widgets it builds, where it scrolls,
 * how rows move and fade, and what a click on a saved file hands to the desktop. A test makes rows
 * directly or through a shelf, calls makeRows() to put the list in the window, and feeds it
 * snapshots through setDisplayed(). Expected positions come from one 28 point heading and 40 point
 * rows, so the row at index i starts at 28 + 40 * i. Clicks come back through the list's callback,
 * which records the file and passes it to the platform opener.
 */
#include "app/downloads/views/DownloadRows.h"

#include "../panel/DownloadPanelTesting.h"
#include "DownloadViewsTesting.h"
#include "app/downloads/files/DownloadFolderAccess.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "platform/desktop/SavedFileOpener.h"
#include "platform/qt/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using plenix::testing::waitFor;
using namespace testing;

// A shelf and folder browser over a real download folder in a temp folder, and the rows list
// in a window showing what the browser lists.
class DownloadRowsTest : public ::testing::Test {
protected:
    // The download folder has to exist before makeShelf() hands its path on. It lies inside the
    // temp folder, so it goes away together with it.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        folder = std::filesystem::path(temp.path().toStdString()) / "Downloads";
        std::filesystem::create_directories(folder);
    }

    // Builds the chain from the inside out: folder access, file operations, browser, shelf. The
    // shelf takes over the browser, so tests reach it through folder(). Browser and shelf take
    // their context from the same clock and run on the main queue, which is why tests wait for
    // results instead of reading them at once.
    DownloadShelf& makeShelf()
    {
        DownloadFileOperations::Options options;
        options.folders =
            std::make_unique<DownloadFolderAccess>(std::filesystem::path(temp.path().toStdString()) / "library",
                folder);
        auto browser =
            std::make_unique<DownloadFolderBrowser>(std::make_unique<DownloadFiles>(platform::MainQueue::executor(),
                                                        std::move(options)),
                clock.context(platform::MainQueue::executor()));
        shelf = std::make_unique<DownloadShelf>(clock.context(platform::MainQueue::executor()), std::move(browser));
        return *shelf;
    }

    // Call it once in a test, because a window takes only one layout. The window owns the list as
    // its parent, and the plain pointer in the fixture only refers to it.
    DownloadRows& makeRows(double maxHeight = 400)
    {
        DownloadRows::Callbacks callbacks;
        callbacks.openFile = [this](const SavedDownloadFile& file) {
            // The file is noted before the desktop is asked, so the record shows that the click
            // arrived whatever the opener decides.
            opened.push_back(file);
            (void)platform::openSavedFile(file.url);
        };
        callbacks.extend = [this](bool later) { extends.push_back(later); };
        auto* layout = new QVBoxLayout(&host.window);
        layout->setContentsMargins(0, 0, 0, 0);
        rows = new DownloadRows(theme(), std::move(callbacks), &host.window);
        rows->setMaxHeight(maxHeight);
        // With reduced motion, rows stand at their final place right after setDisplayed(). A test
        // about movement turns this off again.
        rows->setReduced(true);
        layout->addWidget(rows);
        layout->addStretch();
        // The window is 40 points taller than the list may become, and the stretch takes the rest,
        // so it is the height limit and not the window that cuts the list off.
        host.window.resize(420, int(maxHeight) + 40);
        return *rows;
    }

    // The fixed calendar and the fixed noon keep the day headings the same on whatever day the
    // tests run.
    static DownloadRowSnapshot snapshotOf(std::vector<DownloadTransferRef> list, bool matches = false)
    {
        return DownloadRowSnapshot(std::move(list), fixedCalendar(), noon(), matches, std::nullopt);
    }

    // Gives each row a file path of its own. The paths need not exist, since the tests using these
    // rows never open one.
    static std::vector<DownloadTransferRef> savedRows(int count)
    {
        std::vector<DownloadTransferRef> list;
        for (int index = 0; index < count; ++index) {
            auto row = rowIn(Kind::saved, "file-" + std::to_string(index) + ".txt");
            row->phase.set(DownloadPhase::saved({"/d/file-" + std::to_string(index) + ".txt", {}, "/d"}));
            list.push_back(row);
        }
        return list;
    }

    // Where the row's top stands in the visible part of the list.
    int visibleTop(const DownloadTransferRef& row) const
    {
        DownloadTransferRow* widget = rows->rowWidget(row->id());
        // A row scrolled above the visible part gives a negative number. A row without a widget
        // gives -10000, far from the positions expected here, so a row that was not built cannot
        // pass for one in place.
        return widget ? widget->mapTo(rows->viewport(), QPoint(0, 0)).y() : -10000;
    }

    // Members are destroyed in reverse order, so the window with its rows goes first, then the
    // shelf, and the folder on disk last.
    QTemporaryDir temp;
    std::filesystem::path folder;
    PanelClock clock;
    std::unique_ptr<DownloadShelf> shelf;
    Window host;
    DownloadRows* rows = nullptr;
    std::vector<SavedDownloadFile> opened;
    std::vector<bool> extends;
};

// The full height is laid out for all rows, but widgets exist only for the visible part and a
// margin around it. Scrolling must therefore build new rows and drop far ones, or the count would
// grow with each scroll.
TEST_F(DownloadRowsTest, AThousandRowsBuildOnlyTheRowsNearTheVisiblePart)
{
    const auto list = savedRows(1000);
    makeRows(400).setDisplayed(snapshotOf(list), "", false, false);
    ASSERT_TRUE(host.show());
    EXPECT_EQ(rows->height(), 400);
    EXPECT_EQ(rows->widget()->height(), 28 + 40 * 1000);
    // The rows that fit in the view plus one margin above and one below, with two more for rows
    // cut by either edge.
    const int bound = int((400 + 2 * DownloadRows::buildMargin) / 40) + 2;
    EXPECT_LE(rows->builtRowCount(), bound);
    // Below the heading 372 points are left, room for nine whole rows.
    EXPECT_GE(rows->builtRowCount(), 9);
    ASSERT_TRUE(rows->headingWidget(list.front()->id()));
    EXPECT_EQ(accessibleText(rows->headingWidget(list.front()->id()), QAccessible::Name).isEmpty(), false);
    // Row 500 starts at 28 + 500 * 40 = 20028, so this offset puts it 28 points below the top
    // edge, while the first row is far beyond the margin.
    rows->verticalScrollBar()->setValue(20000);
    EXPECT_TRUE(rows->rowWidget(list[500]->id()));
    EXPECT_FALSE(rows->rowWidget(list.front()->id()));
    EXPECT_LE(rows->builtRowCount(), bound);
    EXPECT_EQ(visibleTop(list[500]), 28 + 500 * 40 - 20000);
    // A list that fits is exactly as tall as its content.
    rows->setDisplayed(snapshotOf({list.begin(), list.begin() + 3}), "", false, false);
    EXPECT_EQ(rows->height(), 28 + 120);
}

// The same insertion has two right outcomes. At the top the offset stays 0 and the rows slide
// down, and when scrolled the offset grows by the height of the new row.
TEST_F(DownloadRowsTest, AnInsertionOnTheShelfKeepsScrolledRowsStillAndSlidesAtTheTop)
{
    DownloadShelf& downloads = makeShelf();
    for (int index = 0; index < 30; ++index)
        downloads.insert(DownloadTransfer::admitted("file-" + std::to_string(index) + ".bin", noon()));
    makeRows(300).setDisplayed(downloads.list(), "", false, false);
    // Undoes what makeRows() set, because with reduced motion there would be no slide to see.
    rows->setReduced(false);
    ASSERT_TRUE(host.show());
    // At the top a new row pushes the rows down, animated.
    EXPECT_TRUE(rows->animatesMoves());
    // Kept before the insertion, since the front of the list is the new row afterwards.
    const DownloadTransferRef first = downloads.list().rows.front();
    downloads.insert(DownloadTransfer::admitted("top.bin", noon()));
    rows->setDisplayed(downloads.list(), "", false, false);
    EXPECT_EQ(rows->offset(), 0);
    // The first row moves from 28 to 68, one row height. The slide takes time, so the test waits
    // for its end.
    ASSERT_TRUE(waitFor([&] { return visibleTop(first) == 68; }, 3000));

    // Scrolled down, the rows on screen stay where they are.
    rows->verticalScrollBar()->setValue(400);
    EXPECT_FALSE(rows->animatesMoves());
    // Row 12 starts at 28 + 12 * 40 = 508, which is 108 points below the top edge at offset 400.
    // After the insertion it starts at 548, and offset 440 leaves it at 108.
    const DownloadTransferRef watched = downloads.list().rows[12];
    const int before = visibleTop(watched);
    downloads.insert(DownloadTransfer::admitted("newer.bin", noon()));
    rows->setDisplayed(downloads.list(), "", false, false);
    EXPECT_EQ(rows->offset(), 440);
    EXPECT_EQ(visibleTop(watched), before);
}

// Covers who may move the list: a new query, or a selection made during a search. A selection
// outside a search must leave the user's offset alone.
TEST_F(DownloadRowsTest, ANewQueryScrollsToTheSelectedResultOrTheTopAndSelectionScrollsOnlyWhileSearching)
{
    const auto list = savedRows(40);
    makeRows(300).setDisplayed(snapshotOf(list), "", false, false);
    ASSERT_TRUE(host.show());
    rows->verticalScrollBar()->setValue(600);
    // Moving the selection without a search scrolls nothing.
    rows->bindings().setSelected(list[1]->id());
    EXPECT_EQ(rows->offset(), 600);
    // Cleared so that the query below finds no selected row and has to go to the top.
    rows->bindings().setSelected(std::nullopt);

    const std::vector<DownloadTransferRef> results(list.begin() + 10, list.end());
    rows->setDisplayed(snapshotOf(results, true), "file", false, false, {true, false});
    EXPECT_EQ(rows->offset(), 0);
    EXPECT_TRUE(rows->rowWidget(results.front()->id())->searching());

    // While searching, a selection further down comes into view with the least movement.
    rows->bindings().setSelected(results[20]->id());
    // The row at index 20 ends at 28 + 21 * 40 = 868. The least movement puts this end on the
    // lower edge of the view, at 868 less the view's height.
    EXPECT_EQ(rows->offset(), 28 + 21 * 40 - rows->viewport()->height());
    // A new query keeps a selected row that is among its results in view.
    rows->verticalScrollBar()->setValue(0);
    rows->setDisplayed(snapshotOf(results, true), "file-", false, false, {true, false});
    EXPECT_EQ(rows->offset(), 28 + 21 * 40 - rows->viewport()->height());
}

// The first flag of a transaction marks a search edit and the second turns animations off. A
// search edit fades its rows in even when both are set.
TEST_F(DownloadRowsTest, RowsFadeInAfterASearchEditOrAnOrdinaryChangeAndAppearAtOnceWithAnimationsOff)
{
    const auto list = savedRows(3);
    makeRows(300).setDisplayed(snapshotOf({list.begin() + 1, list.end()}), "", false, false);
    ASSERT_TRUE(host.show());
    const struct {
        const char* name;
        DownloadRows::Transaction transaction;
        bool fades;
    } cases[] = {
        {"search edit with animations off", {true, true}, true},
        {"ordinary change", {false, false}, true},
        {"animations off", {false, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the first row away without animation, so each case adds it anew and starts from
        // the same two rows.
        rows->setDisplayed(snapshotOf({list.begin() + 1, list.end()}), "", false, false, {false, true});
        rows->setDisplayed(snapshotOf(list), "", false, false, c.transaction);
        QWidget* added = rows->rowWidget(list.front()->id());
        ASSERT_TRUE(added);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(added->graphicsEffect());
        // Read before the event loop runs again, while a fade has hardly begun. With animations
        // off there is no effect, or one already at full opacity.
        EXPECT_EQ(effect != nullptr && effect->opacity() < 1, c.fades);
        // The effect has to be removed when the fade ends, not just left at full opacity.
        EXPECT_TRUE(waitFor([&] { return added->graphicsEffect() == nullptr; }, 3000));
    }
}

// Clicks seven files of different kinds and reads what the desktop opener was given. Files that
// could run lead to their folder, and only the document and the picture are opened themselves.
TEST_F(DownloadRowsTest, OpeningASavedFileThatCouldRunRevealsItInsteadThroughTheDesktop)
{
    // A recording opener first on PATH, and no file manager on the session bus.
    const QString bin = temp.path() + "/bin";
    const QString record = temp.path() + "/opened.txt";
    QDir().mkpath(bin);
    {
        // The script appends its first argument as a line, so the record has one line per call in
        // the order of the calls. The inner block closes the stream, so the script is complete on
        // disk before it is run.
        std::ofstream script((bin + "/xdg-open").toStdString());
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.toStdString() << "'\n";
    }
    ::chmod((bin + "/xdg-open").toLocal8Bit().constData(), 0755);
    // A child process inherits the environment as it is when it starts, so both variables must be
    // set before the first click.
    qputenv("PATH", (bin + ":" + qgetenv("PATH")).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() + "/no-bus").toLocal8Bit());

    const auto write = [&](const std::string& name, const std::string& bytes, bool executable = false) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        ::chmod((folder / name).c_str(), executable ? 0755 : 0644);
    };
    write("install.sh", "#!/bin/sh\necho hi\n");
    write("app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split after the escape since the E that follows is itself a hex digit and
    // would be read as part of it.
    write("tool",
        std::string("\x7f"
                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
            16));
    // Plain text by name and content. Its executable bit alone is what makes it count as a file
    // that could run.
    write("notes.txt", "only words\n", true);
    write("script.py", "import os\n");
    write("report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    QImage picture(4, 4, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "photo.png").string())));

    DownloadShelf& downloads = makeShelf();
    // Listing starts once the folder is visible and finishes later, so the test waits for the six
    // written files and the picture.
    downloads.folder().setVisible(true);
    ASSERT_TRUE(waitFor([&] { return downloads.folder().list().rows.size() == 7; }, 15000));
    makeRows(400).setDisplayed(downloads.folder().list(), "", false, false);
    ASSERT_TRUE(host.show());
    // The wait after this can't succeed and simply lets 300 milliseconds of events pass, so that
    // the rows are painted before the picture is taken.
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    (void)waitFor([] { return false; }, 300);
    rows->grab().save(PLENIX_ARTIFACTS_DIR "/downloads-rows-folder.png");

    const QString folderUrl = QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString();
    const struct {
        const char* name;
        bool revealed;
    } cases[] = {
        {"install.sh", true},
        {"app.desktop", true},
        {"tool", true},
        {"notes.txt", true},
        {"script.py", true},
        {"report.pdf", false},
        {"photo.png", false},
    };
    int lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& shown = downloads.folder().list().rows;
        // Rows are looked up by name, so the cases do not depend on the order in which the folder
        // is listed.
        const auto found =
            std::ranges::find_if(shown, [&](const DownloadTransferRef& row) { return row->name.peek() == c.name; });
        ASSERT_NE(found, shown.end());
        DownloadTransferRow* row = rows->rowWidget((*found)->id());
        ASSERT_TRUE(row);
        ASSERT_TRUE(clickAt(globalCentre(visibleChild(row, "downloads.filename"))));
        ++lines;
        QStringList recorded;
        ASSERT_TRUE(waitFor(
            [&] {
            QFile file(record);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            recorded = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            // The opener runs as another process and writes at its own pace. Once the record has
            // as many lines as there were clicks, its last line belongs to this click.
            return recorded.size() >= lines;
            },
            10000));
        // With no file manager to ask, revealing falls back to opening the folder, so the URL of
        // the folder stands for a revealed file.
        const QString expected =
            c.revealed ? folderUrl : QUrl::fromLocalFile(QString::fromStdString((folder / c.name).string())).toString();
        EXPECT_EQ(recorded.back(), expected);
    }
    // The callback also got the five files that were only revealed. The choice is made by the
    // platform opener, not by the list.
    EXPECT_EQ(opened.size(), 7u);
}

} // namespace
} // namespace plenix::downloads
