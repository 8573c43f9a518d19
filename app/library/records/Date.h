#pragma once

#include <chrono>
#include <compare>

namespace plenix::library {

// A moment as the library stores it: seconds, with fraction, since 2001-01-01 00:00:00 UTC.
struct Date {
    // Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromTimePoint(std::chrono::system_clock::time_point moment)
    {
        const std::chrono::duration<double> sinceEpoch = moment.time_since_epoch();
        return Date {sinceEpoch.count() - referenceDateUnixSeconds};
    }

    static Date now() { return fromTimePoint(std::chrono::system_clock::now()); }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

} // namespace plenix::library
