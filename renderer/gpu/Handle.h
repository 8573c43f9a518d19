#pragma once

// How a Renderer becomes the opaque C handle and back; plenix_destroy frees it.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Renderer.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace plenix::renderer {

inline PlenixRenderer* toHandle(std::unique_ptr<Renderer> renderer)
{
    return reinterpret_cast<PlenixRenderer*>(renderer.release());
}

inline Renderer* fromHandle(PlenixRenderer* handle)
{
    return reinterpret_cast<Renderer*>(handle);
}

// Runs an export's body on the renderer behind a handle. Nothing thrown inside crosses the
// interface: the export reports the internal-error fault and answers its empty result.
template <typename Result, typename Body>
Result guarded(PlenixRenderer* handle, Result empty, Body&& body)
{
    Renderer* renderer = fromHandle(handle);
    if (renderer == nullptr)
        return empty;
    try {
        return std::forward<Body>(body)(*renderer);
    } catch (...) {
        renderer->fail(static_cast<std::uint32_t>(Fault::InternalError));
        return empty;
    }
}

} // namespace plenix::renderer
