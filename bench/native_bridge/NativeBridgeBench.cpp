/*
 * Times the recording and writing of browser activity, the page timeline, and reads of pressure
 * and process memory from /proc. Activity work runs on manual executors, so what `finish` queues
 * waits until a benchmark drains it. Recorders have a fixed capacity, and the benchmarks either
 * replace a full one outside the timing or fill it first to measure the full case. The process
 * walk starts its own children and removes them afterwards.
 */
#include "native/bridge/BridgeDiagnostics.h"
#include "native/bridge/ProcMemory.h"
#include "native/bridge/Telemetry.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

// POSIX leaves this declaration to the program; it is passed to `posix_spawn` so that the children
// inherit this process's environment.
extern char** environ;

namespace {

using namespace plenix;

// An executor made on another thread, so finish's work queues up instead of running inline.
std::unique_ptr<platform::ManualExecutor> foreignExecutor()
{
    std::unique_ptr<platform::ManualExecutor> executor;
    // The join makes the thread's write to `executor` visible here and keeps the captured
    // reference valid while the thread runs.
    std::thread([&] { executor = std::make_unique<platform::ManualExecutor>(); }).join();
    return executor;
}

void BM_ActivityAppend(benchmark::State& state)
{
    // The clock and executors are declared before the telemetry, which is given pointers to them,
    // so they are destroyed after it.
    platform::SteadyClock clock;
    platform::ManualExecutor main;
    auto writer = foreignExecutor();
    const native::TelemetryEnvironment environment {.clock = &clock, .main = &main, .writer = writer.get()};
    auto telemetry =
        std::make_unique<native::BrowserTelemetry>("/nonexistent", std::map<std::string, std::string> {}, environment);
    std::size_t appended = 0;
    for (auto _ : state) {
        // `appended` mirrors the number of records in the current telemetry. At capacity a fresh
        // one is built with the timer stopped, so each timed append still finds room.
        if (appended == native::ActivityRecords::capacity) {
            state.PauseTiming();
            telemetry = std::make_unique<native::BrowserTelemetry>("/nonexistent",
                std::map<std::string, std::string> {}, environment);
            appended = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(telemetry->appendKind(7, 0, 0));
        ++appended;
    }
}
BENCHMARK(BM_ActivityAppend);

void BM_ActivityAppendWhenFull(benchmark::State& state)
{
    platform::SteadyClock clock;
    platform::ManualExecutor main;
    auto writer = foreignExecutor();
    native::BrowserTelemetry telemetry("/nonexistent", {}, {.clock = &clock, .main = &main, .writer = writer.get()});
    // Filling to capacity beforehand means that the first timed input already meets a full
    // recorder.
    for (std::size_t index = 0; index < native::ActivityRecords::capacity; ++index)
        telemetry.appendKind(7, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(telemetry.recordInput(native::ActivityInput::keyDown, 0));
}
BENCHMARK(BM_ActivityAppendWhenFull);

// Formatting and writing a full recording.
void BM_ActivityWriteFull(benchmark::State& state)
{
    platform::SteadyClock clock;
    platform::ManualExecutor main;
    auto writer = foreignExecutor();
    // The process id keeps benchmark processes running at the same time out of each other's
    // directory.
    const auto directory =
        std::filesystem::temp_directory_path() / ("plenix-bench-activity-" + std::to_string(getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        native::BrowserTelemetry telemetry(directory.string(), {},
            {.clock = &clock, .main = &main, .writer = writer.get()});
        for (std::size_t index = 0; index < native::ActivityRecords::capacity; ++index)
            telemetry.appendKind(7, 0, 0);
        // Filling and queueing stay outside the timing; the work itself runs in the drains below.
        telemetry.finish(nullptr);
        state.ResumeTiming();
        // The writer is drained first, so that anything its work posts to `main` is there when
        // `main` is drained in the same iteration.
        writer->runUntilIdle();
        main.runUntilIdle();
    }
    // Every iteration writes to the same directory, so it is removed once, after the last.
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ActivityWriteFull)->Unit(benchmark::kMillisecond);

void BM_RawPressureRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(native::readRawPressure("/proc"));
}
BENCHMARK(BM_RawPressureRead);

// The once-a-second footprint walk over this process and `range(0)` children.
void BM_ProcessTreeSample(benchmark::State& state)
{
    std::vector<pid_t> children;
    for (int index = 0; index < state.range(0); ++index) {
        pid_t child = 0;
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {program, seconds, nullptr};
        // `posix_spawn` returns an error number on failure, and such a child is left out of the
        // list. Its pid could still be 0, and `kill(0, SIGKILL)` would hit this whole process
        // group.
        if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) == 0)
            children.push_back(child);
    }
    std::size_t pids = 0;
    for (auto _ : state) {
        const auto sample = native::sampleProcessTree("/proc", getpid());
        pids = sample.pids.size();
        benchmark::DoNotOptimize(sample.bytes);
    }
    // Shows how many processes the last sample saw, to compare with the number of children asked
    // for.
    state.counters["pids"] = static_cast<double>(pids);
    for (const pid_t child : children) {
        // Waiting after the kill reaps the child. Otherwise a zombie would stay under this process
        // and be there for the next argument's walk.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}
BENCHMARK(BM_ProcessTreeSample)->Arg(0)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// Derives a varied but repeatable entry from its number. Frame and page cycle every 64 entries and
// one entry per cycle is selected: 64 gives frame 3, page 1, selected; 65 gives frame 4, page 2,
// not selected.
native::PageTimelineEntry timelineEntry(std::uint32_t reason)
{
    native::PageTimelineEntry entry;
    entry.uptimeMs = 86'400'000 + reason;
    entry.phase = "pixels";
    entry.reason = reason;
    entry.plenix = 11;
    entry.frame = 3 + reason % 64;
    entry.page = 1 + reason % 64;
    entry.state = 2;
    entry.resident = 12;
    entry.selected = reason % 64 == 0;
    return entry;
}

// One trace into a full page timeline: an entry overwrites the oldest.
void BM_PageTimelineRecordWhenFull(benchmark::State& state)
{
    native::PageTimeline timeline;
    // Fills the timeline before timing, so that every timed record has to overwrite one.
    for (std::uint32_t reason = 0; reason < native::PageTimeline::capacity; ++reason)
        timeline.record(timelineEntry(reason));
    std::uint32_t reason = 0;
    for (auto _ : state)
        timeline.record(timelineEntry(++reason));
    benchmark::DoNotOptimize(timeline.drops());
}
BENCHMARK(BM_PageTimelineRecordWhenFull);

// What a quitting window formats for "page-timeline.json" from a full timeline.
void BM_PageTimelineJSON(benchmark::State& state)
{
    native::PageTimeline timeline;
    // The 452 entries beyond capacity overwrite the oldest ones, so `oldestFirst` works on a
    // timeline that has already wrapped.
    for (std::uint32_t reason = 0; reason < native::PageTimeline::capacity + 452; ++reason)
        timeline.record(timelineEntry(reason));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = native::pageTimelineJSON(timeline.oldestFirst());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The size of the last text; the timeline does not change in the loop, so each iteration
    // formats the same entries.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageTimelineJSON)->Unit(benchmark::kMillisecond);

} // namespace
