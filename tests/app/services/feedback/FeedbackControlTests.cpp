// The feedback popover's views in a window on the test display, over a real model with an intake
// whose replies the test holds: the popover's width, where the focus goes on opening, the
// receipt, the form's limit line, enabled states, chips, the e-mail error and the announcements.
#include "app/services/feedback/FeedbackControl.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/services/feedback/FeedbackImages.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/UikitTestSupport.h"
#include "app/uikit/UtilityPopover.h"
#include "support/EventLoopWait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

using plenix::testing::waitFor;
using Presentation = FeedbackPresentation;

// Shows the real form and control over a real FeedbackPresentation, with only the sending and the
// clipboard replaced. The intake keeps the callback of each send, so a test can look at the
// sending state for as long as it likes and then end it by calling the newest callback with a
// failure or a success. Tests change the model directly or click the widgets, then read the
// labels, focus and announcements that follow. Opening, closing and focus changes settle in the
// event loop, which is why those checks wait.
class HeldIntake final : public FeedbackSender {
public:
    std::function<void()> send(const FeedbackSubmission&, std::function<void(Outcome)> done) override
    {
        // Replies are appended, so back() belongs to the latest send; a test must have sent
        // something before it calls it.
        replies.push_back(std::move(done));
        // The returned function does nothing, so calling it leaves the held reply usable.
        return [] {};
    }
    std::vector<std::function<void(Outcome)>> replies;
};

// Offers no image and a change count that stays the same, so the machine's real clipboard cannot
// affect a test.
class NoClipboard final : public FeedbackClipboard {
public:
    std::optional<QString> imageType() const override { return std::nullopt; }
    quint64 changeCount() const override { return 0; }
    QByteArray data(const QString&) const override { return {}; }
};

// Each call makes a new id, and the form names its remove buttons by id, so a test has to keep the
// screenshot it added in order to find its chip.
FeedbackScreenshot shot(const char* name)
{
    return {QUuid::createUuid(), QString::fromLatin1(name), QStringLiteral("image/png"), testing::png(2, 2)};
}

class FeedbackControlTest : public ::testing::Test {
protected:
    QApplication& application = uikit::testing::testApplication();
    std::shared_ptr<HeldIntake> intake = std::make_shared<HeldIntake>();
    // Built from intake, which must therefore be declared before it.
    Presentation model {intake, std::make_shared<NoClipboard>()};
    QWidget window;
    // Owned by the window as its child, so it needs no deletion here.
    QWidget* place = new QWidget(&window);
    std::unique_ptr<FeedbackControl> control;
    int opened = 0;

