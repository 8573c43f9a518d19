#pragma once

// One window's camera and microphone permission: the capture coordinator of the window over the
// profile's rules store, taking the requests the host routes to the window and the registry of
// the window's tabs that share their devices.

#include "app/capture/CapturePermission.h"
#include "app/host/HostServices.h"

#include <QPointer>

#include <map>
#include <memory>
#include <utility>

namespace plenix::capture {
class CapturePermissionAnchor;
} // namespace plenix::capture

namespace plenix::host {

class PlenixChromiumPage;

class WindowCapture final : public QObject, public CapturePermission {
public:
    // Without a rules store behind `rules`, every request is refused. A private window's log
    // names no site.
    explicit WindowCapture(std::shared_ptr<CaptureSiteRules> rules, bool privateWindow = false);
    ~WindowCapture() override;

    void receive(const std::shared_ptr<ChromiumMediaPermissionRequest>& request, const CaptureTarget& target) override;
    bool hasPendingRequest() const override;
    bool showsSitePanel() const override { return m_coordinator && m_coordinator->sitePanel().has_value(); }
    const CaptureSiteRules& rules() const override { return *m_rules; }
    std::uint64_t recoverySequence() const override { return m_coordinator ? m_coordinator->recoverySequence() : 0; }
    // Without the page's frame in the window nothing can show the notice.
    void recover(CaptureRecovery, std::weak_ptr<CaptureAdapter>, std::function<bool()>) override { }
    // Hands the engine's failure to the coordinator, which shows its notice at the frame.
    void recover(CaptureRecovery recovery, const CaptureTarget& target) override;
    void cancel() override;
    void checkRecoveryDocument(const PagePointer&) override;
    void invalidate(const PagePointer& page) override;
    TabDeviceSharing& sharing() override;

    // None without a rules store.
    capture::CapturePermission* coordinator() const { return m_coordinator.get(); }

    // Opens the controls of the page's site at the frame; false when the coordinator refused.
    [[nodiscard]] bool openSite(const std::shared_ptr<PlenixChromiumPage>& page, const std::string& frame,
        bool focused);

    // From now on the window holding `content` says when questions may show.
    void watchWindow(QWidget* content);

    // The anchor that shows the frame's question, if one was placed.
    capture::CapturePermissionAnchor* anchor(const std::string& frame, bool focused) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page and view a frame's question, notice or panel was last shown for.
    struct Placement {
        std::weak_ptr<sdk::ChromiumPage> page;
        QPointer<QWidget> view;
    };
    using FrameKey = std::pair<std::string, bool>;
    void remember(const FrameKey& key, const std::shared_ptr<sdk::ChromiumPage>& page, QWidget* view);
    // Follows the window's activation, where the user comes back from the system's settings.
    void followActivation(QWidget* window);
    // Lays the anchor of a frame's question or site panel: over the focus-mode header's tab
    // actions button, or at the trailing end of the frame's board header.
    void placeAnchor(const std::string& frame, bool focused, QWidget* view);

    std::shared_ptr<CaptureSiteRules> m_rules;
    std::unique_ptr<capture::CapturePermission> m_coordinator;
    // The page whose request the coordinator holds.
    std::weak_ptr<sdk::ChromiumPage> m_asking;
    QPointer<QWidget> m_askingView;
    // The page whose site panel is open, and its view.
    std::weak_ptr<sdk::ChromiumPage> m_panelPage;
    QPointer<QWidget> m_panelView;
    std::map<std::pair<std::string, bool>, QPointer<capture::CapturePermissionAnchor>> m_anchors;
    TabDeviceSharing m_noSharing;
    std::map<FrameKey, Placement> m_placements;
    // The page whose recovery notice shows.
    std::weak_ptr<sdk::ChromiumPage> m_recoveryPage;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace plenix::host
