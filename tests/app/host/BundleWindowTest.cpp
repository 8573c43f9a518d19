// The real bundle under the test display: the launcher execs the engine host, which loads the
// engine framework and this client library, and the application host opens a browser window on
// the library at PLENIX_LIBRARY_PATH. The test reads the display's windows and grabs the screen.

#include "support/GpuEvents.h"
#include "support/LoopbackHttp.h"
#include "support/TestBundle.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include "StoredPlenix.h"
#include "app/library/store/LibraryStore.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <unistd.h>

#include "support/XTestInput.h"

#include "BundleSession.h"

namespace {

using namespace plenix::testing;

TEST_F(BundleWindow, AnEmptyLibraryOpensABrowserWindowShowingANewPlenix)
{
    QProcess process;
    start(process);
    // A new plenix starts without frames: the board is the theme's backdrop alone.
    const DrawnBoard board = grabBoard(process, "bundle-window-empty-library", 0);
    EXPECT_TRUE(board.frames.empty());
    stop(process);
    // The window's library session created the library at the root it was given, with the
    // plenix it showed.
    ASSERT_TRUE(fs::exists(m_root / "library" / "library.sqlite"));
    EXPECT_EQ(storedText(m_root / "library", "SELECT group_concat(json_extract(payload, '$.name'), '|') FROM plenixes"),
        "Untitled Plenix");
}

// The board view's four files of a window that was drawn and quit: its configuration and summary
// keys, the draw rows of its render stream and the metadata; removed for the next run.
void expectViewTelemetry(const fs::path& telemetry)
{
    std::ifstream configurationFile(telemetry / "plenix-configuration.json");
    const auto configuration = nlohmann::json::parse(configurationFile, nullptr, false);
    EXPECT_EQ(configuration.size(), 8u);
    std::ifstream summaryFile(telemetry / "plenix-summary.json");
    const auto summary = nlohmann::json::parse(summaryFile, nullptr, false);
    EXPECT_EQ(summary.size(), 40u);
    EXPECT_GT(summary.value("rendered", 0), 0);
    const auto events = plenix::testing::readGpuEvents(telemetry / "gpu-events.csv");
    EXPECT_TRUE(events.header.starts_with("stream,start,encoded,")) << events.header;
    EXPECT_GT(events.draws(), 0);
    std::ifstream metadataFile(telemetry / "gpu-metadata.json");
    const auto metadata = nlohmann::json::parse(metadataFile, nullptr, false);
    EXPECT_EQ(metadata.value("write_succeeded", false), true);
    EXPECT_EQ(metadata.value("render_gpu_timing", ""), "unavailable; use independent OpenGL trace");
    for (const char* name : {"plenix-configuration.json", "plenix-summary.json", "gpu-events.csv", "gpu-metadata.json"})
        fs::remove(telemetry / name);
}

TEST_F(BundleWindow, AStoredPlenixsTwoFramesAndTheirConnectorAreShownOnEachStart)
{
    plenix::host::testing::writeOnePlenix(m_root / "library");
    std::vector<QRect> firstFrames;
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run == 1 ? "first start" : "second start");
        QProcess process;
        start(process);
        const DrawnBoard board = grabBoard(process, QStringLiteral("bundle-window-stored-plenix-%1").arg(run), 2);
        ASSERT_EQ(board.frames.size(), 2u) << m_output.toStdString();
        auto frames = board.frames;
        std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        // The connector runs from the first frame to the second, across the gap between them.
        EXPECT_GT(linePixels(m_screen, frames[0], frames[1]), 20);
        // At this zoom the board draws the frames: a page (here the engine's white error page)
        // never shows at its own size in its frame's corner while the rest of the body is board.
        const auto lightShare = [](const QImage& image, const QRect& box) {
            int light = 0, samples = 0;
            for (int y = box.top(); y <= box.bottom(); y += 8)
                for (int x = box.left(); x <= box.right(); x += 8) {
                    const QRgb pixel = image.pixel(x, y);
                    ++samples;
                    light += qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
                }
            return samples ? double(light) / samples : 0.0;
        };
        const QRect body = frames[0].adjusted(24, 24, -24, -24);
        const QRect corner(body.topLeft(), body.size() / 3);
        const QRect opposite(body.left() + body.width() * 2 / 3, body.top() + body.height() * 2 / 3, body.width() / 3,
            body.height() / 3);
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 3000) {
            const QImage now = application().primaryScreen()->grabWindow(0).toImage();
            const bool unscaledPage = lightShare(now, corner) > 0.8 && lightShare(now, opposite) < 0.2;
            EXPECT_FALSE(unscaledPage) << "a page drawn at its own size in a zoomed frame";
            if (unscaledPage) {
                now.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-window-unscaled-page.png"));
                break;
            }
            QThread::msleep(150);
        }
        // The saved camera and places: the second start shows the board where the first did.
        if (run == 1)
            firstFrames = frames;
        else
            EXPECT_EQ(frames, firstFrames);
        stop(process);
        EXPECT_EQ(storedFrames(m_root / "library"), 2);
        // The session held both stored frames when the window quit.
        const auto summary = librarySummary(m_root / "telemetry");
        ASSERT_TRUE(summary.is_object()) << m_output.toStdString();
        EXPECT_EQ(summary.value("resident_frames", -1), 2);
        fs::remove(m_root / "telemetry" / "library-summary.json");
        expectViewTelemetry(m_root / "telemetry");
        m_output.clear();
    }
}

