// Every subsystem the shipped bundle holds, each reached the way a user reaches it: one row a
// case, in order, on one bundle start and one profile where the rows' state allows. Input goes
// to the window through XTest; what the rows check is read from outside (the screen, the pages'
// loopback server, the host's log, the library after quitting, the display's windows, /proc).
// Each row leaves one screenshot in the artifacts folder.

#include "tests/app/host/BundleCamera.h"
#include "tests/app/host/BundleFocusEntry.h"
#include "tests/app/host/BundleHeldLink.h"
#include "tests/app/host/BundleIslandPanel.h"
#include "tests/app/host/BundleTabRail.h"
#include "tests/app/host/BundleTypingPages.h"
#include "support/FileDragSource.h"
#include "support/DownloadBody.h"
#include "support/FilesHolding.h"
#include "support/StoringPage.h"
#include "tests/e2e/OutsideTraffic.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QRasterWindow>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUuid>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

constexpr QRgb red = qRgb(0xe0, 0x20, 0x20);           // "Crimson Harbour", in view at the start
constexpr QRgb green = qRgb(0x20, 0xb0, 0x40);         // "Teal Meadow", far off screen at the start
constexpr QRgb purple = qRgb(0x90, 0x30, 0xc0);        // the page of the typed address
constexpr QRgb amber = qRgb(0xe0, 0xa0, 0x20);         // where the green frame goes before its Back
constexpr QRgb cover = qRgb(0xff, 0x00, 0xff);         // a window of another program over the browser
constexpr QRgb pictureColour = qRgb(0x10, 0x60, 0xa0); // the dropped image file

