// The creation and deletion sheets in a real window over a library session whose commits the
// test answers: what enables Create and Delete, the length hint, the closing actions and the
// keys that must do nothing.

#include "app/plenixes/island/PlenixIsland.h"
#include "app/plenixes/sheets/PlenixCreationSheet.h"
#include "app/plenixes/sheets/PlenixDeletionSheet.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeTextField.h"

#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"
#include "tests/app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::sheets {
namespace {

using library::PlenixCreation;
using Stored = themes::StoredThemePreference;

// Gives each test a library session with two plenixes, "Work" selected, and a shown host window to
// put a sheet in. The order of the fields is part of the design: the application must exist before
// the widget, the executor before the windows and the theme that take it, and the host comes after
// all of these so that it is destroyed, with its sheets, while they are still alive.
class SheetTest : public ::testing::Test {
protected:
    SheetTest()
    {
        auto& s = session();
        s.setCatalog(windows.attach(window.session, catalogue));
        work = catalogue[0].id;
        s.saveQueue().setStore(store);
        s.ready.set(true);
        // Handles and resident scenes are set up for both plenixes before one is selected, so a
        // test can move the selection to the second without more preparation.
        for (std::size_t index = 0; index < catalogue.size(); ++index) {
            s.plenixHandles().bindNext(catalogue[index].id);
            library::PlenixLibrarySessionTestAccess::residentScenes(s).admit(catalogue[index].id);
        }
        s.selected.set(work);
        windows.claim(work, window.session);
        host.resize(600, 400);
        uikit::setBrowserTheme(&host, uikit::testing::presetTheme());
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    library::PlenixLibrarySession& session() { return *window.session; }

    // Begins the creation of `draft` and shows its sheet once its theme is applied.
    PlenixCreationSheet* openCreation(const PlenixCreation& draft)
    {
        // The session must hold the temporary plenix before the sheet is built, since the sheet
        // edits that draft in place and its cancel callback calls cancelCreation().
        EXPECT_TRUE(session().beginCreation(draft));
        theme.select(draft.id, Stored {Stored::Valid {draft.theme}}, false);
        // The theme's result passes through the manual executor, so each poll also drains it.
        // Without that the wait would run into its limit, and the sheet would open with Create
        // still disabled.
        EXPECT_TRUE(plenix::testing::waitFor(
            [&] {
            main.runUntilIdle();
            return theme.applied() && theme.applied()->plenix == draft.id;
            },
            3000));
        // The host is passed as parent and deletes the sheet when the fixture goes, so tests use
        // the returned pointer without freeing it.
        auto* sheet = new PlenixCreationSheet(
            session(), draft, theme,
            [this] {
            ++cancels;
            // The flag is tested first: when it is false, cancelCreation() does not run at all and
            // the temporary plenix stays, as after a real failure. The attempt has been counted by
            // then either way.
            return cancelSucceeds && session().cancelCreation();
            },
            [this] { ++dismissals; }, &host);
        uikit::setBrowserTheme(sheet, uikit::testing::presetTheme());
        sheet->show();
        main.runUntilIdle();
        return sheet;
    }

    // The comma expression is there for its side effect: it creates the application and then
    // yields true. As the first member it runs before the host is constructed, and Qt aborts when
    // a QWidget is made without an application.
    bool started = (uikit::testing::testApplication(), true);
    // Queued work runs when a test calls runUntilIdle(), which lets a test look at the sheet
    // between a request and its outcome.
    platform::ManualExecutor main;
    library::RegularWindowLibrary windows {main};
    library::testing::Window window {&windows, {}, "/library/root",
        [](library::PlenixLibrarySessionParameters& parameters) {
        // Accepts whatever text it is given as an emoji, so the results do not depend on a real
        // emoji catalogue.
        parameters.emojiCatalogue = [](std::string_view) { return true; };
                                     }};
    // Tests rely on this order: the first becomes the selected `work`, and the deletion tests pick
    // their plenix by index.
    std::vector<library::PlenixRecord> catalogue {library::testing::plenix("Work", "🌊"),
        library::testing::plenix("Untitled Plenix", "🔥")};
    // Shared with the session's save queue, so a test can answer or fail a pending commit and
    // count the commits made.
    std::shared_ptr<library::testing::FakeSaveStore> store = std::make_shared<library::testing::FakeSaveStore>();
    library::PlenixIdentity work;
    themes::ThemePresentation theme {[](const themes::ThemeInput& input,
                                         themes::ThemePresentation::Completion completion) {
        // Resolves within the call itself, so no worker thread is involved.
        completion(themes::ThemeResolver::resolve(input));
                                     },
        main};
    QWidget host;
    PlenixCreation draft {library::PlenixIdentity {}, "Trip", "🔥", themes::ThemePreset::defaultPlenixPreference()};
    int cancels = 0;
    int dismissals = 0;
    bool cancelSucceeds = true;
};

TEST_F(SheetTest, TheLengthHintAndCreateFollowTheTrimmedNameInUserPerceivedCharacters)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    EXPECT_EQ(sheet->objectName(), "plenix.create.sheet");
    EXPECT_EQ(sheet->titleLabel()->text(), "Create plenix");
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    // A family emoji is one character of seven code points.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    struct Row {
        const char* label;
        std::string name;
        bool hint;
        bool create;
    };
    // The hint and Create are not simply opposites: an empty or blank name gives neither. The
    // limit of 256 applies after trimming, so two blanks, 256 letters, a blank and a newline make
    // 260 characters but still pass. With the family emoji, 255 letters count as 256 and pass,
    // while 256 letters count as 257 and fail.
    const Row rows[] = {
        {"256 letters", std::string(256, 'a'), false, true},
        {"257 letters", std::string(257, 'a'), true, false},
        {"256 with blanks around", "  " + std::string(256, 'a') + " \n", false, true},
        {"255 letters and a family", std::string(255, 'a') + family, false, true},
        {"256 letters and a family", std::string(256, 'a') + family, true, false},
        {"blanks only", "   ", false, false},
        {"empty", "", false, false},
    };
    for (const Row& row : rows) {
        sheet->nameField()->lineEdit()->setText(QString::fromStdString(row.name));
        // QLineEdit does not emit textEdited for setText(), so the field's signal is emitted by
        // hand to stand for typing.
        emit sheet->nameField()->textEdited(QString::fromStdString(row.name));
        // The session keeps the name as typed, blanks included; trimming matters for the checks
        // alone.
        EXPECT_EQ(session().temporaryPlenix.peek()->draft.name, row.name) << row.label;
        EXPECT_EQ(!sheet->message()->isHidden(), row.hint) << row.label;
        if (row.hint) {
            EXPECT_EQ(sheet->message()->text(), "Use 256 characters or fewer.") << row.label;
        }
        EXPECT_EQ(sheet->createButton()->isEnabled(), row.create) << row.label;
        EXPECT_EQ(sheet->canSubmit(), row.create) << row.label;
    }
}

