// The wheel routing alone over a recording host: who each sequence goes to, how long an ended
// touch keeps its recipient, and the Control-wheel zoom, on a fake clock.
#include "native/view/WheelRoute.h"

#include "FakeRenderTime.h"
#include "renderer/capi/plenix.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// The plain fields up to overView are the answers a test sets before it acts; those after it
// record what the route did. The defaults describe a focused view with no current page, where a
// scroll pans and a zoom is allowed.
struct RecordingWheelHost final : WheelRouteHost {
    platform::TimerService& wheelTimers() const override { return time.timers; }
    platform::Executor& wheelQueue() const override { return time.queue; }
    void wheelRunEnded(const WheelRecord& wheel) override { runEnds.push_back(wheel); }
    bool wheelPicksRecipient() const override { return picksRecipient; }
    bool wheelPlenixFocus() const override { return plenixFocus; }
    bool wheelHandTool() const override { return handTool; }
    std::optional<CurrentPage> wheelCurrentPage() const override { return current; }
    bool wheelPageWaiting() const override { return waiting; }
    // Counts the request before answering, so held would rise even if holds were set to false.
    bool holdWheel(const WheelRecord&) override
    {
        ++held;
        return holds;
    }
    std::uint64_t wheelContentAt(QPointF) const override { return content; }
    std::uint64_t wheelSelectedFrame() const override { return selected; }
    std::uint64_t wheelReadyPageAt(QPointF) override { return readyPage; }
    // Keeps every delta and counts the travelling ones apart, so a test can tell a pan made with
    // the flag from one made without it.
    void panWithWheel(QPointF delta, bool travel) override
    {
        pans.push_back(delta);
        travels += travel ? 1 : 0;
    }
    bool wheelZoomAllowed() override { return zoomAllowed; }
    bool wheelOverView(QPointF) const override { return overView; }
    void wheelZoomBegan() override { ++zoomBegins; }
    // Only the factor is kept; the point to zoom around is dropped, so no test here checks it.
    void zoomWithWheel(QPointF, double factor) override { zooms.push_back(factor); }

    // Mutable because the const overrides above hand out non-const references to its timers and
    // queue.
    mutable testing::FakeRenderTime time;
    bool picksRecipient = true;
    bool plenixFocus = true;
    bool handTool = false;
    std::optional<CurrentPage> current;
    bool waiting = false;
    bool holds = true;
    std::uint64_t content = 0;
    std::uint64_t selected = 0;
    std::uint64_t readyPage = 0;
    bool zoomAllowed = true;
    bool overView = true;
    int held = 0;
    int travels = 0;
    int zoomBegins = 0;
    std::vector<QPointF> pans;
    std::vector<double> zooms;
    std::vector<WheelRecord> runEnds;
};

// The same vertical delta goes into both the scrolling and the point delta. The default of 8 makes
// a record that pans when the plenix is the recipient; ending records pass 0 so that they add no
// movement.
WheelRecord touch(std::uint32_t phase, std::uint32_t momentum = phaseNone, double dy = 8)
{
    WheelRecord wheel;
    wheel.phase = phase;
    wheel.momentumPhase = momentum;
    wheel.precise = true;
    wheel.scrollingDeltaY = dy;
    wheel.pointDeltaY = dy;
    return wheel;
}

