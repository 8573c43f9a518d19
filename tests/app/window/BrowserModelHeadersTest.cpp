/*
 * Checks how frame anchors reported by the bridge become mounted headers, and how context, focus
 * and hover change them. A test adds frames to the fake bridge, sends it a report through
 * anchorsChanged, and then looks at the model's header state and at the calls logged back to the
 * bridge. Taking the log also empties it, so tests take it once after setup to discard those
 * calls. Table rows each build a new window, because detail, mounted headers and context carry
 * over between reports.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The header sits directly on top of the frame: it starts at 14 and is 36 high, ending at 50 where
// the bounds begin. The content region is already relative to the frame, so it starts at 0, 0.
native::BrowserFrameAnchor anchor(std::uint64_t frame, double width = 400, bool exposed = true)
{
    native::BrowserFrameAnchor made;
    made.plenixID = 3;
    made.frameID = frame;
    made.bounds = QRectF(100, 50, width, 300);
    made.headerBounds = QRectF(100, 14, width, 36);
    made.contentRegions = {QRectF(0, 0, width, 300)};
    made.inset = 36;
    made.exposed = exposed;
    return made;
}

// Frame numbers run from first to first + count - 1, so anchors(11, 30) covers 11 to 40.
std::vector<native::BrowserFrameAnchor> anchors(std::uint64_t first, std::uint64_t count)
{
    std::vector<native::BrowserFrameAnchor> made;
    for (std::uint64_t frame = first; frame < first + count; ++frame)
        made.push_back(anchor(frame));
    return made;
}

// The frame's top left corner becomes the origin and is stored apart in projectedOrigin. The
// header thus moves from y 14 to 14 - 50 = -36, while the content regions, already relative, pass
// through unchanged.
TEST(BrowserModelHeaders, AnchorBecomesAMountedFrameRelativeToItsBounds)
{
    TestWindow window;
    auto frame = window.webpage(1);
    auto source = anchor(1);
    source.stacking = 4;
    source.zoom = 0.5;
    source.selected = true;
    source.resizeExposed = true;
    const auto mounted = window.model->mountedFrame(source);
    ASSERT_TRUE(mounted.has_value());
    EXPECT_EQ(mounted->frame, frame);
    EXPECT_EQ(mounted->bounds, QRectF(0, 0, 400, 300));
    EXPECT_EQ(mounted->headerBounds, QRectF(0, -36, 400, 36));
    EXPECT_EQ(frame->projectedOrigin.peek(), QPointF(100, 50));
    EXPECT_EQ(mounted->stacking, 4u);
    EXPECT_EQ(mounted->zoom, 0.5);
    EXPECT_TRUE(mounted->selected);
    EXPECT_TRUE(mounted->resizeExposed);
    EXPECT_EQ(mounted->contentRegions, source.contentRegions);

    // A frame the model cannot present is left out.
    EXPECT_FALSE(window.model->mountedFrame(anchor(99)).has_value());
}

// The width needed to gain a level is larger than the one needed to keep it, so small zoom changes
// do not make a header flicker. Full is gained at 320 and kept down to 304; identity is gained at
// 112 and kept down to 96. At 310 a full header stays full, and an identity header stays identity.
TEST(BrowserModelHeaders, DetailFollowsTheWidthWithHysteresis)
{
    using Detail = WebFrameDetail;
    struct Row {
        Detail before;
        double width;
        Detail after;
    };
    const Row rows[] = {
        {Detail::overview, 320, Detail::full},
        {Detail::full, 310, Detail::full},
        {Detail::identity, 310, Detail::identity},
        {Detail::full, 304, Detail::full},
        {Detail::full, 303.9, Detail::identity},
        {Detail::overview, 112, Detail::identity},
        {Detail::identity, 100, Detail::identity},
        {Detail::full, 100, Detail::identity},
        {Detail::overview, 100, Detail::overview},
        {Detail::identity, 96, Detail::identity},
        {Detail::identity, 95.9, Detail::overview},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        TestWindow window;
        auto frame = window.webpage(1);
        // The previous level lives on the presentation, so it is planted here; mountedFrame reads
        // it and writes the new level back.
        frame->detail = row.before;
        EXPECT_EQ(window.model->mountedFrame(anchor(1, row.width))->detail, row.after);
        EXPECT_EQ(frame->detail, row.after);
    }
}

TEST(BrowserModelHeaders, CaptionsAreReleasedOnlyPastSixtyFourFrames)
{
    // What counts is the size of the old report plus the new one, with frames in both counted
    // twice. 34 + 30 = 64 clears nothing, while 35 + 30 = 65 clears the ten frames that left,
    // although just 40 different frames are involved.
    struct Row {
        std::uint64_t before;
        std::uint64_t after;
        std::size_t cleared;
    };
    // New frames start at 11, so of the old ones 1 to 10 leave.
    const Row rows[] = {{30, 30, 0}, {34, 30, 0}, {40, 30, 10}, {35, 30, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        TestWindow window;
        for (std::uint64_t frame = 1; frame <= 100; ++frame)
            window.bridge->addFrame({3, frame});
        window.bridge->anchorsChanged(anchors(1, row.before));
        window.take();
        window.bridge->anchorsChanged(anchors(11, row.after));
        const auto calls = window.take();
        const auto cleared = std::count_if(calls.begin(), calls.end(),
            [](const std::string& call) { return call.starts_with("bridge.clearCaption"); });
        EXPECT_EQ(static_cast<std::size_t>(cleared), row.cleared);
        // Frame 1 is among those that left, while 11 is in both reports and must keep its caption.
        if (row.cleared > 0) {
            EXPECT_THAT(calls, ::testing::Contains("bridge.clearCaption 3:1"));
            EXPECT_THAT(calls, ::testing::Not(::testing::Contains("bridge.clearCaption 3:11")));
        }
    }
}

// An equal report must not wake subscribers, yet it still drops the context and sends the mounted
// count to the bridge.
TEST(BrowserModelHeaders, AnUnchangedReportNotifiesNobodyButClearsTheContext)
{
    TestWindow window;
    window.webpage(1);
    window.webpage(2);
    window.bridge->anchorsChanged({anchor(1), anchor(2)});
    int notified = 0;
    auto token = window.model->headers.anchors.subscribe([&] { ++notified; });
    window.model->headers.context.set(window.model->frames().at({3, 1}));
    window.take();
    window.bridge->anchorsChanged({anchor(1), anchor(2)});
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(window.model->headers.context.peek(), nullptr);
    EXPECT_THAT(window.take(), ElementsAre("bridge.recordMountedHeaders 2"));
    // Leaving out frame 1 makes the report differ, which shows that the subscription was working
    // and the earlier zero was a real result.
    window.bridge->anchorsChanged({anchor(2)});
    EXPECT_EQ(notified, 1);
}

// A header is counted if its frame is an image or a webpage, it is at least 16 wide, and it has an
// inset and a content region. A count of 0 is still reported to the bridge.
TEST(BrowserModelHeaders, CountedHeadersTable)
{
    struct Row {
        const char* name;
        library::FrameContent content;
        double headerWidth;
        double inset;
        bool regions;
        std::uint32_t counted;
    };
    auto media = [](library::MediaKind kind) {
        library::MediaSource source;
        source.kind = kind;
        return library::FrameContent {library::FrameContent::Media {source}};
    };
    const Row rows[] = {
        {"image", media(library::MediaKind::image), 16, 36, true, 1},
        {"webpage", library::FrameContent::webpage("https://a.test/"), 16, 36, true, 1},
        {"narrow header", media(library::MediaKind::image), 15.9, 36, true, 0},
        {"no inset", media(library::MediaKind::image), 16, 0, true, 0},
        {"no content region", media(library::MediaKind::image), 16, 36, false, 0},
        {"pdf", media(library::MediaKind::pdf), 400, 36, true, 0},
        {"video", media(library::MediaKind::video), 400, 36, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        window.frame(1, row.content);
        auto source = anchor(1);
        source.headerBounds.setWidth(row.headerWidth);
        source.inset = row.inset;
        if (!row.regions)
            source.contentRegions.clear();
        window.bridge->anchorsChanged({source});
        EXPECT_THAT(window.take(), ElementsAre("bridge.recordMountedHeaders " + std::to_string(row.counted)));
    }
}

TEST(BrowserModelHeaders, ContextTakesTheLastExposedHeaderAtTheCap)
{
    // The context frame is itself unexposed and adds one header. With exactly 64 exposed, the last
    // of them gives up its place, so the total stays 64. With 63 there is room, as 63 + 1 = 64.
    // With 65 nothing is taken away and 66 is reported.
    struct Row {
        std::uint64_t exposed;
        bool clears;
        std::string report;
    };
    const Row rows[] = {{64, true, "bridge.recordMountedHeaders 64 contextual"},
        {63, false, "bridge.recordMountedHeaders 64 contextual"},
        {65, false, "bridge.recordMountedHeaders 66 contextual"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exposed);
        TestWindow window;
        for (std::uint64_t frame = 1; frame <= row.exposed + 1; ++frame)
            window.bridge->addFrame({3, frame});
        auto reported = anchors(1, row.exposed);
        reported.push_back(anchor(row.exposed + 1, 400, false));
        window.bridge->anchorsChanged(reported);
        window.take();
        // The frames were added to the bridge alone, so this lookup relies on the anchor report
        // having made their presentations.
        window.model->setContext(window.model->frames().at({3, row.exposed + 1}));
        EXPECT_THAT(window.take(), ElementsAre(row.report));
        const auto& mounted = window.model->headers.anchors.peek();
        // Frames start at 1 and the list at 0, so index exposed - 1 is the last exposed header.
        // The one before it must stay exposed in all rows.
        EXPECT_EQ(mounted[row.exposed - 1].exposed, !row.clears);
        EXPECT_TRUE(mounted[row.exposed - 2].exposed);
    }
    TestWindow window;
    window.webpage(1);
    window.bridge->anchorsChanged({anchor(1)});
    window.take();
    // Clearing the context also sends a report, this time without the contextual mark.
    window.model->setContext(nullptr);
    EXPECT_THAT(window.take(), ElementsAre("bridge.recordMountedHeaders 1"));
}

// Frame 0 in a focus report means that focus was left. If the return animates, the header passes
// through two steps: landing ends the returning flag, and departure then releases the frame held
// in returningFocusHeader.
TEST(BrowserModelHeaders, FocusModeEntersReturnsAndLands)
{
    TestWindow window;
    auto frame = window.webpage(1);
    window.bridge->focusFrameChanged(3, 1);
    EXPECT_EQ(window.model->focusedWebpage.peek(), frame);

    // Leaving with the header animating back.
    window.bridge->returnAnimates = true;
    window.bridge->focusFrameChanged(3, 0);
    EXPECT_EQ(window.model->focusedWebpage.peek(), nullptr);
    EXPECT_EQ(window.model->returningFocusHeader.peek(), frame);
    EXPECT_TRUE(window.model->headers.returningFromFocus.peek());
    window.bridge->focusLanding();
    EXPECT_FALSE(window.model->headers.returningFromFocus.peek());
    window.bridge->focusDeparture();
    EXPECT_EQ(window.model->returningFocusHeader.peek(), nullptr);

    // Leaving without an animation leaves no returning header.
    window.bridge->focusFrameChanged(3, 1);
    // Turned off after entering again and before leaving, so the second exit takes the path where
    // focus ends with no returning header or flag.
    window.bridge->returnAnimates = false;
    window.bridge->focusFrameChanged(3, 0);
    EXPECT_EQ(window.model->returningFocusHeader.peek(), nullptr);
    EXPECT_FALSE(window.model->headers.returningFromFocus.peek());
    EXPECT_EQ(window.model->focusedWebpage.peek(), nullptr);

    // A frame without a presentation.
    window.bridge->focusFrameChanged(3, 77);
    EXPECT_EQ(window.model->focusedWebpage.peek(), nullptr);
    EXPECT_THAT(window.take(), ::testing::Contains("session.cancelPendingBookmark"));
}

// The hovered target and the flags on the presentations move together. Of the four reports, the
// repeated one is silent, so there are three notifications: onto frame 1, over to frame 2, and off
// with frame 0.
TEST(BrowserModelHeaders, PointerMovesTheHoveredFlag)
{
    TestWindow window;
    auto first = window.webpage(1);
    auto second = window.webpage(2);
    int notified = 0;
    auto token = window.model->hoveredHeader.subscribe([&] { ++notified; });
    window.bridge->headerPointerChanged(3, 1);
    window.bridge->headerPointerChanged(3, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(first->headerHovered.peek());
    window.bridge->headerPointerChanged(3, 2);
    EXPECT_FALSE(first->headerHovered.peek());
    EXPECT_TRUE(second->headerHovered.peek());
    window.bridge->headerPointerChanged(3, 0);
    EXPECT_FALSE(second->headerHovered.peek());
    EXPECT_FALSE(window.model->hoveredHeader.peek().has_value());
    EXPECT_EQ(notified, 3);
}

} // namespace
} // namespace plenix::window::testing
