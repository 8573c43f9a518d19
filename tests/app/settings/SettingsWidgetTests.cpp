// The settings panes and their kit in a real window on the test display.

#include "app/settings/CookieSettingsSheet.h"
#include "app/settings/PasswordImportPane.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"
#include "app/uikit/ViewEnvironment.h"

#include "SettingsFakes.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace plenix::settings {
namespace {

using plenix::testing::waitFor;
using sdk::ChromiumCookieSite;
using Sites = std::vector<ChromiumCookieSite>;

// Gives each test a real top-level window, so that focus, key presses and visibility behave as
// they do on a display.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Call it once per test: a widget takes only one layout, so a second call would not place its
    // content. It waits for activation because a widget has keyboard focus only in the active
    // window.
    void show(QWidget* content)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(520, 420);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Qt needs the application before the first QWidget. Members are built in the order they are
    // declared, so this one has to stay above `window`.
    struct ApplicationFirst {
        ApplicationFirst() { uikit::testing::testApplication(); }
    } application;
    QWidget window;
};

class CookieSheetTest : public SettingsWindowTest {
protected:
    // The model is a child of the window and the layout in show() takes the sheet in, so the
    // window deletes both. `engine` points into the model's fake and is usable as long as the
    // model lives.
    CookieSheetTest()
    {
        auto fake = std::make_unique<testing::HeldCookieSites>();
        engine = fake.get();
        cookies = new SiteCookies(std::move(fake), &window);
        sheet = new CookieSettingsSheet(cookies, [this] { ++dismissals; });
        show(sheet);
    }
    // open() issues the listing that the next line answers, so the rows are there when this
    // returns. It relies on the inventory being closed before.
    void openWith(const Sites& sites)
    {
        cookies->open();
        engine->answerListing(sites);
    }
    QRect rowRect(int row) const { return sheet->list()->visualRect(sheet->list()->model()->index(row, 0)); }
    void clickRemove(int row)
    {
        // The delegate works out the button's place from the row's rect. visualRect gives that
        // rect in viewport coordinates, so the click has to go to the viewport and not to the list
        // itself.
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {},
            CookieSiteDelegate::removeButtonRect(rowRect(row)).center());
    }
    // Finds a button by its exact text and returns null if none has it. The alert must already be
    // up, since it is used without a null check; tests wait for it first. The cast relies on the
    // alert holding QPushButtons.
    QPushButton* alertButton(const QString& text) const
    {
        for (QAbstractButton* button : sheet->alert()->buttons())
            if (button->text() == text)
                return static_cast<QPushButton*>(button);
        return nullptr;
    }

    testing::HeldCookieSites* engine;
    SiteCookies* cookies;
    CookieSettingsSheet* sheet;
    int dismissals = 0;
};

TEST_F(CookieSheetTest, CountsAgreeWithTheirNumber)
{
    // Zero takes the plural like 12 does; only exactly 1 gives "1 cookie".
    openWith({{"a.test", 1}, {"b.test", 0}, {"c.test", 12}});
    const auto* model = sheet->list()->model();
    ASSERT_EQ(model->rowCount(), 3);
    const char* expected[] = {"1 cookie", "0 cookies", "12 cookies"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model->index(row, 0).data(CookieSiteListModel::countTextRole).toString(), expected[row]);
}

TEST_F(CookieSheetTest, TheEmptyTextShowsOnlyWhenIdleWithoutAMessage)
{
    // The listing stays held here, which keeps the model busy while the spinner and the hidden
    // text are checked.
    cookies->open();
    EXPECT_TRUE(waitFor([&] { return !sheet->emptyText()->isVisible(); })) << "busy";
    EXPECT_TRUE(sheet->spinner()->isVisible());
    EXPECT_EQ(sheet->spinner()->accessibleName(), "Updating cookies");
    engine->answerListing(Sites {});
    EXPECT_TRUE(sheet->emptyText()->isVisible());
    EXPECT_EQ(sheet->emptyText()->text(), "No cookies stored");
    // Read straight after the answer, while the fade is still running. The next line then waits
    // for the spinner to go, so both ends of the fade are covered.
    EXPECT_TRUE(sheet->spinner()->isVisible()) << "the spinner fades out";
    EXPECT_TRUE(waitFor([&] { return !sheet->spinner()->isVisible(); }));
    EXPECT_FALSE(sheet->messageText()->isVisible());

    sheet->refreshButton()->click();
    // A failed listing: the engine's "Down." is put behind the pane's own sentence. The list is as
    // empty as before, so it is the message alone that hides the empty text.
    engine->answerListing(std::unexpected(std::string("Down.")));
    EXPECT_TRUE(waitFor([&] { return !sheet->emptyText()->isVisible(); })) << "hidden beside a message";
    EXPECT_TRUE(sheet->messageText()->isVisible());
    EXPECT_EQ(sheet->messageText()->text(), "Could not refresh cookies. Down.");
}

