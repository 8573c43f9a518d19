/*
 * Exercises a runtime's life mostly without a registered client table: creation from a loaded
 * library or a ready-made function table, build identity, readiness waits, remembered quits and
 * the retirement of pages without an owner. State is moved by calling markUIReady, markReady and
 * markStopping directly, and Waiter records how a wait ended. Cancellations travel through the
 * manual main queue, so a test decides when they land by running it. A wait stays queued when the
 * runtime is active but neither ready nor stopping, which is why many tests call makeActive first.
 */
#include "RuntimeFixture.h"

#include <thread>
#include <vector>

namespace plenix::sdk::testing {
namespace {

// What a readiness wait ended with, as a test reads it.
enum class Outcome { pending, ready, notReady, closed, cancelled, otherError };

// Turns the result of one wait into an Outcome that a test can compare. The count stands beside it
// because a second completion with the same result would leave outcome unchanged and go unnoticed.
struct Waiter {
    Outcome outcome = Outcome::pending;
    int completions = 0;
    ReadyCompletion completion()
    {
        // The callback holds a raw pointer to this Waiter, so the Waiter must stay alive and in
        // place for as long as the runtime may still complete the wait.
        return [this](std::expected<void, ReadyWaitError> result) {
            ++completions;
            if (result) {
                outcome = Outcome::ready;
            } else if (std::holds_alternative<CancellationError>(result.error())) {
                outcome = Outcome::cancelled;
            } else {
                // Cancellation was ruled out above, so the error must hold a ChromiumError;
                // std::get would throw on another alternative.
                const auto& error = std::get<ChromiumError>(result.error());
                if (error == ChromiumError::notReady())
                    outcome = Outcome::notReady;
                else if (error == ChromiumError::closed())
                    outcome = Outcome::closed;
                else
                    outcome = Outcome::otherError;
            }
        };
    }
};

// Starts a wait and returns its cancellation. Copies share one state: cancelling the returned
// copy, even from a lambda on another thread, still reaches the waiter.
ChromiumCancellation waitCancellably(ChromiumRuntime& runtime, Waiter& waiter)
{
    ChromiumCancellation cancellation;
    runtime.waitUntilReady(waiter.completion(), cancellation);
    return cancellation;
}

TEST(SdkRuntimeError, DescriptionsAreTheUsersSentences)
{
    struct Row {
        ChromiumError error;
        const char* description;
    };
    const Row rows[] = {
        {ChromiumError::unavailable("Chromium SDK export missing: QVKSetClient"),
            "Chromium is unavailable: Chromium SDK export missing: QVKSetClient"},
        {ChromiumError::operationFailed("Profile in use."), "Profile in use."},
        {ChromiumError::notReady(), "Chromium has not finished starting."},
        {ChromiumError::closed(), "This Chromium page is closed."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.error.description(), row.description);
}

TEST(SdkRuntimeCreation, LoaderFailuresBecomeUnavailable)
{
    struct Row {
        const char* name;
        const char* library; // null: no handle at all
        const char* text;
    };
    const Row rows[] = {
        {"no handle", nullptr, "The SDK launcher's framework handle is required"},
        {"missing export", QVK_FAKE_WITHOUT_SET_CLIENT, "Chromium SDK export missing: QVKSetClient"},
    };
    platform::ManualExecutor mainQueue;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null library name stands for a launcher that passed no handle, which create must
        // report as an error instead of looking up symbols in it.
        void* handle = row.library != nullptr ? openFramework(row.library) : nullptr;
        auto created = ChromiumRuntime::create(handle, mainQueue);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error(), ChromiumError::unavailable(row.text));
        // The assertion above ensures that created holds an error and no runtime, so nothing here
        // still uses functions from the library.
        if (handle != nullptr)
            dlclose(handle);
    }
}

TEST_F(SdkRuntime, CreationCallsNothingAndStartsUnready)
{
    EXPECT_TRUE(qvk_fake::callLog().empty());
    EXPECT_FALSE(runtime->isUIReady());
    EXPECT_FALSE(runtime->isReady());
    EXPECT_FALSE(runtime->isActive());
    // Creation has already bound the exports by name: the table entry equals the address dlsym
    // finds, although the call log is still empty.
    EXPECT_EQ(reinterpret_cast<void*>(runtime->api().page_view), dlsym(framework, "QVKPageView"));
}

TEST_F(SdkRuntime, RuntimeInfoAcceptsOnlyAMatchingBuildIdentity)
{
    struct Row {
        const char* name;
        std::uint8_t result;
        std::uint32_t abi;
        const char* version;
        const char* revision;
        bool accepted;
    };
    const Row rows[] = {
        {"ABI 19 with both texts", 1, 19, "136.0.7103.1", "r1415337", true},
        {"empty texts are still texts", 1, 19, "", "", true},
        {"ABI 18", 1, 18, "136.0.7103.1", "r1415337", false},
        {"ABI 20", 1, 20, "136.0.7103.1", "r1415337", false},
        {"not filled", 0, 19, "136.0.7103.1", "r1415337", false},
        {"success is exactly 1", 2, 19, "136.0.7103.1", "r1415337", false},
        {"no version text", 1, 19, nullptr, "r1415337", false},
        {"no revision text", 1, 19, "136.0.7103.1", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVKRuntimeInfoV1 seen {};
        qvk_fake::slot<Export::QVKGetRuntimeInfo>().handler = [&](QVKRuntimeInfoV1* info) {
            // The struct is copied before the reply is written, so seen shows what the runtime
            // passed in. It must state its size, 24, and leave the other fields zero, which keeps
            // old contents from passing as an answer.
            seen = *info;
            // Texts that die with the call: the runtime must copy them.
            static std::string version, revision;
            version = row.version ? row.version : "";
            revision = row.revision ? row.revision : "";
            info->abi_version = row.abi;
            info->chromium_version_utf8 = row.version ? version.c_str() : nullptr;
            info->chromium_revision_utf8 = row.revision ? revision.c_str() : nullptr;
            return row.result;
        };
        auto info = runtime->runtimeInfo();
        EXPECT_EQ(seen.struct_size, 24u);
        EXPECT_EQ(seen.abi_version, 0u);
        EXPECT_EQ(seen.chromium_version_utf8, nullptr);
        EXPECT_EQ(seen.chromium_revision_utf8, nullptr);
        if (row.accepted) {
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(*info, (ChromiumRuntimeInfo {19, row.version, row.revision}));
        } else {
            ASSERT_FALSE(info.has_value());
            EXPECT_EQ(info.error().description(),
                "Chromium is unavailable: The native runtime did not provide a matching build identity.");
        }
    }
}

TEST_F(SdkRuntime, RuntimeInfoWithoutTheMemberFailsWithoutACall)
{
    // A null entry in the table stands for an export that could not be bound. The runtime must
    // test for it before calling, and it reports the same error as for a mismatched build.
    QVKAPI api = runtime->api();
    api.get_runtime_info = nullptr;
    auto unbound = ChromiumRuntime::createWithTable(api, mainQueue);
    EXPECT_EQ(unbound->runtimeInfo().error(),
        ChromiumError::unavailable("The native runtime did not provide a matching build identity."));
    EXPECT_TRUE(qvk_fake::callLog().empty());
}

TEST_F(SdkRuntime, WaitOnAReadyRuntimeCompletesAtOnce)
{
    // The runtime was not made active, yet the wait succeeds: readiness is checked before
    // registration.
    runtime->markReady();
    Waiter waiter;
    runtime->waitUntilReady(waiter.completion());
    EXPECT_EQ(waiter.outcome, Outcome::ready);
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);
}

TEST_F(SdkRuntime, WaitRefusesAnUnregisteredOrStoppingRuntime)
{
    // Nothing is registered that could bring readiness, so the wait is refused at once instead of
    // being queued.
    Waiter unregistered;
    runtime->waitUntilReady(unregistered.completion());
    EXPECT_EQ(unregistered.outcome, Outcome::notReady);

    ASSERT_TRUE(runtime->makeActive());
    runtime->markStopping();
    // A wait that begins after the stop gets notReady, while one already queued when the stop
    // comes gets closed.
    Waiter stopping;
    runtime->waitUntilReady(stopping.completion());
    EXPECT_EQ(stopping.outcome, Outcome::notReady);
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);
}

