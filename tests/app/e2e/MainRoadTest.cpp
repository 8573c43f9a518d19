// The main road through the shipped bundle, step by step in one profile: driven only by real input
// at the window and watched only from outside (the screen, what reaches the loopback server, the
// library after quitting, the display's windows and the host's log). Each step is a test case of
// its own, run in order in one process on one bundle; a step after a failed one is skipped.

#include "tests/app/host/BundleCommandBar.h"
#include "tests/app/host/BundleTabRail.h"

#include <QColor>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>

namespace plenix::testing {
namespace {

constexpr QRgb pageA = qRgb(0xff, 0, 0);
constexpr QRgb pageB = qRgb(0, 0xc0, 0);
constexpr QRgb pageC = qRgb(0, 0, 0xff);
constexpr QRgb pageD = qRgb(0xff, 0, 0xff);

// A's left third links to B (opened with Ctrl), its middle third to C in a new browsing context,
// its right third to D in the same frame. A and D tell the server of every `pageshow`.
class RoadSite {
public:
    RoadSite()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http =
                std::make_unique<LoopbackHttp>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                    {
                        const std::lock_guard held(m_lock);
                        m_requests.push_back(path);
                    }
                    if (path.startsWith("/shown"))
                        LoopbackHttp::respond(socket, "text/plain", "ok");
                    else if (const QByteArray page = body(path); !page.isEmpty())
                        LoopbackHttp::respond(socket, "text/html", page);
                    else
                        LoopbackHttp::notFound(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~RoadSite()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address(const char* path) const { return m_http->url(path); }
    // Every request so far, one a line: what a failed step tells of the pages' loads.
    std::string requests()
    {
        const std::lock_guard held(m_lock);
        std::string all;
        for (const QByteArray& request : m_requests)
            all += request.toStdString() + "\n";
        return all;
    }
    int count(const QByteArray& path)
    {
        const std::lock_guard held(m_lock);
        return static_cast<int>(std::count(m_requests.begin(), m_requests.end(), path));
    }
    // Showings a page reported, each with its own query after these fields.
    int shown(const char* page, bool persisted)
    {
        const QByteArray prefix =
            "/shown?page=" + QByteArray(page) + "&persisted=" + (persisted ? "true" : "false") + "&";
        const std::lock_guard held(m_lock);
        return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
            [&](const QByteArray& request) { return request.startsWith(prefix); }));
    }

private:
    static QByteArray body(const QByteArray& path)
    {
        const auto page = [](const char* title, QRgb colour, const QByteArray& inside, bool reports) {
            QByteArray head = "<html><head><title>" + QByteArray(title) + "</title>";
            if (reports)
                head += "<script>addEventListener('pageshow', e => fetch('/shown?page="
                    + QByteArray(title).right(1).toLower()
                    + "&persisted=' + e.persisted + '&at=' + performance.now(), {cache: 'no-store'}));</script>";
            return head + "</head><body style='margin:0;height:100vh;background:" + QColor(colour).name().toUtf8()
                + "'>" + inside + "</body></html>";
        };
        const QByteArray block = "display:block;position:absolute;top:0;height:100vh;width:33vw;";
        if (path == "/a")
            return page("Page A", pageA,
                "<a href='/b' style='" + block
                    + "left:0'></a>"
                      "<a href='/c' target='_blank' style='"
                    + block
                    + "left:33vw'></a>"
                      "<a href='/d' style='"
                    + block + "left:66vw'></a>",
                true);
        if (path == "/b")
            return page("Page B", pageB, {}, false);
        if (path == "/c")
            return page("Page C", pageC, {}, false);
        if (path == "/d")
            return page("Page D", pageD, {}, true);
        return {};
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
    std::mutex m_lock;
    std::vector<QByteArray> m_requests;
};

// What the steps share: one profile, one server, the running bundle and what it has said.
struct Road {
    fs::path root;
    fs::path launcher;
    std::unique_ptr<RoadSite> site;
    std::unique_ptr<QProcess> process;
    QString output;
    QRect area;
    QStringList tabs;              // the rail's list after step 5
    int loadsOfD = 0;              // D's loads before the restart
    QStringList railBeforeArchive; // the rail's list before step 9
    bool failed = false;
};

Road& road()
{
    static Road shared;
    return shared;
}

// A press and release of `button` at `at` with Control held: 1 clicks, 5 turns the wheel one
// notch away from the user (the board zooms out).
bool ctrlButton(QPoint at, unsigned button)
{
    return withXTest([&](Display* display) {
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeKeyEvent(display, control, 1, CurrentTime);
        XTestFakeButtonEvent(display, button, 1, CurrentTime);
        XTestFakeButtonEvent(display, button, 0, CurrentTime);
        XTestFakeKeyEvent(display, control, 0, CurrentTime);
        return true;
    });
}

class MainRoad : public BundleCommandBar {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // The steps share one bundle in one program: the hang watchdog's limit is each step's.
        if (const char* heartbeat = std::getenv("PLENIX_TEST_HEARTBEAT")) {
            std::ofstream touched(heartbeat, std::ios::trunc);
        }
        application();
        Road& shared = road();
        if (shared.failed)
            GTEST_SKIP() << "an earlier step failed";
        if (shared.root.empty()) {
            shared.root = fs::temp_directory_path() / ("app-e2e-main-road-" + std::to_string(::getpid()));
            fs::remove_all(shared.root);
            fs::create_directories(shared.root / "library");
            fs::create_directories(shared.root / "telemetry");
            shared.launcher = makeTestBundle(shared.root, CLIENT_LIBRARY);
            shared.site = std::make_unique<RoadSite>();
        }
        m_root = shared.root;
        m_launcher = shared.launcher;
        m_output = shared.output;
    }
    void TearDown() override
    {
        Road& shared = road();
        shared.output = m_output;
        if (HasFailure())
            shared.failed = true;
    }
    static void TearDownTestSuite()
    {
        Road& shared = road();
        if (shared.process && shared.process->state() != QProcess::NotRunning) {
            shared.process->kill();
            shared.process->waitForFinished(10000);
        }
        shared.process.reset();
        shared.site.reset();
        if (!shared.root.empty())
            fs::remove_all(shared.root);
    }

