// The live index at library open and as pages change: installing 10,000 saved frames over 20
// plenixes (folding every entry's texts, the costly step), folding a batch of one retitled
// frame into the full index, and taking a catalog snapshot of it, sorted and unsorted.

#include "app/commandbar/CommandBarLiveIndex.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace plenix;
using namespace plenix::commandbar;

constexpr int frameCount = 10000;
constexpr int plenixCount = 20;

const char* const words[] = {"Quarterly", "report", "design", "notes", "keyboard", "navigation", "theme", "roadmap",
    "release", "Documentation", "meeting", "budget", "Caf\u00e9", "r\u00e9sum\u00e9", "\u00dcbersicht", "planning"};

std::string titleOf(int i)
{
    std::string title;
    for (int w = 0; w < 4; ++w)
        title += std::string(w ? " " : "") + words[(i * 7 + w * 3) % std::size(words)];
    return title + " " + std::to_string(i);
}

struct Library {
    std::vector<library::PlenixRecord> plenixes;
    std::vector<library::SavedFrameMetadata> frames;
};

const Library& library()
{
    static const Library made = [] {
        Library result;
        for (int p = 0; p < plenixCount; ++p) {
            library::PlenixRecord record;
            record.name = p == 0 ? "Untitled Plenix" : "Plenix " + std::to_string(p);
            result.plenixes.push_back(record);
        }
        for (int i = 0; i < frameCount; ++i) {
            const std::string address =
                "https://site" + std::to_string(i % 97) + ".example.com/path/" + std::to_string(i);
            result.frames.push_back({library::FrameIdentity {}, result.plenixes[i % plenixCount].id,
                library::ArtifactIdentity {}, i % 5 == 0 ? "" : titleOf(i), library::FrameContent::webpage(address),
                library::SavedPageCaption {address, titleOf(i + 1)},
                i % 50 == 0 ? std::optional(library::Date {700000000.0}) : std::nullopt});
        }
        return result;
    }();
    return made;
}

void BM_InstallTenThousandFrames(benchmark::State& state)
{
    for (auto _ : state) {
        CommandBarIndexTables tables;
        benchmark::DoNotOptimize(tables.install(library().plenixes, library().frames));
    }
    state.SetItemsProcessed(state.iterations() * frameCount);
}
BENCHMARK(BM_InstallTenThousandFrames)->Unit(benchmark::kMillisecond);

void BM_ApplyOneRetitledFrame(benchmark::State& state)
{
    CommandBarIndexTables tables;
    (void)tables.install(library().plenixes, library().frames);
    auto frame = CommandBarFrame::from(library().frames[1234]);
    int round = 0;
    for (auto _ : state) {
        frame.title = "Retitled " + std::to_string(++round);
        CommandBarChanges changes;
        changes.setFrame(frame.id, frame.plenix, frame);
        benchmark::DoNotOptimize(tables.apply(changes));
    }
}
BENCHMARK(BM_ApplyOneRetitledFrame)->Unit(benchmark::kMicrosecond);

// A snapshot right after a change sorts the placements again; without one it reuses the order.
void BM_Catalog(benchmark::State& state)
{
    const bool changed = state.range(0) != 0;
    CommandBarIndexTables tables;
    (void)tables.install(library().plenixes, library().frames);
    auto frame = CommandBarFrame::from(library().frames[4321]);
    int round = 0;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            frame.title = "Retitled " + std::to_string(++round);
            CommandBarChanges changes;
            changes.setFrame(frame.id, frame.plenix, frame);
            (void)tables.apply(changes);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(tables.catalog());
    }
}
BENCHMARK(BM_Catalog)->Arg(0)->Arg(1)->ArgNames({"afterChange"})->Unit(benchmark::kMillisecond);

} // namespace
