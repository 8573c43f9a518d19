/*
 * Follows a ChromiumPage from registration in the runtime through close request, cancellation,
 * closed report and runtime stop, against a fake framework. The tests play both sides: they call
 * the page's methods as an app would, then report back as the framework, through helpers such as
 * frameworkClosed or the client callbacks with their user_data. Results are read from the fake's
 * call and release counts, the runtime's page map and the recorded callbacks. Waiters that cannot
 * be answered at once are resumed on mainQueue, so a test must run that queue before it checks
 * them.
 */
#include "ClientFixture.h"

#include <map>

namespace plenix::sdk::testing {
namespace {

// Adds one open page to the client fixture and tallies its property notifications from creation
// on.
class SdkPage : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
        // The name arrives as a view, so it is copied into a string that the map can own as its
        // key.
        page->observation().addObserver([this](std::string_view property) { ++notified[std::string(property)]; });
    }

    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
    // Indexing with a name that was never notified inserts it and reads 0; use count() to check
    // for absence without adding an entry.
    std::map<std::string, int> notified;
};

TEST_F(SdkClient, WrapReturnsTheRegisteredPageOrNeedsANativeView)
{
    ready();
    auto context = openContext();
    auto* handle = qvk_fake::mint<QVKPage>();
    auto first = runtime->wrap(handle, context, hostWindowA());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)->nativeView(), viewFor(handle));
    EXPECT_EQ((*first)->hostWindowID(), hostWindowA());
    // For a handle already registered, wrap returns the existing page and ignores the other
    // arguments, which is why a null context and an empty UUID do no harm here. The view count of
    // 1 below confirms that nothing was built again.
    EXPECT_EQ(runtime->wrap(handle, nullptr, ChromiumUUID {}).value(), *first);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageView>(), 1u);

    // Without a handler the fake yields no view, so wrap has to fail. It then leaves neither a map
    // entry nor a release behind, and the handle remains the caller's to dispose of.
    qvk_fake::slot<Export::QVKPageView>().handler = nullptr;
    auto* viewless = qvk_fake::mint<QVKPage>();
    EXPECT_EQ(runtime->wrap(viewless, context, hostWindowA()).error().description(),
        "Chromium is unavailable: Chromium did not provide a native page view.");
    EXPECT_FALSE(runtime->pages.contains(viewless));
    EXPECT_EQ(qvk_fake::releaseCount(viewless), 0u) << "the caller decides";
}

TEST_F(SdkPage, WaitingOnAnOpenOrClosedPageAnswersAtOnce)
{
    std::vector<bool> answers;
    // No close is under way, so there is nothing to wait for: the answer is false, given before
    // the call returns. The queue is not run anywhere in this test.
    page->waitUntilClosed([&](bool closed) { answers.push_back(closed); });
    frameworkClosed(page);
    page->waitUntilClosed([&](bool closed) { answers.push_back(closed); });
    EXPECT_EQ(answers, (std::vector<bool> {false, true}));
}

TEST_F(SdkPage, CloseAsksOnceAndForceCloseAsksEveryTime)
{
    page->close();
    // The page is already closing, so this repeat stops before the framework. forceClose has no
    // such guard while closing, hence 1 call against 2.
    page->close();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageClose>(), 1u);
    EXPECT_TRUE(page->isClosing());
    page->forceClose();
    page->forceClose();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageForceClose>(), 2u);
    EXPECT_EQ(notified["isClosing"], 1) << "forceClose while closing notifies nobody";

    frameworkClosed(page);
    // Once the page is closed, both methods stop short of the framework, and the counts stay at 1
    // and 2.
    page->close();
    page->forceClose();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageClose>(), 1u);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageForceClose>(), 2u);
}

TEST_F(SdkPage, ACancelledCloseAnswersEveryWaiterFalseInOrder)
{
    page->onCloseCancelled = [&] { trace.push_back("onCloseCancelled"); };
    page->onChange = [&] { trace.push_back("onChange"); };
    page->close();
    // The index is captured by value because the callbacks run after the loop variable is gone.
    for (int i = 1; i <= 3; ++i)
        page->waitUntilClosed(
            [&, i](bool closed) { trace.push_back("waiter " + std::to_string(i) + (closed ? " true" : " false")); });

    frameworkCancelledClose(page);
    EXPECT_FALSE(page->isClosing());
    // The two callbacks run inside the cancellation itself, while the waiters are only queued. A
    // single onChange in the trace also shows that close() did not call it.
    EXPECT_EQ(trace, (std::vector<std::string> {"onCloseCancelled", "onChange"}));
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace,
        (std::vector<std::string> {"onCloseCancelled", "onChange", "waiter 1 false", "waiter 2 false",
            "waiter 3 false"}));

    // A second cancellation without a close under way is ignored; a new close asks again.
    frameworkCancelledClose(page);
    EXPECT_EQ(trace.size(), 5u);
    page->close();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageClose>(), 2u);
    EXPECT_TRUE(runtime->pages.contains(page->handle()));
}

