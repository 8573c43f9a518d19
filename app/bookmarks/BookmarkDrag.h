#pragma once

// The window's in-app bookmark drag over its drag space, the one view that holds the plenix with
// its tab rail and bookmarks dock: a source on each rail row and dock tile that picks its item
// up once a press has moved 3 points, the dock's drop target that arms removal and passes the
// pointer on, and the overlay that carries the picked-up image and plays the drag's end. All
// points are in the drag space's coordinates. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QPointer>
#include <QWidget>

#include "app/bookmarks/BookmarkAddition.h"
#include "app/bookmarks/BookmarkDragSession.h"
#include "app/uikit/ChromeContentArtworkSource.h"
#include "app/uikit/ChromeScrollMask.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include "app/plenixes/themes/ThemeResolver.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::uikit {
class ChromeProgressAnimation;
class ChromeTooltipLabel;
} // namespace plenix::uikit

namespace plenix::commandbar {
class Announcer;
}

namespace plenix::bookmarks {

class BookmarkAdditionHost;
class BookmarkDragOverlay;

// What every part of one window's drag shares.
struct BookmarkDragSpace {
    QPointer<QWidget> view;
    std::shared_ptr<BookmarkDragSession> session;
    QPointer<BookmarkDragOverlay> overlay;
    // The layer rows and tiles report their rectangles to.
    QPointer<BookmarkAdditionHost> host;
};

// Makes `source` pick up its item. The press keeps working as a click until it moves 3 points;
// after a pickup the release is the drag's and no click follows.
class BookmarkDragSource final : public QObject {
    Q_OBJECT
public:
    using MakeRequest = std::function<std::optional<BookmarkDragRequest>()>;
    // The artwork the overlay carries; none: a picture of the source.
    using Icon = std::function<std::optional<uikit::ChromeContentArtworkSource>()>;

    static constexpr double threshold = 3;

    BookmarkDragSource(QWidget* source, BookmarkDragSpace space, MakeRequest makeRequest, Icon icon = {});
    ~BookmarkDragSource() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool owns() const;
    QPointF inSpace(QPointF global) const;
    QSizeF velocity() const;
    void sample(QPointF point);

    QWidget* m_source;
    BookmarkDragSpace m_space;
    MakeRequest m_makeRequest;
    Icon m_icon;
    std::optional<QPointF> m_press; // global
    std::optional<platform::Uuid> m_token;
    QElapsedTimer m_clock;
    std::deque<std::pair<qint64, QPointF>> m_samples;
};

// The dock's strip as the drop target: removal arms beyond the strip grown by 60 points (48 once
// armed) while inside the drag space, the pointer goes to the dock while the drag tracks, and a
// release removes, else drops, then sends the rest back to its source.
class BookmarkDropTarget final : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        bool enabled = false;
        bool accepts = false;
        // Which ends of the strip hide entries.
        uikit::ChromeScrollEdges edges;
        // Scrolls the strip toward that end; false when nothing more is hidden there.
        std::function<bool(BookmarkScrollEdge)> scroll;
        std::function<void(std::optional<QPointF>)> update;
        std::function<void(const BookmarkDragRequest&)> remove;
        std::function<void(const BookmarkDragRequest&, QPointF)> drop;
    };

    static constexpr double removalReach = 60;
    static constexpr double armedReach = 48;
    // Hovering this close to an end that hides entries scrolls the strip, once per interval.
    static constexpr double edgeZone = 16;
    static constexpr int edgeIntervalMs = 300;

    BookmarkDropTarget(QWidget* strip, BookmarkDragSpace space);

    void configure(Configuration configuration) { m_configuration = std::move(configuration); }
    // Whether a release at `location` would remove the dragged bookmark.
    bool canRemove(QPointF location) const;

private:
    QRectF stripInSpace() const;
    void moved();
    void phaseChanged();
    std::optional<BookmarkScrollEdge> zone(QPointF location) const;
    void scrollEdge();

    QWidget* m_strip;
    BookmarkDragSpace m_space;
    Configuration m_configuration;
    std::optional<BookmarkScrollEdge> m_zone;
    QTimer m_edgeTimer;
    library::ObservationToken m_location;
    library::ObservationToken m_phase;
};

