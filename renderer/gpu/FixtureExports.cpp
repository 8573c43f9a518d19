// The fixture scene of the demonstration and load-test mode.
#include "platform/Export.h"
#include "renderer/capi/SceneHandle.h"
#include "renderer/gpu/Previews.h"

PLENIX_EXPORT PlenixScene* plenix_scene_create(uint32_t count, bool runs_page, uint32_t layout, uint64_t plenix)
{
    return plenix::capi::guarded<PlenixScene*>(nullptr, [&]() -> PlenixScene* {
        // Layouts from 5 up fall back to 0, so 7 builds the same scene as 0. The caller receives a
        // new scene, or null if none was made.
        auto scene = plenix::renderer::fixture(count, runs_page, layout >= 5 ? 0 : layout, plenix);
        return scene ? new PlenixScene(std::move(*scene)) : nullptr;
    });
}