TEST_F(SdkRuntime, OnlyOneRuntimeIsRegistered)
{
    ASSERT_TRUE(runtime->makeActive());
    // Registration is shared by the whole process, not kept per table or per runtime. The second
    // attempt fails and must leave the first runtime registered.
    auto second = ChromiumRuntime::createWithTable(runtime->api(), mainQueue);
    EXPECT_FALSE(second->makeActive());
    EXPECT_TRUE(runtime->isActive());
    EXPECT_FALSE(second->isActive());
}

TEST_F(SdkRuntime, ReadinessCompletesEveryWaiter)
{
    ASSERT_TRUE(runtime->makeActive());
    Waiter first, second;
    runtime->waitUntilReady(first.completion());
    runtime->waitUntilReady(second.completion());
    EXPECT_EQ(runtime->readyWaiterCount(), 2u);
    EXPECT_EQ(first.outcome, Outcome::pending);

    // Waiters complete inside markReady itself; the main queue is not run between this call and
    // the checks.
    runtime->markReady();
    EXPECT_EQ(first.outcome, Outcome::ready);
    EXPECT_EQ(second.outcome, Outcome::ready);
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);
    EXPECT_TRUE(runtime->isReady());
}

TEST_F(SdkRuntime, StoppingFailsEveryWaiterWithClosedAndIsTerminal)
{
    ASSERT_TRUE(runtime->makeActive());
    // UI readiness alone does not satisfy a wait: both waiters below are still queued when the
    // stop arrives.
    runtime->markUIReady();
    Waiter first, second;
    runtime->waitUntilReady(first.completion());
    runtime->waitUntilReady(second.completion());

    runtime->markStopping();
    EXPECT_EQ(first.outcome, Outcome::closed);
    EXPECT_EQ(second.outcome, Outcome::closed);
    EXPECT_FALSE(runtime->isUIReady());

    // Late readiness signals after a stop must change nothing. The count of 1 shows that the first
    // waiter is not completed again.
    runtime->markUIReady();
    runtime->markReady();
    EXPECT_FALSE(runtime->isUIReady());
    EXPECT_FALSE(runtime->isReady());
    EXPECT_EQ(first.completions, 1);
}