// Presses the keys of X key symbol names together, then lets them go in the reverse order.
bool chord(std::initializer_list<const char*> names)
{
    return withXTest([&](Display* display) {
        std::vector<KeyCode> codes;
        for (const char* name : names) {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
            if (!code)
                return false;
            codes.push_back(code);
        }
        for (const KeyCode code : codes)
            XTestFakeKeyEvent(display, code, 1, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display, *code, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

// Gives the keyboard to the top-level window at `at` unless the focus is already inside it, as a
// window manager does when a dialog over it closes: the test display runs none, and the X focus
// may be left on the closed dialog's place.
bool focusWindowAt(QPoint at)
{
    return withXTest([&](Display* display) {
        const Window root = DefaultRootWindow(display);
        Window unusedRoot = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
        XSync(display, 0);
        if (!XQueryPointer(display, root, &unusedRoot, &child, &rootX, &rootY, &x, &y, &mask) || !child)
            return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Inside the top-level window: the focus or one of its ancestors is it.
        for (Window walk = focus; walk && walk != root && walk != PointerRoot;) {
            if (walk == child)
                return true;
            Window parent = 0, up = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, walk, &up, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            walk = parent;
        }
        XSetInputFocus(display, child, RevertToParent, CurrentTime);
        return true;
    });
}

// A window of another program, filling the screen with one colour.
class CoverWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(cover)); }
};

// What the rows share: one profile, one server, the running bundle and what it has said.
struct Session {
    fs::path root;
    fs::path launcher;
    std::unique_ptr<TypingPages> pages;
    std::unique_ptr<QProcess> process;
    QString output;
    QRect window;                        // the browser window's content, below its menu bar
    QStringList rail;                    // the rail's list before quitting
    QStringList outside;                 // sockets toward other hosts seen so far
    std::string privateToken;            // what the private window's page stored, if it ran
    std::unique_ptr<ThreadedSite> tools; // the pages of the start with the test switches
    qsizetype toolsFrom = 0;             // where that start's output begins
    QRect cameraPage;                    // where the camera page shows on the board
};

Session& session()
{
    static Session shared;
    return shared;
}

class Subsystems : public BundleFocusEntry {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // The rows share one bundle in one program: the hang watchdog's limit is each row's.
        if (const char* heartbeat = std::getenv("PLENIX_TEST_HEARTBEAT")) {
            std::ofstream touched(heartbeat, std::ios::trunc);
        }
        application();
        Session& shared = session();
        if (shared.root.empty()) {
            shared.root = fs::temp_directory_path() / ("e2e-subsystems-" + std::to_string(::getpid()));
            fs::remove_all(shared.root);
            fs::create_directories(shared.root / "library");
            fs::create_directories(shared.root / "telemetry");
            shared.launcher = makeTestBundle(shared.root, CLIENT_LIBRARY);
            shared.pages = std::make_unique<TypingPages>();
            writeTabs(shared.root / "library",
                {{shared.pages->address(red), {80, 40}}, {shared.pages->address(green), {4200, 2600}}},
                {"Crimson Harbour", "Teal Meadow"});
        }
        m_root = shared.root;
        m_launcher = shared.launcher;
        m_output = shared.output;
        m_window = shared.window;
        m_area = m_window.intersected(application().primaryScreen()->geometry());
    }
    void TearDown() override
    {
        Session& shared = session();
        keepLog();
        if (running()) {
            const SocketPeers peers = socketPeers(process().processId());
            shared.outside << peers.outside;
        }
        shared.output = m_output;
    }
    static void TearDownTestSuite()
    {
        Session& shared = session();
        if (shared.process && shared.process->state() != QProcess::NotRunning) {
            shared.process->kill();
            shared.process->waitForFinished(10000);
        }
        shared.process.reset();
        shared.pages.reset();
        shared.tools.reset();
        if (!shared.root.empty())
            fs::remove_all(shared.root);
    }

    static QProcess& process() { return *session().process; }
    static bool running() { return session().process && session().process->state() == QProcess::Running; }
    static TypingPages& pages() { return *session().pages; }
    void requireBundle()
    {
        if (!running())
            GTEST_SKIP() << "the bundle is not running";
    }

    void startBundle(const QList<std::pair<QString, QString>>& switches = {})
    {
        session().process = std::make_unique<QProcess>();
        start(process(), switches);
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process(), [&] { return (window = browserWindow()).has_value(); }))
            << m_output.toStdString();
        session().window = m_window = *window;
        m_area = m_window.intersected(application().primaryScreen()->geometry());
    }
    void shot(const char* row)
    {
        save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), (std::string("e2e-") + row).c_str());
    }
    // The board above the bookmarks dock, whose tiles show pictures of the bookmarked pages.
    QRect board() const { return m_area.adjusted(0, 0, 0, -64); }
    ColourArea where(QRgb colour) { return colourArea(grabScreen(), board(), colour); }
    bool shows(QRgb colour, std::chrono::seconds within = std::chrono::seconds(30))
    {
        return waitFor(
            process(),
            [&] {
            const ColourArea found = where(colour);
            return found.fillsBox() && found.box.width() > 60 && found.box.height() > 40;
            },
            within);
    }
    // The host's output so far, kept in the artifacts: a row the watchdog ends tells no more.
    void keepLog() const
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        std::ofstream(PLENIX_ARTIFACTS_DIR "/e2e-host.log", std::ios::trunc) << m_output.toStdString();
    }
    QPoint backdrop() const { return {m_area.center().x(), m_area.bottom() - 120}; }
    qsizetype mark() const { return m_output.size(); }
    // The frame of the last visited tab the window logged as shown; 0 for none.
    int shownVisit() const
    {
        static const QRegularExpression line(
            QStringLiteral("The window shows the visited tab of frame (\\d+) on plenix"));
        int frame = 0;
        for (auto found = line.globalMatch(m_output); found.hasNext();)
            frame = found.next().captured(1).toInt();
        return frame;
    }
    // The percentage the zoom controls last read after `from`.
    std::optional<int> percentAfter(qsizetype from) const
    {
        static const QRegularExpression line(R"re(The zoom controls read "(\d+)%")re");
        std::optional<int> last;
        for (auto found = line.globalMatch(m_output.mid(from)); found.hasNext();)
            last = found.next().captured(1).toInt();
        return last;
    }
    // Where the zoom of an animated step comes to rest after `from`.
    std::optional<int> restingPercent(qsizetype from)
    {
        std::optional<int> resting;
        auto since = std::chrono::steady_clock::now();
        waitFor(
            process(),
            [&] {
            const auto now = percentAfter(from);
            if (now != resting) {
                resting = now;
                since = std::chrono::steady_clock::now();
                return false;
            }
            return resting && std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(600);
            },
            std::chrono::seconds(20));
        return resting;
    }
    // The header the window last placed right above a page shown at `page`, on the screen.
    std::optional<std::pair<int, QRect>> headerAbove(const QRect& page, qsizetype from = 0) const
    {
        static const QRegularExpression line(
            R"re(Frame header (\d+)(?: revealed)? over (-?\d+),(-?\d+) (\d+)x(\d+))re");
        std::map<int, QRect> last;
        for (auto found = line.globalMatch(m_output.mid(from)); found.hasNext();) {
            const auto match = found.next();
            last[match.captured(1).toInt()] = QRect(match.captured(2).toInt(), match.captured(3).toInt(),
                match.captured(4).toInt(), match.captured(5).toInt())
                                                  .translated(origin());
        }
        for (const auto& [id, header] : last)
            if (std::abs(header.bottom() - page.top()) < 24 && header.left() < page.center().x()
                && header.right() > page.center().x())
                return std::pair {id, header};
        return std::nullopt;
    }
    // Chooses the frame of the page shown at `page` by its header band, reveals the header and
    // clicks its focus control until the window is in focus mode; the window's lines are read
    // past `from`.
    bool enterFocusMode(const QRect& page, qsizetype from)
    {
        const std::optional<std::pair<int, QRect>> header = headerAbove(page, from);
        if (!header)
            return false;
        const QString marker = QStringLiteral("Frame header %1").arg(header->first);
        // The band between the caption and the toolbar chooses the frame: only the current tab
        // enters focus mode.
        if (!xtestClick(header->second.left() + header->second.width() * 3 / 5, header->second.center().y()))
            return false;
        QThread::msleep(300);
        if (!xtestMove(header->second.left() + 60, header->second.center().y()))
            return false;
        if (!waitFor(
                process(),
                [&] {
            const qsizetype at = m_output.lastIndexOf(marker + " ");
            return at >= from && m_output.mid(at + marker.size(), 10).startsWith(" revealed");
                },
                std::chrono::seconds(20)))
            return false;
        const QRect revealed = loggedRect(m_output.mid(from), marker)->translated(origin());
        // The focus control is the toolbar's third, 175 points from the header's trailing end.
        const QPoint focus(revealed.right() + 1 - 175 + 70 + 16, revealed.center().y());
        const auto focused = [&] {
            const auto shown = loggedRect(m_output.mid(from), "The focused page header is");
            return shown && shown->height() == 36;
        };
        for (int attempt = 0; attempt < 3 && !focused(); ++attempt) {
            if (!xtestMove(focus.x(), focus.y()))
                return false;
            QThread::msleep(300);
            if (!xtestClick(focus.x(), focus.y()))
                return false;
            waitFor(process(), focused, std::chrono::seconds(8));
        }
        return focused();
    }
    // Opens the bar's `title` menu: the File menu from its title at the bar's left, then Right
    // over the menus before it, each step confirmed from the log.
    bool openBarMenu(const QStringList& before, const QString& title)
    {
        const qsizetype from = mark();
        if (!xtestClick(m_window.left() + 20, m_window.top() - windowMenuBarHeight / 2))
            return false;
        if (!waitFor(process(),
                [&] { return m_output.indexOf(QStringLiteral("The menu \"File\" lists "), from) >= 0; }))
            return false;
        for (const QString& next : before + QStringList {title}) {
            const qsizetype at = mark();
            if (!strokes({{"Right"}}))
                return false;
            const QString opened = QStringLiteral("The menu \"%1\" lists ").arg(next);
            if (!waitFor(
                    process(), [&] { return m_output.indexOf(opened, at) >= 0; }, std::chrono::seconds(10)))
                return false;
        }
        return true;
    }
    // The command bar's phase the window logged last: "hidden" before it ever opened.
    QString barPhase() const
    {
        static const QRegularExpression line(R"re(The command bar is (\w+) \(opening)re");
        QString last = QStringLiteral("hidden");
        for (auto found = line.globalMatch(m_output); found.hasNext();)
            last = found.next().captured(1);
        return last;
    }
    // A row starts on the board: a command bar an earlier row's input left open is closed.
    bool barClosed()
    {
        for (int attempt = 0; attempt < 3 && barPhase() != QLatin1String("hidden"); ++attempt) {
            if (!strokes({{"Escape"}}))
                return false;
            waitFor(
                process(), [&] { return barPhase() == QLatin1String("hidden"); }, std::chrono::seconds(10));
        }
        return barPhase() == QLatin1String("hidden");
    }
    // How many bookmarks the dock last said it shows, and where, on the screen; -1 before it said.
    std::pair<int, QRect> dockTiles() const
    {
        static const QRegularExpression line(
            R"(The bookmarks dock shows (\d+) bookmarks at (-?\d+) (-?\d+) (\d+) (\d+))");
        std::pair<int, QRect> last {-1, {}};
        for (auto found = line.globalMatch(m_output); found.hasNext();) {
            const auto match = found.next();
            last = {match.captured(1).toInt(),
                QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                    match.captured(5).toInt())
                    .translated(m_window.topLeft())};
        }
        return last;
    }
    // The dock's last tile, the green page's bookmark: a click brings the camera to the page,
    // which then fills the middle of the window.
    bool openGreenFromTheDock()
    {
        const QRect dock = dockTiles().second;
        const QPoint tile(dock.right() - 8 - 20, dock.top() + 8 + 20);
        const qsizetype from = mark();
        return clickUntil(tile, [&] {
            const ColourArea shown = where(green);
            return m_output.indexOf(cameraRestLine, from) >= 0 && shown.fillsBox()
                && shown.box.contains(m_area.center());
        });
    }
    // Hovers `at` and clicks it until `done` holds, three times at most: a click lost under load
    // is repeated, as a user would.
    bool clickUntil(QPoint at, const std::function<bool()>& done,
        std::chrono::milliseconds hover = std::chrono::milliseconds(300))
    {
        for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
            if (!xtestMove(at.x(), at.y()))
                return false;
            QThread::msleep(static_cast<unsigned long>(hover.count()));
            if (!xtestClick(at.x(), at.y()))
                return false;
            waitFor(process(), done, std::chrono::seconds(10));
        }
        return done();
    }
    // Types `text` into the page field the autofocus keeps, until the page reports it.
    bool typedInto(const QPoint& field, const std::string& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(field.x(), field.y()) || !xtestType(text))
                return false;
            if (waitFor(
                    process(), [&] { return pages().typed(text); }, std::chrono::seconds(12)))
                return true;
            if (!pages().typedNothing()
                && waitFor(
                    process(), [&] { return pages().typed(text); }, std::chrono::seconds(12)))
                return true;
        }
        return false;
    }
    // Named windows the display shows, one line of xwininfo's each.
    static QString namedWindows()
    {
        QProcess list;
        list.start("xwininfo", {"-root", "-children"});
        list.waitForFinished(10000);
        return QString::fromUtf8(list.readAllStandardOutput());
    }

    // The start with the test switches: its download folder, and what its recording xdg-open opened.
    fs::path downloads() const { return m_root / "downloads"; }
    fs::path openedList() const { return m_root / "opened.txt"; }
    // What the recording xdg-open was asked to open, one a line.
    QStringList opened() const
    {
        QFile file(QString::fromStdString(openedList().string()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Where the window last logged `what` past `from` ("<what> is at x,y wxh", on the screen).
    std::optional<QRect> placed(const QString& what, qsizetype from) const
    {
        const QRegularExpression line(QRegularExpression::escape(what) + R"re( is at (-?\d+),(-?\d+) (\d+)x(\d+))re");
        std::optional<QRect> found;
        for (auto match = line.globalMatch(m_output.mid(from)); match.hasNext();) {
            const auto next = match.next();
            found = QRect(next.captured(1).toInt(), next.captured(2).toInt(), next.captured(3).toInt(),
                next.captured(4).toInt());
        }
        return found;
    }
    // The page of `colour` once it fills a box of the board at least `width` wide.
    std::optional<ColourArea> pageOf(QRgb colour, int width = 200)
    {
        ColourArea page;
        if (!waitFor(
                process(), [&] { return (page = where(colour)).fillsBox() && page.box.width() > width; },
                std::chrono::seconds(40)))
            return std::nullopt;
        return page;
    }
    // The last line of the downloads panel about the row of report.bin, past `from`.
    QRegularExpressionMatch reportRow(qsizetype from) const
    {
        static const QRegularExpression row(
            QStringLiteral("The downloads panel is at (\\d+),(\\d+) (\\d+)x(\\d+); row \"report.bin\" at (\\d+),(\\d+) "
                           "(\\d+)x(\\d+) reads \"([^\"]*)\" "
                           "filled (\\d+)(?:, downloads.row.open at (\\d+),(\\d+) (\\d+)x(\\d+))?(?:, "
                           "downloads.row.reveal at (\\d+),(\\d+) (\\d+)x(\\d+))?"));
        QRegularExpressionMatch last;
        for (auto found = row.globalMatch(m_output.mid(from)); found.hasNext();)
            last = found.next();
        return last;
    }
    // The centre on the screen of the window-content rectangle captured from `first` on.
    QPoint onScreen(const QRegularExpressionMatch& match, int first) const
    {
        return QRect(match.captured(first).toInt(), match.captured(first + 1).toInt(),
                   match.captured(first + 2).toInt(), match.captured(first + 3).toInt())
                   .center()
            + m_window.topLeft();
    }
    // Clicks the downloads button until the panel opens.
    bool openDownloadsPanel()
    {
        static const QRegularExpression placedButton(
            QStringLiteral("The downloads button is at (-?\\d+),(-?\\d+) 36x36"));
        QRegularExpressionMatch at;
        for (auto found = placedButton.globalMatch(m_output.mid(session().toolsFrom)); found.hasNext();)
            at = found.next();
        if (!at.hasMatch())
            return false;
        const QPoint button = QPoint(at.captured(1).toInt() + 18, at.captured(2).toInt() + 18) + m_window.topLeft();
        const qsizetype from = mark();
        return clickUntil(button,
            [&] { return m_output.indexOf(QStringLiteral("The downloads panel opens\n"), from) >= 0; });
    }
};

TEST_F(Subsystems, Row01aABundleWithoutItsClientLibraryShowsTheLaunchFailure)
{
    // A bundle of its own, whose client library is missing.
    const fs::path root = fs::temp_directory_path() / ("e2e-missing-client-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path launcher = makeTestBundle(root, root / "absent" / "OstrelChromiumClient.dylib");
    QProcess failing;
    ASSERT_TRUE(startTestBundle(failing, launcher, root, testBundleEnvironment(root)));
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(
        failing,
        [&] {
        for (const QRect& window : viewableWindows())
            if (window.width() < 1000 && window.width() > 200)
                shown = window;
        return shown.has_value();
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    // The launcher itself shows the failure: it started no engine.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(failing.processId()) + "/exe").filename(), "PlenixChromium");
    EXPECT_TRUE(namedWindows().contains("\"Plenix\"")) << namedWindows().toStdString();
    QThread::msleep(300);
    save(grabScreen(), shown->adjusted(-20, -20, 20, 20).intersected(application().primaryScreen()->geometry()),
        "e2e-01-missing-client");
    failing.kill();
    failing.waitForFinished(10000);
    fs::remove_all(root);
}

TEST_F(Subsystems, Row01bASecondLaunchBringsTheRunningWindowForward)
{
    startBundle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(logged(process(), " with 2 frames")) << m_output.toStdString();
    ASSERT_TRUE(shows(red, std::chrono::seconds(90))) << m_output.toStdString();

    // Another program's window covers the browser.
    CoverWindow other;
    other.setGeometry(application().primaryScreen()->geometry());
    other.show();
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        QCoreApplication::processEvents();
        return where(red).box.isEmpty() && where(cover).fillsBox();
        },
        std::chrono::seconds(20)));

    // The second launch on the same profile ends at once, and the running window comes forward.
    QProcess second;
    auto environment = testBundleEnvironment(m_root);
    environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
    environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
    ASSERT_TRUE(startTestBundle(second, m_launcher, m_root, environment));
    ASSERT_TRUE(second.waitForFinished(30000)) << QString::fromUtf8(second.readAll()).toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << QString::fromUtf8(second.readAll()).toStdString();
    const bool forward = waitFor(
        process(),
        [&] {
        QCoreApplication::processEvents();
        return where(red).fillsBox();
        },
        std::chrono::seconds(20));
    shot("01-second-launch");
    EXPECT_TRUE(forward) << m_output.toStdString();
    EXPECT_TRUE(process().state() == QProcess::Running) << "one browser for the profile";
    other.hide();
    QCoreApplication::processEvents();
}

TEST_F(Subsystems, Row02ATypedLoopbackAddressOpensALivePageWhoseFieldTakesTheTypedText)
{
    requireBundle();
    ASSERT_NE(openAfterClick(process(), backdrop(), {"t", "Control_L"}), 0) << m_output.toStdString();
    ASSERT_TRUE(xtestType(pages().address(purple)));
    ASSERT_TRUE(chooseWithReturn(process(), 1)) << m_output.toStdString();
    ASSERT_TRUE(shows(purple)) << m_output.toStdString();
    // A click on the page's field and the keys typed reach the live page.
    const ColourArea page = where(purple);
    EXPECT_TRUE(typedInto(page.box.topLeft() + QPoint(20, 14), "board")) << m_output.toStdString();
    QThread::msleep(600);
    shot("02-typed-address");
}

TEST_F(Subsystems, Row17CtrlLFindsAnOpenTabByAFuzzyMatchOfItsTitleAndReturnSwitchesToIt)
{
    requireBundle();
    EXPECT_TRUE(where(green).box.isEmpty()) << "the green tab starts off screen";
    ASSERT_NE(openAfterClick(process(), backdrop(), {"l", "Control_L"}), 0) << m_output.toStdString();
    // The bar opens on the chosen frame's address; scattered letters of "Teal Meadow", in order,
    // replace it.
    ASSERT_TRUE(strokes({{"a", "Control_L"}, {"t"}, {"m"}, {"d"}, {"w"}}));
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.front().first == QStringLiteral("Open tabs")
            && sections.front().second.value(0)
            == QStringLiteral("commandBar.frame.%1*").arg(QLatin1String(fixture::frame2));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    shot("17-fuzzy-match");
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return shownVisit() == 2; }, std::chrono::seconds(40)))
        << m_output.toStdString();
    EXPECT_TRUE(shows(green)) << m_output.toStdString();
}