TEST_F(CookieSheetTest, RemoveIsDisabledWhileRemovingAndRefreshNever)
{
    openWith({{"a.test", 2}, {"b.test", 1}});
    clickRemove(0);
    ASSERT_TRUE(waitFor([&] { return sheet->alert() != nullptr; }));
    alertButton("Remove cookies")->click();
    // The fake holds the removal, so the model stays in this state until answerRemoval below.
    ASSERT_TRUE(cookies->removing());
    // Clicks where the button of the second row is. A button that still worked would set a
    // confirmation for b.test.
    clickRemove(1);
    EXPECT_FALSE(cookies->confirmation()) << "Remove… is disabled while removing";
    EXPECT_TRUE(sheet->refreshButton()->isEnabled());
    engine->answerRemoval();
    // A finished removal makes the model list again, and this answers that listing. Without that
    // refresh there would be no held call to answer.
    engine->answerListing(Sites {{"b.test", 1}});
    // The new listing has one row, so row 0 is now b.test; its confirmation shows that the button
    // works again.
    clickRemove(0);
    EXPECT_EQ(cookies->confirmation(), (ChromiumCookieSite {"b.test", 1}));
}

TEST_F(CookieSheetTest, TheAlertAsksAndEscapeKeepsTheSelection)
{
    openWith({{"a.test", 2}, {"b.test", 1}});
    // A point near the row's top left corner selects the row, whereas clickRemove aims at the
    // button.
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, rowRect(0).topLeft() + QPoint(30, 10));
    ASSERT_EQ(sheet->selection(), (ChromiumCookieSite {"a.test", 2}));
    sheet->list()->setFocus();
    QTest::keyClick(sheet->list(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return sheet->alert() != nullptr && sheet->alert()->isVisible(); }));
    EXPECT_EQ(sheet->alert()->text(), "Remove cookies for a.test?");
    EXPECT_EQ(sheet->alert()->informativeText(), "This may sign you out of this site and its subdomains.");
    EXPECT_EQ(sheet->alert()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(alertButton("Cancel"));
    ASSERT_TRUE(alertButton("Remove cookies"));

    // QMessageBox takes Escape as a press on its Cancel button, so this goes the same way as
    // clicking Cancel.
    QTest::keyClick(sheet->alert(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return sheet->alert() == nullptr; }));
    EXPECT_FALSE(cookies->confirmation());
    EXPECT_EQ(sheet->selection(), (ChromiumCookieSite {"a.test", 2})) << "Cancel keeps the selection";
    // The pane also reacts to Escape, by calling the dismissal callback. The count of 0 shows that
    // the key did not get through to it.
    EXPECT_EQ(dismissals, 0) << "Escape in the alert is not the pane's Done";

    sheet->list()->setFocus();
    QTest::keyClick(sheet->list(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return sheet->alert() != nullptr; }));
    alertButton("Remove cookies")->click();
    // Read right after the click, with the removal still held by the fake. The selection is
    // therefore dropped without waiting for the engine's answer.
    EXPECT_FALSE(sheet->selection()) << "cleared before the removal starts";
    EXPECT_EQ(engine->removed, std::vector<std::string> {"a.test"});
    ASSERT_TRUE(waitFor([&] { return sheet->alert() == nullptr; }));
}

