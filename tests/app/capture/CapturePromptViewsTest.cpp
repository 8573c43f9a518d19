// The anchor over a frame header and the question it shows, in real windows over a real
// coordinator and rules store, with fake requests and page adapters: what each anchor shows for
// the coordinator's state, the question's texts, keyboard and answers, and the anchor leaving.

#include "CaptureFakes.h"
#include "CaptureViewsFixture.h"
#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/CapturePermissionAnchor.h"
#include "app/capture/CaptureQuestion.h"
#include "app/uikit/ChromeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>

namespace plenix::capture::testing {
namespace {

// Feeds fake requests to a real permission coordinator and checks what an anchor over a page frame
// puts on screen for them. A request enters through ask(), the coordinator holds it as its prompt,
// and an anchor for the same frame and presentation shows it as an open popover or a collapsed
// review button. The coordinator, the rules store and the page source outlive each anchor, so one
// test can run several requests in turn. Answers are read back from the decisions the fake request
// records.
class PromptViews : public CaptureViews {
protected:
    void SetUp() override { showWindow(QSize(400, 200)); }
    // The request is shared with the coordinator, so a test can still read its decisions once it
    // is settled. With gesture true the prompt starts as an open popover; with false it starts
    // collapsed behind the review button.
    std::shared_ptr<FakeRequest> ask(std::uint32_t kinds, bool gesture, const std::string& target = "3:4",
        bool focused = false)
    {
        auto request = std::make_shared<FakeRequest>();
        request->kindsAsked = kinds;
        request->gesture = gesture;
        permission->receive(request, source, target, focused, [] { return true; });
        return request;
    }
    // Tests delete the anchor themselves. The last test depends on that, because the deletion is
    // what answers the open question.
    CapturePermissionAnchor* anchor(const std::string& frame, bool focused)
    {
        auto* made = new CapturePermissionAnchor(*permission, frame, focused, window.get());
        made->show();
        return made;
    }
    CaptureQuestion* question(const CapturePermissionAnchor& at)
    {
        // The popover may appear some time after the prompt, so wait for it first. The cast gives
        // null when the panel is no question, which is why callers assert on the result.
        EXPECT_TRUE(plenix::testing::waitFor([&] { return at.popover() && at.popover()->isVisible(); }));
        return qobject_cast<CaptureQuestion*>(at.panel());
    }
    // Returns the whole list, so a second decision would fail the caller's comparison. After a
    // timeout the list is empty and that comparison fails as well.
    static std::vector<std::string> decided(FakeRequest& request)
    {
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !request.decisions.empty(); }, 5000));
        return request.decisions;
    }
    static QAbstractButton* answer(QWidget& question, const char* name)
    {
        return question.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // One page serves all requests of a test: its privateWindow flag changes the question's words,
    // and its focused count tells how often the page got focus back.
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
};

