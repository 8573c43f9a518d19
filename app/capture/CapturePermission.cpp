/*
 * Runs one capture request at a time from arrival to its answer, and keeps the notice or site
 * controls that may take its place. A request passes the filters in receive and becomes the
 * current one in take; from there it goes straight to authorize, or a prompt waits for allow,
 * remember or dismiss. The devices are then checked one after the other, ending in grant or
 * systemFailed. Request, source, eligibility check and focus flag are set together by take and
 * dropped together by clear, so a late callback detects a stale run by comparing its request with
 * m_request. Recovery notices carry their own page and checks because they outlive the request
 * that caused them.
 */
#include "app/capture/CapturePermission.h"

#include "platform/MainThread.h"
#include "platform/UriComponents.h"

#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QPointer>
#include <QUuid>

#include <charconv>
#include <vector>

namespace plenix::capture {

namespace {

// The position in this list is the step number authorizeStep counts with, so the order must stay
// the same between calls. Bits other than the two kinds are ignored.
std::vector<CaptureInput> inputsOf(std::uint32_t kinds)
{
    // Camera first: the order the system is asked in.
    std::vector<CaptureInput> inputs;
    if (kinds & cameraKind)
        inputs.push_back(CaptureInput::camera);
    if (kinds & microphoneKind)
        inputs.push_back(CaptureInput::microphone);
    return inputs;
}

// A rule that is neither allow nor block shows up in neither this mask nor blockedKinds, which
// leaves the device to the visit's grant or to a question. With camera allowed and microphone
// blocked, this gives cameraKind and blockedKinds gives microphoneKind.
std::uint32_t allowedKinds(const SiteDeviceRules& rules)
{
    return (rules.camera == CaptureRule::allow ? cameraKind : 0u)
        | (rules.microphone == CaptureRule::allow ? microphoneKind : 0u);
}

std::uint32_t blockedKinds(const SiteDeviceRules& rules)
{
    return (rules.camera == CaptureRule::block ? cameraKind : 0u)
        | (rules.microphone == CaptureRule::block ? microphoneKind : 0u);
}

} // namespace

CapturePermission::CapturePermission(std::shared_ptr<CaptureSiteRules> rules, CaptureSystemAccess system)
    : m_rules(std::move(rules))
    , m_system(std::move(system))
{
}

CapturePermission::~CapturePermission()
{
    // The request is shared and can outlive this object, so its callback is detached here.
    if (m_request)
        m_request->setOnCancel(nullptr);
}

std::optional<std::string> CapturePermission::siteOf(const std::string& origin)
{
    const auto parsed = platform::UriComponents::parse(origin);
    if (!parsed)
        return std::nullopt;
    const auto scheme = parsed->schemeText();
    const auto host = parsed->hostText();
    if (!scheme || (*scheme != "https" && *scheme != "http") || !host || host->empty())
        return std::nullopt;
    std::string site(*host);
    // An empty port text counts as no port, so the site is then the host alone.
    if (const auto port = parsed->portText(); port && !port->empty()) {
        unsigned number = 0;
        const auto read = std::from_chars(port->data(), port->data() + port->size(), number);
        // from_chars stops at the first character that is not a digit, so "80a" reads 80 without
        // an error; comparing the end pointer rejects it. A number too large for unsigned is
        // rejected through ec.
        if (read.ec != std::errc() || read.ptr != port->data() + port->size())
            return std::nullopt;
        // Printing the parsed number drops leading zeros: "0443" becomes ":443", so both spellings
        // give one site text.
        site += ":" + std::to_string(number);
    }
    return site;
}

// The checks run from the cheapest state tests to the saved rules, and a refusal leaves no trace
// in this object. The request becomes current only at take, after the last refusal.
void CapturePermission::receive(const std::shared_ptr<CaptureRequest>& request,
    const std::shared_ptr<CaptureSource>& from, const std::string& target, bool focused, std::function<bool()> eligible)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!request)
        return;
    const auto refuse = [&] { (void)request->deny(); };
    // The site controls are in charge of the window while they are open.
    if (m_request || m_sitePanel || !from)
        return refuse();
    if (!request->isPending() || !request->isSiteDeviceRequest())
        return refuse();
    const std::uint32_t kinds = request->kinds();
    // Past this point devicesOf is known to have a value for these kinds, which the dereference in
    // the prompt below and the one in dismiss rely on.
    if (!devicesOf(kinds))
        return refuse();
    const std::string origin = request->requestingOrigin();
    // A frame whose origin differs from the embedding page's is refused before any saved rule is
    // looked at.
    if (origin != request->embeddingOrigin())
        return refuse();
    const auto site = siteOf(origin);
    if (!site)
        return refuse();
    if (from->stoppingCapture())
        return refuse();
    // Retry kinds that this request does not ask for are masked out, so they cannot make it count
    // as a retry.
    const std::uint32_t retryKinds = request->recoveryRetryKinds() & kinds;
    // A retry, or any request while the page has to rejoin, needs a user gesture and no input
    // monitor still in place.
    if ((retryKinds != 0 || from->needsCaptureRejoin()) && (!request->userGesture() || from->hasRejoinInputMonitor()))
        return refuse();
    if (!eligible || !eligible())
        return refuse();
    const SiteDeviceRules rules = m_rules->rules(origin);
    // One blocked device refuses the whole request: camera and microphone asked with the
    // microphone blocked is denied even if the camera is allowed.
    if (blockedKinds(rules) & kinds)
        return refuse();
    // The visit's grants and the saved allows are joined before comparing. If both devices are
    // asked and only the camera is granted, kinds & ~granted leaves microphoneKind, so the request
    // is not covered and the question names the microphone alone.
    const std::uint32_t granted = request->visitGrantedKinds() | allowedKinds(rules);
    const bool covered = (kinds & ~granted) == 0 && !from->needsCaptureRejoin();
    // A frame whose question was dismissed asks again only with a gesture.
    if (!covered && !request->userGesture() && from->dismissedCaptureFrame() == request->frameToken())
        return refuse();

    // This must come before authorize, which drops any authorisation whose request is not
    // m_request.
    take(request, from, std::move(eligible));
    if (covered) {
        authorize({request, target, focused, *site, true});
        return;
    }
    // The earlier choice for the site, together with the grants, already covers the kinds, so the
    // user is not asked twice. Reuse is false here, so the request ends in allowThisVisit rather
    // than reuseVisit.
    if (retryKinds != 0 && from->canRetrySiteChoice(*request)
        && (kinds & ~(request->recoverySiteChoice() | granted)) == 0) {
        authorize({request, target, focused, *site, false});
        return;
    }
    // Asks for the kinds not yet granted. A page that must rejoin can arrive here with everything
    // granted and nothing left over; the question then names all the requested devices. It opens
    // expanded when the request came from a user gesture and collapsed otherwise.
    const auto devices = devicesOf(kinds & ~granted);
    setPrompt(
        Prompt {request->id(), target, focused, *site, devices.value_or(*devicesOf(kinds)), request->userGesture()});
}

