/*
 * Adapts the Chromium runtime to the generic private session and makes one session per `create`
 * call, under a fresh window key. `create` builds a port of callbacks from the parts and hands it,
 * with the key and the test switches, to `makePrivateProfileSession`. The port holds the runtime
 * weakly, so a session does not keep it alive. The test switches come from environment values, and
 * the gate they may name is fetched without cookies or cache.
 */
#include "app/private/PrivateSession.h"

#include "platform/UriComponents.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cctype>

namespace plenix::incognito {

namespace {

const platform::Log& countLog()
{
    // The host's category, which the bundle's environment turns on.
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The lambda takes an unsigned char because `tolower` is undefined for negative values, which a
// plain char can have from byte 0x80 up.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A jar that keeps nothing, so the gate's answer leaves no cookie anywhere.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

} // namespace

// The scheme is compared without case, the host exactly: a scheme in capitals passes, while https
// or the host name localhost does not. An address that does not parse, or lacks a scheme or host,
// is refused.
bool isLoopbackGate(std::string_view address)
{
    const auto parts = platform::UriComponents::parse(address);
    if (!parts || !parts->schemeText() || !parts->hostText())
        return false;
    return lowered(*parts->schemeText()) == "http" && *parts->hostText() == "127.0.0.1";
}

// The defaults come back unless the test mode value is exactly "1", so an empty `environment`, an
// unset value or "true" changes nothing. An unknown context value does the same.
PrivateOpenSwitches PrivateOpenSwitches::read(const Environment& environment)
{
    PrivateOpenSwitches switches;
    if (!environment || environment("PLENIX_TEST_MODE") != std::optional<std::string>("1"))
        return switches;
    const auto value = environment("PLENIX_TEST_PRIVATE_CONTEXT");
    if (value == std::optional<std::string>("fail-first"))
        switches.test = PrivateOpenTest::failFirst;
    else if (value == std::optional<std::string>("slow"))
        switches.test = PrivateOpenTest::slow;
    else if (value == std::optional<std::string>("gated")) {
        switches.test = PrivateOpenTest::gated;
        // The gate is kept only when it is on the loopback host; otherwise the test stays `gated`
        // and `gate` keeps its default.
        if (auto gate = environment("PLENIX_TEST_PRIVATE_OPEN_GATE"); gate && isLoopbackGate(*gate))
            switches.gate = std::move(gate);
    }
    return switches;
}

// A random UUID in capitals without braces, 36 characters long, so that two sessions do not end up
// under one key.
std::string freshPrivateWindowKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void PrivateContextCount::opened()
{
    ++m_value;
    changed();
}

// A close with no open before it leaves the count at zero, and the listeners are still told.
void PrivateContextCount::closed()
{
    if (m_value > 0)
        --m_value;
    changed();
}

// The list holds the listener weakly: the caller owns the returned pointer, and letting go of it
// ends the listening. Expired entries are swept here, at the next registration.
std::shared_ptr<PrivateContextCount::Listener> PrivateContextCount::listen(Listener listener)
{
    auto kept = std::make_shared<Listener>(std::move(listener));
    std::erase_if(m_listeners, [](const auto& weak) { return weak.expired(); });
    m_listeners.push_back(kept);
    return kept;
}

void PrivateContextCount::changed()
{
    countLog().debug("Private contexts open: " + std::to_string(m_value));
    // A listener may drop itself or another while it hears.
    const auto listeners = m_listeners;
    // Locking keeps a listener alive through its own call and skips one dropped earlier in the
    // round. A listener added during the round waits for the next change.
    for (const auto& weak : listeners)
        if (const auto listener = weak.lock())
            (*listener)(m_value);
}

void fetchOpenGate(const std::string& address, sdk::ChromiumCancellation cancellation,
    std::function<void(std::optional<SessionError>)> done)
{
    auto* network = new QNetworkAccessManager;
    network->setCookieJar(new NoCookies(network));
    network->setCache(nullptr);
    QNetworkRequest request(QUrl(QString::fromStdString(address)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network->get(request);
    // Set before the abort below, because `abort` emits `finished` on the spot and the slot there
    // reads this flag.
    auto cancelled = std::make_shared<bool>(false);
    const QPointer<QNetworkReply> watched(reply);
    const auto handler = cancellation.onCancel([watched, cancelled, network] {
        // Runs in the manager's thread, where the reply has to be handled; a cancel from another
        // thread is queued there.
        QMetaObject::invokeMethod(network, [watched, cancelled] {
            *cancelled = true;
            if (watched)
                watched->abort();
        });
    });
    // Errors below ContentAccessDenied (201) are network and proxy failures. A refused connection
    // is 1 and counts as failed; a 404 answer is ContentNotFoundError, 203, and passes, since the
    // gate did answer.
    QObject::connect(reply, &QNetworkReply::finished, network,
        [reply, network, cancelled, cancellation, handler, done] {
        // The handler holds `network` as a bare pointer, so it is removed before the manager is
        // set to be deleted.
        cancellation.removeHandler(handler);
        // The body is dropped whatever the status; only a failed fetch counts.
        const bool failed =
            reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied;
        const auto text = reply->errorString().toStdString();
        reply->deleteLater();
        network->deleteLater();
        // Cancellation is tested before failure: an aborted reply carries an error too, and would
        // otherwise be reported as a failed fetch.
        if (*cancelled || cancellation.isCancelled())
            return done(SessionError(SessionCancelled {}));
        if (failed)
            return done(SessionError(sdk::ChromiumError::operationFailed(text)));
        done(std::nullopt);
    });
}

// The callbacks copy what they need from `parts`, so they may run after it is gone. Those that
// need the runtime lock it at the call: without it an open answers `closed`, and a forced close
// reports 0 pages.
PrivateContextPort<sdk::ChromiumContext> chromiumContextPort(const PrivateSessionParts& parts)
{
    PrivateContextPort<sdk::ChromiumContext> port;
    const std::weak_ptr<sdk::ChromiumRuntime> runtime = parts.runtime;
    port.open = [runtime](const std::string& profileKey, const std::string& key, sdk::ChromiumCancellation cancellation,
                    PrivateContextPort<sdk::ChromiumContext>::Opened done) {
        const auto alive = runtime.lock();
        if (!alive)
            return done(std::unexpected(sdk::ChromiumError::closed()));
        alive->openContext(
            profileKey, key,
            [done](std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError> opened) {
            if (opened)
                return done(*opened);
            if (const auto* error = std::get_if<sdk::ChromiumError>(&opened.error()))
                return done(std::unexpected(*error));
            done(std::unexpected(SessionCancelled {}));
            },
            cancellation);
    };
    port.privateWindowKey = [](const sdk::ChromiumContext& context) { return context.privateWindowKey(); };
    port.close = [](const std::shared_ptr<sdk::ChromiumContext>& context, std::function<void(bool)> done) {
        if (context->isClosed())
            return done(true);
        context->close(std::move(done));
    };
    port.forceClosePages = [runtime](const std::shared_ptr<sdk::ChromiumContext>& context) -> std::size_t {
        const auto alive = runtime.lock();
        if (!alive)
            return 0;
        // The pages are gathered before the first is closed, so the walk over the runtime's map
        // has ended should a close change it.
        std::vector<std::shared_ptr<sdk::ChromiumPage>> open;
        for (const auto& [handle, page] : alive->pages)
            if (page && page->context() == context && !page->isClosed())
                open.push_back(page);
        for (const auto& page : open)
            page->forceClose();
        return open.size();
    };
    const auto rules = parts.rules;
    port.bindRules = [rules](const std::shared_ptr<sdk::ChromiumContext>& context) {
        // Without a file the rules live in memory only, and the binding does not fail.
        if (rules)
            rules->open(context, {}, [](std::optional<std::string>) {});
    };
    port.rulesSettled = [rules](std::function<void()> done) {
        // With no rules, or no tail to wait for, `done` runs at once.
        const auto tail = rules ? rules->tail() : nullptr;
        if (!tail)
            return done();
        tail->whenDone(std::move(done));
    };
    port.fetchGate = fetchOpenGate;
    port.count = parts.count;
    return port;
}

std::shared_ptr<PrivateSession> PrivateSession::create(PrivateSessionParts parts, PrivateSessionTimers clock)
{
    auto key = freshPrivateWindowKey();
    auto session = makePrivateProfileSession<sdk::ChromiumContext>(chromiumContextPort(parts), parts.profileKey, key,
        parts.switches, clock);
    // The constructor is private, which rules out `make_shared`. The key was copied into the
    // session call above and is moved only here.
    return std::shared_ptr<PrivateSession>(new PrivateSession(std::move(session), std::move(key)));
}

} // namespace plenix::incognito
