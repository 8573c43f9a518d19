// The real bundle on a stored plenix of one web page frame. A PNG picture, a PDF and an H.264
// video are dragged from outside the window (another program's window, through the X
// drag-and-drop protocol) and let go over the empty board: each becomes a media frame of its
// own, its file copied into the library's assets, and after a restart the board draws the
// three again from those files. A file that is no medium is refused and leaves nothing behind.

#include "BundleSession.h"
#include "StoredPlenix.h"
#include "support/FileDragSource.h"
#include "tests/app/library/media/ColourVideo.h"

#include <QPainter>
#include <fstream>
#include <QPdfWriter>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0, 0xff);
const QRgb pictureColour = qRgb(220, 0, 0);
const QRgb documentColour = qRgb(0, 180, 0);
const QRgb videoColour = qRgb(230, 230, 0);

bool writeDocument(const fs::path& file)
{
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(300, 220), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    painter.fillRect(QRect(0, 0, 300, 220), QColor(documentColour));
    return painter.end();
}

// The three media files, in a folder outside the library, as a user's own files are.
QList<QUrl> writeMediaFiles(const fs::path& folder)
{
    fs::create_directories(folder);
    QImage red(300, 220, QImage::Format_RGB32);
    red.fill(QColor(pictureColour));
    const QList<QUrl> files {QUrl::fromLocalFile(QString::fromStdString((folder / "red.png").string())),
        QUrl::fromLocalFile(QString::fromStdString((folder / "green.pdf").string())),
        QUrl::fromLocalFile(QString::fromStdString((folder / "yellow.mp4").string()))};
    if (!red.save(files[0].toLocalFile()) || !writeDocument(folder / "green.pdf")
        || !writeColourVideo(folder / "yellow.mp4", {QColor(videoColour), QColor(videoColour)}))
        return {};
    return files;
}

class BundleFileDrop : public BundleWindow {
protected:
    // Starts the bundle on the stored page and waits until its window shows it.
    QRect startOnPage(QProcess& process, const fs::path& library, const ColourPages& pages)
    {
        plenix::host::testing::writeFramesShowing(library, {pages.address(pageColour)});
        start(process);
        EXPECT_TRUE(waitFor(process, [&] { return m_output.contains(" with 1 frames"); })) << m_output.toStdString();
        std::optional<QRect> window;
        EXPECT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        const QRect area = window.value_or(QRect()).intersected(application().primaryScreen()->geometry());
        EXPECT_TRUE(waitFor(process, [&] {
            const QImage screen = application().primaryScreen()->grabWindow(0).toImage();
            return colourArea(screen, area, pageColour).box.width() > 200;
        })) << m_output.toStdString();
        return area;
    }
};