int differingPixels(const QImage& first, QPoint a, const QImage& second, QPoint b, int radius);

// The island's panel over three plenixes, collapsed (a 131-point pill) or expanded (320 × 96),
// centred 14 below the top of the plenix area, which lies 8 inside the window.
QRect islandPanel(const QRect& window, bool expanded)
{
    const int width = expanded ? 320 : 131;
    return QRect(window.left() + 8 + (window.width() - 16 - width) / 2, window.top() + 8 + 14, width,
        expanded ? 96 : 43);
}

// The strip of three plenix buttons, 8 inside the collapsed pill.
QRect islandStrip(const QRect& window)
{
    return QRect(islandPanel(window, false).left() + 8, window.top() + 8 + 14, 80, 39);
}

// Pixels in a small box around `centre` that stand out by more than `contrast` in a channel from
// the pixel `reference` away from it.
int markedPixels(const QImage& image, QPoint centre, int radius, QPoint reference, int contrast = 40)
{
    const QRgb base = image.pixel(centre + reference);
    int count = 0;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const QRgb here = image.pixel(centre + QPoint(x, y));
            count += std::max({std::abs(qRed(here) - qRed(base)), std::abs(qGreen(here) - qGreen(base)),
                         std::abs(qBlue(here) - qBlue(base))})
                    > contrast
                ? 1
                : 0;
        }
    return count;
}

