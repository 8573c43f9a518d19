// The private window in the real bundle: Ctrl+Shift+N over a regular window opens the dark
// "Private Window" one cascade step from it, a loopback address typed into its editor opens in
// a tab of its board (the page stores a day-long cookie and localStorage with a fresh token, then
// turns green when it sees its cookie), Ctrl+Shift+W closes it and the private context with it.
// A second tab opened with Ctrl+T and a popup of that tab's link stay in the private window;
// its own File menu closes its tabs, and the last closed closes the window, and saves the PDF a
// tab shows to the file the user types. A private tab enters focus mode by Space and by its
// header's control, where a held link opens the link preview in the private context.
// After the quit the token is in no file under the test's data root and no row of the library
// names it.

#include "BundleBarMenus.h"
#include "BundleCamera.h"
#include "BundleHeldLink.h"
#include "support/FilesHolding.h"
#include "support/StoringPage.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

#include <fstream>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

namespace plenix::testing {
namespace {

constexpr QRgb red = qRgb(0xff, 0, 0);
constexpr QRgb green = qRgb(0, 0xff, 0);
constexpr QRgb blue = qRgb(0, 0, 0xff);
constexpr QRgb yellow = qRgb(0xff, 0xff, 0);
constexpr QRgb privateWindowColour = qRgb(0x1e, 0x1e, 0x22);

// "table.column" of every library cell whose text holds `token`; "unreadable" when the library
// cannot be read.
std::vector<std::string> libraryCellsHolding(const fs::path& library, const std::string& token)
{
    sqlite3* db = nullptr;
    std::vector<std::string> found;
    if (sqlite3_open_v2((library / "library.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"unreadable"};
    }
    std::vector<std::pair<std::string, std::string>> columns;
    sqlite3_stmt* listing = nullptr;
    const char* query =
        "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'";
    if (sqlite3_prepare_v2(db, query, -1, &listing, nullptr) == SQLITE_OK)
        while (sqlite3_step(listing) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(listing, 0)),
                reinterpret_cast<const char*>(sqlite3_column_text(listing, 1)));
    sqlite3_finalize(listing);
    if (columns.empty())
        found.push_back("unreadable");
    for (const auto& [table, column] : columns) {
        // Names come from the library's own schema; the token is bound.
        const std::string sql =
            "SELECT count(*) FROM \"" + table + "\" WHERE instr(CAST(\"" + column + "\" AS TEXT), ?1) > 0";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, token.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0)
                found.push_back(table + "." + column);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

bool nearColour(QRgb pixel, QRgb wanted, int tolerance = 12)
{
    return std::abs(qRed(pixel) - qRed(wanted)) <= tolerance && std::abs(qGreen(pixel) - qGreen(wanted)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(wanted)) <= tolerance;
}

class BundlePrivateWindow : public BundleBarMenus {
protected:
    // The viewable window that is not `regular` and has its size, once there is one.
    std::optional<QRect> privateWindowBeside(const QRect& regular)
    {
        for (const QRect& viewable : viewableWindows())
            if (viewable != regular && viewable.size() == regular.size())
                return viewable;
        return std::nullopt;
    }
    bool loggedWithin(QProcess& process, const char* line)
    {
        return waitFor(
            process, [&] { return m_output.contains(QLatin1String(line)); }, std::chrono::seconds(20));
    }
    // Ctrl+Shift+N, pressed again while no private window opens: a loaded window may take the
    // keyboard late.
    bool pressNewPrivateWindow(QProcess& process, const QRect& area)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(area.center().x(), area.bottom() - 60))
                return false;
            QThread::msleep(300);
            const bool pressed = xtestKey("Control_L", true) && xtestKey("Shift_L", true) && xtestKeys({"n"})
                && xtestKey("Shift_L", false) && xtestKey("Control_L", false);
            if (!pressed)
                return false;
            if (waitFor(
                    process, [&] { return m_output.contains("A private window opens at "); }, std::chrono::seconds(10)))
                return true;
        }
        return false;
    }
};

// One landscape page filled red, as a PDF; made once, since each writing differs in its dates.
const QByteArray& redDocument()
{
    static const QByteArray document = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        {
            QPainter painter(&writer);
            painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(red));
        }
        return bytes;
    }();
    return document;
}

