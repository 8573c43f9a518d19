/*
 * Turns calls from the pointer, the dock and the overlay into guarded changes of observable state,
 * and computes the curve that flying artwork follows. A drag starts in tracking, moves to
 * released, and from there ends in returning, settling or removing; returning can also be entered
 * straight from tracking. Ending a drag clears the request but leaves the phase behind, so the
 * transitions test for a request as well as a phase. The flight half first solves an arc for its
 * launch speed and duration, then maps a share of elapsed time to a point on it.
 */
#include "app/bookmarks/BookmarkDragSession.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace plenix::bookmarks {

void BookmarkDragArtwork::begin(QPointF origin, QPointF pickup)
{
    m_origin.set(origin);
    m_pickup.set(pickup);
    m_center.set(origin);
    m_location.set(pickup);
    // Clears the speed left by the previous drag, since cancelling does not touch the artwork.
    m_velocity.set(QSizeF(0, 0));
}

void BookmarkDragArtwork::move(QPointF location, QSizeF velocity)
{
    m_location.set(location);
    // With origin (100, 50) and pickup (110, 55), a pointer at (130, 70) puts the centre at (120,
    // 65).
    m_center.set(location + m_origin.peek() - m_pickup.peek());
    m_velocity.set(velocity);
}

void BookmarkDragSession::start(BookmarkDragRequest request)
{
    // The phase may still be the last drag's end, so it is reset before the new request is stored.
    m_phase.set(Phase::tracking);
    // Read before the request is moved from on the next line.
    const auto index = request.originalIndex;
    m_request.set(std::move(request));
    m_insertion.set(index);
    m_removalArmed.set(false);
    m_reportedRejection.set(false);
}

bool BookmarkDragSession::bookmarkDrag() const
{
    return m_request.peek() && m_request.peek()->origin.bookmark();
}

void BookmarkDragSession::release()
{
    if (m_request.peek() && m_phase.peek() == Phase::tracking)
        m_phase.set(Phase::released);
}

void BookmarkDragSession::returnToSource()
{
    if (!m_request.peek() || (m_phase.peek() != Phase::tracking && m_phase.peek() != Phase::released))
        return;
    m_removalArmed.set(false);
    m_phase.set(Phase::returning);
}

void BookmarkDragSession::armRemoval(bool armed)
{
    if (bookmarkDrag() && m_phase.peek() == Phase::tracking)
        m_removalArmed.set(armed);
}

bool BookmarkDragSession::beginRemoval()
{
    // Arming is refused once tracking ends, so the flag tested here is the one that stood at the
    // release.
    if (!bookmarkDrag() || m_phase.peek() != Phase::released || !m_removalArmed.peek())
        return false;
    m_removalArmed.set(false);
    m_phase.set(Phase::removing);
    return true;
}

void BookmarkDragSession::settle()
{
    if (!m_request.peek() || m_phase.peek() != Phase::released)
        return;
    m_removalArmed.set(false);
    m_phase.set(Phase::settling);
}

void BookmarkDragSession::propose(std::optional<std::ptrdiff_t> index)
{
    if (m_request.peek() && m_phase.peek() == Phase::tracking)
        m_insertion.set(index);
}

bool BookmarkDragSession::claimRejection()
{
    if (!m_request.peek() || m_reportedRejection.peek())
        return false;
    m_reportedRejection.set(true);
    return true;
}

void BookmarkDragSession::cancel(const std::optional<platform::Uuid>& id)
{
    // A late cancel carrying an earlier drag's id leaves a newer drag alone.
    if (id && (!m_request.peek() || m_request.peek()->id != *id))
        return;
    m_request.set(std::nullopt);
    m_insertion.set(std::nullopt);
    m_removalArmed.set(false);
    m_reportedRejection.set(false);
}

bool BookmarkDragSession::holds(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix,
    bool enabled) const
{
    return enabled && m_request.peek() == request && request.plenix == plenix;
}

bool BookmarkDragSession::matches(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix,
    const std::vector<library::FrameNavigationFixture>& entries, bool enabled) const
{
    if (!holds(request, plenix, enabled))
        return false;
    const auto* tab = request.origin.tab();
    return tab && std::ranges::any_of(entries, [&](const auto& entry) { return entry.id == tab->id; });
}

