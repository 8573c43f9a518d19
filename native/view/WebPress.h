#pragma once

// Presses on live pages that the window's monitor holds back until they show what they are:
// a click for the page, a drag of the frame, or a hold that picks up what lies under them.

#include "native/view/PointerInput.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>

namespace plenix::view {

// What a held press asks of its view.
class WebPressHost {
public:
    virtual ~WebPressHost() = default;
    virtual platform::TimerService& webPressTimers() const = 0;
    virtual platform::Executor& webPressQueue() const = 0;
    // The hold came while the left button is still down.
    virtual void webPressHeld(const FrameBodyPress& press) = 0;
    // Moved past the threshold: the press drags its frame, `move` the first step.
    virtual void webPressDragged(const FrameBodyPress& press, const QMouseEvent& move) = 0;
    // A background press released in place: a click on the page.
    virtual void webPressBackgroundClick(const FrameBodyPress& press, const QMouseEvent& release) = 0;
    // Let go before the hold: a click, which goes as a frame's click does; whether it was taken.
    virtual bool webPressReleased(const FrameBodyPress& press, const QMouseEvent& release) = 0;
};

class WebPress {
public:
    explicit WebPress(WebPressHost& host)
        : m_host(host)
    {
    }

    WebPress(const WebPress&) = delete;
    WebPress& operator=(const WebPress&) = delete;

    // A move shorter than this keeps a press a click.
    static constexpr double dragThreshold = 3;

    // Holds `press`, made at `windowPoint`; a background press waits for its release or drag,
    // any other for `hold` too.
    void arm(FrameBodyPress press, bool background, QPointF windowPoint, std::chrono::nanoseconds hold);
    void clear();
    // The held press takes the rest of its gesture; whether the event was used.
    bool route(const QMouseEvent& mouse);
    const std::optional<FrameBodyPress>& pending() const { return m_pending; }

    // Every window event's point, for the hold to tell a still press from a moving one.
    void pointerAt(QPointF windowPoint) { m_lastWindowPoint = windowPoint; }

    // Qt tells of a double click only after its second press: the monitor counts them itself.
    void countPress(std::uint64_t time, QPointF windowPoint, std::uint64_t interval, int distance);
    int clickCount() const { return m_clickCount; }

    // The page widget a held press was handed to: the rest of its gesture follows it there.
    QWidget* deliveredTarget() const { return m_deliveredTarget; }
    void setDeliveredTarget(QWidget* target) { m_deliveredTarget = target; }

private:
    void held(std::uint64_t serial);

    WebPressHost& m_host;
    std::optional<FrameBodyPress> m_pending;
    bool m_background = false;
    platform::Timer m_timer;
    std::uint64_t m_serial = 0;
    QPointF m_pressWindowPoint;
    QPointF m_lastWindowPoint;
    QPointer<QWidget> m_deliveredTarget;
    std::uint64_t m_lastPressTime = 0;
    QPointF m_lastPressPoint;
    int m_clickCount = 0;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
