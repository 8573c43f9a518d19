// Pages: creation, their views, state records, navigation, find, zoom,
// printing, muting, popups and the close handshake.

#include "engine/framework/EnginePage.h"
#include "engine/framework/PagePickups.h"

#include <QWebEngineSettings>

#include <QApplication>
#include <QAuthenticator>
#include <QBuffer>
#include <QIcon>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>
#include <map>
#include <unordered_map>

namespace plenix::engine {

namespace {

// The pages the client has handles for, indexed both ways. createPage adds to both maps and
// page_release removes from both, so they must change together. Serials are not reused, whereas
// the address of a freed QVKPage can come back for a new page; callbacks that run later therefore
// carry a serial and look the handle up again.
struct PageTable {
    std::unordered_map<QVKPage*, std::uint64_t> serialOf;
    std::map<std::uint64_t, QVKPage*> bySerial;
    std::uint64_t nextSerial = 1;
    int32_t nextFindRequest = 1;
    std::uint64_t nextPopupRequest = 1;
    bool watchingFocus = false;
};

PageTable& pages()
{
    static PageTable table;
    return table;
}

QVKPage* pageWithSerial(std::uint64_t serial)
{
    const auto found = pages().bySerial.find(serial);
    return found == pages().bySerial.end() ? nullptr : found->second;
}

// A page becomes the active one when focus moves into its view.
// Presses that reach a page's view count as the user's activation of that page.
class InputWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees events bound for any widget, and it returns false
    // on every path to let them pass. Input can land on a child widget inside the view, so
    // ancestors count as well as the view itself. The first page that matches takes the press.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        for (const auto& [serial, handle] : pages().bySerial) {
            if (handle->closed || !handle->view || !handle->page
                || (widget != handle->view && !handle->view->isAncestorOf(widget)))
                continue;
            handle->page->noteInput();
            break;
        }
        return false;
    }
};

// Called for each new page but takes effect once: a second filter would note every press twice,
// and a second connection would report each activation twice. Both belong to qApp and outlive
// single pages.
void watchFocus()
{
    if (pages().watchingFocus)
        return;
    pages().watchingFocus = true;
    qApp->installEventFilter(new InputWatch(qApp));
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (!now)
            return;
        for (const auto& [serial, handle] : pages().bySerial) {
            if (handle->closed || !handle->view || (now != handle->view && !handle->view->isAncestorOf(now)))
                continue;
            if (const auto* table = client(); table && table->page_activated)
                table->page_activated(table->user_data, handle);
            return;
        }
    });
}

QUrl urlFromText(const char* text)
{
    return text ? QUrl(QString::fromUtf8(text)) : QUrl();
}

// The connection kind a page's address implies; QtWebEngine reports no more.
QVKPageConnection connectionFor(const QUrl& url)
{
    // The scheme alone decides, so an https address whose load failed still gives 2; sendState
    // pairs that 2 with an error code to fill security_error_page. Schemes not listed give 0.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 2;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 4;
    if (url.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data")
        || scheme == QLatin1String("file"))
        return 1;
    return 0;
}

int32_t dispositionFor(QWebEngineNewWindowRequest::DestinationType destination)
{
    switch (destination) {
    case QWebEngineNewWindowRequest::InNewWindow:
        return 6;
    case QWebEngineNewWindowRequest::InNewTab:
        return 3;
    case QWebEngineNewWindowRequest::InNewDialog:
        return 5;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return 4;
    }
    return 0;
}

// Capture kinds of a permission, or 0 for features the client is not asked about.
uint32_t kindsFor(QWebEnginePage::Feature feature)
{
    // The results are bits that answerPermission and sendState test: 3 is 1 and 2 together, for a
    // request that wants sound and camera at once, and both display features give 4, with or
    // without sound.
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
        return 1;
    case QWebEnginePage::MediaVideoCapture:
        return 2;
    case QWebEnginePage::MediaAudioVideoCapture:
        return 3;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return 4;
    default:
        return 0;
    }
}

QByteArray originText(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toUtf8();
}

