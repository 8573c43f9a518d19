// The focused page's header over a window model of fakes: what its title reads, where its row
// begins beside revealed window buttons, the loading backdrop and shimmer, the navigation
// buttons against what the frame supports, its controls' names, the show commands it offers
// assistive technologies, and the place of the frame's sharing badge.

#include "app/frames/focus/FocusedPageHeader.h"

#include "app/frames/header/LoadingVisuals.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/window/WindowFakes.h"
#include "tests/app/frames/header/HeaderTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::frames {
namespace {

using window::LoadState;
using window::testing::TestWindow;

// Builds real headers over a fake window with one web page, changes the frame's observable state
// and reads the resulting widgets. State set before make() tests what a header reads at
// construction; state set afterwards tests that a living header follows. Commands from clicks end
// up in the fake window's log, which take() returns and empties, so a test drains it before the
// click it wants to judge.
class FocusedPageHeaderTest : public ::testing::Test {
protected:
    // The header has no parent and belongs to the caller, so it dies before the fixture's window
    // and frame, which it refers to. It must be shown, since Qt reports children of a hidden
    // widget as not visible and the isVisible() checks would fail. Calling this twice gives two
    // independent headers over the same frame.
    std::unique_ptr<FocusedPageHeader> make(bool reduced = false, FocusedPageHeaderActions actions = {})
    {
        auto header = std::make_unique<FocusedPageHeader>(*window.model, frame,
            testing::theme(themes::ThemeMode::light), reduced, std::move(actions));
        header->resize(900, FocusedPageHeader::height);
        header->show();
        return header;
    }
    // Copies the current page state, changes three fields and sets the whole value back, so other
    // fields survive. `back` defaults to false: a later load(LoadState::loading()) also takes away
    // the history an earlier call gave.
    void load(LoadState state, bool back = false)
    {
        auto page = frame->state.peek();
        page.load = std::move(state);
        page.address = "https://page.test/";
        page.canGoBack = back;
        frame->state.set(page);
        // The tab model's navigation state, where the frame has one, speaks for its history.
        if (const auto& navigation = frame->navigation.peek())
            navigation->canBack.set(back);
    }

