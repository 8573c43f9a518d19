// The keyboard of the plenix view: who holds it, the plenix's own keys and its Space tap, and
// input held while a page resumes, replayed into a real page's text field once it is live.

#include "PlenixInputFixture.h"

#include <QInputMethodEvent>
#include <QPushButton>

namespace plenix::view {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using InputFocusTest = PlenixInputTest;

// The rows compare whole notice lists, so these texts must match the view's exactly. This one
// stands for a hold that overflowed or expired, the next for a wait replaced by another
// activation.
constexpr const char* limitNotice =
    "Input was not delivered: activation input limit or timeout. Activate the page and try again.";
constexpr const char* activationNotice =
    "Input was not delivered because page activation changed. Try again when the page is ready.";

TEST_F(InputFocusTest, aControlThatTakesNoFocusLeavesThePageItsInputAndAnOverlayKeepsTheKeyboard)
{
    make();
    auto* control = new QPushButton(QStringLiteral("close"), view.get());
    control->setFocusPolicy(Qt::NoFocus);
    // The control covers x 110 to 170 and y 102 to 122 of the view, so the click at (140, 112)
    // below hits its centre.
    control->setGeometry(110, 102, 60, 20);
    control->show();
    int clicks = 0;
    QObject::connect(control, &QPushButton::clicked, [&clicks] { ++clicks; });

    pageWidget()->setFocus();
    ASSERT_TRUE(waitFor([this] { return pageHasFocus(); }));
    lost.clear();
    // The view counts the page's focus as its own: this holds although the Qt focus is in the page
    // and not on the view widget.
    EXPECT_TRUE(view->ownsInputFocus());
    view->setPlenixFocus(false);
    EXPECT_EQ(view->keyboardPage(), pageID);
    press({140, 112});
    release({140, 112});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pageHasFocus());
    EXPECT_TRUE(lost.empty());

    // The view giving up the keyboard, other than into a page it moves focus to itself,
    // tells the bridge the page's input was lost.
    view->claimInputFocus();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(lost.empty());
    pageWidget()->setFocus();
    EXPECT_EQ(lost, std::vector<std::uint64_t> {pageID});

    struct Row {
        const char* name;
        std::function<void()> attempt;
    };
    const Row rows[] =
        {
            {"claiming input focus", [this] { view->claimInputFocus(); }},
            {"a press on the plenix",
                [this] {
        press(background());
        release(background());
             }},
            {"a page beginning to resume", [this] { view->waitForPage(pageID, 1, 1); }},
            {"focusing the plenix", [this] { view->focusPlenix(); }},
    };
    view->setOverlayInput(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The page gets the focus back for each row, so an attempt that took it cannot affect the
        // row after it.
        pageWidget()->setFocus();
        row.attempt();
        EXPECT_FALSE(view->hasFocus());
        EXPECT_TRUE(pageHasFocus());
    }
    // The claim that was refused under the overlay now succeeds, which shows that the overlay held
    // it back.
    view->setOverlayInput(0);
    view->claimInputFocus();
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(InputFocusTest, plenixKeysPanByEightyPointsSelectAllAndRemoveTheSelection)
{
    make();
    view->focusPlenix();
    ASSERT_TRUE(view->plenixFocus());
    struct Row {
        const char* name;
        Qt::Key key;
        double dx;
        double dy;
    };
    const Row rows[] = {
        {"left: the content moves right", Qt::Key_Left, 80, 0},
        {"right", Qt::Key_Right, -80, 0},
        {"up: the content moves down", Qt::Key_Up, 0, 80},
        {"down", Qt::Key_Down, 0, -80},
    };
    // The pan is 80 points on screen at either zoom, so at scale 2 it covers only 40 scene units.
    // A step taken in scene units would move the body by 160 there and fail.
    for (const double scale : {1.0, 2.0}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, scale));
            const PlenixFrameBody before = body(plainFrame);
            QTest::keyClick(view.get(), row.key);
            const PlenixFrameBody after = body(plainFrame);
            EXPECT_DOUBLE_EQ(after.x - before.x, row.dx);
            EXPECT_DOUBLE_EQ(after.y - before.y, row.dy);
        }
    }
    resetCamera();

    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(plenix_scene_status(scene).selected, 2u);
    plenix_scene_select(scene, plainFrame);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(removed, std::vector<std::uint64_t> {plainFrame});

    // Without plenix focus the keys do nothing to the plenix.
    view->setPlenixFocus(false);
    const PlenixFrameBody before = body(plainFrame);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(body(plainFrame).x, before.x);
}

