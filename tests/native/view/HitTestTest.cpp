// Hit testing alone over a fake host and page directory, with plain widgets laid over a view:
// which body, page view and media frame a point or a widget hits.
#include "native/view/HitTest.h"

#include "PlenixInputFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace plenix::view {
namespace {

// The answers come from plain fields, so a test can change one after the HitTest is built and the
// next call sees it. The fake does no checking of its own: hitSceneBody names frame 20 for any x
// from 100 up, even beyond the view.
struct FakeHitHost final : HitTestHost {
    const QWidget& hitView() const override { return view; }
    PageDirectory* hitPages() const override { return withPages ? &pages : nullptr; }
    bool hitHasScene() const override { return hasScene; }
    // Frame 10 is a page on the left half, frame 20 a media frame on the right half.
    std::uint64_t hitSceneBody(QPointF point) const override { return point.x() < 100 ? 10 : 20; }
    bool hitIsWebpage(std::uint64_t frame) const override { return frame == 10; }
    bool hitOutputPresented() const override { return presented; }
    bool hitFocusTravelling() const override { return travelling; }

    QWidget view;
    // Mutable because hitPages() is const yet hands out a pointer through which the directory can
    // be changed.
    mutable testing::TestPages pages;
    bool withPages = true;
    bool hasScene = true;
    bool presented = true;
    bool travelling = false;
};

// A view 200 × 100 with the page view of page 5 (frame 10) on its left, a nested widget in
// it, and a control of the app's own on its right.
struct Board {
    // The widgets meet at x = 100, the same line at which the fake's hitSceneBody switches from
    // frame 10 to frame 20, so widget and scene body agree at each tested point.
    Board()
    {
        host.view.resize(200, 100);
        // Widgets made with a parent are deleted by it, so the raw pointers here own nothing and
        // stay valid as long as host.view.
        pageView = new QWidget(&host.view);
        pageView->setGeometry(0, 0, 100, 100);
        inner = new QWidget(pageView);
        control = new QWidget(&host.view);
        control->setGeometry(100, 0, 100, 100);
        NativePageState state;
        state.frame = 10;
        // Any generation but zero counts as placed; the "not placed yet" row sets it back to 0.
        state.placedGeneration = 1;
        // The entries have to agree for a hit to resolve: frame 10 displays page 5, and page 5 has
        // both a record and a view. The rows below break one link at a time.
        host.pages.records.emplace(5, state);
        host.pages.displayed = {{10, 5}};
        host.pages.views = {{5, pageView}};
        host.pages.current = 5;
    }
    FakeHitHost host;
    QWidget* pageView = nullptr;
    QWidget* inner = nullptr;
    QWidget* control = nullptr;
    // It has no parent, so it needs an owner of its own, and walking up from it never reaches the
    // view.
    std::unique_ptr<QWidget> outside = std::make_unique<QWidget>();
};

TEST(HitTestAlone, NothingIsHitBeforeTheWindowFirstShowsTheCurrentOutput)
{
    struct Row {
        const char* name;
        bool presented;
        bool firstPresented;
        std::uint64_t body;
    };
    // The last row shows that the first presentation is remembered: with presented false again,
    // the point (50, 50) still hits frame 10.
    const Row rows[] = {
        {"before any presentation, another output", false, false, 0},
        {"before any presentation, the current output", true, false, 10},
        {"once presented, an output the window has yet to show", false, true, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board board;
        HitTest hits(board.host);
        board.host.presented = row.presented;
        if (row.firstPresented)
            hits.windowPresented();
        // A current output lets hits through but does not end the wait; only windowPresented()
        // does.
        EXPECT_EQ(hits.awaitingWindowPresentation(), !row.firstPresented);
        EXPECT_EQ(hits.bodyAt({50, 50}), row.body);
        EXPECT_EQ(hits.clipAt({50, 50}), row.body != 0 ? board.pageView : nullptr);
    }
}

TEST(HitTestAlone, APageViewIsHitOnlyWhilePlacedShownAndStill)
{
    using Change = void (*)(Board&);
    struct Row {
        const char* name;
        Change change;
        bool clipped;
        bool pageTarget;
    };
    // Clipping needs a placed record, a displayed page and no focus travel, while a page target
    // needs only the displayed page. So travel or a missing record turns off the clip and leaves
    // the target.
    const Row rows[] = {
        {"placed and shown", [](Board&) {}, true, true},
        {"during a focus travel", [](Board& b) { b.host.travelling = true; }, false, true},
        {"not placed yet", [](Board& b) { b.host.pages.records.at(5).placedGeneration = 0; }, false, true},
        {"no record", [](Board& b) { b.host.pages.records.clear(); }, false, true},
        {"not shown in the frame", [](Board& b) { b.host.pages.displayed.clear(); }, false, false},
        {"without pages", [](Board& b) { b.host.withPages = false; }, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board board;
        HitTest hits(board.host);
        // Applied after the HitTest is built, so these rows also require it to read the host at
        // each call and keep no copy.
        row.change(board);
        EXPECT_EQ(hits.clipAt({50, 50}), row.clipped ? board.pageView : nullptr);
        EXPECT_EQ(hits.clipAt({150, 50}), nullptr);
        // The answer is the widget that was hit, not the page view that contains it.
        EXPECT_EQ(hits.pageTargetAt(board.inner), row.pageTarget ? board.inner : nullptr);
        EXPECT_EQ(hits.pageTargetAt(board.control), nullptr);
        EXPECT_EQ(hits.pageTargetAt(&board.host.view), nullptr);
        EXPECT_EQ(hits.pageTargetAt(board.outside.get()), nullptr);
    }
}

TEST(HitTestAlone, WidgetsOverThePlenixNameTheirContainerAndTheMediaBodyUnderThem)
{
    Board board;
    // windowPresented() is not called here; hits work because the fake reports its current output
    // as presented by default.
    HitTest hits(board.host);
    EXPECT_EQ(hits.containerOf(board.inner), board.pageView);
    EXPECT_EQ(hits.containerOf(board.pageView), board.pageView);
    EXPECT_EQ(hits.containerOf(board.outside.get()), nullptr);
    EXPECT_TRUE(hits.insidePresentationView(board.inner, 5));
    EXPECT_TRUE(hits.insidePresentationView(board.pageView, 5));
    EXPECT_FALSE(hits.insidePresentationView(board.control, 5));
    EXPECT_FALSE(hits.insidePresentationView(board.inner, 6));
    EXPECT_EQ(hits.displayedPage(10), 5u);
    EXPECT_EQ(hits.displayedPage(20), 0u);
    EXPECT_EQ(hits.displayedPage(0), 0u);

    struct Row {
        const char* name;
        QWidget* hit;
        QPointF local;
        std::uint64_t media;
    };
    // The fake would name frame 20 for x = 250 as well as for x = 150, so each zero at those
    // points has to come from HitTest's own checks of the widget and the view's bounds.
    const Row rows[] = {
        {"a control over the media frame", board.control, {150, 50}, 20},
        {"over the page, which is no media", board.inner, {50, 50}, 0},
        {"the plenix's own surface", &board.host.view, {150, 50}, 0},
        {"a widget outside the view", board.outside.get(), {150, 50}, 0},
        {"a point outside the view", board.control, {250, 50}, 0},
        {"nothing hit", nullptr, {150, 50}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hits.mediaBodyAt(row.hit, row.local), row.media);
    }
    // The fake still names frame 20 at this point, so the zero shows that the scene is checked
    // first.
    board.host.hasScene = false;
    EXPECT_EQ(hits.mediaBodyAt(board.control, {150, 50}), 0u);
}

} // namespace
} // namespace plenix::view
