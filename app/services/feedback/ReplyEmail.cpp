#include "app/services/feedback/ReplyEmail.h"

#include <QByteArray>
#include <QList>

#include <cstring>

namespace plenix::services {
namespace {

constexpr qsizetype maximumAddressBytes = 254;
constexpr qsizetype maximumLocalBytes = 64;
constexpr qsizetype maximumLabelLength = 63;

bool asciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters, digits and the 19 other characters a local part may hold outside quotes.
bool localCharacter(char c)
{
    return asciiAlphanumeric(c) || (c != '\0' && std::strchr("!#$%&'*+/=?^_`{|}~-", c));
}

// Runs of local characters joined by single dots: no dot at either end, none doubled.
bool matchesLocalPart(const QByteArray& local)
{
    if (local.isEmpty())
        return false;
    bool afterDot = true;
    for (const char c : local) {
        if (c == '.') {
            if (afterDot)
                return false;
            afterDot = true;
        } else if (localCharacter(c)) {
            afterDot = false;
        } else {
            return false;
        }
    }
    return !afterDot;
}

// 1 to 63 letters, digits and hyphens, beginning and ending with a letter or digit.
bool matchesLabel(const QByteArray& label)
{
    if (label.isEmpty() || label.size() > maximumLabelLength)
        return false;
    if (!asciiAlphanumeric(label.front()) || !asciiAlphanumeric(label.back()))
        return false;
    for (const char c : label) {
        if (!asciiAlphanumeric(c) && c != '-')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> ReplyEmail::normalized(const QString& typed)
{
    // QString's white space is the trimmed set: Zs, Zl, Zp, tab to carriage return and U+0085.
    const QString trimmed = typed.trimmed();
    const QByteArray bytes = trimmed.toUtf8();
    const QList<QByteArray> parts = bytes.split('@');
    if (bytes.size() > maximumAddressBytes || parts.size() != 2)
        return std::nullopt;
    const QByteArray& local = parts[0];
    if (local.size() > maximumLocalBytes || !matchesLocalPart(local))
        return std::nullopt;
    const QList<QByteArray> labels = parts[1].split('.');
    if (labels.size() < 2)
        return std::nullopt;
    for (const QByteArray& label : labels) {
        if (!matchesLabel(label))
            return std::nullopt;
    }
    return trimmed;
}

} // namespace plenix::services
