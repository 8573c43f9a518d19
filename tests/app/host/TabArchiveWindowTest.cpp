// Archived tabs in the real window parts of a regular window in this process, over a library of
// three frames written by SQL whose middle one is archived: the command bar's "Archived frames"
// row puts it back between its neighbours, and archiving it again is undone and redone through
// the window's one undo manager. What the window leaves in the file is read back by SQL.

#include "app/commandbar/CommandBarValues.h"
#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/host/desktop/BrowserWindowParts.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/UndoEnvironment.h"
#include "app/window/BrowserModel.h"
#include "app/window/content/BrowserWindowContent.h"
#include "native/view/PlenixHostView.h"
#include "native/view/SceneTable.h"
#include "native/view/FrameOperations.h"
#include "support/EventLoopWait.h"
#include "tests/app/library/session/SceneFixtures.h"
#include "WindowPartsFixture.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace plenix::host {
namespace {

namespace fs = std::filesystem;
using plenix::testing::waitFor;
namespace fixtures = library::testing;

constexpr const char* tabA = fixtures::frame1;
constexpr const char* tabB = fixtures::frame2;
constexpr const char* tabC = fixtures::frame3;
constexpr std::uint64_t handle = library::PlenixLibrarySession::firstPlenixHandle;

// One open plenix of three frames in a row, A, B and C; B is archived.
void writeArchivedMiddle(const fs::path& root)
{
    fixtures::FixtureFile file(root);
    // Zoomed out so that the window shows the whole row.
    std::string plenix = fixtures::plenixPayload(fixtures::plenixB, "Research", true);
    const std::string zoom = R"("scale":2.0)";
    plenix.replace(plenix.find(zoom), zoom.size(), R"("scale":0.9)");
    file.plenix(fixtures::plenixB, plenix);
    const std::pair<const char*, const char*> frames[] = {{tabA, "10.0"}, {tabB, "460.0"}, {tabC, "910.0"}};
    std::uint64_t stacking = 5;
    for (const auto& [frame, x] : frames) {
        std::string payload = fixtures::framePayload(frame, fixtures::plenixB, stacking++, frame == tabB);
        const std::string from = R"("x":10.0)";
        payload.replace(payload.find(from), from.size(), std::string(R"("x":)") + x);
        file.frame(frame, fixtures::plenixB, payload);
    }
}

class TabArchiveWindow : public testing::WindowPartsFixture {
protected:
    TabArchiveWindow()
        : WindowPartsFixture("tab-archive-window")
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        if (IsSkipped())
            return;
        writeArchivedMiddle(m_root);
    }

    void open()
    {
        openWindow(handlersNotingQuit());
        ASSERT_TRUE(sessionShowsAPlenix());
        ASSERT_TRUE(waitFor([&] { return boardFrames() == 2; }));
        m_tabs = dynamic_cast<frames::FrameNavigationSession*>(session()->tabModel());
        ASSERT_NE(m_tabs, nullptr);
    }

    std::size_t boardFrames() const { return m_view->scenes().statusForPlenix(handle).frames; }
    library::PlenixIdentity plenix() const { return fixtures::plenixId(fixtures::plenixB); }
    static library::FrameIdentity frame(const char* uuid)
    {
        return library::FrameIdentity(*library::Uuid::parse(uuid));
    }
    // The tabs of the plenix, by frame.
    std::vector<std::string> tabs() const
    {
        std::vector<std::string> ids;
        for (const auto& entry : m_tabs->entries(plenix(), library::FrameNavigationFixtureSet::compact))
            ids.push_back(entry.id.rawValue);
        return ids;
    }
    std::optional<std::string> storedArchiveTime(const char* uuid) const
    {
        return fixtures::storedText(m_root,
            std::string("SELECT json_extract(CAST(payload AS TEXT),'$.archivedAt') FROM frames WHERE id='") + uuid
                + "'");
    }
    // The board's frame that holds the saved frame, as the session placed it.
    PlenixSavedGeometry placed(const char* uuid) const
    {
        const auto target = session()->target(frame(uuid));
        return target ? m_view->operations().geometryForFrame(target->frame, handle) : PlenixSavedGeometry {};
    }
    void quit()
    {
        m_model->quit();
        ASSERT_TRUE(waitFor([&] { return m_quitFinished; }));
    }
    // B's middle on the board at the plenix's zoom, in window pixels.
    static constexpr QPoint zoomedMiddle {606, 240};
    // Where a revealed frame stands: the middle of the window's camera viewport.
    QPoint viewportMiddle() const { return m_window->rect().center(); }
    // Grabs the window once the board draws each point as the test expects: a frame's dark page
    // (true), or the bright board; saves the grab as `name`.
    bool grabShowing(const QString& name, std::initializer_list<std::pair<QPoint, bool>> points) const
    {
        QImage image;
        const bool drawn = waitFor([&] {
            image = m_window->grab().toImage();
            return std::ranges::all_of(points,
                [&](const auto& point) { return (image.pixelColor(point.first).lightness() < 80) == point.second; });
        });
        QDir().mkpath(PLENIX_ARTIFACTS_DIR);
        image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/") + name);
        return drawn;
    }
    bool grabShowingB(bool shown, const QString& name, QPoint middle = zoomedMiddle) const
    {
        return grabShowing(name, {{middle, shown}});
    }
    window::BrowserModel& model() const { return m_content->binding().model(); }
    // Asks the window's library to reopen B as the command bar does; the failure shown, or none.
    std::optional<std::string> reopenB(const commandbar::CommandBarIntent::Reopen& intent)
    {
        std::optional<std::optional<std::string>> failure;
        model().library()->reopenArchived(intent.frame, intent.plenix,
            commandbar::CommandBarTarget {commandbar::CommandBarTarget::NewTab {plenix()}}, true,
            [&](std::optional<std::string> error) { failure = std::move(error); });
        EXPECT_TRUE(waitFor([&] { return failure.has_value(); }));
        return failure.value_or("no answer");
    }

