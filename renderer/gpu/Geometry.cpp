/*
 * Turns rectangles, strokes, connector curves, loading bars and page images into triangles in clip
 * space, six vertices to a quad. Input is in view points and ClipMapping converts it with the
 * configuration's scale and pixel size. Masked shapes, loading bars and pages also push one
 * DrawItem per quad, and that pairing must hold because an item's index finds its vertices and its
 * shape record. Connector strokes push vertices only: append_connectors splits curves by the
 * budget from connector_budget and hands the pieces to append_stroke, which clips them to the
 * view. The appenders only add to the caller's lists, so call order is drawing order.
 */
#include "renderer/gpu/Geometry.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

namespace {

// Divided among the connectors as stroke segments, each of which append_stroke turns into six
// vertices.
constexpr std::uint64_t connectorVertexBudget = 32768;
constexpr std::uint64_t maximumConnectorSegments = 98;
constexpr Color defaultAccent {0.1f, 0.55f, 1.0f, 1.0f};

struct Point {
    double x = 0;
    double y = 0;
};

Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double k)
{
    return {a.x * k, a.y * k};
}
double length(Point a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

Color toColor(const PlenixColor& color)
{
    return {color.red, color.green, color.blue, color.alpha};
}

Color mix(const Color& from, const Color& to, double t)
{
    Color result {};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<float>(from[i] + (to[i] - from[i]) * t);
    return result;
}

bool hasFrameColors(const PlenixWebFrameColors& colors)
{
    // Reads the colour struct as a plain run of floats, so it may hold nothing but float members.
    // A struct of zeros counts as "no colours given" and makes the connectors use defaultAccent
    // and skip the focus tint.
    const auto* first = reinterpret_cast<const float*>(&colors);
    return std::any_of(first, first + sizeof(colors) / sizeof(float), [](float v) { return v != 0; });
}

// View points to clip space: x' = 2·x·scale/width − 1, y' = 1 − 2·y·scale/height, with the
// factors worked out once per appender call.
struct ClipMapping {
    // With a scale of 2 and a drawable 1600 pixels wide, kx is 0.0025, so x = 400 points maps to 0
    // and x = 800 to 1, the right edge.
    double kx = 0;
    double ky = 0;

    explicit ClipMapping(const PlenixConfiguration& configuration)
        : kx(2 * configuration.backing_scale / configuration.drawable_pixels[0])
        , ky(2 * configuration.backing_scale / configuration.drawable_pixels[1])
    {
    }

    QuadVertex operator()(double x, double y, float u, float v, const Color& color) const
    {
        return QuadVertex {{static_cast<float>(x * kx - 1), static_cast<float>(1 - y * ky)}, {u, v}, color};
    }
};

std::optional<Point> unit(Point direction)
{
    const double size = length(direction);
    // Written as a negated comparison so that a NaN length is refused along with one too short to
    // divide by.
    if (!(size >= 0.0001))
        return std::nullopt;
    return direction * (1 / size);
}

struct Curve {
    Point p0, p1, p2, p3;

    Point at(double t) const
    {
        const double u = 1 - t;
        return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    }
    Point derivative(double t) const
    {
        // The constant factor 3 of a cubic's derivative is left out, as callers only normalise the
        // result into a direction.
        const double u = 1 - t;
        return (p1 - p0) * (u * u) + (p2 - p1) * (2 * t * u) + (p3 - p2) * (t * t);
    }
};

std::optional<Direction> asDirection(const std::optional<Point>& point)
{
    if (!point)
        return std::nullopt;
    return Direction {point->x, point->y};
}

} // namespace

void append_quad(std::vector<QuadVertex>& vertices, const scene::Rect& rect, const Color& color,
    const PlenixConfiguration& configuration)
{
    const ClipMapping clip(configuration);
    const QuadVertex topLeft = clip(rect.x, rect.y, 0, 0, color);
    const QuadVertex topRight = clip(rect.x + rect.width, rect.y, 1, 0, color);
    const QuadVertex bottomLeft = clip(rect.x, rect.y + rect.height, 0, 1, color);
    const QuadVertex bottomRight = clip(rect.x + rect.width, rect.y + rect.height, 1, 1, color);
    // Two triangles sharing the diagonal from bottom left to top right. The count of six is relied
    // on elsewhere: append_loading_edge recolours the last six vertices.
    vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight});
}

void Composition::growShapes()
{
    // Only ever grows, since the list may already be longer than this composition needs and record
    // 0 belongs to the strokes.
    if (shapes.size() < items.size() + 1)
        shapes.resize(items.size() + 1, ShapeInstance {});
}

