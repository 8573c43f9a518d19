#pragma once

#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace plenix::native {

// The one plenix of a window whose pages close for its deletion, and who hears how that went.
class PlenixDeletion {
public:
    // An empty completion still marks the deletion as waiting.
    void begin(std::uint64_t plenix, std::function<void(bool)> completion)
    {
        m_plenix = plenix;
        m_completion = completion ? std::move(completion) : [](bool) {};
    }
    // The deletion no longer holds the plenix back (its completion may still be told).
    void end() { m_plenix = 0; }
    // Tells the completion how the deletion went, once.
    void complete(bool closed)
    {
        if (auto completion = std::exchange(m_completion, nullptr))
            completion(closed);
    }

    std::uint64_t plenix() const { return m_plenix; }
    bool active() const { return m_plenix != 0; }
    bool deletes(std::uint64_t plenix) const { return m_plenix != 0 && plenix == m_plenix; }
    // Whether a completion still waits for the plenix's pages.
    bool waiting() const { return static_cast<bool>(m_completion); }

private:
    std::uint64_t m_plenix = 0;
    std::function<void(bool)> m_completion;
};

// A window's quit: asked for once, then finishing once every page went, or given up when a page
// stays or the releases stall (the window stays open).
class QuitSequence {
public:
    // Whether this starts a quit; a quit while quitting does nothing.
    bool begin(std::function<void(bool)> completion)
    {
        if (m_quitting)
            return false;
        m_quitting = true;
        m_completion = completion ? std::move(completion) : [](bool) {};
        return true;
    }
    // Every page went: the summary and the view's end follow, then the completion.
    void finishing() { m_finishing = true; }
    // The quit is given up: the completion hears NO.
    void abandon()
    {
        m_quitting = false;
        m_stall.cancel();
        complete(false);
    }
    void complete(bool closed)
    {
        if (auto completion = std::exchange(m_completion, nullptr))
            completion(closed);
    }
    // The bound on releases that the registry keeps refusing.
    void watchStall(platform::Timer stall) { m_stall = std::move(stall); }
    void cancelStall() { m_stall.cancel(); }

    bool quitting() const { return m_quitting; }
    // Quitting and no page closing step is left to take.
    bool isFinishing() const { return m_finishing; }

private:
    bool m_quitting = false;
    bool m_finishing = false;
    std::function<void(bool)> m_completion;
    platform::Timer m_stall;
};

} // namespace plenix::native
