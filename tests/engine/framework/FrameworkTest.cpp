// The real SDK over the real engine framework, in this process's QApplication
// under the test display, against pages served on 127.0.0.1.

#include "support/EventLoopWait.h"
#include "support/LoopbackHttp.h"
#include "engine/host/HostSwitches.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/loader/QVKLoader.h"
#include "engine/framework/EngineKeyring.h"
#include "sdk/services/ChromiumBlockingRules.h"
#include "sdk/services/ChromiumExtensions.h"
#include "sdk/services/ChromiumMediaPermissions.h"
#include "sdk/services/ChromiumPrompts.h"
#include "sdk/services/ChromiumWebsiteData.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QImage>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <map>

namespace {

using namespace plenix::sdk;

// Pages the tests load, by path.
const std::map<QByteArray, QByteArray>& sitePages()
{
    static const std::map<QByteArray, QByteArray> pages {
        {"/a.html", "<!doctype html><html><head><title>A</title></head><body><p>one x two x</p></body></html>"},
        {"/b.html", "<!doctype html><html><head><title>B</title></head><body><p>bee</p></body></html>"},
        {"/c.html", "<!doctype html><html><head><title>C</title></head><body><p>sea</p></body></html>"},
        // Answers its own questions as the engine answers them.
        {"/dialogs.html",
            "<!doctype html><html><head><title>Dialogs</title></head><body><script>"
            "alert('hello');"
            "const confirmed = confirm('sure?');"
            "const typed = prompt('name?', 'default');"
            "document.title = 'confirm ' + confirmed + ' prompt ' + typed;"
            "</script></body></html>"},
        // Shows the answers of its three questions in its title.
        {"/questions.html",
            "<!doctype html><html><head><title>Questions</title></head><body><script>"
            "alert('hello');"
            "const confirmed = confirm('sure?');"
            "const typed = prompt('name?', 'default');"
            "document.title = 'answered ' + confirmed + ' ' + typed;"
            "</script></body></html>"},
        // Served only with the right credentials (see LoopbackServer).
        {"/private.html", "<!doctype html><html><head><title>Private</title></head><body>inside</body></html>"},
        // Opens its file chooser on a click and shows the chosen file's name and text.
        {"/upload.html",
            "<!doctype html><html><head><title>Upload</title></head><body style=\"margin:0\">"
            "<input id=\"file\" type=\"file\" style=\"width:100vw;height:100vh\"><script>"
            "const input = document.getElementById('file');"
            "input.addEventListener('change', async () => {"
            "  const file = input.files[0];"
            "  document.title = 'chose ' + file.name + ' ' + (await file.text());"
            "});</script></body></html>"},
        // A mail link that covers the page.
        {"/mailto.html",
            "<!doctype html><html><head><title>Mail</title></head><body style=\"margin:0\">"
            "<a href=\"mailto:someone@example.com\" style=\"display:block;width:100vw;height:100vh\">mail</a><script>"
            "addEventListener('click', () => { document.title = 'Clicked'; });"
            "</script></body></html>"},
        // Asks a question nobody answers.
        {"/waiting.html",
            "<!doctype html><html><head><title>Waiting</title></head><body><script>"
            "setTimeout(() => { document.title = 'asked ' + confirm('still there?'); }, 0);"
            "</script></body></html>"},
        // A link that covers the page.
        {"/link.html",
            "<!doctype html><html><head><title>Link</title></head><body style=\"margin:0\">"
            "<a href=\"/b.html\" style=\"display:block;width:100vw;height:100vh\">bee</a></body></html>"},
        // One colour over the whole view.
        {"/blue.html",
            "<!doctype html><html><head><title>Blue</title></head><body style=\"background:#0000ff\"></body></html>"},
        // Holds its renderer for 600 ms before it has anything to paint: meanwhile its view still
        // shows the page before it.
        {"/late-red.html",
            "<!doctype html><html><head><title>Late red</title><script>"
            "const until = Date.now() + 600; while (Date.now() < until) {}"
            "</script></head><body style=\"background:#ff0000\"></body></html>"},
        // Tall enough to scroll.
        {"/long.html",
            "<!doctype html><html><head><title>Long</title></head><body style=\"margin:0\">"
            "<div style=\"width:3000px;height:5000px\">long</div></body></html>"},
        // Asks for the microphone and shows how it was answered.
        {"/media.html",
            "<!doctype html><html><head><title>Media</title></head><body><script>"
            "navigator.mediaDevices.getUserMedia({audio: true})"
            "  .then(() => { document.title = 'granted'; })"
            "  .catch((error) => { document.title = error.name; });"
            "</script></body></html>"},
        // Asks for a camera no device matches, then for any camera, and shows each answer.
        {"/unmatched.html",
            "<!doctype html><html><head><title>Unmatched</title></head><body><script>"
            "navigator.mediaDevices.getUserMedia({video: {deviceId: {exact: 'none'}}})"
            "  .catch((error) => { document.title = error.name; return navigator.mediaDevices.getUserMedia({video: "
            "true}); })"
            "  .then(() => { document.title += ' granted'; }, (error) => { document.title += ' ' + error.name; });"
            "</script></body></html>"},
        // Opens /b.html in a new page when clicked.
        {"/opener.html",
            "<!doctype html><html><head><title>Opener</title></head><body style=\"margin:0\">"
            "<div style=\"width:100vw;height:100vh\">open</div><script>"
            "addEventListener('click', () => { document.title = 'Clicked'; window.open('/b.html', '_blank'); });"
            "</script></body></html>"},
        // Sets two cookies of its own.
        {"/cookies.html",
            "<!doctype html><html><head><title>Cookies</title></head><body><script>"
            "document.cookie = 'first=1; path=/';"
            "document.cookie = 'second=2; path=/';"
            "document.title = 'Cookies set';"
            "</script></body></html>"},
        // Sets one cookie for the host it is served from.
        {"/one-cookie.html",
            "<!doctype html><html><head><title>Cookie</title></head><body><script>"
            "document.cookie = 'visit=1; path=/';"
            "document.title = 'Cookie set';"
            "</script></body></html>"},
        // Shows the cookies it is sent, sorted, in its title.
        {"/show-cookies.html",
            "<!doctype html><html><head><title>Show</title></head><body><script>"
            "document.title = 'cookies ' + document.cookie.split('; ').sort().join(' ');"
            "</script></body></html>"},
        // Asks for a resource that a request rule names and shows whether it came.
        {"/blockable.html",
            "<!doctype html><html><head><title>Blockable</title></head><body><script>"
            "fetch('/blocked-resource.txt').then(() => { document.title = 'loaded'; },"
            "                                    () => { document.title = 'blocked'; });"
            "</script></body></html>"},
        {"/blocked-resource.txt", "resource"},
        // Asks for that resource from the host named after its '#', on its own port.
        {"/fetch-from.html",
            "<!doctype html><html><head><title>Fetch</title></head><body><script>"
            "fetch('http://' + location.hash.slice(1) + ':' + location.port + '/blocked-resource.txt', {mode: "
            "'no-cors'})"
            "  .then(() => { document.title = 'loaded'; }, () => { document.title = 'blocked'; });"
            "</script></body></html>"},
        // Asks before every leave, once the user clicked.
        {"/leave.html",
            "<!doctype html><html><head><title>Leave</title></head><body style=\"margin:0\">"
            "<div style=\"width:100vw;height:100vh\">click</div><script>"
            "addEventListener('click', () => { document.title = 'Clicked'; });"
            "addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = 'stay'; });"
            "</script></body></html>"},
        // Asks to stay on the first leave-page question only, once the user clicked.
        {"/unload.html",
            "<!doctype html><html><head><title>Unload</title></head><body style=\"margin:0\">"
            "<div id=\"target\" style=\"width:100vw;height:100vh\">click</div><script>"
            "let asked = 0;"
            "addEventListener('click', () => { document.title = 'Clicked'; });"
            "addEventListener('beforeunload', (event) => {"
            "  if (asked++ === 0) { event.preventDefault(); event.returnValue = 'stay'; }"
            "});</script></body></html>"},
    };
    return pages;
}

// A small HTTP/1.0 server on 127.0.0.1 for the pages above.
class LoopbackServer {
public:
    LoopbackServer()
        : m_http(serve)
    {
    }
    // The User-Agent each path was last asked for with.
    static std::map<QByteArray, QByteArray>& userAgents()
    {
        static std::map<QByteArray, QByteArray> seen;
        return seen;
    }
    std::string url(const char* path) const { return m_http.url(path); }

private:
    using Http = plenix::testing::LoopbackHttp;
    static void serve(QTcpSocket* socket, const QByteArray& path, const QByteArray& request)
    {
        for (const QByteArray& line : request.split('\n')) {
            if (line.toLower().startsWith("user-agent:"))
                userAgents()[path] = line.mid(11).trimmed();
        }
        // The private page wants Basic credentials ada / open sesame.
        if (path == "/private.html" && !request.contains("Authorization: Basic YWRhOm9wZW4gc2VzYW1l\r\n")) {
            Http::respond(socket, "text/html", "denied", "401 Unauthorized",
                "WWW-Authenticate: Basic realm=\"Plenix\"\r\n");
            return;
        }
        if (path.startsWith("/download/")) {
            serveDownload(socket, path);
            return;
        }
        if (path == "/report.pdf") {
            Http::respond(socket, "application/pdf", pdfDocument());
            return;
        }
        // The page's own load gets the whole document; a later fetch of it is held halfway.
        if (path == "/held-report.pdf") {
            if (heldReportRequests++ == 0)
                Http::respond(socket, "application/pdf", pdfDocument());
            else
                serveHeld(socket, "application/pdf", "", pdfDocument());
            return;
        }
        const auto found = sitePages().find(path);
        if (found == sitePages().end())
            Http::respond(socket, "text/html; charset=utf-8", "missing", "404 Not Found");
        else
            Http::respond(socket, "text/html; charset=utf-8", found->second);
    }
    // Attachments: the same bytes under a name of the route's choosing. The
    // held one sends its first half, then the rest once `releaseHeld` is set.
    static void serveDownload(QTcpSocket* socket, const QByteArray& path)
    {
        static const std::map<QByteArray, QByteArray> names {
            {"/download/plain", "report.bin"},
            {"/download/dotdot", "../../x"},
            {"/download/passwd", "/etc/passwd"},
            {"/download/held", "../../x"},
        };
        const QByteArray disposition = "Content-Disposition: attachment; filename=\"" + names.at(path) + "\"\r\n";
        if (path == "/download/held")
            return serveHeld(socket, "application/octet-stream", disposition, downloadBody());
        const QByteArray body = downloadBody();
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" + disposition
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
    }
    static void serveHeld(QTcpSocket* socket, const QByteArray& type, const QByteArray& headers, const QByteArray& body)
    {
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n" + headers
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(body.left(body.size() / 2));
        auto* poll = new QTimer(socket);
        QObject::connect(poll, &QTimer::timeout, socket, [socket, poll, body] {
            if (!releaseHeld)
                return;
            poll->stop();
            socket->write(body.mid(body.size() / 2));
            socket->disconnectFromHost();
        });
        poll->start(20);
    }

    Http m_http;

public:
    // One page, filled, and padded after its end with a comment line a reader passes over.
    static QByteArray pdfDocument()
    {
        static const QByteArray document = [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            {
                QPdfWriter writer(&buffer);
                QPainter painter(&writer);
                painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::red);
            }
            return bytes + "%" + QByteArray(40000, 'x') + "\n";
        }();
        return document;
    }
    static QByteArray downloadBody()
    {
        QByteArray body(300000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>((i * 7) % 251);
        return body;
    }
    static inline bool releaseHeld = false;
    static inline int heldReportRequests = 0;
};

using plenix::testing::waitFor;

template <class T>
std::optional<std::expected<T, ChromiumError>> await(const std::function<void(ChromiumCompletion<T>)>& start)
{
    std::optional<std::expected<T, ChromiumError>> result;
    start([&result](std::expected<T, ChromiumError> value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); });
    return result;
}

// The framework's own release, counted through the table the SDK calls.
int pageReleases = 0;
void (*realPageRelease)(QVKPage*) = nullptr;
void countingPageRelease(QVKPage* page)
{
    ++pageReleases;
    realPageRelease(page);
}

struct Engine {
    QVKAPI api {}; // the framework's own table, before the counting release
    std::shared_ptr<ChromiumRuntime> runtime;
    std::shared_ptr<ChromiumContext> regular;
    LoopbackServer server;
    std::string startFailure;
};

Engine* started = nullptr;

Engine& engine()
{
    if (started)
        return *started;
    started = new Engine;
    void* framework = ::dlopen(QVK_ENGINE_FRAMEWORK, RTLD_NOW | RTLD_LOCAL);
    QVKAPI api {};
    char error[2048] = {};
    if (!framework || QVKLoadAPIFromHandle(framework, &api, error, sizeof error) != 0) {
        started->startFailure = std::string("framework not bound: ") + error;
        return *started;
    }
    started->api = api;
    realPageRelease = api.page_release;
    api.page_release = countingPageRelease;
    started->runtime = ChromiumRuntime::createWithTable(api, plenix::platform::MainQueue::executor());
    if (auto info = started->runtime->runtimeInfo(); !info || info->abiVersion != 19) {
        started->startFailure = "no build identity";
        return *started;
    }
    if (auto registered = started->runtime->registerClient(); !registered) {
        started->startFailure = registered.error().description();
        return *started;
    }
    std::optional<std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>> opened;
    started->runtime->openContext("", std::nullopt, [&](auto result) { opened = std::move(result); });
    if (!waitFor([&] { return opened.has_value(); }) || !*opened) {
        started->startFailure = "the regular context did not open";
        return *started;
    }
    started->regular = **opened;
    return *started;
}

