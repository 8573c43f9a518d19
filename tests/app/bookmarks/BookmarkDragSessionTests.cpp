/*
 * Checks the state of one bookmark or tab drag, and the motion of a bookmark in flight. A session
 * takes a request from tracking to released and on to settling, removing or returning, and
 * tracking may also return directly; calls that do not fit the phase are ignored. Requests carry
 * random identifiers, so a late call about an earlier drag can be told from one about the current
 * drag. The flight cases are separate arithmetic that compares an arc's timing and sampled points
 * with figures worked out beforehand.
 */
#include "app/bookmarks/BookmarkDragSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace plenix::bookmarks {
namespace {

using Phase = BookmarkDragSession::Phase;

BookmarkFixture bookmark(const std::string& id)
{
    return {{id}, "Bookmark " + id, "https://" + id + ".example/", {}, nullptr};
}

std::vector<BookmarkFixture> dock(std::initializer_list<const char*> ids)
{
    std::vector<BookmarkFixture> list;
    for (const char* id : ids)
        list.push_back(bookmark(id));
    return list;
}

library::FrameNavigationFixture tab(const std::string& id)
{
    return {{id}, "Tab " + id, "Tab " + id, std::nullopt, library::FrameIdentity {}, {}, "https://" + id + ".example/"};
}

// Shared by the requests below. A second default-made identity stands for another plenix and must
// not equal this one.
const library::PlenixIdentity plenix;

// Records the whole dock order beside the dragged entry, because matches compares it with the dock
// it is given. index must be below entries.size(); it also becomes the session's first insertion.
BookmarkDragRequest bookmarkRequest(const std::vector<BookmarkFixture>& entries, std::size_t index)
{
    BookmarkDragRequest request;
    request.id = platform::Uuid::random();
    request.plenix = plenix;
    request.origin.value = entries[index];
    for (const auto& entry : entries)
        request.originalOrder.push_back(entry.id);
    request.originalIndex = std::ptrdiff_t(index);
    return request;
}

// The default argument is evaluated on each call, so requests built without an artwork hold
// different artwork objects. Order and index stay empty, and a tab drag therefore starts without
// an insertion.
BookmarkDragRequest tabRequest(const library::FrameNavigationFixture& entry,
    std::shared_ptr<SavedFrameArtwork> artwork = SavedFrameArtwork::create(library::FrameIdentity {},
        "https://a.example/", std::nullopt))
{
    BookmarkDragRequest request;
    request.id = platform::Uuid::random();
    request.plenix = plenix;
    request.origin.value = entry;
    request.tabArtwork = std::move(artwork);
    return request;
}

// A bookmark drag brought into `phase`, removal armed while it was tracking.
void into(BookmarkDragSession& session, Phase phase)
{
    // Entry b sits at index 1, which is why an insertion of 1 runs through the expected outcomes.
    session.start(bookmarkRequest(dock({"a", "b", "c"}), 1));
    // Arming must come before the phase changes, since it is accepted in tracking alone; the
    // beginRemoval call below depends on it.
    session.armRemoval(true);
    switch (phase) {
    case Phase::tracking:
        break;
    case Phase::released:
        session.release();
        break;
    case Phase::returning:
        session.returnToSource();
        break;
    case Phase::settling:
        session.release();
        session.settle();
        break;
    case Phase::removing:
        session.release();
        EXPECT_TRUE(session.beginRemoval());
        break;
    }
    // A fatal assertion returns from this helper only; the calling test carries on.
    ASSERT_EQ(session.phase(), phase);
}

TEST(BookmarkDragSession, startsIdleWithAZeroArtwork)
{
    BookmarkDragSession session;
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.phase(), Phase::tracking);
    EXPECT_EQ(session.insertion(), std::nullopt);
    EXPECT_FALSE(session.removalArmed());
    for (const QPointF point : {session.artwork().center(), session.artwork().location(), session.artwork().origin()})
        EXPECT_EQ(point, QPointF(0, 0));
    EXPECT_EQ(session.artwork().velocity(), QSizeF(0, 0));

