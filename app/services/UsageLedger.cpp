/*
 * Keeps the local record of usage events waiting to be sent, and converts it to and from JSON.
 * Recording adds at most one active-day event per UTC day while the choice is enabled, plus a
 * first-open event until that one is acknowledged. Encoding and decoding share the name tables and
 * the UUID text helper with the rest of the code, so the texts they produce are a storage format.
 * Decoding is strict and stops at the first bad field, returning its message instead of a partly
 * filled ledger.
 */
#include "app/services/UsageLedger.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace plenix::services {

// Counts whole UTC days since 1970: Unix second 86399 is day 0 and 86400 is day 1. floor puts
// second -1 in day -1, where truncation would merge it into day 0.
std::int64_t usageDayNumber(UsageInstant instant)
{
    return static_cast<std::int64_t>(std::floor((instant + usageEpochOffset) / 86400.0));
}

UsageInstant usageInstantFromUnix(double secondsSince1970)
{
    // The inverse of adding usageEpochOffset, as the day number and timestamp text do to get back
    // to Unix seconds.
    return secondsSince1970 - usageEpochOffset;
}

UsageInstant usageNow()
{
    return usageInstantFromUnix(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

std::string_view rawValue(UsageChoice choice)
{
    switch (choice) {
    case UsageChoice::undecided:
        return "undecided";
    case UsageChoice::enabled:
        return "enabled";
    case UsageChoice::disabled:
        return "disabled";
    }
    // Reached only by a value outside the enumerators, which then reads as no decision.
    return "undecided";
}

std::optional<UsageChoice> usageChoiceFrom(std::string_view raw)
{
    // Searches through rawValue so both directions use the same texts. A new choice must be added
    // to this list too, or a ledger saved with it will not decode.
    for (const auto choice : {UsageChoice::undecided, UsageChoice::enabled, UsageChoice::disabled})
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

std::string_view rawValue(UsageEvent::Name name)
{
    // These texts are both stored in the ledger and sent as event names. Changing one makes
    // ledgers with such a pending event fail to decode.
    return name == UsageEvent::Name::firstOpen ? "plenix_first_opened" : "plenix_active_day";
}

std::optional<UsageEvent::Name> usageEventNameFrom(std::string_view raw)
{
    for (const auto name : {UsageEvent::Name::firstOpen, UsageEvent::Name::activeDay})
        if (rawValue(name) == raw)
            return name;
    return std::nullopt;
}

QString usageUuidText(const QUuid& uuid, bool upperCase)
{
    // The ledger stores upper case and the sent batch uses lower case, so callers pick the form.
    const QString text = uuid.toString(QUuid::WithoutBraces);
    return upperCase ? text.toUpper() : text.toLower();
}

void UsageLedger::record(UsageInstant date)
{
    const std::int64_t day = usageDayNumber(date);
    if (choice != UsageChoice::enabled)
        return;
    // Greater as well as equal: if the clock is set back from day 100 to day 99, nothing is
    // recorded until day 101.
    if (lastDay && *lastDay >= day)
        return;
    // The id is created only on the first recorded day with the choice enabled, and kept from then
    // on.
    if (!install)
        install = QUuid::createUuid();
    const bool firstPending = std::any_of(pending.begin(), pending.end(),
        [](const UsageEvent& event) { return event.name == UsageEvent::Name::firstOpen; });
    // The first-open event reuses the install id as its own id, so queueing it again would repeat
    // the same id. The pending check stops a second copy while the first still waits for
    // acknowledgement.
    if (!firstAcknowledged && !firstPending)
        pending.push_back({UsageEvent::Name::firstOpen, *install, date});
    // Makes room by giving up the active day queued earliest, counted in droppedDays. A first-open
    // event is passed over, so it is not lost to the cap.
    if (pending.size() >= pendingCap) {
        const auto oldest = std::find_if(pending.begin(), pending.end(),
            [](const UsageEvent& event) { return event.name == UsageEvent::Name::activeDay; });
        if (oldest != pending.end()) {
            pending.erase(oldest);
            ++droppedDays;
        }
    }
    pending.push_back({UsageEvent::Name::activeDay, QUuid::createUuid(), date});
    // Set only after the event is queued, which makes later calls on the same day return early.
    lastDay = day;
}

QByteArray encodeUsageLedger(const UsageLedger& ledger)
{
    QJsonObject object;
    object.insert(QStringLiteral("choice"),
        QString::fromUtf8(rawValue(ledger.choice).data(), static_cast<qsizetype>(rawValue(ledger.choice).size())));
    // An absent id or last day is left out rather than written as null; decoding accepts either
    // form.
    if (ledger.install)
        object.insert(QStringLiteral("install"), usageUuidText(*ledger.install, true));
    object.insert(QStringLiteral("firstAcknowledged"), ledger.firstAcknowledged);
    if (ledger.lastDay)
        object.insert(QStringLiteral("lastDay"), static_cast<qint64>(*ledger.lastDay));
    QJsonArray pending;
    // Queue order is kept, which record relies on to find the oldest active day after a reload.
    for (const UsageEvent& event : ledger.pending) {
        const auto name = rawValue(event.name);
        pending.append(QJsonObject {
            {QStringLiteral("name"), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))},
            {QStringLiteral("uuid"), usageUuidText(event.uuid, true)},
            {QStringLiteral("timestamp"), event.timestamp},
        });
    }
    object.insert(QStringLiteral("pending"), pending);
    object.insert(QStringLiteral("droppedDays"), static_cast<qint64>(ledger.droppedDays));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

using Failure = std::unexpected<std::string>;

std::expected<QUuid, std::string> uuidOf(const QJsonValue& value, const char* key)
{
    if (!value.isString())
        return Failure(std::string("\"") + key + "\" is not a UUID text.");
    const QString text = value.toString();
    // Canonical form only: 36 characters, no braces.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // fromString returns the null UUID for bad text and for the all-zero text alike, so only a
    // comparison with the text tells a valid zero id from a failure.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return Failure(std::string("\"") + key + "\" is not a UUID text.");
    return uuid;
}

std::expected<std::int64_t, std::string> integerOf(const QJsonValue& value, const char* key)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number)
        return Failure(std::string("\"") + key + "\" is not an integer.");
    return value.toInteger();
}

} // namespace

