#pragma once

// The parts of a regular window that the window host drives but does not build itself: the
// window model, the shared page budget, the content blocker, downloads, dialogs, the file
// chooser, the link preview and the profile settings.

#include "app/host/HostServices.h"
#include "app/host/RuntimeHandlers.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace plenix::sdk {
class ChromiumContext;
class ChromiumDownload;
} // namespace plenix::sdk

namespace plenix::host {

// The page budget all regular windows share: the first window's bridge.
class SharedPageBudget {
public:
    virtual ~SharedPageBudget() = default;
    // A slot (never zero), or the budget's admission message.
    virtual std::expected<std::uint64_t, std::string> reserve(bool preview) = 0;
    virtual void releasePreview(std::uint64_t slot) = 0;
    virtual void releasePrivatePage(std::uint64_t slot) = 0;
};

// One slot of the shared budget, given back once: on `release` or when dropped.
class SharedPageReservation {
public:
    // Throws nothing: a refused reservation is the budget's message.
    static std::expected<std::unique_ptr<SharedPageReservation>, std::string>
    make(const std::shared_ptr<SharedPageBudget>& budget, bool preview);
    ~SharedPageReservation() { release(); }
    SharedPageReservation(const SharedPageReservation&) = delete;
    SharedPageReservation& operator=(const SharedPageReservation&) = delete;

    std::uint64_t slot() const { return m_slot; }
    bool preview() const { return m_preview; }
    void release();

private:
    SharedPageReservation(std::weak_ptr<SharedPageBudget> budget, std::uint64_t slot, bool preview)
        : m_budget(std::move(budget)), m_slot(slot), m_preview(preview)
    {
    }
    std::weak_ptr<SharedPageBudget> m_budget;
    std::uint64_t m_slot = 0;
    bool m_preview = false;
};

// A page of a regular window as its host wraps it: the SDK page with its shared slot.
class PlenixChromiumPage final : public CaptureAdapter {
public:
    PlenixChromiumPage(PagePointer page, bool preview, std::unique_ptr<SharedPageReservation> sharedSlot)
        : m_page(std::move(page)), m_preview(preview), m_sharedSlot(std::move(sharedSlot))
    {
    }
    const PagePointer& page() const { return m_page; }
    bool preview() const { return m_preview; }
    SharedPageReservation* sharedSlot() const { return m_sharedSlot.get(); }
    // The board's id of the page once its frame binds it.
    std::optional<std::uint64_t> pageID() const { return m_pageID; }
    void setPageID(std::optional<std::uint64_t> id) { m_pageID = id; }

    void setRetryDocument(std::shared_ptr<ChromiumCaptureDocument> document) override { m_retry = std::move(document); }
    bool hasRejoinInputMonitor() const override { return m_rejoinMonitor; }
    void installRejoinInputMonitor() override { m_rejoinMonitor = true; }

    // A leave question of the page goes to its leave confirmation, which refuses without one.
    void confirm(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
    {
        if (leaveConfirmation)
            leaveConfirmation(request);
        else if (request)
            request->cancel();
    }
    std::function<void(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&)> leaveConfirmation;
    std::function<void(const PagePointer&)> downloadSourceChanged;
    std::function<void(const PagePointer&)> downloadSourceClosed;

private:
    PagePointer m_page;
    bool m_preview = false;
    std::unique_ptr<SharedPageReservation> m_sharedSlot;
    std::optional<std::uint64_t> m_pageID;
    std::shared_ptr<ChromiumCaptureDocument> m_retry;
    bool m_rejoinMonitor = false;
};

// What the window model asks of its host through its lifetime.
struct RegularWindowModelHandlers {
    std::function<void()> quitCancelled;
    std::function<void(std::function<void(bool)>)> approveQuit;
    std::function<void()> embeddedPagesClosed;
    std::function<void()> finishEmbeddedSession;
};

// The window model with its bridge, as the host reads it.
class RegularWindowModel {
public:
    virtual ~RegularWindowModel() = default;
    virtual bool quitting() const = 0;
    virtual bool hasFocusedWebpage() const = 0;
    // The id of the frame in focus, else of the selected live frame.
    virtual std::optional<std::string> currentFrame() const = 0;
    // The page the bridge shows live in that frame.
    virtual std::shared_ptr<PlenixChromiumPage> activePage(const std::string& frame) const = 0;
    virtual bool showsReleaseConfirmation() const = 0;
    virtual bool showsUnloadConfirmation() const = 0;
    virtual std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t requestID, std::uint64_t openerPageID, bool foreground) = 0;
    // Places an adopted popup page; false when the model refuses it.
    virtual bool adoptLink(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t openerPageID,
                           const std::shared_ptr<AcceptedLink>& link) = 0;
    virtual void presentLinkNotice(sdk::ChromiumUUID id, const std::string& text) = 0;
    virtual void inputNotice(sdk::ChromiumUUID id, const std::string& text) = 0;
    virtual void quit() = 0;
};

// The window's embedded-page factory as the model's bridge calls it.
class PlenixEmbeddedPageFactory {
public:
    virtual ~PlenixEmbeddedPageFactory() = default;
    virtual std::shared_ptr<PlenixChromiumPage> makePage() = 0;
};

class ContentBlocker {
public:
    virtual ~ContentBlocker() = default;
    // Completes with the failure's text when the default filters cannot be installed.
    virtual void installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>& context,
                                        std::function<void(std::optional<std::string> error)> done) = 0;
    virtual bool showsPanel() const = 0;
};

