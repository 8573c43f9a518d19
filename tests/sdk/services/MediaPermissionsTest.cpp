/*
 * Follows a media permission request from the framework's C callback to the SDK object and back. A
 * test fills a record, delivers it through the client table, takes the object from the runtime's
 * handler and then checks which code reaches the fake resolve call. A request stays in
 * runtime->mediaRequests until the framework accepts a decision, the request is cancelled or the
 * runtime stops. Preparations supplies the functions the record points to and keeps its state in
 * statics, so SetUp resets it for each test.
 */
#include "sdk/core/ClientFixture.h"
#include "sdk/services/ChromiumMediaPermissions.h"

#include <thread>

namespace plenix::sdk::testing {
namespace {

// Preparations and document checks the records carry; they record their calls.
struct Preparations {
    // The state is static because the record takes plain function pointers, which cannot carry an
    // object. The contexts are kept because the matching done function needs them back.
    static inline std::vector<void*> microphoneContexts;
    static inline std::vector<std::pair<std::uint32_t, void*>> deviceCalls;
    // The done function of the latest preparation. Nothing finishes by itself: a test calls this
    // with a recorded context at the moment the answer should arrive.
    static inline QVKMicrophonePrepared microphoneDone = nullptr;
    static inline QVKDevicePrepared deviceDone = nullptr;
    static inline std::uint8_t documentAnswer = 1;
    static void microphone(void* context, QVKMicrophonePrepared done)
    {
        microphoneContexts.push_back(context);
        microphoneDone = done;
    }
    static void device(std::uint32_t kinds, void* context, QVKDevicePrepared done)
    {
        deviceCalls.emplace_back(kinds, context);
        deviceDone = done;
    }
    // Adds 0x100 to the kinds, a bit outside microphone and camera, which together are 3. A
    // recorded call therefore shows whether the record's site or device function was used.
    static void siteDevice(std::uint32_t kinds, void* context, QVKDevicePrepared done)
    {
        device(kinds | 0x100, context, done);
    }
    static std::uint8_t documentCurrent(QVKPage*, std::uint64_t) { return documentAnswer; }
    // The two done pointers keep their old values. A test may use them only after a new
    // preparation has set them.
    static void reset()
    {
        microphoneContexts.clear();
        deviceCalls.clear();
        documentAnswer = 1;
    }
};

class SdkMediaPermissions : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        page = makePage(*openContext());
        Preparations::reset();
    }

    void TearDown() override
    {
        // The handler goes first, since it may refer to locals of a test body that has already
        // returned. The page is let go before the base class takes the runtime down.
        runtime->onMediaPermissionRequest = nullptr;
        page.reset();
        SdkClient::TearDown();
    }

    // A full record; tests shorten it through struct_size.
    static QVKMediaPermissionRequestV1 record(std::uint32_t size = sizeof(QVKMediaPermissionRequestV1))
    {
        // Value initialisation zeroes whatever is not set below.
        QVKMediaPermissionRequestV1 filled {};
        filled.struct_size = size;
        filled.request_id = 12;
        filled.kinds = ChromiumMediaPermissionKinds::microphone | ChromiumMediaPermissionKinds::camera;
        filled.requesting_origin_utf8 = "http://127.0.0.1:8000";
        filled.embedding_origin_utf8 = "http://localhost:8000";
        filled.frame_process_id = 4;
        filled.frame_routing_id = 5;
        filled.frame_token_utf8 = nullptr;
        // 2 instead of 1 checks that the flag is read as "not zero" rather than compared with 1.
        filled.user_gesture = 2;
        filled.prepare_primary_microphone = &Preparations::microphone;
        filled.prepare_primary_device = &Preparations::device;
        filled.visit_granted_kinds = ChromiumMediaPermissionKinds::camera;
        filled.prepare_site_device = &Preparations::siteDevice;
        filled.capture_document = 99;
        filled.capture_document_current = &Preparations::documentCurrent;
        // The visit and recovery fields hold different kinds, so a value read from the wrong field
        // would show.
        filled.recovery_site_choice = ChromiumMediaPermissionKinds::display;
        filled.recovery_retry_kinds = ChromiumMediaPermissionKinds::windowManagement;
        return filled;
    }

    // Delivers the record as the framework would and returns the object offered to the handler, or
    // null if none was. The handler writes to a local variable, so it is removed before returning;
    // a handler the test had set earlier is lost too. Without a handle from the caller, a new one
    // is made for each request.
    std::shared_ptr<ChromiumMediaPermissionRequest> arrive(const QVKMediaPermissionRequestV1& filled,
        QVKRequest* handle = nullptr)
    {
        std::shared_ptr<ChromiumMediaPermissionRequest> taken;
        runtime->onMediaPermissionRequest = [&](const auto& request) { taken = request; };
        client.media_permission_requested(client.user_data, page->handle(),
            handle != nullptr ? handle : qvk_fake::mint<QVKRequest>(), &filled);
        runtime->onMediaPermissionRequest = nullptr;
        return taken;
    }

