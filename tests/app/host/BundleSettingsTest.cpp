// The settings window end to end in the real bundle: Ctrl+, over a page on a.test that stored two
// cookies, their removal, Passwords and its file picker, Done, and Ctrl+, again; and a CSV
// typed into that picker, which reaches the engine's import.

#include "BundleHostLog.h"
#include "BundleSession.h"

#include <QRegularExpression>

#include <fstream>

namespace {

using namespace plenix::testing;

// Presses `key` while `modifier` is held, into the window with the keyboard focus.
bool xtestChord(const char* modifier, const char* key)
{
    return withXTest([&](Display* display) {
        const KeyCode held = XKeysymToKeycode(display, XStringToKeysym(modifier));
        const KeyCode pressed = XKeysymToKeycode(display, XStringToKeysym(key));
        if (!held || !pressed)
            return false;
        XTestFakeKeyEvent(display, held, 1, CurrentTime);
        XTestFakeKeyEvent(display, pressed, 1, CurrentTime);
        XTestFakeKeyEvent(display, pressed, 0, CurrentTime);
        XTestFakeKeyEvent(display, held, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

// A green page that stores two cookies of its site.
QByteArray cookiePage(const QByteArray& colour)
{
    return "<html><body style='margin:0;height:100vh;background:#" + colour
        + "'><script>document.cookie='first=1; max-age=3600'; document.cookie='second=2; max-age=3600';</script>"
          "</body></html>";
}

class BundleSettings : public BundleWindow {
protected:
    // The bundle with every *.test host on the loopback interface.
    void startMapped(QProcess& process)
    {
        auto environment = testBundleEnvironment(m_root);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        // The engine splits its flags at blanks outside quotes.
        environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.test 127.0.0.1\"");
        ASSERT_TRUE(startTestBundle(process, m_launcher, m_root, environment));
    }
    // Waits for a line of the host's log after `from` that matches; its captures, or none.
    std::optional<QRegularExpressionMatch> logged(QProcess& process, const QString& pattern, qsizetype from,
        int seconds = 20)
    {
        return loggedAfter(process, m_output, pattern, from, seconds);
    }
    static QPoint point(const QRegularExpressionMatch& match, int first) { return capturedPoint(match, first); }
    qsizetype mark() const { return m_output.size(); }
};

TEST_F(BundleSettings, CtrlCommaOpensCookiesWhereASiteIsRemovedThenPasswordsOpensThePicker)
{
    ColourPages pages(cookiePage);
    std::string address = pages.address(qRgb(0x20, 0xc0, 0x40));
    address.replace(address.find("127.0.0.1"), 9, "a.test");
    plenix::host::testing::writeFramesShowing(m_root / "library", {address});

    QProcess process;
    startMapped(process);
    grabBoard(process, "settings-e2e-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const auto screen = [] { return application().primaryScreen()->grabWindow(0).toImage(); };
    // The page on a.test showed, so its cookies are stored.
    ColourArea page;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        page = colourArea(screen(), *window, qRgb(0x20, 0xc0, 0x40));
        return page.samples > 400;
        }))
        << "the page on a.test did not show\n"
        << m_output.toStdString();

    // The first press may come before the window holds the keyboard focus of the display.
    qsizetype from = mark();
    std::optional<QRegularExpressionMatch> opened;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
        ASSERT_TRUE(xtestChord("Control_L", "comma"));
        opened = logged(process,
            "The settings window shows Cookies: Review and remove cookies stored by sites in this profile\\.", from, 5);
    }
    ASSERT_TRUE(opened) << m_output.toStdString();
    const auto row = logged(process, "Settings cookies of a\\.test: 2 cookies, Remove at (\\d+),(\\d+)", from);
    ASSERT_TRUE(row) << m_output.toStdString();
    QImage shown = screen();
    shown.copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/settings-e2e-cookies.png");

    // Remove… asks, and "Remove cookies" empties the list.
    from = mark();
    ASSERT_TRUE(xtestClick(point(*row, 1).x(), point(*row, 1).y()));
    const auto confirm = logged(process, "Settings alert button Remove cookies at (\\d+),(\\d+)", from);
    ASSERT_TRUE(confirm) << m_output.toStdString();
    screen().save(PLENIX_ARTIFACTS_DIR "/settings-e2e-alert.png");
    from = mark();
    ASSERT_TRUE(xtestClick(point(*confirm, 1).x(), point(*confirm, 1).y()));
    ASSERT_TRUE(logged(process, "Settings cookies: No cookies stored", from)) << m_output.toStdString();
    const auto cookiesRow = logged(process, "Settings section Cookies at (\\d+),(\\d+)", from);
    ASSERT_TRUE(cookiesRow);
    screen()
        .copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/settings-e2e-removed.png");

    // A click on the Cookies row gives the list the focus; Down moves to Passwords.
    ASSERT_TRUE(xtestClick(point(*cookiesRow, 1).x(), point(*cookiesRow, 1).y()));
    from = mark();
    ASSERT_TRUE(xtestKeys({"Down"}));
    ASSERT_TRUE(logged(process,
        "The settings window shows Passwords: Bring saved logins from another browser into this profile\\.", from))
        << m_output.toStdString();
    const auto import = logged(process, "Settings import button Import passwords… at (\\d+),(\\d+)", from);
    ASSERT_TRUE(import) << m_output.toStdString();

    // Import passwords… opens the file picker; Escape cancels it.
    ASSERT_TRUE(xtestClick(point(*import, 1).x(), point(*import, 1).y()));
    ASSERT_TRUE(logged(process, "Settings picker Open at (\\d+),(\\d+)", from)) << m_output.toStdString();
    QThread::msleep(500);
    screen().save(PLENIX_ARTIFACTS_DIR "/settings-e2e-picker.png");
    from = mark();
    ASSERT_TRUE(xtestKeys({"Escape"}));
    const auto done = logged(process, "Settings done at (\\d+),(\\d+)", from);
    ASSERT_TRUE(done);
    screen()
        .copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/settings-e2e-passwords.png");

    // Done closes; Ctrl+, again starts on Cookies.
    from = mark();
    ASSERT_TRUE(xtestClick(point(*done, 1).x(), point(*done, 1).y()));
    ASSERT_TRUE(logged(process, "The settings window is closed", from)) << m_output.toStdString();
    QThread::msleep(300);
    from = mark();
    ASSERT_TRUE(xtestChord("Control_L", "comma"));
    ASSERT_TRUE(logged(process, "The settings window shows Cookies: ", from)) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleSettings, ACsvTypedIntoThePickerIsImportedAndThePaneShowsTheEngineAnswer)
{
    ColourPages pages;
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(qRgb(0x20, 0xc0, 0x40))});
    const fs::path csv = m_root / "exported_logins.csv";
    {
        std::ofstream file(csv);
        file << "name,url,username,password\nA,https://a.test/,ann,secret\n";
    }
    // The picker opens in the bundle's working folder, where the file is: only its name is typed.
    // A whole path typed under load could reach the field without its folders.
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(m_root.string()));
    startMapped(process);
    grabBoard(process, "settings-import-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const auto screen = [] { return application().primaryScreen()->grabWindow(0).toImage(); };
    ColourArea page;
    ASSERT_TRUE(waitFor(process, [&] {
        page = colourArea(screen(), *window, qRgb(0x20, 0xc0, 0x40));
        return page.samples > 400;
    })) << m_output.toStdString();

    qsizetype from = mark();
    std::optional<QRegularExpressionMatch> passwordsRow;
    for (int attempt = 0; attempt < 3 && !passwordsRow; ++attempt) {
        ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
        ASSERT_TRUE(xtestChord("Control_L", "comma"));
        passwordsRow = logged(process, "Settings section Passwords at (\\d+),(\\d+)", from, 5);
    }
    ASSERT_TRUE(passwordsRow) << m_output.toStdString();
    from = mark();
    ASSERT_TRUE(xtestClick(point(*passwordsRow, 1).x(), point(*passwordsRow, 1).y()));
    const auto import = logged(process, "Settings import button Import passwords… at (\\d+),(\\d+)", from);
    ASSERT_TRUE(import) << m_output.toStdString();

    // Typed key by key into the picker's name field, then Open.
    from = mark();
    ASSERT_TRUE(xtestClick(point(*import, 1).x(), point(*import, 1).y()));
    const auto open = logged(process, "Settings picker Open at (\\d+),(\\d+)", from);
    ASSERT_TRUE(open) << m_output.toStdString();
    const auto name = logged(process, "Settings picker file name at (\\d+),(\\d+)", from);
    ASSERT_TRUE(name) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(point(*name, 1).x(), point(*name, 1).y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return keyboardFocusCovers(point(*name, 1).x(), point(*name, 1).y()); },
        std::chrono::seconds(10)))
        << "the picker has the keyboard";
    ASSERT_TRUE(xtestType(csv.filename().string()));
    QThread::msleep(300);
    screen().save(PLENIX_ARTIFACTS_DIR "/settings-e2e-typed.png");
    // The name completer lists the typed file; a click beside that list only closes it, and the
    // list may open again as the folder's model loads in the background. Open is clicked once
    // the list has stayed closed for a moment; a click in the name field closes it meanwhile.
    const QPoint field = point(*name, 1);
    const auto listShown = [&] {
        const auto windows = viewableWindows();
        return std::any_of(windows.begin(), windows.end(), [&](const QRect& list) {
            return list.top() >= field.y() && list.top() <= field.y() + 40 && list.left() <= field.x()
                && list.right() >= field.x() && list.height() < 300;
        });
    };
    const auto listStaysClosed = [&] {
        auto closedSince = std::chrono::steady_clock::now();
        return waitFor(
            process,
            [&] {
            if (listShown()) {
                xtestClick(field.x(), field.y());
                closedSince = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - closedSince >= std::chrono::milliseconds(800);
            },
            std::chrono::seconds(5));
    };
    const QString answer =
        "Settings import failed: No keyring is available to protect imported passwords, so none were "
        "imported\\.";
    from = mark();
    std::optional<QRegularExpressionMatch> imported;
    for (int attempt = 0; attempt < 3 && !imported; ++attempt) {
        listStaysClosed();
        ASSERT_TRUE(xtestClick(point(*open, 1).x(), point(*open, 1).y()));
        imported = logged(process, "Settings import (status|failed|result)", from, 4);
    }
    ASSERT_TRUE(imported) << m_output.toStdString();
    // The test profile has no keyring, so the engine imports nothing and says why.
    ASSERT_TRUE(logged(process, answer, from, 30)) << m_output.toStdString();
    screen()
        .copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/settings-e2e-import.png");
    stop(process);
}

} // namespace