    // Must stay declared before `frame`, whose initializer calls into it; members are initialized
    // in declaration order.
    TestWindow window;
    std::shared_ptr<window::FramePresentation> frame = window.webpage(7, "https://page.test/");
};

TEST_F(FocusedPageHeaderTest, TheTitleButtonReadsTheTitleAloneOrWithTheDomain)
{
    frame->pageTitle.set("Reading list");
    auto header = make();
    uikit::ChromeButton* title = header->button(QStringLiteral("webpage.focusTitle"));
    ASSERT_NE(title, nullptr);
    // The domain changes after the header was built, so the button has to follow it. An empty
    // domain leaves out the separator as well, while the plain title never shows the domain.
    frame->displayedDomain.set("");
    EXPECT_EQ(title->configuration().title.toStdString(), "Reading list");
    frame->displayedDomain.set("page.test");
    EXPECT_EQ(title->configuration().title.toStdString(), "Reading list / page.test");
    EXPECT_EQ(header->plainTitle()->text().toStdString(), "Reading list");
}

TEST_F(FocusedPageHeaderTest, RevealedWindowButtonsMoveTheRowAndRevealTheAddressControls)
{
    auto reduced = make(true);
    EXPECT_FALSE(reduced->revealed());
    EXPECT_DOUBLE_EQ(reduced->contentLeading(), 12);
    // The artwork's x stands for the position of the whole row. It is measured at rest rather than
    // written down, so the checks below depend on the 70-point shift and not on the row's inner
    // layout.
    const int restingX = reduced->findChild<uikit::ChromeContentArtwork*>()->x();
    reduced->setWindowControlsWidth(70);
    // Under reduced motion the row stands at once where the buttons leave room.
    EXPECT_TRUE(reduced->revealed());
    EXPECT_EQ(reduced->findChild<uikit::ChromeContentArtwork*>()->x(), restingX + 70);
    EXPECT_TRUE(reduced->button(QStringLiteral("webpage.focus.copyURL"))->isVisible());
    EXPECT_FALSE(reduced->plainTitle()->isVisible());

    // Otherwise it travels there.
    auto moving = make(false);
    moving->setWindowControlsWidth(70);
    // Read before the event loop runs again, so the animation cannot have finished. The wait below
    // gives it 300 ms to reach the same place the reduced header took at once.
    const int early = moving->findChild<uikit::ChromeContentArtwork*>()->x();
    EXPECT_LT(early, restingX + 70);
    QTest::qWait(300);
    EXPECT_EQ(moving->findChild<uikit::ChromeContentArtwork*>()->x(), restingX + 70);
}

TEST_F(FocusedPageHeaderTest, LoadingShowsTheBackdropAndTheTitleShimmersOnlyWithMotion)
{
    // Set before the header exists, so the backdrop must come from the state found at construction
    // and not from a change.
    load(LoadState::loading());
    auto header = make(true);
    ASSERT_NE(header->backdrop(), nullptr);
    EXPECT_TRUE(header->backdrop()->isVisible());
    // Reduced motion keeps the backdrop but makes no shimmer for it, hence a null pointer rather
    // than a stopped animation.
    EXPECT_EQ(header->backdrop()->shimmer(), nullptr);
    EXPECT_FALSE(header->titleShimmers());

    auto moving = make(false);
    EXPECT_TRUE(moving->backdrop()->isVisible());
    EXPECT_TRUE(moving->titleShimmers());
    load(LoadState::loaded());
    // The backdrop is checked after both the loaded state and the ready pixels are in place; this
    // test does not tell which of them ends it.
    frame->pixelsReady.set(true);
    EXPECT_FALSE(moving->backdrop()->isVisible());
    EXPECT_FALSE(moving->titleShimmers());
}

TEST_F(FocusedPageHeaderTest, NavigationButtonsFollowWhatTheFrameSupportsAndTheLoadAction)
{
    auto header = make();
    // Compares the buttons with the frame's own answers, so it holds in any load state. The fixed
    // expectations after the calls pin down the cases where header and frame could agree on a
    // wrong answer.
    const auto check = [&](const char* name) {
        for (const auto action : {window::WebNavigationAction::back, window::WebNavigationAction::forward}) {
            const QString id = action == window::WebNavigationAction::back ? QStringLiteral("webpage.focus.back")
                                                                           : QStringLiteral("webpage.focus.forward");
            EXPECT_EQ(header->button(id)->isEnabled(), frame->supports(action)) << name << " " << id.toStdString();
        }
        // Stop and reload replace each other: the load action decides which identifier exists, and
        // looking up the other gives null.
        const auto load = frame->loadAction();
        const QString id = load == window::WebNavigationAction::stop ? QStringLiteral("webpage.focus.stop")
                                                                     : QStringLiteral("webpage.focus.reload");
        // A failed ASSERT returns from the lambda alone. It prevents the null dereference on the
        // next line, but the test itself goes on.
        ASSERT_NE(header->button(id), nullptr) << name;
        EXPECT_EQ(header->button(id)->isEnabled(), frame->supports(load)) << name;
    };
    load(LoadState::loaded(), true);
    check("loaded with history");
    EXPECT_TRUE(header->button(QStringLiteral("webpage.focus.back"))->isEnabled());
    load(LoadState::loading());
    check("loading");
    EXPECT_NE(header->button(QStringLiteral("webpage.focus.stop")), nullptr);
    EXPECT_EQ(header->button(QStringLiteral("webpage.focus.reload")), nullptr);

    // Reload sends its command with the focus kept.
    load(LoadState::loaded());
    // Throws away what the loads logged, so the command found below comes from the click.
    window.take();
    header->button(QStringLiteral("webpage.focus.reload"))->click();
    const auto log = window.take();
    // Searches the log instead of comparing it whole, so further entries may accompany the
    // command. The 7 after the colon is the number the fixture gave its page.
    EXPECT_NE(std::find(log.begin(), log.end(), "bridge.frameCommand 2 3:7 page 0 gen 0 keep"), log.end());
}

TEST_F(FocusedPageHeaderTest, EveryControlCarriesItsIdentifierLabelAndAsset)
{
    auto header = make();
    header->setVoiceOver(true);
    struct Row {
        const char* identifier;
        const char* label;
        const char* asset;
    };
    for (const Row& row : std::initializer_list<Row> {{"webpage.focus.copyURL", "Copy URL", "FrameCopyURL"},
             {"webpage.focus.back", "Back", "FrameBack"}, {"webpage.focus.forward", "Forward", "FrameForward"},
             {"webpage.minimize", "Return to Plenix", "FrameMinimize"},
             {"webpage.focus.reload", "Reload", "FrameReload"},
             {"webpage.focusActions", "Tab actions", "FrameActions"}}) {
        uikit::ChromeButton* control = header->button(QString::fromLatin1(row.identifier));
        ASSERT_NE(control, nullptr) << row.identifier;
        EXPECT_EQ(control->configuration().title.toStdString(), row.label) << row.identifier;
        // A control without the dynamic property yields an empty string here, so a forgotten asset
        // fails the comparison.
        EXPECT_EQ(control->property("asset").toString().toStdString(), row.asset) << row.identifier;
    }
    // value_or() turns a missing tooltip into an empty string, which fails as a plain mismatch
    // instead of throwing.
    EXPECT_EQ(
        header->button(QStringLiteral("webpage.focusTitle"))->configuration().tooltip.value_or(QString()).toStdString(),
        "Open Location… (Ctrl+L)");
    EXPECT_EQ(header->button(QStringLiteral("webpage.focus.copyURL"))
                  ->configuration()
                  .tooltip.value_or(QString())
                  .toStdString(),
        "Copy URL (Ctrl+Shift+C)");
    window.take();
    header->button(QStringLiteral("webpage.minimize"))->click();
    // Compares the entire log: returning to the plenix must send this one command and nothing
    // else.
    EXPECT_EQ(window.take(), (std::vector<std::string> {"bridge.returnToPlenix fit"}));
}

TEST_F(FocusedPageHeaderTest, TheTitleOffersOnlyTheShowCommandsThatExistAndAreEnabled)
{
    int shownTabs = 0;
    FocusedPageHeaderActions actions;
    // The three makers cover the three answers possible: an action that is disabled, one that is
    // enabled, and none at all. Only the enabled one may be offered.
    actions.showBookmarks = [] { return std::optional(window::FrameNavigationAction {false, [] {}}); };
    actions.showTabs = [&] { return std::optional(window::FrameNavigationAction {true, [&] { ++shownTabs; }}); };
    actions.showDownloads = [] { return std::optional<window::FrameNavigationAction>(); };
    auto header = make(false, std::move(actions));
    QAccessibleInterface* title =
        QAccessible::queryAccessibleInterface(header->button(QStringLiteral("webpage.focusTitle")));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->actionInterface(), nullptr);
    // Equality with a list of one also rules out a press action beside the show command.
    EXPECT_EQ(title->actionInterface()->actionNames(), QStringList {QStringLiteral("Show Tab Bar")});
    title->actionInterface()->doAction(QStringLiteral("Show Tab Bar"));
    // Asking for a name that is not offered must not fall through to another action; the count
    // stays at 1.
    title->actionInterface()->doAction(QStringLiteral("Show Bookmarks Dock"));
    EXPECT_EQ(shownTabs, 1);
}

