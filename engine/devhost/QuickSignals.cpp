/*
 * Turns the events of a QML WebEngineView into calls on a page client. The QML text forwards view
 * signals to the invokable methods, which convert the Qt values, lock the weakly held client and
 * do nothing once it is gone. A load is pieced together from several signals: a main-frame
 * navigation clears the committed flag, then the injected script's console line or the end of the
 * load, whichever comes first, reports the load start. Events of the DevTools marker page are held
 * back from the client. watch() must run before any of this, since the QML handlers skip their
 * call while plenixSignals is null.
 */
#include "engine/devhost/QuickSignals.h"

#include "engine/devhost/RemoteDevToolsChannel.h"

#include <QQuickItem>
#include <QUuid>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <cmath>

namespace plenix::engine::devhost {
namespace {

using native::devhost::PageClient;

// The engine's code for a load that was stopped or replaced.
constexpr int abortedLoad = -3;
// QQuickWebEngineJavaScriptDialogRequest::DialogTypeBeforeUnload.
constexpr int beforeUnloadDialog = 3;

// Fully encoded, so the client gets percent escapes (a space is %20) rather than Qt's display
// form.
std::string text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

native::devhost::WindowDisposition disposition(QWebEngineNewWindowRequest::DestinationType destination)
{
    using Disposition = native::devhost::WindowDisposition;
    switch (destination) {
    case QWebEngineNewWindowRequest::InNewWindow:
        return Disposition::newWindow;
    case QWebEngineNewWindowRequest::InNewTab:
        return Disposition::newForegroundTab;
    case QWebEngineNewWindowRequest::InNewDialog:
        return Disposition::newPopup;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return Disposition::newBackgroundTab;
    }
    // Reached only for a value outside the four cases; the switch has no default, which lets a
    // compiler point out a new enumerator.
    return Disposition::unknown;
}

} // namespace

const char* webEngineViewQml()
{
    // Setting plenixDocumentScript is what installs the script: its change handler builds a user
    // script that runs at DocumentReady, in the main frame only. The loading handler unpacks its
    // info into plain values, so the C++ side needs no type for it. Downloads are signalled by the
    // profile, not the view, hence the Connections block.
    return R"(import QtQuick
import QtWebEngine
WebEngineView {
    property QtObject plenixSignals: null
    property string plenixDocumentScript: ""
    onPlenixDocumentScriptChanged: {
        var script = WebEngine.script();
        script.name = "plenixDocumentReady";
        script.sourceCode = plenixDocumentScript;
        script.injectionPoint = WebEngineScript.DocumentReady;
        script.worldId = WebEngineScript.ApplicationWorld;
        script.runsOnSubFrames = false;
        userScripts.insert(script);
    }
    onNavigationRequested: (request) => { if (plenixSignals) plenixSignals.navigationRequested(request) }
    onLoadingChanged: (info) => { if (plenixSignals) plenixSignals.loadingChanged(info.url, info.status, info.errorDomain, info.errorCode, info.isErrorPage) }
    onJavaScriptDialogRequested: (request) => { if (plenixSignals) plenixSignals.javaScriptDialogRequested(request) }
    onContextMenuRequested: (request) => { if (plenixSignals) plenixSignals.contextMenuRequested(request) }
    onNewWindowRequested: (request) => { if (plenixSignals) plenixSignals.newWindowRequested(request) }
    onJavaScriptConsoleMessage: (level, message, line, source) => { if (plenixSignals) plenixSignals.consoleMessage(message) }
    onUrlChanged: { if (plenixSignals) plenixSignals.urlChanged(url) }
    onTitleChanged: { if (plenixSignals) plenixSignals.titleChanged(title) }
    onIconChanged: { if (plenixSignals) plenixSignals.iconChanged(icon) }
    onLoadProgressChanged: { if (plenixSignals) plenixSignals.loadProgressChanged(loadProgress) }
    onScrollPositionChanged: { if (plenixSignals) plenixSignals.scrollPositionChanged(scrollPosition.x, scrollPosition.y, zoomFactor) }
    onRenderProcessTerminated: (status, code) => { if (plenixSignals) plenixSignals.renderProcessTerminated() }
    onActiveFocusChanged: { if (plenixSignals) plenixSignals.activeFocusChanged(activeFocus) }
    Connections {
        target: profile
        function onDownloadRequested(download) { if (plenixSignals) plenixSignals.downloadRequested(download) }
    }
}
)";
}

