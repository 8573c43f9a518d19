#pragma once

// The flight of a bookmarked tab's artwork from its row in the tab rail to its tile in the dock:
// the overlay launches, flies and lands the window's addition request, and drops a request that
// waits too long in one phase. Coordinates are the overlay's own, which are the drag space's.
// Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QWidget>

#include "app/bookmarks/BookmarkAddition.h"
#include "app/bookmarks/BookmarkDragSession.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <QTimer>
#include <QTransform>

#include <functional>
#include <optional>

namespace plenix::uikit {
class ChromeProgressAnimation;
}

namespace plenix::bookmarks {

// Places, scales and squashes the artwork at one moment of its flight: half size at the start,
// full size at the end, wider and lower while the bounce is positive, its bottom edge kept.
struct BookmarkFlightTransform {
    const BookmarkFlightAnimation& flight;
    double progress = 0;

    QTransform effectValue(QSizeF size) const;
};

class BookmarkAdditionOverlay final : public QWidget {
    Q_OBJECT
public:
    using Request = BookmarkAdditionPresentation::Request;
    using Icon = std::function<uikit::ChromeContentArtworkSource(const BookmarkFixture&)>;

    static constexpr int watchdogMs = 3000;

    // `presentation` outlives the overlay; the host makes one per request.
    BookmarkAdditionOverlay(Request request, BookmarkAdditionPresentation& presentation, themes::ResolvedTheme theme,
        bool reduceMotion, QWidget* parent);
    ~BookmarkAdditionOverlay() override;

    void setIcon(Icon icon) { m_icon = std::move(icon); }
    // The tab's row and the tile's centre as the host resolved them; either may be none.
    void setAnchors(std::optional<QRectF> source, std::optional<QPointF> destination);
    // The area the overlay covers changed size after it was first shown.
    void windowResized();

    const Request& request() const { return m_request; }
    bool started() const { return m_started; }
    bool flying() const
    {
        return m_flight.has_value() && m_presentation.phase() == BookmarkAdditionPresentation::Phase::flying;
    }
    double progress() const { return m_progress; }
    const std::optional<BookmarkFlightAnimation>& flight() const { return m_flight; }
    // Where the artwork's square is drawn now, none while nothing is drawn.
    std::optional<QRectF> artworkRect() const;
    uikit::ChromeProgressAnimation* progressDriver() const { return m_driver; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void flightTask();
    void resumeFlight(std::uint64_t run);
    void presentationChanged();
    void restartWatchdog();

    Request m_request;
    BookmarkAdditionPresentation& m_presentation;
    themes::ResolvedTheme m_theme;
    bool m_reduceMotion = false;
    Icon m_icon;
    std::optional<QRectF> m_source;
    std::optional<QPointF> m_destination;
    std::optional<BookmarkFlightAnimation> m_flight;
    double m_progress = 0;
    bool m_started = false;
    // Each run of the flight task; a later run or a change of the destination's presence ends
    // the earlier one.
    std::uint64_t m_taskRun = 0;
    std::optional<BookmarkAdditionPresentation::Phase> m_phase;
    uikit::ChromeProgressAnimation* m_driver = nullptr;
    QTimer m_watchdog;
    library::ObservationToken m_observation;
};

} // namespace plenix::bookmarks
