// The library failing under the real window parts of a regular window in this process: a full
// disk while saving, told by the window's notice with its Retry; a quit that cannot save asks
// whether to retry or close anyway. The store's file layer fails on request.

#include "app/host/desktop/BrowserWindowParts.h"
#include "app/host/UnsavedChangesAlert.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/window/content/BrowserWindowContent.h"
#include "StoredPlenix.h"
#include "support/EventLoopWait.h"
#include "tests/app/library/store/FaultVfs.h"
#include "WindowPartsFixture.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace plenix::host {
namespace {

namespace fs = std::filesystem;
using library::testing::FaultVfs;
using plenix::testing::waitFor;

// A test calls open() first, then editWhileFull() to leave one unsaved change with its notice
// showing, and spaceReturns() when writes should work again.
class LibraryFaultWindow : public testing::WindowPartsFixture {
protected:
    LibraryFaultWindow()
        : WindowPartsFixture("library-fault-window")
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        // A skip in the base SetUp merely returns to this one, so it has to be checked before
        // going on.
        if (IsSkipped())
            return;
        testing::writeOnePlenix(m_root);
        // The library is written before this, through the ordinary file layer. The switch has to
        // come before open() so that the window's store goes through m_faults.
        m_faults.setDefault(true);
    }
    void TearDown() override
    {
        // The window goes first, while the file layer its store was opened on is still in place.
        closeWindow();
        m_faults.setDefault(false);
        WindowPartsFixture::TearDown();
    }

    void open()
    {
        auto handlers = handlersNotingQuit();
        // The lambda reads m_window when the question is asked, not here, because the window is
        // opened after the handlers are built.
        handlers.unsavedChanges = [this](const std::string& unsaved, std::function<void(bool)> answer) {
            askAboutUnsavedChanges(m_window.get(), unsaved, std::move(answer));
        };
        openWindow(std::move(handlers));
        ASSERT_TRUE(sessionShowsAPlenix());
        // Opening queues nothing that must be written; the store is idle before a fault is armed.
        ASSERT_TRUE(
            waitFor([&] { return session()->saveQueue().pending().empty() && !session()->saveQueue().saving(); }));
    }

    uikit::ChromeTooltipLabel* notice(const char* id) const
    {
        // A label that exists but is hidden counts as no notice, so waiting for null covers both a
        // hidden and a deleted label.
        auto* label = m_window->findChild<uikit::ChromeTooltipLabel*>(QString::fromLatin1(id));
        return label && label->isVisible() ? label : nullptr;
    }
    std::optional<std::string> storedName() const
    {
        // Reads the library on disk, not the session, so it tells what was really saved. The cast
        // lets json_extract read the payload as JSON text.
        return library::testing::storedText(m_root,
            std::string("SELECT json_extract(CAST(payload AS TEXT),'$.name') FROM plenixes WHERE id='")
                + library::testing::plenixB + "'");
    }
    // Renames the plenix while the disk is full from the next write on.
    void editWhileFull(const std::string& name)
    {
        // The fault is armed before the rename so that the save it queues meets it. The rename
        // itself still returns true, because the change is accepted in the session and fails
        // later, when written.
        m_faults.arm(FaultVfs::Operation::write, 1, SQLITE_FULL, FaultVfs::Mode::crash);
        ASSERT_TRUE(session()->rename(name, library::testing::plenixId(library::testing::plenixB)));
        ASSERT_TRUE(waitFor([&] { return notice("save") != nullptr; }));
    }
    // Replaces the standing fault, so later writes succeed.
    void spaceReturns() { m_faults.arm(FaultVfs::Operation::write, 0, SQLITE_OK, FaultVfs::Mode::once); }
    void saveArtifact(const QString& name) const
    {
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        m_window->grab().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/") + name);
    }
    QMessageBox* alert() const
    {
        auto* box = m_window->findChild<QMessageBox*>(QStringLiteral("window.unsavedChanges"));
        return box && box->isVisible() ? box : nullptr;
    }

    // Destroyed before the members of the base fixture, the window among them, which is why
    // TearDown closes the window explicitly.
    FaultVfs m_faults;
};

TEST_F(LibraryFaultWindow, AFullDiskIsToldWithRetryWhichSavesEverythingOnceThereIsRoom)
{
    open();
    editWhileFull("Edited while full");
    auto* label = notice("save");
    EXPECT_EQ(label->content().text, QStringLiteral("Could not save: database or disk is full"));
    ASSERT_NE(label->actionButton(), nullptr);
    EXPECT_EQ(label->actionButton()->text(), QStringLiteral("Retry Save"));
    saveArtifact(QStringLiteral("library-fault-save-notice.png"));
    // The session already has the new name, while the disk keeps the one the library was written
    // with.
    EXPECT_EQ(storedName(), "Research");

    // Nothing is saved while the disk stays full; once there is room, Retry saves it all.
    spaceReturns();
    label->actionButton()->click();
    // A vanished notice alone would not prove that the write has ended, so the queue must be empty
    // too before the database is read.
    ASSERT_TRUE(waitFor([&] { return notice("save") == nullptr && session()->saveQueue().pending().empty(); }));
    EXPECT_EQ(storedName(), "Edited while full");
    EXPECT_EQ(session()->status.peek(), "Saved");
}

TEST_F(LibraryFaultWindow, AQuitThatCannotSaveAsksAndRetrySavesBeforeQuitting)
{
    open();
    editWhileFull("Kept by retrying");
    m_model->quit();
    // quit() returns before the failed save is known, so the alert has to be waited for.
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text().toStdString(),
        "1 change could not be saved (Could not save: database or disk is full). Closing now would lose it; keep "
        "the window open to retry.");
    EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
    saveArtifact(QStringLiteral("library-fault-quit-alert.png"));
    // The quit is held open while the question is unanswered.
    EXPECT_FALSE(m_quitFinished);

    spaceReturns();
    // Space must be back before this click, or the retried save would meet the full disk again.
    // The answer also resumes the quit, so quit() is not called a second time.
    alert()->findChild<QPushButton*>(QStringLiteral("window.unsavedChanges.retry"))->click();
    ASSERT_TRUE(waitFor([&] { return m_quitFinished; }));
    EXPECT_EQ(storedName(), "Kept by retrying");
}

TEST_F(LibraryFaultWindow, ClosingAnywayQuitsAndLogsWhatWasLost)
{
    open();
    editWhileFull("Lost on purpose");
    m_model->quit();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    ::testing::internal::CaptureStderr();
    alert()->findChild<QPushButton*>(QStringLiteral("window.unsavedChanges.closeAnyway"))->click();
    const bool finished = waitFor([&] { return m_quitFinished; });
    // Fetched before the assertion on finished, since a failed ASSERT leaves the test and stderr
    // would stay captured.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_NE(logged.find("Closing with unsaved changes: 1 change could not be saved"), std::string::npos) << logged;
    spaceReturns();
    // Writes work again by now, so the old name shows that the edit was dropped and not written
    // late.
    EXPECT_EQ(storedName(), "Research");
}

} // namespace
} // namespace plenix::host