class RegularDownloads {
public:
    virtual ~RegularDownloads() = default;
    // False when the download is refused (at most eight run at once).
    virtual bool admit(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& from, QWidget* in) = 0;
    virtual void prepareToClose(std::function<void(bool)> done) = 0;
    virtual void retireSession() = 0;
    // The page a download came from moved or closed.
    virtual void sourceChanged(const PagePointer& page) = 0;
    virtual void sourceClosed(const PagePointer& page) = 0;
    std::function<bool()> canInteract;
    std::function<void()> capacityNotice;
};

class PageDialogs {
public:
    virtual ~PageDialogs() = default;
    virtual bool showsRequest() const = 0;
    virtual void present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) = 0;
    virtual void finish(bool accept) = 0;
};

class AttachmentPicker {
public:
    virtual ~AttachmentPicker() = default;
    virtual bool holdsRequest() const = 0;
    virtual void present(const std::shared_ptr<ChromiumFileChooserRequest>& request, QWidget* window,
                         std::function<bool(const PagePointer&)> owns) = 0;
    // Closes the chooser; answers its request when that is still unanswered.
    virtual std::shared_ptr<ChromiumFileChooserRequest> dismiss() = 0;
};

class LinkPreview {
public:
    virtual ~LinkPreview() = default;
    // The page the preview shows, if any.
    virtual PagePointer shownPage() const = 0;
    virtual bool closing() const = 0;
    virtual void closeForQuit() = 0;
    virtual void retire() = 0;
    // How the preview gets a page of a profile: none, with the reason, when it cannot.
    using PageMaker = std::function<std::expected<std::shared_ptr<PlenixChromiumPage>, std::string>(
        const std::shared_ptr<sdk::ChromiumContext>& context)>;
    virtual void setPageMaker(PageMaker maker) = 0;
};

class ProfileSettings {
public:
    virtual ~ProfileSettings() = default;
    virtual bool showsSection() const = 0;
    virtual void selectCookies() = 0;
    virtual void finishBeforeClosingProfile(std::function<void()> done) = 0;
};

// The maker of a window's parts.
class RegularWindowParts {
public:
    virtual ~RegularWindowParts() = default;
    virtual ContentBlocker& blocker() = 0;
    virtual RegularDownloads& transfers() = 0;
    virtual PageDialogs& dialogs() = 0;
    virtual AttachmentPicker& attachments() = 0;
    virtual LinkPreview& quickLook() = 0;
    virtual CapturePermission& capturePermission() = 0;
    virtual std::shared_ptr<ProfileSettings> makeSettings(const std::shared_ptr<sdk::ChromiumContext>& context) = 0;
    // The model's bridge asks `pages` for live pages; `sharedBudget` is none for the first window.
    virtual std::shared_ptr<RegularWindowModel> makeModel(PlenixEmbeddedPageFactory& pages,
                                                          const std::shared_ptr<SharedPageBudget>& sharedBudget,
                                                          RegularWindowModelHandlers handlers) = 0;
    // The page budget the model's bridge keeps, which later windows share.
    virtual std::shared_ptr<SharedPageBudget> budgetOf(const RegularWindowModel& model) = 0;
    // The window is key, has no sheet and the application shows no modal window.
    virtual bool freeForPrompt(const QWidget& window) const = 0;
};

} // namespace plenix::host