void CapturePermission::take(const std::shared_ptr<CaptureRequest>& request, const std::shared_ptr<CaptureSource>& from,
    std::function<bool()> eligible)
{
    clearRecovery();
    m_request = request;
    m_source = from;
    m_eligible = std::move(eligible);
    // Focus is recorded before the question appears, since afterwards the question itself may hold
    // it.
    m_restorePageFocus = from->pageHasFocus();
    const QPointer<CapturePermission> self(this);
    // The callback is stored in the request, so a strong pointer to the request inside it would
    // keep the request alive through itself.
    const std::weak_ptr<CaptureRequest> weak = request;
    request->setOnCancel([self, weak] {
        const auto cancelled = weak.lock();
        // A cancel from a request that is no longer the current one must not clear its successor.
        if (self && cancelled && self->m_request == cancelled)
            self->clear();
    });
}

// Drops the current request without answering it. A caller that still owes the engine an answer
// must keep its own pointer to the request first, as cancel, dismiss and grant do.
void CapturePermission::clear()
{
    if (m_request)
        m_request->setOnCancel(nullptr);
    m_request.reset();
    setPrompt(std::nullopt);
    m_source.reset();
    m_eligible = nullptr;
    m_restorePageFocus = false;
}

void CapturePermission::cancel()
{
    PLENIX_ASSERT_MAIN_THREAD();
    clearRecovery();
    setSitePanel(std::nullopt);
    // The copy keeps the request alive past clear. The state is emptied before deny, so code that
    // runs in response to the denial finds no current request.
    const auto request = m_request;
    clear();
    if (request && request->isPending())
        (void)request->deny();
}

