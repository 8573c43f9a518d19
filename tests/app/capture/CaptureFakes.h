/*
 * Lets a test drive the capture coordinator without an engine or a window. Both types answer
 * queries from public fields or with fixed values, and the coordinator's effects land in fields of
 * the same object for the test to read back. A request starts pending and its first decision
 * closes it; a source starts idle and with no capture site. Whether a document still lives is a
 * shared flag in each type, so a test can end the document while the coordinator still holds the
 * object.
 */
#pragma once

// A camera or microphone request and a page adapter as the coordinator sees them, recording the
// decisions and calls they receive.

#include "app/capture/CapturePermission.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::capture::testing {

struct FakeRequest final : CaptureRequest {
    std::uint64_t id() const override { return requestId; }
    std::uint32_t kinds() const override { return kindsAsked; }
    std::string requestingOrigin() const override { return requesting; }
    std::string embeddingOrigin() const override { return embedding; }
    std::string frameToken() const override { return "11"; }
    std::uint32_t recoverySiteChoice() const override { return siteChoice; }
    std::uint32_t recoveryRetryKinds() const override { return retryKinds; }
    std::uint32_t visitGrantedKinds() const override { return visitGranted; }
    bool userGesture() const override { return gesture; }
    bool isPending() const override { return pending; }
    bool isSiteDeviceRequest() const override { return siteDevice; }
    bool documentIsCurrent() const override { return *current; }
    void setOnCancel(std::function<void()> handler) override { onCancel = std::move(handler); }
    // Runs done before returning, so preparing system access succeeds inside the coordinator's own
    // call and adds no wait.
    void prepareSystemAccess(std::uint32_t, std::function<void(bool)> done) override { done(true); }
    // Succeeds even for a request that is no longer pending, and appends each time. Comparing the
    // whole list with a single name therefore also shows that the coordinator decided exactly
    // once.
    bool decide(const char* decision)
    {
        decisions.push_back(decision);
        pending = false;
        return true;
    }
    bool deny() override { return decide("deny"); }
    bool allowThisVisit() override { return decide("allowThisVisit"); }
    bool reuseVisit() override { return decide("reuseVisit"); }
    bool siteAllowedSystemFailed() override { return decide("siteAllowedSystemFailed"); }

    std::uint64_t requestId = 7;
    std::uint32_t kindsAsked = cameraKind;
    std::string requesting = "http://127.0.0.1:8080";
    std::string embedding = "http://127.0.0.1:8080";
    std::uint32_t siteChoice = 0;
    std::uint32_t retryKinds = 0;
    std::uint32_t visitGranted = 0;
    bool gesture = true;
    bool pending = true;
    bool siteDevice = true;
    std::shared_ptr<bool> current = std::make_shared<bool>(true);
    std::function<void()> onCancel;
    std::vector<std::string> decisions;
};

struct FakeSource final : CaptureSource {
    bool stoppingCapture() const override { return stopping; }
    bool needsCaptureRejoin() const override { return rejoin; }
    bool hasRejoinInputMonitor() const override { return monitor; }
    std::optional<std::string> dismissedCaptureFrame() const override { return dismissed; }
    void setDismissedCaptureFrame(std::optional<std::string> frame) override { dismissed = std::move(frame); }
    bool canRetrySiteChoice(const CaptureRequest&) const override { return true; }
    void prepareToCapture(const std::string& target, const std::string& origin, const std::string& site) override
    {
        prepared.push_back(target + " " + origin + " " + site);
    }
    // Nothing here clears monitor again, so a test that checks it case by case needs a new
    // FakeSource for each case.
    void watchForRejoinInput() override { monitor = true; }
    bool pageHasFocus() const override { return true; }
    void focusPage() override { ++focused; }
    bool isPrivate() const override { return privateWindow; }
    std::optional<CaptureSite> captureSite() const override
    {
        if (!origin)
            return std::nullopt;
        // The closure copies the pointer, not the flag. Writing through documentCurrent changes
        // the answer of a site handed out earlier, while assigning a new pointer would leave that
        // site on the old flag.
        return CaptureSite {*origin, visit, [current = documentCurrent] { return *current; }};
    }
    bool isCapturing(CaptureInput input) const override
    {
        return input == CaptureInput::camera ? capturingCamera : capturingMicrophone;
    }

    bool stopping = false;
    bool rejoin = false;
    bool monitor = false;
    std::optional<std::string> dismissed;
    std::vector<std::string> prepared;
    int focused = 0;
    bool privateWindow = false;
    // The page's capture site: none for a page that cannot capture.
    std::optional<std::string> origin;
    std::uint32_t visit = 0;
    std::shared_ptr<bool> documentCurrent = std::make_shared<bool>(true);
    bool capturingCamera = false;
    bool capturingMicrophone = false;
};

} // namespace plenix::capture::testing
