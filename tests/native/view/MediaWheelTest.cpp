// The record of a wheel sequence over a media frame alone: how long it lives after each kind of
// event, on a fake clock.
#include "native/view/MediaWheel.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// Only the two phases differ between the events these tests route; nothing else in the record is
// set here.
WheelRecord wheelWith(std::uint32_t phase, std::uint32_t momentum)
{
    WheelRecord wheel;
    wheel.phase = phase;
    wheel.momentumPhase = momentum;
    return wheel;
}

TEST(MediaWheelAlone, EachLastEventOfASequenceEndsTheRecordAtItsOwnTime)
{
    struct Row {
        const char* name;
        WheelRecord wheel;
        bool keptAtOnce;
        bool keptAfter100ms;
    };
    const Row rows[] = {
        {"a notch is a sequence of its own", wheelWith(phaseNone, phaseNone), false, false},
        {"a touch that goes on", wheelWith(phaseChanged, phaseNone), true, true},
        {"a cancelled touch", wheelWith(phaseCancelled, phaseNone), false, false},
        {"an ended touch waits for momentum", wheelWith(phaseEnded, phaseNone), true, false},
        {"an ended momentum run", wheelWith(phaseNone, phaseEnded), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeRenderTime time;
        MediaWheel record;
        record.step();
        record.begin(12, 3, true, nullptr);
        record.routed(row.wheel, time.timers, time.queue);
        EXPECT_EQ(record.frame(), row.keptAtOnce ? 12u : 0u);
        // 99 ms and then 1 ms bracket the wait: an ended touch must still name frame 12 at 99 ms
        // and read 0 at 100 ms, so a shorter or longer wait fails one of the two checks.
        time.run(99ms);
        EXPECT_EQ(record.frame(), row.keptAtOnce ? 12u : 0u);
        time.run(1ms);
        EXPECT_EQ(record.frame(), row.keptAfter100ms ? 12u : 0u);
        // The end of a record clears its frame alone. The plenix 3 and the flag given to begin are
        // still there, even in the rows that ended at once.
        EXPECT_EQ(record.plenix(), 3u);
        EXPECT_TRUE(record.toPlenix());
    }
}

TEST(MediaWheelAlone, AMomentumEventWithinTheWaitKeepsTheRecord)
{
    testing::FakeRenderTime time;
    MediaWheel record;
    record.step();
    record.begin(8, 1, false, nullptr);
    record.routed(wheelWith(phaseEnded, phaseNone), time.timers, time.queue);
    // Half of the 100 ms wait, so the momentum event finds the record still alive.
    time.run(50ms);
    record.step();
    record.routed(wheelWith(phaseNone, phaseBegan), time.timers, time.queue);
    // This reaches 250 ms after the touch ended, far past its wait, so frame 8 is left only if the
    // momentum event called that wait off.
    time.run(200ms);
    EXPECT_EQ(record.frame(), 8u);
    record.step();
    record.routed(wheelWith(phaseNone, phaseEnded), time.timers, time.queue);
    EXPECT_EQ(record.frame(), 0u);
}

} // namespace
} // namespace plenix::view
