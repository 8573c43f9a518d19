/*
 * Builds the quads, masks and clip rectangles for one displayed image of the board, appending them
 * to the caller's lists without submitting anything. With no snapshot it places page paint over
 * the whole view; otherwise tabs, frames, the popup, the marquee and the marker are appended in
 * that order, so later entries lie over earlier ones. Draw items and masks are parallel lists: the
 * mask of item i sits at index i + 1, and finishShapes must run last to make the lengths agree.
 * Fade values come from the shared FrameFades at a single time, inputs.now, and textures that the
 * items only point to are kept alive through the reference list.
 */
#include "renderer/gpu/Board.h"

#include "renderer/gpu/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace plenix::renderer {

namespace {

// Used for outlines and the marquee when the configuration carries no frame colours; see accent().
constexpr Color defaultAccent {0.1f, 0.55f, 1.0f, 1.0f};
constexpr Color uncardedHeader {0.15f, 0.17f, 0.2f, 1.0f};
constexpr Color emptyBody {0.12f, 0.12f, 0.12f, 1.0f};
constexpr double markerWidth = 16;
constexpr double markerHeight = 24;
// One quad at each end plus 24 in between, which show revision bits 0 to 23.
constexpr std::size_t markerQuads = 26;
constexpr double captionInset = 8;

// Pipeline colours are premultiplied.
Color premultiplied(const PlenixColor& color)
{
    // Alpha multiplies the colour channels but is kept itself: red 1, green 0.5, alpha 0.5 becomes
    // red 0.5, green 0.25, alpha 0.5.
    return {color.red * color.alpha, color.green * color.alpha, color.blue * color.alpha, color.alpha};
}

// Alpha is scaled together with the colour channels, so a premultiplied colour stays premultiplied
// and simply fades by k.
Color scaled(const Color& color, double k)
{
    return {static_cast<float>(color[0] * k), static_cast<float>(color[1] * k), static_cast<float>(color[2] * k),
        static_cast<float>(color[3] * k)};
}

// An all-zero colour block counts as not configured. One nonzero component anywhere is enough to
// switch the carded look on.
bool hasFrameColors(const PlenixWebFrameColors& colors)
{
    // The struct is walked as a flat run of floats, so it must hold nothing but floats; a field of
    // another type would be misread here.
    const auto* first = reinterpret_cast<const float*>(&colors);
    return std::any_of(first, first + sizeof(colors) / sizeof(float), [](float v) { return v != 0; });
}

// Serves a single compose() call. It keeps references to the inputs, fades, cache and lists, so
// all of them must outlive it, and it derives the shimmer position once so that each frame shows
// the same phase.
class Board {
public:
    Board(const BoardInputs& inputs, FrameFades& fades, PreviewCache& previews, BoardLists& lists)
        : m_in(inputs)
        , m_fades(fades)
        , m_previews(previews)
        , m_lists(lists)
        , m_placeholder(previews.placeholder_binding().get())
        , m_full {0, 0, inputs.configuration.drawable_pixels[0], inputs.configuration.drawable_pixels[1]}
        , m_scale(inputs.configuration.backing_scale)
        , m_colors(hasFrameColors(inputs.configuration.web_frame_colors))
    {
    }

