// The feedback popover's model with an intake whose replies the test holds and releases, and a
// clipboard the test fills: numbering of pasted screenshots, the three-screenshot limit, the
// chooser, the two state machines, the failure announcement and the window's end.
#include "app/services/feedback/FeedbackPresentation.h"

#include "app/services/feedback/FeedbackImages.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

using plenix::testing::waitFor;
using Presentation = FeedbackPresentation;

// Keeps every send and answers only when told.
class HeldIntake final : public FeedbackSender {
public:
    // Shared between the list and the cancel function, so an entry can be marked after `send` has
    // returned.
    struct Held {
        FeedbackSubmission submission;
        std::function<void(Outcome)> done;
        // Only a record for the test. Setting it doesn't stop `done` from being called later.
        bool cancelled = false;
    };
    // Returns without calling `done`, so the model stays in its sending state until `answer`. The
    // returned function is the cancel handle; it owns a share of its entry and stays valid when
    // the list grows.
    std::function<void()> send(const FeedbackSubmission& submission, std::function<void(Outcome)> done) override
    {
        held.push_back(std::make_shared<Held>(Held {submission, std::move(done)}));
        return [entry = held.back()] { entry->cancelled = true; };
    }
    // Answers the latest send, so there must have been one. The entry stays in the list and may
    // have been cancelled, which lets a test deliver a reply that comes too late. The local copy
    // keeps the entry alive during the callback.
    void answer(Outcome outcome)
    {
        auto entry = held.back();
        entry->done(outcome);
    }
    // Grows by one for each send that reaches the intake, so its size shows whether a send was
    // refused before that.
    std::vector<std::shared_ptr<Held>> held;
};

class FakeClipboard final : public FeedbackClipboard {
public:
    std::optional<QString> imageType() const override { return type; }
    quint64 changeCount() const override { return changes; }
    // With `copyWhileReading` the change count moves during the read, as if something else had
    // been copied at that moment. The bytes are still returned, so only the count tells that they
    // may not belong to the type asked about.
    QByteArray data(const QString& asked) const override
    {
        if (copyWhileReading)
            ++changes;
        return asked == type ? bytes : QByteArray();
    }
    // Sets type, bytes and count together, as one copy would.
    void put(const QString& kind, QByteArray content)
    {
        type = kind;
        bytes = std::move(content);
        ++changes;
    }
    // Empty means that the clipboard holds no image.
    std::optional<QString> type;
    QByteArray bytes;
    // Mutable because `data` is const and still has to raise it.
    mutable quint64 changes = 0;
    bool copyWhileReading = false;
};

const QString unreadable = QStringLiteral("Couldn’t read this screenshot. Choose a PNG or JPEG, or paste an image.");
const QString limit = QStringLiteral("You can attach up to three screenshots. Remove one to add another.");

class FeedbackPresentationTest : public ::testing::Test {
protected:
    QApplication& application = uikit::testing::testApplication();
    // The test and the model share the intake and the clipboard, so the test can release replies
    // and change the content while the model uses them. Both are declared before the model, whose
    // constructor needs them.
    std::shared_ptr<HeldIntake> intake = std::make_shared<HeldIntake>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<Presentation> model = std::make_unique<Presentation>(intake, clipboard);

    void SetUp() override { clipboard->put(QStringLiteral("image/png"), testing::png(8, 6)); }

    // A valid address and a message that isn't blank are the least a draft needs to be sent.
    void openComplete()
    {
        model->open();
        model->setEmail(QStringLiteral("me@example.com"));
        model->setMessage(QStringLiteral("It broke."));
    }
    // Pastes and waits for the preparation to end.
    bool paste()
    {
        // Tells whether the model took the paste, not whether a screenshot was added: a paste that
        // fails during preparation also returns true.
        const bool taken = model->pasteImage();
        EXPECT_TRUE(waitFor([&] { return !model->importing(); }, 20000));
        return taken;
    }
    std::vector<QString> names() const
    {
        std::vector<QString> names;
        for (const auto& screenshot : model->draft().screenshots)
            names.push_back(screenshot.name);
        return names;
    }
    void sendAndAnswer(FeedbackSender::Outcome outcome)
    {
        model->send();
        // Without a send in progress, `answer` would reach an older entry or an empty list, so the
        // helper stops here.
        ASSERT_TRUE(model->isSending());
        intake->answer(outcome);
    }
};

