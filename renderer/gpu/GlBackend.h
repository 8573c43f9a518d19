#pragma once

// The OpenGL 3.3 core backend of the GPU layer. Its instance takes a PlenixGlLayer as the
// layer of createSurface and resolves every entry point through the layer's loader, so the
// renderer links neither GL nor a toolkit. Every call, destructors included, needs the
// layer's context to be current.

#include "renderer/gpu/Gpu.h"

#include <memory>

namespace plenix::gpu {

// With `plainDraws` every draw is a plain GL 3.3 draw, also where the context starts draws at
// their instance (tests compare both).
std::unique_ptr<Instance> makeGlInstance(bool plainDraws = false, bool plainTextures = false);

} // namespace plenix::gpu
