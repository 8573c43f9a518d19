#pragma once

// A page's question whether the user leaves it, waiting for the answer: one at a time, each
// answered at most once. A page still waiting on a replaced question would wait for ever, so
// it is answered that the page stays.

#include <functional>

namespace plenix::window {

class UnloadQuestion {
public:
    using Reply = std::function<void(bool leave)>;

    void ask(Reply reply);
    // The page withdrew its question: nobody is answered.
    void withdraw() { m_reply = nullptr; }
    // The waiting reply, which then no longer waits; none when no question waits.
    Reply take();
    bool waiting() const { return static_cast<bool>(m_reply); }

private:
    Reply m_reply;
};

} // namespace plenix::window