    // Refers to the live list, so a reference kept by a test also sees later calls.
    const std::vector<std::tuple<QVKRequest*, std::uint8_t>>& resolutions()
    {
        return qvk_fake::slot<Export::QVKMediaPermissionResolve>().calls;
    }

    std::shared_ptr<ChromiumPage> page;
};

// A field counts only if struct_size covers it. 64 is the base record, 72 adds the microphone
// preparation, and 88 the device preparation and the visit kinds. At 119, one byte short of 120,
// the capture document and both recovery values still read as zero: that last group is taken
// together or not at all.
TEST_F(SdkMediaPermissions, RecordSizesDecideWhichFieldsAreRead)
{
    struct Row {
        std::uint32_t size;
        bool microphone, device, site;
        std::uint32_t visit;
        std::uint64_t document;
        std::uint32_t recoveryChoice, recoveryRetry;
    };
    const Row rows[] = {
        {64, false, false, false, 0, 0, 0, 0},
        {72, true, false, false, 0, 0, 0, 0},
        {88, true, true, true, ChromiumMediaPermissionKinds::camera, 0, 0, 0},
        {96, true, true, true, ChromiumMediaPermissionKinds::camera, 0, 0, 0},
        {119, true, true, true, ChromiumMediaPermissionKinds::camera, 0, 0, 0},
        {120, true, true, true, ChromiumMediaPermissionKinds::camera, 99, ChromiumMediaPermissionKinds::display,
            ChromiumMediaPermissionKinds::windowManagement},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const auto request = arrive(record(row.size));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->id, 12u);
        EXPECT_EQ(request->kinds.rawValue, 3u);
        EXPECT_EQ(request->requestingOrigin, "http://127.0.0.1:8000");
        EXPECT_EQ(request->embeddingOrigin, "http://localhost:8000");
        EXPECT_EQ(request->frameProcessID, 4);
        EXPECT_EQ(request->frameRoutingID, 5);
        // The record's null token becomes an empty string.
        EXPECT_EQ(request->frameToken, "");
        EXPECT_TRUE(request->userGesture);
        EXPECT_EQ(request->page(), page);
        EXPECT_EQ(request->isPrimaryMicrophoneRequest(), row.microphone);
        EXPECT_EQ(request->isPrimaryDeviceRequest(), row.device);
        EXPECT_EQ(request->isSiteDeviceRequest(), row.site);
        EXPECT_EQ(request->visitGrantedKinds.rawValue, row.visit);
        EXPECT_EQ(request->captureDocument.id, row.document);
        // The check function answers 1 during this whole test, so the false for shorter records
        // comes from the absent document and not from the function.
        EXPECT_EQ(request->captureDocument.isCurrent(), row.document != 0);
        EXPECT_EQ(request->recoverySiteChoice.rawValue, row.recoveryChoice);
        EXPECT_EQ(request->recoveryRetryKinds.rawValue, row.recoveryRetry);
        EXPECT_TRUE(request->isPending());
    }
    // The handler only took the object, and each round then dropped it. Neither of these counts as
    // an answer.
    EXPECT_TRUE(resolutions().empty());

    // The site preparation is preferred; only the device one still makes a site request.
    const auto only88 = arrive(record(88));
    only88->prepareSystemAccess({ChromiumMediaPermissionKinds::camera}, nullptr);
    const auto full = arrive(record());
    full->prepareSystemAccess({ChromiumMediaPermissionKinds::microphone}, nullptr);
    ASSERT_EQ(Preparations::deviceCalls.size(), 2u);
    EXPECT_EQ(Preparations::deviceCalls[0].first, ChromiumMediaPermissionKinds::camera);
    EXPECT_EQ(Preparations::deviceCalls[1].first, 0x100u | ChromiumMediaPermissionKinds::microphone);
    // Finishes both preparations, each with its own context. They were started without an answer
    // callback, so finishing them has to work when there is nobody to tell.
    for (const auto& [kinds, context] : Preparations::deviceCalls)
        Preparations::deviceDone(context, 0);
    mainQueue.runUntilIdle();
}