// The pages of a private board under /<token>/: the storing page at "/", a blue page that is one
// link opening "popup" in a new tab, and the yellow popup; each keeps the token in a day-long
// cookie and in localStorage.
void boardPages(QTcpSocket* socket, const QByteArray& path, const QByteArray& request)
{
    const QList<QByteArray> parts = path.split('/');
    const QByteArray key = parts.size() > 1 ? parts[1] : QByteArray();
    const QByteArray leaf = parts.size() > 2 ? parts[2] : QByteArray();
    if (leaf.isEmpty())
        return storingPage(socket, path, request);
    const QByteArray store = "<script>localStorage.setItem('token', '" + key + "');</script>";
    const QByteArray cookie = "Set-Cookie: " + leaf + "=" + key + "; Max-Age=86400; Path=/\r\n";
    if (leaf == "camera")
        return LoopbackHttp::respond(socket, "text/html", clickCameraPage, "200 OK", cookie);
    if (leaf.endsWith(".pdf")) {
        return LoopbackHttp::respond(socket, "application/pdf", redDocument());
    }
    if (leaf == "held") {
        // Blue, with a green link in its top-left corner to a red page.
        const QByteArray body =
            "<!doctype html><html style='height:100%'><body style='margin:0;height:100%;background:#0000ff'>" + store
            + "<a href='/" + key
            + "/next' style='position:absolute;left:0;top:0;width:160px;height:120px;"
              "display:block;background:#00c000'></a></body></html>";
        return LoopbackHttp::respond(socket, "text/html", body, "200 OK", cookie);
    }
    if (leaf == "next") {
        const QByteArray body =
            "<!doctype html><html style='height:100%'><body style='margin:0;height:100%;background:#ff0000'>" + store
            + "</body></html>";
        return LoopbackHttp::respond(socket, "text/html", body, "200 OK", cookie);
    }
    if (leaf == "link") {
        const QByteArray body = "<!doctype html><html style='height:100%'><body style='margin:0;height:100%'>" + store
            + "<a href='/" + key
            + "/popup' target='_blank' style='display:block;height:100%;background:#0000ff'></a>"
              "</body></html>";
        return LoopbackHttp::respond(socket, "text/html", body, "200 OK", cookie);
    }
    const QByteArray body =
        "<!doctype html><html style='height:100%'><body style='margin:0;height:100%;background:#ffff00'>" + store
        + "</body></html>";
    LoopbackHttp::respond(socket, "text/html", body, "200 OK", cookie);
}

class BundlePrivatePage : public BundlePrivateWindow {
protected:
    // The bundle over one red frame, Ctrl+Shift+N, and the storing page typed into the private
    // window's editor: the window checked on the screen, its page green.
    // `shows` tells when the page's colour shows as it should; by default it fills its box over
    // half the window's width.
    void openStoredPage(QProcess& process, const char* screenshot, const char* leaf = "", QRgb colour = green,
        std::function<bool(const ColourArea&)> shows = {}, const QList<std::pair<QString, QString>>& switches = {})
    {
        if (!shows)
            shows = [this](
                        const ColourArea& page) { return page.fillsBox() && page.box.width() > m_window.width() / 2; };
        m_site = std::make_unique<ThreadedSite>(boardPages);
        m_pages = std::make_unique<ColourPages>();
        plenix::host::testing::writeFramesShowing(m_root / "library", {m_pages->address(red)});
        start(process, switches);
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        const std::optional<QRect> onScreen = shownArea(process);
        ASSERT_TRUE(onScreen) << m_output.toStdString();
        const QRect area = *onScreen;
        ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, red).fillsBox(); }))
            << m_output.toStdString();
        m_regular = area.adjusted(0, -windowMenuBarHeight, 0, 0);

        // The private window: the opener's size one cascade step away where the screen has
        // room, and its private context opening.
        ASSERT_TRUE(pressNewPrivateWindow(process, area)) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = privateWindowBeside(m_regular)).has_value(); }))
            << m_output.toStdString();
        m_window = *window;
        const QRect screenArea = application().primaryScreen()->geometry();
        const QPoint expected(std::max(screenArea.left(),
                                  std::min(m_regular.left() + 22, screenArea.right() + 1 - m_regular.width())),
            std::max(screenArea.top(), std::min(m_regular.top() + 22, screenArea.bottom() + 1 - m_regular.height())));
        EXPECT_EQ(m_window.topLeft(), expected) << "opener at " << m_regular.x() << "," << m_regular.y();
        EXPECT_TRUE(logged(process, "Private contexts open: 1")) << m_output.toStdString();

        // The address typed into the editor, which has the keyboard once the window is key, and Return.
        ASSERT_TRUE(loggedWithin(process, "The private window shows its editor")) << m_output.toStdString();
        ASSERT_TRUE(xtestType(m_site->url(("/" + m_token + "/" + leaf).c_str())));
        ASSERT_TRUE(xtestKeys({"Return"}));
        ASSERT_TRUE(logged(process, "The private window loads its page")) << m_output.toStdString();
        QImage screen;
        ColourArea page;
        const bool shown = waitFor(
            process,
            [&] {
            screen = grabScreen();
            page = colourArea(screen, m_window, colour);
            return shows(page);
            },
            std::chrono::seconds(30));
        save(screen, m_window, screenshot);
        ASSERT_TRUE(shown) << "magenta: the page saw no cookie\n" << m_output.toStdString();
        m_pageShown = m_output.size();
        // Dark above the page, whatever the desktop's theme.
        const QRgb top = screen.pixel(m_window.left() + 4, m_window.top() + 4);
        EXPECT_TRUE(nearColour(top, privateWindowColour)) << std::hex << top;
        EXPECT_GT(page.box.top(), m_window.top() + 52);
    }
    // After the quit: the token in no file and no library cell; the regular frame's page, the
    // scan's control, in the library.
    // The private contexts the regular window's memory sample reports, -1 before one is written.
    std::int64_t sampledPrivateContexts() const
    {
        std::ifstream in(m_root / "telemetry" / "memory-sample.json");
        const auto sample = nlohmann::json::parse(in, nullptr, false);
        return sample.is_object() ? sample.value("private_contexts", std::int64_t(-1)) : -1;
    }

    void expectNothingLeftBehind()
    {
        // Nor in the log: nothing of a private page (its address, its title) is told.
        EXPECT_FALSE(m_output.contains(QString::fromStdString(m_token))) << m_output.toStdString();
        EXPECT_EQ(filesHolding(m_token, {QString::fromStdString(m_root.string()), QDir::homePath()}),
            std::vector<std::string> {});
        EXPECT_EQ(libraryCellsHolding(m_root / "library", m_token), std::vector<std::string> {});
        EXPECT_FALSE(libraryCellsHolding(m_root / "library", m_pages->address(red).substr(7)).empty());
    }

    // Where the output stood once the private page showed.
    qsizetype m_pageShown = 0;
    const std::string m_token = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    // Made once the fixture has its application.
    std::unique_ptr<ThreadedSite> m_site;
    std::unique_ptr<ColourPages> m_pages;
    QRect m_regular;
    QRect m_window;
};

