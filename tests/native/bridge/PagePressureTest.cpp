/*
 * Drives a PagePressure sampler by hand: a fake clock decides when a second has passed, manual
 * executors hold queued work until a test runs it, and a temp folder stands in for /proc. A sample
 * is read on the worker queue and its result delivered on the main queue, where the callbacks
 * append to levels and samples. A test therefore changes a file, advances the clock and drains the
 * workers before main; draining main first would leave that round undelivered. The last two tests
 * connect the sampler to a BrowserBridge and to the real /proc.
 */
#include "native/bridge/PagePressure.h"

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/ForeignExecutor.h"
#include "native/bridge/TempFolder.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::TestEnvironment;

TEST(PagePressureLevels, RawReadingsAndTheTestFile)
{
    struct Row {
        std::uint32_t raw;
        std::optional<std::string> file;
        PagePressureLevel expected;
    };
    // The rows pin down one ranking: normal, unknown, warning, critical, and the higher of reading
    // and file wins. So raw 1 with "unknown" gives unknown, but raw 2 with "unknown" stays
    // warning. Only 1, 2 and 4 are known readings; 3 is not taken as a mix of 1 and 2. File text
    // that names no level, such as "calm", counts as no file, and a trailing newline is ignored.
    const Row rows[] = {
        {1, std::nullopt, PagePressureLevel::normal},
        {2, std::nullopt, PagePressureLevel::warning},
        {4, std::nullopt, PagePressureLevel::critical},
        {0, std::nullopt, PagePressureLevel::unknown},
        {8, std::nullopt, PagePressureLevel::unknown},
        {3, std::nullopt, PagePressureLevel::unknown},
        {4, "warning", PagePressureLevel::critical},
        {1, "warning", PagePressureLevel::warning},
        {1, "warning\n", PagePressureLevel::warning},
        {2, "unknown", PagePressureLevel::warning},
        {1, "unknown", PagePressureLevel::unknown},
        {1, "critical", PagePressureLevel::critical},
        {0, "critical", PagePressureLevel::critical},
        {1, "calm", PagePressureLevel::normal},
        {1, "", PagePressureLevel::normal},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PagePressure::levelFor(row.raw, row.file), row.expected) << row.raw << " " << row.file.value_or("-");
}