// The page is a child of its view, so deleting the view takes the page with it. Both maps are
// filled before the caller loads anything, because the page's reports find their handle by serial
// and would be dropped without the entry. The handle then lives until page_release or
// destroyPages.
QVKPage* createPage(const std::shared_ptr<ProfileShare>& share, const std::string& hostWindowID)
{
    auto& table = pages();
    auto* handle = new QVKPage;
    handle->serial = table.nextSerial++;
    handle->share = share;
    handle->hostWindowID = hostWindowID;
    // Hidden and parentless: the client places the view in its own window.
    auto* view = new EnginePageView();
    auto* page = new EnginePage(handle->serial, share->profile, view);
    view->setPage(page);
    installRuleInterceptor(share, page);
    handle->view = view;
    handle->page = page;
    table.bySerial[handle->serial] = handle;
    table.serialOf[handle] = handle->serial;
    watchFocus();
    watchDownloadInput();
    return handle;
}

// The page has closed: the client hears it once, from the event loop.
void finishClose(QVKPage* handle)
{
    // The flag is raised before anything else happens, so a second call, from page_force_close or
    // from windowCloseRequested, does nothing and the client gets one page_closed. The handle
    // stays valid after this: the client still has to release it.
    if (handle->closed)
        return;
    handle->closed = true;
    handle->closeRequested = false;
    if (handle->view)
        handle->view->hide();
    if (handle->page)
        handle->page->triggerAction(QWebEnginePage::Stop);
    const auto serial = handle->serial;
    // Posted with the serial instead of the handle, since the client may release the page before
    // the event loop gets here; the lookup then fails and no call is made.
    postToMain([serial] {
        auto* live = pageWithSerial(serial);
        if (!live)
            return;
        if (const auto* table = client(); table && table->page_closed)
            table->page_closed(table->user_data, live);
    });
}

EnginePage* livePageObject(QVKPage* page)
{
    auto* handle = livePage(page);
    return handle && !handle->closed && handle->page ? handle->page.data() : nullptr;
}

} // namespace

// Looks the pointer up by value without reading through it, so null or the pointer of a released
// page gives null. A closed page still passes, and callers that need an open one test closed
// themselves.
QVKPage* livePage(QVKPage* page)
{
    return pages().serialOf.contains(page) ? page : nullptr;
}

void forEachPageOf(const ProfileShare& share, const std::function<void(EnginePage&)>& visit)
{
    // A copy: a visit may close a page.
    std::vector<QPointer<EnginePage>> found;
    for (const auto& [serial, handle] : pages().bySerial)
        if (handle->share.get() == &share && !handle->closed && handle->page)
            found.push_back(handle->page);
    for (const auto& page : found)
        if (page)
            visit(*page);
}

void destroyPages()
{
    auto& table = pages();
    for (const auto& [serial, handle] : table.bySerial) {
        // The view takes its child page along, so this relies on handle->page having turned null
        // by the next line, where the delete then does nothing.
        delete handle->view.data();
        delete handle->page.data();
        delete handle;
    }
    table.bySerial.clear();
    table.serialOf.clear();
}

