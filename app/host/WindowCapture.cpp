/*
 * Connects one window to the coordinator that decides on camera and microphone access. Requests,
 * failures and site-panel openings arrive with a frame and a view, which are stored before the
 * coordinator is called, since its change signals lead to handlers that read them to place the
 * frame's anchor. The remembered asking, panel and recovery pages let a page event end just what
 * belongs to that page. Without a rules store there is no coordinator: requests are denied and the
 * other entry points do nothing or return an empty result.
 */
#include "app/host/WindowCapture.h"

#include "app/capture/CapturePermissionAnchor.h"
#include "app/capture/CaptureQuestion.h"
#include "app/capture/CaptureRecoveryPopover.h"
#include "app/capture/CaptureSiteControls.h"
#include "app/capture/CaptureWindowWatch.h"
#include "app/frames/header/FrameHeaders.h"
#include "app/host/CaptureLog.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/ProfileCaptureRules.h"
#include "platform/Environment.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace plenix::host {

namespace {

// The system's capture consent as this process was started: its arguments, the engine's flags
// and the test mode's answers.
capture::CaptureSystemAccess processCaptureAccess()
{
    std::vector<std::string> arguments;
    // QCoreApplication::arguments() needs an application object, so without one the list stays
    // empty.
    if (QCoreApplication::instance())
        for (const QString& argument : QCoreApplication::arguments())
            arguments.push_back(argument.toStdString());
    std::map<std::string, std::string> environment;
    // Only variables that are set get an entry, so the access object can tell an absent variable
    // from one with a value.
    for (const char* name : {"QTWEBENGINE_CHROMIUM_FLAGS", "PLENIX_TEST_MODE", "PLENIX_TEST_CAMERA_ACCESS",
             "PLENIX_TEST_CAMERA_ACCESS_AFTER_SETTINGS", "PLENIX_TEST_MICROPHONE_ACCESS",
             "PLENIX_TEST_MICROPHONE_ACCESS_AFTER_SETTINGS"})
        if (const auto value = platform::environmentValue(name))
            environment.emplace(name, *value);
    return capture::CaptureSystemAccess(arguments, std::move(environment));
}

// Where the shown question or site controls and their buttons are, and which has the keyboard.
void logPopover(QWidget* panel)
{
    // Leaves before the widget search and string building below, which serve the debug log alone.
    if (!captureLog().isEnabled(platform::LogLevel::debug))
        return;
    std::string name;
    std::string part;
    if (qobject_cast<capture::CaptureQuestion*>(panel)) {
        name = "The camera or microphone question";
        part = "The question's answer ";
    } else if (auto* notice = qobject_cast<capture::CaptureRecoveryPopover*>(panel)) {
        captureLog().debug("The camera or microphone notice says " + notice->notice().title());
        name = "The camera or microphone notice";
        part = "The notice's button ";
    } else if (qobject_cast<capture::CaptureSiteControls*>(panel)) {
        name = "The camera and microphone controls";
        part = "The controls' button ";
    } else {
        return;
    }
    captureLog().debug(name + " is at " + placeText(*panel));
    // isVisibleTo(panel) asks whether a button would show once the panel does, so buttons hidden
    // inside the panel are left out even if the panel itself is not on screen yet.
    for (const auto* answer : panel->findChildren<QAbstractButton*>())
        if (answer->isVisibleTo(panel))
            captureLog().debug(part + answer->objectName().toStdString() + " is at " + placeText(*answer));
    const auto logFocus = [](const std::string& owner) {
        QWidget* focus = QApplication::focusWidget();
        captureLog().debug(
            owner + " focus is on " + (focus ? focus->objectName().toStdString() : std::string("nothing")));
    };
    // The controls announce when they have taken the keyboard, so their focus is read at that
    // signal; for the other panels it is read right now. The controls are also the connection's
    // context, which ends it with them.
    if (auto* controls = qobject_cast<capture::CaptureSiteControls*>(panel))
        QObject::connect(controls, &capture::CaptureSiteControls::keyboardTaken, controls,
            [logFocus] { logFocus("The controls'"); });
    else
        logFocus("The question's");
}

} // namespace