TEST_F(BundleWindow, TheIslandShowsAButtonPerPlenixAndAClickOnTheThirdShowsItsBoard)
{
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library");
    QProcess process;
    start(process);
    const DrawnBoard first = grabBoard(process, "island-first-plenix", 1);
    ASSERT_EQ(first.frames.size(), 1u) << m_output.toStdString();
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());

    // The strip of three 24-point buttons 4 apart, 8 inside the island's pill, which is centred
    // 14 below the top of the plenix area, which lies 8 inside the window.
    const QRect strip = islandStrip(*window);
    const QImage before = m_screen;
    before.copy(strip.adjusted(-40, -10, 40, 10)).scaled(320, 118).save(PLENIX_ARTIFACTS_DIR "/island-strip-first.png");
    const auto buttonCentre = [&](int index) { return QPoint(strip.left() + 28 * index + 12, strip.top() + 22); };
    const auto dotCentre = [&](int index) { return QPoint(strip.left() + 28 * index + 10, strip.top() + 36); };
    // Each button shows its plenix's emoji; the selected one is backed.
    const QPoint corner(-9, -9), beside(-6, 0);
    // The dot is a soft grey, over the backdrop or over a frame.
    const int dotContrast = 12;
    for (int index = 0; index < 3; ++index)
        EXPECT_GT(markedPixels(before, buttonCentre(index), 6, corner), 6) << "button " << index;
    // Where a fourth button would be, the create button's plus; not the plenixes' house.
    EXPECT_GT(differingPixels(before, buttonCentre(3), before, buttonCentre(0), 7), 30) << "no fourth button";
    EXPECT_GT(markedPixels(before, dotCentre(0), 1, beside, dotContrast), 0);
    EXPECT_EQ(markedPixels(before, dotCentre(2), 1, beside, dotContrast), 0);

    const qsizetype shown = m_output.count(" with 1 frames");
    ASSERT_TRUE(plenix::testing::xtestClick(buttonCentre(2).x(), buttonCentre(2).y()));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.count(" with 1 frames") > shown; })) << m_output.toStdString();
    // The third plenix's frame, settled in one place, and the dot under its button.
    BoardSettling settling;
    QImage after;
    EXPECT_TRUE(waitFor(process, [&] {
        after = application().primaryScreen()->grabWindow(0).toImage();
        const DrawnBoard board = readBoard(after, window->adjusted(12, 12, -12, -12));
        const bool stable = settling.settles(board.frames);
        return stable && board.frames.size() == 1 && board.frames != first.frames
            && markedPixels(after, dotCentre(2), 1, beside, dotContrast) > 0;
    })) << m_output.toStdString();
    const auto& last = settling.last();
    after.copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/island-third-plenix.png");
    after.copy(strip.adjusted(-40, -10, 40, 10)).scaled(320, 118).save(PLENIX_ARTIFACTS_DIR "/island-strip-third.png");
    ASSERT_TRUE(last && last->size() == 1);
    // The third plenix's frame lies right of and below the first's.
    EXPECT_GT(last->front().left(), first.frames.front().left());
    EXPECT_GT(last->front().top(), first.frames.front().top());
    EXPECT_EQ(markedPixels(after, dotCentre(0), 1, beside, dotContrast), 0);
    stop(process);
}

// The share of pixels in a box around `centre` that are plainly blue.
double blueShare(const QImage& image, QPoint centre, int radius)
{
    int blue = 0, all = 0;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const QRgb here = image.pixel(centre + QPoint(x, y));
            blue += qBlue(here) > qRed(here) + 60 && qBlue(here) > qGreen(here) + 20 ? 1 : 0;
            ++all;
        }
    return double(blue) / all;
}

TEST_F(BundleWindow, TheIslandShowsEachStoredEmojiAndTheHouseForOneOutsideTheCatalogue)
{
    // The lone heart is no catalogue symbol: the catalogue's heart carries U+FE0F.
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library", {"🌊", "\u2764", "🌊"});
    QProcess process;
    start(process);
    grabBoard(process, "island-emoji-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect strip = islandStrip(*window);
    const auto buttonCentre = [&](int index) { return QPoint(strip.left() + 28 * index + 12, strip.top() + 22); };
    // The wave is mostly blue; the house with its garden is green, brown and red.
    const QImage& screen = m_screen;
    screen.copy(strip.adjusted(-40, -10, 40, 10)).scaled(320, 118).save(PLENIX_ARTIFACTS_DIR "/island-emoji.png");
    EXPECT_GT(blueShare(screen, buttonCentre(0), 6), 0.3);
    EXPECT_LT(blueShare(screen, buttonCentre(1), 6), 0.05);
    EXPECT_GT(blueShare(screen, buttonCentre(2), 6), 0.3);
    stop(process);
}

// Pixels that differ by more than 40 in a channel between a box around `a` in `first` and the
// same box around `b` in `second`.
int differingPixels(const QImage& first, QPoint a, const QImage& second, QPoint b, int radius)
{
    int count = 0;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const QRgb one = first.pixel(a + QPoint(x, y)), other = second.pixel(b + QPoint(x, y));
            count += std::max({std::abs(qRed(one) - qRed(other)), std::abs(qGreen(one) - qGreen(other)),
                         std::abs(qBlue(one) - qBlue(other))})
                    > 40
                ? 1
                : 0;
        }
    return count;
}

