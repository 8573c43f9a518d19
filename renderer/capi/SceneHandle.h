#pragma once

// What a PlenixScene handle is behind the C interface; shared by every library
// whose exports take a scene.
#include "renderer/capi/Guarded.h"
#include "renderer/capi/plenix.h"
#include "renderer/scene/Scene.h"

#include <utility>

struct PlenixScene {
    explicit PlenixScene(plenix::scene::Scene model)
        : scene(std::move(model))
    {
    }
    plenix::scene::Scene scene;
};
