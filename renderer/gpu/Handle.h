#pragma once

// How a Renderer becomes the opaque C handle and back; plenix_destroy frees it.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Renderer.h"

#include <memory>

namespace plenix::renderer {

inline PlenixRenderer* toHandle(std::unique_ptr<Renderer> renderer)
{
    return reinterpret_cast<PlenixRenderer*>(renderer.release());
}

inline Renderer* fromHandle(PlenixRenderer* handle)
{
    return reinterpret_cast<Renderer*>(handle);
}

} // namespace plenix::renderer
