#pragma once

#include "renderer/gpu/FaultPlan.h"
#include "renderer/gpu/Previews.h"

#include <cstdint>
#include <optional>

namespace plenix::renderer {

// The switches the renderer honours, read once where it is made (test switches only in test mode)
// and handed to the parts that use them.
struct RendererSwitches {
    // PLENIX_TEST_DRAWABLE_AXIS: the largest drawable side, never above the texture limit.
    std::optional<std::uint32_t> drawable_axis;
    // PLENIX_TEST_DRAWABLE_UNAVAILABLE_ABOVE: drawables of a larger side are refused.
    std::optional<std::uint32_t> unavailable_above;
    // PLENIX_TEST_GL_PLAIN_DRAWS: the plain GL 3.3 draws even where the context has better ones.
    bool gl_plain_draws = false;
    // PLENIX_TEST_GL_PLAIN_TEXTURES: every picture in a texture of its own, no array layers.
    bool gl_plain_textures = false;
    // PLENIX_TEST_GL_ITEM_DRAWS: one draw per board item, with its scissor, instead of runs.
    bool gl_item_draws = false;
    // PLENIX_FAULT.
    FaultPlan faults;
    PreviewSwitches previews;
    // PLENIX_SCENE_MARKER "1", in any mode.
    bool scene_marker = false;

    static RendererSwitches read();
};

} // namespace plenix::renderer