    // Fills the lists from back to front. Both exits go through finishShapes, because the mask
    // list has no valid length until then.
    void compose()
    {
        const scene::Snapshot* snapshot = m_in.snapshot;
        if (snapshot != nullptr) {
            std::optional<ConnectorProjection> projection;
            if (m_in.projection)
                projection = ConnectorProjection {*m_in.projection, true};
            // Connectors go to a list of their own, so they take no draw item and need no entry in
            // the mask list.
            append_connectors(m_lists.connectors, snapshot->connectors, m_in.configuration, projection,
                ConnectorFades {&m_fades, m_in.now});
        }
        if (snapshot == nullptr) {
            // Without a snapshot there are no frames to place pages by, so mode 0 and then mode 1
            // cover the whole view at zoom 1. The second call appends after the first and so lies
            // over it.
            page(0, 0, {0, 0, viewWidth(), viewHeight()}, 1);
            page(1, 0, {0, 0, viewWidth(), viewHeight()}, 1);
            finishShapes();
            return;
        }
        // A grip counts only if it names the plenix being shown. Otherwise the fades are still
        // asked, with frame 0 and corner 0, and what they return is what grip() draws. This must
        // precede the frame loop, which reads m_grip.
        if (m_in.grip && m_in.grip->plenix == snapshot->plenix)
            m_grip = m_fades.grip(m_in.grip->frame, m_in.grip->corner, m_in.now);
        else
            m_grip = m_fades.grip(0, 0, m_in.now);
        for (const scene::VisibleTab& tab : snapshot->tabs)
            tile(tab);
        for (std::size_t i = 0; i < snapshot->frames.size(); ++i) {
            const scene::FrameSnapshot& entry = snapshot->frames[i];
            if (m_in.projection)
                frame(m_in.projection->project(entry), snapshot->plenix, i);
            else
                frame(entry, snapshot->plenix, i);
        }
        // The popup is placed from unprojected frame views, so it is left out while a projection
        // is active.
        if (m_in.pages_mode && !m_in.projection && m_in.popup_page != 0)
            popup(*snapshot);
        if (snapshot->marquee)
            marquee(*snapshot->marquee);
        if (m_in.scene_marker) {
            // Marker quads stand side by side: quad 0 starts at x 16, quad 1 at x 32, and the last
            // ends at 16 + 26 * 16 = 432.
            for (std::size_t i = 0; i < markerQuads; ++i)
                solid({16 + markerWidth * static_cast<double>(i), 16, markerWidth, markerHeight},
                    marker_color(snapshot->revision, i), std::nullopt);
        }
        finishShapes();
    }

private:
    // Drawable pixels divided by the backing scale give view units: 2880 pixels at scale 2 are
    // 1440 units wide.
    double viewWidth() const { return m_in.configuration.drawable_pixels[0] / m_scale; }
    double viewHeight() const { return m_in.configuration.drawable_pixels[1] / m_scale; }

    Composition composition()
    {
        return Composition {m_lists.vertices, m_lists.shapes, m_lists.items, m_in.configuration, m_placeholder, m_full};
    }

    gpu::PixelRect clipOf(const scene::Rect& rect) const
    {
        return gpu::clip_rect(rect.x, rect.y, rect.width, rect.height, m_full.width, m_full.height, m_scale);
    }

    // Stores the mask of a draw item one place further on, since index 0 is reserved. Setting item
    // 3 writes index 4 and grows the list to at least 5; items skipped on the way get a default
    // mask. A later call for the same item replaces the earlier mask.
    void setShape(std::size_t item, const ShapeInstance& shape)
    {
        if (m_lists.shapes.size() < item + 2)
            m_lists.shapes.resize(item + 2, ShapeInstance {});
        m_lists.shapes[item + 1] = shape;
    }

    void finishShapes()
    {
        // Index 0 must exist before it is assigned, which is not so when no mask was ever set.
        if (m_lists.shapes.empty())
            m_lists.shapes.push_back(strokeShape);
        m_lists.shapes[0] = strokeShape;
        // Items appended after the last masked one have no entry yet. The resize gives them
        // default masks and leaves exactly one entry per item plus the reserved first.
        m_lists.shapes.resize(m_lists.items.size() + 1, ShapeInstance {});
    }

    // A plain quad over the placeholder texture, clipped to `clip` (the whole target without).
    // Answers whether a quad was added: an empty rectangle or a clear colour adds none.
    bool solid(const scene::Rect& rect, const Color& color, const std::optional<scene::Rect>& clip)
    {
        // Written as negated comparisons so that a NaN size or alpha is rejected too. Callers that
        // mask the new quad depend on the answer: after a false, the last item in the list belongs
        // to something else.
        if (!(rect.width > 0) || !(rect.height > 0) || !(color[3] > 0))
            return false;
        append_quad(m_lists.vertices, rect, color, m_in.configuration);
        m_lists.items.push_back(DrawItem {m_placeholder, clip ? clipOf(*clip) : m_full});
        return true;
    }