void CapturePermission::setShellAvailable(bool available)
{
    if (m_shellAvailable == available)
        return;
    m_shellAvailable = available;
    // Losing the shell ends the request, the notice and the site controls together; none of them
    // comes back when the shell does.
    if (!available)
        cancel();
}

void CapturePermission::expand(std::uint64_t id)
{
    if (!m_prompt || m_prompt->id != id)
        return;
    if (!isEligible())
        return cancel();
    // The change is made on a copy because setPrompt compares with m_prompt; edited in place, the
    // two would be equal and promptChanged would not be emitted.
    auto expanded = *m_prompt;
    expanded.expanded = true;
    setPrompt(expanded);
}

void CapturePermission::allow(std::uint64_t id)
{
    if (!m_request || !m_prompt || m_prompt->id != id)
        return;
    if (!isEligible())
        return cancel();
    // The copy keeps the target and site for the authorisation, as the prompt is removed next. The
    // request itself stays current while the system is checked.
    const Prompt asked = *m_prompt;
    setPrompt(std::nullopt);
    if (m_restorePageFocus)
        if (const auto source = m_source.lock())
            source->focusPage();
    authorize({m_request, asked.target, asked.focused, asked.site, false});
}

void CapturePermission::remember(std::uint64_t id, CaptureRule rule)
{
    // Unlike allow, a failed check here leaves the question standing instead of cancelling it.
    if (!m_request || !m_prompt || m_prompt->id != id || m_source.expired() || !isEligible()
        || !m_request->documentIsCurrent())
        return;
    const Prompt asked = *m_prompt;
    const auto request = m_request;
    const std::string origin = request->requestingOrigin();
    // The rule covers the devices the question named, not every kind of the request. If the camera
    // was already granted and only the microphone asked for, the camera's rule stays as it was.
    const auto save = m_rules->change({origin, kindsOf(asked.devices), rule});
    const QPointer<CapturePermission> self(this);
    const std::weak_ptr<CaptureSource> source = m_source;
    // The save may finish after this request has gone, so the callback carries its own copies of
    // the request, prompt, origin and eligibility check instead of reading the members later.
    save->whenDone([self, request, rule, asked, origin, source, eligible = m_eligible](bool saved) {
        if (!self)
            return;
        if (saved) {
            // Going through allow repeats the id check, so a question that has been replaced or
            // removed meanwhile is not answered by this save.
            if (rule == CaptureRule::allow && self->m_request == request && request->isPending() && self->isEligible())
                self->allow(asked.id);
            return;
        }
        if (request->isPending() && self->m_request == request)
            self->cancel();
        // The panel shows the failed save with its retry.
        const auto page = source.lock();
        // cancel has emptied m_request by now if it was still this request, so a set m_request
        // means a newer one, which must not be displaced by the panel.
        if (page && !self->m_request && !self->m_sitePanel && request->documentIsCurrent() && eligible && eligible()
            && !self->m_rules->failedEdits(origin).empty())
            (void)self->openSite(page, asked.target, asked.focused);
    });
}

void CapturePermission::dismiss(std::uint64_t id, bool restoreFocus)
{
    if (!m_prompt || m_prompt->id != id)
        return;
    const auto source = m_source.lock();
    // receive compares this token with the frame of a later request, and refuses that frame until
    // it asks with a gesture or is already covered.
    if (source)
        source->setDismissedCaptureFrame(m_request ? std::optional(m_request->frameToken()) : std::nullopt);
    // Eligibility and the focus target are worked out before clear resets the members they depend
    // on.
    const bool eligible = isEligible();
    const auto focusAfter = restoreFocus && m_restorePageFocus && eligible ? source : nullptr;
    const auto request = m_request;
    if (request) {
        if (source && eligible && request->documentIsCurrent()) {
            CaptureRecovery notice;
            notice.target = m_prompt->target;
            notice.focused = m_prompt->focused;
            notice.origin = request->requestingOrigin();
            // The notice names every device of the request, even when the question asked for just
            // the part not yet granted.
            notice.devices = *devicesOf(request->kinds());
            notice.chosen = request->visitGrantedKinds();
            notice.saved = m_rules->rules(notice.origin);
            notice.cause = CaptureRecoveryCause::siteDismissed();
            notice.expanded = false;
            // Raised before clear, which empties m_eligible. The notice gets its own copies and so
            // survives the denial that follows.
            raiseRecovery(std::move(notice), source, m_eligible, documentOf(request));
        }
        clear();
        (void)request->deny();
    } else {
        clear();
    }
    if (focusAfter)
        focusAfter->focusPage();
}

