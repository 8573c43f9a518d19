/*
 * Turns the list's reports into scroll-to and extend calls. show() compares the row positions with
 * those last given and, when they differ, works out the offset that keeps the first row in view
 * where it was. That offset waits in m_pending until measured() brings a content height that
 * matches the new list, because scrolling earlier would be held to the old content. Requests for
 * more rows come from scrolling near an end or from empty space in view.
 */
#include "app/downloads/views/DownloadScrollPosition.h"

#include <algorithm>
#include <cmath>

namespace plenix::downloads {

namespace {

double totalHeight(const DownloadRowSnapshot& list)
{
    return list.leadingSpace + list.rowsHeight + list.trailingSpace;
}

} // namespace

void DownloadScrollPosition::show(const DownloadRowSnapshot& list, double height, const std::string& query,
    bool earlier, bool later)
{
    const bool changed = !m_shown || list.positions != m_list.positions;
    m_list = list;
    m_height = height;
    m_query = query;
    m_earlier = earlier;
    m_later = later;
    m_shown = true;
    if (changed)
        positionsChanged();
}

void DownloadScrollPosition::positionsChanged()
{
    const std::optional<DownloadRowSnapshot> previous = std::exchange(m_seen, m_list);
    if (m_seenQuery != m_query) {
        // A new search result is never re-anchored: the list scrolls itself on a new query.
        m_seenQuery = m_query;
        m_pending.reset();
        m_requestedEarlier = false;
        return;
    }
    if (!previous)
        return;
    // An offset still waiting is where the view is about to be, so a second change before layout
    // builds on it, not on the older measurement.
    const double y = m_pending.value_or(m_measured.offset);
    const bool requested = std::exchange(m_requestedEarlier, false);
    loadVisibleGap(y);
    // At the top, new rows may push the others down, unless scrolling up asked for those rows.
    if (y <= tolerance && !requested)
        return;
    const double total = totalHeight(m_list);
    if (m_height >= total)
        return;
    const double limit = total - m_height;
    std::optional<double> target;
    for (const DownloadTransferRef& row : previous->rows) {
        const auto before = previous->positions.find(row->id());
        if (before == previous->positions.end())
            continue;
        if (!(y < previous->leadingSpace + before->second.y + DownloadRowSnapshot::rowHeight))
            continue;
        const auto after = m_list.positions.find(row->id());
        if (after == m_list.positions.end())
            continue;
        // With y at 300 and the row's top going from 280 to 380, the target is 400, held between 0
        // and the limit.
        const double moved = (m_list.leadingSpace + after->second.y) - (previous->leadingSpace + before->second.y);
        target = std::max(std::min(y + moved, limit), 0.0);
        break;
    }
    if (!target)
        target = std::min(y, std::max(limit, 0.0));
    if (std::abs(*target - y) > tolerance) {
        m_pending = *target;
        restoreWhenMeasured();
    }
}

void DownloadScrollPosition::measured(Geometry geometry)
{
    const Geometry old = std::exchange(m_measured, geometry);
    if (m_pending) {
        restoreWhenMeasured();
        return;
    }
    if (old.extent != geometry.extent)
        return; // the content is being laid out, not scrolled
    if (geometry.extent <= m_height)
        return;
    // Loaded rows ending at 1000 in a view 400 high ask from offset 480 on, and just while
    // scrolling down.
    if (m_later && geometry.offset > old.offset
        && m_list.leadingSpace + m_list.rowsHeight - reach <= geometry.offset + m_height)
        ask(true);
    if (m_earlier && geometry.offset < old.offset && geometry.offset <= m_list.leadingSpace + reach) {
        m_requestedEarlier = true;
        ask(false);
    }
}

void DownloadScrollPosition::loadVisibleGap(double y)
{
    if (m_earlier && y < m_list.leadingSpace)
        ask(false);
    else if (m_later && m_list.trailingSpace > 0 && m_list.leadingSpace + m_list.rowsHeight < y + m_height)
        ask(true);
}

void DownloadScrollPosition::restoreWhenMeasured()
{
    if (!m_pending || !m_seen)
        return;
    if (std::abs(m_measured.extent - totalHeight(*m_seen)) >= tolerance)
        return; // not laid out yet: a later geometry comes back here
    // Taken out before the call, so a geometry reported from within scrollTo is not restored
    // again.
    const double target = *std::exchange(m_pending, std::nullopt);
    if (std::abs(target - m_measured.offset) > tolerance && scrollTo)
        scrollTo(target);
}

void DownloadScrollPosition::ask(bool later) const
{
    if (extend)
        extend(later);
}

} // namespace plenix::downloads
