/*
 * Routes engine events to the window that hosts the page concerned, and takes the application from
 * its first window to its quit. Regular and private windows sit in two maps keyed by window id,
 * which the lookups for popups, dialogs, downloads and capture requests read. An accepted popup
 * leaves a link in m_acceptedLinks, which the popup's page later claims by request id. Quitting
 * closes private windows, then regular ones; with both maps empty it waits for private retirements
 * and a pending rules save, closes the profile and asks the runtime to quit. Methods that change
 * window state must run on the main thread.
 */
#include "app/host/MainPlenix.h"

#include "app/host/HostLog.h"
#include "app/host/HostUpdates.h"
#include "app/host/HostUsage.h"
#include "app/host/PlenixAbout.h"
#include "app/host/RegularWindowParts.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <vector>

namespace plenix::host {

namespace {

// A page is private when its context carries a private window key. A null page, or one without a
// context, counts as not private, so callers must still cope with a lookup that finds no window.
bool isPrivate(const PagePointer& page)
{
    return page && page->context() && page->context()->privateWindowKey().has_value();
}

// Release waits until the cancel has been carried out. The callback holds the download weakly,
// because a strong reference stored in the download's own callback could keep it alive for good.
void cancelAndRelease(const std::shared_ptr<sdk::ChromiumDownload>& download)
{
    if (!download)
        return;
    std::weak_ptr<sdk::ChromiumDownload> weak = download;
    download->cancel([weak] {
        if (auto cancelled = weak.lock())
            cancelled->release();
    });
}

// The application's key monitor: Ctrl+Q quits every window, Ctrl+, opens the settings of the
// key window. Only Ctrl alone among Shift, Ctrl, Alt and Meta counts.
class QuitMonitor final : public QObject {
public:
    explicit QuitMonitor(std::weak_ptr<MainPlenixChromiumHost> host)
        : m_host(std::move(host))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto host = m_host.lock();
        if (!host)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Masking drops flags such as the keypad one, so they do not spoil the comparison with
        // Ctrl alone, while Ctrl+Shift+Q still fails it.
        const auto modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (modifiers != Qt::ControlModifier)
            return false;
        if (key->key() == Qt::Key_Q) {
            // A repeated Ctrl+Q during a quit is swallowed without starting a second chain of
            // window closes.
            if (!host->quittingAll() && !host->finishing()) {
                host->setQuittingAll(true);
                host->closeNextWindow();
            }
            return true;
        }
        if (key->key() == Qt::Key_Comma) {
            host->openSettings();
            return true;
        }
        return false;
    }

private:
    std::weak_ptr<MainPlenixChromiumHost> m_host;
};

// A private page's leave question while its profile closes: answered at once so that the
// closing profile is not held up.
bool closingLeaveQuestion(const ChromiumJavaScriptDialogRequest& request)
{
    // Checks the closing context and the kind of question but not whether the page is private;
    // both callers test isPrivate first.
    const auto page = request.page();
    return page && page->context() && page->context()->isClosing()
        && request.kind() == ChromiumJavaScriptDialogRequest::Kind::beforeUnload;
}

int dispositionNumber(Disposition disposition)
{
    return static_cast<int>(disposition);
}

// singletonTab, newForegroundTab, newBackgroundTab, newPopup, newWindow and newSplitView.
bool opensInWindow(Disposition disposition)
{
    // The mask is indexed from disposition 2. 0x41F has bits 0 to 4 and 10 set, so numbers 2 to 6
    // and 12 pass, while 7 gives bit 5 and is refused. The range test comes first because shifting
    // by a negative count or by 32 and more is undefined.
    const int bit = dispositionNumber(disposition) - 2;
    return bit >= 0 && bit < 32 && ((0x41Fu >> bit) & 1u) != 0;
}

// All of the above but newBackgroundTab.
bool acceptedInForeground(Disposition disposition)
{
    // 0x41B is the mask above without bit 2, so the one number that drops out is 4.
    const int bit = dispositionNumber(disposition) - 2;
    return bit >= 0 && bit < 32 && ((0x41Bu >> bit) & 1u) != 0;
}

bool adoptedInForeground(Disposition disposition)
{
    // Accepts the same numbers as acceptedInForeground, here without the offset: 0x41B shifted
    // left by 2 is 0x106C, with bits 2, 3, 5, 6 and 12. A change to one mask has to be made in the
    // other as well.
    const int number = dispositionNumber(disposition);
    return number >= 0 && number < 13 && ((0x106Cu >> number) & 1u) != 0;
}

sdk::ChromiumUUID freshID()
{
    const auto text = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return sdk::ChromiumUUID::parse(text).value_or(sdk::ChromiumUUID {});
}

// Waits for each task after the one before it, then runs `then`.
void awaitInOrder(const std::vector<std::shared_ptr<HostTask>>& tasks, std::size_t index, std::function<void()> then)
{
    if (index >= tasks.size()) {
        then();
        return;
    }
    if (!tasks[index]) {
        awaitInOrder(tasks, index + 1, std::move(then));
        return;
    }
    // The closure carries its own copy of the list, so the caller's may go away meanwhile. For a
    // list of A, null and B this waits for A, steps over the null entry, waits for B, and runs
    // then at index 3. The lambda is mutable so that then can be moved on instead of copied.
    tasks[index]->whenDone(
        [tasks, index, then = std::move(then)]() mutable { awaitInOrder(tasks, index + 1, std::move(then)); });
}

} // namespace

