// Feeds arbitrary navigation reports to one frame's history, in sequence. The input is JSON: a
// list of reports, each {"entries": [...], "currentIndex": n, "media": bool, "destination": k,
// "initial": bool}. Whatever a report holds, the history must keep its invariants, a media
// reconciliation that does not return a delta must leave it unchanged, and no history may
// grow past the caps.

#include "app/library/navigation/EngineHistoryEntry.h"
#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/HistoryAddresses.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace {

using namespace plenix::library;

// Aborting, unlike assert, still stops the run when NDEBUG is defined, and the fuzzer records the
// input as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Expects a history whose last reconciliation was accepted. Together the checks show that
// `entries`, `order` and `positions` describe the same set of ids.
void checkInvariants(const FrameHistory& history)
{
    check(history.order.size() == history.entries.size());
    check(history.positions.size() == history.order.size());
    // This bound is 256 entries for either kind of report; a web merge is held to the tighter 128
    // before its copy is adopted.
    check(history.order.size() <= 2 * maximumWebHistoryEntries);
    for (std::size_t i = 0; i < history.order.size(); ++i) {
        const auto entry = history.entries.find(history.order[i]);
        check(entry != history.entries.end());
        check(entry->second.order == static_cast<std::int64_t>(i));
        // An id listed twice in `order` would need two positions at once, so this also rules out
        // duplicates.
        check(history.positions.at(history.order[i]) == static_cast<std::int64_t>(i));
    }
    // Equal sizes plus a matching reverse entry for each pair prove the maps exact inverses. Two
    // engine ids sharing one entry would fail, since the reverse map can name only one of them.
    check(history.engine.size() == history.engineEntries.size());
    for (const auto& [engineId, id] : history.engine) {
        check(history.entries.contains(id));
        check(history.engineEntries.at(id) == engineId);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // With exceptions off, malformed JSON gives a discarded value, which is not an array, so the
    // run ends quietly.
    const auto reports = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (!reports.is_array())
        return 0;

    const Identity<FrameTag> frame;
    FrameHistory history;
    // Kept across reports, so a later media report is still reconciled with entries an earlier one
    // prepared.
    std::unordered_map<Identity<HistoryTag>, HistoryEntry> prepared;
    for (const auto& report : reports) {
        if (!report.is_object())
            continue;
        std::vector<EngineHistoryEntry> list;
        if (const auto entries = report.find("entries"); entries != report.end() && entries->is_array()) {
            for (const auto& item : *entries) {
                if (auto entry = engineHistoryEntry(item))
                    list.push_back(std::move(*entry));
            }
        }
        // Each listed item gets an identity; when an engine id repeats, emplace keeps the first.
        std::unordered_map<std::int64_t, NewHistoryIdentity> identities;
        for (const auto& item : list)
            identities.emplace(item.id, NewHistoryIdentity {});
        // A missing or non-integer value reads as 0, which means the first item for `currentIndex`
        // and no destination for `destination`.
        const auto number = [&](const char* key) -> std::int64_t {
            const auto value = report.find(key);
            return value != report.end() && value->is_number_integer() ? value->get<std::int64_t>() : 0;
        };
        const auto flag = [&](const char* key) {
            const auto value = report.find(key);
            return value != report.end() && value->is_boolean() && value->get<bool>();
        };
        const std::int64_t currentIndex = number("currentIndex");
        // A destination names an entry by its place in the history, when it has one.
        std::optional<Identity<HistoryTag>> destination;
        // The number counts from one: with three entries held, 1 picks order[0], 3 picks order[2],
        // and 0 or 4 picks nothing.
        if (const auto k = number("destination"); k > 0 && static_cast<std::size_t>(k) <= history.order.size())
            destination = history.order[static_cast<std::size_t>(k - 1)];

        // Both paths work on a copy, because a web merge may have changed it before giving up.
        FrameHistory copy = history;
        if (flag("media")) {
            // Placeholders of entries the report itself prepares.
            for (auto& item : list) {
                // The input cannot easily spell an id made during the run, so it writes "prepare"
                // and the loop swaps in the matching placeholder address. The entry is stored
                // under that same id for reconcile to look up.
                if (item.url == "prepare") {
                    HistoryEntry entry {.id = {},
                        .frame = frame,
                        .artifact = {},
                        .title = item.title,
                        .content = FrameContent::media(MediaSource {}),
                        .restoration = ViewerRestoration::none(),
                        .order = 0,
                        .reloadable = std::nullopt};
                    item.url = mediaPlaceholderAddress(entry.id);
                    prepared.emplace(entry.id, std::move(entry));
                }
            }
            const auto result =
                copy.reconcile(list, currentIndex, frame, identities, prepared, destination, flag("reloadable"));
            // A failure and a success without a delta are treated alike: neither may have touched
            // the copy.
            if (!result || !*result) {
                check(copy == history);
                continue;
            }
            check((*result)->entries.size() <= maximumEngineHistoryItems);
        } else {
            // The first listed address doubles as the page's initial one when the report asks for
            // it.
            std::optional<std::string> initial;
            if (flag("initial") && !list.empty())
                initial = list.front().url;
            const auto result = copy.reconcileWebHistory(list, currentIndex, frame, identities, initial, destination,
                std::nullopt, std::nullopt);
            // The copy is dropped unexamined here, since a web merge without a delta may leave it
            // half changed.
            if (!result || !*result)
                continue;
            check(copy.order.size() <= maximumWebHistoryEntries);
            check((*result)->entries.size() <= maximumWebHistoryEntries);
        }
        // Later reports build on this result, so one input can explore a whole sequence of states.
        history = std::move(copy);
        checkInvariants(history);
        // Imitates a page change: the engine's ids are forgotten while the logical entries stay.
        // Both maps must be emptied together to remain inverses. A report that was not adopted
        // never gets here.
        if (flag("newPage")) {
            history.engine.clear();
            history.engineEntries.clear();
        }
    }
    return 0;
}