TEST(WheelRouteAlone, ASequenceStartPicksItsRecipientFromWhatIsUnderThePointer)
{
    using Page = WheelRouteHost::CurrentPage;
    struct Row {
        const char* name;
        bool plenixFocus;
        bool handTool;
        std::optional<Page> current;
        bool waiting;
        std::uint64_t content;
        std::uint64_t selected;
        std::uint64_t readyPage;
        std::uint64_t recipient;
        std::size_t pans;
        int held;
    };
    // The page {5, 40} counts as under the pointer when content is 40 and as selected when
    // selected is 40; 41 stands for somewhere else. With the page selected, under the pointer and
    // without focus, the recipient is nobody whether readyPage is 5 or 0. The waiting row expects
    // recipient 7, one held call and no pan.
    const Row rows[] = {
        {"the plenix with the focus pans", true, false, Page {5, 40}, false, 40, 40, 5, PlenixGestureRecipientPlenix, 1,
            0},
        {"off the current page the plenix pans", false, false, Page {5, 40}, false, 41, 41, 5,
            PlenixGestureRecipientPlenix, 1, 0},
        {"an unselected current page is the plenix's", false, false, Page {5, 40}, false, 40, 0, 5,
            PlenixGestureRecipientPlenix, 1, 0},
        {"a ready current page is no engine page of the view's", false, false, Page {5, 40}, false, 40, 40, 5,
            PlenixGestureRecipientNobody, 0, 0},
        {"a current page that cannot take it: nobody", false, false, Page {5, 40}, false, 40, 40, 0,
            PlenixGestureRecipientNobody, 0, 0},
        {"the hand tool pans over the page", false, true, Page {5, 40}, false, 40, 40, 5, PlenixGestureRecipientPlenix,
            1, 0},
        {"a resuming page holds its wheel", true, false, Page {5, 40}, true, 40, 40, 5, 7, 0, 1},
        {"a resuming page elsewhere: the plenix pans", true, false, Page {5, 40}, true, 41, 40, 5,
            PlenixGestureRecipientPlenix, 1, 0},
        {"the hand tool is not held for a resuming page", true, true, Page {5, 40}, true, 40, 40, 5,
            PlenixGestureRecipientPlenix, 1, 0},
        {"no current page", false, false, std::nullopt, true, 40, 40, 5, PlenixGestureRecipientPlenix, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingWheelHost host;
        host.plenixFocus = row.plenixFocus;
        host.handTool = row.handTool;
        host.current = row.current;
        host.waiting = row.waiting;
        host.content = row.content;
        host.selected = row.selected;
        host.readyPage = row.readyPage;
        WheelRoute route(host);
        route.scroll(touch(phaseBegan), {10, 10});
        EXPECT_EQ(route.recipient(), row.recipient);
        EXPECT_EQ(route.inProgress(), true);
        EXPECT_EQ(host.pans.size(), row.pans);
        // This host picks recipients, so every pan of these rows must carry the travel flag.
        EXPECT_EQ(host.travels, int(row.pans));
        EXPECT_EQ(host.held, row.held);
        // The rest of the sequence follows the start, whatever lies under it now.
        host.content = 99;
        // Content and focus both change in the middle of the sequence. If the route looked again
        // at either, rows would switch recipient here.
        host.plenixFocus = !row.plenixFocus;
        route.scroll(touch(phaseChanged), {10, 10});
        EXPECT_EQ(route.recipient(), row.recipient);
        // A row that panned at the start pans once more, and a row that did not stays at zero.
        EXPECT_EQ(host.pans.size(), row.pans * 2);
    }
}

TEST(WheelRouteAlone, AnEndedTouchKeepsItsRecipientForAMomentumRunAndCancelSwallowsTheRest)
{
    RecordingWheelHost host;
    WheelRoute route(host);
    route.scroll(touch(phaseBegan), {});
    route.scroll(touch(phaseEnded, phaseNone, 0), {});
    // The recipient outlives the end of the touch by 100 ms: still there at 99, cleared to 0 at
    // 100. A momentum run that starts in between can therefore go to the same recipient.
    host.time.run(99ms);
    EXPECT_EQ(route.recipient(), std::uint64_t(PlenixGestureRecipientPlenix));
    host.time.run(1ms);
    EXPECT_EQ(route.recipient(), 0u);

    route.scroll(touch(phaseBegan), {});
    route.scroll(touch(phaseEnded, phaseNone, 0), {});
    host.time.run(60ms);
    // Momentum starts 60 ms after the touch ended, and the next check comes at 120 ms. The
    // recipient would be gone by then if the momentum start had not stopped the wait.
    route.scroll(touch(phaseNone, phaseBegan), {});
    host.time.run(60ms);
    EXPECT_EQ(route.recipient(), std::uint64_t(PlenixGestureRecipientPlenix));
    const std::size_t pans = host.pans.size();
    // After a cancel the momentum that still arrives goes to nobody rather than to 0, so it is
    // swallowed and not taken for a new sequence. The end of the momentum clears the recipient at
    // once, with no 100 ms wait.
    route.cancel();
    route.scroll(touch(phaseNone, phaseChanged), {});
    EXPECT_EQ(route.recipient(), std::uint64_t(PlenixGestureRecipientNobody));
    EXPECT_EQ(host.pans.size(), pans);
    route.scroll(touch(phaseNone, phaseEnded), {});
    EXPECT_EQ(route.recipient(), 0u);
}

TEST(WheelRouteAlone, AViewThatPlacesNoFramesPansOnlyWithTheFocusUntilCancelled)
{
    RecordingWheelHost host;
    // With this off, the focus alone decides whether a sequence pans, and it is read at the start.
    host.picksRecipient = false;
    host.plenixFocus = false;
    WheelRoute route(host);
    route.scroll(touch(phaseBegan), {});
    // Gaining the focus halfway does not help a sequence that began without it.
    host.plenixFocus = true;
    route.scroll(touch(phaseChanged), {});
    EXPECT_TRUE(host.pans.empty());
    // This start has the focus and makes the only pan so far. The change after the cancel adds
    // none, which leaves the count at one.
    route.scroll(touch(phaseBegan), {});
    route.cancel();
    route.scroll(touch(phaseChanged), {});
    EXPECT_EQ(host.pans.size(), 1u);
    // Pans of a host that does not pick recipients come without the travel flag.
    EXPECT_EQ(host.travels, 0);
    // A notch is a sequence of its own.
    WheelRecord notch;
    // The record has no phase, so it pans at once, even after the cancelled sequence, and leaves
    // nothing in progress.
    notch.scrollingDeltaY = 1;
    route.scroll(notch, {});
    EXPECT_EQ(host.pans.size(), 2u);
    EXPECT_FALSE(route.inProgress());
}

// Each axis is worked out alone. A precise wheel uses its scrolling delta as it is. Otherwise the
// point delta is taken if it has the same sign as the scrolling delta, and failing that the
// scrolling delta times ten: a scroll of (1, -2) with no point delta pans by (10, -20). An axis
// with no scrolling stays at zero even if its point delta is 7.
TEST(WheelRouteAlone, ANotchedWheelPansByItsPointDeltaOrTenPointsANotch)
{
    struct Row {
        const char* name;
        bool precise;
        QPointF scrolling;
        QPointF points;
        QPointF pan;
    };
    const Row rows[] = {
        {"a touchpad's points", true, {3, -4}, {9, 9}, {3, -4}},
        {"a notch with its point delta", false, {1, -1}, {12, -15}, {12, -15}},
        {"a notch without one", false, {1, -2}, {0, 0}, {10, -20}},
        {"a point delta the other way is not taken", false, {1, 1}, {-12, -12}, {10, 10}},
        {"no movement on an axis stays none", false, {0, 2}, {7, 0}, {0, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WheelRecord wheel;
        wheel.precise = row.precise;
        wheel.scrollingDeltaX = row.scrolling.x();
        wheel.scrollingDeltaY = row.scrolling.y();
        wheel.pointDeltaX = row.points.x();
        wheel.pointDeltaY = row.points.y();
        EXPECT_EQ(WheelRoute::panDelta(wheel), row.pan);
    }
}

TEST(WheelRouteAlone, AControlWheelZoomsWhenAllowedAndSwallowsTheRestOfItsSequence)
{
    struct Row {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool allowed;
        bool overView;
        std::uint32_t phase;
        double delta;
        bool precise;
        bool taken;
        double factor;
        std::int32_t zoom;
    };
    // The factor is 1.1 to the power of the notches, limited to four either way: 9 gives 1.1^4 =
    // 1.4641, and -9 gives its inverse, about 0.683. A precise delta is divided by 20 first, so 20
    // makes one notch. A factor of 0 in a row means no zoom call is expected. The state stays 0
    // after a record without a phase, since no sequence is left open, and becomes 1 after a phased
    // start.
    const Row rows[] = {
        {"a notch in", Qt::ControlModifier, true, true, phaseNone, 1, false, true, 1.1, 0},
        {"a precise start zooms a twentieth", Qt::ControlModifier, true, true, phaseBegan, 20, true, true, 1.1, 1},
        {"a step in is at most four notches", Qt::ControlModifier, true, true, phaseNone, 9, false, true, 1.4641, 0},
        {"the widest step out", Qt::ControlModifier, true, true, phaseNone, -9, false, true, 0.6830134553650705, 0},
        {"without Control the wheel scrolls", Qt::NoModifier, true, true, phaseBegan, 1, false, false, 0, 0},
        {"Control with Shift is no zoom", Qt::ControlModifier | Qt::ShiftModifier, true, true, phaseBegan, 1, false,
            false, 0, 0},
        {"a zoom not allowed now", Qt::ControlModifier, false, true, phaseBegan, 1, false, false, 0, 0},
        {"outside the view", Qt::ControlModifier, true, false, phaseBegan, 1, false, false, 0, 0},
        {"a sequence that may begin is taken but does nothing", Qt::ControlModifier, true, true, phaseMayBegin, 1,
            false, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingWheelHost host;
        host.zoomAllowed = row.allowed;
        host.overView = row.overView;
        WheelRoute route(host);
        WheelRecord wheel = touch(row.phase, phaseNone, row.delta);
        // Replaces the precise flag that touch() sets, because the notch rows need it off.
        wheel.precise = row.precise;
        wheel.modifiers = row.modifiers;
        EXPECT_EQ(route.routeZoom(wheel), row.taken);
        // Asserted rather than expected, since front() below must not run on an empty vector.
        ASSERT_EQ(host.zooms.size(), row.factor != 0 ? 1u : 0u);
        if (row.factor != 0) {
            EXPECT_NEAR(host.zooms.front(), row.factor, 1e-12);
        }
        EXPECT_EQ(route.zoom(), row.zoom);
        EXPECT_EQ(host.zoomBegins, row.factor != 0 ? 1 : 0);
    }

    // A zoom sequence goes on without Control; once disallowed or ended it swallows the rest.
    RecordingWheelHost host;
    WheelRoute route(host);
    // An ordinary scroll is under way first, to show that the zoom start takes over from it: the
    // scroll recipient drops to 0 while the route still reports a sequence in progress.
    route.scroll(touch(phaseBegan), {});
    WheelRecord start = touch(phaseBegan, phaseNone, 20);
    start.modifiers = Qt::ControlModifier;
    ASSERT_TRUE(route.routeZoom(start));
    EXPECT_EQ(route.recipient(), 0u);
    EXPECT_TRUE(route.inProgress());
    // Control is no longer set on this record; the zoom belongs to the sequence once it has
    // started.
    EXPECT_TRUE(route.routeZoom(touch(phaseChanged, phaseNone, 20)));
    EXPECT_EQ(host.zooms.size(), 2u);
    host.zoomAllowed = false;
    // The record is still taken, so it does not fall through to scrolling, but it does not zoom,
    // and the state goes from 1 to 2.
    EXPECT_TRUE(route.routeZoom(touch(phaseChanged, phaseNone, 20)));
    EXPECT_EQ(route.zoom(), 2);
    // Allowing zoom again does not revive the sequence: its records stay swallowed, the count
    // stays at two, and the route no longer counts as in progress.
    host.zoomAllowed = true;
    EXPECT_TRUE(route.routeZoom(touch(phaseChanged, phaseNone, 20)));
    EXPECT_EQ(host.zooms.size(), 2u);
    EXPECT_FALSE(route.inProgress());
    // Ending a zoom in progress swallows its momentum.
    ASSERT_TRUE(route.routeZoom(start));
    // The third zoom came from the start just above. The momentum that follows the end is taken
    // but adds no fourth.
    route.endZoom();
    EXPECT_TRUE(route.routeZoom(touch(phaseNone, phaseBegan, 20)));
    EXPECT_EQ(host.zooms.size(), 3u);
    // A plain start resets it: the next sequence scrolls.
    EXPECT_FALSE(route.routeZoom(touch(phaseBegan)));
    // Without the reset by the plain start, this change would still be swallowed and return true.
    EXPECT_FALSE(route.routeZoom(touch(phaseChanged)));
}

TEST(WheelRouteAlone, TheSequencerHandsTheDerivedEndOfAQuietRunToTheHost)
{
    RecordingWheelHost host;
    WheelRoute route(host);
    // The event carries no scroll phase, as from a device that reports none, so the sequencer must
    // work out the start and the end of the run by itself.
    const QWheelEvent event(QPointF(4, 4), QPointF(4, 4), QPoint(0, 8), QPoint(0, 15), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    const WheelRecord first = route.sequencer().take(event, nullptr, {4, 4});
    EXPECT_EQ(first.phase, phaseBegan);
    // Both calls must return the same object, because the run and its wait for quiet live on
    // between events.
    EXPECT_EQ(&route.sequencer(), &route.sequencer());
    // No further event comes. Once the quiet interval has passed, the timer alone ends the run and
    // the host receives a record marked as derived.
    host.time.run(WheelSequencer::quietInterval);
    ASSERT_EQ(host.runEnds.size(), 1u);
    EXPECT_EQ(host.runEnds.front().phase, phaseEnded);
    EXPECT_TRUE(host.runEnds.front().derived);
}

} // namespace
} // namespace plenix::view
