/*
 * Times the small operations other code pays for repeatedly: hopping to a serial queue, emitting a
 * signpost, scheduling a timer and parsing a property list. Queue benchmarks use the real queue
 * and wait for it within each iteration, while the timer benchmark runs on a fake clock and a
 * manual executor, so no real time has to pass.
 */
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"
#include "platform/qt/Plist.h"
#include "platform/qt/QtLog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

namespace plenix::platform {
namespace {

// Hop to a serial queue and back: what an actor call costs before any work.
void serialQueueRoundTrip(benchmark::State& state)
{
    SerialQueue queue("local.plenix.bench");
    for (auto _ : state)
        queue.sync([] {});
}
BENCHMARK(serialQueueRoundTrip);

void serialQueueThroughput(benchmark::State& state)
{
    SerialQueue queue("local.plenix.bench");
    // Relaxed increments are enough because the value is only a count and orders no other memory.
    std::atomic<long> ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            queue.post([&] { ran.fetch_add(1, std::memory_order_relaxed); });
        // The queue is serial, so this returns only after the thousand tasks posted before it have
        // run. Without it the timing would cover posting alone and a backlog would build up across
        // iterations.
        queue.sync([] {});
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(serialQueueThroughput);

// The check a telemetry recorder makes per record while signposts are off.
void disabledSignpostEvent(benchmark::State& state)
{
    // Argument 0 measures with the sink left as it is, argument 1 with the Qt sink installed.
    if (state.range(0) == 1)
        installQtLogSink();
    const Signposter signposter(Log("local.plenix.browser", "Activity"));
    for (auto _ : state)
        signposter.emitEvent("BrowserActivity", "kind=1");
    // Clears the sink, which is process-wide, so that later benchmarks do not inherit it.
    setLogSink(nullptr);
}
BENCHMARK(disabledSignpostEvent)->Arg(0)->Arg(1)->ArgName("qt");

void timerScheduleAndCancel(benchmark::State& state)
{
    FakeClock clock;
    TimerService timers(clock);
    ManualExecutor main;
    for (auto _ : state) {
        // The clock stands still, so the 8 ms never elapse and the callback does not run. The
        // handle leaves scope at the end of each turn, which is the cancelling half of the
        // measurement.
        auto timer = timers.after(std::chrono::milliseconds(8), main, [] {});
        benchmark::DoNotOptimize(timer.isActive());
    }
}
BENCHMARK(timerScheduleAndCancel);

void parseInfoPlist(benchmark::State& state)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // Twelve string entries, followed by a date and a boolean, take the parser through three kinds
    // of value.
    for (int i = 0; i < 12; ++i)
        text += "\t<key>Key" + std::to_string(i) + "</key>\n\t<string>local.plenix.value." + std::to_string(i)
            + "</string>\n";
    text += "\t<key>PlenixReleaseDate</key>\n\t<date>2024-02-29T00:00:00Z</date>\n\t<key>Flag</key>\n\t<true/>\n</"
            "dict>\n</plist>\n";
    for (auto _ : state) {
        auto value = parsePlist(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(parseInfoPlist);

} // namespace
} // namespace plenix::platform
