/*
 * Checks and copies the caption and skin pictures the host hands in, then turns rectangles of them
 * into textured quads, shortening texts to fit and fading the controls. makeCaption and makeSkin
 * take the copies; draw_caption and draw_controls later work from textures that hold those images.
 * Both draw through sprite, which appends vertices and a draw item to the shared CaptionLists, so
 * call order is item order. The item range that draw_caption answers gives the items shimmer_mask
 * can span.
 */
#include "renderer/gpu/Captions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace plenix::renderer {

namespace {

constexpr double faviconWidth = 16;
constexpr double ellipsisWidth = 16;
constexpr double textStart = 25;
constexpr std::uint32_t captionMaxWidth = 2048;
constexpr std::uint32_t captionMaxHeight = 120;
constexpr std::size_t captionMaxCuts = 3075;
constexpr std::uint32_t skinMaxWidth = 640;
constexpr std::uint32_t skinMaxHeight = 512;

// The host may pass any byte in a boolean field; only bit 0 counts.
bool flag(const bool& value)
{
    // The parameter is a reference so that the raw byte is read and never loaded as a bool: a byte
    // of 2 gives false, 3 gives true.
    return (std::bit_cast<std::uint8_t>(value) & 1) != 0;
}

bool bit(std::uint32_t mask, std::uint32_t n)
{
    return ((mask >> n) & 1) != 0;
}

bool usableScale(double scale)
{
    // NaN fails both comparisons and is refused too.
    return scale >= 1 && scale <= 2;
}

std::vector<std::byte> copyPixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height)
{
    // The product starts in size_t, so it cannot wrap in 32 bits. The caller must have checked the
    // pointer and the size limits, and the source rows must be tightly packed.
    std::vector<std::byte> copy(std::size_t {width} * height * 4);
    std::memcpy(copy.data(), pixels, copy.size());
    return copy;
}

struct Fitter {
    const CaptionTexture& caption;
    CaptionLists& lists;
    double x0 = 0;
    double y0 = 0;
    double h = 0;

    // Draws one text of the picture into `room` points and answers the width used. A text that is
    // too long keeps the widest cut that leaves 16 points for the ellipsis. With cuts 10, 22, 35,
    // a full width of 50 and room 40, the limit is 24, so 22 points of text and the ellipsis are
    // drawn and 38 is answered. The cuts must ascend, because the search is binary.
    double fit(std::uint32_t row, std::span<const float> cuts, double source_x, double full, double offset, double room,
        double alpha) const
    {
        const CaptionImage& image = *caption.image;
        const gpu::BindGroup* binding = caption.binding.get();
        // Even a text narrower than the ellipsis is left out when the room is below 16 points.
        if (room < ellipsisWidth)
            return 0;
        if (full <= room) {
            sprite(image, binding, {source_x, row * h, full, h}, {x0 + offset, y0, full, h}, lists, alpha);
            return full;
        }
        const double limit = room - ellipsisWidth;
        const auto n = std::upper_bound(cuts.begin(), cuts.end(), limit, [](double value, float cut) {
            return value < cut;
        }) - cuts.begin();
        const double w = n > 0 ? cuts[static_cast<std::size_t>(n - 1)] : 0;
        if (w > 0)
            sprite(image, binding, {source_x, row * h, w, h}, {x0 + offset, y0, w, h}, lists, alpha);
        // The picture holds each row's ellipsis directly behind the full text, hence the source at
        // source_x + full. With no cut that fits, w is 0 and the ellipsis stands alone.
        sprite(image, binding, {source_x + full, row * h, ellipsisWidth, h}, {x0 + offset + w, y0, ellipsisWidth, h},
            lists, alpha);
        return w + ellipsisWidth;
    }
};

} // namespace

// Compares raw bytes, so two boolean bytes that flag() reads alike, such as 1 and 3, still count
// as different.
bool sameHeaderState(const HeaderState& a, const HeaderState& b)
{
    // Every field, not the padding byte.
    return std::memcmp(&a, &b, offsetof(HeaderState, padding)) == 0;
}

