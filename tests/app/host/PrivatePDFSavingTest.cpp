// The private window's PDF export over a real window under Xvfb: the save panel is a real
// window-modal file dialog that writes a real file, and the close question is a real alert whose
// buttons decide whether the save goes on.

#include "app/host/PrivatePDFSaving.h"

#include "app/downloads/model/PDFSavingTesting.h"
#include "app/downloads/files/DownloadTestFolders.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Timers.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

using downloads::PrivatePDFExport;
using downloads::testing::FakeDocument;
using downloads::testing::readFile;
using downloads::testing::TempFolder;
using plenix::testing::waitFor;

// Finds a visible top-level widget by type and object name. It gives null when there is none, so
// it can be polled. The visibility test skips dialogs that are hidden but not yet deleted.
template <class Widget>
Widget* shown(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* widget = qobject_cast<Widget*>(top); widget && widget->isVisible() && top->objectName() == name)
            return widget;
    return nullptr;
}

// Matches the whole label exactly, so a changed button text gives null and the caller's check
// fails.
QPushButton* button(QMessageBox* alert, const char* text)
{
    for (QAbstractButton* candidate : alert->buttons())
        if (candidate->text() == text)
            return qobject_cast<QPushButton*>(candidate);
    return nullptr;
}

class PrivatePDFSaving : public ::testing::Test {
protected:
    // The sheet and the alert are attached to this window, so a test starts only once the window
    // system has really made it active.
    void SetUp() override
    {
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, 10000));
    }

    // Without a hold the export runs straight through. With one it gets a pause measured by the
    // fixture's timers, whose fake clock no test here advances, so the save stays unfinished while
    // a test works with the question.
    std::shared_ptr<PrivatePDFExport> makeExport(std::optional<platform::Duration> hold = std::nullopt)
    {
        return std::make_shared<PrivatePDFExport>(
            PrivatePDFExport::Context {timers, platform::MainQueue::executor(), hold});
    }

    // Opens the save panel over the window and saves into `file` with it.
    void saveWithPanel(PrivatePDFExport& exporter, FakeDocument& document, const std::filesystem::path& file)
    {
        exporter.choose(
            document.source, saveWindow, [] { return [] {}; },
            [this](const std::string& text) { notices.push_back(text); });
        QFileDialog* panel = nullptr;
        // The panel appears from the event loop and not necessarily inside choose, so the lookup
        // is repeated and the pointer is stored by the condition itself.
        ASSERT_TRUE(waitFor([&] { return (panel = shown<QFileDialog>("downloads.privatePDFSave")) != nullptr; }));
        panel->selectFile(QString::fromStdString(file.string()));
        // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so
        // going through the base still runs the file dialog's own handling of the chosen file.
        static_cast<QDialog*>(panel)->accept(); // as the panel's Save button does
    }

    // The order of these members matters: the timers refer to the clock and saveWindow to the
    // window, and members are destroyed in reverse order, so each user goes before what it uses.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    TempFolder folder;
    QWidget window;
    std::shared_ptr<PDFSaveDialogWindow> saveWindow = std::make_shared<PDFSaveDialogWindow>(&window);
    std::vector<std::string> notices;
};

TEST_F(PrivatePDFSaving, ThePanelIsASheetSuggestingASafeNameAndItsChoiceIsWritten)
{
    auto exporter = makeExport();
    // The last part of the address hides slashes as %2F and decodes to "../../secret.pdf". The
    // panel must suggest just "secret.pdf", so a page cannot steer the save into another folder
    // through the name.
    FakeDocument document(150000, "http://127.0.0.1/a/..%2F..%2Fsecret.pdf");
    exporter->choose(
        document.source, saveWindow, [] { return [] {}; },
        [this](const std::string& text) { notices.push_back(text); });
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = shown<QFileDialog>("downloads.privatePDFSave")) != nullptr; }));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->mimeTypeFilters(), QStringList {QStringLiteral("application/pdf")});
    ASSERT_FALSE(panel->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(panel->selectedFiles().front()).fileName(), QStringLiteral("secret.pdf"));
    const auto* note = panel->findChild<QLabel*>(QStringLiteral("downloads.privatePDFSave.message"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("This file will stay on this computer after you close the private window."));
    // The window counts the panel as its sheet while it is open; the last line of the test checks
    // that this ends with the save.
    EXPECT_TRUE(saveWindow->hasAttachedSheet());

    const auto file = folder.path() / "kept.pdf";
    panel->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(panel)->accept(); // as the panel's Save button does
    // The notice is the sign that the save is over, so the file is read only after it arrives.
    ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, (std::vector<std::string> {"File saved"}));
    const std::string written = readFile(file);
    EXPECT_EQ(downloads::PDFBytes(written.begin(), written.end()), document.bytes);
    EXPECT_FALSE(saveWindow->hasAttachedSheet());
}