// A waiter added after completion runs before this returns; an earlier one is queued and runs in
// the order it was added. An empty function is ignored.
void HostTask::whenDone(std::function<void()> waiter)
{
    if (!waiter)
        return;
    if (m_done) {
        waiter();
        return;
    }
    m_waiters.push_back(std::move(waiter));
}

// The flag is set and the list taken out before a waiter runs. A waiter that calls whenDone on
// this task is then run at once instead of growing the list being walked, and a second complete
// does nothing.
void HostTask::complete()
{
    if (m_done)
        return;
    m_done = true;
    auto waiters = std::exchange(m_waiters, {});
    for (auto& waiter : waiters)
        waiter();
}

std::shared_ptr<MainPlenixChromiumHost> MainPlenixChromiumHost::active;

MainPlenixChromiumHost::MainPlenixChromiumHost(std::shared_ptr<sdk::ChromiumRuntime> runtime,
    std::unique_ptr<HostRuntimeHandlers> handlers, platform::Bundle mainBundle)
    : m_runtime(std::move(runtime))
    , m_handlers(std::move(handlers))
    , m_bundle(std::move(mainBundle))
{
}

MainPlenixChromiumHost::~MainPlenixChromiumHost()
{
    // A host still held when the process exits outlives the application object; its window
    // then goes with the process.
    if (!QCoreApplication::instance())
        return;
    if (m_quitMonitor)
        QCoreApplication::instance()->removeEventFilter(m_quitMonitor.get());
    // The pointer reads null if the window has already been destroyed, and deleting null does
    // nothing.
    delete m_aboutWindow.data();
}

std::shared_ptr<MainPlenixChromiumHost> MainPlenixChromiumHost::create(std::shared_ptr<sdk::ChromiumRuntime> runtime,
    std::unique_ptr<HostRuntimeHandlers> handlers, platform::Bundle mainBundle)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Handlers are installed in a second step because weak_from_this yields an empty pointer until
    // a shared_ptr owns the host; called from the constructor, every handler would find the host
    // gone.
    std::shared_ptr<MainPlenixChromiumHost> host(
        new MainPlenixChromiumHost(std::move(runtime), std::move(handlers), std::move(mainBundle)));
    host->installHandlers();
    return host;
}