// The engine's profile root, given to it on the command line.
std::string userDataRoot()
{
    static QTemporaryDir root;
    return QDir(root.path()).absolutePath().toStdString();
}

ChromiumUUID hostWindow()
{
    return *ChromiumUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

class EngineFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine().startFailure, "");
        ASSERT_TRUE(engine().regular);
    }

    std::shared_ptr<ChromiumPage> openPage(const char* path, const char* title)
    {
        auto page = engine().regular->makePage(engine().server.url(path), hostWindow());
        if (!page)
            return nullptr;
        auto made = *page;
        const bool loaded =
            waitFor([&] { return made->title() == title && !made->isLoading() && made->isDocumentReady(); });
        return loaded ? made : nullptr;
    }

    // Shows the page and clicks into it until its title says the click arrived.
    // Shows the page's view at 400 by 300, ready for input; null when it never shows.
    static QWidget* showView(const std::shared_ptr<ChromiumPage>& page)
    {
        auto* view = static_cast<QWidget*>(page->nativeView());
        view->resize(400, 300);
        page->setVisible(true);
        if (!QTest::qWaitForWindowExposed(view) || !waitFor([&] { return view->focusProxy() != nullptr; }))
            return nullptr;
        return view;
    }

    // Clicks into the page until `done` holds.
    static bool clickUntil(QWidget* view, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 20 && !done(); ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
            waitFor(done, 500);
        }
        return done();
    }

    static bool clickInto(const std::shared_ptr<ChromiumPage>& page)
    {
        auto* view = showView(page);
        if (!view)
            return false;
        return clickUntil(view, [&] { return page->title() == "Clicked"; });
    }

    void closeAndWait(const std::shared_ptr<ChromiumPage>& page)
    {
        page->close();
        waitFor([&] { return page->isClosed(); });
    }
};

TEST_F(EngineFramework, CaptureDataLivesInTheProfilesOwnFolder)
{
    const std::string expected =
        QUrl::fromLocalFile(QDir(QString::fromStdString(userDataRoot())).filePath("Default") + "/")
            .toString(QUrl::FullyEncoded)
            .toStdString();
    EXPECT_EQ(engine().regular->captureProfileDirectory(), expected);
}

TEST_F(EngineFramework, RegularContextIsTheEmptyProfileKey)
{
    EXPECT_EQ(engine().regular->profileKey(), "");
    // The regular profile keeps its data under the profile root it was started with.
    EXPECT_TRUE(QDir(QString::fromStdString(userDataRoot())).exists(QStringLiteral("Default")));
    EXPECT_FALSE(engine().regular->privateWindowKey());
    EXPECT_TRUE(engine().runtime->isReady());
}

TEST_F(EngineFramework, PageLoadsFindsAndNavigatesItsHistory)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlString(), engine().server.url("/a.html"));
    // The page's view is its QWebEngineView, parentless and hidden until placed.
    auto* view = static_cast<QWidget*>(page->nativeView());
    ASSERT_NE(qobject_cast<QWebEngineView*>(view), nullptr);
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_FALSE(view->isVisible());

    std::optional<ChromiumPage::FindResult> found;
    page->onFindResult = [&found](const ChromiumPage::FindResult& result) { found = result; };
    const auto request = page->find("x", false, false, false);
    ASSERT_TRUE(request) << request.error().description();
    ASSERT_TRUE(request->has_value());
    ASSERT_TRUE(waitFor([&] { return found.has_value(); }));
    EXPECT_EQ(found->requestID, **request);
    EXPECT_EQ(found->matchCount, 2);
    EXPECT_TRUE(found->isFinal);
    found.reset();
    const auto exact = page->find("X", false, true, false);
    ASSERT_TRUE(exact && exact->has_value());
    ASSERT_TRUE(waitFor([&] { return found && found->requestID == **exact; }));
    EXPECT_EQ(found->matchCount, 0);
    // An empty text ends the find and clears the result.
    const auto cleared = page->find("", false, false, false);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->has_value());
    EXPECT_FALSE(page->findResult());

    std::vector<std::string> commits;
    page->onPrimaryMainFrameCommitted = [&commits](const std::string& url) { commits.push_back(url); };
    ASSERT_TRUE(page->load(engine().server.url("/b.html")));
    ASSERT_TRUE(waitFor([&] { return page->title() == "B" && !page->isLoading(); }));
    EXPECT_TRUE(page->canGoBack());
    EXPECT_EQ(commits, std::vector<std::string> {engine().server.url("/b.html")});
    const auto history = await<ChromiumNavigationHistory>([&](auto done) { page->navigationHistory(done); });
    ASSERT_TRUE(history && *history) << (history ? (*history).error().description() : "no reply");
    ASSERT_EQ((*history)->entries.size(), 2u);
    EXPECT_EQ((*history)->currentIndex, 1);
    const auto& first = (*history)->entries[0];
    EXPECT_EQ(first.url, engine().server.url("/a.html"));
    EXPECT_EQ(first.title, "A");
    ASSERT_TRUE(page->go(first));
    ASSERT_TRUE(waitFor([&] { return page->title() == "A" && !page->isLoading(); }));
    EXPECT_TRUE(page->canGoForward());

    // A new page from A replaces B: B's old id names no entry now, although the list has an
    // entry at its place; the ids of the list read again are followed.
    const auto stale = (*history)->entries[1];
    ASSERT_TRUE(page->load(engine().server.url("/c.html")));
    ASSERT_TRUE(waitFor([&] { return page->title() == "C" && !page->isLoading() && !page->canGoForward(); }));
    EXPECT_FALSE(page->go(stale));
    EXPECT_FALSE(page->go(first));
    const auto again = await<ChromiumNavigationHistory>([&](auto done) { page->navigationHistory(done); });
    ASSERT_TRUE(again && *again);
    ASSERT_EQ((*again)->entries.size(), 2u);
    EXPECT_NE((*again)->entries[1].id, stale.id);
    ASSERT_TRUE(page->go((*again)->entries[0]));
    ASSERT_TRUE(waitFor([&] { return page->title() == "A" && !page->isLoading(); }));
    closeAndWait(page);
}

