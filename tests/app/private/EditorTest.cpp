// The private window's address editor under Xvfb: typed Return over a stand-in preparation, and
// the fail-first road over the real SDK runtime of the recording fake framework.

#include "sdk/core/ClientFixture.h"

#include "app/private/PrivateAddressEditor.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace plenix::incognito {
namespace {

using Intent = commandbar::CommandBarIntent;

// One preparation the editor asked for, kept open so that the test decides when it ends and how.
// Until done is called, the editor has an attempt in flight.
struct Attempt {
    SubmissionTarget target;
    std::function<void(std::expected<void, SubmissionError>)> done;
    // A copy of the editor's token. It still shows a cancel made later, which is how a test sees
    // that typing gave the attempt up.
    sdk::ChromiumCancellation cancellation;
};

// Runs the real editor with its surroundings replaced by plain members. Preparations pile up in
// attempts, and what the editor finally hands over lands in submitted.
class EditorTest : public ::testing::Test {
protected:
    std::unique_ptr<PrivateAddressEditor> make(bool reduced = false, std::string initial = {})
    {
        EditorPanel panel;
        // The panel's callbacks read the fixture's members at each call, so a test can change what
        // a living editor sees by assigning to them.
        panel.shown = [this] { return shown; };
        panel.generation = [this] { return generation; };
        panel.target = [this] { return target; };
        auto made = std::make_unique<PrivateAddressEditor>(
            [this](SubmissionTarget to, auto done, sdk::ChromiumCancellation cancellation) {
            // Nothing is answered here, so the outcome can come late, after a cancel or after the
            // panel has changed.
            attempts.push_back({to, std::move(done), cancellation});
            },
            panel, initial, reduced);
        made->dismiss = [this] { ++dismissed; };
        // The generation is stored beside the intent so that a test can check which state of the
        // panel the submission was meant for.
        made->submit = [this](const Intent& intent, std::uint64_t at) { submitted.emplace_back(intent, at); };
        made->show();
        made->activateWindow();
        // Showing a window takes turns of the event loop, so the editor is handed out only once it
        // is visible.
        EXPECT_TRUE(plenix::testing::waitFor([&] { return made->isVisible(); }));
        return made;
    }
    void type(PrivateAddressEditor& editor, const QString& text)
    {
        // The field needs the focus for typing. The keys go in after the text already there, so a
        // second call extends the address.
        editor.field()->setFocus();
        QTest::keyClicks(editor.field(), text);
    }
    void press(PrivateAddressEditor& editor, Qt::Key key) { QTest::keyClick(editor.field(), key); }
    std::string shownMessage(const PrivateAddressEditor& editor) const
    {
        // A hidden label counts as no message whatever text it still holds, so tests compare one
        // string for both cases.
        return editor.message()->isHidden() ? std::string() : editor.message()->text().toStdString();
    }