// Holds its serial, not its handle, so it can outlive the handle after page_release. Most signal
// handlers below store what changed and then ask scheduleState for one common report. Popups and
// sign-ins are handled inside the signal, since Qt looks for the result as soon as it returns.
EnginePage::EnginePage(std::uint64_t serial, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_serial(serial)
{
    // Without both, a PDF the page opens is downloaded instead of shown.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    const auto changed = [this] { scheduleState(); };
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        scheduleState();
        const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
        const auto serial = m_serial;
        // The text is copied into the task instead of being read from the page later, so two quick
        // address changes are reported with their own addresses.
        postToMain([serial, text] {
            auto* live = pageWithSerial(serial);
            const auto* table = client();
            if (!live || live->closed || !table)
                return;
            if (table->page_navigation_committed)
                table->page_navigation_committed(table->user_data, live, text.constData(), "");
            if (table->page_primary_main_frame_committed)
                table->page_primary_main_frame_committed(table->user_data, live, text.constData());
        });
    });
    connect(this, &QWebEnginePage::titleChanged, this, changed);
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_documentReady = false;
        m_pixels.documentStarted();
        m_loadRunning = true;
        m_progress = 0;
        scheduleState();
    });
    connect(this, &QWebEnginePage::loadProgress, this, [this](int progress) {
        m_progress = progress;
        scheduleState();
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_documentReady = ok;
        m_pixels.documentFinished(ok);
        m_loadRunning = false;
        scheduleState();
    });
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            ++m_navigationID;
            return;
        }
        // A failure with code 0 and a stopped load leave the stored error as it was; a success
        // clears it. The three fields change together, since sendState shows the texts whenever
        // the code is not 0.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != 0) {
            m_errorCode = info.errorCode();
            m_errorURL = info.url().toString(QUrl::FullyEncoded).toUtf8();
            m_errorDescription = info.errorString().toUtf8();
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            m_errorCode = 0;
            m_errorURL.clear();
            m_errorDescription.clear();
        }
        scheduleState();
    });
    connect(this, &QWebEnginePage::iconChanged, this, [this](const QIcon& icon) {
        // Emptied first, so a null icon leaves no bytes and sendState reports no favicon.
        m_faviconPNG.clear();
        if (!icon.isNull()) {
            QBuffer buffer(&m_faviconPNG);
            buffer.open(QIODevice::WriteOnly);
            icon.pixmap(32, 32).save(&buffer, "PNG");
        }
        scheduleState();
    });
    connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        m_hasHoveredLink = !url.isEmpty();
        m_hoveredLink = url.toUtf8();
        scheduleState();
    });
    installCaptureWatch();
    // A new document starts with nothing captured.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_visitGranted = 0;
        m_recoveryRetryKinds = m_recoverySiteChoice = 0;
        ++m_captureDocument;
        if (m_capturing != 0) {
            m_capturing = 0;
            scheduleState();
        }
    });
    connect(this, &QWebEnginePage::recentlyAudibleChanged, this, changed);
    connect(this, &QWebEnginePage::audioMutedChanged, this, changed);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
        // Qt's status values start at 0, so storing any of them ends the loading state in
        // sendState, which asks for a negative value.
        m_terminationStatus = static_cast<int32_t>(status);
        scheduleState();
    });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
        // The signal comes both from a page that closes its own window and from RequestClose in
        // page_close, once the page agrees.
        if (auto* live = handle())
            finishClose(live);
    });
    connect(this, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest& request) { openPopup(request); });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl& origin, Feature feature) { answerPermission(origin, feature); });
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl& url, QAuthenticator* authenticator) { authenticate(url, authenticator, false); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [this](const QUrl& url, QAuthenticator* authenticator, const QString&) {
        authenticate(url, authenticator, true);
    });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
        [this](QWebEngineClientCertificateSelection selection) { selectCertificate(selection); });
}

// Null between page_release and the deletion of this object, so callers test it before use.
QVKPage* EnginePage::handle() const
{
    return pageWithSerial(m_serial);
}

// Several changes in one turn of the event loop become one report: a new title and progress 10,
// then 30, give a single record with 30. The flag drops before sendState runs, so a change caused
// by the client's callback gets a new task instead of being lost.
void EnginePage::scheduleState()
{
    if (m_stateScheduled)
        return;
    m_stateScheduled = true;
    QPointer<EnginePage> self(this);
    postToMain([self] {
        if (!self)
            return;
        self->m_stateScheduled = false;
        self->sendState();
    });
}

