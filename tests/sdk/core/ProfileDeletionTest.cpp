/*
 * Tests the two steps of deleting a profile, a preflight and the scheduling, which share one flow
 * but have different success codes. A call is refused on the spot or recorded by the fake
 * framework, and a test then answers it through the recorded reply function. The answer is not
 * delivered inside the reply: it waits in `mainQueue` until the test runs the queue. A `Result`
 * collects the outcome, the number of completions and the thread they ran on.
 */
#include "RuntimeFixture.h"

#include <thread>

namespace plenix::sdk::testing {
namespace {

enum class Operation { preflight, schedule };

// The completion captures this object's address, so a `Result` must stay in place until its
// pending answer has been delivered.
struct Result {
    int completions = 0;
    std::expected<void, ChromiumError> outcome;
    std::thread::id thread;
    ChromiumCompletion<void> completion()
    {
        return [this](std::expected<void, ChromiumError> result) {
            // Counted, not just flagged, so that a second delivery would be noticed.
            ++completions;
            outcome = std::move(result);
            thread = std::this_thread::get_id();
        };
    }
};

class SdkProfileDeletion : public SdkRuntime {
protected:
    void start(Operation operation, std::string_view key, Result& result)
    {
        if (operation == Operation::preflight)
            runtime->preflightProfileDeletion(key, result.completion());
        else
            runtime->scheduleProfileDeletion(key, result.completion());
    }

    // The call the framework got for `operation`: key, user data and reply.
    static auto& calls(Operation operation)
    {
        // Both recorded lists must have one type. Otherwise the conditional below could not yield
        // a reference to either list, and `auto&` would have nothing to bind to.
        static_assert(std::is_same_v<decltype(qvk_fake::slot<Export::QVKProfileDeletionPreflight>().calls),
            decltype(qvk_fake::slot<Export::QVKScheduleProfileDeletion>().calls)>);
        return operation == Operation::preflight ? qvk_fake::slot<Export::QVKProfileDeletionPreflight>().calls
                                                 : qvk_fake::slot<Export::QVKScheduleProfileDeletion>().calls;
    }