// The sheet as a user sees it, for a look at its layout.
TEST_F(CookieSheetTest, ScreenshotOfAListing)
{
    // The last name is too long for the 520 pixel window, so the picture shows how it is
    // shortened; the middle row is selected to show the highlight.
    openWith({{"a.test", 2}, {"b.test", 1}, {"a-very-long-site-name-that-is-cut-in-the-middle.example.co.uk", 12}});
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, rowRect(1).topLeft() + QPoint(30, 10));
    // QImage::save does not create folders, so the target has to exist first.
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/settings-cookies.png")));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(CookieSheetTest, DeleteWithoutASelectionDoesNothing)
{
    openWith({{"a.test", 2}});
    sheet->list()->setFocus();
    QTest::keyClick(sheet->list(), Qt::Key_Delete);
    // That no alert comes cannot be waited for as a condition, so the event loop runs for 50 ms to
    // let a wrongly opened one appear.
    QTest::qWait(50);
    EXPECT_FALSE(cookies->confirmation());
    EXPECT_EQ(sheet->alert(), nullptr);
}

TEST_F(CookieSheetTest, TheSelectionSurvivesAListingThatOnlyChangesACount)
{
    openWith({{"a.test", 2}, {"b.test", 1}});
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, rowRect(1).topLeft() + QPoint(30, 10));
    sheet->refreshButton()->click();
    // Only b.test changes, from 1 cookie to 4. The selection has to be matched by site: comparing
    // whole entries would lose it, as {b.test, 1} is no longer in the list. It then reports the
    // new count, and the current row stays 1.
    engine->answerListing(Sites {{"a.test", 2}, {"b.test", 4}});
    EXPECT_EQ(sheet->selection(), (ChromiumCookieSite {"b.test", 4}));
    EXPECT_EQ(sheet->list()->currentIndex().row(), 1);
}

// Adds nothing to the window fixture; it gives the kit's tests a suite of their own.
class SettingsKitTest : public SettingsWindowTest { };

TEST(SettingsMotion, ReducedMotionEasesOutFasterOtherwiseTheSettingsCurve)
{
    // Reduced motion halves the time, 0.12 against 0.24, and swaps the curve as well.
    const auto reduced = settingsAnimation(true);
    EXPECT_EQ(reduced.curve, uikit::ChromeMotion::easeOut());
    EXPECT_DOUBLE_EQ(reduced.duration, 0.12);
    const auto full = settingsAnimation(false);
    EXPECT_DOUBLE_EQ(full.duration, 0.24);
    EXPECT_EQ(full.curve.type(), QEasingCurve::BezierSpline);
    // toCubicSpline lists the control points in order, followed by the end point, so values 0 and
    // 1 are the two handles of the curve.
    EXPECT_EQ(full.curve.toCubicSpline().value(0), QPointF(0.25, 0.1));
    EXPECT_EQ(full.curve.toCubicSpline().value(1), QPointF(0.25, 1.0));
}

TEST_F(SettingsKitTest, WithoutAThemeThePlatformColoursDrawAndAThemeRecolours)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* detail = new SettingsDetail(QStringLiteral("Detail"));
    auto* group = new SettingsGroup;
    auto* toggle = new SettingsSwitchStyle(QStringLiteral("Switch"));
    group->addRow(toggle);
    column->addWidget(detail);
    column->addWidget(group);
    show(new SettingsPane(
        true, [] {}, content));

    // No theme is set yet, so the expected colours come from the widgets' own palettes. This copy
    // is taken before the theme goes in, as the detail's palette changes with it.
    const QPalette palette = detail->palette();
    EXPECT_EQ(detail->textColor(), uikit::resolveStyleColor(uikit::PlatformColor::secondaryForeground, palette));
    EXPECT_EQ(group->outline()->strokeColor(), group->palette().color(QPalette::Mid));
    EXPECT_EQ(toggle->tint(), toggle->palette().color(QPalette::Highlight));

    // The two fields set below get clearly different colours, so a widget that read the wrong one
    // would fail its comparison.
    themes::ResolvedTheme theme = uikit::testing::distinctActionTheme();
    theme.dialog.description = themes::SRGB {0.9, 0.1, 0.2, 1};
    theme.utilityControl.border = themes::SRGB {0.1, 0.8, 0.3, 1};
    // Set on the window, not on the widgets, and checked without running the event loop: the theme
    // has to reach nested children before this call returns.
    uikit::setBrowserTheme(&window, theme);
    EXPECT_EQ(detail->textColor(), uikit::toQColor(theme.dialog.description));
    // The palette has to follow as well as textColor(), since the two are separate ways to read
    // the colour.
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), uikit::toQColor(theme.dialog.description));
    EXPECT_EQ(group->outline()->strokeColor(), uikit::toQColor(theme.utilityControl.border));
    EXPECT_EQ(toggle->tint(), uikit::toQColor(theme.actionButton.primary));
}

