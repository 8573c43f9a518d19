#pragma once

#include "app/services/UsageLedger.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plenix::services {

// One batch of an install's usage events posted to the usage service's batch endpoint.
// Keeps nothing between sends and never retries: that is the store's. Main thread only.
struct PostHogCapture {
    // Longest wait for data, and the bound on the whole exchange.
    static constexpr int idleLimitMilliseconds = 60'000;
    static constexpr int exchangeLimitMilliseconds = 20'000;

    QUrl endpoint;
    QString token;

    // {"api_key":…, "batch":[…]} with lower-case ids and whole-second UTC times.
    QByteArray body(const QUuid& install, const std::vector<UsageEvent>& events) const;
    // Answers none when the service accepted the batch (200 with {"status":"Ok"}), else
    // the kind of failure. The result aborts the request; an aborted send answers nothing.
    std::function<void()> send(const QUuid& install, const std::vector<UsageEvent>& events,
        std::function<void(std::optional<std::string> error)> done) const;
};

// "2024-03-01T10:00:00Z": the fraction of a second is dropped.
QString usageTimestampText(UsageInstant instant);

} // namespace plenix::services