TEST_F(Subsystems, Row22ZoomInChangesTheBoardsScale)
{
    requireBundle();
    ASSERT_TRUE(shows(green)) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    const qsizetype before = mark();
    ASSERT_TRUE(xtestChord("Control_L", "minus"));
    const std::optional<int> start = restingPercent(before);
    ASSERT_TRUE(start) << m_output.toStdString();
    const int widthBefore = where(green).box.width();

    const qsizetype from = mark();
    ASSERT_TRUE(chord({"Control_L", "Shift_L", "equal"}));
    const std::optional<int> zoomed = restingPercent(from);
    ASSERT_TRUE(zoomed) << m_output.toStdString();
    EXPECT_NEAR(*zoomed, *start * 1.25, 1) << m_output.toStdString();
    // The board is drawn at the new scale.
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const ColourArea shown = where(green);
        return shown.fillsBox() && std::abs(shown.box.width() - widthBefore * 1.25) < 12;
        },
        std::chrono::seconds(15)))
        << widthBefore << " " << where(green).box.width();
    shot("22-zoomed-in");
}

TEST_F(Subsystems, Row19HeaderBackButtonReturnsTheFrameToItsEarlierPage)
{
    requireBundle();
    // The header shows its toolbar once the frame is wide enough on the screen: zoomed in to
    // nearly twice the page's size.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    for (int step = 0; step < 3; ++step) {
        const qsizetype from = mark();
        ASSERT_TRUE(chord({"Control_L", "Shift_L", "equal"}));
        ASSERT_TRUE(restingPercent(from)) << m_output.toStdString();
    }
    ColourArea page;
    ASSERT_TRUE(waitFor(
        process(), [&] { return (page = where(green)).fillsBox() && page.box.width() > 500; },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    // The green frame shows another address, typed into its location.
    const int opening = editLocationAfterClick(process(), headerBand(page), page.box.center(), pages().address(green));
    keepLog();
    ASSERT_NE(opening, 0) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"a", "Control_L"}}));
    ASSERT_TRUE(xtestType(pages().address(amber)));
    const bool chose = chooseWithReturn(process(), m_output.count(QStringLiteral("The command bar chose ")) + 1);
    keepLog();
    ASSERT_TRUE(chose) << m_output.toStdString();
    ASSERT_TRUE(shows(amber, std::chrono::seconds(15))) << m_output.toStdString();
    keepLog();

    // The header, revealed under the pointer, offers Back: the frame shows the green page again.
    page = where(amber);
    std::optional<std::pair<int, QRect>> header;
    ASSERT_TRUE(waitFor(
        process(), [&] { return (header = headerAbove(page.box)).has_value(); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    const QString marker = QStringLiteral("Frame header %1").arg(header->first);
    ASSERT_TRUE(xtestMove(header->second.left() + 60, header->second.center().y()));
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const qsizetype at = m_output.lastIndexOf(marker + " ");
        return at >= 0 && m_output.mid(at + marker.size(), 10).startsWith(" revealed");
        },
        std::chrono::seconds(10)))
        << m_output.toStdString();
    const QRect revealed = loggedRect(m_output, marker)->translated(origin());
    keepLog();
    // Back is the toolbar's first control, 175 points from the header's trailing end.
    const QPoint back(revealed.right() + 1 - 175 + 16, revealed.center().y());
    ASSERT_TRUE(xtestMove(back.x(), back.y()));
    QThread::msleep(300);
    shot("19-header-back");
    for (int attempt = 0; attempt < 2 && !where(green).fillsBox(); ++attempt) {
        ASSERT_TRUE(xtestClick(back.x(), back.y()));
        shows(green, std::chrono::seconds(8));
    }
    EXPECT_TRUE(shows(green, std::chrono::seconds(5))) << m_output.toStdString();
    // The amber page no longer fills a frame (its field's focus ring may share its hue).
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const ColourArea shown = where(amber);
        return !shown.fillsBox() || shown.box.width() < 60;
        },
        std::chrono::seconds(5)));
}

// The revealed header's focus control enters focus mode, where the pointer at the leading edge
// shows the rail.
TEST_F(Subsystems, Row20FocusModeShowsTheRailWithTheTabs)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    const ColourArea page = where(green);
    ASSERT_TRUE(page.fillsBox()) << m_output.toStdString();
    const bool focused = enterFocusMode(page.box, 0);
    keepLog();
    ASSERT_TRUE(focused) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const ColourArea shown = where(green);
        return shown.fillsBox() && shown.box.width() > m_area.width() - 80;
        },
        std::chrono::seconds(15)))
        << m_output.toStdString();

    // The pointer at the leading edge reveals the rail, listing the three tabs.
    const qsizetype from = mark();
    bool railShown = false;
    for (int attempt = 0; attempt < 4 && !railShown; ++attempt) {
        ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.center().y()));
        QThread::msleep(200);
        ASSERT_TRUE(xtestMove(m_window.left() + 4 + attempt, m_window.center().y()));
        railShown = waitFor(
            process(), [&] { return m_output.indexOf("The tab rail is revealed in focus mode", from) >= 0; },
            std::chrono::seconds(8));
    }
    ASSERT_TRUE(railShown) << m_output.toStdString();
    EXPECT_EQ(railTabs(m_output).size(), 3) << m_output.toStdString();
    QThread::msleep(400);
    shot("20-focus-mode-rail");

    // Shift+Escape returns to the plenix.
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.center().y()));
    ASSERT_TRUE(strokes({{"Escape", "Shift_L"}}));
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.contains("The focused page header is hidden"); }, std::chrono::seconds(20)))
        << m_output.toStdString();
}