// A fresh token for each instance makes the script's console line distinct from the page's own
// output and from that of other views.
QuickSignals::QuickSignals(std::weak_ptr<PageClient> client, std::function<double()> backingScale, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_backingScale(std::move(backingScale))
    , m_token(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Reported through the console: a world of its own has no other way out.
    m_documentScript = QStringLiteral("console.log('plenix-document:%1');").arg(m_token);
}

QuickSignals::~QuickSignals() = default;

void QuickSignals::watch(QQuickItem& view, QQuickWebEngineProfile& profile)
{
    // Set first, because the console, context menu and download handlers compare with or read from
    // this view. The cast to QObject* gives the variant the type the QML property is declared
    // with. The profile is not needed here, as the QML connects to its downloads itself.
    m_view = &view;
    view.setProperty("plenixSignals", QVariant::fromValue(static_cast<QObject*>(this)));
    view.setProperty("plenixDocumentScript", m_documentScript);
    (void)profile;
}

void QuickSignals::downloadRequested(QObject* object)
{
    // The Quick request is the Core one with a view of its own; the profile serves every view.
    auto* request = qobject_cast<QWebEngineDownloadRequest*>(object);
    // Views sharing a profile all hear of a download. With views A and B on one profile, a
    // download in A reaches both handlers, and only A's passes this test.
    if (request && request->property("view").value<QObject*>() == m_view.data())
        followDownload(*request);
}

void QuickSignals::navigationRequested(QObject* object)
{
    auto* request = qobject_cast<QWebEngineNavigationRequest*>(object);
    const auto client = m_client.lock();
    if (!request || !client)
        return;
    native::devhost::MainFrameRequest navigation;
    // Subframe navigations are put to the client too, marked by mainFrame; only main-frame ones
    // touch the commit state below.
    navigation.address = text(request->url());
    navigation.mainFrame = request->isMainFrame();
    navigation.redirect = request->navigationType() == QWebEngineNavigationRequest::RedirectNavigation;
    if (request->navigationType() == QWebEngineNavigationRequest::FormSubmittedNavigation)
        navigation.method = "POST";
    // The DevTools marker is the host's own load: the client never hears of it.
    if (navigation.mainFrame && RemoteDevToolsChannel::isMarkerAddress(navigation.address))
        return;
    // True means the client refuses the navigation. Returning here leaves m_committed alone, since
    // the document already shown stays in place.
    if (client->onBeforeBrowse(navigation)) {
        request->reject();
        return;
    }
    // Opens the way for one more onLoadStart. A redirect clears the flag again before anything is
    // committed, so the chain still yields a single start.
    if (navigation.mainFrame)
        m_committed = false;
}

// Reports onLoadStart once per main-frame navigation, from whichever evidence of a document comes
// first. Usually the script's console line gets here first and the later call from loadingChanged
// does nothing; if no such line came, the load's end supplies the start, so the client sees a
// start before an end.
void QuickSignals::commit(const std::string& address)
{
    if (m_committed)
        return;
    // Set before the call, so a client that causes another event from inside onLoadStart does not
    // get a second start.
    m_committed = true;
    if (const auto client = m_client.lock())
        client->onLoadStart(address, true);
}

// Maps a load's status to client calls. A start only switches loading on; the three ways to finish
// report an end or an error and then switch loading off on the last line. For example, an HTTP 404
// gives onLoadStart if it is still due, onLoadEnd with 404, then loading false. A host that cannot
// be reached gives onLoadError with the engine's code and no onLoadStart from here.
void QuickSignals::loadingChanged(const QUrl& url, int status, int domain, int code, bool errorPage)
{
    const auto client = m_client.lock();
    // The engine's own error page belongs to the failure already reported.
    if (!client || errorPage)
        return;
    const std::string address = text(url);
    if (RemoteDevToolsChannel::isMarkerAddress(address))
        return;
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        client->onLoadingStateChange(true);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        commit(address);
        // The code argument is not consulted on success: 200 is reported for any load that
        // succeeded.
        client->onLoadEnd(address, true, 200);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        client->onLoadError(address, true, abortedLoad);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An HTTP status is a loaded document that failed; anything else never became one.
        if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            commit(address);
            client->onLoadEnd(address, true, code);
        } else {
            client->onLoadError(address, true, code);
        }
        break;
    // An unknown status must not reach the last line, which would tell the client that loading had
    // ended.
    default:
        return;
    }
    client->onLoadingStateChange(false);
}

void QuickSignals::javaScriptDialogRequested(QObject* request)
{
    const auto client = m_client.lock();
    if (!request || !client)
        return;
    if (request->property("type").toInt() != beforeUnloadDialog) {
        // The engine shows and answers script dialogs itself; the request goes when they close.
        (void)client->onJSDialog();
        // The request's destruction stands for the dialog's closing. With this object as context,
        // the connection ends when it does, and the client is locked again at that time.
        connect(request, &QObject::destroyed, this, [weak = m_client] {
            if (const auto client = weak.lock())
                client->onDialogClosed();
        });
        return;
    }
    // Accepting the request keeps the engine from showing its own dialog; it then waits for
    // dialogAccept or dialogReject.
    request->setProperty("accepted", true);
    // The client may answer after this method has returned, when the request can already be gone;
    // the guarded pointer turns such a late answer into nothing.
    QPointer<QObject> held(request);
    client->onBeforeUnloadDialog([held](bool proceed) {
        if (!held)
            return;
        QMetaObject::invokeMethod(held, proceed ? "dialogAccept" : "dialogReject");
    });
}

