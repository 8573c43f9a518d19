#pragma once

// Shared pieces of the downloads panel tests: a fixed calendar and wall clock, a fake clock
// with its timers, and rows made in a given phase.

#include "app/downloads/panel/DownloadPanelContext.h"
#include "app/downloads/panel/DownloadTransfer.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace plenix::downloads::testing {

// Wednesday 15 May 2024, 12:00 UTC.
inline DownloadDate noon()
{
    return DownloadDate(std::chrono::seconds(1715774400));
}

inline DownloadDate hoursBefore(DownloadDate date, int hours)
{
    return date - std::chrono::hours(hours);
}

inline DownloadCalendar fixedCalendar()
{
    return {QTimeZone::utc(), Qt::Monday, QLocale(QLocale::English, QLocale::UnitedStates)};
}

class PanelClock {
public:
    DownloadPanelContext context(platform::Executor& main)
    {
        return DownloadPanelContext {timers, main, [] { return fixedCalendar(); }, [this] { return wall; }};
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    DownloadDate wall = noon();
};

inline DownloadTransferRef rowIn(DownloadPhase::Kind kind, std::string name = "file.bin", DownloadDate started = noon())
{
    return std::make_shared<DownloadTransfer>(platform::Uuid::random(), started, std::move(name),
        DownloadPhase::of(kind));
}

// Counts the notifications of one observed property.
class Notifications {
public:
    explicit Notifications(const library::ObservableBase& property)
        : m_token(property.subscribe([this] { ++count; }))
    {
    }
    int count = 0;

private:
    library::ObservationToken m_token;
};

} // namespace plenix::downloads::testing
