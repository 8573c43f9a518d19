#pragma once

// The root content of one browser window, regular or private: the window-wide view state, the
// chrome around the plenix content (theme environment, tint, colour scheme, reactions to the
// window losing key status), the window's theme flow, its event monitor, the close-window menu
// value, and the release and leave-page confirmations. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/plenixes/sheets/PlenixDeletionSheet.h"
#include "app/commandbar/panel/CommandBarHost.h"
#include "app/window/WindowCommands.h"
#include "app/window/WindowFavicons.h"
#include "app/window/content/ContentRules.h"
#include "app/window/content/PlenixContentView.h"
#include "app/window/content/ThemeFlow.h"
#include "app/window/content/WindowTabSwitcher.h"
#include "app/window/content/BoardInputActions.h"
#include "app/window/content/WindowQuickLook.h"

#include <memory>
#include <optional>
#include <vector>

namespace plenix::uikit {
class WindowNotifications;
} // namespace plenix::uikit

namespace plenix::themes {
class ShellSurface;
class SystemThemeAppearance;
} // namespace plenix::themes

namespace plenix::library {
class PlenixLibrarySession;
} // namespace plenix::library

namespace plenix::services {
class FeedbackControl;
class FeedbackPresentation;
class FeedbackSender;
} // namespace plenix::services

class QAction;

namespace plenix::window {
class BrowserModel;
} // namespace plenix::window

namespace plenix::window::content {

class PageUnloadConfirmation;
class DeletionUnloadPrompt;

struct BrowserContentOptions {
    // The window's theme presentation; none makes one with the standard resolver.
    std::unique_ptr<themes::ThemePresentation> theme;
    // The stand-by theme identity; none draws a fresh one.
    std::optional<PlenixIdentity> sessionThemeID;
    // Follow the desktop's settings portal; off, the palette alone tells light from dark.
    bool observeSystemBus = true;
    // The window's library session, which outlives the content; none shows no plenix island.
    library::PlenixLibrarySession* library = nullptr;
    // The window's model, which outlives the content; none opens no command bar.
    BrowserModel* model = nullptr;
    // Where the feedback popover sends reports; none fails every send before anything is made.
    std::shared_ptr<services::FeedbackSender> feedbackIntake;
};

class BrowserContent final : public QWidget, public WindowCommandActions {
    Q_OBJECT
public:
    // `window`, `commands` and `bridge` are borrowed and outlive the content.
    BrowserContent(ContentWindow& window, ContentCommands& commands, ContentBridge& bridge,
        BrowserContentOptions options = {}, QWidget* parent = nullptr);
    ~BrowserContent() override;

    // The window-wide view state of the presentations whose views come later.
    PlenixContentState& state() { return m_state; }
    WindowThemeFlow& themeFlow() { return *m_themeFlow; }
    themes::ThemePresentation& theme() { return *m_theme; }
    PlenixContentView& plenixContent() { return *m_content; }
    const std::optional<Applied>& displayedTheme() const { return m_themeFlow->displayedTheme(); }
    // The accent tint and the preferred colour scheme; none follows the system.
    std::optional<QColor> tint() const { return themeTint(displayedTheme()); }
    std::optional<themes::ThemeMode> preferredColorScheme() const { return themeColorScheme(displayedTheme()); }

    // The close-window menu value; the menus read it from the key window.
    FrameNavigationAction browserWindowClosing();
    // The two confirmations while they are shown.
    QMessageBox* releaseAlert() const { return m_releaseAlert; }
    QMessageBox* leaveAlert() const;
    bool monitorsEvents() const { return m_monitoring; }
    // What the window tells the views inside it.
    uikit::WindowNotifications& notifications() const { return *m_notifications; }

    // Feeds the system's appearance, contrast and transparency into the theme.
    void updateThemeEnvironment();

    // The model of the window's feedback popover, made on first use.
    services::FeedbackPresentation& feedback();
    // The feedback button and popover, made once a theme is displayed in a regular window.
    services::FeedbackControl* feedbackControl() const;
    // Whether the popover edits now; the window's Escape and paste keys go to it then.
    bool feedbackEditing() const;

