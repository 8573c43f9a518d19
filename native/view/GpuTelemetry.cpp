/*
 * Moves timing records from two producers into a CSV file without a lock between them and the
 * writer. Each producer pushes into its own ring, and a repeating job on the writer queue drains
 * both rings into one file. Stopping cancels the timer, then runs a last drain and writes the
 * metadata on that same queue; drains after that do nothing.
 */
#include "native/view/GpuTelemetry.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace plenix::view {

// Takes the larger of the two figures, not their sum: 100 and 80 give 100.
std::uint64_t allocatedBytes(const PlenixStatistics& statistics)
{
    return std::max(statistics.storage_bytes, statistics.managed_texture_bytes);
}

GpuTelemetry::GpuTelemetry(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

GpuTelemetry::~GpuTelemetry()
{
    if (m_file)
        std::fclose(m_file);
}

std::uint64_t GpuTelemetry::now()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void GpuTelemetry::push(Ring& ring, const TelemetryRecord& record)
{
    const std::uint64_t written = ring.written.load(std::memory_order_relaxed);
    const std::uint64_t read = ring.read.load(std::memory_order_acquire);
    // Both counters only grow, so their difference is the number of unread records. At capacity
    // the new record is dropped and counted, and the old ones stay. With written at 16390 and read
    // at 10, 16380 are waiting and the next goes into slot 6.
    if (written - read >= capacity) {
        ring.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring.records[written % capacity] = record;
    // Release order makes the record visible before the count that announces it; writeRows loads
    // the count with acquire.
    ring.written.store(written + 1, std::memory_order_release);
}

void GpuTelemetry::writeRows(Ring& ring, unsigned stream)
{
    const std::uint64_t written = ring.written.load(std::memory_order_acquire);
    std::uint64_t read = ring.read.load(std::memory_order_relaxed);
    for (; read < written; ++read) {
        const TelemetryRecord& r = ring.records[read % capacity];
        std::fprintf(m_file, "%u,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%.9f,%.9f,%u,%u\n", stream,
            static_cast<unsigned long long>(r.start), static_cast<unsigned long long>(r.encoded),
            static_cast<unsigned long long>(r.committed), static_cast<unsigned long long>(r.completed),
            static_cast<unsigned long long>(r.published), static_cast<unsigned long long>(r.sequence),
            static_cast<unsigned long long>(r.generation), static_cast<unsigned long long>(r.bytes), r.gpuStartSeconds,
            r.gpuEndSeconds, r.kind, r.outcome);
    }
    // Handed back only after the rows are formatted, so the producer cannot reuse a slot that is
    // still being read.
    ring.read.store(read, std::memory_order_release);
}

void GpuTelemetry::drain()
{
    if (m_finished)
        return;
    if (!m_file) {
        m_file = std::fopen((m_folder / "gpu-events.csv").c_str(), "w");
        // Nothing is consumed: the next drain tries again.
        if (!m_file)
            return;
        std::fputs("stream,start,encoded,committed,completed,published,sequence,generation,bytes,"
                   "gpu_start_seconds,gpu_end_seconds,kind,outcome\n",
            m_file);
    }
    writeRows(m_copy, 0);
    writeRows(m_render, 1);
    std::fflush(m_file);
}

void GpuTelemetry::finish(std::uint32_t numerator, std::uint32_t denominator)
{
    if (m_finished)
        return;
    // Must run before m_finished is set, or drain() would return at once and the last rows would
    // be lost.
    drain();
    m_finished = true;
    bool written = false;
    if (m_file) {
        written = !std::ferror(m_file);
        // fclose stands first in the condition so that the file is closed even after an earlier
        // write error.
        written = std::fclose(m_file) == 0 && written;
        m_file = nullptr;
    }
    std::FILE* metadata = std::fopen((m_folder / "gpu-metadata.json").c_str(), "w");
    if (!metadata)
        return;
    nlohmann::ordered_json value = {
        {"timebase_numer", numerator},
        {"timebase_denom", denominator},
        {"copy_dropped", copyDropped()},
        {"render_dropped", renderDropped()},
        {"write_succeeded", written},
        {"capacity_per_producer", capacity},
        {"render_gpu_timing", "unavailable; use independent OpenGL trace"},
        {"source_timestamp_clock", "unmapped; not surface age"},
    };
    std::fputs((value.dump() + "\n").c_str(), metadata);
    std::fclose(metadata);
}

GpuTelemetryWriter::GpuTelemetryWriter(std::shared_ptr<GpuTelemetry> telemetry, platform::TimerService& timers)
    : m_telemetry(std::move(telemetry))
{
    m_timer = timers.every(interval, m_queue, [telemetry = m_telemetry] { telemetry->drain(); });
}

GpuTelemetryWriter::~GpuTelemetryWriter()
{
    stop();
}

void GpuTelemetryWriter::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer.cancel();
    // Blocks until the final write is done.
    m_queue.sync([telemetry = m_telemetry] { telemetry->finish(1, 1); });
}

} // namespace plenix::view
