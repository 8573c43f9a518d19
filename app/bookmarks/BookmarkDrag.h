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

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::uikit {
class ChromeSpringAnimation;
}

namespace plenix::bookmarks {

class BookmarkDragOverlay;

// What every part of one window's drag shares.
struct BookmarkDragSpace {
    QPointer<QWidget> view;
    std::shared_ptr<BookmarkDragSession> session;
    QPointer<BookmarkDragOverlay> overlay;
};

// Makes `source` pick up its item. The press keeps working as a click until it moves 3 points;
// after a pickup the release is the drag's and no click follows.
class BookmarkDragSource final : public QObject {
    Q_OBJECT
public:
    using MakeRequest = std::function<std::optional<BookmarkDragRequest>()>;

    static constexpr double threshold = 3;

    BookmarkDragSource(QWidget* source, BookmarkDragSpace space, MakeRequest makeRequest);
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
        std::function<void(std::optional<QPointF>)> update;
        std::function<void(const BookmarkDragRequest&)> remove;
        std::function<void(const BookmarkDragRequest&, QPointF)> drop;
    };

    static constexpr double removalReach = 60;
    static constexpr double armedReach = 48;

    BookmarkDropTarget(QWidget* strip, BookmarkDragSpace space);

    void configure(Configuration configuration) { m_configuration = std::move(configuration); }
    // Whether a release at `location` would remove the dragged bookmark.
    bool canRemove(QPointF location) const;

private:
    QRectF stripInSpace() const;
    void moved();
    void phaseChanged();

    QWidget* m_strip;
    BookmarkDragSpace m_space;
    Configuration m_configuration;
    library::ObservationToken m_location;
    library::ObservationToken m_phase;
};

// Draws the carried image over the drag space, never taking the pointer, and plays the end of
// the drag: back to its source, into its place in the dock, or shrinking away when removed.
// Each end closes the drag once its flight is over, at the latest after a second.
class BookmarkDragOverlay final : public QWidget {
    Q_OBJECT
public:
    // Where the dragged item lands when it settles; none: where the artwork is.
    using Destination = std::function<std::optional<QPointF>(const BookmarkDragRequest&)>;

    BookmarkDragOverlay(std::shared_ptr<BookmarkDragSession> session, QWidget* space);
    ~BookmarkDragOverlay() override;

    void setDestination(Destination destination) { m_destination = std::move(destination); }
    void setFeedback(BookmarkAdditionPresentation* feedback) { m_feedback = feedback; }
    void setReduceMotion(std::function<bool()> reduced) { m_reduced = std::move(reduced); }
    // The picture of the item picked up.
    void carry(QPixmap picture);

    // The image's centre and scale as drawn now.
    QPointF drawnCenter() const { return m_center; }
    double drawnScale() const { return m_scale; }
    bool carrying() const { return m_carrying; }

    static constexpr double flightSeconds = 0.3;
    static constexpr double safetySeconds = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void play(BookmarkDragSession::Phase phase);
    void finish(const platform::Uuid& id);

    std::shared_ptr<BookmarkDragSession> m_session;
    Destination m_destination;
    BookmarkAdditionPresentation* m_feedback = nullptr;
    std::function<bool()> m_reduced;
    QPixmap m_picture;
    QPointF m_center;
    double m_scale = 1;
    bool m_carrying = false;
    std::optional<platform::Uuid> m_playing;
    std::optional<platform::Uuid> m_queued;
    // The centre and, as its size, the scale, on one spring.
    uikit::ChromeSpringAnimation* m_flight = nullptr;
    QTimer m_safety;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::bookmarks
