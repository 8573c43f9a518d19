// Input held for a resuming page alone: its admission under the resume limits, its deadline and
// the fresh one after a pause, and its drain pace, over a fake clock.
#include "native/view/InputBuffer.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <string>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// The buffer reads its uptime and sets its timers on this one fake time, so a single run moves the
// deadline and the drain together. Each test declares the host before the buffer, so the host
// outlives it.
struct FakeInputHost final : InputBufferHost {
    testing::FakeRenderTime time;
    int drains = 0;

    std::uint64_t inputUptime() const override
    {
        return std::uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(time.clock.now().time_since_epoch()).count());
    }
    // The interface hands out mutable services from const methods, hence the cast; it is well
    // defined because the tests create no const host.
    platform::TimerService& inputTimers() const override { return const_cast<platform::TimerService&>(time.timers); }
    platform::Executor& inputQueue() const override { return const_cast<platform::ManualExecutor&>(time.queue); }
    void inputDrainDue() override { ++drains; }
};

// Each key is a press of the same Qt::Key_A, so only the text tells two events apart and sets
// their size.
BufferedNativeInput key(const QString& text)
{
    return {std::make_shared<const QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text), std::nullopt,
        nullptr};
}

TEST(InputBufferAlone, HeldEventsComeBackInOrderAndAStopDropsThem)
{
    FakeInputHost host;
    InputBuffer input(host);
    EXPECT_FALSE(input.waiting());
    input.start(4, 9, 1);
    EXPECT_TRUE(input.waitingFor(4, 9));
    EXPECT_FALSE(input.waitingFor(4, 10));
    for (const char* text : {"a", "b", "c"})
        ASSERT_TRUE(input.admit(key(text), 4));
    EXPECT_TRUE(input.holdsEvents());
    std::string order;
    for (const BufferedNativeInput& event : input.take())
        order += event.key->text().toStdString();
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(input.size(), 0u);
    // Taking the events leaves the wait running: "d" is admitted without another start, which
    // gives the stop something to drop.
    ASSERT_TRUE(input.admit(key("d"), 4));
    input.stop();
    EXPECT_FALSE(input.waiting());
    EXPECT_FALSE(input.holdsEvents());
    EXPECT_EQ(input.size(), 0u);
}

TEST(InputBufferAlone, AdmissionRefusesWhatTheLimitsRefuse)
{
    struct Row {
        const char* name;
        std::uint64_t page;
        int before;
        QString text;
        bool admitted;
    };
    // The long key is 140,000 UTF-16 characters, or 280,000 bytes, and is refused with nothing
    // held before it. For the count, 255 held plus one passes and 256 plus one does not.
    const Row rows[] = {
        {"a key for the page", 4, 0, "x", true},
        {"a key for another page", 5, 0, "x", false},
        {"a key alone over the whole allowance", 4, 0, QString(140'000, 'x'), false},
        {"the last event the hold counts", 4, 255, "x", true},
        {"one over the count", 4, 256, "x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeInputHost host;
        InputBuffer input(host);
        input.start(4, 9, 1);
        for (int i = 0; i < row.before; ++i)
            ASSERT_TRUE(input.admit(key("k"), 4));
        EXPECT_EQ(input.admit(key(row.text), row.page), row.admitted);
        EXPECT_EQ(input.size(), std::size_t(row.before + (row.admitted ? 1 : 0)));
    }
}

TEST(InputBufferAlone, ThePauseGivesAFreshDeadlineAndKeepsTheHeldEvents)
{
    FakeInputHost host;
    InputBuffer input(host);
    input.start(4, 9, 1);
    ASSERT_TRUE(input.admit(key("a"), 4));
    // The first deadline has 1 ms left here. The pause spans its end at 2,000 ms, and rearming
    // there sets a new end at 4,000 ms, a moment that already counts as late.
    host.time.run(1999ms);
    EXPECT_TRUE(input.valid(4));
    input.awaitEmpty();
    host.time.run(1ms);
    input.rearmAfterPause();
    EXPECT_TRUE(input.valid(4));
    EXPECT_EQ(input.size(), 1u);
    host.time.run(2s);
    EXPECT_FALSE(input.valid(4));
    // Without a pause the deadline stays.
    input.rearmAfterPause();
    EXPECT_FALSE(input.valid(4));
}

TEST(InputBufferAlone, TheDrainComesAtTheMaintenancePaceUntilTheWaitEnds)
{
    FakeInputHost host;
    InputBuffer input(host);
    input.start(4, 9, 1);
    input.startDrain();
    // Thirty ticks a second would fall at 33.3 and 66.7 ms, so 34 ms sees one and 67 ms two.
    host.time.run(34ms);
    EXPECT_EQ(host.drains, 1);
    host.time.run(33ms);
    EXPECT_EQ(host.drains, 2);
    input.stop();
    host.time.run(1s);
    EXPECT_EQ(host.drains, 2);
}

} // namespace
} // namespace plenix::view
