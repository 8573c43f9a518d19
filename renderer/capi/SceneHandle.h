#pragma once

// What a PlenixScene handle is behind the C interface; shared by every library
// whose exports take a scene.
#include "renderer/capi/plenix.h"
#include "renderer/scene/Scene.h"

#include <utility>

struct PlenixScene {
    explicit PlenixScene(plenix::scene::Scene model) : scene(std::move(model)) { }
    plenix::scene::Scene scene;
};

namespace plenix::capi {

// Runs an export's body so that nothing escapes across the C boundary: any failure inside
// becomes the export's empty result.
template <typename Result, typename Body>
Result guarded(Result empty, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return empty;
    }
}

template <typename Body>
void guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace plenix::capi