TEST_F(Subsystems, Row26CtrlDFliesABookmarkIntoTheDock)
{
    requireBundle();
    // Back at the page's own size, the header shows its band past the caption, which chooses the frame.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    for (int step = 0; step < 3; ++step) {
        const qsizetype from = mark();
        ASSERT_TRUE(xtestChord("Control_L", "minus"));
        ASSERT_TRUE(restingPercent(from)) << m_output.toStdString();
    }
    ColourArea page;
    ASSERT_TRUE(waitFor(
        process(), [&] { return (page = where(green)).fillsBox() && page.box.width() < m_area.width() / 2; },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    const int before = std::max(dockTiles().first, 0);
    // The green frame is the target, chosen by its header band; Ctrl+D bookmarks its page.
    const qsizetype from = mark();
    bool flying = false;
    for (int attempt = 0; attempt < 3 && !flying; ++attempt) {
        ASSERT_TRUE(xtestClick(headerBand(page).x(), headerBand(page).y()));
        QThread::msleep(300);
        ASSERT_TRUE(xtestChord("Control_L", "d"));
        flying = waitFor(
            process(), [&] { return m_output.indexOf("The bookmark addition is flying", from) >= 0; },
            std::chrono::seconds(10));
    }
    ASSERT_TRUE(flying) << m_output.toStdString();
    QThread::msleep(500);
    shot("26-bookmark-flying");
    ASSERT_TRUE(waitFor(process(), [&] { return m_output.indexOf("The bookmark addition is landed", from) >= 0; }))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process(), [&] { return dockTiles().first == before + 1; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    shot("26-bookmark-landed");
}

TEST_F(Subsystems, Row26bTheNewTileOpensTheBookmarkedPage)
{
    requireBundle();
    // The bookmarked tab left the rail for the dock; its tile, the dock's last, shows the green
    // page: the camera travels to it and it fills the middle of the window.
    ASSERT_TRUE(waitFor(
        process(), [&] { return railTabs(m_output).size() == 2; }, std::chrono::seconds(10)))
        << m_output.toStdString();
    // Away from the page first, so that the camera has somewhere to go.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "1"));
    ASSERT_TRUE(waitFor(
        process(), [&] { return !where(green).box.contains(m_area.center()); }, std::chrono::seconds(15)));
    // The tile plays its arrival for a second and a half.
    QThread::msleep(1600);
    EXPECT_TRUE(openGreenFromTheDock()) << m_output.toStdString();
    shot("26-bookmark-opened");
}

TEST_F(Subsystems, Row37CtrlCommaOpensTheSettings)
{
    requireBundle();
    ASSERT_TRUE(shows(green, std::chrono::seconds(15))) << m_output.toStdString();
    const ColourArea page = where(green);
    qsizetype from = mark();
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
        ASSERT_TRUE(xtestChord("Control_L", "comma"));
        opened = waitFor(
            process(), [&] { return m_output.indexOf("The settings window shows ", from) >= 0; },
            std::chrono::seconds(8));
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    QThread::msleep(500);
    shot("37-settings");
    // Escape presses its Done.
    const qsizetype shown = mark();
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The settings window is closed", shown) >= 0; },
        std::chrono::seconds(10)))
        << m_output.toStdString();
}

// Ctrl+Shift+E opens the content blocker's popup over the chosen page.
TEST_F(Subsystems, Row37bCtrlShiftEOpensTheContentBlocker)
{
    requireBundle();
    // From a known state: no bar open, the window holding the keys, the pointer on the page,
    // the green frame chosen by a click on it. Each attempt starts there again, so input an earlier attempt lost or
    // sent elsewhere (a bar opened instead) is undone first.
    const qsizetype from = mark();
    const auto popupShown = [&] { return m_output.indexOf("The content blocker's popup at ", from) >= 0; };
    bool opened = false;
    // The blocker anchors at the page's own view, which shows only while the board draws the
    // page at its own size; the tile that opened it may have left the camera just off 100%.
    {
        ASSERT_TRUE(barClosed()) << m_output.toStdString();
        ASSERT_TRUE(shows(green, std::chrono::seconds(15))) << m_output.toStdString();
        ASSERT_TRUE(focusWindowAt(where(green).box.center()));
        const auto atOwnSize = [&] {
            const qsizetype rest = m_output.lastIndexOf(cameraRestLine);
            return rest >= 0 && m_output.mid(rest).section('\n', 0, 0).endsWith("scale 1.000");
        };
        if (!atOwnSize()) {
            ASSERT_TRUE(xtestChord("Control_L", "0"));
            ASSERT_TRUE(waitFor(process(), atOwnSize, std::chrono::seconds(15))) << m_output.toStdString();
        }
    }
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(barClosed()) << m_output.toStdString();
        ASSERT_TRUE(shows(green, std::chrono::seconds(15))) << m_output.toStdString();
        const ColourArea page = where(green);
        // The settings window before closed over this one.
        ASSERT_TRUE(focusWindowAt(page.box.center()));
        ASSERT_TRUE(xtestMove(page.box.center().x(), page.box.center().y()));
        QThread::msleep(200);
        ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
        QThread::msleep(300);
        if (barPhase() != QLatin1String("hidden"))
            continue;
        ASSERT_TRUE(chord({"Control_L", "Shift_L", "e"}));
        opened = waitFor(
                     process(), [&] { return popupShown() || barPhase() != QLatin1String("hidden"); },
                     std::chrono::seconds(8))
            && popupShown();
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    // It names the filter package and what it blocked on this page.
    const qsizetype popup = m_output.indexOf("The content blocker's popup at ", from);
    const QString reads = m_output.mid(popup).section('\n', 0, 0).section(" reads ", 1);
    EXPECT_TRUE(reads.contains("Plenix Filters") && reads.contains("requests blocked on this page"))
        << reads.toStdString();
    EXPECT_EQ(barPhase(), QLatin1String("hidden")) << m_output.mid(from).toStdString();
    QThread::msleep(500);
    shot("37-content-blocker");
    ASSERT_TRUE(strokes({{"Escape"}}));
}

// The stored text of the plenix named `name`'s `field`, or of its theme with "theme".
std::string storedPlenix(const fs::path& library, const std::string& name, const std::string& field)
{
    const std::string named = "json_extract(CAST(p.payload AS TEXT), '$.name') = '" + name + "'";
    const std::string query = field == "theme"
        ? "SELECT CAST(t.payload AS TEXT) FROM plenix_themes t JOIN plenixes p ON p.id = t.plenix WHERE " + named
        : "SELECT json_extract(CAST(p.payload AS TEXT), '$." + field + "') FROM plenixes p WHERE " + named;
    return storedText(library, query.c_str());
}

// The first swatch, Rich Rose, of a theme selector opened under `button`: the selector is
// centred under it, 6 below, and the swatch lies 27 in and 62 down from its corner.
QPoint roseSwatch(const QRect& button)
{
    return {button.center().x() - 116 + 27, button.bottom() + 1 + 6 + 62};
}

// A pink disc at `point`: more red than green and blue, unlike the board under it.
bool pinkAt(const QImage& image, QPoint point)
{
    const QRgb disc = image.pixel(point);
    return qRed(disc) > qGreen(disc) + 20 && qRed(disc) > qBlue(disc);
}

