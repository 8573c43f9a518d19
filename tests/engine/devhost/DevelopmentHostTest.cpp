// The development executable end to end: a loopback page shown windowed, then the window's close
// button (the message a window manager sends for it) ends the process and its throw-away profile.

#include "engine/devhost/FrameBoard.h"
#include "engine/devhost/QuickEngine.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttp.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QPixmap>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QPointer>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Undoes the X11 macros that clash with Qt and the standard library; after the X11 headers.
#include "support/XTestInput.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace plenix::engine::devhost::testing {
namespace {

using plenix::testing::LoopbackHttp;
using plenix::testing::pressCloseButton;
using plenix::testing::waitFor;

// The tests that end the host through its window pass this title to pressCloseButton. The others
// leave the process to its own exit or to the destructor of HostProcess.
constexpr const char* windowTitle = "Plenix Development Host";
// The colours the test pages paint.
constexpr QRgb green = qRgb(0x20, 0xa0, 0x40);
// Pixels are compared exactly, so these values must stay equal to the hex colours in the pages'
// HTML: #2040c0 here, #c02040 for the red band, #20a040 for the green.
constexpr QRgb blue = qRgb(0x20, 0x40, 0xc0);
constexpr QRgb red = qRgb(0xc0, 0x20, 0x40);

// Counts sampled pixels, not all of them: a step of four in both directions makes one hit stand
// for 16 pixels, so a full 1024 by 600 area gives 256 * 150 = 38,400. The masks drop the alpha
// byte, which a screen grab may fill differently from qRgb. A null image has no rows and gives 0.
int colourPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

// Waits until most of a 1024 by 600 area of the screen is `colour`; `screen` is the last grab.
bool screenShows(QRgb colour, QImage& screen)
{
    // The last grab stays in `screen` when the wait runs out too, so callers can save the picture
    // before they assert on the result.
    return waitFor(
        [&] {
        // Window 0 means the whole screen, so anything covering the host's window counts against
        // it.
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // 1024 * 600 / 16 is 38,400 samples for the full area, and half of that, 19,200, is the
        // mark to pass. The 16 belongs to the step of four in colourPixels and must change with
        // it.
        return colourPixels(screen, colour) > 1024 * 600 / 16 / 2;
        },
        30000);
}

// Why the host cannot show pages on this machine, or null.
const char* missingModules()
{
    // The tests call this in their own bodies, because GTEST_SKIP only returns from the function
    // it stands in.
    return quickModulesPresent()
        ? nullptr
        : "the QML modules QtQuick and QtWebEngine are not installed "
          "(qml6-module-qtquick, qml6-module-qtwebengine): the development host cannot show pages";
}

TEST(DevelopmentHost, ShowsALoopbackPageWindowedAndItsCloseButtonEndsTheProcessAndItsProfile)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    // The path is not looked at, so any further request the engine makes gets the same page.
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>Dev host</title></head><body style='margin:0;background:#20a040'></body></html>");
    });
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PLENIX_RENDERER", "legacy");
    environment.insert("PLENIX_INITIAL_URL", QString::fromStdString(server.url("/")));
    // The profile's place is checked against this folder below, and QTemporaryDir removes whatever
    // is left in it.
    environment.insert("TMPDIR", temporary.path());
    host.setProcessEnvironment(environment);
    // Keeps standard output apart, so the log searched below holds only what the host wrote to
    // standard error.
    host.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray log;
    QObject::connect(&host, &QProcess::readyReadStandardError, [&] { log += host.readAllStandardError(); });
    host.start(PLENIX_DEVHOST_EXECUTABLE, {});
    ASSERT_TRUE(host.waitForStarted(10000));

    std::filesystem::path profile;
    // The wait also ends when the host has died. The path is then still empty, and the next
    // assertion fails at once with the log instead of after the full 20 seconds.
    ASSERT_TRUE(waitFor(
        [&] {
        const int at = log.indexOf("plenix-devhost: profile ");
        // Output arrives in pieces, so the path is read only once its line is complete; without
        // the newline check a cut path could be taken.
        if (at < 0 || log.indexOf('\n', at) < 0)
            return host.state() == QProcess::NotRunning;
        const int start = at + int(std::strlen("plenix-devhost: profile "));
        profile = log.mid(start, log.indexOf('\n', at) - start).toStdString();
        return true;
        },
        20000))
        << log.toStdString();
    ASSERT_FALSE(profile.empty()) << log.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    // The profile lies two levels below TMPDIR: a common folder, then the profile's own folder
    // inside it.
    EXPECT_EQ(profile.parent_path().parent_path(), std::filesystem::path(temporary.path().toStdString()));

    // The page fills the window: most of the window's area is the page's colour.
    QImage screen;
    const bool shown = screenShows(green, screen);
    // Saved before the assertion, so a failed run leaves its picture as well.
    screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-windowed.png"));
    ASSERT_TRUE(shown) << log.toStdString();
    EXPECT_TRUE(log.contains("plenix-devhost: event 0 ")) << log.toStdString();
    // A click into the page gives the engine's view the focus, which the page's activity hears of.
    ASSERT_TRUE(plenix::testing::xtestButton(512, 360, 1));
    // The newline in the searched text keeps a longer number that starts with 105 from matching.
    EXPECT_TRUE(waitFor([&] { return log.contains("plenix-devhost: activity 105\n"); }, 10000)) << log.toStdString();

    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host.waitForFinished(20000)) << log.toStdString();
    // Takes what the process wrote last and no signal has delivered yet; the expectations on the
    // closing lines below need it.
    log += host.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is told apart first.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << log.toStdString();
    // The page said it was closing before the process ended, and the profile went with it.
    EXPECT_TRUE(log.contains("plenix-devhost: event 9 ")) << log.toStdString();
    EXPECT_TRUE(log.contains("plenix-devhost: ended")) << log.toStdString();
    EXPECT_FALSE(std::filesystem::exists(profile)) << log.toStdString();
}

