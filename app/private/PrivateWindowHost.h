#pragma once

// One private window as the application host holds it: the dark window with its address editor
// on top and one page below, over its controller and the shared private session. The window
// keeps a single page, which every submission loads, so it needs no page budget of its own.

#include "app/commandbar/CommandBarValues.h"
#include "app/host/MainPlenix.h"
#include "app/private/IncognitoBrowsing.h"
#include "app/private/PrivateAddressEditor.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace plenix::host {
class WindowCapture;
}

namespace plenix::incognito {

class PrivateSession;
class PrivateWindow;

// The window's one page, in the area below the editor.
class PrivatePageArea final : public PrivateWindowModel {
public:
    explicit PrivatePageArea(QWidget* area) : m_area(area) { }
    ~PrivatePageArea() override;

    const std::shared_ptr<host::PlenixChromiumPage>& page() const { return m_page; }
    // Shows `page` over the whole area; it replaces none, the window makes one page only.
    void show(std::shared_ptr<host::PlenixChromiumPage> page);
    // Fits the page to the area after a resize.
    void layout();

    void setPagesDidClose(std::function<void()> closed) override { m_pagesDidClose = std::move(closed); }
    void setPlenixEmptied(std::function<void()>) override { }
    std::size_t frameCount() const override { return m_page ? 1 : 0; }
    void closeAllPages(std::function<void(bool allClosed)> done) override;
    void detachPageFactory() override { }
    void clearUndo() override { }
    void finishContent(std::function<void()> done) override { done(); }
    void inputNotice(platform::Uuid id, const std::string& text) override;

    std::function<void(const std::string&)> notice;

private:
    // Takes the engine's view out of the area before the adapter goes.
    void drop();

    QPointer<QWidget> m_area;
    std::shared_ptr<host::PlenixChromiumPage> m_page;
    std::function<void()> m_pagesDidClose;
};

class PrivateWindowHost final : public host::IncognitoWindow, public std::enable_shared_from_this<PrivateWindowHost> {
public:
    static std::shared_ptr<PrivateWindowHost> create(host::MainPlenixChromiumHost& owner,
                                                     const std::shared_ptr<host::IncognitoSession>& session,
                                                     const std::shared_ptr<host::CaptureSiteRules>& rules,
                                                     QWidget* beside);
    ~PrivateWindowHost() override;

    const std::shared_ptr<IncognitoBrowsing>& browsing() const { return m_browsing; }
    PrivateAddressEditor* editor() const { return m_editor; }
    const std::shared_ptr<PrivatePageArea>& pages() const { return m_pages; }

    // Loads the submitted address in the window's page, making it on the first submission.
    void open(const commandbar::CommandBarIntent& intent);

    // IncognitoWindow
    sdk::ChromiumUUID browsingID() const override;
    const std::shared_ptr<host::IncognitoSession>& session() const override { return m_session; }
    bool closingWindow() const override;
    void shouldClosePage() override;
    void confirmWindowClose(std::function<void(bool)> done) override;
    void close() override;
    std::shared_ptr<host::HostTask> retire() override;
    void captureFailed(const host::ChromiumCaptureDeviceFailure&) override { }
    void present(const std::shared_ptr<host::ChromiumJavaScriptDialogRequest>& request) override;

    // PageRoutes
    QWidget* window() const override;
    // Popups stay closed: the window shows one page.
    bool permitsPopup(const sdk::ChromiumPopupRequest&) override { return false; }
    bool hasAdapter(const host::PagePointer& page) const override;
    std::shared_ptr<host::AcceptedLink> acceptLink(std::uint64_t, const host::PagePointer&, bool) override
    {
        return nullptr;
    }
    void adopt(const host::PagePointer&, const host::PagePointer&, const std::shared_ptr<host::AcceptedLink>&,
               bool) override
    {
    }
    std::optional<host::CaptureTarget> captureTarget(const host::PagePointer&) override { return std::nullopt; }
    host::CapturePermission& capturePermission() override;
    host::LinkPreviewBrowsing* previewBrowsing(const host::PagePointer&) override { return nullptr; }

private:
    PrivateWindowHost(host::MainPlenixChromiumHost& owner, std::shared_ptr<host::IncognitoSession> session,
                      const std::shared_ptr<host::CaptureSiteRules>& rules);
    void build(QWidget* beside);

    std::weak_ptr<host::MainPlenixChromiumHost> m_owner;
    std::shared_ptr<host::IncognitoSession> m_session;
    std::shared_ptr<host::WindowCapture> m_capture;
    std::shared_ptr<IncognitoBrowsing> m_browsing;
    std::shared_ptr<PrivateWindow> m_window;
    std::shared_ptr<PrivatePageArea> m_pages;
    QPointer<PrivateAddressEditor> m_editor;
    std::uint64_t m_generation = 1;
};

} // namespace plenix::incognito
