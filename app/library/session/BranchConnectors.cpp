/*
 * Keeps the session's set of tidy roots in step with changes to connectors and to a frame's own
 * setting, and passes connectors on to the bridge. Adding or removing a connector goes through
 * m_frames first, and the frames it hands back are given to updateTidyRoot. Changing the setting
 * updates the record, then the root, and queues the save last.
 */
#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::library {

void PlenixLibrarySession::retainConnector(const FrameConnector& connector)
{
    if (const auto child = m_frames.retainConnector(connector))
        updateTidyRoot(*child);
}

void PlenixLibrarySession::removeConnectors(const Identity<FrameTag>& frame)
{
    if (tidyRoots.peek().contains(frame)) {
        // A copy is edited and handed back through set, so the change reaches tidyRoots as one new
        // value.
        auto roots = tidyRoots.peek();
        roots.erase(frame);
        tidyRoots.set(std::move(roots));
    }
    for (const auto& orphan : m_frames.removeConnectors(frame))
        updateTidyRoot(orphan);
}

bool PlenixLibrarySession::connectActiveEndpoints(const FrameConnector& connector)
{
    const auto origin = frames().frameTargets().find(connector.origin);
    const auto child = frames().frameTargets().find(connector.child);
    if (origin == frames().frameTargets().end() || child == frames().frameTargets().end())
        return false;
    const auto archived = [this](const FrameTarget& target) {
        const auto record = frames().records().find(target);
        return record != frames().records().end() && record->second.archivedAt.has_value();
    };
    // An archived end counts as done without asking the bridge, so true does not prove that a
    // connector was drawn; false can mean that an end has no target.
    if (archived(origin->second) || archived(child->second))
        return true;
    // The bridge draws an opening order below zero as zero.
    return m_bridge->connectFrames(origin->second.frame, child->second.frame, child->second.plenix,
        connector.openingOrder);
}

bool PlenixLibrarySession::keepsBranchTidy(const FrameTarget& target) const
{
    const auto record = frames().records().find(target);
    return record != frames().records().end() && tidyRoots.get().contains(record->second.id);
}

void PlenixLibrarySession::setKeepsBranchTidy(bool keeps, const FrameTarget& target)
{
    if (!canEdit() || m_suspendsBranchEdits)
        return;
    const auto found = frames().records().find(target);
    if (found == frames().records().end() || found->second.plenix != selected.peek())
        return;
    const auto id = found->second.id;
    // Only the frame that is both the active target of its id and the bridge's selected frame can
    // change the setting; other calls are dropped silently.
    if (activeTarget(id, found->second.plenix) != target || m_bridge->plenixSelectedFrame() != target.frame)
        return;
    if (keeps == tidyRoots.peek().contains(id))
        return;
    auto record = found->second;
    record.keepsBranchTidy = keeps;
    m_frames.setRecord(target, record);
    updateTidyRoot(record);
    if (!keeps) {
        // Turned off, the root's pending arrangements go without answering.
        m_bridge->retireAutomaticTidy(target.frame, target.plenix);
        consumeDeferred(id, id);
    }
    enqueue(LibraryChange::frame(record), recordKey(id.rawValue));
}

} // namespace plenix::library
