// A window's file chooser: the dialog's texts for a request, one request at a time, answered
// once with the chosen files or a cancel, and dismissed once its page may no longer own it.

#include "app/host/WebAttachmentPicker.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::host {
namespace {

using Mode = ChromiumFileChooserRequest::Mode;
using plenix::testing::waitFor;

// Drives WebAttachmentPicker with a request that only records what it is told. present() takes a
// request, a parent window and an ownership callback, and either opens a QFileDialog or cancels
// the request at once. An open request ends through the dialog's accept or reject, through
// dismiss(), through loss of ownership or through the request's own onCancel. Afterwards the tests
// read answers for what the page heard, and holdsRequest() and panel() for what the picker still
// keeps.
struct Chooser final : ChromiumFileChooserRequest {
    explicit Chooser(Mode mode = Mode::open, std::string origin = "http://127.0.0.1:8000", std::string top = {},
        std::vector<std::string> accepted = {})
        : m_mode(mode)
        , m_origin(std::move(origin))
        , m_top(top.empty() ? m_origin : std::move(top))
        , m_accepted(std::move(accepted))
    {
    }
    // The ownership callbacks in these tests ignore their argument, so no real page is needed.
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    bool cancel() override
    {
        // Each answer is appended, so a request that was answered twice would show two entries.
        answers.push_back("cancel");
        pending = false;
        return true;
    }
    std::uint64_t id() const override { return 7; }
    Mode mode() const override { return m_mode; }
    std::string requestingOrigin() const override { return m_origin; }
    std::string topLevelOrigin() const override { return m_top; }
    std::vector<std::string> acceptedTypes() const override { return m_accepted; }
    bool isPending() const override { return pending; }
    bool select(const std::vector<std::string>& urls) override
    {
        chosen = urls;
        // Only the count goes into the answer, as in "select 1024"; the addresses themselves are
        // kept in chosen.
        answers.push_back("select " + std::to_string(urls.size()));
        pending = false;
        return true;
    }
    Mode m_mode;
    std::string m_origin;
    std::string m_top;
    std::vector<std::string> m_accepted;
    std::vector<std::string> answers;
    std::vector<std::string> chosen;
    // Tests set this directly to present a request that was answered before, or one the engine has
    // withdrawn.
    bool pending = true;
};

QString messageOf(QFileDialog* panel)
{
    const auto* label = panel ? panel->findChild<QLabel*>(QStringLiteral("attachments.message")) : nullptr;
    // Without a dialog or label this is an empty text, so a comparison fails instead of following
    // a null pointer.
    return label ? label->text() : QString();
}

TEST(AttachmentPicker, TheDialogSaysWhoAsksForWhat)
{
    struct Case {
        const char* name;
        Chooser request;
        bool tooManyFiles;
        const char* accept;
        const char* message;
    };
    const std::vector<Case> cases {
        {"file", Chooser(Mode::open, "http://127.0.0.1:8000"), false, "Open",
            "Choose files for http://127.0.0.1:8000."},
        {"sandboxed", Chooser(Mode::openMultiple, "null", "null"), false, "Open",
            "Choose files for the requesting webpage."},
        {"empty origin", Chooser(Mode::open, "", ""), false, "Open", "Choose files for the requesting webpage."},
        {"embedded folder", Chooser(Mode::uploadFolder, "http://127.0.0.2:81", "http://127.0.0.1:80"), false,
            "Upload Folder",
            "Choosing a folder gives http://127.0.0.2:81 access to the files inside it, including subfolders. This "
            "form is "
            "embedded in http://127.0.0.1:80."},
        {"too many", Chooser(Mode::openMultiple), true, "Open",
            "Choose files for http://127.0.0.1:8000. Select at most 1,024 files at a time."},
    };
    for (const Case& c : cases) {
        const auto text = attachmentPanelText(c.request, c.tooManyFiles);
        EXPECT_EQ(text.accept, c.accept) << c.name;
        EXPECT_EQ(text.message, c.message) << c.name;
    }
    // The dialog itself carries both.
    QWidget window;
    window.show();
    WebAttachmentPicker picker;
    const auto request = std::make_shared<Chooser>(Mode::uploadFolder, "null", "http://127.0.0.1:80");
    picker.present(request, &window, [](const PagePointer&) { return true; });
    QFileDialog* panel = picker.panel();
    ASSERT_NE(panel, nullptr);
    // Qt's own dialog is built from child widgets, which is what lets the message label be found
    // inside it; a native dialog has none to search.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Upload Folder");
    EXPECT_EQ(messageOf(panel),
        "Choosing a folder gives the requesting webpage access to the files inside it, including subfolders. This form "
        "is embedded in http://127.0.0.1:80.");
    EXPECT_TRUE(panel->isVisible());
    // Dismissing hands the unanswered request back to the caller, who then decides its fate, while
    // the picker lets go of the dialog.
    const auto dismissed = picker.dismiss();
    EXPECT_EQ(dismissed, request);
    EXPECT_TRUE(request->answers.empty()) << "dismissing answers nothing";
    EXPECT_EQ(picker.panel(), nullptr);
}

TEST(AttachmentPicker, TheAcceptListFiltersTheFilesAndNoKnownTypeLetsAnyFileBeChosen)
{
    const QStringList images = attachmentPatterns({"image/*"});
    EXPECT_TRUE(images.contains("*.png") && images.contains("*.jpg")) << images.join(' ').toStdString();
    EXPECT_FALSE(images.contains("*.txt"));
    // Three kinds of entry: a known extension, a MIME type that is turned into its extensions, and
    // an extension no type knows, which is kept as a pattern as it stands.
    const QStringList mixed = attachmentPatterns({".pdf", "text/plain", ".plenixunknown"});
    EXPECT_TRUE(mixed.contains("*.pdf") && mixed.contains("*.txt") && mixed.contains("*.plenixunknown"))
        << mixed.join(' ').toStdString();
    EXPECT_TRUE(attachmentPatterns({}).isEmpty());
    // A type with no known extension gives no pattern. The dialog below must then lack the
    // "Accepted files" filter, which would otherwise match nothing.
    EXPECT_TRUE(attachmentPatterns({"no/such-type"}).isEmpty());

    QWidget window;
    window.show();
    WebAttachmentPicker picker;
    picker.present(std::make_shared<Chooser>(Mode::open, "http://a", "http://a", std::vector<std::string> {".pdf"}),
        &window, [](const PagePointer&) { return true; });
    ASSERT_NE(picker.panel(), nullptr);
    EXPECT_TRUE(picker.panel()->nameFilters().join(' ').contains("*.pdf"))
        << picker.panel()->nameFilters().join(' ').toStdString();
    // The picker holds one request at a time, so without this the next one would be cancelled and
    // panel() would still show the old dialog.
    picker.dismiss();
    picker.present(std::make_shared<Chooser>(Mode::open, "http://a", "http://a",
                       std::vector<std::string> {"no/such-type"}),
        &window, [](const PagePointer&) { return true; });
    ASSERT_NE(picker.panel(), nullptr);
    EXPECT_FALSE(picker.panel()->nameFilters().join(' ').contains("Accepted files"));
    picker.dismiss();
}

TEST(AttachmentPicker, RequestsItCannotShowAreCancelledAtOnceAndTheOpenOneStays)
{
    QWidget window;
    window.show();
    WebAttachmentPicker picker;
    // Ownership is granted throughout, so the second request can only be refused because the first
    // is still open.
    const auto owns = [](const PagePointer&) { return true; };
    const auto first = std::make_shared<Chooser>();
    picker.present(first, &window, owns);
    ASSERT_NE(picker.panel(), nullptr);
    const auto second = std::make_shared<Chooser>();
    picker.present(second, &window, owns);
    EXPECT_EQ(second->answers, std::vector<std::string> {"cancel"});
    EXPECT_EQ(picker.request(), first);
    // Frees the picker, so that each case below is refused for its own reason and not because a
    // dialog is open.
    picker.dismiss();

    struct Case {
        const char* name;
        Mode mode;
        bool pending;
        bool owned;
    };
    // Each case breaks one condition only: two modes the picker does not show, a request no longer
    // pending, and a page the window does not own. Even the request that is no longer pending has
    // cancel() called on it.
    for (const Case& c : {Case {"save", Mode::save, true, true}, Case {"directory", Mode::openDirectory, true, true},
             Case {"answered", Mode::open, false, true}, Case {"not the owner", Mode::open, true, false}}) {
        const auto request = std::make_shared<Chooser>(c.mode);
        request->pending = c.pending;
        picker.present(request, &window, [&c](const PagePointer&) { return c.owned; });
        EXPECT_EQ(request->answers, std::vector<std::string> {"cancel"}) << c.name;
        EXPECT_FALSE(picker.holdsRequest()) << c.name;
        // A closed dialog may remain a child of the window until Qt deletes it, so the check looks
        // for visible dialogs and not for any at all.
        const auto dialogs = window.findChildren<QFileDialog*>();
        EXPECT_TRUE(std::none_of(dialogs.begin(), dialogs.end(), [](QFileDialog* d) { return d->isVisible(); }))
            << c.name << ": no dialog";
    }
}

TEST(AttachmentPicker, ChosenFilesAnswerThePageAndMoreThanTheLimitAskAgain)
{
    QTemporaryDir folder;
    QStringList names;
    // One more than the limit of 1,024: f0.txt to f1024.txt. The files really exist, because a
    // dialog for opening files checks the names it is given.
    for (int index = 0; index < 1025; ++index) {
        const QString name = QStringLiteral("f%1.txt").arg(index);
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Qt's dialog expects several names in its field as quoted names separated by spaces, as
        // in "f0.txt" "f1.txt".
        names << QLatin1Char('"') + name + QLatin1Char('"');
    }
    QWidget window;
    window.show();
    WebAttachmentPicker picker;
    // Types the chosen names into the dialog's name field and accepts.
    const auto choose = [&](const QStringList& chosen) {
        QFileDialog* panel = picker.panel();
        if (!panel)
            return false;
        // The names typed are bare, so the dialog must stand in the folder they belong to.
        panel->setDirectory(folder.path());
        // This is the object name that Qt's own dialog gives its name field.
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field)
            return false;
        // Quietly: the dialog would match every name against its list on each change.
        const QSignalBlocker quiet(field);
        field->setText(chosen.join(QLatin1Char(' ')));
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so it still runs the file dialog's own version.
        static_cast<QDialog*>(panel)->accept();
        return true;
    };
    const auto request = std::make_shared<Chooser>(Mode::openMultiple);
    picker.present(request, &window, [](const PagePointer&) { return true; });
    QFileDialog* first = picker.panel();
    // With 1,025 names the request stays unanswered and open, and the picker asks again with the
    // limit added to its message.
    ASSERT_TRUE(choose(names));
    ASSERT_NE(picker.panel(), nullptr);
    EXPECT_NE(picker.panel(), first) << "a new dialog for the same request";
    EXPECT_TRUE(request->answers.empty());
    EXPECT_TRUE(messageOf(picker.panel()).endsWith(" Select at most 1,024 files at a time."))
        << messageOf(picker.panel()).toStdString();
    // The first 1,024 names, f0.txt to f1023.txt, are exactly the limit and are accepted.
    ASSERT_TRUE(choose(names.mid(0, 1024)));
    EXPECT_EQ(request->answers, std::vector<std::string> {"select 1024"});
    ASSERT_EQ(request->chosen.size(), 1024u);
    // The page receives URLs, so the first is turned back into a local path before it is compared.
    // The order typed is kept.
    EXPECT_EQ(QUrl(QString::fromStdString(request->chosen.front())).toLocalFile(),
        QDir(folder.path()).filePath("f0.txt"));
    EXPECT_FALSE(picker.holdsRequest());