// Every handler holds the host weakly; with the host gone it gives the safe refusal. A page
// request goes to the window that hosts the page; one that no window claims gets that refusal
// too: popups refused, popup pages force-closed, media requests denied, downloads cancelled and
// released, file choosers and dialogs cancelled, capture failures ignored.
void MainPlenixChromiumHost::installHandlers()
{
    // The host owns m_handlers, so handlers that captured it strongly would keep it alive in a
    // cycle.
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    auto& h = *m_handlers;
    h.setHostWindow([weak](sdk::ChromiumUUID windowID, const PagePointer&) -> void* {
        const auto host = weak.lock();
        if (!host)
            return nullptr;
        // A regular window wins when it has a widget; otherwise the private windows are searched
        // under the same id. An unknown id gives null.
        const auto found = host->m_regular.find(windowID);
        if (found != host->m_regular.end() && found->second && found->second->window())
            return found->second->window();
        const auto privateWindow = host->m_privateWindows.find(windowID);
        if (privateWindow != host->m_privateWindows.end() && privateWindow->second)
            return privateWindow->second->window();
        return nullptr;
    });
    h.setOnReady([weak] {
        if (const auto host = weak.lock())
            host->start();
    });
    h.setOnReopen([weak] {
        const auto host = weak.lock();
        if (!host)
            return;
        // Picks one window to bring forward: the first visible browser window, else the first
        // regular one in the map, else the first private one. The last two may be hidden, hence
        // the show below. With no window at all the request has no effect.
        QWidget* window = nullptr;
        if (host->m_neighbours.desktop) {
            const auto visible = host->m_neighbours.desktop->visibleBrowserWindows();
            if (!visible.empty())
                window = visible.front();
        }
        if (!window && !host->m_regular.empty() && host->m_regular.begin()->second)
            window = host->m_regular.begin()->second->window();
        if (!window && !host->m_privateWindows.empty() && host->m_privateWindows.begin()->second)
            window = host->m_privateWindows.begin()->second->window();
        if (!window)
            return;
        window->show();
        window->raise();
        window->activateWindow();
    });
    h.setOnQuitRequested([weak](bool) {
        if (const auto host = weak.lock())
            host->quitRequested();
    });
    h.setPopupPolicy([weak](const sdk::ChromiumPopupRequest& request) {
        const auto host = weak.lock();
        return host && host->popupPolicy(request);
    });
    h.setOnPopupOpenAccepted([weak](const PagePointer& opener, Disposition disposition, std::uint64_t requestID) {
        if (const auto host = weak.lock())
            host->popupOpenAccepted(opener, disposition, requestID);
    });
    h.setOnPopupOpenFinished([weak](std::uint64_t requestID) {
        const auto host = weak.lock();
        if (!host)
            return;
        const auto found = host->m_acceptedLinks.find(requestID);
        if (found == host->m_acceptedLinks.end())
            return;
        // The entry is removed before finish is called. popupWithDisposition also takes the link
        // out of the map, so whichever of the two events comes first finishes it and the other
        // finds nothing.
        const auto link = found->second;
        host->m_acceptedLinks.erase(found);
        if (link)
            link->finish();
    });
    h.setOnPopupWithDisposition([weak](const PagePointer& opener, const PagePointer& page, Disposition disposition) {
        if (const auto host = weak.lock())
            host->popupWithDisposition(opener, page, disposition);
        else if (page)
            page->forceClose();
    });
    h.setOnMediaPermissionRequest([weak](const std::shared_ptr<ChromiumMediaPermissionRequest>& request) {
        if (const auto host = weak.lock())
            host->mediaPermissionRequest(request);
        else if (request)
            request->deny();
    });
    h.setOnCaptureDeviceFailure([weak](const ChromiumCaptureDeviceFailure& failure) {
        if (const auto host = weak.lock())
            host->captureDeviceFailure(failure);
    });
    h.setOnDownload([weak](const PagePointer& page, const std::shared_ptr<sdk::ChromiumDownload>& download) {
        if (const auto host = weak.lock())
            host->download(page, download);
        else
            cancelAndRelease(download);
    });
    h.setOnFileChooserRequest([weak](const std::shared_ptr<ChromiumFileChooserRequest>& request) {
        if (!request)
            return;
        const auto host = weak.lock();
        const auto page = request->page();
        // A private page gets no regular host here, so its file chooser is cancelled even while
        // its window is open.
        if (RegularPlenixHost* regular = host && !isPrivate(page) ? host->regularHostOf(page) : nullptr)
            regular->chooseFile(request);
        else
            request->cancel();
    });
    h.setOnJavaScriptDialog([weak](const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) {
        if (!request)
            return;
        if (const auto host = weak.lock()) {
            host->javaScriptDialog(request);
            return;
        }
        // Follows the rule of javaScriptDialog without a host: a closing private profile must not
        // be left waiting for an answer that no window can give.
        const auto page = request->page();
        if (isPrivate(page) && closingLeaveQuestion(*request))
            request->accept(std::nullopt);
        else
            request->cancel();
    });
    h.setOnWillStop([weak] {
        if (const auto host = weak.lock())
            host->stop();
    });
}

// The returned pointer is owned by the map and is valid only while the window stays listed, so it
// is for use within the current call.
IncognitoWindow* MainPlenixChromiumHost::privateWindowOf(const PagePointer& page) const
{
    if (!page)
        return nullptr;
    const auto found = m_privateWindows.find(page->hostWindowID());
    return found != m_privateWindows.end() ? found->second.get() : nullptr;
}

