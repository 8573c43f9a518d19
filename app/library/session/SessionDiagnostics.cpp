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
    if (uptime)
        return uptime();
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void PlenixLibrarySession::sampleLink(std::string_view step, std::int64_t order, double start)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_measureBranchSaves || isPrivate() || linkSamples.size() >= maximumSamples)
        return;
    linkSamples.push_back({{"order", static_cast<double>(order)}, {std::string(step), start},
        {"end", uptimeNow()}});
}

double PlenixLibrarySession::savePercentile(double fraction) const
{
    if (saveSamples.empty())
        return 0;
    auto sorted = saveSamples;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    const auto index = std::clamp<std::int64_t>(rank - 1, 0, static_cast<std::int64_t>(sorted.size()) - 1);
    return sorted[static_cast<std::size_t>(index)];
}

std::string PlenixLibrarySession::diagnosticsSummary() const
{
    auto counts = activityCounts ? activityCounts() : ActivityCounts {};
    if (m_favicons)
        counts.decodedFaviconBytes = static_cast<std::int64_t>(m_favicons->decodedBytes());
    std::int64_t leases = 0;
    for (const auto& [key, assets] : durabilityAssets)
        leases += static_cast<std::int64_t>(assets.size());
    const auto samples = [](const std::vector<std::map<std::string, double>>& list) {
        auto array = nlohmann::json::array();
        for (const auto& sample : list)
            array.push_back(sample);
        return array;
    };
    nlohmann::json summary {
        {"decoded_favicon_bytes", counts.decodedFaviconBytes},
        {"link_samples", samples(linkSamples)},
        {"branch_saves", samples(branchSaveSamples)},
        {"branch_save_drops", branchSaveDrops},
        {"save_samples", saveSamples.size()},
        {"save_ms_p50", savePercentile(0.5)},
        {"save_ms_p95", savePercentile(0.95)},
        {"save_ms_p99", savePercentile(0.99)},
        {"save_ms_max", saveSamples.empty() ? 0.0 : *std::max_element(saveSamples.begin(), saveSamples.end())},
        {"acknowledged_revision", acknowledgedRevision},
        {"dirty_records", dirty.size()},
        {"resident_scenes", resident.size()},
        {"resident_frames", records.size()},
        {"automatic_media_starts", counts.automaticMediaStarts},
        {"peak_media_ownership", counts.peakMediaOwnership},
        {"peak_visible_preparations", counts.peakVisiblePreparations},
        {"visible_preparations", counts.visiblePreparations},
        {"preview_tasks", counts.previewTasks},
        {"media_viewers", counts.mediaViewers},
        {"retiring_viewers", counts.retiringViewers},
        {"pending_imports", counts.pendingImports},
        {"pending_branch_positions", pendingBranchMoves},
        {"branch_undo_targets", counts.branchUndoTargets},
        {"remote_acquisitions", counts.remoteAcquisitions},
        {"prepared_viewers", counts.preparedViewers},
        {"unsaved_asset_leases", leases},
        {"history_entries", counts.historyEntries},
    };
    return summary.dump(2) + "\n";
}

std::optional<std::filesystem::path> PlenixLibrarySession::diagnosticsFile() const
{
    const auto folder = m_environment("PLENIX_TELEMETRY_DIR");
    if (!folder || folder->empty())
        return std::nullopt;
    return std::filesystem::path(*folder) / "library-summary.json";
}

void PlenixLibrarySession::writeDiagnostics(const std::filesystem::path& file) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (isPrivate())
        return;
    std::string bytes;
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