TEST_F(FocusedPageHeaderTest, TheSharingBadgeStandsBeforeBackWithItsOwnWidth)
{
    // Filled in by the maker through a reference, so it has to outlive the header and is declared
    // first. It shows which frame the header asked a badge for.
    std::optional<library::FrameTarget> asked;
    FocusedPageHeaderActions actions;
    actions.captureControl = [&asked](const library::FrameTarget& target, QWidget* parent) {
        asked = target;
        auto* badge = new QWidget(parent);
        badge->resize(0, 24);
        return badge;
    };
    auto header = make(false, std::move(actions));
    ASSERT_TRUE(header->captureControl());
    EXPECT_EQ(asked, std::optional(frame->id()));
    auto* back = header->button(QStringLiteral("webpage.focus.back"));
    ASSERT_TRUE(back);
    // The badge widens as its frame shares: 2 points before back, centred in the row.
    for (const int width : {24, 40, 0}) {
        SCOPED_TRACE(width);
        // The test resizes the badge itself, as its owner would, and the header has to lay out
        // again in response.
        header->captureControl()->resize(width, 24);
        // QRect::right() is left + width - 1, so adding 1 gives the true edge and 2 is the gap. At
        // width 24 the badge starts 26 points before back; at width 0 it starts 2 points before,
        // so the gap stays even when nothing shows.
        EXPECT_EQ(header->captureControl()->geometry().right() + 1 + 2, back->x());
        EXPECT_EQ(header->captureControl()->y(), (FocusedPageHeader::height - 24) / 2);
    }
    EXPECT_FALSE(make()->captureControl()) << "no badge without its maker";
}

} // namespace
} // namespace plenix::frames