TEST_F(BundleWindow, HoverOpensTheIslandWhoseEmojiButtonPicksTheWelshFlagKeptAfterARestart)
{
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library");
    QProcess process;
    start(process);
    grabBoard(process, "island-panel-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect pill = islandPanel(*window, false);
    const QRect panel = islandPanel(*window, true);
    const QRect shot = panel.adjusted(-24, -12, 24, 330);
    const auto screen = [] { return application().primaryScreen()->grabWindow(0).toImage(); };
    m_screen.copy(shot).save(PLENIX_ARTIFACTS_DIR "/island-e2e-collapsed.png");
    // The emoji button of the band: 12 in, 17 under the 39-point top row.
    const QPoint emojiButton(panel.left() + 12 + 16, panel.top() + 39 + 17 + 16);
    const QPoint onPanel(-14, -14);
    EXPECT_LT(markedPixels(m_screen, emojiButton, 6, onPanel), 3);

    // The pointer over the pill opens the panel: the band shows the selected plenix's emoji.
    ASSERT_TRUE(plenix::testing::xtestMove(pill.center().x(), pill.center().y()));
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        shown = screen();
        return markedPixels(shown, emojiButton, 6, onPanel) > 12;
    })) << "the panel did not open";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/island-e2e-expanded.png");

    // The emoji button opens the picker under it, whose search field takes the keys.
    const QPoint underButton(emojiButton.x() + 40, emojiButton.y() + 140);
    const QRgb before = shown.pixel(underButton);
    ASSERT_TRUE(plenix::testing::xtestClick(emojiButton.x(), emojiButton.y()));
    EXPECT_TRUE(waitFor(process, [&] {
        shown = screen();
        return shown.pixel(underButton) != before && markedPixels(shown, underButton, 30, QPoint(0, 0)) > 0;
    })) << "no picker";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/island-e2e-picker.png");
    ASSERT_TRUE(plenix::testing::xtestKeys({"w", "a", "l", "e", "s"}));
    QThread::msleep(300);
    ASSERT_TRUE(plenix::testing::xtestKeys({"Return"}));
    // The flag replaces the house on the band's button and on the plenix's strip button.
    const QPoint stripButton(panel.left() + 103 + 12, panel.top() + 22);
    const QPoint secondButton = stripButton + QPoint(28, 0);
    EXPECT_LT(differingPixels(shown, stripButton, shown, secondButton, 7), 5);
    EXPECT_TRUE(waitFor(process, [&] {
        shown = screen();
        return differingPixels(shown, stripButton, shown, secondButton, 7) > 30
            && differingPixels(shown, emojiButton, shown, secondButton, 7) > 30;
    })) << "no flag";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/island-e2e-flag.png");
    // Away from the island, it closes again.
    ASSERT_TRUE(plenix::testing::xtestMove(window->center().x(), window->bottom() - 40));
    stop(process);

    QProcess again;
    start(again);
    grabBoard(again, "island-panel-restarted", 1);
    const QPoint collapsedButton(islandStrip(*window).left() + 12, islandStrip(*window).top() + 22);
    // The first plenix's button still shows another emoji than the second's house, once the
    // buttons have faded in.
    EXPECT_TRUE(waitFor(again, [&] {
        shown = screen();
        return differingPixels(shown, collapsedButton, shown, collapsedButton + QPoint(28, 0), 7) > 30;
    })) << "the flag is gone";
    shown.copy(shot).save(PLENIX_ARTIFACTS_DIR "/island-e2e-restarted.png");
    stop(again);
}

// The bytes of a file, to tell that nothing wrote to it.
std::string fileBytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Clicks at a point of the display, as the user's pointer would.
void clickAt(QPoint point)
{
    EXPECT_TRUE(plenix::testing::xtestClick(point.x(), point.y()));
}

