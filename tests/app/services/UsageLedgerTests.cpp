/*
 * Checks the ledger as a plain value, without a store, clock or network: record() is called with
 * chosen instants and the resulting fields are compared. The first tests cover which events a new
 * instant adds and when the cap drops one. The last two cover the JSON form, writing and reading
 * it back, and which texts the reader refuses.
 */
#include "app/services/UsageLedger.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "UsageFakes.h"

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

using testing::at;

// Builds a day event with a fresh id, so events with equal timestamps can still be told apart by
// uuid.
UsageEvent day(UsageInstant when)
{
    return {UsageEvent::Name::activeDay, QUuid::createUuid(), when};
}

TEST(UsageLedger, DaysAreRecordedOncePerUtcDayWithTheFirstOpenBeforeTheFirst)
{
    UsageLedger ledger;
    const UsageInstant morning = at("2024-03-01T10:00:00Z");
    ledger.record(morning);
    ASSERT_TRUE(ledger.install);
    // 2024-03-01 is 19783 days after 1970-01-01: 19723 up to the start of 2024, then 31 for
    // January and 29 for February.
    EXPECT_EQ(ledger.lastDay, 19783);
    ASSERT_EQ(ledger.pending.size(), 2u);
    // The first open carries the install id as its uuid, while the day event after it must have a
    // different one.
    EXPECT_EQ(ledger.pending[0], (UsageEvent {UsageEvent::Name::firstOpen, *ledger.install, morning}));
    EXPECT_EQ(ledger.pending[1].name, UsageEvent::Name::activeDay);
    EXPECT_NE(ledger.pending[1].uuid, *ledger.install);
    EXPECT_EQ(ledger.pending[1].timestamp, morning);

    // A full copy to compare with: an ignored instant must leave every compared field alone, not
    // just the number of events.
    const UsageLedger recorded = ledger;
    ledger.record(at("2024-03-01T23:59:59Z"));
    EXPECT_EQ(ledger, recorded) << "the same UTC day";
    // A clock set back must not record an earlier day or move lastDay backwards.
    ledger.record(at("2024-02-29T12:00:00Z"));
    EXPECT_EQ(ledger, recorded) << "a day before the last one";

    // Midnight already belongs to the new day. One event is added, not two, because the first open
    // is still pending.
    ledger.record(at("2024-03-02T00:00:00Z"));
    EXPECT_EQ(ledger.lastDay, 19784);
    ASSERT_EQ(ledger.pending.size(), 3u);
    EXPECT_EQ(ledger.pending[2].name, UsageEvent::Name::activeDay);
    EXPECT_EQ(ledger.install, recorded.install);
    // Eight hours behind UTC, 15:59 and 16:01 of one local day are two days.
    EXPECT_NE(usageDayNumber(at("2024-03-05T15:59:00-08:00")), usageDayNumber(at("2024-03-05T16:01:00-08:00")));
    // One second before the epoch is day -1, so the division has to round down. Rounding toward
    // zero would give 0 and merge this day with 1970-01-01.
    EXPECT_EQ(usageDayNumber(at("1969-12-31T23:59:59Z")), -1);
}

TEST(UsageLedger, OnlyAnEnabledLedgerRecordsAndTheFirstOpenOnlyUntilItWasDelivered)
{
    for (const auto choice : {UsageChoice::disabled, UsageChoice::undecided}) {
        UsageLedger ledger;
        ledger.choice = choice;
        const UsageLedger before = ledger;
        ledger.record(at("2024-03-01T10:00:00Z"));
        EXPECT_EQ(ledger, before) << rawValue(choice);
        EXPECT_FALSE(ledger.install);
    }
    // Once the first open was delivered, an empty pending list must not bring it back: only the
    // day is added, even though no install id was set here.
    UsageLedger acknowledged;
    acknowledged.firstAcknowledged = true;
    acknowledged.record(at("2024-03-01T10:00:00Z"));
    ASSERT_EQ(acknowledged.pending.size(), 1u);
    EXPECT_EQ(acknowledged.pending[0].name, UsageEvent::Name::activeDay);

    UsageLedger firstPending;
    firstPending.record(at("2024-03-01T10:00:00Z"));
    firstPending.record(at("2024-03-02T10:00:00Z"));
    // One first open and two days. The second record() finds the first open still waiting and does
    // not add another.
    ASSERT_EQ(firstPending.pending.size(), 3u);
    EXPECT_EQ(firstPending.pending[2].name, UsageEvent::Name::activeDay);
}