TEST_F(SdkRuntime, CancellingOneWaiterFailsOnlyThatOne)
{
    ASSERT_TRUE(runtime->makeActive());
    Waiter kept, cancelled;
    ChromiumCancellation cancellation;
    runtime->waitUntilReady(kept.completion());
    runtime->waitUntilReady(cancelled.completion(), cancellation);

    cancellation.cancel();
    // The cancellation reaches the waiter through the main queue.
    EXPECT_EQ(cancelled.outcome, Outcome::pending);
    // One task ran, the one posted by cancel. It removes just the cancelled waiter, so one of the
    // two remains.
    EXPECT_EQ(mainQueue.runPending(), 1u);
    EXPECT_EQ(cancelled.outcome, Outcome::cancelled);
    EXPECT_EQ(kept.outcome, Outcome::pending);
    EXPECT_EQ(runtime->readyWaiterCount(), 1u);

    // The cancelled waiter has left the list, so readiness completes the other one and the
    // cancelled count stays at 1.
    runtime->markReady();
    EXPECT_EQ(kept.outcome, Outcome::ready);
    EXPECT_EQ(cancelled.completions, 1);
}

TEST_F(SdkRuntime, CancellationFromAnotherThreadHopsToTheMainThread)
{
    ASSERT_TRUE(runtime->makeActive());
    Waiter waiter;
    const ChromiumCancellation cancellation = waitCancellably(*runtime, waiter);

    // Joining first guarantees that cancel has returned before the check, so a pending outcome
    // means that the completion was handed to the main queue and did not run on the other thread.
    std::thread([cancellation] { cancellation.cancel(); }).join();
    EXPECT_EQ(waiter.outcome, Outcome::pending);
    mainQueue.runPending();
    EXPECT_EQ(waiter.outcome, Outcome::cancelled);
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);
}

