/*
 * Stores the marks apart from the per-tab observables, so a tab can be watched before it is marked
 * and after it is cleared. A change reaches the marks first and the observers second, so an
 * observer reads the new state.
 */
#include "app/commandbar/UnreadTabs.h"

#include <vector>

namespace plenix::commandbar {

const UnreadTabs::TabMark& UnreadTabs::mark(const library::FrameIdentity& frame) const
{
    // The mark sits behind a pointer, so the returned reference stays good when the map rehashes.
    auto& slot = m_observed[frame];
    if (!slot)
        slot = std::make_unique<TabMark>();
    return *slot;
}

bool UnreadTabs::operator[](const library::FrameIdentity& frame) const
{
    mark(frame).read();
    return m_marks.contains(frame);
}

library::ObservationToken UnreadTabs::observe(const library::FrameIdentity& frame, std::function<void()> observer) const
{
    return mark(frame).subscribe(std::move(observer));
}

void UnreadTabs::notify(const library::FrameIdentity& frame) const
{
    // A tab that was not read or observed has no slot, and nobody to tell.
    if (const auto found = m_observed.find(frame); found != m_observed.end())
        found->second->changed();
}

void UnreadTabs::admit(const library::FrameRecord& record)
{
    if (record.archivedAt || m_marks.contains(record.id))
        return;
    m_marks.emplace(record.id, record.plenix);
    notify(record.id);
}

void UnreadTabs::clear(const library::FrameIdentity& frame)
{
    if (m_marks.erase(frame) != 0)
        notify(frame);
}

void UnreadTabs::removePlenix(const library::PlenixIdentity& plenix)
{
    std::vector<library::FrameIdentity> frames;
    for (const auto& [frame, owner] : m_marks) {
        if (owner == plenix)
            frames.push_back(frame);
    }
    // An observer told of one removal may clear a later one itself.
    for (const auto& frame : frames)
        clear(frame);
}

} // namespace plenix::commandbar