TEST_F(BundlePrivatePage, ClosedWithItsKeysItEndsItsPrivateContextAndLeavesNothingBehind)
{
    QProcess process;
    openStoredPage(process, "bundle-private-window");
    if (HasFatalFailure())
        return;
    // The regular window's memory sample counts the open private context.
    EXPECT_TRUE(waitFor(process, [&] { return sampledPrivateContexts() == 1; })) << sampledPrivateContexts();
    ASSERT_TRUE(xtestKey("Control_L", true) && xtestKey("Shift_L", true) && xtestKeys({"w"})
        && xtestKey("Shift_L", false) && xtestKey("Control_L", false));
    ASSERT_TRUE(loggedWithin(process, "The private window is asked to close")) << m_output.toStdString();
    ASSERT_TRUE(loggedWithin(process, "A private window closed")) << m_output.toStdString();
    EXPECT_TRUE(loggedWithin(process, "Private contexts open: 0")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return sampledPrivateContexts() == 0; })) << sampledPrivateContexts();
    EXPECT_TRUE(waitFor(process, [&] { return !privateWindowBeside(m_regular).has_value(); }))
        << m_output.toStdString();
    stop(process);
    expectNothingLeftBehind();
}

TEST_F(BundlePrivatePage, ItsCameraQuestionShowsInTheWindowAndItsAnswerIsKeptOnlyForTheSession)
{
    QProcess process;
    openStoredPage(process, "bundle-private-camera", "camera", unasked, {},
        {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
    if (HasFatalFailure())
        return;
    const ColourArea page = colourArea(grabScreen(), m_window, unasked);
    ASSERT_TRUE(page.fillsBox()) << m_output.toStdString();

    // A click on the page asks for the camera: the question opens at the window's frame, with
    // the private session's lasting answer, and names no site in the log.
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (m_output.contains(QStringLiteral("The question's focus is on")))
            return true;
        (void)xtestClick(page.box.center().x(), page.box.center().y());
        return waitFor(
            process, [&] { return m_output.contains(QStringLiteral("The question's focus is on")); },
            std::chrono::seconds(3));
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(questionOpen + "a private site about the camera, expanded"))
        << m_output.toStdString();
    const std::string site = "127.0.0.1:" + std::to_string(m_site->port());
    EXPECT_FALSE(m_output.contains(QString::fromStdString(site))) << site << "\n" << m_output.toStdString();
    const auto question = loggedPlace(m_output, QStringLiteral("The camera or microphone question"));
    const auto remember = loggedPlace(m_output, QStringLiteral("The question's answer webpage.rememberCapture"));
    ASSERT_TRUE(question && remember) << m_output.toStdString();
    EXPECT_TRUE(m_window.contains(question->topLeft())) << m_output.toStdString();
    QImage screen;
    const QPoint inside = question->center();
    EXPECT_TRUE(waitFor(process, [&] { return (screen = grabScreen()).pixel(inside) != unasked; }))
        << m_output.toStdString();
    save(screen, m_window, "bundle-private-camera-question");

    // "Allow for this private session": the camera starts; the choice lives in memory only.
    ASSERT_TRUE(xtestClick(remember->center().x(), remember->center().y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return colourArea(screen = grabScreen(), m_window, granted).fillsBox(); },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    save(screen, m_window, "bundle-private-camera-granted");
    // The window's sharing control tells that its tab uses the camera.
    EXPECT_TRUE(logged(process, QStringLiteral("The window's sharing control reads \u201c1 tab using camera\u201d")))
        << m_output.toStdString();

    ASSERT_TRUE(xtestKey("Control_L", true) && xtestKey("Shift_L", true) && xtestKeys({"w"})
        && xtestKey("Shift_L", false) && xtestKey("Control_L", false));
    ASSERT_TRUE(loggedWithin(process, "A private window closed")) << m_output.toStdString();
    EXPECT_TRUE(loggedWithin(process, "Private contexts open: 0")) << m_output.toStdString();
    stop(process);
    expectNothingLeftBehind();
    // No rules file of the profile, and no file anywhere, names the site.
    EXPECT_FALSE(fs::exists(m_root / "profile" / "Default" / rulesFileName));
    EXPECT_EQ(filesHolding(site, {QString::fromStdString(m_root.string())}), std::vector<std::string> {});
}

TEST_F(BundlePrivatePage, BookmarkForThisWindowKeepsItInTheWindowAndCtrlZUndoesItsRemoval)
{
    QProcess process;
    openStoredPage(process, "bundle-private-bookmark");
    if (HasFatalFailure())
        return;
    // The dock the output last reported past `from`: its tiles and its place on the screen.
    const auto dockAfter = [&](qsizetype from) -> std::optional<std::pair<int, QRect>> {
        static const QRegularExpression line(
            R"(The bookmarks dock shows (\d+) bookmarks at (-?\d+) (-?\d+) (\d+) (\d+))");
        std::optional<std::pair<int, QRect>> shown;
        for (auto found = line.globalMatch(m_output.mid(from)); found.hasNext();) {
            const auto match = found.next();
            shown = std::pair(match.captured(1).toInt(),
                QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                    match.captured(5).toInt())
                    .translated(m_window.topLeft() + QPoint(0, windowMenuBarHeight)));
        }
        return shown;
    };
    const auto tiles = [&](qsizetype from) {
        const auto dock = dockAfter(from);
        return dock ? dock->first : -1;
    };

    // Ctrl+D, "Bookmark for This Window": the page goes into the window's own dock.
    qsizetype from = m_output.size();
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (tiles(from) == 1)
            return true;
        (void)strokes({{"d", "Control_L"}});
        return waitFor(
            process, [&] { return tiles(from) == 1; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    const QRect dock = dockAfter(from)->second;
    const QPoint tile(dock.left() + 8 + 20, dock.top() + 8 + 20);
    // The tab flies into the dock and leaves the rail, which hides a bookmarked tab.
    ASSERT_TRUE(logged(process, QStringLiteral("The bookmark addition is over"))) << m_output.toStdString();
    save(grabScreen(), m_window, "bundle-private-bookmark-dock");

    // "Remove Bookmark", the tile menu's last item, takes it out.
    from = m_output.size();
    for (int attempt = 0; attempt < 3 && tiles(from) != 0; ++attempt) {
        ASSERT_TRUE(xtestButton(tile.x(), tile.y(), 3));
        QThread::msleep(600);
        ASSERT_TRUE(xtestKeys({"Up", "Return"}));
        if (!waitFor(
                process, [&] { return tiles(from) == 0; }, std::chrono::seconds(10)))
            (void)xtestKeys({"Escape"});
    }
    ASSERT_EQ(tiles(from), 0) << m_output.toStdString();

    // Ctrl+Z at the board reaches the window's own undo: the bookmark is back.
    from = m_output.size();
    const QPoint backdrop(m_window.left() + 60, m_window.center().y());
    for (int attempt = 0; attempt < 3 && tiles(from) != 1; ++attempt) {
        ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
        QThread::msleep(300);
        ASSERT_TRUE(strokes({{"z", "Control_L"}}));
        (void)waitFor(
            process, [&] { return tiles(from) == 1; }, std::chrono::seconds(10));
    }
    ASSERT_EQ(tiles(from), 1) << m_output.toStdString();
    // The dock slides back in; the picture is for the eye.
    (void)waitFor(
        process, [] { return false; }, std::chrono::seconds(1));
    save(grabScreen(), m_window, "bundle-private-bookmark-restored");

    // Nothing of it is kept: the bookmark's address holds the token.
    ASSERT_TRUE(xtestKey("Control_L", true) && xtestKey("Shift_L", true) && xtestKeys({"w"})
        && xtestKey("Shift_L", false) && xtestKey("Control_L", false));
    ASSERT_TRUE(loggedWithin(process, "A private window closed")) << m_output.toStdString();
    stop(process);
    expectNothingLeftBehind();
}

TEST_F(BundlePrivatePage, LeftOpenAtTheQuitItClosesWithTheApplicationAndLeavesNothingBehind)
{
    QProcess process;
    openStoredPage(process, "bundle-private-window-at-quit");
    if (HasFatalFailure())
        return;
    // The quit closes the private window first; it may not keep the application from ending.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(loggedWithin(process, "Private contexts open: 0")) << m_output.toStdString();
    ASSERT_TRUE(loggedWithin(process, "The application host stopped")) << m_output.toStdString();
    ASSERT_TRUE(process.waitForFinished(30000)) << m_output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    expectNothingLeftBehind();
}

TEST_F(BundlePrivatePage, ItsSecondTabAndAPopupStayInTheWindowAndLeaveNothingBehind)
{
    QProcess process;
    openStoredPage(process, "bundle-private-board");
    if (HasFatalFailure())
        return;
    const auto count = [&](const char* line) { return m_output.count(QLatin1String(line)); };
    EXPECT_EQ(count("A private page is made"), 1) << m_output.toStdString();

    // Ctrl+T: the board's panel shows the editor again, for a new tab.
    const auto editors = count("The private window shows its editor");
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (count("The private window shows its editor") > editors)
            return true;
        (void)strokes({{"t", "Control_L"}});
        return waitFor(
            process, [&] { return count("The private window shows its editor") > editors; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    ASSERT_TRUE(xtestType(m_site->url(("/" + m_token + "/link").c_str())));
    ASSERT_TRUE(xtestKeys({"Return"}));
    ColourArea link;
    QImage screen;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        link = colourArea(screen, m_window, blue);
        return link.fillsBox() && link.box.width() > m_window.width() / 3;
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    save(screen, m_window, "bundle-private-board-second-tab");
    EXPECT_EQ(count("A private page is made"), 2) << m_output.toStdString();

    // A click on the link opens its popup as another tab of the private window.
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (count("A private page's popup became a tab") > 0)
            return true;
        (void)xtestClick(link.box.center().x(), link.box.center().y());
        return waitFor(
            process, [&] { return count("A private page's popup became a tab") > 0; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        return colourArea(screen, m_window, yellow).fillsBox();
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    save(screen, m_window, "bundle-private-board-popup");
    EXPECT_EQ(count("A private page's popup is refused"), 0) << m_output.toStdString();
    // No second private window: the popup is a tab of this one.
    EXPECT_EQ(count("A private window opens at "), 1) << m_output.toStdString();

    // The window's File menu is the private one: its tabs close, they are not archived.
    const qsizetype before = m_output.size();
    const QString fileMenu = QStringLiteral("The menu \"File\" lists ");
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (m_output.indexOf(fileMenu, before) >= 0)
            return true;
        (void)xtestClick(m_window.left() + 20, m_window.top() + windowMenuBarHeight / 2);
        return waitFor(
            process, [&] { return m_output.indexOf(fileMenu, before) >= 0; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    const QString listed = m_output.mid(m_output.indexOf(fileMenu, before)).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(listed.contains("Close Tab")) << listed.toStdString();
    EXPECT_FALSE(listed.contains("Archive Tab")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("New Private Window")) << listed.toStdString();
    for (const char* item : {"Save File\u2026", "Back", "Forward", "Close Window"})
        EXPECT_TRUE(listed.contains(QString::fromUtf8(item))) << item << " in " << listed.toStdString();
    // A web page shows no PDF to save.
    EXPECT_TRUE(listed.contains(QString::fromUtf8("\"Save File\u2026\" (off)"))) << listed.toStdString();

    // Its "Close Tab" closes the popup's tab; Ctrl+W closes the two others, and with the last
    // tab gone the window closes itself and its private context.
    ASSERT_TRUE(highlightInBar(process, "File", "Close Tab")) << m_output.toStdString();
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(loggedWithin(process, "A private tab is closed")) << m_output.toStdString();
    for (int closed = 1; closed < 3; ++closed) {
        const auto before = count("The window performs \"frame.archive\"") + count("A private tab is closed");
        ASSERT_TRUE(waitFor(
            process,
            [&] {
            if (count("The window performs \"frame.archive\"") + count("A private tab is closed") > before)
                return true;
            (void)strokes({{"w", "Control_L"}});
            return waitFor(
                process,
                [&] {
                return count("The window performs \"frame.archive\"") + count("A private tab is closed") > before;
                },
                std::chrono::seconds(3));
            },
            std::chrono::seconds(30)))
            << m_output.toStdString();
    }
    ASSERT_TRUE(loggedWithin(process, "A private window closed")) << m_output.toStdString();
    EXPECT_TRUE(loggedWithin(process, "Private contexts open: 0")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return !privateWindowBeside(m_regular).has_value(); }))
        << m_output.toStdString();

    stop(process);
    expectNothingLeftBehind();
}

class BundlePrivatePDF : public BundlePrivatePage {
protected:
    // A tab on the PDF, "Save File…" from the File menu and `chosen` typed into its panel:
    // returns once the save runs.
    void startSave(QProcess& process, const fs::path& chosen, const QList<std::pair<QString, QString>>& switches = {})
    {
        // The document's name is the token, which the panel suggests and the log may not tell.
        // The viewer shows the red page beside its red thumbnail.
        openStoredPage(
            process, "bundle-private-pdf", (m_token + ".pdf").c_str(), red,
            [this](const ColourArea& page) { return page.box.width() > m_window.width() / 3; }, switches);
        if (HasFatalFailure())
            return;
        // "Save File…" turns on once the page holds the document the viewer shows.
        const QString fileMenu = QStringLiteral("The menu \"File\" lists ");
        const QString saveOn = QString::fromUtf8("\"Save File\u2026\", ");
        ASSERT_TRUE(waitFor(
            process,
            [&] {
            const qsizetype before = m_output.size();
            (void)xtestClick(m_window.left() + 20, m_window.top() + windowMenuBarHeight / 2);
            if (!waitFor(
                    process, [&] { return m_output.indexOf(fileMenu, before) >= 0; }, std::chrono::seconds(3)))
                return false;
            if (m_output.mid(m_output.indexOf(fileMenu, before)).section(QLatin1Char('\n'), 0, 0).contains(saveOn))
                return true;
            (void)xtestKeys({"Escape"});
            return false;
            },
            std::chrono::seconds(40)))
            << m_output.toStdString();
        ASSERT_TRUE(highlightInBar(process, "File", QString::fromUtf8("Save File\u2026"))) << m_output.toStdString();
        ASSERT_TRUE(xtestKeys({"Return"}));
        ASSERT_TRUE(loggedWithin(process, "The private PDF save panel shows")) << m_output.toStdString();

        // The panel's name field has the keyboard: a whole path replaces the suggested name. Typed
        // again while no save runs: under load the panel may take the keyboard late.
        ASSERT_TRUE(waitFor(
            process,
            [&] {
            if (m_output.contains("The private window's PDF save runs"))
                return true;
            QThread::msleep(300);
            if (!strokes({{"a", "Control_L"}}) || !xtestType(chosen.string()) || !xtestKeys({"Return"}))
                return false;
            return waitFor(
                process, [&] { return m_output.contains("The private window's PDF save runs"); },
                std::chrono::seconds(8));
            },
            std::chrono::seconds(40)))
            << m_output.toStdString();
        EXPECT_EQ(m_output.count("The private PDF save panel shows"), 1) << m_output.toStdString();
    }
    // Whether `chosen` holds exactly the served document.
    static bool holdsTheDocument(const fs::path& chosen)
    {
        std::ifstream file(chosen, std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return QByteArray::fromStdString(kept) == redDocument();
    }

    const QString m_saved = QString::fromUtf8("The feedback island shows \u201cFile saved\u201d");
};

TEST_F(BundlePrivatePDF, ItsFileMenuSavesThePDFItShowsWhereTheUserChooses)
{
    QProcess process;
    const fs::path chosen = m_root / "kept.pdf";
    startSave(process, chosen);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains(m_saved); }, std::chrono::seconds(30)))
        << m_output.toStdString();
    // The notice slides in; the picture is only for the eye.
    (void)waitFor(
        process, [] { return false; }, std::chrono::seconds(1));
    save(grabScreen(), m_window, "bundle-private-pdf-saved");
    EXPECT_TRUE(holdsTheDocument(chosen));
    stop(process);
    expectNothingLeftBehind();
}

TEST_F(BundlePrivatePDF, ClosedWhileItsSaveRunsItAsksThenCancelsTheSaveAndLeavesNothingBehind)
{
    QProcess process;
    const fs::path chosen = m_root / "held.pdf";
    startSave(process, chosen, {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_HOLD_PRIVATE_EXPORT", "1"}});
    if (HasFatalFailure())
        return;
    // Ctrl+Shift+W while the write is held: the window has the keys back from the save panel,
    // and asks before it cancels the save.
    const QString asked = QStringLiteral("The private PDF close question reads");
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (m_output.contains(asked))
            return true;
        (void)(xtestKey("Control_L", true) && xtestKey("Shift_L", true) && xtestKeys({"w"})
            && xtestKey("Shift_L", false) && xtestKey("Control_L", false));
        return waitFor(
            process, [&] { return m_output.contains(asked); }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The private window's PDF save ended")) << "asked while the save runs";
    std::optional<QRect> cancel;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        return (cancel = loggedPlace(m_output,
                    QStringLiteral("The private PDF close question's answer \"Cancel Save and Close\"")))
            .has_value();
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    // Drawn once it is on the screen; the picture is for the eye.
    (void)waitFor(
        process, [] { return false; }, std::chrono::seconds(1));
    const QImage question = grabScreen();
    save(question, m_window, "bundle-private-pdf-close-question");
    // The question wears the private window's dark look: its face beside the answers, and the
    // answer's own face off its text, are dark.
    for (const QPoint point :
        {QPoint(cancel->left() - 6, cancel->center().y()), QPoint(cancel->left() + 4, cancel->center().y())}) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        EXPECT_LT(qGray(question.pixel(point)), 90) << QColor(question.pixel(point)).name().toStdString();
    }
    EXPECT_FALSE(m_output.contains("A private window closed")) << m_output.toStdString();

    // Its answer cancels the save and closes the window, the private context with it; the file
    // the user chose never appears.
    ASSERT_TRUE(xtestClick(cancel->center().x(), cancel->center().y()));
    ASSERT_TRUE(loggedWithin(process, "A private window closed")) << m_output.toStdString();
    EXPECT_TRUE(loggedWithin(process, "Private contexts open: 0")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return !privateWindowBeside(m_regular).has_value(); }))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(m_saved)) << m_output.toStdString();
    stop(process);
    EXPECT_FALSE(fs::exists(chosen));
    expectNothingLeftBehind();
}

// How a private tab enters focus mode: Space on the frame chosen by its header band, or the
// header's focus control.
enum class FocusEntry { space, headerControl };

class BundlePrivateFocus : public BundlePrivatePage, public ::testing::WithParamInterface<FocusEntry> {
protected:
    // The private frame's header as last logged, on the screen: the window logs in its own
    // coordinates, whose top is its menu bar's.
    std::optional<QRect> privateHeader() const
    {
        if (m_output.lastIndexOf("Frame header 1") < m_output.indexOf("A private page is made"))
            return std::nullopt;
        const auto header = loggedRect(m_output, "Frame header 1");
        return header ? std::optional<QRect>(header->translated(m_window.topLeft())) : std::nullopt;
    }
    // Enters focus mode on the private page the way `entry` says, pressing again when a press
    // was lost under load, until the focused header shows with the page across the window.
    void enterFocusMode(QProcess& process, FocusEntry entry)
    {
        ASSERT_TRUE(waitFor(process, [&] { return privateHeader().has_value(); })) << m_output.toStdString();
        const auto entered = [&] {
            const auto header = loggedRect(m_output.mid(m_pageShown), "The focused page header is");
            return header && header->height() == 36
                && colourArea(grabScreen(), m_window, linkPageColour).box.width() > m_window.width() * 3 / 4;
        };
        ASSERT_TRUE(waitFor(
            process,
            [&] {
            if (entered())
                return true;
            const QRect header = *privateHeader();
            if (entry == FocusEntry::space) {
                // Between the caption and the toolbar, which takes the header's trailing 175 points.
                const QPoint band(header.right() + 1 - 175 - 30, header.center().y());
                if (!xtestMove(band.x(), band.y()) || !xtestClick(band.x(), band.y()))
                    return false;
                QThread::msleep(400);
                if (!xtestKeys({"space"}))
                    return false;
            } else {
                // The focus control is the toolbar's third.
                const QPoint focus(header.right() + 1 - 175 + 70 + 16, header.center().y());
                if (!xtestMove(focus.x(), focus.y()))
                    return false;
                QThread::msleep(300);
                if (!xtestClick(focus.x(), focus.y()))
                    return false;
            }
            return waitFor(process, entered, std::chrono::seconds(5));
            },
            std::chrono::seconds(40)))
            << m_output.toStdString();
    }
};

TEST_P(BundlePrivateFocus, APrivateTabEntersFocusModeWhereAHeldLinkOpensItsPrivatePreview)
{
    const bool bySpace = GetParam() == FocusEntry::space;
    QProcess process;
    openStoredPage(process, bySpace ? "bundle-private-link-page" : "bundle-private-link-page-control", "held",
        linkPageColour);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(loggedRect(m_output.mid(m_pageShown), "The focused page header is").has_value());
    enterFocusMode(process, GetParam());
    if (HasFatalFailure())
        return;
    save(grabScreen(), m_window, bySpace ? "bundle-private-focus-space" : "bundle-private-focus-control");

    // The held link opens the preview panel over the page, with the red page in the private context.
    ASSERT_TRUE(holdLinkUntil(m_window, [&] {
        return waitFor(
            process, [&] { return m_output.contains("A held link opens its preview"); }, std::chrono::seconds(5));
    })) << m_output.toStdString();
    ASSERT_TRUE(loggedWithin(process, "The link preview shows its private page")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        return colourArea(grabScreen(), m_window, red).box.width() > m_window.width() / 3;
    })) << m_output.toStdString();
    const QImage screen = grabScreen();
    save(screen, m_window, bySpace ? "bundle-private-preview-space" : "bundle-private-preview-control");
    // The released press did not follow the link: the source shows blue through the panel's scrim.
    const QRgb veiled = screen.pixel(m_window.left() + 40, m_window.bottom() - 30);
    EXPECT_TRUE(qBlue(veiled) > 150 && qRed(veiled) < 80 && qGreen(veiled) < 80) << std::hex << veiled;
    EXPECT_EQ(m_output.count("A private page is made"), 1) << "the preview's page is no tab";

    // Escape ends the preview; focus mode stays on the source.
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(loggedWithin(process, "Escape closes the link preview")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] {
        const QImage now = grabScreen();
        return colourArea(now, m_window, linkPageColour).box.width() > m_window.width() * 3 / 4
            && colourArea(now, m_window, red).box.width() < m_window.width() / 4;
    })) << m_output.toStdString();
    stop(process);
    expectNothingLeftBehind();
}

