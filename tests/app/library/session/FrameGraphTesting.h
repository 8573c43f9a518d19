#pragma once

// The maps of a session's frame graph, for tests that set up the graph a step reads.

#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::library {

struct FrameGraphTestAccess {
    static auto& state(FrameGraph& graph) { return graph.m_state; }
};

inline auto& heldFrames(FrameGraph& graph)
{
    return FrameGraphTestAccess::state(graph);
}
inline auto& heldFrames(PlenixLibrarySession& session)
{
    return heldFrames(session.frames());
}

} // namespace plenix::library
