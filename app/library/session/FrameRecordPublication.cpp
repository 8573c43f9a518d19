/*
 * Makes, publishes and rewrites frame records directly on the session's own members. A record is
 * first built from the bridge's data without side effects; publishing then enters it in the frame
 * graph and passes it to the command search, the tabs and the frame count. At save time a queued
 * change is completed with the connector and dock bookmark that hold at that moment.
 */
#include "app/library/session/PlenixLibrarySession.h"

#include <type_traits>

namespace plenix::library {

std::optional<FrameRecord> PlenixLibrarySession::frameRecord(
    const native::BrowserFrameInfo& info, const FrameContent& content)
{
    const FrameTarget target {info.plenixID, info.frameID};
    if (frames().records().contains(target))
        return std::nullopt; // a frame is recorded once
    const auto plenix = m_handles.plenix(info.plenixID);
    if (!plenix)
        return std::nullopt;
    // Frames on the plenix of the creation sheet are never persisted.
    if (const auto& temporary = temporaryPlenix.peek(); temporary && temporary->draft.id == *plenix)
        return std::nullopt;
    const auto saved = m_bridge->savedFrame(info.frameID, info.plenixID);
    // A frame number of 0 means there is no saved geometry to record, so no record is made.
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

void PlenixLibrarySession::updateTidyRoot(const FrameRecord& record)
{
    const bool tidy = record.keepsBranchTidy.value_or(false);
    // Skips the copy and the set when the root's membership already matches the record.
    if (tidyRoots.peek().contains(record.id) == tidy)
        return;
    auto roots = tidyRoots.peek();
    if (tidy)
        roots.insert(record.id);
    else
        roots.erase(record.id);
    tidyRoots.set(std::move(roots));
}

// Must run once per new frame, because each call on the selected plenix raises the frame count
// again.
void PlenixLibrarySession::publishFrame(const FrameRecord& record, const FrameTarget& target, bool selectTab)
{
    m_frames.place(record, target);
    updateTidyRoot(record);
    // The search receives the record before it may be told below that this frame has the focus.
    m_commandSearch->update(record);
    if (m_tabs)
        m_tabs->append(record, selectTab, m_tabFixtures);
    // The frame count and the search focus concern the selected plenix only. With a count of 4, a
    // frame published there makes it 5, while one published on another plenix leaves it at 4 and
    // takes no focus even if its tab is to be selected.
    const bool onSelected = selected.peek() == record.plenix;
    if (selectTab && onSelected)
        m_commandSearch->focused(record, std::nullopt);
    if (onSelected)
        frameCount.set(frameCount.peek() + 1);
}

LibraryChange PlenixLibrarySession::changeForSave(const LibraryChange& change) const
{
    const auto connectorOf = [this](const FrameRecord& record) -> const FrameConnector* {
        const auto connector = frames().connectors().find(record.id);
        return connector == frames().connectors().end() ? nullptr : &connector->second;
    };
    return std::visit(
        [&](const auto& queued) -> LibraryChange {
            using Case = std::decay_t<decltype(queued)>;
            if constexpr (std::is_same_v<Case, LibraryChange::Frame>) {
                // Without a connector this falls through to the end, and the change is saved as
                // queued.
                if (const auto* connector = connectorOf(queued.record))
                    return LibraryChange::connectedFrame(queued.record, *connector, std::nullopt);
            } else if constexpr (std::is_same_v<Case, LibraryChange::Navigation>) {
                if (const auto* connector = connectorOf(queued.record))
                    return LibraryChange::connectedFrame(queued.record, *connector, queued.history);
            } else if constexpr (std::is_same_v<Case, LibraryChange::Favicon>) {
                // The owner follows the dock at save time: the first entry at this address.
                std::optional<Uuid> owner;
                // Without a dock, or without a matching entry, the favicon is saved with no owner.
                if (m_bookmarksDock) {
                    for (const auto& entry : m_bookmarksDock->entries()) {
                        // Addresses are compared as exact text, so a trailing slash is enough to
                        // make them differ. When two entries share the address, the earlier one
                        // wins.
                        if (entry.savedURL == queued.address) {
                            owner = Uuid::parse(entry.id);
                            break;
                        }
                    }
                }
                return LibraryChange::favicon(
                    queued.frame, queued.artifact, queued.address, queued.raster, queued.bookmark, owner);
            }
            return change;
        },
        change.value);
}

} // namespace plenix::library