    frames::FrameNavigationSession* m_tabs = nullptr;
};

TEST_F(TabArchiveWindow, TheArchivedFramesRowPutsTheTabBackBetweenItsNeighboursAndTheFileForgetsTheArchive)
{
    open();
    EXPECT_EQ(tabs(), (std::vector<std::string> {tabA, tabC}));
    EXPECT_TRUE(grabShowingB(false, QStringLiteral("tab-archive-archived.png")));
    EXPECT_TRUE(storedArchiveTime(tabB).has_value());

    // The row the command bar lists B under, and what choosing it asks of the window's library.
    commandbar::CommandBarFrame archived {frame(tabB), plenix(), {}, library::Date {700000000.0}, "A page", {}, {}};
    const commandbar::CommandBarResult row {commandbar::CommandBarResult::Placement {archived, "Research"}};
    const auto intent = row.intent();
    const auto* reopen = std::get_if<commandbar::CommandBarIntent::Reopen>(&intent.value);
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(reopenB(*reopen), std::nullopt);

    ASSERT_TRUE(waitFor([&] { return boardFrames() == 3; }));
    EXPECT_EQ(tabs(), (std::vector<std::string> {tabA, tabB, tabC}));
    const auto geometry = placed(tabB);
    EXPECT_DOUBLE_EQ(geometry.x, 460.0);
    EXPECT_DOUBLE_EQ(geometry.width, 400.0);
    EXPECT_GT(placed(tabC).x, geometry.x);
    EXPECT_GT(geometry.x, placed(tabA).x);
    // Reopened from the command bar, B is revealed: the camera brings it to the viewport's middle,
    // which lay below it at the plenix's zoom.
    EXPECT_TRUE(grabShowingB(true, QStringLiteral("tab-archive-reopened.png"), viewportMiddle()));

    // Reopening it again finds nothing archived and changes nothing.
    EXPECT_EQ(reopenB(*reopen), std::string(library::PlenixLibrarySession::noLongerArchivedText));
    EXPECT_EQ(boardFrames(), 3u);

    quit();
    EXPECT_EQ(storedArchiveTime(tabB), std::nullopt);
    EXPECT_FALSE(storedArchiveTime(tabA).has_value());
}

TEST_F(TabArchiveWindow, ArchivingIsUndoneAndRedoneThroughTheWindowsOneUndoManager)
{
    open();
    // Every view below the window content reads the model's undo manager.
    const auto undo = model().undoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(uikit::ViewEnvironment::value<uikit::UndoManagerKey>(&m_content->content()), undo);

    ASSERT_EQ(reopenB({plenix(), frame(tabB)}), std::nullopt);
    // The reveal brings B to the viewport's middle at full size, where C lies beyond the window.
    ASSERT_TRUE(grabShowingB(true, QStringLiteral("tab-archive-reopened-again.png"), viewportMiddle()));
    // Reopening is no step of its own.
    EXPECT_FALSE(undo->canUndo());

    // The archive completes once the board reports the frame gone; only then can it be undone.
    m_tabs->archive({tabB}, plenix(), {}, undo, false);
    ASSERT_TRUE(waitFor([&] { return boardFrames() == 2 && undo->canUndo(); }));
    EXPECT_EQ(tabs(), (std::vector<std::string> {tabA, tabC}));
    EXPECT_EQ(undo->undoActionName(), frames::archiveTabActionName);

    undo->undo();
    ASSERT_TRUE(waitFor([&] { return boardFrames() == 3; }));
    EXPECT_EQ(tabs(), (std::vector<std::string> {tabA, tabB, tabC}));
    EXPECT_DOUBLE_EQ(placed(tabB).x, 460.0);
    ASSERT_TRUE(undo->canRedo());
    EXPECT_EQ(undo->redoActionName(), frames::archiveTabActionName);

    undo->redo();
    ASSERT_TRUE(waitFor([&] { return boardFrames() == 2 && tabs() == std::vector<std::string> {tabA, tabC}; }));
    ASSERT_TRUE(waitFor([&] { return undo->canUndo(); }));
    // Redone, the archive selects B's neighbour C and brings it into view.
    EXPECT_TRUE(waitFor([&] { return m_tabs->selectedFrame(plenix()) == frame(tabC); }));
    // C, the last of the row, stands in the middle with bare board where it stood beside B.
    const QPoint besideMiddle = viewportMiddle() + QPoint(450, 0);
    EXPECT_TRUE(
        grabShowing(QStringLiteral("tab-archive-redone.png"), {{viewportMiddle(), true}, {besideMiddle, false}}));

    quit();
    EXPECT_TRUE(storedArchiveTime(tabB).has_value());
}

} // namespace
} // namespace plenix::host
