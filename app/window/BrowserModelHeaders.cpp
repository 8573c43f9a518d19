// Frame headers: the mounted headers the bridge reports, the contextual header, focus mode
// entering and leaving, the header under the pointer, and the bookmark artwork that follows a
// frame's page.

#include "app/window/BrowserModel.h"

#include "renderer/capi/plenix.h"

#include <algorithm>
#include <set>
#include <variant>

namespace plenix::window {

namespace {

// The answer depends on the level before. A frame 310 wide stays full if it was full but is
// otherwise identity; one 100 wide stays overview if it was overview but is otherwise identity.
WebFrameDetail detailFor(double width, WebFrameDetail current)
{
    // Each step has a 16-point band so that a frame near a boundary does not flicker.
    if (width >= 320 || (width >= 304 && current == WebFrameDetail::full))
        return WebFrameDetail::full;
    if (width >= 112 || (width >= 96 && current != WebFrameDetail::overview))
        return WebFrameDetail::identity;
    return WebFrameDetail::overview;
}

} // namespace

// The bounds are ignored, as the regions already carry their own coordinates. Without regions the
// path is empty.
QPainterPath FrameVisibilityMask::path(const QRectF& /*bounds*/) const
{
    QPainterPath shape;
    // Overlapping regions stay inside: the even-odd default would cut their overlap out.
    shape.setFillRule(Qt::WindingFill);
    for (const auto& region : regions)
        shape.addRect(region);
    return shape;
}

double FrameAppearance::tidyBranchGap()
{
    // A function-local static, so the renderer is asked once, on first use, and each later call
    // returns that same value.
    static const double gap = plenix_branch_gap();
    return gap;
}

// Turns an anchor in window coordinates into one relative to the frame: an anchor at (200, 100)
// with its header at (210, 104) gets bounds at (0, 0) and a header at (10, 4). An anchor without a
// presentation gives none.
std::optional<MountedFrame> BrowserModel::mountedFrame(const native::BrowserFrameAnchor& anchor)
{
    auto frame = presentation({anchor.plenixID, anchor.frameID});
    if (!frame)
        return std::nullopt;
    const QPointF origin = anchor.bounds.topLeft();
    if (frame->projectedOrigin.set(origin))
        m_frameTable.touch(frame->id());
    // The level is kept on the frame because the next call needs it to apply the width bands.
    frame->detail = detailFor(anchor.bounds.width(), frame->detail);
    MountedFrame mounted;
    mounted.frame = frame;
    mounted.bounds = QRectF(0, 0, anchor.bounds.width(), anchor.bounds.height());
    mounted.detail = frame->detail;
    mounted.headerBounds = anchor.headerBounds.translated(-origin);
    mounted.stacking = anchor.stacking;
    mounted.zoom = anchor.zoom;
    mounted.inset = anchor.inset;
    mounted.selected = anchor.selected;
    mounted.contentRegions = anchor.contentRegions;
    mounted.exposed = anchor.exposed;
    mounted.resizeExposed = anchor.resizeExposed;
    return mounted;
}

void BrowserModel::updateHeaders(const std::vector<native::BrowserFrameAnchor>& anchors)
{
    std::vector<MountedFrame> mounted;
    mounted.reserve(anchors.size());
    for (const auto& anchor : anchors)
        if (auto frame = mountedFrame(anchor))
            mounted.push_back(std::move(*frame));

    // Captions of frames that left stay on the bridge unless many frames are involved.
    const auto& previous = headers.anchors.peek();
    // Both lists are added up, so a frame that stays counts twice: 30 mounted before and the same
    // 30 now make 60. The release has to come before headers.anchors is replaced below, as it
    // compares against the old list.
    if (previous.size() + mounted.size() > captionReleaseThreshold) {
        std::set<FrameTarget> kept;
        for (const auto& frame : mounted)
            kept.insert(frame.frame->id());
        for (const auto& frame : previous)
            if (!kept.contains(frame.frame->id()))
                m_bridge->clearCaption(frame.frame->id().plenix, frame.frame->id().frame);
    }
    headers.anchors.set(std::move(mounted));
    // A new set of anchors ends the contextual header; setContext() has to be called again to
    // bring it back.
    if (headers.context.peek())
        headers.context.set(nullptr);

    std::uint32_t counted = 0;
    // Counts only detached headers that have an inset, some content region and a width of at least
    // 16: one 15 wide is mounted but not counted.
    for (const auto& frame : headers.anchors.peek())
        if (frame.frame->hasDetachedHeader() && frame.inset > 0 && frame.headerBounds.width() >= 16
            && !frame.contentRegions.empty())
            ++counted;
    m_bridge->recordMountedHeaders(counted, false);
}

void BrowserModel::setContext(std::shared_ptr<FramePresentation> context)
{
    headers.context.set(context);
    // Counted on each call rather than once, because the step below can take one header away
    // before the final total. At a cap of N that total is N - 1 exposed plus the contextual one,
    // so N again.
    auto exposedCount = [this] {
        const auto& mounted = headers.anchors.peek();
        return static_cast<std::size_t>(
            std::count_if(mounted.begin(), mounted.end(), [](const MountedFrame& frame) { return frame.exposed; }));
    };
    // At the cap the contextual header takes the place of the last exposed one.
    if (context && exposedCount() == captionReleaseThreshold) {
        headers.anchors.mutate([](std::vector<MountedFrame>& mounted) {
            auto last =
                std::find_if(mounted.rbegin(), mounted.rend(), [](const MountedFrame& frame) { return frame.exposed; });
            last->exposed = false;
        });
    }
    m_bridge->recordMountedHeaders(static_cast<std::uint32_t>(exposedCount() + (context ? 1 : 0)), context != nullptr);
}

// Frame 0 means that no frame is focused. Any pending link reveal or bookmark is dropped first,
// whichever way focus moves.
void BrowserModel::focusFrameChanged(std::uint64_t plenix, std::uint64_t frame)
{
    cancelLinkReveal();
    if (m_library)
        m_library->cancelPendingBookmark();
    if (frame == 0 && focusedWebpage.peek()) {
        std::weak_ptr<BrowserModel> weak = weak_from_this();
        // When the bridge reports a return under way, the old header stays up until the first
        // callback clears it, and the second ends the returning state. The callbacks hold the
        // model weakly, so a window closed in between is simply skipped.
        const bool returning = m_bridge->observeFocusReturn(
            [weak] {
            if (auto model = weak.lock())
                model->returningFocusHeader.set(nullptr);
            },
            [weak] {
            if (auto model = weak.lock())
                model->headers.returningFromFocus.set(false);
        });
        if (returning) {
            // Has to be copied before focusedWebpage is cleared two lines down, or there would be
            // no header left to show during the return.
            returningFocusHeader.set(focusedWebpage.peek());
            headers.returningFromFocus.set(true);
            focusedWebpage.set(nullptr);
            return;
        }
    }
    returningFocusHeader.set(nullptr);
    headers.returningFromFocus.set(false);
    focusedWebpage.set(frame == 0 ? nullptr : presentation({plenix, frame}));
}

void BrowserModel::headerPointerChanged(std::uint64_t plenix, std::uint64_t frame)
{
    // The frame is looked up by its identity each time, so a hovered frame that has since left the
    // table yields nothing and needs no clean-up. The old header is cleared before the new one is
    // set, which also works when both are the same frame.
    auto hovered = [this]() -> std::shared_ptr<FramePresentation> {
        const auto& target = hoveredHeader.peek();
        if (!target)
            return nullptr;
        return m_frameTable.find(*target);
    };
    if (auto previous = hovered())
        previous->headerHovered.set(false);
    hoveredHeader.set(frame == 0 ? std::nullopt : std::optional(FrameTarget {plenix, frame}));
    if (auto current = hovered())
        current->headerHovered.set(true);
}

void BrowserModel::refreshBookmarkArtwork(const FrameTarget& target)
{
    const auto entries = m_bookmarks->entries();
    if (entries.empty() || !m_library)
        return;
    const auto record = m_library->record(target);
    if (!record)
        return;
    const auto* page = std::get_if<library::FrameContent::Webpage>(&record->content.value);
    if (!page)
        return;
    for (const auto& entry : entries) {
        // The address alone is not enough: the artwork must also have come from this very frame,
        // so the same page open in another frame does not replace it. The search ends at the first
        // match.
        if (entry.fixture.savedURL == page->address && entry.hasArtwork && entry.artworkSource == record->id) {
            m_artwork->refreshBookmarkArtwork(entry.fixture);
            return;
        }
    }
}

} // namespace plenix::window