    // A rounded box mask in target pixels: radius a, ring b, softness c.
    ShapeInstance roundedMask(const scene::Rect& rect, double a, double b = 0, double c = 0) const
    {
        // The bounds hold the centre and half extents, not a corner and a size. For a rectangle at
        // 10, 20 of 100 by 40 at scale 2, the centre is 120, 80 and the half extents are 100, 40.
        const double s = m_scale;
        return ShapeInstance {{static_cast<float>((rect.x + rect.width / 2) * s),
                                  static_cast<float>((rect.y + rect.height / 2) * s),
                                  static_cast<float>(rect.width / 2 * s), static_cast<float>(rect.height / 2 * s)},
            {static_cast<float>(a * s), static_cast<float>(b * s), static_cast<float>(c * s),
                static_cast<float>(gpu::ShapeMode::RoundedBox)}};
    }

    // The latest paint of a pool owner, drawn over `area`; false when it has none.
    bool page(std::uint32_t mode, std::uint8_t slot, const scene::Rect& area, double zoom)
    {
        // The item count before the append marks where the new items start. Their indices go to
        // live_items, and a changed count is how the caller learns that something was drawn.
        const std::size_t before = m_lists.items.size();
        append_page(m_lists.vertices, m_lists.items, PagePlacement {area.x, area.y, area.width, area.height, 0, 0},
            m_in.claim.latest, m_in.bindings, mode, slot, zoom, m_in.configuration);
        for (std::size_t i = before; i < m_lists.items.size(); ++i)
            m_lists.live_items.push_back(i);
        return m_lists.items.size() > before;
    }