    QProcess& process() { return *road().process; }
    RoadSite& site() { return *road().site; }
    const QRect& area() const { return road().area; }
    static QImage grab() { return grabScreen(); }

    void shot(const char* name) { save(grab(), area(), (std::string("e2e-") + name).c_str()); }
    // The ids of the host's last "The tab rail lists" line after `from`.
    QStringList railAfter(qsizetype from) const
    {
        const QString marker = QStringLiteral("The tab rail lists");
        const qsizetype at = m_output.lastIndexOf(marker);
        if (at < from || at < 0)
            return {};
        return m_output.mid(at + marker.size())
            .section(QLatin1Char('\n'), 0, 0)
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    bool shows(QRgb colour, std::chrono::seconds within = std::chrono::seconds(30))
    {
        return waitFor(
            process(),
            [&] {
            const ColourArea found = colourArea(grab(), area(), colour);
            return found.fillsBox() && found.box.width() > 60 && found.box.height() > 40;
            },
            within);
    }
    ColourArea where(QRgb colour) { return colourArea(grab(), area(), colour); }
    // Gives the window the keyboard with a click on the board's backdrop below the frames.
    void focusBoard()
    {
        ASSERT_TRUE(xtestClick(area().center().x(), area().bottom() - 40));
        QThread::msleep(300);
    }
    // `hub`'s frame and those of both others show, each joined to the hub's by a connector.
    bool joinedTo(QRgb hub, QRgb one, QRgb other, std::chrono::seconds within = std::chrono::seconds(30))
    {
        return waitFor(
            process(),
            [&] {
            const QImage screen = grab();
            const ColourArea shownHub = colourArea(screen, area(), hub), shownOne = colourArea(screen, area(), one),
                             shownOther = colourArea(screen, area(), other);
            if (!shownHub.fillsBox() || !shownOne.fillsBox() || !shownOther.fillsBox())
                return false;
            const auto joined = [&](const QRect& from, const QRect& to) {
                return from.right() < to.left() ? linePixels(screen, from, to) > 10 : linePixels(screen, to, from) > 10;
            };
            return joined(shownHub.box, shownOne.box) && joined(shownHub.box, shownOther.box);
            },
            within);
    }
    void startBundle()
    {
        road().process = std::make_unique<QProcess>();
        start(process());
        const std::optional<QRect> onScreen = shownArea(process());
        ASSERT_TRUE(onScreen) << m_output.toStdString();
        road().area = *onScreen;
    }
};

TEST_F(MainRoad, Step01AnEmptyProfileStartsOnTheBoardOfUntitledPlenix)
{
    startBundle();
    ASSERT_FALSE(HasFatalFailure());
    // A new plenix without frames: the board is the theme's backdrop alone.
    const DrawnBoard board = grabBoard(process(), "e2e-01-empty-board", 0);
    EXPECT_TRUE(board.frames.empty());
    EXPECT_FALSE(board.black);
    EXPECT_EQ(storedText(m_root / "library", "SELECT group_concat(json_extract(payload, '$.name'), '|') FROM plenixes"),
        "Untitled Plenix");
}

TEST_F(MainRoad, Step02CtrlTOpensTheCommandBarOverTheBoard)
{
    const QImage empty = grab();
    for (int attempt = 0; attempt < 3 && !m_output.contains("The command bar is visible (opening 1)"); ++attempt) {
        focusBoard();
        ASSERT_TRUE(strokes({{"t", "Control_L"}}));
        waitFor(
            process(), [&] { return m_output.contains("The command bar is visible (opening 1)"); },
            std::chrono::seconds(8));
    }
    ASSERT_TRUE(m_output.contains("The command bar is visible (opening 1)")) << m_output.toStdString();
    // The bar shows over the empty board, centred: the window draws something there.
    const QRect panel(area().center().x() - 340, area().center().y() - 150, 680, 300);
    EXPECT_TRUE(waitFor(
        process(), [&] { return grab().copy(panel) != empty.copy(panel); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    shot("02-command-bar");
}

TEST_F(MainRoad, Step03ATypedAddressAndReturnShowPageALiveInAFrame)
{
    ASSERT_TRUE(xtestType(site().address("/a")));
    ASSERT_TRUE(chooseWithReturn(process(), 1)) << m_output.toStdString();
    ASSERT_TRUE(shows(pageA)) << m_output.toStdString();
    EXPECT_GE(site().count("/a"), 1);
    shot("03-page-a");
}

TEST_F(MainRoad, Step04ACtrlClickedLinkAndANewContextLinkOpenConnectedFramesBesideA)
{
    const ColourArea a = where(pageA);
    ASSERT_TRUE(a.fillsBox()) << m_output.toStdString();
    const QPoint middle(a.box.center().x(), a.box.center().y());
    // A page whose view is not up yet takes no click; the user would click again.
    for (int attempt = 0; attempt < 3 && site().count("/c") == 0; ++attempt) {
        ASSERT_TRUE(xtestClick(middle.x(), middle.y()));
        waitFor(
            process(), [&] { return site().count("/c") > 0; }, std::chrono::seconds(8));
    }
    ASSERT_GE(site().count("/c"), 1) << m_output.toStdString();
    // The window switches to the new tab: the camera brings C into view.
    ASSERT_TRUE(waitFor(process(), [&] {
        const ColourArea c = where(pageC);
        return c.fillsBox() && c.box.contains(area().center());
    })) << m_output.toStdString();
    shot("04-revealed");

    // Back to A through its tab on the rail, until the camera rests: A stays put and the window
    // places no header anywhere else for a while (it logs each header's every move).
    const QRect rail = railFor(area(), 2);
    const qsizetype beforeTravel = m_output.size();
    ASSERT_TRUE(xtestClick(rail.left() + 20, rail.top() + 8 + 16));
    ASSERT_TRUE(waitForCameraRest(process(), beforeTravel)) << m_output.toStdString();
    BoardSettling settling;
    ColourArea aAgain;
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        aAgain = where(pageA);
        const QRect headersLogged(0, 0, static_cast<int>(m_output.count(QStringLiteral("Frame header "))), 1);
        return aAgain.fillsBox() && aAgain.box.width() > 150 && settling.settles({aAgain.box, headersLogged});
        },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    const QPoint left(aAgain.box.left() + aAgain.box.width() / 6, aAgain.box.center().y());
    // A click the page took opens a third tab at once; a tab in the background may load later.
    const auto opened = [&] { return site().count("/b") > 0 || railAfter(0).size() == 3; };
    for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
        ASSERT_TRUE(ctrlButton(left, 1));
        waitFor(process(), opened, std::chrono::seconds(8));
    }
    ASSERT_TRUE(waitFor(
        process(), [&] { return site().count("/b") > 0; }, std::chrono::seconds(15)))
        << m_output.toStdString();
    // A stays in its frame, and both new frames are joined to it by a connector: the board is
    // zoomed out until all three show.
    const auto allShown = [&] {
        const QImage screen = grab();
        return colourArea(screen, area(), pageA).fillsBox() && colourArea(screen, area(), pageB).fillsBox()
            && colourArea(screen, area(), pageC).fillsBox();
    };
    for (int notch = 0; notch < 12 && !allShown(); ++notch) {
        ASSERT_TRUE(ctrlButton(area().center(), 5));
        QThread::msleep(250);
    }
    shot("04-zoomed-out");
    ASSERT_TRUE(joinedTo(pageA, pageB, pageC, std::chrono::seconds(15))) << m_output.toStdString();
    shot("04-connected-frames");
    EXPECT_EQ(site().count("/b"), 1);
    EXPECT_EQ(site().count("/c"), 1);
}

TEST_F(MainRoad, Step05TheTabRailListsTheThreeTabs)
{
    ASSERT_TRUE(waitFor(process(), [&] { return railAfter(0).size() == 3; })) << m_output.toStdString();
    road().tabs = railAfter(0);
    shot("05-tab-rail");
}

TEST_F(MainRoad, Step06CtrlTabSelectsThePreviouslyVisitedTab)
{
    // A is chosen by a click on its header band; a quick Ctrl+Tab then shows the tab visited
    // before it, and a second one comes back to A.
    const ColourArea a = where(pageA);
    ASSERT_TRUE(a.fillsBox()) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(headerBand(a).x(), headerBand(a).y()));
    QThread::msleep(300);
    const auto quickSwitch = [&](qsizetype from) -> QString {
        if (!xtestKey("Control_L", true) || !xtestKey("Tab", true) || !xtestKey("Tab", false)
            || !xtestKey("Control_L", false))
            return {};
        static const QRegularExpression chose(QStringLiteral("The tab switcher chose \"([^\"]*)\""));
        QString title;
        waitFor(
            process(),
            [&] {
            const auto found = chose.match(m_output, from);
            if (found.hasMatch())
                title = found.captured(1);
            return !title.isEmpty();
            },
            std::chrono::seconds(20));
        return title;
    };
    const std::map<QString, QRgb> colours {{"Page A", pageA}, {"Page B", pageB}, {"Page C", pageC}};
    const QString first = quickSwitch(m_output.size());
    ASSERT_TRUE(colours.contains(first)) << m_output.toStdString();
    EXPECT_NE(first, "Page A") << "the previously visited tab, not the current one";
    ASSERT_TRUE(shows(colours.at(first))) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The tab switcher panel shows")) << "a quick switch shows no panel";
    shot("06-switched");
    const QString back = quickSwitch(m_output.size());
    EXPECT_EQ(back, "Page A") << m_output.toStdString();
    ASSERT_TRUE(shows(pageA)) << m_output.toStdString();
    shot("06-switched-back");
}

// Step 7 is three cases, each within the watchdog's limit on a loaded machine: the link, Back
// and Forward each wait for a page to load and report its showing.
TEST_F(MainRoad, Step07aAFollowedLinkInAShowsItsTargetInTheSameFrame)
{
    // Once the camera that brought A back has come to rest: a click sent during its travel lands
    // where A no longer is (its middle third opens C in a new tab).
    BoardSettling settling;
    ColourArea a;
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        a = where(pageA);
        const QRect headersLogged(0, 0, static_cast<int>(m_output.count(QStringLiteral("Frame header "))), 1);
        return a.fillsBox() && a.box.width() > 150 && settling.settles({a.box, headersLogged});
        },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    const QPoint right(a.box.right() - a.box.width() / 6, a.box.center().y());
    for (int attempt = 0; attempt < 3 && site().count("/d") == 0; ++attempt) {
        ASSERT_TRUE(xtestClick(right.x(), right.y()));
        waitFor(
            process(), [&] { return site().count("/d") > 0; }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(shows(pageD)) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return site().shown("d", false) == 1; })) << m_output.toStdString();
    shot("07-followed-link");
}

