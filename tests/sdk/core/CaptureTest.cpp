/*
 * Checks the capture bridge in both directions: answers pulled from the framework (a page's
 * capture site, a context's profile directory) and events pushed by it (device failures through
 * the client table). Fake export handlers script the replies, and recorded call counts show when
 * the SDK decided without asking. SetUp brings the runtime to readiness before it opens the
 * context and makes the page, because the tests work through those objects and their handles.
 */
#include "ClientFixture.h"
#include "sdk/core/ChromiumCapture.h"

namespace plenix::sdk::testing {
namespace {

std::uint8_t alwaysCurrent(QVKPage*, std::uint64_t)
{
    return 1;
}

class SdkCapture : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
    }
    void TearDown() override
    {
        // The device failure test installs a handler that captures its own locals by reference. It
        // is cleared first, because the base TearDown fires runtime_will_stop after those locals
        // are gone.
        runtime->onCaptureDeviceFailure = nullptr;
        page.reset();
        context.reset();
        SdkClient::TearDown();
    }
    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
};

TEST_F(SdkCapture, CaptureSiteComesFromTheSynchronousReply)
{
    const char* origin = "http://127.0.0.1:8000";
    // The handler reads origin by reference, so the later assignments change the reply without a
    // new handler.
    qvk_fake::slot<Export::QVKPlenixCaptureSite>().handler = [&](QVKPage*, void* box, QVKCaptureSiteReply reply) {
        reply(box, origin, ChromiumMediaPermissionKinds::camera, 7, &alwaysCurrent);
    };
    auto site = page->captureSite();
    ASSERT_TRUE(site);
    EXPECT_EQ(site->origin, origin);
    EXPECT_EQ(site->visit.rawValue, ChromiumMediaPermissionKinds::camera);
    EXPECT_EQ(site->document.id, 7u);
    EXPECT_TRUE(site->document.isCurrent());

    origin = nullptr;
    EXPECT_FALSE(page->captureSite()) << "a null origin gives no site";

    // A closed page captures nothing, whatever the framework would answer.
    origin = "http://127.0.0.1:8000";
    frameworkClosed(page);
    EXPECT_FALSE(site->document.isCurrent());
    // An unchanged call count proves that the closed page refused by itself, since the handler
    // would still answer with a valid origin.
    const auto asked = qvk_fake::slot<Export::QVKPlenixCaptureSite>().calls.size();
    EXPECT_FALSE(page->captureSite());
    EXPECT_EQ(qvk_fake::slot<Export::QVKPlenixCaptureSite>().calls.size(), asked);
    // An expired page makes the document stale even though its callback answers 1.
    EXPECT_FALSE((ChromiumCaptureDocument {std::weak_ptr<ChromiumPage>(), 7, &alwaysCurrent}.isCurrent()));
}

TEST_F(SdkCapture, ProfileDirectoryIsADirectoryURLAndPrivateContextsHaveNone)
{
    qvk_fake::slot<Export::QVKPlenixCaptureProfilePath>().handler =
        [](QVKContext*, void* slot, QVKCaptureProfilePathReply reply) { reply(slot, "/home/a b/Default"); };
    // The path becomes a file URL with the space escaped and a closing slash added.
    EXPECT_EQ(context->captureProfileDirectory(), "file:///home/a%20b/Default/");
    const auto privateContext = openContext("window-1");
    ASSERT_NE(privateContext, nullptr);
    const auto asked = qvk_fake::slot<Export::QVKPlenixCaptureProfilePath>().calls.size();
    EXPECT_EQ(privateContext->captureProfileDirectory(), std::nullopt);
    EXPECT_EQ(qvk_fake::slot<Export::QVKPlenixCaptureProfilePath>().calls.size(), asked);

    privateContext->captureRulesChanged("http://127.0.0.1", {ChromiumMediaPermissionKinds::camera},
        {ChromiumMediaPermissionKinds::microphone});
    const auto& told = qvk_fake::slot<Export::QVKPlenixCaptureRulesChanged>().calls;
    ASSERT_EQ(told.size(), 1u) << "private contexts hear rule changes too";
    EXPECT_EQ(std::get<1>(told[0]), "http://127.0.0.1");
    EXPECT_EQ(std::get<2>(told[0]), ChromiumMediaPermissionKinds::camera);
    EXPECT_EQ(std::get<3>(told[0]), ChromiumMediaPermissionKinds::microphone);
}

TEST_F(SdkCapture, DeviceFailuresWithAKnownReasonReachTheApp)
{
    std::vector<ChromiumCaptureFailure> heard;
    runtime->onCaptureDeviceFailure = [&](const auto& from, const std::string& origin, auto failed, auto second,
                                          ChromiumCaptureFailure reason, const ChromiumCaptureDocument& document) {
        EXPECT_EQ(from, page);
        EXPECT_EQ(origin, "http://127.0.0.1");
        EXPECT_EQ(failed.rawValue, 2u);
        EXPECT_EQ(second.rawValue, 9u);
        EXPECT_EQ(document.id, 5u);
        heard.push_back(reason);
    };
    // Values 1, 2 and 3 arrive as noMatch, startFailed and siteBlocked; 0 and 4 are dropped, so
    // five calls leave three entries.
    for (const QVKCaptureFailure value : {0u, 1u, 2u, 3u, 4u})
        client.capture_device_failed(client.user_data, page->handle(), "http://127.0.0.1", 2, 9, value, 5, nullptr);
    // Reason 1 is valid here, so what stops these three calls is the unparsable origin, the handle
    // without a page object and the null origin.
    client.capture_device_failed(client.user_data, page->handle(), "not a url", 2, 9, 1, 5, nullptr);
    client.capture_device_failed(client.user_data, qvk_fake::mint<QVKPage>(), "http://127.0.0.1", 2, 9, 1, 5, nullptr);
    client.capture_device_failed(client.user_data, page->handle(), nullptr, 2, 9, 1, 5, nullptr);
    EXPECT_EQ(heard,
        (std::vector {ChromiumCaptureFailure::noMatch, ChromiumCaptureFailure::startFailed,
            ChromiumCaptureFailure::siteBlocked}));
}

} // namespace
} // namespace plenix::sdk::testing