// The order of the members matters: timers are built from clock, and the two worker references
// bind to executors owned by the pointers above them. A sampler is a local of the test body, so it
// dies before everything it points to here.
class PagePressureTest : public ::testing::Test {
protected:
    PagePressureTest()
    {
        // The baseline is a quiet machine: no stalls, which reads as normal, and a root process
        // with 4 kB of anonymous memory, which makes a footprint of 4096 bytes.
        proc.write("pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
        proc.write(std::to_string(rootPid) + "/status", "State:\tS (sleeping)\nRssAnon:\t4 kB\n");
        // An empty listing is still a complete one, so the footprint samples carry true.
        proc.write(std::to_string(rootPid) + "/task/" + std::to_string(rootPid) + "/children", "");
    }

    // The switches are read here, once per sampler, so a test must set its variables before this
    // call and start a new sampler to see a change. Samplers started one after another append to
    // the same two vectors.
    std::unique_ptr<PagePressure> start()
    {
        PagePressureEnvironment environment;
        environment.clock = &clock;
        environment.timers = &timers;
        environment.main = &main;
        environment.worker = &worker;
        environment.footprintWorker = &footprintWorker;
        environment.procRoot = proc.path();
        environment.rootPid = rootPid;
        environment.switches = PagePressureSwitches::read(variables.lookup());
        PagePressureCallbacks callbacks;
        callbacks.observation = [this](PagePressureLevel level) { levels.push_back(level); };
        callbacks.sample = [this](std::uint64_t bytes, bool complete) { samples.emplace_back(bytes, complete); };
        return std::make_unique<PagePressure>(environment, std::move(callbacks));
    }

    // The workers go first because their tasks queue the deliveries that main then runs.
    void runAll()
    {
        worker.runUntilIdle();
        footprintWorker.runUntilIdle();
        main.runUntilIdle();
    }

    static constexpr pid_t rootPid = 4242;
    TempFolder proc;
    TestEnvironment variables;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    std::unique_ptr<platform::ManualExecutor> workerQueue = testing::foreignExecutor();
    std::unique_ptr<platform::ManualExecutor> footprintQueue = testing::foreignExecutor();
    platform::ManualExecutor& worker = *workerQueue;
    platform::ManualExecutor& footprintWorker = *footprintQueue;
    std::vector<PagePressureLevel> levels;
    std::vector<std::pair<std::uint64_t, bool>> samples;
};

TEST_F(PagePressureTest, SamplesAtOnceThenEverySecond)
{
    auto pressure = start();
    EXPECT_FALSE(pressure->watchesPressureEvents()); // a fixture folder is no procfs
    // No clock advance is needed here, as the first sample is queued by the start itself.
    runAll();
    EXPECT_EQ(levels, std::vector {PagePressureLevel::normal});

    // The full line decides: 25.00 is past the critical limit of 20, while 50.00 on the some line
    // alone would give just a warning. The next write drops the full line, and 15.00 then reads as
    // warning.
    proc.write("pressure/memory", "some avg10=50.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=25.00\n");
    clock.advance(1s);
    runAll();
    proc.write("pressure/memory", "some avg10=15.00 avg60=0.00 avg300=0.00 total=0\n");
    clock.advance(1s);
    runAll();
    EXPECT_EQ(levels,
        (std::vector {PagePressureLevel::normal, PagePressureLevel::critical, PagePressureLevel::warning}));
    EXPECT_TRUE(samples.empty()); // no telemetry directory, no footprint
    EXPECT_FALSE(pressure->samplesFootprint());
}

TEST_F(PagePressureTest, MissingFilesFallBackToMeminfoThenToUnknown)
{
    std::filesystem::remove_all(proc.path() / "pressure");
    // 100 of 1000 kB is 10 % available, below the 15 % limit for a warning but not below the 5 %
    // limit for critical.
    proc.write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 100 kB\n");
    auto pressure = start();
    runAll();
    // With both sources gone the sampler still reports, and says unknown instead of repeating the
    // last level.
    std::filesystem::remove(proc.path() / "meminfo");
    clock.advance(1s);
    runAll();
    EXPECT_EQ(levels, (std::vector {PagePressureLevel::warning, PagePressureLevel::unknown}));
}

TEST_F(PagePressureTest, SamplesBetweenDeliveriesCollapse)
{
    auto pressure = start();
    worker.runUntilIdle();
    proc.write("pressure/memory", "some avg10=12.00\n");
    clock.advance(1s); // the second sample finds the first delivery still queued
    worker.runUntilIdle();
    // Two samples share one queued delivery, and it hands over the newest level. The first
    // sample's normal is therefore never observed.
    EXPECT_EQ(main.pendingCount(), 1u);
    main.runUntilIdle();
    EXPECT_EQ(levels, std::vector {PagePressureLevel::warning});
}

TEST_F(PagePressureTest, StaleDeliveryReportsUnknown)
{
    auto pressure = start();
    worker.runUntilIdle();
    // The first sample is 999 ms old when main runs and still counts, so normal is reported. The
    // second is 1200 ms old and turns into unknown; the age limit lies between the two.
    clock.advance(999ms);
    main.runUntilIdle();
    worker.runUntilIdle(); // nothing fired yet
    clock.advance(1ms);    // the timer's sample at 1 s
    worker.runUntilIdle();
    // The worker is not run after this advance, so no fresher sample can replace the old one
    // before main delivers it.
    clock.advance(1200ms); // the delivery runs 1.2 s after its sample
    main.runUntilIdle();
    EXPECT_EQ(levels, (std::vector {PagePressureLevel::normal, PagePressureLevel::unknown}));
}

TEST_F(PagePressureTest, StopSilencesQueuedDeliveries)
{
    // A telemetry directory turns on the footprint samples, which is why two deliveries wait on
    // main below: one level and one footprint.
    variables.values["PLENIX_TELEMETRY_DIR"] = proc.path().string();
    auto pressure = start();
    worker.runUntilIdle();
    footprintWorker.runUntilIdle();
    EXPECT_EQ(main.pendingCount(), 2u);
    // Both deliveries have already left the workers, so stopping has to silence tasks that are
    // still queued on main, not just the timer.
    pressure->stop();
    main.runUntilIdle();
    clock.advance(3s);
    runAll();
    EXPECT_TRUE(levels.empty());
    EXPECT_TRUE(samples.empty());
    // Released, it leaves nothing behind that could still call.
    pressure.reset();
    runAll();
    EXPECT_TRUE(levels.empty());
}

TEST_F(PagePressureTest, TestFileOnlyInTestMode)
{
    const auto file = proc.write("test-pressure", "warning\n");
    variables.values["PLENIX_TEST_PRESSURE_FILE"] = file.string();
    {
        // Without the test mode the file is ignored and the quiet baseline gives normal. The block
        // ends this sampler before the next one starts, so each contributes its own entries to
        // levels.
        auto pressure = start();
        runAll();
    }
    variables.values["PLENIX_TEST_MODE"] = "1";
    {
        auto pressure = start();
        runAll();
        // The file still says warning, but a full stall of 90.00 reads as critical, and the higher
        // level wins. The file can raise a level, not hide a worse one.
        proc.write("pressure/memory", "some avg10=0.00\nfull avg10=90.00\n");
        clock.advance(1s);
        runAll();
    }
    EXPECT_EQ(levels,
        (std::vector {PagePressureLevel::normal, PagePressureLevel::warning, PagePressureLevel::critical}));
}

TEST_F(PagePressureTest, FootprintOnlyWithTelemetryAndForcedIncomplete)
{
    variables.values["PLENIX_TELEMETRY_DIR"] = proc.path().string();
    {
        auto pressure = start();
        EXPECT_TRUE(pressure->samplesFootprint());
        runAll();
        clock.advance(1s);
        runAll();
    }
    // One sample at the start and one after a second, each the 4 kB of the root process.
    EXPECT_EQ(samples, (std::vector<std::pair<std::uint64_t, bool>> {{4096, true}, {4096, true}}));

    // The override counts only in test mode.
    samples.clear();
    variables.values["PLENIX_TEST_INCOMPLETE_SAMPLE"] = "1";
    {
        auto pressure = start();
        runAll();
    }
    variables.values["PLENIX_TEST_MODE"] = "1";
    {
        auto pressure = start();
        runAll();
        clock.advance(1s);
        runAll();
    }
    // The first entry comes from the sampler without test mode and stays complete. The other two
    // come from the sampler with it: the override flips the flag and leaves the bytes alone.
    EXPECT_EQ(samples, (std::vector<std::pair<std::uint64_t, bool>> {{4096, true}, {4096, false}, {4096, false}}));
}

TEST_F(PagePressureTest, ObservationsDriveTheBridgesOfTheBudget)
{
    // No footprint worker or root process is set, because without a telemetry directory no
    // footprint is taken.
    PagePressureEnvironment environment;
    environment.clock = &clock;
    environment.timers = &timers;
    environment.main = &main;
    environment.worker = &worker;
    environment.procRoot = proc.path();
    environment.switches = PagePressureSwitches::read(variables.lookup());

    auto view = std::make_shared<testing::FakeHostView::Record>();
    BrowserBridgeServices services;
    services.clock = &clock;
    services.settings = BridgeSettings::read(variables.lookup());
    // The record is shared with the view, so the test can read what the view was told after
    // handing the view over.
    services.makeHostView = [view](QRectF, bool) { return std::make_unique<testing::FakeHostView>(view, 1); };
    services.makePressureSampler = PagePressure::maker(environment);
    services.mainQueue = &main;
    services.timers = &timers;
    auto bridge = BrowserBridge::create("about:blank", nullptr, nullptr, false, services);
    ASSERT_TRUE(bridge.has_value());
    // The sampler's work is still queued, so the bridge has no level yet.
    EXPECT_EQ((*bridge)->pressureLevel(), PagePressureLevel::unknown);

    runAll();
    EXPECT_EQ((*bridge)->pressureLevel(), PagePressureLevel::normal);
    EXPECT_EQ(view->pressureOutputs, (std::vector<bool> {true, false}));
    for (int second = 0; second < 2; ++second) {
        clock.advance(1s);
        runAll();
    }
    // The observation at the start and one for each of the two seconds make three, although the
    // level stayed normal.
    EXPECT_EQ((*bridge)->maintenanceGeneration(), 3u); // one lifecycle service pass per observation
    EXPECT_EQ(view->pressureOutputs.size(), 2u);       // unchanged levels leave the view alone

    // The arrow reaches the pointer inside the result, so this destroys the bridge itself while
    // the clock, timers and queues live on.
    bridge->reset();
    clock.advance(1s);
    runAll(); // the sampler went with the bridge; nothing reaches it
}

TEST(PagePressureLive, RealProcAndOwnQueues)
{
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    platform::ManualExecutor main;
    platform::SerialQueue worker("local.plenix.pressure");
    std::vector<PagePressureLevel> levels;
    PagePressureEnvironment environment;
    environment.clock = &clock;
    environment.timers = &timers;
    environment.main = &main;
    environment.worker = &worker;
    {
        PagePressure pressure(environment, {.observation = [&](PagePressureLevel level) { levels.push_back(level); }});
        // The queue runs its tasks in order, so when this empty task returns the sample is done
        // and its delivery waits on main.
        worker.sync([] {}); // the first sample, taken at once on the queue
        main.runUntilIdle();
    }
    // The clock never moves, so no second sample can join the first.
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NE(levels[0], PagePressureLevel::unknown); // PSI or meminfo always reads
}

} // namespace
} // namespace plenix::native