void CapturePermission::anchorRemoved(const std::string& target, bool focused)
{
    // Target and focused together identify the anchor. When the prompt matches, cancel has already
    // removed the notice and the panel, so the two checks below find nothing.
    if (m_prompt && m_prompt->target == target && m_prompt->focused == focused)
        cancel();
    if (m_recovery && m_recovery->target == target && m_recovery->focused == focused)
        clearRecovery();
    if (m_sitePanel && m_sitePanel->target == target && m_sitePanel->focused == focused)
        setSitePanel(std::nullopt);
}

void CapturePermission::captureFailed(const std::shared_ptr<CaptureSource>& from, const std::string& target,
    bool focused, std::function<bool()> eligible, CaptureFailureReport report)
{
    PLENIX_ASSERT_MAIN_THREAD();
    using Case = CaptureRecoveryCause::Case;
    const Case kind = report.cause.kind;
    // A late failure report does not displace a request in progress or open site controls; it is
    // dropped.
    if (!from || m_request || m_sitePanel || !eligible || !eligible() || !report.documentIsCurrent
        || !report.documentIsCurrent())
        return;
    if (kind != Case::noMatch && kind != Case::startFailed && kind != Case::siteBlocked)
        return;
    const auto devices = devicesOf(report.kinds);
    if (!siteOf(report.origin) || !devices)
        return;
    // A blocked site is changed through its controls, so input on the page is not watched for it.
    // An existing monitor is kept rather than asked for again.
    if (kind != Case::siteBlocked && !from->hasRejoinInputMonitor())
        from->watchForRejoinInput();
    CaptureRecovery notice;
    notice.target = target;
    notice.focused = focused;
    notice.origin = report.origin;
    notice.devices = *devices;
    notice.chosen = report.chosen;
    notice.saved = m_rules->rules(report.origin);
    notice.cause = report.cause;
    notice.expanded = true;
    raiseRecovery(std::move(notice), from, std::move(eligible), std::move(report.documentIsCurrent));
}

void CapturePermission::expandRecovery(std::uint64_t id)
{
    if (!m_recovery || m_recovery->id != id || m_recovery->expanded)
        return;
    if (!recoveryIsCurrent() || !recoveryEligible())
        return clearRecovery();
    m_recovery->expanded = true;
    emit recoveryChanged();
}

void CapturePermission::closeRecovery(std::uint64_t id, bool restoreFocus)
{
    // openSettings collapses the notice itself, so a popover closing at that moment must not
    // remove it; returnedFromSettings still needs it.
    if (!m_recovery || m_recovery->id != id || m_recovery->waitingForSettings)
        return;
    // Page and document check are read first because clearRecovery resets both.
    const auto page = m_recoveryPage.lock();
    const bool focusAfter = restoreFocus && recoveryIsCurrent();
    clearRecovery();
    if (focusAfter && page)
        page->focusPage();
}

void CapturePermission::openSettings(std::uint64_t id)
{
    if (!m_recovery || m_recovery->id != id || !m_recovery->expanded || m_recovery->waitingForSettings
        || m_recovery->cause.kind != CaptureRecoveryCause::Case::denied)
        return;
    if (!recoveryIsCurrent())
        return clearRecovery();
    // Cleared for each attempt, so that returnedFromSettings waits for a fresh appResignedActive.
    m_recovery->leftForSettings = false;
    m_recovery->waitingForSettings = true;
    m_recovery->expanded = false;
    // The waiting state is set and announced before the opener runs, so the application losing
    // focus because of it is already counted by appResignedActive.
    emit recoveryChanged();
    const bool opened = m_openSettings && m_openSettings(m_recovery->cause.input);
    // Signal handlers or the opener may have removed or replaced the notice, so its id is compared
    // again before the failure is written into it.
    if (opened || !m_recovery || m_recovery->id != id)
        return;
    m_recovery->waitingForSettings = false;
    m_recovery->settingsOpenFailed = true;
    m_recovery->expanded = true;
    emit recoveryChanged();
}

