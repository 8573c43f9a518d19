/*
 * Exercises the opening, use and closing of browser contexts against a fake framework whose slots
 * record each exported call. The tests play the framework themselves: they take the reply function
 * and its user data out of a recorded call and invoke them with a minted handle. An open passes
 * the key checks, waits for readiness, reaches QVKContextOpen and ends either in runtime->contexts
 * or in an error. A close asks the context's pages first, and only when they are gone is the
 * context's handle released and its registry entry dropped. Release counts on the minted handles
 * show who ended up owning them.
 */
#include "ClientFixture.h"

#include <new>
#include <stdexcept>

namespace plenix::sdk::testing {
namespace {

using ContextResult = std::expected<std::shared_ptr<ChromiumContext>, ReadyWaitError>;

// Flattens both alternatives of the error to text so that the tables can compare plain strings.
// std::get throws when the variant holds something else, so a further alternative would need its
// own branch here.
std::string describe(const ReadyWaitError& error)
{
    if (std::holds_alternative<CancellationError>(error))
        return "cancelled";
    return std::get<ChromiumError>(error).description();
}

TEST_F(SdkClient, KeysAreCheckedBeforeWaitingForReadiness)
{
    struct Row {
        std::string profileKey;
        std::optional<std::string> privateKey;
        const char* error;
    };
    // The explicit lengths matter: built from the bare literal, the strings would stop at the NUL
    // and become "Def" and "a", which hold nothing to reject. The last row passes a present but
    // empty isolation key, which differs from std::nullopt, the form used for a regular profile.
    const Row rows[] = {
        {std::string("Def\0ault", 8), std::nullopt, "Chromium profile keys cannot contain NUL bytes."},
        {"Default", std::string("a\0b", 3), "Chromium profile keys cannot contain NUL bytes."},
        {"Default", std::string(), "A private window requires a nonempty isolation key."},
    };
    for (const Row& row : rows) {
        // The outer optional tells "no answer yet" apart from "answered with an error".
        std::optional<ContextResult> result;
        runtime->openContext(row.profileKey, row.privateKey, [&](ContextResult r) { result = r; });
        // ready() has not been called in this test, so an answer at this point proves that the
        // keys are refused inside openContext and not after the wait.
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(describe(result->error()), row.error);
    }
    EXPECT_EQ(runtime->readyWaiterCount(), 0u);
}

TEST_F(SdkClient, OpeningWaitsForReadinessAndSendsTheKeys)
{
    std::vector<std::shared_ptr<ChromiumContext>> opened;
    auto keep = [&](ContextResult result) { opened.push_back(result.value()); };
    runtime->openContext("Default", std::nullopt, keep);
    runtime->openContext("Default", "window-7", keep);
    // Both opens are parked until ready(), which then sends them in the order they were made.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKContextOpen>(), 0u);
    ready();
    const auto& opens = qvk_fake::slot<Export::QVKContextOpen>().calls;
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(std::get<1>(opens[0]), "") << "a regular profile sends the empty isolation key";
    EXPECT_EQ(std::get<1>(opens[1]), "window-7");

    // The framework answers both with the same handle: the registry holds the second.
    auto* handle = qvk_fake::mint<QVKContext>();
    // A recorded open carries the isolation key at index 1, the user data at 2 and the reply
    // function at 3. The reply takes that user data back, then the handle and an error text.
    std::get<3>(opens[0])(std::get<2>(opens[0]), handle, nullptr);
    std::get<3>(opens[1])(std::get<2>(opens[1]), handle, nullptr);
    ASSERT_EQ(opened.size(), 2u);
    // The registry is keyed by handle, so the second reply takes the place of the first. The first
    // context stays readable below because the vector still shares ownership of it.
    EXPECT_EQ(runtime->contexts.at(handle), opened[1]);
    EXPECT_EQ(opened[1]->privateWindowKey(), "window-7");
    EXPECT_EQ(opened[0]->profileKey(), "Default");
}

TEST_F(SdkClient, OpenRepliesWithoutAHandleOrAfterReadinessFail)
{
    struct Row {
        const char* name;
        bool handle;
        const char* error;
        bool stopFirst;
        const char* expected;
    };
    // The stop row has to come last. Nothing restarts the runtime, so an open in a later row would
    // be turned away before reaching the framework, and calls.back() would return the previous
    // row's call.
    const Row rows[] = {
        {"no handle, no text", false, nullptr, false, "Chromium is unavailable: Profile initialization failed."},
        {"no handle, the framework's text", false, "Disk full.", false, "Chromium is unavailable: Disk full."},
        {"a handle after the stop", true, nullptr, true, "Chromium has not finished starting."},
    };
    ready();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<ContextResult> result;
        runtime->openContext("Default", std::nullopt, [&](ContextResult r) { result = r; });
        const auto call = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
        // The stop falls between the request and its reply, so the framework delivers a handle to
        // a runtime that can no longer use it.
        if (row.stopFirst)
            client.runtime_will_stop(client.user_data);
        auto* handle = row.handle ? qvk_fake::mint<QVKContext>() : nullptr;
        std::get<3>(call)(std::get<2>(call), handle, row.error);
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(describe(result->error()), row.expected);
        if (handle != nullptr) {
            // No context took ownership of the handle, so the runtime itself has to give it back,
            // or it would leak.
            EXPECT_EQ(qvk_fake::releaseCount(handle), 1u) << "released at once";
        }
    }
    EXPECT_TRUE(runtime->contexts.empty());
    // After the stop a new open is refused at once. This differs from an open before readiness,
    // which waits.
    std::optional<ContextResult> afterStop;
    runtime->openContext("Default", std::nullopt, [&](ContextResult r) { afterStop = r; });
    EXPECT_EQ(describe(afterStop->error()), "Chromium has not finished starting.");
}

TEST_F(SdkClient, ACallerCancelledWhileOpeningGetsNoContext)
{
    ready();
    ChromiumCancellation cancellation;
    std::optional<ContextResult> result;
    runtime->openContext(
        "Default", std::nullopt, [&](ContextResult r) { result = r; }, cancellation);
    // The request has already gone out, so the cancellation cannot prevent the framework from
    // creating a context. The handle that arrives afterwards must be released without being
    // registered.
    cancellation.cancel();
    const auto call = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
    auto* handle = qvk_fake::mint<QVKContext>();
    std::get<3>(call)(std::get<2>(call), handle, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(describe(result->error()), "cancelled");
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
    EXPECT_TRUE(runtime->contexts.empty());
}

TEST_F(SdkClient, AContextWithoutPagesClosesAtOnce)
{
    ready();
    auto context = openContext();
    std::vector<bool> answers;
    context->close([&](bool closed) { answers.push_back(closed); });
    context->close([&](bool closed) { answers.push_back(closed); });
    // Without pages there is nothing to wait for, so both answers are in before the main queue
    // runs. The second call finds the context already closed and still answers true, while the
    // release count stays at 1.
    EXPECT_EQ(answers, (std::vector<bool> {true, true}));
    EXPECT_TRUE(context->isClosed());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKContextRelease>(), 1u);
    EXPECT_TRUE(runtime->contexts.empty());
    // A closed context object may outlive its handle, so its methods have to refuse on their own:
    // makePage with an error, resetPermission with false.
    EXPECT_EQ(context->makePage(std::nullopt, hostWindowA()).error(), ChromiumError::notReady());
    EXPECT_FALSE(context->resetPermission({ChromiumMediaPermissionKinds::microphone}, "https://a.test"));
}

TEST_F(SdkClient, AContextWhosePageCancelsItsCloseStaysOpen)
{
    ready();
    auto context = openContext();
    auto staying = makePage(*context);
    auto leaving = makePage(*context);
    std::vector<bool> answers;
    context->close([&](bool closed) { answers.push_back(closed); });
    context->close([&](bool closed) { answers.push_back(closed); }); // joins the running close
    EXPECT_TRUE(context->isClosing());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageClose>(), 2u) << "one series of page closes";
    EXPECT_TRUE(staying->isClosing());