    // Nothing acts without a request.
    session.release();
    session.settle();
    session.returnToSource();
    session.propose(2);
    session.armRemoval(true);
    EXPECT_FALSE(session.claimRejection());
    EXPECT_FALSE(session.beginRemoval());
    EXPECT_EQ(session.phase(), Phase::tracking);
    EXPECT_EQ(session.insertion(), std::nullopt);
    EXPECT_FALSE(session.removalArmed());
}

// Pairs six operations with five phases. A call that does not fit the phase is ignored without an
// error and leaves phase, arm and insertion as they were.
TEST(BookmarkDragSession, operationsActOnlyInTheirPhases)
{
    struct Outcome {
        Phase phase;
        // The arm survives the release, because beginRemoval needs it there, and is gone in
        // returning, settling and removing.
        bool armed;
        std::optional<std::ptrdiff_t> insertion;
    };
    const struct {
        const char* name;
        std::function<void(BookmarkDragSession&)> operation;
        // The outcome from tracking, released, returning, settling and removing.
        Outcome outcomes[5];
    } rows[] = {
        {"release", [](auto& s) { s.release(); },
            {{Phase::released, true, 1}, {Phase::released, true, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
        {"returnToSource", [](auto& s) { s.returnToSource(); },
            {{Phase::returning, false, 1}, {Phase::returning, false, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
        {"disarm", [](auto& s) { s.armRemoval(false); },
            {{Phase::tracking, false, 1}, {Phase::released, true, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
        {"beginRemoval", [](auto& s) { s.beginRemoval(); },
            {{Phase::tracking, true, 1}, {Phase::removing, false, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
        {"settle", [](auto& s) { s.settle(); },
            {{Phase::tracking, true, 1}, {Phase::settling, false, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
        // Five with three entries: the session stores what it is given.
        {"propose 5", [](auto& s) { s.propose(5); },
            {{Phase::tracking, true, 5}, {Phase::released, true, 1}, {Phase::returning, false, 1},
                {Phase::settling, false, 1}, {Phase::removing, false, 1}}},
    };
    // The order has to match the columns of outcomes, as both are indexed by p.
    const Phase phases[] = {Phase::tracking, Phase::released, Phase::returning, Phase::settling, Phase::removing};
    for (const auto& row : rows)
        for (std::size_t p = 0; p < 5; ++p) {
            BookmarkDragSession session;
            into(session, phases[p]);
            row.operation(session);
            const Outcome& expected = row.outcomes[p];
            const std::string where = std::string(row.name) + " from phase " + std::to_string(p);
            EXPECT_EQ(session.phase(), expected.phase) << where;
            EXPECT_EQ(session.removalArmed(), expected.armed) << where;
            EXPECT_EQ(session.insertion(), expected.insertion) << where;
            EXPECT_TRUE(session.isActive()) << where;
        }

    // Removal needs the arm and a bookmark.
    BookmarkDragSession session;
    // Released but never armed: beginRemoval refuses and the phase stays, so the drag can still
    // settle or return.
    session.start(bookmarkRequest(dock({"a", "b"}), 0));
    session.release();
    EXPECT_FALSE(session.beginRemoval());
    EXPECT_EQ(session.phase(), Phase::released);
    session.start(tabRequest(tab("t")));
    session.armRemoval(true);
    EXPECT_FALSE(session.removalArmed());
}

// claimRejection gives true to the first call in a drag and false afterwards. start renews it,
// takes the insertion from the request's original index and clears the arm.
TEST(BookmarkDragSession, startClearsTheLastDragAndRejectionIsClaimedOncePerDrag)
{
    BookmarkDragSession session;
    into(session, Phase::tracking);
    EXPECT_TRUE(session.claimRejection());
    EXPECT_FALSE(session.claimRejection());

    const auto entries = dock({"a", "b", "c", "d"});
    session.start(bookmarkRequest(entries, 3));
    EXPECT_EQ(session.insertion(), 3);
    EXPECT_FALSE(session.removalArmed());
    EXPECT_TRUE(session.claimRejection());
    EXPECT_FALSE(session.claimRejection());

    session.start(tabRequest(tab("t")));
    EXPECT_EQ(session.insertion(), std::nullopt);
    EXPECT_TRUE(session.claimRejection());
    session.cancel(std::nullopt);
    EXPECT_FALSE(session.claimRejection());
}

// cancel with an identifier ends that drag alone, so the late end of an earlier one cannot close
// its successor. With std::nullopt it ends whatever is running.
TEST(BookmarkDragSession, cancelEndsOnlyTheDragItNames)
{
    BookmarkDragSession session;
    const auto earlier = bookmarkRequest(dock({"a", "b"}), 0);
    session.start(earlier);
    session.release();
    session.settle();
    const auto current = tabRequest(tab("t"));
    session.start(current);
    session.propose(1);
    EXPECT_TRUE(session.claimRejection());

    session.cancel(earlier.id);
    EXPECT_EQ(session.request(), current);
    EXPECT_EQ(session.insertion(), 1);

    session.release();
    session.cancel(current.id);
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.insertion(), std::nullopt);
    // The phase reads its last value until the next drag.
    EXPECT_EQ(session.phase(), Phase::released);

    session.start(current);
    session.armRemoval(true);
    session.cancel(std::nullopt);
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(session.removalArmed());
}

TEST(BookmarkDragSession, matchesOnlyTheDragStillInProgress)
{
    const auto entries = dock({"a", "b", "c"});
    const auto tabs = std::vector {tab("t"), tab("u")};
    const auto dragged = bookmarkRequest(entries, 1);
    const auto carried = tabRequest(tabs[0]);
    BookmarkDragRequest otherArtwork = carried;
    // Equal arguments but a new object: requests compare the artwork by identity, and sameArtwork
    // below stays equal because it shares the pointer.
    otherArtwork.tabArtwork = SavedFrameArtwork::create(library::FrameIdentity {}, "https://a.example/", std::nullopt);
    const library::PlenixIdentity elsewhere;

    BookmarkDragSession bookmarks;
    bookmarks.start(dragged);
    BookmarkDragSession tabsSession;
    tabsSession.start(carried);

    // The results are computed while the table is built; the loop reports them by name. Another
    // drag's request fails on its random identifier although entry, order and index agree, and the
    // dock must agree in order too: b, a, c does not match a, b, c.
    const struct {
        const char* name;
        bool result;
        bool expected;
    } rows[] = {
        {"bookmark", bookmarks.matches(dragged, plenix, entries, true), true},
        {"bookmark while not enabled", bookmarks.matches(dragged, plenix, entries, false), false},
        {"bookmark on another plenix", bookmarks.matches(dragged, elsewhere, entries, true), false},
        {"bookmarks reordered", bookmarks.matches(dragged, plenix, dock({"b", "a", "c"}), true), false},
        {"bookmark added", bookmarks.matches(dragged, plenix, dock({"a", "b", "c", "d"}), true), false},
        {"empty dock", bookmarks.matches(dragged, plenix, std::vector<BookmarkFixture> {}, true), false},
        {"another drag's request", bookmarks.matches(bookmarkRequest(entries, 1), plenix, entries, true), false},
        {"a bookmark drag against tabs", bookmarks.matches(dragged, plenix, tabs, true), false},
        {"tab", tabsSession.matches(carried, plenix, tabs, true), true},
        {"tab while not enabled", tabsSession.matches(carried, plenix, tabs, false), false},
        {"tab equal but for its artwork", tabsSession.matches(otherArtwork, plenix, tabs, true), false},
        {"tab on another plenix", tabsSession.matches(carried, elsewhere, tabs, true), false},
        {"tab gone from the rail", tabsSession.matches(carried, plenix, std::vector {tabs[1]}, true), false},
        {"a tab drag against bookmarks", tabsSession.matches(carried, plenix, entries, true), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.expected) << row.name;
    EXPECT_FALSE(otherArtwork == carried);
    BookmarkDragRequest sameArtwork = carried;
    EXPECT_TRUE(sameArtwork == carried);
}

TEST(BookmarkDragSession, artworkKeepsThePickupOffsetAndEqualWritesNotifyNobody)
{
    BookmarkDragSession session;
    BookmarkDragArtwork& artwork = session.artwork();
    artwork.begin({100, 40}, {110, 50});
    EXPECT_EQ(artwork.center(), QPointF(100, 40));
    EXPECT_EQ(artwork.location(), QPointF(110, 50));
    // The pickup offset is (100 - 110, 40 - 50) = (-10, -10) and is added to each pointer
    // position, so (300, 200) puts the centre at (290, 190).
    artwork.move({300, 200}, {12, -3});
    EXPECT_EQ(artwork.center(), QPointF(290, 190));
    EXPECT_EQ(artwork.location(), QPointF(300, 200));
    EXPECT_EQ(artwork.velocity(), QSizeF(12, -3));

    int notices = 0;
    const auto count = [&] { ++notices; };
    const auto request = bookmarkRequest(dock({"a", "b"}), 1);
    session.start(request);
    session.propose(0);
    // Subscribed after the setup, so the changes made by start and the first propose are not
    // counted.
    const std::vector<library::ObservationToken> tokens = [&] {
        std::vector<library::ObservationToken> list;
        list.push_back(session.observedRequest().subscribe(count));
        list.push_back(session.observedPhase().subscribe(count));
        list.push_back(session.observedInsertion().subscribe(count));
        list.push_back(artwork.observedCenter().subscribe(count));
        list.push_back(artwork.observedLocation().subscribe(count));
        return list;
    }();
    session.propose(0);
    session.armRemoval(false);
    artwork.move({300, 200}, {12, -3});
    EXPECT_EQ(notices, 0);
    session.propose(2);
    EXPECT_EQ(notices, 1);
    // The same request again restores its own index: one notice, for the insertion only.
    session.start(request);
    EXPECT_EQ(notices, 2);
    // One point to the right changes both the centre and the location, which makes two notices.
    artwork.move({301, 200}, {12, -3});
    EXPECT_EQ(notices, 4);
}

TEST(BookmarkFlight, arcsFollowTheirWorkedFigures)
{
    // In the first row the ends are 360.555 apart and the arc rises 50.478, or 0.14 of that, above
    // the higher end. With gravity 2400 the speed is the root of 2 x 2400 x 50.478, 492.233;
    // 0.20510 s up and 0.45687 s down make 0.66197. The rise is held to at least 24 in the second
    // row and at most 80 in the third. The fourth keeps the apex at 24, and the fifth starts above
    // that, so it does not rise.
    const struct {
        QPointF from;
        QPointF to;
        double apex;
        double velocity;
        double flight;
        double ramp;
        double contact;
        double duration;
    } rows[] = {
        {{100, 500}, {400, 700}, 449.522, -492.233, 0.66197, 0.04, 0.76197, 1.08197},
        {{100, 100}, {100, 100}, 76, -339.411, 0.28284, 0.04, 0.38284, 0.70284},
        {{50, 300}, {1000, 300}, 220, -619.677, 0.51640, 0.04, 0.61640, 0.93640},
        {{100, 600}, {140, 40}, 24, -1662.769, 0.80829, 0.04, 0.90829, 1.22829},
        {{100, 10}, {300, 20}, 10, 0, 0.09129, 0.02282, 0.17411, 0.49411},
        {{0, 0}, {0, 0}, 0, 0, 0, 0, 0.06, 0.38},
    };
    for (const auto& row : rows) {
        const BookmarkFlightAnimation animation(row.from, row.to);
        const auto where = std::to_string(row.from.x()) + "," + std::to_string(row.from.y());
        EXPECT_NEAR(animation.trajectory.verticalVelocity, row.velocity, 1e-3) << where;
        EXPECT_NEAR(animation.trajectory.duration, row.flight, 1e-5) << where;
        // The ramp is 0.04 s, or a quarter of a short flight: 0.09129 / 4 = 0.02282. Contact
        // follows a 0.06 s delay, the ramp and the flight, 0.06 + 0.04 + 0.66197 = 0.76197, and
        // the animation runs 0.32 s longer.
        EXPECT_NEAR(animation.ramp, row.ramp, 1e-5) << where;
        EXPECT_NEAR(animation.contactTime, row.contact, 1e-5) << where;
        EXPECT_NEAR(animation.duration, row.duration, 1e-5) << where;
        // The arc tops out at the apex, u / g seconds in.
        const double rise = -animation.trajectory.verticalVelocity / BookmarkFlight::gravity;
        const double apex =
            row.from.y() + animation.trajectory.verticalVelocity * rise + 0.5 * BookmarkFlight::gravity * rise * rise;
        EXPECT_NEAR(apex, row.apex, 1e-3) << where;
    }
}

TEST(BookmarkFlight, samplesDelayRampLandAndBounce)
{
    const BookmarkFlightAnimation flight({100, 500}, {400, 700});
    // Samples take a share of the duration, not seconds. 0.5 x 1.08197 is 0.540985 s; less the
    // 0.06 delay and half the 0.04 ramp, 0.460985 s have been flown, a share of 0.69638, and x =
    // 100 + 300 x 0.69638 = 308.915. Progress eases that share: three times its square less twice
    // its cube is 0.77943.
    const auto half = flight.sample(0.5);
    EXPECT_NEAR(half.point.x(), 308.915, 1e-3);
    EXPECT_NEAR(half.point.y(), 528.096, 1e-3);
    EXPECT_NEAR(half.progress, 0.77943, 1e-5);
    EXPECT_EQ(half.bounce, 0);

    const auto landed = flight.sample(0.75);
    EXPECT_EQ(landed.point, QPointF(400, 700));
    EXPECT_EQ(landed.progress, 1);
    // 0.75 x 1.08197 is 0.81148 s, which is 0.04951 s past the contact at 0.76197, so the landing
    // bounce is under way.
    const double intoLanding = 0.75 * flight.duration - flight.contactTime;
    EXPECT_NEAR(intoLanding, 0.04951, 1e-5);
    EXPECT_NEAR(landed.bounce, flight.bounce.value(intoLanding), 1e-12);
    EXPECT_NE(landed.bounce, 0);

    // The start delay: still at the origin while the take-off bounce rises.
    const double delayShare = 0.03 / flight.duration;
    const auto waiting = flight.sample(delayShare);
    EXPECT_EQ(waiting.point, QPointF(100, 500));
    EXPECT_EQ(waiting.progress, 0);
    EXPECT_NEAR(waiting.bounce, 0.05, 1e-9);
    EXPECT_EQ(flight.sample(-1).point, QPointF(100, 500));
    // NaN fails every ordered comparison, so a plain range check could let it through into the
    // point.
    EXPECT_EQ(flight.sample(std::nan("")).point, QPointF(100, 500));

    // At and past the end: at rest, even where the landing bounce would still run.
    for (double p : {1.0, 1.5}) {
        const auto end = flight.sample(p);
        EXPECT_EQ(end.point, QPointF(400, 700));
        EXPECT_EQ(end.progress, 1);
        EXPECT_EQ(end.bounce, 0);
    }
    // The bounce is still running just before the end, so the rest at 1 comes from reaching the
    // end and not from the bounce dying out.
    EXPECT_NE(flight.sample(0.999).bounce, 0);

    // No length at all: the origin until the delay is over, then the destination, no NaN.
    const BookmarkFlightAnimation still({0, 0}, {0, 0});
    // 0.05 and 0.07 s lie on either side of the 0.06 s delay. The flight time is zero here, so
    // dividing by it would give NaN.
    const auto before = still.sample(0.05 / still.duration);
    EXPECT_EQ(before.point, QPointF(0, 0));
    EXPECT_EQ(before.progress, 0);
    const auto after = still.sample(0.07 / still.duration);
    EXPECT_EQ(after.point, QPointF(0, 0));
    EXPECT_EQ(after.progress, 1);
    EXPECT_FALSE(std::isnan(after.bounce));
}

} // namespace
} // namespace plenix::bookmarks