// It is not enough that some theme is applied: it must belong to the draft. Waiting for it
// disables Create and comes to an end by itself once the right theme arrives.
TEST_F(SheetTest, CreateWaitsForTheTemporaryPlenixsOwnThemeWithoutError)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    ASSERT_TRUE(sheet->canSubmit());
    // The theme of another plenix applied: Create waits.
    theme.select(work, Stored {Stored::Missing {}}, false);
    ASSERT_TRUE(plenix::testing::waitFor(
        [&] {
        main.runUntilIdle();
        return theme.applied() && theme.applied()->plenix == work;
        },
        3000));
    EXPECT_FALSE(sheet->canSubmit());
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    theme.select(draft.id, Stored {Stored::Valid {draft.theme}}, false);
    ASSERT_TRUE(plenix::testing::waitFor(
        [&] {
        main.runUntilIdle();
        return sheet->createButton()->isEnabled();
        },
        3000));
}

TEST_F(SheetTest, ReturnAndTheButtonTogetherPromoteOnceAndTheSheetClosesShowingTheCreatedDraft)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    sheet->nameField()->setFocusBinding(true);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    // The store has not answered yet, so Return reaches a sheet that is already creating and must
    // not start a second commit. The count of 1 below proves it.
    QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(sheet->creating());
    EXPECT_EQ(sheet->createButton()->text(), "Creating…");
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // The answer only settles the commit; draining the executor afterwards lets the sheet and the
    // session act on it.
    store->answer();
    main.runUntilIdle();
    EXPECT_EQ(store->commits, 1);
    EXPECT_EQ(dismissals, 1);
    // The session has let go of the draft here, so what the sheet still shows must come from its
    // own copy.
    EXPECT_FALSE(session().temporaryPlenix.peek().has_value());
    // The closing sheet keeps the created draft, not the initial one.
    EXPECT_EQ(sheet->draft(), draft);
    EXPECT_EQ(sheet->createButton()->text(), "Creating…");
}

TEST_F(SheetTest, AFailedPromotionShowsItsMessageAndGivesTheNameFieldFocusBack)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    sheet->create();
    store->fail("The disk is full.");
    main.runUntilIdle();
    // Focus may come back through later events, so it is polled for instead of being checked once.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return sheet->nameField()->lineEdit()->hasFocus(); }, 3000));
    EXPECT_EQ(dismissals, 0);
    EXPECT_FALSE(sheet->creating());
    EXPECT_EQ(sheet->message()->objectName(), "plenix.create.error");
    EXPECT_EQ(sheet->message()->text(), "The disk is full.");
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    // The temporary plenix outlives the failure, which leaves the user a draft to try again or
    // cancel.
    EXPECT_TRUE(session().temporaryPlenix.peek().has_value());
}

