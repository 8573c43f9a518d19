/*
 * Splits CSV text into records, merges the logins they hold into a stored list, and converts that
 * list to and from JSON. csvRecords yields the records, header first, that merge matches against
 * the stored logins by site and user name. loginOrigin builds the site half of that key for both
 * sides, so they compare alike. encodeLogins and decodeLogins must agree on the JSON field names.
 * No state is kept between calls.
 */
#include "engine/framework/PasswordFile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <utility>

namespace plenix::engine::passwords {

namespace {

// The site a login is for: an http(s) origin; empty when the address is not one.
QString loginOrigin(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

} // namespace

std::vector<QStringList> csvRecords(const QString& text)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // Tells a blank line, which yields no record, from one holding an empty field: a line of just
    // "" sets it and gives one empty field.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote stands for one, so "a""b" reads as a"b; the second is skipped lest
            // it close the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                record << field;
                records.push_back(record);
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record may lack a line break, and an unclosed quote runs to the end of the text;
    // both are flushed here.
    if (any || !field.isEmpty()) {
        record << field;
        records.push_back(record);
    }
    return records;
}

// Needs at least the header record, since front() on an empty vector is undefined. Each later row
// raises exactly one of the four counts.
Counts merge(const std::vector<QStringList>& records, std::vector<Login>& stored)
{
    Counts counts;
    const QStringList header = records.front();
    const auto column = [&](const char* name) {
        for (qsizetype i = 0; i < header.size(); ++i)
            if (header[i].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        // QStringList::value gives an empty string for index -1, so a missing username column
        // means empty user names, while a missing url or password column rejects each row.
        return -1;
    };
    const int url = column("url");
    const int username = column("username");
    const int password = column("password");
    // Stored logins by site and user, each address parsed once: a search of
    // the whole store per row made large files take minutes.
    QHash<std::pair<QString, QString>, std::size_t> known;
    known.reserve(static_cast<qsizetype>(stored.size() + records.size()));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::pair key {loginOrigin(stored[i].url), stored[i].username};
        // The first of equal logins answers, as the search did.
        if (!key.first.isEmpty() && !known.contains(key))
            known.insert(key, i);
    }
    for (std::size_t row = 1; row < records.size(); ++row) {
        const QStringList& fields = records[row];
        const QString origin = loginOrigin(fields.value(url));
        const QString secret = fields.value(password);
        if (origin.isEmpty() || secret.isEmpty()) {
            ++counts.rejected;
            continue;
        }
        const QString user = fields.value(username);
        const std::pair key {origin, user};
        const auto same = known.constFind(key);
        if (same == known.cend()) {
            // The index is taken before push_back, so it is the new login's own. A later row in
            // the same file with that site and user is then compared with this one.
            known.insert(key, stored.size());
            stored.push_back({fields.value(url), user, secret});
            ++counts.added;
        } else if (stored[*same].password == secret) {
            ++counts.existing;
        } else {
            ++counts.conflicts;
        }
    }
    return counts;
}

QByteArray encodeLogins(const std::vector<Login>& logins)
{
    QJsonArray list;
    for (const Login& login : logins)
        list.append(QJsonObject {{QStringLiteral("url"), login.url}, {QStringLiteral("username"), login.username},
            {QStringLiteral("password"), login.password}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<Login>> decodeLogins(const QByteArray& plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    // Text that fails to parse gives a null document, which is no array either. An empty array is
    // valid and gives an empty list, not nullopt.
    if (!document.isArray())
        return std::nullopt;
    std::vector<Login> logins;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        logins.push_back({object.value(QStringLiteral("url")).toString(),
            object.value(QStringLiteral("username")).toString(), object.value(QStringLiteral("password")).toString()});
    }
    return logins;
}

} // namespace plenix::engine::passwords