TEST_F(BundlePrivateFocus, AHoveredLinkOfAFocusedTabShowsItsAddressInThePillAndNotInTheLog)
{
    QProcess process;
    openStoredPage(process, "bundle-private-link-pill", "held", linkPageColour);
    if (HasFatalFailure())
        return;
    // The page takes the pointer where it is live, in focus mode.
    enterFocusMode(process, FocusEntry::headerControl);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(colourArea(grabScreen(), m_window, linkColour).box.isEmpty()) << m_output.toStdString();
    // The pointer rests on the link, moved again while the pill does not show: a page under load
    // may report its hovered link late. The page may still be growing into place under load, so
    // the link is looked for afresh each time and hovered where two screens in a row show it.
    const QString shown = QStringLiteral("The link destination shows a private link");
    QRect seen;
    int step = 0;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (m_output.contains(shown))
            return true;
        const QRect box = colourArea(grabScreen(), m_window, linkColour).box;
        const bool settled = !box.isEmpty() && box == seen;
        seen = box;
        if (!settled)
            return false;
        const QPoint at = box.center() + QPoint(step++ % 2 ? 6 : -6, 0);
        (void)xtestMove(at.x(), at.y());
        return waitFor(
            process, [&] { return m_output.contains(shown); }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    // Drawn once the pill is on screen; the picture is for the eye.
    (void)waitFor(
        process, [] { return false; }, std::chrono::seconds(1));
    save(grabScreen(), m_window, "bundle-private-link-pill");
    EXPECT_FALSE(m_output.contains(QStringLiteral("The link destination shows \""))) << m_output.toStdString();
    stop(process);
    expectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Entries, BundlePrivateFocus, ::testing::Values(FocusEntry::space, FocusEntry::headerControl),
    [](const auto& info) { return info.param == FocusEntry::space ? "Space" : "HeaderControl"; });

} // namespace
} // namespace plenix::testing