TEST_F(BundleFileDrop, APictureAPDFAndAVideoDroppedFromOutsideBecomeMediaFramesDrawnAgainAfterARestart)
{
    const ColourPages pages;
    const fs::path library = m_root / "library";
    const QList<QUrl> files = writeMediaFiles(m_root / "own files");
    ASSERT_EQ(files.size(), 3);
    QProcess process;
    const QRect area = startOnPage(process, library, pages);
    ASSERT_FALSE(area.isEmpty());

    // One file at a time: the board brings each new frame into view, drawn from its medium.
    const QPoint target(area.left() + area.width() * 3 / 4, area.top() + area.height() / 2);
    const QRgb colours[] = {pictureColour, documentColour, videoColour};
    QImage screen;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(files[index].fileName().toStdString());
        QProcess dragging;
        const auto dropped = startFileDrag(dragging, FILE_DRAG_SOURCE, {files[index]}, target);
        ASSERT_TRUE(dropped.has_value()) << "the drag never began";
        EXPECT_EQ(*dropped, Qt::CopyAction);
        const QString became = QStringLiteral("The file %1 became frame").arg(files[index].fileName());
        ASSERT_TRUE(waitFor(
            process, [&] { return m_output.contains(became); }, std::chrono::seconds(25)))
            << m_output.toStdString();
        dragging.kill();
        dragging.waitForFinished();
        ColourArea shown;
        const bool drawn = waitFor(
            process,
            [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            shown = colourArea(screen, area, colours[index]);
            return shown.samples > 2000;
            },
            std::chrono::seconds(25));
        ASSERT_TRUE(drawn) << "samples " << shown.samples << "\n" << m_output.toStdString();
    }
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-file-drop-landed.png"));

    // Each file became a frame of its own, saved with the library's copy of the file.
    ASSERT_TRUE(waitFor(
        process, [&] { return storedFrames(library) == 4; }, std::chrono::seconds(10)));
    for (const auto& [name, kind] : {std::pair {"red.png", "image"}, {"green.pdf", "pdf"}, {"yellow.mp4", "video"}}) {
        SCOPED_TRACE(name);
        const std::string named = std::string("'%\"originalName\":\"") + name + "\"%'";
        const std::string payload = storedText(library,
            ("SELECT CAST(payload AS TEXT) FROM frames WHERE CAST(payload AS TEXT) LIKE " + named).c_str());
        ASSERT_FALSE(payload.empty());
        EXPECT_NE(payload.find(std::string(R"("kind":")") + kind + "\""), std::string::npos) << payload;
        const std::string filename = storedText(library,
            ("SELECT filename FROM assets JOIN frames ON frames.asset=assets.id WHERE CAST(frames.payload AS TEXT) "
             "LIKE "
                + named)
                .c_str());
        ASSERT_FALSE(filename.empty());
        EXPECT_TRUE(fs::exists(library / "Assets" / filename)) << filename;
    }
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM imports"), "0");
    // What the board shows when the window quits is drawn again after the restart.
    std::vector<QRgb> inView;
    for (const QRgb colour : colours)
        if (colourArea(screen, area, colour).samples > 2000)
            inView.push_back(colour);
    stop(process);

    // The user's files may go: the library holds its own copies.
    fs::remove_all(m_root / "own files");
    m_output.clear();
    QProcess again;
    start(again);
    ASSERT_TRUE(waitFor(again, [&] { return m_output.contains(" with 4 frames"); })) << m_output.toStdString();
    const bool redrawn = waitFor(
        again,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        return std::ranges::all_of(inView,
            [&](QRgb colour) { return colourArea(screen, area, colour).samples > 2000; });
        },
        std::chrono::seconds(20));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-file-drop-restarted.png"));
    EXPECT_TRUE(redrawn) << inView.size() << " media in view at the quit\n" << m_output.toStdString();
    stop(again);
}

TEST_F(BundleFileDrop, AFileThatIsNoMediumIsRefusedAndLeavesNothingInTheLibrary)
{
    const ColourPages pages;
    const fs::path library = m_root / "library";
    const fs::path notes = m_root / "own files" / "notes.txt";
    fs::create_directories(notes.parent_path());
    std::ofstream(notes) << "plain words, no picture";
    QProcess process;
    const QRect area = startOnPage(process, library, pages);
    ASSERT_FALSE(area.isEmpty());

    const QPoint target(area.left() + area.width() * 3 / 4, area.top() + area.height() / 2);
    QProcess dragging;
    const auto dropped = startFileDrag(dragging, FILE_DRAG_SOURCE,
        {QUrl::fromLocalFile(QString::fromStdString(notes.string()))}, target);
    ASSERT_TRUE(dropped.has_value()) << "the drag never began";
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains("The file notes.txt was not imported"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    dragging.kill();
    dragging.waitForFinished();
    EXPECT_EQ(storedFrames(library), 1);
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM assets"), "0");
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM imports"), "0");
    std::error_code error;
    EXPECT_TRUE(!fs::exists(library / "Assets", error) || fs::is_empty(library / "Assets"));
    stop(process);
}

} // namespace