TEST_F(EngineFramework, ZoomMuteAndDataReplies)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->setZoomFactor(1.5));
    ASSERT_TRUE(page->zoomFactor());
    EXPECT_DOUBLE_EQ(*page->zoomFactor(), 1.5);
    // Factors QtWebEngine cannot show are refused, not clamped.
    EXPECT_FALSE(page->setZoomFactor(9.0));
    EXPECT_TRUE(page->setAudioMuted(true));
    EXPECT_TRUE(page->setAudioMuted(false));

    // A snapshot is of painted pixels: the page is shown and has painted first.
    ASSERT_NE(showView(page), nullptr);
    std::optional<std::expected<ChromiumPage::Bytes, ChromiumError>> png;
    EXPECT_TRUE(waitFor([&] {
        png = await<ChromiumPage::Bytes>([&](auto done) { page->snapshotPNG(done); });
        return png && *png;
    }));
    ASSERT_TRUE(png && *png) << (png ? (*png).error().description() : "no reply");
    ASSERT_GT((*png)->size(), 8u);
    EXPECT_EQ(std::string((*png)->begin() + 1, (*png)->begin() + 4), "PNG");

    const auto archive = await<ChromiumPage::Bytes>([&](auto done) { page->webArchive(done); });
    ASSERT_TRUE(archive && *archive) << (archive ? (*archive).error().description() : "no reply");
    const std::string mhtml((*archive)->begin(), (*archive)->end());
    const auto headerEnd = mhtml.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string headers = mhtml.substr(0, headerEnd);
    EXPECT_NE(headers.find(':'), std::string::npos);
    EXPECT_NE(headers.find("MIME-Version: 1.0"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Type: multipart/related"), std::string::npos) << headers;

    const auto dom = await<std::string>([&](auto done) { page->currentDOM(done); });
    ASSERT_TRUE(dom && *dom);
    EXPECT_NE((*dom)->find("one x two x"), std::string::npos);

    const auto details =
        await<std::optional<ChromiumConnectionDetails>>([&](auto done) { page->connectionDetails(done); });
    ASSERT_TRUE(details && *details) << (details ? (*details).error().description() : "no reply");
    ASSERT_TRUE(**details);
    EXPECT_EQ((**details)->connection, ChromiumPage::Connection::insecure);

    const auto local = await<void>([&](auto done) { page->openLocalFile("file:///nonexistent/file.html", done); });
    ASSERT_TRUE(local);
    EXPECT_FALSE(*local);
    closeAndWait(page);
}

TEST_F(EngineFramework, BeforeUnloadCancelsTheFirstCloseAndTheSecondCloses)
{
    auto page = openPage("/unload.html", "Unload");
    ASSERT_TRUE(page);
    int activations = 0;
    page->onActivate = [&activations] { ++activations; };
    // A page may keep itself open only after the user interacted with it.
    ASSERT_TRUE(clickInto(page));
    // Focus moving into the page's view makes it the active page. The test
    // display has no window manager, so the test activates the window itself.
    QApplication::setActiveWindow(static_cast<QWidget*>(page->nativeView()));
    page->focus();
    EXPECT_TRUE(waitFor([&] { return activations > 0; }));

    int closes = 0;
    int cancellations = 0;
    page->onClose = [&closes] { ++closes; };
    page->onCloseCancelled = [&cancellations] { ++cancellations; };
    const int releasesBefore = pageReleases;
    page->close();
    ASSERT_TRUE(waitFor([&] { return cancellations == 1; }));
    EXPECT_FALSE(page->isClosing());
    EXPECT_FALSE(page->isClosed());
    EXPECT_EQ(closes, 0);

    page->close();
    ASSERT_TRUE(waitFor([&] { return page->isClosed(); }));
    // Nothing more arrives for the closed page.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(cancellations, 1);
    EXPECT_EQ(pageReleases - releasesBefore, 1);
}

TEST_F(EngineFramework, PopupsOpenInTheOpenersContextWhenThePolicyAllows)
{
    auto opener = openPage("/opener.html", "Opener");
    ASSERT_TRUE(opener);
    auto& runtime = *engine().runtime;
    std::optional<ChromiumPopupRequest> asked;
    runtime.popupPolicy = [&asked](const ChromiumPopupRequest& request) {
        asked = request;
        return true;
    };
    std::shared_ptr<ChromiumPage> popup;
    std::optional<ChromiumPopupRequest::Disposition> disposition;
    runtime.onPopupWithDisposition = [&](const auto& from, const auto& created, auto how) {
        EXPECT_EQ(from, opener);
        popup = created;
        disposition = how;
    };
    std::optional<std::uint64_t> finished;
    runtime.onPopupOpenFinished = [&finished](std::uint64_t id) { finished = id; };
    ASSERT_TRUE(clickInto(opener));
    ASSERT_TRUE(waitFor([&] { return popup && finished; }));
    // A shown page's capture has its pixels.
    const auto png = await<ChromiumPage::Bytes>([&](auto done) { opener->snapshotPNG(done); });
    ASSERT_TRUE(png && *png);
    QImage image;
    ASSERT_TRUE(image.loadFromData((*png)->data(), static_cast<int>((*png)->size()), "PNG"));
    EXPECT_EQ(image.size(), QSize(400, 300));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/engine-opener-viewport.png"));
    ASSERT_TRUE(asked);
    ASSERT_TRUE(asked->targetURL);
    EXPECT_EQ(*asked->targetURL, engine().server.url("/b.html"));
    EXPECT_TRUE(asked->userGesture);
    EXPECT_EQ(popup->context(), opener->context());
    EXPECT_EQ(popup->popupRequestID(), *finished);
    EXPECT_NE(*disposition, ChromiumPopupRequest::Disposition::unknown);
    EXPECT_TRUE(waitFor([&] { return popup->title() == "B" && !popup->isLoading(); }));
    runtime.popupPolicy = nullptr;
    runtime.onPopupWithDisposition = nullptr;
    runtime.onPopupOpenFinished = nullptr;
    closeAndWait(popup);
    closeAndWait(opener);
}

TEST_F(EngineFramework, FailedNavigationIsReportedInTheState)
{
    auto page = engine().regular->makePage(std::nullopt, hostWindow());
    ASSERT_TRUE(page);
    // Nothing listens on port 1 of the loopback.
    ASSERT_TRUE((*page)->load("http://127.0.0.1:1/"));
    ASSERT_TRUE(waitFor([&] { return (*page)->navigationFailure().has_value(); }));
    EXPECT_NE((*page)->navigationFailure()->code, 0);
    EXPECT_EQ((*page)->navigationFailure()->url, "http://127.0.0.1:1/");
    ASSERT_TRUE((*page)->load(engine().server.url("/b.html")));
    ASSERT_TRUE(waitFor([&] { return (*page)->title() == "B" && !(*page)->isLoading(); }));
    EXPECT_FALSE((*page)->navigationFailure());
    closeAndWait(*page);
}

TEST_F(EngineFramework, ScriptDialogsGetTheRefusalUntilPromptsAreAnswered)
{
    auto page = openPage("/dialogs.html", "confirm false prompt null");
    ASSERT_TRUE(page);
    closeAndWait(page);
}

TEST_F(EngineFramework, IdentityResolverPicksTheUserAgentOfTopLevelLoads)
{
    std::vector<std::string> asked;
    engine().regular->setIdentityResolver([&asked](const std::string& url) {
        asked.push_back(url);
        return url.ends_with("/b.html") ? ChromiumBrowserIdentity::iPhone : ChromiumBrowserIdentity::standard;
    });
    auto phone = openPage("/b.html", "B");
    ASSERT_TRUE(phone);
    auto standard = openPage("/a.html", "A");
    ASSERT_TRUE(standard);
    engine().regular->setIdentityResolver(nullptr);
    EXPECT_NE(std::find(asked.begin(), asked.end(), engine().server.url("/b.html")), asked.end());
    EXPECT_TRUE(LoopbackServer::userAgents()["/b.html"].contains("iPhone"))
        << LoopbackServer::userAgents()["/b.html"].constData();
    EXPECT_FALSE(LoopbackServer::userAgents()["/a.html"].contains("iPhone"));
    closeAndWait(phone);
    closeAndWait(standard);
}

TEST_F(EngineFramework, ProfileDeletionRefusesTheRegularAndOpenProfilesAndRemovesAClosedOne)
{
    auto& runtime = *engine().runtime;
    const auto preflight = [&](const char* key) {
        return await<void>([&](auto done) { runtime.preflightProfileDeletion(key, done); });
    };
    const auto regular = preflight("");
    ASSERT_TRUE(regular);
    EXPECT_FALSE(*regular);

    std::optional<std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>> opened;
    runtime.openContext("Doomed", std::nullopt, [&](auto result) { opened = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    auto page = (**opened)->makePage(engine().server.url("/a.html"), hostWindow());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return (*page)->title() == "A" && !(*page)->isLoading(); }));
    const auto inUse = preflight("Doomed");
    ASSERT_TRUE(inUse);
    ASSERT_FALSE(*inUse);
    EXPECT_EQ(inUse->error().description(), "The profile is in use.");

    bool closed = false;
    (**opened)->close([&closed](bool result) { closed = result; });
    ASSERT_TRUE(waitFor([&] { return closed; }));
    page->reset();
    opened.reset();
    const QString folder = QDir(QString::fromStdString(userDataRoot())).filePath(QStringLiteral("Profile-Doomed"));
    // The profile goes with its last page, from the event loop.
    ASSERT_TRUE(waitFor([&] {
        const auto passed = preflight("Doomed");
        return passed && *passed;
    }));
    ASSERT_TRUE(QDir(folder).exists());
    const auto scheduled = await<void>([&](auto done) { runtime.scheduleProfileDeletion("Doomed", done); });
    ASSERT_TRUE(scheduled);
    EXPECT_TRUE(*scheduled) << scheduled->error().description();
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(EngineFramework, PermissionResolverDecidesMediaRequests)
{
    std::optional<std::tuple<std::uint32_t, std::string, std::string>> asked;
    engine().regular->setPermissionResolver(
        [&asked](ChromiumMediaPermissionKinds kinds, const std::string& requesting, const std::string& embedding) {
        asked.emplace(kinds.rawValue, requesting, embedding);
        return ChromiumPermissionSetting::deny;
    });
    auto made = engine().regular->makePage(engine().server.url("/media.html"), hostWindow());
    ASSERT_TRUE(made);
    auto page = *made;
    ASSERT_TRUE(waitFor([&] { return page->title() == "NotAllowedError"; })) << page->title();
    engine().regular->setPermissionResolver(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(std::get<0>(*asked), ChromiumMediaPermissionKinds::microphone);
    const std::string origin = engine().server.url("");
    EXPECT_EQ(std::get<1>(*asked), origin);
    EXPECT_EQ(std::get<2>(*asked), origin);
    closeAndWait(page);
}

TEST_F(EngineFramework, AMediaRequestWithoutASavedAnswerIsAskedAndAllowed)
{
    engine().regular->setPermissionResolver([](ChromiumMediaPermissionKinds, const std::string&, const std::string&) {
        return ChromiumPermissionSetting::ask;
    });
    struct Row {
        const char* name;
        std::function<bool(ChromiumMediaPermissionRequest&)> decide;
        const char* title;
    };
    const Row rows[] = {
        {"allowed", [](auto& request) { return request.allow(); }, "granted"},
        {"display answer for a microphone", [](auto& request) { return request.allow(ChromiumDisplaySurface::screen); },
            "NotAllowedError"},
        {"denied", [](auto& request) { return request.deny(); }, "NotAllowedError"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<ChromiumMediaPermissionRequest> asked;
        engine().runtime->onMediaPermissionRequest = [&](const auto& request) { asked = request; };
        auto made = engine().regular->makePage(engine().server.url("/media.html"), hostWindow());
        ASSERT_TRUE(made);
        auto page = *made;
        ASSERT_TRUE(waitFor([&] { return asked != nullptr; }));
        EXPECT_EQ(asked->page(), page);
        EXPECT_EQ(asked->kinds.rawValue, ChromiumMediaPermissionKinds::microphone);
        EXPECT_EQ(asked->requestingOrigin, engine().server.url(""));
        EXPECT_TRUE(row.decide(*asked));
        EXPECT_FALSE(asked->isPending());
        EXPECT_TRUE(waitFor([&] { return page->title() == row.title; })) << page->title();
        engine().runtime->onMediaPermissionRequest = nullptr;
        closeAndWait(page);
    }
    engine().regular->setPermissionResolver(nullptr);
}

TEST_F(EngineFramework, AMediaRequestNamesItsDocumentAndPreparesItsDeviceAtOnce)
{
    engine().regular->setPermissionResolver([](ChromiumMediaPermissionKinds, const std::string&, const std::string&) {
        return ChromiumPermissionSetting::ask;
    });
    std::shared_ptr<ChromiumMediaPermissionRequest> asked;
    engine().runtime->onMediaPermissionRequest = [&](const auto& request) { asked = request; };
    auto made = engine().regular->makePage(engine().server.url("/media.html"), hostWindow());
    ASSERT_TRUE(made);
    auto page = *made;
    ASSERT_TRUE(waitFor([&] { return asked != nullptr; }));
    EXPECT_TRUE(asked->isSiteDeviceRequest());
    EXPECT_FALSE(asked->userGesture) << "nothing was pressed on the page";
    EXPECT_EQ(asked->visitGrantedKinds.rawValue, 0u);
    EXPECT_TRUE(asked->captureDocument.isCurrent());
    EXPECT_EQ(asked->frameToken, std::to_string(asked->captureDocument.id));
    std::optional<bool> prepared;
    asked->prepareSystemAccess({ChromiumMediaPermissionKinds::microphone}, [&](bool granted) { prepared = granted; });
    ASSERT_TRUE(waitFor([&] { return prepared.has_value(); }));
    EXPECT_TRUE(*prepared);
    EXPECT_TRUE(asked->reuseVisit());
    EXPECT_TRUE(waitFor([&] { return page->title() == "granted"; })) << page->title();
    engine().runtime->onMediaPermissionRequest = nullptr;
    closeAndWait(page);
    engine().regular->setPermissionResolver(nullptr);
}

TEST_F(EngineFramework, AFailedCaptureIsReportedAndItsNextRequestRetriesIt)
{
    struct Failure {
        std::uint32_t kinds;
        std::uint32_t chosen;
        ChromiumCaptureFailure reason;
        bool current;
    };
    std::vector<Failure> failures;
    engine().runtime->onCaptureDeviceFailure = [&](const auto&, const std::string&, ChromiumMediaPermissionKinds failed,
                                                   ChromiumMediaPermissionKinds chosen, ChromiumCaptureFailure reason,
                                                   const ChromiumCaptureDocument& document) {
        failures.push_back({failed.rawValue, chosen.rawValue, reason, document.isCurrent()});
    };
    struct Row {
        const char* name;
        ChromiumPermissionSetting setting;
        const char* title;
        std::vector<ChromiumCaptureFailure> reported;
        bool asked;
        bool allow = true;
    };
    const Row rows[] = {
        // Without a saved answer the retry is asked, carrying the failed kinds.
        {"unmatched, then asked", ChromiumPermissionSetting::ask, "OverconstrainedError granted",
            {ChromiumCaptureFailure::noMatch}, true},
        // On a blocked site the unmatched camera still fails first; the retry's refusal is the block.
        {"blocked site", ChromiumPermissionSetting::deny, "OverconstrainedError NotAllowedError",
            {ChromiumCaptureFailure::noMatch, ChromiumCaptureFailure::siteBlocked}, false},
        // The user's refusal is no failure to recover from.
        {"refused when asked", ChromiumPermissionSetting::ask, "OverconstrainedError NotAllowedError",
            {ChromiumCaptureFailure::noMatch}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        failures.clear();
        engine().regular->setPermissionResolver(
            [&row](ChromiumMediaPermissionKinds, const std::string&, const std::string&) { return row.setting; });
        std::shared_ptr<ChromiumMediaPermissionRequest> asked;
        engine().runtime->onMediaPermissionRequest = [&](const auto& request) {
            asked = request;
            if (row.allow)
                request->allow();
            else
                request->deny();
        };
        auto made = engine().regular->makePage(engine().server.url("/unmatched.html"), hostWindow());
        ASSERT_TRUE(made);
        auto page = *made;
        EXPECT_TRUE(waitFor([&] { return page->title() == row.title && failures.size() >= row.reported.size(); }))
            << page->title();
        std::vector<ChromiumCaptureFailure> reported;
        for (const auto& failure : failures) {
            reported.push_back(failure.reason);
            EXPECT_EQ(failure.kinds, ChromiumMediaPermissionKinds::camera);
            EXPECT_EQ(failure.chosen, 0u);
            EXPECT_TRUE(failure.current);
        }
        EXPECT_EQ(reported, row.reported);
        EXPECT_EQ(asked != nullptr, row.asked);
        if (asked) {
            EXPECT_EQ(asked->recoveryRetryKinds.rawValue, ChromiumMediaPermissionKinds::camera);
            EXPECT_EQ(asked->recoverySiteChoice.rawValue, 0u);
        }
        engine().runtime->onMediaPermissionRequest = nullptr;
        closeAndWait(page);
    }
    engine().runtime->onCaptureDeviceFailure = nullptr;
    engine().regular->setPermissionResolver(nullptr);
}

TEST_F(EngineFramework, AnAllowedMicrophoneIsReportedCapturingUntilStopped)
{
    engine().regular->setPermissionResolver([](ChromiumMediaPermissionKinds, const std::string&, const std::string&) {
        return ChromiumPermissionSetting::ask;
    });
    engine().runtime->onMediaPermissionRequest = [](const auto& request) { request->allow(); };
    auto made = engine().regular->makePage(engine().server.url("/media.html"), hostWindow());
    ASSERT_TRUE(made);
    auto page = *made;
    ASSERT_TRUE(waitFor([&] { return page->title() == "granted"; })) << page->title();
    EXPECT_TRUE(waitFor([&] { return page->isCapturingMicrophone(); }));
    EXPECT_FALSE(page->isCapturingCamera());
    EXPECT_FALSE(page->stopDisplayCapture()) << "no display to stop";
    EXPECT_TRUE(page->stopMediaCapture());
    EXPECT_TRUE(waitFor([&] { return !page->isCapturingMicrophone(); }));
    EXPECT_FALSE(page->stopMediaCapture()) << "nothing left to stop";

    // The visit keeps its grant until the page moves on to another document.
    const auto site = page->captureSite();
    ASSERT_TRUE(site);
    EXPECT_EQ(site->origin, engine().server.url(""));
    EXPECT_EQ(site->visit.rawValue, ChromiumMediaPermissionKinds::microphone);
    EXPECT_TRUE(site->document.isCurrent());
    ASSERT_TRUE(page->load(engine().server.url("/b.html")));
    ASSERT_TRUE(waitFor([&] { return page->title() == "B"; }));
    EXPECT_FALSE(site->document.isCurrent());
    // A loopback page can capture, so its new document is a site too, without the old grant.
    const auto next = page->captureSite();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->visit.rawValue, 0u);
    EXPECT_TRUE(next->document.isCurrent());
    // A page that cannot capture is no site.
    ASSERT_TRUE(page->load("about:blank"));
    ASSERT_TRUE(waitFor([&] { return page->urlString() == "about:blank"; })) << page->urlString();
    EXPECT_FALSE(page->captureSite());
    engine().runtime->onMediaPermissionRequest = nullptr;
    engine().regular->setPermissionResolver(nullptr);
    closeAndWait(page);
}

TEST_F(EngineFramework, ForeignAndReleasedHandlesAreAnsweredNotFollowed)
{
    const QVKAPI& api = engine().api;
    // Addresses the framework never handed out.
    int notAPage = 0;
    auto* foreign = reinterpret_cast<QVKPage*>(&notAPage);
    auto* foreignContext = reinterpret_cast<QVKContext*>(&notAPage);
    for (QVKPage* page : {static_cast<QVKPage*>(nullptr), foreign}) {
        EXPECT_EQ(api.page_view(page), nullptr);
        EXPECT_EQ(api.page_reload(page), 0);
        EXPECT_EQ(api.page_set_zoom_factor(page, 1.0), 0);
        EXPECT_EQ(api.page_go_to_history_entry(page, 1), 0);
        EXPECT_EQ(api.page_find_with_options(page, "x", 0), -1);
        EXPECT_EQ(api.page_is_closed(page), 1);
        api.page_load_url(page, "http://127.0.0.1:1/");
        api.page_close(page);
        api.page_force_close(page);
        api.page_release(page);
    }
    EXPECT_EQ(api.page_create(foreignContext, "", "about:blank"), nullptr);
    api.context_release(foreignContext);
    EXPECT_EQ(api.context_reset_permission(foreignContext, "http://127.0.0.1", 1), 0);

    // One client per process; a short record gets no identity.
    QVKClientV13 table {};
    table.abi_version = QVK_ABI_VERSION;
    table.struct_size = QVK_CLIENT_V13_SIZE;
    EXPECT_EQ(api.set_client(&table), -1);
    QVKRuntimeInfoV1 shortInfo {8, 0, nullptr, nullptr};
    EXPECT_EQ(api.get_runtime_info(&shortInfo), 0);
    EXPECT_EQ(shortInfo.chromium_version_utf8, nullptr);

    // A handle released by the client is forgotten at once.
    auto page = engine().regular->makePage(std::nullopt, hostWindow());
    ASSERT_TRUE(page);
    QVKPage* released = (*page)->handle();
    EXPECT_NE(api.page_view(released), nullptr);
    closeAndWait(*page);
    EXPECT_EQ(api.page_view(released), nullptr);
    EXPECT_EQ(api.page_is_closed(released), 1);
    api.page_release(released);
    std::optional<std::string> refused;
    api.context_open("..", "", &refused, [](void* user_data, QVKContext* context, const char* error) {
        *static_cast<std::optional<std::string>*>(user_data) = context ? "opened" : (error ? error : "");
    });
    ASSERT_TRUE(waitFor([&] { return refused.has_value(); }));
    EXPECT_EQ(*refused, "The profile key is not a valid profile name.");
}

TEST_F(EngineFramework, ProfileKeysWithPathsAreRefused)
{
    for (const char* key : {"../escape", "a/b", "tab\there"}) {
        std::optional<std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>> opened;
        engine().runtime->openContext(key, std::nullopt, [&](auto result) { opened = std::move(result); });
        ASSERT_TRUE(waitFor([&] { return opened.has_value(); })) << key;
        EXPECT_FALSE(*opened) << key;
    }
    std::optional<std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>> named;
    engine().runtime->openContext("Work", std::nullopt, [&](auto result) { named = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return named.has_value(); }));
    ASSERT_TRUE(*named);
    bool closed = false;
    (**named)->close([&closed](bool result) { closed = result; });
    EXPECT_TRUE(waitFor([&] { return closed; }));
}

TEST_F(EngineFramework, DevToolsOpenInTheirOwnViewAndCloseWithTheFrameworksReport)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    auto opened = page->openDevTools(hostWindow());
    ASSERT_TRUE(opened) << opened.error().description();
    auto session = *opened;
    auto* view = qobject_cast<QWebEngineView*>(static_cast<QWidget*>(session->nativeView()));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view, page->nativeView());
    EXPECT_EQ(view->parentWidget(), nullptr);
    ASSERT_TRUE(waitFor([&] { return view->url().scheme() == QLatin1String("devtools"); }))
        << view->url().toString().toStdString();
    view->resize(600, 400);
    session->setVisible(true);
    EXPECT_TRUE(view->isVisible());
    int closes = 0;
    session->onClose = [&closes] { ++closes; };
    EXPECT_TRUE(session->close());
    EXPECT_FALSE(session->isClosed()) << "closed only by the framework's report";
    ASSERT_TRUE(waitFor([&] { return session->isClosed(); }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(engine().runtime->devToolsSessions.empty());
    EXPECT_FALSE(session->close());
    closeAndWait(page);
}

TEST_F(EngineFramework, AWatchedPageKeepsOnlyTheLinkItOffersAndPlainClicksNavigate)
{
    auto source = openPage("/link.html", "Link");
    ASSERT_TRUE(source);
    auto target = openPage("/a.html", "A");
    ASSERT_TRUE(target);
    source->watchPlenixLinks(true);
    auto* view = qobject_cast<QWebEngineView*>(showView(source));
    ASSERT_NE(view, nullptr);
    const QUrl offered(QString::fromStdString(engine().server.url("/b.html")));

    // Offered while not watched, or with a scheme a page may not open: nothing is kept.
    source->watchPlenixLinks(false);
    view->page()->setProperty("plenixOfferedLink", offered);
    source->watchPlenixLinks(true);
    view->page()->setProperty("plenixOfferedLink", QUrl("javascript:alert(1)"));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(source->pendingLinkCount(), 0u);
    EXPECT_FALSE(target->loadPlenixLink(*source));

    view->page()->setProperty("plenixOfferedLink", offered);
    ASSERT_TRUE(waitFor([&] { return source->pendingLinkCount() == 1; }));
    EXPECT_EQ(source->lastPendingLink(), 1u);
    EXPECT_EQ(source->pendingLinkHost(), "127.0.0.1");
    EXPECT_EQ(source->title(), "Link") << "an offered link leaves the watched page where it was";
    EXPECT_TRUE(target->loadPlenixLink(*source));
    ASSERT_TRUE(waitFor([&] { return target->title() == "B" && !target->isLoading(); }));
    EXPECT_TRUE(waitFor([&] { return source->pendingLinkCount() == 0; }));
    EXPECT_FALSE(target->loadPlenixLink(*source)) << "the link was taken";

    // A plain click in the watched page navigates it as before.
    ASSERT_TRUE(clickUntil(view, [&] { return source->title() == "B"; }));
    EXPECT_EQ(source->pendingLinkCount(), 0u);
    source->setVisible(false);
    closeAndWait(source);
    closeAndWait(target);
}

TEST_F(EngineFramework, ADraggedLinkLoadsOnlyByItsTokenUntilTheDragEnds)
{
    auto source = openPage("/link.html", "Link");
    ASSERT_TRUE(source);
    auto target = openPage("/a.html", "A");
    ASSERT_TRUE(target);
    auto* view = qobject_cast<QWebEngineView*>(showView(source));
    ASSERT_NE(view, nullptr);
    const QUrl dragged(QString::fromStdString(engine().server.url("/b.html")));
    const auto drag = [&](QVariant value) { view->page()->setProperty("plenixDraggedLink", value); };

    // What names no web link loads nothing.
    const struct {
        const char* what;
        QVariant drag;
        std::uint64_t token;
    } refused[] = {
        {"no drag", QVariant(), 7},
        {"another token", QVariantList {QVariant::fromValue(quint64(7)), dragged}, 8},
        {"token 0", QVariantList {QVariant::fromValue(quint64(0)), dragged}, 0},
        {"a script", QVariantList {QVariant::fromValue(quint64(7)), QUrl("javascript:alert(1)")}, 7},
        {"a local file", QVariantList {QVariant::fromValue(quint64(7)), QUrl("file:///etc/passwd")}, 7},
        {"no address", QVariantList {QVariant::fromValue(quint64(7))}, 7},
    };
    for (const auto& row : refused) {
        drag(row.drag);
        EXPECT_FALSE(target->loadPlenixDraggedLink(*source, row.token)) << row.what;
    }
    EXPECT_EQ(target->title(), "A");

    // Its token loads it, as often as asked while the drag lasts; the source stays where it was.
    drag(QVariantList {QVariant::fromValue(quint64(7)), dragged});
    EXPECT_TRUE(target->loadPlenixDraggedLink(*source, 7));
    ASSERT_TRUE(waitFor([&] { return target->title() == "B" && !target->isLoading(); }));
    EXPECT_TRUE(target->loadPlenixDraggedLink(*source, 7));
    EXPECT_EQ(source->title(), "Link");
    drag(QVariant());
    EXPECT_FALSE(target->loadPlenixDraggedLink(*source, 7)) << "the drag ended";
    ASSERT_TRUE(waitFor([&] { return !target->isLoading(); }));
    source->setVisible(false);
    closeAndWait(source);
    closeAndWait(target);
}

// Stands in for the desktop's launcher: QDesktopServices hands it the
// addresses it would open.
class LaunchRecorder final : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> launched;
public slots:
    void open(const QUrl& url) { launched.push_back(url); }
};

class EnginePrompts : public EngineFramework {
protected:
    void TearDown() override
    {
        auto& runtime = *engine().runtime;
        runtime.onJavaScriptDialog = nullptr;
        runtime.onHTTPAuthRequest = nullptr;
        runtime.onFileChooserRequest = nullptr;
        runtime.onExternalProtocolRequest = nullptr;
    }
};

TEST_F(EnginePrompts, DialogAnswersReachThePage)
{
    std::vector<ChromiumJavaScriptDialogRequest::Kind> kinds;
    std::vector<std::string> messages;
    engine().runtime->onJavaScriptDialog = [&](const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) {
        kinds.push_back(request->kind);
        messages.push_back(request->message);
        switch (request->kind) {
        case ChromiumJavaScriptDialogRequest::Kind::prompt:
            EXPECT_EQ(request->defaultText, "default");
            EXPECT_TRUE(request->accept("Ada"));
            break;
        case ChromiumJavaScriptDialogRequest::Kind::confirm:
            // Answered later, while the page waits for it.
            QTimer::singleShot(50, [request] { EXPECT_TRUE(request->accept()); });
            break;
        default:
            EXPECT_TRUE(request->accept());
        }
    };
    auto page = openPage("/questions.html", "answered true Ada");
    ASSERT_TRUE(page);
    using Kind = ChromiumJavaScriptDialogRequest::Kind;
    EXPECT_EQ(kinds, (std::vector<Kind> {Kind::alert, Kind::confirm, Kind::prompt}));
    EXPECT_EQ(messages, (std::vector<std::string> {"hello", "sure?", "name?"}));
    EXPECT_TRUE(engine().runtime->javaScriptDialogs.empty());
    EXPECT_FALSE(page->hasPendingPrompt());
    closeAndWait(page);
}

TEST_F(EnginePrompts, LoadingAnotherAddressAsksTheLeaveQuestionAndStayKeepsThePage)
{
    using Kind = ChromiumJavaScriptDialogRequest::Kind;
    std::vector<Kind> kinds;
    // The loads asked when each question came: a second question for the first load would come
    // before the second load's own, which the page answers only after everything sent before it.
    std::vector<int> askedDuring;
    int loads = 0;
    engine().runtime->onJavaScriptDialog = [&](const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) {
        kinds.push_back(request->kind);
        askedDuring.push_back(loads);
        // Stay the first time, leave the second.
        if (kinds.size() == 1)
            EXPECT_TRUE(request->cancel());
        else
            EXPECT_TRUE(request->accept());
    };
    auto page = openPage("/leave.html", "Leave");
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickInto(page));
    ++loads;
    ASSERT_TRUE(page->load(engine().server.url("/a.html")));
    ASSERT_TRUE(waitFor([&] { return kinds.size() == 1; }));
    EXPECT_EQ(page->urlString(), engine().server.url("/leave.html"));
    EXPECT_EQ(page->title(), "Clicked");

    ++loads;
    ASSERT_TRUE(page->load(engine().server.url("/a.html")));
    ASSERT_TRUE(waitFor([&] { return page->title() == "A"; })) << page->title();
    EXPECT_EQ(kinds, (std::vector<Kind> {Kind::beforeUnload, Kind::beforeUnload}));
    EXPECT_EQ(askedDuring, (std::vector<int> {1, 2})) << "the stay asked once";
    closeAndWait(page);
}

