#pragma once

// The application's windows as the application host sees them, over Qt's windows: which one is
// key, whether a modal window or a sheet is up, which are browser windows, and the makers of new
// regular and private windows, which the client hands in.

#include "app/host/MainPlenix.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace plenix::host {

class BrowserDesktop final : public HostDesktop {
public:
    struct Makers {
        std::function<std::shared_ptr<RegularPlenixHost>(MainPlenixChromiumHost& owner)> regularHost;
        std::function<std::shared_ptr<CaptureSiteRules>()> captureRules;
        std::function<std::shared_ptr<IncognitoSession>(const std::string& profileKey,
            std::shared_ptr<CaptureSiteRules> rules)>
            privateSession;
        std::function<std::shared_ptr<IncognitoWindow>(MainPlenixChromiumHost& owner,
            const std::shared_ptr<IncognitoSession>& session, const std::shared_ptr<CaptureSiteRules>& rules,
            QWidget* beside)>
            privateWindow;
    };

    explicit BrowserDesktop(Makers makers)
        : m_makers(std::move(makers))
    {
    }

    // A top-level window is a browser window when it is a regular window or shows a browser
    // window's content.
    static bool isBrowserWindow(const QWidget* window);

    QWidget* keyWindow() const override;
    bool hasModalWindow() const override;
    bool keyWindowHasSheet() const override;
    bool keyWindowIsSheet() const override;
    // The key window's notices when it is a browser window with a feedback island.
    WindowFeedback* keyWindowFeedback() const override;
    std::vector<QWidget*> visibleBrowserWindows() const override;
    void windowNotice(QWidget* window, const std::string& text) override;
    bool keyWindowIsBrowserWindow() const override;
    std::shared_ptr<RegularPlenixHost> makeRegularHost(MainPlenixChromiumHost& owner) override;
    std::shared_ptr<CaptureSiteRules> makeCaptureRules() override;
    std::shared_ptr<IncognitoSession> makePrivateSession(const std::string& profileKey,
        std::shared_ptr<CaptureSiteRules> rules) override;
    std::shared_ptr<IncognitoWindow> makePrivateWindow(MainPlenixChromiumHost& owner,
        const std::shared_ptr<IncognitoSession>& session, const std::shared_ptr<CaptureSiteRules>& rules,
        QWidget* beside) override;

private:
    // The host's notices, for whichever browser window is key when they come.
    class KeyWindowNotices final : public WindowFeedback {
    public:
        explicit KeyWindowNotices(const BrowserDesktop& desktop)
            : m_desktop(desktop)
        {
        }
        void inputNotice(sdk::ChromiumUUID id, const std::string& text) override;

    private:
        const BrowserDesktop& m_desktop;
    };

    Makers m_makers;
    mutable KeyWindowNotices m_keyNotices {*this};
};

} // namespace plenix::host
