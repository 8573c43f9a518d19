// The shared private session over a fake context and a fake clock: one open for every holder,
// failures shared and then forgotten, cancellation kept apart from failure, the teardown after
// the last holder, the lease, the key check, the test switches and the close that never gives up.

#include "app/private/PrivateProfileSession.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::incognito {
namespace {

using namespace std::chrono_literals;
using platform::Uuid;

// The test sets `key` and `refusals`. The port's functions update the other fields, so a test can
// read back how the close went.
struct FakeContext {
    // An empty optional models a context that carries no private key, which the session has to
    // refuse just as it does a different key.
    std::optional<std::string> key;
    // Close requests the context refuses before it closes; negative refuses until forced.
    int refusals = 0;
    // Counts refused requests as well as the granted one. With `refusals` at 3, the fourth ask is
    // the one that closes.
    int closeAsks = 0;
    // Forcing does not set `closed`. With negative `refusals` it only lets the next close request
    // succeed.
    int forced = 0;
    bool closed = false;
};

using Session = IncognitoSession<FakeContext>;
using Outcome = Session::Outcome;

// An open the session has asked for and the test has not answered yet. Holding `done` lets the
// test choose when the open ends, and holding the cancellation lets it see whether the session
// gave up meanwhile.
struct PendingOpen {
    std::string profileKey;
    std::string key;
    sdk::ChromiumCancellation cancellation;
    PrivateContextPort<FakeContext>::Opened done;
};

// Sessions made within one test share the recorded opens, the count and the counters. The second
// session's open is therefore found at index 1, and `closeRequests` adds up over all of them.
class SessionTest : public ::testing::Test {
protected:
    // Most of these functions capture the fixture, so a session must not use its port after the
    // fixture is gone.
    PrivateContextPort<FakeContext> port()
    {
        PrivateContextPort<FakeContext> made;
        made.open = [this](const std::string& profileKey, const std::string& key,
                        sdk::ChromiumCancellation cancellation, PrivateContextPort<FakeContext>::Opened done) {
            // As the runtime does, the empty key is refused at once.
            if (key.empty())
                return done(std::unexpected(
                    sdk::ChromiumError::operationFailed("A private window requires a nonempty isolation key.")));
            // Nothing is answered here. The open stays pending until the test calls `succeed` or
            // `fail` with its index.
            opens.push_back({profileKey, key, cancellation, std::move(done)});
        };
        made.privateWindowKey = [](const FakeContext& context) { return context.key; };
        made.close = [this](const std::shared_ptr<FakeContext>& context, std::function<void(bool)> done) {
            ++context->closeAsks;
            ++closeRequests;
            // With `refusals` at 0 the first ask closes, since 1 > 0. With 3, asks one to three
            // are refused and the fourth closes. With -1 the number of asks does not matter, only
            // whether the pages were forced before.
            const bool closes = context->refusals >= 0 ? context->closeAsks > context->refusals : context->forced > 0;
            context->closed = closes;
            done(closes);
        };
        // Only records the force and reports one page. The context stays open until it is asked to
        // close again, so a session that stopped asking after the force would never finish.
        made.forceClosePages = [](const std::shared_ptr<FakeContext>& context) -> std::size_t {
            ++context->forced;
            return 1;
        };
        made.bindRules = [this](const std::shared_ptr<FakeContext>&) { ++rulesBound; };
        made.fetchGate = [this](const std::string& address, sdk::ChromiumCancellation,
                             std::function<void(std::optional<SessionError>)> done) {
            // The gate answers at once and without an error, so a gated open goes on within the
            // same call and needs no clock.
            fetched.push_back(address);
            done(std::nullopt);
        };
        made.count = count;
        return made;
    }

    // Each call makes a separate session, but under the same key and on the same clock and
    // executor.
    std::shared_ptr<Session> session(PrivateOpenSwitches switches = {})
    {
        return makePrivateProfileSession<FakeContext>(port(), "profile", sessionKey, switches, {timers, main});
    }

    // Answers the open at `index` with a context under `key` (the session's by default).
    std::shared_ptr<FakeContext> succeed(std::size_t index, std::optional<std::string> key = std::nullopt)
    {
        auto context = std::make_shared<FakeContext>();
        // Without an argument the context gets the key the open was asked with, so it passes the
        // session's key check.
        context->key = key ? key : std::optional<std::string>(opens.at(index).key);
        // Runs the session's completion inside this call, so the waiters have their answers when
        // `succeed` returns. `at` throws on a missing index, which fails the test if the expected
        // open never came.
        opens.at(index).done(context);
        return context;
    }
    void fail(std::size_t index, const std::string& text)
    {
        opens.at(index).done(std::unexpected(sdk::ChromiumError::operationFailed(text)));
    }

