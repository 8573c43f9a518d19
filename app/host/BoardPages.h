#pragma once

#include <functional>
#include <vector>

namespace plenix::host {

// Whether a window's board may have live pages yet. The board is built before the browser
// profile opens; the pages it asks for meanwhile wait and are made once the profile is open,
// or refused when the opening fails. Main thread only.
class BoardPages {
public:
    enum class State { waiting, open, refused };

    State state() const { return m_state; }
    // Takes `resume` while the profile is opening; false once pages are made or refused.
    bool defer(std::function<void()> resume);
    // An opening (again) under way: pages wait from now on.
    void wait();
    // The profile is open: the waiting pages resume and are made.
    void open();
    // The opening failed or the window closes: the waiting pages resume and are refused.
    void refuse();

private:
    void settle(State state);

    State m_state = State::waiting;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace plenix::host
