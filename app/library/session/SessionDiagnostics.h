#pragma once

// The diagnostics of a window's library work: the link openings timed in measuring runs and
// the summary written at the end of a recording, made from the save queue and the session's
// counts when asked. Main thread only.

#include "app/library/session/SaveQueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::library {

// The counters of the window's media, previews, imports and history, read when the
// summary is made; zero where nothing tells them.
struct ActivityCounts {
    std::int64_t decodedFaviconBytes = 0;
    std::int64_t automaticMediaStarts = 0;
    std::int64_t peakMediaOwnership = 0;
    std::int64_t peakVisiblePreparations = 0;
    std::int64_t visiblePreparations = 0;
    std::int64_t previewTasks = 0;
    std::int64_t mediaViewers = 0;
    std::int64_t retiringViewers = 0;
    std::int64_t pendingImports = 0;
    std::int64_t branchUndoTargets = 0;
    std::int64_t remoteAcquisitions = 0;
    std::int64_t preparedViewers = 0;
    std::int64_t historyEntries = 0;
};

// What the summary reads of the session besides its save queue.
struct DiagnosticsFigures {
    std::size_t residentScenes = 0;
    std::size_t residentFrames = 0;
    ActivityCounts counts;
};

class SessionDiagnostics {
public:
    static constexpr std::size_t maximumSamples = SaveQueue::maximumSamples;

    // Samples only while `measuring`; `uptime` stamps them.
    SessionDiagnostics(bool measuring, std::function<double()> uptime);

    void sampleLink(std::string_view step, std::int64_t order, double start);
    const std::vector<std::map<std::string, double>>& linkSamples() const { return m_linkSamples; }
    // The summary, keys sorted.
    std::string summary(const SaveQueue& queue, const DiagnosticsFigures& figures) const;

private:
    bool m_measuring;
    std::function<double()> m_uptime;
    std::vector<std::map<std::string, double>> m_linkSamples;
};

} // namespace plenix::library