// A folder on a file system of its own with `bytes` of room, unmounted with the fixture; none
// where this process may not mount one.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::size_t bytes)
        : m_folder(folder)
    {
        fs::create_directories(folder);
        m_mounted = QProcess::execute("mount",
                        {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes), "tmpfs",
                            QString::fromStdString(folder.string())})
            == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute("umount", {QString::fromStdString(m_folder.string())});
    }
    bool mounted() const { return m_mounted; }
    // Takes every byte left; the returned file gives them back when removed.
    fs::path fill() const
    {
        const auto filler = m_folder / "filler";
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), block.size()) && out.flush()) { }
        return filler;
    }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

TEST_F(BundleWindow, ALibraryThatDoesNotOpenShowsItsCauseAndPlaceAndQuittingExitsWithOne)
{
    const fs::path library = m_root / "library";
    const std::string file = (library / "library.sqlite").string();
    struct Row {
        const char* name;
        std::string line;
        std::function<std::shared_ptr<void>()> prepare; // what it returns is held while the bundle runs
    };
    const Row rows[] = {
        {"random bytes", "This is not a Plenix library file: " + file,
            [&]() -> std::shared_ptr<void> {
                std::ofstream out(file, std::ios::binary);
                for (int index = 0; index < 8192; ++index)
                    out.put(char((index * 7919) % 251));
                return nullptr;
            }},
        {"a newer version", "The library is from a newer version of Plenix: " + file,
            [&]() -> std::shared_ptr<void> {
                EXPECT_TRUE(plenix::library::LibraryStore::open(library).has_value());
                sqlite3* db = nullptr;
                EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(db, "UPDATE library_version SET version=9", nullptr, nullptr, nullptr),
                    SQLITE_OK);
                sqlite3_close(db);
                return nullptr;
            }},
        {"a directory in its place", "This is not a Plenix library file: " + file,
            [&]() -> std::shared_ptr<void> {
                fs::create_directories(fs::path(file) / "inside");
                return nullptr;
            }},
        {"a file cut short", "The library file is damaged: " + file,
            [&]() -> std::shared_ptr<void> {
                EXPECT_TRUE(plenix::library::LibraryStore::open(library).has_value());
                fs::resize_file(file, fs::file_size(file) / 2);
                return nullptr;
            }},
        {"open in another Plenix", "The library is open in another Plenix: " + file,
            [&]() -> std::shared_ptr<void> {
                auto store = plenix::library::LibraryStore::open(library);
                EXPECT_TRUE(store.has_value());
                return store ? std::shared_ptr<void>(std::move(*store)) : nullptr;
            }},
        {"a full disk", "The disk is full: " + file,
            [&]() -> std::shared_ptr<void> {
                auto disk = std::make_shared<SmallDisk>(library, 256 * 1024);
                if (disk->mounted())
                    disk->fill();
                return disk;
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(library);
        fs::create_directories(library);
        const auto held = row.prepare();
        if (const auto* disk = static_cast<SmallDisk*>(held.get());
            std::string(row.name) == "a full disk" && !disk->mounted())
            continue;
        const std::string before = fs::is_regular_file(file) ? fileBytesOf(file) : std::string();
        QProcess process;
        start(process);
        // The same line on the standard error as on the screen.
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(QString::fromStdString(row.line)); }))
            << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); }));
        QImage screen;
        // Drawn once two grabs in a row agree.
        ASSERT_TRUE(waitFor(process, [&] {
            const QImage next = application().primaryScreen()->grabWindow(0).toImage().copy(*window);
            const bool settled = !screen.isNull() && next == screen;
            screen = next;
            return settled;
        }));
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-library-failure-%1.png")
                        .arg(QString::fromLatin1(row.name).replace(' ', '-')));

        // Quit sits under the headline and the line, below the middle of the window.
        for (int below = 0; below <= 120 && process.state() != QProcess::NotRunning; below += 6) {
            clickAt(window->center() + QPoint(0, below));
            process.waitForFinished(300);
        }
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000))
            << m_output.toStdString();
        m_output += QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << m_output.toStdString();
        if (!before.empty()) {
            EXPECT_TRUE(fileBytesOf(file) == before);
        }
        m_output.clear();
    }
}