    // `position` is the entry's place in the snapshot.
    void frame(const scene::FrameSnapshot& entry, std::uint64_t plenix, std::size_t position)
    {
        const scene::Frame& f = entry.frame;
        const scene::Rect& r = entry.view;
        // The bounds width is the divisor of the zoom below, so a frame without width is dropped
        // before the division.
        if (!(f.bounds.width > 0) || !(r.width > 0) || !(r.height > 0))
            return;
        // One factor from the widths serves both axes. With bounds 400 wide and a view 200 wide z
        // is 0.5, so a box 40 units into the frame lands 20 units into the view.
        const double z = r.width / f.bounds.width;
        const auto map = [&](const scene::Rect& b) {
            return scene::Rect {r.x + (b.x - f.bounds.x) * z, r.y + (b.y - f.bounds.y) * z, b.width * z, b.height * z};
        };
        const double h = f.header_height;
        const bool carded =
            (f.kind == scene::FrameKind::Webpage || f.kind == scene::FrameKind::Image) && h > 0 && m_colors;
        const scene::Rect body = map(f.body());
        const scene::Rect content = map(f.content_area());
        const scene::Rect header = map(f.header_box(z));
        const PlenixWebFrameColors& colors = m_in.configuration.web_frame_colors;
        Composition card = composition();

        if (carded) {
            card.rounded({body.x + 32 * z, body.y + 72 * z, body.width - 64 * z, body.height - 64 * z},
                premultiplied(colors.ambient), std::nullopt, 0, 0, 56 * z);
            card.rounded({body.x, body.y + 6 * z, body.width, body.height}, premultiplied(colors.shadow), std::nullopt,
                24 * z, 0, 32 * z);
            // The grip goes in after the shadows and before the shell, so the shell covers
            // whatever part of the arc still lies inside the card.
            grip(f, body, z);
            card.rounded(body, premultiplied(colors.shell), std::nullopt, 24 * z, 0, 0);
            card.rounded(body, premultiplied(colors.shadow), std::nullopt, 24 * z, 0.75 * z, 0);
        } else if (h > 0) {
            solid(header, uncardedHeader, std::nullopt);
        }

        // Content: the live page when its latest paint is of its current document, else a picture.
        const std::size_t contentBegin = m_lists.items.size();
        // Stays null unless the page is known, enabled and holds a slot. Everything below then
        // falls back to a picture or the empty body, with document 0 and no loading state.
        const PageSurface* record = nullptr;
        if (f.page) {
            const auto found = m_in.pages.find(*f.page);
            if (found != m_in.pages.end() && found->second.enabled && found->second.has_slot)
                record = &found->second;
        }
        const bool loading = record != nullptr && record->loading.active;
        std::optional<SurfaceLease> lease;
        std::uint64_t document = 0;
        if (record != nullptr) {
            // Bindings and latest paints share the owner index. The lease is taken only when a
            // binding exists, so live implies there is a texture to draw.
            const std::size_t owner = ownerOf(State::slotKind(record->slot), record->slot);
            if (m_in.bindings[owner])
                lease = m_in.claim.latest[owner];
            document = record->configuration.viewport_generation;
        }
        // A paint newer than the configured document also counts as live. With document 4, a lease
        // at 3 shows the picture, while leases at 4 and 5 show the page.
        const bool live = lease && lease->document >= document;
        PageFadeResult fade;
        if (f.page)
            fade = m_fades.page(f.id, *f.page, document, live, loading, false,
                record != nullptr ? record->loading.progress.value_or(0) : 0, m_in.now);

        bool picture = false;
        // A resident picture is held by the cache's drawn set, which the flight references once.
        std::shared_ptr<const CachedImage> outgoing;
        PreviewCache::DrawnPicture shown;
        if (live) {
            // The picture the page replaces stays under it while the page fades in.
            if (fade.page_opacity < 1) {
                // The returned pointer is held locally because shown keeps only the raw binding;
                // it moves into the reference list once an item uses it.
                outgoing = m_fades.outgoing_preview(f.id, true, nullptr);
                if (outgoing)
                    shown = PreviewCache::DrawnPicture {outgoing->binding.get(), {}, outgoing->logical, nullptr};
            }
        } else {
            const PreviewCache::DrawnPicture& resident = m_previews.drawn_image(plenix, f, position);
            // The drawn set is compared after each lookup and added only when it differs from the
            // one last held, so frames sharing a set add one reference between them.
            if (m_previews.drawn() != m_drawnHeld) {
                m_drawnHeld = m_previews.drawn();
                if (m_drawnHeld)
                    m_lists.references.push_back(m_drawnHeld);
            }
            // Gives the fades the picture shown at this moment, or null. The live branch makes the
            // same call to get back the picture that the page replaces.
            if (f.page)
                m_fades.outgoing_preview(f.id, false, resident.image != nullptr ? *resident.image : nullptr);
            shown = resident;
            picture = resident.image != nullptr;
        }
        if (shown.binding != nullptr) {
            // A picture with a logical size keeps the content's origin and is scaled by z, with
            // any excess cut by the content clip. Others fill the content, except captures, which
            // are fitted below.
            scene::Rect area = content;
            if (shown.logical) {
                area.width = shown.logical->first * z;
                area.height = shown.logical->second * z;
            } else if (f.kind == scene::FrameKind::Image && f.capture_size.width > 0 && f.capture_size.height > 0) {
                // The smaller ratio fits the whole capture inside. An 800 by 400 capture in a 400
                // by 300 content has ratios 0.5 and 0.75, so it is drawn 400 by 200 with 50 units
                // free above and below.
                const double factor =
                    std::min(content.width / f.capture_size.width, content.height / f.capture_size.height);
                const double w = f.capture_size.width * factor;
                const double ht = f.capture_size.height * factor;
                area = {content.x + (content.width - w) / 2, content.y + (content.height - ht) / 2, w, ht};
            }
            append_quad(m_lists.vertices, area, Color {1, 1, 1, 1}, m_in.configuration);
            m_lists.items.push_back(DrawItem {shown.binding, clipOf(content), shown.facts});
            if (outgoing)
                m_lists.references.push_back(std::move(outgoing));
        } else if (!live) {
            // The flat body appears only when there is neither a picture nor a live page; a live
            // page fading in over nothing gets no backing quad.
            solid(content, emptyBody, std::nullopt);
        }
        std::size_t liveBegin = m_lists.items.size();
        if (live) {
            const std::size_t before = m_lists.vertices.size();
            // Taken after the outgoing picture was appended, so the reveal blur below touches the
            // page's items and not the picture under them.
            liveBegin = m_lists.items.size();
            const bool drawn = page(record->slot == 0 ? 0 : 2, record->slot, content, z);
            const float alpha = fade.page_opacity;
            // The page's vertices are recoloured after the append. Alpha goes into all four
            // channels because the colours are premultiplied; setting alpha alone would not dim
            // the page.
            for (std::size_t i = before; i < m_lists.vertices.size(); ++i)
                m_lists.vertices[i].color = {alpha, alpha, alpha, alpha};
            // Only an exact match is reported as composed. A lease at 5 against document 4 is
            // drawn but not listed, and neither is a page still at zero opacity.
            if (drawn && alpha > 0 && lease->document == document)
                m_lists.composed.emplace_back(*f.page, document);
        }
        // A loading frame shows the shimmer through its picture.
        const ShapeInstance mask = loading && picture ? ShapeInstance {roundedMask(body, 20 * z).bounds,
                                       {static_cast<float>(20 * z * m_scale), static_cast<float>(m_shimmer), 0,
                                           static_cast<float>(gpu::ShapeMode::ShimmerBand)}}
                                                      : roundedMask(body, 20 * z);
        for (std::size_t i = contentBegin; i < m_lists.items.size(); ++i)
            setShape(i, mask);
        // A page arriving without a picture to replace comes in through a short blur.
        if (live && fade.pulse > 0) {
            // Overwrites the mask just set on the page's items. The radius stays in the first
            // slot, and the pulse takes the place of the ring width.
            ShapeInstance blur = roundedMask(body, 20 * z);
            blur.shape[1] = fade.pulse;
            blur.shape[3] = static_cast<float>(gpu::ShapeMode::RevealBlur);
            for (std::size_t i = liveBegin; i < m_lists.items.size(); ++i)
                setShape(i, blur);
        }
        // Loading with nothing to show gets an edge indicator instead of a shimmer. It is appended
        // after the mask loop, so it is not given the body mask.
        if (loading && !picture && !live)
            append_loading_edge(m_lists.vertices, m_lists.items, content, m_in.configuration, m_placeholder, m_full,
                fade.progress, fade.loading_opacity);
        // The sampled value is tested rather than the loading flag, so the band can still be drawn
        // while the value is above zero after loading ends.
        const double band = m_fades.sample(f.id, 9, 0, loading, m_in.now);
        if (band > 0) {
            const Color edge = scaled(premultiplied(colors.loading_edge), band * 0.8 * 0.48);
            // At the ends of a sweep the band has no width, so solid adds nothing and no mask may
            // be set. Otherwise the new quad is the last item and takes the body's rounding.
            if (solid({body.x + m_band[0] * body.width, body.y, (m_band[1] - m_band[0]) * body.width, body.height},
                    edge, content))
                setShape(m_lists.items.size() - 1, roundedMask(body, 20 * z));
        }

        if (carded)
            card.rounded(content, premultiplied(colors.edge), std::nullopt, 20 * z, z, 0);

        if (m_fades.sample(f.id, 0, 0, loading, m_in.now) > 0) {
            const Color flash = m_fades.arrival_color(f.id, Color {0, 0, 0, 0}, premultiplied(colors.focus), m_in.now);
            solid(header, flash, std::nullopt);
        }

        if (carded)
            caption(f, plenix, header);

        // Carded frames get no outline here, even when selected.
        if (!carded && entry.selected)
            outline(r);
    }

