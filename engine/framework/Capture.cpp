// What a page captures. QtWebEngine reports no capture state, so a script in
// the page's own world wraps getUserMedia and getDisplayMedia, follows the
// tracks they hand out and reports the kinds still live through a console
// message that carries the page's own random token.

#include "engine/framework/EnginePage.h"

#include <QHostAddress>
#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace plenix::engine {

namespace {

constexpr uint32_t deviceKinds = 1 | 2;
constexpr uint32_t displayKinds = 4;

QString captureScript(const QString& token)
{
    return QStringLiteral(R"((() => {
  const token = '%1';
  const devices = navigator.mediaDevices;
  if (!devices) return;
  const tracks = new Map();
  const report = () => {
    let kinds = 0;
    for (const [track, kind] of tracks) {
      if (track.readyState === 'live') kinds |= kind; else tracks.delete(track);
    }
    console.debug(token + kinds);
  };
  const wrap = (name, display) => {
    const original = devices[name];
    if (typeof original !== 'function') return;
    devices[name] = function (...args) {
      const asked = args[0] || {};
      const kinds = display ? 0 : (asked.audio ? 1 : 0) | (asked.video ? 2 : 0);
      return original.apply(this, args).then((stream) => {
        for (const track of stream.getTracks()) {
          tracks.set(track, display ? 4 : (track.kind === 'audio' ? 1 : 2));
          const stop = track.stop.bind(track);
          track.stop = () => { stop(); report(); };
          track.addEventListener('ended', report);
        }
        report();
        return stream;
      }, (error) => {
        if (kinds) console.debug(token + 'f' + kinds + ' ' + (error && error.name));
        throw error;
      });
    };
  };
  wrap('getUserMedia', false);
  wrap('getDisplayMedia', true);
  Object.defineProperty(window, token, {value: (mask) => {
    for (const [track, kind] of tracks) if (kind & mask) track.stop();
    report();
  }});
})();)")
        .arg(token);
}

} // namespace

void EnginePage::installCaptureWatch()
{
    m_captureToken = QStringLiteral("plenix") + QUuid::createUuid().toString(QUuid::Id128);
    QWebEngineScript script;
    script.setName(QStringLiteral("plenix-capture"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(captureScript(m_captureToken));
    scripts().insert(script);
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&)
{
    if (m_captureToken.isEmpty() || !message.startsWith(m_captureToken))
        return;
    if (message.mid(m_captureToken.size()).startsWith(QLatin1Char('f'))) {
        const QStringList parts = message.mid(m_captureToken.size() + 1).split(QLatin1Char(' '));
        bool known = false;
        const uint32_t asked = parts.value(0).toUInt(&known);
        if (known && parts.size() == 2 && asked != 0 && (asked & ~deviceKinds) == 0)
            captureFailed(asked, parts[1]);
        return;
    }
    bool ok = false;
    const uint32_t kinds = message.mid(m_captureToken.size()).toUInt(&ok);
    if (!ok || (kinds & ~(deviceKinds | displayKinds)) != 0 || kinds == m_capturing)
        return;
    m_capturing = kinds;
    scheduleState();
}

bool EnginePage::stopCapture(uint32_t kinds)
{
    if ((m_capturing & kinds) == 0)
        return false;
    runJavaScript(QStringLiteral("window['%1'] && window['%1'](%2)").arg(m_captureToken).arg(kinds),
        QWebEngineScript::MainWorld);
    return true;
}

uint8_t captureDocumentIsCurrent(QVKPage* page, uint64_t document)
{
    auto* live = livePage(page);
    return live && !live->closed && live->page && live->page->captureDocument() == document ? 1 : 0;
}

namespace {

// getUserMedia works only there, so only there is a site to set rules for before a first grant.
bool canCapture(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    QHostAddress address;
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || (address.setAddress(host) && address.isLoopback());
}

// The origin a page's capture rules are kept under.
QByteArray captureOrigin(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toUtf8();
}

} // namespace

void EnginePage::captureFailed(uint32_t kinds, const QString& error)
{
    auto* live = handle();
    const auto* table = client();
    if (!live || live->closed || !table)
        return;
    const QByteArray origin = captureOrigin(url());
    QVKCaptureFailure failure = 0;
    if (error == QLatin1String("NotFoundError") || error == QLatin1String("OverconstrainedError"))
        failure = 1;
    else if (error == QLatin1String("NotReadableError") || error == QLatin1String("AbortError"))
        failure = 2;
    else if (error == QLatin1String("NotAllowedError")) {
        // Refused because the site is blocked, not because the user said no this time.
        for (const uint32_t kind : {1u, 2u})
            if ((kinds & kind) && askPermission(*live->share, kind, origin, origin) == 2)
                failure = 3;
    }
    if (failure == 0)
        return;
    if (failure != 3) {
        // What the next request of this document retries.
        m_recoveryRetryKinds = kinds;
        m_recoverySiteChoice = m_visitGranted;
    }
    if (table->capture_device_failed)
        table->capture_device_failed(table->user_data, live, origin.constData(), kinds, m_visitGranted, failure,
            m_captureDocument, &captureDocumentIsCurrent);
}

// Answered before returning: the page's origin while its document holds a
// grant or live tracks, or can capture at all, else no site.
void capture_site(QVKPage* page, void* user_data, QVKCaptureSiteReply reply)
{
    if (!reply)
        return;
    auto* live = livePage(page);
    EnginePage* engine = live && !live->closed ? live->page.data() : nullptr;
    if (!engine || (engine->visitGranted() == 0 && engine->capturing() == 0 && !canCapture(engine->url()))) {
        reply(user_data, nullptr, 0, 0, nullptr);
        return;
    }
    const QByteArray origin = captureOrigin(engine->url());
    reply(user_data, origin.constData(), engine->visitGranted(), engine->captureDocument(), &captureDocumentIsCurrent);
}

uint8_t page_stop_media_capture(QVKPage* page)
{
    auto* live = livePage(page);
    return live && live->page && live->page->stopCapture(deviceKinds) ? 1 : 0;
}

uint8_t page_stop_display_capture(QVKPage* page)
{
    auto* live = livePage(page);
    return live && live->page && live->page->stopCapture(displayKinds) ? 1 : 0;
}

// Capture requests ask the client afresh every time, so the engine holds no
// saved answer; what a restriction takes back is this visit's grants of the
// revoked kinds and the live tracks of them, in every page of the origin.
void capture_rules_changed(QVKContext* context, const char* origin, uint32_t, uint32_t revoked)
{
    auto* live = liveContext(context);
    const uint32_t kinds = revoked & deviceKinds;
    if (!live || !live->share || !origin || kinds == 0)
        return;
    const QByteArray wanted(origin);
    forEachPageOf(*live->share, [&](EnginePage& page) {
        if (captureOrigin(page.url()) != wanted)
            return;
        page.forgetGranted(kinds);
        (void)page.stopCapture(kinds);
    });
}

} // namespace plenix::engine