// Draws the carried image over the drag space, never taking the pointer, and plays the end of
// the drag: back to its source, into its place in the dock, or shrinking away when removed.
// Each end closes the drag once its flight is over, at the latest a second after the last phase
// change.
class BookmarkDragOverlay final : public QWidget {
    Q_OBJECT
public:
    // The dock entry the dragged item belongs to, when it is shown; none: no place to fly to.
    using Destination = std::function<std::optional<QRectF>(const BookmarkDragRequest&)>;

    BookmarkDragOverlay(std::shared_ptr<BookmarkDragSession> session, QWidget* space);
    ~BookmarkDragOverlay() override;

    void setDestination(Destination destination) { m_destination = std::move(destination); }
    void setFeedback(BookmarkAdditionPresentation* feedback) { m_feedback = feedback; }
    void setReduceMotion(std::function<bool()> reduced) { m_reduced = std::move(reduced); }
    // The theme the "Remove" capsule is drawn in.
    void setTheme(std::function<std::optional<themes::ResolvedTheme>()> theme) { m_theme = std::move(theme); }
    // What the item picked up shows: its artwork, drawn at the prominent size in the theme's
    // icon colour, or else a picture of it.
    void carry(uikit::ChromeContentArtworkSource artwork);
    void carry(QPixmap picture);
    // The destination may have moved: a flight under way turns toward it.
    void destinationChanged();

    // The image's centre, scale and opacity as drawn now.
    QPointF drawnCenter() const { return m_center; }
    double drawnScale() const { return m_scale; }
    double drawnOpacity() const { return m_opacity; }
    bool carrying() const { return m_carrying; }
    // The capsule shown over a bookmark that a release would remove.
    uikit::ChromeTooltipLabel* removeCapsule() const { return m_capsule; }
    commandbar::Announcer& announcer() const { return *m_announcer; }

    // The spring's start velocity in lengths of the whole move per second, from the pointer's
    // velocity along the move; none for a target within a point.
    static double releaseVelocity(QSizeF velocity, QPointF center, QPointF target);

    static constexpr double capsuleInset = 8;
    static constexpr double capsuleGap = 6;
    static constexpr double flightSeconds = 0.3;
    static constexpr double flightDamping = 0.88;
    static constexpr double velocityLimit = 4;
    static constexpr double safetySeconds = 1;
    // A tab is lifted from half size; a bookmark shows a little larger than its tile.
    static constexpr double tabInitialScale = 0.5;
    static constexpr double bookmarkLiftedScale = 1.1;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pose {
        QPointF center;
        double scale = 1;
        double opacity = 1;
    };

    void refresh();
    void begin(const BookmarkDragRequest& request);
    void phaseChanged();
    std::optional<QPointF> releaseTarget() const;
    void fly(QPointF target);
    void remove();
    void animate(Pose to, std::function<double(double)> curve, double seconds);
    void completed(std::uint64_t revision);
    void finish();
    void showCapsule();
    bool reduced() const { return m_reduced && m_reduced(); }
    double liftedScale(const BookmarkDragRequest& request) const;

    std::shared_ptr<BookmarkDragSession> m_session;
    Destination m_destination;
    BookmarkAdditionPresentation* m_feedback = nullptr;
    std::function<bool()> m_reduced;
    std::function<std::optional<themes::ResolvedTheme>()> m_theme;
    uikit::ChromeTooltipLabel* m_capsule = nullptr;
    commandbar::Announcer* m_announcer = nullptr;
    bool m_armedShown = false;
    std::optional<uikit::ChromeContentArtworkSource> m_artwork;
    QPixmap m_picture;
    QPointF m_center;
    double m_scale = 1;
    double m_opacity = 1;
    bool m_carrying = false;
    // The request this overlay's state belongs to.
    std::optional<platform::Uuid> m_id;
    std::optional<BookmarkDragSession::Phase> m_phase;
    // Where the artwork was sent after release; none while it follows the pointer.
    std::optional<QPointF> m_target;
    std::uint64_t m_completionRevision = 0;
    std::uint64_t m_runRevision = 0;
    // The lift while tracking animates the scale only.
    double m_liftFrom = 1;
    double m_liftTo = 1;
    uikit::ChromeProgressAnimation* m_lift = nullptr;
    // An end: from a pose to a pose along a curve of elapsed seconds.
    Pose m_from;
    Pose m_to;
    std::function<double(double)> m_curve;
    double m_seconds = 0;
    uikit::ChromeProgressAnimation* m_flight = nullptr;
    QTimer m_safety;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::bookmarks