TEST_F(SdkRuntime, CancellationBeforeOrRightAfterReadinessWins)
{
    ASSERT_TRUE(runtime->makeActive());

    // With a token that is already cancelled the wait completes inside the call: it is neither
    // queued nor sent through the main queue.
    ChromiumCancellation already;
    already.cancel();
    Waiter before;
    runtime->waitUntilReady(before.completion(), already);
    EXPECT_EQ(before.outcome, Outcome::cancelled);
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);

    // Cancelled, but its main-thread task has not run when readiness arrives.
    ChromiumCancellation late;
    Waiter after;
    runtime->waitUntilReady(after.completion(), late);
    // Cancelling marks the token at once but leaves its task in the queue. markReady sees the mark
    // and reports cancelled instead of ready; when the task runs later it finds no waiter, so the
    // completion count stays at 1.
    late.cancel();
    runtime->markReady();
    EXPECT_EQ(after.outcome, Outcome::cancelled);
    mainQueue.runPending();
    EXPECT_EQ(after.completions, 1);

    // Already cancelled on a ready runtime: the cancellation is checked first.
    Waiter readyButCancelled;
    runtime->waitUntilReady(readyButCancelled.completion(), already);
    EXPECT_EQ(readyButCancelled.outcome, Outcome::cancelled);
}

TEST_F(SdkRuntime, CancellingAfterCompletionDoesNothing)
{
    ASSERT_TRUE(runtime->makeActive());
    Waiter waiter;
    const ChromiumCancellation cancellation = waitCancellably(*runtime, waiter);
    runtime->markReady();
    // Completion detaches the wait from its token, so this late cancel posts no task.
    cancellation.cancel();
    EXPECT_EQ(mainQueue.pendingCount(), 0u) << "the cancellation handler was removed";
    EXPECT_EQ(waiter.outcome, Outcome::ready);
    EXPECT_EQ(waiter.completions, 1);
}

TEST_F(SdkRuntime, CancellationOutlivingTheRuntimeIsHarmless)
{
    ASSERT_TRUE(runtime->makeActive());
    Waiter waiter;
    const ChromiumCancellation cancellation = waitCancellably(*runtime, waiter);
    cancellation.cancel();
    // The process-wide registration is dropped before the runtime is, so the next test can
    // register its own.
    ChromiumRuntime::forgetActiveRuntimeForTesting();
    runtime.reset();
    // The queued task still runs, hence the 1, but with the runtime gone it must touch nothing,
    // and the waiter is left pending.
    EXPECT_EQ(mainQueue.runPending(), 1u);
    EXPECT_EQ(waiter.outcome, Outcome::pending);
}

TEST_F(SdkRuntime, QuitRequestsPassZero)
{
    runtime->requestQuit();
    runtime->cancelQuit();
    const auto& quits = qvk_fake::slot<Export::QVKRequestQuit>().calls;
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(std::get<0>(quits[0]), 0);
    EXPECT_EQ(qvk_fake::callLog(), (std::vector {Export::QVKRequestQuit, Export::QVKCancelQuit}));

    // With both entries null the two calls do nothing: the log stays at the two calls made by the
    // bound runtime.
    QVKAPI api = runtime->api();
    api.request_quit = nullptr;
    api.cancel_quit = nullptr;
    auto unbound = ChromiumRuntime::createWithTable(api, mainQueue);
    unbound->requestQuit();
    unbound->cancelQuit();
    EXPECT_EQ(qvk_fake::callLog().size(), 2u);
}

