// The real bundle under the test display: the launcher execs the engine host, which loads the
// engine framework and this client library, and the application host opens a browser window on
// the library at PLENIX_LIBRARY_PATH. The test reads the display's windows and grabs the screen.

#include "TestBundle.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include "StoredPlenix.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <unistd.h>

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

// The share of a region's samples that are the window's plain fill (its top-left colour): the
// opening and failure screens are nearly all fill, the board is not.
double fillShare(const QImage& image, QRect region)
{
    const QRgb fill = image.pixel(region.topLeft());
    int samples = 0;
    int plain = 0;
    for (int y = region.top(); y <= region.bottom(); y += 4)
        for (int x = region.left(); x <= region.right(); x += 4) {
            ++samples;
            plain += image.pixel(x, y) == fill ? 1 : 0;
        }
    return samples ? double(plain) / samples : 1.0;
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
        m_launcher = plenix::host::testing::makeTestBundle(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void start(QProcess& process)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_root / "data").string()));
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        // The window records its diagnosis there, and its library session its summary on quitting.
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        environment.insert("QT_LOGGING_RULES", "local.plenix.browser.Host.debug=true");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(m_launcher.string()),
                      {QString::fromStdString("--user-data-dir=" + (m_root / "profile").string())});
        ASSERT_TRUE(process.waitForStarted());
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

    // Waits for the browser window to show the board and grabs it to the artifacts as `name`.
    void grabBoard(QProcess& process, const QString& name)
    {
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The application host started"); }))
            << m_output.toStdString();
        std::optional<QRect> shown;
        ASSERT_TRUE(waitFor(process, [&] {
            for (const QRect& window : viewableWindows())
                if (window.width() >= 1000 && window.height() >= 600)
                    shown = window;
            return shown.has_value();
        })) << m_output.toStdString();

        // The board is drawn once the window holds more than a plain fill, and the plenix area,
        // the GL view's, is no longer black.
        QImage screen;
        const QRect inside = shown->intersected(application().primaryScreen()->geometry());
        const QRect area = inside.adjusted(40, 40, -40, -40);
        ASSERT_TRUE(waitFor(process, [&] {
            screen = application().primaryScreen()->grabWindow(0).toImage();
            return fillShare(screen, inside.adjusted(0, 0, -1, -1)) < 0.6 && fillShare(screen, area) < 0.99
                && screen.pixel(area.center()) != qRgb(0, 0, 0);
        })) << m_output.toStdString();
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        screen.copy(inside).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
        EXPECT_FALSE(m_output.contains("Plenix Chromium startup:")) << m_output.toStdString();
    }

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

TEST_F(BundleWindow, AnEmptyLibraryOpensABrowserWindowShowingANewPlenix)
{
    QProcess process;
    start(process);
    grabBoard(process, "bundle-window-empty-library");
    stop(process);
    // The window's library session opened, and so created, the library at the root it was given.
    EXPECT_TRUE(fs::exists(m_root / "library" / "library.sqlite"));
}

TEST_F(BundleWindow, AStoredPlenixsTwoFramesAreRestoredOnEachStart)
{
    plenix::host::testing::writeOnePlenix(m_root / "library");
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run == 1 ? "first start" : "second start");
        QProcess process;
        start(process);
        grabBoard(process, QStringLiteral("bundle-window-stored-plenix-%1").arg(run));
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

} // namespace