std::expected<UsageLedger, std::string> decodeUsageLedger(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without error, hence the separate object check.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Failure("The usage ledger is not a JSON object.");
    const QJsonObject object = document.object();
    UsageLedger ledger;

    const QJsonValue choice = object.value(QStringLiteral("choice"));
    // A missing or non-string choice becomes none here and shares the failure of an unknown text.
    const auto chosen = choice.isString() ? usageChoiceFrom(choice.toString().toStdString()) : std::nullopt;
    if (!chosen)
        return Failure("\"choice\" is missing or unknown.");
    ledger.choice = *chosen;

    const QJsonValue install = object.value(QStringLiteral("install"));
    if (!install.isUndefined() && !install.isNull()) {
        const auto uuid = uuidOf(install, "install");
        if (!uuid)
            return Failure(uuid.error());
        ledger.install = *uuid;
    }

    const QJsonValue acknowledged = object.value(QStringLiteral("firstAcknowledged"));
    if (!acknowledged.isBool())
        return Failure("\"firstAcknowledged\" is missing or not a Boolean.");
    ledger.firstAcknowledged = acknowledged.toBool();

    const QJsonValue lastDay = object.value(QStringLiteral("lastDay"));
    if (!lastDay.isUndefined() && !lastDay.isNull()) {
        const auto day = integerOf(lastDay, "lastDay");
        if (!day)
            return Failure(day.error());
        ledger.lastDay = *day;
    }

    const QJsonValue pending = object.value(QStringLiteral("pending"));
    if (!pending.isArray())
        return Failure("\"pending\" is missing or not an array.");
    // One bad event rejects the whole ledger; events read before it are discarded with the local
    // copy.
    for (const QJsonValue& item : pending.toArray()) {
        if (!item.isObject())
            return Failure("A pending event is not an object.");
        const QJsonObject event = item.toObject();
        const QJsonValue name = event.value(QStringLiteral("name"));
        const auto named = name.isString() ? usageEventNameFrom(name.toString().toStdString()) : std::nullopt;
        if (!named)
            return Failure("A pending event's \"name\" is missing or unknown.");
        const auto uuid = uuidOf(event.value(QStringLiteral("uuid")), "uuid");
        if (!uuid)
            return Failure(uuid.error());
        const QJsonValue timestamp = event.value(QStringLiteral("timestamp"));
        if (!timestamp.isDouble())
            return Failure("A pending event's \"timestamp\" is missing or not a number.");
        ledger.pending.push_back({*named, *uuid, timestamp.toDouble()});
    }

    // Required, unlike lastDay: a missing key yields an undefined value, which integerOf refuses.
    const auto dropped = integerOf(object.value(QStringLiteral("droppedDays")), "droppedDays");
    if (!dropped)
        return Failure(dropped.error());
    ledger.droppedDays = *dropped;
    return ledger;
}

} // namespace plenix::services
