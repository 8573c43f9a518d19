#pragma once

// One window's camera and microphone permission: the capture coordinator of the window over the
// profile's rules store, taking the requests the host routes to the window and the registry of
// the window's tabs that share their devices.

#include "app/capture/CapturePermission.h"
#include "app/host/HostServices.h"

#include <memory>

namespace plenix::host {

class WindowCapture final : public CapturePermission {
public:
    // Without a rules store behind `rules`, every request is refused.
    explicit WindowCapture(std::shared_ptr<CaptureSiteRules> rules);
    ~WindowCapture() override;

    void receive(const std::shared_ptr<ChromiumMediaPermissionRequest>& request, const CaptureTarget& target) override;
    bool hasPendingRequest() const override;
    bool showsSitePanel() const override { return false; }
    const CaptureSiteRules& rules() const override { return *m_rules; }
    std::uint64_t recoverySequence() const override { return m_sequence; }
    void recover(CaptureRecovery recovery, std::weak_ptr<CaptureAdapter>, std::function<bool()>) override
    {
        m_sequence = recovery.id;
    }
    void cancel() override;
    void checkRecoveryDocument(const PagePointer&) override { }
    void invalidate(const PagePointer& page) override;
    TabDeviceSharing& sharing() override;

    // None without a rules store.
    capture::CapturePermission* coordinator() const { return m_coordinator.get(); }

private:
    std::shared_ptr<CaptureSiteRules> m_rules;
    std::unique_ptr<capture::CapturePermission> m_coordinator;
    // The page whose request the coordinator holds.
    std::weak_ptr<sdk::ChromiumPage> m_asking;
    TabDeviceSharing m_noSharing;
    std::uint64_t m_sequence = 0;
};

} // namespace plenix::host
