/*
 * Turns a media permission record from the framework into a request object the app can answer, and
 * sends the answer back as one numeric code. A record enters through mediaPermissionArrived, which
 * looks up the page, has make check and copy the record, files the request in the runtime's
 * mediaRequests and passes it to the app's handler. A record that cannot be used, or that meets no
 * handler, is answered with code 0. Preparations run beside this: a heap-allocated waiter goes to
 * the framework and returns through a static done callback, which posts to the main executor
 * before the completion runs.
 */
#include "sdk/services/ChromiumMediaPermissions.h"

#include "sdk/core/ChromiumPage.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/URLText.h"

#include <algorithm>
#include <cstring>

namespace plenix::sdk {

namespace {

// Every group that coveredFields checks ends beyond these 64 bytes, so a record of exactly this
// size is accepted with no preparations and no recovery data.
constexpr std::uint32_t smallestRecord = 64;

std::string text(const char* value)
{
    return value != nullptr ? std::string(value) : std::string();
}

// The fields the framework's size covers; the rest as if absent. Each later
// group is read only when the record holds all of it.
QVKMediaPermissionRequestV1 coveredFields(const QVKMediaPermissionRequestV1& record)
{
    // Starts zeroed so that uncovered bytes read as null or 0, and the min keeps a record larger
    // than this struct from overrunning the copy. With a size of 80, the microphone preparation
    // stays (it needs 72), but the device group is cleared although some of its bytes were copied,
    // because it needs 88.
    QVKMediaPermissionRequestV1 copy {};
    std::memcpy(&copy, &record, std::min<std::size_t>(record.struct_size, sizeof copy));
    const std::uint32_t size = record.struct_size;
    if (size < 72)
        copy.prepare_primary_microphone = nullptr;
    if (size < 88) {
        copy.prepare_primary_device = nullptr;
        copy.visit_granted_kinds = 0;
    }
    if (size < 96)
        copy.prepare_site_device = nullptr;
    if (size < 120) {
        copy.capture_document = 0;
        copy.capture_document_current = nullptr;
        copy.recovery_site_choice = 0;
        copy.recovery_retry_kinds = 0;
    }
    return copy;
}

// The framework owns one of these per preparation until it calls back, from
// any thread; the caller continues on the main executor.
struct MicrophoneAuthorization {
    platform::Executor& main;
    std::function<void()> continuation;
    static void done(void* context)
    {
        if (context == nullptr)
            return;
        auto* self = static_cast<MicrophoneAuthorization*>(context);
        // The task takes ownership, not this thread, so self must not be touched after the post.
        // The framework must call done once per waiter, since a second call would delete it again.
        self->main.post([self] {
            std::unique_ptr<MicrophoneAuthorization> owned(self);
            if (owned->continuation)
                owned->continuation();
        });
    }
};

struct DeviceAuthorization {
    platform::Executor& main;
    std::function<void(bool)> continuation;
    static void done(void* context, std::uint8_t granted)
    {
        if (context == nullptr)
            return;
        auto* self = static_cast<DeviceAuthorization*>(context);
        self->main.post([self, granted] {
            std::unique_ptr<DeviceAuthorization> owned(self);
            if (owned->continuation)
                owned->continuation(granted != 0);
        });
    }
};

} // namespace

// The page is copied into the base rather than moved, because captureDocument needs it too.
ChromiumMediaPermissionRequest::ChromiumMediaPermissionRequest(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKMediaPermissionRequestV1& record)
    : ChromiumPendingRequest(runtime, page, handle)
    , id(record.request_id)
    , kinds {record.kinds}
    , requestingOrigin(text(record.requesting_origin_utf8))
    , embeddingOrigin(text(record.embedding_origin_utf8))
    , frameProcessID(record.frame_process_id)
    , frameRoutingID(record.frame_routing_id)
    , frameToken(text(record.frame_token_utf8))
    , captureDocument {page, record.capture_document, record.capture_document_current}
    , recoverySiteChoice {record.recovery_site_choice}
    , recoveryRetryKinds {record.recovery_retry_kinds}
    , visitGrantedKinds {record.visit_granted_kinds}
    , userGesture(record.user_gesture != 0)
    , m_prepareMicrophone(record.prepare_primary_microphone)
    , m_prepareDevice(record.prepare_primary_device)
    , m_prepareSiteDevice(record.prepare_site_device)
{
}

std::shared_ptr<ChromiumMediaPermissionRequest> ChromiumMediaPermissionRequest::make(ChromiumRuntime& runtime,
    std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKMediaPermissionRequestV1& record)
{
    if (record.struct_size < smallestRecord)
        return nullptr;
    // The parsed results serve only as a check; the constructor keeps the framework's own origin
    // texts.
    if (!parseURL(record.requesting_origin_utf8) || !parseURL(record.embedding_origin_utf8))
        return nullptr;
    return std::make_shared<ChromiumMediaPermissionRequest>(runtime, std::move(page), handle, coveredFields(record));
}

bool ChromiumMediaPermissionRequest::decide(std::uint8_t code)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!isPending())
        return false;
    const auto resolve = runtime().api().media_permission_resolve;
    // Without this framework entry the request stays pending.
    if (resolve == nullptr)
        return false;
    return settle(resolve(handle(), code), runtime().mediaRequests);
}