// The island's create button opens the creation sheet; a name typed, an emoji searched for and
// a theme from its picker make the new plenix, shown at once on its own empty board.
TEST_F(Subsystems, Row23TheCreationSheetMakesAPlenixOfANameAnEmojiAndATheme)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    const QRect panel = expandedPanel(m_window);
    const QPoint create = createButton(panel, 1);
    ASSERT_TRUE(xtestMove(create.x(), create.y()));
    const qsizetype from = mark();
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        // Under load the panel may still be growing when the click lands.
        xtestClick(create.x(), create.y());
        return waitFor(
            process(), [&] { return m_output.indexOf("Plenix sheet plenix.create.sheet shown", from) >= 0; },
            std::chrono::seconds(5));
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    const auto sheet = loggedSheet(m_output, "plenix.create.sheet");
    ASSERT_TRUE(sheet.count("plenix.create.emoji") && sheet.count("plenix.create.theme")
        && sheet.count("plenix.create.confirm"))
        << m_output.toStdString();

    // The name field has the keys as the sheet opens: a name of the user's replaces the drawn one.
    QThread::msleep(400);
    ASSERT_TRUE(xtestChord("Control_L", "a"));
    ASSERT_TRUE(xtestType("Harbour notes"));

    // The emoji button opens the picker, whose search field takes the keys; Return picks the
    // first match and the picker closes.
    const QRect emoji = sheet.at("plenix.create.emoji");
    const QPoint underEmoji(emoji.center().x() + 40, emoji.bottom() + 120);
    const QRgb beforePicker = grabScreen().pixel(underEmoji);
    bool picker = false;
    for (int attempt = 0; attempt < 3 && !picker; ++attempt) {
        ASSERT_TRUE(click(emoji));
        picker = waitFor(
            process(), [&] { return grabScreen().pixel(underEmoji) != beforePicker; }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(picker) << "no emoji picker";
    QThread::msleep(300);
    ASSERT_TRUE(xtestKeys({"w", "a", "l", "e", "s"}));
    QThread::msleep(300);
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return grabScreen().pixel(underEmoji) == beforePicker; }, std::chrono::seconds(10)))
        << "the emoji picker stayed open";

    // The theme button opens the selector under it; Rich Rose is chosen, and a click on the
    // sheet's own title closes the selector again.
    const QRect theme = sheet.at("plenix.create.theme");
    const QPoint rose = roseSwatch(theme);
    bool selector = false;
    for (int attempt = 0; attempt < 3 && !selector; ++attempt) {
        ASSERT_TRUE(click(theme));
        selector = waitFor(
            process(), [&] { return pinkAt(grabScreen(), rose); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(selector) << "no theme selector";
    ASSERT_TRUE(xtestClick(rose.x(), rose.y()));
    QThread::msleep(500);
    shot("23-creation-sheet");
    const QRect card = sheet.at("plenix.create.sheet");
    ASSERT_TRUE(xtestClick(card.center().x(), card.top() + 16));
    ASSERT_TRUE(waitFor(
        process(), [&] { return !pinkAt(grabScreen(), rose); }, std::chrono::seconds(10)))
        << "the selector stayed";

    // Create makes the plenix and closes the sheet; the window shows its empty board.
    const auto closed = [&] { return m_output.indexOf("Plenix sheet plenix.create.sheet closed", from) >= 0; };
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        if (closed())
            return true;
        click(sheet.at("plenix.create.confirm"));
        return waitFor(process(), closed, std::chrono::seconds(5));
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf(" with 0 frames", from) >= 0; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    const fs::path library = m_root / "library";
    ASSERT_TRUE(waitFor(process(), [&] { return storedPlenix(library, "Harbour notes", "name") == "Harbour notes"; }))
        << m_output.toStdString();
    EXPECT_EQ(storedPlenix(library, "Harbour notes", "emoji"),
        "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F")
        << storedPlenix(library, "Harbour notes", "emoji");
    EXPECT_NE(storedPlenix(library, "Harbour notes", "theme").find("\"rich-rose\""), std::string::npos)
        << storedPlenix(library, "Harbour notes", "theme");
    // The sheet has gone from the screen: the place of its Create button shows the board again.
    const QPoint confirm = sheet.at("plenix.create.confirm").center();
    EXPECT_TRUE(waitFor(process(), [&] {
        QThread::msleep(200);
        const QImage shown = grabScreen();
        return channelDistance(shown.pixel(confirm), shown.pixel(confirm + QPoint(0, 120))) <= 12;
    })) << m_output.toStdString();
    // Its board is drawn in the rose theme, with no page on it.
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.bottom() - 40));
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const QImage screen = grabScreen();
        return where(green).box.isEmpty()
            && qRed(screen.pixel(m_area.center())) > qGreen(screen.pixel(m_area.center())) + 8;
        },
        std::chrono::seconds(20)))
        << QColor(grabScreen().pixel(m_area.center())).name().toStdString();
    shot("23-new-plenix");
}

// The command bar's theme command opens the island's theme picker over the shown plenix.
TEST_F(Subsystems, Row24TheCommandBarsThemeCommandOpensTheThemePicker)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    ASSERT_NE(openAfterClick(process(), backdrop(), {"t", "Control_L"}), 0) << m_output.toStdString();
    ASSERT_TRUE(xtestType("theme settings"));
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        for (const auto& [section, rows] : listedRows(m_output))
            if (rows.value(0) == QStringLiteral("commandBar.changeTheme*"))
                return true;
        return false;
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    const qsizetype from = mark();
    ASSERT_TRUE(chooseWithReturn(process(), m_output.count(QStringLiteral("The command bar chose ")) + 1))
        << m_output.toStdString();
    // The picker opens once the bar has closed, under the island's theme button.
    static const QRegularExpression open(R"re(The theme picker is open at (-?\d+),(-?\d+) (\d+)x(\d+))re");
    QRect selector;
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const auto found = open.match(m_output, from);
        if (found.hasMatch())
            selector = QRect(found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(),
                found.captured(4).toInt())
                           .translated(origin());
        return found.hasMatch();
        },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    EXPECT_EQ(barPhase(), QLatin1String("hidden"));
    // Its swatches are drawn where it says: the first, Rich Rose, in its pink.
    const QPoint rose = selector.topLeft() + QPoint(27, 62);
    EXPECT_TRUE(waitFor(
        process(), [&] { return pinkAt(grabScreen(), rose); }, std::chrono::seconds(10)))
        << QColor(grabScreen().pixel(rose)).name().toStdString();
    QThread::msleep(300);
    shot("24-theme-picker");
    // A click on the board outside closes it.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    EXPECT_TRUE(waitFor(
        process(), [&] { return !pinkAt(grabScreen(), rose); }, std::chrono::seconds(10)));
}

// The island's button of the first plenix switches back to it: its board and its pages return.
TEST_F(Subsystems, Row25SwitchingBackRestoresTheFirstPlenix)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    const QRect panel = expandedPanel(m_window);
    // Two plenixes: the strip of two buttons, centred with the create button in the panel.
    const QPoint first(panel.left() + int(std::lround((320 - (52 + 35)) / 2.0)) + 12, panel.top() + 22);
    const qsizetype from = mark();
    const auto back = [&] { return m_output.indexOf(" with 3 frames", from) >= 0; };
    // The pointer opens the panel first.
    ASSERT_TRUE(clickUntil(first, back, std::chrono::milliseconds(400))) << m_output.toStdString();
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.bottom() - 40));
    EXPECT_TRUE(shows(green)) << m_output.toStdString();
    // The first board's own theme, not the rose of the new one.
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const QRgb backdrop = grabScreen().pixel(m_area.left() + 60, m_area.bottom() - 100);
        return qRed(backdrop) <= qGreen(backdrop) + 8;
        },
        std::chrono::seconds(15)))
        << QColor(grabScreen().pixel(m_area.left() + 60, m_area.bottom() - 100)).name().toStdString();
    // The rail lists the first plenix's tabs again: the bookmarked one left it for the dock.
    EXPECT_EQ(railTabs(m_output).size(), 2) << m_output.toStdString();
    shot("25-first-plenix-again");
}

