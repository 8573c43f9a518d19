// The overlay's and the header view's rules at their edges: which anchors get a header, the
// arrangement a frame asks for, where the caption and the toolbar lie, and the blocker's anchor.
#include "app/frames/header/FrameHeaders.h"

#include <gtest/gtest.h>

namespace plenix::frames {
namespace {

using Tool = HeaderControl::Tool;

// The target and the info name the same plenix and frame; keep them in step. The webpage flag
// starts true and is what the anchor test switches off for its "no detached header" rows.
std::shared_ptr<FramePresentation> webFrame(std::uint64_t frame)
{
    native::BrowserFrameInfo info;
    info.plenixID = 3;
    info.frameID = frame;
    info.webpage = true;
    return std::make_shared<FramePresentation>(FrameTarget {3, frame}, info);
}

// An anchor that meets the conditions for a header, from which each test changes what it is about.
// The header lies directly above the frame, from y -36 to 0, so the content region is 36 + 300 =
// 336 high.
MountedFrame anchorOf(std::shared_ptr<FramePresentation> frame, double headerWidth = 400)
{
    MountedFrame anchor;
    anchor.frame = std::move(frame);
    anchor.bounds = QRectF(0, 0, 400, 300);
    anchor.headerBounds = QRectF(0, -36, headerWidth, 36);
    anchor.detail = WebFrameDetail::full;
    anchor.zoom = 1;
    anchor.inset = 36;
    anchor.contentRegions = {QRectF(0, -36, 400, 336)};
    return anchor;
}

TEST(HeaderRulesTest, AnAnchorGetsAHeaderAtSixteenPointsWithAnInsetAndAContentRegionUnlessHeld)
{
    const auto frame = webFrame(1);
    const FrameTarget id = frame->id();
    struct Case {
        const char* name;
        double width;
        double inset;
        bool regions;
        bool detached;
        bool held;
        bool header;
    };
    // Width 16 is enough and 15.9 is not. Each refusing condition appears a second time with the
    // frame held, and holding overrides all four: width, inset, content region and webpage flag.
    for (const Case& c :
        {Case {"16 wide", 16, 36, true, true, false, true}, Case {"15.9 wide", 15.9, 36, true, true, false, false},
            Case {"15.9 wide, held", 15.9, 36, true, true, true, true},
            Case {"inset 0", 400, 0, true, true, false, false}, Case {"inset 0, held", 400, 0, true, true, true, true},
            Case {"no content region", 400, 36, false, true, false, false},
            Case {"no content region, held", 400, 36, false, true, true, true},
            Case {"no detached header", 400, 36, true, false, false, false},
            Case {"no detached header, held", 400, 36, true, false, true, true}}) {
        SCOPED_TRACE(c.name);
        // All rows share one frame, so the flag is set each time and nothing carries over from the
        // row before.
        frame->webpage.set(c.detached);
        MountedFrame anchor = anchorOf(frame, c.width);
        anchor.inset = c.inset;
        if (!c.regions)
            anchor.contentRegions.clear();
        EXPECT_EQ(anchorGetsHeader(anchor, c.held ? std::optional(id) : std::nullopt), c.header);
    }
}

TEST(HeaderRulesTest, TheToolbarNeedsHalfZoomAndThreeHundredTwentyPointsAndCompactActionsASelectedWideHeader)
{
    struct Case {
        const char* name;
        double zoom;
        double width;
        double headerWidth;
        bool selected;
        bool toolbar;
        bool compact;
    };
    // Both toolbar limits include their edge: zoom 0.5 and width 320 qualify, 0.49 or 319.9 do
    // not. Compact actions take the toolbar's place when it is missing, provided the frame is
    // selected and its header is at least 64 wide.
    for (const Case& c : {Case {"zoom 0.5, 320", 0.5, 320, 320, false, true, false},
             Case {"zoom 0.49", 0.49, 320, 320, false, false, false},
             Case {"zoom 0.49, selected", 0.49, 320, 320, true, false, true},
             Case {"319.9 wide", 1, 319.9, 319.9, false, false, false},
             Case {"319.9 wide, selected", 1, 319.9, 319.9, true, false, true},
             Case {"selected, header 64", 1, 200, 64, true, false, true},
             Case {"selected, header 63.9", 1, 200, 63.9, true, false, false}}) {
        SCOPED_TRACE(c.name);
        MountedFrame anchor = anchorOf(webFrame(1), c.headerWidth);
        anchor.zoom = c.zoom;
        // The frame's width is set apart from its header's, which lets the last two rows keep a
        // 200-point frame and vary the header between 64 and 63.9.
        anchor.bounds.setWidth(c.width);
        anchor.selected = c.selected;
        const HeaderArrangement arrangement = computedArrangement(anchor);
        EXPECT_EQ(arrangement.toolbar, c.toolbar);
        EXPECT_EQ(arrangement.compactActions, c.compact);
    }
}

TEST(HeaderRulesTest, CopyUrlHasRoomAtTwoHundredFortyNinetyNineAndFiftySevenPoints)
{
    // Copy URL is offered while the caption's room is at least 57 points.
    struct Case {
        const char* name;
        bool toolbar;
        bool compact;
        double offeredAt;
    };
    // At the limit, the toolbar row has 240 - 57 = 183 points beyond what copy URL needs, compact
    // actions 99 - 57 = 42, and a bare header none.
    for (const Case& c : {Case {"toolbar", true, false, 240}, Case {"compact actions", false, true, 99},
             Case {"bare", false, false, 57}}) {
        SCOPED_TRACE(c.name);
        const HeaderArrangement arrangement {WebFrameDetail::full, c.toolbar, c.compact};
        // Checking just above and just below pins the limit to a tenth of a point; a change to any
        // margin or control width moves it and fails one of the two.
        EXPECT_GE(captionGeometry(QRectF(0, 0, c.offeredAt, 36), arrangement, 100, 80).available, 57);
        EXPECT_LT(captionGeometry(QRectF(0, 0, c.offeredAt - 0.1, 36), arrangement, 100, 80).available, 57);
    }
    // Before the first upload the caption has no width.
    const CaptionGeometry empty = captionGeometry(QRectF(0, 0, 400, 36), {WebFrameDetail::full, true, false}, 0, 0);
    EXPECT_EQ(empty.rect.width(), 0);
    // Even an empty caption keeps its start 57 points in from the header's left edge.
    EXPECT_EQ(empty.rect.left(), 57);
}

TEST(HeaderRulesTest, ToolbarControlsSitAtTheirDistancesFromTheTrailingEdge)
{
    // The header does not start at zero, so a rectangle that forgets its offset fails. Its right
    // edge is 600, which puts back at 600 - 173 = 427 and forward at 461, 2 points after back's 32
    // end.
    const QRectF header(100, 10, 500, 36);
    for (const auto& [tool, distance] : {std::pair {Tool::back, 173.0}, {Tool::forward, 139.0}, {Tool::focus, 105.0},
             {Tool::load, 71.0}, {Tool::actions, 34.0}}) {
        const QRectF rect = toolbarControlRect(header, tool);
        EXPECT_DOUBLE_EQ(rect.left(), header.right() - distance);
        EXPECT_EQ(rect.size(), QSizeF(32, 32));
        EXPECT_DOUBLE_EQ(rect.center().y(), header.center().y());
    }
}

TEST(HeaderRulesTest, TheBlockerAnchorsAtTheTrailingControlOrTheLastVisibleStretch)
{
    const QRectF header(0, 0, 400, 36);
    struct Case {
        const char* name;
        std::vector<QRectF> exposed;
        double trailing;
        // Empty when no part of the header is visible, leaving nothing to anchor to.
        std::optional<QRectF> anchor;
    };
    // With a trailing reserve and the last control visible, the anchor is the actions control, at
    // 400 - 34 = 366. Otherwise it is the last 32 points of the rightmost visible stretch at full
    // header height: exposure ending at 200 gives 200 - 32 = 168. Exposure below the header does
    // not count.
    for (const Case& c : {Case {"trailing control visible", {QRectF(0, 0, 400, 36)}, 175, QRectF(366, 2, 32, 32)},
             Case {"no trailing reserve", {QRectF(0, 0, 400, 36)}, 0, QRectF(368, 0, 32, 36)},
             Case {"trailing control covered", {QRectF(0, 0, 200, 36)}, 175, QRectF(168, 0, 32, 36)},
             Case {"rightmost stretch", {QRectF(0, 0, 100, 36), QRectF(150, 0, 50, 36)}, 0, QRectF(168, 0, 32, 36)},
             Case {"nothing exposed", {}, 175, std::nullopt},
             Case {"exposed outside the header", {QRectF(0, 100, 400, 36)}, 0, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blockerAnchor(header, c.exposed, c.trailing), c.anchor);
    }
}

} // namespace
} // namespace plenix::frames