void ChromiumMediaPermissionRequest::prepareMicrophoneOnce(std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The completion carries no result, so the caller cannot tell a skipped preparation from a
    // finished one.
    if (!isPending() || m_prepareMicrophone == nullptr) {
        if (completion)
            completion();
        return;
    }
    auto* waiter = new MicrophoneAuthorization {runtime().mainExecutor(), std::move(completion)};
    m_prepareMicrophone(waiter, &MicrophoneAuthorization::done);
}

void ChromiumMediaPermissionRequest::prepareSystemAccess(ChromiumMediaPermissionKinds kind,
    std::function<void(bool granted)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The site preparation wins when the record carries both.
    const auto prepare = m_prepareSiteDevice != nullptr ? m_prepareSiteDevice : m_prepareDevice;
    const bool oneDevice = kind.rawValue == ChromiumMediaPermissionKinds::microphone
        || kind.rawValue == ChromiumMediaPermissionKinds::camera;
    // The mask test requires the kind to be among those requested. Camera and microphone combined
    // equal neither single constant, so that request gets false even when both were asked for.
    if (prepare == nullptr || !isPending() || !oneDevice || (kinds.rawValue & kind.rawValue) != kind.rawValue) {
        if (completion)
            completion(false);
        return;
    }
    auto* waiter = new DeviceAuthorization {runtime().mainExecutor(), std::move(completion)};
    prepare(kind.rawValue, waiter, &DeviceAuthorization::done);
}

namespace {

void mediaPermissionArrived(ChromiumRuntime& runtime, QVKPage* pageHandle, QVKRequest* handle,
    const QVKMediaPermissionRequestV1* record)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (handle == nullptr)
        return;
    const auto refuse = [&] {
        if (const auto resolve = runtime.api().media_permission_resolve)
            resolve(handle, 0);
    };
    if (pageHandle == nullptr || record == nullptr)
        return refuse();
    const auto found = runtime.pages.find(pageHandle);
    if (found == runtime.pages.end())
        return refuse();
    auto request = ChromiumMediaPermissionRequest::make(runtime, found->second, handle, *record);
    if (!request)
        return refuse();
    // Filed before the handler runs, because the handler may decide at once and decide passes this
    // registry to settle.
    runtime.mediaRequests[handle] = request;
    if (const auto take = runtime.onMediaPermissionRequest)
        return take(request);
    request->deny();
}

// Installed when this library is part of the process, before main runs.
[[maybe_unused]] const bool intakeInstalled = [] {
    ChromiumRuntime::requestIntake().mediaPermission = &mediaPermissionArrived;
    return true;
}();

} // namespace

} // namespace plenix::sdk