void QuickSignals::contextMenuRequested(QObject* object)
{
    auto* request = qobject_cast<QWebEngineContextMenuRequest*>(object);
    const auto client = m_client.lock();
    if (!request || !client || !m_view)
        return;
    // Qt names no frame: the page's address stands for it.
    const std::string page = text(m_view->property("url").toUrl());
    // Accepted only if the client ran a menu; otherwise the engine goes on to its default
    // handling.
    if (client->runContextMenu(text(request->linkUrl()), text(request->mediaUrl()), page))
        request->setAccepted(true);
}

void QuickSignals::newWindowRequested(QObject* object)
{
    auto* request = qobject_cast<QWebEngineNewWindowRequest*>(object);
    const auto client = m_client.lock();
    if (!request || !client)
        return;
    sdk::ChromiumPopupRequest popup;
    popup.targetURL = text(request->requestedUrl());
    // The client's verdict is ignored below, but the call still matters: it tells the client that
    // the page asked. Numbers start at 1 and are unique within this object only.
    popup.disposition = disposition(request->destination());
    popup.userGesture = request->isUserInitiated();
    // Without a view to open it in, the engine drops the request and the popup never comes; a
    // granted popup's client goes with it, which tells the bridge.
    (void)client->onBeforePopup(m_nextPopup++, popup);
}

void QuickSignals::consoleMessage(const QString& message)
{
    // The whole message must match, not just its start. The script also runs in the marker page,
    // so that page's report has to be dropped here.
    if (message != QStringLiteral("plenix-document:") + m_token || !m_view || onMarker())
        return;
    // Commit comes first so that the client hears of the load's start before its document.
    commit(text(m_view->property("url").toUrl()));
    if (const auto client = m_client.lock())
        client->onDocumentAvailableInMainFrame();
}

bool QuickSignals::onMarker() const
{
    return m_view && RemoteDevToolsChannel::isMarkerAddress(text(m_view->property("url").toUrl()));
}

void QuickSignals::urlChanged(const QUrl& url)
{
    if (RemoteDevToolsChannel::isMarkerAddress(text(url)))
        return;
    if (const auto client = m_client.lock())
        client->onAddressChange(text(url), true);
}

void QuickSignals::titleChanged(const QString& title)
{
    // A title signal carries no address, so the view's current one decides whether it belongs to
    // the marker page.
    if (onMarker())
        return;
    if (const auto client = m_client.lock())
        client->onTitleChange(title.toStdU16String());
}

void QuickSignals::iconChanged(const QUrl& icon)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    // Qt shows one icon, named through its image provider: image://favicon/<address>.
    const QString prefix = QStringLiteral("image://favicon/");
    const QString shown = icon.toString();
    std::vector<std::string> addresses;
    // An icon address without the prefix, such as an empty one, still makes the call, with an
    // empty list.
    if (shown.startsWith(prefix))
        addresses.push_back(shown.mid(prefix.size()).toStdString());
    client->onFaviconURLChange(addresses);
}

void QuickSignals::loadProgressChanged(int percent)
{
    if (onMarker())
        return;
    // Percent becomes a fraction: 45 is sent as 0.45.
    if (const auto client = m_client.lock())
        client->onLoadingProgressChange(percent / 100.0);
}

void QuickSignals::scrollPositionChanged(double x, double y, double zoomFactor)
{
    const auto client = m_client.lock();
    // Without a scale function, positions count as unscaled. The checks below keep zero and
    // negative factors away from the logarithm.
    const double scale = m_backingScale ? m_backingScale() : 1;
    // For example, y = 100 at scale 2 and zoom factor 1.2 gives an offset of 240 and zoom level 1;
    // a factor of 1 gives level 0, and 1.44 gives level 2.
    if (!client || zoomFactor <= 0 || scale <= 0)
        return;
    // The engine's offsets are device pixels at a zoom level of log1.2 of the factor.
    client->onScrollOffsetChanged(x * scale * zoomFactor, y * scale * zoomFactor, std::log(zoomFactor) / std::log(1.2));
}

void QuickSignals::renderProcessTerminated()
{
    if (const auto client = m_client.lock())
        client->onRenderProcessTerminated();
}

void QuickSignals::activeFocusChanged(bool focused)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    if (focused)
        client->onGotFocus();
    else
        client->onTakeFocus();
}

void QuickSignals::followDownload(QWebEngineDownloadRequest& download)
{
    // Saved where the profile saves; the client only follows which downloads run.
    download.accept();
    // The state is read when the report runs, not captured. Both pointers are weak, so a download
    // that outlives the client, or a request already deleted, is simply not reported.
    const auto report = [weak = m_client, request = QPointer<QWebEngineDownloadRequest>(&download)] {
        const auto client = weak.lock();
        if (!client || !request)
            return;
        const auto state = request->state();
        // The flag means still running: true while requested or in progress, false once completed,
        // cancelled or interrupted.
        client->onDownloadUpdated(request->id(),
            state == QWebEngineDownloadRequest::DownloadRequested
                || state == QWebEngineDownloadRequest::DownloadInProgress);
    };
    connect(&download, &QWebEngineDownloadRequest::stateChanged, this, report);
    // Reports once at once, since a state change made by accept() came before the connection.
    report();
}

} // namespace plenix::engine::devhost