// The request always belongs to frame 3:4 in the unfocused presentation, while each row's anchor
// picks its own pair. Both must match: frame "3:5" or focused true leaves the popover and the
// review button empty.
TEST_F(PromptViews, EachAnchorShowsOnlyWhatCarriesItsFrameAndPresentation)
{
    struct Row {
        const char* name;
        std::uint32_t kinds;
        bool gesture;
        bool dismissed;
        std::string frame;
        bool focused;
        // An empty identity here or in review means that this part is not shown.
        QString popover;
        QString review;
        QString title;
        // Expected icon size in the review button: 16 for one device, 11 when camera and
        // microphone share the button. Rows without a button hold 0, which is never compared.
        int glyph;
    };
    const Row rows[] = {
        {"expanded prompt here", cameraKind, true, false, "3:4", false, "request-7", {}, {}, 0},
        {"other presentation", cameraKind, true, false, "3:4", true, {}, {}, {}, 0},
        {"other frame", cameraKind, true, false, "3:5", false, {}, {}, {}, 0},
        {"collapsed camera prompt", cameraKind, false, false, "3:4", false, {}, "webpage.reviewMicrophone",
            "Review camera request from 127.0.0.1:8080", 16},
        {"collapsed camera and microphone prompt", cameraKind | microphoneKind, false, false, "3:4", false, {},
            "webpage.reviewMicrophone", "Review camera and microphone request from 127.0.0.1:8080", 11},
        {"collapsed microphone prompt", microphoneKind, false, false, "3:4", false, {}, "webpage.reviewMicrophone",
            "Review microphone request from 127.0.0.1:8080", 16},
        {"dismissed: collapsed notice", cameraKind, false, true, "3:4", false, {}, "webpage.reviewCaptureRecovery", {},
            16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        permission->cancel();
        const auto request = ask(row.kinds, row.gesture);
        ASSERT_TRUE(permission->prompt());
        // Dismissing turns the prompt into a recovery notice, so the button's title is taken from
        // recovery() further down.
        if (row.dismissed)
            permission->dismiss(permission->prompt()->id, false);
        auto* shown = anchor(row.frame, row.focused);
        EXPECT_EQ(shown->size(), QSize(32, 32));
        EXPECT_EQ(shown->panelIdentity(), row.popover);
        EXPECT_EQ(shown->reviewIdentity(), row.review);
        // Without a review button the anchor lets the mouse through to what lies beneath, even in
        // the row where its popover is open.
        EXPECT_EQ(shown->testAttribute(Qt::WA_TransparentForMouseEvents), row.review.isEmpty()) << "hit testing";
        if (auto* review = shown->reviewButton()) {
            const QString title = row.dismissed
                ? QString::fromStdString(permission->recovery()->title() + ", " + permission->recovery()->origin)
                : row.title;
            EXPECT_EQ(review->configuration().title, title);
            auto* glyphs = review->findChild<CaptureDeviceIcons*>();
            ASSERT_TRUE(glyphs);
            EXPECT_EQ(glyphs->glyphSize(), row.glyph);
        }
        if (!row.review.isEmpty() && !row.dismissed) {
            // The review button opens the question.
            shown->reviewButton()->click();
            // The prompt moves from the button to the popover within the click, so no wait is
            // needed.
            EXPECT_EQ(shown->panelIdentity(), "request-7");
            EXPECT_TRUE(shown->reviewIdentity().isEmpty());
        }
        // Settled before the anchor goes, since an anchor that leaves while its question is open
        // answers it.
        permission->cancel();
        delete shown;
    }
}

// Here the anchor exists before the request arrives, so it has to react to the coordinator's
// change. The table test above covers an anchor that finds the prompt already there.
TEST_F(PromptViews, TheQuestionStartsOnNotNowAndOnlyItsButtonsAnswer)
{
    struct Row {
        const char* name;
        bool privateWindow;
        std::uint32_t kinds;
        QString headline;
        QString lasting;
    };
    const Row rows[] = {
        {"regular window", false, cameraKind | microphoneKind,
            "Allow 127.0.0.1:8080 to use your camera and microphone?", "Allow on every visit"},
        {"private window", true, microphoneKind, "Allow 127.0.0.1:8080 to use your microphone?",
            "Allow for this private session"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the request is made, because the wording of the lasting answer depends on it.
        source->privateWindow = row.privateWindow;
        auto* at = anchor("3:4", false);
        const auto request = ask(row.kinds, true);
        auto* asked = question(*at);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->width(), 300);
        EXPECT_EQ(asked->layout()->spacing(), 16);
        EXPECT_EQ(asked->findChild<QLabel*>("webpage.captureQuestionTitle")->text(), row.headline);
        EXPECT_EQ(asked->findChild<CaptureDeviceIcons*>()->glyphSize(), 18);
        EXPECT_EQ(answer(*asked, "webpage.rememberCapture")->text(), row.lasting);
        EXPECT_EQ(answer(*asked, "webpage.blockCapture")->text(), "Block for this site");
        EXPECT_EQ(answer(*asked, "webpage.allowMicrophone")->text(), "Allow this visit");
        // Focus may land after the popover is visible. The keys below go to the focused widget, so
        // pressing them earlier would prove nothing about the declining button.
        ASSERT_TRUE(plenix::testing::waitFor(
            [&] { return QApplication::focusWidget() == answer(*asked, "webpage.declineMicrophone"); }));
        // Return answers nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The keypad's Enter has its own key code, apart from Return, so both are tried.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        EXPECT_TRUE(request->decisions.empty());
        EXPECT_TRUE(at->popover()->isVisible());
        // Space on a focused "Allow this visit" allows.
        answer(*asked, "webpage.allowMicrophone")->setFocus();
        QTest::keyClick(answer(*asked, "webpage.allowMicrophone"), Qt::Key_Space);
        EXPECT_EQ(decided(*request), std::vector<std::string> {"allowThisVisit"});
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !at->popover(); })) << "the answered question goes";
        delete at;
    }
}

TEST_F(PromptViews, EscapeAndAnOutsideClickDeclineAndTheLeavingAnchorWithdrawsItsQuestion)
{
    auto* at = anchor("3:4", false);
    // Escape declines with the page's focus given back.
    auto escaped = ask(cameraKind, true);
    auto* asked = question(*at);
    ASSERT_TRUE(asked);
    // Later checks count from here: Escape adds one, the outside press adds none, so both expect
    // focusedBefore + 1.
    const int focusedBefore = source->focused;
    QTest::keyClick(asked, Qt::Key_Escape);
    EXPECT_EQ(decided(*escaped), std::vector<std::string> {"deny"});
    EXPECT_EQ(source->focused, focusedBefore + 1);
    EXPECT_EQ(at->reviewIdentity(), "webpage.reviewCaptureRecovery") << "the dismissal's notice waits collapsed";

    // A press outside the popover closes it, which declines without giving focus back.
    auto outside = ask(cameraKind, true);
    asked = question(*at);
    ASSERT_TRUE(asked);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(decided(*outside), std::vector<std::string> {"deny"});
    EXPECT_EQ(source->focused, focusedBefore + 1);

    // While the rules file is written no answer can be given; the Block is saved and the question
    // stays until the engine withdraws the request.
    auto blocked = ask(cameraKind, true);
    asked = question(*at);
    ASSERT_TRUE(asked);
    answer(*asked, "webpage.blockCapture")->click();
    // Read straight after the click, before events are processed again, while the save is still
    // under way.
    EXPECT_FALSE(asked->isEnabled());
    EXPECT_TRUE(plenix::testing::waitFor([&] { return asked->isEnabled(); })) << "enabled again once saved";
    EXPECT_EQ(store->rules(site).camera, CaptureRule::block);
    EXPECT_TRUE(blocked->decisions.empty());

    // The anchor leaving withdraws the question of its own frame and presentation only.
    auto* other = anchor("3:4", true);
    // This anchor has the same frame but the focused presentation, so its deletion must leave the
    // question alone.
    delete other;
    EXPECT_TRUE(blocked->decisions.empty());
    delete at;
    // Read without waiting: the denial is given while the anchor is being destroyed.
    EXPECT_EQ(blocked->decisions, std::vector<std::string> {"deny"});
    EXPECT_FALSE(permission->prompt());
}

} // namespace
} // namespace plenix::capture::testing