    // Asks for the context; the outcome lands in the returned slot.
    std::shared_ptr<std::optional<Outcome>> ask(Session& shared, Uuid id)
    {
        // The outer optional is empty until an answer arrives, which tells "still waiting" from
        // "failed". The callback shares ownership of the slot, so a late answer has somewhere to
        // go even if the test has dropped its pointer.
        auto slot = std::make_shared<std::optional<Outcome>>();
        shared.context(id, [slot](Outcome outcome) { *slot = std::move(outcome); });
        return slot;
    }

    // Moves the clock first and drains the executor afterwards, so that work queued by the advance
    // has run before the test looks.
    void advance(platform::Duration by)
    {
        clock.advance(by);
        main.runUntilIdle();
    }

    // Must be declared before `timers`, which is built from it. Members are initialized in the
    // order of declaration.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    std::string sessionKey = freshPrivateWindowKey();
    std::vector<PendingOpen> opens;
    std::shared_ptr<PrivateContextCount> count = std::make_shared<PrivateContextCount>();
    int closeRequests = 0;
    int rulesBound = 0;
    std::vector<std::string> fetched;
    Uuid first = Uuid::random();
    Uuid second = Uuid::random();
};

// An unanswered request gives false, so a check with this helper also fails when no answer came at
// all.
bool cancelled(const std::optional<Outcome>& outcome)
{
    return outcome && !outcome->has_value() && isCancellation(outcome->error());
}

// Gives the same fixed text for an unanswered request, a success and a cancellation. They are
// sorted out first because `std::get` would throw on an error that is not a `ChromiumError`.
std::string failureText(const std::optional<Outcome>& outcome)
{
    if (!outcome || outcome->has_value() || isCancellation(outcome->error()))
        return "no failure";
    return std::get<sdk::ChromiumError>(outcome->error()).description();
}

// A UUID's text has 32 hex digits and 4 hyphens, hence 36. The round trip through `Uuid` pins the
// exact spelling, letter case included, and the last check shows that a second key differs.
TEST_F(SessionTest, TheKeyIsAnUpperCaseUuid)
{
    EXPECT_EQ(sessionKey.size(), 36u);
    EXPECT_TRUE(Uuid::parse(sessionKey).has_value());
    EXPECT_EQ(Uuid::parse(sessionKey)->text(), sessionKey);
    EXPECT_NE(freshPrivateWindowKey(), sessionKey);
}

// The second join and both requests arrive while the first open is pending, so they must attach to
// it. The answer then reaches both callers with the same pointer, and the count and the rules are
// touched once, not once per holder.
TEST_F(SessionTest, TwoJoinsShareOneOpenAndOneContext)
{
    const auto shared = session();
    shared->join(first);
    ASSERT_EQ(opens.size(), 1u) << "the first join starts the open at once";
    EXPECT_EQ(opens[0].profileKey, "profile");
    EXPECT_EQ(opens[0].key, sessionKey);
    shared->join(second);
    const auto one = ask(*shared, first);
    const auto two = ask(*shared, second);
    EXPECT_EQ(opens.size(), 1u);
    EXPECT_FALSE(one->has_value());
    const auto context = succeed(0);
    // Each star peels one layer: the slot, the optional, the outcome. Only `***one` is the context
    // pointer, so the layers before it are checked first.
    ASSERT_TRUE(*one && **one && *two && **two);
    EXPECT_EQ(***one, context);
    EXPECT_EQ(***two, context);
    EXPECT_EQ(count->value(), 1u);
    EXPECT_EQ(rulesBound, 1);
    // A later request gets the same object without a new open.
    const auto later = ask(*shared, first);
    EXPECT_EQ(***later, context);
    EXPECT_EQ(opens.size(), 1u);
}

// The text is the port's own refusal of an empty key, so the first attempt did reach the port with
// one. The port refuses before it records anything, which is why `opens` is still empty. The next
// request starts a fresh attempt, now with the real key.
TEST_F(SessionTest, FailFirstIsRefusedThenTheSessionsKeyOpens)
{
    PrivateOpenSwitches switches;
    switches.test = PrivateOpenTest::failFirst;
    const auto shared = session(switches);
    shared->join(first);
    const auto failed = ask(*shared, first);
    EXPECT_EQ(failureText(*failed), "A private window requires a nonempty isolation key.");
    EXPECT_TRUE(opens.empty());
    const auto retried = ask(*shared, first);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].key, sessionKey);
    succeed(0);
    ASSERT_TRUE(*retried && **retried);
    EXPECT_EQ((***retried)->key, sessionKey);
}

