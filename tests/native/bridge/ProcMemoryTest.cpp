/*
 * Tests the readers of /proc: the machine's memory pressure, the footprint of one process and the
 * sum over a process tree. Most tests write a small fake /proc into a temp folder and pass its
 * path, and the last one points the same functions at the real one. Data that is missing or
 * garbled has to show in the result, either as no value or as a partial total flagged incomplete.
 */
#include "native/bridge/ProcMemory.h"

#include "native/bridge/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// Declared outside the namespace because it is the C library's own variable; inside, the name
// would mean a different one.
extern char** environ;

namespace plenix::native {
namespace {

using testing::TempFolder;

// to_string writes six decimals, so 9.99 becomes 9.990000, while the kernel writes two. The parser
// must cope with either.
std::string psi(double some, double full)
{
    return "some avg10=" + std::to_string(some) + " avg60=0.00 avg300=0.00 total=12345\n"
        + "full avg10=" + std::to_string(full) + " avg60=0.00 avg300=0.00 total=678\n";
}

std::string meminfo(std::uint64_t totalKb, std::uint64_t availableKb)
{
    return "MemTotal:       " + std::to_string(totalKb) + " kB\nMemFree:          100 kB\nMemAvailable:   "
        + std::to_string(availableKb) + " kB\nBuffers:          10 kB\n";
}

// Each row is a fixture /proc: the PSI file, then /proc/meminfo, either possibly missing.
TEST(ProcMemory, RawPressureFromFixtureFiles)
{
    // The expected codes 1, 2 and 4 are the raw readings that PagePressure turns into normal,
    // warning and critical.
    struct Row {
        const char* name;
        std::optional<std::string> pressure;
        std::optional<std::string> meminfo;
        std::optional<std::uint32_t> expected;
    };
    // With PSI, a some average from 10 gives 2 and a full average from 20 gives 4. Without it the
    // available share decides: 150 of 1000 kB is 15 % and still 1, 149 gives 2, 50 is exactly 5 %
    // and still 2, 49 gives 4. On the old kernel free, buffers and cached make 20 + 10 + 100 = 130
    // kB, or 13 %, which fits the expected 2. A zero total gives no value, since no share can be
    // computed from it.
    const Row rows[] = {
        {"quiet machine", psi(0, 0), meminfo(1000, 10), 1},
        {"some stalls just below warning", psi(9.99, 0), std::nullopt, 1},
        {"some stalls at warning", psi(10, 0), std::nullopt, 2},
        {"heavy some stalls alone stay warning", psi(95, 19.99), std::nullopt, 2},
        {"full stalls at critical", psi(30, 20), std::nullopt, 4},
        {"PSI wins over meminfo", psi(0, 0), meminfo(1000, 1), 1},
        {"only a some line", "some avg10=12.50 avg60=1.00 avg300=0.10 total=5\n", std::nullopt, 2},
        {"no PSI: plenty available", std::nullopt, meminfo(1000, 150), 1},
        {"no PSI: below 15 %", std::nullopt, meminfo(1000, 149), 2},
        {"no PSI: at 5 %", std::nullopt, meminfo(1000, 50), 2},
        {"no PSI: below 5 %", std::nullopt, meminfo(1000, 49), 4},
        {"broken PSI falls back to meminfo", "some avg10=lots\n", meminfo(1000, 10), 4},
        {"negative PSI falls back", psi(-1, 0), meminfo(1000, 900), 1},
        {"old kernel without MemAvailable", std::nullopt,
            "MemTotal: 1000 kB\nMemFree: 20 kB\nBuffers: 10 kB\nCached: 100 kB\n", 2},
        {"available above total is capped", std::nullopt, meminfo(1000, 5000), 1},
        {"meminfo without total", std::nullopt, "MemAvailable: 10 kB\n", std::nullopt},
        {"meminfo with zero total", std::nullopt, meminfo(0, 0), std::nullopt},
        {"nothing readable", std::nullopt, std::nullopt, std::nullopt},
        {"empty files", "", "", std::nullopt},
    };
    for (const Row& row : rows) {
        // A new folder for each row keeps files of earlier rows out. A row without a value leaves
        // the file missing, which is a different case from an empty file.
        TempFolder proc;
        if (row.pressure)
            proc.write("pressure/memory", *row.pressure);
        if (row.meminfo)
            proc.write("meminfo", *row.meminfo);
        EXPECT_EQ(readRawPressure(proc.path()), row.expected) << row.name;
    }
}

TEST(ProcMemory, ProcessFootprintFromStatus)
{
    struct Row {
        const char* name;
        std::string status;
        std::optional<std::uint64_t> expected;
    };
    // The footprint is anonymous plus swapped memory: 300 + 20 = 320 kB, and the 9000 kB of VmRSS
    // play no part. The state matters when the memory lines are absent: a zombie counts as 0
    // bytes, while any other process without them, such as a kernel thread, has no value.
    const Row rows[] = {
        {"anonymous and swapped",
            "Name:\ta\nState:\tS (sleeping)\nVmRSS:\t9000 kB\nRssAnon:\t  300 kB\nVmSwap:\t20 kB\n", 320 * 1024},
        {"no swap line", "State:\tR (running)\nRssAnon:\t1 kB\n", 1024},
        {"zombie", "State:\tZ (zombie)\n", 0},
        {"kernel thread has no memory lines", "State:\tI (idle)\n", std::nullopt},
        {"garbled number", "State:\tS (sleeping)\nRssAnon:\tlots kB\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseProcessFootprint(row.status), row.expected) << row.name;
}

std::string status(std::uint64_t kb)
{
    return "State:\tS (sleeping)\nRssAnon:\t" + std::to_string(kb) + " kB\nVmSwap:\t0 kB\n";
}

TEST(ProcMemory, ProcessTreeOverAFixtureProc)
{
    TempFolder proc;
    // The sizes are powers of two, so the total tells which processes were counted: 1 + 2 + 4 + 8
    // = 15 kB, with the zombie adding nothing. Counting 101 twice would give at least 17.
    proc.write("100/status", status(1));
    proc.write("100/task/100/children", "101 102 ");
    proc.write("100/task/107/children", "103 101"); // a second thread's children; 101 once only
    proc.write("101/status", status(2));
    proc.write("101/task/101/children", "104");
    proc.write("102/status", "State:\tZ (zombie)\n");
    proc.write("102/task/102/children", "");
    proc.write("103/status", status(4));
    proc.write("103/task/103/children", "");
    proc.write("104/status", status(8));
    proc.write("104/task/104/children", "");

    const ProcessTreeSample sample = sampleProcessTree(proc.path(), 100);
    EXPECT_TRUE(sample.complete);
    EXPECT_EQ(sample.bytes, 15u * 1024);
    std::vector<pid_t> sorted = sample.pids;
    // Sorting starts after the first entry, so the comparison also proves that the root comes
    // first. The order of the others is left open.
    std::sort(sorted.begin() + 1, sorted.end());
    EXPECT_EQ(sorted, (std::vector<pid_t> {100, 101, 102, 103, 104}));

    // A process that vanished mid-walk still leaves a total, flagged incomplete.
    std::filesystem::remove_all(proc.path() / "104");
    // Process 101 still lists 104, whose 8 kB can no longer be read, so 15 - 8 = 7 kB remain.
    const ProcessTreeSample partial = sampleProcessTree(proc.path(), 100);
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.bytes, 7u * 1024);

    // A missing root reads nothing and says so.
    const ProcessTreeSample missing = sampleProcessTree(proc.path(), 999);
    EXPECT_FALSE(missing.complete);
    EXPECT_EQ(missing.bytes, 0u);
    // The root's id is listed even though nothing could be read for it.
    EXPECT_EQ(missing.pids, std::vector<pid_t> {999});

    // Garbage in a listing is an incomplete listing, never a crash.
    proc.write("103/task/103/children", "12x 7");
    EXPECT_FALSE(sampleProcessTree(proc.path(), 103).complete);
}

TEST(ProcMemory, ProcessTreeBounds)
{
    struct Row {
        const char* name;
        int children;
        std::size_t expectedPids;
        bool complete;
    };
    // The limit of 512 processes includes the root, so 511 children just fit. With 512 children
    // the listing itself reaches its limit and may have been cut off, so the sample is incomplete.
    // Each process has 1 kB, which makes the bytes follow from the number of ids.
    const Row rows[] = {
        {"511 children fit", 511, 512, true},
        {"a listing of 512 fills its buffer", 512, 512, false},
        {"beyond the buffer", 700, 512, false},
    };
    for (const Row& row : rows) {
        TempFolder proc;
        proc.write("1/status", status(1));
        std::string list;
        for (int child = 0; child < row.children; ++child) {
            const int pid = 1000 + child;
            list += std::to_string(pid) + " ";
            proc.write(std::to_string(pid) + "/status", status(1));
            proc.write(std::to_string(pid) + "/task/" + std::to_string(pid) + "/children", "");
        }
        proc.write("1/task/1/children", list);
        const ProcessTreeSample sample = sampleProcessTree(proc.path(), 1);
        EXPECT_EQ(sample.pids.size(), row.expectedPids) << row.name;
        EXPECT_EQ(sample.complete, row.complete) << row.name;
        EXPECT_EQ(sample.bytes, row.expectedPids * 1024) << row.name;
    }

    // The tree limit also holds across levels: the 513th process is skipped.
    TempFolder proc;
    proc.write("1/status", status(1));
    proc.write("1/task/1/children", "2 3");
    // The root with 2 and 3 makes three processes, leaving room for 509 of these 510
    // grandchildren. The children of 2 come before those of 3, so process 4 finds the tree already
    // full.
    std::string grandchildren;
    for (int child = 0; child < 510; ++child)
        grandchildren += std::to_string(10000 + child) + " ";
    proc.write("2/status", status(1));
    proc.write("2/task/2/children", grandchildren);
    proc.write("3/status", status(1));
    proc.write("3/task/3/children", "4");
    for (int child = 0; child < 510; ++child) {
        const std::string pid = std::to_string(10000 + child);
        proc.write(pid + "/status", status(1));
        proc.write(pid + "/task/" + pid + "/children", "");
    }
    const ProcessTreeSample sample = sampleProcessTree(proc.path(), 1);
    EXPECT_EQ(sample.pids.size(), 512u);
    EXPECT_FALSE(sample.complete);
    EXPECT_EQ(std::count(sample.pids.begin(), sample.pids.end(), 4), 0);
}

TEST(ProcMemory, LiveTreeSeesChildProcesses)
{
    std::vector<pid_t> children;
    for (int index = 0; index < 3; ++index) {
        pid_t child = 0;
        char program[] = "/bin/sleep";
        // Long enough to outlast the sample, yet the children end by themselves if a failed
        // assertion leaves the test early.
        char seconds[] = "30";
        char* argv[] = {program, seconds, nullptr};
        ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
        children.push_back(child);
    }
    // The sample has to be taken while the children run. They are then killed and reaped before
    // any result is checked, so a failing check leaves no process behind.
    const ProcessTreeSample sample = sampleProcessTree("/proc", getpid());
    for (const pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // This process and its three children make four; more are allowed, since the test process may
    // have others.
    EXPECT_GE(sample.pids.size(), 4u);
    for (const pid_t child : children)
        EXPECT_NE(std::find(sample.pids.begin(), sample.pids.end(), child), sample.pids.end()) << child;
    EXPECT_GT(sample.bytes, 0u);

    // The machine's own pressure always reads: PSI or meminfo.
    const auto raw = readRawPressure("/proc");
    ASSERT_TRUE(raw.has_value());
    EXPECT_TRUE(*raw == 1 || *raw == 2 || *raw == 4);
}

} // namespace
} // namespace plenix::native
