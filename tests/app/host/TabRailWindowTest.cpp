// The tab rail in the real window parts of a regular window in this process, over a library
// written by SQL: where the content puts it, what it names and publishes, its height following
// a tab that leaves, and a sharing tab's badge beside its entry.

#include "app/capture/TabCaptureControl.h"
#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/rail/LibraryTabRail.h"
#include "app/host/HostServices.h"
#include "app/window/content/BrowserWindowContent.h"
#include "support/EventLoopWait.h"
#include "tests/app/library/session/SceneFixtures.h"
#include "WindowPartsFixture.h"

#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace plenix::host {
namespace {

namespace fixtures = library::testing;
using plenix::testing::waitFor;

class TabRailWindow : public testing::WindowPartsFixture {
protected:
    TabRailWindow()
        : WindowPartsFixture("tab-rail-window")
    {
    }

    void SetUp() override
    {
        WindowPartsFixture::SetUp();
        if (IsSkipped())
            return;
        // The open plenix B holds two tabs and an archived frame; C is open too.
        fixtures::writeThreePlenixes(m_root);
        openWindow(handlersNotingQuit());
        ASSERT_TRUE(sessionShowsAPlenix());
        ASSERT_TRUE(
            waitFor([&] { return (m_rail = m_content->findChild<frames::rail::FrameNavigationBar*>()) != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return m_rail->isVisible() && m_rail->listedCount() == 2; }));
    }

    frames::rail::FrameNavigationBar* m_rail = nullptr;
};

TEST_F(TabRailWindow, TheRailStandsInItsPlaceWithItsNamesNeighbourAndCommands)
{
    auto* place = m_rail->parentWidget();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->objectName(), "window.tabRail");
    const int height = 33 * 2 + 11 + 42;
    const int contentHeight = m_content->content().plenixContent().height();
    EXPECT_EQ(place->geometry(), QRect(0, (contentHeight - height) / 2, 40, height));
    EXPECT_EQ(m_rail->objectName(), "frame.navigation");
    EXPECT_EQ(m_rail->accessibleName(), "Tab navigation, 2 tabs");
    ASSERT_NE(m_rail->findChild<QWidget*>("frame.navigation.footer"), nullptr);
    ASSERT_NE(m_rail->findChild<QWidget*>("frame.create"), nullptr);

    // B's column between the catalogue's previous and next plenix, which show only while a swipe
    // previews them, a column width to either side.
    const auto lists = m_rail->findChildren<frames::rail::FrameNavigationList*>();
    ASSERT_EQ(lists.size(), 3);
    std::vector<int> neighbours;
    const auto* selected = m_rail->selectedList();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isVisible());
    EXPECT_EQ(selected->rows().size(), 2u);
    for (const auto* list : lists)
        if (list != selected) {
            EXPECT_FALSE(list->isVisible());
            EXPECT_TRUE(list->inputs().isPreview);
            neighbours.push_back(list->x());
        }
    std::sort(neighbours.begin(), neighbours.end());
    EXPECT_EQ(neighbours, (std::vector<int> {-32, 32}));
    EXPECT_EQ(selected->x(), 0);

    // The commands the menus read: on the plenix no Show Tabs, and the tab actions.
    const auto& state = m_content->content().state();
    EXPECT_GT(state.tabRailCommandsRevision.peek(), 0u);
    EXPECT_FALSE(state.tabRailCommands.showTabsCommand.has_value());
    ASSERT_TRUE(state.tabRailCommands.frameNavigation.has_value());
    EXPECT_TRUE(state.tabRailCommands.frameNavigation->archive.isEnabled);
}

