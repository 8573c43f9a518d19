/*
 * Turns a newly inserted frame into a record, makes that record known, and adjusts queued changes
 * just before they are committed. Making a record registers nothing: frameRecord only reads the
 * graph and the host, and publish is the separate step that changes them. Connectors and bookmark
 * owners are looked up when a change is saved, so a queued change need not hold their latest
 * state.
 */
#include "app/library/session/FramePublication.h"

#include <type_traits>

namespace plenix::library {

std::optional<FrameRecord> FramePublication::frameRecord(const native::BrowserFrameInfo& info,
    const FrameContent& content) const
{
    // Frames are keyed by the view's numbers for plenix and frame together, not by the record's
    // identity.
    const FrameTarget target {info.plenixID, info.frameID};
    if (m_graph.records().contains(target))
        return std::nullopt; // a frame is recorded once
    const auto plenix = m_host.plenixOf(info.plenixID);
    if (!plenix)
        return std::nullopt;
    // Frames on the plenix of the creation sheet are never persisted.
    if (m_host.drafting(*plenix))
        return std::nullopt;
    const auto saved = m_host.savedFrame(info.frameID, info.plenixID);
    if (saved.frameID == 0)
        return std::nullopt;

    FrameRecord record;
    record.id = Identity<FrameTag>();
    record.plenix = *plenix;
    record.artifact = Identity<ArtifactTag>();
    record.name = info.name;
    record.content = content;
    record.placement = Placement {saved.x, saved.y, saved.width, saved.height, saved.stacking};
    return record;
}

void FramePublication::updateTidyRoot(const FrameRecord& record)
{
    auto& tidyRoots = m_host.tidyRoots();
    // A record that does not say counts as not tidy, so publishing it also drops an earlier entry
    // for the same frame.
    const bool tidy = record.keepsBranchTidy.value_or(false);
    // Nothing is set when membership already agrees with the record.
    if (tidyRoots.peek().contains(record.id) == tidy)
        return;
    // The set is edited as a copy and stored whole, so the change goes through the observable's
    // set.
    auto roots = tidyRoots.peek();
    if (tidy)
        roots.insert(record.id);
    else
        roots.erase(record.id);
    tidyRoots.set(std::move(roots));
}

void FramePublication::publish(const FrameRecord& record, const FrameTarget& target, bool selectTab)
{
    // The graph and the tidy roots are updated first, so a host that reads them while handling the
    // announcement finds the new frame there.
    m_graph.place(record, target);
    updateTidyRoot(record);
    m_host.announce(record, selectTab);
}

LibraryChange FramePublication::changeForSave(const LibraryChange& change) const
{
    // Gives a pointer into the graph's own map, or null without a connector; it is used at once
    // and must not be kept.
    const auto connectorOf = [this](const FrameRecord& record) -> const FrameConnector* {
        const auto connector = m_graph.connectors().find(record.id);
        return connector == m_graph.connectors().end() ? nullptr : &connector->second;
    };
    return std::visit(
        [&](const auto& queued) -> LibraryChange {
            using Case = std::decay_t<decltype(queued)>;
            if constexpr (std::is_same_v<Case, LibraryChange::Frame>) {
                if (const auto* connector = connectorOf(queued.record))
                    return LibraryChange::connectedFrame(queued.record, *connector, std::nullopt);
            } else if constexpr (std::is_same_v<Case, LibraryChange::Navigation>) {
                // The navigation's history travels along with the connector, whereas a plain frame
                // change passes none.
                if (const auto* connector = connectorOf(queued.record))
                    return LibraryChange::connectedFrame(queued.record, *connector, queued.history);
            } else if constexpr (std::is_same_v<Case, LibraryChange::Favicon>) {
                // The owner follows the dock at save time.
                return LibraryChange::favicon(queued.frame, queued.artifact, queued.address, queued.raster,
                    queued.bookmark, m_host.bookmarkOwner(queued.address));
            }
            // Reached by the other kinds of change and by frames without a connector, which are
            // saved as they were queued.
            return change;
        },
        change.value);
}

} // namespace plenix::library
