/*
 * Assembles a browser window's content widget and keeps its panels, alerts, theme and commands in
 * step with the window's state. Observed values and Qt events lead to availabilityChanged, which
 * takes a snapshot, compares it with the previous availability and enables, disables or cancels
 * the parts it affects. Command bar, tab switcher and quick look share one panel presentation; its
 * phase changes decide which view is mounted and whether the board takes input. Application-wide
 * monitoring runs only between appear and disappear, and a new appearance starts from a fresh
 * baseline. Much of the work is queued for a later turn, guarded by QPointer where the callback
 * could outlive the widget.
 */
#include "app/window/content/BrowserContent.h"

#include "app/window/content/ContentDownloads.h"
#include "app/frames/rail/FrameNavigationBar.h"

#include "app/bookmarks/dock/BookmarksDock.h"
#include "app/window/content/BranchNotices.h"

#include "app/frames/actions/FrameInspector.h"
#include "app/uikit/ChromeDialog.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/content/SessionPanelLibrary.h"
#include "app/services/feedback/FeedbackControl.h"
#include "app/services/feedback/FeedbackPresentation.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/plenixes/island/PlenixIsland.h"
#include "app/plenixes/themes/views/ShellSurface.h"
#include "app/plenixes/themes/views/SystemThemeAppearance.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/uikit/WindowNotifications.h"
#include "app/window/BrowserModel.h"
#include "native/bridge/BrowserBridge.h"
#include "platform/Log.h"
#include "platform/qt/MainQueue.h"
#include "platform/qt/WorkerPool.h"

#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>
#include <QWindow>

namespace plenix::window::content {

namespace {

// The switch has no default label, so a compiler can warn when a role is added. A value outside
// the enumeration falls through to the reject role, the one that commits to nothing.
QMessageBox::ButtonRole roleOf(AlertButton::Role role)
{
    switch (role) {
    case AlertButton::Role::cancel:
        return QMessageBox::RejectRole;
    case AlertButton::Role::defaultAction:
        return QMessageBox::AcceptRole;
    case AlertButton::Role::destructive:
        return QMessageBox::DestructiveRole;
    }
    return QMessageBox::RejectRole;
}

// A window-modal alert; `finished` hears the index of the button chosen, or none when the
// alert went without one (Escape, closed from outside).
QMessageBox* openAlert(QWidget* host, const AlertContent& alert, const char* name,
    std::function<void(std::optional<std::size_t> chosen)> finished)
{
    // The box deletes itself once closed, so callers must not delete it and must drop their
    // pointer in the finished callback. It is shown with open, which returns at once; the choice
    // arrives later through that callback.
    auto* box = new QMessageBox(host);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(QString::fromStdString(alert.title));
    box->setInformativeText(QString::fromStdString(alert.message));
    // Buttons are kept in the order of alert.buttons, because QMessageBox may lay them out
    // differently by role and platform. The index reported is therefore the position in the
    // content, and callers can rely on 1 meaning the second button given.
    std::vector<QAbstractButton*> buttons;
    for (const AlertButton& button : alert.buttons) {
        QPushButton* made = box->addButton(QString::fromStdString(button.text), roleOf(button.role));
        if (button.role == AlertButton::Role::cancel)
            box->setEscapeButton(made);
        if (button.role == AlertButton::Role::defaultAction)
            box->setDefaultButton(made);
        buttons.push_back(made);
    }
    // The signal's own integer is ignored and the clicked button is looked up instead. If nothing
    // matches, chosen stays empty. The property is read at this point so that a close made by the
    // program does not count as an answer from the user.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, finished = std::move(finished)](int) {
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (box->clickedButton() == buttons[i])
                chosen = i;
        }
        if (!box->property("closedFromOutside").toBool())
            finished(chosen);
    });
    box->open();
    return box;
}

// Closes an alert without running its callback. The property must be set before done, because done
// emits finished synchronously and the handler checks it there. A null box is accepted, so callers
// need not know whether an alert is open.
void closeQuietly(QMessageBox* box)
{
    if (!box)
        return;
    box->setProperty("closedFromOutside", true);
    box->done(QMessageBox::Cancel);
}

void call(const std::function<void()>& action)
{
    if (action)
        action();
}

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// Translates the panel's own phase into the window's enumeration, so that snapshots and view state
// do not depend on the command bar's type. A value outside the enumeration counts as hidden.
PanelPhase panelPhase(commandbar::BrowserPanelPresentation::Phase phase)
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    switch (phase) {
    case Phase::hidden:
        return PanelPhase::hidden;
    case Phase::opening:
        return PanelPhase::opening;
    case Phase::visible:
        return PanelPhase::visible;
    case Phase::closing:
        return PanelPhase::closing;
    }
    return PanelPhase::hidden;
}

const char* phaseName(PanelPhase phase)
{
    switch (phase) {
    case PanelPhase::hidden:
        return "hidden";
    case PanelPhase::opening:
        return "opening";
    case PanelPhase::visible:
        return "visible";
    case PanelPhase::closing:
        return "closing";
    }
    return "hidden";
}

// The command bar's variables from the window's switches, read once when its model was made;
// none without a model.
commandbar::CommandBarSession::Environment commandBarEnvironment(const BrowserModel* model)
{
    // Outside test mode the map stays empty. Inside it, only the variables the model holds a value
    // for are added, and a delay of false is expressed by leaving its variable out.
    commandbar::CommandBarSession::Environment environment;
    if (!model || !model->isTestMode())
        return environment;
    environment.emplace("PLENIX_TEST_MODE", "1");
    if (const auto& recents = model->testCommandBarRecents())
        environment.emplace("PLENIX_TEST_COMMAND_BAR_RECENTS", *recents);
    if (model->testDelaysCommandCovers())
        environment.emplace("PLENIX_TEST_DELAY_COMMAND_COVERS", "1");
    return environment;
}

// The command bar's artwork over the window's favicons; the lookups hold them weakly, as the
// rows may outlive the content for a turn.
commandbar::ArtworkLookups artworkLookups(const std::shared_ptr<WindowFavicons>& favicons,
    const std::shared_ptr<WindowLibrarySession>& session)
{
    const std::weak_ptr<WindowFavicons> held = favicons;
    commandbar::ArtworkLookups lookups;
    // Archive favicons come from the library session, the other lookups from the window's
    // favicons. The image is returned by value, so it stays usable after the artwork that held it
    // is released. If the session, the artwork or the favicon is missing, the result is none.
    lookups.archiveFavicon = [library = std::weak_ptr<WindowLibrarySession>(session)](
                                 const library::FrameIdentity& frame) -> std::optional<QImage> {
        const auto reach = library.lock();
        const auto artwork = reach ? reach->artworkForArchive(frame, std::nullopt) : nullptr;
        const auto& favicon = artwork ? artwork->favicon.get() : nullptr;
        return favicon ? std::optional(*favicon) : std::nullopt;
    };
    lookups.frameFavicon = [held](const library::FrameIdentity& frame, const std::optional<std::string>& address) {
        const auto reach = held.lock();
        return reach ? reach->favicon(frame, address) : std::nullopt;
    };
    lookups.visitFavicon = [held](const commandbar::CommandBarVisit& visit) {
        const auto reach = held.lock();
        return reach ? reach->favicon(visit.document.frame, visit.address) : std::nullopt;
    };
    lookups.savedFavicon = [held](const std::string& address) {
        const auto reach = held.lock();
        return reach ? reach->savedFavicon(address) : std::nullopt;
    };
    // If the favicons are already gone, done is not called, so a caller must not wait for it to
    // finish its own work.
    lookups.prepare = [held](const std::string& address, std::function<void()> done) {
        if (const auto reach = held.lock())
            reach->prepare(address, std::move(done));
    };
    return lookups;
}

} // namespace

// One of these exists for the window and another for a deletion prompt. Both watch the same flag,
// and the host value decides which of them may ask, so a single question does not open two alerts.
// The direct refresh at the end catches a question that was already pending before the
// subscriptions existed.
PageUnloadConfirmation::PageUnloadConfirmation(QWidget* host, ContentWindow& window, ContentCommands& commands,
    UnloadConfirmationHost enabledFor)
    : QObject(host)
    , m_host(host)
    , m_window(window)
    , m_commands(commands)
    , m_enabledFor(enabledFor)
{
    m_observations.push_back(m_window.showsUnloadConfirmation.subscribe([this] { refresh(); }));
    m_observations.push_back(m_window.unloadConfirmationHost.subscribe([this] { refresh(); }));
    refresh();
}

PageUnloadConfirmation::~PageUnloadConfirmation()
{
    closeQuietly(m_alert);
}

