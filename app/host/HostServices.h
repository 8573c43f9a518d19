#pragma once

#include "app/capture/TabDeviceSharing.h"
#include "app/host/RuntimeHandlers.h"
#include "sdk/core/ChromiumUUID.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace plenix::sdk {
class ChromiumContext;
} // namespace plenix::sdk

namespace plenix::capture {
class CaptureSource;
} // namespace plenix::capture

namespace plenix::host {

// Work the host waits for (a private window's retirement, a rules save): completes once, and
// runs every waiter on completion, or at once when already complete.
class HostTask {
public:
    void whenDone(std::function<void()> waiter);
    void complete();
    bool isDone() const { return m_done; }

private:
    std::vector<std::function<void()>> m_waiters;
    bool m_done = false;
};

// A link reservation for a popup the runtime is opening; finished once the popup is placed or
// given up.
class AcceptedLink {
public:
    virtual ~AcceptedLink() = default;
    virtual void finish() = 0;
};

enum class CaptureSetting { ask, allow, block };

struct CaptureSiteSettings {
    CaptureSetting camera = CaptureSetting::ask;
    CaptureSetting microphone = CaptureSetting::ask;
    bool operator==(const CaptureSiteSettings&) const = default;
};

// Camera and microphone site rules of one profile, kept in a file of the profile.
class CaptureSiteRules {
public:
    virtual ~CaptureSiteRules() = default;
    // Completes with an error text when the file cannot be opened.
    virtual void open(const std::shared_ptr<sdk::ChromiumContext>& context, const std::filesystem::path& file,
        std::function<void(std::optional<std::string> error)> done) = 0;
    // The save under way, when there is one.
    virtual std::shared_ptr<HostTask> tail() const = 0;
    virtual std::optional<CaptureSiteSettings> effective(const std::string& origin) const = 0;
    // What the host shows once in the first regular window when the file could not be taken.
    virtual std::optional<std::string> openingNotice() const { return std::nullopt; }
};

using capture::CaptureDevices;

class PlenixChromiumPage;

// One page's camera and microphone sharing, and the window's registry of them.
using TabSharingSession = capture::TabSharingSession;
using TabDeviceSharing = capture::TabDeviceSharing;

enum class CaptureRecoveryCause { noMatch, startFailed, siteBlocked };

// The page adapter as the capture recovery touches it.
class CaptureAdapter {
public:
    virtual ~CaptureAdapter() = default;
    virtual void setRetryDocument(std::shared_ptr<ChromiumCaptureDocument> document) = 0;
    virtual bool hasRejoinInputMonitor() const = 0;
    // Watches left-button and key presses so that a page can rejoin its devices.
    virtual void installRejoinInputMonitor() = 0;
};

struct CaptureTarget {
    std::shared_ptr<CaptureAdapter> adapter;
    std::string frame;
    bool focused = false;
    std::function<bool()> eligible;
    // The page as the window's capture coordinator reads and tells it.
    std::shared_ptr<capture::CaptureSource> source;
    // The page's view in the window, below the frame's header: where its question is anchored.
    QPointer<QWidget> view;
};

struct CaptureRecovery {
    std::uint64_t id = 0;
    std::shared_ptr<ChromiumCaptureDocument> document;
    std::string target;
    bool focused = false;
    std::string origin;
    CaptureDevices devices = CaptureDevices::camera;
    std::uint32_t chosen = 0;
    CaptureSiteSettings saved;
    CaptureRecoveryCause cause = CaptureRecoveryCause::noMatch;
    bool expanded = true;
    bool waitingForSettings = false;
    bool leftForSettings = false;
    bool settingsOpenFailed = false;
};

// A window's camera and microphone permission state.
class CapturePermission {
public:
    virtual ~CapturePermission() = default;
    virtual void receive(const std::shared_ptr<ChromiumMediaPermissionRequest>& request,
        const CaptureTarget& target) = 0;
    virtual bool hasPendingRequest() const = 0;
    virtual bool showsSitePanel() const = 0;
    virtual const CaptureSiteRules& rules() const = 0;
    virtual std::uint64_t recoverySequence() const = 0;
    // Takes the recovery's id as the new sequence, remembers the page and its eligibility and
    // shows the recovery.
    virtual void recover(CaptureRecovery recovery, std::weak_ptr<CaptureAdapter> page,
        std::function<bool()> eligible) = 0;
    // The same at the page's frame in its window.
    virtual void recover(CaptureRecovery recovery, const CaptureTarget& target)
    {
        recover(std::move(recovery), target.adapter, target.eligible);
    }
    // Withdraws the prompt shown, denying its request.
    virtual void cancel() = 0;
    // Withdraws the recovery offered for `page` once its capture document is no longer current.
    virtual void checkRecoveryDocument(const PagePointer& page) = 0;
    // Withdraws the prompt and site panel shown for `page`.
    virtual void invalidate(const PagePointer& page) = 0;
    // The window's sharing indicator.
    virtual TabDeviceSharing& sharing() = 0;
};

// A link pickup preview showing a page.
class LinkPreviewBrowsing {
public:
    virtual ~LinkPreviewBrowsing() = default;
    virtual void failed(const std::string& message) = 0;
};

// What the regular and the private windows answer for the pages they host.
class PageRoutes {
public:
    virtual ~PageRoutes() = default;
    virtual QWidget* window() const = 0;
    virtual bool permitsPopup(const sdk::ChromiumPopupRequest& request) = 0;
    virtual bool hasAdapter(const PagePointer& page) const = 0;
    // The window's model reserves a link for the popup; none without a model or when refused.
    virtual std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t popupRequestID, const PagePointer& opener,
        bool foreground) = 0;
    virtual void adopt(const PagePointer& page, const PagePointer& opener, const std::shared_ptr<AcceptedLink>& link,
        bool foreground) = 0;
    virtual std::optional<CaptureTarget> captureTarget(const PagePointer& page) = 0;
    virtual CapturePermission& capturePermission() = 0;
    // The link pickup preview that shows the page, if any.
    virtual LinkPreviewBrowsing* previewBrowsing(const PagePointer& page) = 0;
};