TEST_F(SettingsKitTest, DoneIsAtLeast44WideAndEscapeNotReturnPressesIt)
{
    int dismissals = 0;
    auto* field = new QLineEdit;
    auto* pane = new SettingsPane(
        false, [&] { ++dismissals; }, field);
    show(pane);
    const auto metrics = uikit::ChromeActionButtonStyle::metrics(uikit::ChromeActionButtonStyle::Variant::primary);
    // The 44 is the room inside the button; both insets come on top of it. The pane must be shown
    // first, as the layout sets the width only then.
    EXPECT_GE(pane->done()->width(), 44 + metrics.leadingInset + metrics.trailingInset);
    EXPECT_EQ(static_cast<QAbstractButton*>(pane->done())->text(), "Done");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a press that arrives late the time to be counted, so that 0 means Return really
    // presses nothing.
    QTest::qWait(200);
    EXPECT_EQ(dismissals, 0);
    QTest::keyClick(field, Qt::Key_Escape);
    // Waits because the dismissal need not come within the key event itself. Asking for exactly 1
    // also fails if Escape dismisses twice before the first check.
    EXPECT_TRUE(waitFor([&] { return dismissals == 1; }));
}

TEST_F(SettingsKitTest, FlippingCompactKeepsTheFocusedFieldsFocusAndText)
{
    auto* edit = new QLineEdit;
    auto* label = new QLabel(QStringLiteral("Name"));
    auto* field = new SettingsFieldStyle(label, edit, false);
    show(field);
    edit->setFocus();
    QTest::keyClicks(edit, "typed");
    ASSERT_TRUE(edit->hasFocus());
    // Positions are mapped into the field, so they can be compared whatever containers lie
    // between. This one is the mark that the way back to the wide form has to hit again.
    const int besideY = edit->mapTo(field, QPoint()).y();
    // The edit has to be moved and not rebuilt or given another parent: a new edit would lose the
    // text, and a change of parent hides a widget and takes its focus.
    field->setCompact(true);
    // Lets the pending layout pass run; until then the edit may still report its old position.
    QApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_GT(edit->mapTo(field, QPoint()).y(), label->mapTo(field, QPoint()).y()) << "under the label";
    field->setCompact(false);
    QApplication::processEvents();
    EXPECT_EQ(edit->mapTo(field, QPoint()).y(), besideY);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "typed");
}