// Brings the alert into line with the two observed values. It does nothing when the alert's
// presence already matches, so it can run after each notification: with an alert open and the
// question still pending, shown and m_alert are both true and it returns.
void PageUnloadConfirmation::refresh()
{
    const bool enabled = m_window.unloadConfirmationHost.peek() == m_enabledFor;
    const bool shown = showsLeaveConfirmation(enabled, m_window.showsUnloadConfirmation.peek());
    if (shown == static_cast<bool>(m_alert))
        return;
    // The question was withdrawn or moved to the other host. The alert closes quietly, so
    // confirmLeavingPage does not hear an answer nobody gave.
    if (!shown) {
        closeQuietly(m_alert);
        m_alert = nullptr;
        return;
    }
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug("The window asks \"" + leaveConfirmation().title + "\"");
    m_alert =
        openAlert(m_host, leaveConfirmation(), "window.leaveConfirmation", [this](std::optional<std::size_t> chosen) {
            // The pointer is dropped before the command runs. A refresh that the command sets off
            // then sees no alert, instead of trying to close the box that is just finishing.
            m_alert = nullptr;
            // The first button stays; any dismissal without a choice stays too.
            const bool leave = chosen == std::size_t(1);
            // The host is compared again at the moment of the answer, since it may have changed
            // while the alert was open; an answer for a host that no longer owns the question is
            // dropped.
            if (m_commands.confirmLeavingPage && m_window.unloadConfirmationHost.peek() == m_enabledFor)
                m_commands.confirmLeavingPage(leave);
        });
    // Where its buttons are, once it is placed, for the bundle's tests.
    QTimer::singleShot(100, m_alert, [alert = m_alert, host = m_host] {
        static const platform::Log log("local.plenix.browser", "Host");
        if (!alert || !log.isEnabled(platform::LogLevel::debug))
            return;
        std::string line = "Leave-page confirmation on " + host->objectName().toStdString();
        for (QAbstractButton* button : alert->buttons()) {
            const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
            line += ", \"" + button->text().toStdString() + "\" at " + std::to_string(r.x()) + ","
                + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
        }
        log.debug(line);
    });
}

DeletionUnloadPrompt::DeletionUnloadPrompt(ContentWindow& window, ContentCommands& commands)
    : m_window(window)
    , m_commands(commands)
{
}

// Hands the pending question from one alert to the other by changing the host value. Both
// PageUnloadConfirmation instances observe it, so the one that lost the role closes its alert and
// the one that gained it opens its own.
void DeletionUnloadPrompt::setHostedByDeletion(bool hosted)
{
    if (m_commands.setUnloadConfirmationHost)
        m_commands.setUnloadConfirmationHost(
            hosted ? UnloadConfirmationHost::plenixDeletion : UnloadConfirmationHost::window);
}

// The returned object is a child of host and goes with it, and its destructor closes an alert that
// is still open.
QObject* DeletionUnloadPrompt::attachConfirmation(QWidget* host)
{
    return new PageUnloadConfirmation(host, m_window, m_commands, UnloadConfirmationHost::plenixDeletion);
}

BrowserContent::BrowserContent(ContentWindow& window, ContentCommands& commands, ContentBridge& bridge,
    BrowserContentOptions options, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_commands(commands)
    , m_bridge(bridge)
    , m_theme(options.theme ? std::move(options.theme) : std::make_unique<themes::ThemePresentation>())
{
    setObjectName(QStringLiteral("window.content"));
    setMinimumSize(PlenixContentView::minimumWidth, PlenixContentView::minimumHeight);
    // Before any view below looks for it.
    m_notifications = new uikit::WindowNotifications(this);
    uikit::ViewEnvironment::setValue<uikit::WindowNotificationsKey>(this, m_notifications);
    m_appearance = options.observeSystemBus ? new themes::SystemThemeAppearance(this)
                                            : new themes::SystemThemeAppearance(std::nullopt, this);
    // Reduced motion is passed as a function, so the theme flow can ask for the setting when it
    // needs it and a later change counts without rebuilding the flow. A missing session theme
    // becomes a default identity.
    m_themeFlow = std::make_unique<WindowThemeFlow>(
        *m_theme, m_bridge, m_window, [this] { return uikit::accessibilityReduceMotion(this); },
        options.sessionThemeID.value_or(PlenixIdentity {}));

    m_content = new PlenixContentView(m_window, m_commands, m_bridge, m_state, this);
    connect(m_content, &PlenixContentView::trailingUtilitiesBuilt, this, [this] { refreshFeedbackControl(); });
    // The picker's state is the island's own, not an observed property.
    connect(m_content, &PlenixContentView::themePickerChanged, this, [this] { postAvailability(); });
    // The prompt is made before setIslandLibrary because the island receives a plain pointer to
    // it. The same holds for the theme, which the content view is also only lent.
    m_unloadPrompt = std::make_unique<DeletionUnloadPrompt>(m_window, m_commands);
    m_content->setIslandLibrary(options.library, m_theme.get(), m_unloadPrompt.get());
    m_library = options.library;
    if (m_library)
        m_panelLibrary = std::make_unique<SessionPanelLibrary>(*m_library);
    m_model = options.model;
    installDownloadsHost();
    m_feedbackIntake = std::move(options.feedbackIntake);
    if (m_model && m_model->windowFeedback().presentation())
        installFeedbackIsland(*m_model->windowFeedback().presentation());
    // Favicons need both a model and a library. They are held by shared pointer so that the
    // command bar's lookups can keep weak references to them.
    if (m_model && m_library)
        m_favicons = std::make_shared<WindowFavicons>(*m_model, m_library->weak_from_this());
    // The command bar comes first: the tab switcher and the quick look copy the m_commandBar
    // pointer into their own setup and would otherwise be given a pointer that is not yet set.
    buildCommandBar();
    buildTabSwitcher();
    buildQuickLook();
    m_leave = std::make_unique<PageUnloadConfirmation>(this, m_window, m_commands, UnloadConfirmationHost::window);

    connect(m_themeFlow.get(), &WindowThemeFlow::displayedThemeChanged, this, &BrowserContent::applyDisplayedTheme);
    connect(m_appearance, &themes::SystemThemeAppearance::modeChanged, this, [this] { updateThemeEnvironment(); });
    // A notification carries no old value, so the last selection is remembered here and handed on
    // as the previous one. When the library is gone the selection counts as none, whatever the
    // observed value still says.
    m_selected = m_window.selected.peek();
    m_observations.push_back(m_window.selected.subscribe([this] {
        const auto previous = m_selected;
        m_selected = m_window.hasLibrary.peek() ? m_window.selected.peek() : std::nullopt;
        selectionChanged(previous, m_selected);
    }));
    // The landing is recognised by its falling edge: the flag was set at the last notification and
    // is clear now. A change from false to true only updates the remembered value.
    m_deletionLanding = m_window.deletionLanding.peek();
    m_observations.push_back(m_window.deletionLanding.subscribe([this] {
        const bool landed = m_deletionLanding && !m_window.deletionLanding.peek();
        m_deletionLanding = m_window.deletionLanding.peek();
        if (landed)
            m_themeFlow->land();
    }));
    m_observations.push_back(m_state.switcher.subscribe([this] { availabilityChanged(); }));
    // A change of the frame in focus mode closes the feedback popover.
    m_observations.push_back(m_window.hasFocusedWebpage.subscribe([this] { closeFeedback(); }));
    if (m_model)
        m_observations.push_back(m_model->focusedWebpage.subscribe([this] { focusedFrameChanged(); }));
    m_observations.push_back(m_state.swipeActive.subscribe([this] { availabilityChanged(); }));
    // Four phases are reduced to shown or not shown for commandBarChanged, so opening followed by
    // visible calls it once, while availability is worked out again at each phase.
    m_observations.push_back(m_state.commandBar.subscribe([this] {
        const bool shown = m_state.commandBar.peek() != PanelPhase::hidden;
        if (shown != m_commandBarShown) {
            m_commandBarShown = shown;
            commandBarChanged(shown);
        }
        availabilityChanged();
    }));
    // Subscribing reports later changes, so the call below handles a release question that was
    // already pending when the widget was made.
    m_observations.push_back(m_window.showsReleaseConfirmation.subscribe([this] { refreshReleaseAlert(); }));
    refreshReleaseAlert();
    // The view and the surface holding it may move within this widget.
    if (QWidget* hostView = m_bridge.hostView()) {
        hostView->installEventFilter(this);
        if (hostView->parentWidget() && hostView->parentWidget() != this)
            hostView->parentWidget()->installEventFilter(this);
    }
}

// Teardown runs while the members are still there. Hiding that happens inside QWidget's destructor
// would no longer reach this class's hideEvent, so the work of disappear has to be done from here.
BrowserContent::~BrowserContent()
{
    // The binding's commands outlive the window's commands they reach.
    m_commands.newTabCommand = nullptr;
    // Returns at once if the widget was already hidden, since disappear checks m_appeared;
    // otherwise it ends the monitoring and panels that use the members destroyed after this body.
    disappear();
    // The feedback views reach the model, which goes with the members.
    delete m_feedbackControl.data();
    // Both alerts are closed quietly, so destroying the window neither releases a page nor answers
    // the leave question.
    closeQuietly(m_releaseAlert);
    m_leave.reset();
    // The sheet clears the view state as it goes, which must still be there.
    delete m_inspectorSheet;
}

QMessageBox* BrowserContent::leaveAlert() const
{
    return m_leave->alert();
}

// Splits the close command into two moments: whether it is enabled is fixed from the values now,
// while the action looks up the host view and its window when it runs. The action holds a QPointer
// because a menu or shortcut may keep it longer than this widget lives.
FrameNavigationAction BrowserContent::browserWindowClosing()
{
    CloseWindowInputs inputs;
    inputs.commandBarShown = m_state.commandBar.peek() != PanelPhase::hidden;
    inputs.hasLibrary = m_window.hasLibrary.peek();
    inputs.canEdit = m_window.canEdit.peek();
    inputs.showsUnloadConfirmation = m_window.showsUnloadConfirmation.peek();
    inputs.swipeActive = m_state.swipeActive.peek();
    const QPointer<BrowserContent> self = this;
    return {closeWindowEnabled(inputs), [self] {
                if (!self)
                    return;
                // The host view's window is the browser window; a view in no window closes nothing.
                QWidget* hostView = self->m_bridge.hostView();
                if (!hostView || !hostView->parentWidget())
                    return;
                // A performClose command, when given, takes the place of closing the window
                // directly; it is one or the other, so the window is not asked to close twice.
                if (self->m_commands.performClose)
                    self->m_commands.performClose();
                else
                    hostView->window()->close();
            }};
}

void BrowserContent::updateThemeEnvironment()
{
    // Linux desktops publish no increased-contrast setting, so contrast stays normal.
    m_reduceTransparency = uikit::accessibilityReduceTransparency(this);
    // The transparency setting was stored just above, because event() compares later environment
    // changes with that member and calls back here only when the value differs.
    m_themeFlow->updateThemeEnvironment(m_appearance->mode(), false, m_reduceTransparency);
}

void BrowserContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a window is minimised or
    // restored. They are ignored, so such a round trip does not close panels or reset the
    // availability baseline; only showing by the program counts as appearing.
    if (!event->spontaneous())
        appear();
}

