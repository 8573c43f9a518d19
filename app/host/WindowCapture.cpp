#include "app/host/WindowCapture.h"

#include "app/host/ProfileCaptureRules.h"
#include "platform/Log.h"

#include <QMetaObject>

namespace plenix::host {

namespace {

const platform::Log& captureLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

WindowCapture::WindowCapture(std::shared_ptr<CaptureSiteRules> rules) : m_rules(std::move(rules))
{
    const auto* profile = dynamic_cast<const ProfileCaptureRules*>(m_rules.get());
    if (!profile || !profile->store())
        return;
    m_coordinator = std::make_unique<capture::CapturePermission>(profile->store(), capture::CaptureSystemAccess());
    auto* coordinator = m_coordinator.get();
    // The window has no view for a question yet: it tells its log and withdraws the question,
    // which refuses the page, once the coordinator's step is over.
    QObject::connect(coordinator, &capture::CapturePermission::promptChanged, coordinator, [coordinator] {
        const auto& prompt = coordinator->prompt();
        if (!prompt)
            return;
        captureLog().debug("A camera or microphone question is open for " + prompt->site);
        QMetaObject::invokeMethod(coordinator, [coordinator, id = prompt->id] {
            if (coordinator->prompt() && coordinator->prompt()->id == id)
                coordinator->cancel();
        }, Qt::QueuedConnection);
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
}

TabDeviceSharing& WindowCapture::sharing()
{
    return m_coordinator ? m_coordinator->sharing() : m_noSharing;
}

} // namespace plenix::host