    // A fixture tile's artwork, cover-fitted and clipped to the tile.
    void tile(const scene::VisibleTab& tab)
    {
        scene::Rect rect = tab.rect;
        if (m_in.projection) {
            // project() works on frame snapshots, so the tile's rectangle is wrapped in one as
            // both bounds and view, and the mapped view is read back.
            scene::FrameSnapshot mapped;
            mapped.frame.bounds = rect;
            mapped.view = rect;
            rect = m_in.projection->project(mapped).view;
        }
        if (!(rect.width > 0) || !(rect.height > 0))
            return;
        const std::size_t index = tab_art_index(tab.slot);
        const double aspect = static_cast<double>(tabArtSizes[index][0]) / tabArtSizes[index][1];
        // The larger of the two widths covers the tile without distortion. Artwork of aspect 2 in
        // a 100 by 100 tile is drawn 200 by 100, starting 50 units to the left; the tile's clip
        // trims both sides.
        const double width = std::max(rect.width, rect.height * aspect);
        const double height = width / aspect;
        append_quad(m_lists.vertices,
            {rect.x + (rect.width - width) / 2, rect.y + (rect.height - height) / 2, width, height}, Color {1, 1, 1, 1},
            m_in.configuration);
        const CachedImage* art = m_in.tab_art[index];
        m_lists.items.push_back(
            DrawItem {art != nullptr && art->binding ? art->binding.get() : m_placeholder, clipOf(rect)});
    }