    // One page goes and the other refuses. A single refusal is enough to answer false to both
    // callers, yet the page that did close stays closed.
    frameworkClosed(leaving);
    frameworkCancelledClose(staying);
    // With pages involved, the outcome is checked only once the work posted to the main queue has
    // run.
    mainQueue.runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool> {false, false}));
    EXPECT_FALSE(context->isClosing());
    EXPECT_FALSE(context->isClosed());
    EXPECT_EQ(runtime->contexts.at(context->handle()), context);
    EXPECT_EQ(qvk_fake::releaseCount(context->handle()), 0u);
    EXPECT_TRUE(leaving->isClosed());
    ASSERT_TRUE(context->makePage(std::nullopt, hostWindowA()).has_value()) << "still usable";

    // A later close asks the page again.
    answers.clear();
    context->close([&](bool closed) { answers.push_back(closed); });
    // The context now holds the page that stayed and the one just made, so this close adds two
    // requests to the earlier two: 2 + 2 = 4.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageClose>(), 4u);
    // Iterates over a copy of the map, because pages that leave runtime->pages during the loop
    // would invalidate iterators into the original. The copy also keeps each page alive while it
    // is being closed.
    for (auto [handle, page] : std::unordered_map(runtime->pages))
        frameworkClosed(page);
    mainQueue.runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool> {true}));
    EXPECT_TRUE(context->isClosed());
    EXPECT_EQ(qvk_fake::releaseCount(context->handle()), 1u);
    EXPECT_TRUE(qvk_fake::unreleasedHandles().empty());
    EXPECT_TRUE(qvk_fake::handlesReleasedTwice().empty());
}

