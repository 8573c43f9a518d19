/*
 * Builds a JSON summary of the session's library work and, outside private sessions, writes it to
 * a file. Link timings gather in the SessionDiagnostics object while the session runs; the other
 * figures are read when a summary is asked for. The session joins its activity counts with the
 * resident totals, and summary() merges them with what the save queue reports. diagnosticsFile()
 * names the place in the telemetry folder, while writeDiagnostics() fills whichever path it is
 * given.
 */
#include "app/library/session/SessionDiagnostics.h"

#include "app/library/session/PlenixLibrarySession.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <time.h>

namespace plenix::library {

double PlenixLibrarySession::uptimeNow() const
{
    // Seconds from the supplied clock when there is one, else from the monotonic clock, which
    // changes to the wall clock do not move. A tv_sec of 12 with a tv_nsec of 500000000 gives
    // 12.5.
    if (m_callbacks.uptime)
        return m_callbacks.uptime();
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

SessionDiagnostics::SessionDiagnostics(bool measuring, std::function<double()> uptime)
    : m_measuring(measuring)
    , m_uptime(std::move(uptime))
{
}

void SessionDiagnostics::sampleLink(std::string_view step, std::int64_t order, double start)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Tested before the clock is read, so m_uptime is called only in measuring runs. Once the list
    // is full the earliest samples stay and later ones are dropped.
    if (!m_measuring || m_linkSamples.size() >= maximumSamples)
        return;
    // The step name becomes a key of its own beside order and end: step "open" with order 3,
    // started at 1.5 and sampled at 1.75, gives end 1.75, open 1.5, order 3.
    m_linkSamples.push_back({{"order", static_cast<double>(order)}, {std::string(step), start}, {"end", m_uptime()}});
}

std::string SessionDiagnostics::summary(const SaveQueue& queue, const DiagnosticsFigures& figures) const
{
    const auto& counts = figures.counts;
    // Adds up the assets key by key, so an asset listed under two keys counts twice: keys with 2
    // and 1 assets give 3.
    std::int64_t leases = 0;
    for (const auto& [key, assets] : queue.durabilityAssets())
        leases += static_cast<std::int64_t>(assets.size());
    const auto samples = [](const std::vector<std::map<std::string, double>>& list) {
        auto array = nlohmann::json::array();
        for (const auto& sample : list)
            array.push_back(sample);
        return array;
    };
    // The json object sorts its keys, so the order written here does not reach the output. The
    // maximum needs its empty check because max_element would return end(), which must not be
    // dereferenced.
    nlohmann::json summary {
        {"decoded_favicon_bytes", counts.decodedFaviconBytes},
        {"link_samples", samples(m_linkSamples)},
        {"branch_saves", samples(queue.branchSamples())},
        {"branch_save_drops", queue.branchSaveDrops()},
        {"save_samples", queue.samples().size()},
        {"save_ms_p50", queue.percentile(0.5)},
        {"save_ms_p95", queue.percentile(0.95)},
        {"save_ms_p99", queue.percentile(0.99)},
        {"save_ms_max",
            queue.samples().empty() ? 0.0 : *std::max_element(queue.samples().begin(), queue.samples().end())},
        {"acknowledged_revision", queue.acknowledgedRevision()},
        {"dirty_records", queue.pending().size()},
        {"resident_scenes", figures.residentScenes},
        {"resident_frames", figures.residentFrames},
        {"automatic_media_starts", counts.automaticMediaStarts},
        {"peak_media_ownership", counts.peakMediaOwnership},
        {"peak_visible_preparations", counts.peakVisiblePreparations},
        {"visible_preparations", counts.visiblePreparations},
        {"preview_tasks", counts.previewTasks},
        {"media_viewers", counts.mediaViewers},
        {"retiring_viewers", counts.retiringViewers},
        {"pending_imports", counts.pendingImports},
        {"pending_branch_positions", queue.pendingBranchMoves()},
        {"branch_undo_targets", counts.branchUndoTargets},
        {"remote_acquisitions", counts.remoteAcquisitions},
        {"prepared_viewers", counts.preparedViewers},
        {"unsaved_asset_leases", leases},
        {"history_entries", counts.historyEntries},
    };
    return summary.dump(2) + "\n";
}

std::string PlenixLibrarySession::diagnosticsSummary() const
{
    auto counts = m_callbacks.activityCounts ? m_callbacks.activityCounts() : ActivityCounts {};
    // Set after the callback's counts are taken, so the session's own figure replaces the
    // callback's whenever there is a favicon store.
    if (m_favicons)
        counts.decodedFaviconBytes = static_cast<std::int64_t>(m_favicons->decodedBytes());
    return m_diagnostics->summary(m_saveQueue, {m_resident.count(), frames().records().size(), counts});
}

std::optional<std::filesystem::path> PlenixLibrarySession::diagnosticsFile() const
{
    const auto& folder = m_switches.telemetryFolder;
    // An empty folder counts as none, since joining it would give a bare file name relative to the
    // working directory.
    if (!folder || folder->empty())
        return std::nullopt;
    return std::filesystem::path(*folder) / "library-summary.json";
}

void PlenixLibrarySession::writeDiagnostics(const std::filesystem::path& file) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A private session leaves no summary on disk, whatever path the caller passes.
    if (isPrivate())
        return;
    std::string bytes;
    // dump() throws on text that is not valid UTF-8, which a sample's step name could hold.
    // Nothing is written then, and an existing file stays as it was.
    try {
        bytes = diagnosticsSummary();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // The folder is never created; a reader sees the old file or the whole new one. A summary
    // that cannot be written is dropped: it is a diagnostics file, read only from the telemetry
    // folder, and its failure must not disturb the session.
    (void)platform::writeFileAtomically(file, bytes);
}

} // namespace plenix::library
