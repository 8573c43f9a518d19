#pragma once

// The real bundle under the test display, shared by the bundle tests: the fixture that lays the
// bundle out, starts and stops it and reads its output, and what reads the screen and the stored
// library.

#include "support/LoopbackHttp.h"
#include "support/TestBundle.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include "StoredPlenix.h"
#include "app/library/store/LibraryStore.h"
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <unistd.h>
#include <vector>
#include "support/XTestInput.h"

namespace plenix::testing {

namespace fs = std::filesystem;

inline QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "plenix-bundle-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Geometry of the viewable top-level windows of the display.
inline std::vector<QRect> viewableWindows()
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

// Whether a viewable window other than the browser's own covers `point`: a dialog or chooser
// on the screen, not only placed.
inline bool dialogShownAt(QPoint point)
{
    const auto windows = viewableWindows();
    return std::any_of(windows.begin(), windows.end(),
        [&](const QRect& window) { return window.width() < 1000 && window.contains(point); });
}

// Frames without a page picture are drawn in one dark grey, which no backdrop has.
inline bool framePixel(QRgb pixel)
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
inline DrawnBoard readBoard(const QImage& image, QRect area)
{
    constexpr int step = 4;
    const int columns = area.width() / step;
    const int rows = area.height() / step;
    std::vector<char> seen(std::size_t(columns) * rows, 0);
    const auto at = [&](int column, int row) {
        return image.pixel(area.left() + column * step, area.top() + row * step);
    };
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
inline bool plainMiddle(const QImage& image, QRect area)
{
    const QPoint middle = area.center();
    for (int y = middle.y() - 40; y <= middle.y() + 40; y += 2)
        for (int x = middle.x() - 120; x <= middle.x() + 120; x += 2) {
            const QRgb here = image.pixel(x, y);
            const QRgb side = image.pixel(area.left() + 30, y);
            if (std::max({std::abs(qRed(here) - qRed(side)), std::abs(qGreen(here) - qGreen(side)),
                    std::abs(qBlue(here) - qBlue(side))})
                > 24)
                return false;
        }
    return true;
}

// Pixels of a thin line between two frames: sharp steps from the smooth backdrop, counted
// in the gap between the frames' boxes.
inline int linePixels(const QImage& image, const QRect& left, const QRect& right)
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
                return std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            };
            count += step(here, above) > 40 && step(here, below) > 40 ? 1 : 0;
        }
    return count;
}

// A board that stays the same for 400 ms has settled. Reads come as fast as the bundle writes
// lines, so two equal reads in a row can both fall within one camera move.
class BoardSettling {
public:
    bool settles(const std::vector<QRect>& frames)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_last || *m_last != frames) {
            m_last = frames;
            m_since = now;
            return false;
        }
        return now - m_since >= std::chrono::milliseconds(400);
    }
    const std::optional<std::vector<QRect>>& last() const { return m_last; }

private:
    std::optional<std::vector<QRect>> m_last;
    std::chrono::steady_clock::time_point m_since;
};

// The browser window's menu bar stands over its content, this high; the tests measure the content.
inline constexpr int windowMenuBarHeight = 24;

// The largest viewable window of the display: the browser window, its content below the menu bar.
inline std::optional<QRect> browserWindow()
{
    std::optional<QRect> found;
    for (const QRect& viewable : viewableWindows())
        if (viewable.width() >= 1000 && viewable.height() >= 600)
            found = viewable.adjusted(0, windowMenuBarHeight, 0, 0);
    return found;
}

// Where a colour shows in an area of the screen: its bounding box and how many pixels of the
// box, sampled every second pixel, have it.
struct ColourArea {
    QRect box;
    int samples = 0;
    int inBox = 0;
    // Fills its box whole: a page showing in one frame body, not strewn about.
    bool fillsBox() const { return !box.isEmpty() && samples * 10 >= inBox * 9; }
};

inline ColourArea colourArea(const QImage& image, QRect area, QRgb colour)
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