TEST_F(MainRoad, Step07bAltLeftGoesBackToA)
{
    // Back shows A again and Forward D; each page tells of its showing, a page kept in the
    // back-forward cache without a new load.
    const ColourArea d = where(pageD);
    ASSERT_TRUE(d.fillsBox()) << m_output.toStdString();
    const int loadsOfA = site().count("/a");
    const int shownA = site().shown("a", false) + site().shown("a", true);
    // The frame is chosen past its caption: a click on the caption edits its location.
    ASSERT_TRUE(xtestClick(headerBand(d).x(), headerBand(d).y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Alt_L", "Left"));
    ASSERT_TRUE(shows(pageA)) << site().requests() << m_output.toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return site().shown("a", false) + site().shown("a", true) == shownA + 1; }))
        << m_output.toStdString();
    if (site().shown("a", true) > 0) {
        EXPECT_EQ(site().count("/a"), loadsOfA) << "a page restored from the back-forward cache is not loaded again";
    }
    shot("07-back");
}

TEST_F(MainRoad, Step07cAltRightGoesForwardToD)
{
    const int loadsOfD = site().count("/d");
    ASSERT_TRUE(xtestChord("Alt_L", "Right"));
    ASSERT_TRUE(shows(pageD)) << site().requests() << m_output.toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return site().shown("d", false) + site().shown("d", true) == 2; }))
        << m_output.toStdString();
    if (site().shown("d", true) > 0) {
        EXPECT_EQ(site().count("/d"), loadsOfD);
    }
    shot("07-forward");
}