    bool shown = true;
    std::uint64_t generation = 7;
    std::optional<SubmissionTarget> target = SubmissionTarget::newTab;
    std::vector<Attempt> attempts;
    std::vector<std::pair<Intent, std::uint64_t>> submitted;
    int dismissed = 0;
};

// Pins the names, sizes and input hints that the panel shows on creation, and its scale while it
// is shown and while it is leaving.
TEST_F(EditorTest, TheFieldAndItsPanel)
{
    const auto editor = make();
    EXPECT_EQ(editor->field()->objectName(), "commandBar.input");
    EXPECT_EQ(editor->field()->placeholderText(), QString::fromUtf8("Search or enter URL\u2026"));
    EXPECT_EQ(editor->field()->height(), 52);
    EXPECT_EQ(editor->message()->objectName(), "commandBar.submissionError");
    EXPECT_EQ(editor->objectName(), "commandBar.panel");
    EXPECT_LE(editor->maximumWidth(), 720);
    EXPECT_TRUE(editor->field()->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_TRUE(editor->message()->isHidden());
    EXPECT_DOUBLE_EQ(editor->scale(), 1);
    // The scale follows the panel's state as it is asked for: the same editor goes from 1 to 0.98
    // when the panel is no longer shown.
    shown = false;
    EXPECT_DOUBLE_EQ(editor->scale(), 0.98);
    EXPECT_DOUBLE_EQ(make(true)->scale(), 1) << "no scale with reduced motion";
}

// Each row types a text, presses Return and follows it as far as it gets. Text that yields no
// intent stops before any preparation starts; the rest waits for the preparation and is then
// submitted.
TEST_F(EditorTest, ReturnTurnsTheTextIntoOneIntent)
{
    struct Case {
        const char* typed;
        std::optional<SubmissionTarget> target;
        std::optional<Intent> intent;
        const char* message;
    };
    // A bare host gains https, other words are trimmed and searched for, and an address that
    // cannot be opened gets a message. Blank text and a missing target do nothing and say nothing.
    const Case cases[] = {
        {"   ", SubmissionTarget::newTab, std::nullopt, ""},
        {"example.com", SubmissionTarget::newTab, Intent {Intent::OpenURL {"https://example.com"}}, ""},
        {" plain words ", SubmissionTarget::replace, Intent {Intent::SearchOnGoogle {"plain words"}}, ""},
        {"http:example.com", SubmissionTarget::newTab, std::nullopt, "Enter a valid web address."},
        {"ftp://x.org", SubmissionTarget::newTab, std::nullopt, "Only HTTP and HTTPS addresses can be opened."},
        {"example.com", std::nullopt, std::nullopt, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed);
        attempts.clear();
        submitted.clear();
        target = row.target;
        const auto editor = make();
        type(*editor, row.typed);
        press(*editor, Qt::Key_Return);
        EXPECT_EQ(shownMessage(*editor), row.message);
        // A row without an intent must not have asked for a preparation, so the session is not
        // opened for text that leads nowhere.
        ASSERT_EQ(attempts.size(), row.intent ? 1u : 0u);
        if (!row.intent)
            continue;
        EXPECT_EQ(attempts[0].target, *row.target);
        // An empty expected is success; the intent reaches submit only after this.
        attempts[0].done({});
        ASSERT_EQ(submitted.size(), 1u);
        EXPECT_EQ(submitted[0].first, *row.intent);
        // 7 is the generation the fixture starts with.
        EXPECT_EQ(submitted[0].second, 7u);
    }
}

// Covers the ways an attempt can end without submitting: a failure, a cancel by typing, a panel
// that moved on and a panel that is closing. After each of the first three the next Return starts
// a new attempt.
TEST_F(EditorTest, OneAttemptAtATimeAndTypingCancelsIt)
{
    const auto editor = make();
    type(*editor, "example.com");
    press(*editor, Qt::Key_Return);
    press(*editor, Qt::Key_Return);
    ASSERT_EQ(attempts.size(), 1u) << "the second Return is ignored while the first runs";
    // The failure ends the attempt as well as showing its message; otherwise the next Return would
    // be ignored like the second one.
    attempts[0].done(std::unexpected(SubmissionFailure {privateSessionFailure}));
    EXPECT_EQ(shownMessage(*editor), privateSessionFailure);
    EXPECT_TRUE(submitted.empty());

    press(*editor, Qt::Key_Return);
    ASSERT_EQ(attempts.size(), 2u) << "Return retries";
    type(*editor, "x");
    EXPECT_TRUE(attempts[1].cancellation.isCancelled()) << "typing cancels the attempt in flight";
    EXPECT_EQ(shownMessage(*editor), "") << "and clears the message";
    // The preparation reports success although it was cancelled, and the editor must drop that
    // answer.
    attempts[1].done({});
    EXPECT_TRUE(submitted.empty()) << "a cancelled attempt submits nothing";

    press(*editor, Qt::Key_Return);
    ASSERT_EQ(attempts.size(), 3u);
    // The attempt began at generation 7, so its success no longer fits a panel at 8 and is
    // dropped.
    generation = 8; // the panel moved on
    attempts[2].done({});
    EXPECT_TRUE(submitted.empty());
    press(*editor, Qt::Key_Return);
    // The panel closes while the attempt is running, so even a real failure must not bring up a
    // message.
    shown = false;
    attempts[3].done(std::unexpected(SubmissionFailure {"late"}));
    EXPECT_EQ(shownMessage(*editor), "") << "no message once the panel is closing";
}

// While an input method is composing, Return and the first Escape belong to the composition. Only
// a later Escape reaches the panel.
TEST_F(EditorTest, ACompositionKeepsReturnAndTakesTheFirstEscape)
{
    const auto editor = make();
    type(*editor, "exam");
    // Leaves "ple" as uncommitted text after "exam", the state an input method is in before the
    // user accepts a word.
    QInputMethodEvent composing(QStringLiteral("ple"), {});
    QApplication::sendEvent(editor->field(), &composing);
    press(*editor, Qt::Key_Return);
    EXPECT_TRUE(attempts.empty()) << "Return during a composition";
    press(*editor, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0) << "Escape ends the composition";
    press(*editor, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1) << "a second Escape closes";
}

// The earlier query comes back fully selected, so the first key typed replaces it.
TEST_F(EditorTest, AnInitialQueryStartsSelected)
{
    const auto editor = make(false, "typed before");
    EXPECT_EQ(editor->field()->text(), "typed before");
    EXPECT_EQ(editor->field()->selectedText(), "typed before");
}

// The fail-first switch through the real runtime: its first open passes the empty key, which the
// runtime refuses; Return then opens the session's context.
class EditorOverTheRuntime : public sdk::testing::SdkClient { };

// Joins the editor, the controller and the real private session, with only the framework faked.
// The first Return fails and shows the message; the second one gets a context and submits.
TEST_F(EditorOverTheRuntime, FailFirstShowsTheMessageAndReturnThenOpens)
{
    ready();
    // The switches are read through a lookup into this map, so the test does not depend on the
    // process environment or change it.
    const std::map<std::string, std::string> environment {{"PLENIX_TEST_MODE", "1"},
        {"PLENIX_TEST_PRIVATE_CONTEXT", "fail-first"}};
    const auto switches = PrivateOpenSwitches::read([&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        return found != environment.end() ? std::optional(found->second) : std::nullopt;
    });
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    const auto session =
        PrivateSession::create({runtime, "Default", nullptr, std::make_shared<PrivateContextCount>(), switches},
            {timers, mainQueue});
    IncognitoBrowsingParts parts;
    parts.session = session->shared();
    const auto browsing = IncognitoBrowsing::create(parts);
    // The controller gets only the shared part of the session, so its membership is registered
    // here.
    session->addMember(browsing->id());

    EditorPanel panel;
    panel.target = [] { return std::optional(SubmissionTarget::newTab); };
    PrivateAddressEditor editor(
        [browsing](SubmissionTarget to, auto done, sdk::ChromiumCancellation cancellation) {
        // The editor's preparation is the controller's own submission, so the token and the answer
        // pass straight through.
        browsing->prepareSubmission(to, std::move(done), cancellation);
        },
        panel, "", false);
    int submits = 0;
    editor.submit = [&](const Intent&, std::uint64_t) { ++submits; };
    editor.show();
    QTest::keyClicks(editor.field(), "example.com");
    QTest::keyClick(editor.field(), Qt::Key_Return);
    // The outcome comes by way of the main queue, so the message cannot be checked before the
    // queue has run.
    mainQueue.runUntilIdle();
    EXPECT_EQ(editor.message()->text().toStdString(), privateSessionFailure);
    EXPECT_FALSE(editor.message()->isHidden());

    QTest::keyClick(editor.field(), Qt::Key_Return);
    mainQueue.runUntilIdle();
    auto& opens = qvk_fake::slot<qvk_fake::Export::QVKContextOpen>().calls;
    // Only the retry is on record, so the failed first open did not get as far as the framework's
    // open call.
    ASSERT_EQ(opens.size(), 1u) << "the retry asks the framework, with the session's key";
    EXPECT_EQ(std::get<1>(opens.back()), std::optional(session->privateWindowKey()));
    // Plays the framework's answer: the recorded callback gets back its own user data, a newly
    // minted context and no error.
    std::get<3>(opens.back())(std::get<2>(opens.back()), qvk_fake::mint<QVKContext>(), nullptr);
    mainQueue.runUntilIdle();
    // One submission for two Returns: the failed attempt left nothing behind to be submitted
    // later.
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(browsing->hasContext());
    (void)browsing->retire();
    // Lets the work queued by the retirement run while the session, timers and editor still exist.
    mainQueue.runUntilIdle();
}

} // namespace
} // namespace plenix::incognito
