// The real parts of a regular window in this process: the window model over the native bridge
// and plenix view, its content, and its library session on a library written by SQL in a
// temporary folder; the parts without a subsystem answer their refusal.

#include "app/host/desktop/BrowserWindowParts.h"
#include "app/commandbar/CommandBarSession.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/BrowserModel.h"
#include "app/window/content/BrowserWindowContent.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/PlenixHostView.h"
#include "native/view/SceneTable.h"
#include "native/view/FrameOperations.h"
#include "native/view/ViewTestSupport.h"
#include "StoredPlenix.h"
#include "WindowPartsFixture.h"

#include "platform/qt/MainQueue.h"
#include "platform/qt/WorkerPool.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace plenix::host {
namespace {

namespace fs = std::filesystem;

struct CountingDialog final : ChromiumJavaScriptDialogRequest {
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    Kind kind() const override { return Kind::alert; }
    bool accept(const std::optional<std::string>&) override
    {
        ++accepted;
        return true;
    }
    bool cancel() override
    {
        ++cancelled;
        return true;
    }
    int accepted = 0;
    int cancelled = 0;
};

struct CountingChooser final : ChromiumFileChooserRequest {
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    bool cancel() override
    {
        ++cancelled;
        return true;
    }
    int cancelled = 0;
};

struct CountingCapture final : ChromiumMediaPermissionRequest {
    std::shared_ptr<sdk::ChromiumPage> page() const override { return nullptr; }
    bool deny() override
    {
        ++denied;
        return true;
    }
    int denied = 0;
};

class WindowParts : public testing::WindowPartsFixture {
protected:
    WindowParts()
        : WindowPartsFixture("app-host-window-parts")
    {
    }

    void open() { openWindow({}); }

    // The window's library session once it has opened and shown a plenix; none after 10 s.
    static std::shared_ptr<library::PlenixLibrarySession> openedSession()
    {
        std::shared_ptr<library::PlenixLibrarySession> session;
        const bool opened = view::testing::waitFor([&] {
            const auto open = library::openSessions();
            session = open.empty() ? nullptr : open.back();
            return session && session->ready.peek() && session->selected.peek();
        });
        return opened ? session : nullptr;
    }
};

TEST_F(WindowParts, AnEmptyLibraryIsCreatedAtTheRootAndTheModelHoldsNoLivePage)
{
    open();
    ASSERT_TRUE(view::testing::waitFor([&] { return fs::exists(m_root / "library.sqlite"); }));
    EXPECT_EQ(m_view->parentWidget(), m_content->content().plenixContent().surface());
    EXPECT_FALSE(m_model->quitting());
    EXPECT_FALSE(m_model->hasFocusedWebpage());
    EXPECT_EQ(m_model->currentFrame(), std::nullopt);
    EXPECT_EQ(m_model->acceptLink(1, 2, true), nullptr);
    EXPECT_FALSE(m_model->adoptLink(nullptr, 2, nullptr));
    EXPECT_EQ(m_parts->budgetOf(*m_model), nullptr);
}

TEST_F(WindowParts, TheSessionRestoresTheStoredFramesOntoItsScene)
{
    testing::writeOnePlenix(m_root);
    open();
    // The session's first plenix handle holds the stored plenix's scene.
    constexpr std::uint64_t handle = library::PlenixLibrarySession::firstPlenixHandle;
    ASSERT_TRUE(view::testing::waitFor([&] { return m_view->scenes().statusForPlenix(handle).frames == 2; }));
    const PlenixSavedGeometry first = m_view->operations().geometryForFrame(1, handle);
    const PlenixSavedGeometry other = m_view->operations().geometryForFrame(2, handle);
    EXPECT_EQ(first.frame, 1u);
    EXPECT_DOUBLE_EQ(first.x, 10.0);
    EXPECT_DOUBLE_EQ(first.width, 400.0);
    EXPECT_EQ(other.frame, 2u);
    EXPECT_DOUBLE_EQ(other.x, 560.0);
    EXPECT_DOUBLE_EQ(other.y, 120.0);
    // The view shows the stored plenix, not the scenes it started with.
    ASSERT_TRUE(view::testing::waitFor([&] { return m_view->plenixHandle() == handle; }));
    EXPECT_EQ(m_view->scenes().sceneForPlenix(1), nullptr);
}

TEST_F(WindowParts, TheCommandBarOfTheWindowIndexesTheOpenedLibraryAndSearchesAsTyped)
{
    testing::writeThreePlenixesOfOneFrame(m_root);
    open();
    const auto session = openedSession();
    ASSERT_NE(session, nullptr);
    auto* source = session->commandSearch().liveSource();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->switcherOnly());
    // The marks the session holds: the regular windows' shared ones when it has a shared library.
    EXPECT_EQ(&source->unread(), &session->unreadTabs());
    ASSERT_TRUE(view::testing::waitFor([&] { return !source->writing(); }));
    std::optional<commandbar::CommandBarCatalog> catalog;
    source->catalog([&](commandbar::CommandBarCatalog snapshot) { catalog = std::move(snapshot); });
    ASSERT_TRUE(view::testing::waitFor([&] { return catalog.has_value(); }));
    ASSERT_EQ(catalog->placements.size(), 6u);
    // The shown plenix's open tab is among the recents the empty command bar lists.
    ASSERT_TRUE(view::testing::waitFor([&] { return !source->recents().rows.empty(); }));
    const auto found = catalog->results("third", source->recents());
    EXPECT_FALSE(found.rows.empty());