// A record that cannot become a request is denied with code 0 during the callback itself, so the
// framework gets an answer even though no object exists that could give one later.
TEST_F(SdkMediaPermissions, UnplaceableRecordsAreRefusedWithoutAnObject)
{
    int offered = 0;
    runtime->onMediaPermissionRequest = [&](const auto&) { ++offered; };
    // One byte below 64, the smallest size that is accepted.
    auto shortRecord = record(63);
    auto noOrigin = record();
    noOrigin.requesting_origin_utf8 = nullptr;
    auto badEmbedding = record();
    badEmbedding.embedding_origin_utf8 = "not a url";
    const QVKMediaPermissionRequestV1* records[] = {&shortRecord, &noOrigin, &badEmbedding, nullptr};
    for (const auto* filled : records) {
        auto* handle = qvk_fake::mint<QVKRequest>();
        client.media_permission_requested(client.user_data, page->handle(), handle, filled);
        ASSERT_FALSE(resolutions().empty());
        EXPECT_EQ(resolutions().back(), std::make_tuple(handle, std::uint8_t {0}));
    }
    const auto full = record();
    // The four records above were denied for their content. These two are complete, but one comes
    // without a page and one with a page the runtime does not know, which brings the total to 4 +
    // 2 = 6.
    client.media_permission_requested(client.user_data, nullptr, qvk_fake::mint<QVKRequest>(), &full);
    client.media_permission_requested(client.user_data, qvk_fake::mint<QVKPage>(), qvk_fake::mint<QVKRequest>(), &full);
    EXPECT_EQ(resolutions().size(), 6u);
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(runtime->mediaRequests.empty());

    // Without a handler a good request is denied by the SDK.
    runtime->onMediaPermissionRequest = nullptr;
    auto* handle = qvk_fake::mint<QVKRequest>();
    // The fake now accepts the denial. Without that the request would stay registered, as the next
    // test shows for a decision the framework refuses.
    qvk_fake::slot<Export::QVKMediaPermissionResolve>().result = 1;
    client.media_permission_requested(client.user_data, page->handle(), handle, &full);
    EXPECT_EQ(resolutions().back(), std::make_tuple(handle, std::uint8_t {0}));
    EXPECT_TRUE(runtime->mediaRequests.empty());
}

// Each row decides the same request twice. The fake first returns 0, which must leave the request
// open so that the decision can be repeated, and then 1, which ends it. A decision that dropped
// its request before looking at the return value would fail in the first half.
TEST_F(SdkMediaPermissions, EachDecisionSendsItsCodeOnce)
{
    using Decide = std::function<bool(ChromiumMediaPermissionRequest&)>;
    struct Row {
        const char* name;
        Decide decide;
        std::uint8_t code;
    };
    const Row rows[] = {
        {"deny", [](auto& r) { return r.deny(); }, 0},
        {"allow", [](auto& r) { return r.allow(); }, 1},
        {"window", [](auto& r) { return r.allow(ChromiumDisplaySurface::window); }, 2},
        {"screen", [](auto& r) { return r.allow(ChromiumDisplaySurface::screen); }, 3},
        {"microphone once", [](auto& r) { return r.allowMicrophoneOnce(); }, 4},
        {"this visit", [](auto& r) { return r.allowThisVisit(); }, 5},
        {"reuse visit", [](auto& r) { return r.reuseVisit(); }, 6},
        {"site allowed, system failed", [](auto& r) { return r.siteAllowedSystemFailed(); }, 7},
    };
    auto& resolve = qvk_fake::slot<Export::QVKMediaPermissionResolve>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* handle = qvk_fake::mint<QVKRequest>();
        const auto request = arrive(record(), handle);
        ASSERT_NE(request, nullptr);
        int cancels = 0;
        request->onCancel = [&] { ++cancels; };

        // Refused by the framework: still pending, still registered.
        resolve.result = 0;
        EXPECT_FALSE(row.decide(*request));
        EXPECT_TRUE(request->isPending());
        EXPECT_EQ(runtime->mediaRequests.count(handle), 1u);

        resolve.result = 1;
        EXPECT_TRUE(row.decide(*request));
        EXPECT_EQ(resolve.calls.back(), std::make_tuple(handle, row.code));
        EXPECT_FALSE(request->isPending());
        EXPECT_EQ(runtime->mediaRequests.count(handle), 0u);
        const auto calls = resolve.calls.size();
        EXPECT_FALSE(request->deny());
        EXPECT_EQ(resolve.calls.size(), calls) << "decided at most once";
        // A cancellation that arrives after an accepted decision finds no registered request under
        // this handle, so onCancel stays silent.
        client.media_permission_cancelled(client.user_data, handle, 12);
        EXPECT_EQ(cancels, 0);
    }
}

// The fake would accept any answer here, so the refusals come from the SDK. A 64-byte record has
// no preparation function, and these four answers depend on one; the empty list of resolutions
// shows that they never reached the framework.
TEST_F(SdkMediaPermissions, PreconditionsKeepTheRequestPending)
{
    qvk_fake::slot<Export::QVKMediaPermissionResolve>().result = 1;
    const auto bare = arrive(record(64));
    EXPECT_FALSE(bare->allowMicrophoneOnce());
    EXPECT_FALSE(bare->allowThisVisit());
    EXPECT_FALSE(bare->reuseVisit());
    EXPECT_FALSE(bare->siteAllowedSystemFailed());
    EXPECT_TRUE(resolutions().empty());
    EXPECT_TRUE(bare->isPending());

    // 88 bytes bring the device preparation but not the site one, and that is enough for this
    // answer.
    const auto deviceOnly = arrive(record(88));
    EXPECT_TRUE(deviceOnly->allowThisVisit());
}