TEST_F(InputFocusTest, aSpaceTapEntersTheFrameOnlyWhenNothingHappenedInBetween)
{
    make(1, false);
    std::vector<std::uint64_t> entered;
    // The action only prepares: it returns the step that enters the frame, and an entry is
    // recorded when that step is run. Just being asked leaves the list empty.
    const PlenixHostView::SpaceFocusAction enter = [&entered](std::uint64_t,
                                                       std::uint64_t frame) -> std::function<void()> {
        return [&entered, frame] { entered.push_back(frame); };
    };
    view->setSpaceFocusAction(enter);
    struct Row {
        const char* name;
        std::function<void()> between;
        bool enters;
    };
    // A middle step must spoil the tap even where it leaves nothing changed: the replaced rule is
    // the same one again, and the media frame is set and cleared before Space comes up.
    const Row rows[] =
        {
            {"a plain tap", [] {}, true},
            {"Shift pressed in between", [this] { QTest::keyPress(view.get(), Qt::Key_Shift); }, false},
            {"another key in between", [this] { QTest::keyClick(view.get(), Qt::Key_X); }, false},
            {"the selection changed", [this] { plenix_scene_select(scene, pageFrame); }, false},
            {"a mouse press",
                [this] {
        press(background());
        release(background());
             },
                false},
            {"cancelled input", [this] { view->cancelInput(); }, false},
            {"the focus rule replaced", [this, &enter] { view->setSpaceFocusAction(enter); }, false},
            {"a wheel",
                [this] {
        wheel(background(), {}, {0, -120}, Qt::NoScrollPhase);
             },
                false},
              {"a pinch",
                  [this] {
        // The pinch is sent whole, from begin to end, so that no gesture is still open when the
        // next row starts.
        pinch(Qt::BeginNativeGesture, background());
        pinch(Qt::ZoomNativeGesture, background(), 0.1);
        pinch(Qt::EndNativeGesture, background());
               },
                  false},
        {"working inside a media frame",
            [this] {
        view->setMediaFocusFrame(pageFrame);
        view->setMediaFocusFrame(0);
         },
            false},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->focusPlenix();
        plenix_scene_select(scene, plainFrame);
        entered.clear();
        QTest::keyPress(view.get(), Qt::Key_Space);
        // The tap is pending here in every row, so a row that expects no entry proves that its
        // middle step cancelled the tap, not that the tap never began.
        EXPECT_TRUE(view->spaceTapPending());
        row.between();
        QTest::keyRelease(view.get(), Qt::Key_Space);
        // The Shift row leaves its key down, and this release keeps it out of the next row. In the
        // other rows it comes after the tap is decided and changes nothing.
        QTest::keyRelease(view.get(), Qt::Key_Shift);
        EXPECT_EQ(entered, row.enters ? std::vector<std::uint64_t> {plainFrame} : std::vector<std::uint64_t> {});
    }
}

