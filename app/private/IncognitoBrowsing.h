#pragma once

// The controller of one private window: the page factory of its bridge over the shared private
// context, the slot reservations on the shared page budget, the preparation of an address
// submission, the close confirmation and the retirement of the window. Main thread only.

#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowParts.h"
#include "app/private/PrivateSession.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace plenix::incognito {

// The window model of a private window with its bridge and its in-memory library session, as
// the controller drives it.
class PrivateWindowModel {
public:
    virtual ~PrivateWindowModel() = default;
    // The bridge runs `closed` once it has closed all its pages.
    virtual void setPagesDidClose(std::function<void()> closed) = 0;
    // The library session runs `emptied` when the private plenix has no tabs left.
    virtual void setPlenixEmptied(std::function<void()> emptied) = 0;
    virtual std::size_t frameCount() const = 0;
    // Closes every page of the bridge; false when a page's leave prompt kept it open.
    virtual void closeAllPages(std::function<void(bool allClosed)> done) = 0;
    // The bridge asks the controller for no more pages.
    virtual void detachPageFactory() = 0;
    virtual void clearUndo() = 0;
    // The library session's last work, done once it has finished.
    virtual void finishContent(std::function<void()> done) = 0;
    // A short notice in the window's feedback island.
    virtual void inputNotice(platform::Uuid id, const std::string& text) = 0;
};

// The private window itself, as its controller reaches it.
class PrivateWindowSurface {
public:
    virtual ~PrivateWindowSurface() = default;
    // The window's normal close path, which runs the close confirmation.
    virtual void performClose() = 0;
    // Cancels link drops still landing; `done` once they have settled.
    virtual void cancelLinkDrops(std::function<void()> done) { done(); }
};

// The window's link preview, as the close and the retirement reach it.
class PrivateLinkPreview {
public:
    virtual ~PrivateLinkPreview() = default;
    // Closes a shown page for quitting; false when that page refused to close.
    virtual void closeForQuit(std::function<void(bool closed)> done) = 0;
    virtual void retire() = 0;
};

enum class SubmissionTarget { newTab, replace };

// The window as a page's script dialog finds it.
struct DialogScene {
    bool pageIsTheWindows = false;
    bool windowKey = false;
    bool sheet = false;
    // The page is the one the user sees: the link preview's, else the active page.
    bool pageIsShown = false;
    bool leavePage = false;
};

// The window as a popup finds it when it asks to open.
struct PopupScene {
    bool userGesture = false;
    bool windowKey = false;
    bool sheet = false;
    bool dialogShown = false;
    // The command bar's panel or another overlay takes the window's input.
    bool overlayInput = false;
    bool openerIsActivePage = false;
    bool previewShowsPage = false;
    bool openerIsPreviewPage = false;
    bool previewClosing = false;
    bool openerSuppressed = false;
    // A new foreground or background tab.
    bool tabDisposition = false;
};

// The window as a camera or microphone question finds it each time it wants to act on its request.
struct CaptureScene {
    // The controller's window still has the page and the frame the question was made for.
    bool targetAlive = false;
    // The window's content is on screen for the question.
    bool shellAvailable = false;
    bool windowKey = false;
    bool applicationActive = false;
    bool sheetOrModal = false;
    bool previewShowsPage = false;
    bool dialogShown = false;
    bool pageIsActive = false;
    // Focus mode is as it was when the question was made, on the same frame.
    bool sameFocusMode = false;
    bool sameFrameShown = false;
    // The page's view is in this window, shown and not clipped away.
    bool viewInWindow = false;
    bool viewVisible = false;
};

// The window as Undo and Redo of its own steps find it.
struct ChromeUndoScene {
    // The command bar's panel takes the window's input.
    bool overlayInput = false;
    bool previewShowsPage = false;
    // The keyboard is in a text field, or inside the active page.
    bool textFocused = false;
    bool focusInActivePage = false;
};

// Why a submission cannot go on: cancellation, which the editor does not show, or the sentence
// the editor shows.
struct SubmissionFailure {
    std::string message;
    bool operator==(const SubmissionFailure&) const = default;
};
using SubmissionError = std::variant<SessionCancelled, SubmissionFailure>;

inline constexpr const char* privateSessionFailure =
    "Couldn\u2019t open a private session. Press Return to retry or close this window.";

