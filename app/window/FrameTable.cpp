/*
 * Keeps two maps in step: the presentations by target, and a counter by target that stands for
 * their changes. Inserting or removing a presentation bumps the counter, and observers are told
 * through that counter, never through the map itself. The counter is made on first use, so a view
 * can observe a target before it has a presentation.
 */
#include "app/window/FrameTable.h"

namespace plenix::window {

std::shared_ptr<FramePresentation> FrameTable::find(const FrameTarget& target) const
{
    const auto found = m_frames.find(target);
    return found == m_frames.end() ? nullptr : found->second;
}

void FrameTable::insert(std::shared_ptr<FramePresentation> frame)
{
    // Copied before the move below empties the pointer; both the map key and touch() need it.
    const FrameTarget target = frame->id();
    m_frames[target] = std::move(frame);
    touch(target);
}

bool FrameTable::remove(const FrameTarget& target)
{
    if (m_frames.erase(target) == 0)
        return false;
    touch(target);
    return true;
}

std::vector<FrameTarget> FrameTable::targetsOn(std::uint64_t plenix) const
{
    std::vector<FrameTarget> targets;
    for (const auto& [target, frame] : m_frames)
        if (target.plenix == plenix)
            targets.push_back(target);
    return targets;
}

void FrameTable::touch(const FrameTarget& target)
{
    auto& counter = revision(target);
    counter.set(counter.peek() + 1);
}

library::ObservationToken FrameTable::observe(const FrameTarget& target, std::function<void()> changed)
{
    return revision(target).subscribe(std::move(changed));
}

void FrameTable::track(const FrameTarget& target)
{
    (void)revision(target).get();
}

library::Observable<std::uint64_t>& FrameTable::revision(const FrameTarget& target)
{
    auto& counter = m_revisions[target];
    if (!counter)
        counter = std::make_unique<library::Observable<std::uint64_t>>();
    return *counter;
}

} // namespace plenix::window