TEST_F(PrivatePDFSaving, TheCloseQuestionKeepsTheSaveOrCancelsItAsItsButtonsSay)
{
    // The hold keeps the save unfinished long enough for two close attempts and two answers.
    auto exporter = makeExport(std::chrono::seconds(20));
    PrivatePDFClosePrompt prompt(exporter, &window);
    FakeDocument document(100000);
    const auto file = folder.path() / "held.pdf";
    saveWithPanel(*exporter, document, file);
    // One read means that the export has begun and has stopped at its pause. Asking to close
    // earlier could find nothing being written, and then there would be no question.
    ASSERT_TRUE(waitFor([&] { return document.reads.size() == 1; }));
    EXPECT_EQ(prompt.alert(), nullptr) << "no question while nobody closes";

    std::vector<bool> closes;
    exporter->confirmClose([&](bool close) { closes.push_back(close); });
    // The alert must exist as soon as confirmClose returns, so nothing is waited for here.
    ASSERT_NE(prompt.alert(), nullptr);
    QMessageBox* alert = prompt.alert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Cancel the file save and close?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The PDF is still being saved."));
    ASSERT_NE(button(alert, "Keep Open"), nullptr);
    ASSERT_NE(button(alert, "Cancel Save and Close"), nullptr);
    EXPECT_EQ(alert->buttonRole(button(alert, "Keep Open")), QMessageBox::RejectRole);
    EXPECT_EQ(alert->buttonRole(button(alert, "Cancel Save and Close")), QMessageBox::DestructiveRole);

    // A second close while asking is refused and shows no second question.
    exporter->confirmClose([&](bool close) { closes.push_back(close); });
    // The one answer so far belongs to the second request, which is refused at once. The first
    // request stays unanswered until a button is pressed.
    EXPECT_EQ(closes, (std::vector<bool> {false}));
    EXPECT_EQ(prompt.alert(), alert);

    button(alert, "Keep Open")->click();
    // The click answers the first request inside the call, which makes two refusals. The alert
    // itself goes away later, through the event loop, hence the wait below.
    EXPECT_EQ(closes, (std::vector<bool> {false, false}));
    ASSERT_TRUE(waitFor([&] { return prompt.alert() == nullptr; }));
    EXPECT_TRUE(exporter->writing.peek()) << "kept open, the save goes on";

    exporter->confirmClose([&](bool close) { closes.push_back(close); });
    ASSERT_NE(prompt.alert(), nullptr);
    button(prompt.alert(), "Cancel Save and Close")->click();
    // This answer is not immediate: the close is allowed only after the save has been given up. By
    // then there must be neither a notice nor a file left behind.
    ASSERT_TRUE(waitFor([&] { return closes.size() == 3; }, 10000)) << closes.size();
    EXPECT_TRUE(closes.back());
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(waitFor([&] { return prompt.alert() == nullptr; }));
}

TEST_F(PrivatePDFSaving, AQuestionStillOpenWhenTheSaveEndsGoesAwayAndTheCloseProceeds)
{
    auto exporter = makeExport();
    PrivatePDFClosePrompt prompt(exporter, &window);
    FakeDocument document(100000);
    // The document is 100000 bytes long, so the save needs a read at 65536, past its first block.
    // Holding that answer stops the save midway without any timer.
    document.answers[65536] = FakeDocument::Answer::held;
    const auto file = folder.path() / "ending.pdf";
    saveWithPanel(*exporter, document, file);
    ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
    std::vector<bool> closes;
    exporter->confirmClose([&](bool close) { closes.push_back(close); });
    ASSERT_NE(prompt.alert(), nullptr);
    // The held read is answered while the question is still open. No button is pressed, so the
    // permission to close can only come from the save having ended.
    document.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return closes.size() == 1; }));
    EXPECT_TRUE(closes[0]);
    EXPECT_TRUE(waitFor([&] { return prompt.alert() == nullptr; }));
    // The save finished and was not cancelled: it gives its notice and the file has its full
    // length.
    EXPECT_EQ(notices, (std::vector<std::string> {"File saved"}));
    EXPECT_EQ(readFile(file).size(), 100000u);
}

TEST(PrivatePDFExportSwitch, TheTestPauseNeedsTestModeAndItsOwnSwitch)
{
    struct Case {
        const char* testMode;
        const char* hold;
        bool held;
    };
    // Only the exact value "1" in both variables turns the pause on. Other values such as "true"
    // or "yes" count as off, and so does either variable alone.
    const std::vector<Case> cases = {
        {"1", "1", true},
        {"1", nullptr, false},
        {nullptr, "1", false},
        {"true", "1", false},
        {"1", "yes", false},
    };
    for (const Case& c : cases) {
        // The trace names the row by its two values, with a dash for an unset variable, as in "1
        // -".
        SCOPED_TRACE(std::string(c.testMode ? c.testMode : "-") + " " + (c.hold ? c.hold : "-"));
        // The environment belongs to the whole process, so each row sets or removes both
        // variables; otherwise the value of the row before would leak into this one.
        c.testMode ? setenv("PLENIX_TEST_MODE", c.testMode, 1) : unsetenv("PLENIX_TEST_MODE");
        c.hold ? setenv("PLENIX_TEST_HOLD_PRIVATE_EXPORT", c.hold, 1) : unsetenv("PLENIX_TEST_HOLD_PRIVATE_EXPORT");
        const auto context = privatePDFExportContext(privateExportHeld(platform::environmentValue));
        EXPECT_EQ(context.holdAfterFirstBlock.has_value(), c.held);
        if (c.held) {
            EXPECT_EQ(*context.holdAfterFirstBlock, std::chrono::seconds(12));
        }
    }
    // The last row leaves this switch set, so it is removed before other tests of the same process
    // read it.
    unsetenv("PLENIX_TEST_HOLD_PRIVATE_EXPORT");
}

} // namespace
} // namespace plenix::host
