// Connecting frames, placing the frames opened from links beside their openers, and the
// reservations that keep places free for frames still to come.
#include "renderer/scene/Scene.h"

#include <algorithm>
#include <limits>

namespace plenix::scene {

namespace {

// attempts limits how often a place is moved down within one column, and budget limits the index
// search across all those attempts together.
struct ColumnRule {
    int attempts;
    std::uint64_t budget;
};

// Indexed by column number, so the length must agree with the 3 used in link_slot. The first
// column gets the most tries because it is the normal starting place.
constexpr ColumnRule kColumns[3] = {{24, 2048}, {4, 1024}, {4, 1024}};

// The probe is grown by 4 more at the bottom for the descent so that a body just below it is reached.
constexpr double kProbeSlack = 4;

} // namespace

SceneResult Scene::connect(std::uint64_t origin, std::uint64_t child, std::uint64_t order)
{
    const Frame* from = frames_.find(origin);
    const Frame* to = frames_.find(child);
    if (!from || !to)
        return std::unexpected(SceneError::MissingFrame);
    // A refusal by the connectors is passed on before the epoch or the revision moves.
    if (SceneResult inserted = connectors_.insert(*from, *to, order, frames_, index_); !inserted)
        return inserted;
    end_branch_motion();
    ++branch_epoch_;
    ++revision_;
    return {};
}

// Looks through three columns for a free place and returns it without inserting or reserving
// anything. Within a column the body slides down past whatever it overlaps until nothing is in the
// way.
std::expected<LinkSlot, SceneError> Scene::link_slot(std::uint64_t opener,
    const std::optional<LinkReservation>& preferred, double header, double width, double height)
{
    placement_steps_ = 0;
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    if (!(header >= 0 && header <= kMaxHeaderHeight))
        return std::unexpected(SceneError::InvalidGeometry);
    const Frame* frame = frames_.find(opener);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    const auto usable = [](double side) { return side >= 1 && side <= kCoordinateLimit; };
    if (!usable(width) || !usable(height))
        return std::unexpected(SceneError::InvalidGeometry);

    // Dividing by 5 here matches the quarter of the content taken below, so the body ends up at
    // the requested height. With header 40, width 400 and height 300, the rim is 4, the content
    // 296, the lift 36, the body 300 and the total 336.
    const double rim0 = header > 0 ? std::min({width * 0.25, 4.0, height / 5}) : 0;
    const double content = height - rim0;
    if (!(content >= 1))
        return std::unexpected(SceneError::InvalidGeometry);
    const double total = header + content;
    if (!within_limit(total))
        return std::unexpected(SceneError::InvalidGeometry);
    const double rim = header > 0 ? std::min({width * 0.25, 4.0, content * 0.25}) : 0;
    const double lift = header - rim;
    const double body_height = content + rim;

    const Rect body = frame->body();
    const Column column = connectors_.column(opener, body, frames_);

    // A reservation counts only while the opener's body and the requested size are exactly what
    // they were. Otherwise the search starts afresh in column 0.
    const bool honoured = preferred && preferred->opener_body == body && preferred->opener == opener
        && preferred->slot.width == width && preferred->slot.height == body_height && preferred->column < 3;
    const std::uint64_t first = honoured ? preferred->column : 0;

    for (std::uint64_t n = 0; n < 3; ++n) {
        // The columns wrap round, so a preferred column 2 is followed by 0 and then 1.
        const std::uint64_t k = (first + n) % 3;
        double y = 0;
        if (honoured && n == 0) {
            y = preferred->slot.y;
        } else {
            // Column 0 starts below column.bottom when there is one, and the others are centred on
            // the column. Places already reserved from the same opener body in this column push
            // the start further down.
            y = k == 0 && column.bottom ? *column.bottom + kLinkGap : column.center - body_height / 2;
            link_reservations_.for_each([&](std::uint64_t, const LinkReservation& r) {
                if (r.opener == opener && r.opener_body == body && r.column == k)
                    y = std::max(y, r.slot.bottom() + kLinkGap);
            });
        }
        const double x = column.x + (width + kLinkGap) * static_cast<double>(k);
        if (!within_limit(x) || !within_limit(x + width))
            continue;

        std::uint64_t budget = kColumns[k].budget;
        for (int attempt = 0; attempt < kColumns[k].attempts; ++attempt) {
            // The gap is added on all sides, so a neighbour closer than kLinkGap counts as an
            // overlap.
            const Rect probe {x - kLinkGap, y - kLinkGap, width + 2 * kLinkGap, body_height + 2 * kLinkGap};
            double lowest = y;
            const auto raise = [&](const Rect& r) {
                if (overlaps(r, probe))
                    lowest = std::max(lowest, r.bottom() + kLinkGap);
            };
            landings_.for_each([&](std::uint64_t, const Rect& r) { raise(r); });
            link_reservations_.for_each([&](std::uint64_t, const LinkReservation& r) { raise(r.slot); });
            const std::uint64_t before = budget;
            const Rect descent {probe.x, probe.y, probe.width, probe.height + kProbeSlack};
            // The walk covers the slightly taller descent box, and raise then tests against the
            // probe itself. The visitor always proceeds, so one walk gathers the lowest bottom
            // edge of all the frames it meets.
            const OverlapSearch search = index_.first_overlap(descent, budget, [&](std::uint64_t key) {
                if (key != opener)
                    if (const Frame* other = frames_.find(key))
                        raise(other->body());
                return Visit::proceed;
            });
            placement_steps_ += before - budget;
            // An unfinished search may have missed a frame, so the column is given up instead of
            // accepting a place that was not fully checked.
            if (search.outcome == OverlapSearch::Outcome::exhausted)
                break;
            // An overlapping rectangle ends below the top of the probe, so it pushes lowest past
            // y. Equality therefore means that the place is free. Otherwise y drops to the new
            // value and the test is repeated, since other frames may lie there.
            if (lowest == y) {
                const Rect slot {x, y, width, body_height};
                return LinkSlot {body, slot, opener, k, {x, y - lift, width, total}};
            }
            y = lowest;
        }
    }
    return std::unexpected(SceneError::Capacity);
}

// Failure is silent: with id 0, a full table, an id already held or no free place, nothing is
// stored. place_reserved_link then searches without a preference.
void Scene::reserve_link(std::uint64_t reservation, std::uint64_t opener, double header, double width, double height)
{
    if (reservation == 0 || link_reservations_.size() >= kMaxLinkReservations
        || link_reservations_.contains(reservation))
        return;
    const auto slot = link_slot(opener, std::nullopt, header, width, height);
    if (!slot || !link_reservations_.reserve(link_reservations_.size() + 1))
        return;
    link_reservations_.insert(reservation, {slot->opener_body, slot->slot, slot->opener, slot->column});
}

std::expected<std::uint64_t, SceneError> Scene::place_reserved_link(std::uint64_t reservation, std::uint64_t opener,
    double header, double width, double height)
{
    // The reservation is used up even when the placement then fails.
    std::optional<LinkReservation> preferred;
    // The reservation is copied and then erased before the search, because link_slot treats every
    // held slot as an obstacle and the frame would be pushed away from its own place.
    if (const LinkReservation* held = link_reservations_.find(reservation)) {
        preferred = *held;
        link_reservations_.erase(reservation);
    }
    const auto slot = link_slot(opener, preferred, header, width, height);
    if (!slot)
        return std::unexpected(slot.error());
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    // One more would wrap to 0, which is no valid frame id.
    if (highest_frame_id_ == last || highest_stacking_ == last)
        return std::unexpected(SceneError::Capacity);
    Frame frame;
    frame.id = highest_frame_id_ + 1;
    frame.stacking = highest_stacking_ + 1;
    frame.bounds = slot->frame;
    frame.header_height = header;
    frame.kind = FrameKind::Webpage;
    const std::uint64_t id = frame.id;
    if (SceneResult inserted = insert(std::move(frame)); !inserted)
        return std::unexpected(inserted.error());
    return id;
}

// Holds a place for a frame that is not in the scene yet, and link_slot steers round it. A 300 by
// 200 rect has a rim of 4, so the stored body starts 4 higher and is 204 high.
bool Scene::reserve_landing(std::uint64_t frame, const Rect& rect)
{
    if (landings_.size() >= kMaxLandings || frames_.contains(frame) || landings_.contains(frame)
        || !landings_.reserve(landings_.size() + 1))
        return false;
    // The body of a frame with a detached header: it runs under the header strip by the rim.
    const double rim = std::min({rect.width * 0.25, 4.0, rect.height * 0.25});
    landings_.insert(frame, {rect.x, rect.y - rim, rect.width, rect.height + rim});
    return true;
}

} // namespace plenix::scene
