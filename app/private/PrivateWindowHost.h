#pragma once

// One private window as the application host holds it: the dark window showing the regular
// window's board over its controller's pages, the private address editor in the board's panel
// slot, over the controller and the shared private session. It answers the requests of its pages
// the host routes to it: popups become tabs of the board, script dialogs show for the page in view.

#include "app/commandbar/CommandBarValues.h"
#include "app/host/MainPlenix.h"
#include "app/private/IncognitoBrowsing.h"
#include "app/private/PrivateAddressEditor.h"
#include "app/private/PrivateBoard.h"
#include "app/window/content/ChromiumPlenixMenus.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace plenix::host {
class PageDialogPresenter;
class PrivatePDFClosePrompt;
class WindowCapture;
class WindowLinkDestination;
class WindowPageDialogs;
} // namespace plenix::host

namespace plenix::incognito {

class PrivateSession;
class PrivateWindow;

class PrivateWindowHost final : public host::IncognitoWindow, public std::enable_shared_from_this<PrivateWindowHost> {
public:
    // None when the session is not a private one or the board cannot be made.
    static std::shared_ptr<PrivateWindowHost> create(host::MainPlenixChromiumHost& owner,
        const std::shared_ptr<host::IncognitoSession>& session, const std::shared_ptr<host::CaptureSiteRules>& rules,
        QWidget* beside, const PrivateBoardMaker& board, bool holdExport = false);
    ~PrivateWindowHost() override;

    const std::shared_ptr<IncognitoBrowsing>& browsing() const { return m_browsing; }
    const std::shared_ptr<PrivateBoard>& board() const { return m_board; }
    // The editor while the board's panel shows it.
    PrivateAddressEditor* editor() const { return m_editor; }

    // IncognitoWindow
    sdk::ChromiumUUID browsingID() const override;
    const std::shared_ptr<host::IncognitoSession>& session() const override { return m_session; }
    bool closingWindow() const override;
    void shouldClosePage() override;
    void confirmWindowClose(std::function<void(bool)> done) override;
    void close() override;
    std::shared_ptr<host::HostTask> retire() override;
    void captureFailed(const host::ChromiumCaptureDeviceFailure& failure) override;
    void present(const std::shared_ptr<host::ChromiumJavaScriptDialogRequest>& request) override;

    // PageRoutes
    QWidget* window() const override;
    bool permitsPopup(const sdk::ChromiumPopupRequest& request) override;
    bool hasAdapter(const host::PagePointer& page) const override;
    std::shared_ptr<host::AcceptedLink> acceptLink(std::uint64_t requestID, const host::PagePointer& opener,
        bool foreground) override;
    void adopt(const host::PagePointer& page, const host::PagePointer& opener,
        const std::shared_ptr<host::AcceptedLink>& link, bool foreground) override;
    // The frame the window shows, whichever frame the page was opened in; its check holds only
    // while the page is that frame's active page.
    std::optional<host::CaptureTarget> captureTarget(const host::PagePointer& page) override;
    host::CapturePermission& capturePermission() override;
    host::LinkPreviewBrowsing* previewBrowsing(const host::PagePointer&) override { return nullptr; }

private:
    PrivateWindowHost(host::MainPlenixChromiumHost& owner, std::shared_ptr<host::IncognitoSession> session,
        const std::shared_ptr<host::CaptureSiteRules>& rules, bool holdExport);
    bool build(QWidget* beside, const PrivateBoardMaker& board);
    // The editor for one opening of the board's panel, over the whole content.
    QWidget* makeEditor(QWidget* parent, std::function<void()> dismiss,
        std::function<void(const commandbar::CommandBarIntent&, std::int64_t)> submit);
    // Opens the board's panel for a new tab once the board has its plenix.
    void openNewTab(int triesLeft);
    bool windowIsKey() const;
    // Whether the question made for `adapter` at `frame` (in focus mode or not) may act now.
    bool captureEligible(const std::shared_ptr<host::PlenixChromiumPage>& adapter, const std::string& frame,
        bool focused) const;
    // The adapter a popup of `opener` is attributed to: the active page for the link preview's.
    std::shared_ptr<host::PlenixChromiumPage> openerAdapter(const host::PagePointer& opener) const;
    // The window's own undo manager while Undo and Redo may use it.
    std::shared_ptr<platform::UndoManager> chromeUndoManager() const;
    // The File menu's own actions of the window.
    window::content::PrivateFileActions fileActions();

    std::weak_ptr<host::MainPlenixChromiumHost> m_owner;
    std::shared_ptr<host::IncognitoSession> m_session;
    std::shared_ptr<host::WindowCapture> m_capture;
    // The link the pointer rests on in one of the window's pages, shown in the window's pill.
    std::shared_ptr<host::WindowLinkDestination> m_links;
    std::shared_ptr<host::WindowPageDialogs> m_dialogs;
    // The window's one PDF export and its close question while a save runs.
    std::shared_ptr<host::PrivatePDFExport> m_export;
    std::unique_ptr<host::PrivatePDFClosePrompt> m_closePrompt;
    library::ObservationToken m_writing;
    std::unique_ptr<host::PageDialogPresenter> m_dialogPresenter;
    std::shared_ptr<IncognitoBrowsing> m_browsing;
    std::shared_ptr<PrivateWindow> m_window;
    std::shared_ptr<PrivateBoard> m_board;
    QPointer<PrivateAddressEditor> m_editor;
};

} // namespace plenix::incognito
