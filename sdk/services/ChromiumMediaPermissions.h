#pragma once

// A page's request for the camera, the microphone, a display or window
// management, answered with one decision code, and the system-access
// preparations it can carry. Confined to the main thread, except that the
// framework may finish a preparation on any thread.

#include "sdk/core/ChromiumCapture.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPendingRequest.h"
#include "sdk/core/ChromiumRuntime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plenix::sdk {

enum class ChromiumDisplaySurface { window, screen };

class ChromiumMediaPermissionRequest final : public ChromiumPendingRequest {
public:
    // Null for a record this request cannot be built from (short, or an
    // origin that is missing or does not parse).
    static std::shared_ptr<ChromiumMediaPermissionRequest> make(ChromiumRuntime& runtime,
        std::shared_ptr<ChromiumPage> page, QVKRequest* handle, const QVKMediaPermissionRequestV1& record);

    const std::uint64_t id;
    const ChromiumMediaPermissionKinds kinds;
    const std::string requestingOrigin;
    const std::string embeddingOrigin;
    const std::int32_t frameProcessID;
    const std::int32_t frameRoutingID;
    const std::string frameToken;
    const ChromiumCaptureDocument captureDocument;
    const ChromiumMediaPermissionKinds recoverySiteChoice;
    const ChromiumMediaPermissionKinds recoveryRetryKinds;
    const ChromiumMediaPermissionKinds visitGrantedKinds;
    const bool userGesture;

    bool isPrimaryMicrophoneRequest() const { return m_prepareMicrophone != nullptr; }
    bool isPrimaryDeviceRequest() const { return m_prepareDevice != nullptr; }
    bool isSiteDeviceRequest() const { return m_prepareSiteDevice != nullptr || m_prepareDevice != nullptr; }

    // Each true only when the framework took the decision; a request is
    // decided at most once.
    bool deny() { return decide(0); }
    bool allow() { return decide(1); }
    bool allow(ChromiumDisplaySurface display) { return decide(display == ChromiumDisplaySurface::window ? 2 : 3); }
    bool allowMicrophoneOnce() { return isPrimaryMicrophoneRequest() && decide(4); }
    bool allowThisVisit() { return isSiteDeviceRequest() && decide(5); }
    bool reuseVisit() { return isSiteDeviceRequest() && decide(6); }
    bool siteAllowedSystemFailed() { return isSiteDeviceRequest() && decide(7); }

    // Preparations never decide the request. Each completion runs once, on
    // the main executor; at once when there is nothing to prepare.
    void prepareMicrophoneOnce(std::function<void()> completion);
    // Only one kind, camera or microphone, among those requested.
    void prepareSystemAccess(ChromiumMediaPermissionKinds kind, std::function<void(bool granted)> completion);

    ChromiumMediaPermissionRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle,
        const QVKMediaPermissionRequestV1& record);

private:
    bool decide(std::uint8_t code);

    decltype(QVKMediaPermissionRequestV1::prepare_primary_microphone) m_prepareMicrophone = nullptr;
    decltype(QVKMediaPermissionRequestV1::prepare_primary_device) m_prepareDevice = nullptr;
    decltype(QVKMediaPermissionRequestV1::prepare_site_device) m_prepareSiteDevice = nullptr;
};

} // namespace plenix::sdk