RegularPlenixHost* MainPlenixChromiumHost::regularHostOf(const PagePointer& page) const
{
    if (!page)
        return nullptr;
    const auto found = m_regular.find(page->hostWindowID());
    return found != m_regular.end() ? found->second.get() : nullptr;
}

// A private page is never looked up among the regular windows, so its requests cannot reach one
// through this route.
PageRoutes* MainPlenixChromiumHost::routesOf(const PagePointer& page) const
{
    if (isPrivate(page))
        return privateWindowOf(page);
    return regularHostOf(page);
}

// First step of a popup. For a private opener the disposition is checked here as well as by the
// window; for a regular opener the window alone decides, and popupOpenAccepted applies the
// disposition check afterwards. An opener without a window is refused.
bool MainPlenixChromiumHost::popupPolicy(const sdk::ChromiumPopupRequest& request) const
{
    if (isPrivate(request.opener)) {
        if (!opensInWindow(request.disposition))
            return false;
        IncognitoWindow* window = privateWindowOf(request.opener);
        return window && window->permitsPopup(request);
    }
    RegularPlenixHost* regular = regularHostOf(request.opener);
    return regular && regular->permitsPopup(request);
}

void MainPlenixChromiumHost::popupOpenAccepted(const PagePointer& opener, Disposition disposition,
    std::uint64_t requestID)
{
    if (!opensInWindow(disposition))
        return;
    std::shared_ptr<AcceptedLink> link;
    if (PageRoutes* routes = routesOf(opener))
        link = routes->acceptLink(requestID, opener, acceptedInForeground(disposition));
    // popupWithDisposition looks the link up by the page's request id. When no link was made, an
    // older entry under this id is removed, so a new popup cannot claim a link left by an earlier
    // one.
    if (link)
        m_acceptedLinks[requestID] = std::move(link);
    else
        m_acceptedLinks.erase(requestID);
}

// Gives a new popup page to its opener's window. A page that its own window already holds is left
// alone. During shutdown, without an opener, or without an accepted link, the page is
// force-closed, so no popup lives on without a window that agreed to it.
void MainPlenixChromiumHost::popupWithDisposition(const PagePointer& opener, const PagePointer& page,
    Disposition disposition)
{
    if (!page)
        return;
    // One private side is enough to make the case private, so a page opened from a private window
    // is never adopted by a regular one.
    const bool privateCase = isPrivate(page) || isPrivate(opener);
    PageRoutes* window = privateCase ? static_cast<PageRoutes*>(privateWindowOf(page)) : regularHostOf(page);
    if (window && window->hasAdapter(page))
        return;
    if (m_finishing || !opener) {
        page->forceClose();
        return;
    }
    const auto found = m_acceptedLinks.find(page->popupRequestID());
    if (found == m_acceptedLinks.end()) {
        page->forceClose();
        return;
    }
    const auto link = found->second;
    // Taken out before adopt runs, so a popup-finished event arriving during the adoption cannot
    // finish the link a second time.
    m_acceptedLinks.erase(found);
    PageRoutes* adopter = privateCase ? static_cast<PageRoutes*>(privateWindowOf(opener)) : regularHostOf(opener);
    // The disposition decides between foreground and background only for private windows; a
    // regular window is passed true whatever the disposition.
    if (adopter)
        adopter->adopt(page, opener, link, privateCase ? adoptedInForeground(disposition) : true);
    else
        page->forceClose();
    // Finished also when the opener's window was gone and the page was closed, so the accepted
    // link does not stay open.
    if (link)
        link->finish();
}

// Finds the window by id, private ones first, and lets its capture permission ask the user. A page
// without a window or a capture target is denied, so the request does not go unanswered. A target
// exists only if routes was found, which is why routes is used below without another test.
void MainPlenixChromiumHost::mediaPermissionRequest(const std::shared_ptr<ChromiumMediaPermissionRequest>& request)
{
    if (!request)
        return;
    const auto page = request->page();
    PageRoutes* routes = privateWindowOf(page);
    if (!routes)
        routes = regularHostOf(page);
    const auto target = routes ? routes->captureTarget(page) : std::nullopt;
    // The site's saved rules answered before this when they could: only questions come here.
    hostLog().debug(target ? "A camera or microphone question reached its window"
                           : "A camera or microphone question found no window");
    if (target)
        routes->capturePermission().receive(request, *target);
    else
        request->deny();
}

