#pragma once

// The media frame a wheel sequence began over, and whether the plenix or the frame's own view
// scrolls with it. The record lives for one sequence; an ended touch keeps it 100 ms, so that a
// momentum run may follow it.

#include "native/view/WheelInput.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace plenix::view {

class MediaWheel {
public:
    MediaWheel() = default;
    MediaWheel(const MediaWheel&) = delete;
    MediaWheel& operator=(const MediaWheel&) = delete;

    std::uint64_t frame() const { return m_frame; }
    std::uint64_t plenix() const { return m_plenix; }
    bool toPlenix() const { return m_toPlenix; }
    QWidget* view() const { return m_view; }

    void forget();
    // Every routed event of a sequence: an end's wait is for no later event.
    void step() { ++m_serial; }
    void begin(std::uint64_t frame, std::uint64_t plenix, bool toPlenix, QWidget* view);
    // After the event went where the record says.
    void routed(const WheelRecord& wheel, platform::TimerService& timers, platform::Executor& queue);

private:
    std::uint64_t m_frame = 0;
    std::uint64_t m_plenix = 0;
    bool m_toPlenix = false;
    QPointer<QWidget> m_view;
    std::uint64_t m_serial = 0;
    platform::Timer m_release;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
