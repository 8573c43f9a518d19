// Cookies and website data of a profile. The cookie store only reports
// changes, so every profile keeps a mirror of it, filled when the profile is
// made and kept in step with the store's reports and our own writes.

#include "engine/framework/Engine.h"
#include "engine/framework/RegistrableSite.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <algorithm>
#include <cmath>
#include <map>

namespace plenix::engine {

namespace {

constexpr const char* privateText = "Website data controls are unavailable in private contexts.";
constexpr const char* hostText = "The host is not a canonical HTTPS host.";

// Replaces the entry with the same name, domain and path, or adds it.
void remember(std::vector<QNetworkCookie>& cookies, const QNetworkCookie& cookie)
{
    const auto same = std::find_if(cookies.begin(), cookies.end(),
        [&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
    if (same != cookies.end())
        *same = cookie;
    else
        cookies.push_back(cookie);
}

// Only an identical entry goes: a report of an old cookie's removal may come
// after a newer cookie under the same identifier was remembered.
void forget(std::vector<QNetworkCookie>& cookies, const QNetworkCookie& cookie)
{
    cookies.erase(std::remove(cookies.begin(), cookies.end(), cookie), cookies.end());
}

// A lower-case host as an https address would carry it: no scheme, port,
// path, user or trailing dot.
bool isCanonicalHost(const QString& host)
{
    if (host.isEmpty() || host.endsWith(QLatin1Char('.')))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() && url.host(QUrl::FullyEncoded) == host;
}

// Whether the cookie is sent to `host`: its own host, or a domain above it.
bool belongsTo(const QNetworkCookie& cookie, const QString& host)
{
    const QString own = cookieHost(cookie);
    return own == host || (cookie.domain().startsWith(QLatin1Char('.')) && host.endsWith(QLatin1Char('.') + own));
}

QString sameSiteText(QNetworkCookie::SameSite sameSite)
{
    switch (sameSite) {
    case QNetworkCookie::SameSite::None:
        return QStringLiteral("none");
    case QNetworkCookie::SameSite::Lax:
        return QStringLiteral("lax");
    case QNetworkCookie::SameSite::Strict:
        return QStringLiteral("strict");
    default:
        return QStringLiteral("unspecified");
    }
}

std::optional<QNetworkCookie::SameSite> sameSiteFrom(const QJsonValue& value)
{
    static const std::map<QString, QNetworkCookie::SameSite> known {
        {QStringLiteral("unspecified"), QNetworkCookie::SameSite::Default},
        {QStringLiteral("none"), QNetworkCookie::SameSite::None},
        {QStringLiteral("lax"), QNetworkCookie::SameSite::Lax},
        {QStringLiteral("strict"), QNetworkCookie::SameSite::Strict},
    };
    const auto found = known.find(value.toString());
    if (!value.isString() || found == known.end())
        return std::nullopt;
    return found->second;
}

QJsonObject cookieObject(const QNetworkCookie& cookie)
{
    return QJsonObject {
        {QStringLiteral("name"), QString::fromUtf8(cookie.name())},
        {QStringLiteral("value"), QString::fromUtf8(cookie.value())},
        {QStringLiteral("domain"), cookie.domain()},
        {QStringLiteral("path"), cookie.path()},
        {QStringLiteral("expiry"),
            cookie.isSessionCookie() ? QJsonValue(QJsonValue::Null)
                                     : QJsonValue(cookie.expirationDate().toMSecsSinceEpoch() / 1000.0)},
        {QStringLiteral("secure"), cookie.isSecure()},
        {QStringLiteral("httpOnly"), cookie.isHttpOnly()},
        {QStringLiteral("sameSite"), sameSiteText(cookie.sameSitePolicy())},
    };
}

// A cookie of the client's list for `host`; nothing when it cannot be set there.
std::optional<QNetworkCookie> cookieFrom(const QJsonValue& value, const QString& host)
{
    const QJsonObject object = value.toObject();
    for (const char* key : {"name", "value", "domain", "path"})
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    for (const char* key : {"secure", "httpOnly"})
        if (!object.value(QLatin1String(key)).isBool())
            return std::nullopt;
    const auto sameSite = sameSiteFrom(object.value(QStringLiteral("sameSite")));
    const QJsonValue expiry = object.value(QStringLiteral("expiry"));
    if (!sameSite || !(expiry.isNull() || expiry.isUndefined() || expiry.isDouble()))
        return std::nullopt;
    QNetworkCookie cookie(object.value(QStringLiteral("name")).toString().toUtf8(),
        object.value(QStringLiteral("value")).toString().toUtf8());
    const QString domain = object.value(QStringLiteral("domain")).toString();
    // Host-only cookies name the host itself; domain cookies a domain above it.
    if (domain.startsWith(QLatin1Char('.'))) {
        if (host != domain.mid(1) && !host.endsWith(domain))
            return std::nullopt;
        cookie.setDomain(domain);
    } else if (!domain.isEmpty() && domain != host) {
        return std::nullopt;
    }
    const QString path = object.value(QStringLiteral("path")).toString();
    cookie.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    if (expiry.isDouble()) {
        // Milliseconds beyond the 64-bit range have no date; converting them
        // would be undefined, so such times are refused first. NaN fails both.
        constexpr double limit = 9223372036854775808.0; // 2^63
        const double milliseconds = expiry.toDouble() * 1000.0;
        if (!(milliseconds >= -limit && milliseconds < limit))
            return std::nullopt;
        // In UTC: a local offset added at the edge of the range would overflow.
        const QDateTime expires = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
        if (!expires.isValid() || expires <= QDateTime::currentDateTimeUtc())
            return std::nullopt;
        cookie.setExpirationDate(expires);
    }
    cookie.setSecure(object.value(QStringLiteral("secure")).toBool());
    cookie.setHttpOnly(object.value(QStringLiteral("httpOnly")).toBool());
    cookie.setSameSitePolicy(*sameSite);
    if (*sameSite == QNetworkCookie::SameSite::None && !cookie.isSecure())
        return std::nullopt;
    return cookie;
}

// Deletes cookies from the store and from the mirror at once, so that a
// listing right after the reply no longer shows them.
int deleteCookies(ProfileShare& share, const std::function<bool(const QNetworkCookie&)>& matches)
{
    std::vector<QNetworkCookie> doomed;
    std::copy_if(share.cookies.begin(), share.cookies.end(), std::back_inserter(doomed), matches);
    for (const QNetworkCookie& cookie : doomed) {
        share.profile->cookieStore()->deleteCookie(cookie);
        forget(share.cookies, cookie);
    }
    return static_cast<int>(doomed.size());
}

QByteArray compact(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Compact);
}

} // namespace

void replyText(void* user_data, QVKTextReply reply, QByteArray value)
{
    if (!reply)
        return;
    if (value.isNull())
        value = "";
    postToMain([=] { reply(user_data, value.constData(), nullptr); });
}

void replyError(void* user_data, QVKTextReply reply, QByteArray error)
{
    if (!reply)
        return;
    postToMain([=] { reply(user_data, nullptr, error.constData()); });
}

ProfileShare* regularShare(QVKContext* context, const char* privateText, void* user_data, QVKTextReply reply)
{
    if (!liveContext(context)) {
        replyError(user_data, reply, "The context is not open.");
        return nullptr;
    }
    if (context->share->isPrivate() || !context->share->profile) {
        replyError(user_data, reply, privateText);
        return nullptr;
    }
    return context->share.get();
}

QString cookieHost(const QNetworkCookie& cookie)
{
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain;
}

QString cookieSite(const QNetworkCookie& cookie)
{
    return QString::fromStdString(registrableSite(cookieHost(cookie).toStdString()));
}

void mirrorCookies(const std::shared_ptr<ProfileShare>& share)
{
    QWebEngineCookieStore* store = share->profile->cookieStore();
    const std::weak_ptr<ProfileShare> weak = share;
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, share->profile, [weak](const QNetworkCookie& cookie) {
        if (auto held = weak.lock())
            remember(held->cookies, cookie);
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, share->profile,
        [weak](const QNetworkCookie& cookie) {
        if (auto held = weak.lock())
            forget(held->cookies, cookie);
    });
    store->loadAllCookies();
}

void cookies_export(QVKContext* context, const char* host_utf8, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    const QString host = QString::fromUtf8(host_utf8 ? host_utf8 : "");
    if (!isCanonicalHost(host))
        return replyError(user_data, reply, hostText);
    QJsonArray cookies;
    for (const QNetworkCookie& cookie : share->cookies)
        if (belongsTo(cookie, host))
            cookies.append(cookieObject(cookie));
    replyText(user_data, reply,
        compact(QJsonDocument(QJsonObject {{QStringLiteral("cookies"), cookies}, {QStringLiteral("skipped"), 0}})));
}

void cookies_replace(QVKContext* context, const char* host_utf8, const char* cookies_utf8, void* user_data,
    QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    const QString host = QString::fromUtf8(host_utf8 ? host_utf8 : "");
    if (!isCanonicalHost(host))
        return replyError(user_data, reply, hostText);
    QJsonParseError parsed;
    const QJsonDocument list = QJsonDocument::fromJson(QByteArray(cookies_utf8 ? cookies_utf8 : ""), &parsed);
    if (parsed.error != QJsonParseError::NoError || !list.isArray())
        return replyError(user_data, reply, "The cookies are not a JSON array.");
    // Every cookie is checked before the host's cookies go.
    std::vector<QNetworkCookie> accepted;
    int rejected = 0;
    for (const QJsonValue& value : list.array()) {
        if (auto cookie = cookieFrom(value, host))
            accepted.push_back(*cookie);
        else
            ++rejected;
    }
    const int deleted = deleteCookies(*share, [&](const QNetworkCookie& cookie) { return belongsTo(cookie, host); });
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(host);
    for (QNetworkCookie cookie : accepted) {
        share->profile->cookieStore()->setCookie(cookie, origin);
        if (cookie.domain().isEmpty())
            cookie.setDomain(host);
        remember(share->cookies, cookie);
    }
    replyText(user_data, reply,
        compact(QJsonDocument(QJsonObject {{QStringLiteral("deleted"), deleted},
            {QStringLiteral("imported"), static_cast<int>(accepted.size())}, {QStringLiteral("rejected"), rejected}})));
}

void plenix_list_cookie_sites(QVKContext* context, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    std::map<QString, int> counts;
    for (const QNetworkCookie& cookie : share->cookies)
        ++counts[cookieSite(cookie)];
    QJsonArray sites;
    for (const auto& [site, count] : counts)
        sites.append(QJsonObject {{QStringLiteral("site"), site}, {QStringLiteral("count"), count}});
    replyText(user_data, reply, compact(QJsonDocument(sites)));
}

void plenix_remove_site_cookies(QVKContext* context, const char* site_utf8, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    const QString site = QString::fromUtf8(site_utf8 ? site_utf8 : "").toLower();
    if (site.isEmpty())
        return replyError(user_data, reply, "Choose a cookie site.");
    deleteCookies(*share, [&](const QNetworkCookie& cookie) { return cookieSite(cookie) == site; });
    replyText(user_data, reply, {});
}

// The profile keeps no per-site record beyond its cookies, so the sites that
// hold website data are the sites that hold cookies.
void website_data_list_sites(QVKContext* context, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    std::vector<QString> sites;
    for (const QNetworkCookie& cookie : share->cookies)
        sites.push_back(cookieSite(cookie));
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    QJsonArray list;
    for (const QString& site : sites)
        list.append(site);
    replyText(user_data, reply, compact(QJsonDocument(list)));
}

void website_data_remove(QVKContext* context, const QVKWebsiteDataRemovalV1* removal, void* user_data,
    QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    if (!removal || removal->struct_size < sizeof(QVKWebsiteDataRemovalV1))
        return replyError(user_data, reply, "The website-data removal record is too short.");
    // The engine keeps no modification times, so a removal from a start
    // time cannot be honoured without removing more than was asked.
    if (!removal->all_time)
        return replyError(user_data, reply, "The engine can only remove website data of all time.");
    const bool siteData = removal->category_mask & 1u;
    const bool cache = removal->category_mask & 2u;
    // Cookie sites are kept in lower case, and host names carry no case.
    const std::optional<QString> domain = removal->registrable_domain_utf8
        ? std::optional(QString::fromUtf8(removal->registrable_domain_utf8).toLower())
        : std::nullopt;
    if (siteData) {
        if (domain)
            deleteCookies(*share, [&](const QNetworkCookie& cookie) {
                const QString host = cookieHost(cookie);
                return host == *domain || host.endsWith(QLatin1Char('.') + *domain);
            });
        else
            deleteCookies(*share, [](const QNetworkCookie&) { return true; });
    }
    // The HTTP cache cannot be cleared for one site alone; it holds no state
    // a site can tell apart, so it is cleared whole.
    if (cache)
        share->profile->clearHttpCache();
    replyText(user_data, reply, {});
}

void website_data_clear_cache(QVKContext* context, void* user_data, QVKTextReply reply)
{
    const QVKWebsiteDataRemovalV1 removal {sizeof(QVKWebsiteDataRemovalV1), 2u, nullptr, 0.0, 1};
    website_data_remove(context, &removal, user_data, reply);
}

void website_data_remove_site(QVKContext* context, const char* site_utf8, void* user_data, QVKTextReply reply)
{
    if (!site_utf8 || !*site_utf8)
        return replyError(user_data, reply, "Choose a website-data site.");
    const QVKWebsiteDataRemovalV1 removal {sizeof(QVKWebsiteDataRemovalV1), 3u, site_utf8, 0.0, 1};
    website_data_remove(context, &removal, user_data, reply);
}

} // namespace plenix::engine