TEST_F(MainRoad, Step08CtrlPlusCtrlMinusAndCtrl1ZoomInOutAndFit)
{
    // The zoom strip's percentage as the window last logged it after `from` in the output.
    const auto percentAfter = [&](qsizetype from) -> std::optional<int> {
        static const QRegularExpression line(R"re(The zoom controls read "(\d+)%")re");
        std::optional<int> last;
        auto found = line.globalMatch(m_output.mid(from));
        while (found.hasNext())
            last = found.next().captured(1).toInt();
        return last;
    };
    const auto settledWidth = [&](QRgb colour) {
        int last = -1;
        int held = 0;
        waitFor(
            process(),
            [&] {
            const ColourArea shown = where(colour);
            const int width = shown.fillsBox() ? shown.box.width() : -1;
            held = width == last && width > 0 ? held + 1 : 0;
            last = width;
            QThread::msleep(100);
            return held >= 4;
            },
            std::chrono::seconds(20));
        return last;
    };
    const auto shiftedChord = [](const char* key) {
        return withXTest([&](Display* display) {
            const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
            const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
            if (!control || !shift || !code)
                return false;
            for (const KeyCode down : {control, shift, code})
                XTestFakeKeyEvent(display, down, 1, CurrentTime);
            for (const KeyCode up : {code, shift, control})
                XTestFakeKeyEvent(display, up, 0, CurrentTime);
            XSync(display, 0);
            return true;
        });
    };
    const auto allInside = [&] {
        const QRect inside = area().adjusted(4, 4, -4, -4);
        for (const QRgb colour : {pageD, pageB, pageC}) {
            const ColourArea shown = where(colour);
            if (!shown.fillsBox() || !inside.contains(shown.box))
                return false;
        }
        return true;
    };
    // The strip reads each step of an animated zoom: where it comes to rest after `from`.
    const auto restingPercent = [&](qsizetype from) -> std::optional<int> {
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
    };
    focusBoard();
    // The road's camera last went to A: the board is fitted and zoomed out a step first, so that
    // the zoom in below keeps B whole on the screen.
    qsizetype from = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "1"));
    ASSERT_TRUE(waitFor(process(), allInside, std::chrono::seconds(20))) << m_output.toStdString();
    const int fitted = restingPercent(from).value_or(percentAfter(0).value_or(100));
    from = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "minus"));
    const std::optional<int> resting = restingPercent(from);
    ASSERT_TRUE(resting && *resting < fitted) << m_output.toStdString();
    const int start = *resting;
    const int widthBefore = settledWidth(pageB);
    ASSERT_GT(widthBefore, 0) << m_output.toStdString();

    // Ctrl++ (Shift with "=") zooms in by a quarter, drawn and shown in the strip.
    from = m_output.size();
    ASSERT_TRUE(shiftedChord("equal"));
    // The strip rounds the zoom: a quarter more of the rounded start is within a point.
    const std::optional<int> zoomedIn = restingPercent(from);
    ASSERT_TRUE(zoomedIn) << m_output.toStdString();
    EXPECT_NEAR(*zoomedIn, start * 1.25, 1) << m_output.toStdString();
    const int widthIn = settledWidth(pageB);
    EXPECT_NEAR(widthIn, widthBefore * 1.25, 10);
    shot("08-zoomed-in");

    // Ctrl+- zooms back out to where it was.
    from = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "minus"));
    EXPECT_EQ(restingPercent(from), start) << m_output.toStdString();
    EXPECT_NEAR(settledWidth(pageB), widthBefore, 4);
    shot("08-zoomed-out");

    // Ctrl+1 fits every frame again: each page is shown whole, at the fitted zoom.
    from = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "1"));
    EXPECT_TRUE(waitFor(process(), allInside, std::chrono::seconds(20))) << m_output.toStdString();
    EXPECT_NEAR(restingPercent(from).value_or(0), fitted, 2) << "the fitted zoom again";
    shot("08-fit");
}