// The devhost process under the test's own temporary folder, its log gathered as it comes.
class HostProcess {
public:
    // The settings are layered: the system's environment, then TMPDIR, then `extra`, which wins
    // over both. The constructor only starts the process; callers check waitForStarted themselves.
    explicit HostProcess(const QProcessEnvironment& extra)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", m_temporary.path());
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The handler keeps `this`, so the object must stay where it was built; windowlessHost
        // therefore hands it out through a unique_ptr.
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
            [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(PLENIX_DEVHOST_EXECUTABLE, {});
    }
    ~HostProcess()
    {
        // Runs when an assertion left the test early or the test never closed the host. The
        // process is stopped here, while m_log still exists for the output handler and before the
        // temporary folder is removed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess& process() { return m_process; }
    QString temporaryPath() const { return m_temporary.path(); }
    const QByteArray& log() const { return m_log; }
    bool logged(const QByteArray& line) const { return m_log.contains(line); }
    // Gives up early once the process has ended, then looks at the log again, so an early end
    // counts as success only if the line is there. The whole log is searched: a line written
    // before the call matches at once, and successive calls prove no order.
    bool waitForLog(const QByteArray& line, int milliseconds)
    {
        return waitFor([&] { return logged(line) || m_process.state() == QProcess::NotRunning; }, milliseconds)
            && logged(line);
    }

private:
    // Declared first so that it is destroyed last: the folder is removed only after the process
    // object that used it is gone.
    QTemporaryDir m_temporary;
    QProcess m_process;
    QByteArray m_log;
};

// A started host showing `address` windowless on its board.
std::unique_ptr<HostProcess> windowlessHost(const std::string& address, QProcessEnvironment environment = {})
{
    // Set after the caller's entries, so these two values replace any the caller gave under the
    // same names.
    environment.insert("PLENIX_MANUAL_FRAMES", "1");
    environment.insert("PLENIX_INITIAL_URL", QString::fromStdString(address));
    auto host = std::make_unique<HostProcess>(environment);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. A host that did not start shows again in the caller's first wait.
    EXPECT_TRUE(host->process().waitForStarted(10000));
    return host;
}

TEST(DevelopmentHost, WithoutTheEnginesHelperProcessTheWindowsRuntimeFailsWithCodeOneAndLeavesNoProfile)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    QProcessEnvironment environment;
    environment.insert("PLENIX_RENDERER", "legacy");
    // The host itself starts normally; only the engine's helper is pointed at a path that does not
    // exist, so the failure comes from inside the running process.
    environment.insert("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    HostProcess host(environment);
    ASSERT_TRUE(host.process().waitForStarted(10000));
    ASSERT_TRUE(host.process().waitForFinished(30000)) << host.log().toStdString();
    // A normal exit with code 1 is a failure the host handled and reported, not a crash.
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 1) << host.log().toStdString();
    EXPECT_TRUE(host.logged("plenix-devhost: The packaged engine framework could not be loaded.\n"))
        << host.log().toStdString();
    // The profile line that the windowed test waits for must be absent: the start failed before
    // the host announced one.
    EXPECT_FALSE(host.logged("plenix-devhost: profile ")) << host.log().toStdString();
    // The window model made the disposable folder and the failed start deleted it again.
    const QDir profiles(host.temporaryPath() + "/PlenixBrowserDevProfiles");
    EXPECT_TRUE(profiles.exists()) << host.log().toStdString();
    // Hidden entries count as leftovers too. The dot entries are excluded, since they would make
    // every folder look filled.
    EXPECT_TRUE(profiles.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(DevelopmentHost, AWindowlessPageShowsItsCutTitleOnTheBoardAndItsDownloadProtectsIt)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    // 1,023 letters, then a pair whose first half is the 1,024th unit: the caption keeps 1,023.
    QString title =
        QString(1'023, QLatin1Char('T')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(475, QLatin1Char('t'));
    // The guarded pointers turn null when a socket is deleted elsewhere, so the clean-up at the
    // end touches only live ones. The vector stands before the server because the server's handler
    // refers to it.
    std::vector<QPointer<QTcpSocket>> downloads;
    LoopbackHttp server([&](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/") {
            LoopbackHttp::respond(socket, "text/html", {}, "302 Found", "Location: /page\r\n");
        } else if (path == "/page") {
            // The hidden frame starts the download by itself, so the page stays in place while the
            // file is fetched.
            LoopbackHttp::respond(socket, "text/html; charset=utf-8",
                "<html><head><title>" + title.toUtf8()
                    + "</title></head><body style='margin:0;background:#2040c0'>"
                      "<iframe style='display:none' src='/file'></iframe></body></html>");
        } else if (path == "/file") {
            // Offered as a download that keeps coming: it stays in progress while the test looks.
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Length: 100000000\r\n\r\n");
            // 4,096 of the announced 100,000,000 bytes are sent and the socket is left open, so
            // the download has begun but cannot complete.
            socket->write(QByteArray(4096, 'x'));
            downloads.emplace_back(socket);
        } else {
            LoopbackHttp::notFound(socket);
        }
    });

    const auto started = windowlessHost(server.url("/"));
    HostProcess& host = *started;

    // The redirect is one navigation reported twice; the title reaches the caption cut.
    const QByteArray redirected = "plenix-devhost: event 1 " + QByteArray::fromStdString(server.url("/page")) + "\n";
    ASSERT_TRUE(host.waitForLog(redirected, 30000)) << host.log().toStdString();
    // The newline matters here: the address of "/" is also the beginning of the address of
    // "/page", which would match without it.
    EXPECT_TRUE(host.logged("plenix-devhost: event 1 " + QByteArray::fromStdString(server.url("/")) + "\n"))
        << host.log().toStdString();
    // The title has 1,023 + 2 + 475 = 1,500 UTF-16 units. A plain cut at 1,024 would keep the
    // first half of the pair, so the whole pair has to go and 1,023 units remain.
    ASSERT_TRUE(host.waitForLog("plenix-devhost: caption 1023 units\n", 30000)) << host.log().toStdString();
    ASSERT_TRUE(host.waitForLog("plenix-devhost: protection 8 on\n", 30000)) << host.log().toStdString();
    // The document script's world reported the document; the activity observer's first report
    // (nothing known yet) protects the page.
    EXPECT_TRUE(host.logged("plenix-devhost: event 16 \n")) << host.log().toStdString();
    EXPECT_TRUE(host.logged("plenix-devhost: protection 0 on\n")) << host.log().toStdString();

    // The board: the caption strip's letters over the page's own frame.
    QImage screen;
    const bool shown = screenShows(blue, screen);
    screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board.png"));
    ASSERT_TRUE(shown) << host.log().toStdString();
    // A single sampled pixel is enough; the strip is only a small part of the screen.
    EXPECT_GT(colourPixels(screen, qRgb(0x1e, 0x1f, 0x22)), 0) << "no caption strip";
    // Looked at after the board was seen, so the protection has held all through the drawing of
    // the page.
    EXPECT_FALSE(host.logged("plenix-devhost: protection 8 off")) << host.log().toStdString();

    // The download is still running at this point, so the exit code below also shows that an
    // unfinished transfer does not hold up or spoil the end.
    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host.process().waitForFinished(20000)) << host.log().toStdString();
    EXPECT_EQ(host.process().exitCode(), 0) << host.log().toStdString();
    for (const auto& socket : downloads)
        if (socket)
            socket->abort();
}