// Counts the presses that reach it.
class PressedRow : public QWidget {
public:
    // A plain QWidget has no size hint, so without a minimum height the layout could leave the row
    // no area to hit.
    PressedRow() { setMinimumHeight(40); }
    int presses = 0;

protected:
    // Does not call the base class, which would ignore the event and pass it on to the parent.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(SettingsKitTest, AClickOnTheOutlineReachesTheRow)
{
    auto* group = new SettingsGroup;
    auto* row = new PressedRow;
    group->addRow(row);
    show(group);
    // The top border runs over the row, which brings no padding of its own.
    const QPoint onBorder(group->width() / 2, 0);
    // Checks that row and outline overlap at this point. If either did not cover it, a press on
    // the row would say nothing about the outline letting clicks through.
    ASSERT_TRUE(row->geometry().contains(onBorder));
    ASSERT_TRUE(group->outline()->geometry().contains(onBorder));
    // Through the window, so that Qt picks the widget under the pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, group->mapTo(&window, onBorder));
    EXPECT_TRUE(waitFor([&] { return row->presses == 1; }));
}

class PasswordPaneTest : public SettingsWindowTest {
protected:
    // As with the cookie sheet, the window ends up owning the importer and the pane, while
    // `engine` points at the fake inside the importer.
    PasswordPaneTest()
    {
        auto fake = std::make_unique<testing::HeldPasswordImport>();
        engine = fake.get();
        importer = new PasswordImport(std::move(fake), &window);
        pane = new PasswordImportPane(importer, [this] { ++dismissals; });
        show(pane);
    }
    // Pastes `path` into the picker's file name field and clicks Open, as a user does. (Typed
    // key by key here, without the display's focus in the field, the picker would select every
    // folder on the way; the bundle test types it for real.)
    static void typeIntoPicker(QFileDialog* picker, const QString& path)
    {
        // This name belongs to the edit in Qt's own file dialog. A native dialog has no such
        // child, and the assertion below would fail.
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    }
    // Presses the button and answers the picker with one file.
    void importFile()
    {
        pane->importButton()->click();
        ASSERT_TRUE(pane->picker());
        // The dialog may be deleted once it is answered. QPointer turns null then, so the check
        // below can accept a picker that is gone as well as one that is only hidden.
        QPointer<QFileDialog> picker = pane->picker();
        typeIntoPicker(picker, csv);
        ASSERT_TRUE(!picker || !picker->isVisible()) << "the picker took the typed file";
        ASSERT_FALSE(engine->files.empty());
        // The engine gets an encoded file URL and not a path. back() is used because one test
        // imports several times and `files` keeps growing.
        EXPECT_EQ(engine->files.back(), QUrl::fromLocalFile(csv).toString(QUrl::FullyEncoded).toStdString());
    }

