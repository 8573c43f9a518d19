#pragma once

#include "renderer/scene/Scene.h"

namespace plenix::scene::testing {

inline Frame make_frame(std::uint64_t id, Rect bounds, FrameKind kind = FrameKind::Blank, double header = 0)
{
    Frame frame;
    frame.id = id;
    frame.bounds = bounds;
    frame.header_height = header;
    frame.stacking = id;
    frame.kind = kind;
    return frame;
}

inline Frame webpage_frame(std::uint64_t id, Rect bounds, double header = 88)
{
    return make_frame(id, bounds, FrameKind::Webpage, header);
}

// A tracking scene holding the given frames, each inserted as by the host.
inline Scene scene_with(std::initializer_list<Frame> frames)
{
    Scene scene = Scene::empty(1);
    for (const Frame& frame : frames)
        (void)scene.insert(frame);
    return scene;
}

} // namespace plenix::scene::testing