void EnginePage::sendState()
{
    auto* live = handle();
    const auto* table = client();
    if (!live || live->closed || !table || !table->page_state_changed)
        return;
    // Every text stays alive until the callback returns.
    const QByteArray url = this->url().toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray title = this->title().toUtf8();
    const auto* history = this->history();
    QVKPageStateV5 record {};
    record.struct_size = sizeof record;
    record.url_utf8 = url.constData();
    record.title_utf8 = title.constData();
    // Rests on readiness more than on the running load: once the address is set, the page counts
    // as loading until its document is ready or its process has ended. m_loadRunning decides while
    // the address is still empty, so a blank page that was never loaded is not loading.
    const bool loading = !m_documentReady && m_terminationStatus < 0 && (!url.isEmpty() || m_loadRunning);
    record.loading = loading ? 1 : 0;
    record.can_go_back = history->canGoBack() ? 1 : 0;
    record.can_go_forward = history->canGoForward() ? 1 : 0;
    record.crashed = isCrashed() ? 1 : 0;
    record.audible = recentlyAudible() ? 1 : 0;
    record.audio_muted = isAudioMuted() ? 1 : 0;
    record.capturing_microphone = (m_capturing & 1) != 0 ? 1 : 0;
    record.capturing_camera = (m_capturing & 2) != 0 ? 1 : 0;
    record.capturing_display = (m_capturing & 4) != 0 ? 1 : 0;
    record.connection = connectionFor(this->url());
    record.security_error_page = m_errorCode != 0 && record.connection == 2 ? 1 : 0;
    if (!m_faviconPNG.isEmpty()) {
        record.favicon_png = reinterpret_cast<const uint8_t*>(m_faviconPNG.constData());
        record.favicon_png_size = static_cast<size_t>(m_faviconPNG.size());
    }
    record.hovered_link_utf8 = m_hasHoveredLink ? m_hoveredLink.constData() : nullptr;
    // Qt counts to 100 and the client to 1.0, so 45 becomes 0.45. A page that is not loading reads
    // as 1.0, whatever m_progress holds.
    record.load_progress = loading ? m_progress / 100.0 : 1.0;
    record.document_ready = m_documentReady ? 1 : 0;
    record.renderer_termination_status = m_terminationStatus;
    record.navigation_id = m_navigationID;
    record.navigation_error_code = m_errorCode;
    record.navigation_error_url_utf8 = m_errorCode != 0 ? m_errorURL.constData() : nullptr;
    record.navigation_error_description_utf8 = m_errorCode != 0 ? m_errorDescription.constData() : nullptr;
    record.page_icon_resolved = m_documentReady ? 1 : 0;
    record.bookmark_icon_resolved = m_documentReady ? 1 : 0;
    record.has_pending_prompt = m_pendingPrompts > 0 ? 1 : 0;
    record.pending_link_count = m_pendingLinks.size();
    record.last_pending_link = m_pendingLinks.empty() ? 0 : m_pendingLinks.rbegin()->first;
    record.pending_link_host_utf8 = m_pendingLinks.empty() ? nullptr : m_pendingLinkHost.constData();
    record.last_canceled_link = m_lastCanceledLink;
    record.show_loading_ui = record.loading;
    record.primary_dom_ready = record.document_ready;
    // The record is on the stack and borrows its texts, so the client must copy what it wants to
    // keep.
    table->page_state_changed(table->user_data, live, &record);
}

// Turns a question answered by callback into a plain return value by running a nested event loop
// until the answer comes. The answer sits in shared memory because the callback may be called
// after this method has returned; the loop's QPointer is null by then. An answer given inside
// ask() itself skips the loop. When the page is retired while waiting, the loop ends without an
// answer and a default DialogAnswer is returned.
EnginePage::DialogAnswer EnginePage::waitForAnswer(const DialogAsk& ask)
{
    auto answer = std::make_shared<std::optional<DialogAnswer>>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    ask([answer, loopGuard](DialogAnswer given) {
        if (*answer)
            return;
        *answer = std::move(given);
        if (loopGuard)
            loopGuard->quit();
    });
    if (!*answer && !m_retired) {
        ++m_dialogDepth;
        m_dialogLoop = &loop;
        loop.exec();
        --m_dialogDepth;
        // At a depth above 0 an outer wait still runs on this object, so the deletion is left to
        // the last one to end.
        if (m_retired && m_dialogDepth == 0) {
            // Released while asking: QtWebEngine still runs on this page
            // when we return, so it goes from the event loop.
            if (parent())
                parent()->deleteLater();
            else
                deleteLater();
        }
    }
    return answer->value_or(DialogAnswer {});
}

