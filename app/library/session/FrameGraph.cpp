/*
 * Stores frames in two hops, from id to target to record, and connectors in two directions: under
 * their child for lookup, and in a set at each endpoint for walking and removal. Methods that
 * change a connector update both sides, since removeConnectors and consumeDeferred find connectors
 * through the endpoint sets. Lookups by id need both the target and the record and find nothing
 * when either is absent. Pending archives feed back into activeTarget, so a frame being archived
 * stops counting as active before its record goes.
 */
#include "app/library/session/FrameGraph.h"

#include <algorithm>
#include <limits>

namespace plenix::library {

namespace {

constexpr std::int64_t lastOrder = std::numeric_limits<std::int64_t>::max();

} // namespace

// A frame known only through this call can't be found by its id; place adds that mapping. Use it
// to change a frame that is already placed.
void FrameGraph::setRecord(const FrameTarget& target, const FrameRecord& record)
{
    m_state.records.insert_or_assign(target, record);
}

void FrameGraph::setPlacement(const FrameTarget& target, const Placement& placement)
{
    if (const auto found = m_state.records.find(target); found != m_state.records.end())
        found->second.placement = placement;
}

// Placing an id under a new target redirects the id but leaves the record under the old target,
// which needs its own removal.
void FrameGraph::place(const FrameRecord& record, const FrameTarget& target)
{
    m_state.records.insert_or_assign(target, record);
    m_state.frameTargets.insert_or_assign(record.id, target);
}

// Takes target and id separately and doesn't compare them, so the caller must pass a matching
// pair.
void FrameGraph::forget(const FrameTarget& target, const Identity<FrameTag>& id)
{
    m_state.records.erase(target);
    m_state.frameTargets.erase(id);
}

void FrameGraph::eraseTarget(const Identity<FrameTag>& id)
{
    m_state.frameTargets.erase(id);
}

// The predicate runs while the records are being walked; adding or erasing a record inside it
// would upset that walk.
void FrameGraph::eraseRecordsIf(const std::function<bool(const Records::value_type&)>& doomed)
{
    std::erase_if(m_state.records, doomed);
}

std::optional<FrameTarget> FrameGraph::activeTarget(const Identity<FrameTag>& frame,
    const Identity<PlenixTag>& plenix) const
{
    const auto target = m_state.frameTargets.find(frame);
    if (target == m_state.frameTargets.end())
        return std::nullopt;
    const auto record = m_state.records.find(target->second);
    if (record == m_state.records.end() || record->second.plenix != plenix || record->second.archivedAt
        || m_state.pendingArchives.contains(target->second))
        return std::nullopt;
    return target->second;
}

// Points into the records map: a later change to the record shows through it, and erasing the
// record leaves it dangling.
const FrameRecord* FrameGraph::recordOf(const Identity<FrameTag>& frame) const
{
    const auto target = m_state.frameTargets.find(frame);
    if (target == m_state.frameTargets.end())
        return nullptr;
    const auto record = m_state.records.find(target->second);
    return record == m_state.records.end() ? nullptr : &record->second;
}

// An emptied set is removed with its key, so endpoints without connectors don't pile up in the
// map.
void FrameGraph::unlist(const Identity<FrameTag>& endpoint, const Identity<FrameTag>& child)
{
    const auto entry = m_state.incidentConnectors.find(endpoint);
    if (entry == m_state.incidentConnectors.end())
        return;
    entry->second.erase(child);
    if (entry->second.empty())
        m_state.incidentConnectors.erase(entry);
}

std::optional<FrameRecord> FrameGraph::retainConnector(const FrameConnector& connector)
{
    // A child joined to another origin leaves the old one's set, so removing that frame later
    // keeps the new connector.
    if (const auto previous = m_state.connectors.find(connector.child);
        previous != m_state.connectors.end() && previous->second.origin != connector.origin)
        unlist(previous->second.origin, connector.child);
    // Comes after the unlisting, which still needs the old origin. Moving child C from A to B
    // takes C out of A's set, replaces the connector stored under C, then lists C at B.
    m_state.connectors.insert_or_assign(connector.child, connector);
    m_state.incidentConnectors[connector.origin].insert(connector.child);
    // The child lists itself too, so removing the child also finds the connector that leads to it.
    m_state.incidentConnectors[connector.child].insert(connector.child);
    if (const auto* record = recordOf(connector.child))
        return *record;
    return std::nullopt;
}

// With X to A, A to B and A to C, removing A finds the keys A, B and C. The three connectors go,
// X's set loses A, and the records of B and C are answered if loaded.
std::vector<FrameRecord> FrameGraph::removeConnectors(const Identity<FrameTag>& frame)
{
    m_state.deferredRoots.erase(frame);
    std::set<Identity<FrameTag>> keys;
    if (const auto incident = m_state.incidentConnectors.find(frame); incident != m_state.incidentConnectors.end()) {
        // Moved out before the loop, because unlist edits these same sets and would otherwise
        // change the one being walked.
        keys = std::move(incident->second);
        m_state.incidentConnectors.erase(incident);
    }
    std::vector<FrameRecord> orphans;
    for (const auto& key : keys) {
        const auto found = m_state.connectors.find(key);
        if (found == m_state.connectors.end())
            continue;
        // A copy, since its endpoints are still needed after the stored connector is erased.
        const auto connector = found->second;
        m_state.connectors.erase(found);
        // A child that lost its origin's connector is evaluated again.
        if (key != frame)
            if (const auto* record = recordOf(key))
                orphans.push_back(*record);
        for (const auto& endpoint : {connector.origin, connector.child})
            unlist(endpoint, key);
    }
    return orphans;
}

void FrameGraph::deferRoot(const Identity<FrameTag>& frame, const Identity<FrameTag>& root)
{
    m_state.deferredRoots.insert_or_assign(frame, root);
}

// Walks down from the frame with an explicit stack. An entry waiting for another owner stays, but
// the walk continues below it.
void FrameGraph::consumeDeferred(const Identity<FrameTag>& frame, const std::optional<Identity<FrameTag>>& owner)
{
    if (m_state.deferredRoots.empty())
        return;
    const auto* record = recordOf(frame);
    if (!record)
        return;
    const auto plenix = record->plenix;
    std::vector<Identity<FrameTag>> stack {frame};
    std::set<Identity<FrameTag>> visited {frame};
    while (!stack.empty()) {
        const auto current = stack.back();
        stack.pop_back();
        if (const auto entry = m_state.deferredRoots.find(current);
            entry != m_state.deferredRoots.end() && (!owner || *owner == entry->second))
            m_state.deferredRoots.erase(entry);
        const auto incident = m_state.incidentConnectors.find(current);
        if (incident == m_state.incidentConnectors.end())
            continue;
        for (const auto& child : incident->second) {
            const auto edge = m_state.connectors.find(child);
            // The set also lists the connector leading up to `current`; the origin test skips it.
            // An inactive child cuts off its branch: with F to G to H and G archived, H isn't
            // reached. The visited test comes last and ends cycles.
            if (edge == m_state.connectors.end() || edge->second.origin != current || !activeTarget(child, plenix)
                || !visited.insert(child).second)
                continue;
            stack.push_back(child);
        }
    }
}

bool FrameGraph::openingOrdersFull() const
{
    return m_state.lastOpeningOrder == lastOrder;
}

// Counts up before answering, so a fresh graph gives 1 first. Callers check openingOrdersFull
// beforehand, because going past the largest value would be signed overflow.
std::int64_t FrameGraph::takeOpeningOrder()
{
    return ++m_state.lastOpeningOrder;
}

void FrameGraph::noteOpeningOrder(std::int64_t order)
{
    // Never lowers the count: at 7, noting 5 keeps 7, while noting 9 makes the next order 10.
    m_state.lastOpeningOrder = std::max(m_state.lastOpeningOrder, order);
}

// Starting again for the same target replaces the completion; the earlier one is dropped without
// being run.
void FrameGraph::beginArchive(const FrameTarget& target, std::function<void()> completion)
{
    m_state.pendingArchives.insert_or_assign(target, std::move(completion));
}

std::function<void()> FrameGraph::takeArchive(const FrameTarget& target)
{
    const auto pending = m_state.pendingArchives.find(target);
    if (pending == m_state.pendingArchives.end())
        return {};
    // The entry is erased before the caller can run the completion, so by then archiving answers
    // false for this target. An empty function must be tested before it is called.
    auto completion = std::move(pending->second);
    m_state.pendingArchives.erase(pending);
    return completion;
}

} // namespace plenix::library