// Success carries no value, so a default outcome means delivered.
const FeedbackSender::Outcome delivered {};
const FeedbackSender::Outcome refused = std::unexpected(FeedbackIntakeFailure::badServerResponse);

TEST_F(FeedbackPresentationTest, PastedScreenshotsAreNumberedUntilASendOrTheWindowsEnd)
{
    openComplete();
    EXPECT_TRUE(paste());
    EXPECT_TRUE(paste());
    EXPECT_EQ(names(), (std::vector<QString> {"Pasted screenshot 1", "Pasted screenshot 2"}));
    EXPECT_EQ(model->draft().screenshots.front().contentType, QStringLiteral("image/png"));

    // Closing the popover keeps the count; a failed paste keeps the number it took.
    model->close();
    model->open();
    clipboard->copyWhileReading = true;
    // Taken, but the change count moves during the read, so the image is refused with the
    // unreadable message.
    EXPECT_TRUE(paste());
    clipboard->copyWhileReading = false;
    EXPECT_EQ(model->attachmentError(), unreadable);
    EXPECT_EQ(model->pastedCount(), 3);
    EXPECT_TRUE(paste());
    EXPECT_EQ(names().back(), QStringLiteral("Pasted screenshot 4"));
    // A paste that succeeds clears the earlier message.
    EXPECT_EQ(model->attachmentError(), std::nullopt);

    sendAndAnswer(delivered);
    // The receipt counts the screenshots sent, which are numbers 1, 2 and 4, and not the four
    // numbers used.
    EXPECT_EQ(model->delivery(), Presentation::Delivery(Presentation::Sent {"me@example.com", 3}));
    EXPECT_TRUE(model->draft().screenshots.empty());
    EXPECT_EQ(model->pastedCount(), 0);
    // Closing drops the receipt only once it is acknowledged; otherwise the next opening would
    // show it again.
    model->setAcknowledged(true);
    model->close();
    model->open();
    EXPECT_EQ(model->delivery(), Presentation::Delivery(Presentation::Ready {}));
    EXPECT_TRUE(paste());
    EXPECT_EQ(names(), (std::vector<QString> {"Pasted screenshot 1"}));

    model->windowClosed();
    model->open();
    EXPECT_TRUE(paste());
    EXPECT_EQ(names(), (std::vector<QString> {"Pasted screenshot 1"}));
}

TEST_F(FeedbackPresentationTest, PastesThatAreNotTakenOrAddNothing)
{
    openComplete();
    // Connected after `openComplete`, so the edits made there are not counted.
    int draftChanges = 0;
    QObject::connect(model.get(), &Presentation::draftChanged, [&] { ++draftChanges; });

    clipboard->put(QStringLiteral("text/plain"), "hello");
    // Leaves bytes and a new change count but no image type, which is how a clipboard without an
    // image looks to the model.
    clipboard->type.reset();
    EXPECT_FALSE(model->pasteImage());
    clipboard->put(QStringLiteral("image/png"), testing::png(8, 6));
    model->setChoosing(true);
    EXPECT_FALSE(model->pasteImage());
    model->setChoosing(false);
    EXPECT_EQ(model->pastedCount(), 0);

    // While sending the paste is taken, and nothing is added or said.
    model->send();
    // True without a preparation: the paste is used up here even though it has no effect.
    EXPECT_TRUE(model->pasteImage());
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(model->attachmentError(), std::nullopt);
    EXPECT_EQ(model->pastedCount(), 0);
    EXPECT_EQ(draftChanges, 0);

    // Under the receipt it is not.
    intake->answer(delivered);
    EXPECT_FALSE(model->pasteImage());
    model->close();
    EXPECT_FALSE(model->pasteImage());
}