void MainPlenixChromiumHost::captureDeviceFailure(const ChromiumCaptureDeviceFailure& failure)
{
    if (IncognitoWindow* privateWindow = privateWindowOf(failure.page)) {
        privateWindow->captureFailed(failure);
        return;
    }
    RegularPlenixHost* regular = regularHostOf(failure.page);
    if (!regular)
        return;
    if (const auto target = regular->captureTarget(failure.page))
        offerCaptureRecovery(failure, regular->capturePermission(), *target);
}

// Offers recovery for a failed capture only when it can be shown and still matters: the target has
// an adapter and is eligible, no question or site panel is open, the document is current and the
// origin is http or https with a host. Otherwise it returns without a change.
void offerCaptureRecovery(const ChromiumCaptureDeviceFailure& failure, CapturePermission& permission,
    const CaptureTarget& target)
{
    if (!target.adapter)
        return;
    if (permission.hasPendingRequest() || permission.showsSitePanel())
        return;
    if (target.eligible && !target.eligible())
        return;
    if (!failure.document || !failure.document->isCurrent())
        return;
    const QUrl origin(QString::fromStdString(failure.origin));
    const QString scheme = origin.scheme().toLower();
    if ((scheme != "https" && scheme != "http") || origin.host().isEmpty())
        return;
    const auto camera = static_cast<std::uint32_t>(ChromiumMediaPermissionKinds::camera);
    const auto microphone = static_cast<std::uint32_t>(ChromiumMediaPermissionKinds::microphone);
    CaptureDevices devices;
    // The kinds must match exactly. Camera alone, microphone alone and both together have a
    // counterpart; zero, or a further bit beside these, ends the offer.
    if (failure.kinds == camera)
        devices = CaptureDevices::camera;
    else if (failure.kinds == microphone)
        devices = CaptureDevices::microphone;
    else if (failure.kinds == (camera | microphone))
        devices = CaptureDevices::cameraAndMicrophone;
    else
        return;
    CaptureRecoveryCause cause = CaptureRecoveryCause::noMatch;
    switch (failure.failure) {
    case ChromiumCaptureFailure::noMatch:
        cause = CaptureRecoveryCause::noMatch;
        break;
    case ChromiumCaptureFailure::startFailed:
        cause = CaptureRecoveryCause::startFailed;
        break;
    case ChromiumCaptureFailure::siteBlocked:
        cause = CaptureRecoveryCause::siteBlocked;
        break;
    }
    if (!failure.document->isCurrent())
        return;
    // Only noMatch and startFailed prepare a retry: the adapter remembers the document and gets
    // its input monitor, installed once however often capture fails. A blocked site is offered
    // recovery without that preparation.
    if (cause != CaptureRecoveryCause::siteBlocked) {
        target.adapter->setRetryDocument(failure.document);
        if (!target.adapter->hasRejoinInputMonitor())
            target.adapter->installRejoinInputMonitor();
    }
    CaptureRecovery recovery;
    // One past the permission's current sequence: after recovery 4 this one is 5.
    recovery.id = permission.recoverySequence() + 1;
    recovery.document = failure.document;
    recovery.target = target.frame;
    recovery.focused = target.focused;
    recovery.origin = failure.origin;
    recovery.devices = devices;
    recovery.chosen = failure.chosen;
    recovery.saved = permission.rules().effective(origin.toString().toStdString()).value_or(CaptureSiteSettings {});
    recovery.cause = cause;
    permission.recover(std::move(recovery), target);
}

void MainPlenixChromiumHost::download(const PagePointer& page, const std::shared_ptr<sdk::ChromiumDownload>& download)
{
    RegularPlenixHost* regular = regularHostOf(page);
    PageRoutes* window = regular && regular->window() ? static_cast<PageRoutes*>(regular) : privateWindowOf(page);
    // A page that belongs to a link preview has no place to put a download, so it is cancelled and
    // the preview shows the message instead. This is tested before the regular case, which would
    // otherwise start the download from a mere preview.
    if (LinkPreviewBrowsing* preview = window ? window->previewBrowsing(page) : nullptr) {
        cancelAndRelease(download);
        preview->failed("This link downloads a file.");
        return;
    }
    if (regular && !isPrivate(page)) {
        regular->receive(download, page);
        return;
    }
    // Reached by private pages and by pages that no regular window hosts: their downloads are
    // dropped.
    cancelAndRelease(download);
}

