// Start-up of the real bundle, each iteration on a fresh profile: (a) from the launcher's exec to
// the board's first frame on screen; (b) from the Return that submits a typed loopback address to
// the first frame on screen showing the live page. The bundle writes both moments to its log in
// test mode, on the monotonic clock this process reads too. The benchmark runs its own X server,
// so it needs no display of the caller's.

#include "tests/app/host/BundleSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <time.h>

namespace {

namespace fs = std::filesystem;
using plenix::testing::LoopbackHttp;

double monotonicNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// An Xvfb of the benchmark's own for its whole run; DISPLAY points at it.
class OwnDisplay {
public:
    OwnDisplay()
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_server.setProgram("Xvfb");
        m_server.setArguments({"-displayfd", QString::number(pipe[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        m_server.setChildProcessModifier([pipe] { ::close(pipe[0]); });
        m_server.start();
        ::close(pipe[1]);
        std::string number;
        char c = 0;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (!number.empty())
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ready = !number.empty();
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    bool ready = false;

private:
    QProcess m_server;
};

QGuiApplication& started()
{
    static OwnDisplay display;
    return plenix::testing::application();
}

// One bundle on a fresh profile, its output read while the loopback server answers.
class Run {
public:
    Run()
    {
        m_root = fs::temp_directory_path() / ("bench-app-start-" + std::to_string(::getpid()) + "-" + std::to_string(++s_runs));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "library");
        fs::create_directories(m_root / "home");
        m_launcher = plenix::testing::makeTestBundle(m_root, CLIENT_LIBRARY);
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        fs::remove_all(m_root);
    }
    // The monotonic time of the exec, or none when the launcher did not start.
    std::optional<double> start()
    {
        auto environment = plenix::testing::testBundleEnvironment(m_root);
        environment.insert("PLENIX_TEST_MODE", "1");
        environment.insert("HOME", QString::fromStdString((m_root / "home").string()));
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        const double at = monotonicNow();
        if (!plenix::testing::startTestBundle(m_process, m_launcher, m_root, environment))
            return std::nullopt;
        return at;
    }
    // Reads the output until `ready` holds, at most `seconds`.
    template <typename Ready>
    bool waitFor(Ready ready, int seconds = 60)
    {
        const double deadline = monotonicNow() + seconds;
        while (!ready()) {
            if (monotonicNow() > deadline || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(20);
            m_output += QString::fromUtf8(m_process.readAll());
            QCoreApplication::processEvents();
        }
        return true;
    }
    // The monotonic time of the moment the bundle logged as `what`.
    std::optional<double> moment(const QString& what)
    {
        const QString marker = what + QStringLiteral(" is on screen at monotonic ");
        if (!waitFor([&] { return m_output.contains(marker); }))
            return std::nullopt;
        const qsizetype at = m_output.indexOf(marker) + marker.size();
        bool read = false;
        const double time = m_output.mid(at).section(QLatin1Char('\n'), 0, 0).trimmed().toDouble(&read);
        return read ? std::optional<double>(time) : std::nullopt;
    }
    // Reads the output for `ms` milliseconds.
    void pause(int ms)
    {
        const double until = monotonicNow() + ms / 1000.0;
        waitFor([&] { return monotonicNow() >= until; });
    }
    bool logged(const QString& line, int seconds = 20)
    {
        return waitFor([&] { return m_output.contains(line); }, seconds);
    }
    const QString& output() const { return m_output; }

private:
    static inline int s_runs = 0;
    fs::path m_root;
    fs::path m_launcher;
    QProcess m_process;
    QString m_output;
};

void BM_ExecToBoardOnScreen(benchmark::State& state)
{
    started();
    for (auto _ : state) {
        Run run;
        const std::optional<double> exec = run.start();
        const std::optional<double> board = exec ? run.moment("The board's first frame") : std::nullopt;
        if (!board) {
            state.SkipWithError("the board never came on screen");
            return;
        }
        state.SetIterationTime(*board - *exec);
    }
}

void BM_ReturnToLivePageOnScreen(benchmark::State& state)
{
    started();
    LoopbackHttp site([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/a")
            LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Page A</title></head><body style='margin:0;height:100vh;background:#f00'></body></html>");
        else
            LoopbackHttp::notFound(socket);
    });
    for (auto _ : state) {
        Run run;
        if (!run.start() || !run.moment("The board's first frame")) {
            state.SkipWithError("the board never came on screen");
            return;
        }
        std::optional<QRect> window;
        run.waitFor([&] { return (window = plenix::testing::browserWindow()).has_value(); });
        if (!window) {
            state.SkipWithError("the window never showed");
            return;
        }
        // The window takes the keyboard with a click on the board's backdrop, as a user's would.
        for (int attempt = 0; attempt < 3 && !run.output().contains("The command bar is visible (opening 1)"); ++attempt) {
            plenix::testing::xtestClick(window->center().x(), window->bottom() - 40);
            run.pause(300);
            plenix::testing::xtestChord("Control_L", "t");
            run.logged("The command bar is visible (opening 1)", 8);
        }
        if (!run.output().contains("The command bar is visible (opening 1)")) {
            state.SkipWithError("the command bar never opened");
            return;
        }
        plenix::testing::xtestType(site.url("/a"));
        // Return acts once the typed address's row is listed: the time runs from the Return
        // the bar took.
        double returned = 0;
        for (int attempt = 0; attempt < 20 && !run.output().contains("The command bar chose "); ++attempt) {
            run.pause(250);
            returned = monotonicNow();
            plenix::testing::xtestKeys({"Return"});
            run.logged("The command bar chose ", 1);
        }
        const std::optional<double> page = run.moment("A live page's first frame");
        if (!run.output().contains("The command bar chose ") || !page) {
            state.SkipWithError("the page never came on screen");
            return;
        }
        state.SetIterationTime(*page - returned);
    }
}

} // namespace

// One iteration per repetition, each on a fresh profile: the median and spread are the figures.
BENCHMARK(BM_ExecToBoardOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ReturnToLivePageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
