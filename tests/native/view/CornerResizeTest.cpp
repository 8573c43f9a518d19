// The corner resize alone, over a host that records what it is asked.
#include "native/view/CornerResize.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenix::view {
namespace {

// Stands in for the view: the answers are plain fields the test sets, and the requests are
// recorded in order. Both the lookup under the pointer and the capture return corner, so changing
// that field after a capture separates the captured grip from the one now under the pointer.
struct FakeResizeHost final : CornerResizeHost {
    bool allowed = true;
    ResizeGrip corner;
    bool hoverShown = true;
    std::optional<QPointF> hoverPoint;
    // The answer given by drawResizeGrip; it stays true throughout these tests.
    bool renderer = true;

    std::vector<ResizeGrip> drawn;
    std::vector<std::optional<Qt::CursorShape>> cursors;
    int renders = 0;
    std::vector<std::pair<std::uint64_t, QPointF>> drags;
    std::vector<std::pair<std::uint64_t, bool>> ended;
    int sceneChanges = 0;
    int cancels = 0;

    bool resizeGripAllowed(QPointF) const override { return allowed; }
    ResizeGrip sceneCornerAt(QPointF) const override { return corner; }
    ResizeGrip captureSceneCorner(QPointF) override { return corner; }
    bool resizeHoverShown() const override { return hoverShown; }
    std::optional<QPointF> resizeHoverPoint() const override { return hoverPoint; }
    bool drawResizeGrip(ResizeGrip grip, bool) override
    {
        // Recorded before answering, so drawn lists each request whatever the answer is.
        drawn.push_back(grip);
        return renderer;
    }
    void setResizeCursor(std::optional<Qt::CursorShape> cursor) override { cursors.push_back(cursor); }
    void requestResizeRender() override { ++renders; }
    void dragResizeCorner(std::uint64_t frame, QPointF point) override { drags.emplace_back(frame, point); }
    void cornerResizeEnded(std::uint64_t frame, bool applied) override { ended.emplace_back(frame, applied); }
    void resizeSceneChanged() override { ++sceneChanges; }
    void cancelResizeInput() override { ++cancels; }
};

// Opposite corners share a diagonal, so four corners need two cursors. An empty optional is how
// the host is told to put back its own cursor.
TEST(CornerResizeAlone, EachCornerShowsItsDiagonalCursorOnceAndNoneRestoresTheView)
{
    struct Case {
        std::uint32_t corner;
        std::optional<Qt::CursorShape> cursor;
    };
    const Case cases[] = {
        {PlenixResizeCornerTopLeft, Qt::SizeFDiagCursor},
        {PlenixResizeCornerBottomRight, Qt::SizeFDiagCursor},
        {PlenixResizeCornerTopRight, Qt::SizeBDiagCursor},
        {PlenixResizeCornerBottomLeft, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        FakeResizeHost host;
        CornerResize resize(host);
        resize.showGrip({7, c.corner});
        // The repeat must cost nothing: one cursor, one drawing and one render are expected after
        // both calls.
        resize.showGrip({7, c.corner});
        ASSERT_EQ(host.cursors.size(), 1u);
        EXPECT_EQ(host.cursors.back(), c.cursor);
        EXPECT_EQ(host.drawn, (std::vector<ResizeGrip> {{7, c.corner}}));
        EXPECT_EQ(host.renders, 1);
        resize.showGrip({});
        EXPECT_EQ(host.cursors.back(), std::nullopt);
        EXPECT_EQ(resize.hoverGrip(), ResizeGrip {});
    }
}

// A grip lies under the pointer the whole time, so each empty answer comes from a gate: first the
// resize not being enabled yet, then the view's refusal.
TEST(CornerResizeAlone, NoGripIsHitWhileDisabledOrRefusedByTheView)
{
    FakeResizeHost host;
    host.corner = {3, PlenixResizeCornerBottomRight};
    CornerResize resize(host);
    EXPECT_EQ(resize.hitAt({10, 10}), ResizeGrip {});
    resize.setEnabled(true, false);
    EXPECT_EQ(resize.hitAt({10, 10}), host.corner);
    host.allowed = false;
    EXPECT_EQ(resize.hitAt({10, 10}), ResizeGrip {});
}

// Runs one drag to both ends. After an abandoned resize the button is still down, so the release
// that follows has to be swallowed; an applied resize leaves nothing to swallow.
TEST(CornerResizeAlone, AnAbandonedResizeSwallowsOneReleaseAndAnAppliedOneNone)
{
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        FakeResizeHost host;
        host.corner = {5, PlenixResizeCornerTopLeft};
        CornerResize resize(host);
        resize.setEnabled(true, false);
        ASSERT_TRUE(resize.capture({1, 1}));
        EXPECT_TRUE(resize.capturedFrame(5));
        resize.moveCorner({4, 6});
        EXPECT_EQ(host.drags, (std::vector<std::pair<std::uint64_t, QPointF>> {{5, {4, 6}}}));
        resize.finish(apply);
        EXPECT_FALSE(resize.captured());
        // The end is reported with the frame that was captured and with whether the resize was
        // applied.
        EXPECT_EQ(host.ended, (std::vector<std::pair<std::uint64_t, bool>> {{5, apply}}));
        EXPECT_EQ(host.sceneChanges, 1);
        EXPECT_EQ(resize.discardsRelease(), !apply);
        EXPECT_EQ(resize.takeDiscardedRelease(), !apply);
        // Taking the discarded release uses it up, so a second release is handled as usual.
        EXPECT_FALSE(resize.takeDiscardedRelease());
        // A second end of the same drag does nothing.
        resize.finish(apply);
        EXPECT_EQ(host.ended.size(), 1u);
    }
}

// Disabling cancels input only if a corner is captured at that moment. The first disabling has no
// capture and leaves cancels at 0; the second comes during a drag and makes it 1.
TEST(CornerResizeAlone, DisablingDuringADragCancelsTheViewsInput)
{
    FakeResizeHost host;
    host.corner = {9, PlenixResizeCornerBottomLeft};
    CornerResize resize(host);
    resize.setEnabled(true, true);
    resize.setEnabled(false, true);
    EXPECT_EQ(host.cancels, 0);
    resize.setEnabled(true, true);
    ASSERT_TRUE(resize.capture({2, 2}));
    resize.setEnabled(false, false);
    EXPECT_EQ(host.cancels, 1);
    // The second argument takes effect even in the call that disables: reduced motion was true and
    // is now false.
    EXPECT_FALSE(resize.reducedMotion());
}

// Follows the hover through a drag and after it: the captured grip has priority, then the grip at
// the hover point, and a view that shows no grips changes nothing.
TEST(CornerResizeAlone, TheHoverShowsTheCapturedGripThenTheOneUnderThePointer)
{
    FakeResizeHost host;
    host.corner = {4, PlenixResizeCornerTopRight};
    CornerResize resize(host);
    resize.setEnabled(true, false);
    ASSERT_TRUE(resize.capture({0, 0}));
    // Nothing is under the pointer any more, so the hover expected below can come only from the
    // capture.
    host.corner = {};
    resize.refreshHover();
    EXPECT_EQ(resize.hoverGrip(), (ResizeGrip {4, PlenixResizeCornerTopRight}));
    resize.finish(true);
    // The end clears the hover without another refresh, as there is neither a capture nor a hover
    // point left.
    EXPECT_EQ(resize.hoverGrip(), ResizeGrip {});
    host.corner = {6, PlenixResizeCornerBottomLeft};
    host.hoverPoint = QPointF(3, 3);
    resize.refreshHover();
    EXPECT_EQ(resize.hoverGrip(), host.corner);
    // A view whose pointer shows no grips leaves the hover as it is.
    host.hoverShown = false;
    // The point is removed as well, and still the grip of frame 6 must stay.
    host.hoverPoint.reset();
    resize.refreshHover();
    EXPECT_EQ(resize.hoverGrip(), host.corner);
}

} // namespace
} // namespace plenix::view