TEST_F(EnginePrompts, BasicAuthenticationWithTheGivenCredentialsLoadsTheProtectedPage)
{
    std::vector<std::string> realms;
    engine().runtime->onHTTPAuthRequest = [&](const std::shared_ptr<ChromiumHTTPAuthRequest>& request) {
        realms.push_back(request->realm);
        EXPECT_EQ(request->requestURL, engine().server.url("/private.html"));
        EXPECT_TRUE(request->firstAttempt);
        EXPECT_TRUE(request->submit("ada", "open sesame"));
    };
    auto page = openPage("/private.html", "Private");
    ASSERT_TRUE(page);
    EXPECT_EQ(realms, std::vector<std::string> {"Plenix"});
    closeAndWait(page);

    // Refused, the page shows the server's refusal. A profile of its own,
    // since the regular one keeps the credentials for the realm.
    int refusals = 0;
    engine().runtime->onHTTPAuthRequest = [&refusals](const std::shared_ptr<ChromiumHTTPAuthRequest>& request) {
        ++refusals;
        EXPECT_TRUE(request->cancel());
    };
    std::optional<std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>> opened;
    engine().runtime->openContext("Refusing", std::nullopt, [&](auto result) { opened = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    auto made = (**opened)->makePage(engine().server.url("/private.html"), hostWindow());
    ASSERT_TRUE(made);
    auto refused = *made;
    ASSERT_TRUE(waitFor([&] { return refusals == 1; }));
    waitFor([&] { return refused->title() == "Private"; }, 1000);
    EXPECT_NE(refused->title(), "Private");
    bool closed = false;
    (**opened)->close([&closed](bool result) { closed = result; });
    EXPECT_TRUE(waitFor([&] { return closed; }));
}

TEST_F(EnginePrompts, AFileInputReceivesTheChosenFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chosen.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plenix");
    file.close();
    std::optional<ChromiumFileChooserRequest::Mode> mode;
    engine().runtime->onFileChooserRequest = [&](const std::shared_ptr<ChromiumFileChooserRequest>& request) {
        mode = request->mode;
        // The click that opened it is still being handled: answer from the loop.
        QTimer::singleShot(0,
            [request, path] { EXPECT_TRUE(request->select({QUrl::fromLocalFile(path).toString().toStdString()})); });
    };
    auto page = openPage("/upload.html", "Upload");
    ASSERT_TRUE(page);
    // Only a click opens a file chooser: click until the page asks.
    auto* view = showView(page);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(clickUntil(view, [&] { return mode.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return page->title() == "chose chosen.txt plenix"; })) << page->title();
    EXPECT_EQ(mode, ChromiumFileChooserRequest::Mode::open);
    closeAndWait(page);
}

TEST_F(EnginePrompts, AMailLinkAsksForItsProtocolAndADenialLaunchesNothing)
{
    LaunchRecorder launcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &launcher, "open");
    std::vector<std::shared_ptr<ChromiumExternalProtocolRequest>> asked;
    engine().runtime->onExternalProtocolRequest = [&](const auto& request) { asked.push_back(request); };
    auto page = openPage("/mailto.html", "Mail");
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickInto(page));
    ASSERT_TRUE(waitFor([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0]->targetURL, "mailto:someone@example.com");
    EXPECT_TRUE(asked[0]->deny());
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_EQ(page->urlString(), engine().server.url("/mailto.html")) << "the page stays where it was";

    // Allowed, the address goes to the desktop's launcher.
    ASSERT_TRUE(clickUntil(static_cast<QWidget*>(page->nativeView()), [&] { return asked.size() >= 2; }));
    EXPECT_TRUE(asked.back()->allow());
    ASSERT_TRUE(waitFor([&] { return !launcher.launched.empty(); }));
    EXPECT_EQ(launcher.launched[0], QUrl(QStringLiteral("mailto:someone@example.com")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    closeAndWait(page);
}

TEST_F(EngineFramework, OnlyAHiddenPageFreezes)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->setPlenixFrozen(true));
    EXPECT_TRUE(page->setPlenixFrozen(false));
    ASSERT_NE(showView(page), nullptr);
    EXPECT_FALSE(page->setPlenixFrozen(true));
    page->setVisible(false);
    closeAndWait(page);
}

TEST_F(EngineFramework, ScrollRestoresAndReadsBack)
{
    auto page = openPage("/long.html", "Long");
    ASSERT_TRUE(page);
    static_cast<QWidget*>(page->nativeView())->resize(400, 300);
    page->restorePlenixScroll({0, 400});
    std::optional<ChromiumPage::Point> read;
    ASSERT_TRUE(waitFor([&] {
        read.reset();
        page->readPlenixScroll([&](ChromiumPage::Point point) { read = point; });
        waitFor([&] { return read.has_value(); }, 2000);
        return read == ChromiumPage::Point {0, 400};
    }));
    EXPECT_EQ(read, (ChromiumPage::Point {0, 400}));
    closeAndWait(page);
}

TEST_F(EngineFramework, APreviewOfAWindowSizedPageFitsFiveHundredAndTwelvePixelsWhileItsSnapshotKeepsItsSize)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    auto* view = static_cast<QWidget*>(page->nativeView());
    view->resize(1272, 792);
    page->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const auto image = [](const std::vector<std::uint8_t>& png) {
        QImage decoded;
        decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
        return decoded;
    };
    // The view has a picture once the page painted into it.
    std::optional<std::optional<ChromiumPage::Bytes>> preview;
    ASSERT_TRUE(waitFor([&] {
        preview.reset();
        page->copyPlenixPreview([&](std::optional<ChromiumPage::Bytes> bytes) { preview = std::move(bytes); });
        return waitFor([&] { return preview.has_value(); }) && *preview;
    }));
    const QImage small = image(**preview);
    const double ratio = view->devicePixelRatioF();
    EXPECT_EQ(small.width(), 512);
    EXPECT_NEAR(small.height(), 512.0 * 792 / 1272, 1.0);
    const auto png = await<ChromiumPage::Bytes>([&](auto done) { page->snapshotPNG(done); });
    ASSERT_TRUE(png && *png);
    EXPECT_EQ(image(**png).size(), QSize(1272, 792) * ratio);
    page->setVisible(false);
    closeAndWait(page);
}