    // Cancelled, the page hears a cancel.
    const auto cancelled = std::make_shared<Chooser>();
    picker.present(cancelled, &window, [](const PagePointer&) { return true; });
    ASSERT_NE(picker.panel(), nullptr);
    // Ends the dialog as its Cancel button would.
    picker.panel()->reject();
    EXPECT_EQ(cancelled->answers, std::vector<std::string> {"cancel"});
    EXPECT_FALSE(picker.holdsRequest());
}

TEST(AttachmentPicker, LosingThePageOrAWithdrawalClosesTheDialog)
{
    QWidget window;
    window.show();
    WebAttachmentPicker picker;
    // Another frame becomes current: the chooser goes and its request is cancelled.
    bool owned = true;
    const auto request = std::make_shared<Chooser>();
    // The callback reads the local variable by reference, so the test can take ownership away
    // while the dialog is open.
    picker.present(request, &window, [&owned](const PagePointer&) { return owned; });
    ASSERT_NE(picker.panel(), nullptr);
    // A QPointer turns null once the dialog is deleted, so the wait below can watch for that
    // without reading a dead object.
    const QPointer<QFileDialog> panel = picker.panel();
    owned = false;
    // Nothing tells the picker that the flag changed. The wait runs the event loop until the
    // picker has asked the callback again by itself.
    ASSERT_TRUE(waitFor([&] { return !picker.holdsRequest(); }));
    EXPECT_EQ(request->answers, std::vector<std::string> {"cancel"});
    EXPECT_TRUE(waitFor([&] { return !panel; })) << "the dialog closed";
    // Ownership coming back does not bring it back.
    owned = true;
    // The condition never holds, so this just lets events run for the full time, giving a wrongly
    // revived dialog the chance to appear.
    waitFor([] { return false; }, 400);
    EXPECT_FALSE(picker.holdsRequest());
    EXPECT_EQ(request->answers.size(), 1u);

    // The engine withdraws a request: the dialog closes and nothing answers it.
    const auto withdrawn = std::make_shared<Chooser>();
    picker.present(withdrawn, &window, [](const PagePointer&) { return true; });
    // Set by present(): through it the picker learns that the request was withdrawn.
    ASSERT_TRUE(withdrawn->onCancel);
    withdrawn->pending = false;
    // The callback is moved out of the request before it runs, so clearing or replacing onCancel
    // from inside cannot destroy the function being executed.
    std::exchange(withdrawn->onCancel, {})();
    EXPECT_FALSE(picker.holdsRequest());
    EXPECT_EQ(picker.panel(), nullptr);
    EXPECT_TRUE(withdrawn->answers.empty());
}

} // namespace
} // namespace plenix::host