    // The popup of the page that shows one, above every card, placed by that page's frame.
    void popup(const scene::Snapshot& snapshot)
    {
        const auto record = m_in.pages.find(m_in.popup_page);
        if (record == m_in.pages.end())
            return;
        for (const scene::FrameSnapshot& entry : snapshot.frames) {
            const scene::Frame& f = entry.frame;
            // The width check guards the division for z. The first usable frame holding the page
            // decides the placement, and the search ends there even if the page adds no item.
            if (f.page != std::optional<std::uint64_t>(m_in.popup_page) || !(f.bounds.width > 0))
                continue;
            const double z = entry.view.width / f.bounds.width;
            const scene::Rect content = f.content_area();
            const double x = entry.view.x + (content.x - f.bounds.x) * z;
            const double y = entry.view.y + (content.y - f.bounds.y) * z;
            const double* origin = record->second.configuration.popup_origin;
            const std::size_t before = m_lists.items.size();
            append_page(m_lists.vertices, m_lists.items,
                PagePlacement {x, y, viewWidth() - x, viewHeight() - y, origin[0], origin[1]}, m_in.claim.latest,
                m_in.bindings, 1, 0, z, m_in.configuration);
            for (std::size_t i = before; i < m_lists.items.size(); ++i)
                m_lists.live_items.push_back(i);
            return;
        }
    }