TEST_F(InputFocusTest, inputHeldWhileAPageResumesStaysWithinItsLimitsWithExactlyOneNotice)
{
    make();
    // Sends presses only, so the number typed is the number of events offered to the hold.
    // QTest::keyClick would add a release to each and double it.
    const auto type = [this](int count, const QString& text = QStringLiteral("a")) {
        for (int i = 0; i < count; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
            QCoreApplication::sendEvent(view.get(), &key);
        }
    };
    struct Row {
        const char* name;
        std::function<void()> input;
        std::size_t held;
        std::vector<std::string> notices;
    };
    // The size rows fit a charge of 2 bytes a character plus 128 an event against 262,144 bytes.
    // One key of 131,008 characters costs 262,016 + 128 and just fits. Two of 65,472 cost 130,944
    // + 128 each, the same total, so one more "a" tips it over. The 256 short keys use little of
    // this and meet the count limit instead.
    const Row rows[] =
        {
            {"256 events", [&] { type(256); }, 256, {}},
            {"the 257th event", [&] { type(257); }, 0, {limitNotice}},
            {"a key of 131,008 characters", [&] { type(1, QString(131'008, 'a')); }, 1, {}},
            {"a key of 131,073 characters", [&] { type(1, QString(131'073, 'a')); }, 0, {limitNotice}},
            {"two keys filling 262,144 bytes", [&] { type(2, QString(65'472, 'a')); }, 2, {}},
            {"one event more",
                [&] {
        type(2, QString(65'472, 'a'));
        type(1);
             },
                0, {limitNotice}},
            {"a key after 2,000 ms",
                [&] {
        run(2001ms);
        type(1);
             },
                0, {limitNotice}},
              // Found at the first maintenance tick after the deadline.
        {"the deadline passing while waiting",
            [&] {
        type(3);
        // Nothing is typed after the wait, so the clock alone has to bring the drop and its
        // notice.
        run(2034ms);
         },
            0, {limitNotice}},
        {"the page's activation changing",
            [&] {
        type(3);
        // Asking for the same page under other numbers replaces the wait. The three keys belong to
        // the old activation and go with the other notice, but a wait is still on, so the page is
        // not reported lost and the plenix does not get the keyboard back.
        view->waitForPage(pageID, 2, 2);
         },
            0, {activationNotice}},
        };
    // Each row waits under a new number, so its wait cannot be taken for the one of an earlier
    // row.
    std::uint64_t document = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notices.clear();
        lost.clear();
        view->waitForPage(pageID, ++document, 1);
        ASSERT_TRUE(view->buffering());
        EXPECT_TRUE(view->hasFocus());
        EXPECT_FALSE(view->plenixFocus());
        row.input();
        EXPECT_EQ(view->bufferedEvents(), row.held);
        EXPECT_EQ(notices, row.notices);
        const bool dropped = row.notices == std::vector<std::string> {limitNotice};
        EXPECT_EQ(lost, dropped ? std::vector<std::uint64_t> {pageID} : std::vector<std::uint64_t> {});
        // A drop gives the keyboard back to the plenix.
        EXPECT_EQ(view->plenixFocus(), dropped);
        run(1s);
        // Rows within the limits still hold their events here; ending the wait lets the next row
        // start from an empty hold.
        view->cancelWaiting();
    }
}

TEST_F(InputFocusTest, keysTypedWhileARealPageResumesAreReplayedIntoItsFieldInOrder)
{
    make();
    // The page's own focus is on its field, as a page would keep it while parked.
    evaluate(QStringLiteral("document.getElementById('field').focus()"));
    ASSERT_EQ(evaluate(QStringLiteral("document.activeElement.id")), "field");
    struct Row {
        const char* name;
        std::chrono::milliseconds resumeAfter;
        QString field;
        std::vector<std::string> notices;
    };
    // The first resume comes inside the 2,000 ms hold and replays everything. The second comes 100
    // ms past it, and the whole text is lost rather than its tail, with one notice.
    const Row rows[] = {
        {"resumed after 1.5 s", 1500ms, QStringLiteral("hello plenix été"), {}},
        {"resumed after 2.1 s", 2100ms, "", {limitNotice}},
    };
    std::uint64_t document = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        evaluate(QStringLiteral("document.getElementById('field').value=''"));
        notices.clear();
        view->waitForPage(pageID, ++document, 1);
        ASSERT_TRUE(view->hasFocus());
        QTest::keyClicks(view.get(), QStringLiteral("hello plenix"));
        // Text an input method commits waits with the keys.
        EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled));
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral(" été"));
        QCoreApplication::sendEvent(view.get(), &composed);
        // The 12 characters of "hello plenix" give a press and a release each, 24 events, and the
        // committed text adds one more whatever its length.
        EXPECT_EQ(view->bufferedEvents(), 25u);
        // Nothing reaches the page while it resumes.
        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('field').value")), "");
        run(row.resumeAfter);
        // The resume names the same page and document as the wait. Both rows leave the hold empty,
        // whether by replay or by drop, so the notices and the field have to tell the two apart.
        view->resumePageInput(pageID, document);
        EXPECT_EQ(view->bufferedEvents(), 0u);
        EXPECT_FALSE(view->buffering());
        EXPECT_EQ(notices, row.notices);
        if (!row.field.isEmpty()) {
            // The page handles replayed keys in its own time, so the field is polled. When no text
            // is due a poll would succeed at once on the empty field, so that row relies on the
            // single read below.
            EXPECT_TRUE(waitFor(
                [&] { return evaluate(QStringLiteral("document.getElementById('field').value")) == row.field; }));
        }
        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('field').value")), row.field);
        view->cancelWaiting();
        // The replay can leave the keyboard in the page; the view takes it back before the next
        // row.
        view->setFocus();
    }
}

} // namespace
} // namespace plenix::view