bool CapturePermission::openSystemSettings(CaptureInput input)
{
    // GNOME keeps a panel per device; without it there is no settings page to send the user to.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (program.isEmpty())
        return false;
    // Detached, so the settings program is not tied to this process; true means that it was
    // started, not that the user changed anything.
    return QProcess::startDetached(program,
        {input == CaptureInput::camera ? QStringLiteral("camera") : QStringLiteral("microphone")});
}

void CapturePermission::openBlockedSite(std::uint64_t id)
{
    if (!m_recovery || m_recovery->id != id || m_recovery->cause.kind != CaptureRecoveryCause::Case::siteBlocked
        || !recoveryIsCurrent())
        return;
    const auto page = m_recoveryPage.lock();
    if (page)
        (void)openSite(page, m_recovery->target, m_recovery->focused);
}

void CapturePermission::appResignedActive()
{
    // Losing focus counts once, and only while waiting for settings.
    if (!m_recovery || !m_recovery->waitingForSettings || m_recovery->leftForSettings)
        return;
    m_recovery->leftForSettings = true;
    emit recoveryChanged();
}

void CapturePermission::returnedFromSettings()
{
    // Both flags are needed: an activation that arrives before the application was left says
    // nothing about the settings.
    if (!m_recovery || !m_recovery->waitingForSettings || !m_recovery->leftForSettings
        || m_recovery->cause.kind != CaptureRecoveryCause::Case::denied)
        return;
    if (!recoveryIsCurrent())
        return clearRecovery();
    // The notice stays in its waiting state here, so a later return can still complete it.
    if (!recoveryEligible())
        return;
    // The system access is told of the return before the statuses below are read.
    m_system.setReturned();
    auto& notice = *m_recovery;
    if (notice.otherAuthorization)
        notice.otherAuthorization->status = m_system.status(notice.otherAuthorization->input);
    const CaptureInput input = notice.cause.input;
    switch (m_system.status(input)) {
    case CaptureAuthorization::restricted:
        notice.cause = CaptureRecoveryCause::restricted(input);
        break;
    case CaptureAuthorization::denied:
        notice.cause = CaptureRecoveryCause::denied(input);
        break;
    case CaptureAuthorization::authorized:
        // The notice changes but no capture starts from here: the request that raised it was
        // already resolved in systemFailed.
        notice.cause = CaptureRecoveryCause::settingsChanged(input);
        break;
    // Any other status, such as one still undetermined, is shown as a failed start.
    default:
        notice.cause = CaptureRecoveryCause::startFailed();
        break;
    }
    notice.waitingForSettings = false;
    notice.expanded = true;
    emit recoveryChanged();
}

void CapturePermission::checkRecoveryDocument()
{
    if (m_recovery && !recoveryIsCurrent())
        clearRecovery();
}

std::function<bool()> CapturePermission::documentOf(const std::shared_ptr<CaptureRequest>& request)
{
    // The strong pointer keeps the request alive after it is resolved, until clearRecovery or the
    // next raiseRecovery replaces this function.
    return [request] { return request->documentIsCurrent(); };
}

bool CapturePermission::promptIsPrivate() const
{
    const auto source = m_source.lock();
    return source && source->isPrivate();
}

bool CapturePermission::openSite(const std::shared_ptr<CaptureSource>& from, const std::string& target, bool focused)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The shell counts as unavailable from construction, so this fails until
    // setShellAvailable(true) has been called.
    if (!m_shellAvailable || !from)
        return false;
    auto site = from->captureSite();
    if (!site || !site->isCurrent())
        return false;
    // A pending request from this same page is kept, and while the panel is open receive refuses
    // new ones. A request from another page, or from a document that has gone, is denied through
    // cancel.
    if (m_request && m_source.lock() == from && m_request->documentIsCurrent()) {
        // The page's own question waits collapsed behind its site's controls.
        if (m_prompt && m_prompt->expanded) {
            auto collapsed = *m_prompt;
            collapsed.expanded = false;
            setPrompt(collapsed);
        }
        clearRecovery();
    } else {
        cancel();
    }
    // Set before the panel, so a listener of sitePanelChanged already reads the grants of the new
    // page.
    setVisitKinds(site->visit);
    // Each opening gets a new id, so a close or edit still under way for an earlier panel no
    // longer matches.
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    setSitePanel(SitePanel {id, target, focused, std::move(*site), from});
    return true;
}

