#pragma once

#include "native/bridge/BridgeSettings.h"
#include "native/bridge/PagePressureLevel.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>

namespace plenix::native {

// The switches a sampler honours, read from the environment by whoever makes it.
struct PagePressureSwitches {
    // PLENIX_TEST_PRESSURE_FILE, in test mode only and when not empty: a file whose word overrides
    // the reading.
    std::optional<std::string> testPressureFile;
    // PLENIX_TELEMETRY_DIR set and not empty: the footprint is sampled too.
    bool samplesFootprint = false;
    // PLENIX_TEST_INCOMPLETE_SAMPLE "1" in test mode: every footprint sample counts as incomplete.
    bool testIncompleteSample = false;

    static PagePressureSwitches read(const EnvironmentLookup& environment);

    friend bool operator==(const PagePressureSwitches&, const PagePressureSwitches&) = default;
};

struct PagePressureEnvironment {
    platform::Clock* clock = nullptr;
    platform::TimerService* timers = nullptr; // on `clock`
    platform::Executor* main = nullptr;       // where both callbacks run
    // Where samples are taken; none gives the sampler serial queues of its own
    // ("local.plenix.pressure", "local.plenix.footprint").
    platform::Executor* worker = nullptr;
    platform::Executor* footprintWorker = nullptr;
    std::filesystem::path procRoot = "/proc";
    pid_t rootPid = 0; // the root of the measured process tree; 0 is this process
    // None set by default.
    PagePressureSwitches switches;
    // Kernel pressure triggers, when the kernel lets this process set them.
    bool watchPressureEvents = true;
};

// Watches the machine's memory pressure and tells its owner the level on the main executor, at
// least once a second and at once on a kernel pressure event. With a telemetry directory it also
// measures the footprint of the whole process tree once a second.
class PagePressure final : public PagePressureSampler {
public:
    PagePressure(PagePressureEnvironment environment, PagePressureCallbacks callbacks);
    ~PagePressure() override;

    PagePressure(const PagePressure&) = delete;
    PagePressure& operator=(const PagePressure&) = delete;

    void stop() override;

    // For the bridge's services: makes a sampler over `environment` for each budget owner.
    static PagePressureSamplerMaker maker(PagePressureEnvironment environment);

    // The level of a raw reading (1 normal, 2 warning, 4 critical, anything else unknown), after the
    // test file's say: "critical" always wins, "warning" and "unknown" only over a normal reading.
    static PagePressureLevel levelFor(std::uint32_t raw, const std::optional<std::string>& testFile);

    bool watchesPressureEvents() const;
    bool samplesFootprint() const { return m_samples.isActive(); }

private:
    struct State;
    class EventWatcher;

    static void takePressureSample(const std::shared_ptr<State>& state, std::uint32_t fallback);
    static void deliver(const std::weak_ptr<State>& state);
    static void takeFootprintSample(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::unique_ptr<platform::SerialQueue> m_ownWorker;
    std::unique_ptr<platform::SerialQueue> m_ownFootprintWorker;
    platform::Executor* m_worker = nullptr;
    platform::Timer m_timer;
    platform::Timer m_samples;
    std::unique_ptr<EventWatcher> m_pressure;
};

} // namespace plenix::native