// Ctrl held with Tab shows the tab switcher's panel over the visited tabs, the previous one
// highlighted; letting Ctrl go shows that tab. A quick Ctrl+Tab comes back.
TEST_F(Subsystems, Row31CtrlTabShowsTheSwitcherWhoseChoiceTheWindowShows)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    ASSERT_TRUE(shows(green, std::chrono::seconds(15))) << m_output.toStdString();
    ASSERT_EQ(shownVisit(), 2) << m_output.toStdString();
    ASSERT_TRUE(focusWindowAt(backdrop()));
    static const QRegularExpression highlight(R"re(The tab switcher highlights "([^"]*)" \(2 of (\d+)\))re");
    qsizetype from = mark();
    QString highlighted;
    ASSERT_TRUE(xtestKey("Control_L", true));
    ASSERT_TRUE(xtestKey("Tab", true) && xtestKey("Tab", false));
    const bool panel = waitFor(
        process(),
        [&] {
        const auto found = highlight.match(m_output, from);
        if (found.hasMatch())
            highlighted = found.captured(1);
        return found.hasMatch() && m_output.indexOf("The tab switcher panel shows ", from) >= 0;
        },
        std::chrono::seconds(20));
    if (panel) {
        QThread::msleep(500);
        shot("31-tab-switcher");
    }
    ASSERT_TRUE(xtestKey("Control_L", false));
    ASSERT_TRUE(panel) << m_output.mid(from).toStdString();
    EXPECT_FALSE(highlighted.isEmpty());
    // The choice is the highlighted tab, another frame than the green one, shown in the window.
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The tab switcher chose \"" + highlighted + "\"", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    ASSERT_TRUE(waitFor(
        process(), [&] { return shownVisit() != 2 && shownVisit() != 0; }, std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return where(red).fillsBox() || where(purple).fillsBox(); }, std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();
    shot("31-tab-chosen");

    // A quick Ctrl+Tab, with no panel, shows the green tab again.
    from = mark();
    ASSERT_TRUE(xtestKey("Control_L", true));
    ASSERT_TRUE(xtestKey("Tab", true) && xtestKey("Tab", false));
    ASSERT_TRUE(xtestKey("Control_L", false));
    ASSERT_TRUE(waitFor(
        process(), [&] { return shownVisit() == 2; }, std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(shows(green)) << m_output.mid(from).toStdString();
}

// The pointer resting on a tab of the rail shows that tab's preview card beside the row, with
// the tab's title and a picture of its page.
TEST_F(Subsystems, Row30HoveringATabShowsItsPreviewCard)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    const QStringList tabs = railTabs(m_output);
    const int row = int(tabs.indexOf(QString::fromLatin1(fixture::frame1)));
    ASSERT_GE(row, 0) << tabs.join(", ").toStdString();
    // Previews show only in the window that has the keys.
    ASSERT_TRUE(focusWindowAt(backdrop()));
    const QRect rail = railFor(m_window, std::size_t(tabs.size()));
    const QPoint centre(rail.left() + 4 + 16, rail.top() + 8 + 33 * row + 16);
    static const QRegularExpression card(
        R"re(The frame preview card stands at (-?\d+) (-?\d+) (\d+) (\d+), titled "Crimson Harbour")re");
    const qsizetype from = mark();
    QRect shown;
    const auto carded = [&] {
        const auto found = card.match(m_output, from);
        if (found.hasMatch())
            shown = QRect(found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(),
                found.captured(4).toInt())
                        .translated(m_window.topLeft());
        return found.hasMatch();
    };
    for (int attempt = 0; attempt < 3 && !carded(); ++attempt) {
        ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.top() + 160));
        QThread::msleep(300);
        ASSERT_TRUE(xtestMove(centre.x(), centre.y()));
        waitFor(process(), carded, std::chrono::seconds(10));
    }
    ASSERT_TRUE(carded()) << m_output.mid(from).toStdString();
    // Its picture, the red page, fills the card's lower part.
    // (Colour areas count every other pixel each way.)
    EXPECT_TRUE(waitFor(
        process(),
        [&] { return colourArea(grabScreen(), shown, red).samples * 4 * 10 > shown.width() * shown.height() * 4; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    QThread::msleep(300);
    shot("30-tab-preview");
    // Away over the empty board, clear of the rail and the dock, the card goes.
    ASSERT_TRUE(xtestMove(m_area.right() - 200, m_area.top() + 200));
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The frame preview card is gone", from) >= 0; },
        std::chrono::seconds(15)))
        << m_output.mid(from).toStdString();
}

constexpr QRgb seenColour = qRgb(0, 0xff, 0); // the storing page that sees its own cookie

// Ctrl+Shift+N opens a private window whose page stores a token in a cookie and localStorage;
// Ctrl+Shift+W closes it with its private context. After the quit (row 8b) no file holds the token.
TEST_F(Subsystems, Row36APrivateWindowLeavesNothingBehind)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    ASSERT_TRUE(focusWindowAt(backdrop()));
    const ThreadedSite site(storingPage);
    const std::string token = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    const qsizetype from = mark();
    const auto opens = [&] { return m_output.indexOf("A private window opens at ", from) >= 0; };
    for (int attempt = 0; attempt < 3 && !opens(); ++attempt) {
        ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
        QThread::msleep(300);
        ASSERT_TRUE(chord({"Control_L", "Shift_L", "n"}));
        waitFor(process(), opens, std::chrono::seconds(10));
    }
    ASSERT_TRUE(opens()) << m_output.mid(from).toStdString();
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("Private contexts open: 1", from) >= 0; }, std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    // Its address editor has the keyboard once the window is key.
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The private window shows its editor", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    ASSERT_TRUE(xtestType(site.url(("/" + token + "/").c_str())));
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The private window loads its page", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    const QRect screen = application().primaryScreen()->geometry();
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const ColourArea page = colourArea(grabScreen(), screen, seenColour);
        return page.fillsBox() && page.box.width() > m_area.width() / 2;
        },
        std::chrono::seconds(30)))
        << "magenta: the page saw no cookie\n"
        << m_output.mid(from).toStdString();
    session().privateToken = token;
    QThread::msleep(300);
    save(grabScreen(), screen, "e2e-36-private-window");

    ASSERT_TRUE(chord({"Control_L", "Shift_L", "w"}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("A private window closed", from) >= 0; }, std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("Private contexts open: 0", from) >= 0; }, std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return colourArea(grabScreen(), screen, seenColour).box.isEmpty(); },
        std::chrono::seconds(20)));
}

TEST_F(Subsystems, Row09AnImageFileDroppedOnTheBoardBecomesAMediaFrame)
{
    requireBundle();
    // A picture of one colour in a folder of the user's, dragged from another program.
    const fs::path folder = m_root / "own files";
    fs::create_directories(folder);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(pictureColour));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "harbour.png").string())));
    // Zoomed out, the board's backdrop lies below the frames.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "minus"));
    QThread::msleep(800);
    const QPoint target(m_area.left() + m_area.width() / 3, m_area.bottom() - 160);
    QProcess dragging;
    const auto dropped = startFileDrag(dragging, FILE_DRAG_SOURCE,
        {QUrl::fromLocalFile(QString::fromStdString((folder / "harbour.png").string()))}, target);
    ASSERT_TRUE(dropped.has_value()) << "the drag never began";
    EXPECT_EQ(*dropped, Qt::CopyAction);
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.contains("The file harbour.png became frame"); }, std::chrono::seconds(25)))
        << m_output.toStdString();
    dragging.kill();
    dragging.waitForFinished();
    EXPECT_TRUE(waitFor(
        process(), [&] { return where(pictureColour).samples > 1000; }, std::chrono::seconds(25)))
        << m_output.toStdString();
    shot("09-image-dropped");
    EXPECT_TRUE(waitFor(
        process(), [&] { return storedFrames(m_root / "library") == 4; }, std::chrono::seconds(10)));
}

// A page's renderer that ends shows the recovery notice of its frame.
TEST_F(Subsystems, Row13KillingAPagesRendererProcessShowsItsRecoveryNotice)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    // The drop before moved the camera to the new picture, which is the chosen frame: no page
    // is on the screen or chosen, so an ended renderer has nothing to tell about. The dock's
    // tile brings the green page back on the screen.
    ASSERT_TRUE(openGreenFromTheDock()) << m_output.toStdString();
    QThread::msleep(500);
    // The renderer processes below the bundle, by the switches the engine gives them.
    std::vector<pid_t> renderers;
    for (const qint64 pid : processTree(process().processId())) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find("--type=renderer") != std::string::npos)
            renderers.push_back(static_cast<pid_t>(pid));
    }
    ASSERT_FALSE(renderers.empty());
    const qsizetype from = mark();
    for (const pid_t renderer : renderers)
        ::kill(renderer, SIGKILL);
    static const QRegularExpression notice(R"re(The window's notices:.* frame "([^"]+)")re");
    QString told;
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const auto found = notice.match(m_output, from);
        if (found.hasMatch())
            told = found.captured(1);
        return !told.isEmpty();
        },
        std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();
    // The notice names the frame's page, the green one the window showed.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Teal Meadow: "))) << told.toStdString();
    QThread::msleep(500);
    shot("13-renderer-ended");
    EXPECT_TRUE(running()) << "the window outlives its pages' renderer";
}

TEST_F(Subsystems, Row08TheHelpMenuOpensTheAboutWindow)
{
    requireBundle();
    ASSERT_TRUE(openBarMenu({"Edit", "View", "Tab", "Bookmarks", "Development"}, "Help")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Down"}}));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"Return"}}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return namedWindows().contains("\"About Plenix\""); }, std::chrono::seconds(20)))
        << namedWindows().toStdString();
    QThread::msleep(500);
    save(grabScreen(), application().primaryScreen()->geometry(), "e2e-08-about");
}

TEST_F(Subsystems, Row08bCtrlQQuitsAndTheNextStartShowsTheSameBoard)
{
    requireBundle();
    session().rail = railTabs(m_output);
    ASSERT_EQ(session().rail.size(), 3) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "q"));
    ASSERT_TRUE(process().waitForFinished(45000)) << m_output.toStdString();
    m_output += QString::fromUtf8(process().readAll());
    EXPECT_EQ(process().exitCode(), 0) << m_output.toStdString();
    // The private window's token is in no file of the profile or the home.
    if (!session().privateToken.empty()) {
        EXPECT_EQ(filesHolding(session().privateToken, {QString::fromStdString(m_root.string()), QDir::homePath()}),
            std::vector<std::string> {});
    }
    // Three pages and the dropped picture.
    EXPECT_EQ(storedText(m_root / "library",
                  "SELECT count(*) FROM frames WHERE json_extract(payload, '$.archivedAt') IS NULL"),
        "4");
    EXPECT_NE(storedText(m_root / "library",
                  "SELECT count(*) FROM frames WHERE CAST(payload AS TEXT) LIKE '%\"originalName\":\"harbour.png\"%'"),
        "0");

    m_output.clear();
    startBundle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(logged(process(), " with 4 frames")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return railTabs(m_output) == session().rail; })) << m_output.toStdString();
    // Fitted, the board shows the three pages, live or from their kept pictures, and the picture.
    ASSERT_TRUE(xtestClick(backdrop().x(), backdrop().y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "1"));
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const QImage screen = grabScreen();
        // The dock's tile shows the green page too: each colour is counted, not boxed.
        return std::ranges::all_of(std::array {green, red, purple, pictureColour},
            [&](QRgb colour) { return colourArea(screen, m_area, colour).samples > 150; });
        },
        std::chrono::seconds(45)))
        << m_output.toStdString();
    shot("08-restarted");
}

TEST_F(Subsystems, Row38AsShippedNoRequestLeavesTheMachine)
{
    requireBundle();
    // Every row above sampled the sockets of the bundle's processes as it ended.
    EXPECT_TRUE(session().outside.isEmpty()) << session().outside.join('\n').toStdString();
    EXPECT_TRUE(socketPeers(process().processId()).outside.isEmpty());
    // The reading sees a connection: this program's own, to the pages' loopback server.
    const QUrl server(QString::fromStdString(pages().address(red)));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
    ASSERT_TRUE(probe.waitForConnected(5000));
    const SocketPeers own = socketPeers(::getpid());
    EXPECT_TRUE(own.outside.isEmpty()) << own.outside.join('\n').toStdString();
    EXPECT_FALSE(own.local.isEmpty());
    shot("38-local-only");
    stop(process());
}

