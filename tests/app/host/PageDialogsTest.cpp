// A window's page questions: one at a time, answered once, with the texts of their kind, and
// shown as a window-modal dialog.

#include "app/host/WindowPageDialogs.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

using Kind = ChromiumJavaScriptDialogRequest::Kind;

// A question driven by the test rather than by a page. Each reply the code under test gives is
// appended to `answers` and clears `pending`, so comparing the whole list shows which reply was
// sent and that it was sent once. An empty list means the question was never answered.
struct Question final : ChromiumJavaScriptDialogRequest {
    Question(Kind kind, std::string origin = "http://127.0.0.1:8000", std::string fallback = {})
        : m_kind(kind)
        , m_origin(std::move(origin))
        , m_default(std::move(fallback))
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    Kind kind() const override { return m_kind; }
    // A refused text returns before anything is recorded and leaves `pending` true, so the
    // question is still owed an answer. That is why the "a NUL" row below expects a lone "cancel"
    // and no accept before it.
    bool accept(const std::optional<std::string>& text) override
    {
        // The engine refuses a text with a NUL and keeps waiting.
        if (text && text->find('\0') != std::string::npos)
            return false;
        // The trailing space carries meaning: "accept" is an answer without a text, "accept " is
        // an answer with an empty one. The "cleared" prompt row depends on this difference.
        answers.push_back(text ? "accept " + *text : "accept");
        pending = false;
        return true;
    }
    bool cancel() override
    {
        answers.push_back("cancel");
        pending = false;
        return true;
    }
    std::string requestingOrigin() const override { return m_origin; }
    std::string message() const override { return "Sure?"; }
    std::string defaultText() const override { return m_default; }
    bool isPending() const override { return pending; }
    Kind m_kind;
    std::string m_origin;
    std::string m_default;
    std::vector<std::string> answers;
    // Only `accept` and `cancel` clear this. Running `onCancel` leaves it true, so after a
    // withdrawal it can't tell the dialogs that the question is gone.
    bool pending = true;
};

TEST(PageDialogs, ASecondQuestionIsCancelledAndTheFirstWaitsForItsAnswer)
{
    const auto dialogs = std::make_shared<WindowPageDialogs>();
    const auto first = std::make_shared<Question>(Kind::confirm);
    const auto second = std::make_shared<Question>(Kind::alert);
    dialogs->present(first);
    // The second question is refused inside this call: its "cancel" is checked on the next line,
    // with no event loop turn between. The first one keeps its place and gets no answer from it.
    dialogs->present(second);
    EXPECT_EQ(second->answers, std::vector<std::string> {"cancel"});
    EXPECT_TRUE(first->answers.empty());
    EXPECT_EQ(dialogs->request(), first);
    // An answer for a question not on screen changes nothing.
    dialogs->finish(second, true);
    EXPECT_EQ(dialogs->request(), first);
    dialogs->finish(first, true);
    EXPECT_EQ(first->answers, std::vector<std::string> {"accept"});
    // Answering empties the slot, which is what lets a later question be shown.
    EXPECT_FALSE(dialogs->showsRequest());
}

TEST(PageDialogs, APromptSendsItsReplyAsItStandsAndANulCancels)
{
    struct Case {
        const char* name;
        // No value means the reply is left untouched, while an empty string means the user erased
        // it. The two give different answers: "accept fallback" and "accept ".
        std::optional<std::string> edited;
        bool accept;
        std::vector<std::string> answers;
    };
    // The NUL row passes the length 3 explicitly, because a string built from the bare literal
    // would end at the NUL and hold just "a".
    const std::vector<Case> cases {
        {"unchanged", std::nullopt, true, {"accept fallback"}},
        {"cleared", std::string(), true, {"accept "}},
        {"edited", std::string("mine"), true, {"accept mine"}},
        {"cancelled", std::string("mine"), false, {"cancel"}},
        {"a NUL", std::string("a\0b", 3), true, {"cancel"}},
    };
    for (const Case& c : cases) {
        // Fresh dialogs and a fresh question for each row keep one row's reply and answers out of
        // the next.
        const auto dialogs = std::make_shared<WindowPageDialogs>();
        const auto prompt = std::make_shared<Question>(Kind::prompt, "http://127.0.0.1:8000", "fallback");
        dialogs->present(prompt);
        // Presenting a prompt fills the reply with its default text, so accepting without an edit
        // sends "fallback".
        EXPECT_EQ(dialogs->reply(), "fallback") << c.name;
        if (c.edited)
            dialogs->setReply(*c.edited);
        dialogs->finish(c.accept);
        EXPECT_EQ(prompt->answers, c.answers) << c.name;
        // The reply is emptied after an accept, a cancel and a refused text alike, so one prompt's
        // text doesn't linger once it is over.
        EXPECT_EQ(dialogs->reply(), "") << c.name;
    }
}

