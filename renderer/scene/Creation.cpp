// Frames the user creates: a new tab beside the selected frame or in the middle of the view, or a
// page beside another, at the first free place of a small grid of candidates.
#include "renderer/scene/Scene.h"

#include <cmath>
#include <limits>

namespace plenix::scene {

namespace {

constexpr double kCreationGap = 40;
constexpr int kCandidates = 32;
constexpr int kCandidateColumns = 4;
constexpr double kBlankWidth = 1280;
constexpr double kBlankBody = 800;

bool usable_side(double side)
{
    return side >= 1 && side <= kCoordinateLimit;
}

bool usable_header(double header)
{
    return header >= 0 && header <= kMaxHeaderHeight;
}

// The body of a page area of the requested height: the rim it runs under the header is taken off.
double body_height(double header, double width, double height)
{
    const double rim = header > 0 ? std::min({width * 0.25, 4.0, height / 5}) : 0;
    return height - rim;
}

} // namespace

std::expected<std::optional<Rect>, SceneError> Scene::free_place(ScenePoint start, double width, double height,
    double gap, double margin)
{
    std::uint64_t budget = kFreePlaceBudget;
    std::expected<std::optional<Rect>, SceneError> found = std::nullopt;
    // Four columns to the right, eight rows downward.
    for (int i = 0; i < kCandidates; ++i) {
        const Rect c {start.x + (width + gap) * (i % kCandidateColumns),
            start.y + (height + gap) * (i / kCandidateColumns), width, height};
        const Rect probe {c.x - margin, c.y - margin, c.width + 2 * margin, c.height + 2 * margin};
        if (!valid_rect(c) || !valid_rect(probe)) {
            found = std::unexpected(SceneError::InvalidGeometry);
            break;
        }
        const auto occupied = index_.overlaps(probe, budget);
        if (!occupied)
            break;
        if (!*occupied) {
            found = c;
            break;
        }
    }
    placement_steps_ = kFreePlaceBudget - budget;
    return found;
}

std::expected<std::uint64_t, SceneError> Scene::insert_user_frame(const Rect& bounds, bool blank, double header)
{
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    if (highest_frame_id_ == last || highest_stacking_ == last || !selection_.reserve(selection_.size() + 1))
        return std::unexpected(SceneError::Capacity);
    Frame frame;
    frame.id = highest_frame_id_ + 1;
    frame.stacking = highest_stacking_ + 1;
    frame.bounds = bounds;
    frame.header_height = header;
    frame.kind = blank ? FrameKind::Blank : FrameKind::Webpage;
    const std::uint64_t id = frame.id;
    if (SceneResult inserted = insert(std::move(frame)); !inserted)
        return std::unexpected(inserted.error());
    return id;
}

std::expected<std::uint64_t, SceneError> Scene::create_frame(bool blank, const Rect& viewport, bool immediate,
    double header, double width, double height, double now)
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    if (!valid_rect(viewport) || !usable_header(header) || !std::isfinite(now))
        return std::unexpected(SceneError::InvalidGeometry);
    double body = kBlankBody;
    if (blank) {
        width = kBlankWidth;
    } else {
        if (!usable_side(width) || !usable_side(height))
            return std::unexpected(SceneError::InvalidGeometry);
        body = body_height(header, width, height);
        if (!(body >= 1))
            return std::unexpected(SceneError::InvalidGeometry);
    }
    const double total = header + body;

    ScenePoint start = centred(viewport, width, total);
    if (selection_.size() == 1) {
        std::uint64_t selected = 0;
        selection_.for_each([&](std::uint64_t id) { selected = id; });
        if (const Frame* frame = frames_.find(selected))
            start = {frame->bounds.right() + kCreationGap, frame->bounds.y};
    }
    // Where the frame goes when no candidate is free: it may then overlap others.
    const Rect fallback {start.x + kCreationGap, start.y + kCreationGap, width, total};
    if (!valid_rect(fallback))
        return std::unexpected(SceneError::InvalidGeometry);

    const auto free = free_place(start, width, total, kCreationGap, 0);
    if (!free)
        return std::unexpected(free.error());
    const Rect place = free->value_or(fallback);

    const auto id = insert_user_frame(place, blank, header);
    if (!id)
        return id;
    if (blank) {
        // The 1280 × 800 frame with 40-unit margins fills the view, at most at scale 1.
        stop_camera_motion();
        select(*id);
        const double scale = std::clamp(std::min(viewport.width / 1360, viewport.height / 968), kMinScale, 1.0);
        camera_ = {std::clamp(place.x - kCreationGap, -kCoordinateLimit, kCoordinateLimit),
            std::clamp(place.y - kCreationGap, -kCoordinateLimit, kCoordinateLimit), scale};
        return id;
    }
    if (SceneResult revealed = fit_frame(*id, viewport, FitMode::fill, immediate, now); !revealed)
        return std::unexpected(revealed.error());
    return id;
}

std::expected<std::uint64_t, SceneError> Scene::place_webpage(std::optional<std::uint64_t> anchor, const Rect& viewport,
    bool fit, double header, double width, double height, double gap)
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    if (!valid_rect(viewport) || !(gap >= 0 && gap <= kLinkGap) || !usable_header(header) || !usable_side(width)
        || !usable_side(height))
        return std::unexpected(SceneError::InvalidGeometry);
    const double body = body_height(header, width, height);
    if (!(body >= 1))
        return std::unexpected(SceneError::InvalidGeometry);
    const double total = header + body;

    ScenePoint start = centred(viewport, width, total);
    if (anchor) {
        const Frame* frame = frames_.find(*anchor);
        if (!frame)
            return std::unexpected(SceneError::MissingFrame);
        start = {frame->bounds.right() + gap, frame->bounds.y};
    }

    // Probes are the candidates grown by the gap, so the frame keeps at least that from every other.
    const auto place = free_place(start, width, total, gap, gap);
    if (!place)
        return std::unexpected(place.error());
    if (!*place)
        return std::unexpected(SceneError::Capacity);

    const auto id = insert_user_frame(**place, false, header);
    if (!id || !fit)
        return id;
    // The placement takes no clock, so the fit jumps rather than travels.
    if (SceneResult revealed = fit_frame(*id, viewport, FitMode::fill, true, 0); !revealed)
        return std::unexpected(revealed.error());
    return id;
}

} // namespace plenix::scene