TEST_F(Subsystems, Row22bFramelessTheWindowControlsRevealOnHover)
{
    m_output.clear();
    startBundle({{QStringLiteral("PLENIX_FRAMELESS_WINDOW"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(logged(process(), " with 4 frames")) << m_output.toStdString();
    // The three discs: 16 in from the content's top left, 14 wide and 8 apart.
    const QRgb discs[] = {qRgb(0xff, 0x5f, 0x57), qRgb(0xfe, 0xbc, 0x2e), qRgb(0x28, 0xc8, 0x40)};
    const auto shown = [&](const QImage& image) {
        int count = 0;
        for (int index = 0; index < 3; ++index) {
            const QRgb pixel = image.pixel(m_area.topLeft() + QPoint(16 + index * 22 + 7, 16 + 8));
            count += std::abs(qRed(pixel) - qRed(discs[index])) < 24
                && std::abs(qGreen(pixel) - qGreen(discs[index])) < 24
                && std::abs(qBlue(pixel) - qBlue(discs[index])) < 24;
        }
        return count;
    };
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.bottom() - 40));
    ASSERT_TRUE(waitFor(
        process(), [&] { return shown(grabScreen()) == 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(xtestMove(m_area.left() + 220, m_area.top() + 20));
    EXPECT_TRUE(logged(process(), "The window controls take 66 at the leading edge")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return shown(grabScreen()) == 3; }, std::chrono::seconds(20)));
    shot("22-frameless-controls");
    ASSERT_TRUE(xtestMove(m_area.center().x(), m_area.bottom() - 40));
    EXPECT_TRUE(waitFor(
        process(), [&] { return shown(grabScreen()) == 0; }, std::chrono::seconds(20)));
    stop(process());
}

// The rows below run on a start of their own: the bundle in test mode, with a download folder
// of the test's, the engine's fake capture devices and a recording xdg-open first on PATH, on a
// library of three wide frames: a page with a link, a page linking to a download, and a page
// that asks for the camera when clicked.

constexpr QRgb previewColour = qRgb(0xff, 0x00, 0x00);  // the held link's page
constexpr QRgb downloadColour = qRgb(0x00, 0x80, 0x80); // the page that is one link to a file

const QByteArray& reportBody()
{
    static const QByteArray bytes = downloadBody(256 * 1024);
    return bytes;
}

void toolPages(QTcpSocket* socket, const QByteArray& path, const QByteArray&)
{
    if (path == "/links") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>Links</title></head><body style='margin:0;height:100vh;background:#0000ff'>"
            "<a href='/next' style='position:absolute;left:0;top:0;width:160px;height:120px;display:block;"
            "background:#00c000'></a></body></html>");
    } else if (path == "/next") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>Next</title></head><body "
            "style='margin:0;height:100vh;background:#ff0000'></body></html>");
    } else if (path == "/files") {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>Files</title></head><body style='margin:0'>"
            "<a href='/report.bin' style='display:block;height:100vh;background:#008080'></a></body></html>");
    } else if (path == "/report.bin") {
        LoopbackHttp::respond(socket, "application/octet-stream", reportBody(), "200 OK",
            "Content-Disposition: attachment; filename=\"report.bin\"\r\n");
    } else if (path == "/camera") {
        LoopbackHttp::respond(socket, "text/html", watchedCameraPage);
    } else {
        LoopbackHttp::notFound(socket);
    }
}

TEST_F(Subsystems, Row29AHeldLinkShowsItsPreviewAndEscapeClosesIt)
{
    // A row above that failed may have left its bundle running.
    if (running())
        stop(process());
    // The library of the rows before is done with: this start has its own.
    fs::remove_all(m_root / "library");
    fs::create_directories(m_root / "library");
    fs::create_directories(downloads());
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedList().string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    session().tools = std::make_unique<ThreadedSite>(toolPages);
    const ThreadedSite& site = *session().tools;
    // Wide enough for the headers' toolbars, all three above the dock.
    writeTabs(m_root / "library",
        {{site.url("/links"), {120, 30}}, {site.url("/files"), {660, 30}}, {site.url("/camera"), {390, 300}}},
        {"Links", "Files", "Camera"}, QSize(480, 220));
    session().toolsFrom = mark();
    startBundle(
        {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_DOWNLOAD_FOLDER", QString::fromStdString(downloads().string())},
            {"XDG_CACHE_HOME", QString::fromStdString((m_root / "cache").string())},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"},
            {"PATH", QString::fromStdString(bin.string()) + ":" + qEnvironmentVariable("PATH")}});
    ASSERT_FALSE(HasFatalFailure());
    const qsizetype from = session().toolsFrom;
    ASSERT_TRUE(waitFor(process(), [&] { return m_output.indexOf(" with 3 frames", from) >= 0; }))
        << m_output.mid(from).toStdString();

    // The link page in focus mode: its link shows whole, its page the rest.
    ASSERT_TRUE(pageOf(linkColour, 100)) << m_output.mid(from).toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return headerAbove(where(linkPageColour).box, from).has_value(); }))
        << m_output.mid(from).toStdString();
    ASSERT_TRUE(enterFocusMode(where(linkPageColour).box, from)) << m_output.mid(from).toStdString();
    ASSERT_TRUE(waitFor(
        process(), [&] { return where(linkPageColour).box.width() > m_window.width() * 3 / 4; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();

    // A press held on the link opens its preview, which shows the linked page.
    const qsizetype held = mark();
    ASSERT_TRUE(holdLinkUntil(m_area, [&] {
        return waitFor(
            process(), [&] { return m_output.indexOf("A held link opens its preview", held) >= 0; },
            std::chrono::seconds(5));
    })) << m_output.mid(held).toStdString();
    const QString ready = "The link preview shows " + QString::fromStdString(site.url("/next"));
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf(ready, held) >= 0; }, std::chrono::seconds(30)))
        << m_output.mid(held).toStdString();
    ASSERT_TRUE(waitFor(process(), [&] {
        return colourArea(grabScreen(), m_area, previewColour).box.width() > m_window.width() / 3;
    })) << m_output.mid(held).toStdString();
    QThread::msleep(300);
    shot("29-link-preview");

    // Escape closes it: the linked page goes, the link's page stays in focus mode.
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The link preview closed", held) >= 0; }, std::chrono::seconds(15)))
        << m_output.mid(held).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return colourArea(grabScreen(), m_area, previewColour).box.isEmpty(); },
        std::chrono::seconds(15)));
    EXPECT_EQ(storedFrames(m_root / "library"), 3) << "a preview closed keeps nothing";
    shot("29-link-preview-closed");

    // Shift+Escape returns to the board, once the window has the keys back from the preview's.
    const qsizetype leaving = mark();
    const auto left = [&] { return m_output.indexOf("The focused page header is hidden", leaving) >= 0; };
    for (int attempt = 0; attempt < 3 && !left(); ++attempt) {
        ASSERT_TRUE(focusWindowAt(m_area.center()));
        QThread::msleep(200);
        ASSERT_TRUE(strokes({{"Escape", "Shift_L"}}));
        waitFor(process(), left, std::chrono::seconds(8));
    }
    EXPECT_TRUE(left()) << m_output.mid(leaving).toStdString();
}

// A click on the page's link to a file downloads it into the download folder.
TEST_F(Subsystems, Row32ALoopbackDownloadLandsInTheDownloadFolder)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    const auto page = pageOf(downloadColour);
    ASSERT_TRUE(page) << m_output.mid(session().toolsFrom).toStdString();
    const qsizetype from = mark();
    const auto admitted = [&] { return m_output.indexOf("The download of \"report.bin\" was admitted", from) >= 0; };
    for (int attempt = 0; attempt < 3 && !admitted(); ++attempt) {
        const QPoint link = page->box.center() + QPoint(attempt * 20, attempt * 10);
        ASSERT_TRUE(xtestMove(link.x(), link.y()));
        QThread::msleep(200);
        ASSERT_TRUE(xtestClick(link.x(), link.y()));
        waitFor(process(), admitted, std::chrono::seconds(8));
    }
    ASSERT_TRUE(admitted()) << m_output.mid(from).toStdString();
    ASSERT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The download \"report.bin\" is saved at ", from) >= 0; },
        std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();
    // Every byte, in the download folder.
    QFile saved(QString::fromStdString((downloads() / "report.bin").string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << m_output.mid(from).toStdString();
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
        QCryptographicHash::hash(reportBody(), QCryptographicHash::Sha256));
    QThread::msleep(300);
    shot("32-download-saved");
}

