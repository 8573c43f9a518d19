#pragma once

// The window's frame presentations by target, each target with a revision its views observe:
// a presentation coming, going or changing bumps its target's revision. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/window/FramePresentation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plenix::window {

class FrameTable {
public:
    using Frames = std::unordered_map<FrameTarget, std::shared_ptr<FramePresentation>>;

    const Frames& all() const { return m_frames; }
    // None when the target has no presentation.
    std::shared_ptr<FramePresentation> find(const FrameTarget& target) const;
    // Holds the presentation under its target, in place of any there.
    void insert(std::shared_ptr<FramePresentation> frame);
    // False when the target had no presentation; nobody is told then.
    bool remove(const FrameTarget& target);
    std::vector<FrameTarget> targetsOn(std::uint64_t plenix) const;

    // Tells the target's observers that its presentation changed.
    void touch(const FrameTarget& target);
    [[nodiscard]] library::ObservationToken observe(const FrameTarget& target, std::function<void()> changed);
    // An observing read: an open tracking scope learns of the target's changes.
    void track(const FrameTarget& target);

private:
    library::Observable<std::uint64_t>& revision(const FrameTarget& target);

    Frames m_frames;
    // Kept after a presentation goes, so its observers hear of its return.
    std::unordered_map<FrameTarget, std::unique_ptr<library::Observable<std::uint64_t>>> m_revisions;
};

} // namespace plenix::window