void BrowserContent::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // As in showEvent, a spontaneous hide is not a disappearance: a minimised window keeps its
    // panels and its monitoring.
    if (!event->spontaneous())
        disappear();
}

void BrowserContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // These overlays are not in a layout, so each one that exists has to be given the full area by
    // hand. A new overlay of this kind needs a line here and a geometry when it is mounted.
    m_content->setGeometry(rect());
    if (m_commandBarHost)
        m_commandBarHost->setGeometry(rect());
    if (m_privateEditorView)
        m_privateEditorView->setGeometry(rect());
    if (QWidget* switcherPanel = m_switcher ? m_switcher->panelView() : nullptr)
        switcherPanel->setGeometry(rect());
    // The control's update takes the window's width, and it is put off until this resize event has
    // been handled.
    if (m_feedbackControl)
        QTimer::singleShot(0, this, [this] { refreshFeedbackControl(); });
    if (m_backdrop)
        m_backdrop->setGeometry(rect());
    scheduleViewBackdrop();
}

// Joins several requests into one capture. A resize of this widget that also moves the host view
// may ask two or three times in one turn; the flag lets the first start the timer and the rest
// return. It is cleared before the capture, so a request made during it schedules another.
void BrowserContent::scheduleViewBackdrop()
{
    if (m_backdropScheduled)
        return;
    m_backdropScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_backdropScheduled = false;
        refreshViewBackdrop();
    });
}

void BrowserContent::refreshViewBackdrop()
{
    QWidget* hostView = m_bridge.hostView();
    // mapTo below requires this widget to be an ancestor of the host view. The view can be
    // elsewhere or absent, and the backdrop exists only once a theme has been displayed, so each
    // of these is checked first.
    if (!hostView || !m_backdrop || !isAncestorOf(hostView))
        return;
    const QRect area(hostView->mapTo(this, QPoint(0, 0)), hostView->size());
    if (area.isEmpty())
        return;
    // The backdrop covers this widget exactly, so the view's place in it is the same.
    m_bridge.setBoardBackdrop(m_backdrop->grab(area).toImage());
}

// Starts the live part of the widget, once for each appearance. The selection and theme are
// brought up to date first, then event monitoring begins, and availability is computed last so
// that it takes the finished state as its baseline.
void BrowserContent::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // The reactions that also run at first appearance, with the old value equal to the new one.
    m_selected = m_window.hasLibrary.peek() ? m_window.selected.peek() : std::nullopt;
    selectionChanged(m_selected, m_selected);
    updateThemeEnvironment();
    m_appearance->start();
    // Remembered because the handlers compare event receivers with the top-level window as it was
    // at this moment. The filter goes on the application, so it sees events of other windows too,
    // and the handlers must check the receiver wherever that matters.
    m_watchedWindow = window();
    qApp->installEventFilter(this);
    m_monitoring = true;
    availabilityChanged();
}

// Undoes appear and ends what was in progress. The flag is cleared first, so availabilityChanged
// returns early if the cancellations below lead back to it.
void BrowserContent::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    m_bridge.clearWindowActions();
    m_boardActions->clear();
    m_bridge.returnToPlenixFittingSwitchedTab(false);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    // The watch is stopped and the last availability forgotten, so the next appearance counts as a
    // first one: it hands out its values again and does not treat the difference from an old state
    // as something just lost.
    m_availabilityWatch.cancel();
    m_availability.reset();
    call(m_pickupGate.cancel);
    call(m_commands.cancelPendingBookmark);
    call(m_commands.cancelTabActivation);
    // The switcher is cancelled before the panel it shares is dismissed, and the detach follows
    // because the dismissal alone may leave the panel in its closing phase.
    finishSwitcher();
    dismissCommandBar();
    // The window's view goes away: nothing of the panel outlives it.
    if (m_panelBridge)
        m_commandBar->detach(*m_panelBridge, false);
    // Nor of an unsent report: its draft and a running send end with the window.
    if (m_feedback)
        m_feedback->windowClosed();
    // Last: no bookmark removal stays undoable once the window's content is gone.
    if (m_model)
        m_model->bookmarks().stopUndo();
}

// The feedback model is made on first use and then kept, so drafts outlast a closed popover.
// Without an intake from the host it gets one built from no value, which lets callers use the
// model without checking for its absence.
services::FeedbackPresentation& BrowserContent::feedback()
{
    if (!m_feedback) {
        auto intake = m_feedbackIntake ? m_feedbackIntake : std::make_shared<services::FeedbackIntake>(std::nullopt);
        auto clipboard = std::make_shared<services::SystemFeedbackClipboard>();
        m_feedback = std::make_unique<services::FeedbackPresentation>(std::move(intake), std::move(clipboard));
    }
    return *m_feedback;
}

void BrowserContent::selectionChanged(const std::optional<PlenixIdentity>& previous,
    const std::optional<PlenixIdentity>& next)
{
    // At first appearance both arguments are equal, so this part is skipped while the rest still
    // runs.
    if (previous != next) {
        call(m_commands.dismissTabFeedback);
        call(m_pickupGate.cancel);
    }
    // The board leaves focus unless a page is focused and that focus belongs to the plenix now
    // shown; with either condition false, the focused page would stay over another selection.
    if (!m_window.hasFocusedWebpage.peek() || !m_window.focusOnShownPlenix.peek())
        m_bridge.returnToPlenixFittingSwitchedTab(false);
    const PanelPhase panel = m_state.commandBar.peek();
    // No archive request keeps the command bar open across a switch until the command bar
    // exists to make one.
    if (switcherEngaged() || panel == PanelPhase::opening || panel == PanelPhase::visible)
        dismissCommandBar();
    m_themeFlow->selectionChanged(next);
}

// Ends what should not go on in a window without the keyboard focus. The order matters: the
// switcher gets its own notice first, then a quick look returns early, and only after that is any
// other open panel dismissed.
void BrowserContent::windowResignedKey()
{
    call(m_commands.cancelTabActivation);
    m_switcher->windowResignedKey();
    // A quick look stays open when the window resigns key; any other panel closes.
    if (m_commandBar->quickLookSource())
        return;
    if (m_panelBridge && m_commandBar->phase() != commandbar::BrowserPanelPresentation::Phase::hidden) {
        const WindowSnapshot now = commandSnapshot();
        m_commandBar->dismiss(*m_panelBridge, now.library ? now.library->selected : std::nullopt, true, true,
            reducedMotion(now), {});
    }
    // When there is no panel bridge, or the dismissal ended at once, the observed state is set to
    // hidden here and does not depend on a phase signal.
    if (m_commandBar->phase() == commandbar::BrowserPanelPresentation::Phase::hidden)
        m_state.commandBar.set(PanelPhase::hidden);
}

// The dismissal goes through WindowCommands, which calls back into this object's dismissPanel for
// the panel itself. The state is corrected afterwards only if the panel is already hidden; a
// closing panel reports its end through phaseChanged.
void BrowserContent::dismissCommandBar()
{
    m_windowCommands->dismissCommandBar();
    // The state follows the panel: with no panel held, nothing is over the window.
    if (m_commandBar->phase() == commandbar::BrowserPanelPresentation::Phase::hidden)
        m_state.commandBar.set(PanelPhase::hidden);
}

// The command bar.

void BrowserContent::buildCommandBar()
{
    commandbar::BrowserPanelPresentation::Services services;
    services.environment = commandBarEnvironment(m_model);
    services.sessions = {&platform::MainQueue::executor(), &platform::WorkerPool::userInitiated()};
    m_commandBar = new commandbar::BrowserPanelPresentation(std::move(services), this);
    // Without a model or a native bridge, m_panelBridge stays empty. The functions that open,
    // submit or dismiss a panel test it, so such a window has the commands but shows no panel.
    if (m_model) {
        if (native::BrowserBridge* native = m_model->bridge().nativeBridge())
            m_panelBridge = commandbar::panelBridge(*native);
    }
    // WindowCommands gets two links back: a function for the current snapshot, which decides what
    // is allowed, and this object, whose methods carry the commands out. Neither holds state
    // copied at this point.
    m_windowCommands = std::make_unique<WindowCommands>([this] { return commandSnapshot(); }, *this);
    // The tab rail's New Tab runs the same command.
    m_commands.newTabCommand = [this] { return m_windowCommands->newTabCommand(commandSnapshot()); };
    connect(m_commandBar, &commandbar::BrowserPanelPresentation::phaseChanged, this,
        &BrowserContent::commandBarPhaseChanged);
}