// One failed open answers both waiters and leaves the count at 0. The failure does not stick: the
// next request starts open 1, and the request beside it waits for that same open, which makes two
// in total.
TEST_F(SessionTest, WaitersShareOneFailureAndTheNextRequestOpensOnce)
{
    const auto shared = session();
    shared->join(first);
    shared->join(second);
    const auto one = ask(*shared, first);
    const auto two = ask(*shared, second);
    fail(0, "no profile");
    EXPECT_EQ(failureText(*one), "no profile");
    EXPECT_EQ(failureText(*two), "no profile");
    EXPECT_EQ(count->value(), 0u);
    const auto again = ask(*shared, second);
    const auto alongside = ask(*shared, first);
    EXPECT_EQ(opens.size(), 2u) << "exactly one new open";
    succeed(1);
    EXPECT_TRUE(*again && **again);
    EXPECT_TRUE(*alongside && **alongside);
}

// Three ways to be cancelled, each told apart from an error of the runtime: leaving while waiting,
// never having joined, and a caller's own cancelled token.
TEST_F(SessionTest, CancellationIsNotAFailure)
{
    const auto shared = session();
    shared->join(first);
    shared->join(second);
    const auto leaving = ask(*shared, first);
    // The second holder is still there, so this leave must not end the open. The later `succeed`
    // still delivers a context.
    shared->leave(first);
    succeed(0);
    EXPECT_TRUE(cancelled(*leaving)) << "a holder that left while waiting";
    EXPECT_TRUE(cancelled(*ask(*shared, Uuid::random()))) << "a holder that never joined";
    auto caller = sdk::ChromiumCancellation();
    std::optional<Outcome> callerCancelled;
    // Cancelled before the request is made, while the context is ready. The session must therefore
    // look at the token even when it could answer at once.
    caller.cancel();
    shared->context(
        second, [&](Outcome outcome) { callerCancelled = std::move(outcome); }, caller);
    EXPECT_TRUE(cancelled(callerCancelled)) << "a cancelled caller, with the context open";
    EXPECT_FALSE(shared->teardown()) << "the other holder keeps the context";
    EXPECT_TRUE(**ask(*shared, second));
}

// The fake grants the first close request at once, so the teardown is done as soon as the last
// holder leaves. A repeated leave must return the same teardown and send no second close request.
TEST_F(SessionTest, LeavingTwiceTearsDownOnce)
{
    const auto shared = session();
    shared->join(first);
    const auto context = succeed(0);
    shared->leave(Uuid::random());
    EXPECT_FALSE(shared->teardown()) << "an id that never joined changes nothing";
    shared->leave(first);
    const auto teardown = shared->teardown();
    ASSERT_TRUE(teardown);
    EXPECT_TRUE(teardown->isDone());
    shared->leave(first);
    EXPECT_EQ(shared->teardown(), teardown);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(context->closed);
    EXPECT_EQ(count->value(), 0u);
    shared->join(second);
    EXPECT_EQ(opens.size(), 1u) << "a finished session opens nothing";
    EXPECT_FALSE(shared->hasMember(second));
}

// The leave cancels the open, but the runtime may still deliver a context afterwards. The teardown
// therefore stays unfinished until the open is answered, and a context that arrives late is
// closed, not handed out or left open.
TEST_F(SessionTest, TheLastLeaveDuringTheOpenClosesTheLateContext)
{
    const auto shared = session();
    shared->join(first);
    shared->leave(first);
    ASSERT_TRUE(shared->teardown());
    EXPECT_TRUE(opens[0].cancellation.isCancelled());
    EXPECT_FALSE(shared->teardown()->isDone());
    const auto late = succeed(0);
    EXPECT_TRUE(late->closed);
    EXPECT_TRUE(shared->teardown()->isDone());
    EXPECT_EQ(count->value(), 0u);

    // This session's open is the second one recorded, so its failure is given at index 1.
    const auto failing = session();
    failing->join(second);
    failing->leave(second);
    fail(1, "gone");
    EXPECT_TRUE(failing->teardown()->isDone());
    EXPECT_EQ(closeRequests, 1) << "a failed open leaves nothing to close";
}

