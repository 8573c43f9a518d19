#pragma once

// Where each wheel sequence of the plenix view goes: chosen once, at the sequence's start, for
// the plenix, a page or nobody; a Control wheel zooms the plenix instead. An ended touch keeps
// its recipient 100 ms, so that a momentum run may follow it.

#include "native/view/WheelInput.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>

namespace plenix::view {

// What the wheel routing asks of its view.
class WheelRouteHost {
public:
    virtual ~WheelRouteHost() = default;
    virtual platform::TimerService& wheelTimers() const = 0;
    virtual platform::Executor& wheelQueue() const = 0;
    // The derived end of a run of unphased events.
    virtual void wheelRunEnded(const WheelRecord& wheel) = 0;
    // A root view that places its own frames picks a recipient; any other view pans while it has the focus.
    virtual bool wheelPicksRecipient() const = 0;
    virtual bool wheelPlenixFocus() const = 0;
    virtual bool wheelHandTool() const = 0;
    // The current page and its frame; none without a current page the view knows.
    struct CurrentPage {
        std::uint64_t page = 0;
        std::uint64_t frame = 0;
    };
    virtual std::optional<CurrentPage> wheelCurrentPage() const = 0;
    // While the current page resumes its input waits; whether the wheel was held with it.
    virtual bool wheelPageWaiting() const = 0;
    virtual bool holdWheel(const WheelRecord& wheel) = 0;
    // The frame whose content is under a view point, the selected frame, and the page there
    // that takes wheels the view forwards (0 for each none).
    virtual std::uint64_t wheelContentAt(QPointF point) const = 0;
    virtual std::uint64_t wheelSelectedFrame() const = 0;
    virtual std::uint64_t wheelReadyPageAt(QPointF point) = 0;
    // Pans the plenix by a delta in points; a travel keeps the pointer's hover quiet a while.
    virtual void panWithWheel(QPointF delta, bool travel) = 0;
    // Whether a Control wheel may zoom now, and whether its window point is over this view.
    virtual bool wheelZoomAllowed() = 0;
    virtual bool wheelOverView(QPointF windowPoint) const = 0;
    // A zoom sequence began: the other gestures it replaces end.
    virtual void wheelZoomBegan() = 0;
    virtual void zoomWithWheel(QPointF windowPoint, double factor) = 0;
};

class WheelRoute {
public:
    explicit WheelRoute(WheelRouteHost& host)
        : m_host(host)
    {
    }
    WheelRoute(const WheelRoute&) = delete;
    WheelRoute& operator=(const WheelRoute&) = delete;

    // Phases the view's wheel events; made at first use.
    WheelSequencer& sequencer();
    // A wheel at a view point, once the view takes wheels at all.
    void scroll(const WheelRecord& wheel, QPointF point);
    // A Control wheel: whether the zoom took the event.
    bool routeZoom(const WheelRecord& wheel);
    // Ends a zoom sequence in progress; its later events are swallowed.
    void endZoom();
    // Drops the sequences in progress; the rest of each is swallowed.
    void cancel();

    bool inProgress() const { return m_recipient != 0 || m_zoom == 1; }
    std::uint64_t recipient() const { return m_recipient; }
    std::int32_t zoom() const { return m_zoom; }

    // The pan of a wheel event in points: a notched wheel moves by its point delta, or by ten
    // points a notch.
    static QPointF panDelta(const WheelRecord& wheel);

private:
    void pickRecipient(const WheelRecord& wheel, QPointF point);
    void finish(const WheelRecord& wheel, std::uint64_t serial);

    WheelRouteHost& m_host;
    std::unique_ptr<WheelSequencer> m_sequencer;
    // The recipient of the sequence in progress (a PlenixGestureRecipient); 0 none.
    std::uint64_t m_recipient = 0;
    // Outside a root view: 1 the plenix pans, 3 nobody; 0 none.
    std::int64_t m_owner = 0;
    // 1 zooming, 2 swallowing the rest of a zoom sequence, 0 none.
    std::int32_t m_zoom = 0;
    std::uint64_t m_serial = 0;
    platform::Timer m_release;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