// Without a snapshot command a default snapshot stands in, and the rules that are asked about it
// then decide from its default values.
WindowSnapshot BrowserContent::commandSnapshot() const
{
    return m_commands.snapshot ? m_commands.snapshot(viewState()) : WindowSnapshot {};
}

// Runs at each phase of the shared panel, whichever of its uses is open. The phase is published
// first, then the view for it is mounted or removed, and at last the board's input is set to
// match.
void BrowserContent::commandBarPhaseChanged()
{
    const PanelPhase phase = panelPhase(m_commandBar->phase());
    if (hostLog().isEnabled(platform::LogLevel::debug)) {
        std::string line = std::string("The command bar is ") + phaseName(phase) + " (opening "
            + std::to_string(m_commandBar->generation()) + ")";
        if (m_commandBar->quickLookSource()) {
            line += " for a quick look";
        } else if (phase == PanelPhase::opening) {
            const auto target = m_commandBar->target();
            const bool replacing =
                target && std::holds_alternative<commandbar::CommandBarTarget::Replace>(target->value);
            line += std::string(replacing ? " to replace a frame" : " for a new tab") + " with \""
                + m_commandBar->session().query() + "\"";
        }
        hostLog().debug(line);
    }
    m_state.commandBar.set(phase);
    mountCommandBar();
    gateBoard();
}

void BrowserContent::gateBoard()
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    // Two separate conditions apply. The content is disabled only while the panel says it blocks
    // input, but mouse events pass it by in any phase except hidden, so a closing panel may
    // already allow keys while clicks still go past the content.
    const bool blocks = m_commandBar->blocksSourceInput();
    m_content->setEnabled(!blocks);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, m_commandBar->phase() != Phase::hidden);
}

void BrowserContent::buildTabSwitcher()
{
    // The switcher gets functions where a value can change after this point, such as the bridge
    // and the snapshot, and plain pointers for what is fixed now. Its phase is written to
    // m_state.switcher, whose subscription computes availability again.
    WindowTabSwitcher::Window window;
    window.content = this;
    window.panel = m_commandBar;
    window.bridge = [this] { return m_panelBridge.get(); };
    window.library = m_library;
    window.artwork = m_model ? &m_model->artwork() : nullptr;
    window.snapshot = [this] { return commandSnapshot(); };
    window.dismissCommandBar = [this] { dismissCommandBar(); };
    window.cancelTabActivation = [this] { call(m_commands.cancelTabActivation); };
    window.pageHasMarkedText = [this] { return commandSnapshot().compositionPending; };
    window.phaseChanged = [this](SwitcherPhase phase) { m_state.switcher.set(phase); };
    m_switcher = std::make_unique<WindowTabSwitcher>(std::move(window));
}

void BrowserContent::buildQuickLook()
{
    WindowQuickLook::Window window;
    window.panel = m_commandBar;
    window.bridge = [this] { return m_panelBridge.get(); };
    window.snapshot = [this] { return commandSnapshot(); };
    // Peeking needs an active window, no modal widget anywhere in the application and a snapshot
    // that calls the window free. The modal check covers dialogs that belong to other windows.
    window.windowFree = [this] {
        const QWidget* host = this->window();
        return host && host->isActiveWindow() && !QApplication::activeModalWidget() && commandSnapshot().windowFree;
    };
    if (m_model) {
        BrowserModel* model = m_model;
        window.focusKeptFrame = [model](const library::FrameIdentity& kept, const FrameTarget& from) {
            const auto& library = model->library();
            const std::optional<library::PlenixIdentity> plenix = library ? library->selectedPlenix() : std::nullopt;
            native::BrowserBridge* native = model->bridge().nativeBridge();
            if (!plenix || !native)
                return false;
            // The kept frame is resolved to its live target on the plenix selected now. False
            // tells the caller that no focus change took place, because there is no selection, no
            // native bridge or no live target.
            const auto target = library->activeTarget(kept, *plenix);
            if (!target)
                return false;
            if (native->focusRelatedFrame(target->frame, from.frame, target->plenix))
                return true;
            // The board has no travel between related frames yet: focus mode switches to the
            // kept frame as a tab switch does, without the travel.
            return native->switchFocusFrame(target->frame, target->plenix);
        };
        window.switchFocusFrame = [model](const FrameTarget& target) {
            model->bridge().switchFocusFrame(target.frame, target.plenix);
        };
        window.presentOpenedTab = [model](const library::FrameIdentity& tab) {
            const auto& library = model->library();
            model->windowFeedback().presentOpenedTab(tab, library ? library->openingOrder(tab) : std::nullopt);
        };
    }
    // Runs a step on a later turn. The queued call is bound to this widget, so Qt drops it if the
    // widget is destroyed in between.
    window.post = [self = QPointer<BrowserContent>(this)](std::function<void()> step) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(step), Qt::QueuedConnection);
    };
    m_quickLook = std::make_unique<WindowQuickLook>(std::move(window));

    BoardInputActions::Board board;
    board.setSpaceFocusAction = [this](SpaceFocusAction action) { m_bridge.setSpaceFocusAction(std::move(action)); };
    board.setPinchReturnAction = [this](std::function<void()> action) {
        m_bridge.setPinchReturnAction(std::move(action));
    };
    BoardInputActions::Actions actions;
    if (m_model) {
        // The board stores these actions, so they hold the model weakly. A request for a Space
        // action after the model has gone gets an empty function, and a pinch then does nothing.
        const std::weak_ptr<BrowserModel> weak = m_model->weak_from_this();
        actions.spaceFocus = [weak](std::uint64_t plenix, std::uint64_t frame) -> std::function<void()> {
            const auto model = weak.lock();
            return model ? model->spaceFocusAction(plenix, frame) : std::function<void()> {};
        };
        actions.pinchReturn = [weak] {
            if (const auto model = weak.lock())
                model->bridge().returnToPlenixFittingSwitchedTab(true);
        };
    }
    m_boardActions = std::make_unique<BoardInputActions>(std::move(board), std::move(actions));
}

// None means the command is not offered at all, which differs from an action that is disabled. The
// bridge is tested again when the action runs, and the snapshot is taken afresh, since the
// selection may have moved since the offer.
std::optional<FrameNavigationAction> BrowserContent::commandBarPreviewCommand()
{
    const bool previewShown =
        std::holds_alternative<commandbar::BrowserPanelPresentation::Preview>(m_commandBar->invocation());
    if (!m_panelBridge || !offersCommandBarPreview(commandSnapshot(), m_commandBar->blocksSourceInput(), previewShown))
        return std::nullopt;
    const QPointer<BrowserContent> self = this;
    return FrameNavigationAction {true,
        [self] {
        if (!self || !self->m_panelBridge)
            return;
        const WindowSnapshot now = self->commandSnapshot();
        self->m_commandBar->open(commandbar::BrowserPanelPresentation::Preview {}, std::string(), nullptr, false,
            now.library ? now.library->selected : std::nullopt, *self->m_panelBridge, reducedMotion(now));
                                  }};
}

// The gate may arrive before or after the first appearance. Before it, m_availability is empty and
// nothing is called; availabilityChanged then passes on the first value.
void BrowserContent::setMediaPickupGate(MediaPickupGate gate)
{
    m_pickupGate = std::move(gate);
    // A gate set after the first appearance hears the value at once.
    if (m_availability && m_pickupGate.enable)
        m_pickupGate.enable(m_availability->mediaPickups);
}

void BrowserContent::setQuickLook(ContentQuickLook* preview)
{
    m_quickLook->attach(preview);
    m_quickLook->watchLinkShortcut(true);
}

// Queued so that the activation or the sheet's closing that asked for it is fully handled before
// the shortcut is armed.
void BrowserContent::armLinkShortcutSoon()
{
    const QPointer<BrowserContent> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
        if (self)
            self->m_quickLook->watchLinkShortcut(true);
        },
        Qt::QueuedConnection);
}

// Feedback about the previous focus goes first, then the quick look hears of the change, and it is
// armed again only after that.
void BrowserContent::focusedFrameChanged()
{
    call(m_commands.dismissTabFeedback);
    m_quickLook->focusChanged();
    m_quickLook->rearm();
}

