#pragma once

// Rows laid out for the downloads panel: each row's place under date headings ("Today",
// "Yesterday", "This week", "Last week", the month and year), and the space above and below
// that lets a window of rows stand in for the longer list without the rows on screen jumping.

#include "app/downloads/panel/DownloadTransfer.h"

#include <QLocale>
#include <QTimeZone>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::downloads {

// The calendar that day and week boundaries and month headings follow; tests hand in a fixed one.
struct DownloadCalendar {
    QTimeZone timeZone;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;
    QLocale locale;

    // The user's time zone, week and locale.
    static DownloadCalendar current();
};

struct DownloadRowSnapshot {
    static constexpr double headingHeight = 28;
    static constexpr double rowHeight = 40;

    struct Position {
        double y = 0;                       // the top of the row's band, from the top of the rows
        std::optional<std::string> heading; // the heading in the band just above this row
        friend bool operator==(const Position&, const Position&) = default;
    };

    std::vector<DownloadTransferRef> rows;
    double rowsHeight = 0;
    double leadingSpace = 0;
    double trailingSpace = 0;
    std::unordered_map<platform::Uuid, Position> positions;

    DownloadRowSnapshot() = default;
    // `matches`: the rows are search results, all under "Matches"; `precedingDate`: the date of
    // the row just above the first one, so that its heading is not repeated.
    DownloadRowSnapshot(std::vector<DownloadTransferRef> rows, const DownloadCalendar& calendar, DownloadDate now,
        bool matches, std::optional<DownloadDate> precedingDate);

    // Keeps a row shown in both snapshots at the same height in the whole content, and the
    // content no shorter than before while more rows follow.
    void alignWindow(const DownloadRowSnapshot& previous, bool first, bool hasLater);
};

} // namespace plenix::downloads