void Composition::rounded(const scene::Rect& rect, const Color& color, const std::optional<ShapeInstance>& shape,
    double a, double b, double c)
{
    if (!(rect.width > 0) || !(rect.height > 0))
        return;
    // The quad is padded by c on each side so the soft edge has pixels to fall on, while the shape
    // record below keeps the unpadded rectangle.
    append_quad(vertices, {rect.x - c, rect.y - c, rect.width + 2 * c, rect.height + 2 * c}, color, configuration);
    items.push_back(DrawItem {placeholder, clip});
    growShapes();
    const double s = configuration.backing_scale;
    // The item was just pushed, so items.size() is its index plus one: the third item, index 2,
    // writes shape 3. The record holds centre, half size and radii in pixels, not points.
    shapes[items.size()] = shape.value_or(
        ShapeInstance {{static_cast<float>((rect.x + rect.width / 2) * s),
                           static_cast<float>((rect.y + rect.height / 2) * s), static_cast<float>(rect.width / 2 * s),
                           static_cast<float>(rect.height / 2 * s)},
            {static_cast<float>(a * s), static_cast<float>(b * s), static_cast<float>(c * s), 1.0f}});
}

void append_stroke(std::vector<QuadVertex>& vertices, const Joint& joint, const PlenixConfiguration& configuration,
    const Color& color, double x0, double y0, double x1, double y1)
{
    const double width = configuration.connector_width;
    const double scale = configuration.backing_scale;
    // Room for the stroke's thickness and arrowhead, so that cutting a segment at the grown border
    // leaves no visible end inside the view.
    const double margin = width + configuration.connector_arrow + 2;
    const double viewWidth = configuration.drawable_pixels[0] / scale;
    const double viewHeight = configuration.drawable_pixels[1] / scale;

    // Parametric slab clipping against the view grown by the margin.
    const Point start {x0, y0};
    const Point delta {x1 - x0, y1 - y0};
    double t0 = 0;
    double t1 = 1;
    const auto slab = [&](double origin, double change, double low, double high) {
        // A segment parallel to this pair of borders never crosses them; it is wholly in or wholly
        // out, and dividing by its change would be a division by zero.
        if (change == 0)
            return origin >= low && origin <= high;
        double enter = (low - origin) / change;
        double leave = (high - origin) / change;
        if (enter > leave)
            std::swap(enter, leave);
        // For a view 800 wide with margin 12, a line from x = -100 to 900 enters at 88/1000 and
        // leaves at 912/1000, so t0 = 0.088 and t1 = 0.912.
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        return true;
    };
    if (!slab(x0, delta.x, -margin, viewWidth + margin) || !slab(y0, delta.y, -margin, viewHeight + margin) || t0 > t1)
        return;
    const Point p0 = start + delta * t0;
    const Point p1 = start + delta * t1;
    // This also guarantees that unit() below has a value to dereference.
    if (!(length(p1 - p0) >= 0.0001))
        return;

    // Half the stroke width in pixels plus half a pixel on each side for the soft edge. Width 2 at
    // scale 2 gives 2.5 pixels, or 1.25 points. The u coordinate then runs from +2.5 to -2.5
    // across the stroke.
    const double halfPixels = (width * scale + 1) * 0.5;
    const double half = halfPixels / scale;
    const Point own = *unit(p1 - p0);
    // Neighbouring segments of a curve pass the same direction at their common point, so their
    // corners coincide there and no gap opens at the bend. Without a joint the end is cut square
    // to the segment.
    const Point from = joint.start ? Point {(*joint.start)[0], (*joint.start)[1]} : own;
    const Point to = joint.end ? Point {(*joint.end)[0], (*joint.end)[1]} : own;
    // A clipped end takes the direction the curve has there.
    const Point d0 = unit(from + (to - from) * t0).value_or(own);
    const Point d1 = unit(from + (to - from) * t1).value_or(own);
    const Point o0 = Point {-d0.y, d0.x} * half;
    const Point o1 = Point {-d1.y, d1.x} * half;
    const float h = static_cast<float>(halfPixels);
    const ClipMapping clip(configuration);
    const QuadVertex startPlus = clip(p0.x + o0.x, p0.y + o0.y, h, h, color);
    const QuadVertex endPlus = clip(p1.x + o1.x, p1.y + o1.y, h, h, color);
    const QuadVertex startMinus = clip(p0.x - o0.x, p0.y - o0.y, -h, h, color);
    const QuadVertex endMinus = clip(p1.x - o1.x, p1.y - o1.y, -h, h, color);
    vertices.insert(vertices.end(), {startPlus, endPlus, startMinus, startMinus, endPlus, endMinus});
}