TEST(UsageLedger, TheCapDropsTheOldestDay)
{
    struct Row {
        const char* name;
        std::size_t days;
        bool acknowledged;
    };
    // Both rows reach 57 before the cap applies: 56 days plus the new one, or 55 days plus the
    // first open and the new one. One dropped day brings each back to 56.
    for (const Row row : {Row {"56 days pending", 56, true}, Row {"55 days and the first open to come", 55, false}}) {
        SCOPED_TRACE(row.name);
        UsageLedger ledger;
        ledger.install = QUuid::createUuid();
        ledger.firstAcknowledged = row.acknowledged;
        // Far below 19783, so the instant recorded below counts as a new day.
        ledger.lastDay = 100;
        for (std::size_t index = 0; index < row.days; ++index)
            ledger.pending.push_back(day(static_cast<double>(index)));
        const QUuid oldest = ledger.pending.front().uuid;
        ledger.record(at("2024-03-01T10:00:00Z"));
        EXPECT_EQ(ledger.pending.size(), 56u);
        EXPECT_EQ(ledger.droppedDays, 1);
        EXPECT_NE(ledger.pending.front().uuid, oldest);
        EXPECT_EQ(ledger.pending.back().timestamp, at("2024-03-01T10:00:00Z"));
    }
    // Only days may be dropped. With 56 first opens waiting, the new day makes 57 and the list is
    // allowed to exceed the cap; the day just recorded is not given up either.
    UsageLedger onlyFirst;
    onlyFirst.install = QUuid::createUuid();
    for (int index = 0; index < 56; ++index)
        onlyFirst.pending.push_back({UsageEvent::Name::firstOpen, *onlyFirst.install, 1});
    onlyFirst.record(at("2024-03-01T10:00:00Z"));
    EXPECT_EQ(onlyFirst.droppedDays, 0) << "no day to drop";
    EXPECT_EQ(onlyFirst.pending.size(), 57u);
}

TEST(UsageLedger, TheFileReadsBackExactly)
{
    UsageLedger ledger;
    // The added fraction is finer than a millisecond, so the comparison below fails if the
    // timestamp is written with too few digits.
    ledger.record(at("2024-03-01T10:00:00.750Z") + 0.000123);
    ledger.droppedDays = 3;
    const QByteArray bytes = encodeUsageLedger(ledger);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    // The file holds ids in upper case, unlike the batch sent to the server.
    EXPECT_TRUE(bytes.contains(usageUuidText(*ledger.install, true).toLatin1())) << bytes.toStdString();
    EXPECT_EQ(usageUuidText(*ledger.install, true), usageUuidText(*ledger.install, true).toUpper());
    const auto read = decodeUsageLedger(bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, ledger) << bytes.toStdString();

    // Values not yet known are left out rather than written as null, while the empty list is still
    // written.
    const QByteArray fresh = encodeUsageLedger(UsageLedger {});
    const QJsonObject object = QJsonDocument::fromJson(fresh).object();
    EXPECT_FALSE(object.contains("install"));
    EXPECT_FALSE(object.contains("lastDay"));
    EXPECT_TRUE(fresh.contains("\"pending\":[]")) << fresh.toStdString();
    EXPECT_EQ(object.value("choice").toString(), "enabled");
}

TEST(UsageLedger, OnlyTypesAreChecked)
{
    // A null install reads the same as a missing one, and an unknown key is passed over.
    const auto nullInstall = decodeUsageLedger(
        R"({"choice":"disabled","install":null,"firstAcknowledged":true,"pending":[],"droppedDays":2,"extra":1})");
    ASSERT_TRUE(nullInstall) << nullInstall.error();
    EXPECT_FALSE(nullInstall->install);
    EXPECT_FALSE(nullInstall->lastDay);
    EXPECT_EQ(nullInstall->choice, UsageChoice::disabled);
    // Ids in lower case are read too, although the ledger writes upper case, and the quarter
    // seconds of the timestamp survive.
    const auto lower = decodeUsageLedger(
        R"({"choice":"undecided","install":"0f8fad5b-d9cb-469f-a165-70867728950e","firstAcknowledged":false,"lastDay":19783,)"
        R"("pending":[{"name":"plenix_first_opened","uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","timestamp":730980000.75}],"droppedDays":0})");
    ASSERT_TRUE(lower) << lower.error();
    EXPECT_EQ(lower->choice, UsageChoice::undecided);
    EXPECT_EQ(lower->pending.at(0).timestamp, 730980000.75);

    // Each text has one thing wrong: a required key missing, a value of the wrong type, an unknown
    // choice or event name, a malformed id, an event without its timestamp, a top level that is
    // not an object, or JSON cut short. "Enabled" shows that names are matched by case.
    const char* unreadable[] = {
        R"({"firstAcknowledged":false,"pending":[],"droppedDays":0})",
        R"({"choice":"Enabled","firstAcknowledged":false,"pending":[],"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":"no","pending":[],"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":false,"pending":{},"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":false,"pending":[]})",
        R"({"choice":"enabled","install":"not-a-uuid","firstAcknowledged":false,"pending":[],"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":false,"lastDay":"19783","pending":[],"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":false,"pending":[{"name":"plenix_opened","uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","timestamp":1}],"droppedDays":0})",
        R"({"choice":"enabled","firstAcknowledged":false,"pending":[{"name":"plenix_active_day","uuid":"0f8fad5b-d9cb-469f-a165-70867728950e"}],"droppedDays":0})",
        R"([1,2])",
        "{\"choice\":",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(decodeUsageLedger(text)) << text;
}

} // namespace
} // namespace plenix::services
