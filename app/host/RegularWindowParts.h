#pragma once

// The parts of a regular window that the window host drives but does not build itself: the
// window model, the shared page budget, the content blocker, downloads, dialogs, the file
// chooser, the link preview and the profile settings.

#include "app/host/HostServices.h"
#include "app/host/PagePickup.h"
#include "app/host/PlenixChromiumPage.h"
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

namespace plenix::downloads {
class DownloadShelf;
struct SavedDownloadFile;
} // namespace plenix::downloads

namespace plenix::platform {
class Uuid;
}

namespace plenix::settings {
class SettingsSectionSource;
}

namespace plenix::host {

class UsageStatistics;
class WindowLinkDestination;

// What the window model asks of its host through its lifetime.
struct RegularWindowModelHandlers {
    std::function<void()> quitCancelled;
    std::function<void(std::function<void(bool)>)> approveQuit;
    std::function<void()> embeddedPagesClosed;
    std::function<void()> finishEmbeddedSession;
    std::function<void(const std::string& unsaved, std::function<void(bool closeAnyway)> answer)> unsavedChanges;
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
    // The frame the page is shown in, as "plenix:frame", or none.
    virtual std::optional<std::string> frameOf(const PlenixChromiumPage&) const { return std::nullopt; }
    virtual bool showsReleaseConfirmation() const = 0;
    virtual bool showsUnloadConfirmation() const = 0;
    virtual std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t requestID, std::uint64_t openerPageID,
        bool foreground) = 0;
    // Places an adopted popup page; false when the model refuses it.
    virtual bool adoptLink(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t openerPageID,
        const std::shared_ptr<AcceptedLink>& link) = 0;
    virtual void presentLinkNotice(sdk::ChromiumUUID id, const std::string& text) = 0;
    virtual void inputNotice(sdk::ChromiumUUID id, const std::string& text) = 0;
    virtual void quit() = 0;
    // The model's library is still opening: nothing of the user's is in it yet.
    virtual bool libraryOpening() const { return false; }
    // What the window's pickups reach: the bridge with its board, the library session's drops
    // and the profile's usage statistics; none leaves pickups without a place to land.
    virtual std::shared_ptr<PickupBridge> pickupBridge() const { return nullptr; }
    virtual std::shared_ptr<PickupDropLibrary> dropLibrary() const { return nullptr; }
    virtual std::shared_ptr<UsageStatistics> usageStatistics() const { return nullptr; }
    // The window feedback tells of a saved download.
    virtual void downloadSaved(const platform::Uuid&, const downloads::SavedDownloadFile&) { }
    // Brings the frame of the page with this native id back to the front, while `valid` holds.
    virtual void returnToDownloadSource(std::uint64_t /*pageID*/, std::function<bool()> /*valid*/) { }
};

// The window's embedded-page factory as the model's bridge calls it.
class PlenixEmbeddedPageFactory {
public:
    virtual ~PlenixEmbeddedPageFactory() = default;
    virtual std::shared_ptr<PlenixChromiumPage> makePage() = 0;
    // True when pages cannot be made yet but soon can: `resume` runs once they can, or are refused.
    virtual bool deferPage(std::function<void()> /*resume*/) { return false; }
};

class ContentBlocker {
public:
    virtual ~ContentBlocker() = default;
    // Completes with the failure's text when the default filters cannot be installed.
    virtual void installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>& context,
        std::function<void(std::optional<std::string> error)> done) = 0;
    virtual bool showsPanel() const = 0;
    // The page the blocker acts on now, if any.
    virtual PagePointer page() const = 0;
    // Drops the blocker's pending work and panel and makes `forPage` its page.
    virtual void invalidate(const PagePointer& forPage) = 0;
    // The frame anchor the blocker's panel is shown at, if any.
    virtual QWidget* toolbarAnchor() const { return nullptr; }
    virtual void setToolbarAnchor(QWidget*) { }
};

// The downloads controller of one regular window, as its host drives it.
class RegularDownloads {
public:
    using ClickReader = PlenixChromiumPage::ClickReader;
    using SavedFeedback = std::function<void(const platform::Uuid& transfer, const downloads::SavedDownloadFile& file)>;