TEST_F(TabRailWindow, ArchivingARowShrinksTheRailAlongTheLayoutSpring)
{
    auto* list = m_rail->selectedList();
    ASSERT_NE(list, nullptr);
    const auto rows = list->rows();
    ASSERT_EQ(rows.size(), 2u);
    const double before = m_rail->shownHeight();
    EXPECT_EQ(before, 33 * 2 + 11 + 42);
    auto items = rows[1]->contextMenuItems();
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items.back().title, "Archive Tab");
    ASSERT_TRUE(items.back().enabled);
    items.back().run();
    ASSERT_TRUE(waitFor([&] { return m_rail->listedCount() == 1; }));
    const double after = 33 + 11 + 42;
    EXPECT_EQ(m_rail->geometryShown().railHeight, after);
    // Not at once: the rail moves through heights between on its way.
    bool between = m_rail->shownHeight() > after && m_rail->shownHeight() <= before;
    EXPECT_TRUE(waitFor([&] {
        between = between || (m_rail->shownHeight() > after + 0.5 && m_rail->shownHeight() < before - 0.5);
        return m_rail->shownHeight() == after;
    }));
    EXPECT_TRUE(between);
    EXPECT_EQ(m_rail->accessibleName(), "Tab navigation, 1 tab");
    EXPECT_EQ(m_rail->selectedList()->rows().size(), 1u);
}

struct NoStops final : capture::TabSharingOwner {
    void stopSharing(const std::shared_ptr<capture::TabSharingSession>&) override { }
};

// A window's capture permission that only holds the window's registry.
struct SharingOnly final : CapturePermission {
    void receive(const std::shared_ptr<ChromiumMediaPermissionRequest>&, const CaptureTarget&) override { }
    bool hasPendingRequest() const override { return false; }
    bool showsSitePanel() const override { return false; }
    const CaptureSiteRules& rules() const override { std::abort(); }
    std::uint64_t recoverySequence() const override { return 0; }
    void recover(CaptureRecovery, std::weak_ptr<CaptureAdapter>, std::function<bool()>) override { }
    void cancel() override { }
    void checkRecoveryDocument(const PagePointer&) override { }
    void invalidate(const PagePointer&) override { }
    TabDeviceSharing& sharing() override { return registry; }
    TabDeviceSharing registry;
};

TEST_F(TabRailWindow, ASharingTabsBadgeStandsBesideItsEntryWhichHandsItTheKeyboard)
{
    SharingOnly permission;
    m_parts->attachCapture(m_content, *m_model, permission);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto* list = m_rail->selectedList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return list->rows().size() == 2 && list->captureControl(list->rows()[0]->inputs().entry.id); }));
    auto* row = list->rows()[0];
    const auto id = row->inputs().entry.id;
    auto* badge = dynamic_cast<capture::TabCaptureControl*>(list->captureControl(id));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->button()->objectName(), "frame.microphone." + QString::fromStdString(id.rawValue));
    EXPECT_EQ(badge->width(), 0) << "no session, no badge";
    EXPECT_EQ(m_rail->geometryShown().width, 40);

    // The entry's Tab goes on along the rail while its frame shares nothing.
    row->setFocus();
    ASSERT_TRUE(waitFor([&] { return row->hasFocus(); }));
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_FALSE(badge->button()->hasFocus());

    const auto target = frames::rail::LibraryTabRail(session()).frameTarget(*row->inputs().entry.savedID);
    ASSERT_TRUE(target);
    auto owner = std::make_shared<NoStops>();
    auto shared = std::make_shared<capture::TabSharingSession>();
    shared->id = 31;
    shared->target = std::to_string(target->plenix) + ":" + std::to_string(target->frame);
    shared->site = "127.0.0.1:8080";
    shared->devices = capture::CaptureDevices::microphone;
    shared->active = true;
    shared->owner = owner;
    permission.sharing().started(shared);
    // The board's rail widens for the badge, which stands at the entry's trailing edge.
    ASSERT_TRUE(waitFor([&] { return m_rail->geometryShown().width == 72 + 8; }));
    EXPECT_EQ(badge->width(), 24);
    EXPECT_EQ(badge->x(), row->x() + row->width());
    EXPECT_EQ(badge->geometry().center().y(), row->geometry().center().y());

    // Tab from the entry moves to its badge, Shift-Tab back.
    row->setFocus();
    ASSERT_TRUE(waitFor([&] { return row->hasFocus(); }));
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_TRUE(badge->button()->hasFocus());
    QTest::keyClick(badge->button(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(row->hasFocus());

    // The end of the session narrows the rail again.
    permission.sharing().ended(shared);
    EXPECT_TRUE(waitFor([&] { return m_rail->geometryShown().width == 40; }));
    EXPECT_EQ(badge->width(), 0);
}

} // namespace
} // namespace plenix::host
