#pragma once

// The frame graph of a window's loaded scenes: the record of each frame by its numbers on the
// plenix view, the numbers of each frame by its id, the connectors between frames with the
// set each endpoint is listed in, the background openings waiting for a tidy root, the last
// opening order given and the archives waiting for their frame to go. It keeps only these
// maps consistent; what a change means to the window is for its caller. Main thread only.

#include "app/library/changes/FrameConnector.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/session/SessionCollaborators.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace plenix::library {

class FrameGraph {
public:
    using Records = std::unordered_map<FrameTarget, FrameRecord>;
    using Targets = std::unordered_map<Identity<FrameTag>, FrameTarget>;
    using Connectors = std::unordered_map<Identity<FrameTag>, FrameConnector>;
    using Incident = std::unordered_map<Identity<FrameTag>, std::set<Identity<FrameTag>>>;
    using DeferredRoots = std::unordered_map<Identity<FrameTag>, Identity<FrameTag>>;
    using PendingArchives = std::unordered_map<FrameTarget, std::function<void()>>;

    // Records and the targets of their ids.
    const Records& records() const { return m_state.records; }
    const Targets& frameTargets() const { return m_state.frameTargets; }
    // Replaces the frame's record; its target entry is left as it is.
    void setRecord(const FrameTarget& target, const FrameRecord& record);
    // Moves a recorded frame; an unknown one changes nothing.
    void setPlacement(const FrameTarget& target, const Placement& placement);
    // Records the frame and maps its id to the target.
    void place(const FrameRecord& record, const FrameTarget& target);
    // Drops the frame's record and its id's target.
    void forget(const FrameTarget& target, const Identity<FrameTag>& id);
    void eraseTarget(const Identity<FrameTag>& id);
    // Drops the records `doomed` names; it may change every map but the records.
    void eraseRecordsIf(const std::function<bool(const Records::value_type&)>& doomed);
    // The frame's target when it is loaded on the plenix, not archived and not being archived.
    [[nodiscard]] std::optional<FrameTarget> activeTarget(const Identity<FrameTag>& frame,
        const Identity<PlenixTag>& plenix) const;

    // Connectors, stored under their child; each endpoint lists the children of the connectors
    // touching it.
    const Connectors& connectors() const { return m_state.connectors; }
    const Incident& incidentConnectors() const { return m_state.incidentConnectors; }
    // Retains the connector; answers the child's record when it is loaded, for its caller to
    // evaluate again.
    std::optional<FrameRecord> retainConnector(const FrameConnector& connector);
    // Drops every connector touching the frame and the frame's deferred root; answers the
    // loaded records of the other children that lost a connector.
    std::vector<FrameRecord> removeConnectors(const Identity<FrameTag>& frame);

    // Frames opened in the background below a tidy root, by frame: the root whose branch waits.
    const DeferredRoots& deferredRoots() const { return m_state.deferredRoots; }
    void deferRoot(const Identity<FrameTag>& frame, const Identity<FrameTag>& root);
    // Forgets the deferred roots of the frame and of the active frames below it on its plenix;
    // with an owner, only the entries waiting for it.
    void consumeDeferred(const Identity<FrameTag>& frame, const std::optional<Identity<FrameTag>>& owner);

    // Opening orders number the connectors; the last one given, never wrapping.
    [[nodiscard]] std::int64_t lastOpeningOrder() const { return m_state.lastOpeningOrder; }
    [[nodiscard]] bool openingOrdersFull() const;
    // The next order; only when the orders are not full.
    std::int64_t takeOpeningOrder();
    // Raises the last order to one read back from the library.
    void noteOpeningOrder(std::int64_t order);

    // Archives waiting for their frame to go, with what runs when it has.
    const PendingArchives& pendingArchives() const { return m_state.pendingArchives; }
    [[nodiscard]] bool archiving(const FrameTarget& target) const { return m_state.pendingArchives.contains(target); }
    void beginArchive(const FrameTarget& target, std::function<void()> completion);
    // Ends the frame's archive, answering its completion; an empty one when none was waiting.
    std::function<void()> takeArchive(const FrameTarget& target);

private:
    // Tests set the graph a step reads through it.
    friend struct FrameGraphTestAccess;
    struct State {
        Records records;
        Targets frameTargets;
        Connectors connectors;
        Incident incidentConnectors;
        DeferredRoots deferredRoots;
        std::int64_t lastOpeningOrder = 0;
        PendingArchives pendingArchives;
    };
    State m_state;

    const FrameRecord* recordOf(const Identity<FrameTag>& frame) const;
    void unlist(const Identity<FrameTag>& endpoint, const Identity<FrameTag>& child);
};

} // namespace plenix::library