ConnectorBudget connector_budget(std::uint64_t connectors)
{
    if (connectors == 0)
        return {};
    // 400 connectors get 32768 / 400 = 81 segments each, and up to 334 reach the cap of 98. Past
    // 32768 the division would give 0, so each keeps one.
    const std::uint64_t segments = connectors <= connectorVertexBudget
        ? std::min(connectorVertexBudget / connectors, maximumConnectorSegments)
        : 1;
    // Below four segments the arrowhead is dropped to leave the curve its share. The curve part is
    // therefore at least 1, which the clamp in append_connectors needs.
    const std::uint64_t arrow = segments >= 4 ? 2 : 0;
    return {segments, segments - arrow, arrow};
}

void append_connectors(std::vector<QuadVertex>& vertices, std::span<const scene::VisibleConnector> connectors,
    const PlenixConfiguration& configuration, const std::optional<ConnectorProjection>& projection,
    const ConnectorFades& fades)
{
    if (connectors.empty() || !(configuration.connector_width > 0))
        return;
    const ConnectorBudget budget = connector_budget(connectors.size());
    // An upper bound, as clipping, flat curves and missing arrowheads only lower the count.
    vertices.reserve(vertices.size() + connectors.size() * budget.segments * 6);

    const double scale = configuration.backing_scale;
    const double arrow = configuration.connector_arrow;
    const Color base = toColor(configuration.connector_color);
    const bool frameColors = hasFrameColors(configuration.web_frame_colors);
    const Color focus = toColor(configuration.web_frame_colors.focus);
    const Color accent = frameColors ? toColor(configuration.selection_color) : defaultAccent;

    const FocusProjection* travel = projection ? &projection->projection : nullptr;
    // Full length until progress is about 0.04, half at 0.23 and gone from 0.42 on. Early values
    // above 1 are cut to 1 where the range is set.
    const double retraction = travel ? std::max((0.42 - travel->progress) / 0.38, 0.0) : 1;
    const auto map = [&](const scene::CurvePoint& point) {
        Point p {point.x, point.y};
        if (travel && projection->map_points && travel->origin.width != 0) {
            // Scales about the origin's corner: if the page grew from 200 to 400 points, k is 2
            // and a point 50 to the right of the old corner lands 100 to the right of the new one.
            const double k = travel->width / travel->origin.width;
            p = Point {travel->x, travel->y} + (p - Point {travel->origin.x, travel->origin.y}) * k;
        }
        return p;
    };

    for (const scene::VisibleConnector& connector : connectors) {
        const Curve curve {map(connector.p0), map(connector.p1), map(connector.p2), map(connector.p3)};
        double range = 1;
        if (travel && connector.child == travel->frame) {
            if (retraction == 0)
                continue;
            range = std::min(retraction, 1.0);
        }

        Color color = base;
        if (fades.fades != nullptr) {
            if (frameColors)
                color = mix(color, focus, fades.fades->sample(connector.child, 1, 0, connector.selected, fades.now));
            color = fades.fades->arrival_color(connector.child, color, accent, fades.now);
        }

        // A curve whose points share one x or one y is a straight line, for which a single segment
        // is exact.
        const bool flatX = curve.p0.x == curve.p1.x && curve.p1.x == curve.p2.x && curve.p2.x == curve.p3.x;
        const bool flatY = curve.p0.y == curve.p1.y && curve.p1.y == curve.p2.y && curve.p2.y == curve.p3.y;
        std::uint64_t segments = 1;
        if (!flatX && !flatY) {
            // The larger second difference of the control points measures how far the curve strays
            // from a line. With scale 2 and a bend of 24 points, sqrt(2 * 24 * 3) = 12 segments.
            const double bend =
                std::max(length(curve.p0 - curve.p1 * 2 + curve.p2), length(curve.p1 - curve.p2 * 2 + curve.p3));
            const double wanted = std::ceil(std::sqrt(scale * bend * 3));
            segments = static_cast<std::uint64_t>(std::clamp(wanted, 1.0, static_cast<double>(budget.curve)));
        }

        Point previous = curve.p0;
        std::optional<Point> previousDirection = unit(curve.derivative(0));
        for (std::uint64_t i = 1; i <= segments; ++i) {
            const double t = range * static_cast<double>(i) / static_cast<double>(segments);
            const Point point = curve.at(t);
            // Where control points coincide the derivative vanishes, so the last known direction
            // is kept; if there is none, append_stroke uses the segment's own.
            const std::optional<Point> direction = unit(curve.derivative(t)).or_else([&] { return previousDirection; });
            append_stroke(vertices, {asDirection(previousDirection), asDirection(direction)}, configuration, color,
                previous.x, previous.y, point.x, point.y);
            previous = point;
            previousDirection = direction;
        }

        const Point tangent = curve.p3 - curve.p2;
        // No arrowhead on a retracting connector, whose end is not at p3, nor on one whose ends
        // are closer than three arrow lengths.
        if (budget.arrow == 0 || range != 1 || !(arrow > 0) || !(length(tangent) > 0.001)
            || !(length(curve.p3 - curve.p0) >= 3 * arrow))
            continue;
        const Point u = tangent * (1 / length(tangent));
        const Point n {-u.y, u.x};
        for (const double side : {-0.5, 0.5}) {
            // For an arrow of 8 pointing right at (100, 50), the barbs end at (92, 46) and (92,
            // 54).
            const Point barb = curve.p3 - u * arrow + n * (side * arrow);
            append_stroke(vertices, {}, configuration, color, curve.p3.x, curve.p3.y, barb.x, barb.y);
        }
    }
}

