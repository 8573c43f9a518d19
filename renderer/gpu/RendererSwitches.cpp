/*
 * Collects the renderer's environment switches into one plain value.
 */
#include "renderer/gpu/RendererSwitches.h"

#include "platform/Environment.h"
#include "renderer/gpu/Renderer.h"

namespace plenix::renderer {

RendererSwitches RendererSwitches::read()
{
    RendererSwitches switches;
    // An unset switch skips the assignment, so the optional keeps its empty default.
    if (const auto axis = platform::testSwitch("PLENIX_TEST_DRAWABLE_AXIS"))
        switches.drawable_axis = parseSwitchNumber(*axis);
    if (const auto above = platform::testSwitch("PLENIX_TEST_DRAWABLE_UNAVAILABLE_ABOVE"))
        switches.unavailable_above = parseSwitchNumber(*above);
    // Only the presence of these three is asked, so the text a switch carries makes no difference
    // here.
    switches.gl_plain_draws = platform::testSwitch("PLENIX_TEST_GL_PLAIN_DRAWS").has_value();
    switches.gl_plain_textures = platform::testSwitch("PLENIX_TEST_GL_PLAIN_TEXTURES").has_value();
    switches.gl_item_draws = platform::testSwitch("PLENIX_TEST_GL_ITEM_DRAWS").has_value();
    switches.faults = FaultPlan::fromSwitch();
    switches.previews = PreviewSwitches::read();
    // Comparing against an optional holding "1" makes an unset variable, or other text, give
    // false.
    switches.scene_marker = platform::environmentValue("PLENIX_SCENE_MARKER") == std::optional<std::string>("1");
    return switches;
}

} // namespace plenix::renderer
