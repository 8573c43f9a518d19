/*
 * Turns a list of transfer rows into vertical positions under headings. The constructor does the
 * whole layout in one pass: it works out the heading boundaries from the calendar and the current
 * time, names a heading for each row's start date, and opens a heading band wherever that name
 * changes. alignWindow is a separate step on a finished snapshot and relies on the positions and
 * height which that pass left behind.
 */
#include "app/downloads/panel/DownloadRowSnapshot.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace plenix::downloads {
namespace {

// The day and week boundaries of one snapshot, worked out once.
class Headings {
public:
    Headings(const DownloadCalendar& calendar, DownloadDate now, bool matches)
        : m_calendar(calendar)
        , m_matches(matches)
    {
        const QDate day = at(now).date();
        m_today = start(day);
        m_tomorrow = day.addDays(1).isValid() ? start(day.addDays(1)) : DownloadDate::max();
        m_yesterday = day.addDays(-1).isValid() ? start(day.addDays(-1)) : m_today;
        // Qt numbers days from Monday 1 to Sunday 7. With weeks starting on Sunday, a Wednesday
        // gives (3 - 7 + 7) % 7 = 3 days into the week; the added 7 keeps the remainder from going
        // negative.
        const int intoWeek = (day.dayOfWeek() - static_cast<int>(calendar.firstDayOfWeek) + 7) % 7;
        const QDate weekStart = day.addDays(-intoWeek);
        m_thisWeek = weekStart.isValid() ? start(weekStart) : m_today;
        m_lastWeek = weekStart.addDays(-7).isValid() ? start(weekStart.addDays(-7)) : m_thisWeek;
    }

    std::string of(DownloadDate date) const
    {
        if (m_matches)
            return "Matches";
        // The tests run from newest to oldest, and the order settles overlaps: on the first day of
        // a week, yesterday belongs to last week but is still "Yesterday". Dates from tomorrow on
        // get their month.
        if (date >= m_tomorrow)
            return month(date);
        if (date >= m_today)
            return "Today";
        if (date >= m_yesterday)
            return "Yesterday";
        if (date >= m_thisWeek)
            return "This week";
        if (date >= m_lastWeek)
            return "Last week";
        return month(date);
    }

private:
    QDateTime at(DownloadDate date) const
    {
        const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
        return QDateTime::fromMSecsSinceEpoch(milliseconds, m_calendar.timeZone);
    }

    DownloadDate start(const QDate& day) const
    {
        const QDateTime begins = day.startOfDay(m_calendar.timeZone);
        return DownloadDate(std::chrono::milliseconds(begins.toMSecsSinceEpoch()));
    }

    std::string month(DownloadDate date) const
    {
        return m_calendar.locale.toString(at(date).date(), QStringLiteral("MMMM yyyy")).toStdString();
    }

    const DownloadCalendar& m_calendar;
    bool m_matches;
    DownloadDate m_today;
    DownloadDate m_tomorrow;
    DownloadDate m_yesterday;
    DownloadDate m_thisWeek;
    DownloadDate m_lastWeek;
};

} // namespace

DownloadCalendar DownloadCalendar::current()
{
    return {QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek(), QLocale()};
}

DownloadRowSnapshot::DownloadRowSnapshot(std::vector<DownloadTransferRef> rowsToShow, const DownloadCalendar& calendar,
    DownloadDate now, bool matches, std::optional<DownloadDate> precedingDate)
    : rows(std::move(rowsToShow))
{
    const Headings headings(calendar, now, matches);
    std::optional<std::string> previous;
    if (precedingDate)
        previous = headings.of(*precedingDate);
    double y = 0;
    positions.reserve(rows.size());
    for (const auto& row : rows) {
        std::string heading = headings.of(row->started());
        Position position;
        // Two rows of today and one of yesterday, with no preceding date, sit at 28, 68 and 136,
        // and rowsHeight ends at 176. With a preceding date of today the first row would sit at 0.
        if (!previous || *previous != heading) {
            y += headingHeight;
            position.heading = heading;
        }
        position.y = y;
        positions[row->id()] = std::move(position);
        y += rowHeight;
        previous = std::move(heading);
    }
    rowsHeight = y;
}

void DownloadRowSnapshot::alignWindow(const DownloadRowSnapshot& previous, bool first, bool hasLater)
{
    if (!first) {
        leadingSpace = previous.leadingSpace;
        for (const auto& row : rows) {
            const auto before = previous.positions.find(row->id());
            if (before == previous.positions.end())
                continue;
            // The first shared row is the anchor: at 428 before with no leading space and at 28
            // now, it needs 400 above. With no shared row the previous leading space stays.
            leadingSpace = std::max(0.0, previous.leadingSpace + before->second.y - positions.at(row->id()).y);
            break;
        }
    }
    if (hasLater)
        trailingSpace = std::max(0.0,
            previous.leadingSpace + previous.rowsHeight + previous.trailingSpace - leadingSpace - rowsHeight);
}

} // namespace plenix::downloads