void append_loading_edge(std::vector<QuadVertex>& vertices, std::vector<DrawItem>& items, const scene::Rect& rect,
    const PlenixConfiguration& configuration, const gpu::BindGroup* placeholder, gpu::PixelRect clip, double progress,
    double alpha)
{
    const double bar = rect.width * progress;
    if (!(alpha > 0) || !(bar > 0))
        return;
    const auto scaled = [&](const PlenixColor& color) {
        // All four channels are scaled, not alpha alone, which keeps the colour premultiplied
        // while it fades.
        const float a = static_cast<float>(alpha);
        return Color {color.red * a, color.green * a, color.blue * a, color.alpha * a};
    };
    const Color fill = scaled(configuration.web_frame_colors.loading_fill);
    // A one-pixel tip fades the bar's end while it still moves.
    const double tip = progress < 1 ? std::min(bar, 1 / configuration.backing_scale) : 0;
    // At scale 2, a 200-point rectangle at progress 0.25 has a bar of 50 points: 49.5 solid and a
    // tip of 0.5. A bar shorter than one pixel is all tip.
    if (bar - tip > 0) {
        append_quad(vertices, {rect.x, rect.y, bar - tip, rect.height}, fill, configuration);
        items.push_back(DrawItem {placeholder, clip});
    }
    if (tip > 0) {
        append_quad(vertices, {rect.x + bar - tip, rect.y, tip, rect.height}, fill, configuration);
        const Color edge = scaled(configuration.web_frame_colors.loading_edge);
        // append_quad writes exactly 1 as u at the right corners, so the equality picks those
        // vertices and the colour blends from fill to edge.
        for (auto it = vertices.end() - 6; it != vertices.end(); ++it) {
            if (it->uv[0] == 1)
                it->color = edge;
        }
        items.push_back(DrawItem {placeholder, clip});
    }
}

void append_page(std::vector<QuadVertex>& vertices, std::vector<DrawItem>& items, const PagePlacement& placement,
    const std::array<std::optional<SurfaceLease>, ownerCount>& latest,
    const std::array<std::optional<OwnerBinding>, ownerCount>& bindings, std::uint32_t mode, std::uint8_t slot,
    double zoom, const PlenixConfiguration& configuration)
{
    const double scale = configuration.backing_scale;
    const auto pixel = [](double value, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
    };
    const std::uint32_t left = pixel(placement.origin_x * scale, configuration.drawable_pixels[0]);
    const std::uint32_t top = pixel(placement.origin_y * scale, configuration.drawable_pixels[1]);
    const std::uint32_t right = pixel((placement.origin_x + placement.width) * scale, configuration.drawable_pixels[0]);
    const std::uint32_t bottom =
        pixel((placement.origin_y + placement.height) * scale, configuration.drawable_pixels[1]);
    // The clip follows the placement, not the image, so a paint larger than its place is cut. The
    // comparisons keep the unsigned differences from wrapping.
    const gpu::PixelRect clip {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};

    // Entries 0 and 1 are the main output and the popup; other modes take slot + 1, so slot 1 is
    // entry 2.
    const std::size_t owner = mode == 0 ? 0 : mode == 1 ? 1 : std::size_t {slot} + 1;
    if (owner >= ownerCount || !latest[owner] || !bindings[owner] || bindings[owner]->binding == nullptr)
        return;
    const SurfaceLease& lease = *latest[owner];
    const double imageScale = bindings[owner]->scale;
    double x = placement.origin_x;
    double y = placement.origin_y;
    if (owner == 1) {
        x += placement.popup_x * zoom;
        y += placement.popup_y * zoom;
    }
    // The image's own pixels set the size: 1600 pixels at image scale 2 and zoom 0.5 cover 400
    // points.
    append_quad(vertices, {x, y, lease.width / imageScale * zoom, lease.height / imageScale * zoom}, Color {1, 1, 1, 1},
        configuration);
    items.push_back(DrawItem {bindings[owner]->binding, clip});
}

} // namespace plenix::renderer