WindowCapture::WindowCapture(std::shared_ptr<CaptureSiteRules> rules, bool privateWindow)
    : m_rules(std::move(rules))
{
    // Only rules of the profile kind with a store can back a coordinator. Leaving here keeps
    // m_coordinator null, which the public methods test before they use it.
    const auto* profile = dynamic_cast<const ProfileCaptureRules*>(m_rules.get());
    if (!profile || !profile->store())
        return;
    m_coordinator = std::make_unique<capture::CapturePermission>(profile->store(), processCaptureAccess());
    auto* coordinator = m_coordinator.get();
    const auto siteText = [privateWindow](
                              const std::string& site) { return privateWindow ? std::string("a private site") : site; };
    // The coordinator is the context object of these connections, so they end when it is
    // destroyed. The signal also fires when a question goes away, and then there is nothing to
    // place.
    QObject::connect(coordinator, &capture::CapturePermission::promptChanged, coordinator,
        [this, coordinator, siteText] {
        const auto& prompt = coordinator->prompt();
        if (!prompt)
            return;
        captureLog().debug("A camera or microphone question is open for " + siteText(prompt->site) + " about the "
            + capture::deviceWords(prompt->devices) + (prompt->expanded ? ", expanded" : ", collapsed"));
        // Uses the view stored by receive(). If that view has been destroyed the QPointer is null
        // and placeAnchor() returns without placing anything.
        placeAnchor(prompt->target, prompt->focused, m_askingView.data());
    });
    QObject::connect(coordinator, &capture::CapturePermission::sitePanelChanged, coordinator,
        [this, coordinator, siteText] {
        const auto& panel = coordinator->sitePanel();
        if (!panel) {
            captureLog().debug("The camera and microphone controls closed");
            return;
        }
        captureLog().debug("The camera and microphone controls are open for " + siteText(panel->site.origin));
        // Opened by the coordinator itself (a failed save, a blocked site's notice): at the
        // frame its question or notice was shown for.
        if (const auto placed = m_placements.find({panel->target, panel->focused}); placed != m_placements.end()) {
            // Page and view are replaced together, so invalidate() compares against the page whose
            // view carries the panel. With no placement for the frame, the values set by
            // openSite() stay.
            m_panelPage = placed->second.page;
            m_panelView = placed->second.view;
        }
        placeAnchor(panel->target, panel->focused, m_panelView.data());
    });
    // Follows the notice through its life: when it closes, the page is forgotten; when it opens,
    // the page is taken from the placement that recover() stored for the same frame and focus
    // flag. Without such a placement no anchor is laid.
    QObject::connect(coordinator, &capture::CapturePermission::recoveryChanged, coordinator, [this, coordinator] {
        const auto& notice = coordinator->recovery();
        if (!notice) {
            // The closing is logged only while the notice's page still exists; an empty weak
            // pointer counts as expired, so a change without a tracked notice logs nothing.
            if (!m_recoveryPage.expired())
                captureLog().debug("The camera or microphone notice closed");
            m_recoveryPage.reset();
            return;
        }
        const auto placed = m_placements.find({notice->target, notice->focused});
        if (placed == m_placements.end())
            return;
        m_recoveryPage = placed->second.page;
        placeAnchor(notice->target, notice->focused, placed->second.view.data());
    });
    // The system's settings are another application: leaving for them makes this one inactive.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, coordinator,
        [coordinator](Qt::ApplicationState state) {
        captureLog().debug(
            state == Qt::ApplicationActive ? "The application is active" : "The application is in the background");
        // Every state other than active, be it inactive, hidden or suspended, counts as having
        // left the application.
        if (state == Qt::ApplicationActive)
            coordinator->returnedFromSettings();
        else
            coordinator->appResignedActive();
    });
    auto& sharing = coordinator->sharing();
    QObject::connect(&sharing, &capture::TabDeviceSharing::summaryChanged, coordinator, [&sharing] {
        const auto& summary = sharing.summary();
        captureLog().debug("Tabs sharing devices: " + std::to_string(summary.tabs) + " (cameras "
            + std::to_string(summary.cameras) + ", microphones " + std::to_string(summary.microphones) + ")");
    });
}

WindowCapture::~WindowCapture() = default;