    static void reply(Operation operation, std::size_t index, QVKProfileDeleteStatus status, const char* message)
    {
        // The entry is copied and its reply is called on the current thread, which lets a test
        // answer from another thread by calling this helper there.
        auto [key, userData, replyFunction] = calls(operation).at(index);
        replyFunction(userData, status, message);
    }
};

TEST_F(SdkProfileDeletion, StatusDecidesTheOutcome)
{
    // Replaces a missing message only. An empty message is kept as it is, as the last row shows.
    constexpr const char* kDefault = "Chromium could not delete the profile.";
    struct Row {
        const char* name;
        Operation operation;
        QVKProfileDeleteStatus status;
        const char* message;
        const char* failure; // null: success
    };
    // The success codes are not interchangeable: 0 passes the preflight but fails scheduling, and
    // 7 does the reverse. On success a message is ignored.
    const Row rows[] = {
        {"preflight passes on 0", Operation::preflight, 0, nullptr, nullptr},
        {"scheduling succeeds on 7", Operation::schedule, 7, nullptr, nullptr},
        {"success ignores a message", Operation::preflight, 0, "ignored", nullptr},
        {"preflight answered 7", Operation::preflight, 7, "Profile is open.", "Profile is open."},
        {"preflight answered 7 without text", Operation::preflight, 7, nullptr, kDefault},
        {"scheduling answered 0", Operation::schedule, 0, "Not scheduled.", "Not scheduled."},
        {"scheduling answered 0 without text", Operation::schedule, 0, nullptr, kDefault},
        {"other status without text", Operation::schedule, 3, nullptr, kDefault},
        {"an empty text is the framework's text", Operation::preflight, 1, "", ""},
    };
    runtime->markReady();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the calls of the previous row, so that index 0 below is this row's call.
        qvk_fake::reset();
        Result result;
        start(row.operation, "Profile 2", result);
        ASSERT_EQ(calls(row.operation).size(), 1u);
        EXPECT_EQ(std::get<0>(calls(row.operation)[0]), "Profile 2");
        reply(row.operation, 0, row.status, row.message);

        // The caller continues on the main thread, never inside the reply.
        EXPECT_EQ(result.completions, 0);
        mainQueue.runPending();
        ASSERT_EQ(result.completions, 1);
        if (row.failure == nullptr)
            EXPECT_TRUE(result.outcome.has_value());
        else
            EXPECT_EQ(result.outcome, std::unexpected(ChromiumError::operationFailed(row.failure)));
    }
}

TEST_F(SdkProfileDeletion, RefusalsComeBeforeAnyFrameworkCall)
{
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the full length. A plain C string would end at the NUL, and the key
    // would look like a valid "Profile".
    const auto nulKey = "Profile\0 2"sv;
    const auto nulFailure = ChromiumError::operationFailed("Chromium profile keys cannot contain NUL bytes.");
    for (Operation operation : {Operation::preflight, Operation::schedule}) {
        SCOPED_TRACE(operation == Operation::preflight ? "preflight" : "schedule");
        qvk_fake::reset();
        // A fresh runtime for each operation, because the one from the round before has already
        // been marked ready. `start` is not used, as it calls the fixture's own runtime.
        auto subject = ChromiumRuntime::create(framework, mainQueue).value();
        // Readiness is tested before the key.
        Result notReady;
        if (operation == Operation::preflight)
            subject->preflightProfileDeletion(nulKey, notReady.completion());
        else
            subject->scheduleProfileDeletion(nulKey, notReady.completion());
        // The outcome is there without running the queue: a refusal completes before the call
        // returns, unlike a framework reply.
        EXPECT_EQ(notReady.outcome, std::unexpected(ChromiumError::notReady()));

        subject->markReady();
        Result nul;
        if (operation == Operation::preflight)
            subject->preflightProfileDeletion(nulKey, nul.completion());
        else
            subject->scheduleProfileDeletion(nulKey, nul.completion());
        EXPECT_EQ(nul.outcome, std::unexpected(nulFailure));
        EXPECT_TRUE(qvk_fake::callLog().empty());
        // One completion from each of the two refusals.
        EXPECT_EQ(notReady.completions + nul.completions, 2);
    }
}

TEST_F(SdkProfileDeletion, MissingMemberIsNotReady)
{
    QVKAPI api = runtime->api();
    // Works on a copy of the function table, so the fixture's runtime keeps its own entries.
    api.profile_deletion_preflight = nullptr;
    api.schedule_profile_deletion = nullptr;
    auto unbound = ChromiumRuntime::createWithTable(api, mainQueue);
    // Marked ready on purpose: the error below then comes from the absent functions and not from
    // the runtime's state.
    unbound->markReady();
    Result preflight, schedule;
    unbound->preflightProfileDeletion("Default", preflight.completion());
    unbound->scheduleProfileDeletion("Default", schedule.completion());
    EXPECT_EQ(preflight.outcome, std::unexpected(ChromiumError::notReady()));
    EXPECT_EQ(schedule.outcome, std::unexpected(ChromiumError::notReady()));
}

TEST_F(SdkProfileDeletion, EmptyKeyIsPassedOn)
{
    runtime->markReady();
    Result result;
    start(Operation::schedule, "", result);
    ASSERT_EQ(calls(Operation::schedule).size(), 1u);
    // An empty key is not refused by the runtime; judging it is left to the framework.
    EXPECT_EQ(std::get<0>(calls(Operation::schedule)[0]), "");
    reply(Operation::schedule, 0, 7, nullptr);
    mainQueue.runPending();
    EXPECT_TRUE(result.outcome.has_value());
}

TEST_F(SdkProfileDeletion, ReplyWithoutUserDataChangesNothing)
{
    runtime->markReady();
    Result result;
    start(Operation::preflight, "Default", result);
    auto [key, userData, replyFunction] = calls(Operation::preflight).at(0);
    // Without user data the reply cannot find its caller, so nothing is queued. The call stays
    // pending, and the proper reply afterwards still completes it once.
    replyFunction(nullptr, 0, nullptr);
    mainQueue.runPending();
    EXPECT_EQ(result.completions, 0);

    replyFunction(userData, 0, nullptr);
    mainQueue.runPending();
    EXPECT_EQ(result.completions, 1);
    EXPECT_TRUE(result.outcome.has_value());
}

TEST_F(SdkProfileDeletion, CallsWaitIndependentlyAndRepliesMayComeFromAnyThread)
{
    runtime->markReady();
    Result first, second;
    start(Operation::schedule, "Profile 1", first);
    start(Operation::schedule, "Profile 2", second);
    ASSERT_EQ(calls(Operation::schedule).size(), 2u);

    // Answers the second call first, from another thread. Joining before the queue runs makes sure
    // the answer has been queued by then.
    std::thread([] { reply(Operation::schedule, 1, 9, "Profile 2 is in use."); }).join();
    mainQueue.runPending();
    EXPECT_EQ(first.completions, 0);
    EXPECT_EQ(second.outcome, std::unexpected(ChromiumError::operationFailed("Profile 2 is in use.")));
    // The reply came from the other thread, but the completion ran on the one that runs the queue.
    EXPECT_EQ(second.thread, std::this_thread::get_id());

    reply(Operation::schedule, 0, 7, nullptr);
    mainQueue.runPending();
    EXPECT_TRUE(first.outcome.has_value());
    EXPECT_EQ(first.completions, 1);
    // Answering the first call must not complete the second one again.
    EXPECT_EQ(second.completions, 1);
}

} // namespace
} // namespace plenix::sdk::testing