TEST(DevelopmentHost, AFormSubmissionIsNoHistoryEntryAndAnHttpErrorIsNoFinishedLoad)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/") {
            // The form is sent 50 ms after the load event, so the first document has finished
            // loading before the submission leaves it.
            LoopbackHttp::respond(socket, "text/html",
                "<html><body><form method='post' action='/sent'><input name='a' value='b'></form>"
                "<script>addEventListener('load', () => setTimeout(() => document.forms[0].submit(), 50))</script>"
                "</body></html>");
        } else {
            LoopbackHttp::respond(socket, "text/html", "<html><body>missing</body></html>", "404 Not Found");
        }
    });
    const auto started = windowlessHost(server.url("/"));
    HostProcess& host = *started;

    const QByteArray first = QByteArray::fromStdString(server.url("/"));
    const QByteArray sent = QByteArray::fromStdString(server.url("/sent"));
    // The first page does produce event 18, which gives its absence after the submission a
    // meaning.
    ASSERT_TRUE(host.waitForLog("plenix-devhost: event 18 " + first + "\n", 30000)) << host.log().toStdString();
    ASSERT_TRUE(host.waitForLog("plenix-devhost: event 1 " + sent + "\n", 30000)) << host.log().toStdString();
    // The loaded error page ends the load: loaded (kind 4) comes after the submission started.
    const auto afterSubmission = [&] { return host.log().mid(host.log().indexOf("plenix-devhost: event 1 " + sent)); };
    // The inner check lets the wait end early if the process dies; the second one decides the
    // result. afterSubmission cuts the log anew on each call, so it sees new output and leaves out
    // the first page's own event 4.
    ASSERT_TRUE(waitFor(
                    [&] {
        return afterSubmission().contains("plenix-devhost: event 4 \n")
            || host.process().state() == QProcess::NotRunning;
                    },
                    30000)
        && afterSubmission().contains("plenix-devhost: event 4 \n"))
        << host.log().toStdString();
    EXPECT_TRUE(afterSubmission().contains("plenix-devhost: protection 11 on\n")) << host.log().toStdString();
    // The two absences are checked only after event 4 has ended the load; earlier they would hold
    // simply because nothing had happened yet.
    EXPECT_FALSE(afterSubmission().contains("plenix-devhost: event 33 ")) << host.log().toStdString();
    EXPECT_FALSE(afterSubmission().contains("plenix-devhost: event 18 ")) << host.log().toStdString();

    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host.process().waitForFinished(20000)) << host.log().toStdString();
    EXPECT_EQ(host.process().exitCode(), 0) << host.log().toStdString();
}