TEST_F(SdkRuntime, PendingQuitIsDeliveredOnceAndDropsReopenAndURLs)
{
    struct Row {
        const char* name;
        // Three states matter here: nothing remembered, remembered true and remembered false. A
        // remembered false is still a quit and must be delivered.
        std::optional<bool> remembered;
        bool handlerSet;
        bool delivered;
        std::vector<bool> handlerFlags;
        std::size_t frameworkQuits;
    };
    const Row rows[] = {
        {"nothing remembered", std::nullopt, true, false, {}, 0},
        {"handler gets the flag", true, true, true, {true}, 0},
        {"handler gets a false flag unchanged", false, true, true, {false}, 0},
        {"no handler: the runtime quits", true, false, true, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the recorded calls so that frameworkQuits counts this row alone.
        qvk_fake::reset();
        // A fresh runtime for each row keeps one row's remembered quit, reopen and URLs out of the
        // next. It needs no registration, since the pending state is held in the runtime.
        auto subject = ChromiumRuntime::createWithTable(runtime->api(), mainQueue);
        std::vector<bool> flags;
        if (row.handlerSet)
            subject->onQuitRequested = [&](bool flag) { flags.push_back(flag); };
        subject->rememberReopen();
        subject->rememberURLs({"https://example.test/a"});
        if (row.remembered)
            subject->rememberQuitRequest(*row.remembered);

        EXPECT_EQ(subject->deliverPendingQuit(), row.delivered);
        EXPECT_EQ(flags, row.handlerFlags);
        const auto& quits = qvk_fake::slot<Export::QVKRequestQuit>().calls;
        EXPECT_EQ(quits.size(), row.frameworkQuits);
        if (!quits.empty()) {
            EXPECT_EQ(std::get<0>(quits[0]), 0);
        }
        // A delivered quit throws away the remembered reopen and URLs. In the first row nothing is
        // delivered, so both must survive.
        EXPECT_EQ(subject->hasPendingReopen(), !row.delivered);
        EXPECT_EQ(subject->pendingURLs().empty(), row.delivered);
        EXPECT_FALSE(subject->deliverPendingQuit()) << "delivered at most once";
    }
}

TEST_F(SdkRuntime, UnhostedPageIsRetiredOnlyOnceReady)
{
    // The address is a label for the fake to record; it is not read through.
    auto* handle = reinterpret_cast<QVKPage*>(0x5150);
    runtime->retireUnhostedPage(handle);
    EXPECT_TRUE(qvk_fake::callLog().empty());

    runtime->markReady();
    runtime->retireUnhostedPage(handle);
    // The close has to come first, because the handle is given up by the release.
    EXPECT_EQ(qvk_fake::callLog(), (std::vector {Export::QVKPageForceClose, Export::QVKPageRelease}));
    EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKPageForceClose>().calls.at(0)), handle);
    EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKPageRelease>().calls.at(0)), handle);
}

TEST_F(SdkRuntime, UnhostedPageOwnedByAPageObjectIsLeftAlone)
{
    auto* handle = reinterpret_cast<QVKPage*>(0x5151);
    runtime->markReady();
    // The key alone marks the handle as owned; the page object may even be null. Readiness was set
    // first, so the empty log cannot be explained by an unready runtime.
    runtime->pages.emplace(handle, nullptr);
    runtime->retireUnhostedPage(handle);
    EXPECT_TRUE(qvk_fake::callLog().empty());
}

} // namespace
} // namespace plenix::sdk::testing
