#pragma once

// A password CSV file's logins and the store they are merged into: plain
// values, kept apart from the keyring and the cipher so the merge can be
// measured on its own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace plenix::engine::passwords {

struct Login {
    QString url;
    QString username;
    QString password;
};

struct Counts {
    int added = 0;
    int existing = 0;
    int conflicts = 0;
    int rejected = 0;
};

// RFC 4180 records: commas between fields, quoted fields with doubled
// quotes and line breaks inside, CRLF or LF between records.
std::vector<QStringList> csvRecords(const QString& text);

// Merges the file's logins (`records`, its header first) into the stored
// ones; a login for a known site and user with another password is a
// conflict and keeps the stored one.
Counts merge(const std::vector<QStringList>& records, std::vector<Login>& stored);

QByteArray encodeLogins(const std::vector<Login>& logins);
std::optional<std::vector<Login>> decodeLogins(const QByteArray& plain);

} // namespace plenix::engine::passwords
