/*
 * Turns the accept list of a page's file input into types a chooser can filter by. Each entry is
 * trimmed and lowercased, then resolved by typeFor, which tries the media families, then file
 * extensions, then MIME names. Results keep the order of the list, and an entry that resolves to
 * nothing is skipped without failing the rest.
 */
#include "app/library/attachments/WebAttachmentTypes.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace plenix::library {

namespace {

std::vector<std::string> patternsOf(const QMimeType& type)
{
    std::vector<std::string> patterns;
    for (const auto& pattern : type.globPatterns())
        patterns.push_back(pattern.toStdString());
    return patterns;
}

std::optional<ContentType> typeFor(const QMimeDatabase& database, const QString& entry)
{
    // A family wildcard is no declared MIME name, so it has to be caught before the database
    // lookup, which would drop it.
    if (entry == QLatin1String("image/*") || entry == QLatin1String("audio/*") || entry == QLatin1String("video/*"))
        return ContentType {entry.toStdString(), ContentType::Origin::family, {}};
    if (entry.size() > 1 && entry.startsWith(QLatin1Char('.'))) {
        const QString extension = entry.mid(1);
        // The database matches whole file names, so the extension gets a stem: ".png" is looked up
        // as "file.png" and gives image/png.
        const auto types = database.mimeTypesForFileName(QStringLiteral("file.") + extension);
        if (!types.isEmpty() && types.first().isValid())
            return ContentType {types.first().name().toStdString(), ContentType::Origin::declared,
                patternsOf(types.first())};
        // An extension the system does not declare still filters by its name.
        const std::string pattern = "*." + extension.toStdString();
        return ContentType {pattern, ContentType::Origin::dynamic, {pattern}};
    }
    // Aliases resolve to the declared name, so "image/jpg" and "image/jpeg" meet.
    const QMimeType type = database.mimeTypeForName(entry);
    if (!type.isValid())
        return std::nullopt;
    return ContentType {type.name().toStdString(), ContentType::Origin::declared, patternsOf(type)};
}

} // namespace

std::vector<ContentType> WebAttachmentTypes::contentTypes(const std::vector<std::string>& accepted)
{
    const QMimeDatabase database;
    std::vector<ContentType> result;
    for (const auto& raw : accepted) {
        const QString entry = QString::fromStdString(raw).trimmed().toLower();
        auto type = typeFor(database, entry);
        if (!type)
            continue;
        // Compared after resolution, so ".png" followed by "image/png" leaves one entry, at the
        // place of the first.
        const bool known = std::any_of(result.begin(), result.end(),
            [&](const ContentType& existing) { return existing.identifier == type->identifier; });
        if (!known)
            result.push_back(std::move(*type));
    }
    return result;
}

} // namespace plenix::library
