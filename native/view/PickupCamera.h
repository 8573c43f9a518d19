#pragma once

#include "renderer/capi/plenix.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::view {

// The board's camera moved by one pickup, not yet committed.
struct PickupCameraStep {
    std::uint64_t plenix = 0;
    // The scene revision from which the pickup's camera movement started.
    std::uint64_t firstRevision = 0;
    // The camera after the last step.
    PlenixCamera camera {0, 0, 1};
};

struct PickupCameraHost {
    std::function<PlenixScene*()> scene;
    std::function<const PlenixDisplayedScene*()> displayedScene;
    std::function<std::uint64_t()> plenixID;
    std::function<bool()> closing;
    std::function<std::uint64_t()> focusFrame;
    // A step moved the camera: the pending reveal goes, the camera counts as travelling and the
    // scene is published.
    std::function<void()> moved;
    // The finish changed the scene's camera.
    std::function<void()> committed;
};

// Pans and zooms the board under a carried pickup, chaining the steps while the camera stays
// where the last one left it, and commits them once the pickup ends.
class PickupCamera {
public:
    explicit PickupCamera(PickupCameraHost host)
        : m_host(std::move(host))
    {
    }

    // (dx, dy) in view points, toward the edge the pickup nears: the board brings in what lies
    // beyond it.
    bool pan(std::uint64_t plenix, double dx, double dy);
    // `e^magnification` at the view point.
    bool zoom(std::uint64_t plenix, double x, double y, double magnification);
    void finish(std::uint64_t plenix);
    // A plenix transfer: the step goes without being committed.
    void drop() { m_step.reset(); }
    const std::optional<PickupCameraStep>& step() const { return m_step; }

private:
    bool move(std::uint64_t plenix, std::uint32_t kind, double x, double y, double value);
    PlenixScene* usableScene(std::uint64_t plenix) const;

    PickupCameraHost m_host;
    std::optional<PickupCameraStep> m_step;
};

} // namespace plenix::view
