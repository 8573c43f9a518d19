#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::library {

void PlenixLibrarySession::retainConnector(const FrameConnector& connector)
{
    // A child joined to another origin leaves the old one's set, so removing that frame later
    // keeps the new connector.
    if (const auto previous = connectors.find(connector.child);
        previous != connectors.end() && previous->second.origin != connector.origin)
        if (const auto incident = incidentConnectors.find(previous->second.origin); incident != incidentConnectors.end()) {
            incident->second.erase(connector.child);
            if (incident->second.empty())
                incidentConnectors.erase(incident);
        }
    connectors.insert_or_assign(connector.child, connector);
    if (const auto target = frameTargets.find(connector.child); target != frameTargets.end())
        if (const auto record = records.find(target->second); record != records.end())
            updateTidyRoot(record->second);
    incidentConnectors[connector.origin].insert(connector.child);
    incidentConnectors[connector.child].insert(connector.child);
}

void PlenixLibrarySession::removeConnectors(const Identity<FrameTag>& frame)
{
    if (tidyRoots.peek().contains(frame)) {
        auto roots = tidyRoots.peek();
        roots.erase(frame);
        tidyRoots.set(std::move(roots));
    }
    deferredRoots.erase(frame);
    std::set<Identity<FrameTag>> keys;
    if (const auto incident = incidentConnectors.find(frame); incident != incidentConnectors.end()) {
        keys = std::move(incident->second);
        incidentConnectors.erase(incident);
    }
    for (const auto& key : keys) {
        const auto found = connectors.find(key);
        if (found == connectors.end())
            continue;
        const auto connector = found->second;
        connectors.erase(found);
        // A child that lost its origin's connector is evaluated again.
        if (key != frame)
            if (const auto target = frameTargets.find(key); target != frameTargets.end())
                if (const auto record = records.find(target->second); record != records.end())
                    updateTidyRoot(record->second);
        for (const auto& endpoint : {connector.origin, connector.child}) {
            const auto entry = incidentConnectors.find(endpoint);
            if (entry == incidentConnectors.end())
                continue;
            entry->second.erase(key);
            if (entry->second.empty())
                incidentConnectors.erase(entry);
        }
    }
}

bool PlenixLibrarySession::connectActiveEndpoints(const FrameConnector& connector)
{
    const auto origin = frameTargets.find(connector.origin);
    const auto child = frameTargets.find(connector.child);
    if (origin == frameTargets.end() || child == frameTargets.end())
        return false;
    const auto archived = [this](const FrameTarget& target) {
        const auto record = records.find(target);
        return record != records.end() && record->second.archivedAt.has_value();
    };
    if (archived(origin->second) || archived(child->second))
        return true;
    // The bridge draws an opening order below zero as zero.
    return m_bridge->connectFrames(origin->second.frame, child->second.frame, child->second.plenix, connector.openingOrder);
}

bool PlenixLibrarySession::keepsBranchTidy(const FrameTarget& target) const
{
    const auto record = records.find(target);
    return record != records.end() && tidyRoots.get().contains(record->second.id);
}

void PlenixLibrarySession::setKeepsBranchTidy(bool keeps, const FrameTarget& target)
{
    if (!canEdit() || m_suspendsBranchEdits)
        return;
    const auto found = records.find(target);
    if (found == records.end() || found->second.plenix != selected.peek())
        return;
    const auto id = found->second.id;
    if (activeTarget(id, found->second.plenix) != target || m_bridge->plenixSelectedFrame() != target.frame)
        return;
    if (keeps == tidyRoots.peek().contains(id))
        return;
    found->second.keepsBranchTidy = keeps;
    const auto record = found->second;
    updateTidyRoot(record);
    if (!keeps) {
        // Turned off, the root's pending arrangements go without answering.
        m_bridge->retireAutomaticTidy(target.frame, target.plenix);
        consumeDeferred(id, id);
    }
    enqueue(LibraryChange::frame(record), recordKey(id.rawValue));
}

} // namespace plenix::library