    void grip(const scene::Frame& f, const scene::Rect& body, double z)
    {
        const auto& shown = m_grip;
        // Only kinds 1 to 4 name a corner. Each carded frame calls this, and the id check lets
        // only the one being gripped draw.
        if (!shown || shown->frame != f.id || shown->kind < 1 || shown->kind > 4)
            return;
        // Kinds 2 and 4 choose the side at body.x + width, kinds 3 and 4 the side at body.y +
        // height. Kind 2 therefore gives sx 1 and sy -1.
        const double sx = shown->kind == 2 || shown->kind == 4 ? 1 : -1;
        const double sy = shown->kind == 3 || shown->kind == 4 ? 1 : -1;
        const double progress = shown->opacity;
        const double alpha = m_in.grip_reduced_motion ? progress : 1;
        // Normally the arc is at full strength and moves outward from under the shell: at progress
        // 0.25 and z 1 it still sits 6 units inward on each axis. With reduced motion it stays in
        // place and fades instead.
        const double slide = m_in.grip_reduced_motion ? 0 : (1 - progress) * 8 * z;
        const double cx = (sx > 0 ? body.x + body.width - 24 * z : body.x + 24 * z) - sx * slide;
        const double cy = (sy > 0 ? body.y + body.height - 24 * z : body.y + 24 * z) - sy * slide;
        // The centre is that of the shell's corner, whose radius is 24 * z, so a fully shown arc
        // runs 4 * z outside the card.
        const double radius = 28 * z;
        const double reach = radius + 4 * z;
        const scene::Rect box {cx - reach, cy - reach, 2 * reach, 2 * reach};
        const double s = m_scale;
        // For an arc the last two bounds values carry the corner's signs, not half extents as in
        // roundedMask.
        const ShapeInstance arc {{static_cast<float>(cx * s), static_cast<float>(cy * s), static_cast<float>(sx),
                                     static_cast<float>(sy)},
            {static_cast<float>(radius * s), static_cast<float>(2 * z * s), 0.2419218956f,
                static_cast<float>(gpu::ShapeMode::Arc)}};
        const Color color = scaled(premultiplied(m_in.configuration.web_frame_colors.grip), alpha);
        if (solid(box, color, std::nullopt))
            setShape(m_lists.items.size() - 1, arc);
    }

    void caption(const scene::Frame& f, std::uint64_t plenix, const scene::Rect& header)
    {
        const auto found = m_in.captions.find(CaptionKey::of(plenix, f.id));
        if (found == m_in.captions.end() || !found->second->binding)
            return;
        const CaptionTexture& texture = *found->second;
        const auto* metrics = std::get_if<CaptionMetrics>(&texture.image->metrics);
        // The texture's metrics can be of another kind; without caption metrics there is nothing
        // to lay out, so no reference is taken either.
        if (metrics == nullptr)
            return;
        m_lists.references.push_back(found->second);
        const auto stateFound = m_in.header_states.find(CaptionKey::of(plenix, f.id));
        const HeaderState* state = stateFound != m_in.header_states.end() ? &stateFound->second : nullptr;
        // Tests the lowest bit of the stored byte instead of the bool itself: a byte of 3 reads as
        // true and 2 as false.
        const auto flag = [](const bool& value) { return (std::bit_cast<std::uint8_t>(value) & 1) != 0; };

        CaptionLists lists {m_lists.vertices, m_lists.items, m_in.configuration};
        // Remains 0 when the header state or the skin texture is absent, and the caption is then
        // laid out with no width given to controls.
        double controls = 0;
        if (state != nullptr) {
            const auto skin = m_in.captions.find(CaptionKey::skin());
            if (skin != m_in.captions.end() && skin->second->binding) {
                m_lists.references.push_back(skin->second);
                controls = draw_controls(*skin->second, header, *metrics, *state, m_fades, f.id, lists, m_in.now);
            }
        }
        const double reveal =
            m_fades.sample(f.id, 3, 0, state != nullptr && flag(state->revealed) && flag(state->full_detail), m_in.now);
        const double alpha = m_fades.sample(f.id, 4, 0, state != nullptr && flag(state->detailed), m_in.now);
        const double reserve = state != nullptr && flag(state->compactActions) ? controls : 0;
        const double rowHeight = texture.image->row_height();
        const ItemRange range =
            draw_caption(texture, header.x + captionInset, header.y + (header.height - rowHeight) / 2, lists,
                header.width - 2 * captionInset, controls, reveal, alpha, reserve);

        const bool loading = state != nullptr && flag(state->loading);
        const double strength = m_fades.sample(f.id, 10, 0, loading, m_in.now) * 0.8;
        // The empty-range test must come before the span is formed and the mask requested, since
        // both rely on there being items.
        if (m_in.grip_reduced_motion || range.empty() || !(strength > 0))
            return;
        const std::span<const DrawItem> items(m_lists.items.data() + range.begin, range.end - range.begin);
        if (std::ranges::all_of(items,
                [](const DrawItem& item) { return item.clip.width == 0 || item.clip.height == 0; }))
            return;
        // One mask is computed from all the caption's items and shared by them, so the band
        // crosses the text as a whole and does not restart on each quad.
        const ShapeInstance mask = shimmer_mask(items, static_cast<float>(m_shimmer), static_cast<float>(strength));
        for (std::size_t i = range.begin; i < range.end; ++i)
            setShape(i, mask);
    }

