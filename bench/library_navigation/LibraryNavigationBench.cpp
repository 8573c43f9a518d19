// A frame's history is reconciled on every navigation report, on the main thread: these
// measure the largest reports (128 items, 128 entries) the history has to take.

#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/HistoryAddresses.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace plenix::library;

std::vector<EngineHistoryEntry> webList(std::int64_t count, std::int64_t firstId)
{
    std::vector<EngineHistoryEntry> list;
    for (std::int64_t i = 0; i < count; ++i)
        list.push_back({firstId + i, "https://site.test/page/" + std::to_string(firstId + i),
            "Page title number " + std::to_string(firstId + i)});
    return list;
}

std::unordered_map<std::int64_t, NewHistoryIdentity> identitiesFor(const std::vector<EngineHistoryEntry>& list)
{
    std::unordered_map<std::int64_t, NewHistoryIdentity> identities;
    for (const auto& item : list)
        identities.emplace(item.id, NewHistoryIdentity {});
    return identities;
}

// A full web history that its page has reported in full.
FrameHistory fullWebHistory(const Identity<FrameTag>& frame, const std::vector<EngineHistoryEntry>& list)
{
    FrameHistory history;
    auto result = history.reconcileWebHistory(list, static_cast<std::int64_t>(list.size() - 1), frame,
        identitiesFor(list), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (!result || !*result)
        std::abort();
    return history;
}

// A title change of the current page: nothing but one entry changes.
void BM_WebReportUnchanged(benchmark::State& state)
{
    const Identity<FrameTag> frame;
    auto list = webList(128, 1);
    const auto history = fullWebHistory(frame, list);
    list.back().title = "Retitled";
    const auto identities = identitiesFor(list);
    for (auto _ : state) {
        FrameHistory copy = history;
        auto result =
            copy.reconcileWebHistory(list, 127, frame, identities, std::nullopt, std::nullopt, true, std::nullopt);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WebReportUnchanged);

// A new navigation at the newest of 128 entries: the oldest is dropped and all are renumbered.
void BM_WebReportAtTheCap(benchmark::State& state)
{
    const Identity<FrameTag> frame;
    const auto list = webList(128, 1);
    const auto history = fullWebHistory(frame, list);
    auto next = webList(128, 2);
    const auto identities = identitiesFor(next);
    for (auto _ : state) {
        FrameHistory copy = history;
        auto result = copy.reconcileWebHistory(next, 127, frame, identities, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WebReportAtTheCap);

// A media frame's complete placeholder list of 128 entries, reported again.
void BM_MediaReport(benchmark::State& state)
{
    const Identity<FrameTag> frame;
    std::vector<EngineHistoryEntry> list;
    std::unordered_map<Identity<HistoryTag>, HistoryEntry> prepared;
    for (std::int64_t i = 0; i < 128; ++i) {
        HistoryEntry entry {.id = {},
            .frame = frame,
            .artifact = {},
            .title = "scan.pdf",
            .content = FrameContent::media(MediaSource {.asset = {},
                .kind = MediaKind::pdf,
                .originalName = "scan.pdf",
                .originalPath = "/tmp/scan.pdf",
                .remote = std::nullopt}),
            .restoration = ViewerRestoration::none(),
            .order = i,
            .reloadable = std::nullopt};
        list.push_back({i + 1, mediaPlaceholderAddress(entry.id), ""});
        prepared.emplace(entry.id, entry);
    }
    FrameHistory history;
    if (!history.reconcile(list, 127, frame, {}, prepared, std::nullopt, std::nullopt))
        std::abort();
    for (auto _ : state) {
        FrameHistory copy = history;
        auto result = copy.reconcile(list, 127, frame, {}, {}, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MediaReport);

// Two deltas of full histories merged by the save queue, then acknowledged.
void BM_MergeAndAcknowledge(benchmark::State& state)
{
    const Identity<FrameTag> frame;
    auto history = fullWebHistory(frame, webList(128, 1));
    const auto next = webList(128, 2);
    auto first = history.reconcileWebHistory(next, 127, frame, identitiesFor(next), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt);
    const auto last = webList(128, 3);
    auto second = history.reconcileWebHistory(last, 127, frame, identitiesFor(last), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt);
    if (!first || !*first || !second || !*second)
        std::abort();
    for (auto _ : state) {
        auto merged = merging(**first, **second);
        auto rest = acknowledging(merged, **first);
        benchmark::DoNotOptimize(rest);
    }
}
BENCHMARK(BM_MergeAndAcknowledge);

// Cutting a long engine title to its first 256 characters.
void BM_HistoryTitle(benchmark::State& state)
{
    std::string title;
    while (title.size() < 4'096)
        title += "Ünïcödé title with an emoji \U0001F468\u200D\U0001F469\u200D\U0001F467 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(historyTitle(title));
}
BENCHMARK(BM_HistoryTitle);

} // namespace
