/*
 * Registers an e-mail address for the alpha over HTTP and leaves an empty marker file in the
 * profile once the service has accepted it. AlphaSignup::registerEmail creates a Registration that
 * runs by itself: start posts the address, headers judges the response head and may follow one
 * redirect, read collects a size-limited receipt, and finished parses it and writes the marker.
 * Every outcome of an exchange passes through end, which reports once and schedules the object's
 * deletion; an empty result means success.
 */
#include "app/services/alpha/AlphaSignup.h"

#include "platform/AtomicFile.h"
#include "platform/qt/Bundle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <system_error>

namespace plenix::services {
namespace {

// Keeps no cookies: a registration sends none and takes none away.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QByteArray requestBody(const QString& email)
{
    // The encoder's compact form with forward slashes escaped; a slash can only stand in the value.
    QByteArray body = QJsonDocument(QJsonObject {{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
    // A value a/b is sent as a\/b, which JSON parsers read as the same text.
    body.replace("/", "\\/");
    return body;
}

QString mediaType(const QNetworkReply& reply)
{
    // "application/json; charset=utf-8" gives "application/json"; a missing header gives an empty
    // string, which fails the check in headers.
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    return type.section(QLatin1Char(';'), 0, 0).trimmed();
}

// One exchange: its own network session, its timers, and the answer it is reading.
class Registration final : public QObject {
public:
    Registration(launcher::AlphaSignupRecord record, SignupHosts hosts, QObject* context,
        std::function<void(std::optional<AlphaSignup::Error>)> done)
        : QObject(context)
        , m_record(std::move(record))
        , m_hosts(std::move(hosts))
        , m_done(std::move(done))
    {
        m_network.setCookieJar(new NoCookies(&m_network));
        m_network.setCache(nullptr);
        // Started once in start and not restarted by a redirect, so it bounds both requests
        // together. The transfer timeout on each request only limits the time without any bytes
        // moving.
        m_overall.setSingleShot(true);
        connect(&m_overall, &QTimer::timeout, this, [this] { end(QStringLiteral("The sign-up timed out.")); });
    }

    void start(const QString& email)
    {
        QNetworkRequest request(m_record.endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Qt would otherwise follow redirects itself and bypass the host check in
        // SignupRedirect::follows.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(AlphaSignup::idleTimeoutMs);
        m_overall.start(AlphaSignup::overallTimeoutMs);
        watch(m_network.post(request, requestBody(email)));
    }

private:
    void watch(QNetworkReply* reply)
    {
        // The handlers compare their reply with m_reply, so signals from a reply that has been
        // replaced or dropped are ignored.
        m_reply = reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { headers(reply); });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { read(reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    }

    // Decided once the head is in: one allowed redirect, else status 200 of "application/json".
    void headers(QNetworkReply* reply)
    {
        // Called from the metadata signal, from read and from finished, whichever comes first;
        // m_checked keeps it to one verdict.
        if (reply != m_reply || m_checked)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A relative Location is made absolute against the address that answered.
        const QUrl target = reply->url().resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
        // m_checked stays false on this path, so the new reply's head is judged as well. A second
        // redirect fails the m_redirected test and ends as unavailable, its status not being 200.
        if (!m_redirected && SignupRedirect::follows(m_hosts, reply->url(), status, target)) {
            m_redirected = true;
            // A plain GET of the new address alone: no body and no content type.
            QNetworkRequest follow(target);
            follow.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            follow.setTransferTimeout(AlphaSignup::idleTimeoutMs);
            // Cleared before abort, which emits finished at once; that handler would otherwise
            // take the aborted reply for the final answer.
            m_reply = nullptr;
            reply->abort();
            reply->deleteLater();
            watch(m_network.get(follow));
            return;
        }
        m_checked = true;
        if (status != 200 || mediaType(*reply) != QLatin1String("application/json"))
            end(AlphaSignup::Failure::unavailable);
    }

    void read(QNetworkReply* reply)
    {
        if (reply != m_reply)
            return;
        // Makes sure that no body byte is kept before the head has been accepted.
        if (!m_checked)
            headers(reply);
        // headers may just have moved on to the redirect target or ended the exchange, so both are
        // tested again.
        if (reply != m_reply || m_ended)
            return;
        // Asks for one byte more than may be kept. If the limit were 100 with 60 bytes held, it
        // would ask for 41; reaching 101 proves the receipt too large without buffering the rest.
        const QByteArray bytes = reply->read(AlphaSignup::maximumReceiptBytes + 1 - m_body.size());
        m_body += bytes;
        if (m_body.size() > AlphaSignup::maximumReceiptBytes)
            end(AlphaSignup::Failure::unavailable);
    }

    void finished(QNetworkReply* reply)
    {
        if (reply != m_reply || m_ended)
            return;
        // Qt also sets an error for HTTP statuses such as 404. Status 0 means that no HTTP answer
        // came at all, and only then is Qt's own error text reported.
        if (reply->error() != QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
            end(reply->errorString());
            return;
        }
        // A refused redirect, or an error status, is the final answer: unavailable.
        headers(reply);
        if (m_ended)
            return;
        // Takes the bytes that arrived without a readyRead of their own.
        read(reply);
        if (m_ended)
            return;
        QJsonParseError parsing {};
        const QJsonDocument receipt = QJsonDocument::fromJson(m_body, &parsing);
        const QJsonValue accepted =
            receipt.isObject() ? receipt.object().value(QStringLiteral("accepted")) : QJsonValue();
        // A missing "accepted" or a non-boolean such as 1 makes the receipt unreadable, while a
        // plain false is a valid refusal and ends as unavailable.
        if (parsing.error != QJsonParseError::NoError || !accepted.isBool()) {
            end(QStringLiteral("The sign-up receipt could not be read."));
            return;
        }
        if (!accepted.toBool()) {
            end(AlphaSignup::Failure::unavailable);
            return;
        }
        end(writeMarker());
    }

    std::optional<AlphaSignup::Error> writeMarker() const
    {
        // Failure::receipt here means that the service accepted the address but the marker could
        // not be stored.
        const auto marker = m_record.marker();
        if (!marker)
            return AlphaSignup::Failure::receipt;
        std::error_code error;
        std::filesystem::create_directories(*m_record.profile, error);
        // create_directories returns false for a folder that already exists, so the error code is
        // tested instead of the result.
        if (error || !platform::writeFileAtomically(*marker, {}, 0644))
            return AlphaSignup::Failure::receipt;
        return std::nullopt;
    }

    void end(std::optional<AlphaSignup::Error> result)
    {
        if (m_ended)
            return;
        // Set before abort below, whose finished signal arrives while this function is still
        // running.
        m_ended = true;
        m_overall.stop();
        if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
            reply->abort();
            reply->deleteLater();
        }
        // The callback is moved to a local and called last: it may destroy the context, and this
        // object with it, so no member may be used after it.
        auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(std::move(result));
    }

    launcher::AlphaSignupRecord m_record;
    SignupHosts m_hosts;
    std::function<void(std::optional<AlphaSignup::Error>)> m_done;
    QNetworkAccessManager m_network;
    QTimer m_overall;
    QPointer<QNetworkReply> m_reply;
    // At most one byte longer than maximumReceiptBytes; see read.
    QByteArray m_body;
    bool m_checked = false;
    bool m_redirected = false;
    bool m_ended = false;
};

} // namespace

bool SignupRedirect::follows(const SignupHosts& hosts, const QUrl& from, int status, const QUrl& to)
{
    // Both hosts must be configured. Only 302 and 303 pass, as they allow the follow-up to be a
    // GET; 307 and 308 ask for the POST to be repeated. A port of -1 means that the address names
    // none, so even an explicit 443 is refused.
    return !hosts.script.isEmpty() && !hosts.content.isEmpty() && from.isValid() && from.host() == hosts.script
        && (status == 302 || status == 303) && to.isValid() && to.scheme() == QLatin1String("https")
        && to.host() == hosts.content && to.userName().isEmpty() && to.password().isEmpty() && to.port() == -1;
}

AlphaSignup::AlphaSignup(launcher::AlphaSignupRecord record, SignupHosts hosts)
    : m_record(std::move(record))
    , m_hosts(std::move(hosts))
{
}

std::optional<AlphaSignup> AlphaSignup::current()
{
    const auto& record = launcher::currentAlphaSignup();
    if (!record)
        return std::nullopt;
    const platform::Bundle bundle = platform::Bundle::main();
    const auto host = [&](const char* key) { return QString::fromStdString(bundle.string(key).value_or("")); };
    return AlphaSignup(*record, {host("PlenixAlphaSignupScriptHost"), host("PlenixAlphaSignupContentHost")});
}

void AlphaSignup::registerEmail(const QString& email, QObject* context,
    std::function<void(std::optional<Error>)> done) const
{
    // The callback still comes from the event loop and not from inside this call, as it does after
    // a real exchange. It is dropped if the context is destroyed first.
    if (!m_record.profile) {
        // Nowhere to keep the proof: nothing is sent.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(Failure::receipt); });
        return;
    }
    // No pointer is kept: the object deletes itself in end, or goes with its parent, the context.
    auto* registration = new Registration(m_record, m_hosts, context, std::move(done));
    registration->start(email);
}

} // namespace plenix::services