// Makes the mounted view match the panel's phase and kind, and may be called at any time. Nothing
// is mounted without a displayed theme, so applyDisplayedTheme calls this again once there is one.
void BrowserContent::mountCommandBar()
{
    const auto& displayed = m_themeFlow->displayedTheme();
    const bool mounted =
        m_commandBar->phase() != commandbar::BrowserPanelPresentation::Phase::hidden && displayed.has_value();
    // The panel slot holds one panel: a quick look, else the tab switcher's for its invocation,
    // else the command bar. The quick look's view is the host's preview, which shows itself.
    const bool quickLookPanel = m_commandBar->quickLookSource().has_value();
    const bool switcherPanel = !quickLookPanel
        && std::holds_alternative<commandbar::BrowserPanelPresentation::TabSwitcherPreview>(m_commandBar->invocation());
    // The switcher's view is removed first, before another panel takes the slot; when the switcher
    // is the panel to show, it is kept and mounted just below.
    if (!mounted || !switcherPanel)
        m_switcher->unmountPanel();
    if (mounted && switcherPanel) {
        m_switcher->mountPanel(displayed->theme, reducedMotion(commandSnapshot()));
        if (QWidget* view = m_switcher->panelView())
            view->setGeometry(rect());
    }
    // Covers three cases: no panel, the switcher's, or a quick look. The views go by deleteLater
    // because this can be reached from their own dismiss callback, while one of their functions is
    // still running.
    if (!mounted || switcherPanel || quickLookPanel) {
        if (m_commandBarHost) {
            m_commandBarHost->hide();
            m_commandBarHost->deleteLater();
            m_commandBarHost = nullptr;
        }
        if (m_privateEditorView) {
            m_privateEditorView->hide();
            m_privateEditorView->deleteLater();
            m_privateEditorView = nullptr;
        }
        return;
    }
    // An existing view is left alone, so opening followed by visible does not rebuild it and lose
    // what was typed. Its theme is brought up to date by applyDisplayedTheme.
    if (m_commandBarHost || m_privateEditorView)
        return;
    const QPointer<BrowserContent> self = this;
    // A private editor factory, when set, replaces the ordinary host. If it returns no view,
    // nothing is shown and the ordinary host is not used in its place.
    if (m_privateEditor) {
        m_privateEditorView = m_privateEditor(
            this,
            [self] {
            if (self)
                self->dismissCommandBar();
            },
            [self](const commandbar::CommandBarIntent& intent, std::int64_t generation) {
            if (self)
                self->submitCommandBar(intent, generation);
        });
        if (m_privateEditorView) {
            m_privateEditorView->setGeometry(rect());
            m_privateEditorView->show();
            m_privateEditorView->raise();
        }
        return;
    }
    m_commandBarHost = new commandbar::CommandBarHost(
        *m_commandBar, displayed->theme, reducedMotion(commandSnapshot()),
        [self] {
        if (self)
            self->dismissCommandBar();
        },
        [self](const commandbar::CommandBarIntent& intent, std::int64_t generation) {
        if (self)
            self->submitCommandBar(intent, generation);
    },
    this);
    // Without favicons the host simply keeps no lookups; they exist only when the window has both
    // a model and a library.
    if (m_favicons)
        m_commandBarHost->setArtworkLookups(artworkLookups(m_favicons, m_model ? m_model->library() : nullptr));
    m_commandBarHost->setGeometry(rect());
    m_commandBarHost->show();
    m_commandBarHost->raise();
}

void BrowserContent::submitCommandBar(const commandbar::CommandBarIntent& intent, std::int64_t generation)
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    // A choice can arrive after its panel was closed and opened again. One made in opening 4 is
    // dropped once the panel is at generation 5, so it cannot act on the new panel's target.
    if (generation != m_commandBar->generation())
        return;
    // The generation alone is not enough: a closing panel still has its number, and a second
    // choice during that motion must not be submitted.
    if (m_commandBar->phase() != Phase::opening && m_commandBar->phase() != Phase::visible)
        return;
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug("The command bar chose " + intent.label(m_commandBar->target()));
    // Focus is left before the submission, so the panel's own work starts from the plenix when the
    // intent calls for it.
    if (submissionLeavesFocus(intent, m_commandBar->invocation()))
        m_bridge.returnToPlenixFittingSwitchedTab(false);
    if (!m_panelBridge)
        return;
    const QPointer<BrowserContent> self = this;
    // Both callbacks may run after the submission has returned, hence the QPointer. The first
    // opens the theme picker, the second the feedback popover, and each checks the window's rules
    // for itself.
    m_commandBar->submit(
        intent, generation, m_panelLibrary.get(), *m_panelBridge, reducedMotion(commandSnapshot()),
        [self](const library::PlenixIdentity& plenix) {
        if (self)
            self->showThemePicker(plenix);
        },
        [self](std::function<void()> restoreOpener) {
        if (self)
            self->openFeedback(std::move(restoreOpener));
    });
}

void BrowserContent::showThemePicker(const library::PlenixIdentity& plenix)
{
    // The plenix was chosen when the command was submitted. If another is selected by now, or the
    // window may no longer offer themes, the picker stays closed and does not open for the wrong
    // plenix.
    if (!canOfferTheme(commandSnapshot()) || !m_library || m_library->selected.peek() != plenix)
        return;
    // The island holds the picker's state and its theme button; no island (a private window),
    // no picker.
    island::PlenixIsland* shown = m_content ? m_content->plenixIsland() : nullptr;
    if (!shown)
        return;
    shown->presentThemePicker();
    if (!hostLog().isEnabled(platform::LogLevel::debug))
        return;
    const themes::ThemePickerButton* button = shown->themeButton();
    // The rest only reports the selector's place for the debug log, in window coordinates. The
    // picker has already been asked to open, so a missing selector changes the message and nothing
    // else.
    const QWidget* selector = button ? button->selector() : nullptr;
    if (!selector || !selector->isVisible()) {
        hostLog().debug("The command bar found no theme picker to open");
        return;
    }
    const QPoint at = selector->mapTo(window(), QPoint());
    hostLog().debug("The theme picker is open at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " "
        + std::to_string(selector->width()) + "x" + std::to_string(selector->height()));
}

// Shares ownership of the live source with the panel that uses it. Null is an ordinary result, for
// a window without a library or a search without a source, and callers pass it on or test it.
std::shared_ptr<commandbar::CommandBarLiveSource> BrowserContent::liveCommandSearch() const
{
    if (!m_library)
        return nullptr;
    commandbar::CommandBarLiveSource* live = m_library->commandSearch().liveSource();
    return live ? live->shared_from_this() : nullptr;
}

// Opens the bar with an empty query for a new tab on the given plenix. Private input passes no
// live source, so the panel is not given the library's search.
void BrowserContent::openNewTabPanel(const library::PlenixIdentity& plenix, bool privateInput, bool reducedMotion)
{
    if (!m_panelBridge)
        return;
    const commandbar::CommandBarTarget target {commandbar::CommandBarTarget::NewTab {plenix}};
    m_commandBar->open(commandbar::BrowserPanelPresentation::Destination {target}, std::string(),
        privateInput ? nullptr : liveCommandSearch(), privateInput, plenix, *m_panelBridge, reducedMotion);
}

void BrowserContent::editLocation(const FrameTarget& target, bool reducedMotion)
{
    if (!m_panelBridge || !m_model)
        return;
    // The target is resolved to its current location first, and the panel is built from that
    // result. Its address becomes the opening text, so the user edits what the frame shows; a
    // target without a location opens nothing.
    const auto location = m_model->location(target);
    if (!location)
        return;
    const bool privateInput = m_window.isPrivate;
    const commandbar::CommandBarTarget replaced {
        commandbar::CommandBarTarget::Replace {location->plenix, location->frame}};
    m_commandBar->open(commandbar::BrowserPanelPresentation::Destination {replaced}, location->address,
        privateInput ? nullptr : liveCommandSearch(), privateInput, location->plenix, *m_panelBridge, reducedMotion);
}

void BrowserContent::dismissPanel(const std::optional<library::PlenixIdentity>& plenix, bool restoreFocus,
    bool reducedMotion)
{
    if (m_panelBridge)
        m_commandBar->dismiss(*m_panelBridge, plenix, restoreFocus, false, reducedMotion, {});
}

void BrowserContent::returnToPlenix(bool fit)
{
    // An open panel may be the switcher's, which would act on a focus that is about to end, so it
    // is cancelled before the board returns.
    if (m_commandBar->isOpen())
        finishSwitcher();
    m_bridge.returnToPlenixFittingSwitchedTab(fit);
}

// The views these commands reach come with their own issues; until then they do nothing.
void BrowserContent::reload(const FrameTarget& target)
{
    // Goes to the model and so has no effect in a window made without one.
    if (m_model)
        m_model->reloadFromMenu(target);
}
void BrowserContent::finishSwitcher()
{
    if (m_switcher)
        m_switcher->cancel();
}
void BrowserContent::closeQuickLook()
{
    m_quickLook->close();
}
void BrowserContent::requestBookmark(const std::optional<std::string>&) { }
void BrowserContent::focusDownloads()
{
    // The downloads panel opening closes the feedback popover.
    closeFeedback();
    // The downloads control is asked for only once the plenix area exists; the other users of the
    // control in this file make the same check.
    if (m_content->plenixArea())
        m_content->downloadsControl().focusButton();
}

void BrowserContent::installDownloadsHost()
{
    // Connects the downloads panel to the window through callbacks. Opening and revealing share
    // one function and differ only in its last argument, true for opening and false for revealing,
    // so both pass through the same handling of the file.
    ContentDownloads::Host host;
    // The feedback model opens and reveals through the guarded file action.
    host.openFile = [this](const downloads::SavedDownloadFile& file) {
        if (m_model && m_model->windowFeedback().presentation())
            m_model->windowFeedback().presentation()->performFileAction(file, true);
    };
    host.reveal = [this](const downloads::SavedDownloadFile& file) {
        if (m_model && m_model->windowFeedback().presentation())
            m_model->windowFeedback().presentation()->performFileAction(file, false);
    };
    // A notice gets a new random identifier each time, so two with the same text do not share one.
    host.notice = [this](const std::string& text) {
        if (m_model)
            m_model->windowFeedback().inputNotice(text, platform::Uuid::random());
    };
    host.opened = [this] { closeFeedback(); };
    host.rail = [this]() -> QWidget* { return m_content->tabRail(); };
    // A private window reports no focused page here, even while it has one.
    host.pageFocused = [this] { return !m_window.isPrivate && m_window.hasFocusedWebpage.peek(); };
    m_content->setDownloadsHost(std::move(host));
}

