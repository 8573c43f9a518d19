#pragma once

// Timing records of a root view's rendering, written to the telemetry folder: two lock-free
// single-producer rings (the main thread's copy stream, the render queue's render stream) that a
// writer queue drains into "gpu-events.csv"; "gpu-metadata.json" once at shutdown.

#include "native/view/TelemetryRecord.h"
#include "renderer/capi/plenix.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace plenix::view {

// What the renderer holds now, as its peak counts it.
std::uint64_t allocatedBytes(const PlenixStatistics& statistics);

class GpuTelemetry {
public:
    static constexpr std::size_t capacity = 16'384;

    explicit GpuTelemetry(std::filesystem::path folder);
    ~GpuTelemetry();
    GpuTelemetry(const GpuTelemetry&) = delete;
    GpuTelemetry& operator=(const GpuTelemetry&) = delete;

    // The host clock: nanoseconds, so its timebase is 1/1.
    static std::uint64_t now();

    // Main thread only.
    void pushCopy(const TelemetryRecord& record) { push(m_copy, record); }
    // Render queue only.
    void pushRender(const TelemetryRecord& record) { push(m_render, record); }

    // Writer queue only.
    void drain();
    // Writer queue only, once, at shutdown.
    void finish(std::uint32_t numerator, std::uint32_t denominator);

    std::uint64_t copyDropped() const { return m_copy.dropped.load(); }
    std::uint64_t renderDropped() const { return m_render.dropped.load(); }

private:
    struct Ring {
        std::array<TelemetryRecord, capacity> records {};
        std::atomic<std::uint64_t> written = 0;
        std::atomic<std::uint64_t> read = 0;
        std::atomic<std::uint64_t> dropped = 0;
    };
    static void push(Ring& ring, const TelemetryRecord& record);
    void writeRows(Ring& ring, unsigned stream);

    std::filesystem::path m_folder;
    // Large: the rings are not on anyone's stack.
    std::unique_ptr<Ring> m_copyRing = std::make_unique<Ring>();
    std::unique_ptr<Ring> m_renderRing = std::make_unique<Ring>();
    Ring& m_copy = *m_copyRing;
    Ring& m_render = *m_renderRing;
    std::FILE* m_file = nullptr;
    bool m_finished = false;
};

// Drains a telemetry into its folder every 50 ms on "local.plenix.gpu-telemetry" until stopped.
class GpuTelemetryWriter {
public:
    static constexpr std::chrono::milliseconds interval {50};

    GpuTelemetryWriter(std::shared_ptr<GpuTelemetry> telemetry, platform::TimerService& timers);
    ~GpuTelemetryWriter();

    const std::shared_ptr<GpuTelemetry>& telemetry() const { return m_telemetry; }
    // Cancels the drain and writes the last rows and the metadata; returns once they are written.
    void stop();

private:
    std::shared_ptr<GpuTelemetry> m_telemetry;
    platform::SerialQueue m_queue {"local.plenix.gpu-telemetry"};
    platform::Timer m_timer;
    bool m_stopped = false;
};

} // namespace plenix::view