TEST_F(FeedbackPresentationTest, ThreeScreenshotsAtMost)
{
    openComplete();
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(paste());
    EXPECT_FALSE(model->canAdd());
    // The limit is announced as soon as the third screenshot is in, before a fourth is tried.
    EXPECT_EQ(model->attachmentError(), limit);
    model->setMessage(QStringLiteral("edited"));
    // Taken, but no preparation starts and no number is used up, unlike a paste that fails while
    // it is being prepared.
    EXPECT_TRUE(model->pasteImage());
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(model->draft().screenshots.size(), 3u);
    EXPECT_EQ(model->pastedCount(), 3);

    // A copy, because `remove` changes the list that the element lives in.
    const auto second = model->draft().screenshots[1];
    model->remove(second);
    // The remaining screenshots keep their names; nothing is renumbered.
    EXPECT_EQ(names(), (std::vector<QString> {"Pasted screenshot 1", "Pasted screenshot 3"}));
    EXPECT_EQ(model->attachmentError(), std::nullopt);
    EXPECT_TRUE(model->canAdd());

    // Removing while sending changes nothing.
    model->send();
    model->remove(model->draft().screenshots.front());
    EXPECT_EQ(model->draft().screenshots.size(), 2u);
}

TEST_F(FeedbackPresentationTest, TheChooserImportsItsFirstFileOnly)
{
    QTemporaryDir folder;
    // The file closes when the lambda returns, so its bytes are on disk before the model reads the
    // path.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return std::filesystem::path(file.fileName().toStdString());
    };
    openComplete();
    model->setChoosing(true);
    // The second file is left out without an error, and the selection also ends the choosing
    // state.
    model->selected(std::vector {write("first.png", testing::png(5, 5)), write("second.png", testing::png(6, 6))});
    EXPECT_FALSE(model->choosing());
    ASSERT_TRUE(waitFor([&] { return !model->importing(); }, 20000));
    EXPECT_EQ(names(), (std::vector<QString> {"first.png"}));

    // The chooser's own text is not shown; the model uses its fixed message.
    model->selected(std::unexpected(QStringLiteral("The chooser failed.")));
    EXPECT_EQ(model->attachmentError(), unreadable);
    model->selected(std::vector<std::filesystem::path> {});
    EXPECT_EQ(model->attachmentError(), unreadable);
    // A TIFF is refused from a file.
    model->selected(std::vector {write("scan.tiff", testing::encoded(testing::solid(5, 5), "tiff"))});
    ASSERT_TRUE(waitFor([&] { return !model->importing(); }, 20000));
    EXPECT_EQ(model->attachmentError(), unreadable);
    EXPECT_EQ(model->draft().screenshots.size(), 1u);
}

TEST_F(FeedbackPresentationTest, AFailedReportIsKeptAnnouncedOnceAndResentUnderItsID)
{
    openComplete();
    ASSERT_TRUE(paste());
    // A send refuses while the chooser is open.
    model->setChoosing(true);
    model->send();
    EXPECT_TRUE(intake->held.empty());
    model->setChoosing(false);

    sendAndAnswer(refused);
    // Points into the model's state, which the next send replaces, so the id is copied out before
    // that.
    const auto* failed = std::get_if<Presentation::Failed>(&model->delivery());
    ASSERT_NE(failed, nullptr);
    const QUuid report = failed->version.id;
    EXPECT_EQ(model->draft().screenshots.size(), 1u);
    // Taking the announcement also clears it, which is why the second call returns nothing.
    EXPECT_EQ(model->takeFailureAnnouncement(),
        QStringLiteral("Couldn’t send feedback. Your message and screenshots are still here."));
    EXPECT_EQ(model->takeFailureAnnouncement(), std::nullopt);

    // Unchanged, the resend is the same report; the next failure is announced again.
    sendAndAnswer(refused);
    EXPECT_EQ(intake->held.back()->submission.id, report);
    model->close();
    // The announcement waits while the popover is closed and can be taken after it opens again.
    EXPECT_EQ(model->takeFailureAnnouncement(), std::nullopt);
    model->open();
    model->remove(model->draft().screenshots.front());
    // The wording follows the draft at the time of taking. The report failed with a screenshot,
    // but that has since been removed, so only the message is mentioned.
    EXPECT_EQ(model->takeFailureAnnouncement(), QStringLiteral("Couldn’t send feedback. Your message is still here."));

    // Edited, it is a new one.
    model->send();
    EXPECT_NE(intake->held.back()->submission.id, report);
}