TEST_F(SessionTest, ALeaseKeepsTheContextAfterTheWindowLeaves)
{
    // The windows' bridges hear each value while they listen; a dropped listener hears nothing.
    std::vector<std::uint64_t> heard;
    std::vector<std::uint64_t> dropped;
    const auto listening = count->listen([&](std::uint64_t value) { heard.push_back(value); });
    (void)count->listen([&](std::uint64_t value) { dropped.push_back(value); });
    const auto shared = session();
    shared->join(first);
    const auto context = succeed(0);
    // The lease counts like a holder. When the window leaves there is no teardown yet, and
    // releasing the lease then acts as the last leave.
    const auto release = shared->lease();
    shared->leave(first);
    EXPECT_FALSE(shared->teardown());
    EXPECT_FALSE(context->closed);
    EXPECT_EQ(count->value(), 1u);
    release();
    ASSERT_TRUE(shared->teardown());
    EXPECT_TRUE(context->closed);
    EXPECT_EQ(count->value(), 0u);
    // Releasing again changes nothing. Without that rule a caller that released twice could close
    // the context a second time.
    release();
    EXPECT_EQ(closeRequests, 1);
    // One value for the open and one for the close. The 0 from before the open is not reported
    // when the listener is added.
    EXPECT_EQ(heard, (std::vector<std::uint64_t> {1, 0}));
    EXPECT_TRUE(dropped.empty());
}

// The check runs when the open is answered. A context under a wrong key is closed before anyone
// can use it, the waiter gets an error and the count stays at 0.
TEST_F(SessionTest, AContextUnderAnotherKeyIsClosedAndRefused)
{
    for (const auto& key : {std::optional<std::string>(), std::optional<std::string>("OTHER")}) {
        SCOPED_TRACE(key.value_or("no key"));
        // Both rounds use one fixture, so the list is emptied to let index 0 mean this round's
        // open.
        opens.clear();
        const auto shared = session();
        shared->join(first);
        const auto outcome = ask(*shared, first);
        // Built by hand because `succeed` takes a missing key to mean the session's own key and
        // could not produce a context without one.
        auto context = std::make_shared<FakeContext>();
        context->key = key;
        opens.at(0).done(context);
        ASSERT_TRUE(outcome->has_value() && !(*outcome)->has_value());
        EXPECT_EQ((*outcome)->error(), SessionError(sdk::ChromiumError::unavailable("Private session unavailable.")));
        EXPECT_TRUE(context->closed);
        EXPECT_EQ(count->value(), 0u);
    }
}

// Each row is checked twice: what the reading returns, and what a session does with it. A gate
// address that is refused leaves the `gated` mode set but without an address.
TEST_F(SessionTest, SwitchesActOnlyInTestModeAndTheGateOnlyOnLoopbackHttp)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        PrivateOpenSwitches expected;
    };
    const std::string gate = "http://127.0.0.1:8123/gate";
    const Case cases[] = {
        {"nothing set", {}, {}},
        {"fail-first without test mode", {{"PLENIX_TEST_PRIVATE_CONTEXT", "fail-first"}}, {}},
        {"slow with test mode 0", {{"PLENIX_TEST_MODE", "0"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "slow"}}, {}},
        {"fail-first", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "fail-first"}},
            {PrivateOpenTest::failFirst, {}}},
        {"slow", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "slow"}}, {PrivateOpenTest::slow, {}}},
        {"an unknown value", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "Slow"}}, {}},
        {"gated on loopback",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "gated"},
                {"PLENIX_TEST_PRIVATE_OPEN_GATE", gate}},
            {PrivateOpenTest::gated, gate}},
        {"gated over https",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "gated"},
                {"PLENIX_TEST_PRIVATE_OPEN_GATE", "https://127.0.0.1:8123/"}},
            {PrivateOpenTest::gated, {}}},
        {"gated to another host",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "gated"},
                {"PLENIX_TEST_PRIVATE_OPEN_GATE", "http://127.0.0.2/"}},
            {PrivateOpenTest::gated, {}}},
        {"gated to localhost",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "gated"},
                {"PLENIX_TEST_PRIVATE_OPEN_GATE", "http://localhost/"}},
            {PrivateOpenTest::gated, {}}},
        {"gated to no address",
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_CONTEXT", "gated"},
                {"PLENIX_TEST_PRIVATE_OPEN_GATE", "not an address"}},
            {PrivateOpenTest::gated, {}}},
        {"a gate without gated", {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_PRIVATE_OPEN_GATE", gate}}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The variables come from the row, not from the process, so the rows cannot affect each
        // other. A name the row lacks reads as unset.
        const auto read = PrivateOpenSwitches::read([&](std::string_view name) -> std::optional<std::string> {
            const auto found = row.environment.find(std::string(name));
            return found != row.environment.end() ? std::optional(found->second) : std::nullopt;
        });
        EXPECT_EQ(read, row.expected);
        // The open fetches only a gate that survived the reading.
        fetched.clear();
        opens.clear();
        const auto shared = session(read);
        shared->join(first);
        EXPECT_EQ(fetched.size(), read.gate ? 1u : 0u);
        // Each row must add up to one. A fail-first attempt is refused before it is recorded and a
        // slow one still waits on the clock, so those two have no open yet and get 1 added. The
        // others have opened already, including `gated` without an address, which waits for
        // nothing.
        EXPECT_EQ(opens.size()
                + (read.test == PrivateOpenTest::failFirst || read.test == PrivateOpenTest::slow ? 1u : 0u),
            1u);
    }
}