void BrowserContent::closeDownloads()
{
    if (m_content->plenixArea())
        m_content->downloadsControl().close();
}
void BrowserContent::tidyBranch(const library::FrameIdentity& root)
{
    if (m_model && m_model->library())
        m_model->library()->tidyBranch(root, m_model->undoManager(), m_model->windowFeedback());
}
PlenixZoomActions BrowserContent::zoomActions(bool reduceMotion)
{
    // Without a model the base class supplies the actions, so the caller gets a value of the same
    // type either way.
    return m_model ? m_model->zoomActions(reduceMotion) : WindowCommandActions::zoomActions(reduceMotion);
}

void BrowserContent::setKeepsBranchTidy(bool keeps, const FrameTarget& target)
{
    if (m_model && m_model->library())
        m_model->library()->setKeepsBranchTidy(keeps, target);
}

void BrowserContent::switchToOpenedTab(const library::FrameIdentity& tab)
{
    const WindowSnapshot snapshot = commandSnapshot();
    // A notice may be clicked long after it was posted, so the rules are checked at the click:
    // with the command bar in any phase but hidden, or with the window unable to show it, nothing
    // is switched.
    if (!m_model || !canPresentCommandBar(snapshot) || m_state.commandBar.peek() != PanelPhase::hidden)
        return;
    m_model->switchToOpenedTab(tab, reducedMotion(snapshot), std::nullopt);
}

// Collects everything the decision needs at the moment of the click and leaves the decision to
// blockerNoticeAction. A notice posted at epoch 7 does nothing once the library is at 8, because
// the branches it described have changed.
void BrowserContent::showBranchBlocker(const library::FrameIdentity& frame, std::uint64_t epoch)
{
    const WindowSnapshot snapshot = commandSnapshot();
    BlockerNoticeState state;
    state.canPresentCommandBar = canPresentCommandBar(snapshot);
    state.panelHidden = m_state.commandBar.peek() == PanelPhase::hidden;
    // Without a library, selected stays empty and the answer is none. That is why the reveal case
    // below can use m_library and the selection without testing them again.
    if (m_library) {
        state.selected = m_library->selected.peek();
        state.branchEpoch = m_library->bridge().branchEpoch();
        if (state.selected)
            state.activeTarget = m_library->activeTarget(frame, *state.selected);
        state.editableWebpage = state.activeTarget && m_library->editableWebpage(*state.activeTarget).has_value();
    }
    switch (blockerNoticeAction(state, epoch)) {
    case BlockerNoticeAction::none:
        return;
    case BlockerNoticeAction::switchToTab:
        switchToOpenedTab(frame);
        return;
    case BlockerNoticeAction::revealFrame:
        (void)m_library->revealTab(frame, *state.selected,
            reducedMotion(snapshot)); // a frame that cannot be shown stays put
        return;
    }
}

void BrowserContent::installFeedbackIsland(bookmarks::BookmarkAdditionPresentation& presentation)
{
    // Clicks in the island come back to this object, where the current state is checked, and are
    // not bound to what was true when the notice appeared.
    bookmarks::WindowFeedback::Callbacks callbacks;
    callbacks.switchToTab = [this](const library::FrameIdentity& tab) { switchToOpenedTab(tab); };
    callbacks.reopenSource = [this](const library::TabSource& source) {
        if (m_model)
            m_model->goToSource(source, true);
    };
    callbacks.undoBranch = [this](const library::Uuid& offer) { undoBranch(offer); };
    callbacks.showBlocker = [this](const library::FrameIdentity& frame, std::uint64_t epoch) {
        showBranchBlocker(frame, epoch);
    };
    m_content->installFeedbackIsland(presentation, std::move(callbacks));
}

void BrowserContent::undoBranch(const library::Uuid& offer)
{
    // The offer's identifier names the change to take back; the model supplies the undo manager,
    // so both the model and the library are needed.
    if (m_model && m_library)
        m_library->branchTidy().undoBranch(offer, m_model->undoManager());
}

void BrowserContent::openFeedback(std::function<void()> restoreOpener)
{
    // Returning here also keeps a private window from creating the feedback model, which
    // feedback() would do on first use.
    if (m_window.isPrivate)
        return;
    feedback().open(std::move(restoreOpener));
}

// Writes the popover's state and the places of its controls as one debug line. Each part is added
// only when it applies, and the finished line is compared with the last one, so repeated
// placements with the same result are logged once.
void BrowserContent::reportFeedback()
{
    if (!m_feedbackControl || !m_feedback)
        return;
    // Centres are given in global coordinates, which do not depend on the widget that holds the
    // control.
    const auto centre = [](const QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        return std::to_string(at.x()) + "," + std::to_string(at.y());
    };
    using Presentation = services::FeedbackPresentation;
    const auto& delivery = m_feedback->delivery();
    const char* state = std::holds_alternative<Presentation::Sending>(delivery) ? "sending"
        : std::holds_alternative<Presentation::Failed>(delivery)                ? "failed"
        : std::holds_alternative<Presentation::Sent>(delivery)                  ? "sent"
                                                                                : "ready";
    std::string line = std::string("Feedback ") + (feedbackEditing() ? "open" : "closed") + ", " + state
        + ", button at " + centre(m_feedbackControl->button());
    const services::FeedbackForm* form = m_feedbackControl->form();
    if (feedbackEditing() && form && form->isVisible()) {
        // The form shows either the receipt with its Done button or the fields with Send, and the
        // visible button tells which of the two is described.
        if (form->doneButton()->isVisible()) {
            line += ", receipt \""
                + form->findChild<QLabel*>(QStringLiteral("feedback.confirmation"))->text().toStdString()
                + "\", done at " + centre(form->doneButton());
        } else {
            line += ", email at " + centre(form->emailField()) + ", message at " + centre(form->messageEditor())
                + ", send \"" + form->sendButton()->text().toStdString() + "\""
                + (form->sendButton()->isEnabled() ? "" : " disabled") + " at " + centre(form->sendButton());
        }
    }
    line += ", screenshots " + std::to_string(m_feedback->draft().screenshots.size());
    for (const auto& screenshot : m_feedback->draft().screenshots)
        line += " \"" + screenshot.name.toStdString() + "\"";
    if (m_feedback->draft().email.isEmpty() && m_feedback->draft().message.isEmpty())
        line += ", draft empty";
    if (const auto& error = m_feedback->attachmentError())
        line += ", attachment error \"" + error->toStdString() + "\"";
    if (const auto* failure = form ? form->findChild<QLabel*>(QStringLiteral("feedback.failure.title")) : nullptr;
        failure && failure->isVisibleTo(form))
        line += ", failure \"" + failure->text().toStdString() + "\"";
    if (line == m_feedbackReport)
        return;
    m_feedbackReport = line;
    hostLog().debug(line);
}

services::FeedbackControl* BrowserContent::feedbackControl() const
{
    return m_feedbackControl;
}

// Tests the model without creating it: a window whose feedback was never used is simply not
// editing, so closeFeedback can be called freely.
bool BrowserContent::feedbackEditing() const
{
    return m_feedback && m_feedback->phase() == services::FeedbackPresentation::Phase::editing;
}

void BrowserContent::closeFeedback()
{
    if (feedbackEditing())
        m_feedback->close();
}

// The control is made with the first displayed theme and follows the theme, the width and the
// availability of feedback from then on.
void BrowserContent::refreshFeedbackControl()
{
    // The first call that finds a theme, a regular window and the trailing utilities creates the
    // control; earlier calls return, and the signals for those conditions call again. Later calls
    // skip the creation and only update theme, width and motion.
    const auto& displayed = m_themeFlow->displayedTheme();
    if (!displayed || m_window.isPrivate || !m_content->trailingUtilities())
        return;
    if (!m_feedbackControl) {
        services::FeedbackPresentation& model = feedback();
        m_feedbackControl = new services::FeedbackControl(model, m_content->trailingUtilities()->feedbackLayer(), this,
            [this] { m_windowCommands->openFeedback(); });
        // Connected inside the creation branch, so repeated refreshes do not add a second
        // connection and publish each phase twice.
        connect(&model, &services::FeedbackPresentation::phaseChanged, this,
            [this] { m_state.feedbackEditing.set(feedbackEditing()); });
        if (hostLog().isEnabled(platform::LogLevel::debug)) {
            // Reported once the popover has been placed, and again when its motion has ended.
            connect(m_feedbackControl, &services::FeedbackControl::placed, this, [this] {
                QTimer::singleShot(0, this, [this] { reportFeedback(); });
                QTimer::singleShot(400, this, [this] { reportFeedback(); });
            });
        }
        m_content->trailingUtilities()->setFeedbackInstalled(true);
        if (hostLog().isEnabled(platform::LogLevel::debug))
            hostLog().debug("The window shows its feedback button");
    }
    m_feedbackControl->update(displayed->theme, width(),
        uikit::accessibilityReduceMotion(this) || m_window.testReducesMotion);
}

bool BrowserContent::allowsBranchEditing() const
{
    // The snapshot command is tested first, so a window without one forbids branch editing
    // whatever a default snapshot would say.
    return m_commands.snapshot && branchCommandsEnabled(commandSnapshot());
}