void MainPlenixChromiumHost::javaScriptDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
{
    const auto page = request->page();
    if (isPrivate(page)) {
        // The closing case is settled before a window is looked up, so the leave question is
        // accepted and never shown to the user.
        if (closingLeaveQuestion(*request))
            request->accept(std::nullopt);
        else if (IncognitoWindow* window = privateWindowOf(page))
            window->present(request);
        else
            request->cancel();
        return;
    }
    if (RegularPlenixHost* regular = regularHostOf(page))
        regular->presentDialog(request);
    else
        request->cancel();
}

void MainPlenixChromiumHost::start()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_started)
        return;
    m_started = true;
    if (auto* application = QCoreApplication::instance()) {
        m_quitMonitor = std::make_unique<QuitMonitor>(weak_from_this());
        application->installEventFilter(m_quitMonitor.get());
    }
    // Update commands run only while nothing modal is up and the host is not going away.
    m_updates = HostUpdates::configured(m_bundle, [weak = weak_from_this()] {
        const auto host = weak.lock();
        if (!host || host->m_finishing || host->m_quittingAll || QApplication::activeModalWidget())
            return false;
        const QWidget* key = QApplication::activeWindow();
        return !key || !(key->windowFlags() & Qt::Sheet);
    });
    if (m_neighbours.desktop) {
        if (const auto first = m_neighbours.desktop->makeRegularHost(*this)) {
            // Listed before it starts, so an engine callback that names this window during its
            // start already finds it.
            m_regular[first->windowID()] = first;
            first->start(nullptr);
        }
    }
    hostLog().debug("The application host started");
}

// The flag set here keeps new windows from opening and turns a second request into a no-op. It is
// cleared again when a private window refuses to close, so the user can go on working and quit
// later.
void MainPlenixChromiumHost::quitRequested()
{
    if (m_quittingAll || m_finishing)
        return;
    m_quittingAll = true;
    closeNextWindow();
}

// Handles one window per call. With private windows A and B and a regular window C, A is asked,
// closed and followed by a new call, then B the same way, and then C is told to close. A regular
// window gets no follow-up call from here. When both maps are empty the shutdown begins.
void MainPlenixChromiumHost::closeNextWindow()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Private windows close first.
    if (!m_privateWindows.empty()) {
        const auto next = m_privateWindows.begin()->second;
        if (QWidget* window = next->window()) {
            window->raise();
            window->activateWindow();
        }
        const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
        const std::weak_ptr<IncognitoWindow> weakWindow = next;
        m_runtime->mainExecutor().post([weak, weakWindow] {
            const auto window = weakWindow.lock();
            if (!window)
                return;
            window->confirmWindowClose([weak, weakWindow](bool mayClose) {
                const auto host = weak.lock();
                if (!host)
                    return;
                if (!mayClose) {
                    host->m_quittingAll = false;
                    return;
                }
                if (const auto closing = weakWindow.lock())
                    closing->close();
                // Reads the first map entry afresh, so it depends on close having removed this
                // window through privateWindowWillClose; an entry still listed would be asked
                // again.
                host->closeNextWindow();
            });
        });
        return;
    }
    if (!m_regular.empty()) {
        const auto next = m_regular.begin()->second;
        if (QWidget* window = next->window())
            window->raise();
        next->closeRegularWindow();
        return;
    }
    finishIfEmpty();
}

// Takes a private window out of the map and starts its retirement, which may outlast it. A window
// that is not the one listed under its id is ignored, so a repeated call has no effect.
void MainPlenixChromiumHost::privateWindowWillClose(const IncognitoWindow& window)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto id = window.browsingID();
    const auto found = m_privateWindows.find(id);
    if (found == m_privateWindows.end() || found->second.get() != &window)
        return;
    // Keeps the window alive while its browsing retires.
    const auto closing = found->second;
    m_privateWindows.erase(found);
    const auto retirement = closing->retire();
    // The session ends with its last window, or when it is already tearing down.
    if (m_privateSession && closing->session() == m_privateSession
        && (m_privateWindows.empty() || m_privateSession->teardownUnderWay())) {
        m_privateSession.reset();
        m_privateCaptureRules.reset();
    }
    auto done = std::make_shared<HostTask>();
    // Recorded before finishIfEmpty runs below, because that collects these tasks and must not
    // close the profile while this window is still retiring.
    m_privateRetirements[id] = done;
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    const auto finished = [weak, id, done] {
        if (const auto host = weak.lock()) {
            const auto entry = host->m_privateRetirements.find(id);
            // Compared with this very task, so a newer retirement stored under the same id is not
            // removed by an older one.
            if (entry != host->m_privateRetirements.end() && entry->second == done)
                host->m_privateRetirements.erase(entry);
        }
        done->complete();
    };
    if (retirement)
        retirement->whenDone(finished);
    else
        finished();
    finishIfEmpty();
}