// The whole answer of a plain GET to 127.0.0.1:`port`, or empty.
QByteArray getLoopback(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The result is ignored on purpose: after a timeout the caller gets whatever arrived, and its
    // own checks on the text decide.
    waitFor(
        [&] {
        answer += socket.readAll();
        // A server may keep the connection open in spite of the header, so a JSON body right after
        // the blank line that ends in a brace and a newline also counts as complete.
        return socket.state() == QAbstractSocket::UnconnectedState
            || (answer.contains("\r\n\r\n{") && answer.endsWith("}\n"));
        },
        10000);
    return answer + socket.readAll();
}

// Whether anything accepts a connection at `address`:`port`.
bool accepts(const QHostAddress& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // False for a refused connection and also for an address that stays silent for three seconds.
    return socket.waitForConnected(3000);
}

TEST(DevelopmentHost, AClickOnTheBoardReachesTheWindowlessPageAndDevToolsAnswersOnLoopbackOnly)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    // The page reports through its title, which the host logs: a press, a key and a turn of the
    // wheel each write their own text. The press also changes the background, which shows on the
    // screen that the page was painted again.
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>waiting</title></head><body style='margin:0;background:#20a040;height:100vh'"
            " onmousedown=\"document.title='clicked '+event.clientX+' '+event.clientY+' '+event.button;"
            "document.body.style.background='#2040c0'\""
            " onkeydown=\"document.title='key '+event.key+' '+event.shiftKey\">"
            "<div style='height:300vh'></div>"
            "<script>addEventListener('wheel', e => document.title = 'wheel ' + (e.deltaY > 0 ? 'down' : "
            "'up'))</script>"
            "</body></html>");
    });
    // The setting gives the port: one free now.
    quint16 port = 0;
    {
        // The system picks a free port for the probe, and the end of this block closes it, so the
        // host can take the same number.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcessEnvironment environment;
    environment.insert("PLENIX_MANUAL_FRAMES", "1");
    environment.insert("PLENIX_DEVTOOLS_PORT", QString::number(port));
    environment.insert("PLENIX_INITIAL_URL", QString::fromStdString(server.url("/")));
    HostProcess host(environment);
    ASSERT_TRUE(host.process().waitForStarted(10000));
    ASSERT_TRUE(host.waitForLog("plenix-devhost: devtools 127.0.0.1:" + QByteArray::number(port) + "\n", 30000))
        << host.log().toStdString();
    ASSERT_TRUE(host.waitForLog("plenix-devhost: title waiting\n", 30000)) << host.log().toStdString();
    // The activity observer's commands went over the channel and came back: the page is known.
    ASSERT_TRUE(host.waitForLog("plenix-devhost: protection 0 off\n", 30000)) << host.log().toStdString();

    QImage screen;
    // Green has to be on the screen first; only then is the later blue the work of the click.
    ASSERT_TRUE(screenShows(green, screen)) << host.log().toStdString();

    // Board point (150, 28 + 90) is page pixel (150, 90); a click lost under load is repeated.
    const QByteArray clicked = "plenix-devhost: title clicked 150 90 0\n";
    // Each round clicks and then gives the title two seconds to arrive. Repeating is harmless,
    // since a second press writes the same title and colour. The last 0 in the title is the DOM's
    // number for the left button, which is button 1 in X11.
    ASSERT_TRUE(waitFor(
        [&] {
        if (!plenix::testing::xtestButton(150, 28 + 90, 1))
            return false;
        return waitFor([&] { return host.logged(clicked); }, 2000);
        },
        30000))
        << host.log().toStdString();
    // The title shows only that the press arrived; this shows that the repainted page also reached
    // the board.
    const bool repainted = screenShows(blue, screen);
    screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board-click.png"));
    EXPECT_TRUE(repainted) << host.log().toStdString();
    // The click gave the page the keyboard: keys typed at the board reach it, Shift with them.
    EXPECT_TRUE(plenix::testing::xtestType("Q"));
    // The capital letter and `true` for shiftKey together show that the modifier travelled with
    // the key.
    EXPECT_TRUE(host.waitForLog("plenix-devhost: title key Q true\n", 20000)) << host.log().toStdString();
    // The wheel turned over the board reaches the page where the pointer is.
    EXPECT_TRUE(waitFor(
        [&] {
        // In X11 a turn of the wheel is a button press, and button 5 is one step down, which the
        // page sees as a positive deltaY.
        return plenix::testing::xtestButton(300, 300, 5)
            && waitFor([&] { return host.logged("plenix-devhost: title wheel down\n"); }, 2000);
        },
        20000))
        << host.log().toStdString();

    // The engine's DevTools endpoint answers on loopback, and on no other address of this machine.
    const QByteArray version = getLoopback(port, "/json/version");
    EXPECT_TRUE(version.startsWith("HTTP/1.1 200")) << version.toStdString();
    EXPECT_TRUE(version.contains("\"Protocol-Version\"")) << version.toStdString();
    int others = 0;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Only IPv4 addresses are tried, and loopback is left out because the endpoint must answer
        // there.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        ++others;
        EXPECT_FALSE(accepts(address, port)) << address.toString().toStdString();
    }
    // With no other address the loop has checked nothing, so the run says so instead of passing
    // silently.
    if (others == 0)
        std::fprintf(stderr, "note: this machine has no address but loopback\n");

    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host.process().waitForFinished(20000)) << host.log().toStdString();
    EXPECT_EQ(host.process().exitCode(), 0) << host.log().toStdString();
}

