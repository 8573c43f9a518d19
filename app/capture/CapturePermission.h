#pragma once

// The window's coordinator of camera and microphone access: every request of a page of the
// window is refused at once, granted from the site's saved rules or this visit's grant, or put
// to the user as a question anchored at the frame that asked; the user's answer is carried out,
// the system's device access checked, and the request resolved towards the engine. Main thread.

#include "app/capture/CaptureRecovery.h"
#include "app/capture/CaptureSiteRules.h"
#include "app/capture/CaptureSystemAccess.h"
#include "app/capture/TabDeviceSharing.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::capture {

// One camera or microphone request of a page, as the engine hands it over. Each decision answers
// whether the engine accepted it.
class CaptureRequest {
public:
    virtual ~CaptureRequest() = default;
    virtual std::uint64_t id() const = 0;
    virtual std::uint32_t kinds() const = 0;
    virtual std::string requestingOrigin() const = 0;
    virtual std::string embeddingOrigin() const = 0;
    virtual std::string frameToken() const = 0;
    virtual std::uint32_t recoverySiteChoice() const = 0;
    virtual std::uint32_t recoveryRetryKinds() const = 0;
    virtual std::uint32_t visitGrantedKinds() const = 0;
    virtual bool userGesture() const = 0;
    virtual bool isPending() const = 0;
    virtual bool isSiteDeviceRequest() const = 0;
    // The requesting document is still the page's current one.
    virtual bool documentIsCurrent() const = 0;
    virtual void setOnCancel(std::function<void()> onCancel) = 0;
    // Lets the engine prepare one device; answers false when the request is no longer pending.
    virtual void prepareSystemAccess(std::uint32_t kind, std::function<void(bool)> done) = 0;
    virtual bool deny() = 0;
    virtual bool allowThisVisit() = 0;
    virtual bool reuseVisit() = 0;
    virtual bool siteAllowedSystemFailed() = 0;
};

// The site a page captures for: its origin, the kinds this visit was granted, and whether the
// document it was read from is still the page's.
struct CaptureSite {
    std::string origin;
    std::uint32_t visit = 0;
    std::function<bool()> documentIsCurrent;
    bool isCurrent() const { return documentIsCurrent && documentIsCurrent(); }
};

// The page adapter of the requesting page, as the coordinator reads and tells it.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    virtual bool stoppingCapture() const = 0;
    virtual bool needsCaptureRejoin() const = 0;
    virtual bool hasRejoinInputMonitor() const = 0;
    virtual std::optional<std::string> dismissedCaptureFrame() const = 0;
    virtual void setDismissedCaptureFrame(std::optional<std::string> frame) = 0;
    virtual bool canRetrySiteChoice(const CaptureRequest& request) const = 0;
    // Records the approved capture from which the tab's sharing session is built.
    virtual void prepareToCapture(const std::string& target, const std::string& origin, const std::string& site) = 0;
    virtual void watchForRejoinInput() = 0;
    virtual bool pageHasFocus() const = 0;
    virtual void focusPage() = 0;
    // The page belongs to a private window.
    virtual bool isPrivate() const { return false; }
    // None for a page that cannot capture (not https, nor http on loopback) or is gone.
    virtual std::optional<CaptureSite> captureSite() const { return std::nullopt; }
    // The page's live tracks of the device.
    virtual bool isCapturing(CaptureInput) const { return false; }
};

// The engine's report that a page's camera or microphone did not start.
struct CaptureFailureReport {
    std::string origin;
    std::uint32_t kinds = 0;
    // The kinds the visit had been granted when it failed.
    std::uint32_t chosen = 0;
    // noMatch, startFailed or siteBlocked.
    CaptureRecoveryCause cause = CaptureRecoveryCause::noMatch();
    // The failing document is still the page's.
    std::function<bool()> documentIsCurrent;
};

// Opens the system's settings for the device; false when they cannot be opened.
using CaptureSettingsOpener = std::function<bool(CaptureInput)>;

class CapturePermission : public QObject {
    Q_OBJECT
public:
    struct Prompt {
        std::uint64_t id = 0;
        // The frame as "plenix:frame".
        std::string target;
        bool focused = false;
        std::string site;
        CaptureDevices devices = CaptureDevices::camera;
        bool expanded = false;
        bool operator==(const Prompt&) const = default;
    };

    // The controls of one page's site, open at its frame.
    struct SitePanel {
        // Upper-case UUID text with hyphens.
        std::string id;
        std::string target;
        bool focused = false;
        CaptureSite site;
        std::weak_ptr<CaptureSource> page;
    };

    CapturePermission(std::shared_ptr<CaptureSiteRules> rules, CaptureSystemAccess system);
    ~CapturePermission() override;