    virtual ~RegularDownloads() = default;
    // False when the download is refused (at most eight run at once). `click` yields the point
    // of the click that started the download, in the window.
    virtual bool admit(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& from, QWidget* in,
        std::optional<ClickReader> click, SavedFeedback feedback, std::function<void()> returnToPage) = 0;
    virtual void prepareToClose(std::function<void(bool)> done) = 0;
    virtual void retireSession() = 0;
    // The page a download came from moved or closed.
    virtual void sourceChanged(const PagePointer& page) = 0;
    virtual void sourceClosed(const PagePointer& page) = 0;
    // The window's shelf, which its model shows; none without one.
    virtual std::shared_ptr<downloads::DownloadShelf> shelf() const { return nullptr; }
    // The question before the window closes shows over `window` while it is asked.
    virtual void present(QWidget* /*window*/) { }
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
    // The profile's usage statistics, whose section the settings list when given.
    virtual void setUsage(std::shared_ptr<settings::SettingsSectionSource>) { }
    // The process's update check, whose "Updates" section the settings list when given.
    virtual void setUpdates(std::shared_ptr<settings::SettingsSectionSource>) { }
};

// The maker of a window's parts.
class RegularWindowParts {
public:
    virtual ~RegularWindowParts() = default;
    virtual ContentBlocker& blocker() = 0;
    // One downloads controller for each window.
    virtual std::shared_ptr<RegularDownloads> makeDownloads() = 0;
    virtual PageDialogs& dialogs() = 0;
    virtual AttachmentPicker& attachments() = 0;
    virtual LinkPreview& quickLook() = 0;
    // Each window's own link preview; none leaves the window with the parts' one.
    virtual std::shared_ptr<LinkPreview> makeQuickLook() { return nullptr; }
    // Joins the window's link preview and link destination to the content `makeContent` made
    // for `model`.
    virtual void attachWindowParts(QWidget* /*content*/, RegularWindowModel& /*model*/,
        const std::shared_ptr<LinkPreview>& /*preview*/, const std::shared_ptr<WindowLinkDestination>& /*links*/)
    {
    }
    // Joins the window's camera and microphone permission to the content made for `model`.
    virtual void attachCapture(QWidget* /*content*/, RegularWindowModel& /*model*/, CapturePermission& /*capture*/) { }
    virtual CapturePermission& capturePermission() = 0;
    // Each window's own camera and microphone permission; none leaves the window with the parts' one.
    virtual std::shared_ptr<CapturePermission> makeCapturePermission() { return nullptr; }
    virtual std::shared_ptr<ProfileSettings> makeSettings(const std::shared_ptr<sdk::ChromiumContext>& context) = 0;
    // The model's bridge asks `pages` for live pages; `sharedBudget` is none for the first window.
    // The model shows `downloads`, the shelf of the window's downloads controller.
    virtual std::shared_ptr<RegularWindowModel> makeModel(PlenixEmbeddedPageFactory& pages,
        const std::shared_ptr<SharedPageBudget>& sharedBudget, RegularWindowModelHandlers handlers,
        std::shared_ptr<downloads::DownloadShelf> downloads) = 0;
    // What the window shows over its model; the window takes the widget.
    virtual QWidget* makeContent(RegularWindowModel& model) = 0;
    // Runs `shown` once `content` has drawn its first picture on screen, so that work that blocks
    // the main thread waits behind that picture; at once by default.
    virtual void whenShown(QWidget* /*content*/, std::function<void()> shown) { shown(); }
    // Joins the profile's settings, made once the profile is open, to the content made earlier.
    virtual void attachSettings(QWidget* /*content*/, ProfileSettings& /*settings*/) { }
    // The page budget the model's bridge keeps, which later windows share.
    virtual std::shared_ptr<SharedPageBudget> budgetOf(const RegularWindowModel& model) = 0;
    // The window is key, has no sheet and the application shows no modal window.
    virtual bool freeForPrompt(const QWidget& window) const = 0;
};

} // namespace plenix::host
