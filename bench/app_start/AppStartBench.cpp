// Start-up of the real bundle, each iteration on a fresh profile: (a) from the launcher's exec to
// the board's first frame on screen; (b) from the Return that submits a typed loopback address to
// the first frame on screen showing the live page. The bundle writes both moments to its log in
// test mode, on the monotonic clock this process reads too. The benchmark runs its own X server,
// so it needs no display of the caller's.

#include "bench/app_start/BundleRun.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace plenix::bench;
using plenix::testing::LoopbackHttp;

// Seconds the main thread of process `pid` has run on a processor: under a loaded machine the
// wall time grows with the wait for a processor, this does not.
std::optional<double> mainThreadSeconds(qint64 pid)
{
    std::FILE* file =
        std::fopen(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    if (!file)
        return std::nullopt;
    unsigned long long ran = 0;
    const bool read = std::fscanf(file, "%llu", &ran) == 1;
    std::fclose(file);
    return read ? std::optional<double>(static_cast<double>(ran) / 1e9) : std::nullopt;
}

struct Start {
    double wall = 0;
    // The main thread's processor time up to then (the launcher execs the engine host in place).
    std::optional<double> mainThread;
};

// From the launcher's exec to the board's first frame on screen, on a fresh profile.
std::optional<Start> execToBoardOnScreen()
{
    Run run;
    const std::optional<double> exec = run.start();
    const std::optional<double> board = exec ? run.moment("The board's first frame") : std::nullopt;
    if (!board)
        return std::nullopt;
    return Start {*board - *exec, mainThreadSeconds(run.processId())};
}

void BM_ExecToBoardOnScreen(benchmark::State& state)
{
    started();
    for (auto _ : state) {
        const std::optional<Start> start = execToBoardOnScreen();
        if (!start) {
            state.SkipWithError("the board never came on screen");
            return;
        }
        state.SetIterationTime(start->wall);
    }
}

void BM_ReturnToLivePageOnScreen(benchmark::State& state)
{
    started();
    LoopbackHttp site([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
        if (path == "/a")
            LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Page A</title></head><body "
                "style='margin:0;height:100vh;background:#f00'></body></html>");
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
        for (int attempt = 0; attempt < 3 && !run.output().contains("The command bar is visible (opening 1)");
             ++attempt) {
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

// The bare engine view of the tree on a fresh profile: the monotonic time from its exec to the
// moment its page's colour is on the X server's screen, read from outside by polling one pixel.
std::optional<Start> bareViewOnScreen()
{
    const fs::path root = fs::temp_directory_path() / ("bench-bare-view-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(name, QString::fromStdString((root / "home").string()));
    Display* display = ::XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const auto red = [display] {
        XImage* image = ::XGetImage(display, DefaultRootWindow(display), 400, 300, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long pixel = image->f.get_pixel(image, 0, 0);
        image->f.destroy_image(image);
        return (pixel & 0xffffff) == 0xff0000;
    };
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double exec = monotonicNow();
    process.start(QStringLiteral(BARE_VIEW_EXECUTABLE),
        {QStringLiteral("data:text/html,<body style='margin:0;background:%23ff0000'></body>")});
    std::optional<double> shown;
    std::optional<double> mainThread;
    if (process.waitForStarted()) {
        const double deadline = exec + 60;
        while (monotonicNow() < deadline && process.state() != QProcess::NotRunning) {
            if (red()) {
                shown = monotonicNow();
                mainThread = mainThreadSeconds(process.processId());
                break;
            }
            ::usleep(2000);
            process.readAll();
        }
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The next run must not see this one's pixels.
    ::XClearWindow(display, DefaultRootWindow(display));
    ::XFlush(display);
    ::XCloseDisplay(display);
    fs::remove_all(root);
    if (!shown)
        return std::nullopt;
    return Start {*shown - exec, mainThread};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The bundle's exec to its board on screen against the bare view's exec to its page on screen,
// the two in turn on fresh profiles; the first pair warms the caches and is not counted.
void BM_StartUpAgainstBareView(benchmark::State& state)
{
    started();
    std::vector<double> bundle, bare, bundleThread, bareThread;
    bool warm = false;
    for (auto _ : state) {
        const std::optional<Start> ours = execToBoardOnScreen();
        if (!ours) {
            state.SkipWithError("the board never came on screen");
            return;
        }
        const std::optional<Start> floor = bareViewOnScreen();
        if (!floor) {
            state.SkipWithError("the bare view's page never came on screen");
            return;
        }
        state.SetIterationTime(ours->wall);
        if (!warm) {
            warm = true;
            continue;
        }
        bundle.push_back(ours->wall);
        bare.push_back(floor->wall);
        if (ours->mainThread && floor->mainThread) {
            bundleThread.push_back(*ours->mainThread);
            bareThread.push_back(*floor->mainThread);
        }
    }
    if (bundle.empty())
        return;
    state.counters["runs"] = static_cast<double>(bundle.size());
    state.counters["bundle_ms"] = median(bundle) * 1000;
    state.counters["bare_view_ms"] = median(bare) * 1000;
    state.counters["ratio"] = median(bundle) / median(bare);
    if (!bundleThread.empty()) {
        state.counters["bundle_main_thread_ms"] = median(bundleThread) * 1000;
        state.counters["bare_view_main_thread_ms"] = median(bareThread) * 1000;
    }
}

} // namespace

// One iteration per repetition, each on a fresh profile: the median and spread are the figures.
BENCHMARK(BM_ExecToBoardOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ReturnToLivePageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_StartUpAgainstBareView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
