// Changes per second committed to a library in a temporary folder, in batches of 1, 16
// and 256 frame records: one transaction and one full sync per batch. The same on
// memory-backed storage shows what the store costs without the disk's sync.

#include "app/library/store/LibraryStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace plenix::library;

constexpr std::size_t framePool = 4096;

void commitBatchesIn(benchmark::State& state, const std::filesystem::path& folder)
{
    const auto root
        = folder / ("plenix-bench-library-commit-" + std::to_string(getpid()) + "-" + std::to_string(state.range(0)));
    std::filesystem::remove_all(root);
    auto store = LibraryStore::open(root);
    if (!store) {
        state.SkipWithError(store.error().description().c_str());
        return;
    }
    PlenixRecord plenix;
    plenix.name = "Bench";
    if (!(*store)->commit({LibraryChange::plenix(plenix)})) {
        state.SkipWithError("cannot save the plenix");
        return;
    }

    // A pool of web frames rewritten in turn, so the file stops growing after a while.
    // Copies of one record with numbered ids: a default record draws random identities.
    FrameRecord model;
    model.plenix = plenix.id;
    std::vector<FrameRecord> frames(framePool, model);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        Uuid::Bytes bytes {};
        bytes[14] = static_cast<std::uint8_t>(index >> 8);
        bytes[15] = static_cast<std::uint8_t>(index);
        frames[index].id = Identity<FrameTag>(Uuid(bytes));
        frames[index].name = "Frame " + std::to_string(index);
        frames[index].content = FrameContent::webpage("https://bench.test/page/" + std::to_string(index));
        frames[index].placement = Placement {double(index), double(index), 640, 480, index};
    }
    const auto batchSize = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    std::vector<LibraryChange> batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch.clear();
        for (std::size_t count = 0; count < batchSize; ++count) {
            auto& frame = frames[next++ % frames.size()];
            frame.placement.x += 1;
            batch.push_back(LibraryChange::frame(frame));
        }
        state.ResumeTiming();
        auto committed = (*store)->commit(batch);
        if (!committed) {
            state.SkipWithError(committed.error().description().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batchSize));
    store->reset();
    std::filesystem::remove_all(root);
}

void commitBatches(benchmark::State& state) { commitBatchesIn(state, std::filesystem::temp_directory_path()); }

void commitBatchesInMemory(benchmark::State& state)
{
    if (!std::filesystem::is_directory("/dev/shm")) {
        state.SkipWithError("no memory-backed folder");
        return;
    }
    commitBatchesIn(state, "/dev/shm");
}

BENCHMARK(commitBatches)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(commitBatchesInMemory)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
