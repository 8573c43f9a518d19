#include "app/host/MainPlenix.h"

#include "app/host/PlenixAbout.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <vector>

namespace plenix::host {

namespace {

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

bool isPrivate(const PagePointer& page)
{
    return page && page->context() && page->context()->privateWindowKey().has_value();
}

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
    explicit QuitMonitor(std::weak_ptr<MainPlenixChromiumHost> host) : m_host(std::move(host)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto host = m_host.lock();
        if (!host)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (modifiers != Qt::ControlModifier)
            return false;
        if (key->key() == Qt::Key_Q) {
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

} // namespace

std::shared_ptr<MainPlenixChromiumHost> MainPlenixChromiumHost::active;

MainPlenixChromiumHost::MainPlenixChromiumHost(std::shared_ptr<sdk::ChromiumRuntime> runtime,
                                               std::unique_ptr<HostRuntimeHandlers> handlers,
                                               platform::Bundle mainBundle)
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
    delete m_aboutWindow.data();
}

std::shared_ptr<MainPlenixChromiumHost> MainPlenixChromiumHost::create(std::shared_ptr<sdk::ChromiumRuntime> runtime,
                                                                       std::unique_ptr<HostRuntimeHandlers> handlers,
                                                                       platform::Bundle mainBundle)
{
    PLENIX_ASSERT_MAIN_THREAD();
    std::shared_ptr<MainPlenixChromiumHost> host(
        new MainPlenixChromiumHost(std::move(runtime), std::move(handlers), std::move(mainBundle)));
    host->installHandlers();
    return host;
}

// Every handler holds the host weakly; with the host gone it gives the safe refusal. Until
// windows claim pages, every page request gets that refusal too: popups refused, popup pages
// force-closed, media requests denied, downloads cancelled and released, file choosers and
// dialogs cancelled, capture failures ignored.
void MainPlenixChromiumHost::installHandlers()
{
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    auto& h = *m_handlers;
    h.setHostWindow([weak](sdk::ChromiumUUID windowID, const PagePointer&) -> void* {
        const auto host = weak.lock();
        if (!host)
            return nullptr;
        const auto found = host->m_regular.find(windowID);
        if (found != host->m_regular.end() && found->second)
            return found->second->window();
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
        for (const auto& [id, regular] : host->m_regular) {
            if (QWidget* window = regular ? regular->window() : nullptr) {
                window->show();
                window->raise();
                window->activateWindow();
                return;
            }
        }
    });
    h.setOnQuitRequested([weak](bool) {
        if (const auto host = weak.lock())
            host->quitRequested();
    });
    h.setPopupPolicy([](const sdk::ChromiumPopupRequest&) { return false; });
    h.setOnPopupOpenAccepted([](const PagePointer&, Disposition, std::uint64_t) {});
    h.setOnPopupOpenFinished([](std::uint64_t) {});
    h.setOnPopupWithDisposition([](const PagePointer&, const PagePointer& page, Disposition) {
        if (page)
            page->forceClose();
    });
    h.setOnMediaPermissionRequest([](const std::shared_ptr<ChromiumMediaPermissionRequest>& request) {
        if (request)
            request->deny();
    });
    h.setOnCaptureDeviceFailure([](const ChromiumCaptureDeviceFailure&) {});
    h.setOnDownload([](const PagePointer&, const std::shared_ptr<sdk::ChromiumDownload>& download) {
        cancelAndRelease(download);
    });
    h.setOnFileChooserRequest([](const std::shared_ptr<ChromiumFileChooserRequest>& request) {
        if (request)
            request->cancel();
    });
    h.setOnJavaScriptDialog([](const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) {
        if (!request)
            return;
        const auto page = request->page();
        // A closing private profile is not held up by a leave question.
        if (isPrivate(page) && page->context()->isClosing() &&
            request->kind() == ChromiumJavaScriptDialogRequest::Kind::beforeUnload) {
            request->accept(std::nullopt);
            return;
        }
        request->cancel();
    });
    h.setOnWillStop([weak] {
        if (const auto host = weak.lock())
            host->stop();
    });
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
    hostLog().debug("The application host started");
}

void MainPlenixChromiumHost::quitRequested()
{
    if (m_quittingAll || m_finishing)
        return;
    m_quittingAll = true;
    closeNextWindow();
}

void MainPlenixChromiumHost::closeNextWindow()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_regular.empty()) {
        const auto next = m_regular.begin()->second;
        if (QWidget* window = next->window())
            window->raise();
        next->closeRegularWindow();
        return;
    }
    finishIfEmpty();
}

void MainPlenixChromiumHost::finishIfEmpty()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_regular.empty() || m_finishing)
        return;
    m_finishing = true;
    const std::weak_ptr<MainPlenixChromiumHost> weak = weak_from_this();
    m_runtime->mainExecutor().post([weak] {
        const auto host = weak.lock();
        if (!host)
            return;
        const auto runtime = host->m_runtime;
        const auto profile = std::exchange(host->m_profile, nullptr);
        if (!profile) {
            runtime->requestQuit();
            return;
        }
        profile->close([runtime](bool) { runtime->requestQuit(); });
    });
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
    // The key window's own host opens its settings; no regular window host offers them yet.
}

} // namespace plenix::host