// The rows of "gpu-events.csv" in `folder`, each split at its commas; the header is left out.
std::vector<QList<QByteArray>> eventRows(const QString& folder)
{
    QFile file(folder + "/gpu-events.csv");
    std::vector<QList<QByteArray>> rows;
    // A missing file gives no rows, which the caller's check for at least one copy turns into a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to leave out the header. The newline at the end of the file leaves an empty last
    // piece, which is dropped.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            rows.push_back(lines[i].split(','));
    return rows;
}

TEST(DevelopmentHost, AWindowlessPageReachesTheBoardThroughTheRenderersTextureAndLeavesItsCopyRecords)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>bands</title></head><body style='margin:0;background:#20a040;height:100vh'>"
            "<div style='height:100px;background:#c02040'></div></body></html>");
    });
    QTemporaryDir telemetry;
    ASSERT_TRUE(telemetry.isValid());
    QProcessEnvironment environment;
    environment.insert("PLENIX_TELEMETRY_DIR", telemetry.path());
    const auto host = windowlessHost(server.url("/"), environment);
    ASSERT_TRUE(host->waitForLog("plenix-devhost: title bands\n", 30000)) << host->log().toStdString();

    // The page's top band is at the board's top: the copy keeps the page's rows in order.
    QImage screen;
    // Both points are read from one grab. 50 pixels below the strip lies inside the 100 pixel red
    // band and 400 below lies in the green, so a picture turned upside down would not pass.
    const bool shown = waitFor(
        [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return (screen.pixel(500, FrameBoard::captionHeight + 50) & 0xffffff) == (red & 0xffffff)
            && (screen.pixel(500, FrameBoard::captionHeight + 400) & 0xffffff) == (green & 0xffffff);
        },
        30000);
    screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board-gl.png"));
    ASSERT_TRUE(shown) << host->log().toStdString();
    EXPECT_FALSE(host->logged("plenix-devhost: renderer failed")) << host->log().toStdString();

    // The records are read only after the process has ended, when it can write no more to them.
    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host->process().waitForFinished(20000)) << host->log().toStdString();
    EXPECT_EQ(host->process().exitCode(), 0) << host->log().toStdString();

    // Each copy is a row of the copy stream, kind 0: the whole page's bytes, completed, and its
    // timings in order; each paint's arrival is a row of kind 5.
    int copies = 0;
    int arrivals = 0;
    int expected = 0;
    for (const QList<QByteArray>& row : eventRows(telemetry.path())) {
        // Checked before any column is used, since the code below reads up to index 12.
        ASSERT_EQ(row.size(), 13) << row.join(',').toStdString();
        if (row[11] == "5") {
            // Each paint's arrival: the visible size in halves, no bytes copied.
            ++arrivals;
            expected += row[12] == "0";
            // Width and height share one number, the width in the upper 32 bits and the height,
            // 720 less the caption strip, in the lower. In rows of this kind column 4 holds this
            // size; in copy rows it holds a time.
            EXPECT_EQ(row[4].toULongLong(), (1024ull << 32) | (720 - FrameBoard::captionHeight))
                << row.join(',').toStdString();
            EXPECT_EQ(row[8], "0");
            continue;
        }
        // Rows of other kinds may stand in the same file and are passed over.
        if (row[11] != "0")
            continue;
        ++copies;
        EXPECT_EQ(row[0], "0");
        // Four bytes for each pixel of the page's area, which is the window without its caption
        // strip.
        EXPECT_EQ(row[8].toULongLong(), 1024ull * (720 - FrameBoard::captionHeight) * 4) << row.join(',').toStdString();
        EXPECT_EQ(row[12], "0") << "the copy completed";
        const std::uint64_t start = row[1].toULongLong();
        const std::uint64_t encoded = row[2].toULongLong();
        const std::uint64_t committed = row[3].toULongLong();
        const std::uint64_t completed = row[4].toULongLong();
        const std::uint64_t published = row[5].toULongLong();
        EXPECT_TRUE(start <= encoded && encoded <= committed && committed <= completed && completed <= published)
            << row.join(',').toStdString();
        EXPECT_LE(row[9].toDouble(), row[10].toDouble()) << "GPU start before its end";
    }
    // Without a row the loop would have checked nothing and still passed, so at least one copy is
    // required.
    EXPECT_GT(copies, 0) << host->log().toStdString();
    // A paint may arrive without being copied, but there is no copy without an arrival.
    EXPECT_GE(arrivals, copies);
    EXPECT_GT(expected, 0) << "a paint the renderer expected, whole and of the viewport's size";
    EXPECT_TRUE(QFile::exists(telemetry.path() + "/gpu-metadata.json"));
}