void WindowCapture::receive(const std::shared_ptr<ChromiumMediaPermissionRequest>& request, const CaptureTarget& target)
{
    if (!request)
        return;
    // A request ends here with a denial when no coordinator exists, it yields no capture request
    // or the target has no source, so the page still gets an answer. Only a request that passes
    // all three is handed on.
    const auto capture = request->captureRequest();
    if (!m_coordinator || !capture || !target.source) {
        request->deny();
        return;
    }
    // Stored before the hand-over: should the question open during the call, promptChanged reads
    // m_askingView, and invalidate() later compares m_asking.
    m_asking = request->page();
    m_askingView = target.view;
    remember({target.frame, target.focused}, request->page(), target.view);
    m_coordinator->receive(capture, target.source, target.frame, target.focused, target.eligible);
}

void WindowCapture::recover(CaptureRecovery recovery, const CaptureTarget& target)
{
    if (!m_coordinator || !target.source || !recovery.document)
        return;
    capture::CaptureFailureReport report;
    report.origin = recovery.origin;
    report.kinds = capture::kindsOf(recovery.devices);
    report.chosen = recovery.chosen;
    // Translates the host's cause into the capture module's type of the same name. There is no
    // default branch, so a cause added to the enum needs its own case or the report keeps its
    // initial cause.
    switch (recovery.cause) {
    case CaptureRecoveryCause::noMatch:
        report.cause = capture::CaptureRecoveryCause::noMatch();
        break;
    case CaptureRecoveryCause::startFailed:
        report.cause = capture::CaptureRecoveryCause::startFailed();
        break;
    case CaptureRecoveryCause::siteBlocked:
        report.cause = capture::CaptureRecoveryCause::siteBlocked();
        break;
    }
    // The check runs each time the coordinator calls it, so it reflects the document at that
    // moment and not at the time of the failure.
    report.documentIsCurrent = [document = recovery.document] { return document->isCurrent(); };
    // Stays empty when the adapter is not a PlenixChromiumPage. The notice can still be placed by
    // its view, but invalidate() and checkRecoveryDocument() will then find no page to match.
    PagePointer page;
    if (const auto adapter = std::dynamic_pointer_cast<PlenixChromiumPage>(target.adapter))
        page = adapter->page();
    remember({target.frame, target.focused}, page, target.view);
    captureLog().debug("A camera or microphone failure reached its window");
    m_coordinator->captureFailed(target.source, target.frame, target.focused, target.eligible, std::move(report));
}

// Records where a frame was last shown; a later call with the same key overwrites it. Uses
// m_coordinator unchecked, so callers test it first. The focus flag is part of the key: frame
// "3:7" has separate entries for board and focus mode.
void WindowCapture::remember(const FrameKey& key, const PagePointer& page, QWidget* view)
{
    m_placements[key] = Placement {page, view};
    QWidget* window = view ? view->window() : nullptr;
    // The window can show what the coordinator raises for it once it is on screen.
    m_coordinator->setShellAvailable(capture::CaptureWindowWatch::showsPrompts(window));
    followActivation(window);
}

