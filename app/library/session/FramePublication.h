#pragma once

// The publication of frame records: the record made for a frame the bridge has just inserted,
// its registration in the frame graph with the tidy roots it changes, and the change a queued
// record is saved as. It reaches its session only through FramePublicationHost. Main thread only.

#include "app/library/changes/LibraryChange.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/session/FrameGraph.h"
#include "app/library/session/Observation.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace plenix::library {

// What the publication asks of its session.
class FramePublicationHost {
public:
    virtual ~FramePublicationHost() = default;
    // The plenix of the view's number; none when the view has no plenix by it.
    virtual std::optional<Identity<PlenixTag>> plenixOf(std::uint64_t handle) const = 0;
    // Whether the plenix is the draft of the creation sheet, whose frames are never saved.
    virtual bool drafting(const Identity<PlenixTag>& plenix) const = 0;
    // The frame's geometry on the board; frame 0 when the view does not have it.
    virtual native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) const = 0;
    virtual Observable<std::set<Identity<FrameTag>>>& tidyRoots() = 0;
    // Tells the tab model, the command bar and the frame count about a published frame.
    virtual void announce(const FrameRecord& record, bool selectTab) = 0;
    // The bookmark a favicon at the address belongs to: the first dock entry showing it.
    virtual std::optional<Uuid> bookmarkOwner(const std::string& address) const = 0;
};

class FramePublication {
public:
    FramePublication(FrameGraph& graph, FramePublicationHost& host)
        : m_graph(graph)
        , m_host(host)
    {
    }

    // A new record for a frame the bridge has just inserted, or none: a frame already
    // recorded, a plenix without identity, the plenix of the creation sheet, or a frame
    // the view does not have.
    [[nodiscard]] std::optional<FrameRecord> frameRecord(const native::BrowserFrameInfo& info,
        const FrameContent& content) const;
    // Registers a record in the graph and announces it; queues nothing.
    void publish(const FrameRecord& record, const FrameTarget& target, bool selectTab);
    // Adds or drops the record's frame from the tidy roots as the record says.
    void updateTidyRoot(const FrameRecord& record);
    // The change to commit in place of a queued one: frames with a connector carry it, and a
    // favicon's owner is the first dock bookmark at its address.
    [[nodiscard]] LibraryChange changeForSave(const LibraryChange& change) const;

private:
    FrameGraph& m_graph;
    FramePublicationHost& m_host;
};

} // namespace plenix::library