    void outline(const scene::Rect& r)
    {
        const double t = m_colors ? 4 : 2;
        const Color color = m_colors ? premultiplied(m_in.configuration.selection_backing) : accent();
        // The first two strips span the full width and the side strips are shortened by t at both
        // ends, so no corner is painted twice, which would show with a translucent colour. A frame
        // of height 2 * t or less gets no side strips.
        solid({r.x, r.y, r.width, t}, color, std::nullopt);
        solid({r.x, r.y + r.height - t, r.width, t}, color, std::nullopt);
        solid({r.x, r.y + t, t, r.height - 2 * t}, color, std::nullopt);
        solid({r.x + r.width - t, r.y + t, t, r.height - 2 * t}, color, std::nullopt);
    }

    Color accent() const { return m_colors ? premultiplied(m_in.configuration.selection_color) : defaultAccent; }

    void marquee(const scene::Rect& rect)
    {
        const Color color = accent();
        // The fill is the accent at 15 percent in all channels, laid down first so that the one
        // unit border stays on top at full strength.
        solid(rect, scaled(color, 0.15), std::nullopt);
        solid({rect.x, rect.y, rect.width, 1}, color, std::nullopt);
        solid({rect.x, rect.y + rect.height - 1, rect.width, 1}, color, std::nullopt);
        solid({rect.x, rect.y + 1, 1, rect.height - 2}, color, std::nullopt);
        solid({rect.x + rect.width - 1, rect.y + 1, 1, rect.height - 2}, color, std::nullopt);
    }

    const BoardInputs& m_in;
    FrameFades& m_fades;
    PreviewCache& m_previews;
    BoardLists& m_lists;
    // Not owned; it points at the preview cache's placeholder binding.
    const gpu::BindGroup* m_placeholder;
    gpu::PixelRect m_full;
    double m_scale;
    bool m_colors;
    std::optional<GripShown> m_grip;
    std::shared_ptr<const void> m_drawnHeld; // the preview cache's drawn set, in the references
    // The shimmer's position across a body and the band it lights, from the renderer's clock.
    double m_shimmer = std::fmod(m_in.now / 1.7, 1.0) * 1.68 - 0.34;
    // Clamped to fractions of the body width. The position sweeps from -0.34 towards 1.34 in 1.7
    // time units, so the band starts with no width at the near edge, spans 0.16 to 0.84 at
    // position 0.5, and shrinks to nothing at the far edge.
    std::array<double, 2> m_band {std::max(m_shimmer - 0.34, 0.0), std::min(m_shimmer + 0.34, 1.0)};
};

} // namespace

// Encodes a revision as coloured quads that can be read back from the image. The fixed end
// colours, magenta first and cyan last, frame the bits.
Color marker_color(std::uint64_t revision, std::size_t i)
{
    if (i == 0)
        return {1, 0, 1, 1};
    if (i == markerQuads - 1)
        return {0, 1, 1, 1};
    // Bits run from the lowest upwards, starting at quad 1. Revision 5 makes quads 1 and 3 white
    // and quad 2 black; revisions that differ only above bit 23 look alike.
    return ((revision >> (i - 1)) & 1) != 0 ? Color {1, 1, 1, 1} : Color {0, 0, 0, 1};
}

void compose_board(const BoardInputs& inputs, FrameFades& fades, PreviewCache& previews, BoardLists& lists)
{
    Board(inputs, fades, previews, lists).compose();
}

} // namespace plenix::renderer
