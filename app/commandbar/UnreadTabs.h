#pragma once

// Which tabs are unread: a tab opened from a link behind the shown one stays marked until it
// gets focus, the library clears it, or its plenix goes. Observed per tab, so marking one tab
// tells only the views of that tab. Main thread only.

#include "app/library/observation/Observation.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"

#include <memory>
#include <unordered_map>

namespace plenix::commandbar {

class UnreadTabs {
public:
    UnreadTabs() = default;
    UnreadTabs(const UnreadTabs&) = delete;
    UnreadTabs& operator=(const UnreadTabs&) = delete;

    // Whether the tab is unread; an open tracking scope observes this tab alone.
    bool operator[](const library::FrameIdentity& frame) const;
    // Calls `observer` at every change of the tab's mark until the token goes.
    [[nodiscard]] library::ObservationToken observe(const library::FrameIdentity& frame,
        std::function<void()> observer) const;

    // Marks the record's frame, unless it is archived or already marked (with any plenix).
    void admit(const library::FrameRecord& record);
    void clear(const library::FrameIdentity& frame);
    // Clears every tab of the plenix, each with its own notification.
    void removePlenix(const library::PlenixIdentity& plenix);

private:
    // The observed property of one tab: made at the first read, told of each change.
    class TabMark : public library::ObservableBase {
    public:
        void read() const { accessed(); }
        void changed() const { notify(); }
    };
    const TabMark& mark(const library::FrameIdentity& frame) const;
    void notify(const library::FrameIdentity& frame) const;

    std::unordered_map<library::FrameIdentity, library::PlenixIdentity> m_marks;
    mutable std::unordered_map<library::FrameIdentity, std::unique_ptr<TabMark>> m_observed;
};

} // namespace plenix::commandbar