// Answers false on both paths: the request itself never closes the window. It starts the window's
// own page-closing steps instead, unless those are already under way.
bool MainPlenixChromiumHost::privateWindowShouldClose(IncognitoWindow& window)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!window.closingWindow())
        window.shouldClosePage();
    return false;
}

// Begins the shutdown once no window is left. The order is private retirements, pending rules
// save, profile close, then the runtime's quit. m_finishing is never cleared here, so the sequence
// starts once and windows and popups are refused from now on.
void MainPlenixChromiumHost::finishIfEmpty()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_regular.empty() || !m_privateWindows.empty() || m_finishing)
        return;
    m_finishing = true;
    std::vector<std::shared_ptr<HostTask>> retirements;
    for (const auto& [id, task] : m_privateRetirements)
        retirements.push_back(task);
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    m_runtime->mainExecutor().post([weak, retirements = std::move(retirements)] {
        awaitInOrder(retirements, 0, [weak] {
            const auto host = weak.lock();
            if (!host)
                return;
            const auto closeProfile = [weak] {
                const auto host = weak.lock();
                if (!host)
                    return;
                const auto runtime = host->m_runtime;
                const auto profile = std::exchange(host->m_profile, nullptr);
                if (!profile) {
                    runtime->requestQuit();
                    return;
                }
                // The runtime is captured strongly because the host may be gone when the profile
                // answers. The result is ignored, so a failed close does not keep the application
                // running.
                profile->close([runtime](bool) { runtime->requestQuit(); });
            };
            // The rules file lies in the profile's directory, so the latest save has to end before
            // the profile closes.
            const auto pendingSave = host->m_neighbours.rules ? host->m_neighbours.rules->tail() : nullptr;
            if (pendingSave)
                pendingSave->whenDone(closeProfile);
            else
                closeProfile();
        });
    });
}

// The regular profile's name among profiles.
constexpr const char* regularProfileKey = "";

// Makes the regular profile available in three steps: open the context, find its directory, load
// the capture rules from it. m_profile is set after the last one, so callers never get a profile
// whose rules are not loaded, and after a failure the next call starts from the beginning. Once it
// is set, done runs before this returns.
void MainPlenixChromiumHost::openProfile(ProfileCompletion done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_profile) {
        done(m_profile);
        return;
    }
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    m_runtime->openContext(regularProfileKey, std::nullopt,
        [weak, done](std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError> opened) {
        const auto host = weak.lock();
        if (!opened || !host) {
            done(opened);
            return;
        }
        const auto context = *opened;
        const auto& lookup = host->m_neighbours.captureProfileDirectory;
        const auto directory = lookup && context ? lookup(*context) : std::nullopt;
        if (!directory || !host->m_neighbours.rules) {
            // The context stays open; a later call opens again.
            done(std::unexpected(
                sdk::ReadyWaitError(sdk::ChromiumError::unavailable("Couldn’t locate this browser profile."))));
            return;
        }
        host->m_neighbours.rules->open(context, *directory / "Plenix Capture Permissions.json",
            [weak, context, done, profileDirectory = *directory](std::optional<std::string> error) {
            const auto host = weak.lock();
            if (error || !host) {
                done(std::unexpected(sdk::ReadyWaitError(
                    sdk::ChromiumError::unavailable(error.value_or("The browser profile closed.")))));
                return;
            }
            // Created once per host, so a second open that was already under way does not replace
            // the statistics.
            if (!host->m_usage)
                host->m_usage = HostUsage::configured(profileDirectory, host->bundle());
            host->m_profile = context;
            done(context);
        });
    });
}

void MainPlenixChromiumHost::installed(QWidget* window, std::shared_ptr<SharedPageBudget> budget)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A rules file the profile could not take is told once, in the first regular window.
    if (!m_hasBudget && window && m_neighbours.desktop && m_neighbours.rules) {
        if (const auto notice = m_neighbours.rules->openingNotice())
            m_neighbours.desktop->windowNotice(window, *notice);
    }
    // The first regular window starts the statistics; a later one counts when it is key.
    if (m_usage && window) {
        if (!m_hasBudget)
            m_usage->start(window);
        else if (window->isActiveWindow())
            m_usage->windowBecameKey(window);
    }
    // Set last, because both blocks above read it to tell the first window from later ones. The
    // first budget that is not null is kept and later ones are ignored.
    m_hasBudget = true;
    if (!m_budget)
        m_budget = std::move(budget);
}