TEST_F(FeedbackPresentationTest, ASendFinishingWhileClosedIsShownAtTheNextOpening)
{
    openComplete();
    model->send();
    // A copy of the running attempt, to show that closing and opening again neither restarts nor
    // replaces it.
    const auto attempt = model->delivery();
    // A second send while one runs does nothing.
    model->send();
    EXPECT_EQ(intake->held.size(), 1u);
    model->close();
    model->open();
    EXPECT_EQ(model->delivery(), attempt);
    model->close();
    intake->answer(delivered);
    // The reply is stored without opening the popover.
    EXPECT_EQ(model->phase(), Presentation::Phase::closed);
    model->open();
    EXPECT_EQ(model->delivery(), Presentation::Delivery(Presentation::Sent {"me@example.com", 0}));
    // A receipt left by closing shows again.
    model->close();
    model->open();
    EXPECT_TRUE(std::holds_alternative<Presentation::Sent>(model->delivery()));
    // While a receipt is showing, a send never reaches the intake.
    model->send();
    EXPECT_EQ(intake->held.size(), 1u);
}

TEST_F(FeedbackPresentationTest, TheWindowsEndDropsASendAndItsLateReply)
{
    openComplete();
    ASSERT_TRUE(paste());
    // Set only so that the reset below has something to undo.
    model->setCheckedEmail(true);
    model->send();
    model->windowClosed();
    EXPECT_TRUE(intake->held.back()->cancelled);
    EXPECT_EQ(model->phase(), Presentation::Phase::closed);
    EXPECT_EQ(model->delivery(), Presentation::Delivery(Presentation::Ready {}));
    EXPECT_EQ(model->draft(), FeedbackDraft {});
    EXPECT_FALSE(model->checkedEmail());
    EXPECT_EQ(model->pastedCount(), 0);
    // The held intake answers even after being cancelled, so here the model itself has to ignore
    // the reply.
    intake->answer(delivered);
    EXPECT_EQ(model->delivery(), Presentation::Delivery(Presentation::Ready {}));

    // A preparation running at the end is dropped too.
    model->open();
    EXPECT_TRUE(model->pasteImage());
    model->windowClosed();
    // Ends at once, without waiting for the job on the thread pool.
    EXPECT_FALSE(model->importing());
    // The job still runs and posts its outcome, which must change nothing.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers what the finished job posted to this thread. Without the wait and this call, the
    // last check could pass before the outcome had arrived.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->draft().screenshots.empty());
}

TEST_F(FeedbackPresentationTest, FocusGoesBackThroughTheOpenersCallback)
{
    // Starts with a phase other than the expected one, so a callback that never runs fails the
    // test. Seeing `closed` inside it shows that the model closes before it calls back.
    Presentation::Phase seen = Presentation::Phase::editing;
    model->open([&] { seen = model->phase(); });
    model->dismissToOpener();
    EXPECT_EQ(seen, Presentation::Phase::closed);

    int calls = 0;
    model->open([&] { ++calls; });
    // Opening again without a callback drops the earlier one. With nobody to take the focus, the
    // model stays in `returningFocus` until `close` is called.
    model->open();
    model->dismissToOpener();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(model->phase(), Presentation::Phase::returningFocus);
    model->close();
    EXPECT_EQ(model->phase(), Presentation::Phase::closed);
}

} // namespace
} // namespace plenix::services
