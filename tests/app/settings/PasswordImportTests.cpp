/*
 * Drives a password import through its phases against a fake engine that holds each request until
 * the test answers it. A choice hands out a ticket, the picker's result comes back with that
 * ticket, and a single local file moves the import on to the engine, whose answer ends it as
 * finished or failed. A result counts only while the phase still names its ticket, so late answers
 * change nothing. Closing the profile ends an open choice at once but waits for a running import.
 * The fixture keeps a plain pointer to the engine, which the importer owns.
 */
#include "app/settings/PasswordImport.h"

#include "SettingsFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace plenix::settings {
namespace {

using Phase = PasswordImport::Phase;
using sdk::ChromiumPasswordImportCounts;

// Just the URL matters: the tests compare the text handed to the engine, not the content of a
// file.
const QUrl csv = QUrl::fromLocalFile(QStringLiteral("/tmp/logins.csv"));

class PasswordImportTest : public ::testing::Test {
protected:
    // The default lets the test framework build the ordinary fixture without arguments, while the
    // private one below passes true.
    explicit PasswordImportTest(bool privateContext = false)
    {
        auto fake = std::make_unique<testing::HeldPasswordImport>(privateContext);
        // Taken before the move, after which `fake` is empty. The pointer is good for as long as
        // `importer` lives.
        engine = fake.get();
        importer = std::make_unique<PasswordImport>(std::move(fake));
    }
    testing::HeldPasswordImport* engine;
    std::unique_ptr<PasswordImport> importer;
};

TEST_F(PasswordImportTest, AnAnswerCountsOnlyForTheTicketThePhaseNames)
{
    const auto first = importer->choose();
    ASSERT_TRUE(first);
    EXPECT_EQ(importer->choose(), std::nullopt) << "a second press while choosing";
    EXPECT_FALSE(importer->canChoose());

    // Cancelling returns to Ready and ends the first ticket, so the file that arrives for it next
    // is dropped.
    importer->cancelChoosing(*first);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Ready {}));
    importer->selected(std::vector<QUrl> {csv}, *first);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Ready {})) << "the late answer of a dismissed picker";

    const auto second = importer->choose();
    ASSERT_TRUE(second);
    // A new choice is open now, but the old ticket can neither feed it a file nor cancel it.
    importer->selected(std::vector<QUrl> {csv}, *first);
    importer->cancelChoosing(*first);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Choosing {*second})) << "an old ticket moves nothing";
    importer->selected(std::vector<QUrl> {csv}, *second);
    // The ticket goes from Choosing into Importing unchanged.
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Importing {*second}));
    EXPECT_EQ(engine->files, std::vector<std::string> {"file:///tmp/logins.csv"});
    EXPECT_EQ(importer->choose(), std::nullopt) << "no request while importing";
}

TEST_F(PasswordImportTest, AnAnswerThatIsNotOneFileFailsWithoutAskingTheEngine)
{
    struct Row {
        const char* name;
        PasswordImport::PickerResult result;
    };
    const Row rows[] = {
        {"picker failed", std::unexpected(std::string("no portal"))},
        {"nothing chosen", std::vector<QUrl> {}},
        {"two files", std::vector<QUrl> {csv, QUrl::fromLocalFile(QStringLiteral("/tmp/other.csv"))}},
        {"not a file", std::vector<QUrl> {QUrl(QStringLiteral("https://example.com/logins.csv"))}},
    };
    // One importer serves all rows, so each choose() after the first also shows that a failure
    // leaves the way open for another try. The four causes share one message, and the picker's own
    // error text is not shown.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ticket = importer->choose();
        ASSERT_TRUE(ticket);
        importer->selected(row.result, *ticket);
        EXPECT_EQ(importer->phase(),
            Phase(PasswordImport::Failed {"Could not open the selected CSV. Choose the file again."}));
        EXPECT_TRUE(importer->canChoose());
    }
    EXPECT_TRUE(engine->files.empty());
}

TEST_F(PasswordImportTest, TheEnginesAnswerEndsTheImport)
{
    struct Row {
        const char* name;
        PasswordImportContext::Result result;
        Phase phase;
    };
    // Zero counts are still a finished import, not a failure. An error from the engine is shown in
    // its own words, unlike an error from the picker.
    const Row rows[] = {
        {"counts", ChromiumPasswordImportCounts {12, 3, 1, 0}, PasswordImport::Finished {{12, 3, 1, 0}}},
        {"zeros", ChromiumPasswordImportCounts {}, PasswordImport::Finished {{0, 0, 0, 0}}},
        {"no keyring",
            std::unexpected(
                std::string("No keyring is available to protect imported passwords, so none were imported.")),
            PasswordImport::Failed {"No keyring is available to protect imported passwords, so none were imported."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ticket = importer->choose();
        ASSERT_TRUE(ticket);
        importer->selected(std::vector<QUrl> {csv}, *ticket);
        engine->answer(row.result);
        EXPECT_EQ(importer->phase(), row.phase);
        EXPECT_TRUE(importer->canChoose());
    }
}

TEST_F(PasswordImportTest, ClosingTheProfileEndsAChoiceAtOnceAndWaitsForAnImport)
{
    ASSERT_TRUE(importer->choose());
    bool finished = false;
    // A choice has nothing to wait for, so the callback runs inside this call and the phase falls
    // back to Ready.
    importer->finishBeforeClosingProfile([&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Ready {}));

    const auto next = importer->choose();
    importer->selected(std::vector<QUrl> {csv}, *next);
    finished = false;
    // The engine has the file by now. The callback is kept and runs when the answer arrives, and
    // the counts are still recorded.
    importer->finishBeforeClosingProfile([&] { finished = true; });
    EXPECT_FALSE(finished) << "the import is not cancelled";
    engine->answer(ChromiumPasswordImportCounts {1, 0, 0, 0});
    EXPECT_TRUE(finished);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Finished {{1, 0, 0, 0}}));
}

TEST_F(PasswordImportTest, TheSamePhaseTwiceNotifiesOnce)
{
    QSignalSpy changes(importer.get(), &PasswordImport::phaseChanged);
    const auto ticket = importer->choose();
    // The error texts differ but lead to the same Failed phase. It is notified twice because a
    // Choosing phase lies between.
    importer->selected(std::unexpected(std::string("x")), *ticket);
    const auto again = importer->choose();
    importer->selected(std::unexpected(std::string("y")), *again);
    EXPECT_EQ(changes.count(), 4); // choosing, failed, choosing, failed
    // No choice is open, so cancelling leaves the phase as it is and sends no signal.
    importer->cancelChoosing(*again);
    EXPECT_EQ(changes.count(), 4);
}

class PrivatePasswordImportTest : public PasswordImportTest {
protected:
    PrivatePasswordImportTest()
        : PasswordImportTest(true)
    {
    }
};

// The refusal comes before a ticket exists: choose() gives none and the phase doesn't move from
// Ready.
TEST_F(PrivatePasswordImportTest, APrivateContextNeverChooses)
{
    EXPECT_FALSE(importer->canChoose());
    EXPECT_EQ(importer->choose(), std::nullopt);
    EXPECT_EQ(importer->phase(), Phase(PasswordImport::Ready {}));
}

} // namespace
} // namespace plenix::settings