TEST(PageDialogs, AWithdrawnQuestionGoesAwayAndSendsNothing)
{
    const auto dialogs = std::make_shared<WindowPageDialogs>();
    const auto confirm = std::make_shared<Question>(Kind::confirm, "http://127.0.0.1:8000", "typed");
    dialogs->present(confirm);
    // Presenting the question is what fills in `onCancel`. The assertion ends the test here if it
    // is empty, before the next line calls it.
    ASSERT_TRUE(confirm->onCancel);
    confirm->onCancel();
    EXPECT_FALSE(dialogs->showsRequest());
    EXPECT_EQ(dialogs->reply(), "");
    // This answer comes late, as a click might after the page has withdrawn its question. It no
    // longer matches the current request, so it must not reach the question.
    dialogs->finish(confirm, false);
    EXPECT_TRUE(confirm->answers.empty());
    // The next question shows.
    const auto next = std::make_shared<Question>(Kind::alert);
    dialogs->present(next);
    EXPECT_EQ(dialogs->request(), next);
}

TEST(PageDialogs, EachKindHasItsTextsAndButtons)
{
    struct Case {
        Kind kind;
        std::optional<std::string> message, field, cancel;
        std::string accept;
        bool returnAccepts;
    };
    // A missing message means the kind has no fixed wording; the confirm dialog tested further
    // down shows the page's own "Sure?" instead. A missing cancel label leaves an alert with one
    // answer. The notification row is the one where Return doesn't accept.
    const std::vector<Case> cases {
        {Kind::alert, std::nullopt, std::nullopt, std::nullopt, "OK", true},
        {Kind::confirm, std::nullopt, std::nullopt, "Cancel", "OK", true},
        {Kind::prompt, std::nullopt, "Response", "Cancel", "OK", true},
        {Kind::beforeUnload, "Changes you made may not be saved.", std::nullopt, "Stay", "Leave", true},
        {Kind::formRepost, "Resend the form data to this webpage?", std::nullopt, "Cancel", "Resend", true},
        {Kind::notificationPermission, "Allow this site to send notifications?", std::nullopt, "Not Now", "Allow",
            false},
    };
    // Converting to `std::string` makes the comparison go by characters, where two `const char*`
    // would compare by address. A missing text stays missing and doesn't turn into an empty one.
    const auto text = [](std::optional<const char*> value) {
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    for (const Case& c : cases) {
        const PageDialogLook look = pageDialogLook(c.kind);
        EXPECT_EQ(text(look.message), c.message) << c.accept;
        EXPECT_EQ(text(look.field), c.field) << c.accept;
        EXPECT_EQ(text(look.cancel), c.cancel) << c.accept;
        EXPECT_EQ(std::string(look.accept), c.accept);
        EXPECT_EQ(look.returnAccepts, c.returnAccepts) << c.accept;
    }
    EXPECT_EQ(pageDialogTitle(""), "Webpage message");
    EXPECT_EQ(pageDialogTitle("http://127.0.0.1:8000"), "http://127.0.0.1:8000");
}

TEST(PageDialogs, AnAcceptedNotificationQuestionIsAcceptedWithoutASystemPromptAndAnotherMeanwhileRefused)
{
    const auto dialogs = std::make_shared<WindowPageDialogs>();
    const auto asked = std::make_shared<Question>(Kind::notificationPermission);
    dialogs->present(asked);
    dialogs->finish(true);
    // Accepting this kind isn't finished when `finish` returns. The state stays on until some time
    // during the wait below, and a further question presented meanwhile is cancelled at once.
    EXPECT_TRUE(dialogs->authorizingNotifications());
    const auto again = std::make_shared<Question>(Kind::notificationPermission);
    dialogs->present(again);
    EXPECT_EQ(again->answers, std::vector<std::string> {"cancel"});
    ASSERT_TRUE(testing::waitFor([&] { return !dialogs->authorizingNotifications(); }));
    EXPECT_EQ(asked->answers, std::vector<std::string> {"accept"});
}

TEST(PageDialogs, ThePresenterShowsAWindowModalDialogWhoseButtonsAnswer)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    const auto dialogs = std::make_shared<WindowPageDialogs>();
    PageDialogPresenter presenter(dialogs);
    const auto confirm = std::make_shared<Question>(Kind::confirm, "");
    dialogs->present(confirm);
    // The dialog exists as soon as `present` returns, so no wait is needed. The cast also checks
    // its type: a confirm gets a message box, a prompt an input dialog.
    auto* box = qobject_cast<QMessageBox*>(presenter.shown());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Webpage message");
    EXPECT_EQ(box->text(), "Sure?");
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QPushButton* cancel = nullptr;
    // The button is looked up by its label, so this also fails if the dialog doesn't use the
    // "Cancel" text of its kind.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Cancel")
            cancel = qobject_cast<QPushButton*>(button);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "OK");
    // `click()` runs the connected slots before it returns, so the answer can be checked straight
    // away.
    cancel->click();
    EXPECT_EQ(confirm->answers, std::vector<std::string> {"cancel"});
    EXPECT_FALSE(dialogs->showsRequest());

    const auto prompt = std::make_shared<Question>(Kind::prompt, "http://127.0.0.1:8000", "fallback");
    dialogs->present(prompt);
    auto* input = qobject_cast<QInputDialog*>(presenter.shown());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->textValue(), "fallback");
    // The edit is made in the dialog and not through `setReply`, so "accept typed" shows that the
    // field's text finds its way into the answer.
    input->setTextValue("typed");
    input->accept();
    EXPECT_EQ(prompt->answers, std::vector<std::string> {"accept typed"});

    // A withdrawn question takes its dialog away.
    const auto alert = std::make_shared<Question>(Kind::alert);
    dialogs->present(alert);
    // A withdrawn dialog may be hidden or deleted. `QPointer` turns null on deletion, so the wait
    // below can test for either without touching a dead object.
    QPointer<QDialog> shown = presenter.shown();
    ASSERT_TRUE(shown);
    alert->onCancel();
    EXPECT_TRUE(testing::waitFor([&] { return !shown || !shown->isVisible(); }));
    EXPECT_TRUE(alert->answers.empty());
}