TEST_F(SdkClient, MakingPagesSendsTheHostWindowAndURL)
{
    ready();
    auto context = openContext();
    auto page = context->makePage(std::nullopt, hostWindowA());
    ASSERT_TRUE(page.has_value());
    auto withURL = context->makePage("https://a.test/start", hostWindowA());
    // A recorded create holds the context handle, the host window's identity string and the URL,
    // in that order. A missing URL is sent as about:blank.
    const auto& creates = qvk_fake::slot<Export::QVKPageCreate>().calls;
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(std::get<0>(creates[0]), context->handle());
    EXPECT_EQ(std::get<1>(creates[0]), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(std::get<2>(creates[0]), "about:blank");
    EXPECT_EQ(std::get<2>(creates[1]), "https://a.test/start");
    EXPECT_EQ((*page)->context(), context);

    // The framework makes no page, or no view for it.
    qvk_fake::slot<Export::QVKPageCreate>().handler = nullptr;
    EXPECT_EQ(context->makePage(std::nullopt, hostWindowA()).error().description(),
        "Chromium is unavailable: The page could not be created.");
    // Creation succeeds again but the view lookup yields nothing, so a real page handle exists by
    // the time makePage fails.
    qvk_fake::slot<Export::QVKPageCreate>().handler = [](auto...) { return qvk_fake::mint<QVKPage>(); };
    qvk_fake::slot<Export::QVKPageView>().handler = nullptr;
    EXPECT_EQ(context->makePage(std::nullopt, hostWindowA()).error().description(),
        "Chromium is unavailable: Chromium did not provide a native page view.");
    // The caller receives only an error and cannot clean up, so makePage has to force the
    // half-made page closed and release its handle.
    const auto viewless = std::get<0>(qvk_fake::slot<Export::QVKPageForceClose>().calls.at(0));
    EXPECT_EQ(qvk_fake::releaseCount(viewless), 1u) << "retired";

    // The two pages made at the start are still open, so this close stays pending. New pages are
    // refused already in that state, not just after the close completes.
    context->close([](bool) {});
    EXPECT_EQ(context->makePage(std::nullopt, hostWindowA()).error(), ChromiumError::notReady()) << "closing";
}

// Here the runtime opens the context on the caller's behalf and hands out only the page, so the
// context has to close itself once its last page, popups included, is gone.
TEST_F(SdkClient, AOneShotPageClosesItsContextWithItsLastPopup)
{
    ready();
    std::shared_ptr<ChromiumPage> page;
    runtime->makePage("https://a.test/", "Default", std::nullopt, hostWindowA(),
        [&](std::expected<std::shared_ptr<ChromiumPage>, ReadyWaitError> made) { page = made.value(); });
    const auto call = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
    std::get<3>(call)(std::get<2>(call), qvk_fake::mint<QVKContext>(), nullptr);
    // The page is made and delivered within the open reply, with no queue run in between.
    ASSERT_NE(page, nullptr);
    auto context = page->context();

    runtime->onPopup = [](auto&, auto&) {};
    auto* popupHandle = qvk_fake::mint<QVKPage>();
    client.popup_created_with_identity(client.user_data, page->handle(), popupHandle,
        "6F9619FF-8B86-D011-B42D-00C04FC964FF", 3, 1);
    // The handler above does nothing, so the test finds the popup in runtime->pages, under the
    // handle the framework announced.
    auto popup = runtime->pages.at(popupHandle);
    EXPECT_EQ(popup->context(), context);

    // The opener closes first on purpose: a context tied only to its original page would close
    // here and take the popup with it.
    frameworkClosed(page);
    mainQueue.runUntilIdle();
    EXPECT_FALSE(context->isClosed()) << "the popup is still open";
    frameworkClosed(popup);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(context->isClosed());
    EXPECT_TRUE(qvk_fake::unreleasedHandles().empty());
}

TEST_F(SdkClient, AOneShotPageThatFailsClosesItsContext)
{
    ready();
    qvk_fake::slot<Export::QVKPageCreate>().handler = nullptr;
    std::optional<std::string> error;
    runtime->makePage(std::nullopt, "Default", std::nullopt, hostWindowA(),
        [&](std::expected<std::shared_ptr<ChromiumPage>, ReadyWaitError> made) { error = describe(made.error()); });
    const auto call = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
    auto* handle = qvk_fake::mint<QVKContext>();
    std::get<3>(call)(std::get<2>(call), handle, nullptr);
    // An empty optional never equals the text, so this also fails if no answer came. The context
    // had opened before the page failed, and the caller never saw it, hence the release expected
    // next.
    EXPECT_EQ(error, "Chromium is unavailable: The page could not be created.");
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
}

TEST_F(SdkClient, ResolversAreRegisteredAndWithdrawn)
{
    ready();
    auto context = openContext();
    auto priv = openContext("window-1");
    std::vector<std::string> asked;
    context->setPermissionResolver([&](ChromiumMediaPermissionKinds kinds, const std::string& a, const std::string& b) {
        asked.push_back(std::to_string(kinds.rawValue) + " " + a + " " + b);
        return ChromiumPermissionSetting::deny;
    });
    context->setIdentityResolver([&](const std::string& url) {
        asked.push_back(url);
        return ChromiumBrowserIdentity::iPad;
    });
    int changes = 0;
    context->setOnExtensionsChanged([&] { ++changes; });
    priv->setOnExtensionsChanged([&] { ++changes; });
    // Both contexts set a handler, but only the regular one registers an observer with the
    // framework.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKExtensionObserve>(), 1u) << "never for a private context";

    const auto permission = qvk_fake::slot<Export::QVKContextSetPermissionResolver>().calls.back();
    const auto identity = qvk_fake::slot<Export::QVKContextSetIdentityResolver>().calls.back();
    const auto observer = qvk_fake::slot<Export::QVKExtensionObserve>().calls.back();
    // The user data is the bare context pointer, which does not keep the context alive. That is
    // why closing has to withdraw the registrations.
    EXPECT_EQ(std::get<1>(permission), context.get());
    // The raw kinds 11 (1 + 2 + 8) reach the resolver unchanged, and its deny comes back as 2. A
    // null origin or null user data yields 0 without asking the app.
    EXPECT_EQ(std::get<2>(permission)(std::get<1>(permission), 11, "https://a.test", "https://b.test"), 2);
    EXPECT_EQ(std::get<2>(permission)(std::get<1>(permission), 1, nullptr, "https://b.test"), 0);
    EXPECT_EQ(std::get<2>(permission)(nullptr, 1, "https://a.test", "https://b.test"), 0);
    EXPECT_EQ(std::get<2>(identity)(std::get<1>(identity), "https://m.test/"), 4);
    EXPECT_EQ(std::get<2>(identity)(std::get<1>(identity), "no url here"), 0);
    EXPECT_EQ(std::get<2>(identity)(std::get<1>(identity), nullptr), 0);
    std::get<2>(observer)(std::get<1>(observer));
    std::get<2>(observer)(nullptr);
    // Just two entries: the calls with null arguments and the one with text that is no URL were
    // answered without running the app's resolvers.
    EXPECT_EQ(asked, (std::vector<std::string> {"11 https://a.test https://b.test", "https://m.test/"}));
    EXPECT_EQ(changes, 1);

    context->close([](bool) {});
    // With no pages the close finishes at once, and it clears the registration by sending null for
    // both the user data and the function.
    const auto withdrawn = qvk_fake::slot<Export::QVKContextSetIdentityResolver>().calls.back();
    EXPECT_EQ(std::get<1>(withdrawn), nullptr);
    EXPECT_EQ(std::get<2>(withdrawn), nullptr);
    // Comparing the length of the whole call log catches a call to any export, not only to the
    // identity setter.
    const std::size_t before = qvk_fake::callLog().size();
    context->setIdentityResolver([](const std::string&) { return ChromiumBrowserIdentity::standard; });
    EXPECT_TRUE(static_cast<bool>(context->identityResolver())) << "stored";
    EXPECT_EQ(qvk_fake::callLog().size(), before) << "the framework is not told";
}

// The framework asks and answers these from its own frames; a throwing app
// function must leave them with the plain default, not unwind through them.
TEST_F(SdkClient, AThrowingAppFunctionAnswersTheFrameworkPlainly)
{
    ready();
    auto context = openContext();
    context->setPermissionResolver(
        [](ChromiumMediaPermissionKinds, const std::string&, const std::string&) -> ChromiumPermissionSetting {
            throw std::runtime_error("resolver failure");
        });
    context->setIdentityResolver([](const std::string&) -> ChromiumBrowserIdentity { throw std::bad_alloc(); });
    // An int is not derived from std::exception, so a guard that caught only that type would let
    // this one through.
    context->setOnExtensionsChanged([] { throw 3; });
    const auto permission = qvk_fake::slot<Export::QVKContextSetPermissionResolver>().calls.back();
    const auto identity = qvk_fake::slot<Export::QVKContextSetIdentityResolver>().calls.back();
    const auto observer = qvk_fake::slot<Export::QVKExtensionObserve>().calls.back();
    // This caller's function throws when the open reply runs it, so the exception starts inside a
    // call made by the framework.
    runtime->openContext("Default", std::nullopt, [](ContextResult) { throw std::runtime_error("caller failure"); });
    const auto open = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
    auto* opened = qvk_fake::mint<QVKContext>();

    struct Case {
        const char* name;
        // Two of the callbacks return nothing. Their lambdas use the comma operator to produce 0
        // once the call has come back.
        std::function<std::int32_t()> call;
        std::int32_t plain;
    };
    const std::vector<Case> cases {
        {"permission resolver",
            [&] { return std::get<2>(permission)(std::get<1>(permission), 1, "https://a.test", "https://b.test"); },
            static_cast<std::int32_t>(ChromiumPermissionSetting::ask)},
        {"identity resolver", [&] { return std::get<2>(identity)(std::get<1>(identity), "https://m.test/"); },
            static_cast<std::int32_t>(ChromiumBrowserIdentity::standard)},
        {"extension observer", [&] { return std::get<2>(observer)(std::get<1>(observer)), 0; }, 0},
        {"context open reply", [&] { return std::get<3>(open)(std::get<2>(open), opened, nullptr), 0; }, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so an answer that was never assigned fails the comparison as well.
        std::int32_t answer = -1;
        EXPECT_NO_THROW(answer = c.call()) << c.name;
        EXPECT_EQ(answer, c.plain) << c.name;
    }
}

TEST_F(SdkClient, ResettingAPermissionTakesOnlyResettableKinds)
{
    ready();
    auto context = openContext();
    qvk_fake::slot<Export::QVKContextResetPermission>().result = 1;
    struct Row {
        std::uint32_t kinds;
        bool called;
    };
    // The accepted rows use only the bits 1, 2 and 8 (11 is all three). The row 1 | 4 shows that
    // one unsupported bit refuses the whole set instead of being dropped from it, and an empty set
    // is refused too.
    const Row rows[] = {{0, false}, {4, false}, {1 | 4, false}, {16, false}, {1, true}, {11, true}};
    std::size_t calls = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kinds);
        // The fake answers 1, so the returned value and whether the framework was called must
        // agree in each row.
        EXPECT_EQ(context->resetPermission({row.kinds}, "https://a.test"), row.called);
        if (row.called)
            ++calls;
        EXPECT_EQ(qvk_fake::callCount<Export::QVKContextResetPermission>(), calls);
    }
    qvk_fake::slot<Export::QVKContextResetPermission>().result = 2;
    EXPECT_FALSE(context->resetPermission({2}, "https://a.test")) << "done only when exactly 1";
}

// 2 and 4 are the highest raw values that still give a case. One above them gives nullopt, and so
// does -1, because the raw values are signed and need a lower bound too.
TEST(SdkContextValues, RawValuesMakeCasesOnlyInRange)
{
    EXPECT_EQ(chromiumPermissionSetting(2), ChromiumPermissionSetting::deny);
    EXPECT_EQ(chromiumPermissionSetting(3), std::nullopt);
    EXPECT_EQ(chromiumPermissionSetting(-1), std::nullopt);
    EXPECT_EQ(chromiumBrowserIdentity(4), ChromiumBrowserIdentity::iPad);
    EXPECT_EQ(chromiumBrowserIdentity(5), std::nullopt);
    EXPECT_EQ(chromiumBrowserIdentity(-1), std::nullopt);
}

} // namespace
} // namespace plenix::sdk::testing