    // A command bar session on the window's source searches as the user types.
    const auto bar = commandbar::CommandBarSession::create(commandbar::CommandBarSession::Source::live, {},
        {&platform::MainQueue::executor(), &platform::WorkerPool::userInitiated()});
    bar->connect(source->shared_from_this());
    bar->reset("");
    // The open tab of the shown plenix is among the recents, once the writer has handed over.
    ASSERT_TRUE(view::testing::waitFor([&] { return !bar->isUpdating() && !bar->list().rows.empty(); }));
    EXPECT_TRUE(bar->highlighted());

    bar->update("third");
    EXPECT_TRUE(bar->isUpdating());
    ASSERT_TRUE(view::testing::waitFor([&] { return !bar->isUpdating(); }));
    const auto& rows = bar->list().rows;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) {
        return std::holds_alternative<commandbar::CommandBarResult::Plenix>(row.value) && row.title() == "Third";
    }));
    bar->connect(nullptr);
    EXPECT_FALSE(source->didChange);
}

TEST_F(WindowParts, TheCurrentFrameIsTheSelectedWebPage)
{
    testing::writeOnePlenix(m_root);
    open();
    constexpr std::uint64_t handle = library::PlenixLibrarySession::firstPlenixHandle;
    ASSERT_TRUE(view::testing::waitFor([&] { return m_view->plenixHandle() == handle; }));
    // The model copies the bridge's selection; a web page frame selected is the current one,
    // any other frame is not.
    auto& selection = m_content->binding().model().selection;
    selection.set({{handle, 2}, false, false, "A page", 400, 300});
    EXPECT_EQ(m_model->currentFrame(), std::nullopt);
    selection.set({{handle, 2}, true, false, "A page", 400, 300});
    EXPECT_EQ(m_model->currentFrame(), std::to_string(handle) + ":2");
    // No page is live in it yet; malformed names reach nothing.
    for (const std::string& frame :
        {std::to_string(handle) + ":2", std::string("2"), std::string(":"), std::string("1:x")})
        EXPECT_EQ(m_model->activePage(frame), nullptr) << frame;
}

TEST_F(WindowParts, TheBridgeAsksTheWindowsHostForItsLivePages)
{
    open();
    native::BrowserBridge* bridge = m_content->binding().model().bridge().nativeBridge();
    ASSERT_NE(bridge, nullptr);
    ASSERT_NE(bridge->embeddedPages(), nullptr);
    // A page the host cannot make is none for the bridge, which takes it as a refusal.
    EXPECT_EQ(bridge->embeddedPages()->makePage(), nullptr);
    EXPECT_EQ(m_noPages.requests, 1);
}

TEST_F(WindowParts, PartsWithoutASubsystemRefusePlainlyAndPageQuestionsWaitForTheirAnswer)
{
    // Page questions are shown until answered.
    const auto dialog = std::make_shared<CountingDialog>();
    m_parts->dialogs().present(dialog);
    EXPECT_TRUE(m_parts->dialogs().showsRequest());
    m_parts->dialogs().finish(false);
    EXPECT_EQ(dialog->cancelled, 1);
    EXPECT_EQ(dialog->accepted, 0);
    EXPECT_FALSE(m_parts->dialogs().showsRequest());

    const auto chooser = std::make_shared<CountingChooser>();
    m_parts->attachments().present(chooser, nullptr, [](const PagePointer&) { return true; });
    EXPECT_EQ(chooser->cancelled, 1);
    EXPECT_FALSE(m_parts->attachments().holdsRequest());

    const auto capture = std::make_shared<CountingCapture>();
    m_parts->capturePermission().receive(capture, CaptureTarget {});
    EXPECT_EQ(capture->denied, 1);
    EXPECT_FALSE(m_parts->capturePermission().hasPendingRequest());
    EXPECT_EQ(m_parts->capturePermission().rules().effective("http://127.0.0.1"), std::nullopt);

    const auto downloads = m_parts->makeDownloads();
    EXPECT_FALSE(downloads->admit(nullptr, nullptr, nullptr, std::nullopt, {}, {}));
    std::optional<bool> mayClose;
    downloads->prepareToClose([&](bool answer) { mayClose = answer; });
    EXPECT_EQ(mayClose, true);
    EXPECT_EQ(m_parts->quickLook().shownPage(), nullptr);
}

} // namespace
} // namespace plenix::host
