#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace plenix::native {

// Raw memory-pressure readings in the system's own scale: 1 normal, 2 warning, 4 critical.
inline constexpr std::uint32_t rawPressureNormal = 1;
inline constexpr std::uint32_t rawPressureWarning = 2;
inline constexpr std::uint32_t rawPressureCritical = 4;

// The stall averages of /proc/pressure/memory, in percent of the last 10 seconds.
struct PsiMemory {
    double someAvg10 = 0;
    double fullAvg10 = 0;
};

// Stalls are what users feel: some task waiting on memory for a tenth of the time is a warning,
// every task waiting for a fifth of it is critical.
inline constexpr double psiWarningSomeAvg10 = 10.0;
inline constexpr double psiCriticalFullAvg10 = 20.0;

std::optional<PsiMemory> parsePsiMemory(std::string_view text);
std::uint32_t rawLevelFromPsi(const PsiMemory& psi);

// MemTotal and the memory the kernel could hand out without swapping, in bytes.
struct MeminfoReading {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
};

// Without PSI the share of memory still available decides: below 15 % warning, below 5 % critical.
inline constexpr double meminfoWarningAvailable = 0.15;
inline constexpr double meminfoCriticalAvailable = 0.05;

std::optional<MeminfoReading> parseMeminfo(std::string_view text);
std::uint32_t rawLevelFromMeminfo(const MeminfoReading& meminfo);

// The machine's raw pressure from `procRoot`: PSI when the kernel has it, else /proc/meminfo.
// None only when neither can be read.
std::optional<std::uint32_t> readRawPressure(const std::filesystem::path& procRoot);

// A process's private footprint (resident anonymous memory plus what it has swapped out), from
// its status file; zero for a zombie. None when the file cannot be read or makes no sense.
std::optional<std::uint64_t> parseProcessFootprint(std::string_view status);

struct ProcessTreeSample {
    std::uint64_t bytes = 0;
    bool complete = true;
    std::vector<pid_t> pids; // the root first, then descendants in the order found
};

// At most this many processes are walked, and one listing of children holds at most as many.
inline constexpr std::size_t processTreeLimit = 512;

// Sums the footprint of `root` and every process it started, walking /proc's children lists.
ProcessTreeSample sampleProcessTree(const std::filesystem::path& procRoot, pid_t root);

} // namespace plenix::native
