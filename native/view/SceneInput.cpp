/*
 * Applies one user input to the scene and classifies it by comparing the scene's revision around
 * the call. The clock is read before the scene is touched and again once the outcome is known, so
 * a record spans the whole handling. Without a stream the input still takes effect and only the
 * record is left out.
 */
#include "native/view/SceneInput.h"

namespace plenix::view {
namespace {

std::uint64_t nanoseconds(const platform::Clock& clock)
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count());
}

} // namespace

SceneInputOutcome sceneInput(PlenixScene* scene, const PlenixDisplayedScene* displayed, const SceneInputEvent& input,
    std::optional<std::uint64_t> pressedFrame, const platform::Clock& clock, const CopyStream& stream)
{
    const std::uint64_t start = nanoseconds(clock);
    const auto kind = static_cast<std::uint32_t>(input.kind);
    // The user moves from what is on screen, not from where a landing camera was headed.
    if (input.kind == SceneInputKind::pan || input.kind == SceneInputKind::zoom || input.kind == SceneInputKind::press)
        plenix_scene_resume_displayed_link(scene, displayed);
    // Read after the resume above, so a revision step made there is not credited to this input: 7
    // before and 7 after is unchanged, 7 then 8 is changed.
    const std::uint64_t before = plenix_scene_status(scene).revision;
    bool accepted = false;
    // A press without a held frame goes through the general event like the other kinds, and
    // `pressedFrame` is ignored for anything but a press.
    if (input.kind == SceneInputKind::press && pressedFrame)
        accepted = plenix_scene_press_displayed_frame(scene, *pressedFrame,
            (input.flags & PlenixSceneEventFlagExtend) != 0, input.x, input.y);
    else
        accepted = plenix_scene_event(scene, kind, std::uint32_t(input.flags), input.x, input.y, input.value);
    const std::uint64_t after = plenix_scene_status(scene).revision;

    // Refusal is tested first, so a refused input counts as refused whatever the revision did.
    const SceneInputOutcome outcome = !accepted ? SceneInputOutcome::refused
        : after == before                       ? SceneInputOutcome::unchanged
                                                : SceneInputOutcome::changed;
    if (stream) {
        TelemetryRecord record;
        record.start = start;
        record.completed = nanoseconds(clock);
        record.sequence = after;
        record.generation = kind;
        record.published = input.eventTimestamp;
        record.kind = std::uint32_t(TelemetryKind::sceneInput);
        record.outcome = std::uint32_t(outcome);
        stream(record);
    }
    return outcome;
}

} // namespace plenix::view