    void SetUp() override
    {
        window.resize(600, 500);
        (new QHBoxLayout(place))->setContentsMargins(0, 0, 0, 0);
        // The button's place is 36 wide and starts 52 from the right and bottom edges, which
        // leaves a gap of 16. In a window of 600 by 500 that puts it at 548, 448.
        place->setGeometry(600 - 52, 500 - 52, 36, 36);
        // The control only reports the click; opening the model is left to this callback, which
        // also counts the calls.
        control = std::make_unique<FeedbackControl>(model, place, &window, [this] {
            ++opened;
            model.open();
        });
        // A fixed answer keeps the announcements from depending on whether the machine runs a
        // screen reader.
        control->setVoiceOver([] { return true; });
        control->update(uikit::testing::presetTheme(), window.width(), true);
        window.show();
        window.activateWindow();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus checks would fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The control was given pointers to the window and to place, so it goes while both still
    // exist.
    void TearDown() override { control.reset(); }

    // Clicks the real button and waits for the form. A caller may keep the reference over a close
    // and a second opening, as the delivery test does, so the form object has to survive both.
    FeedbackForm& openForm()
    {
        control->button()->click();
        // The live form shows once the opening motion has ended.
        EXPECT_TRUE(waitFor([&] { return control->form() && control->form()->isVisible(); }, 10000));
        QCoreApplication::processEvents();
        return *control->form();
    }
    // Sets the least that makes a draft complete; no screenshot is needed.
    void fillComplete()
    {
        model.setEmail(QStringLiteral("me@example.com"));
        model.setMessage(QStringLiteral("Hello"));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Focus on a descendant counts too, because a composite field hands its focus to the line edit
    // inside it.
    bool focused(QWidget* widget) const
    {
        return waitFor([&] { return focus() == widget || (focus() && widget->isAncestorOf(focus())); }, 5000);
    }
    const std::vector<QString>& announced() const { return control->announcer().announced(); }
};

TEST_F(FeedbackControlTest, ThePopoverTakesTheWidthOfTheLayout)
{
    // The width is the window's less 32, up to 320: 100 gives 68, 352 gives exactly 320, and 1200
    // stays at 320.
    for (const auto& [windowWidth, width] : std::vector<std::pair<double, double>> {{100, 68}, {352, 320}, {1200, 320}})
        EXPECT_EQ((uikit::UtilityPopoverLayout {windowWidth, windowWidth - 52}.width()), width) << windowWidth;
    openForm();
    EXPECT_EQ(model.bounds().panel.width(), 320);
    EXPECT_EQ(model.bounds().button, QRectF(548, 448, 36, 36));
    // The panel stands above the button.
    EXPECT_LE(model.bounds().panel.bottom(), model.bounds().button.top());
    EXPECT_EQ(control->button()->configuration().accessibilityStatus, QStringLiteral("Expanded"));
}

TEST_F(FeedbackControlTest, OpeningFocusesByDelivery)
{
    FeedbackForm& form = openForm();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(focused(form.emailField()));

    fillComplete();
    // The draft is sent and the popover closed before any reply, so the next opening finds the
    // delivery still under way.
    model.send();
    model.close();
    openForm();
    // Sending moves no focus; a failure with a complete draft focuses "Retry".
    EXPECT_FALSE(focus() == form.sendButton());
    // The first send fails only now, with the form open, so the focus change can be put down to
    // the failure.
    intake->replies.back()(std::unexpected(FeedbackIntakeFailure::transfer));
    EXPECT_TRUE(focused(form.sendButton()));
    EXPECT_EQ(form.sendButton()->text(), QStringLiteral("Retry"));
    // The panel grows to hold the failure block.
    EXPECT_TRUE(waitFor([&] { return form.height() >= form.sizeHint().height(); }, 5000))
        << form.height() << " < " << form.sizeHint().height();
    EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("feedback.failure"))->isVisible());
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("feedback.failure.detail"))->text(),
        QStringLiteral("Your message is still here."));

    // The retry adds a second held reply, and the empty outcome ends it as a success.
    model.send();
    intake->replies.back()({});
    EXPECT_TRUE(focused(form.doneButton()));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("feedback.reply"))->text(), QStringLiteral("me@example.com"));
    // The whole list is compared, so the openings and closings in between must have announced
    // nothing.
    EXPECT_EQ(announced(),
        (std::vector<QString> {"Sending…", "Couldn’t send feedback. Your message is still here.", "Sending…",
            "Feedback sent. Reply address: me@example.com"}));

    // Kept after an outside close, gone after "Done".
    model.close();
    openForm();
    EXPECT_TRUE(focused(form.doneButton()));
    form.doneButton()->click();
    // Closing has a motion of its own, so the phase is waited for before the focus is expected
    // back on the button.
    EXPECT_TRUE(waitFor([&] { return model.phase() == Presentation::Phase::closed; }, 5000));
    EXPECT_TRUE(focused(control->button()));
    openForm();
    // Ready shows that the receipt was dropped and the form starts afresh.
    EXPECT_EQ(model.delivery(), Presentation::Delivery(Presentation::Ready {}));
    EXPECT_TRUE(focused(form.emailField()));
}

TEST_F(FeedbackControlTest, TheReceiptCountsScreenshots)
{
    using Sent = Presentation::Sent;
    EXPECT_EQ(FeedbackForm::confirmation(Sent {"a@b.co", 0}), QStringLiteral("We received your message."));
    EXPECT_EQ(FeedbackForm::confirmation(Sent {"a@b.co", 1}),
        QStringLiteral("We received your message and 1 screenshot."));
    EXPECT_EQ(FeedbackForm::confirmation(Sent {"a@b.co", 3}),
        QStringLiteral("We received your message and 3 screenshots."));
    // A delivery that is not Sent has no screenshot count and falls back to the text for none.
    EXPECT_EQ(FeedbackForm::confirmation(Presentation::Ready {}), QStringLiteral("We received your message."));
}

