// Mouse input of the plenix view: body presses, header presses, middle-button pans, corner
// resizing, hit testing and the accessibility tree.

#include "PlenixInputFixture.h"

namespace plenix::view {
namespace {

using namespace testing;
using PointerRoutingTest = PlenixInputTest;

TEST_F(PointerRoutingTest, aPressOnAnUnfocusedPageIsHeldAsABodyPressUntilItIsAClickOrADrag)
{
    make();
    struct Row {
        const char* name;
        QPointF move;
        QString pageReceives;
        // Horizontal distance alone: the long drag of (40, 25) counts as 40 here.
        double frameMovedBy;
    };
    // What decides is the straight-line distance from the press. (2.05, 2.05) is about 2.9 points
    // away and stays a click, although its parts add up to 4.1. At exactly 3 points the press
    // becomes a drag, and the frame then moves by the full 3, not just by what exceeds the
    // threshold.
    const Row rows[] = {
        {"still", {0, 0}, "mousedown,mouseup,click", 0},
        {"2.9 points", {2.9, 0}, "mousedown,mouseup,click", 0},
        {"2.9 points diagonally", {2.05, 2.05}, "mousedown,mouseup,click", 0},
        {"3 points", {3, 0}, "", 3},
        {"a long drag", {40, 25}, "", 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A press is held while the page lacks focus, and an earlier row's click may have left the
        // focus there, so each row takes it back before pressing.
        view->setFocus();
        present();
        const double before = body(pageFrame).x;
        const QPointF start = pageCentre();
        press(start);
        // Held: the page sees nothing while the button is down, so the replayed click below
        // is all it ever receives.
        ASSERT_TRUE(view->bodyPress().has_value());
        drag(start + row.move);
        release(start + row.move);
        EXPECT_FALSE(view->bodyPress().has_value());
        EXPECT_FALSE(view->plenixPointer());
        EXPECT_EQ(pageLog(), row.pageReceives);
        EXPECT_DOUBLE_EQ(body(pageFrame).x - before, row.frameMovedBy);
        // Selection does not depend on how the press ended: the click rows and the drag rows share
        // this check.
        EXPECT_EQ(plenix_scene_status(scene).selected_frame, pageFrame);
        // A frame that moved no longer sits where its page view is laid: put it back.
        plenix_scene_place(scene, pageFrame, 100, 100);
        present();
    }
}

TEST_F(PointerRoutingTest, aReleasedClickReachesNoPageThatChangedSinceThePress)
{
    make();
    struct Row {
        const char* name;
        std::function<void(TestPages&)> change;
    };
    // Each row alters one thing between press and release: the page's viewport generation, its
    // placement, the page displayed in the frame, or the record's existence. Any one of them must
    // be enough to keep the held click from being replayed.
    const Row rows[] = {
        {"new pixels", [](TestPages& p) { p.records[pageID].configuration.viewport_generation = 4; }},
        {"no longer placed", [](TestPages& p) { p.records[pageID].placedGeneration = 0; }},
        {"replaced in its frame", [](TestPages& p) { p.displayed[pageFrame] = 8; }},
        {"closed", [](TestPages& p) { p.records.erase(pageID); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied before the row's change. Restoring records and displayed is enough afterwards,
        // since the rows touch nothing else in the pages.
        const TestPages saved = pages;
        view->setFocus();
        // Cleared so that the comparison below proves exactly one activation in this row, without
        // those of earlier rows.
        activations.clear();
        press(pageCentre());
        row.change(pages);
        release(pageCentre());
        EXPECT_EQ(pageLog(), "");
        // The frame is still activated.
        EXPECT_EQ(activations, std::vector<std::uint64_t> {pageFrame});
        pages.records = saved.records;
        pages.displayed = saved.displayed;
    }
}

TEST_F(PointerRoutingTest, theFocusedPageTakesItsClicksWholeAndDoubleClicksStayWithTheirPress)
{
    make();
    // Focused page: the click passes straight through and selects its frame.
    pageWidget()->setFocus();
    // The focus change may not be complete when setFocus() returns. A press sent too early would
    // be held by the view instead of passing straight to the page.
    ASSERT_TRUE(waitFor([this] { return pageHasFocus(); }));
    press(pageCentre());
    release(pageCentre());
    EXPECT_FALSE(view->bodyPress().has_value());
    EXPECT_EQ(pageLog(), "mousedown,mouseup,click");
    EXPECT_EQ(plenix_scene_status(scene).selected_frame, pageFrame);

    // Unfocused: a quick double click is two held presses; the page never sees half of one.
    view->setFocus();
    send(QEvent::MouseButtonPress, pageCentre(), Qt::LeftButton, {}, 1000);
    send(QEvent::MouseButtonRelease, pageCentre(), Qt::LeftButton, {}, 20);
    send(QEvent::MouseButtonPress, pageCentre(), Qt::LeftButton, {}, 20);
    // The first click has been replayed by now and the second press is held, so the page has one
    // whole click and no second mousedown yet.
    EXPECT_EQ(pageLog(), "mousedown,mouseup,click");
    send(QEvent::MouseButtonRelease, pageCentre(), Qt::LeftButton, {}, 20);
    const QStringList events = pageLog().split(',', Qt::SkipEmptyParts);
    // Checks the balance, not the number of clicks: an empty log passes with 0 against 0, while a
    // lone mousedown would fail with 1 against 0.
    EXPECT_EQ(events.count("mousedown"), events.count("mouseup"));
}

TEST_F(PointerRoutingTest, headerPressesReachTheViewAndSelectTheFrame)
{
    make();
    const PlenixFrameBody page = body(pageFrame);
    struct Row {
        const char* name;
        QPointF at;
        std::uint64_t selected;
    };
    // Both frames have their top at y 100, so y 105 is 5 points into their headers. A press on the
    // background clears the selection, for which 0 stands.
    const Row rows[] = {
        {"header of the page's frame", {page.x + 150, 105}, pageFrame},
        {"header of the other frame", {700, 105}, plainFrame},
        {"the plenix background", {950, 650}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        foreground.clear();
        press(row.at);
        // Asked while the button is still down: the view has the focus from the press on and does
        // not wait for the release.
        EXPECT_TRUE(view->plenixFocus());
        release(row.at);
        EXPECT_EQ(pageLog(), "");
        EXPECT_EQ(plenix_scene_status(scene).selected_frame, row.selected);
        EXPECT_EQ(foreground,
            row.selected != 0 ? std::vector<std::uint64_t> {row.selected} : std::vector<std::uint64_t> {});
    }
}

TEST_F(PointerRoutingTest, captionDragsOfTheAppsHeadersMoveTheirFrame)
{
    make(1, false);
    struct Row {
        const char* name;
        // The frame named by the header. The last row names the page's frame although (700, 105)
        // lies on the other frame's header; such a drag moves nothing and brings nothing forward.
        std::uint64_t frame;
        // Phase of the closing call: 2 ends the drag and 3 cancels it. The two calls before it use
        // 0 to begin and 1 to move.
        std::uint32_t last;
        double movedBy;
        std::vector<std::uint64_t> foreground;
    };
    // The distance drives both the pointer and the expected result: in the first row the pointer
    // goes from 700 to 730 and the body moves by 30. Of these rows, the click that ends is the one
    // that brings its frame to the foreground; a real drag leaves the order alone.
    const Row rows[] = {
        {"a drag that ends", plainFrame, 2, 30, {}},
        {"a click that ends", plainFrame, 2, 0, {plainFrame}},
        {"a cancelled drag", plainFrame, 3, 0, {}},
        {"a drag begun off its frame", pageFrame, 2, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        foreground.clear();
        const double before = body(plainFrame).x;
        view->chromeDrag(0, row.frame, 700, 105, false);
        view->chromeDrag(1, row.frame, 700 + row.movedBy, 105, false);
        view->chromeDrag(row.last, row.frame, 700 + row.movedBy, 105, false);
        EXPECT_FALSE(view->chromeGesture());
        EXPECT_DOUBLE_EQ(body(plainFrame).x - before, row.movedBy);
        EXPECT_EQ(foreground, row.foreground);
        plenix_scene_place(scene, plainFrame, 600, 100);
    }
}

TEST_F(PointerRoutingTest, theMiddleButtonPansTheCameraWhateverTheTool)
{
    make();
    for (const bool handTool : {false, true}) {
        SCOPED_TRACE(handTool ? "hand tool" : "no tool");
        view->setHandTool(handTool);
        const PlenixSceneStatus before = plenix_scene_status(scene);
        press({900, 600}, Qt::MiddleButton);
        EXPECT_TRUE(view->plenixPointer());
        send(QEvent::MouseMove, {860, 550}, Qt::NoButton, {}, 16);
        release({860, 550}, Qt::MiddleButton);
        EXPECT_FALSE(view->plenixPointer());
        const PlenixSceneStatus after = plenix_scene_status(scene);
        // The camera moves against the pointer, so the content follows the hand: from (900, 600)
        // to (860, 550) the pointer goes by (-40, -50) and the camera by (40, 50).
        EXPECT_DOUBLE_EQ(after.camera_x - before.camera_x, 40);
        EXPECT_DOUBLE_EQ(after.camera_y - before.camera_y, 50);
        EXPECT_EQ(pageLog(), "");
    }
}

TEST_F(PointerRoutingTest, cornerDragsResizeWithinTheDeviceLimitAndCancelInputAbandonsThem)
{
    struct Row {
        const char* name;
        double scale;
        QPointF by;
        bool cancel;
        double width;
        double height;
    };
    // The body starts at 300 by 200 points, so growing by (200, 100) gives 500 by 300. The limit
    // is 4,096 device pixels a side, which is 4096 / 2 = 2,048 points at backing scale 2; there
    // 300 + 3000 = 3300 is cut to 2048.
    const Row rows[] = {
        {"grows", 1, {200, 100}, false, 500, 300},
        {"shrinks", 1, {-100, -50}, false, 200, 150},
        {"backing scale 1 reaches 4,096 device pixels", 1, {5000, 0}, false, 4096, 200},
        {"backing scale 2 stops at 2,048 points", 2, {3000, 0}, false, 2048, 200},
        {"cancelled", 1, {200, 100}, true, 300, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The backing scale is fixed in make(), so each row builds a new view. TearDown()
        // therefore runs here before anything was made and again when the test ends, and has to
        // cope with both.
        TearDown();
        resizeEnded.clear();
        make(row.scale, false);
        view->setResizeInteractionEnabled(true, false);
        plenix_scene_select(scene, plainFrame);
        present();
        const PlenixFrameBody before = body(plainFrame);
        // Two points inside the corner. The size follows the pointer's travel and not its
        // position, so a drag of 200 gives exactly 500 and not 498.
        const QPointF corner(before.x + before.width - 2, before.y + before.height - 2);
        EXPECT_EQ(view->resizeHitAt(corner), (ResizeGrip {plainFrame, PlenixResizeCornerBottomRight}));
        press(corner);
        ASSERT_EQ(view->capturedGrip(), (ResizeGrip {plainFrame, PlenixResizeCornerBottomRight}));
        EXPECT_TRUE(view->chromeGesture());
        // Going half the way first means the cancel strikes a resize already under way: after
        // (100, 50) the frame has to return to 300 by 200, not stay at 400 by 250.
        drag(corner + row.by / 2);
        if (row.cancel) {
            view->cancelInput();
            EXPECT_EQ(view->capturedGrip(), ResizeGrip {});
            EXPECT_EQ(resizeEnded, std::vector<std::uint64_t> {plainFrame});
        }
        // In the cancelled row these events arrive after the capture is gone. They must neither
        // resize the frame nor report a second end, which the single entry in resizeEnded
        // confirms.
        drag(corner + row.by);
        release(corner + row.by);
        const PlenixFrameBody after = body(plainFrame);
        EXPECT_DOUBLE_EQ(after.width, row.width);
        EXPECT_DOUBLE_EQ(after.height, row.height);
        EXPECT_EQ(resizeEnded, std::vector<std::uint64_t> {plainFrame});
        EXPECT_FALSE(view->chromeGesture());
        EXPECT_EQ(view->capturedGrip(), ResizeGrip {});
    }
}

TEST_F(PointerRoutingTest, cornersOfferNoGripWithTheHandToolOrWhenResizingIsOff)
{
    make(1, false);
    view->setResizeInteractionEnabled(true, false);
    plenix_scene_select(scene, plainFrame);
    present();
    const PlenixFrameBody frame = body(plainFrame);
    const QPointF corner(frame.x + frame.width - 2, frame.y + frame.height - 2);
    EXPECT_EQ(view->resizeHitAt(corner).corner, std::uint32_t(PlenixResizeCornerBottomRight));
    view->setHandTool(true);
    EXPECT_EQ(view->resizeHitAt(corner), ResizeGrip {});
    // The hand tool is put away before resizing is turned off, so each of the two reasons for
    // offering no grip is tested on its own.
    view->setHandTool(false);
    view->setResizeInteractionEnabled(false, false);
    EXPECT_EQ(view->resizeHitAt(corner), ResizeGrip {});

    // Turning resizing off in the middle of a drag abandons it and hides the grip.
    view->setResizeInteractionEnabled(true, false);
    press(corner);
    ASSERT_NE(view->capturedGrip().frame, 0u);
    view->setResizeInteractionEnabled(false, false);
    EXPECT_EQ(view->capturedGrip(), ResizeGrip {});
    EXPECT_EQ(view->hoverGrip(), ResizeGrip {});
    // The rest of the gesture still arrives after the drag was abandoned, and must not pick it up
    // again.
    drag(corner + QPointF(50, 50));
    release(corner + QPointF(50, 50));
    EXPECT_DOUBLE_EQ(body(plainFrame).width, frame.width);
}

TEST_F(PointerRoutingTest, withoutASelectionTheLocationTargetFollowsThePointerUntilItLeaves)
{
    make(1, false);
    ASSERT_FALSE(plenix_scene_status(scene).has_selection);
    std::vector<std::uint64_t> targets;
    view->operations().setLocationTargetChanged([&](std::uint64_t, std::uint64_t frame) { targets.push_back(frame); });
    const PlenixFrameBody frame = body(plainFrame);
    const QPointF over(frame.x + frame.width / 2, frame.y + frame.height / 2);
    // Moves the real cursor to the same point as the event sent next, so that code reading either
    // one sees the same position.
    QCursor::setPos(view->mapToGlobal(over.toPoint()));
    drag(over);
    // Stops the test here if nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back(), plainFrame);

    QCursor::setPos(view->mapToGlobal(QPoint(-40, -40)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(targets.back(), 0u) << "nothing is under the pointer once it has left";
}

TEST_F(PointerRoutingTest, nothingIsHitBeforeTheWindowShowsTheCurrentOutput)
{
    make(1, false);
    const PlenixFrameBody frame = body(plainFrame);
    const QPointF inside(frame.x + 20, frame.y + 20);
    EXPECT_EQ(view->bodyAtPlenixPoint(inside), plainFrame);
    EXPECT_EQ(view->bodyAtPlenixPoint({950, 650}), 0u);
    // A new output size has not been presented yet.
    TearDown();
    // The timers and the queue are lent by address and must outlive the view, while the renderer
    // is handed over. Render and main work share one queue.
    HostViewServices services;
    services.settings = ViewSettings::read(testing::environment({}), true);
    services.timers = &timers;
    services.renderQueue = &queue;
    services.mainQueue = &queue;
    services.renderer = std::make_unique<PresentingRenderer>();
    view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1000, 700), false, std::move(services));
    view->setHostsEmbeddedPages(true);
    ASSERT_TRUE(view->start());
    view->resize(900, 600);
    EXPECT_EQ(view->bodyAtPlenixPoint(inside), 0u);
}

TEST_F(PointerRoutingTest, accessibilityShowsThePlenixItsSelectedFramesAndItsPages)
{
    make();
    QAccessibleInterface* plenix = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(plenix, nullptr);
    EXPECT_EQ(plenix->role(), QAccessible::Grouping);
    EXPECT_EQ(plenix->text(QAccessible::Name), "Browser plenix");
    EXPECT_EQ(plenix->text(QAccessible::Value), QString::fromStdString(view->sceneSummary()));

    // Without plenix focus, only the page.
    view->setPlenixFocus(false);
    // Asserted rather than expected, since child(0) is used right after.
    ASSERT_EQ(plenix->childCount(), 1);
    EXPECT_EQ(plenix->child(0)->object(), pageView.data());

    // With it, the selected frames come first, each pressable.
    plenix_scene_select(scene, plainFrame);
    view->setPlenixFocus(true);
    // The selection was made directly on the scene; publishing it lets the view, and with it the
    // accessibility tree, take it up.
    view->publishScene();
    ASSERT_EQ(plenix->childCount(), 2);
    QAccessibleInterface* selected = plenix->child(0);
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("Tab %1, selected — activate webpage").arg(plainFrame));
    EXPECT_TRUE(selected->state().selected);
    EXPECT_EQ(selected->parent(), plenix);
    // The index must agree with child(), or a client walking from a child to its siblings would
    // lose its place.
    EXPECT_EQ(plenix->indexOfChild(selected), 0);
    QAccessibleActionInterface* actions = selected->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    activations.clear();
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(plenix_scene_focus_target(scene), plainFrame) << "the selected frame is the focus target";
    EXPECT_EQ(activations, std::vector<std::uint64_t> {plainFrame});
    EXPECT_EQ(plenix->child(1)->object(), pageView.data());

    // Hit testing answers the page over its body and nothing of its own elsewhere.
    const QPoint overPage = view->mapToGlobal(pageCentre().toPoint());
    // childAt() takes screen coordinates, hence the mapping to global points.
    EXPECT_EQ(plenix->childAt(overPage.x(), overPage.y())->object(), pageView.data());
    const QPoint overHeader = view->mapToGlobal(QPoint(700, 100 + int(header / 2)));
    // The point is on the header of the selected frame, which is in the tree as child 0, yet hit
    // testing returns no child for it.
    EXPECT_EQ(plenix->childAt(overHeader.x(), overHeader.y()), nullptr);

    // A frame no longer selected leaves the tree.
    plenix_scene_select(scene, pageFrame);
    view->publishScene();
    // Still two children: the page's frame has taken the place of the other one, ahead of the page
    // itself.
    ASSERT_EQ(plenix->childCount(), 2);
    EXPECT_EQ(plenix->child(0)->text(QAccessible::Name),
        QStringLiteral("Tab %1, selected — activate webpage").arg(pageFrame));
}

} // namespace
} // namespace plenix::view
