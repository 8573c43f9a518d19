#pragma once

#include "app/host/BoardPages.h"
#include "app/host/MainPlenix.h"
#include "app/host/PlenixChromiumWindow.h"
#include "app/host/RegularWindowParts.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QCloseEvent;

namespace plenix::host {

// What a regular window host needs of the application host.
class RegularHostOwner {
public:
    virtual ~RegularHostOwner() = default;
    virtual void openProfile(MainPlenixChromiumHost::ProfileCompletion done) = 0;
    virtual std::shared_ptr<sdk::ChromiumContext> profile() const = 0;
    // The first opened window's page budget, none before.
    virtual std::shared_ptr<SharedPageBudget> budget() const = 0;
    virtual void installed(QWidget* window, const std::shared_ptr<SharedPageBudget>& budget) = 0;
    virtual bool quittingAll() const = 0;
    virtual void setQuittingAll(bool quitting) = 0;
    virtual bool finishing() const = 0;
    virtual void closeNextWindow() = 0;
    virtual void finishIfEmpty() = 0;
    virtual void remove(sdk::ChromiumUUID windowID) = 0;
    virtual std::string displayName() const = 0;
    // The process's one preview read limiter.
    virtual std::shared_ptr<ChromiumPreviewCaptures> previewCaptures() const = 0;
    // The process's usage statistics; none when they are not configured.
    virtual std::shared_ptr<HostUsage> usage() const { return nullptr; }
    // The update check; none unless the build is distributed publicly.
    virtual std::shared_ptr<HostUpdates> updates() const { return nullptr; }
};

// The host of one regular window: its window, its opening, its pages and its close sequence,
// and the decisions on its pages' requests. Main thread only.
class RegularWindowHost final : public RegularPlenixHost,
                                public PlenixEmbeddedPageFactory,
                                public std::enable_shared_from_this<RegularWindowHost> {
public:
    static std::shared_ptr<RegularWindowHost> create(std::shared_ptr<RegularHostOwner> owner,
        std::shared_ptr<RegularWindowParts> parts);
    ~RegularWindowHost() override;

    sdk::ChromiumUUID windowID() const override { return m_windowID; }
    QWidget* window() const override;
    PlenixChromiumWindow* chromiumWindow() const { return m_window; }
    bool closing() const { return m_closing; }
    bool opening() const { return m_opening; }
    const std::shared_ptr<RegularWindowModel>& model() const { return m_model; }
    const std::shared_ptr<SharedPageBudget>& sharedBudget() const { return m_sharedBudget; }

    void start(QWidget* beside) override;
    void stop() override;
    void closeRegularWindow() override;

    std::shared_ptr<PlenixChromiumPage> makePage() override;
    bool deferPage(std::function<void()> resume) override;
    // Wraps a page, holding a shared slot for later windows; a refused slot or page is the error.
    std::expected<std::shared_ptr<PlenixChromiumPage>, std::string> wrap(bool preview,
        const std::function<std::expected<PagePointer, std::string>()>& make);
    std::shared_ptr<PlenixChromiumPage> adapterOf(const PagePointer& page) const;

    bool permitsPopup(const sdk::ChromiumPopupRequest& request) override;
    bool hasAdapter(const PagePointer& page) const override { return adapterOf(page) != nullptr; }
    std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t popupRequestID, const PagePointer& opener,
        bool foreground) override;
    void adopt(const PagePointer& page, const PagePointer& opener, const std::shared_ptr<AcceptedLink>& link,
        bool foreground) override;
    void receive(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& page) override;
    void presentDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) override;
    void chooseFile(const std::shared_ptr<ChromiumFileChooserRequest>& request) override;
    void openSettings() override;
    std::optional<CaptureTarget> captureTarget(const PagePointer& page) override;
    CapturePermission& capturePermission() override { return m_capture ? *m_capture : m_parts->capturePermission(); }
    // The link pickup whose staging page `page` is.
    LinkPreviewBrowsing* previewBrowsing(const PagePointer& page) override;
    bool ownsAttachment(const PagePointer& page) const;
    // The window's own link preview, else the parts' one.
    LinkPreview& quickLook() const { return m_quickLook ? *m_quickLook : m_parts->quickLook(); }

private:
    RegularWindowHost(std::shared_ptr<RegularHostOwner> owner, std::shared_ptr<RegularWindowParts> parts);
    void openProfile(bool continueWithoutBlocker);
    void opened(const std::shared_ptr<sdk::ChromiumContext>& context, bool continueWithoutBlocker);
    // The window model and its content, shown before the profile opens.
    void buildBoard();
    void buildModel(const std::shared_ptr<sdk::ChromiumContext>& context);
    void openingFailed(const std::string& description, bool blockerStep);
    void openingEnded();
    void completeClose();
    // The camera prompt and the file chooser go when the window closes.
    void withdrawPrompts();
    bool freeForPrompt() const;
    bool activeInCurrentFrame(const std::shared_ptr<PlenixChromiumPage>& adapter) const;

    std::shared_ptr<RegularHostOwner> m_owner;
    std::shared_ptr<RegularWindowParts> m_parts;
    std::shared_ptr<LinkPreview> m_quickLook;
    std::shared_ptr<WindowLinkDestination> m_links;
    // Shared with the window's page adapters, which may outlive the window's host briefly.
    std::shared_ptr<CapturePermission> m_capture;
    sdk::ChromiumUUID m_windowID;
    PlenixChromiumWindow* m_window = nullptr;
    std::map<const sdk::ChromiumPage*, std::pair<std::weak_ptr<sdk::ChromiumPage>, std::weak_ptr<PlenixChromiumPage>>>
        m_pages;
    std::shared_ptr<ProfileSettings> m_settings;
    std::shared_ptr<RegularWindowModel> m_model;
    // The board built ahead of the profile; it becomes `m_model` once the profile is open.
    std::shared_ptr<RegularWindowModel> m_board;
    QPointer<QWidget> m_content;
    bool m_boardBuilt = false;
    // A close waits for the content of a board still opening its library to go.
    bool m_droppingBoard = false;
    BoardPages m_boardPages;
    bool m_opening = false;
    // Runs once the opening under way ends.
    std::function<void()> m_afterOpening;
    bool m_closing = false;
    bool m_awaitingPreviewClose = false;
    std::shared_ptr<SharedPageBudget> m_sharedBudget;
    std::shared_ptr<RegularDownloads> m_downloads;
};

// The application host's side of its regular windows.
std::shared_ptr<RegularHostOwner> regularHostOwner(MainPlenixChromiumHost& host);

} // namespace plenix::host