// The centre colour of the page's preview; none when the engine answers without a picture.
std::optional<QColor> previewCentre(const std::shared_ptr<ChromiumPage>& page)
{
    std::optional<std::optional<ChromiumPage::Bytes>> preview;
    page->copyPlenixPreview([&](std::optional<ChromiumPage::Bytes> bytes) { preview = std::move(bytes); });
    if (!waitFor([&] { return preview.has_value(); }) || !*preview)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData((**preview).data(), static_cast<int>((**preview).size()), "PNG"))
        return std::nullopt;
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(EngineFramework, APreviewHoldsOnlyTheCurrentDocumentsPaintedPixels)
{
    auto page = openPage("/blue.html", "Blue");
    ASSERT_TRUE(page);
    auto* view = static_cast<QWidget*>(page->nativeView());
    const auto blue = QColor(0, 0, 0xff), red = QColor(0xff, 0, 0);
    enum class Seen { nothing, blue, red, notBlue };
    struct Step {
        const char* what;
        std::function<void()> act;
        Seen seen;
    };
    const std::vector<Step> steps {
        // A view never shown has painted nothing: a grab would show its clear colour.
        {"never shown", [] {}, Seen::nothing},
        {"shown", [&] { ASSERT_NE(showView(page), nullptr); }, Seen::blue},
        // Until the next document paints, the view shows the one before it.
        {"navigated to a late page",
            [&] {
        ASSERT_TRUE(page->load(engine().server.url("/late-red.html")));
        ASSERT_TRUE(waitFor([&] { return page->isLoading(); }));
         },
            Seen::notBlue},
        {"painted the late page", [] {}, Seen::red},
        {"hidden", [&] { page->setVisible(false); }, Seen::nothing},
        {"shown again", [&] { page->setVisible(true); }, Seen::red},
        };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::optional<QColor> centre = previewCentre(page);
        switch (step.seen) {
        case Seen::nothing:
            EXPECT_FALSE(centre.has_value()) << centre.value_or(QColor()).name().toStdString();
            break;
        case Seen::notBlue:
            // Every picture taken while the late page loads is of the late page.
            for (int taken = 0; taken < 20 && !centre; ++taken)
                centre = previewCentre(page);
            EXPECT_NE(centre.value_or(QColor()), blue);
            break;
        case Seen::blue:
        case Seen::red: {
            const QColor wanted = step.seen == Seen::blue ? blue : red;
            EXPECT_TRUE(waitFor([&] { return (centre = previewCentre(page)) == wanted; }))
                << centre.value_or(QColor()).name().toStdString();
            EXPECT_NE(page->plenixStatus().matching_pixels, 0);
            break;
        }
        }
    }
    EXPECT_TRUE(view->isVisible());
    page->setVisible(false);
    closeAndWait(page);
}

TEST_F(EngineFramework, PinchScalesThePageAndSettlesOnce)
{
    auto page = openPage("/a.html", "A");
    ASSERT_TRUE(page);
    EXPECT_DOUBLE_EQ(page->beginPlenixPinch({10, 10}), 1.0);
    std::vector<double> settled;
    page->updatePlenixPinch(1.25, {10, 10}, [&](double value) { settled.push_back(value); });
    ASSERT_TRUE(waitFor([&] { return !settled.empty(); }));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(settled, std::vector<double> {1.25});
    page->endPlenixPinch({10, 10});
    ASSERT_TRUE(page->zoomFactor());
    EXPECT_DOUBLE_EQ(*page->zoomFactor(), 1.25);
    closeAndWait(page);
}

TEST_F(EnginePrompts, AQuestionStillOpenWhenItsPageClosesIsWithdrawn)
{
    std::shared_ptr<ChromiumJavaScriptDialogRequest> held;
    int cancels = 0;
    bool pendingWhileAsked = false;
    // The page waits for the answer in a loop inside this handler's caller,
    // so the close comes from that loop too.
    engine().runtime->onJavaScriptDialog = [&](const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) {
        held = request;
        request->onCancel = [&cancels] { ++cancels; };
        QTimer::singleShot(200, [&pendingWhileAsked, request] {
            pendingWhileAsked = request->page()->hasPendingPrompt();
            request->page()->forceClose();
        });
    };
    auto made = engine().regular->makePage(engine().server.url("/waiting.html"), hostWindow());
    ASSERT_TRUE(made);
    auto page = *made;
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }));
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(pendingWhileAsked);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(held->isPending());
    EXPECT_FALSE(held->accept());
    EXPECT_TRUE(engine().runtime->javaScriptDialogs.empty());
    EXPECT_TRUE(page->isClosed());
}

// Downloads from the loopback server, each to a destination in a folder of
// its own, recording what the client hears.
class EngineDownloads : public EngineFramework {
protected:
    void SetUp() override
    {
        EngineFramework::SetUp();
        LoopbackServer::releaseHeld = false;
        engine().runtime->onDownload = [this](auto&, const std::shared_ptr<ChromiumDownload>& created) {
            download = created;
            download->onProgress = [this](std::int64_t received, std::int64_t) { lastReceived = received; };
            download->onFinish = [this] { ++finished; };
            download->onFailure = [this](ChromiumDownloadFailure failure) { failures.push_back(failure); };
        };
        page = openPage("/a.html", "A");
        ASSERT_TRUE(page);
    }

    void TearDown() override
    {
        engine().runtime->onDownload = nullptr;
        if (download)
            download->release();
        if (page)
            closeAndWait(page);
    }

    bool start(const char* path)
    {
        return page->load(engine().server.url(path)).has_value() && waitFor([&] { return download != nullptr; });
    }

    std::string destination() const { return QDir(destinationFolder.path()).filePath("saved.bin").toStdString(); }
    std::string destinationURL() const
    {
        return QUrl::fromLocalFile(QString::fromStdString(destination())).toString(QUrl::FullyEncoded).toStdString();
    }

    static QString stagingRoot() { return QDir(QString::fromStdString(userDataRoot())).filePath("Download Staging"); }

    // Every file under the staging root, relative to it.
    static QStringList stagedFiles()
    {
        QStringList files;
        QDirIterator it(stagingRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(stagingRoot()).relativeFilePath(it.next());
        return files;
    }

    static QByteArray contents(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir destinationFolder;
    std::shared_ptr<ChromiumPage> page;
    std::shared_ptr<ChromiumDownload> download;
    std::int64_t lastReceived = 0;
    int finished = 0;
    std::vector<ChromiumDownloadFailure> failures;
};

TEST_F(EngineDownloads, AnAttachmentFinishesExactlyAtItsDestination)
{
    for (const char* path : {"/download/plain", "/download/dotdot", "/download/passwd"}) {
        SCOPED_TRACE(path);
        download.reset();
        finished = 0;
        ASSERT_TRUE(start(path));
        EXPECT_EQ(download->page(), page);
        download->setDestination(destinationURL());
        ASSERT_TRUE(waitFor([&] { return finished == 1 || !failures.empty(); }));
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(contents(destination()), LoopbackServer::downloadBody());
        EXPECT_EQ(QDir(destinationFolder.path()).entryList(QDir::Files), QStringList {"saved.bin"});
        // The web's name chose nothing: nothing beside the staging folders, none left behind.
        EXPECT_TRUE(waitFor([] { return stagedFiles().isEmpty(); }, 15000)) << stagedFiles().join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(QDir(QString::fromStdString(userDataRoot())).filePath("x")));
        EXPECT_FALSE(QFile::exists(QDir(stagingRoot()).filePath("x")));
        download->release();
        QFile::remove(QString::fromStdString(destination()));
    }
}

TEST_F(EngineDownloads, ANewDownloadCarriesNoTicketAndItsRestartCarriesTheOneAskedFor)
{
    ASSERT_TRUE(start("/download/plain"));
    EXPECT_EQ(download->restartTicket(), 0u);
    const auto recovery = download->recovery();
    ASSERT_TRUE(recovery);
    download->setDestination(destinationURL());
    ASSERT_TRUE(waitFor([&] { return finished == 1 || !failures.empty(); }));
    EXPECT_TRUE(recovery->isCurrent()) << "the page still shows what it showed";
    EXPECT_TRUE(recovery->canRestart());
    download->release();
    download.reset();
    EXPECT_FALSE(recovery->restart(0)) << "a restart needs a ticket";
    ASSERT_TRUE(recovery->restart(7));
    ASSERT_TRUE(waitFor([&] { return download != nullptr; }));
    EXPECT_EQ(download->restartTicket(), 7u);
    EXPECT_EQ(download->page(), page);
    download->release();
    download.reset();

    // The page's next download is a new one again.
    ASSERT_TRUE(start("/download/plain"));
    EXPECT_EQ(download->restartTicket(), 0u);
}

TEST_F(EngineDownloads, APausedDownloadResumesAndCompletes)
{
    ASSERT_TRUE(start("/download/held"));
    download->setDestination(destinationURL());
    ASSERT_TRUE(waitFor([&] { return lastReceived > 0; }));
    // While it runs, its only file is the fixed name inside its own staging folder.
    EXPECT_FALSE(stagedFiles().isEmpty());
    for (const QString& staged : stagedFiles()) {
        EXPECT_TRUE(QRegularExpression("^plenix-download-[^/]+/download[^/]*$").match(staged).hasMatch())
            << staged.toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return download->canPause(); }));
    ASSERT_TRUE(download->pause().has_value());
    ASSERT_TRUE(waitFor([&] { return download->isPaused(); }));
    EXPECT_TRUE(download->canResume());
    LoopbackServer::releaseHeld = true;
    ASSERT_TRUE(download->resume().has_value());
    ASSERT_TRUE(waitFor([&] { return finished == 1 || !failures.empty(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(contents(destination()), LoopbackServer::downloadBody());
    EXPECT_EQ(download->pause().error(), ChromiumError::closed());
}

TEST_F(EngineDownloads, ACancelledDownloadLeavesNoFile)
{
    ASSERT_TRUE(start("/download/held"));
    download->setDestination(destinationURL());
    ASSERT_TRUE(waitFor([&] { return lastReceived > 0; }));
    bool cancelled = false;
    download->cancel([&] { cancelled = true; });
    ASSERT_TRUE(waitFor([&] { return cancelled; }));
    LoopbackServer::releaseHeld = true;
    EXPECT_EQ(failures, std::vector<ChromiumDownloadFailure> {CancellationError {}});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(destination())));
    EXPECT_TRUE(QDir(destinationFolder.path()).isEmpty());
    EXPECT_TRUE(waitFor([] { return stagedFiles().isEmpty(); }, 15000)) << stagedFiles().join(' ').toStdString();
}

TEST_F(EngineDownloads, NoDestinationMeansNoFile)
{
    ASSERT_TRUE(start("/download/plain"));
    download->setDestination("http://127.0.0.1/elsewhere.bin");
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<ChromiumDownloadFailure> {CancellationError {}});
    EXPECT_TRUE(waitFor([] { return stagedFiles().isEmpty(); }, 15000)) << stagedFiles().join(' ').toStdString();
}