TEST_F(BundleWindow, TheBoardIsOnScreenBeforeTheProfileOpensAndTheLivePageItAskedForFollows)
{
    ColourPages pages;
    const QRgb colour = qRgb(0xff, 0, 0);
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(colour)});
    QProcess process;
    start(process, {{"PLENIX_TEST_MODE", "1"}});
    const QString profileOpens = QStringLiteral("The window opens the browser profile");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(profileOpens); })) << m_output.toStdString();
    // The board's library is read and its first frame drawn before the engine's profile is built.
    const qsizetype board = m_output.indexOf(QStringLiteral("The board's first frame"));
    ASSERT_GE(board, 0) << m_output.toStdString();
    EXPECT_LT(board, m_output.indexOf(profileOpens)) << m_output.toStdString();
    // The stored frame's page waited for the profile and shows in its frame.
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    QImage screen;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        const ColourArea shown = colourArea(screen, area, colour);
        return shown.fillsBox() && shown.box.width() > 200 && shown.box.height() > 120;
    })) << m_output.toStdString();
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-board-before-profile.png"));
    stop(process);
}

TEST_F(BundleWindow, StoredFramesShowTheirLivePagesWhichTakeClicksAndShowAgainAfterARestart)
{
    ColourPages pages;
    const std::vector<QRgb> colours {qRgb(0xff, 0, 0), qRgb(0, 0xc0, 0), qRgb(0, 0, 0xff)};
    std::vector<std::string> addresses;
    for (const QRgb colour : colours)
        addresses.push_back(pages.address(colour));
    plenix::host::testing::writeFramesShowing(m_root / "library", addresses);
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run == 1 ? "first start" : "second start");
        QProcess process;
        start(process);
        // The pages may cover the frames before the board is ever seen without them.
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(" with 3 frames"); })) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        const QRect area = window->intersected(application().primaryScreen()->geometry());
        // Each page shows in its own frame's body, left to right as stored, none over another.
        std::vector<ColourArea> shown;
        QImage screen;
        EXPECT_TRUE(waitFor(process, [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            shown.clear();
            for (const QRgb colour : colours)
                shown.push_back(colourArea(screen, area, colour));
            return std::all_of(shown.begin(), shown.end(), [](const ColourArea& page) {
                return page.fillsBox() && page.box.width() > 200 && page.box.height() > 120;
            });
        })) << m_output.toStdString();
        screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-live-pages-%1.png").arg(run));
        ASSERT_EQ(shown.size(), 3u);
        for (std::size_t index = 0; index + 1 < shown.size(); ++index) {
            EXPECT_LT(shown[index].box.right(), shown[index + 1].box.left());
            EXPECT_FALSE(shown[index].box.intersects(shown[index + 1].box));
        }
        if (run == 1) {
            // A click at the window runs the first page's own handler, which recolours it.
            const QPoint at = shown[0].box.center();
            ASSERT_TRUE(plenix::testing::xtestClick(at.x(), at.y()));
            EXPECT_TRUE(waitFor(process, [&] {
                screen = application().primaryScreen()->grabWindow(0).toImage();
                return colourArea(screen, shown[0].box, qRgb(0xff, 0xff, 0)).fillsBox();
            })) << m_output.toStdString();
            screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-live-pages-clicked.png"));
            // The others are untouched.
            EXPECT_TRUE(colourArea(screen, area, colours[1]).fillsBox());
            EXPECT_TRUE(colourArea(screen, area, colours[2]).fillsBox());
        }
        stop(process);
        // The pages came through the session's servicing of the frames in view.
        const auto summary = librarySummary(m_root / "telemetry");
        ASSERT_TRUE(summary.is_object()) << m_output.toStdString();
        EXPECT_GE(summary.value("peak_visible_preparations", -1), 1);
        EXPECT_LE(summary.value("peak_visible_preparations", -1), 2);
        fs::remove(m_root / "telemetry" / "library-summary.json");
        m_output.clear();
    }
}