// The private profile shared by the private windows of one session.
class IncognitoSession {
public:
    virtual ~IncognitoSession() = default;
    virtual bool teardownUnderWay() const = 0;
    virtual void addMember(sdk::ChromiumUUID browsingID) = 0;
    // Opens the session's private profile, once for all its windows.
    virtual void acquire() = 0;
};

// A private window with its browsing.
class IncognitoWindow : public PageRoutes {
public:
    virtual sdk::ChromiumUUID browsingID() const = 0;
    virtual const std::shared_ptr<IncognitoSession>& session() const = 0;
    // The browsing is already closing its window.
    virtual bool closingWindow() const = 0;
    // The window's own close request, which closes it once its pages agree.
    virtual void shouldClosePage() = 0;
    // Asks the pages whether they may go; false keeps the window.
    virtual void confirmWindowClose(std::function<void(bool)> done) = 0;
    // Closes the window, which tells the host through `privateWindowWillClose`.
    virtual void close() = 0;
    // Ends the browsing; the task completes once its private pages have gone.
    virtual std::shared_ptr<HostTask> retire() = 0;
    virtual void captureFailed(const ChromiumCaptureDeviceFailure& failure) = 0;
    virtual void present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) = 0;
};

// The window feedback of a browser window, for short notices.
class WindowFeedback {
public:
    virtual ~WindowFeedback() = default;
    virtual void inputNotice(sdk::ChromiumUUID id, const std::string& text) = 0;
};

class MainPlenixChromiumHost;
class RegularPlenixHost;

// The application's windows as the host needs to see them, and the makers of new ones.
class HostDesktop {
public:
    virtual ~HostDesktop() = default;
    virtual QWidget* keyWindow() const = 0;
    virtual bool hasModalWindow() const = 0;
    virtual bool keyWindowHasSheet() const = 0;
    virtual bool keyWindowIsSheet() const = 0;
    // The window feedback of the key window when it is a browser window with its drop model.
    virtual WindowFeedback* keyWindowFeedback() const = 0;
    // Visible browser windows, front to back.
    virtual std::vector<QWidget*> visibleBrowserWindows() const = 0;
    // A short notice in that browser window's feedback; nothing where it has none.
    virtual void windowNotice(QWidget* /*window*/, const std::string& /*text*/) { }
    virtual bool keyWindowIsBrowserWindow() const = 0;
    virtual std::shared_ptr<RegularPlenixHost> makeRegularHost(MainPlenixChromiumHost& owner) = 0;
    virtual std::shared_ptr<CaptureSiteRules> makeCaptureRules() = 0;
    virtual std::shared_ptr<IncognitoSession> makePrivateSession(const std::string& profileKey,
        std::shared_ptr<CaptureSiteRules> rules) = 0;
    // A private window with a new browsing in `session`, beside `beside`.
    virtual std::shared_ptr<IncognitoWindow> makePrivateWindow(MainPlenixChromiumHost& owner,
        const std::shared_ptr<IncognitoSession>& session, const std::shared_ptr<CaptureSiteRules>& rules,
        QWidget* beside) = 0;
};

} // namespace plenix::host
