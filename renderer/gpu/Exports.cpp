// The renderer's C exports of construction, presentation, statistics and shutdown.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/GlBackend.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <utility>

using plenix::renderer::Fault;
using plenix::renderer::PresentationCell;
using plenix::renderer::Renderer;

namespace {

Renderer* object(PlenixRenderer* handle)
{
    return plenix::renderer::fromHandle(handle);
}

using plenix::renderer::guarded;

} // namespace

extern "C" {

// Builds a renderer and hands it out as an opaque handle, which the caller owns until it passes it
// to plenix_destroy. A null result covers both a creation that failed and an exception.
PLENIX_EXPORT PlenixRenderer* plenix_create(void* layer, PlenixObservePresentation observe_presentation,
    PlenixPresentEmbedded present_embedded)
{
    // There is no renderer yet for guarded to work on, so exceptions are caught here; one that
    // left this function would unwind into a C caller.
    try {
        // The renderer's switches are read here once, as it is made.
        const auto switches = plenix::renderer::RendererSwitches::read();
        // Only runs sample array layers, so draws item by item keep every picture in its own texture.
        const bool plainTextures = switches.gl_plain_textures || switches.gl_item_draws;
        auto renderer = Renderer::create(plenix::gpu::makeGlInstance(switches.gl_plain_draws, plainTextures), layer,
            observe_presentation, present_embedded, switches);
        if (!renderer)
            return nullptr;
        return plenix::renderer::toHandle(std::move(*renderer));
    } catch (...) {
        return nullptr;
    }
}

PLENIX_EXPORT void plenix_destroy(PlenixRenderer* renderer)
{
    delete object(renderer);
}

PLENIX_EXPORT void* plenix_device(PlenixRenderer* renderer)
{
    // The result type is spelled out because nullptr by itself would not deduce void*.
    return guarded<void*>(renderer, nullptr, [](Renderer& r) { return r.native_device(); });
}

PLENIX_EXPORT void plenix_fail(PlenixRenderer* renderer, uint32_t code)
{
    // This call goes straight to the renderer instead of through guarded, so the null handle is
    // tested here.
    if (Renderer* r = object(renderer))
        r->fail(code);
}

PLENIX_EXPORT void plenix_configure(PlenixRenderer* renderer, const PlenixConfiguration* configuration)
{
    if (configuration == nullptr)
        return;
    // The 0 is a dummy: guarded passes back a value, and configure has none to give.
    guarded(renderer, 0, [&](Renderer& r) {
        r.configure(*configuration);
        return 0;
    });
}

PLENIX_EXPORT bool plenix_add_child(PlenixRenderer* renderer, void* layer)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.add_child(layer); });
}

PLENIX_EXPORT bool plenix_needs_service(PlenixRenderer* renderer)
{
    return guarded(renderer, false, [](Renderer& r) { return r.needs_service(); });
}

PLENIX_EXPORT bool plenix_finish(PlenixRenderer* renderer, PlenixSurfaceLease lease, bool completed)
{
    // A lease outside these limits is refused before the renderer sees it: index 25 at 4096 by
    // 4096 goes on to finish, while index 26 or a width of 0 answers false.
    if (lease.index > 25 || lease.width < 1 || lease.width > 4096 || lease.height < 1 || lease.height > 4096)
        return false;
    return guarded(renderer, false, [&](Renderer& r) { return r.finish(lease, completed); });
}

PLENIX_EXPORT void plenix_skip(PlenixRenderer* renderer)
{
    guarded(renderer, 0, [](Renderer& r) {
        r.skip();
        return 0;
    });
}

PLENIX_EXPORT void plenix_presentation_complete(uint8_t* cell, bool presented)
{
    if (cell != nullptr)
        PresentationCell::fromByte(cell)->complete(presented);
}

PLENIX_EXPORT void plenix_presentation_release(uint8_t* cell)
{
    if (cell == nullptr)
        return;
    PresentationCell* presentation = PresentationCell::fromByte(cell);
    // The cell is settled while the caller's hold on it still stands; after release this function
    // must not touch it again.
    presentation->settleUnanswered();
    presentation->release();
}

PLENIX_EXPORT bool plenix_map(uint32_t width, uint32_t height, double* out_x, double* out_y, double origin_x,
    double origin_y, double scale, double point_x, double point_y)
{
    if (out_x == nullptr || out_y == nullptr)
        return false;
    // The two outputs are written only once the mapping has succeeded, so a false answer leaves
    // the caller's values as they were.
    const auto mapped = plenix::renderer::mapIntoPage(width, height, origin_x, origin_y, scale, point_x, point_y);
    if (!mapped)
        return false;
    *out_x = mapped->first;
    *out_y = mapped->second;
    return true;
}

PLENIX_EXPORT PlenixStatistics plenix_statistics(PlenixRenderer* renderer)
{
    return guarded(renderer, PlenixStatistics {}, [](Renderer& r) { return r.stats(); });
}

PLENIX_EXPORT bool plenix_shutdown(PlenixRenderer* renderer)
{
    // Only success or its absence crosses the C boundary; whatever else the result of shutdown
    // carries is dropped.
    return guarded(renderer, false, [](Renderer& r) { return r.shutdown().has_value(); });
}

} // extern "C"
