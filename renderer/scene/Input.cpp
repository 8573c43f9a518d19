// Pointer input: the gesture state machine, hit tests and the scroll-wheel recipient.
#include "renderer/scene/Scene.h"

#include <cmath>
#include <new>

namespace plenix::scene {

namespace {

bool half_open_contains(const Rect& r, ScenePoint p)
{
    return contains(r, p.x, p.y);
}

bool usable_point(double x, double y)
{
    return within_limit(x) && within_limit(y);
}

// The body, or the grab band of a detached header, holds the point.
bool chrome_contains(const Frame& frame, ScenePoint p, double scale)
{
    return half_open_contains(frame.body(), p)
        || (frame.has_detached_header() && half_open_contains(frame.grab_band(scale), p));
}

} // namespace

// The returned state is 1 for the scene itself, 2 for nobody and page + 2 for a page, so page 3 is
// stored as 5 and cannot be mistaken for the two fixed values. State 0 means no gesture has begun
// yet.
std::uint64_t gesture_recipient(std::uint64_t state, std::uint64_t page, bool to_plenix, bool begins)
{
    if (begins)
        return page == 0 || to_plenix ? 1 : page + 2;
    // A continuation of a gesture that never began here goes nowhere.
    return state == 0 ? 2 : state;
}

// A gesture whose page goes away turns to 2, so the rest of its events reach nobody instead of a
// new recipient. The test for state > 2 matters for huge page values, where page + 2 wraps round
// and could equal 1.
std::uint64_t gesture_remove(std::uint64_t state, std::uint64_t page)
{
    return state > 2 && state == page + 2 ? 2 : state;
}

// With an attached header the body is the plain rectangle below it. With a detached header it is
// the content area with rounded corners, so a point near a corner can miss.
bool contains_body(const Frame& frame, ScenePoint p)
{
    if (frame.kind == FrameKind::Blank)
        return false;
    const Rect& b = frame.bounds;
    const double hh = frame.header_height;
    if (!frame.has_detached_header())
        return b.x <= p.x && p.x < b.x + b.width && b.y + hh <= p.y && p.y < b.y + b.height;
    if (p.y < b.y + hh)
        return false;
    const Rect area = frame.content_area();
    // The corner radius is 20, or half the shorter side when the area is too small for that.
    const double m = std::min({area.width / 2, 20.0, area.height / 2});
    const double a = area.width / 2;
    const double h = area.height / 2;
    // dx and dy measure how far the point lies past the centres of the corner arcs, and are 0
    // between them. In a 100 by 60 area at the origin, point (98, 2) gives 18 and 18, and 648 >
    // 400 is outside. Point (98, 30) gives 18 and 0, and 324 is inside.
    const double dx = std::max(std::fabs(p.x - (area.x + a)) + m - a, 0.0);
    const double dy = std::max(std::fabs(p.y - (area.y + h)) + m - h, 0.0);
    return dx * dx + dy * dy <= m * m;
}

// For pan, zoom and pointer_move the result tells whether the step succeeded. The other handled
// types return true even when the event had no effect, such as a press during a gesture. A type
// without a case returns false.
bool Scene::event(std::uint32_t type, std::uint32_t flags, double x, double y, double value)
{
    switch (static_cast<SceneEvent>(type)) {
    case SceneEvent::pan:
        return pan(x, y).has_value();
    case SceneEvent::zoom:
        return zoom(value, x, y).has_value();
    case SceneEvent::pointer_down:
        pointer_down((flags & kPointerExtend) != 0, (flags & kPointerPan) != 0, x, y);
        return true;
    case SceneEvent::pointer_move:
        return pointer_move(x, y).has_value();
    case SceneEvent::pointer_up:
        (void)end_pointer();
        return true;
    case SceneEvent::cancel:
        cancel();
        return true;
    case SceneEvent::reset_camera:
        // A pan gesture computes the camera from the one it started with, so a reset in the middle
        // would be undone by the next move.
        if (!gesture_) {
            stop_camera_motion();
            camera_ = Camera {};
            ++revision_;
        }
        return true;
    }
    return false;
}

void Scene::pointer_down(bool extend, bool pan, double x, double y)
{
    // One gesture runs at a time, and a second press is ignored until the first has ended.
    if (gesture_ || !usable_point(x, y))
        return;
    if (pan) {
        stop_camera_motion();
        // The camera at the press is kept, both as the base for each move and as the state that
        // cancel restores.
        gesture_ = PanGesture {camera_, {x, y}};
        return;
    }
    begin_selection_gesture(extend, hit(x, y), x, y);
}

// Callers must have checked that no gesture is running. An extending press on a frame toggles its
// selection and starts no gesture, a plain press on a frame starts a move of the selection, and a
// press elsewhere starts a marquee.
void Scene::begin_selection_gesture(bool extend, std::optional<std::uint64_t> hit, double x, double y)
{
    ++branch_epoch_;
    focused_tab_.reset();
    tab_fit_.reset();
    link_reveal_.active = false;
    travel_.reset();

    if (hit && frames_.contains(*hit)) {
        const std::uint64_t f = *hit;
        if (extend) {
            // When the erase finds nothing the frame was not selected, and it is added if there is
            // room.
            if (!selection_.erase(f) && selection_.reserve(selection_.size() + 1))
                selection_.insert(f);
            ++revision_;
            return;
        }
        MoveGesture move;
        if (selection_.contains(f)) {
            // Pressing one of several selected frames keeps them all, so that the group can be
            // dragged. If no drag follows, end_pointer narrows the selection to the pressed frame.
            move.pressed_member = selection_.size() > 1;
        } else {
            IdSet only;
            if (!only.reserve(1))
                throw std::bad_alloc();
            only.insert(f);
            selection_ = std::move(only);
        }
        move.start = {x, y};
        move.pressed = f;
        move.items.reserve(selection_.size());
        selection_.for_each([&](std::uint64_t id) {
            const Frame* frame = frames_.find(id);
            if (!frame)
                return;
            // Two rectangles are kept for each frame: the stored bounds, which cancel puts back,
            // and the presented ones, from which the drag starts so that the frame does not jump
            // under the pointer.
            const std::optional<Frame> shown = presented_frame(id);
            move.items.push_back({frame->bounds, shown ? shown->bounds : frame->bounds, id});
        });
        gesture_ = std::move(move);
    } else {
        MarqueeGesture marquee;
        marquee.extend = extend;
        marquee.start = {x, y};
        // The selection at the press is saved before it is cleared. An extending marquee adds it
        // to what it finds, and cancel restores it.
        marquee.initial.reserve(selection_.size());
        selection_.for_each([&](std::uint64_t id) { marquee.initial.push_back(id); });
        if (!extend)
            selection_.clear();
        gesture_ = std::move(marquee);
    }
    ++revision_;
}

// The caller names the pressed frame, and no hit test is made. A true result does not promise a
// gesture, since an extending press just toggles the selection.
bool Scene::press_displayed_frame(std::uint64_t frame, bool extend, double x, double y)
{
    if (gesture_ || !usable_point(x, y) || !frames_.contains(frame))
        return false;
    begin_selection_gesture(extend, frame, x, y);
    return true;
}

SceneResult Scene::pointer_move(double x, double y)
{
    if (!usable_point(x, y))
        return std::unexpected(SceneError::InvalidGeometry);
    if (!gesture_)
        return {};
    if (auto* marquee = std::get_if<MarqueeGesture>(&*gesture_))
        return marquee_step(*marquee, x, y);
    if (auto* move = std::get_if<MoveGesture>(&*gesture_))
        return move_step(*move, x, y);
    if (const auto* resize = std::get_if<ResizeGesture>(&*gesture_))
        return resize_step(*resize, x, y);
    // Pan is the last alternative. std::get throws on another one, so a new gesture type needs its
    // own branch above.
    const auto& pan = std::get<PanGesture>(*gesture_);
    const Camera& start = pan.start_camera;
    // Computed from the start camera and not from the last step, so rounding does not build up. A
    // drag of 50 points to the right at scale 2 lowers the camera's x by 25.
    const Camera moved {start.x - (x - pan.start.x) / start.scale, start.y - (y - pan.start.y) / start.scale,
        start.scale};
    if (!within_limit(moved.x) || !within_limit(moved.y))
        return std::unexpected(SceneError::InvalidGeometry);
    if (moved != camera_) {
        camera_ = moved;
        ++revision_;
    }
    return {};
}

SceneResult Scene::marquee_step(MarqueeGesture& marquee, double x, double y)
{
    // The threshold holds until the first real step. After that the band follows the pointer even
    // when it comes back near the start.
    if (!marquee.started && std::hypot(x - marquee.start.x, y - marquee.start.y) < kDragThreshold)
        return {};
    const double s = camera_.scale;
    const Rect view {std::min(marquee.start.x, x), std::min(marquee.start.y, y), std::fabs(x - marquee.start.x),
        std::fabs(y - marquee.start.y)};
    const ScenePoint origin = to_plenix(view.x, view.y);
    const ScenePoint under = to_plenix(x, y);
    if (!usable_point(origin.x, origin.y) || !usable_point(under.x, under.y))
        return std::unexpected(SceneError::InvalidGeometry);
    const Rect area {origin.x, origin.y, view.width / s, view.height / s};
    // Grown downward so that frames whose detached header lies in the band are found.
    const Rect probe {area.x, area.y, area.width, area.height + 44 / s + 4};
    const QueryResult found = presented_hits(StrictOverlap {probe});

    // The new selection is built aside, so a failed reservation leaves the current one in place.
    IdSet selection;
    if (!selection.reserve(found.keys.size() + (marquee.extend ? marquee.initial.size() : 0)))
        return std::unexpected(SceneError::Capacity);
    for (const std::uint64_t key : found.keys) {
        const std::optional<Frame> shown = presented_frame(key);
        if (!shown)
            continue;
        // The index answered for the enlarged probe, so each candidate is tested again against the
        // band itself, by its body and by its detached header.
        if (overlaps(shown->body(), area) || (shown->has_detached_header() && overlaps(shown->grab_band(s), area)))
            selection.insert(key);
    }
    if (marquee.extend) {
        for (const std::uint64_t id : marquee.initial)
            selection.insert(id);
    }
    // The selection is replaced at each step, so frames that the band no longer touches drop out
    // unless they were in the initial set of an extending marquee.
    selection_ = std::move(selection);
    marquee.started = true;
    marquee.rect = view;
    ++revision_;
    return {};
}

// All target rectangles are checked before the first is written, so the group moves together or
// stays where it is. Distances are divided by the scale: 30 points at scale 0.5 move a frame by
// 60.
SceneResult Scene::move_step(MoveGesture& move, double x, double y)
{
    const double dx = x - move.start.x;
    const double dy = y - move.start.y;
    if (!move.moved && std::hypot(dx, dy) < kDragThreshold)
        return {};
    const double s = camera_.scale;
    std::vector<Rect> placed;
    placed.reserve(move.items.size());
    for (const MoveItem& item : move.items) {
        const Rect r {item.presented.x + dx / s, item.presented.y + dy / s, item.presented.width,
            item.presented.height};
        if (!valid_rect(r))
            return std::unexpected(SceneError::InvalidGeometry);
        placed.push_back(r);
    }
    end_branch_motion();
    for (std::size_t i = 0; i < move.items.size(); ++i) {
        const std::uint64_t id = move.items[i].frame;
        Frame* frame = frames_.find(id);
        if (!frame)
            continue;
        frame->bounds = placed[i];
        connectors_.moved(index_, id, placed[i]);
        mark_changed(id);
    }
    move.moved = true;
    ++revision_;
    return {};
}

// A press that never became a drag returns true with the pressed frame, which lets the caller
// treat it as a click. A finished drag, resize, marquee or pan returns the empty result.
PointerEnd Scene::end_pointer()
{
    if (!gesture_)
        return {};
    Gesture gesture = std::move(*gesture_);
    gesture_.reset();
    if (std::holds_alternative<MarqueeGesture>(gesture)) {
        ++revision_;
        return {};
    }
    if (const auto* resize = std::get_if<ResizeGesture>(&gesture)) {
        // The frame counts as changed only if the resize left it with other bounds than it had at
        // the start.
        const Frame* frame = frames_.find(resize->frame);
        if (frame && frame->bounds != resize->stored)
            changed(resize->frame);
        return {};
    }
    if (const auto* move = std::get_if<MoveGesture>(&gesture); move && !move->moved) {
        if (move->pressed_member && frames_.contains(move->pressed)) {
            IdSet only;
            if (only.reserve(1)) {
                only.insert(move->pressed);
                selection_ = std::move(only);
            }
            ++revision_;
        }
        return {true, move->pressed};
    }
    return {};
}

// The index supplies candidates, passes makes the exact test, and above picks between those that
// pass. The counters are copied even when no frame passes.
template <typename Precise>
HitResult Scene::topmost_at(double x, double y, const Precise& passes) const
{
    HitResult result;
    if (!usable_point(x, y))
        return result;
    const ScenePoint p = to_plenix(x, y);
    if (!usable_point(p.x, p.y))
        return result;
    const double s = camera_.scale;
    // The reach covers headers that keep their size on screen, so it grows as the view zooms out:
    // 48 at scale 1 and 92 at scale 0.5.
    const QueryResult found = presented_hits(PointWithReach {p.x, p.y, 44 / s + 4});
    result.visited = found.visited;
    result.matched = found.matched;
    result.height = found.height;
    std::optional<Frame> best;
    for (const std::uint64_t key : found.keys) {
        std::optional<Frame> shown = presented_frame(key);
        if (shown && passes(*shown, p, s) && (!best || above(*shown, *best)))
            best = std::move(shown);
    }
    if (best)
        result.frame = best->id;
    return result;
}

HitResult Scene::hit_test(double x, double y) const
{
    return topmost_at(x, y, chrome_contains);
}

// The topmost frame is chosen before the body test, so a header lying over another frame blocks
// it, and the frame below is not reported.
std::optional<std::uint64_t> Scene::body_hit(double x, double y) const
{
    const std::optional<std::uint64_t> frame = hit(x, y);
    if (!frame)
        return std::nullopt;
    const std::optional<Frame> shown = presented_frame(*frame);
    if (!shown || !contains_body(*shown, to_plenix(x, y)))
        return std::nullopt;
    return frame;
}

std::optional<std::uint64_t> Scene::content_hit(double x, double y) const
{
    const std::optional<std::uint64_t> frame = body_hit(x, y);
    if (!frame || frames_.find(*frame)->kind != FrameKind::Webpage)
        return std::nullopt;
    return frame;
}

// Shares the candidates of topmost_at, so a framing rectangle reaching further out than 44 / s + 4
// would not be found there.
std::optional<std::uint64_t> Scene::header_hover(double x, double y) const
{
    return topmost_at(x, y, [](const Frame& frame, ScenePoint p, double s) {
        return half_open_contains(framing_rect(frame, s), p);
    }).frame;
}

} // namespace plenix::scene