struct IncognitoBrowsingParts {
    std::shared_ptr<ChromiumSession> session;
    // The page budget every window shares; none leaves the pages without shared slots.
    std::shared_ptr<host::SharedPageBudget> budget;
    std::shared_ptr<host::ChromiumPreviewCaptures> captures;
    // The window's camera and microphone flow over the private rules.
    std::shared_ptr<host::CapturePermission> capturePermission;
    std::shared_ptr<host::PrivatePDFExport> fileExport;
    std::shared_ptr<host::LinkDestinationPresentation> links;
    std::function<void()> openWindow;
    // Where the empty-plenix close runs, on the next turn.
    platform::Executor* mainQueue = nullptr;
};

class IncognitoBrowsing final : public host::PlenixEmbeddedPageFactory,
                                public std::enable_shared_from_this<IncognitoBrowsing> {
public:
    static std::shared_ptr<IncognitoBrowsing> create(IncognitoBrowsingParts parts);

    const platform::Uuid& id() const { return m_id; }
    const std::shared_ptr<ChromiumSession>& session() const { return m_parts.session; }
    const IncognitoBrowsingParts& parts() const { return m_parts; }
    bool closingWindow() const { return m_closingWindow; }
    bool retired() const { return m_retired; }
    bool hasContext() const { return m_context != nullptr; }

    // Joins the window's model, window and link preview; the model's callbacks hold the
    // controller weakly.
    void attach(std::shared_ptr<PrivateWindowModel> model, std::weak_ptr<PrivateWindowSurface> window,
        std::shared_ptr<PrivateLinkPreview> preview = nullptr);

    // None before a submission obtained the private context, while closing and once retired.
    std::shared_ptr<host::PlenixChromiumPage> makePage() override;
    // The link preview's page in `context`; fails closed unless it is the window's context.
    std::expected<std::shared_ptr<host::PlenixChromiumPage>, std::string> makePreviewPage(
        const std::shared_ptr<sdk::ChromiumContext>& context);
    // The adapter the window made or adopted for an engine page, while both live.
    std::shared_ptr<host::PlenixChromiumPage> adapterOf(const host::PagePointer& page) const;

    // Whether a page's script dialog shows; otherwise it is cancelled.
    bool showsDialog(const DialogScene& scene) const;
    // Whether a popup of one of the window's pages may open.
    bool permitsPopup(const PopupScene& scene) const;
    // Whether Undo and Redo reach the window's own undo manager; otherwise they go on to the
    // field or the page that has the keyboard.
    bool usesChromeUndo(const ChromeUndoScene& scene) const;
    // Whether a camera or microphone question of one of the window's pages may act now.
    bool captureEligible(const CaptureScene& scene) const;
    // Makes a popup of the window's `opener` one of the window's pages, moved into the window
    // when the engine made it for another; none when it cannot be, with the page closed and the
    // reason shown as a notice.
    std::shared_ptr<host::PlenixChromiumPage> adopt(const host::PagePointer& page,
        const std::shared_ptr<host::PlenixChromiumPage>& opener);

    // Obtains the private context on first use and, for a new tab, checks that a slot is free.
    void prepareSubmission(SubmissionTarget target, std::function<void(std::expected<void, SubmissionError>)> done,
        sdk::ChromiumCancellation cancellation = sdk::ChromiumCancellation::none());
    // Whether the window may close now, closing its pages on the way.
    void confirmWindowClose(std::function<void(bool)> done);
    // Tears the controller down; the task finishes once everything the window started has.
    std::shared_ptr<SessionTask> retire();

private:
    explicit IncognitoBrowsing(IncognitoBrowsingParts parts);
    std::expected<std::shared_ptr<host::PlenixChromiumPage>, std::string>
    wrap(const std::shared_ptr<sdk::ChromiumContext>& context, bool preview);
    // A slot on the shared budget; none without one.
    std::expected<std::unique_ptr<host::SharedPageReservation>, std::string> reserve(bool preview);
    std::shared_ptr<host::PlenixChromiumPage> adapt(const host::PagePointer& page, bool preview,
        std::unique_ptr<host::SharedPageReservation> reservation);
    void endConfirmation(const std::function<void(bool)>& done, bool answer);
    void plenixEmptied();

    IncognitoBrowsingParts m_parts;
    platform::Uuid m_id = platform::Uuid::random();
    std::shared_ptr<sdk::ChromiumContext> m_context;
    std::shared_ptr<PrivateWindowModel> m_model;
    std::weak_ptr<PrivateWindowSurface> m_window;
    std::shared_ptr<PrivateLinkPreview> m_preview;
    bool m_closingWindow = false;
    bool m_retired = false;
    bool m_plenixClosed = false;
    std::map<const sdk::ChromiumPage*,
        std::pair<std::weak_ptr<sdk::ChromiumPage>, std::weak_ptr<host::PlenixChromiumPage>>>
        m_pages;
};

} // namespace plenix::incognito