TEST_F(SessionTest, SlowWaitsEightSecondsOnTheClockAndALeaveCancelsIt)
{
    PrivateOpenSwitches switches;
    switches.test = PrivateOpenTest::slow;
    const auto shared = session(switches);
    shared->join(first);
    // 7999 ms is one short of the wait and the next millisecond completes the 8000, so the pair
    // pins the exact length.
    advance(7999ms);
    EXPECT_TRUE(opens.empty());
    advance(1ms);
    ASSERT_EQ(opens.size(), 1u);

    const auto leaving = session(switches);
    leaving->join(second);
    leaving->leave(second);
    // Drains the executor without moving the clock, so the teardown can only be done because of
    // the cancellation and not because the eight seconds ran out.
    main.runUntilIdle();
    EXPECT_TRUE(leaving->teardown()->isDone()) << "the cancelled wait fails the attempt";
    advance(10s);
    EXPECT_EQ(opens.size(), 1u) << "the cancelled attempt never asks the runtime";
}

// The first ask comes with the leave at 0 ms and ask n at (n - 1) × 100 ms. That puts the fiftieth
// at 4900 ms and the one after the force at 5000 ms.
TEST_F(SessionTest, ACloseThatIsRefusedAsksEveryTenthOfASecondAndForcesAfterFifty)
{
    const auto shared = session();
    shared->join(first);
    const auto context = succeed(0);
    // Has to be set before the leave, since the leave sends the first close request at once.
    context->refusals = -1; // a page that never closes by itself
    shared->leave(first);
    EXPECT_EQ(context->closeAsks, 1);
    advance(99ms);
    EXPECT_EQ(context->closeAsks, 1);
    advance(1ms);
    EXPECT_EQ(context->closeAsks, 2);
    // Brings the time since the leave to 100 + 4800 = 4900 ms, so this single jump has to produce
    // the 48 asks that fall due within it.
    advance(4800ms);
    EXPECT_EQ(context->closeAsks, 50);
    EXPECT_EQ(context->forced, 1) << "the fiftieth refusal forces the remaining pages";
    EXPECT_EQ(count->value(), 1u) << "the count drops only when the context is closed";
    EXPECT_FALSE(shared->teardown()->isDone());
    advance(100ms);
    EXPECT_EQ(context->closeAsks, 51);
    EXPECT_TRUE(context->closed);
    EXPECT_TRUE(shared->teardown()->isDone());
    EXPECT_EQ(count->value(), 0u);

    // A context that closes after three refusals is never forced.
    const auto patient = session();
    patient->join(second);
    const auto slow = succeed(1);
    slow->refusals = 3;
    patient->leave(second);
    // The asks at 0, 100 and 200 ms are refused and the one at 300 ms closes. The rest of the
    // second shows that the asking stops there.
    advance(1s);
    EXPECT_EQ(slow->closeAsks, 4);
    EXPECT_EQ(slow->forced, 0);
    EXPECT_TRUE(patient->teardown()->isDone());
}

} // namespace
} // namespace plenix::incognito
