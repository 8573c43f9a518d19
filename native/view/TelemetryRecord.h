#pragma once

// One row of the GPU telemetry's event file. Each producer fixes what the columns hold for
// its kind; columns it does not use are 0.

#include <cstdint>
#include <functional>

namespace plenix::view {

enum class TelemetryKind : std::uint32_t {
    draw = 2,
    scenePublication = 3,
    sceneInput = 4,
};

struct TelemetryRecord {
    std::uint64_t start = 0; // host clock, nanoseconds
    std::uint64_t encoded = 0;
    std::uint64_t committed = 0;
    std::uint64_t completed = 0; // host clock, nanoseconds
    std::uint64_t published = 0;
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
    std::uint64_t bytes = 0;
    double gpuStartSeconds = 0;
    double gpuEndSeconds = 0;
    std::uint32_t kind = 0;
    std::uint32_t outcome = 0;
};

// The main thread's stream of records; unset while telemetry is off.
using CopyStream = std::function<void(const TelemetryRecord&)>;

} // namespace plenix::view