std::optional<FrameNavigationAction> BrowserContent::showBookmarksCommand() const
{
    return m_windowCommands ? m_windowCommands->showBookmarksCommand(commandSnapshot()) : std::nullopt;
}

std::optional<FrameNavigationAction> BrowserContent::showTabsCommand() const
{
    return m_state.tabRailCommands.showTabsCommand;
}

std::optional<FrameNavigationAction> BrowserContent::showDownloadsCommand() const
{
    return m_windowCommands ? m_windowCommands->showDownloadsCommand(commandSnapshot()) : std::nullopt;
}

void BrowserContent::inspect(std::shared_ptr<FramePresentation> frame)
{
    // One inspector at a time: while a sheet is open, a second request is ignored. A missing frame
    // or model also opens nothing.
    if (!frame || !m_model || m_inspectorSheet)
        return;
    // Set before the frame is moved into the inspector below, after which this function's own
    // pointer is empty.
    m_state.inspectedFrame.set(frame);
    // A sheet: modal to this window only, 320 wide, the form and "Done" at the trailing edge.
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("window.frameInspector"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(320);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(new frames::FrameInspector(*m_model, std::move(frame), sheet));
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setDefault(true);
    column->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // Tied to the sheet's destruction and not to the Done button, so Escape, Done and the
    // destructor's delete all clear the inspected frame.
    connect(sheet, &QObject::destroyed, this, [this] { m_state.inspectedFrame.set(nullptr); });
    m_inspectorSheet = sheet;
    sheet->open();
}

// Gathers the parts of the state that only this widget knows, for the snapshot to combine with the
// window's own. The values are read with peek; the constructor subscribes separately to the
// switcher, the swipe and the command bar.
WindowViewState BrowserContent::viewState() const
{
    WindowViewState view;
    view.inspectedFrame = m_state.inspectedFrame.peek() != nullptr;
    view.displayedTheme = m_themeFlow->displayedTheme().has_value();
    view.plenixTransitionActive = m_state.swipeActive.peek();
    view.bookmarkDragActive = m_window.bookmarkDragActive.peek();
    view.panel = m_state.commandBar.peek();
    view.archiveRequest = m_commandBar->archiveRequest().has_value();
    view.quickLookSource = m_commandBar->quickLookSource().has_value();
    view.blocksSourceInput = m_commandBar->blocksSourceInput();
    // True only for a new tab aimed at the plenix selected now. A panel that replaces a frame, or
    // one opened for another plenix, gives false.
    if (const auto target = m_commandBar->target()) {
        const auto* newTab = std::get_if<commandbar::CommandBarTarget::NewTab>(&target->value);
        view.panelShowsNewTab = newTab && m_selected && newTab->plenix == *m_selected;
    }
    view.switcher = m_state.switcher.peek();
    // Without a content view or plenix area there is no downloads panel that could be open, so it
    // counts as closed and does not hold back other commands.
    view.downloadsClosed = !m_content || !m_content->plenixArea()
        || m_content->downloadsControl().presentation().phase.peek() == downloads::DownloadsPresentation::Phase::closed;
    view.reduceMotion = uikit::accessibilityReduceMotion(this);
    const island::PlenixIsland* shown = m_content ? m_content->plenixIsland() : nullptr;
    view.themePickerPresented = shown && shown->themePickerPresented();
    return view;
}

void BrowserContent::watchAvailability()
{
    // A change is taken up on the next turn, once the change that caused it has finished.
    const QPointer<BrowserContent> self = this;
    // The first function takes a snapshot only so that its reads are recorded; its result is
    // dropped. The second hears of a change and posts an update, and availabilityChanged sets up
    // the watch again each time it runs.
    m_availabilityWatch = library::trackObservation([this] { m_commands.snapshot(viewState()); },
        [self] {
        if (self)
            self->postAvailability();
    });
}

// Several changes in one turn lead to one update. The flag is cleared before availabilityChanged
// runs, so a change made by its reactions can post another update and is not lost.
void BrowserContent::postAvailability()
{
    if (m_availabilityPosted)
        return;
    m_availabilityPosted = true;
    const QPointer<BrowserContent> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
        if (!self)
            return;
        self->m_availabilityPosted = false;
        self->availabilityChanged();
        },
        Qt::QueuedConnection);
}

// Recomputes what the window can do and passes on the differences. Parts that tolerate repetition,
// such as the zoom state and the downloads control, are set each time; the others act only when
// their value differs from the last one. Before the first appearance it does nothing.
void BrowserContent::availabilityChanged()
{
    if (!m_commands.snapshot || !m_appeared)
        return;
    const WindowSnapshot snapshot = m_commands.snapshot(viewState());
    m_state.showsPlenixZoom.set(showsPlenixZoom(snapshot));
    const bool zoomable = plenixZoomEnabled(snapshot);
    // The action stores the reduced-motion value from this snapshot, so it is replaced at each
    // update; a change of that setting counts from the next update on.
    m_state.zoomActions = [this, reduced = reducedMotion(snapshot)] { return zoomActions(reduced); };
    // The options close when the plenix stops taking zoom commands.
    if (!zoomable && m_model)
        m_model->plenixZoom().optionsPresented.set(false);
    m_state.plenixZoomEnabled.set(zoomable);
    if (m_content->plenixArea())
        m_content->downloadsControl().setEnabled(downloadsEnabled(snapshot));
    // The values are matched by position, so their order must follow the declaration of
    // Availability. A new field has to be added at the same place in both.
    const Availability now {canUseBookmarkDock(snapshot), canPresentCommandBar(snapshot),
        windowAcceptsCommands(snapshot), canOfferFeedback(snapshot), canOfferTheme(snapshot),
        mediaPickupsEnabled(snapshot, m_quickLook->hasPage())};
    // The new value is stored before any reaction runs. If dismissing the command bar leads back
    // into this function, the nested call compares with the new state and does not repeat the
    // dismissal.
    const std::optional<Availability> before = std::exchange(m_availability, now);
    watchAvailability();
    // Pickups follow the gate from the first appearance; turned off, the one under way ends.
    if ((!before || before->mediaPickups != now.mediaPickups) && m_pickupGate.enable)
        m_pickupGate.enable(now.mediaPickups);
    // The command bar offers its feedback and theme actions while the window can: the live
    // source hears the values at first appearance and at each change.
    if (const auto live = liveCommandSearch()) {
        if (!before || before->canOfferFeedback != now.canOfferFeedback)
            live->updateCanSendFeedback(now.canOfferFeedback);
        if (!before || before->canOfferTheme != now.canOfferTheme)
            live->updateCanChangeTheme(now.canOfferTheme);
    }
    // The dock reads the window's rules unobserved: it is told when they may have changed.
    if (!before || before->canUseBookmarkDock != now.canUseBookmarkDock)
        if (auto* dock = m_content->bookmarksDock())
            dock->refresh();
    // Feedback is offered only while it can be and the command bar is hidden.
    const bool offersFeedback = canOfferFeedback(snapshot) && m_state.commandBar.peek() == PanelPhase::hidden;
    if (m_feedbackControl)
        m_feedbackControl->setAvailable(offersFeedback);
    // Feedback that is no longer offered also closes: disabling the button alone would leave an
    // open popover over the window.
    if (!offersFeedback)
        closeFeedback();
    m_boardActions->refresh(snapshot);
    m_quickLook->rearm();
    // Only changes count; the values at first appearance are the baseline.
    if (!before)
        return;
    // From here only losses count. With a change from true to false, whatever relied on the
    // permission is cancelled; a permission gained, false to true, needs no action.
    if (before->canUseBookmarkDock && !now.canUseBookmarkDock)
        call(m_commands.cancelPendingBookmark);
    if (before->canPresentCommandBar && !now.canPresentCommandBar)
        dismissCommandBar();
    if (before->windowAcceptsCommands && !now.windowAcceptsCommands) {
        call(m_commands.cancelLinkReveal);
        call(m_commands.cancelTabActivation);
    }
}

void BrowserContent::commandBarChanged(bool shown)
{
    // Opening a panel ends a pending bookmark and any tab feedback. Closing it restores neither.
    if (shown) {
        call(m_commands.cancelPendingBookmark);
        call(m_commands.dismissTabFeedback);
    }
}

// Passes a new theme to each part that shows it, from the content to the mounted panel. With no
// displayed theme it leaves things as they are.
void BrowserContent::applyDisplayedTheme()
{
    const auto& displayed = m_themeFlow->displayedTheme();
    if (!displayed)
        return;
    uikit::setBrowserTheme(m_content, displayed->theme);
    // The backdrop is made with the first theme and lowered beneath its siblings; later themes
    // reuse it. The host view gets a picture of it, so each theme change also schedules a new
    // capture.
    if (!m_backdrop) {
        m_backdrop = new themes::ShellSurface(displayed->theme, this);
        m_backdrop->setObjectName(QStringLiteral("window.backdrop"));
        m_backdrop->setGeometry(rect());
        m_backdrop->lower();
        m_backdrop->show();
    } else {
        m_backdrop->setTheme(displayed->theme);
    }
    scheduleViewBackdrop();
    QPalette palette = this->palette();
    if (const auto accent = tint())
        palette.setColor(QPalette::Highlight, *accent);
    setPalette(palette);
    m_content->setDisplayedTheme(displayed);
    refreshFeedbackControl();
    if (m_commandBarHost)
        m_commandBarHost->setTheme(displayed->theme);
    // A panel that opened before any theme was displayed has no view yet, because mountCommandBar
    // requires one. This call mounts it; if a view exists already, it changes nothing.
    mountCommandBar();
    // A window without a displayed theme takes no commands; with one it may.
    availabilityChanged();
}

