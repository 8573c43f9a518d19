#pragma once

// One real bundle on a fresh profile under an X server of the benchmark's own, its output read
// while the benchmark's loopback servers answer, for the benchmarks that time or weigh a whole
// start.

#include "tests/app/host/BundleSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <time.h>

namespace plenix::bench {

namespace fs = std::filesystem;
using plenix::testing::LoopbackHttp;

inline double monotonicNow()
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
        m_server.setArguments(
            {"-displayfd", QString::number(pipe[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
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

inline QGuiApplication& started()
{
    static OwnDisplay display;
    return plenix::testing::application();
}

// One bundle on a fresh profile, its output read while the loopback server answers.
class Run {
public:
    Run()
    {
        m_root = fs::temp_directory_path()
            / ("bench-app-start-" + std::to_string(::getpid()) + "-" + std::to_string(++s_runs));
        fs::remove_all(m_root);
        fs::create_directories(library());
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
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString(library().string()));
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
    // Where the bundle keeps its library; a benchmark may write one there before `start`.
    fs::path library() const { return m_root / "library"; }
    // The bundle's launcher process, the root of every process of this run.
    qint64 processId() const { return m_process.processId(); }

private:
    static inline int s_runs = 0;
    fs::path m_root;
    fs::path m_launcher;
    QProcess m_process;
    QString m_output;
};

} // namespace plenix::bench