// Stands where the app's viewport clip stands, above a page's view: takes the PDFs it reports.
class PDFReceiver : public QWidget {
    Q_OBJECT
public:
    struct Report {
        std::string address;
        quint32 length = 0;
        QByteArray bytes;
        nlink_t names = 0; // links to the file when it arrived
    };
    std::vector<Report> reports;

    Q_INVOKABLE void plenixLoadedPDF(const QString& address, int descriptor, quint32 length)
    {
        Report report {address.toStdString(), length, {}, 0};
        struct stat status { };
        if (::fstat(descriptor, &status) == 0)
            report.names = status.st_nlink;
        QFile file;
        if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            report.bytes = file.readAll();
        ::close(descriptor);
        reports.push_back(std::move(report));
    }
};

TEST_F(EngineDownloads, APDFThePageShowsReachesTheParentThatAnswersAsAFileWithoutANameAndNeverAsADownload)
{
    PDFReceiver receiver;
    auto* view = static_cast<QWidget*>(page->nativeView());
    view->setParent(&receiver);
    // The view is the engine's: it leaves the receiver before the receiver goes.
    const auto restore = qScopeGuard([view] { view->setParent(nullptr); });
    receiver.resize(400, 300);
    view->resize(400, 300);
    receiver.show();
    page->setVisible(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "plenixReportPDFs", Qt::DirectConnection));

    // A web page reports nothing; the PDF after it is reported once, with exactly the served bytes.
    struct Row {
        const char* path;
        std::size_t reports;
    };
    const Row rows[] = {{"/b.html", 0}, {"/report.pdf", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(page->load(engine().server.url(row.path)));
        ASSERT_TRUE(waitFor([&] { return receiver.reports.size() == row.reports && !page->isLoading(); }, 30000))
            << receiver.reports.size();
    }
    const auto& report = receiver.reports.front();
    EXPECT_EQ(report.address, engine().server.url("/report.pdf"));
    EXPECT_EQ(report.bytes, LoopbackServer::pdfDocument());
    EXPECT_EQ(report.length, quint32(LoopbackServer::pdfDocument().size()));
    EXPECT_EQ(report.names, nlink_t {0}) << "the fetched file keeps no name on disk";
    EXPECT_EQ(download, nullptr) << "the page's own fetch is not one of the client's downloads";
}

// The fetch folders of a page's PDF reports left in the temporary folder.
QStringList pdfFetchFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("plenix-pdf-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(EngineDownloads, APageClosedWhileItsPDFIsFetchedLeavesNoFolderBehind)
{
    PDFReceiver receiver;
    auto* view = static_cast<QWidget*>(page->nativeView());
    view->setParent(&receiver);
    receiver.resize(400, 300);
    view->resize(400, 300);
    receiver.show();
    page->setVisible(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "plenixReportPDFs", Qt::DirectConnection));
    LoopbackServer::heldReportRequests = 0;
    // Other tests running at the same time fetch PDFs too: only this page's own folder counts.
    const QStringList before = pdfFetchFolders();
    const auto ownFolders = [&] {
        QStringList own;
        for (const QString& name : pdfFetchFolders())
            if (!before.contains(name))
                own.append(name);
        return own;
    };
    ASSERT_TRUE(page->load(engine().server.url("/held-report.pdf")));
    // The fetch has its folder while its second half is held.
    QStringList own;
    ASSERT_TRUE(waitFor([&] { return !(own = ownFolders()).isEmpty(); }, 30000));
    view->setParent(nullptr);
    closeAndWait(page);
    LoopbackServer::releaseHeld = true;
    const auto ownLeft = [&] {
        QStringList left;
        for (const QString& name : own)
            if (QDir(QDir::tempPath()).exists(name))
                left.append(name);
        return left;
    };
    EXPECT_TRUE(waitFor([&] { return ownLeft().isEmpty(); }, 15000)) << ownLeft().join(' ').toStdString();
    EXPECT_TRUE(receiver.reports.empty());
    EXPECT_EQ(download, nullptr);
}

// Waits for a completion whose result type is `Result`.
template <class Result, class Start>
std::optional<Result> settle(Start start)
{
    std::optional<Result> result;
    start([&result](Result value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); });
    return result;
}

std::string dataFailureText(const ChromiumDataFailure& failure)
{
    if (const auto* error = std::get_if<ChromiumError>(&failure))
        return error->description();
    return std::get<ChromiumJSONError>(failure).description;
}

using SitesResult = std::expected<std::vector<ChromiumCookieSite>, ChromiumDataFailure>;

std::optional<std::int64_t> cookieCount(const std::string& site)
{
    const auto sites = settle<SitesResult>([](auto done) { listCookieSites(*engine().regular, done); });
    if (!sites || !*sites)
        return std::nullopt;
    for (const auto& entry : **sites)
        if (entry.site == site)
            return entry.count;
    return 0;
}

std::string fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
}

TEST_F(EngineFramework, CookiesAPageSetAreCountedRemovedAndReplaced)
{
    auto page = openPage("/cookies.html", "Cookies set");
    ASSERT_TRUE(page);
    closeAndWait(page);
    ASSERT_TRUE(waitFor([] { return cookieCount("127.0.0.1") == 2; })) << cookieCount("127.0.0.1").value_or(-1);

    using Done = std::expected<void, ChromiumError>;
    const auto removed = settle<Done>([](auto done) { removeCookies(*engine().regular, {"127.0.0.1", 2}, done); });
    ASSERT_TRUE(removed && *removed) << removed->error().description();
    EXPECT_EQ(cookieCount("127.0.0.1"), 0) << "gone as soon as the removal is answered";

    const std::vector<ChromiumCookie> replacement {
        {"one", "1", "127.0.0.1", "/", std::nullopt, false, false, ChromiumCookie::SameSite::lax},
        {"two", "2", "127.0.0.1", "/", 4.1e9, false, false, ChromiumCookie::SameSite::lax},
        {"three", "3", "", "/", std::nullopt, false, true, ChromiumCookie::SameSite::strict},
        // Another host's cookie cannot be set for this one.
        {"stray", "4", "example.com", "/", std::nullopt, false, false, ChromiumCookie::SameSite::lax},
    };
    using Replaced = std::expected<ChromiumCookieReplacement, ChromiumError>;
    const auto replaced =
        settle<Replaced>([&](auto done) { replaceCookies(*engine().regular, replacement, "127.0.0.1", done); });
    ASSERT_TRUE(replaced && *replaced) << replaced->error().description();
    EXPECT_EQ(**replaced, (ChromiumCookieReplacement {0, 3, 1}));
    EXPECT_EQ(cookieCount("127.0.0.1"), 3);

    using Snapshot = std::expected<ChromiumCookieSnapshot, ChromiumError>;
    const auto snapshot = settle<Snapshot>([](auto done) { cookies(*engine().regular, "127.0.0.1", done); });
    ASSERT_TRUE(snapshot && *snapshot) << snapshot->error().description();
    std::vector<std::string> names;
    for (const auto& cookie : (*snapshot)->cookies)
        names.push_back(cookie.name + "=" + cookie.value + (cookie.expires ? " expires" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"one=1", "three=3", "two=2 expires"}));

    // The page is sent the replaced cookies; the HttpOnly one stays out of its reach.
    auto shown = openPage("/show-cookies.html", "cookies one=1 two=2");
    EXPECT_TRUE(shown) << "the page did not see the replaced cookies";
    if (shown)
        closeAndWait(shown);

    const auto refused = settle<Snapshot>([](auto done) { cookies(*engine().regular, "https://127.0.0.1", done); });
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error().description(), "The host is not a canonical HTTPS host.");

    const auto cleared = settle<Replaced>([](auto done) { replaceCookies(*engine().regular, {}, "127.0.0.1", done); });
    ASSERT_TRUE(cleared && *cleared);
    EXPECT_EQ(**cleared, (ChromiumCookieReplacement {3, 0, 0}));
    EXPECT_EQ(cookieCount("127.0.0.1"), 0);
}

// Cookies count under the registrable domain of their host, and removing a
// site takes the cookies of its subdomains with it.
TEST_F(EngineFramework, CookiesCountUnderTheirRegistrableDomain)
{
    std::vector<std::shared_ptr<ChromiumPage>> pages;
    for (const char* host : {"www.a.test", "a.test", "b.test"}) {
        std::string url = engine().server.url("/one-cookie.html");
        url.replace(url.find("127.0.0.1"), 9, host);
        auto page = engine().regular->makePage(url, hostWindow());
        ASSERT_TRUE(page) << host;
        auto made = *page;
        ASSERT_TRUE(waitFor([&] { return made->title() == "Cookie set"; }))
            << host << " did not load: " << made->title();
        pages.push_back(made);
    }
    ASSERT_TRUE(waitFor([] { return cookieCount("a.test") == 2 && cookieCount("b.test") == 1; }))
        << cookieCount("a.test").value_or(-1) << " " << cookieCount("b.test").value_or(-1);
    EXPECT_EQ(cookieCount("www.a.test"), 0) << "a subdomain is no site of its own";

    using Done = std::expected<void, ChromiumError>;
    const auto removed = settle<Done>([](auto done) { removeCookies(*engine().regular, {"a.test", 2}, done); });
    ASSERT_TRUE(removed && *removed);
    EXPECT_EQ(cookieCount("a.test"), 0);
    EXPECT_EQ(cookieCount("b.test"), 1);
    for (const auto& page : pages)
        closeAndWait(page);
}

// Expiry times at the edges of what a date can hold: a cookie is set while
// its time fits, and one beyond it or already past is refused.
TEST_F(EngineFramework, CookieExpiryTimesAtTheEdgesAreSetOrRefused)
{
    struct Case {
        const char* name;
        double expiry;
        bool set;
    };
    const std::vector<Case> cases {
        {"in this century", 4.1e9, true},
        // Whole seconds this large are even; times a thousand, the next one is 2^63.
        {"the last second a date holds", 9223372036854774.0, true},
        {"the next second", 9223372036854776.0, false},
        {"far beyond", 1e300, false},
        {"the largest number", std::numeric_limits<double>::max(), false},
        {"the epoch", 0.0, false},
        {"the first second a date holds", -9223372036854776.0, false},
        {"the second before it", -9223372036854778.0, false},
        {"far before", -1e300, false},
        {"the lowest number", std::numeric_limits<double>::lowest(), false},
    };
    std::vector<ChromiumCookie> replacement;
    std::vector<std::string> set;
    std::int64_t refused = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "c" + std::to_string(i);
        replacement.push_back(
            {name, "1", "127.0.0.1", "/", cases[i].expiry, false, false, ChromiumCookie::SameSite::lax});
        if (cases[i].set)
            set.push_back(name + " " + cases[i].name);
        else
            ++refused;
    }
    using Replaced = std::expected<ChromiumCookieReplacement, ChromiumError>;
    const auto replaced =
        settle<Replaced>([&](auto done) { replaceCookies(*engine().regular, replacement, "127.0.0.1", done); });
    ASSERT_TRUE(replaced && *replaced) << replaced->error().description();
    EXPECT_EQ((*replaced)->imported, static_cast<std::int64_t>(set.size()));
    EXPECT_EQ((*replaced)->rejected, refused);

    using Snapshot = std::expected<ChromiumCookieSnapshot, ChromiumError>;
    const auto snapshot = settle<Snapshot>([](auto done) { cookies(*engine().regular, "127.0.0.1", done); });
    ASSERT_TRUE(snapshot && *snapshot) << snapshot->error().description();
    std::vector<std::string> found;
    for (const auto& cookie : (*snapshot)->cookies) {
        const std::size_t i = std::stoul(cookie.name.substr(1));
        ASSERT_LT(i, cases.size()) << cookie.name;
        found.push_back(cookie.name + " " + cases[i].name);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, set);
    const auto cleared = settle<Replaced>([](auto done) { replaceCookies(*engine().regular, {}, "127.0.0.1", done); });
    EXPECT_TRUE(cleared && *cleared);
}

