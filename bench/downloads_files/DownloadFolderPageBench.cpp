// Reading the first window of a large download folder, as the downloads panel does each time
// the folder changes or the search text does.

#include "app/downloads/files/DownloadFolderPage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace plenix::downloads;

// Times reading one window of 20 entries from a folder of generated empty files, with and without
// a query. Both benchmarks go through readFirstWindow, which gets the shared directory from
// folder() before its timed loop, so creating the files is not measured.
constexpr int fileCount = 10000;

// 10,000 files, one in ten a report, with distinct modification times; made once.
const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "plenix-bench-downloads-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern must be writable and names the real
        // directory only after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        for (int index = 0; index < fileCount; ++index) {
            char name[64];
            // Both formats take the same int, padded to five digits: index 20 gives "Quarterly
            // Report 00020.pdf" and 21 gives "image-00021.png". The longest name has 26
            // characters, well within the buffer.
            std::snprintf(name, sizeof name, index % 10 == 0 ? "Quarterly Report %05d.pdf" : "image-%05d.png", index);
            const std::filesystem::path file = std::filesystem::path(pattern) / name;
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                std::abort();
            // Access time, then modification time, one second further on for each index, so no two
            // files tie when ordered by time.
            const timespec times[2] = {{1'700'000'000 + index, 0}, {1'700'000'000 + index, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return std::filesystem::path(pattern);
    }();
    return path;
}

void readFirstWindow(benchmark::State& state, std::string_view query)
{
    const DownloadFolderLocation location(folder(), false);
    const DownloadFolderPage::Window window {DownloadPageCursor {DownloadPageCursor::First {}}, 20};
    for (auto _ : state) {
        auto page = DownloadFolderPage::read(location, window, query);
        // Either query has enough files to fill the window, 10,000 in all or 1,000 reports, so any
        // other size counts as a failure.
        if (!page || page->entries.size() != 20)
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(page);
    }
    // Counts the files in the folder, not the 20 returned, so the rate reads as folder entries per
    // second.
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_ReadFirst20Of10000(benchmark::State& state)
{
    readFirstWindow(state, {});
}
void BM_ReadFirst20Of10000WithQuery(benchmark::State& state)
{
    readFirstWindow(state, "report");
}

BENCHMARK(BM_ReadFirst20Of10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFirst20Of10000WithQuery)->Unit(benchmark::kMillisecond);

} // namespace