bool BookmarkDragSession::matches(const BookmarkDragRequest& request, const library::PlenixIdentity& plenix,
    const std::vector<BookmarkFixture>& bookmarks, bool enabled) const
{
    if (!holds(request, plenix, enabled))
        return false;
    const auto* bookmark = request.origin.bookmark();
    if (!bookmark || bookmarks.empty())
        return false;
    // Compares ids only, in order: an entry added, removed or moved since pickup fails the match,
    // while other changes to an entry do not.
    if (!std::ranges::equal(bookmarks, request.originalOrder, {}, &BookmarkFixture::id))
        return false;
    return std::ranges::any_of(bookmarks, [&](const auto& entry) { return entry.id == bookmark->id; });
}

BookmarkFlight::BookmarkFlight(QPointF from, QPointF to)
    : origin(from)
    , destination(to)
{
    const double distance = std::hypot(to.x() - from.x(), to.y() - from.y());
    // Lift is 14% of the distance, held to 24 to 80 points: 100 points apart gives 24, 400 gives
    // 56, 1000 gives 80.
    double lift = 0.14 * distance;
    // Not a number counts as below the range.
    if (!(lift >= 24))
        lift = 24;
    lift = std::min(lift, 80.0);
    const double top = std::min(from.y(), to.y());
    double apexY = top - lift;
    // With the higher end at y 30 and a lift of 24, the apex would be 6 and is lowered to 24; an
    // end at y 10 is itself the apex.
    if (!(apexY >= topMargin))
        apexY = top > topMargin ? topMargin : top;
    const double rise = std::max(0.0, from.y() - apexY);
    const double fall = std::max(0.0, to.y() - apexY);
    const double launch = std::sqrt(2 * gravity * rise);
    verticalVelocity = -launch;
    duration = (launch + std::sqrt(2 * gravity * fall)) / gravity;
}

BookmarkFlightAnimation::BookmarkFlightAnimation(QPointF origin, QPointF destination)
    : trajectory(origin, destination)
    , bounce(uikit::ChromeMotion::artworkBounce())
{
    // A 0.1 s arc ramps for 0.025 s; from 0.16 s up the ramp stays 0.04 s.
    ramp = std::min(0.25 * trajectory.duration, 0.04);
    contactTime = trajectory.duration + startDelay + ramp;
    duration = contactTime + bounce.duration();
}

BookmarkFlightAnimation::Sample BookmarkFlightAnimation::sample(double p) const
{
    const QPointF& from = trajectory.origin;
    const QPointF& to = trajectory.destination;
    if (p >= 1)
        return {to, 1, 0};
    const double share = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
    const double elapsed = share * duration;
    const double flight = elapsed - startDelay;
    const double d = trajectory.duration;
    const double r = ramp;
    double g;
    // Speed climbs linearly over r, holds at 1/d, then falls over r, so the trip takes d + r. With
    // d = 0.4 and r = 0.04, the pieces meet at g = 0.05 and g = 0.95. When d is 0, the first two
    // branches catch every case before any division.
    if (flight <= 0)
        g = 0;
    else if (flight >= d + r)
        g = 1;
    else if (flight < r)
        g = flight * flight / (2 * d * r);
    else if (flight <= d)
        g = (flight - r / 2) / d;
    else
        g = 1 - (d + r - flight) * (d + r - flight) / (2 * d * r);

    // The bounce runs from the start, delay included, and restarts from zero at contact, cutting
    // off any take-off bounce still playing.
    const double bounceTime = elapsed >= contactTime ? elapsed - contactTime : elapsed;
    const double bounceValue = bounceTime < bounce.duration() ? bounce.value(bounceTime) : 0;

    QPointF point = to;
    if (g < 1) {
        const double travelled = std::max(0.0, g);
        const double tau = d * travelled;
        point = QPointF(from.x() + (to.x() - from.x()) * travelled,
            from.y() + trajectory.verticalVelocity * tau + 0.5 * BookmarkFlight::gravity * tau * tau);
    }
    const double t = std::clamp(g, 0.0, 1.0);
    // Progress is smoothed separately from position: g = 0.25 reports about 0.156.
    return {point, t * t * (3 - 2 * t), bounceValue};
}

} // namespace plenix::bookmarks
