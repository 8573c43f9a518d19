// The real bundle under the test display: the launcher execs the engine host, which loads the
// engine framework and this client library, and the application host opens a browser window on
// the library at PLENIX_LIBRARY_PATH. The test reads the display's windows and grabs the screen.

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
#include <filesystem>
#include <optional>
#include <signal.h>
#include <unistd.h>

#include "support/XTestInput.h"

namespace {

namespace fs = std::filesystem;

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "test_app_host_bundle_window";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Geometry of the viewable top-level windows of the display.
std::vector<QRect> viewableWindows()
{
    QProcess list;
    list.start("xwininfo", {"-root", "-children"});
    list.waitForFinished(10000);
    const QString text = QString::fromUtf8(list.readAllStandardOutput());
    std::vector<QRect> windows;
    static const QRegularExpression line(R"(^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)");
    for (const QString& row : text.split('\n')) {
        const auto match = line.match(row);
        if (!match.hasMatch())
            continue;
        QProcess info;
        info.start("xwininfo", {"-id", match.captured(1)});
        info.waitForFinished(10000);
        if (!QString::fromUtf8(info.readAllStandardOutput()).contains("IsViewable"))
            continue;
        windows.emplace_back(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(2).toInt(),
                             match.captured(3).toInt());
    }
    return windows;
}

// Frames without a page picture are drawn in one dark grey, which no backdrop has.
bool framePixel(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r >= 0x18 && r <= 0x28 && std::abs(r - g) < 4 && std::abs(g - b) < 4;
}

// What the grab shows of the board: the frames (their boxes) and whether the board is drawn
// at all (not the GL view's black, not the opening screen's plain fill).
struct DrawnBoard {
    std::vector<QRect> frames;
    bool black = true;
};

// Frames are the large connected areas of frame pixels, sampled every 4 pixels.
DrawnBoard readBoard(const QImage& image, QRect area)
{
    constexpr int step = 4;
    const int columns = area.width() / step;
    const int rows = area.height() / step;
    std::vector<char> seen(std::size_t(columns) * rows, 0);
    const auto at = [&](int column, int row) { return image.pixel(area.left() + column * step, area.top() + row * step); };
    DrawnBoard board;
    int blackSamples = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            blackSamples += at(column, row) == qRgb(0, 0, 0) ? 1 : 0;
            if (seen[std::size_t(row) * columns + column] || !framePixel(at(column, row)))
                continue;
            // One area, filled breadth first.
            std::vector<std::pair<int, int>> open {{column, row}};
            seen[std::size_t(row) * columns + column] = 1;
            QRect box;
            int samples = 0;
            while (!open.empty()) {
                const auto [c, r] = open.back();
                open.pop_back();
                ++samples;
                box |= QRect(area.left() + c * step, area.top() + r * step, step, step);
                for (const auto& [dc, dr] : {std::pair {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nc = c + dc, nr = r + dr;
                    if (nc < 0 || nr < 0 || nc >= columns || nr >= rows || seen[std::size_t(nr) * columns + nc]
                        || !framePixel(at(nc, nr)))
                        continue;
                    seen[std::size_t(nr) * columns + nc] = 1;
                    open.emplace_back(nc, nr);
                }
            }
            if (samples >= 400)
                board.frames.push_back(box);
        }
    board.black = blackSamples * 4 > columns * rows;
    return board;
}

// Whether the middle of the area is the backdrop alone: the opening screen's progress bar and
// text sit there. The backdrop's gradient is compared row by row with the area's left side.
bool plainMiddle(const QImage& image, QRect area)
{
    const QPoint middle = area.center();
    for (int y = middle.y() - 40; y <= middle.y() + 40; y += 2)
        for (int x = middle.x() - 120; x <= middle.x() + 120; x += 2) {
            const QRgb here = image.pixel(x, y);
            const QRgb side = image.pixel(area.left() + 30, y);
            if (std::max({std::abs(qRed(here) - qRed(side)), std::abs(qGreen(here) - qGreen(side)),
                    std::abs(qBlue(here) - qBlue(side))}) > 24)
                return false;
        }
    return true;
}

// Pixels of a thin line between two frames: sharp steps from the smooth backdrop, counted
// in the gap between the frames' boxes.
int linePixels(const QImage& image, const QRect& left, const QRect& right)
{
    const QRect gap(QPoint(left.right() + 4, std::min(left.top(), right.top())),
                    QPoint(right.left() - 4, std::max(left.bottom(), right.bottom())));
    int count = 0;
    for (int y = gap.top() + 8; y <= gap.bottom() - 8; ++y)
        for (int x = gap.left(); x <= gap.right(); ++x) {
            const QRgb here = image.pixel(x, y);
            const QRgb above = image.pixel(x, y - 8);
            const QRgb below = image.pixel(x, y + 8);
            const auto step = [](QRgb a, QRgb b) {
                return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            };
            count += step(here, above) > 40 && step(here, below) > 40 ? 1 : 0;
        }
    return count;
}

class BundleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        application();
        m_root = fs::temp_directory_path() / ("app-host-bundle-window-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "library");
        fs::create_directories(m_root / "telemetry");
        m_launcher = plenix::testing::makeTestBundle(m_root, CLIENT_LIBRARY);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void start(QProcess& process)
    {
        auto environment = plenix::testing::testBundleEnvironment(m_root);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        // The window records its diagnosis there, and its library session its summary on quitting.
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        ASSERT_TRUE(plenix::testing::startTestBundle(process, m_launcher, m_root, environment));
    }

    // Waits, reading the process's output, until `ready` holds or the process ends.
    template <typename Ready>
    bool waitFor(QProcess& process, Ready ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(200);
            m_output += QString::fromUtf8(process.readAll());
        }
        return true;
    }

    void stop(QProcess& process)
    {
        // The launcher replaced itself with the engine host, so the pid is the host's.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The application host stopped"); }))
            << m_output.toStdString();
        ASSERT_TRUE(process.waitForFinished(60000));
        m_output += QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << m_output.toStdString();
    }

    // Waits until the window shows the plenix the library opened with `frames` frames, then
    // until its board is drawn with them, and grabs it to the artifacts as `name`.
    DrawnBoard grabBoard(QProcess& process, const QString& name, std::size_t frames)
    {
        const QString shown = QStringLiteral(" with %1 frames").arg(frames);
        EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The application host started"); }))
            << m_output.toStdString();
        EXPECT_TRUE(waitFor(process, [&] { return m_output.contains(shown); })) << m_output.toStdString();
        std::optional<QRect> window;
        EXPECT_TRUE(waitFor(process, [&] {
            for (const QRect& viewable : viewableWindows())
                if (viewable.width() >= 1000 && viewable.height() >= 600)
                    window = viewable;
            return window.has_value();
        })) << m_output.toStdString();
        if (!window)
            return {};

        // The plenix area lies inside the window's margins.
        const QRect inside = window->intersected(application().primaryScreen()->geometry());
        const QRect area = inside.adjusted(12, 12, -12, -12);
        QImage screen;
        DrawnBoard board;
        // The same board twice in a row: the switch to the library's plenix has been drawn.
        std::optional<std::vector<QRect>> last;
        EXPECT_TRUE(waitFor(process, [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            board = readBoard(screen, area);
            // An empty board is told from the opening screen by its plain middle.
            const bool settled = !board.black && board.frames.size() == frames && last == board.frames
                && (frames > 0 || plainMiddle(screen, area));
            last = board.frames;
            return settled;
        })) << m_output.toStdString();
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        screen.copy(inside).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
        m_screen = screen;
        EXPECT_FALSE(m_output.contains("Plenix Chromium startup:")) << m_output.toStdString();
        return board;
    }

    QImage m_screen;
    fs::path m_root;
    fs::path m_launcher;
    QString m_output;
};

// The library session's summary, written as its window quit.
nlohmann::json librarySummary(const fs::path& telemetry)
{
    std::ifstream file(telemetry / "library-summary.json");
    return nlohmann::json::parse(file, nullptr, false);
}

// The frames the library at `root` holds, as SQL reads them.
int storedFrames(const fs::path& root)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((root / "library.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM frames", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// One text of the library at `root`, as SQL reads it; empty when there is none.
std::string storedText(const fs::path& root, const char* query)
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2((root / "library.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW
            && sqlite3_column_text(statement, 0) != nullptr)
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

// Plain-colour pages at http://127.0.0.1:<port>/<rrggbb>, served from a thread of their own, as
// the test's waits read the bundle's output without running this thread's event loop. A click
// anywhere on a page turns it yellow.
class ColourPages {
public:
    ColourPages()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] {
            m_http = std::make_unique<plenix::testing::LoopbackHttp>([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                if (path.size() != 7) {
                    plenix::testing::LoopbackHttp::notFound(socket);
                    return;
                }
                plenix::testing::LoopbackHttp::respond(socket, "text/html",
                    "<html><body style='margin:0;height:100vh;background:#" + path.mid(1)
                        + "' onclick=\"document.body.style.background='#ffff00'\"></body></html>");
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~ColourPages()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(QRgb colour) const { return m_http->url(("/" + QColor(colour).name().mid(1).toStdString()).c_str()); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<plenix::testing::LoopbackHttp> m_http;
};

// Where a colour shows in an area of the screen: its bounding box and how many pixels of the
// box, sampled every second pixel, have it.
struct ColourArea {
    QRect box;
    int samples = 0;
    int inBox = 0;
    // Fills its box whole: a page showing in one frame body, not strewn about.
    bool fillsBox() const { return !box.isEmpty() && samples * 10 >= inBox * 9; }
};

ColourArea colourArea(const QImage& image, QRect area, QRgb colour)
{
    const auto near = [colour](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(colour)) < 16 && std::abs(qGreen(pixel) - qGreen(colour)) < 16
            && std::abs(qBlue(pixel) - qBlue(colour)) < 16;
    };
    ColourArea found;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            if (near(image.pixel(x, y))) {
                ++found.samples;
                found.box |= QRect(x, y, 2, 2);
            }
    for (int y = found.box.top(); y < found.box.bottom(); y += 2)
        for (int x = found.box.left(); x < found.box.right(); x += 2)
            ++found.inBox;
    return found;
}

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
        const QRect opposite(body.left() + body.width() * 2 / 3, body.top() + body.height() * 2 / 3, body.width() / 3, body.height() / 3);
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
        m_output.clear();
    }
}

// The largest viewable window of the display: the browser window.
std::optional<QRect> browserWindow()
{
    std::optional<QRect> found;
    for (const QRect& viewable : viewableWindows())
        if (viewable.width() >= 1000 && viewable.height() >= 600)
            found = viewable;
    return found;
}

int differingPixels(const QImage& first, QPoint a, const QImage& second, QPoint b, int radius);

// The island's panel over three plenixes, collapsed (a 131-point pill) or expanded (320 × 96),
// centred 14 below the top of the plenix area, which lies 8 inside the window.
QRect islandPanel(const QRect& window, bool expanded)
{
    const int width = expanded ? 320 : 131;
    return QRect(window.left() + 8 + (window.width() - 16 - width) / 2, window.top() + 8 + 14, width, expanded ? 96 : 43);
}

// The strip of three plenix buttons, 8 inside the collapsed pill.
QRect islandStrip(const QRect& window) { return QRect(islandPanel(window, false).left() + 8, window.top() + 8 + 14, 80, 39); }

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
                         std::abs(qBlue(here) - qBlue(base))}) > contrast ? 1 : 0;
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
    // The third plenix's frame, drawn twice in the same place, and the dot under its button.
    std::optional<std::vector<QRect>> last;
    QImage after;
    EXPECT_TRUE(waitFor(process, [&] {
        after = application().primaryScreen()->grabWindow(0).toImage();
        const DrawnBoard board = readBoard(after, window->adjusted(12, 12, -12, -12));
        const bool settled = board.frames.size() == 1 && board.frames != first.frames && last == board.frames
            && markedPixels(after, dotCentre(2), 1, beside, dotContrast) > 0;
        last = board.frames;
        return settled;
    })) << m_output.toStdString();
    after.copy(window->intersected(application().primaryScreen()->geometry())).save(PLENIX_ARTIFACTS_DIR "/island-third-plenix.png");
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
                         std::abs(qBlue(one) - qBlue(other))}) > 40 ? 1 : 0;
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
void clickAt(QPoint point) { EXPECT_TRUE(plenix::testing::xtestClick(point.x(), point.y())); }

