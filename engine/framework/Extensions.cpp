// Extensions. The engine runs no extension code, so it hosts the part of an
// extension that can be real here: declarative request rules. An unpacked
// extension whose manifest names rule resources is installed by loading
// those rules, which the profile's request interceptor then applies while
// the extension is enabled and has access to the page's site. Everything an
// extension would need scripts or popups for is refused with its own text.

#include "engine/framework/Engine.h"
#include "engine/framework/EnginePage.h"
#include "engine/framework/RegistrableSite.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineUrlRequestInterceptor>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>
#include <map>
#include <set>

namespace plenix::engine {

namespace {

// The texts below go to the client through the reply callback. privateText is handed to
// regularShare, which answers the failure itself, so a caller that gets a null share must return
// without replying again.
constexpr const char* privateText = "Extensions are unavailable in private contexts.";
constexpr const char* actionText = "Extension action popups are not supported by this engine.";
constexpr const char* offText = "The extension is turned off.";
constexpr const char* pageText = "The page is closed.";
constexpr const char* anchorText = "The popup has no place to show.";
constexpr const char* optionsText = "Extension options popups are not supported by this engine.";
// The limit is 16 * 1024 * 1024 = 16777216 bytes. It covers manifests, rule files and the saved
// list alike, because all three go through readJSON; a larger file counts as unreadable.
constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

// The order of these values carries no precedence; rank() assigns that. readRule refuses any other
// action type, so no rule is kept with an action the matcher does not know.
enum class RuleAction { block, allow, allowAllRequests };

// All parts that are set must hold together. An unset optional or an empty list sets no limit,
// with one exception in matches(): when both type lists are empty, top-level documents are left
// out.
struct RuleCondition {
    std::optional<QRegularExpression> urlPattern;
    std::optional<QRegularExpression> regexFilter;
    // Unset takes both kinds of request, true takes third-party requests and false takes
    // first-party ones.
    std::optional<bool> thirdParty;
    QStringList requestDomains;
    QStringList excludedRequestDomains;
    QStringList initiatorDomains;
    QStringList excludedInitiatorDomains;
    // These hold the names resourceTypeName returns; a name it does not produce can never equal a
    // request's type.
    std::set<QString> resourceTypes;
    std::set<QString> excludedResourceTypes;
};

struct Rule {
    // Larger numbers win. A rule whose file gives no whole number here keeps 1.
    int priority = 1;
    RuleAction action = RuleAction::block;
    RuleCondition condition;
};

// Extensions are stored by value in ExtensionSet::installed, so a pointer to one is good only
// until that vector grows or loses an element.
struct Extension {
    // Derived from the canonical folder path: the same folder gives the same id again, and a moved
    // folder counts as a different extension.
    QString id;
    QString name;
    QString version;
    QString path;
    bool enabled = true;
    bool hasAction = false;
    QStringList requestedOrigins;
    // Sites granted or withheld by the user, as origin patterns.
    QStringList allowedOrigins;
    // A page whose origin pattern stands here is exempt from the extension's rules. A site in
    // neither list leaves the rules in force.
    QStringList deniedOrigins;
    std::vector<Rule> rules;
};

} // namespace

// This stands outside the unnamed namespace because Engine.h forward-declares it. ProfileShare
// holds it through a shared_ptr, which accepts a type that is still incomplete there.
struct ExtensionSet {
    std::vector<Extension> installed;
};

namespace {

// The identifier an unpacked extension gets from its folder: the first 128
// bits of the path's SHA-256, written with the letters a to p.
QString extensionID(const QString& path)
{
    // SHA-256 gives 64 hex digits, and the first 32 of them are the 128 bits kept.
    const QByteArray hex = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    // Digits 0 to 9 become a to j, and a to f become k to p, so "3f" turns into "dp". The
    // arithmetic relies on toHex writing lower case.
    for (const char digit : hex)
        id += QChar(QLatin1Char('a' + (digit <= '9' ? digit - '0' : digit - 'a' + 10)));
    return id;
}

// A rule's urlFilter as a regular expression: "||" anchors at a host label,
// "|" at either end, "*" is anything and "^" a separator or the end.
QRegularExpression urlFilterPattern(const QString& filter, bool caseSensitive)
{
    // The anchors are cut off this copy first, so that the loop below sees just the body of the
    // filter.
    QString text = filter;
    QString pattern;
    // The double bar must be tested before the single one, since it also starts with "|".
    if (text.startsWith(QLatin1String("||"))) {
        pattern = QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://([^/?#@]*@)?([^/?#]*\\.)?");
        text.remove(0, 2);
    } else if (text.startsWith(QLatin1Char('|'))) {
        pattern = QStringLiteral("^");
        text.remove(0, 1);
    }
    // The end is examined after the leading anchor is gone, so a filter of a single "|" counts as
    // a start anchor alone.
    const bool endAnchor = text.endsWith(QLatin1Char('|'));
    if (endAnchor)
        text.chop(1);
    for (const QChar c : text) {
        if (c == QLatin1Char('*'))
            pattern += QStringLiteral(".*");
        else if (c == QLatin1Char('^'))
            pattern += QStringLiteral("([^a-zA-Z0-9_.%-]|$)");
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    if (endAnchor)
        pattern += QLatin1Char('$');
    // Without anchors the expression may match anywhere in the address, and an empty filter
    // matches every address.
    return QRegularExpression(pattern,
        caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
}

// Maps the engine's finer types onto the names rules use, so several types share one name: workers
// count as "script", favicons as "image", and a navigation preload as the frame it loads. Rule
// lists are compared with these exact strings.
QString resourceTypeName(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame:
        return QStringLiteral("main_frame");
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        return QStringLiteral("sub_frame");
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return QStringLiteral("stylesheet");
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        return QStringLiteral("script");
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return QStringLiteral("image");
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return QStringLiteral("font");
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        return QStringLiteral("object");
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        return QStringLiteral("xmlhttprequest");
    case QWebEngineUrlRequestInfo::ResourceTypePing:
        return QStringLiteral("ping");
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
        return QStringLiteral("csp_report");
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return QStringLiteral("media");
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
        return QStringLiteral("websocket");
    // Types without a case of their own still get a name, so a rule can include or exclude them as
    // "other".
    default:
        return QStringLiteral("other");
    }
}

// The host must already be in lower case; the domains are lowered here. The added dot keeps the
// match on label borders: "example.com" takes a.example.com but not badexample.com. An empty list
// gives false, so callers check for emptiness before they demand a hit.
bool hostIn(const QString& host, const QStringList& domains)
{
    return std::any_of(domains.begin(), domains.end(), [&](const QString& domain) {
        const QString lower = domain.toLower();
        return host == lower || host.endsWith(QLatin1Char('.') + lower);
    });
}

// The site a host belongs to, so that a request between two hosts of one
// registrable domain is first party.
QString siteOf(const QString& host)
{
    return QString::fromStdString(registrableSite(host.toStdString()));
}

// What the rules see of a request. Whoever fills it must lower-case both hosts and take the type
// from resourceTypeName's names. The page at the top is described by the same struct, so that
// matches() can test it too.
struct Request {
    QString url;
    QString host;
    QString initiatorHost;
    QString type;
};

// Each check can only reject, until the resource types decide at the end. The type checks must
// stay last because a filled type list returns its answer at once.
bool matches(const RuleCondition& condition, const Request& request)
{
    if (condition.urlPattern && !condition.urlPattern->match(request.url).hasMatch())
        return false;
    if (condition.regexFilter && !condition.regexFilter->match(request.url).hasMatch())
        return false;
    if (condition.thirdParty) {
        // A request without an initiator counts as first party, so a rule for third-party requests
        // passes it by.
        const bool third = !request.initiatorHost.isEmpty() && siteOf(request.initiatorHost) != siteOf(request.host);
        if (third != *condition.thirdParty)
            return false;
    }
    if (!condition.requestDomains.isEmpty() && !hostIn(request.host, condition.requestDomains))
        return false;
    // Exclusion wins over inclusion: with example.com requested and ads.example.com excluded, a
    // request to x.ads.example.com does not match.
    if (hostIn(request.host, condition.excludedRequestDomains))
        return false;
    // Without an initiator the host is empty and belongs to no named domain, so a rule that names
    // initiators does not match. The exclusion after this one is skipped for such a request.
    if (!condition.initiatorDomains.isEmpty() && !hostIn(request.initiatorHost, condition.initiatorDomains))
        return false;
    if (!request.initiatorHost.isEmpty() && hostIn(request.initiatorHost, condition.excludedInitiatorDomains))
        return false;
    // When this list is filled it settles the matter, and the excluded types are not consulted.
    if (!condition.resourceTypes.empty())
        return condition.resourceTypes.contains(request.type);
    // An exclusion list opens the rule to every type it does not name, top-level documents
    // included: excluding just "image" still matches "main_frame".
    if (condition.excludedResourceTypes.contains(request.type))
        return false;
    // Without a type list a rule leaves top-level documents alone.
    return condition.excludedResourceTypes.empty() ? request.type != QLatin1String("main_frame") : true;
}

// At equal priority an allow outranks allowing all, which outranks a block.
int rank(const Rule& rule)
{
    // The factor 4 leaves room for the 0 to 2 of the action, so priority comes first. At priority
    // 1 a block ranks 4, allowing all 5 and an allow 6, while a block at priority 2 ranks 8 and
    // beats all three.
    return rule.priority * 4
        + (rule.action == RuleAction::allow                   ? 2
                : rule.action == RuleAction::allowAllRequests ? 1
                                                              : 0);
}

// Whether this extension's rules block the request: the best rule that
// matches the request, or allows everything of its top-level page, decides.
bool extensionBlocks(const Extension& extension, const Request& request, const Request& topLevel)
{
    // Points into extension.rules, which stays unchanged during the scan.
    const Rule* best = nullptr;
    for (const Rule& rule : extension.rules) {
        bool applies = false;
        // Allowing all works in two ways: the request is itself a frame that matches, or the
        // top-level page matches, which then covers whatever that page loads. The page is tested
        // as a "main_frame", so the rule's type lists must admit that type.
        if (rule.action == RuleAction::allowAllRequests)
            applies = ((request.type == QLatin1String("main_frame") || request.type == QLatin1String("sub_frame"))
                          && matches(rule.condition, request))
                || (!topLevel.url.isEmpty() && matches(rule.condition, topLevel));
        else
            applies = matches(rule.condition, request);
        // The strict comparison keeps the first of equals. Equal ranks mean equal priority and
        // action, so the order of the rules in a file does not change the outcome.
        if (applies && (!best || rank(rule) > rank(*best)))
            best = &rule;
    }
    // With no matching rule the request passes. If a block and an allow of priority 1 both match,
    // the allow wins with 6 against 4.
    return best && best->action == RuleAction::block;
}

QString originPattern(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host() + QStringLiteral("/*");
}

// --- reading an unpacked extension ---

struct Refusal {
    // The failure side of the variants below; its text is what the client is told when an install
    // fails.
    QByteArray text;
};

// A missing, oversized or malformed file gives the same empty result, and so does an empty file,
// which is not valid JSON. Callers must still check whether they got an object or an array.
std::optional<QJsonDocument> readJSON(const QString& path)
{
    // Only a plain file: opening a pipe blocks, and a device never ends.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > maximumFileBytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// A value that is not an array gives an empty list, and items that are not strings are skipped:
// ["a", 1, "b"] becomes "a", "b". A condition list of the wrong type therefore acts like a missing
// one.
QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        if (item.isString())
            list << item.toString();
    return list;
}

// Turns one JSON rule into a Rule, or into a refusal that makes readExtension give up the whole
// extension.
std::variant<Rule, Refusal> readRule(const QJsonObject& object)
{
    Rule rule;
    rule.priority = object.value(QStringLiteral("priority")).toInt(1);
    // Missing or mistyped members read as empty values, so a rule without an action ends in the
    // refusal below.
    const QString type = object.value(QStringLiteral("action")).toObject().value(QStringLiteral("type")).toString();
    if (type == QLatin1String("block"))
        rule.action = RuleAction::block;
    else if (type == QLatin1String("allow"))
        rule.action = RuleAction::allow;
    else if (type == QLatin1String("allowAllRequests"))
        rule.action = RuleAction::allowAllRequests;
    else
        return Refusal {"The engine runs only block and allow request rules."};
    const QJsonObject condition = object.value(QStringLiteral("condition")).toObject();
    RuleCondition& c = rule.condition;
    // Read before the filters because it applies to both of them; matching ignores case unless the
    // rule asks otherwise.
    const bool caseSensitive = condition.value(QStringLiteral("isUrlFilterCaseSensitive")).toBool(false);
    if (condition.contains(QStringLiteral("urlFilter")))
        c.urlPattern = urlFilterPattern(condition.value(QStringLiteral("urlFilter")).toString(), caseSensitive);
    if (condition.contains(QStringLiteral("regexFilter"))) {
        c.regexFilter = QRegularExpression(condition.value(QStringLiteral("regexFilter")).toString(),
            caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
        // An invalid expression would simply never match and the rule would do nothing, so the
        // install is refused instead. urlFilter needs no such check, since its text is escaped
        // while the pattern is built.
        if (!c.regexFilter->isValid())
            return Refusal {"A request rule's regular expression is not valid."};
    }
    // Any value other than "thirdParty" is taken as first party.
    if (condition.contains(QStringLiteral("domainType")))
        c.thirdParty = condition.value(QStringLiteral("domainType")).toString() == QLatin1String("thirdParty");
    c.requestDomains = stringList(condition.value(QStringLiteral("requestDomains")));
    c.excludedRequestDomains = stringList(condition.value(QStringLiteral("excludedRequestDomains")));
    c.initiatorDomains = stringList(condition.value(QStringLiteral("initiatorDomains")));
    c.excludedInitiatorDomains = stringList(condition.value(QStringLiteral("excludedInitiatorDomains")));
    for (const QString& t : stringList(condition.value(QStringLiteral("resourceTypes"))))
        c.resourceTypes.insert(t);
    for (const QString& t : stringList(condition.value(QStringLiteral("excludedResourceTypes"))))
        c.excludedResourceTypes.insert(t);
    return rule;
}

// Builds the extension in a local value and leaves at the first refusal, so callers get either a
// complete extension or a reason. The user's choices are not known here; callers fill them in
// afterwards.
std::variant<Extension, Refusal> readExtension(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return Refusal {"The extension folder does not exist."};
    // Links and ".." are resolved, so two ways of writing one folder give one id. The check that
    // rule files lie inside the folder also depends on this form.
    const QString root = info.canonicalFilePath();
    const auto manifestDocument = readJSON(QDir(root).filePath(QStringLiteral("manifest.json")));
    if (!manifestDocument || !manifestDocument->isObject())
        return Refusal {"The extension has no readable manifest.json."};
    const QJsonObject manifest = manifestDocument->object();
    Extension extension;
    extension.path = root;
    extension.id = extensionID(root);
    extension.name = manifest.value(QStringLiteral("name")).toString();
    extension.version = manifest.value(QStringLiteral("version")).toString();
    // toString gives an empty text for a value that is not a string, so a name or version of the
    // wrong type counts as missing.
    if (extension.name.isEmpty() || extension.version.isEmpty()
        || !manifest.value(QStringLiteral("manifest_version")).isDouble())
        return Refusal {"The extension's manifest lacks its name, version or manifest version."};
    // The presence of a key is enough, whatever its value. Refusing here keeps the user from
    // getting an extension of which only a part would work.
    for (const char* key : {"background", "content_scripts", "side_panel", "devtools_page", "chrome_url_overrides"})
        if (manifest.contains(QLatin1String(key)))
            return Refusal {"The engine runs only declarative request rules, and this extension needs scripts."};
    extension.hasAction = manifest.contains(QStringLiteral("action"));
    extension.requestedOrigins = stringList(manifest.value(QStringLiteral("host_permissions")));
    const QJsonArray resources = manifest.value(QStringLiteral("declarative_net_request"))
                                     .toObject()
                                     .value(QStringLiteral("rule_resources"))
                                     .toArray();
    // A missing or mistyped section also arrives here as an empty array.
    if (resources.isEmpty())
        return Refusal {"The extension has no declarative request rules for the engine to run."};
    for (const QJsonValue& value : resources) {
        const QJsonObject resource = value.toObject();
        // Skipped before the path is looked at, so a missing file behind a disabled resource does
        // not stop the install. A resource that leaves out "enabled" counts as disabled.
        if (!resource.value(QStringLiteral("enabled")).toBool(false))
            continue;
        // A rule file must lie inside the extension's own folder.
        const QString file =
            QFileInfo(QDir(root).filePath(resource.value(QStringLiteral("path")).toString())).canonicalFilePath();
        // The canonical path is empty for a missing file and follows links, so a link that leads
        // out of the folder is refused. The slash matters: without it /x/ext would also admit
        // /x/ext-other/rules.json.
        if (file.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
            return Refusal {"A rule resource of the extension is missing or lies outside its folder."};
        const auto rules = readJSON(file);
        if (!rules || !rules->isArray())
            return Refusal {"A rule resource of the extension is not a JSON array of rules."};
        // Rules of all enabled resources land in one list, so their priorities compete across
        // files.
        for (const QJsonValue& rule : rules->array()) {
            auto read = readRule(rule.toObject());
            if (auto* refusal = std::get_if<Refusal>(&read))
                return *refusal;
            extension.rules.push_back(std::get<Rule>(std::move(read)));
        }
    }
    return extension;
}

QJsonObject extensionObject(const Extension& extension)
{
    // The description the client gets from extension_list. saveInstalled writes a different,
    // smaller object for the disk, so a key changed here does not touch the saved list.
    return QJsonObject {
        {QStringLiteral("id"), extension.id},
        {QStringLiteral("name"), extension.name},
        {QStringLiteral("version"), extension.version},
        {QStringLiteral("enabled"), extension.enabled},
        {QStringLiteral("source"), QStringLiteral("unpacked")},
        {QStringLiteral("userManageable"), true},
        // The one reason the engine has for a disabled extension: the user's.
        {QStringLiteral("disableReasons"), extension.enabled ? 0 : 1},
        {QStringLiteral("hasAction"), extension.hasAction},
        {QStringLiteral("path"), extension.path},
        {QStringLiteral("requestedOrigins"), QJsonArray::fromStringList(extension.requestedOrigins)},
        {QStringLiteral("allowedOrigins"), QJsonArray::fromStringList(extension.allowedOrigins)},
        {QStringLiteral("deniedPermissions"), QJsonArray::fromStringList(extension.deniedOrigins)},
    };
}

// Creates the set on first use. Code that has just a const share cannot do this and must test
// share.extensions for null, as blockedByExtensions and saveInstalled do.
ExtensionSet& extensionsOf(ProfileShare& share)
{
    if (!share.extensions)
        share.extensions = std::make_shared<ExtensionSet>();
    return *share.extensions;
}

// An empty result means that nothing is kept on disk; both loading and saving stop there.
QString installedListPath(const ProfileShare& share)
{
    const QString folder = profileFolder(share);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Extensions.json"));
}

// The installed folders and what the user chose for each, so that the
// profile finds its extensions again when it is next opened.
void saveInstalled(const ProfileShare& share)
{
    const QString path = installedListPath(share);
    if (path.isEmpty() || !share.extensions)
        return;
    // Just the path and the user's choices are stored. Name, version and rules are read from the
    // folder again at load, so edits made there take effect when the profile is next loaded.
    QJsonArray list;
    for (const Extension& extension : share.extensions->installed)
        list.append(
            QJsonObject {{QStringLiteral("path"), extension.path}, {QStringLiteral("enabled"), extension.enabled},
                {QStringLiteral("allowedOrigins"), QJsonArray::fromStringList(extension.allowedOrigins)},
                {QStringLiteral("deniedOrigins"), QJsonArray::fromStringList(extension.deniedOrigins)}});
    // QSaveFile replaces the old list at commit, so a failed write leaves the earlier file in
    // place. The change then still holds in memory, and the failure is logged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qWarning("Plenix engine: the installed extensions could not be saved");
}

// Tells every context of the profile that watches, from the event loop, and
// keeps the installed list on disk.
void announceChange(const ProfileShare& share)
{
    // Saved before the observers are queued, so an observer runs after the attempt to write the
    // list.
    saveInstalled(share);
    for (QVKContext* context : share.contexts) {
        // The context may be released before this runs, so the captured pointer is checked with
        // liveContext before it is used. The observer is read at that time too, which respects one
        // that was replaced or cleared in between.
        postToMain([context] {
            if (liveContext(context) && context->extensionObserver)
                context->extensionObserver(context->extensionUserData);
        });
    }
}

// The result points into the installed vector and must not be used after an insertion or removal.
// A null id is searched as an empty text, which equals no id, since ids have 32 letters.
Extension* findExtension(ProfileShare& share, const char* id)
{
    auto& installed = extensionsOf(share).installed;
    const QString wanted = QString::fromUtf8(id ? id : "");
    const auto found = std::find_if(installed.begin(), installed.end(),
        [&](const Extension& extension) { return extension.id == wanted; });
    return found != installed.end() ? &*found : nullptr;
}

constexpr const char* unknownText = "No installed extension has this identifier.";

} // namespace

void loadExtensions(ProfileShare& share)
{
    const QString path = installedListPath(share);
    // No list yet is the normal state of a new profile, so it passes without a warning.
    if (path.isEmpty() || !QFile::exists(path))
        return;
    const auto list = readJSON(path);
    if (!list || !list->isArray()) {
        // Left as it is, not replaced, until the user changes an extension.
        qWarning("Plenix engine: the installed extensions list does not parse and was skipped");
        return;
    }
    // Entries are appended without looking for an id that is already there, so this expects a
    // share whose extensions have not been loaded before.
    auto& installed = extensionsOf(share).installed;
    for (const QJsonValue& value : list->array()) {
        const QJsonObject saved = value.toObject();
        // An entry without a path reads as an empty folder name and is refused like a missing
        // folder. Skipped entries vanish from the file at the next save, which writes the
        // installed ones alone.
        auto read = readExtension(saved.value(QStringLiteral("path")).toString());
        // A folder that went away or no longer reads is no longer installed.
        if (std::holds_alternative<Refusal>(read))
            continue;
        Extension extension = std::get<Extension>(std::move(read));
        // The saved choices replace the defaults of the fresh read; an entry without "enabled"
        // comes back turned on.
        extension.enabled = saved.value(QStringLiteral("enabled")).toBool(true);
        extension.allowedOrigins = stringList(saved.value(QStringLiteral("allowedOrigins")));
        extension.deniedOrigins = stringList(saved.value(QStringLiteral("deniedOrigins")));
        installed.push_back(std::move(extension));
    }
}

bool blockedByExtensions(const ProfileShare& share, const QWebEngineUrlRequestInfo& info)
{
    // No set was ever created for this profile, so there are no rules to ask.
    if (!share.extensions)
        return false;
    // The address is taken fully encoded, so filters are compared with its ASCII form, and the
    // hosts are lowered because hostIn expects that.
    Request request {info.requestUrl().toString(QUrl::FullyEncoded), info.requestUrl().host().toLower(),
        info.initiator().host().toLower(), resourceTypeName(info.resourceType())};
    const QUrl top = info.firstPartyUrl();
    // The page is given no initiator, so it counts as first party to itself and does not match a
    // rule that names initiator domains.
    Request topLevel {top.toString(QUrl::FullyEncoded), top.host().toLower(), QString(), QStringLiteral("main_frame")};
    const QString topSite = originPattern(top);
    // Extensions decide separately, and one block is enough: an allow rule in one extension does
    // not lift a block by another. A denied site is checked first, which spares the rule scan.
    return std::any_of(share.extensions->installed.begin(), share.extensions->installed.end(),
        [&](const Extension& extension) {
        return extension.enabled && !extension.deniedOrigins.contains(topSite)
            && extensionBlocks(extension, request, topLevel);
    });
}

namespace {

// Runs on the main thread, as every interceptor does in Qt 6.
class RuleInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    // The page becomes the parent and so deletes the interceptor. The share is held weakly, so the
    // interceptor does not prolong the life of the profile.
    RuleInterceptor(std::weak_ptr<ProfileShare> share, EnginePage* page)
        : QWebEngineUrlRequestInterceptor(page)
        , m_share(std::move(share))
        , m_page(page)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Once the profile or the page is gone, the request goes on unchanged.
        const auto share = m_share.lock();
        if (!share || !m_page)
            return;
        // A new document starts its own count.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            m_page->blockedRequests = 0;
        // This comes after the reset, so a blocked top-level request leaves the new count at 1
        // instead of adding to the last document's.
        if (blockedByExtensions(*share, info)) {
            info.block(true);
            ++m_page->blockedRequests;
        }
    }

private:
    std::weak_ptr<ProfileShare> m_share;
    QPointer<EnginePage> m_page;
};

// The popup shown over each page, by page serial.
std::map<std::uint64_t, QPointer<QFrame>>& popups()
{
    // The QPointer turns null when a popup deletes itself, but the entry stays until closePopup
    // removes it or a new popup takes its place.
    static std::map<std::uint64_t, QPointer<QFrame>> shown;
    return shown;
}

void closePopup(std::uint64_t serial)
{
    const auto found = popups().find(serial);
    if (found == popups().end())
        return;
    // The popup may already have closed by itself, for example after a click outside it; then just
    // the stale entry is left to remove.
    if (found->second)
        found->second->close();
    popups().erase(found);
}

// The anchor is a view the client handed over as an opaque pointer: only a widget that is
// alive in this process is used.
QWidget* liveWidget(void* anchor)
{
    if (!anchor)
        return nullptr;
    // The pointer is compared with the living widgets and not dereferenced, so a stale or foreign
    // value gives null instead of a crash.
    const auto all = QApplication::allWidgets();
    const auto found = std::find(all.begin(), all.end(), static_cast<QWidget*>(anchor));
    return found != all.end() ? *found : nullptr;
}

QString blockedText(int count)
{
    // The singular is for exactly 1; a page without blocked requests reads "0 requests blocked on
    // this page".
    return count == 1 ? QStringLiteral("1 request blocked on this page")
                      : QStringLiteral("%1 requests blocked on this page").arg(count);
}

} // namespace

void installRuleInterceptor(const std::shared_ptr<ProfileShare>& share, EnginePage* page)
{
    page->setUrlRequestInterceptor(new RuleInterceptor(share, page));
}

void extension_list(QVKContext* context, void* user_data, QVKTextReply reply)
{
    // On null the failure has already been answered, so returning silently keeps it at one reply
    // per call. The functions below that take a share follow the same pattern.
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    QJsonArray list;
    for (const Extension& extension : extensionsOf(*share).installed)
        list.append(extensionObject(extension));
    // With nothing installed the client gets an empty array, not an error.
    replyText(user_data, reply, QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void extension_install_unpacked(QVKContext* context, const char* path_utf8, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    // Decoded as a file name, in the encoding Qt uses for the file system. A null path becomes
    // empty and fails the check for an absolute path.
    const QString folder = QFile::decodeName(path_utf8 ? path_utf8 : "");
    if (!QDir::isAbsolutePath(folder))
        return replyError(user_data, reply, "The extension folder must be an absolute path.");
    // The folder is read in full before the installed list is touched, so a failed reload leaves
    // the earlier version working.
    auto read = readExtension(folder);
    if (auto* refusal = std::get_if<Refusal>(&read))
        return replyError(user_data, reply, refusal->text);
    Extension extension = std::get<Extension>(std::move(read));
    auto& installed = extensionsOf(*share).installed;
    // Installing a folder again reloads it, keeping what the user chose for it.
    if (Extension* known = findExtension(*share, extension.id.toUtf8().constData())) {
        // The choices are copied over before the old entry is overwritten. The entry is replaced
        // in place, so it keeps its position in the list.
        extension.enabled = known->enabled;
        extension.allowedOrigins = known->allowedOrigins;
        extension.deniedOrigins = known->deniedOrigins;
        *known = std::move(extension);
    } else {
        installed.push_back(std::move(extension));
    }
    // The extension has been moved from in both branches, so its id is worked out again from the
    // same canonical path.
    const QString id = extensionID(QFileInfo(folder).canonicalFilePath());
    announceChange(*share);
    replyText(user_data, reply, QJsonDocument(QJsonObject {{QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact));
}

void extension_set_enabled(QVKContext* context, const char* extension_id_utf8, uint8_t enabled, void* user_data,
    QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    Extension* extension = findExtension(*share, extension_id_utf8);
    if (!extension)
        return replyError(user_data, reply, unknownText);
    // Any nonzero value means on. Setting the present state again writes nothing and tells no
    // observer, but is still answered as a success.
    if (extension->enabled != (enabled != 0)) {
        extension->enabled = enabled != 0;
        announceChange(*share);
    }
    replyText(user_data, reply, {});
}

void extension_remove(QVKContext* context, const char* extension_id_utf8, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    Extension* extension = findExtension(*share, extension_id_utf8);
    if (!extension)
        return replyError(user_data, reply, unknownText);
    auto& installed = extensionsOf(*share).installed;
    // The pointer's distance from the start gives the index: the third extension has offset 2. The
    // pointer must not be used after the erase. The extension's folder on disk is left alone.
    installed.erase(installed.begin() + (extension - installed.data()));
    announceChange(*share);
    replyText(user_data, reply, {});
}

void extension_set_site_access(QVKContext* context, const char* extension_id_utf8, const char* url_utf8,
    uint8_t allowed, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    Extension* extension = findExtension(*share, extension_id_utf8);
    if (!extension)
        return replyError(user_data, reply, unknownText);
    const QUrl url(QString::fromUtf8(url_utf8 ? url_utf8 : ""));
    const QString scheme = url.scheme().toLower();
    // A pattern needs a scheme and a host to mean one site. A null or empty address fails here as
    // well.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return replyError(user_data, reply, "Site access needs an HTTP(S) address with a host.");
    const QString site = originPattern(url);
    // Clearing both lists first keeps a site in at most one of them, and there once. Denying a
    // site that was allowed therefore moves it from one list to the other.
    extension->allowedOrigins.removeAll(site);
    extension->deniedOrigins.removeAll(site);
    (allowed ? extension->allowedOrigins : extension->deniedOrigins).append(site);
    announceChange(*share);
    replyText(user_data, reply, {});
}

void extension_perform_action(QVKContext*, QVKPage*, const char*, void* user_data, QVKTextReply reply)
{
    // Refuses without looking at its arguments; the popup for extensions with rules is shown by
    // plenix_extension_action.
    replyError(user_data, reply, actionText);
}

// A rules-only extension's action: a small popup under the anchor with the extension's name
// and what its rules blocked on the page's current document. The anchor hears of the popup
// through its didCreate(QWidget*) slot when it has one.
void plenix_extension_action(QVKContext* context, QVKPage* page, const char* extension_id_utf8, void* anchor_view,
    void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    const Extension* extension = findExtension(*share, extension_id_utf8);
    if (!extension)
        return replyError(user_data, reply, unknownText);
    // The checks run from the extension to the page to the anchor, and the first one that fails
    // picks the text. Nothing on screen changes until all have passed, so a refused call leaves an
    // open popup alone.
    if (!extension->hasAction)
        return replyError(user_data, reply, actionText);
    if (!extension->enabled)
        return replyError(user_data, reply, offText);
    QVKPage* handle = livePage(page);
    // The handle can outlive its page, and the count is read through handle->page below, so that
    // pointer must be checked as well.
    if (!handle || handle->closed || !handle->page)
        return replyError(user_data, reply, pageText);
    QWidget* anchor = liveWidget(anchor_view);
    if (!anchor || !anchor->window() || !anchor->isVisible())
        return replyError(user_data, reply, anchorText);
    // Keeps one popup per page: an earlier one is closed and its entry removed before the new one
    // is stored under the same serial.
    closePopup(handle->serial);
    // A Qt::Popup window closes when the user clicks outside it. Together with WA_DeleteOnClose it
    // then deletes itself, which is why the map holds a QPointer; the anchor's window owns it
    // until then.
    auto* popup = new QFrame(anchor->window(), Qt::Popup);
    popup->setObjectName(QStringLiteral("extension.popup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    auto* name = new QLabel(extension->name, popup);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    // The count is taken once, when the popup opens, and does not follow requests blocked while it
    // is shown.
    auto* count = new QLabel(blockedText(handle->page->blockedRequests), popup);
    count->setObjectName(QStringLiteral("extension.popup.blocked"));
    layout->addWidget(count);
    popup->adjustSize();
    // The popup is a window of its own and is placed in screen coordinates, so the anchor's lower
    // left corner is mapped to global first.
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popups()[handle->serial] = popup;
    popup->show();
    // The slot is looked up first because invokeMethod warns when there is none. The direct
    // connection runs it at once, so the anchor knows the popup before the reply is given.
    if (anchor->metaObject()->indexOfMethod("didCreate(QWidget*)") >= 0)
        QMetaObject::invokeMethod(anchor, "didCreate", Qt::DirectConnection, Q_ARG(QWidget*, popup));
    replyText(user_data, reply, {});
}

void plenix_extension_options(QVKContext*, QVKPage*, const char*, void*, void* user_data, QVKTextReply reply)
{
    // Refused for every extension, whatever the arguments.
    replyError(user_data, reply, optionsText);
}

void plenix_dismiss_extension_popup(QVKPage* page)
{
    // A released page gives null and nothing happens. A closed page whose handle is still live can
    // still have its popup dismissed, since the map goes by serial.
    if (QVKPage* handle = livePage(page))
        closePopup(handle->serial);
}

// The engine raises no install confirmations (it installs from no store),
// so no request handle is ever valid here.
uint8_t extension_install_resolve(QVKRequest*, uint8_t)
{
    return 0;
}

} // namespace plenix::engine