TEST_F(SheetTest, AFailedCancelStaysWithItsMessageAndASecondCancelCloses)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    cancelSucceeds = false;
    // Escape and the Cancel button lead to the same callback, so the count goes to 1 here and to 2
    // with the click below.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(sheet->message()->text(), PlenixCreationSheet::cancelFailedText);
    cancelSucceeds = true;
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(session().temporaryPlenix.peek().has_value());
    EXPECT_EQ(session().selected.peek(), work);
}

TEST_F(SheetTest, ReturnAndEscapeDoNothingWhileTheEmojiPickerIsOpen)
{
    PlenixCreationSheet* sheet = openCreation(draft);
    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->choosingEmoji());
    ASSERT_NE(sheet->picker(), nullptr);
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Calling the actions directly shows that the open picker blocks create() and cancel()
    // themselves, not just the keys that lead to them.
    sheet->create();
    sheet->cancel();
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(sheet->creating());
    EXPECT_EQ(store->commits, 0);
}

// Records where the deletion sheet puts the leave-page confirmation.
struct RecordingPrompt final : PlenixUnloadPrompt {
    // Keeps every value in order, so a test sees the hand-over and the return as {true, false} and
    // would notice a repeated call.
    std::vector<bool> hosted;
    int attached = 0;
    void setHostedByDeletion(bool value) override { hosted.push_back(value); }
    QObject* attachConfirmation(QWidget* host) override
    {
        ++attached;
        // The widget passed in owns the object, so the prompt has nothing to delete.
        return new QObject(host);
    }
};

TEST_F(SheetTest, TheDeletionSheetShowsHomeRefusesReturnAndGivesTheConfirmationBackWhenCancelled)
{
    RecordingPrompt prompt;
    int published = 0;
    // Index 1 is the plenix titled "Untitled Plenix", which the sheet presents as "Home".
    auto* sheet = new PlenixDeletionSheet(
        session().navigationItems().peek()[1], session(), &prompt,
        [&](const std::function<void()>& removal) {
        // The removal is handed over as a function and takes place only when called here, so a
        // count of 0 means nothing was removed.
        ++published;
        removal();
        },
        [&] { ++dismissals; }, &host);
    sheet->show();
    EXPECT_EQ(sheet->objectName(), "plenix.delete.sheet");
    EXPECT_EQ(sheet->nameLabel()->text(), "Home");
    EXPECT_EQ(sheet->descriptionLabel()->text(),
        "This plenix and its tabs will be permanently deleted. This can’t be undone.");
    EXPECT_EQ(prompt.attached, 1);
    EXPECT_EQ(prompt.hosted, std::vector<bool> {true});
    // Not the selected plenix: Delete is disabled and does nothing.
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    // Bypasses the disabled button to show that remove() checks the selection for itself.
    sheet->remove();
    EXPECT_FALSE(sheet->deleting());
    // Selected, it may be deleted, yet Return never deletes.
    session().selected.set(catalogue[1].id);
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete");
    QTest::keyClick(sheet, Qt::Key_Return);
    // Return is also sent straight to the button, because a button can handle keys before the
    // sheet sees them.
    QTest::keyClick(sheet->deleteButton(), Qt::Key_Return);
    EXPECT_FALSE(sheet->deleting());
    EXPECT_EQ(published, 0);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    // Dismissing only calls back; the test deletes the sheet itself, which also takes it out of
    // the host's children. The return of the confirmation is checked after this point.
    delete sheet;
    EXPECT_EQ(prompt.hosted, (std::vector<bool> {true, false}));
}

TEST_F(SheetTest, WithOnePlenixDeleteIsDisabled)
{
    catalogue.resize(1);
    session().setCatalog(windows.attach(window.session, catalogue));
    // With the only plenix selected, the disabled button below must come from the count and not
    // from the selection.
    session().selected.set(work);
    // Built on the stack, the sheet goes before the host and leaves its list of children, so it is
    // not deleted twice. The null prompt and the empty publish function show that it opens and
    // closes without either.
    PlenixDeletionSheet sheet(
        session().navigationItems().peek()[0], session(), nullptr, {}, [&] { ++dismissals; }, &host);
    sheet.show();
    EXPECT_EQ(sheet.nameLabel()->text(), "Work");
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
}

} // namespace
} // namespace plenix::sheets