TEST(DevelopmentHost, AnInjectedImportFaultFailsTheRendererOnceInTestModeOnlyAndTheHostStillCloses)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        // The background changes every 50 ms and the title after 1,500 ms, so about 30 changes lie
        // between the load and the line the test waits for.
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>faulted</title></head><body style='margin:0;background:#20a040'>"
            "<script>let n = 0; setInterval(() => document.body.style.background = (++n % 2) ? '#2040c0' : '#20a040', "
            "50);"
            "setTimeout(() => document.title = 'painted', 1500)</script></body></html>");
    });
    // The same fault is asked for in both rounds. Only the test mode setting differs, so the
    // second round shows that the fault alone does nothing.
    for (const bool testMode : {true, false}) {
        SCOPED_TRACE(testMode ? "test mode" : "no test mode");
        QProcessEnvironment environment;
        environment.insert("PLENIX_FAULT", "import");
        if (testMode)
            environment.insert("PLENIX_TEST_MODE", "1");
        // Built anew in each round, so neither the process, its log nor its folder carries over.
        const auto host = windowlessHost(server.url("/"), environment);
        // The page repaints for over a second: many paints after the second one.
        ASSERT_TRUE(host->waitForLog("plenix-devhost: title painted\n", 30000)) << host->log().toStdString();
        ASSERT_TRUE(pressCloseButton(windowTitle));
        ASSERT_TRUE(host->process().waitForFinished(20000)) << host->log().toStdString();
        EXPECT_EQ(host->process().exitCode(), 0) << host->log().toStdString();
        // One report for the whole run, although the page goes on painting afterwards. This count
        // takes in any number after the words; the next check fixes it at 2.
        EXPECT_EQ(host->log().count("plenix-devhost: renderer failed"), testMode ? 1 : 0) << host->log().toStdString();
        EXPECT_EQ(host->logged("plenix-devhost: renderer failed 2\n"), testMode) << host->log().toStdString();
    }
}

