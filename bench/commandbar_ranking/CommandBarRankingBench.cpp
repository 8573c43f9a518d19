// Every keystroke in the command bar ranks the window's whole catalog, and the live index
// rebuilds entries as pages change: these measure a large catalog (10,000 entries of tabs,
// bookmarks and visits, one in eight with accented titles) for short and long queries, and the
// folding that building its entries costs.

#include "app/commandbar/CommandBarCatalog.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace plenix::commandbar;
using Group = CommandBarCatalog::Group;

// Times the ranking of one query against a catalog of generated rows and, separately, the
// generation of those rows. Each row depends on its index alone, so every run ranks the same data:
// titleOf supplies rowOf, and entries() collects the results. The four ranking benchmarks go
// through rank() and share one catalog, while the build benchmark makes a fresh vector on each
// pass.
constexpr int catalogSize = 10000;

const char* const words[] = {"Quarterly", "report", "design", "notes", "keyboard", "navigation", "theme", "roadmap",
    "release", "Documentation", "meeting", "budget", "Caf\u00e9", "r\u00e9sum\u00e9", "\u00dcbersicht", "planning"};

std::string titleOf(int i)
{
    std::string title;
    for (int w = 0; w < 5; ++w) {
        if (w > 0)
            title += ' ';
        // With 16 words, steps of 3 give five different words per title, and steps of 7 vary the
        // first word over 16 consecutive titles. For i = 1 the indices are 7, 10, 13, 0 and 3:
        // "roadmap meeting résumé Quarterly notes 1".
        title += words[(i * 7 + w * 3) % std::size(words)];
    }
    return title + " " + std::to_string(i);
}

CommandBarResult rowOf(int i)
{
    CommandBarPage page {"page-" + std::to_string(i), titleOf(i),
        "site" + std::to_string(i % 97) + ".example.com/path/" + std::to_string(i)};
    if (i % 3 == 1)
        return {CommandBarResult::Bookmark {std::move(page)}};
    return {CommandBarResult::Tab {std::move(page)}};
}

std::vector<CommandBarCatalog::Entry> entries()
{
    std::vector<CommandBarCatalog::Entry> result;
    result.reserve(catalogSize);
    // The test on i must stay the same as in rowOf, or a bookmark row would be filed under tabs.
    for (int i = 0; i < catalogSize; ++i)
        result.emplace_back(rowOf(i), i % 3 == 1 ? Group::bookmarks : Group::tabs, std::vector<std::string> {"Home"});
    return result;
}

const CommandBarCatalog& catalog()
{
    // Built on the first call, which rank() makes before its loop, so construction stays out of
    // the timings.
    static const CommandBarCatalog shared(entries());
    return shared;
}

const CommandBarResultList noRecents(CommandBarResultList::Layout::recents(), {}, std::nullopt);

void rank(benchmark::State& state, const std::string& query)
{
    const CommandBarCatalog& ranked = catalog();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = ranked.results(query, noRecents);
        // Keeps the size of the last list; the query and catalog don't change between passes.
        rows = list.rows.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_RankOneCharacter(benchmark::State& state)
{
    rank(state, "r");
}
void BM_RankThreeCharacters(benchmark::State& state)
{
    rank(state, "not");
}
void BM_RankEightCharacters(benchmark::State& state)
{
    rank(state, "keyboard");
}
void BM_RankEightCharactersMatchingNothing(benchmark::State& state)
{
    // Each of these letters occurs somewhere in the word list, so none is foreign to the catalog.
    rank(state, "qrtdsnrp");
}

void BM_BuildEntries(benchmark::State& state)
{
    for (auto _ : state) {
        // The timing includes composing the strings and destroying the previous vector's contents,
        // besides constructing the entries.
        auto built = entries();
        benchmark::DoNotOptimize(built);
    }
    state.SetItemsProcessed(state.iterations() * catalogSize);
}

BENCHMARK(BM_RankOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankThreeCharacters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankEightCharacters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankEightCharactersMatchingNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEntries)->Unit(benchmark::kMillisecond);

} // namespace