// Ends the page's life after page_release. While a dialog is waiting, the object is still in use
// further up the stack, so this marks it and wakes the loop, and waitForAnswer arranges the
// deletion. Where there is a parent view, that is what gets deleted, and it takes the page along.
void EnginePage::retire()
{
    m_retired = true;
    if (m_dialogDepth > 0) {
        if (m_dialogLoop)
            m_dialogLoop->quit();
        return;
    }
    if (parent())
        parent()->deleteLater();
    else
        deleteLater();
}

// Returning without openIn turns the popup down. The client decides first; then it hears accepted,
// created and finished in that order, as far as its table has these calls, with one id in those
// that carry it.
void EnginePage::openPopup(QWebEngineNewWindowRequest& request)
{
    auto* opener = handle();
    const auto* table = client();
    if (!opener || opener->closed || !table || !table->popup_requested)
        return;
    const QByteArray openerURL = url().toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray origin = originText(url());
    const QByteArray target = request.requestedUrl().toString(QUrl::FullyEncoded).toUtf8();
    QVKPopupRequestV1 record {};
    record.struct_size = sizeof record;
    record.opener = opener;
    record.opener_url_utf8 = openerURL.constData();
    record.top_level_url_utf8 = openerURL.constData();
    record.requesting_origin_utf8 = origin.constData();
    record.target_url_utf8 = target.constData();
    record.disposition = dispositionFor(request.destination());
    record.user_gesture = request.isUserInitiated() ? 1 : 0;
    if (table->popup_requested(table->user_data, &record) != 1)
        return;
    // The client may have closed the opener while it decided.
    opener = handle();
    if (!opener || opener->closed)
        return;
    const auto id = pages().nextPopupRequest++;
    const int32_t disposition = record.disposition;
    if (table->popup_open_accepted)
        table->popup_open_accepted(table->user_data, opener, disposition, id);
    auto* popup = createPage(opener->share, opener->hostWindowID);
    request.openIn(popup->page);
    // A copy, so the text stays in place if the client releases the opener inside the callback.
    const std::string host = opener->hostWindowID;
    // At most one of the two is called, and the one carrying the id wins where the client has
    // both.
    if (table->popup_created_with_identity)
        table->popup_created_with_identity(table->user_data, opener, popup, host.c_str(), disposition, id);
    else if (table->popup_created_with_disposition)
        table->popup_created_with_disposition(table->user_data, opener, popup, host.c_str(), disposition);
    if (table->popup_open_finished)
        table->popup_open_finished(table->user_data, id);
}

void EnginePage::answerPermission(const QUrl& origin, Feature feature)
{
    auto* live = handle();
    const uint32_t kinds = kindsFor(feature);
    // Features the client is not asked about are refused.
    const int32_t setting =
        live && kinds != 0 ? askPermission(*live->share, kinds, originText(origin), originText(url())) : 2;
    // A site with no saved answer, or with a saved Allow, goes through the client: the client's
    // window grants the Allow itself, so that the tab it shares from is known there.
    const bool siteDevice = (kinds & 4) == 0;
    // A saved Allow for a microphone, kinds 1, goes to askMediaPermission and is granted below
    // only if that returns false. A saved Allow for a display, kinds 4, skips it and is granted at
    // once. With no saved answer and false from askMediaPermission the request is refused, since
    // the setting is still 0.
    if ((setting == 0 || (setting == 1 && siteDevice)) && askMediaPermission(origin, feature, kinds))
        return;
    if (setting == 1)
        noteGranted(kinds);
    setFeaturePermission(origin, feature, setting == 1 ? PermissionGrantedByUser : PermissionDeniedByUser);
}

// --- Exports ---

QVKPage* page_create(QVKContext* context, const char* host_window_id_utf8, const char* url_utf8)
{
    if (!liveContext(context) || !client() || !context->share->profile)
        return nullptr;
    auto* handle = createPage(context->share, host_window_id_utf8 ? host_window_id_utf8 : "");
    const QUrl url = urlFromText(url_utf8);
    if (url.isValid() && !url.isEmpty())
        handle->page->load(url);
    return handle;
}

