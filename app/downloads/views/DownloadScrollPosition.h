#pragma once

// The rows list's scroll keeper: keeps the rows the user looks at in place when a new snapshot
// shifts them, applying the new offset only once the scroll view has laid out the new content,
// and asks for more rows near either end of the loaded ones or when the view shows the empty
// space that stands for rows not loaded. It measures nothing itself: the list reports the
// snapshot it shows and each new geometry, and the keeper answers with scroll-to and extend.
// Main thread only.

#include "app/downloads/panel/DownloadRowSnapshot.h"

#include <functional>
#include <optional>
#include <string>

namespace plenix::downloads {

class DownloadScrollPosition {
public:
    struct Geometry {
        double offset = 0; // how far the top of the content lies above the visible top
        double extent = 0; // the content's height
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    // Within this many points two offsets or heights count as equal.
    static constexpr double tolerance = 0.5;
    // How near either end of the loaded rows a scroll asks for more.
    static constexpr double reach = 120;

    // More rows: true towards later (older) rows, false towards earlier ones.
    std::function<void(bool later)> extend;
    // Moves the content to the offset without animation.
    std::function<void(double offset)> scrollTo;

    // The list as now shown. The first call is the list's first appearance; each later call
    // whose positions differ from the ones seen last is a change of positions.
    void show(const DownloadRowSnapshot& list, double height, const std::string& query, bool earlier, bool later);
    // The scroll view reports a new geometry.
    void measured(Geometry geometry);

    // Whether a change of positions may animate: only while the list is at its top.
    [[nodiscard]] bool animatesPositionChanges() const { return m_measured.offset <= tolerance; }
    [[nodiscard]] std::optional<double> pending() const { return m_pending; }
    [[nodiscard]] bool requestedEarlier() const { return m_requestedEarlier; }

private:
    void positionsChanged();
    void loadVisibleGap(double offset);
    void restoreWhenMeasured();
    void ask(bool later) const;

    // What the list hands in.
    DownloadRowSnapshot m_list;
    double m_height = 0;
    std::string m_query;
    bool m_earlier = false;
    bool m_later = false;

    // The keeper's own bookkeeping; recording it never redraws the list.
    bool m_shown = false;
    std::optional<DownloadRowSnapshot> m_seen;
    std::string m_seenQuery;
    Geometry m_measured;
    std::optional<double> m_pending;
    bool m_requestedEarlier = false;
};

} // namespace plenix::downloads