// Writes the rule extension's files into `folder`.
bool writeRuleExtension(const QTemporaryDir& folder, const std::vector<std::string>& exceptions,
    const std::string& rules =
        R"([{"id":1,"action":{"type":"block"},"condition":{"urlFilter":"/blocked-resource.txt"}}])")
{
    const auto files = ChromiumBlockingRules::files(rules, exceptions);
    if (!files)
        return false;
    for (const auto& [name, bytes] : *files) {
        QFile file(QDir(folder.path()).filePath(QString::fromStdString(name)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return true;
}

TEST_F(EngineFramework, AnUnpackedRulesExtensionBlocksTheRequestItNamesWhileEnabled)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writeRuleExtension(folder, {}));
    auto& runtime = *engine().runtime;
    auto& context = *engine().regular;
    int changes = 0;
    context.setOnExtensionsChanged([&changes] { ++changes; });

    const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>(
        [&](auto done) { installUnpackedExtension(runtime, fileURL(folder.path()), context, done); });
    ASSERT_TRUE(installed && *installed) << description(installed->error());
    const std::string id = **installed;
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(waitFor([&] { return changes >= 1; }));

    using Listed = std::expected<std::vector<ChromiumExtension>, ChromiumExtensionFailure>;
    const auto list = settle<Listed>([&](auto done) { installedExtensions(runtime, context, done); });
    ASSERT_TRUE(list && *list);
    ASSERT_EQ((*list)->size(), 1u);
    const ChromiumExtension& extension = (*list)->at(0);
    EXPECT_EQ(extension.id, id);
    EXPECT_EQ(extension.name, "Ostrel Content Rules");
    EXPECT_EQ(extension.source, ChromiumExtensionSource::unpacked);
    EXPECT_TRUE(extension.enabled);
    EXPECT_TRUE(extension.userManageable);

    using Done = std::expected<void, ChromiumExtensionFailure>;
    const auto expectTitle = [&](const char* title, const char* step) {
        auto page = openPage("/blockable.html", title);
        EXPECT_TRUE(page) << step;
        if (page)
            closeAndWait(page);
    };
    const auto enable = [&](bool enabled) {
        const auto done = settle<Done>([&](auto reply) { setExtension(runtime, id, enabled, context, reply); });
        ASSERT_TRUE(done && *done) << description(done->error());
    };
    expectTitle("blocked", "the rule blocks the request");
    enable(false);
    expectTitle("loaded", "a disabled extension's rule does nothing");
    enable(true);
    expectTitle("blocked", "enabled again");

    const auto withheld =
        settle<Done>([&](auto reply) { setExtension(runtime, id, engine().server.url("/"), false, context, reply); });
    ASSERT_TRUE(withheld && *withheld) << description(withheld->error());
    expectTitle("loaded", "no access to the page's site");

    const auto action = settle<Done>([&](auto reply) {
        performExtensionAction(runtime, id, *openPage("/a.html", "A"), nullptr, ChromiumExtensionSurface::action,
            reply);
    });
    ASSERT_TRUE(action && !*action);
    const auto* surface = std::get_if<ChromiumExtensionError>(&action->error());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(std::holds_alternative<ChromiumExtensionError::UnsupportedSurface>(surface->value()))
        << surface->description();

    const auto removed = settle<Done>([&](auto reply) { removeExtension(runtime, id, context, reply); });
    ASSERT_TRUE(removed && *removed);
    const auto empty = settle<Listed>([&](auto done) { installedExtensions(runtime, context, done); });
    ASSERT_TRUE(empty && *empty);
    EXPECT_TRUE((*empty)->empty());
    const auto again = settle<Done>([&](auto reply) { removeExtension(runtime, id, context, reply); });
    ASSERT_TRUE(again && !*again) << "an unknown extension is a plain failure";
    EXPECT_TRUE(std::holds_alternative<ChromiumExtensionError>(again->error()));
    context.setOnExtensionsChanged(nullptr);
}

// A third-party rule blocks a request between two sites, never one between two
// hosts of one registrable domain, by the public suffix list.
TEST_F(EngineFramework, AThirdPartyRuleTellsSitesApartByTheirRegistrableDomain)
{
    auto& runtime = *engine().runtime;
    auto& context = *engine().regular;
    QTemporaryDir folder;
    ASSERT_TRUE(writeRuleExtension(folder, {},
        R"([{"id":1,"action":{"type":"block"},"condition":{"urlFilter":"/blocked-resource.txt","domainType":"thirdParty"}}])"));
    const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>(
        [&](auto done) { installUnpackedExtension(runtime, fileURL(folder.path()), context, done); });
    ASSERT_TRUE(installed && *installed) << description(installed->error());

    struct Row {
        const char* page;
        const char* resource;
        const char* title;
    };
    const Row rows[] = {
        {"www.a.test", "a.test", "loaded"},
        {"x.example.co.uk", "y.example.co.uk", "loaded"},
        {"a.co.uk", "b.co.uk", "blocked"},
        {"a.test", "b.test", "blocked"},
    };
    const std::string origin = engine().server.url("");
    const std::string port = origin.substr(origin.rfind(':') + 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.page) + " asks " + row.resource);
        auto page =
            context.makePage(std::string("http://") + row.page + ":" + port + "/fetch-from.html#" + row.resource,
                hostWindow());
        ASSERT_TRUE(page);
        EXPECT_TRUE(waitFor([&] { return (*page)->title() == "loaded" || (*page)->title() == "blocked"; }))
            << (*page)->title();
        EXPECT_EQ((*page)->title(), row.title);
        closeAndWait(*page);
    }
    using Done = std::expected<void, ChromiumExtensionFailure>;
    const auto removed = settle<Done>([&](auto reply) { removeExtension(runtime, **installed, context, reply); });
    EXPECT_TRUE(removed && *removed);
}

TEST_F(EngineFramework, AnExemptedSiteLoadsWhatTheRulesBlockElsewhere)
{
    auto& runtime = *engine().runtime;
    auto& context = *engine().regular;
    std::string origin = engine().server.url("");
    QTemporaryDir folder;
    ASSERT_TRUE(writeRuleExtension(folder, {origin}));
    const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>(
        [&](auto done) { installUnpackedExtension(runtime, fileURL(folder.path()), context, done); });
    ASSERT_TRUE(installed && *installed) << description(installed->error());

    auto exempted = openPage("/blockable.html", "loaded");
    EXPECT_TRUE(exempted) << "the exempted origin's page and its requests pass";
    if (exempted)
        closeAndWait(exempted);
    // The same server under another host name is not exempted.
    auto other =
        engine().regular->makePage("http://localhost:" + origin.substr(origin.rfind(':') + 1) + "/blockable.html",
            hostWindow());
    ASSERT_TRUE(other);
    EXPECT_TRUE(waitFor([&] { return (*other)->title() == "blocked"; })) << (*other)->title();
    closeAndWait(*other);

    using Done = std::expected<void, ChromiumExtensionFailure>;
    const auto removed = settle<Done>([&](auto reply) { removeExtension(runtime, **installed, context, reply); });
    EXPECT_TRUE(removed && *removed);
}

TEST_F(EngineFramework, WebsiteDataOfASiteGoesWithItsCookies)
{
    auto page = openPage("/cookies.html", "Cookies set");
    ASSERT_TRUE(page);
    closeAndWait(page);
    ASSERT_TRUE(waitFor([] { return cookieCount("127.0.0.1") == 2; }));

    using Sites = std::expected<std::vector<std::string>, ChromiumError>;
    const auto sites = settle<Sites>([](auto done) { websiteDataSites(*engine().regular, done); });
    ASSERT_TRUE(sites && *sites);
    EXPECT_NE(std::find((*sites)->begin(), (*sites)->end(), "127.0.0.1"), (*sites)->end());

    using Done = std::expected<void, ChromiumError>;
    const auto since = settle<Done>([](auto done) {
        removeWebsiteData(*engine().regular, ChromiumWebsiteDataCategories::siteData(), std::nullopt,
            ChromiumTime {std::chrono::duration<double>(1.0e9)}, done);
    });
    ASSERT_TRUE(since && !*since) << "a start time cannot be honoured, so nothing goes";
    EXPECT_EQ(cookieCount("127.0.0.1"), 2);

    const auto removed = settle<Done>([](auto done) { removeWebsiteData(*engine().regular, "127.0.0.1", done); });
    ASSERT_TRUE(removed && *removed) << removed->error().description();
    EXPECT_EQ(cookieCount("127.0.0.1"), 0);
    const auto cache = settle<Done>([](auto done) { clearCache(*engine().regular, done); });
    EXPECT_TRUE(cache && *cache);
}

// Host names carry no case, so a site named in capitals loses its data too.
TEST_F(EngineFramework, ASiteNamedInAnyCaseLosesItsCookies)
{
    using Done = std::expected<void, ChromiumError>;
    struct Case {
        const char* name;
        std::function<void(std::function<void(Done)>)> remove;
    };
    const std::vector<Case> cases {
        {"website data of the site", [](auto done) { removeWebsiteData(*engine().regular, "LocalHost", done); }},
        {"the site's cookies",
            [](auto done) {
        removeCookies(*engine().regular, {"LOCALHOST", 2}, done);
         }},
        };
    const std::string origin = engine().server.url("");
    const std::string address = "http://localhost:" + origin.substr(origin.rfind(':') + 1) + "/cookies.html";
    for (const auto& c : cases) {
        auto page = engine().regular->makePage(address, hostWindow());
        ASSERT_TRUE(page) << c.name;
        EXPECT_TRUE(waitFor([&] { return (*page)->title() == "Cookies set"; })) << c.name;
        closeAndWait(*page);
        ASSERT_TRUE(waitFor([] { return cookieCount("localhost") == 2; })) << c.name;
        const auto removed = settle<Done>(c.remove);
        ASSERT_TRUE(removed && *removed) << c.name << ": " << removed->error().description();
        EXPECT_EQ(cookieCount("localhost"), 0) << c.name;
    }
}

TEST_F(EngineFramework, InstalledExtensionsAreFoundAgainWhenTheirProfileReopens)
{
    auto& runtime = *engine().runtime;
    using Opened = std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>;
    const auto open = [&] {
        return settle<Opened>([&](auto done) { runtime.openContext("Keeps", std::nullopt, done); });
    };
    QTemporaryDir folder;
    ASSERT_TRUE(writeRuleExtension(folder, {}));
    auto first = open();
    ASSERT_TRUE(first && *first);
    const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>(
        [&](auto done) { installUnpackedExtension(runtime, fileURL(folder.path()), ***first, done); });
    ASSERT_TRUE(installed && *installed);
    using Done = std::expected<void, ChromiumExtensionFailure>;
    const auto disabled = settle<Done>([&](auto reply) { setExtension(runtime, **installed, false, ***first, reply); });
    ASSERT_TRUE(disabled && *disabled);
    std::optional<bool> closed;
    (**first)->close([&](bool done) { closed = done; });
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }) && *closed);

    auto second = open();
    ASSERT_TRUE(second && *second);
    using Listed = std::expected<std::vector<ChromiumExtension>, ChromiumExtensionFailure>;
    const auto list = settle<Listed>([&](auto done) { installedExtensions(runtime, ***second, done); });
    ASSERT_TRUE(list && *list);
    ASSERT_EQ((*list)->size(), 1u);
    EXPECT_EQ((*list)->at(0).id, **installed);
    EXPECT_FALSE((*list)->at(0).enabled) << "the user's choice is kept";
    std::optional<bool> closedAgain;
    (**second)->close([&](bool done) { closedAgain = done; });
    waitFor([&] { return closedAgain.has_value(); });
}

