// The plenix island in the window content: only in a regular window with a library session,
// centred at the top of the plenix area, taken out by focus mode with its states, and its
// switches holding back the other plenix interactions.

#include "ContentTesting.h"

#include "app/plenixes/island/PlenixIsland.h"
#include "app/window/content/BrowserContent.h"

#include "tests/app/library/session/SessionTesting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using namespace testing;

class PlenixIslandJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge = RecordingBridge::withPlainView();
        window.runtimeStarted.set(true);
        window.hasLibrary.set(true);
        window.libraryReady.set(true);
        window.testReducesMotion = true;
        auto& session = *library.session;
        std::vector<library::PlenixRecord> catalogue;
        for (const char* name : {"Work", "Home", "Trips"})
            catalogue.push_back(library::testing::plenix(name, "🌊"));
        session.setCatalog(windows.attach(library.session, catalogue));
        session.ready.set(true);
        session.selected.set(catalogue[0].id);
    }

    void open(library::PlenixLibrarySession* session)
    {
        BrowserContentOptions options;
        options.theme = manualThemePresentation(main);
        options.observeSystemBus = false;
        options.library = session;
        content = std::make_unique<BrowserContent>(window, commands, *bridge, std::move(options));
        content->resize(900, 600);
        content->show();
        main.runUntilIdle();
        QCoreApplication::processEvents();
    }

    island::PlenixIsland* island() const { return content->plenixContent().plenixIsland(); }

    platform::ManualExecutor main;
    library::RegularWindowLibrary windows {main};
    library::testing::Window library {&windows};
    std::unique_ptr<RecordingBridge> bridge;
    ContentWindow window;
    ContentCommands commands;
    std::unique_ptr<BrowserContent> content;
};

TEST_F(PlenixIslandJoinTest, ARegularWindowWithALibraryShowsTheIslandCentredAtTheTop)
{
    open(library.session.get());
    ASSERT_NE(island(), nullptr);
    EXPECT_EQ(island()->buttons().size(), 3u);
    const QRect shown(island()->mapTo(content.get(), QPoint(0, 0)), island()->size());
    // The collapsed pill: three 24-point buttons 4 apart, the separator and the create button.
    EXPECT_EQ(shown, QRect((900 - 131) / 2, PlenixContentView::areaMargin + 14, 131, 43));
    EXPECT_EQ(island()->region(), (island::PlenixIslandWindowRegion {131, 43, 14}));
    EXPECT_TRUE(island()->isVisible());
}

TEST_F(PlenixIslandJoinTest, APrivateWindowOrOneWithoutALibraryHasNone)
{
    open(nullptr);
    EXPECT_EQ(island(), nullptr);
    content.reset();
    window.isPrivate = true;
    open(library.session.get());
    EXPECT_EQ(island(), nullptr);
}

TEST_F(PlenixIslandJoinTest, FocusModeTakesTheIslandOutWithItsStatesAndEndsTheSwipe)
{
    open(library.session.get());
    ASSERT_NE(island(), nullptr);
    island()->state().isHovered = true;
    auto& swipe = *content->plenixContent().swipe();
    swipe.begin(0, 3, 1);
    // A running switch holds back the other plenix interactions.
    EXPECT_TRUE(content->state().swipeActive.peek());

    window.hasFocusedWebpage.set(true);
    EXPECT_EQ(island(), nullptr);
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_FALSE(content->state().swipeActive.peek());
    auto* place = content->findChild<QWidget*>(QStringLiteral("window.plenixIsland"));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->testAttribute(Qt::WA_TransparentForMouseEvents));

    window.hasFocusedWebpage.set(false);
    ASSERT_NE(island(), nullptr);
    EXPECT_FALSE(island()->state().isHovered);
    EXPECT_FALSE(place->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PlenixIslandJoinTest, InTestModeTheContentSwipesOnceByTheConfiguredFractionAndHolds)
{
    window.testPlenixSwipeFraction = 0.4;
    open(library.session.get());
    const auto& swipe = *content->plenixContent().swipe();
    EXPECT_TRUE(swipe.active.peek());
    EXPECT_TRUE(swipe.showsPreview.peek());
    EXPECT_DOUBLE_EQ(swipe.position.peek().value_or(0), 0.4);
    EXPECT_EQ(swipe.anchor.peek(), 0);
    // Later updates of the island leave the unreleased swipe where it is (a selection it does not
    // expect would end it).
    content->resize(1000, 640);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(swipe.position.peek().value_or(0), 0.4);
    EXPECT_TRUE(swipe.active.peek());
}

} // namespace
} // namespace plenix::window::content
