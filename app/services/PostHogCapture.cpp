/*
 * Turns a list of usage events into one compact JSON batch, posts it and reduces the outcome to no
 * error or a short failure text. Each send builds its own network manager, which lives until the
 * reply finishes and is deleted from the finished handler together with the reply. A time limit
 * and the returned callable can both abort the request: the limit still leads to an answer through
 * done, while the callable silences it through a flag shared with the handler.
 */
#include "app/services/PostHogCapture.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace plenix::services {

namespace {

const platform::Log& usageLog()
{
    static const platform::Log log("local.plenix.browser", "Usage");
    return log;
}

// A jar that keeps and sends nothing.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QString usageTimestampText(UsageInstant instant)
{
    // floor rounds towards the past for times before 1970 too, where a cast alone would round
    // towards zero. An instant that is 1.9 seconds after 1970 gives "1970-01-01T00:00:01Z".
    const auto seconds = static_cast<qint64>(std::floor(instant + usageEpochOffset));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QByteArray PostHogCapture::body(const QUuid& install, const std::vector<UsageEvent>& events) const
{
    // Built once and shared by the whole batch, since the events differ only in name, id and time.
    // The install id goes out as distinct_id, which ties the events of one install together.
    const QJsonObject properties {
        {QStringLiteral("distinct_id"), usageUuidText(install, false)},
        {QStringLiteral("$process_person_profile"), false},
        {QStringLiteral("$geoip_disable"), true},
        {QStringLiteral("$ip"), QStringLiteral("127.0.0.1")},
    };
    QJsonArray batch;
    for (const UsageEvent& event : events) {
        const auto name = rawValue(event.name);
        batch.append(QJsonObject {
            {QStringLiteral("event"), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))},
            {QStringLiteral("uuid"), usageUuidText(event.uuid, false)},
            {QStringLiteral("timestamp"), usageTimestampText(event.timestamp)},
            {QStringLiteral("properties"), properties},
        });
    }
    const QJsonObject object {{QStringLiteral("api_key"), token}, {QStringLiteral("batch"), batch}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::function<void()> PostHogCapture::send(const QUuid& install, const std::vector<UsageEvent>& events,
    std::function<void(std::optional<std::string> error)> done) const
{
    // A session of its own per request: nothing carries over between sends.
    auto* network = new QNetworkAccessManager;
    // The manager takes ownership of the jar, so replacing the default one needs no cleanup here.
    network->setCookieJar(new NoCookies(network));
    network->setCache(nullptr);
    // A redirect is not followed: its 3xx status reaches the handler and counts as a bad server
    // response.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // No credentials are ever supplied: an authentication challenge fails the send.
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(idleLimitMilliseconds);
    const QByteArray payload = body(install, events);
    QNetworkReply* reply = network->post(request, payload);
    usageLog().debug("Usage statistics: sending " + std::to_string(payload.size()) + " bytes to the usage service");

    // A child of the reply, so it goes away with it and cannot fire on a deleted reply. Its abort
    // leaves the aborted flag false, so done still hears of the timeout.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(exchangeLimitMilliseconds);

    auto aborted = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, network, aborted, done = std::move(done)] {
        // Deferred deletion keeps both objects usable for the rest of this handler. It comes
        // before the aborted check so that a cancelled send is freed as well.
        reply->deleteLater();
        network->deleteLater();
        if (*aborted)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        std::optional<std::string> error;
        // Status 0 means no HTTP response came. Qt also sets an error for replies such as 500, but
        // those have a status and fall to the next branch.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            error = "transfer failed (" + std::to_string(static_cast<int>(reply->error())) + ")";
        else if (status != 200)
            error = "bad server response";
        else {
            // Unparsable bytes give a null document whose object is empty, so the status can be
            // looked up before the checks.
            const QJsonDocument document = QJsonDocument::fromJson(answer);
            const QJsonValue text = document.object().value(QStringLiteral("status"));
            if (!document.isObject() || !text.isString())
                error = "undecodable answer";
            else if (text.toString() != QStringLiteral("Ok"))
                error = "bad server response";
        }
        usageLog().debug("Usage statistics: the usage service answered " + std::to_string(status) + " with "
            + std::to_string(answer.size()) + " bytes" + (error ? ": " + *error : std::string()));
        done(error);
    });
    // Becomes null once the reply is deleted, so calling the result after the send has ended does
    // nothing.
    QPointer<QNetworkReply> guarded = reply;
    // The flag is set first because abort emits finished at once, and the handler must already see
    // it to skip done.
    return [guarded, aborted] {
        *aborted = true;
        if (guarded)
            guarded->abort();
    };
}

} // namespace plenix::services