std::optional<CaptionImage> makeCaption(std::uint32_t width, std::uint32_t height, const CaptionMetrics& metrics,
    const std::uint8_t* pixels, const float* cuts, double scale, std::size_t cut_count)
{
    // The two counts are added in 64 bits so that large values cannot wrap past the check. Cuts
    // beyond title and domain belong to the suffix. A null `cuts` is accepted only with a count of
    // 0.
    if (pixels == nullptr || width < 1 || width > captionMaxWidth || height < 1 || height > captionMaxHeight
        || !usableScale(scale) || cut_count > captionMaxCuts
        || cut_count < std::uint64_t {metrics.title_cuts} + metrics.domain_cuts || (cut_count > 0 && cuts == nullptr))
        return std::nullopt;
    CaptionImage image;
    image.pixels = copyPixels(pixels, width, height);
    image.cuts.assign(cuts, cuts + cut_count);
    image.metrics = metrics;
    image.scale = scale;
    image.width = width;
    image.height = height;
    return image;
}

std::optional<CaptionImage> makeSkin(std::uint32_t width, std::uint32_t height, const SkinMetrics& metrics,
    const std::uint8_t* pixels, double scale)
{
    if (pixels == nullptr || width < 1 || width > skinMaxWidth || height < 1 || height > skinMaxHeight
        || !usableScale(scale))
        return std::nullopt;
    CaptionImage image;
    image.pixels = copyPixels(pixels, width, height);
    image.metrics = metrics;
    image.scale = scale;
    image.width = width;
    image.height = height;
    return image;
}

void sprite(const CaptionImage& image, const gpu::BindGroup* binding, const SourceRect& source,
    const scene::Rect& destination, CaptionLists& lists, double alpha)
{
    // Written as negated comparisons so that NaN is dropped along with zero and negative values;
    // callers rely on this to skip faded-out or empty pieces.
    if (!(alpha > 0) || !(destination.width > 0))
        return;
    const float a = static_cast<float>(alpha);
    const std::size_t first = lists.vertices.size();
    append_quad(lists.vertices, destination, Color {a, a, a, a}, lists.configuration);
    for (std::size_t i = first; i < lists.vertices.size(); ++i) {
        QuadVertex& vertex = lists.vertices[i];
        // The quad's own coordinates serve as fractions of the source rectangle. At scale 2 in a
        // picture 200 pixels wide, a source at 25 points with width 50 maps 0 to 0.25 and 1 to
        // 0.75.
        vertex.uv[0] = static_cast<float>((source.x + source.width * vertex.uv[0]) * image.scale / image.width);
        vertex.uv[1] = static_cast<float>((source.y + source.height * vertex.uv[1]) * image.scale / image.height);
    }
    const PlenixConfiguration& target = lists.configuration;
    lists.items.push_back(DrawItem {binding,
        gpu::clip_rect(destination.x, destination.y, destination.width, destination.height, target.drawable_pixels[0],
            target.drawable_pixels[1], target.backing_scale)});
}