TEST(DevelopmentHost, AfterTheSkipFaultsEightPaintsTheBoardAsksThePageAgainAndShowsItsChange)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    // The page changes once, at the press, and then renders nothing more of its own.
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>still</title></head><body style='margin:0;background:#20a040;height:100vh'"
            " onmousedown=\"document.body.style.background='#2040c0';document.title='pressed'\"></body></html>");
    });
    QProcessEnvironment environment;
    environment.insert("PLENIX_TEST_MODE", "1");
    environment.insert("PLENIX_FAULT", "skip");
    const auto host = windowlessHost(server.url("/"), environment);
    ASSERT_TRUE(host->waitForLog("plenix-devhost: title still\n", 30000)) << host->log().toStdString();
    QImage screen;
    // The start colour must be visible before the press, so that blue can only come from the
    // page's one change.
    ASSERT_TRUE(screenShows(green, screen)) << host->log().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
        // A press that got lost is repeated. One that did arrive gains nothing by it, since the
        // same colour and title are set again.
        return plenix::testing::xtestButton(300, 300, 1)
            && waitFor([&] { return host->logged("plenix-devhost: title pressed\n"); }, 2000);
        },
        30000))
        << host->log().toStdString();
    const bool shown = screenShows(blue, screen);
    screen.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board-skip.png"));
    EXPECT_TRUE(shown) << host->log().toStdString();
    // Exactly eight: fewer would mean the fault had not run its course, more that it never
    // stopped.
    EXPECT_EQ(host->log().count("plenix-devhost: paint skipped\n"), 8) << host->log().toStdString();
    // The window is not closed in this test; the destructor of HostProcess ends the process.
    EXPECT_FALSE(host->logged("plenix-devhost: renderer failed")) << host->log().toStdString();
}