    // The window's panel, its host view while it is mounted, and the commands that open it.
    commandbar::BrowserPanelPresentation& commandBar() { return *m_commandBar; }
    commandbar::CommandBarHost* commandBarHost() const { return m_commandBarHost; }
    const WindowCommands& windowCommands() const { return *m_windowCommands; }
    // Whether the window's branches may be arranged now, as the frame menus offer it.
    bool allowsBranchEditing() const;
    // The commands that show the bookmarks dock, the tab rail and the downloads, as the
    // focused page's header offers them; none where the window has no such command.
    std::optional<FrameNavigationAction> showBookmarksCommand() const;
    std::optional<FrameNavigationAction> showTabsCommand() const;
    std::optional<FrameNavigationAction> showDownloadsCommand() const;
    // Shows the frame's inspector as a sheet on the window until "Done".
    void inspect(std::shared_ptr<FramePresentation> frame);
    QDialog* inspectorSheet() const { return m_inspectorSheet; }
    // What the window's commands read now, with the content's view state.
    WindowSnapshot commandSnapshot() const;
    // The window stopped being key: a tab activation under way ends, and every panel but a
    // quick look closes.
    void windowResignedKey();
    // The window's recent-tab switcher, its key routing and the menu values it publishes.
    WindowTabSwitcher& tabSwitcher() { return *m_switcher; }
    bool routeTabSwitch(const QEvent& event) { return m_switcher->route(event); }
    TabSwitcherActions tabSwitcherCommands() { return m_switcher->tabSwitcherCommands(); }
    std::optional<FrameNavigationAction> switcherPreviewCommand() { return m_switcher->switcherPreviewCommand(); }
    // The development menu's preview of the command bar, over its fixture rows.
    std::optional<FrameNavigationAction> commandBarPreviewCommand();
    // The window's quick look; the host attaches its link preview once the window has one.
    WindowQuickLook& quickLook() { return *m_quickLook; }
    void setQuickLook(ContentQuickLook* preview);
    // The window's media pickups: switched on and off with the content's state, and the one
    // under way cancelled when they go off, on a plenix change and when the content goes.
    struct MediaPickupGate {
        std::function<void(bool enabled)> enable;
        std::function<void()> cancel;
    };
    void setMediaPickupGate(MediaPickupGate gate);
    // Hands a chosen intent of the opening `generation` on; a stale one is dropped.
    void submitCommandBar(const commandbar::CommandBarIntent& intent, std::int64_t generation);
    // A private window's editor, shown in the panel slot in place of the command bar: made afresh
    // for each opening of the panel, over the whole content, with the panel's dismissal and
    // submission.
    using PrivateEditorMaker = std::function<QWidget*(QWidget* parent, std::function<void()> dismiss,
        std::function<void(const commandbar::CommandBarIntent&, std::int64_t generation)> submit)>;
    void setPrivateEditor(PrivateEditorMaker maker) { m_privateEditor = std::move(maker); }
    QWidget* privateEditorView() const { return m_privateEditorView; }

    // What the window's commands do once their guards hold.
    void openNewTabPanel(const library::PlenixIdentity& plenix, bool privateInput, bool reducedMotion) override;
    void editLocation(const FrameTarget& target, bool reducedMotion) override;
    void reload(const FrameTarget& target) override;
    void returnToPlenix(bool fit) override;
    void finishSwitcher() override;
    void dismissPanel(const std::optional<library::PlenixIdentity>& plenix, bool restoreFocus,
        bool reducedMotion) override;
    void closeQuickLook() override;
    void requestBookmark(const std::optional<std::string>& bookmark) override;
    void focusDownloads() override;
    void closeDownloads() override;
    void installDownloadsHost();
    void openFeedback(std::function<void()> restoreOpener) override;
    void tidyBranch(const library::FrameIdentity& root) override;
    void setKeepsBranchTidy(bool keeps, const FrameTarget& target) override;
    PlenixZoomActions zoomActions(bool reduceMotion) override;

    // The feedback island's actions: the tab a link opened, the frame that blocked a tidy (while
    // the plenix's branches are still at `epoch`), and the undo of a tidy by its offer.
    void switchToOpenedTab(const library::FrameIdentity& tab);
    void showBranchBlocker(const library::FrameIdentity& frame, std::uint64_t epoch);
    void undoBranch(const library::Uuid& offer);
    void installFeedbackIsland(bookmarks::BookmarkAdditionPresentation& presentation);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void appear();
    void disappear();
    void selectionChanged(const std::optional<PlenixIdentity>& previous, const std::optional<PlenixIdentity>& next);
    void commandBarChanged(bool shown);
    void applyDisplayedTheme();
    void refreshFeedbackControl();
    // Where the feedback controls stand and what they show, for the bundle's tests.
    void reportFeedback();
    std::string m_feedbackReport;
    void closeFeedback();
    // The host view is drawn over a picture of the backdrop beneath it, taken once per turn
    // after the theme, the window or the view's place changes.
    void scheduleViewBackdrop();
    void refreshViewBackdrop();
    void refreshReleaseAlert();
    void dismissCommandBar();
    // Opens the theme picker for the plenix once the bar that asked for it has closed.
    void showThemePicker(const library::PlenixIdentity& plenix);
    bool monitorEvent(QObject* watched, QEvent* event);
    // Keys typed while a tab is being shown are kept for its page; other input ends the wait.
    bool routeTabInput(QObject* watched, QEvent* event);
    // The window losing key status, a sheet beginning on it, the window closing and a menu
    // opening or closing anywhere; posted to the views below as the window's notifications.
    void windowNotification(QObject* watched, QEvent* event);
    bool switcherEngaged() const;
    // The chrome's reactions to the window's command availability turning off.
    WindowViewState viewState() const;
    void watchAvailability();
    void availabilityChanged();
    void postAvailability();
    bool inThisWindow(QObject* receiver) const;
    void buildCommandBar();
    void buildTabSwitcher();
    void commandBarPhaseChanged();
    void mountCommandBar();
    // While the panel blocks input the board is disabled, and it takes no clicks while any
    // panel is up.
    void gateBoard();
    void buildQuickLook();
    void focusedFrameChanged();
    // On the next turn, once the window's change has settled.
    void armLinkShortcutSoon();
    std::shared_ptr<commandbar::CommandBarLiveSource> liveCommandSearch() const;