ItemRange draw_caption(const CaptionTexture& caption, double x0, double y0, CaptionLists& lists, double available,
    double controls_width, double reveal, double alpha, double title_reserve)
{
    const CaptionImage& image = *caption.image;
    const auto* metrics = std::get_if<CaptionMetrics>(&image.metrics);
    if (metrics == nullptr || !(available >= faviconWidth))
        return {lists.items.size(), lists.items.size()};
    const double h = image.row_height();
    sprite(image, caption.binding.get(), {0, 0, faviconWidth, h}, {x0, y0, faviconWidth, h}, lists, 1);
    // Taken after the favicon, so the answered range leaves it out.
    const std::size_t begin = lists.items.size();

    const std::span<const float> cuts(image.cuts);
    // Clamping both counts keeps the subspan offsets below within the cuts.
    const std::size_t titleCuts = std::min<std::size_t>(metrics->title_cuts, cuts.size());
    const std::size_t domainCuts = std::min<std::size_t>(metrics->domain_cuts, cuts.size() - titleCuts);
    const Fitter fitter {caption, lists, x0, y0, h};
    const double a = available;
    // Only the title is scaled by `alpha`; the favicon stays opaque and the address follows
    // `reveal` alone.
    fitter.fit(0, cuts.subspan(0, titleCuts), textStart, metrics->title_width, textStart, a - title_reserve - textStart,
        (1 - reveal) * alpha);
    if (reveal != 0) {
        // The domain is assured its full width or 55% of the room, whichever is less, and gains
        // what the suffix leaves over. With a2 = 200, a domain of 150 and a suffix of 120, the
        // domain gets 110; with a suffix of 30 it gets 170 and fits whole.
        const double a2 = std::max(a - controls_width - metrics->domain_x - 5, 0.0);
        const double domainRoom =
            a2 - std::min<double>(metrics->suffix_width, a2 - std::min<double>(metrics->domain_width, 0.55 * a2));
        const double v = fitter.fit(1, cuts.subspan(titleCuts, domainCuts), textStart, metrics->domain_width,
            metrics->domain_x, domainRoom, reveal);
        // The suffix starts where the drawn domain ended and takes the rest, so a domain shortened
        // at a cut leaves it a little more room.
        fitter.fit(2, cuts.subspan(titleCuts + domainCuts), 0, metrics->suffix_width, metrics->domain_x + v, a2 - v,
            reveal);
    }
    return {begin, lists.items.size()};
}