// Step 9 is two cases: the archive, then the undo that loads the tab's page again.
TEST_F(MainRoad, Step09aCtrlWArchivesTheSelectedTab)
{
    const QStringList before = railAfter(0);
    road().railBeforeArchive = before;
    ASSERT_EQ(before.size(), 3) << m_output.toStdString();
    // The middle tab of the rail (A, then C and B in the order they opened) is C's, chosen by a
    // click on its frame's header band past the caption (a click on the caption edits the
    // frame's location instead).
    const ColourArea c = where(pageC);
    ASSERT_TRUE(c.fillsBox()) << m_output.toStdString();
    qsizetype from = m_output.size();
    const QPoint band = headerBand(c);
    ASSERT_TRUE(xtestClick(band.x(), band.y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "w"));
    ASSERT_TRUE(waitFor(process(), [&] { return railAfter(from).size() == 2; })) << m_output.toStdString();
    const QStringList archived = railAfter(from);
    // And it leaves the board.
    EXPECT_TRUE(waitFor(
        process(), [&] { return where(pageC).box.isEmpty(); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    shot("09-archived");
    EXPECT_EQ(archived.size(), 2);
    EXPECT_FALSE(archived.contains(before.at(1))) << "the tab clicked leaves the rail";
}

TEST_F(MainRoad, Step09bCtrlZBringsTheTabBackBetweenItsNeighbours)
{
    const QStringList& before = road().railBeforeArchive;
    const qsizetype from = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "z"));
    ASSERT_TRUE(waitFor(process(), [&] { return railAfter(from).size() == 3; })) << m_output.toStdString();
    EXPECT_EQ(railAfter(from), before) << "the tab comes back where it was";
    // Its page loads again.
    const bool restored = shows(pageC, std::chrono::seconds(45));
    shot("09-restored");
    ASSERT_TRUE(restored) << site().requests() << m_output.toStdString();
}

TEST_F(MainRoad, Step10EachHeaderShowsItsPagesTitle)
{
    // The header captions the window last drew, one per frame.
    const auto captions = [&] {
        static const QRegularExpression line(
            R"re(Frame header (\d+) (?:revealed )?over \S+ \S+, its caption "([^"]*)")re");
        std::map<int, QString> last;
        auto found = line.globalMatch(m_output);
        while (found.hasNext()) {
            const auto match = found.next();
            last[match.captured(1).toInt()] = match.captured(2);
        }
        QStringList shown;
        for (const auto& [header, caption] : last)
            shown << caption;
        shown.sort();
        return shown;
    };
    // Ctrl+Z brought the camera to B: the board is fitted again so that every frame shows.
    focusBoard();
    ASSERT_TRUE(xtestChord("Control_L", "1"));
    ASSERT_TRUE(waitFor(
        process(),
        [&] {
        const QImage screen = grab();
        return colourArea(screen, area(), pageD).fillsBox() && colourArea(screen, area(), pageB).fillsBox()
            && colourArea(screen, area(), pageC).fillsBox();
        },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    // Pointing at each frame's header band reveals it with its page's title.
    const std::pair<QRgb, QString> frames[] = {{pageD, "Page D"}, {pageB, "Page B"}, {pageC, "Page C"}};
    for (const auto& [colour, title] : frames) {
        const ColourArea frame = where(colour);
        ASSERT_TRUE(frame.fillsBox()) << m_output.toStdString();
        ASSERT_TRUE(xtestMove(frame.box.center().x(), frame.box.top() - 18));
        // The next frame once this one's header has read its title.
        waitFor(
            process(), [&] { return !captions().filter(title).isEmpty(); }, std::chrono::seconds(8));
    }
    EXPECT_TRUE(waitFor(
        process(),
        [&] {
        const QStringList shown = captions();
        return shown.size() >= 3 && shown.filter(QStringLiteral("Page B")).size() == 1
            && shown.filter(QStringLiteral("Page C")).size() == 1 && shown.filter(QStringLiteral("Page D")).size() == 1;
        },
        std::chrono::seconds(15)))
        << captions().join(QStringLiteral(" | ")).toStdString() << "\n"
        << m_output.toStdString();
    shot("10-headers");
}

TEST_F(MainRoad, Step11CtrlQEndsTheApplicationWithStatusZero)
{
    focusBoard();
    ASSERT_TRUE(xtestChord("Control_L", "q"));
    ASSERT_TRUE(process().waitForFinished(45000)) << m_output.toStdString();
    m_output += QString::fromUtf8(process().readAll());
    EXPECT_EQ(process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process().exitCode(), 0) << m_output.toStdString();
    EXPECT_EQ(storedText(m_root / "library",
                  "SELECT count(*) FROM frames WHERE json_extract(payload, '$.archivedAt') IS NULL"),
        "3");
}

// Step 12 is two cases: the window with its frames and rail, then the live page and connectors.
TEST_F(MainRoad, Step12aAStartAgainShowsTheThreeFramesAndTheRailsList)
{
    road().loadsOfD = site().count("/d");
    m_output.clear();
    startBundle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor(process(), [&] { return m_output.contains(" with 3 frames"); })) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process(), [&] { return railAfter(0).size() == 3; })) << m_output.toStdString();
    EXPECT_EQ(railAfter(0), road().tabs);
}

TEST_F(MainRoad, Step12bThePageThatHadFocusIsLiveAgainAndTheConnectorsAreDrawn)
{
    // The page that had focus comes live again: its load reaches the server.
    EXPECT_TRUE(waitFor(
        process(), [&] { return site().count("/d") > road().loadsOfD; }, std::chrono::seconds(30)))
        << m_output.toStdString();
    // The three frames at their places, each drawn from its page or its kept picture, and the
    // connectors from D's frame (A's, which followed its link) to the other two.
    EXPECT_TRUE(joinedTo(pageD, pageB, pageC)) << m_output.toStdString();
    shot("12-restarted");
    stop(process());
}

} // namespace
} // namespace plenix::testing
