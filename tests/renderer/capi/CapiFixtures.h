/*
 * Gives export tests a shared owning scene pointer that frees its handle through the C interface.
 */
#pragma once

#include "renderer/capi/plenix.h"

#include <memory>

namespace plenix::capi::testing {

struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;

} // namespace plenix::capi::testing