TEST_F(SdkPage, ClosedHandlingWakesWaitersThenCallsOnCloseThenReleasesOnce)
{
    std::optional<bool> waiter;
    page->onChange = [&] { trace.push_back("onChange"); };
    page->onClose = [&] {
        trace.push_back("onClose");
        // The handle must still be held while onClose runs; the release follows it.
        EXPECT_EQ(qvk_fake::releaseCount(page->handle()), 0u);
        // Set anew inside onClose: never called.
        page->onActivate = [&] { trace.push_back("onActivate after close"); };
        page->onClose = [&] { trace.push_back("second onClose"); };
    };
    page->close();
    page->waitUntilClosed([&](bool closed) {
        waiter = closed;
        trace.push_back("waiter");
    });
    QVKPage* handle = page->handle();
    // Drops the notifications from set-up and from close(), so the counts of 1 below belong to the
    // closed report alone.
    notified.clear();

    frameworkClosed(page);
    EXPECT_TRUE(page->isClosed());
    EXPECT_FALSE(page->isClosing());
    EXPECT_FALSE(runtime->pages.contains(handle));
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
    EXPECT_EQ(notified["isClosed"], 1);
    EXPECT_EQ(notified["onChange"], 1) << "unset by the closed handling";
    mainQueue.runUntilIdle();
    EXPECT_EQ(waiter, true);
    // onClose runs within the report and the waiter only when the queue is drained, which fixes
    // this order.
    EXPECT_EQ(trace, (std::vector<std::string> {"onClose", "waiter"}));

    // A second report, and the page's callbacks afterwards, change nothing.
    frameworkClosed(page);
    frameworkCancelledClose(page);
    client.page_activated(client.user_data, handle);
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
    EXPECT_EQ(trace.size(), 2u);
}

TEST_F(SdkPage, ClosedWhileOpenIsHandledTheSameWay)
{
    int closes = 0;
    page->onClose = [&] { ++closes; };
    frameworkClosed(page);
    EXPECT_TRUE(page->isClosed());
    // The page never entered the closing state, so that property must not be notified at all.
    EXPECT_EQ(notified.count("isClosing"), 0u);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(qvk_fake::releaseCount(page->handle()), 1u);
}

TEST_F(SdkPage, CommitsAndActivationReachOnlyAnOpenPage)
{
    std::vector<std::string> seen;
    page->onActivate = [&] { seen.push_back("activate"); };
    page->onNavigationCommitted = [&](const std::string& url, const std::string& text) {
        seen.push_back("navigation " + url + " [" + text + "]");
    };
    page->onPrimaryMainFrameCommitted = [&](const std::string& url) { seen.push_back("primary " + url); };
    QVKPage* handle = page->handle();

    client.page_activated(client.user_data, handle);
    client.page_navigation_committed(client.user_data, handle, "https://a.test/", "typed");
    // A null text reaches the app as an empty string, shown as [] in the result. A null or
    // malformed URL, as in the next two calls, drops the whole commit.
    client.page_navigation_committed(client.user_data, handle, "https://a.test/", nullptr);
    client.page_navigation_committed(client.user_data, handle, "not a url", "x");
    client.page_navigation_committed(client.user_data, handle, nullptr, "x");
    client.page_primary_main_frame_committed(client.user_data, handle, "https://b.test/");
    // Without onSameDocumentCommitted a same-document commit is a primary one.
    client.page_same_document_committed(client.user_data, handle, "https://b.test/#top", 3);
    // Once this handler is set it takes over from the primary one, and the number is passed on
    // with its sign.
    page->onSameDocumentCommitted = [&](const std::string& url, std::int32_t value) {
        seen.push_back("same " + url + " " + std::to_string(value));
    };
    client.page_same_document_committed(client.user_data, handle, "https://b.test/#end", -7);
    client.page_same_document_committed(client.user_data, handle, "bad url", 1);
    // A handle the runtime does not know, or a null one, is ignored.
    client.page_activated(client.user_data, qvk_fake::mint<QVKPage>());
    client.page_activated(client.user_data, nullptr);

    page->close(); // closing: nothing reaches the app
    client.page_activated(client.user_data, handle);
    client.page_primary_main_frame_committed(client.user_data, handle, "https://c.test/");

    EXPECT_EQ(seen,
        (std::vector<std::string> {"activate", "navigation https://a.test/ [typed]", "navigation https://a.test/ []",
            "primary https://b.test/", "primary https://b.test/#top", "same https://b.test/#end -7"}));
}

TEST_F(SdkPage, StopClosesPagesOpenClosingAndWaited)
{
    // Together with the fixture's page this covers a page still open and one that is closing with
    // two waiters.
    auto second = makePage(*context);
    second->close();
    std::vector<bool> answers;
    second->waitUntilClosed([&](bool closed) { answers.push_back(closed); });
    second->waitUntilClosed([&](bool closed) { answers.push_back(closed); });
    client.runtime_will_stop(client.user_data);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(page->isClosed());
    EXPECT_TRUE(second->isClosed());
    // A stop counts as closed, not cancelled, so both waiters get true.
    EXPECT_EQ(answers, (std::vector<bool> {true, true}));
    // Between them, these two checks catch a handle that is leaked and one that is released again.
    EXPECT_TRUE(qvk_fake::unreleasedHandles().empty());
    EXPECT_TRUE(qvk_fake::handlesReleasedTwice().empty());
}

} // namespace
} // namespace plenix::sdk::testing
