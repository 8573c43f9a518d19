/*
 * Finds out whether a newer version exists by fetching a small JSON feed. updateFeedURL picks the
 * address, BrowserUpdates requests it, parseUpdateFeed reads the reply and compareVersions decides
 * what the presenter shows. start must run before a check can happen, and m_checking keeps checks
 * from overlapping. A flag carried from check to finished tells a user's check, which always gets
 * an answer, from an automatic one, which stays silent on errors and when nothing is newer.
 */
#include "platform/qt/updater/BrowserUpdates.h"

#include "platform/qt/TestAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace plenix::platform {
namespace {

const QString automaticChecksKey = QStringLiteral("updates/automaticChecks");

class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// One to four parts of one to nine digits, so each part fits the 64-bit numbers of
// compareVersions. "1.2.3" passes; "1.2-beta" and an empty string do not.
bool dottedNumber(const QString& version)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return form.match(version).hasMatch();
}

} // namespace

std::optional<QUrl> updateFeedURL(const UpdateFeedSource& source)
{
    const auto variable = [&](const char* name) {
        return source.environment ? source.environment(name) : std::nullopt;
    };
    // Test mode returns here either way, so a missing or refused test address gives no feed rather
    // than the bundle's.
    if (variable("PLENIX_TEST_MODE") == std::optional<std::string>("1"))
        return loopbackTestAddress(variable("PLENIX_TEST_UPDATE_FEED_URL"));
    const QUrl url(source.bundleFeed.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

bool distributesUpdates(const std::optional<std::string>& distribution)
{
    return distribution == std::optional<std::string>("public");
}

// A missing or non-string version reads as an empty string and fails the pattern. An unusable
// download page only leaves that field empty; the release still counts.
std::optional<UpdateRelease> parseUpdateFeed(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject feed = document.object();
    const QString version = feed.value(QStringLiteral("version")).toString();
    if (!dottedNumber(version))
        return std::nullopt;
    UpdateRelease release {version, std::nullopt};
    const QUrl page(feed.value(QStringLiteral("downloadPage")).toString(), QUrl::StrictMode);
    if (page.isValid() && page.scheme() == QLatin1String("https") && !page.host().isEmpty())
        release.downloadPage = page;
    return release;
}

// Compares part by part as numbers, not as text: for 1.10 and 1.9 the second parts are 10 and 9,
// so the result is 1.
int compareVersions(const QString& left, const QString& right)
{
    const QStringList a = left.split(QLatin1Char('.'));
    const QStringList b = right.split(QLatin1Char('.'));
    for (qsizetype index = 0; index < std::max(a.size(), b.size()); ++index) {
        const qlonglong x = index < a.size() ? a[index].toLongLong() : 0;
        const qlonglong y = index < b.size() ? b[index].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateSettings::UpdateSettings(const QString& file, QObject* parent)
    : QObject(parent)
    , m_file(file, QSettings::IniFormat)
{
}

bool UpdateSettings::automaticChecks() const
{
    return m_file.value(automaticChecksKey, true).toBool();
}

void UpdateSettings::setAutomaticChecks(bool on)
{
    // An unset key reads as true, so turning checks on in a new file writes nothing and sends no
    // signal.
    if (automaticChecks() == on)
        return;
    m_file.setValue(automaticChecksKey, on);
    m_file.sync();
    emit automaticChecksChanged(on);
}

BrowserUpdates::BrowserUpdates(std::optional<QUrl> feed, QString currentVersion, std::function<bool()> allowsCommand,
    std::shared_ptr<UpdatePresenter> presenter, std::unique_ptr<UpdateSettings> settings, QObject* parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_currentVersion(std::move(currentVersion))
    , m_allowsCommand(std::move(allowsCommand))
    , m_presenter(std::move(presenter))
    , m_settings(std::move(settings))
{
}

BrowserUpdates::~BrowserUpdates() = default;

void BrowserUpdates::start()
{
    if (m_started)
        return;
    // Set before the feed is looked at, so a second call does nothing even after a failed start.
    m_started = true;
    if (!m_feed) {
        m_startError = QStringLiteral("No update feed is configured.");
        return;
    }
    if (m_settings->automaticChecks())
        check(false);
}

bool BrowserUpdates::commandEnabled() const
{
    if (!m_allowsCommand || !m_allowsCommand())
        return false;
    // A failed start leaves the command enabled, since choosing it is how the user gets to see the
    // error.
    return m_startError.has_value() || (m_started && !m_checking);
}

void BrowserUpdates::checkForUpdates()
{
    // Asked again here because the answer may have changed since commandEnabled was read. An empty
    // function counts as a refusal.
    if (!m_allowsCommand || !m_allowsCommand())
        return;
    if (m_startError) {
        m_presenter->showError(*m_startError);
        return;
    }
    if (m_started && !m_checking)
        check(true);
}

// Needs a feed and no check in progress; both callers make sure of that. The flag is set before
// the signal so that listeners already read the new state.
void BrowserUpdates::check(bool userInitiated)
{
    m_checking = true;
    emit checkingChanged(true);
    // Its own session for the one request: no cookies or cache, no redirection followed.
    auto* network = new QNetworkAccessManager(this);
    network->setCookieJar(new NoCookies(network));
    network->setCache(nullptr);
    QNetworkRequest request(*m_feed);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    auto body = std::make_shared<QByteArray>();
    // Reads at most one byte past the limit, 65537 in all, which is enough to tell an oversized
    // feed from one of exactly 65536 bytes. The abort then ends in the finished handler.
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        *body += reply->read(maximumFeedBytes + 1 - body->size());
        if (body->size() > maximumFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, network, userInitiated] {
        *body += reply->read(maximumFeedBytes + 1 - body->size());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<UpdateRelease> release;
        std::optional<QString> error;
        // With redirects left unfollowed, a 301 is no network error, so the status has to be
        // tested as well.
        if (reply->error() != QNetworkReply::NoError || status != 200 || body->size() > maximumFeedBytes)
            error = QStringLiteral("Couldn’t check for updates.");
        else if (!(release = parseUpdateFeed(*body)))
            error = QStringLiteral("The update feed could not be read.");
        // Deferred because a signal of the manager's own reply is still being handled. The reply
        // and the cookie jar are its children and go with it.
        network->deleteLater();
        finished(userInitiated, std::move(release), std::move(error));
    });
}

void BrowserUpdates::finished(bool userInitiated, std::optional<UpdateRelease> release, std::optional<QString> error)
{
    // Cleared before anything is shown, so the command is available again while the presenter has
    // control.
    m_checking = false;
    emit checkingChanged(false);
    // An automatic check speaks only of a newer version.
    if (error) {
        if (userInitiated)
            m_presenter->showError(*error);
        return;
    }
    // Reached only without an error, and then the release is set. An equal or older feed version
    // counts as up to date.
    if (compareVersions(release->version, m_currentVersion) > 0)
        m_presenter->showAvailable(*release);
    else if (userInitiated)
        m_presenter->showUpToDate();
}

} // namespace plenix::platform