TEST_F(FeedbackControlTest, TheMessageLimitAndTheSendButton)
{
    FeedbackForm& form = openForm();
    auto* limit = form.findChild<QLabel*>(QStringLiteral("feedback.message.error"));
    model.setEmail(QStringLiteral("me@example.com"));
    // 16 KiB is 16 × 1,024 = 16,384 bytes, and an ASCII letter takes one byte, so this is the
    // longest message allowed and the next one is a byte over.
    model.setMessage(QString(16384, QLatin1Char('m')));
    EXPECT_FALSE(limit->isVisible());
    EXPECT_TRUE(form.sendButton()->isEnabled());
    model.setMessage(QString(16385, QLatin1Char('m')));
    EXPECT_TRUE(limit->isVisible());
    EXPECT_EQ(limit->text(), QStringLiteral("Shorten your message to 16 KiB or less."));
    EXPECT_FALSE(form.sendButton()->isEnabled());

    // Incomplete, importing or sending: no send.
    model.setMessage(QStringLiteral("   "));
    EXPECT_FALSE(form.sendButton()->isEnabled());
    model.setMessage(QStringLiteral("Hello"));
    EXPECT_TRUE(form.sendButton()->isEnabled());
    // The held intake does not answer by itself, so the sending state lasts through the checks
    // below.
    model.send();
    EXPECT_FALSE(form.sendButton()->isEnabled());
    EXPECT_FALSE(form.attachButton()->isEnabled());
    EXPECT_FALSE(form.emailField()->isEnabled());
    EXPECT_EQ(form.sendButton()->text(), QStringLiteral("Sending…"));
}

TEST_F(FeedbackControlTest, ChipsAreLabelledByPositionAndTheEmailErrorWaitsForTheCheck)
{
    FeedbackForm& form = openForm();
    // The chips follow the model's screenshots.
    const auto first = shot("shot.png");
    const auto second = shot("other.png");
    for (const auto& screenshot : {first, second}) {
        // The reader may run after this loop step has ended, so it holds its own copy of the
        // screenshot. Waiting for each import before the next one fixes the order, and with it the
        // numbers in the labels.
        model.add(
            [screenshot]() -> std::expected<FeedbackScreenshot, FeedbackScreenshot::ReadError> { return screenshot; });
        ASSERT_TRUE(waitFor([&] { return !model.importing(); }, 10000));
    }
    // Looks the button up afresh on each call, by id and not by position, so it still finds the
    // second chip after that one has become number 1.
    const auto removeOf = [&](const FeedbackScreenshot& screenshot) {
        return form.findChild<QAbstractButton*>(QStringLiteral("feedback.remove.") + uuidText(screenshot.id));
    };
    ASSERT_NE(removeOf(second), nullptr);
    EXPECT_EQ(removeOf(first)->accessibleName(), QStringLiteral("Remove shot.png, screenshot 1"));
    EXPECT_EQ(removeOf(second)->accessibleName(), QStringLiteral("Remove other.png, screenshot 2"));
    removeOf(first)->click();
    // findChild also returns hidden widgets and those awaiting deletion, so the chip must have
    // left the form by the time the click returns.
    EXPECT_EQ(removeOf(first), nullptr);
    EXPECT_EQ(removeOf(second)->accessibleName(), QStringLiteral("Remove other.png, screenshot 1"));

    auto* error = form.findChild<QLabel*>(QStringLiteral("feedback.email.error"));
    // The address is already incomplete, but no message may appear while the user could still be
    // typing.
    model.setEmail(QStringLiteral("me@"));
    EXPECT_FALSE(error->isVisible());
    // Leaving the field checks it.
    form.messageEditor()->setFocus();
    ASSERT_TRUE(waitFor([&] { return model.checkedEmail(); }, 5000));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Enter a complete email address."));
    EXPECT_EQ(announced().back(), QStringLiteral("Enter a complete email address."));
    // A valid address clears the message at once, without the field being left again.
    model.setEmail(QStringLiteral("me@example.com"));
    EXPECT_FALSE(error->isVisible());
}

} // namespace
} // namespace plenix::services