// The cast to QWidget* comes before the type is lost, because a void* has to be turned back into
// the pointer type it was made from. A closed page still gives its view.
void* page_view(QVKPage* page)
{
    auto* handle = livePage(page);
    return handle && handle->view ? static_cast<QWidget*>(handle->view.data()) : nullptr;
}

void page_load_url(QVKPage* page, const char* url_utf8)
{
    if (auto* engine = livePageObject(page); engine && url_utf8)
        engine->load(urlFromText(url_utf8));
}

void page_go_back(QVKPage* page)
{
    if (auto* engine = livePageObject(page))
        engine->triggerAction(QWebEnginePage::Back);
}

void page_go_forward(QVKPage* page)
{
    if (auto* engine = livePageObject(page))
        engine->triggerAction(QWebEnginePage::Forward);
}

uint8_t page_go_to_history_entry(QVKPage* page, int32_t entry_id)
{
    auto* engine = livePageObject(page);
    if (!engine)
        return 0;
    const auto item = historyEntry(*engine->history(), entry_id);
    if (!item)
        return 0;
    engine->history()->goToItem(*item);
    return 1;
}

uint8_t page_reload(QVKPage* page)
{
    auto* engine = livePageObject(page);
    if (!engine)
        return 0;
    engine->triggerAction(QWebEnginePage::Reload);
    return 1;
}

uint8_t page_reload_from_origin(QVKPage* page)
{
    auto* engine = livePageObject(page);
    if (!engine)
        return 0;
    engine->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    return 1;
}

void page_stop(QVKPage* page)
{
    if (auto* engine = livePageObject(page))
        engine->triggerAction(QWebEnginePage::Stop);
}

void page_focus(QVKPage* page)
{
    if (auto* handle = livePage(page); handle && !handle->closed && handle->view)
        handle->view->setFocus(Qt::OtherFocusReason);
}

void page_set_visible(QVKPage* page, uint8_t visible)
{
    auto* handle = livePage(page);
    if (!handle || handle->closed || !handle->view)
        return;
    handle->view->setVisible(visible != 0);
}

uint8_t page_move_to_host(QVKPage* page, const char* host_window_id_utf8)
{
    auto* handle = livePage(page);
    // A length test only: 36 bytes pass, 35 or 37 are refused, while page_create takes any text.
    // The view is not reparented here; the stored id is what page_print and later popups use to
    // name the window.
    if (!handle || handle->closed || !host_window_id_utf8 || std::string_view(host_window_id_utf8).size() != 36)
        return 0;
    handle->hostWindowID = host_window_id_utf8;
    return 1;
}

// Answers with the request id at once and with the matches later through page_find_result, which
// repeats that id. -1 means no usable page or no text, and 0 that an empty text cleared the
// search; neither is followed by a result.
int32_t page_find_with_options(QVKPage* page, const char* text_utf8, uint32_t options)
{
    auto* engine = livePageObject(page);
    if (!engine || !text_utf8)
        return -1;
    const QString text = QString::fromUtf8(text_utf8);
    if (text.isEmpty()) {
        engine->findText(QString());
        return 0;
    }
    // Highlighting without moving has no QtWebEngine form; it finds as usual.
    QWebEnginePage::FindFlags flags;
    if (options & 1u)
        flags |= QWebEnginePage::FindBackward;
    if (options & 2u)
        flags |= QWebEnginePage::FindCaseSensitively;
    const int32_t request = pages().nextFindRequest++;
    const auto serial = engine->serial();
    // The result can come after the page was closed or released, so the callback keeps the serial
    // and drops the result when no open page has it.
    engine->findText(text, flags, [serial, request](const QWebEngineFindTextResult& result) {
        auto* live = pageWithSerial(serial);
        const auto* table = client();
        if (!live || live->closed || !table || !table->page_find_result)
            return;
        QVKFindResultV1 record {};
        record.struct_size = sizeof record;
        record.request_id = request;
        record.match_count = result.numberOfMatches();
        record.active_match_ordinal = result.activeMatch();
        record.final_update = 1;
        table->page_find_result(table->user_data, live, &record);
    });
    return request;
}