TEST_F(EngineFramework, ExtensionsTheEngineCannotRunAreRefusedWithTheirReason)
{
    const QByteArray rules = R"([{"id":1,"action":{"type":"block"},"condition":{"urlFilter":"x"}}])";
    const auto manifest = [](const char* resources) {
        return QByteArray(
                   R"({"manifest_version":3,"name":"N","version":"1","declarative_net_request":{"rule_resources":[)")
            + resources + "]}}";
    };
    struct Case {
        const char* name;
        QByteArray manifest;
        QByteArray rules;
        std::string message;
    };
    const std::vector<Case> cases {
        {"a background script",
            R"({"manifest_version":3,"name":"N","version":"1","background":{"service_worker":"a.js"}})", rules,
            "The engine runs only declarative request rules, and this extension needs scripts."},
        {"no rules", R"({"manifest_version":3,"name":"N","version":"1"})", rules,
            "The extension has no declarative request rules for the engine to run."},
        {"no name", R"({"manifest_version":3,"version":"1"})", rules,
            "The extension's manifest lacks its name, version or manifest version."},
        {"not JSON", "{", rules, "The extension has no readable manifest.json."},
        {"rules outside the folder", manifest(R"({"id":"r","enabled":true,"path":"../outside.json"})"), rules,
            "A rule resource of the extension is missing or lies outside its folder."},
        {"rules that are not a list", manifest(R"({"id":"r","enabled":true,"path":"rules.json"})"), "{}",
            "A rule resource of the extension is not a JSON array of rules."},
        {"a redirect rule", manifest(R"({"id":"r","enabled":true,"path":"rules.json"})"),
            R"([{"id":1,"action":{"type":"redirect"},"condition":{"urlFilter":"x"}}])",
            "The engine runs only block and allow request rules."},
    };
    QTemporaryDir parent;
    // A rule file next to the extension's folder, which it must not reach.
    QFile outside(QDir(parent.path()).filePath("outside.json"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(rules);
    outside.close();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString folder = QDir(parent.path()).filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto& [name, bytes] :
            {std::pair {"manifest.json", cases[i].manifest}, std::pair {"rules.json", cases[i].rules}}) {
            QFile file(QDir(folder).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>(
            [&](auto done) { installUnpackedExtension(*engine().runtime, fileURL(folder), *engine().regular, done); });
        ASSERT_TRUE(installed && !*installed) << cases[i].name;
        EXPECT_EQ(description(installed->error()), cases[i].message) << cases[i].name;
    }
    using Listed = std::expected<std::vector<ChromiumExtension>, ChromiumExtensionFailure>;
    const auto list =
        settle<Listed>([](auto done) { installedExtensions(*engine().runtime, *engine().regular, done); });
    ASSERT_TRUE(list && *list);
    EXPECT_TRUE((*list)->empty());
}

// A pipe nobody writes to blocks whoever opens it, and a device never ends:
// neither may be read as an extension's manifest or a password file.
TEST_F(EngineFramework, FilesThatAreNotPlainFilesAreRefusedUnread)
{
    QTemporaryDir parent;
    const auto pipe = [&](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const auto device = [&](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        bool extension; // else a password file
        std::string message;
    };
    const std::vector<Case> cases {
        {"a pipe as the manifest", pipe, true, "The extension has no readable manifest.json."},
        {"a pipe as the password file", pipe, false, "The password CSV could not be read."},
        {"the manifest linked to a device", device, true, "The extension has no readable manifest.json."},
        {"the password file linked to a device", device, false, "The password CSV could not be read."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString folder = QDir(parent.path()).filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder)) << c.name;
        const QString path = QDir(folder).filePath(c.extension ? "manifest.json" : "passwords.csv");
        ASSERT_TRUE(c.make(path)) << c.name;
        std::string failure;
        if (c.extension) {
            const auto installed = settle<std::expected<std::string, ChromiumExtensionFailure>>([&](auto done) {
                installUnpackedExtension(*engine().runtime, fileURL(folder), *engine().regular, done);
            });
            ASSERT_TRUE(installed && !*installed) << c.name;
            failure = description(installed->error());
        } else {
            using Imported = std::expected<ChromiumPasswordImportCounts, ChromiumDataFailure>;
            const auto imported =
                settle<Imported>([&](auto done) { importPasswords(*engine().regular, fileURL(path), done); });
            ASSERT_TRUE(imported && !*imported) << c.name;
            failure = dataFailureText(imported->error());
        }
        EXPECT_EQ(failure, c.message) << c.name;
    }
}

// A keyring in memory, standing in where no keyring daemon runs.
struct MemoryKeyring {
    static inline std::map<std::string, QByteArray> secrets;
    static inline std::map<std::string, int> writes;
    static inline bool available = true;
    // Until it holds, reads are answered only after the event loop turns, as
    // the system keyring answers.
    static inline std::function<bool()> answerWhen;
    // A length to report instead of the secret's own, as a faulty keyring might.
    static inline std::optional<size_t> claimedLength;
    static int read(void*, const char* account, unsigned char* secret, size_t capacity, size_t* length)
    {
        if (!available)
            return 2;
        // The answer is the keyring's state when asked, whenever it arrives.
        const auto found = secrets.find(account);
        const std::optional<QByteArray> stored = found == secrets.end() ? std::nullopt : std::optional(found->second);
        if (answerWhen)
            waitFor(answerWhen);
        if (!stored)
            return 1;
        *length = std::min<size_t>(capacity, static_cast<size_t>(stored->size()));
        std::memcpy(secret, stored->constData(), *length);
        if (claimedLength)
            *length = *claimedLength;
        return 0;
    }
    static int write(void*, const char* account, const unsigned char* secret, size_t length)
    {
        if (!available)
            return 1;
        secrets[account] = QByteArray(reinterpret_cast<const char*>(secret), static_cast<int>(length));
        ++writes[account];
        return 0;
    }
};

// Hands the framework the keyring in memory for as long as it lives.
class MemoryKeyringInUse {
public:
    MemoryKeyringInUse()
    {
        void* framework = ::dlopen(QVK_ENGINE_FRAMEWORK, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (framework)
            m_use = reinterpret_cast<PlenixEngineUseKeyringFunction>(::dlsym(framework, "PlenixEngineUseKeyring"));
        if (m_use)
            m_use(&m_keyring);
    }
    ~MemoryKeyringInUse()
    {
        if (m_use)
            m_use(nullptr);
    }
    MemoryKeyringInUse(const MemoryKeyringInUse&) = delete;
    MemoryKeyringInUse& operator=(const MemoryKeyringInUse&) = delete;
    explicit operator bool() const { return m_use != nullptr; }

private:
    PlenixEngineKeyringV1 m_keyring {nullptr, &MemoryKeyring::read, &MemoryKeyring::write};
    PlenixEngineUseKeyringFunction m_use = nullptr;
};

// Writes `text` to `name` in `folder` and gives its path.
QString writtenFile(const QTemporaryDir& folder, const char* name, const QByteArray& text)
{
    const QString path = QDir(folder.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// Every file under `root` that holds `needle`.
QStringList filesHolding(const QString& root, const QByteArray& needle)
{
    QStringList holding;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            holding << file.fileName();
    }
    return holding;
}

TEST_F(EngineFramework, ImportedPasswordsAreCountedAndNeverStoredInTheClear)
{
    const MemoryKeyringInUse keyring;
    ASSERT_TRUE(keyring);

    QTemporaryDir outside;
    const QString csv = QDir(outside.path()).filePath("passwords.csv");
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("name,url,username,password,note\r\n"
               "one,https://one.example.com/login,ada,Plenix-pass-one-4711,\r\n"
               "two,https://two.example.com/,\"grace, h\",\"Plenix-pass-\"\"two\"\"-4712\",note\r\n"
               "three,http://127.0.0.1:8080/,linus,Plenix-pass-three-4713,\r\n");
    file.close();

    using Imported = std::expected<ChromiumPasswordImportCounts, ChromiumDataFailure>;
    const auto import = [&] {
        return settle<Imported>([&](auto done) { importPasswords(*engine().regular, fileURL(csv), done); });
    };
    const auto first = import();
    ASSERT_TRUE(first && *first) << dataFailureText(first->error());
    EXPECT_EQ(**first, (ChromiumPasswordImportCounts {3, 0, 0, 0}));
    const auto second = import();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, (ChromiumPasswordImportCounts {0, 3, 0, 0}));

    // Known logins, a changed password, a row without one, a login of
    // another site and an address that is not a web site.
    const QString more = QDir(outside.path()).filePath("more.csv");
    QFile moreFile(more);
    ASSERT_TRUE(moreFile.open(QIODevice::WriteOnly));
    moreFile.write("url,username,password\n"
                   "https://one.example.com/other,ada,Plenix-pass-one-4711\n"
                   "https://one.example.com/,ada,Plenix-changed-4714\n"
                   "https://four.example.com/,bob,\n"
                   "https://four.example.com/,bob,Plenix-pass-four-4715\n"
                   "ftp://files.example.com/,eve,Plenix-pass-five-4716\n");
    moreFile.close();
    const auto third = settle<Imported>([&](auto done) { importPasswords(*engine().regular, fileURL(more), done); });
    ASSERT_TRUE(third && *third);
    EXPECT_EQ(**third, (ChromiumPasswordImportCounts {1, 1, 1, 2}));

    const QString profile = QString::fromStdString(userDataRoot());
    for (const QByteArray& password : {QByteArray("Plenix-pass-one-4711"), QByteArray("Plenix-pass-\"two\"-4712"),
             QByteArray("Plenix-pass-three-4713"), QByteArray("Plenix-pass-four-4715"), QByteArray("pass-one")})
        EXPECT_EQ(filesHolding(profile, password), QStringList()) << password.constData();
    ASSERT_EQ(MemoryKeyring::secrets.size(), 1u) << "one key for the profile";
    EXPECT_EQ(filesHolding(profile, MemoryKeyring::secrets.begin()->second), QStringList())
        << "the key stays in the keyring";

    // Without a keyring nothing is imported at all.
    MemoryKeyring::available = false;
    const auto refused = import();
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(std::get<ChromiumError>(refused->error()).description(),
        "No keyring is available to protect imported passwords, so none were imported.");
    MemoryKeyring::available = true;
}

// Two imports into a profile without a key yet: the second waits for the key
// the first makes, so both sets of logins stay readable under one key.
TEST_F(EngineFramework, PasswordImportsStartedTogetherShareOneKey)
{
    const MemoryKeyringInUse keyring;
    ASSERT_TRUE(keyring);
    auto& runtime = *engine().runtime;
    using Opened = std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>;
    const auto opened = settle<Opened>([&](auto done) { runtime.openContext("Together", std::nullopt, done); });
    ASSERT_TRUE(opened && *opened);
    ChromiumContext& context = ***opened;

    QTemporaryDir outside;
    const QString first = writtenFile(outside, "first.csv",
        "url,username,password\n"
        "https://one.example.com/,ada,Plenix-first-1\n"
        "https://two.example.com/,ada,Plenix-first-2\n");
    const QString second = writtenFile(outside, "second.csv",
        "url,username,password\n"
        "https://three.example.com/,bob,Plenix-second-3\n"
        "https://four.example.com/,bob,Plenix-second-4\n");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());

    using Imported = std::expected<ChromiumPasswordImportCounts, ChromiumDataFailure>;
    std::optional<Imported> secondResult;
    bool secondStarted = false;
    // The keyring holds its first answer until the second import has begun.
    MemoryKeyring::answerWhen = [&] { return secondStarted; };
    QTimer::singleShot(0, [&] {
        secondStarted = true;
        importPasswords(context, fileURL(second), [&](Imported result) { secondResult = std::move(result); });
    });
    const auto firstResult = settle<Imported>([&](auto done) { importPasswords(context, fileURL(first), done); });
    MemoryKeyring::answerWhen = nullptr;
    ASSERT_TRUE(waitFor([&] { return secondResult.has_value(); }));
    ASSERT_TRUE(firstResult && *firstResult) << dataFailureText(firstResult->error());
    ASSERT_TRUE(*secondResult) << dataFailureText(secondResult->error());
    EXPECT_EQ(**firstResult, (ChromiumPasswordImportCounts {2, 0, 0, 0}));
    EXPECT_EQ(**secondResult, (ChromiumPasswordImportCounts {2, 0, 0, 0}));
    EXPECT_EQ(MemoryKeyring::writes["Passwords Together"], 1) << "one key made for the profile";

    // Every login of both files is found again under that key.
    for (const QString& file : {first, second}) {
        const auto again = settle<Imported>([&](auto done) { importPasswords(context, fileURL(file), done); });
        ASSERT_TRUE(again && *again) << dataFailureText(again->error());
        EXPECT_EQ(**again, (ChromiumPasswordImportCounts {0, 2, 0, 0}));
    }
    std::optional<bool> closed;
    context.close([&](bool done) { closed = done; });
    waitFor([&] { return closed.has_value(); });
}

// A keyring that reports more bytes than the engine's buffer holds is not
// believed: nothing is read past the buffer and nothing is imported.
TEST_F(EngineFramework, AKeyOfTheWrongLengthImportsNothing)
{
    const MemoryKeyringInUse keyring;
    ASSERT_TRUE(keyring);
    QTemporaryDir outside;
    const QString csv = writtenFile(outside, "passwords.csv",
        "url,username,password\nhttps://length.example.com/,ada,Plenix-length-1\n");
    ASSERT_FALSE(csv.isEmpty());
    using Imported = std::expected<ChromiumPasswordImportCounts, ChromiumDataFailure>;
    const auto import = [&] {
        return settle<Imported>([&](auto done) { importPasswords(*engine().regular, fileURL(csv), done); });
    };
    // The profile's key is made and kept first.
    const auto made = import();
    ASSERT_TRUE(made && *made) << dataFailureText(made->error());
    struct Case {
        const char* name;
        size_t length;
    };
    const std::vector<Case> cases {
        {"one byte short", 31},
        {"one byte more than the key", 33},
        {"the whole buffer", 64},
        {"one byte past the buffer", 65},
        {"far past the buffer", size_t {1} << 28},
        {"the largest length", std::numeric_limits<size_t>::max()},
    };
    for (const Case& c : cases) {
        MemoryKeyring::claimedLength = c.length;
        const auto refused = import();
        MemoryKeyring::claimedLength.reset();
        ASSERT_TRUE(refused && !*refused) << c.name;
        EXPECT_EQ(dataFailureText(refused->error()),
            "No keyring is available to protect imported passwords, so none were imported.")
            << c.name;
    }
    const auto kept = import();
    ASSERT_TRUE(kept && *kept) << dataFailureText(kept->error());
    EXPECT_EQ((*kept)->existing, 1) << "the saved login is still readable";
}

TEST(EngineSources, NoExportAnswersThatItIsNotBuilt)
{
    QDirIterator it(QStringLiteral(PLENIX_SOURCE_DIR "/engine/framework"), {"*.cpp", "*.h"}, QDir::Files);
    int read = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll().toLower();
        ++read;
        for (const char* phrase : {"support this yet", "not supported yet", "unsupportedtext", "not built yet"})
            EXPECT_FALSE(text.contains(phrase)) << file.fileName().toStdString() << " says " << phrase;
    }
    EXPECT_GT(read, 10);
}

} // namespace

#include "FrameworkTest.moc"

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // The engine reads its profile root from the process's arguments.
    static std::string userDataDir = "--user-data-dir=" + userDataRoot();
    const bool root = ::geteuid() == 0;
    // Fake capture devices, so a media request reaches the permission question.
    const auto flags = plenix::engine::host::chromiumFlags("--use-fake-device-for-media-stream", {}, root);
    // The switches go on the command line, after the marker that hands them to the
    // engine, rather than in its environment variable, which is split at blanks:
    // every *.test and *.co.uk host is this machine, so pages of several sites come
    // from the loopback server.
    static std::vector<std::string> switches {argv[0], userDataDir, "--webEngineArgs",
        "--host-resolver-rules=MAP *.test 127.0.0.1,MAP *.co.uk 127.0.0.1"};
    for (const QString& flag : QString::fromStdString(flags).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        switches.push_back(flag.toStdString());
    static std::vector<char*> arguments;
    for (std::string& entry : switches)
        arguments.push_back(entry.data());
    arguments.push_back(nullptr);
    static int count = static_cast<int>(switches.size());
    unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (root)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(count, arguments.data());
    plenix::platform::recordMainThread();
    const int result = RUN_ALL_TESTS();
    // The runtime stops as the app would quit: pages and profiles go first.
    if (started && started->runtime) {
        started->runtime->requestQuit();
        QApplication::exec();
    }
    return result;
}