// Follows the same pattern as the leave confirmation: it returns when the alert's presence already
// matches the flag, and closes quietly when the flag is withdrawn.
void BrowserContent::refreshReleaseAlert()
{
    const bool shown = m_window.showsReleaseConfirmation.peek();
    if (shown == static_cast<bool>(m_releaseAlert))
        return;
    if (!shown) {
        closeQuietly(m_releaseAlert);
        m_releaseAlert = nullptr;
        return;
    }
    m_releaseAlert =
        openAlert(this, releaseConfirmation(), "window.releaseConfirmation", [this](std::optional<std::size_t> chosen) {
            // Cleared before the commands run. When the last one sets the flag to false, the
            // refresh finds neither a question nor an alert and stops there.
            m_releaseAlert = nullptr;
            // Index 1 is the second button of the release question. Any other outcome releases
            // nothing, but the flag below is reset in either case, so the question can be asked
            // again.
            if (chosen == std::size_t(1))
                call(m_commands.releasePage);
            if (m_commands.setShowsReleaseConfirmation)
                m_commands.setShowsReleaseConfirmation(false);
        });
}

// Input arrives at the native QWindow first, so the receiver is compared with the window's handle
// and not with a widget. The host view must also sit in the same top-level window as this content.
bool BrowserContent::inThisWindow(QObject* receiver) const
{
    QWidget* hostView = m_bridge.hostView();
    return receiver && hostView && hostView->parentWidget() && receiver == hostView->window()->windowHandle()
        && hostView->window() == window();
}

bool BrowserContent::switcherEngaged() const
{
    const SwitcherPhase phase = m_state.switcher.peek();
    return phase == SwitcherPhase::waiting || phase == SwitcherPhase::browsing;
}

// Watches events for the whole application without consuming them. Activation, deactivation and
// closing are matched to the remembered window, sheets to their parent, while menus count wherever
// they open.
void BrowserContent::windowNotification(QObject* watched, QEvent* event)
{
    // Whether the window is key is not observed; its availability is looked at again here.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && watched == m_watchedWindow)
        QMetaObject::invokeMethod(this, &BrowserContent::availabilityChanged, Qt::QueuedConnection);
    // Becoming key arms the link shortcut again, once the window is free.
    if (event->type() == QEvent::WindowActivate && watched == m_watchedWindow)
        armLinkShortcutSoon();
    // The transient work is cancelled before windowResignedKey closes the panel, and the other
    // views of the window are notified last, when the state is already settled.
    if (event->type() == QEvent::WindowDeactivate && watched == m_watchedWindow) {
        // The window stopped being the place for transient interactions; the feedback popover
        // stays while its file chooser is up.
        if (m_feedback && !m_feedback->choosing())
            closeFeedback();
        call(m_commands.cancelLinkReveal);
        call(m_commands.cancelPendingBookmark);
        windowResignedKey();
        m_notifications->postResignKey();
        return;
    }
    if (event->type() == QEvent::Close && watched == m_watchedWindow) {
        m_notifications->postWillClose();
        return;
    }
    // Handled before the general test for showing and hiding, since the branch for hidden widgets
    // below deals only with sheets and returns.
    if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched)) {
        m_notifications->menuHidden(watched);
        return;
    }
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return;
    // A sheet is either a window-modal dialog whose parent lies in this window or a ChromeSheet
    // placed directly on it. Sheets of other windows match neither form and change nothing here.
    auto* dialog = qobject_cast<QDialog*>(watched);
    auto* sheet = qobject_cast<uikit::ChromeSheet*>(watched);
    const bool sheetOnThisWindow = (dialog && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget()
                                       && dialog->parentWidget()->window() == m_watchedWindow)
        || (sheet && sheet->parentWidget() == m_watchedWindow);
    if (event->type() == QEvent::Hide) {
        // A sheet of this window ended: the link shortcut is armed again once it has gone.
        if (sheetOnThisWindow)
            armLinkShortcutSoon();
        return;
    }
    if (qobject_cast<QMenu*>(watched)) {
        // A menu opening anywhere in the application.
        m_notifications->menuShown(watched);
        // A menu takes the input that a waiting tab activation or a running switcher depends on,
        // so both end; an ordinary command bar panel stays open.
        call(m_commands.cancelTabActivation);
        if (switcherEngaged())
            dismissCommandBar();
        return;
    }
    if (sheetOnThisWindow) {
        // A sheet begins on this window.
        m_notifications->postSheetBegins();
        call(m_commands.cancelPendingBookmark);
        call(m_commands.cancelTabActivation);
        if (switcherEngaged())
            dismissCommandBar();
    }
}

bool BrowserContent::event(QEvent* event)
{
    // Reduced transparency is a theme input; reduced motion only changes the next animation.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType()
        && static_cast<uikit::EnvironmentChangeEvent*>(event)->concerns<uikit::AccessibilityReduceTransparencyKey>()
        && m_appeared) {
        // The value is read again and compared, since the event only says that the setting may
        // have changed; an equal value would rebuild the theme for nothing.
        const bool reduced = uikit::accessibilityReduceTransparency(this);
        if (reduced != m_reduceTransparency) {
            m_reduceTransparency = reduced;
            updateThemeEnvironment();
        }
    }
    return QWidget::event(event);
}

bool BrowserContent::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_bridge.hostView()
        && (watched == m_bridge.hostView() || watched == m_bridge.hostView()->parentWidget()))
        scheduleViewBackdrop();
    // Notifications go first and do not consume. Only then may monitorEvent take the event, so an
    // input that is swallowed has still been seen by the observers.
    if (m_monitoring)
        windowNotification(watched, event);
    if (m_monitoring && monitorEvent(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Offers input to a pending tab activation and returns whether it was taken. Mouse releases are
// left out, and so is input to other windows. For presses, wheels and gestures the TabInput keeps
// its default values, as only keys fill it in.
bool BrowserContent::routeTabInput(QObject* watched, QEvent* event)
{
    if (!m_commands.routePendingTabInput || event->type() == QEvent::MouseButtonRelease || !inThisWindow(watched))
        return false;
    library::TabInput input;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Pressing and releasing a modifier both count as a modifier change and not as a key
        // press, so holding Shift is told apart from typing a letter.
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            input.kind = library::TabInput::Kind::modifiers;
            break;
        default:
            input.kind = event->type() == QEvent::KeyPress ? library::TabInput::Kind::keyPress
                                                           : library::TabInput::Kind::keyRelease;
        }
        input.key = key->key();
        input.modifiers = static_cast<std::uint32_t>(key->modifiers().toInt());
        input.text = key->text().toStdString();
        input.autoRepeat = key->isAutoRepeat();
    }
    return m_commands.routePendingTabInput(input);
}

bool BrowserContent::monitorEvent(QObject* watched, QEvent* event)
{
    // The window's keys are decided before Qt matches any shortcut, at whichever widget has
    // the focus.
    if (event->type() == QEvent::ShortcutOverride)
        return m_commands.consumeWindowShortcut && m_commands.consumeWindowShortcut(watched, event);
    // Composed text decides whether the window's keys act: the shortcuts watch its preedit.
    if (event->type() == QEvent::InputMethod) {
        if (m_commands.consumeWindowShortcut)
            (void)m_commands.consumeWindowShortcut(watched, event);
        return false;
    }
    // Only these kinds of input are examined further. The filter sees each event in the
    // application, so the rest, such as painting and timers, leave here early.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        break;
    default:
        return false;
    }
    // Input reaches the application's window first and its widgets after; the monitor takes
    // it once, at the window, before any widget sees it.
    if (!qobject_cast<QWindow*>(watched))
        return false;
    // A press outside the feedback button and popover closes the popover.
    if (event->type() == QEvent::MouseButtonPress && feedbackEditing() && inThisWindow(watched)
        && m_feedback->bounds().isOutside(*static_cast<QMouseEvent*>(event), this))
        m_feedback->close();
    // Clicks while the switcher runs: outside its tray they dismiss it and go no further.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && inThisWindow(watched) && m_switcher->route(*event))
        return true;
    if (routeTabInput(watched, event))
        return true;
    if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture) {
        // Momentum scrolling is the tail of an earlier gesture and does not interrupt; a wheel
        // event in any other phase does. Among native gestures only zooming counts, so a rotation
        // leaves a pending link reveal alone.
        bool interrupts = false;
        if (event->type() == QEvent::Wheel)
            interrupts = static_cast<QWheelEvent*>(event)->phase() != Qt::ScrollMomentum;
        else
            interrupts = static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture;
        if (interrupts && inThisWindow(watched)) {
            call(m_commands.cancelLinkReveal);
            if (m_window.hasLibrary.peek())
                call(m_commands.interruptBookmarkOpen);
        }
        // Scrolling and gestures cancel pending work but are passed on, so the page or board under
        // the pointer still receives them.
        return false;
    }
    // Keys and mouse buttons that nothing above has taken go to the window's shortcuts last;
    // without that command they reach the widgets as usual.
    return m_commands.consumeWindowShortcut && m_commands.consumeWindowShortcut(watched, event);
}

} // namespace plenix::window::content