void WindowCapture::followActivation(QWidget* window)
{
    // One window is followed at a time. A null or unchanged window leaves the filter as it is, and
    // a watched window that was destroyed has already cleared the QPointer, so there is nothing to
    // remove.
    if (!window || window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    window->installEventFilter(this);
}

bool WindowCapture::eventFilter(QObject* watched, QEvent* event)
{
    // Covers a return to this window while the application is already active, when no application
    // state change would be signalled. The event is only observed; the base class's result lets it
    // go on to the window.
    if (m_coordinator && watched == m_watchedWindow.data() && event->type() == QEvent::WindowActivate
        && QGuiApplication::applicationState() == Qt::ApplicationActive)
        m_coordinator->returnedFromSettings();
    return QObject::eventFilter(watched, event);
}

bool WindowCapture::hasPendingRequest() const
{
    return m_coordinator && m_coordinator->handlesRequest();
}

void WindowCapture::cancel()
{
    if (m_coordinator)
        m_coordinator->cancel();
}

void WindowCapture::invalidate(const PagePointer& page)
{
    // The test for a non-null page matters: an expired weak pointer locks to null and would
    // otherwise equal a null argument. The three checks are independent because one page can own
    // the request, the panel and the notice at once.
    if (m_coordinator && m_coordinator->handlesRequest() && page && m_asking.lock() == page)
        m_coordinator->cancel();
    if (m_coordinator && m_coordinator->sitePanel() && page && m_panelPage.lock() == page)
        m_coordinator->closeSite(m_coordinator->sitePanel()->id);
    if (m_coordinator && m_coordinator->recovery() && page && m_recoveryPage.lock() == page)
        m_coordinator->dropRecovery();
}

void WindowCapture::checkRecoveryDocument(const PagePointer& page)
{
    // Unlike invalidate(), this closes nothing itself; it asks the coordinator to look at the
    // documents behind the notice and the panel again, and only if they belong to this page.
    if (m_coordinator && m_coordinator->recovery() && page && m_recoveryPage.lock() == page)
        m_coordinator->checkRecoveryDocument();
    if (m_coordinator && m_coordinator->sitePanel() && page && m_panelPage.lock() == page)
        m_coordinator->checkSiteDocument();
}

bool WindowCapture::openSite(const std::shared_ptr<PlenixChromiumPage>& page, const std::string& frame, bool focused)
{
    if (!m_coordinator || !page)
        return false;
    // Read by the anchor's placement as the panel opens.
    m_panelPage = page->page();
    m_panelView = page->presentationView();
    remember({frame, focused}, m_panelPage.lock(), m_panelView.data());
    return m_coordinator->openSite(page->captureSource(), frame, focused);
}

void WindowCapture::watchWindow(QWidget* content)
{
    if (m_coordinator && content)
        new capture::CaptureWindowWatch(*m_coordinator, content);
}

capture::CapturePermissionAnchor* WindowCapture::anchor(const std::string& frame, bool focused) const
{
    // Gives null both for a frame that never had an anchor and for one whose anchor was since
    // destroyed, as the map holds QPointers.
    const auto found = m_anchors.find({frame, focused});
    return found == m_anchors.end() ? nullptr : found->second.data();
}

void WindowCapture::placeAnchor(const std::string& frame, bool focused, QWidget* view)
{
    QWidget* window = view ? view->window() : nullptr;
    if (!window)
        return;
    constexpr int side = capture::CapturePermissionAnchor::side;
    QWidget* host = nullptr;
    QPoint centre;
    if (focused) {
        // The focus-mode header's tab actions button is the spot in focus mode.
        QWidget* actions = window->findChild<QWidget*>(QStringLiteral("webpage.focusActions"));
        if (actions && actions->parentWidget()) {
            host = actions->parentWidget();
            centre = actions->geometry().center();
        }
    } else {
        // The frame's board header: the spot at its trailing end where the content blocker's
        // anchor sits too.
        for (auto* header : window->findChildren<frames::WebFrameHeader*>()) {
            const auto target = header->target();
            // The frame key is the two numbers joined by a colon, so numbers 3 and 7 match "3:7".
            if (std::to_string(target.plenix) + ":" + std::to_string(target.frame) != frame)
                continue;
            const QRectF bounds = header->anchor().headerBounds;
            host = header;
            // The square starts 34 pixels before the header's right edge and is centred
            // vertically. Were the side 24 and the right edge 400, it would span 366 to 390 with
            // its centre at 378.
            centre = QRectF(bounds.right() - 34, bounds.center().y() - side / 2.0, side, side).center().toPoint();
            break;
        }
    }
    if (!host) {
        // No header shows the frame: the top trailing corner of the page's view stands in.
        host = view;
        // Keeps a margin of 2 pixels: in a view 800 wide with a side of 24, the centre is (786,
        // 14) and the anchor's corner lands at (774, 2).
        centre = QPoint(view->width() - 2 - side / 2, 2 + side / 2);
    }
    // An anchor is a child of its host and goes with it. The QPointer is then null and a new
    // anchor is made on the next placement.
    auto& placed = m_anchors[{frame, focused}];
    if (!placed) {
        placed = new capture::CapturePermissionAnchor(*m_coordinator, frame, focused, host);
        QObject::connect(placed.data(), &capture::CapturePermissionAnchor::popoverShown, placed.data(), &logPopover);
    } else if (placed->parentWidget() != host) {
        // Moved, not remade: removing the anchor would withdraw the question it is about to show.
        placed->setParent(host);
    }
    placed->move(centre - QPoint(side / 2, side / 2));
    // Setting a new parent hides a widget, so show() is needed after a move as well as after
    // creation. evaluate() comes last, when position and visibility are settled.
    placed->raise();
    placed->show();
    placed->evaluate();
}

TabDeviceSharing& WindowCapture::sharing()
{
    // Callers always get a valid reference; without a coordinator it is the window's own registry,
    // which no coordinator feeds.
    return m_coordinator ? m_coordinator->sharing() : m_noSharing;
}

} // namespace plenix::host
