#pragma once

// The window's one bookmark drag: what is carried (a tab of the rail or a bookmark of the dock),
// the phase of the drag, the insertion the dock proposes, whether a release would remove the
// bookmark, and the carried image's geometry. It decides nothing itself: the drag source, the
// dock, its drop target and the overlay drive it, and every operation checks the state it
// needs and otherwise does nothing, so late, doubled or out-of-order calls are harmless. And the
// one curve every flight of the window follows. Main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/bookmarks/SavedFrameArtwork.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/Identity.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/uikit/ChromeMotion.h"
#include "platform/Uuid.h"

#include <QPointF>
#include <QSizeF>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace plenix::bookmarks {

struct BookmarkDragRequest {
    // A tab of the rail, or a bookmark of the dock.
    struct Origin {
        std::variant<library::FrameNavigationFixture, BookmarkFixture> value;
        const library::FrameNavigationFixture* tab() const
        {
            return std::get_if<library::FrameNavigationFixture>(&value);
        }
        const BookmarkFixture* bookmark() const { return std::get_if<BookmarkFixture>(&value); }
        friend bool operator==(const Origin&, const Origin&) = default;
    };

    platform::Uuid id;
    library::PlenixIdentity plenix;
    Origin origin;
    // A bookmark drag: the dock's ids in order when it began, and the bookmark's index there.
    std::vector<BookmarkFixture::ID> originalOrder;
    std::optional<std::ptrdiff_t> originalIndex;
    // A tab drag: the artwork its bookmark will carry, compared by identity.
    std::shared_ptr<SavedFrameArtwork> tabArtwork;

    friend bool operator==(const BookmarkDragRequest&, const BookmarkDragRequest&) = default;
};

// The end of the dock toward which edge scrolling runs.
enum class BookmarkScrollEdge { leading, trailing };

// Where the carried image is, in the window's drag space. The pickup offset is kept so that the
// image does not jump under the pointer.
class BookmarkDragArtwork {
public:
    QPointF center() const { return m_center.get(); }
    QPointF location() const { return m_location.get(); }
    QSizeF velocity() const { return m_velocity.get(); }
    QPointF origin() const { return m_origin.get(); }

    const library::Observable<QPointF>& observedCenter() const { return m_center; }
    const library::Observable<QPointF>& observedLocation() const { return m_location; }

    void begin(QPointF origin, QPointF pickup);
    void move(QPointF location, QSizeF velocity);

private:
    library::Observable<QPointF> m_center;
    library::Observable<QPointF> m_location;
    library::Observable<QSizeF> m_velocity {QSizeF(0, 0)};
    library::Observable<QPointF> m_origin;
    library::Observable<QPointF> m_pickup;
};

class BookmarkDragSession {
public:
    enum class Phase { tracking, released, returning, settling, removing };

    BookmarkDragSession() = default;
    BookmarkDragSession(const BookmarkDragSession&) = delete;
    BookmarkDragSession& operator=(const BookmarkDragSession&) = delete;

    // The observing reads.
    const std::optional<BookmarkDragRequest>& request() const { return m_request.get(); }
    Phase phase() const { return m_phase.get(); }
    std::optional<std::ptrdiff_t> insertion() const { return m_insertion.get(); }
    bool removalArmed() const { return m_removalArmed.get(); }
    bool isActive() const { return request().has_value(); }
    BookmarkDragArtwork& artwork() { return m_artwork; }
    const BookmarkDragArtwork& artwork() const { return m_artwork; }

    const library::Observable<std::optional<BookmarkDragRequest>>& observedRequest() const { return m_request; }
    const library::Observable<Phase>& observedPhase() const { return m_phase; }
    const library::Observable<std::optional<std::ptrdiff_t>>& observedInsertion() const { return m_insertion; }
    const library::Observable<bool>& observedRemovalArmed() const { return m_removalArmed; }

    void start(BookmarkDragRequest request);
    void release();
    void returnToSource();
    void armRemoval(bool armed);
    bool beginRemoval();
    void settle();
    // Stored as given: the dock computes and bounds the index.
    void propose(std::optional<std::ptrdiff_t> index);
    // True once per drag: the first caller reports the rejection.
    bool claimRejection();
    // No id ends whatever drag is held; an id only that drag. Phase and artwork stay.
    void cancel(const std::optional<platform::Uuid>& id);

    // The drag in progress is `request`, on `plenix`, and its tab is still among `entries`.
    bool matches(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix,
        const std::vector<library::FrameNavigationFixture>& entries, bool enabled) const;
    // The drag in progress is `request`, a bookmark of `plenix`'s dock, and the dock is still in
    // the order the drag began with and holds the bookmark.
    bool matches(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix,
        const std::vector<BookmarkFixture>& bookmarks, bool enabled) const;

private:
    bool holds(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix, bool enabled) const;
    bool bookmarkDrag() const;

    library::Observable<std::optional<BookmarkDragRequest>> m_request;
    library::Observable<Phase> m_phase {Phase::tracking};
    library::Observable<std::optional<std::ptrdiff_t>> m_insertion;
    library::Observable<bool> m_removalArmed;
    library::Observable<bool> m_reportedRejection;
    BookmarkDragArtwork m_artwork;
};

// A ballistic arc under 2,400 pt/s² from origin to destination, its apex a little above the
// higher end but kept off the window's top 24 points. y grows downward.
struct BookmarkFlight {
    QPointF origin;
    QPointF destination;
    double duration = 0;         // seconds
    double verticalVelocity = 0; // points per second, at the start; zero or negative

    static constexpr double gravity = 2400;
    static constexpr double topMargin = 24;

    BookmarkFlight(QPointF origin, QPointF destination);
};

// The arc with its timing: a 0.06 s delay, a ramp up and down, and the artwork bounce played at
// take-off and at landing.
struct BookmarkFlightAnimation {
    struct Sample {
        QPointF point;
        double progress = 0; // eased share of the flight done
        double bounce = 0;
    };

    static constexpr double startDelay = 0.06;

    BookmarkFlight trajectory;
    uikit::KeyframeTimeline bounce;
    double ramp = 0;
    double contactTime = 0;
    double duration = 0;

    BookmarkFlightAnimation(QPointF origin, QPointF destination);

    // Pure: p is the share of `duration` elapsed; p ≥ 1 is the destination at rest.
    Sample sample(double p) const;
};

} // namespace plenix::bookmarks
