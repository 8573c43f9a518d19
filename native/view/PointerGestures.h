#pragma once

// The pointer gestures of a plenix view in progress, and what each button's next events owe
// to its press: the plenix pointer and chrome gestures, a press held on a frame body, presses
// the window's monitor took for the plenix (a media pointer among them), releases whose press
// only stopped a focus travel, and the hand tool.

#include "native/view/PointerInput.h"

#include <QPointF>

#include <cstdint>
#include <optional>
#include <utility>

namespace plenix::view {

class PointerGestures {
public:
    // The scene follows the pointer: a pan, a drag or a selection with a button down.
    bool plenixPointer() const { return m_plenixPointer; }
    void setPlenixPointer(bool on) { m_plenixPointer = on; }
    // A caption drag or corner resize the app's frame chrome runs.
    bool chromeGesture() const { return m_chromeGesture; }
    void setChromeGesture(bool on) { m_chromeGesture = on; }
    // Whether any gesture of the pointer runs.
    bool any() const { return m_plenixPointer || m_chromeGesture; }

    bool handTool() const { return m_handTool; }
    // Whether it changed.
    bool setHandTool(bool on) { return std::exchange(m_handTool, on) != on; }

    // A press on a frame body held until its release.
    const std::optional<FrameBodyPress>& bodyPress() const { return m_bodyPress; }
    void holdBodyPress(FrameBodyPress press) { m_bodyPress = std::move(press); }
    FrameBodyPress takeBodyPress() { return std::move(*std::exchange(m_bodyPress, std::nullopt)); }

    // The release of a press the plenix consumed goes with it, once.
    void consumeRelease() { m_consumedClick = true; }
    bool takeConsumedRelease() { return std::exchange(m_consumedClick, false); }

    // A press that only stopped a focus travel: its release is swallowed, once.
    void ignoreRelease(PointerButton button) { m_ignoredFocusButtons |= buttonBit(button); }
    void forgetIgnored(PointerButton button) { m_ignoredFocusButtons &= ~buttonBit(button); }
    bool takeIgnoredRelease(PointerButton button);

    // Presses the monitor kept from a page for the plenix: their moves, release and double
    // clicks go the same way.
    void monitor(PointerButton button) { m_monitoredPresses |= buttonBit(button); }
    void forgetMonitored(PointerButton button) { m_monitoredPresses &= ~buttonBit(button); }
    bool monitored(PointerButton button) const { return (m_monitoredPresses & buttonBit(button)) != 0; }
    bool anyMonitored() const { return m_monitoredPresses != 0; }

    // A left press over a media frame or page view that the plenix took, in the plenix it began in.
    void beginMediaPointer(std::uint64_t plenix);
    bool mediaPointer() const { return m_mediaPointer; }
    std::uint64_t mediaPointerPlenix() const { return m_mediaPointerPlenix; }
    // A left press elsewhere, or the media pointer's release.
    void endMediaPointer() { m_mediaPointer = false; }
    void releaseMediaPointer();

    // The second press of a double click on the view itself; its release reads it.
    bool doubleClicked() const { return m_doubleClicked; }
    void setDoubleClicked(bool on) { m_doubleClicked = on; }

    // The pointer's window point while it is over the view, for the header under it.
    std::optional<QPointF> headerPoint() const;
    void trackHeader(QPointF windowPoint);
    void stopTrackingHeader() { m_tracksHeaderPointer = false; }
    bool tracksHeader() const { return m_tracksHeaderPointer; }

    // Escape, lost focus or key window: the gestures end; the buttons' bookkeeping stays.
    void cancel();

private:
    bool m_plenixPointer = false;
    bool m_chromeGesture = false;
    bool m_handTool = false;
    bool m_consumedClick = false;
    std::uint64_t m_ignoredFocusButtons = 0;
    std::uint64_t m_monitoredPresses = 0;
    std::optional<FrameBodyPress> m_bodyPress;
    bool m_mediaPointer = false;
    std::uint64_t m_mediaPointerPlenix = 0;
    bool m_doubleClicked = false;
    bool m_tracksHeaderPointer = false;
    QPointF m_headerWindowPoint;
};

} // namespace plenix::view