// Refuses until the first regular window has been installed, during shutdown and while something
// modal is up. A true answer also means that desktop is set, which both callers rely on when they
// dereference it.
bool MainPlenixChromiumHost::windowsMayOpen() const
{
    if (m_finishing || m_quittingAll || !m_hasBudget)
        return false;
    const auto& desktop = m_neighbours.desktop;
    return desktop && !desktop->hasModalWindow() && !desktop->keyWindowHasSheet() && !desktop->keyWindowIsSheet();
}

void MainPlenixChromiumHost::newRegularWindow()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!windowsMayOpen())
        return;
    auto& desktop = *m_neighbours.desktop;
    // With 31 regular windows open the 32nd is still made; with 32 open the request ends in a
    // notice in the key window, if that can show one.
    if (m_regular.size() > 31) {
        if (WindowFeedback* feedback = desktop.keyWindowFeedback())
            feedback->inputNotice(freshID(), "Close a window before opening another.");
        return;
    }
    const auto regular = desktop.makeRegularHost(*this);
    if (!regular)
        return;
    m_regular[regular->windowID()] = regular;
    regular->start(desktop.keyWindow());
}

std::shared_ptr<IncognitoWindow> MainPlenixChromiumHost::openPrivateWindow()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!windowsMayOpen() || !m_profile || !m_neighbours.desktop->keyWindowIsBrowserWindow())
        return nullptr;
    auto& desktop = *m_neighbours.desktop;
    // Private windows share one session and its capture rules. A session that is already tearing
    // down cannot take a new window, so fresh rules and a fresh session are made together.
    if (!m_privateSession || m_privateSession->teardownUnderWay()) {
        m_privateCaptureRules = desktop.makeCaptureRules();
        m_privateSession = desktop.makePrivateSession(m_profile->profileKey(), m_privateCaptureRules);
    }
    if (!m_privateSession)
        return nullptr;
    const auto window = desktop.makePrivateWindow(*this, m_privateSession, m_privateCaptureRules, desktop.keyWindow());
    if (!window)
        return nullptr;
    // Joined only after the window exists; a window that could not be made must not leave a member
    // that no close would ever remove.
    m_privateSession->addMember(window->browsingID());
    m_privateSession->acquire();
    m_privateWindows[window->browsingID()] = window;
    if (QWidget* widget = window->window()) {
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
    return window;
}

void MainPlenixChromiumHost::stop()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Clearing `active` below may release the last reference to this host.
    const auto keepAlive = shared_from_this();
    if (m_quitMonitor) {
        if (auto* application = QCoreApplication::instance())
            application->removeEventFilter(m_quitMonitor.get());
        m_quitMonitor.reset();
    }
    // The map is emptied before the windows are closed, so a privateWindowWillClose call set off
    // by close finds no entry and returns without starting a retirement or the shutdown sequence.
    const auto privateWindows = std::exchange(m_privateWindows, {});
    for (const auto& [id, window] : privateWindows)
        if (window)
            window->close();
    // Stopping works from a copy, since a host's stop may change m_regular while the loop is
    // running.
    std::vector<std::shared_ptr<RegularPlenixHost>> hosts;
    for (const auto& [id, regular] : m_regular)
        hosts.push_back(regular);
    for (const auto& regular : hosts)
        if (regular)
            regular->stop();
    m_regular.clear();
    hostLog().debug("The application host stopped");
    if (active.get() == this)
        active.reset();
}

// The window is made at first use and shown again afterwards; if it was destroyed in between, the
// pointer reads null and a new one is made.
void MainPlenixChromiumHost::showPlenixAbout()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_aboutWindow)
        m_aboutWindow = PlenixAbout::window(m_bundle);
    m_aboutWindow->show();
    m_aboutWindow->raise();
    m_aboutWindow->activateWindow();
}

void MainPlenixChromiumHost::openSettings()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Only a regular window opens its settings; other key windows ignore the command.
    QWidget* key = m_neighbours.desktop ? m_neighbours.desktop->keyWindow() : nullptr;
    if (!key)
        return;
    for (const auto& [id, regular] : m_regular) {
        if (regular && regular->window() == key) {
            regular->openSettings();
            return;
        }
    }
}

} // namespace plenix::host