void CapturePermission::closeSite(const std::string& id)
{
    if (m_sitePanel && m_sitePanel->id == id)
        setSitePanel(std::nullopt);
}

void CapturePermission::editSite(const std::string& id, std::uint32_t kinds, CaptureRule rule)
{
    if (!m_sitePanel || m_sitePanel->id != id || !m_sitePanel->site.isCurrent() || !devicesOf(kinds))
        return;
    const auto save = m_rules->change({m_sitePanel->site.origin, kinds, rule});
    setVisitKinds(panelVisitKinds());
    const QPointer<CapturePermission> self(this);
    save->whenDone([self, id](bool) {
        // The engine withdraws the grants a restriction revoked once it is told; read them
        // again after the main thread's turn so the panel drops them too.
        QMetaObject::invokeMethod(
            self,
            [self, id] {
            if (self && self->m_sitePanel && self->m_sitePanel->id == id)
                self->setVisitKinds(self->panelVisitKinds());
            },
            Qt::QueuedConnection);
    });
}

void CapturePermission::checkSiteDocument()
{
    if (!m_sitePanel)
        return;
    if (!m_sitePanel->site.isCurrent())
        return setSitePanel(std::nullopt);
    // The document is still there, but its grants may have changed since the panel opened.
    setVisitKinds(panelVisitKinds());
}

std::uint32_t CapturePermission::panelVisitKinds() const
{
    const auto page = m_sitePanel ? m_sitePanel->page.lock() : nullptr;
    const auto site = page ? page->captureSite() : std::nullopt;
    return site ? site->visit : 0;
}

void CapturePermission::clearRecovery()
{
    // These are released even without a notice, since the functions may hold a request; the signal
    // is kept for a notice that really goes.
    m_recoveryPage.reset();
    m_recoveryEligible = nullptr;
    m_recoveryDocument = nullptr;
    if (!m_recovery)
        return;
    m_recovery.reset();
    emit recoveryChanged();
}

void CapturePermission::setSitePanel(std::optional<SitePanel> panel)
{
    // Only going from none to none is silent; setting a panel emits even if it equals the present
    // one.
    if (!panel && !m_sitePanel)
        return;
    m_sitePanel = std::move(panel);
    emit sitePanelChanged();
}

void CapturePermission::setVisitKinds(std::uint32_t kinds)
{
    if (kinds == m_visitKinds)
        return;
    m_visitKinds = kinds;
    emit visitKindsChanged();
}

void CapturePermission::authorize(Authorisation authorisation)
{
    const auto inputs = inputsOf(authorisation.request->kinds());
    bool allAuthorised = true;
    for (const CaptureInput input : inputs)
        allAuthorised &= m_system.status(input) == CaptureAuthorization::authorized;
    // With a saved or visit grant and every device already authorised by the system, the request
    // is answered within the receive call, with no question and no wait.
    if (authorisation.reuse && allAuthorised) {
        if (m_request != authorisation.request)
            return;
        if (authorisation.request->isPending() && isEligible())
            grant(authorisation);
        else
            cancel();
        return;
    }
    const QPointer<CapturePermission> self(this);
    // Queued so that receive or allow returns before any system dialog can start. The request may
    // change in between, which is why authorizeStep checks everything again.
    QMetaObject::invokeMethod(
        this,
        [self, authorisation] {
        if (self)
            self->authorizeStep(authorisation, 0);
        },
        Qt::QueuedConnection);
}