int32_t page_find(QVKPage* page, const char* text_utf8, uint8_t flag)
{
    return page_find_with_options(page, text_utf8, flag ? 1u : 0u);
}

double page_get_zoom_factor(QVKPage* page)
{
    auto* engine = livePageObject(page);
    return engine ? engine->zoomFactor() : 0.0;
}

// Factors out of range are refused, not clamped: 6.0 gives 0 and the zoom stays. isfinite is
// needed for NaN, which compares false against both limits and would slip through.
uint8_t page_set_zoom_factor(QVKPage* page, double factor)
{
    auto* engine = livePageObject(page);
    // QtWebEngine takes factors from 0.25 to 5 only.
    if (!engine || !std::isfinite(factor) || factor < 0.25 || factor > 5.0)
        return 0;
    engine->setZoomFactor(factor);
    return 1;
}

// Returns 1 as soon as the dialog is open; the printing happens later, or not at all if the user
// cancels. dialog->open() does not block, so the printer has to outlive this call and is shared
// with the dialog's connection.
uint8_t page_print(QVKPage* page)
{
    auto* handle = livePage(page);
    if (!handle || handle->closed || !handle->view)
        return 0;
    QWidget* window = nullptr;
    if (const auto* table = client(); table && table->host_window)
        window = static_cast<QWidget*>(table->host_window(table->user_data, handle->hostWindowID.c_str(), handle));
    auto printer = std::make_shared<QPrinter>();
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWebEngineView> view = handle->view;
    QObject::connect(dialog, &QDialog::accepted, view, [view, printer] {
        if (!view)
            return;
        // The printer stays alive until the page has printed into it.
        auto* connection = new QMetaObject::Connection;
        *connection = QObject::connect(view, &QWebEngineView::printFinished, view, [printer, connection](bool) {
            QObject::disconnect(*connection);
            delete connection;
        });
        view->print(printer.get());
    });
    dialog->open();
    return 1;
}

uint8_t page_set_audio_muted(QVKPage* page, uint8_t muted)
{
    auto* engine = livePageObject(page);
    if (!engine)
        return 0;
    engine->setAudioMuted(muted != 0);
    return 1;
}

uint8_t page_is_audio_muted(QVKPage* page)
{
    auto* engine = livePageObject(page);
    return engine && engine->isAudioMuted() ? 1 : 0;
}

void page_close(QVKPage* page)
{
    auto* handle = livePage(page);
    if (!handle || handle->closed || handle->closeRequested)
        return;
    // A crashed page cannot run its handlers or answer RequestClose, so it is closed here
    // directly.
    if (!handle->page || handle->page->isCrashed()) {
        finishClose(handle);
        return;
    }
    // The page runs its beforeunload handlers first; it closes through
    // windowCloseRequested or stays when its leave-page question is declined.
    handle->closeRequested = true;
    handle->page->triggerAction(QWebEnginePage::RequestClose);
}

// Skips the beforeunload handlers and works while a close request is pending; on a closed page
// finishClose does nothing.
void page_force_close(QVKPage* page)
{
    if (auto* handle = livePage(page))
        finishClose(handle);
}

// A null, released or unknown pointer counts as closed.
uint8_t page_is_closed(QVKPage* page)
{
    auto* handle = livePage(page);
    return !handle || handle->closed ? 1 : 0;
}

// The serial is copied first, and both map entries go before the page is retired, so no lookup can
// find the handle while it is being freed. The page object may live on for a while; its handle()
// is null from here. The handle can be deleted right away because posted tasks hold the serial,
// and a page_closed call still waiting in the event loop is dropped.
void page_release(QVKPage* page)
{
    auto* handle = livePage(page);
    if (!handle)
        return;
    auto& table = pages();
    const auto serial = handle->serial;
    table.bySerial.erase(serial);
    table.serialOf.erase(handle);
    if (handle->page)
        handle->page->retire();
    else if (handle->view)
        handle->view->deleteLater();
    delete handle;
    // What the page asked and nobody answered is withdrawn, from the event
    // loop so that the client is not called back inside its own release.
    postToMain([serial] { withdrawRequestsOf(serial); });
}

} // namespace plenix::engine