// Four requests are open. The first is cancelled twice but counted once, and the stop then reaches
// the other three, so the total is 1 + 3 = 4; a second notice to the first would make it 5.
TEST_F(SdkMediaPermissions, CancellationAndStopCallOnCancelOnce)
{
    std::vector<std::shared_ptr<ChromiumMediaPermissionRequest>> requests;
    int cancels = 0;
    std::vector<QVKRequest*> handles;
    for (int i = 0; i < 4; ++i) {
        handles.push_back(qvk_fake::mint<QVKRequest>());
        requests.push_back(arrive(record(), handles.back()));
        requests.back()->onCancel = [&] { ++cancels; };
    }
    // The id passed here is 0 although the record carried 12, so it is the handle that finds the
    // request.
    client.media_permission_cancelled(client.user_data, handles[0], 0);
    client.media_permission_cancelled(client.user_data, handles[0], 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(requests[0]->isPending());
    // The callback is dropped once it has run, which also releases whatever it captured.
    EXPECT_FALSE(static_cast<bool>(requests[0]->onCancel));
    client.runtime_will_stop(client.user_data);
    EXPECT_EQ(cancels, 4);
    EXPECT_TRUE(runtime->mediaRequests.empty());
    // The test's own reference keeps the object alive after the runtime has let go of it, but it
    // can no longer answer.
    EXPECT_FALSE(requests[3]->allow());
}

TEST_F(SdkMediaPermissions, PreparationsFinishOnTheMainQueue)
{
    const auto request = arrive(record());
    int microphoneReady = 0;
    request->prepareMicrophoneOnce([&] { ++microphoneReady; });
    ASSERT_EQ(Preparations::microphoneContexts.size(), 1u);
    // Finishes the preparation from another thread. Because of join() the done function has
    // returned before the count is read, so the 0 below proves that it only queued the
    // continuation.
    std::thread([] { Preparations::microphoneDone(Preparations::microphoneContexts[0]); }).join();
    EXPECT_EQ(microphoneReady, 0) << "the caller continues on the main queue";
    mainQueue.runUntilIdle();
    EXPECT_EQ(microphoneReady, 1);

    std::vector<bool> answers;
    const auto answer = [&](bool granted) { answers.push_back(granted); };
    // A preparation takes exactly one kind, microphone or camera. 3 is both, 4 is neither and 0 is
    // nothing, so each is answered with false at once, before the queue runs.
    for (const std::uint32_t kinds : {3u, 4u, 0u})
        request->prepareSystemAccess({kinds}, answer);
    // This request asks for the camera alone, so preparing the microphone gives the fourth false,
    // although the same kind is valid for the full record.
    const auto cameraOnly = arrive([] {
        auto filled = record();
        filled.kinds = ChromiumMediaPermissionKinds::camera;
        return filled;
    }());
    cameraOnly->prepareSystemAccess({ChromiumMediaPermissionKinds::microphone}, answer);
    EXPECT_EQ(answers, (std::vector<bool> {false, false, false, false}));
    EXPECT_TRUE(Preparations::deviceCalls.empty());

    request->prepareSystemAccess({ChromiumMediaPermissionKinds::camera}, answer);
    ASSERT_EQ(Preparations::deviceCalls.size(), 1u);
    Preparations::deviceDone(Preparations::deviceCalls[0].second, 1);
    mainQueue.runUntilIdle();
    EXPECT_EQ(answers.back(), true);
    EXPECT_TRUE(request->isPending()) << "a preparation never decides";
}

TEST_F(SdkMediaPermissions, TheCaptureDocumentDoesNotOutliveItsPage)
{
    const auto request = arrive(record());
    EXPECT_TRUE(request->captureDocument.isCurrent());
    // The same object changes its answer with the function's, so the state is asked for on each
    // call and not remembered.
    Preparations::documentAnswer = 0;
    EXPECT_FALSE(request->captureDocument.isCurrent());
    Preparations::documentAnswer = 1;
    // The function would answer 1 here, but the page reference is empty, and that alone makes the
    // document not current.
    ChromiumCaptureDocument orphan {std::weak_ptr<ChromiumPage>(), 99, &Preparations::documentCurrent};
    EXPECT_FALSE(orphan.isCurrent());
}

} // namespace
} // namespace plenix::sdk::testing
