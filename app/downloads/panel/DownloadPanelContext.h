#pragma once

// What the downloads panel's models are handed: the timer service and the main queue their
// delays run on, the calendar their date headings follow and the wall clock that dates rows.

#include "app/downloads/panel/DownloadRowSnapshot.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <functional>

namespace plenix::downloads {

struct DownloadPanelContext {
    platform::TimerService& timers;
    platform::Executor& main;
    std::function<DownloadCalendar()> calendar = [] { return DownloadCalendar::current(); };
    std::function<DownloadDate()> now = [] {
        return std::chrono::time_point_cast<DownloadDate::duration>(std::chrono::system_clock::now());
    };
};

} // namespace plenix::downloads