// A page's questions one after another (an alert, then a confirm) come faster than the keys go
// back to the window: until another window takes them, the window still takes its questions.
TEST(PageDialogs, AfterAnAnswerTheWindowBelowStillTakesTheNextQuestionUntilAnotherWindowIsActive)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // `activateWindow` merely asks the window system for the focus. The wait makes sure this
    // window really has it before the question appears over it.
    ASSERT_TRUE(testing::waitFor([&] { return window.isActiveWindow(); }));
    QWidget other;
    other.resize(200, 100);
    const auto dialogs = std::make_shared<WindowPageDialogs>();
    PageDialogPresenter presenter(dialogs);
    EXPECT_FALSE(presenter.handsBackTo(window)) << "nothing was answered over it";

    const auto alert = std::make_shared<Question>(Kind::alert);
    dialogs->present(alert);
    auto* box = qobject_cast<QMessageBox*>(presenter.shown());
    ASSERT_NE(box, nullptr);
    box->defaultButton()->click();
    EXPECT_EQ(alert->answers, std::vector<std::string> {"accept"});
    // Checked right after the click, without waiting for the window to become active again, since
    // that gap is what `handsBackTo` covers. The other window gets no such claim, as the alert
    // wasn't shown over it.
    EXPECT_TRUE(presenter.handsBackTo(window));
    EXPECT_FALSE(presenter.handsBackTo(other));

    other.show();
    other.activateWindow();
    ASSERT_TRUE(testing::waitFor([&] { return other.isActiveWindow(); }));
    EXPECT_FALSE(presenter.handsBackTo(window)) << "another window took the keys";
}

} // namespace
} // namespace plenix::host