double draw_controls(const CaptionTexture& skin, const scene::Rect& header, const CaptionMetrics& metrics,
    const HeaderState& state, FrameFades& fades, std::uint64_t fade_key, CaptionLists& lists, double now)
{
    const CaptionImage& image = *skin.image;
    const auto* m = std::get_if<SkinMetrics>(&image.metrics);
    if (m == nullptr)
        return 0;
    const bool toolbar = flag(state.toolbar);
    const bool compact = flag(state.compactActions);
    const bool accepts = flag(state.acceptsInput);
    const bool revealed = flag(state.revealed);
    const double controls = toolbar ? m->strip_width + m->trailing : compact ? m->cell + m->inset + m->trailing : 0;

    // All three fades are sampled before the early return, so each is told its present target even
    // when nothing is drawn. The claimed width comes from the state, not the fades, and is
    // answered either way.
    const double f7 = fades.sample(fade_key, 7, 0, compact && accepts, now);
    const double f6 = fades.sample(fade_key, 6, 0, revealed && toolbar && accepts, now);
    const double f5 = fades.sample(fade_key, 5, 0, revealed && flag(state.full_detail) && accepts, now);
    if (f7 == 0 && f6 == 0 && f5 == 0)
        return controls;

    const double x = header.x;
    const double w = header.width;
    const double v = x + w - m->strip_width;
    const double cy = header.y + (header.height - m->cell) / 2;
    const double cell = m->cell;

    // Pieces are cut at the header's left edge when the header is narrower than the strip.
    const auto piece = [&](SourceRect source, scene::Rect destination, double alpha) {
        // A piece losing its left part loses the same share of its source, so the rest is not
        // squeezed: 10 of 20 points cut away leaves the right half of the source.
        if (v < x && destination.x < x) {
            const double c = x - destination.x;
            if (c >= destination.width)
                return;
            const double lost = source.width * c / destination.width;
            source.x += lost;
            source.width -= lost;
            destination.x = x;
            destination.width -= c;
        }
        sprite(image, skin.binding.get(), source, destination, lists, alpha);
    };

    if (f6 > 0) {
        const double width = m->strip_width + 2 * m->backdrop_pad_x;
        piece({0, 0, width, m->backdrop_height},
            {v - m->backdrop_pad_x, cy - m->inset - m->backdrop_pad_y, width, m->backdrop_height}, f6);
    }

    const float addressWidth = metrics.domain_width + metrics.suffix_width;
    // The identity control hugs the address with padding on both sides, but stops where the
    // claimed controls begin.
    const double identityWidth = std::min(w - controls - m->identity_x, 2 * m->identity_pad + addressWidth);
    struct Control {
        std::uint32_t bit;
        double x;
        int glyph; // -1: none
        double alpha;
    };
    // `bit` indexes the enabled, hovered and pressed masks and is independent of drawing order.
    // The last entry takes the larger of two fades because it shows both in the toolbar and as the
    // compact action.
    const Control table[] = {
        {0, x + m->copy_x, 0, f5},
        {1, x + m->identity_x, -1, f5},
        {2, v + m->inset, 1, f6},
        {3, v + m->forward_x, 2, f6},
        {6, v + m->focus_x, 6, f6},
        {4, v + m->load_x, flag(state.loading) ? 4 : 3, f6},
        {5, v + m->actions_x, 5, std::max(f6, f7)},
    };
    // Below the backdrop the skin has three rows of cells: enabled glyphs, disabled glyphs,
    // backgrounds.
    const double backgroundRow = m->backdrop_height + 2 * cell;
    for (const Control& control : table) {
        const std::uint32_t n = control.bit;
        const double a = control.alpha;
        if (!(a > 0))
            continue;
        if (n == 0 && cell + m->copy_x > w - controls)
            continue;
        if (n == 1 && identityWidth < m->identity_min)
            continue;
        const bool enabled = bit(state.enabled, n);
        const double hover =
            fades.sample(fade_key, 8, static_cast<std::uint8_t>(n), revealed && enabled && bit(state.hovered, n), now);
        // Disabled wins over pressed, and pressed over hover; an enabled control at rest has no
        // background. Bits 0 and 1 use a second set three columns on, so a pressed bit 0 takes
        // column 5.
        std::optional<std::pair<int, double>> background;
        if (!enabled)
            background = {{0, a}};
        else if (bit(state.pressed, n))
            background = {{2, a}};
        else if (hover > 0)
            background = {{1, a * hover}};
        if (background) {
            const int column = background->first + (n <= 1 ? 3 : 0);
            const double sx = column * cell;
            const double sy = backgroundRow;
            if (n == 1) {
                // The cell is drawn as two unstretched caps and a stretched middle, which keeps
                // the ends in shape. With a 24-point cell and a width of 100, the caps are 11 wide
                // and 2 source points fill the middle 78. When the caps meet, sprite drops the
                // empty middle.
                const double cap = std::min(cell / 2 - 1, identityWidth / 2);
                piece({sx, sy, cap, cell}, {control.x, cy, cap, cell}, background->second);
                piece({sx + cap, sy, cell - 2 * cap, cell}, {control.x + cap, cy, identityWidth - 2 * cap, cell},
                    background->second);
                piece({sx + cell - cap, sy, cap, cell}, {control.x + identityWidth - cap, cy, cap, cell},
                    background->second);
            } else {
                piece({sx, sy, cell, cell}, {control.x, cy, cell, cell}, background->second);
            }
        }
        if (control.glyph >= 0) {
            const double row = m->backdrop_height + (enabled ? 0 : cell);
            piece({control.glyph * cell, row, cell, cell}, {control.x, cy, cell, cell}, a);
        }
    }
    return controls;
}

// Spans the items' clips from leftmost to rightmost edge as a centre and half extents: clips 50–90
// and 80–170 give centre 110 and half width 60. `items` must not be empty. Height comes from the
// first item alone, since a caption's items share one row.
ShapeInstance shimmer_mask(std::span<const DrawItem> items, float phase, float strength)
{
    std::uint32_t left = items.front().clip.x;
    std::uint32_t right = items.front().clip.x + items.front().clip.width;
    for (const DrawItem& item : items) {
        left = std::min(left, item.clip.x);
        right = std::max(right, item.clip.x + item.clip.width);
    }
    const gpu::PixelRect& first = items.front().clip;
    const float half = static_cast<float>(right - left) / 2;
    return ShapeInstance {{static_cast<float>(left) + half, first.y + first.height / 2.0f, half, first.height / 2.0f},
        {0, phase, strength, static_cast<float>(gpu::ShapeMode::ShimmerShade)}};
}

} // namespace plenix::renderer