// What the window logs once per travel of the board's camera, when its rest is on screen.
inline const QString cameraRestLine = QStringLiteral("The board's camera came to rest");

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

    // `switches` are added to the bundle's environment.
    void start(QProcess& process, const QList<std::pair<QString, QString>>& switches = {})
    {
        auto environment = plenix::testing::testBundleEnvironment(m_root);
        for (const auto& [name, value] : switches)
            environment.insert(name, value);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        // The window records its diagnosis there, and its library session its summary on quitting.
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        ASSERT_TRUE(plenix::testing::startTestBundle(process, m_launcher, m_root, environment));
    }

    // Waits, reading the process's output, until `ready` holds or the process ends.
    template <typename Ready>
    bool waitFor(QProcess& process, Ready ready, std::chrono::seconds within = std::chrono::seconds(90))
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(200);
            m_output += QString::fromUtf8(process.readAll());
        }
        return true;
    }

    // Waits until the window tells that a frame on screen shows the camera at rest after a
    // travel, told past `from` in the output: the travel a click set off once the output was
    // that long. A board grabbed during the travel can hold one frame long enough to look still.
    bool waitForCameraRest(QProcess& process, qsizetype from, std::chrono::seconds within = std::chrono::seconds(20))
    {
        return waitFor(
            process, [&] { return m_output.indexOf(cameraRestLine, from) >= 0; }, within);
    }

    // The browser window's content on the screen, once the bundle shows it; none if it never does.
    std::optional<QRect> shownArea(QProcess& process)
    {
        std::optional<QRect> window;
        if (!waitFor(process, [&] { return (window = browserWindow()).has_value(); }))
            return std::nullopt;
        return window->intersected(application().primaryScreen()->geometry());
    }

    // A page and a piece of it (a picture, a link) painted whole on the board.
    struct PageWithPiece {
        QRect area; // where the board shows on the screen
        ColourArea page, piece;
        QImage screen;
    };

    // Starts the bundle on its library of one page frame and waits until the page and the piece
    // of it are painted; none if the window never shows them.
    std::optional<PageWithPiece> startOnPageWithPiece(QProcess& process, QRgb pageColour, QRgb pieceColour)
    {
        start(process);
        if (!waitFor(process, [&] { return m_output.contains(" with 1 frames"); }))
            return std::nullopt;
        const std::optional<QRect> area = shownArea(process);
        if (!area)
            return std::nullopt;
        PageWithPiece shown {*area, {}, {}, {}};
        const bool painted = waitFor(process, [&] {
            shown.screen = application().primaryScreen()->grabWindow(0).toImage();
            shown.page = colourArea(shown.screen, shown.area, pageColour);
            shown.piece = colourArea(shown.screen, shown.area, pieceColour);
            return shown.page.box.width() > 200 && shown.page.box.height() > 120 && shown.piece.fillsBox()
                && shown.piece.box.width() > 100;
        });
        if (!painted)
            return std::nullopt;
        return shown;
    }

    // What a hand does to pull an image or a link out of a page: the pointer rests on it at
    // `grip`, presses and holds still until the hold lifts it, drags it to `target` and lets go
    // there after a moment's rest. False when the pointer could not be moved.
    bool pullOutOfPage(QProcess& process, QPoint grip, QPoint target)
    {
        const auto pause = [&](qint64 milliseconds) {
            QElapsedTimer timer;
            timer.start();
            waitFor(process, [&] { return timer.elapsed() > milliseconds; });
        };
        if (!xtestPointer(grip.x() - 12, grip.y()) || !xtestPointer(grip.x(), grip.y()))
            return false;
        pause(1000);
        if (!xtestPointer(grip.x(), grip.y(), 1))
            return false;
        pause(1500);
        QElapsedTimer moving;
        moving.start();
        for (int step = 1; step <= 40; ++step) {
            const QPoint at = grip + (target - grip) * step / 40;
            if (!xtestPointer(at.x(), at.y()))
                return false;
            waitFor(process, [&] { return moving.elapsed() > step * 40; });
        }
        waitFor(process, [&] { return moving.elapsed() > 2400; });
        return xtestPointer(target.x(), target.y(), 0);
    }

    void stop(QProcess& process)
    {
        // The launcher replaced itself with the engine host, so the pid is the host's.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        const bool stopped = waitFor(process, [&] { return m_output.contains("The application host stopped"); });
        // A process that ended early is reported with how it ended.
        if (process.state() != QProcess::NotRunning) {
            ASSERT_TRUE(process.waitForFinished(60000)) << m_output.toStdString();
        }
        m_output += QString::fromUtf8(process.readAll());
        const std::string ended = process.exitStatus() == QProcess::CrashExit
            ? "the bundle crashed (" + process.errorString().toStdString() + ")"
            : "the bundle exited with " + std::to_string(process.exitCode());
        EXPECT_TRUE(stopped) << ended << "\n" << m_output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << ended;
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
                    window = viewable.adjusted(0, windowMenuBarHeight, 0, 0);
            return window.has_value();
        })) << m_output.toStdString();
        if (!window)
            return {};

        // The plenix area lies inside the window's margins.
        const QRect inside = window->intersected(application().primaryScreen()->geometry());
        const QRect area = inside.adjusted(12, 12, -12, -12);
        QImage screen;
        DrawnBoard board;
        // The same board for a while: the switch to the library's plenix has been drawn.
        BoardSettling settling;
        EXPECT_TRUE(waitFor(process, [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            board = readBoard(screen, area);
            const bool stable = settling.settles(board.frames);
            // An empty board is told from the opening screen by its plain middle.
            return stable && !board.black && board.frames.size() == frames && (frames > 0 || plainMiddle(screen, area));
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
inline nlohmann::json librarySummary(const fs::path& telemetry)
{
    std::ifstream file(telemetry / "library-summary.json");
    return nlohmann::json::parse(file, nullptr, false);
}

// The frames the library at `root` holds, as SQL reads them.
inline int storedFrames(const fs::path& root)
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
inline std::string storedText(const fs::path& root, const char* query)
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

// A loopback server answering from a thread of its own, as the test's waits read the bundle's
// output without running this thread's event loop.
class ThreadedSite {
public:
    explicit ThreadedSite(plenix::testing::LoopbackHttp::Handler handler)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, handler = std::move(handler)] { m_http = std::make_unique<plenix::testing::LoopbackHttp>(handler); },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedSite()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string url(const char* path) const { return m_http->url(path); }
    quint16 port() const { return m_http->port(); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<plenix::testing::LoopbackHttp> m_http;
};

// A threaded loopback site that counts the requests reaching it by path and keeps every target
// asked for, for a failure's message. Through a proxy a request names the whole address; its
// path is what counts.
class CountedSite {
public:
    // Answers one request; `port` is the site's own, for addresses the page names.
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& path, quint16 port)>;

    explicit CountedSite(Handler handler)
        : m_site([this, handler = std::move(handler)](QTcpSocket* socket, const QByteArray& target, const QByteArray&) {
            const QByteArray path = QUrl::fromEncoded(target).path().toUtf8();
            {
                QMutexLocker lock(&m_mutex);
                ++m_requests[path.toStdString()];
                m_targets.push_back(target.toStdString());
            }
            handler(socket, path, m_site.port());
        })
    {
    }
    std::string url(const char* path) const { return m_site.url(path); }
    quint16 port() const { return m_site.port(); }
    int requests(const std::string& path) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_requests.find(path);
        return found == m_requests.end() ? 0 : found->second;
    }
    std::string targets() const
    {
        QMutexLocker lock(&m_mutex);
        std::string all;
        for (const std::string& target : m_targets)
            all += target + " ";
        return all;
    }

private:
    mutable QMutex m_mutex;
    std::map<std::string, int> m_requests;
    std::vector<std::string> m_targets;
    // Last, so that it stops answering before the counts go.
    ThreadedSite m_site;
};

// Plain-colour pages at http://127.0.0.1:<port>/<rrggbb>, served from a thread of their own, as
// the test's waits read the bundle's output without running this thread's event loop. A click
// anywhere on a page turns it yellow, unless the test gives pages of its own for the colours.
class ColourPages {
public:
    // The page for a colour given as "rrggbb".
    using Page = std::function<QByteArray(const QByteArray& colour)>;

    explicit ColourPages(Page page = clickedYellow)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, page = std::move(page)] {
            m_http = std::make_unique<plenix::testing::LoopbackHttp>(
                [this, page](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                // A silent server leaves every request waiting, so no page ever paints.
                if (m_silent)
                    return;
                if (path.size() != 7) {
                    plenix::testing::LoopbackHttp::notFound(socket);
                    return;
                }
                plenix::testing::LoopbackHttp::respond(socket, "text/html", page(path.mid(1)));
            });
            },
            Qt::BlockingQueuedConnection);
    }
    static QByteArray clickedYellow(const QByteArray& colour)
    {
        return "<html><body style='margin:0;height:100vh;background:#" + colour
            + "' onclick=\"document.body.style.background='#ffff00'\"></body></html>";
    }
    ~ColourPages()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(QRgb colour) const
    {
        return m_http->url(("/" + QColor(colour).name().mid(1).toStdString()).c_str());
    }
    // From now on requests get no answer.
    void silence() { m_silent = true; }

