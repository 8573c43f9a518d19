/*
 * Judges a typed draft: what is wrong with its address, whether it may be sent, and whether it
 * equals another. isComplete() relies on emailError(), so both apply one address rule.
 */
#include "app/services/feedback/FeedbackDraft.h"

#include "app/services/feedback/ReplyEmail.h"

#include <algorithm>

namespace plenix::services {
namespace {

constexpr qsizetype maximumAddressBytes = 254;

bool canonicallyEqual(const QString& left, const QString& right)
{
    // Equal strings skip the normalizing; otherwise "e" plus a combining acute matches the single
    // letter "é".
    return left == right
        || left.normalized(QString::NormalizationForm_C) == right.normalized(QString::NormalizationForm_C);
}

} // namespace

std::optional<QString> FeedbackDraft::emailError() const
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter an email address so we can reply.");
    // The limit counts UTF-8 bytes, not characters: 130 two-byte letters make 260 and fail.
    if (trimmed.toUtf8().size() > maximumAddressBytes)
        return QStringLiteral("Use an email address of 254 bytes or fewer.");
    if (!ReplyEmail::normalized(trimmed))
        return QStringLiteral("Enter a complete email address.");
    return std::nullopt;
}

bool FeedbackDraft::isComplete() const
{
    // The message is measured untrimmed: 16384 bytes pass, 16385 fail.
    if (emailError() || message.toUtf8().size() > maximumMessageBytes)
        return false;
    // QChar's spaces are the characters with the White_Space property.
    return std::any_of(message.cbegin(), message.cend(), [](QChar c) { return !c.isSpace(); });
}

bool operator==(const FeedbackDraft& left, const FeedbackDraft& right)
{
    return canonicallyEqual(left.email, right.email) && canonicallyEqual(left.message, right.message)
        && left.screenshots == right.screenshots;
}

} // namespace plenix::services