class BundleFullDisk : public BundleWindow {
protected:
    // Opens the stored plenix on a small disk, fills the disk and pans the board, a change the
    // window saves at once; answers once the save's notice shows, with the box it covers.
    std::optional<QRect> panWhileFull(QProcess& process, SmallDisk& disk, const QString& artifact)
    {
        plenix::host::testing::writeOnePlenix(m_root / "library");
        start(process);
        const DrawnBoard board = grabBoard(process, artifact + "-before", 2);
        if (board.frames.size() != 2)
            return std::nullopt;
        const QImage before = m_screen;
        m_filler = disk.fill();
        const auto window = browserWindow();
        if (!window)
            return std::nullopt;
        // Over the backdrop below the frames, where the wheel pans the board.
        const QPoint empty(window->center().x(), window->bottom() - 150);
        EXPECT_TRUE(plenix::testing::xtestButton(empty.x(), empty.y(), 5, 3));
        const QRect band(window->center().x() - 300, window->bottom() - 110, 600, 90);
        QRect notice;
        const bool shown = waitFor(process, [&] {
            m_screen = application().primaryScreen()->grabWindow(0).toImage();
            // The notice is a light bubble over the band at the bottom centre.
            notice = changedBox(m_screen, before, band);
            return notice.width() > 200 && notice.height() > 16;
        });
        if (!shown)
            return std::nullopt;
        m_screen.copy(*window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(artifact));
        m_before = before;
        m_band = band;
        return notice;
    }

    QImage m_before;
    QRect m_band;
    fs::path m_filler;
};

TEST_F(BundleFullDisk, TheSaveNoticeTellsAFullDiskAndItsRetrySavesOnceThereIsRoom)
{
    SmallDisk disk(m_root / "library", 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own (mount)";
    const std::string camera = storedText(m_root / "library", "SELECT json_extract(payload,'$.camera') FROM plenixes");
    QProcess process;
    const auto notice = panWhileFull(process, disk, "bundle-full-disk-notice");
    ASSERT_TRUE(notice.has_value()) << m_output.toStdString();

    // Room again. The save notice is the lowest of the stack (a page's own notice may stand
    // above it); its button sits at the bubble's trailing end.
    fs::remove(m_filler);
    clickAt(QPoint(notice->right() - 40, notice->bottom() - 17));
    std::string saved;
    ASSERT_TRUE(waitFor(process, [&] {
        saved = storedText(m_root / "library", "SELECT json_extract(payload,'$.camera') FROM plenixes");
        return saved != camera;
    })) << m_output.toStdString();
    stop(process);
    // The pan may still have moved the board after the first save; the quit saved where it ended.
    saved = storedText(m_root / "library", "SELECT json_extract(payload,'$.camera') FROM plenixes");
    EXPECT_NE(saved, camera);

    // Nothing lost: the next start opens the board where it was left.
    m_output.clear();
    QProcess again;
    start(again);
    grabBoard(again, "bundle-full-disk-after-restart", 2);
    EXPECT_EQ(storedText(m_root / "library", "SELECT json_extract(payload,'$.camera') FROM plenixes"), saved);
    stop(again);
}

TEST_F(BundleFullDisk, ATerminationWhileTheDiskIsFullExitsWithOneWithinSixSeconds)
{
    SmallDisk disk(m_root / "library", 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own (mount)";
    QProcess process;
    ASSERT_TRUE(panWhileFull(process, disk, "bundle-full-disk-terminated").has_value()) << m_output.toStdString();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(6000)) << m_output.toStdString();
    EXPECT_LE(std::chrono::steady_clock::now() - sent, std::chrono::seconds(6));
    m_output += QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << m_output.toStdString();
    // The pan, and whatever the live pages changed since the disk filled.
    EXPECT_TRUE(m_output.contains(
        QRegularExpression("Terminated with [1-9][0-9]* unsaved changes?: Could not save: database or disk is full")))
        << m_output.toStdString();
}

} // namespace