// The JSON of the first log line that begins with `prefix`, or null.
nlohmann::json loggedJson(const QByteArray& log, const QByteArray& prefix)
{
    const int at = log.indexOf(prefix);
    const int end = at < 0 ? -1 : log.indexOf('\n', at);
    // Null for a missing line and also for one whose newline has not arrived yet, so half a JSON
    // text is never parsed.
    if (end < 0)
        return nullptr;
    const QByteArray text = log.mid(at + prefix.size(), end - at - prefix.size());
    // Parsing without exceptions gives a discarded value for bad text. It is not an object, so the
    // callers' is_object checks catch it like null.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

TEST(DevelopmentHost, AWindowlessPageSavesTheImageItNavigatesToAndMakesItAHistoryEntry)
{
    if (const char* missing = missingModules())
        GTEST_SKIP() << missing;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(0x20, 0x40, 0xc0));
    QByteArray png;
    {
        // The buffer writes straight into `png`, and the block closes it before the server hands
        // the bytes out.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    LoopbackHttp server([&](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/picture.png")
            LoopbackHttp::respond(socket, "image/png", png);
        else
            LoopbackHttp::notFound(socket);
    });
    const auto started = windowlessHost(server.url("/picture.png"));
    HostProcess& host = *started;

    ASSERT_TRUE(host.waitForLog("plenix-devhost: media acquired ", 30000)) << host.log().toStdString();
    const auto candidate = loggedJson(host.log(), "plenix-devhost: media candidate ");
    ASSERT_TRUE(candidate.is_object()) << host.log().toStdString();
    EXPECT_EQ(candidate.value("url", ""), server.url("/picture.png"));
    EXPECT_EQ(candidate.value("mediaKind", ""), "image");
    // The size of the encoded file, not of the 64 by 48 pixels.
    EXPECT_EQ(candidate.value("bytes", 0), png.size());
    const auto acquired = loggedJson(host.log(), "plenix-devhost: media acquired ");
    ASSERT_TRUE(acquired.is_object()) << host.log().toStdString();
    // The two defaults differ on purpose: if both lines lacked a token, equal defaults would let
    // them pass as a match.
    EXPECT_EQ(acquired.value("token", "x"), candidate.value("token", "y"));
    const std::filesystem::path saved = acquired.value("path", "");
    EXPECT_EQ(saved.parent_path().filename(), "Media Staging");
    QFile file(QString::fromStdString(saved.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << saved;
    // Compared byte for byte with what the server sent, so an image encoded again would not pass.
    EXPECT_EQ(file.readAll(), png);

    // The saved image became the current entry of the page's synthetic history.
    ASSERT_TRUE(waitFor(
        [&] {
        const QByteArray log = host.log();
        // History lines are written again as the history changes, so the last one counts. The
        // index and the slice both come from the same copy of the log.
        const int last = log.lastIndexOf("plenix-devhost: media history ");
        const auto history = last < 0 ? nlohmann::json() : loggedJson(log.mid(last), "plenix-devhost: media history ");
        // An incomplete last line comes back as null and the wait goes on, unless the process has
        // ended; the check on its state below then reports that.
        if (!history.is_object() || !history["entries"].is_array())
            return host.process().state() == QProcess::NotRunning;
        const auto& entries = history["entries"];
        const int current = history.value("currentIndex", -1);
        // The host's DevTools marker is no entry of the page's history.
        for (const auto& entry : entries)
            if (entry.value("url", "").starts_with("about:blank#plenix-target-"))
                return false;
        // The index is checked against the list before it is used; a missing currentIndex reads as
        // -1 and fails here.
        return current >= 0 && current < int(entries.size())
            && entries[current].value("url", "").starts_with("about:blank#plenix-media-");
        },
        30000))
        << host.log().toStdString();
    // The wait above also returns true when the process has died, so only a host that is still
    // running proves the history entry.
    ASSERT_EQ(host.process().state(), QProcess::Running) << host.log().toStdString();
    EXPECT_FALSE(host.logged("plenix-devhost: media failed")) << host.log().toStdString();

    ASSERT_TRUE(pressCloseButton(windowTitle));
    ASSERT_TRUE(host.process().waitForFinished(20000)) << host.log().toStdString();
    EXPECT_EQ(host.process().exitCode(), 0) << host.log().toStdString();
    // The throw-away profile went, its saved media with it.
    EXPECT_FALSE(std::filesystem::exists(saved));
}

} // namespace
} // namespace plenix::engine::devhost::testing
