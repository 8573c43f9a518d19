#pragma once

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <cstdint>
#include <memory>

namespace plenix::native {

// What hover promotion asks of its bridge.
class HoverPromotionHost {
public:
    virtual ~HoverPromotionHost() = default;
    // Whole milliseconds of uptime.
    virtual std::uint64_t lifecycleNow() const = 0;
    virtual platform::Executor& mainQueue() const = 0;
    virtual platform::TimerService& timers() const = 0;
    // No wait starts while this holds (the window quits).
    virtual bool hoverSuspended() const = 0;
    // Whether a settled hover may promote now: normal pressure, a view that permits it, no quit.
    virtual bool hoverPromotionAllowed() const = 0;
    // Promotes the frame's page of the shown plenix; the bridge runs the registry's effects after.
    virtual void promoteHoveredFrame(std::uint64_t frame, std::uint64_t now) = 0;
    virtual void hoverPromoted() = 0;
};

// Promotes the parked page under a pointer that rests on its frame: one wait at a time, restarted
// when the pointer moves to another frame, and one promotion per rest.
class HoverPromotion {
public:
    explicit HoverPromotion(HoverPromotionHost& host)
        : m_host(host)
    {
    }

    HoverPromotion(const HoverPromotion&) = delete;
    HoverPromotion& operator=(const HoverPromotion&) = delete;

    // The pointer rests on `frame`, whose page can (or cannot) be promoted.
    void hovered(std::uint64_t frame, bool promotable);
    // Starts the wait for the current candidate unless one runs.
    void schedule();
    std::uint64_t candidate() const { return m_candidate; }

private:
    void waited();

    static constexpr std::uint64_t settledMs = 149;

    HoverPromotionHost& m_host;
    std::uint64_t m_candidate = 0;
    std::uint64_t m_since = 0;
    bool m_scheduled = false;
    platform::Timer m_timer;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::native