    QTemporaryDir folder;
    // Uses `folder`, so it has to stay declared after it. The file is written once per test and
    // goes away with the temporary folder.
    const QString csv = [this] {
        const QString path = folder.filePath(QStringLiteral("logins.csv"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("name,url,username,password\nA,https://a.test/,ann,secret\n");
        return path;
    }();
    testing::HeldPasswordImport* engine;
    PasswordImport* importer;
    PasswordImportPane* pane;
    int dismissals = 0;
};

TEST_F(PasswordPaneTest, TheResultIsShownWithItsNotes)
{
    struct Row {
        const char* name;
        PasswordImportContext::Result result;
        QStringList shown;
        QString failure;
    };
    // The expected texts are a heading, the line of counts and, where one applies, a note. {12, 3,
    // 1, 0} gives "1 conflict" in the singular, while 0 and 2 take the plural. The failure text
    // carries brackets, asterisks and percent signs, so it would come out changed if it were read
    // as markup or as a format string.
    const Row rows[] = {
        {"counts", sdk::ChromiumPasswordImportCounts {12, 3, 1, 0},
            {"Import result", "12 added \u00B7 3 already present \u00B7 1 conflict \u00B7 0 rejected",
                "Plenix kept the saved passwords for conflicting rows."},
            {}},
        {"zeros", sdk::ChromiumPasswordImportCounts {},
            {"Import result", "0 added \u00B7 0 already present \u00B7 0 conflicts \u00B7 0 rejected",
                "The CSV contained no login rows."},
            {}},
        {"two conflicts", sdk::ChromiumPasswordImportCounts {0, 0, 2, 1},
            {"Import result", "0 added \u00B7 0 already present \u00B7 2 conflicts \u00B7 1 rejected",
                "Plenix kept the saved passwords for conflicting rows."},
            {}},
        {"failure as written", std::unexpected(std::string("Row [3] *bold* at 100% %lld failed")), {},
            "Row [3] *bold* at 100% %lld failed"},
    };
    // The rows share one pane, so each also checks that the result before it is replaced: the
    // failure row expects no result texts right after a row that had three.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        importFile();
        EXPECT_FALSE(pane->importButton()->isEnabled()) << "disabled while importing";
        // Moves the focus off the button. Otherwise the last check of the loop could pass without
        // anything having given the focus back.
        pane->pane()->done()->setFocus();
        ASSERT_NE(window.focusWidget(), pane->importButton());
        EXPECT_EQ(pane->importingText(), QString::fromUtf8("Importing passwords\u2026"));
        engine->answer(row.result);
        // Each part of the status fades in or out.
        waitFor([&] {
            // The outcome of the wait is not checked. On a timeout the comparisons below run
            // anyway and show which of the three parts differs.
            return pane->importingText().isEmpty() && pane->resultTexts() == row.shown
                && pane->failureText() == row.failure;
        });
        EXPECT_EQ(pane->importingText(), QString());
        EXPECT_EQ(pane->resultTexts(), row.shown);
        EXPECT_EQ(pane->failureText(), row.failure);
        EXPECT_TRUE(pane->importButton()->isEnabled());
        // The window's focus child: the test display has no window manager to hand the
        // activation back from the closed picker.
        EXPECT_EQ(window.focusWidget(), pane->importButton()) << "focus returns to the button";
    }
}

TEST_F(PasswordPaneTest, CancellingThePickerEmptiesTheStatusAndFocusesTheButton)
{
    EXPECT_EQ(pane->importButton()->text(), QString::fromUtf8("Import passwords\u2026"));
    pane->importButton()->click();
    ASSERT_TRUE(pane->picker());
    EXPECT_EQ(pane->picker()->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(pane->picker()->nameFilters().join(' ').contains("*.csv"));
    // A new choice would bring a new ticket, so an unchanged one shows that the second press
    // started nothing.
    const auto ticket = pane->ticket();
    pane->importButton()->click();
    EXPECT_EQ(pane->ticket(), ticket) << "a second press while the picker is open asks nothing";
    pane->picker()->reject();
    // Read without a wait: rejecting the picker has to end the choice before reject() returns.
    EXPECT_EQ(importer->phase(), PasswordImport::Phase(PasswordImport::Ready {}));
    EXPECT_TRUE(pane->resultTexts().isEmpty());
    EXPECT_TRUE(pane->failureText().isEmpty());
    EXPECT_EQ(window.focusWidget(), pane->importButton());
}

TEST_F(PasswordPaneTest, ReturnImportsEscapeIsDoneAndLeavingEndsTheChoice)
{
    pane->importButton()->setFocus();
    QTest::keyClick(pane->importButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return pane->picker() != nullptr; }));
    EXPECT_TRUE(std::holds_alternative<PasswordImport::Choosing>(importer->phase()));
    // Hiding the pane ends the choice but leaves the picker in place, so the old picker can still
    // be answered below.
    pane->hide();
    EXPECT_EQ(importer->phase(), PasswordImport::Phase(PasswordImport::Ready {})) << "the pane left the screen";
    // This answer belongs to a choice that has ended. It must neither change the phase nor reach
    // the engine, which is why `files` has to be empty.
    typeIntoPicker(pane->picker(), csv);
    EXPECT_EQ(importer->phase(), PasswordImport::Phase(PasswordImport::Ready {})) << "the old picker's answer";
    EXPECT_TRUE(engine->files.empty());
    pane->show();
    // The picker may have taken the activation, so the window asks for it again before the focus
    // is set and Escape is sent.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pane->importButton()->setFocus();
    QTest::keyClick(pane->importButton(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return dismissals == 1; }));
}

TEST_F(PasswordPaneTest, ScreenshotOfAResult)
{
    // Three kinds of count and a conflict put the heading, the counts and the note into one
    // picture.
    importFile();
    engine->answer(sdk::ChromiumPasswordImportCounts {12, 3, 1, 0});
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    EXPECT_TRUE(window.grab().toImage().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/settings-passwords.png")));
}

TEST_F(PasswordPaneTest, CompactPutsTheButtonUnderItsLabel)
{
    auto* field = pane->fileField();
    const int beside = pane->importButton()->mapTo(field, QPoint()).y();
    field->setCompact(true);
    QApplication::processEvents();
    // Two checks, as either could hold alone: the button has to sit lower than it did beside the
    // label, and also lower than the label's present position, in case the whole row moved down.
    EXPECT_GT(pane->importButton()->mapTo(field, QPoint()).y(), beside);
    EXPECT_GT(pane->importButton()->mapTo(field, QPoint()).y(), field->label()->mapTo(field, QPoint()).y());
}

} // namespace
} // namespace plenix::settings