    ContentWindow& m_window;
    ContentCommands& m_commands;
    ContentBridge& m_bridge;
    PlenixContentState m_state;
    std::unique_ptr<themes::ThemePresentation> m_theme;
    themes::SystemThemeAppearance* m_appearance = nullptr;
    std::unique_ptr<WindowThemeFlow> m_themeFlow;
    themes::ShellSurface* m_backdrop = nullptr;
    uikit::WindowNotifications* m_notifications = nullptr;
    PlenixContentView* m_content = nullptr;
    QPointer<QMessageBox> m_releaseAlert;
    QPointer<QDialog> m_inspectorSheet;
    std::unique_ptr<PageUnloadConfirmation> m_leave;
    std::unique_ptr<DeletionUnloadPrompt> m_unloadPrompt;
    library::PlenixLibrarySession* m_library = nullptr;
    BrowserModel* m_model = nullptr;
    // The icons the command bar's rows draw; none without a window model and a library.
    std::shared_ptr<WindowFavicons> m_favicons;
    std::unique_ptr<commandbar::PanelBridge> m_panelBridge;
    std::unique_ptr<commandbar::PanelLibrary> m_panelLibrary;
    commandbar::BrowserPanelPresentation* m_commandBar = nullptr;
    QPointer<commandbar::CommandBarHost> m_commandBarHost;
    PrivateEditorMaker m_privateEditor;
    QPointer<QWidget> m_privateEditorView;
    std::unique_ptr<WindowCommands> m_windowCommands;
    std::unique_ptr<WindowTabSwitcher> m_switcher;
    std::unique_ptr<WindowQuickLook> m_quickLook;
    std::unique_ptr<BoardInputActions> m_boardActions;
    std::shared_ptr<services::FeedbackSender> m_feedbackIntake;
    std::unique_ptr<services::FeedbackPresentation> m_feedback;
    QPointer<services::FeedbackControl> m_feedbackControl;

    MediaPickupGate m_pickupGate;
    bool m_appeared = false;
    bool m_backdropScheduled = false;
    bool m_reduceTransparency = false;
    bool m_monitoring = false;
    QPointer<QWidget> m_watchedWindow;
    std::optional<PlenixIdentity> m_selected;
    bool m_commandBarShown = false;
    std::optional<PlenixIdentity> m_deletionLanding;
    std::vector<library::ObservationToken> m_observations;
    struct Availability {
        bool canUseBookmarkDock = true;
        bool canPresentCommandBar = true;
        bool windowAcceptsCommands = true;
        bool canOfferFeedback = false;
        bool canOfferTheme = false;
        bool mediaPickups = false;
    };
    std::optional<Availability> m_availability;
    library::ObservationToken m_availabilityWatch;
    bool m_availabilityPosted = false;
};

// The window's leave-page confirmation as the plenix deletion sheet hosts it.
class DeletionUnloadPrompt final : public sheets::PlenixUnloadPrompt {
public:
    DeletionUnloadPrompt(ContentWindow& window, ContentCommands& commands);
    void setHostedByDeletion(bool hosted) override;
    QObject* attachConfirmation(QWidget* host) override;

private:
    ContentWindow& m_window;
    ContentCommands& m_commands;
};

// The leave-page confirmation, which the window shows while it is its host and the plenix
// deletion sheet shows while that hosts it.
class PageUnloadConfirmation final : public QObject {
    Q_OBJECT
public:
    PageUnloadConfirmation(QWidget* host, ContentWindow& window, ContentCommands& commands,
        UnloadConfirmationHost enabledFor);
    ~PageUnloadConfirmation() override;
    QMessageBox* alert() const { return m_alert; }

private:
    void refresh();

    QWidget* m_host;
    ContentWindow& m_window;
    ContentCommands& m_commands;
    UnloadConfirmationHost m_enabledFor;
    QPointer<QMessageBox> m_alert;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
