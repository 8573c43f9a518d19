#pragma once

// What usage statistics know about one profile: the user's choice, a random install
// identifier, the events not delivered yet and two day counters, kept as the profile file
// "Plenix Usage v1.json".

#include <QByteArray>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::services {

// Seconds, with fraction, since 2001-01-01T00:00:00Z: the file's own epoch.
using UsageInstant = double;

// 2001-01-01T00:00:00Z in seconds since 1970.
inline constexpr double usageEpochOffset = 978307200.0;

// Days since 1970-01-01 in UTC, rounded down; every day starts at midnight UTC.
std::int64_t usageDayNumber(UsageInstant instant);
UsageInstant usageInstantFromUnix(double secondsSince1970);
// The current instant of the system clock.
UsageInstant usageNow();

enum class UsageChoice { undecided, enabled, disabled };

std::string_view rawValue(UsageChoice choice);
std::optional<UsageChoice> usageChoiceFrom(std::string_view raw);

struct UsageEvent {
    enum class Name { firstOpen, activeDay };
    Name name = Name::activeDay;
    QUuid uuid;
    UsageInstant timestamp = 0;
    bool operator==(const UsageEvent&) const = default;
};

std::string_view rawValue(UsageEvent::Name name);
std::optional<UsageEvent::Name> usageEventNameFrom(std::string_view raw);

struct UsageLedger {
    // Pending events are capped so a profile that never reaches the service stays small.
    static constexpr std::size_t pendingCap = 56;

    UsageChoice choice = UsageChoice::enabled;
    std::optional<QUuid> install;
    bool firstAcknowledged = false;
    std::optional<std::int64_t> lastDay;
    std::vector<UsageEvent> pending;
    std::int64_t droppedDays = 0;

    bool operator==(const UsageLedger&) const = default;

    // Records the day of `date` when statistics are enabled and that day is new.
    void record(UsageInstant date);
};

// The compact JSON object of the ledger file; UUIDs in upper case.
QByteArray encodeUsageLedger(const UsageLedger& ledger);
// Fails with a description when a required key is missing, a value has the wrong type,
// a choice or name is unknown or a UUID does not parse.
std::expected<UsageLedger, std::string> decodeUsageLedger(const QByteArray& bytes);

// Canonical UUID text without braces.
QString usageUuidText(const QUuid& uuid, bool upperCase);

} // namespace plenix::services
