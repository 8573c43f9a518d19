// Wheels, zoom and pinches of the plenix view, media-frame wheels, the presses the window's
// monitor holds back on live pages, and clicks during a related-frame travel.

#include "PlenixInputFixture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace plenix::view {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using WheelRoutingTest = PlenixInputTest;

// Wheels sent here are expected to reach the plenix itself, so tests that place frames must keep
// this point uncovered. The image frame at 520, 400, sized 300 by 200, ends at 820, 600.
const QPointF offFrames {950, 650};

TEST_F(WheelRoutingTest, controlWheelZoomsByPowersOfOnePointOneAndOtherWheelsPan)
{
    make(1, false);
    // The factor is the scale expected from a camera reset to 1. A row that pans keeps the scale
    // at 1 and moves y instead.
    struct Row {
        const char* name;
        QPoint pixels;
        QPoint angle;
        Qt::ScrollPhase phase;
        Qt::KeyboardModifiers modifiers;
        double factor;
        bool pans;
        const QPointingDevice* device = nullptr;
    };
    // One power of 1.1 is a notch of 120 angle units or 20 touchpad points, so 240 units and 40
    // points both give 1.1 squared, 1.21. The notch of -10 expects 1.1 to the power -4, about
    // 0.683, so a single event counts for at most four notches there. The angle-only touchpad row
    // has 320 / 8 = 40 points, again 1.21.
    const Row rows[] = {
        {"a notch of -10", {}, {0, -1200}, Qt::NoScrollPhase, Qt::ControlModifier, 0.6830134553650705, false},
        {"a notch of 2", {}, {0, 240}, Qt::NoScrollPhase, Qt::ControlModifier, 1.21, false},
        {"40 touchpad points", {0, 40}, {0, 40}, Qt::ScrollBegin, Qt::ControlModifier, 1.21, false},
        {"Control with Shift", {}, {0, 240}, Qt::NoScrollPhase, Qt::ControlModifier | Qt::ShiftModifier, 1, true},
        {"no modifier", {}, {0, 240}, Qt::NoScrollPhase, {}, 1, true},
        // 40 points of a touchpad without pixel deltas: eight units of angle delta a point.
        {"40 touchpad points as angle", {}, {0, 320}, Qt::NoScrollPhase, Qt::ControlModifier, 1.21, false, touchpad()},
        {"part of a notch pans", {}, {0, 60}, Qt::NoScrollPhase, {}, 1, true},
        // A high-resolution wheel's step is a part of a notch, not touchpad points.
        {"a quarter notch", {}, {0, 30}, Qt::NoScrollPhase, Qt::ControlModifier, std::pow(1.1, 0.25), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetCamera();
        wheel(offFrames, row.pixels, row.angle, row.phase, row.modifiers, row.device);
        // A phased row has to be closed by its own end event, with the same modifiers, or the next
        // row would arrive inside a gesture that is still open.
        if (row.phase == Qt::ScrollBegin)
            wheel(offFrames, {}, {}, Qt::ScrollEnd, row.modifiers);
        // An unphased precise run ends once quiet.
        if (row.device != nullptr || (row.pixels.isNull() && row.angle.y() % 120 != 0))
            run(WheelSequencer::quietInterval);
        const PlenixCamera after = camera();
        EXPECT_NEAR(after.scale, row.factor, 1e-9);
        // The scale is compared as well as y because a zoom about the pointer can shift y too; a
        // change of y alone would not prove a pan.
        EXPECT_EQ(after.scale == 1 && after.y != 0, row.pans);
        // The value 1 is what wheelZoom gives while a zoom gesture is open, as checked below, so
        // each row must have finished its gesture by now.
        EXPECT_EQ(view->wheelZoom() == 1, false);
    }

    // Letting go of Control in the middle of a zoom gesture keeps zooming; the next gesture scrolls.
    resetCamera();
    // Two steps of 20 points make 40, hence 1.21. Had the second step, sent without Control, been
    // taken as a scroll, the scale would have stayed at 1.1.
    wheel(offFrames, {0, 20}, {0, 20}, Qt::ScrollBegin, Qt::ControlModifier);
    EXPECT_EQ(view->wheelZoom(), 1);
    wheel(offFrames, {0, 20}, {0, 20}, Qt::ScrollUpdate);
    wheel(offFrames, {}, {}, Qt::ScrollEnd);
    EXPECT_NEAR(camera().scale, 1.21, 1e-9);
    // The ended zoom is still remembered as 2; it is the next begin event, here without Control,
    // that clears it to 0 and leaves the scale alone.
    EXPECT_EQ(view->wheelZoom(), 2);
    wheel(offFrames, {0, 20}, {0, 20}, Qt::ScrollBegin);
    EXPECT_EQ(view->wheelZoom(), 0);
    EXPECT_NEAR(camera().scale, 1.21, 1e-9);
}

TEST_F(WheelRoutingTest, theWheelRecipientIsKeptThroughASequenceAndReleasedAsItEnds)
{
    make(1, false);
    using Step = std::function<void()>;
    struct Row {
        const char* name;
        std::vector<Step> events;
        // Recipient after the events, after 99 ms more, after 1 ms more.
        std::array<std::uint64_t, 3> recipient;
    };
    // The arguments are captured by value because the steps run later, in the loop, when the
    // parameters of this call are gone.
    const auto sent = [this](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        return [=, this] { wheel(offFrames, pixels, angle, phase); };
    };
    // The three numbers pin down the 100 ms wait after an end. In the first row the recipient is
    // still there at 0 and 99 ms and gone at 100 ms. Momentum arriving at 50 ms calls the wait
    // off, and the end of momentum, a notch or a cancel releases at once. An unphased run first
    // needs the quiet interval to get its end, and then waits the same 100 ms.
    const Row rows[] =
        {
            {"touch ended without momentum",
                {sent({0, 8}, {0, 8}, Qt::ScrollBegin), sent({0, 8}, {0, 8}, Qt::ScrollUpdate),
                    sent({}, {}, Qt::ScrollEnd)},
                {1, 1, 0}},
            {"momentum follows within 100 ms",
                {sent({0, 8}, {0, 8}, Qt::ScrollBegin), sent({}, {}, Qt::ScrollEnd), [this] { run(50ms); },
                    sent({0, 4}, {0, 4}, Qt::ScrollMomentum)},
                {1, 1, 1}},
            {"momentum ends",
                {sent({0, 8}, {0, 8}, Qt::ScrollBegin), sent({}, {}, Qt::ScrollEnd),
                    sent({0, 4}, {0, 4}, Qt::ScrollMomentum), sent({}, {}, Qt::ScrollEnd)},
                {0, 0, 0}},
            {"a notch", {sent({}, {0, 120}, Qt::NoScrollPhase)}, {0, 0, 0}},
            {"cancelled",
                {sent({0, 8}, {0, 8}, Qt::ScrollBegin),
                    [this] {
        // Qt::ScrollPhase has no value for a cancelled gesture, so the record is built by hand and
        // given to the view directly instead of going through a wheel event.
        WheelRecord cancelled;
        cancelled.phase = phaseCancelled;
        cancelled.precise = true;
        cancelled.windowPosition = offFrames;
        view->scrollWheel(cancelled);
                 }},
                {0, 0, 0}},
            // Touchpads on X11 send no phases: the run begins with its first event and ends once quiet.
            {"an unphased touchpad run",
                {sent({0, 8}, {0, 8}, Qt::NoScrollPhase), sent({0, 8}, {0, 8}, Qt::NoScrollPhase),
                    [this] { run(WheelSequencer::quietInterval); }},
                {1, 1, 0}},
            // libinput touchpads give angle deltas only; a high-resolution wheel's parts of a notch
            // are notches, each a sequence of its own.
            {"an unphased touchpad run of angle deltas",
                {[this] {
        // The touchpad device is what makes this a run: the same kind of small angle step without
        // it is a part of a notch, which leaves no recipient behind.
        wheel(offFrames, {}, {0, 15}, Qt::NoScrollPhase, {}, touchpad());
                 },
                    [this] {
        wheel(offFrames, {}, {0, 15}, Qt::NoScrollPhase, {}, touchpad());
                },
                [this] { run(WheelSequencer::quietInterval); }},
            {1, 1, 0}},
        {"parts of a notch", {sent({}, {0, 60}, Qt::NoScrollPhase), sent({}, {0, 60}, Qt::NoScrollPhase)}, {0, 0, 0}},
        {"a touchpad's whole notches are a run too", {[this] {
             // 240 is two whole notches, yet the device decides and a run is opened. No quiet
             // interval is run here, and the 100 ms of the checks are too short to end it, so the
             // recipient stays through all three.
             wheel(offFrames, {}, {0, 240}, Qt::NoScrollPhase, {}, touchpad());
         }},
            {1, 1, 1}},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A second is enough for the row before to go quiet and for its 100 ms wait to pass; the
        // assertion stops the test if a recipient is carried over.
        run(1s);
        ASSERT_EQ(view->wheelRecipient(), 0u);
        for (const Step& step : row.events)
            step();
        EXPECT_EQ(view->wheelRecipient(), row.recipient[0]);
        run(99ms);
        EXPECT_EQ(view->wheelRecipient(), row.recipient[1]);
        run(1ms);
        EXPECT_EQ(view->wheelRecipient(), row.recipient[2]);
        // Some rows, such as the one where momentum follows, finish with their sequence open. This
        // end lets the pause at the top of the loop clear it.
        wheel(offFrames, {}, {}, Qt::ScrollEnd);
    }

    // A newer event within 100 ms keeps the recipient; after cancelInput the rest of the
    // gesture is swallowed.
    run(1s);
    resetCamera();
    wheel(offFrames, {0, 8}, {0, 8}, Qt::ScrollBegin);
    wheel(offFrames, {}, {}, Qt::ScrollEnd);
    run(60ms);
    // The second pause brings the time since the end event to 120 ms, past the 100 ms wait. The
    // recipient is still held only because this momentum event came at 60 ms.
    wheel(offFrames, {0, 8}, {0, 8}, Qt::ScrollMomentum);
    run(60ms);
    EXPECT_EQ(view->wheelRecipient(), std::uint64_t(PlenixGestureRecipientPlenix));
    view->cancelInput();
    // The camera is read after the cancel, so the comparison below sees just what the late
    // momentum event does.
    const PlenixCamera cancelled = camera();
    wheel(offFrames, {0, 8}, {0, 8}, Qt::ScrollMomentum);
    EXPECT_EQ(view->wheelRecipient(), std::uint64_t(PlenixGestureRecipientNobody));
    EXPECT_EQ(camera().y, cancelled.y);
}

// Records what the page is asked to pick up.
struct RecordingPickup final : HeldPickupResponder {
    // The position is noted and nothing is picked up, so the held press is still there to be
    // delivered to the page.
    void tryHeldPickup(const QMouseEvent& press) override { presses.push_back(press.globalPosition()); }
    std::vector<QPointF> presses;
};

TEST_F(WheelRoutingTest, aPressHeldStillOnAPageThatPicksUpIsDeliveredWhenTheHoldEnds)
{
    make();
    RecordingPickup pickup;
    pages.pickup = &pickup;
    pages.pickupTarget = pageWidget();
    struct Row {
        const char* name;
        QPointF move;
        std::chrono::milliseconds hold;
        bool pickedUp;
        QString pageReceives;
        double frameMovedBy;
    };
    // The hold lasts 500 ms and the drag threshold is 3 points. A move of 2.05 by 2.05 is about
    // 2.9 points long, so it still counts as held still. At 499 ms no pickup is tried, but the
    // release delivers the press that was held back, and the page sees a full click. A drag moves
    // the frame by its whole 3 points and the page gets nothing.
    const Row rows[] = {
        {"held for the hold time", {0, 0}, 500ms, true, "mousedown,mouseup,click", 0},
        {"released just before", {0, 0}, 499ms, false, "mousedown,mouseup,click", 0},
        {"moved 2.9 points and held", {2.05, 2.05}, 500ms, true, "mousedown,mouseup,click", 0},
        {"dragged 3 points", {3, 0}, 500ms, false, "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The click delivered in the row before may have left the focus in the page, and a press
        // on a focused page would take another route.
        view->setFocus();
        pickup.presses.clear();
        activations.clear();
        const QPointF start = pageCentre();
        press(start);
        // A press waiting for the page is kept in pendingWebPress and not in bodyPress, which
        // holds a press already being handled on the frame.
        ASSERT_TRUE(view->pendingWebPress().has_value());
        EXPECT_FALSE(view->bodyPress().has_value());
        drag(start + row.move);
        run(row.hold);
        EXPECT_EQ(pickup.presses.size(), row.pickedUp ? 1u : 0u);
        // After the pause the press is still waiting in the 499 ms row alone: the hold delivered
        // it in the 500 ms rows, and the drag claimed it for the frame.
        EXPECT_EQ(view->pendingWebPress().has_value(), !row.pickedUp && row.frameMovedBy == 0);
        release(start + row.move);
        EXPECT_FALSE(view->pendingWebPress().has_value());
        EXPECT_EQ(pageLog(), row.pageReceives);
        // The page frame starts each row at x 100, so the difference is how far the press dragged
        // it.
        EXPECT_DOUBLE_EQ(body(pageFrame).x - 100, row.frameMovedBy);
        EXPECT_EQ(plenix_scene_status(scene).selected_frame, pageFrame);
        plenix_scene_place(scene, pageFrame, 100, 100);
        present();
    }
}

TEST_F(WheelRoutingTest, controlOrAltPressesActOnTheFrameUnlessReleasedInPlace)
{
    make();
    struct Row {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool otherSelected;
        QPointF move;
        bool held;
        QString pageReceives;
        double frameMovedBy;
    };
    // Control or Alt alone holds the press back until it is known to be a click or a drag.
    // Released within the 3 points it reaches the page whole; dragged, it moves the frame and the
    // page hears nothing. The Alt drag goes 30 by 10, and its x part, 30, is what is compared.
    const Row rows[] = {
        {"Control in place", Qt::ControlModifier, false, {0, 0}, true, "mousedown,mouseup,click", 0},
        {"Control moved 2.9", Qt::ControlModifier, false, {2.05, 2.05}, true, "mousedown,mouseup,click", 0},
        {"Control dragged", Qt::ControlModifier, false, {40, 0}, true, "", 40},
        {"Alt with another frame selected", Qt::AltModifier, true, {0, 0}, true, "mousedown,mouseup,click", 0},
        {"Alt dragged", Qt::AltModifier, true, {30, 10}, true, "", 30},
        // Not exactly one of them: an ordinary press on an unfocused page.
        {"Control with Shift", Qt::ControlModifier | Qt::ShiftModifier, false, {0, 0}, false, "mousedown,mouseup,click",
            0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->setFocus();
        plenix_scene_select(scene, row.otherSelected ? plainFrame : pageFrame);
        const QPointF start = pageCentre();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, row.modifiers);
        EXPECT_EQ(view->pendingWebPress().has_value(), row.held);
        // Exactly one of the two holds the press in every row, so an ordinary press must show up
        // in bodyPress at once.
        EXPECT_EQ(view->bodyPress().has_value(), !row.held);
        // The move is sent even when its distance is zero, so a move event without travel must not
        // turn the press into a drag.
        send(QEvent::MouseMove, start + row.move, Qt::NoButton, row.modifiers, 16);
        send(QEvent::MouseButtonRelease, start + row.move, Qt::LeftButton, row.modifiers, 16);
        EXPECT_EQ(pageLog(), row.pageReceives);
        EXPECT_DOUBLE_EQ(body(pageFrame).x - 100, row.frameMovedBy);
        // Without this the 40 points of the Control drag would still be counted in the rows after
        // it.
        plenix_scene_place(scene, pageFrame, 100, 100);
        present();
    }
}

// Records what the focused page's pinch is asked.
struct FakeFocusPagePinch final : FocusPagePinch {
    // The log lives outside the fake because the view owns each fake and may destroy it, while the
    // test goes on reading what was recorded.
    struct Log {
        std::vector<std::uint64_t> begun;
        std::vector<std::pair<double, bool>> updates;
        int cancels = 0;
        std::function<void()> completion;
        bool pageGone = false;
    };
    explicit FakeFocusPagePinch(Log& log)
        : log(log)
    {
    }
    // The completion is stored and not called, so a test chooses when the page has finished, or
    // calls it late after a cancel.
    void beginEmbedded(std::uint64_t page, QPointF, std::function<void()> completion) override
    {
        log.begun.push_back(page);
        log.completion = std::move(completion);
    }
    void update(double magnification, bool ended) override { log.updates.emplace_back(magnification, ended); }
    void cancel() override { ++log.cancels; }
    bool pageExists() const override { return !log.pageGone; }
    Log& log;
};

TEST_F(WheelRoutingTest, aPinchInFocusModeZoomsThePageAndPinchingOutReturnsOnce)
{
    make();
    FakeFocusPagePinch::Log log;
    view->setFocusPagePinchMaker([&log](std::uint64_t) { return std::make_unique<FakeFocusPagePinch>(log); });
    int returns = 0;

    // Outside focus mode a pinch over the page zooms the plenix about the pointer.
    resetCamera();
    // The pinch magnification is an exponent: one step of 0.2 gives a scale of exp(0.2), about
    // 1.221.
    pinch(Qt::BeginNativeGesture, pageCentre());
    pinch(Qt::ZoomNativeGesture, pageCentre(), 0.2);
    pinch(Qt::EndNativeGesture, pageCentre());
    EXPECT_NEAR(camera().scale, std::exp(0.2), 1e-9);
    EXPECT_TRUE(log.begun.empty());

    view->setFocusFrame(pageFrame, header);
    // Without a return action the focused-page pinch is off.
    resetCamera();
    // In focus mode the plenix must not zoom either, so this pinch changes neither the page nor
    // the camera, whose scale stays at 1.
    pinch(Qt::BeginNativeGesture, pageCentre());
    EXPECT_EQ(view->pinchOwner(), 1);
    pinch(Qt::ZoomNativeGesture, pageCentre(), 0.2);
    pinch(Qt::EndNativeGesture, pageCentre());
    EXPECT_TRUE(log.begun.empty());
    EXPECT_NEAR(camera().scale, 1, 1e-9);

    view->setPinchReturnAction([&returns] { ++returns; });
    pinch(Qt::BeginNativeGesture, pageCentre());
    EXPECT_EQ(view->pinchOwner(), 2);
    // The pinch is begun with the id of the page, not that of the frame that shows it.
    ASSERT_EQ(log.begun, std::vector<std::uint64_t> {pageID});
    pinch(Qt::ZoomNativeGesture, pageCentre(), -0.3);
    pinch(Qt::EndNativeGesture, pageCentre());
    EXPECT_EQ(view->pinchOwner(), 3);
    // Each event of the gesture gives one update: the begin sends 0, the step its own -0.3, and
    // the end 0 with the ended flag set.
    EXPECT_EQ(log.updates, (std::vector<std::pair<double, bool>> {{0, false}, {-0.3, false}, {0, true}}));
    ASSERT_TRUE(log.completion);
    // The return action waits for the page's completion, not for the end of the gesture, and runs
    // once.
    log.completion();
    EXPECT_EQ(returns, 1);
    EXPECT_NEAR(camera().scale, 1, 1e-9);

    // A pinch whose page changed is cancelled and its remaining steps swallowed.
    log.updates.clear();
    pinch(Qt::BeginNativeGesture, pageCentre());
    // Read after the begin event, so that the count below covers only the cancel caused by the
    // change of page.
    const int cancels = log.cancels;
    pages.current = 0;
    pinch(Qt::ZoomNativeGesture, pageCentre(), 0.5);
    EXPECT_EQ(log.cancels, cancels + 1);
    EXPECT_EQ(view->pinchOwner(), 3);
    pinch(Qt::ZoomNativeGesture, pageCentre(), 0.5);
    // The one update is the 0 from the begin event; neither step of 0.5 may get through to a page
    // that is no longer current.
    EXPECT_EQ(log.updates.size(), 1u);
    EXPECT_NEAR(camera().scale, 1, 1e-9);
    pages.current = pageID;
    // This is the completion of the cancelled pinch. Arriving late, it must not run the return
    // action a second time.
    log.completion();
    EXPECT_EQ(returns, 1);
}

TEST_F(WheelRoutingTest, theChromeSeesTheEndOfARunItTookWhenFocusModeCameMeanwhile)
{
    make();
    chromeTakesScrolls = true;
    // A single small touchpad step opens an unphased run, which is offered to the chrome as a
    // began phase that the chrome takes.
    wheel(offFrames, {}, {0, 15}, Qt::NoScrollPhase, {}, touchpad());
    ASSERT_EQ(offeredToChrome, std::vector<std::uint32_t> {phaseBegan});
    view->setFocusFrame(pageFrame, header);
    wheel(offFrames, {}, {0, 15}, Qt::NoScrollPhase, {}, touchpad());
    EXPECT_EQ(offeredToChrome.size(), 1u) << "a step in focus mode is no chrome scroll";
    // The run has no end event of its own, so the end is derived from the quiet time. It must go
    // to whoever took the beginning, even though focus mode now keeps scrolls from the chrome;
    // otherwise the chrome would be left with an open scroll.
    run(WheelSequencer::quietInterval);
    EXPECT_EQ(offeredToChrome, (std::vector<std::uint32_t> {phaseBegan, phaseEnded}))
        << "the derived end reaches the chrome";
}

TEST_F(WheelRoutingTest, aPageRemadeOrClosedGetsAFreshPinchAndClosedPagesKeepNone)
{
    make();
    FakeFocusPagePinch::Log log;
    std::vector<std::uint64_t> made;
    // The maker notes each page it is asked for, which shows whether a pinch was reused or made
    // anew.
    view->setFocusPagePinchMaker([&](std::uint64_t page) {
        made.push_back(page);
        return std::make_unique<FakeFocusPagePinch>(log);
    });
    view->setFocusFrame(pageFrame, header);
    view->setPinchReturnAction([] {});
    const auto gesture = [&] {
        pinch(Qt::BeginNativeGesture, pageCentre());
        pinch(Qt::ZoomNativeGesture, pageCentre(), 0.2);
        pinch(Qt::EndNativeGesture, pageCentre());
    };
    // Two gestures and one call of the maker: the pinch is kept between gestures as long as
    // pageExists says yes.
    gesture();
    gesture();
    EXPECT_EQ(made, std::vector<std::uint64_t> {pageID}) << "a live page keeps its pinch";

    // The page object was remade under the same id: the old pinch reaches nothing.
    log.pageGone = true;
    gesture();
    EXPECT_EQ(made, (std::vector<std::uint64_t> {pageID, pageID}));
    // Old and new fakes share this log, so the flag has to be cleared or the fresh pinch would
    // report its page gone as well.
    log.pageGone = false;
    const std::size_t updates = log.updates.size();
    gesture();
    // Three more updates are the begin, the step and the end of one whole gesture.
    EXPECT_EQ(log.updates.size(), updates + 3) << "the fresh pinch takes the steps";

    // A page that left the table leaves no pinch behind once another page pinches.
    constexpr std::uint64_t laterPage = 9;
    // The entries are copied under the new id before the old record is erased, since at() needs
    // the old one to be there.
    pages.records[laterPage] = pages.records.at(pageID);
    pages.views[laterPage] = pages.views.at(pageID);
    pages.records.erase(pageID);
    pages.current = laterPage;
    gesture();
    EXPECT_EQ(made.back(), laterPage);
    // Pinches of pages that have left the records are dropped when another page starts one, so the
    // count stays at 1 and not 2.
    EXPECT_EQ(view->focusPagePinches(), 1u);
}

TEST_F(WheelRoutingTest, aWheelOverAMediaFrameOrAPageScrollsItOnlyWhileItHasTheUsersFocus)
{
    make();
    // An image frame below the page with a scrolled view over its body.
    const PlenixRestoredFrame image {12, 3, 520, 400, 300, 200};
    ASSERT_TRUE(plenix_scene_restore(scene, &image, PlenixFrameKindImage, header));
    present();
    const PlenixFrameBody imageBody = body(12);
    auto* scroller = new QScrollArea(view.get());
    auto* content = new QLabel(QStringLiteral("image"));
    // The content is 2000 high in a view of 150, which gives the scroll bar a range; otherwise a
    // wheel that reached it would leave no trace.
    content->setFixedSize(280, 2000);
    scroller->setWidget(content);
    // The view is inset by 10 in the frame's body and covers x 10 to 270 and y 10 to 160, so
    // overImage, at 100, 60, lies over it.
    scroller->setGeometry(int(imageBody.x) + 10, int(imageBody.y) + 10, 260, 150);
    scroller->show();
    const QPointF overImage(imageBody.x + 100, imageBody.y + 60);

    struct Row {
        const char* name;
        std::uint64_t mediaFocus;
        bool pageFocus;
        QPointF at;
        bool plenixPans;
        bool imageScrolls;
        QString pageReceives;
    };
    // In each row exactly one of the plenix, the image and the page takes the wheel. A null
    // position stands for the centre of the page, which is looked up in the loop.
    const Row rows[] = {
        {"image frame not in use", 0, false, overImage, true, false, ""},
        {"image frame in use", 12, false, overImage, false, true, ""},
        {"page without focus", 0, false, {}, true, false, ""},
        {"page with focus", 0, true, {}, false, false, "wheel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetCamera();
        scroller->verticalScrollBar()->setValue(0);
        view->setMediaFocusFrame(row.mediaFocus);
        if (row.pageFocus) {
            pageWidget()->setFocus();
            // The page may get the focus some time after setFocus returns, so the wheel has to
            // wait for it or it would pan the plenix.
            ASSERT_TRUE(waitFor([this] { return pageHasFocus(); }));
        } else {
            view->setFocus();
        }
        const QPointF at = row.at.isNull() ? pageCentre() : row.at;
        wheel(at, {}, {0, -120}, Qt::NoScrollPhase);
        EXPECT_EQ(camera().y != 0, row.plenixPans);
        EXPECT_EQ(scroller->verticalScrollBar()->value() != 0, row.imageScrolls);
        EXPECT_EQ(pageLog(), row.pageReceives);
        // A notch is a sequence of its own: the record goes with it.
        EXPECT_EQ(view->mediaWheelFrame(), 0u);
    }

    // A touch sequence keeps its frame until it ends, and 100 ms after.
    view->setMediaFocusFrame(12);
    wheel(overImage, {0, -10}, {0, -10}, Qt::ScrollBegin);
    EXPECT_EQ(view->mediaWheelFrame(), 12u);
    // The pointer is now over the page, but the sequence began on the image, and its frame keeps
    // the wheel wherever later events land.
    wheel(pageCentre(), {0, -10}, {0, -10}, Qt::ScrollUpdate);
    EXPECT_EQ(view->mediaWheelFrame(), 12u);
    wheel(pageCentre(), {}, {}, Qt::ScrollEnd);
    run(99ms);
    EXPECT_EQ(view->mediaWheelFrame(), 12u);
    run(1ms);
    EXPECT_EQ(view->mediaWheelFrame(), 0u);
}

// A media frame's own view over its body, counting the presses that reach it.
class MediaSurface final : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Accepting the event keeps Qt from handing the press on to the parent widget, so a counted
    // press stops here.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST_F(WheelRoutingTest, aPressOverAMediaFrameIsThePlenixsUnlessAControlOrTheFrameInUseTakesIt)
{
    make(1, false);
    const PlenixRestoredFrame image {12, 3, 100, 400, 300, 200};
    ASSERT_TRUE(plenix_scene_restore(scene, &image, PlenixFrameKindImage, header));
    present();
    const PlenixFrameBody imageBody = body(12);
    auto* surface = new MediaSurface(view.get());
    surface->setGeometry(int(imageBody.x), int(imageBody.y), int(imageBody.width), int(imageBody.height));
    // The button is a child of the surface and covers 10 to 90 by 10 to 40 in it: overPlay, at 50,
    // 25, hits it and overImage, at 200, 120, misses it.
    auto* play = new QPushButton(QStringLiteral("Play"), surface);
    play->setGeometry(10, 10, 80, 30);
    int played = 0;
    QObject::connect(play, &QPushButton::clicked, [&played] { ++played; });
    surface->show();
    const QPointF overImage(imageBody.x + 200, imageBody.y + 120);
    const QPointF overPlay(imageBody.x + 50, imageBody.y + 25);

    struct Row {
        const char* name;
        std::uint64_t mediaFocus;
        bool handTool;
        Qt::KeyboardModifiers modifiers;
        QPointF at;
        // The plenix's click on the frame makes it the selection (Shift extends the selection
        // instead, and the hand tool only pans).
        bool selectsImage;
        // This is the number of selected frames, not an id. The plain frame is selected before
        // each press, so Shift on the image makes it 2.
        std::uint64_t selected;
        int surfacePresses;
        int plays;
        std::vector<std::uint64_t> activations;
    };
    // For a frame not in use, a press on the picture stays with the plenix, while a plain press on
    // the button plays and also activates frame 12. Shift or the hand tool takes the press from
    // the button. Once the frame is in use its own widgets get the presses, and no activation is
    // reported.
    const Row rows[] = {
        {"the picture of a frame not in use", 0, false, {}, overImage, true, 1, 0, 0, {12}},
        {"its play button", 0, false, {}, overPlay, false, 1, 0, 1, {12}},
        {"its play button with Shift", 0, false, Qt::ShiftModifier, overPlay, false, 2, 0, 0, {}},
        {"its play button with the hand tool", 0, true, {}, overPlay, false, 1, 0, 0, {}},
        {"the picture of the frame in use", 12, false, {}, overImage, false, 1, 1, 0, {}},
        {"the play button of the frame in use", 12, false, {}, overPlay, false, 1, 0, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from the plain frame makes a change of selection visible and gives Shift
        // something to extend.
        plenix_scene_select(scene, plainFrame);
        view->setMediaFocusFrame(row.mediaFocus);
        view->setHandTool(row.handTool);
        surface->presses = 0;
        played = 0;
        activations.clear();
        press(row.at, Qt::LeftButton, row.modifiers);
        release(row.at);
        EXPECT_EQ(plenix_scene_status(scene).selected_frame == 12, row.selectsImage);
        EXPECT_EQ(plenix_scene_status(scene).selected, row.selected);
        EXPECT_EQ(surface->presses, row.surfacePresses);
        EXPECT_EQ(played, row.plays);
        EXPECT_EQ(activations, row.activations);
    }
    // The last rows leave the image frame in use; both settings are put back so that the pinch is
    // tried on a frame not in use.
    view->setHandTool(false);
    view->setMediaFocusFrame(0);

    // A pinch over the frame's view zooms the plenix.
    const double scale = camera().scale;
    pinch(Qt::BeginNativeGesture, overImage);
    pinch(Qt::ZoomNativeGesture, overImage, 0.2);
    pinch(Qt::EndNativeGesture, overImage);
    EXPECT_GT(camera().scale, scale);

    // The window's chrome hears of every press first.
    std::vector<QPointF> chrome;
    native::PlenixHostViewCallbacks callbacks;
    callbacks.chromeMouseDown = [&chrome](QMouseEvent* event) { chrome.push_back(event->position()); };
    view->setCallbacks(std::move(callbacks));
    // The press lands on the media surface, not on bare plenix, and uses the right button, so the
    // chrome must hear of it whatever is under the pointer.
    press(overImage, Qt::RightButton);
    release(overImage, Qt::RightButton);
    ASSERT_EQ(chrome.size(), 1u);
    // The chrome gets the position in window coordinates, so the point in the view is mapped to
    // the window before comparing.
    EXPECT_EQ(chrome[0], view->mapTo(view->window(), overImage));
}

TEST_F(WheelRoutingTest, aClickDuringARelatedTravelOnlyStopsIt)
{
    make();
    view->setRelatedFocus(true);
    // The press that stops the travel is swallowed together with its release: no press is kept for
    // the frame, the page logs nothing and no frame is activated.
    press(pageCentre());
    EXPECT_FALSE(view->relatedFocus());
    EXPECT_FALSE(view->bodyPress().has_value());
    release(pageCentre());
    EXPECT_EQ(pageLog(), "");
    EXPECT_EQ(activations, std::vector<std::uint64_t> {});

    // Escape only stops a travel; other keys reach their widget.
    view->setRelatedFocus(true);
    pages.interactions.clear();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the native window, not to a widget, so it takes the route on which the view
    // can stop the travel before a widget sees it.
    QCoreApplication::sendEvent(view->window()->windowHandle(), &escape);
    EXPECT_FALSE(view->relatedFocus());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(view->window()->windowHandle(), &letter);
    // The list was cleared before Escape, so its single entry comes from the letter, and Escape
    // did not count as use of the page.
    EXPECT_EQ(pages.interactions, std::vector<std::uint64_t> {pageID});

    // The next press of the button is handled as usual.
    view->setFocus();
    press(pageCentre());
    // Only the click that stopped the travel is lost; nothing of it may linger and swallow this
    // one.
    EXPECT_TRUE(view->bodyPress().has_value());
    release(pageCentre());
    EXPECT_EQ(pageLog(), "mousedown,mouseup,click");
}

} // namespace
} // namespace plenix::view
