#include "app/host/WindowCapture.h"

#include "app/capture/CapturePermissionAnchor.h"
#include "app/capture/CaptureQuestion.h"
#include "app/capture/CaptureSiteControls.h"
#include "app/capture/CaptureWindowWatch.h"
#include "app/frames/header/FrameHeaders.h"
#include "app/host/CaptureLog.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/ProfileCaptureRules.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QApplication>

namespace plenix::host {

namespace {

// Where the shown question or site controls and their buttons are, and which has the keyboard.
void logPopover(QWidget* panel)
{
    if (!captureLog().isEnabled(platform::LogLevel::debug))
        return;
    std::string name;
    std::string part;
    if (qobject_cast<capture::CaptureQuestion*>(panel)) {
        name = "The camera or microphone question";
        part = "The question's answer ";
    } else if (qobject_cast<capture::CaptureSiteControls*>(panel)) {
        name = "The camera and microphone controls";
        part = "The controls' button ";
    } else {
        return;
    }
    captureLog().debug(name + " is at " + placeText(*panel));
    for (const auto* answer : panel->findChildren<QAbstractButton*>())
        if (answer->isVisibleTo(panel))
            captureLog().debug(part + answer->objectName().toStdString() + " is at " + placeText(*answer));
    const auto logFocus = [](const std::string& owner) {
        QWidget* focus = QApplication::focusWidget();
        captureLog().debug(owner + " focus is on " + (focus ? focus->objectName().toStdString() : std::string("nothing")));
    };
    if (auto* controls = qobject_cast<capture::CaptureSiteControls*>(panel))
        QObject::connect(controls, &capture::CaptureSiteControls::keyboardTaken, controls, [logFocus] { logFocus("The controls'"); });
    else
        logFocus("The question's");
}

} // namespace

WindowCapture::WindowCapture(std::shared_ptr<CaptureSiteRules> rules) : m_rules(std::move(rules))
{
    const auto* profile = dynamic_cast<const ProfileCaptureRules*>(m_rules.get());
    if (!profile || !profile->store())
        return;
    m_coordinator = std::make_unique<capture::CapturePermission>(profile->store(), capture::CaptureSystemAccess());
    auto* coordinator = m_coordinator.get();
    QObject::connect(coordinator, &capture::CapturePermission::promptChanged, coordinator, [this, coordinator] {
        const auto& prompt = coordinator->prompt();
        if (!prompt)
            return;
        captureLog().debug("A camera or microphone question is open for " + prompt->site);
        placeAnchor(prompt->target, prompt->focused, m_askingView.data());
    });
    QObject::connect(coordinator, &capture::CapturePermission::sitePanelChanged, coordinator, [this, coordinator] {
        const auto& panel = coordinator->sitePanel();
        if (!panel) {
            captureLog().debug("The camera and microphone controls closed");
            return;
        }
        captureLog().debug("The camera and microphone controls are open for " + panel->site.origin);
        placeAnchor(panel->target, panel->focused, m_panelView.data());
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
    const auto capture = request->captureRequest();
    if (!m_coordinator || !capture || !target.source) {
        request->deny();
        return;
    }
    m_asking = request->page();
    m_askingView = target.view;
    m_coordinator->receive(capture, target.source, target.frame, target.focused, target.eligible);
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
    if (m_coordinator && m_coordinator->handlesRequest() && page && m_asking.lock() == page)
        m_coordinator->cancel();
    if (m_coordinator && m_coordinator->sitePanel() && page && m_panelPage.lock() == page)
        m_coordinator->closeSite(m_coordinator->sitePanel()->id);
}

void WindowCapture::checkRecoveryDocument(const PagePointer& page)
{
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
    QWidget* window = m_panelView ? m_panelView->window() : nullptr;
    m_coordinator->setShellAvailable(capture::CaptureWindowWatch::showsPrompts(window));
    return m_coordinator->openSite(page->captureSource(), frame, focused);
}

void WindowCapture::watchWindow(QWidget* content)
{
    if (m_coordinator && content)
        new capture::CaptureWindowWatch(*m_coordinator, content);
}

capture::CapturePermissionAnchor* WindowCapture::anchor(const std::string& frame, bool focused) const
{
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
            if (std::to_string(target.plenix) + ":" + std::to_string(target.frame) != frame)
                continue;
            const QRectF bounds = header->anchor().headerBounds;
            host = header;
            centre = QRectF(bounds.right() - 34, bounds.center().y() - side / 2.0, side, side).center().toPoint();
            break;
        }
    }
    if (!host) {
        // No header shows the frame: the top trailing corner of the page's view stands in.
        host = view;
        centre = QPoint(view->width() - 2 - side / 2, 2 + side / 2);
    }
    auto& placed = m_anchors[{frame, focused}];
    if (!placed) {
        placed = new capture::CapturePermissionAnchor(*m_coordinator, frame, focused, host);
        QObject::connect(placed.data(), &capture::CapturePermissionAnchor::popoverShown, placed.data(), &logPopover);
    } else if (placed->parentWidget() != host) {
        // Moved, not remade: removing the anchor would withdraw the question it is about to show.
        placed->setParent(host);
    }
    placed->move(centre - QPoint(side / 2, side / 2));
    placed->raise();
    placed->show();
    placed->evaluate();
}

TabDeviceSharing& WindowCapture::sharing()
{
    return m_coordinator ? m_coordinator->sharing() : m_noSharing;
}

} // namespace plenix::host
