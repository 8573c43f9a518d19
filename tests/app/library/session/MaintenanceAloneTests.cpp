// The maintenance on its own, with a host whose answers each case sets.

#include "app/library/session/Maintenance.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using namespace std::chrono_literals;

// Stands in for the session: a case sets the answers before it starts work and reads the counters
// afterwards.
class ScriptedHost final : public MaintenanceHost {
public:
    // The token's value is irrelevant. Resetting alive expires the weak pointer, which is how a
    // case ends the session while the host object itself stays usable.
    std::weak_ptr<void> lifetime() override { return alive; }
    void tick() override { ++ticks; }
    bool collectGeometry() override
    {
        ++passes;
        // Reports more work morePasses times, then none: with 2 the answers are true, true, false,
        // so three passes are made.
        if (morePasses == 0)
            return false;
        --morePasses;
        return true;
    }
    void saveForFlush() override
    {
        ++saves;
        if (!isReady)
            return;
        // The save completes within the call: pending drops to zero, or grows by one to imitate a
        // change arriving during the save.
        if (changesKeepComing)
            ++pending;
        else
            pending = 0;
    }
    bool busy() const override { return busyFor > 0; }
    bool persistenceFailed() const override { return failed; }
    bool ready() const override { return isReady; }
    std::size_t pendingChanges() const override { return pending; }
    platform::Executor* main() const override { return mainQueue; }

    std::shared_ptr<int> alive = std::make_shared<int>(0);
    platform::Executor* mainQueue = nullptr;
    int ticks = 0;
    int passes = 0;
    int saves = 0;
    int morePasses = 0;
    int busyFor = 0;
    bool changesKeepComing = false;
    bool failed = false;
    bool isReady = true;
    std::size_t pending = 0;
};

// The executor, clock and timers are declared before host and maintenance, so they are destroyed
// after them. Time moves and posted work runs only when a case asks for it.
class MaintenanceAloneTest : public ::testing::Test {
public:
    MaintenanceAloneTest() { host.mainQueue = &main; }

    // Runs posted passes and timers until the flush answers or nothing is left to run.
    std::optional<bool> flush()
    {
        std::optional<bool> answer;
        maintenance.flush([&](bool saved) { answer = saved; });
        // The bound ends the loop for a flush that never answers; the empty result then differs
        // from both true and false in the caller's comparison.
        for (int step = 0; step < 200 && !answer; ++step) {
            main.runPending();
            clock.advance(SessionMaintenance::flushPoll);
            // busyFor counts steps of this loop, not milliseconds: 3 keeps the host busy until the
            // third step has ended.
            if (host.busyFor > 0)
                --host.busyFor;
        }
        return answer;
    }

    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    ScriptedHost host;
    SessionMaintenance maintenance {host};
};

TEST_F(MaintenanceAloneTest, TicksEveryQuarterSecondUntilStopped)
{
    maintenance.start(timers, main);
    clock.advance(SessionMaintenance::interval * 4);
    main.runPending();
    EXPECT_EQ(host.ticks, 4);
    maintenance.stop();
    clock.advance(SessionMaintenance::interval * 4);
    main.runPending();
    EXPECT_EQ(host.ticks, 4);
}

TEST_F(MaintenanceAloneTest, AWaitRunsOnlyWhileItsSessionLivesAndUntilStopped)
{
    struct Row {
        std::string name;
        std::function<void(MaintenanceAloneTest&)> meanwhile;
        bool runs;
    };
    const std::vector<Row> rows = {
        {"a plain wait", [](MaintenanceAloneTest&) {}, true},
        {"the session went", [](MaintenanceAloneTest& t) { t.host.alive.reset(); }, false},
        {"the maintenance stopped", [](MaintenanceAloneTest& t) { t.maintenance.stop(); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigning into the same object keeps the host that maintenance was built with, while
        // giving the row a fresh lifetime token and zeroed counters.
        host = ScriptedHost {};
        host.mainQueue = &main;
        maintenance.start(timers, main);
        int ran = 0;
        ASSERT_TRUE(maintenance.after(50ms, [&] { ++ran; }));
        // Comes after the wait is accepted and before any time passes, so the row tests a wait
        // already scheduled, not one refused.
        row.meanwhile(*this);
        clock.advance(49ms);
        main.runPending();
        EXPECT_EQ(ran, 0);
        clock.advance(1ms);
        main.runPending();
        EXPECT_EQ(ran, row.runs ? 1 : 0);
        maintenance.stop();
    }
}

TEST(MaintenanceAlone, NoWaitAndNoWaitingFlushBeforeTheMaintenanceStarted)
{
    ScriptedHost host;
    SessionMaintenance maintenance {host};
    bool ran = false;
    EXPECT_FALSE(maintenance.after(0ms, [&] { ran = true; }));
    EXPECT_FALSE(maintenance.started());
    EXPECT_FALSE(ran);
    // A flush that would have to wait for a save cannot, and says so at once.
    host.busyFor = 1;
    std::optional<bool> answer;
    maintenance.flush([&](bool saved) { answer = saved; });
    // An empty optional does not equal false, so this also shows that the callback ran inside
    // flush, with no clock or executor to help.
    EXPECT_EQ(answer, false);
}

// A pass is one collect and one save. Three pending changes are cleared by the first save, whereas
// two stay when the host is not ready, which makes the answer false. Waiting for a busy host costs
// no extra pass.
TEST_F(MaintenanceAloneTest, FlushAnswersWhetherNothingIsLeftUnsaved)
{
    struct Row {
        std::string name;
        std::function<void(ScriptedHost&)> arrange;
        std::optional<bool> answer;
        int passes;
    };
    const std::vector<Row> rows =
        {
            {"nothing pending", [](ScriptedHost&) {}, true, 1},
            {"changes saved by the pass", [](ScriptedHost& h) { h.pending = 3; }, true, 1},
            {"the view holds more geometry twice", [](ScriptedHost& h) { h.morePasses = 2; }, true, 3},
            {"writing failed", [](ScriptedHost& h) { h.failed = true; }, false, 1},
            {"a save under way, then done", [](ScriptedHost& h) { h.busyFor = 3; }, true, 1},
            {"changes left while not ready",
                [](ScriptedHost& h) {
        h.isReady = false;
        h.pending = 2;
             },
                false, 1},
            // A window that keeps changing gets a bounded number of passes, then hears that
            // changes are left.
            {"changes keep coming", [](ScriptedHost& h) { h.changesKeepComing = true; }, false,
                1 + SessionMaintenance::flushRepeats},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host = ScriptedHost {};
        host.mainQueue = &main;
        // Has to follow the reset, which would otherwise wipe the row's settings.
        row.arrange(host);
        maintenance.start(timers, main);
        EXPECT_EQ(flush(), row.answer);
        EXPECT_EQ(host.passes, row.passes);
        EXPECT_EQ(host.saves, row.passes) << "every pass saves";
        maintenance.stop();
    }
}

TEST_F(MaintenanceAloneTest, AFlushWhoseSessionWentNeverAnswers)
{
    maintenance.start(timers, main);
    // The first pass runs inside flush and reports more, so a second is still owed when the
    // session goes. Without that the flush could have answered already.
    host.morePasses = 1;
    std::optional<bool> answer;
    maintenance.flush([&](bool saved) { answer = saved; });
    EXPECT_EQ(host.passes, 1);
    host.alive.reset();
    main.runPending();
    clock.advance(1s);
    main.runPending();
    EXPECT_EQ(host.passes, 1);
    EXPECT_FALSE(answer.has_value());
}

} // namespace
} // namespace plenix::library