// Handles one device and calls itself with the next index. For both kinds, 0 is the camera, 1 the
// microphone, and 2 equals the list's size, which leads to grant; a single device grants at 1.
void CapturePermission::authorizeStep(Authorisation authorisation, std::size_t next)
{
    const auto& request = authorisation.request;
    if (m_request != request)
        return;
    if (!request->isPending() || !isEligible())
        return cancel();
    const auto inputs = inputsOf(request->kinds());
    if (next == inputs.size()) {
        grant(authorisation);
        return;
    }
    const CaptureInput input = inputs[next];
    const auto status = m_system.status(input);
    if (status == CaptureAuthorization::notDetermined) {
        const QPointer<CapturePermission> self(this);
        // The callback's flag is not used; the status read afterwards decides. A device still
        // undetermined then goes to systemFailed, so the user is not asked in a loop.
        request->prepareSystemAccess(kindOf(input), [self, authorisation, next, input](bool) {
            if (!self || self->m_request != authorisation.request || !authorisation.request->isPending())
                return;
            const auto asked = self->m_system.status(input);
            if (asked == CaptureAuthorization::authorized)
                self->authorizeStep(authorisation, next + 1);
            else
                self->systemFailed(authorisation, input, asked);
        });
        return;
    }
    if (status == CaptureAuthorization::authorized)
        return authorizeStep(authorisation, next + 1);
    systemFailed(authorisation, input, status);
}

void CapturePermission::grant(const Authorisation& authorisation)
{
    const auto request = authorisation.request;
    // Must run before clear, which drops the source.
    if (const auto source = m_source.lock())
        source->prepareToCapture(authorisation.target, request->requestingOrigin(), authorisation.site);
    // The coordinator is free again before the engine gets its answer, so a request arriving in
    // response is not refused as a second one.
    clear();
    const bool accepted = authorisation.reuse ? request->reuseVisit() : request->allowThisVisit();
    // An answer the engine did not accept must not leave the request pending.
    if (!accepted && request->isPending())
        (void)request->deny();
}

void CapturePermission::systemFailed(const Authorisation& authorisation, CaptureInput input,
    CaptureAuthorization status)
{
    const auto request = authorisation.request;
    const auto source = m_source.lock();
    if (source && m_eligible && request->documentIsCurrent()) {
        source->watchForRejoinInput();
        CaptureRecovery notice;
        notice.target = authorisation.target;
        notice.focused = authorisation.focused;
        notice.origin = request->requestingOrigin();
        notice.devices = input == CaptureInput::camera ? CaptureDevices::camera : CaptureDevices::microphone;
        // The user or a rule has already approved the requested kinds by now, so they count as
        // chosen although the system refused.
        notice.chosen = request->kinds() | request->visitGrantedKinds();
        notice.saved = m_rules->rules(notice.origin);
        notice.cause = status == CaptureAuthorization::restricted ? CaptureRecoveryCause::restricted(input)
            : status == CaptureAuthorization::denied              ? CaptureRecoveryCause::denied(input)
                                                                  : CaptureRecoveryCause::startFailed();
        // Records the other device's status when both were asked, so the notice can tell about
        // both. With a single device the loop finds none and the field stays unset.
        for (const CaptureInput other : inputsOf(request->kinds()))
            if (other != input) {
                notice.otherAuthorization = CaptureAuthorizationDetail {other, m_system.status(other)};
                break;
            }
        notice.expanded = true;
        // Raised before clear, for m_eligible is still needed here.
        raiseRecovery(std::move(notice), source, m_eligible, documentOf(request));
    }
    clear();
    if (!request->siteAllowedSystemFailed() && request->isPending())
        (void)request->deny();
}

void CapturePermission::raiseRecovery(CaptureRecovery notice, const std::shared_ptr<CaptureSource>& page,
    std::function<bool()> eligible, std::function<bool()> documentIsCurrent)
{
    // Ids start at 1 and grow with each notice, so buttons of a replaced notice carry an id that
    // no longer matches.
    notice.id = ++m_recoverySequence;
    m_recoveryPage = page;
    m_recoveryEligible = std::move(eligible);
    m_recoveryDocument = std::move(documentIsCurrent);
    m_recovery = std::move(notice);
    emit recoveryChanged();
}

void CapturePermission::setPrompt(std::optional<Prompt> prompt)
{
    // The comparison includes the expanded flag, so opening or collapsing a question emits, while
    // setting an identical one does not.
    if (prompt == m_prompt)
        return;
    m_prompt = std::move(prompt);
    emit promptChanged();
}

} // namespace plenix::capture
