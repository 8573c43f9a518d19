/*
 * Keeps a bounded history of page events, turns such a history into JSON text, and holds callbacks
 * back until pending file writes are done. Entries go into the ring, come out in time order
 * through oldestFirst and can then be passed to pageTimelineJSON, which keeps the order given.
 * ArtifactWrites stands apart: it counts writes in and out and runs its waiters when the count
 * falls to zero.
 */
#include "native/bridge/BridgeDiagnostics.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace plenix::native {

void PageTimeline::record(PageTimelineEntry entry)
{
    if (m_ring.size() < capacity) {
        m_ring.push_back(std::move(entry));
        return;
    }
    // With 2,048 entries stored and no drops, the next one goes to slot 0 and m_drops becomes 1,
    // which makes slot 1 the oldest.
    m_ring[m_drops % capacity] = std::move(entry);
    ++m_drops;
}

std::vector<PageTimelineEntry> PageTimeline::oldestFirst() const
{
    std::vector<PageTimelineEntry> ordered;
    ordered.reserve(m_ring.size());
    // Until the ring is full m_drops is 0 and this is plain storage order. An empty ring skips the
    // loop, so the modulo by zero is not reached.
    for (std::size_t index = 0; index < m_ring.size(); ++index)
        ordered.push_back(m_ring[(index + m_drops) % m_ring.size()]);
    return ordered;
}

std::string pageTimelineJSON(const std::vector<PageTimelineEntry>& entries)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PageTimelineEntry& entry : entries) {
        nlohmann::ordered_json object;
        object["uptime_ms"] = entry.uptimeMs;
        object["phase"] = entry.phase;
        object["reason"] = entry.reason;
        object["plenix"] = entry.plenix;
        object["frame"] = entry.frame;
        object["page"] = entry.page;
        object["document"] = entry.document;
        object["state"] = entry.state;
        object["protections"] = entry.protections;
        object["resident"] = entry.resident;
        object["queued"] = entry.queued;
        object["automatic"] = entry.automatic;
        object["pressure"] = entry.pressure;
        object["pressure_age_ms"] = entry.pressureAgeMs;
        object["selected"] = entry.selected;
        object["keyboard_page"] = entry.keyboardPage;
        object["mounted"] = entry.mounted;
        object["document_ready"] = entry.documentReady;
        object["painted"] = entry.painted;
        list.push_back(std::move(object));
    }
    // Phases are the bridge's own texts, but a stray byte must not stop the file being written.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void ArtifactWrites::leave()
{
    if (m_pending == 0)
        return;
    if (--m_pending != 0)
        return;
    // The list is emptied before the calls, so a waiter may call notify again without changing the
    // vector being walked.
    auto waiters = std::exchange(m_waiters, {});
    for (auto& waiter : waiters)
        waiter();
}

void ArtifactWrites::notify(std::function<void()> then)
{
    if (!then)
        return;
    if (m_pending == 0) {
        then();
        return;
    }
    m_waiters.push_back(std::move(then));
}

} // namespace plenix::native
