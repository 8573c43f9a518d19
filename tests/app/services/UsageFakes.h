/*
 * Gives the usage tests readable instants and a store that answers nothing by itself. HeldStore
 * records each call and keeps its callback, so a test can look at the state between a request and
 * its answer and then choose success or failure.
 */
#pragma once

#include "app/services/UsageStore.h"

#include <QDateTime>

#include <deque>
#include <vector>

namespace plenix::services::testing {

// The instant of an ISO 8601 text ("2024-03-01T10:00:00.750Z").
inline UsageInstant at(const char* iso)
{
    // Dividing by 1000.0 rather than 1000 keeps the milliseconds: 750 ms become 0.75 of a second.
    return usageInstantFromUnix(
        static_cast<double>(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch())
        / 1000.0);
}

// A store whose answers the test gives, in order.
class HeldStore final : public UsageStoreOperations {
public:
    void load(std::function<void(std::expected<UsageChoice, std::string>)> done) override
    {
        loads.push_back(std::move(done));
    }
    void choose(UsageChoice choice, Done done) override
    {
        // The value and its callback go into separate containers, so a test can take the callback
        // out and still compare all values asked for.
        chosen.push_back(choice);
        chooses.push_back(std::move(done));
    }
    void active(UsageInstant date, Done done) override
    {
        dates.push_back(date);
        actives.push_back(std::move(done));
    }
    std::deque<std::function<void(std::expected<UsageChoice, std::string>)>> loads;
    std::vector<UsageChoice> chosen;
    std::deque<Done> chooses;
    std::vector<UsageInstant> dates;
    std::deque<Done> actives;
};

} // namespace plenix::services::testing