    void receive(const std::shared_ptr<CaptureRequest>& request, const std::shared_ptr<CaptureSource>& from,
        const std::string& target, bool focused, std::function<bool()> eligible);
    void cancel();
    void expand(std::uint64_t id);
    void allow(std::uint64_t id);
    void remember(std::uint64_t id, CaptureRule rule);
    void dismiss(std::uint64_t id, bool restoreFocus);
    void anchorRemoved(const std::string& target, bool focused);
    // The engine's report that the page's capture failed, with the page's frame and check.
    void captureFailed(const std::shared_ptr<CaptureSource>& from, const std::string& target, bool focused,
        std::function<bool()> eligible, CaptureFailureReport report);
    // The recovery notice's review button and its popover closing, by the notice's id.
    void expandRecovery(std::uint64_t id);
    void closeRecovery(std::uint64_t id, bool restoreFocus);
    // The notice's settings button: the system's settings for the denied device.
    void openSettings(std::uint64_t id);
    // The notice's button of a blocked site: that site's controls at the notice's frame.
    void openBlockedSite(std::uint64_t id);
    // The application went to the background, and, with the application active, this window or
    // the application came back.
    void appResignedActive();
    void returnedFromSettings();
    // The notice's page navigated or synced: the notice goes once its document has.
    void checkRecoveryDocument();
    // The notice's page stopped being usable here.
    void dropRecovery() { clearRecovery(); }
    void setSettingsOpener(CaptureSettingsOpener opener) { m_openSettings = std::move(opener); }
    // The system's settings for camera or microphone, when the desktop has them.
    static bool openSystemSettings(CaptureInput input);
    // The question's lasting allow reads "for this private session".
    bool promptIsPrivate() const;
    // Opens the controls of the page's site at its frame; false when the window cannot show them,
    // the page has no capture site or its document has gone.
    [[nodiscard]] bool openSite(const std::shared_ptr<CaptureSource>& from, const std::string& target, bool focused);
    void closeSite(const std::string& id);
    // Saves the panel site's rule for the kinds, then reads the visit's grants again.
    void editSite(const std::string& id, std::uint32_t kinds, CaptureRule rule);
    // The panel's page is going, or navigated: its panel closes once its document has gone.
    void checkSiteDocument();

    const std::optional<Prompt>& prompt() const { return m_prompt; }
    const std::optional<CaptureRecovery>& recovery() const { return m_recovery; }
    std::uint64_t recoverySequence() const { return m_recoverySequence; }
    const std::optional<SitePanel>& sitePanel() const { return m_sitePanel; }
    // The kinds granted to the visit of the panel's page.
    std::uint32_t visitKinds() const { return m_visitKinds; }
    bool handlesRequest() const { return m_request != nullptr; }
    TabDeviceSharing& sharing() { return m_sharing; }
    const std::shared_ptr<CaptureSiteRules>& rules() const { return m_rules; }
    CaptureSystemAccess& system() { return m_system; }
    bool shellAvailable() const { return m_shellAvailable; }
    void setShellAvailable(bool available);

    // The site text of an origin: its host, then ":" and the port when it names one; none for
    // an origin that is not http or https with a host.
    static std::optional<std::string> siteOf(const std::string& origin);

signals:
    void promptChanged();
    void recoveryChanged();
    void sitePanelChanged();
    void visitKindsChanged();

private:
    struct Authorisation {
        std::shared_ptr<CaptureRequest> request;
        std::string target;
        bool focused = false;
        std::string site;
        bool reuse = false;
    };
    bool isEligible() const { return m_eligible && m_eligible(); }
    void take(const std::shared_ptr<CaptureRequest>& request, const std::shared_ptr<CaptureSource>& from,
        std::function<bool()> eligible);
    void clear();
    void authorize(Authorisation authorisation);
    void authorizeStep(Authorisation authorisation, std::size_t next);
    void grant(const Authorisation& authorisation);
    void systemFailed(const Authorisation& authorisation, CaptureInput input, CaptureAuthorization status);
    void raiseRecovery(CaptureRecovery notice, const std::shared_ptr<CaptureSource>& page,
        std::function<bool()> eligible, std::function<bool()> documentIsCurrent);
    bool recoveryIsCurrent() const { return m_recoveryDocument && m_recoveryDocument(); }
    bool recoveryEligible() const { return m_recoveryEligible && m_recoveryEligible(); }
    // The document check of a request's notice, which holds the request.
    static std::function<bool()> documentOf(const std::shared_ptr<CaptureRequest>& request);
    void setPrompt(std::optional<Prompt> prompt);
    void clearRecovery();
    void setSitePanel(std::optional<SitePanel> panel);
    void setVisitKinds(std::uint32_t kinds);
    // The visit kinds of the panel's page as it is now: none when it is gone or cannot capture.
    std::uint32_t panelVisitKinds() const;

    TabDeviceSharing m_sharing;
    std::shared_ptr<CaptureSiteRules> m_rules;
    CaptureSystemAccess m_system;
    std::optional<CaptureRecovery> m_recovery;
    std::uint64_t m_recoverySequence = 0;
    std::weak_ptr<CaptureSource> m_recoveryPage;
    std::function<bool()> m_recoveryEligible;
    std::function<bool()> m_recoveryDocument;
    CaptureSettingsOpener m_openSettings = &CapturePermission::openSystemSettings;
    std::optional<Prompt> m_prompt;
    std::optional<SitePanel> m_sitePanel;
    std::uint32_t m_visitKinds = 0;
    std::shared_ptr<CaptureRequest> m_request;
    std::weak_ptr<CaptureSource> m_source;
    std::function<bool()> m_eligible;
    bool m_restorePageFocus = false;
    bool m_shellAvailable = false;
    // Holds this coordinator for the asynchronous steps, which check it is still alive.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::capture