// A folder on a file system of its own with `bytes` of room, unmounted with the fixture; none
// where this process may not mount one.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::size_t bytes) : m_folder(folder)
    {
        fs::create_directories(folder);
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes), "tmpfs",
                                                   QString::fromStdString(folder.string())}) == 0;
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
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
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
                EXPECT_EQ(sqlite3_exec(db, "UPDATE library_version SET version=9", nullptr, nullptr, nullptr), SQLITE_OK);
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
        if (const auto* disk = static_cast<SmallDisk*>(held.get()); std::string(row.name) == "a full disk" && !disk->mounted())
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
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000)) << m_output.toStdString();
        m_output += QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << m_output.toStdString();
        if (!before.empty()) {
            EXPECT_TRUE(fileBytesOf(file) == before);
        }
        m_output.clear();
    }
}

TEST_F(BundleWindow, StoredFramesShowTheirLivePagesWhichTakeClicksAndShowAgainAfterARestart)
{
    ColourPages pages;
    const std::vector<QRgb> colours{qRgb(0xff, 0, 0), qRgb(0, 0xc0, 0), qRgb(0, 0, 0xff)};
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
            return std::all_of(shown.begin(), shown.end(),
                [](const ColourArea& page) { return page.fillsBox() && page.box.width() > 200 && page.box.height() > 120; });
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

// Pixels of `image` inside `band` that differ from `reference` by more than a shade.
QRect changedBox(const QImage& image, const QImage& reference, const QRect& band)
{
    QRect box;
    for (int y = band.top(); y <= band.bottom(); y += 2)
        for (int x = band.left(); x <= band.right(); x += 2) {
            const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 24)
                box = box.united(QRect(x, y, 2, 2));
        }
    return box;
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