private:
    QThread m_thread;
    QObject m_context;
    std::atomic<bool> m_silent {false};
    std::unique_ptr<plenix::testing::LoopbackHttp> m_http;
};

// Named pages served on the loopback from a thread of their own, so that they answer while the
// test waits: a path the map does not hold is not found.
class LoopbackPages {
public:
    explicit LoopbackPages(std::map<QByteArray, QByteArray> pages)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, pages = std::move(pages)] {
            m_http = std::make_unique<plenix::testing::LoopbackHttp>(
                [pages](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                const auto found = pages.find(path);
                if (found == pages.end())
                    plenix::testing::LoopbackHttp::notFound(socket);
                else
                    plenix::testing::LoopbackHttp::respond(socket, "text/html", found->second);
            });
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoopbackPages()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(const char* path) const { return m_http->url(path); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<plenix::testing::LoopbackHttp> m_http;
};

// A point of the header band above a page shown in a frame body, past the header's caption and
// before its actions control: a click there chooses the frame, where one on the caption of a
// revealed header edits the frame's location.
inline QPoint headerBand(const ColourArea& page)
{
    return {page.box.left() + page.box.width() * 3 / 4, page.box.top() - 30};
}

// Pixels of `image` inside `band` that differ from `reference` by more than a shade.
inline QRect changedBox(const QImage& image, const QImage& reference, const QRect& band)
{
    QRect box;
    for (int y = band.top(); y <= band.bottom(); y += 2)
        for (int x = band.left(); x <= band.right(); x += 2) {
            const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
                > 24)
                box = box.united(QRect(x, y, 2, 2));
        }
    return box;
}

} // namespace plenix::testing
