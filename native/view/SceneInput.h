#pragma once

// Every change of the scene that comes from the user's pointer, wheel, pinch or a keyboard
// plenix command goes through sceneInput: the scene takes it, and the copy stream of the GPU
// telemetry records it.

#include "native/view/TelemetryRecord.h"

#include "renderer/capi/plenix.h"

#include "platform/Clock.h"

#include <cstdint>
#include <optional>

namespace plenix::view {

// Kinds of scene input, as plenix_scene_event takes them.
enum class SceneInputKind : std::uint32_t {
    pan = 0,
    zoom = 1,
    press = 2,
    move = 3,
    end = 4,
    cancel = 5,
    resetCamera = 6,
};

// Outcome column of a scene-input record.
enum class SceneInputOutcome : std::uint32_t {
    changed = 0,   // the scene's revision moved
    refused = 1,   // the scene refused the input
    unchanged = 2, // accepted, revision unchanged
};

struct SceneInputEvent {
    SceneInputKind kind = SceneInputKind::move;
    double x = 0;
    double y = 0;
    double value = 0;
    std::uint64_t flags = 0;
    // The event's own timestamp in nanoseconds; 0 when the input has no event.
    std::uint64_t eventTimestamp = 0;
};

// Hands `input` to `scene`. Pan, zoom and press first let a link landing still on screen in
// `displayed` become the scene's camera; a press of a held body press (`pressedFrame`) lands
// on that frame where it is shown. Writes one record to `stream` when it is set, with the
// columns: start and completed = `clock` before and after the scene call, sequence = the
// scene revision after it, generation = the input kind, published = the event's timestamp,
// kind 4, outcome = SceneInputOutcome; the others 0.
SceneInputOutcome sceneInput(PlenixScene* scene, const PlenixDisplayedScene* displayed, const SceneInputEvent& input,
    std::optional<std::uint64_t> pressedFrame, const platform::Clock& clock, const CopyStream& stream);

} // namespace plenix::view