// The downloads panel's row of the saved file reveals it in its folder and opens it.
TEST_F(Subsystems, Row33TheDownloadsRowRevealsAndOpensTheFile)
{
    requireBundle();
    ASSERT_TRUE(fs::exists(downloads() / "report.bin"));
    qsizetype from = mark();
    ASSERT_TRUE(openDownloadsPanel()) << m_output.mid(session().toolsFrom).toStdString();
    QRegularExpressionMatch row;
    ASSERT_TRUE(waitFor(
        process(), [&] { return (row = reportRow(from)).hasMatch() && !row.captured(15).isEmpty(); },
        std::chrono::seconds(15)))
        << m_output.mid(from).toStdString();
    EXPECT_FALSE(row.captured(11).isEmpty()) << "the saved row opens its file";
    QThread::msleep(400);
    shot("33-downloads-panel");
    const QString fileUrl =
        QUrl::fromLocalFile(QString::fromStdString((downloads() / "report.bin").string())).toString();
    const QString folderUrl = QUrl::fromLocalFile(QString::fromStdString(downloads().string())).toString();

    // Its button reveals the file: with no file manager on the session bus, its folder opens.
    const QPoint reveal = onScreen(row, 15);
    ASSERT_TRUE(clickUntil(reveal, [&] { return opened().size() >= 1; })) << m_output.mid(from).toStdString();
    EXPECT_EQ(opened().value(0), folderUrl) << opened().join(' ').toStdString();

    // Its name opens the file; the panel is opened again should the reveal have closed it.
    if (m_output.indexOf(QStringLiteral("The downloads panel closes"), from) >= 0) {
        from = mark();
        ASSERT_TRUE(openDownloadsPanel()) << m_output.mid(from).toStdString();
        ASSERT_TRUE(waitFor(
            process(), [&] { return (row = reportRow(from)).hasMatch() && !row.captured(11).isEmpty(); },
            std::chrono::seconds(15)))
            << m_output.mid(from).toStdString();
    }
    const QPoint name = onScreen(row, 11);
    ASSERT_TRUE(clickUntil(name, [&] { return opened().size() >= 2; })) << m_output.mid(from).toStdString();
    EXPECT_EQ(opened().value(1), fileUrl) << opened().join(' ').toStdString();
    // Escape closes the panel, should it still be open.
    if (m_output.lastIndexOf(QStringLiteral("The downloads panel opens\n"))
        > m_output.lastIndexOf(QStringLiteral("The downloads panel closes"))) {
        ASSERT_TRUE(strokes({{"Escape"}}));
    }
}

// A click on the camera page asks for the camera: the window shows the question at the frame,
// and "Allow this visit" gives the page a live stream.
TEST_F(Subsystems, Row34ACameraRequestShowsTheQuestionAndAllowGivesAStream)
{
    requireBundle();
    ASSERT_TRUE(barClosed()) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        return m_output.lastIndexOf(QStringLiteral("The downloads panel closes"))
            > m_output.lastIndexOf(QStringLiteral("The downloads panel opens\n"));
        },
        std::chrono::seconds(10)))
        << "the downloads panel stayed open";
    const auto page = pageOf(unasked);
    ASSERT_TRUE(page) << m_output.mid(session().toolsFrom).toStdString();
    const QRect box = session().cameraPage = page->box;
    std::string site = session().tools->url("/");
    site = site.substr(site.find("//") + 2);
    site.pop_back();
    const qsizetype from = mark();
    const auto asked = [&] { return m_output.indexOf(QStringLiteral("The question's focus is on"), from) >= 0; };
    // The frame is chosen at its header first; the page's own click then asks.
    ASSERT_TRUE(xtestClick(headerBand(*page).x(), headerBand(*page).y()));
    QThread::msleep(300);
    ASSERT_TRUE(clickUntil(box.center(), asked)) << m_output.mid(from).toStdString();
    EXPECT_GE(m_output.indexOf(questionOpen + QString::fromStdString(site) + " about the camera", from), 0)
        << m_output.mid(from).toStdString();
    const auto allow = placed(QStringLiteral("The question's answer webpage.allowMicrophone"), from);
    ASSERT_TRUE(allow) << m_output.mid(from).toStdString();
    QThread::msleep(400);
    shot("34-camera-question");

    const auto live = [&] { return colourArea(grabScreen(), box, granted).fillsBox(); };
    ASSERT_TRUE(clickUntil(allow->center(), live)) << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("Tabs sharing devices: 1 (cameras 1, microphones 0)", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    shot("34-camera-allowed");
}

// The window's sharing control tells of the tab using the camera; its list's stop ends the
// page's track, and the window says sharing ended.
TEST_F(Subsystems, Row35TheWindowsSharingControlStopsTheTabsCamera)
{
    requireBundle();
    // The page's live green is the link's too: the page is looked for where it was.
    const QRect box = session().cameraPage;
    ASSERT_TRUE(colourArea(grabScreen(), box, granted).fillsBox()) << m_output.mid(session().toolsFrom).toStdString();
    const QString control = QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d");
    std::optional<QRect> button;
    ASSERT_TRUE(waitFor(
        process(), [&] { return (button = placed(control, session().toolsFrom)).has_value(); },
        std::chrono::seconds(20)))
        << m_output.mid(session().toolsFrom).toStdString();
    const qsizetype from = mark();
    ASSERT_TRUE(clickUntil(button->center(), [&] {
        return m_output.indexOf("The sharing list's focus is on", from) >= 0;
    })) << m_output.mid(from).toStdString();
    static const QRegularExpression go(QStringLiteral(R"(The sharing list's focus is on window\.sharing\.go\.(\d+))"));
    const QString id = go.match(m_output, from).captured(1);
    ASSERT_FALSE(id.isEmpty()) << "the keyboard starts on the first Go to tab: " << m_output.mid(from).toStdString();
    const auto stopButton = placed(QStringLiteral("The sharing list's button window.sharing.stop.") + id, from);
    ASSERT_TRUE(stopButton) << m_output.mid(from).toStdString();
    QThread::msleep(400);
    shot("35-sharing-list");

    ASSERT_TRUE(clickUntil(stopButton->center(), [&] { return colourArea(grabScreen(), box, ended).fillsBox(); }))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("Tabs sharing devices: 0", from) >= 0; }, std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process(), [&] { return m_output.indexOf("The window announces \u201cSharing ended\u201d", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    shot("35-sharing-ended");
    stop(process());
}

constexpr QRgb hostWaiting = qRgb(0x40, 0x80, 0x20); // the development host's page before its click
constexpr QRgb hostClicked = qRgb(0x20, 0x40, 0xc0); // and after it

// The development host, as `./plenix devhost <address>` starts it from the build folder, with
// manual frames: the loopback page is drawn windowless on its board, and a click on the board
// reaches the page at the point mapped into it.
TEST_F(Subsystems, RowDevelopmentHostDrawsAWindowlessPageAndTakesItsClick)
{
    // The browser's window would lie over the host's: a row above that failed may have left it.
    if (running())
        stop(process());
    const ThreadedSite site([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>waiting</title></head><body style='margin:0;background:#408020;height:100vh'"
            " onmousedown=\"document.title='clicked '+event.clientX+' '+event.clientY;"
            "document.body.style.background='#2040c0'\"></body></html>");
    });
    const fs::path temporary = m_root / "devhost-tmp";
    fs::create_directories(temporary);
    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PLENIX_MANUAL_FRAMES", "1");
    environment.insert("TMPDIR", QString::fromStdString(temporary.string()));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(PLENIX_DEVHOST_EXECUTABLE, {QString::fromStdString(site.url("/"))});
    ASSERT_TRUE(host.waitForStarted(10000));
    const qsizetype from = mark();
    const auto told = [&](const char* line) { return m_output.indexOf(QLatin1String(line), from) >= 0; };
    ASSERT_TRUE(waitFor(
        host, [&] { return told("plenix-devhost: title waiting\n"); }, std::chrono::seconds(40)))
        << m_output.mid(from).toStdString();
    const QRect screen = application().primaryScreen()->geometry();
    ColourArea page;
    ASSERT_TRUE(waitFor(
        host,
        [&] {
        page = colourArea(grabScreen(), screen, hostWaiting);
        return page.fillsBox() && page.box.width() > 400 && page.box.height() > 300;
        },
        std::chrono::seconds(30)))
        << m_output.mid(from).toStdString();

    // A click 150 across and 90 down the drawn page reaches it there; one lost under load is repeated.
    static const QRegularExpression clickedAt(R"(plenix-devhost: title clicked (\d+) (\d+)\n)");
    QRegularExpressionMatch clicked;
    const QPoint at = page.box.topLeft() + QPoint(150, 90);
    for (int attempt = 0; attempt < 3 && !clicked.hasMatch(); ++attempt) {
        ASSERT_TRUE(xtestClick(at.x(), at.y()));
        waitFor(
            host, [&] { return (clicked = clickedAt.match(m_output, from)).hasMatch(); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(clicked.hasMatch()) << m_output.mid(from).toStdString();
    // The drawn page's box is found to the sampled pixel: within 2 of the point.
    EXPECT_NEAR(clicked.captured(1).toInt(), 150, 2) << clicked.captured(0).toStdString();
    EXPECT_NEAR(clicked.captured(2).toInt(), 90, 2) << clicked.captured(0).toStdString();
    EXPECT_TRUE(waitFor(
        host, [&] { return colourArea(grabScreen(), page.box, hostClicked).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    save(grabScreen(), screen, "e2e-devhost-click");

    ASSERT_TRUE(pressCloseButton("Plenix Development Host"));
    ASSERT_TRUE(host.waitForFinished(20000)) << m_output.mid(from).toStdString();
    m_output += QString::fromUtf8(host.readAll());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << m_output.mid(from).toStdString();
}

} // namespace
} // namespace plenix::testing
