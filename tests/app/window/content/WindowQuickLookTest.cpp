// The window's quick look over the real panel presentation in a shown window: which frame may
// open one, the link shortcut's watcher, opening through the panel, and what follows when the
// preview ends. The host's preview is a recording fake.

#include "app/window/content/WindowQuickLook.h"

#include "app/commandbar/panel/PanelFakes.h"

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using commandbar::BrowserPanelPresentation;
using commandbar::PanelAnimator;
using Disposition = ContentQuickLook::KeepDisposition;

// Two pure functions read the same inputs, and the link shortcut's answer is the narrower one.
// They differ in two rows: the frame's own quick look closing, and an edge bar held. There the
// frame may still open a quick look, but not by the shortcut.
TEST(QuickLookSourceTest, TheFocusModeFrameIsTheSourceOnlyWhileNothingElseHoldsThePanel)
{
    const FrameTarget focused {1, 5};
    const FrameTarget other {1, 6};
    struct Row {
        const char* name;
        QuickLookSourceInputs in;
        std::optional<FrameTarget> source;
        std::optional<FrameTarget> shortcut;
    };
    // In the base both functions answer with the focused frame. A row changes only the inputs it
    // is about, so a failing row points at them.
    const auto base = [&] {
        QuickLookSourceInputs in;
        in.focusedWebpage = focused;
        in.canPresentCommandBar = true;
        return in;
    };
    const auto with = [&](auto change) {
        QuickLookSourceInputs in = base();
        change(in);
        return in;
    };
    const Row rows[] = {
        {"hidden panel", base(), focused, focused},
        {"the preview still holds a page", with([](auto& in) { in.quickLookHasPage = true; }), std::nullopt,
            std::nullopt},
        {"on the overview", with([](auto& in) { in.focusedWebpage.reset(); }), std::nullopt, std::nullopt},
        {"no command bar now", with([](auto& in) { in.canPresentCommandBar = false; }), std::nullopt, std::nullopt},
        {"switcher waiting", with([](auto& in) { in.switcher = SwitcherPhase::waiting; }), std::nullopt, std::nullopt},
        {"switcher browsing", with([](auto& in) { in.switcher = SwitcherPhase::browsing; }), std::nullopt,
            std::nullopt},
        {"switcher preview", with([](auto& in) { in.switcher = SwitcherPhase::preview; }), focused, focused},
        {"its own quick look closing", with([&](auto& in) {
             // A frame may replace its own quick look once that one is closing, so the source is
             // still frame 5, while the shortcut stays off until the panel is hidden.
             in.panel = PanelPhase::closing;
             in.panelQuickLook = focused;
         }),
            focused, std::nullopt},
        {"another frame's quick look closing", with([&](auto& in) {
             // The same phase as the row above, but the panel belongs to frame 6 while frame 5 is
             // in focus. The mismatch alone takes the source away.
             in.panel = PanelPhase::closing;
             in.panelQuickLook = other;
         }),
            std::nullopt, std::nullopt},
        {"a command bar closing", with([](auto& in) { in.panel = PanelPhase::closing; }), std::nullopt, std::nullopt},
        {"its own quick look opening", with([&](auto& in) {
             // Owning the panel helps only while it closes: opening and visible both give no
             // source, even to the owner.
             in.panel = PanelPhase::opening;
             in.panelQuickLook = focused;
         }),
            std::nullopt, std::nullopt},
        {"its own quick look visible", with([&](auto& in) {
             in.panel = PanelPhase::visible;
             in.panelQuickLook = focused;
         }),
            std::nullopt, std::nullopt},
        {"an edge bar held", with([](auto& in) { in.edgeBarHeld = true; }), focused, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(quickLookSource(row.in), row.source) << row.name;
        EXPECT_EQ(linkShortcutSource(row.in), row.shortcut) << row.name;
    }
}

// Stands in for the host's preview. It stores the callbacks it is given, so a test plays the user
// holding a link through openLink and the preview finishing through end(). The page flag rises in
// open() and falls in end() or retire().
class FakeQuickLook final : public ContentQuickLook {
public:
    bool hasPage() const override { return page; }
    // Records a call without a source too, so the length of watched counts hand-overs and not
    // armed frames. The newest callback replaces the one before it.
    void watch(const std::optional<FrameTarget>& source, std::function<void(QRectF)> open) override
    {
        watched.push_back(source);
        openLink = std::move(open);
    }
    void open(const FrameTarget& source, const std::optional<QRectF>& origin, Dismiss dismiss) override
    {
        opened.push_back({source, origin});
        page = true;
        ended = std::move(dismiss);
    }
    // Only counts the request. The page stays until a test calls end(), as a preview's exit takes
    // time.
    void close() override { ++closed; }
    // Drops the page without running the stored dismiss callback, so whatever the panel does after
    // a retire was started by WindowQuickLook itself.
    void retire() override
    {
        ++retired;
        page = false;
    }
    // The preview ends as its exit finishes.
    void end(const std::optional<KeptTab>& kept)
    {
        page = false;
        // Emptying the member before the call means a second end() tells nobody, and a callback
        // that opens a new preview keeps the new preview's dismiss.
        if (auto told = std::exchange(ended, nullptr))
            told(kept);
    }

    struct Opened {
        FrameTarget source;
        std::optional<QRectF> origin;
    };
    bool page = false;
    std::vector<std::optional<FrameTarget>> watched;
    std::function<void(QRectF)> openLink;
    std::vector<Opened> opened;
    Dismiss ended;
    int closed = 0;
    int retired = 0;
};

// Puts a WindowQuickLook between the fixture's panel presentation and the fake preview. Its view
// of the window comes through lambdas that read the members below at each call, so a test changes
// now, free or canFocusKept in the middle of a sequence and the next question gets the new answer.
class WindowQuickLookTest : public commandbar::testing::PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so without this
        // check the rest would run on a fixture that is half built.
        if (HasFatalFailure())
            return;
        // With these values the focused frame is a source and commands are accepted. Tests take
        // single values away to see what stops.
        now.runtimeStarted = true;
        now.manualFrames = true;
        now.view.displayedTheme = true;
        now.focusedWebpage = focused;
        WindowQuickLook::Window window;
        window.panel = presentation.get();
        window.bridge = [this] { return &bridge; };
        window.snapshot = [this] { return now; };
        window.windowFree = [this] { return free; };
        window.focusKeptFrame = [this](const library::FrameIdentity& kept, const FrameTarget& from) {
            focusedKept.push_back({kept, from});
            return canFocusKept;
        };
        window.switchFocusFrame = [this](const FrameTarget& target) { switched.push_back(target); };
        window.presentOpenedTab = [this](const library::FrameIdentity& tab) { told.push_back(tab); };
        // Posted steps wait until a test runs turns, which lets it look at the state between a
        // call and its deferred effect.
        window.post = [this](std::function<void()> step) { turns.post(std::move(step)); };
        quickLook = std::make_unique<WindowQuickLook>(std::move(window));
        quickLook->attach(&preview);
    }
    void TearDown() override
    {
        // It was given the raw presentation pointer, so it is destroyed before the base fixture's
        // teardown.
        quickLook.reset();
        PanelFixture::TearDown();
    }
    // Arms the watcher and holds a link of the focused page.
    void holdALink(QRectF box = QRectF(10, 20, 160, 120))
    {
        quickLook->watchLinkShortcut(true);
        // A failure here leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(preview.openLink);
        preview.openLink(box);
    }
    // Turns the panel's source into a FrameTarget so that it compares directly with focused; it is
    // empty when the panel holds no quick look.
    std::optional<FrameTarget> panelQuickLook() const
    {
        const auto look = presentation->quickLookSource();
        return look ? std::optional<FrameTarget>(FrameTarget {look->plenix, look->frame}) : std::nullopt;
    }

    const FrameTarget focused {1, 5};
    const library::FrameIdentity keptID {library::Uuid::random()};
    WindowSnapshot now;
    // The answer of windowFree. When false, the watcher is handed no source even though a frame is
    // in focus.
    bool free = true;
    // What focusKeptFrame reports back: whether focus could move to the kept tab.
    bool canFocusKept = true;
    FakeQuickLook preview;
    std::vector<std::pair<library::FrameIdentity, FrameTarget>> focusedKept;
    std::vector<FrameTarget> switched;
    std::vector<library::FrameIdentity> told;
    std::unique_ptr<WindowQuickLook> quickLook;
};

// The held link's box travels unchanged to the preview as its origin, and the panel counts as
// visible at once, before any animation run is completed.
TEST_F(WindowQuickLookTest, AHeldLinkOpensTheFramesQuickLookInThePanelAndASecondOpenIsIgnored)
{
    holdALink();
    ASSERT_EQ(preview.watched.size(), 1u);
    EXPECT_EQ(preview.watched.front(), focused);
    ASSERT_EQ(preview.opened.size(), 1u);
    EXPECT_EQ(preview.opened[0].source, focused);
    EXPECT_EQ(preview.opened[0].origin, QRectF(10, 20, 160, 120));
    EXPECT_EQ(panelQuickLook(), focused);
    EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::visible);
    EXPECT_TRUE(presentation->blocksSourceInput());

    // While it is up the frame is no source: neither the link nor the menu opens another.
    preview.openLink(QRectF(0, 0, 5, 5));
    quickLook->openQuickLook(focused, std::nullopt);
    EXPECT_EQ(preview.opened.size(), 1u);
    // The command is still returned, only disabled, so the menu can keep its item.
    const auto command = quickLook->quickLookPreview();
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->isEnabled);
}

TEST_F(WindowQuickLookTest, TheWatcherGetsNoSourceWhenInactiveOrNotFreeAndAStaleWatcherOpensNothing)
{
    // Being inactive and being not free are separate reasons for an empty source. Both calls hand
    // it on although it did not change; only rearm() skips an unchanged source.
    quickLook->watchLinkShortcut(false);
    free = false;
    quickLook->watchLinkShortcut(true);
    ASSERT_EQ(preview.watched.size(), 2u);
    EXPECT_EQ(preview.watched[0], std::nullopt);
    EXPECT_EQ(preview.watched[1], std::nullopt);
    preview.openLink(QRectF(0, 0, 5, 5));
    EXPECT_TRUE(preview.opened.empty());

    free = true;
    quickLook->watchLinkShortcut(true);
    // The callback armed for frame 5 is kept so that it can fire after focus has gone to frame 6.
    // It has to open neither frame: the link it stands for belongs to a page no longer in focus.
    const auto armed = preview.openLink;
    // Focus moved to another frame before the link was held; re-arming follows the move.
    now.focusedWebpage = FrameTarget {1, 6};
    armed(QRectF(0, 0, 5, 5));
    EXPECT_TRUE(preview.opened.empty());
    quickLook->rearm();
    // Two empty sources and frame 5 make three. Frame 6 becomes the fourth entry only when the
    // posted step runs.
    EXPECT_EQ(preview.watched.size(), 3u) << "re-arming waits for the next turn";
    turns.runUntilIdle();
    EXPECT_EQ(preview.watched.back(), (FrameTarget {1, 6}));
    quickLook->rearm();
    turns.runUntilIdle();
    EXPECT_EQ(preview.watched.size(), 4u) << "an unchanged source is not handed again";
}

TEST_F(WindowQuickLookTest, TheMenusCommandOpensTheFixturePreviewWithoutAnOrigin)
{
    const auto command = quickLook->quickLookPreview();
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->isEnabled);
    command->perform();
    ASSERT_EQ(preview.opened.size(), 1u);
    EXPECT_EQ(preview.opened[0].origin, std::nullopt);
    now.focusedWebpage.reset();
    preview.end(std::nullopt);
    // The last run is the closing one. Completing it hides the panel, so the disabled command
    // below comes from the missing frame and not from a panel still in the way.
    animator->complete(animator->runs.size() - 1);
    EXPECT_FALSE(quickLook->quickLookPreview()->isEnabled) << "no frame in focus mode";
}

TEST_F(WindowQuickLookTest, EachEndingClosesThePanelAndRunsItsFollowUpOnceThePanelHasGone)
{
    // The last three numbers count calls to focusKeptFrame, switchFocusFrame and presentOpenedTab,
    // in that order.
    struct Row {
        const char* name;
        std::optional<Disposition> kept;
        bool canFocusKept;
        bool acceptsCommands;
        bool leavesFocusWhileClosing;
        bool restoresFocus;
        int focusKeptCalls;
        int switches;
        int feedbacks;
    };
    // A tab kept in the background is only announced: 0, 0, 1. One kept full screen first asks for
    // focus, and success ends it: 1, 0, 0. If focus is refused, the window switches back to the
    // source frame and announces the tab: 1, 1, 1. If commands are not accepted either, nothing
    // follows the refusal: 1, 0, 0.
    const Row rows[] = {
        {"closed", std::nullopt, true, true, false, true, 0, 0, 0},
        {"kept in the background", Disposition::background, true, true, false, true, 0, 0, 1},
        {"kept full screen, focus moves to it", Disposition::fullScreen, true, true, false, false, 1, 0, 0},
        {"kept full screen, not focusable", Disposition::fullScreen, false, true, false, false, 1, 1, 1},
        {"kept full screen, no commands now", Disposition::fullScreen, false, false, false, false, 1, 0, 0},
        {"kept, focus left while closing", Disposition::background, true, true, true, true, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so the snapshot and the records start afresh here. The row
        // before has completed its closing, which leaves the panel hidden and able to open again.
        now = {};
        now.runtimeStarted = true;
        now.manualFrames = true;
        now.view.displayedTheme = true;
        now.focusedWebpage = focused;
        canFocusKept = row.canFocusKept;
        focusedKept.clear();
        switched.clear();
        told.clear();
        animator->runs.clear();

        holdALink();
        ASSERT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::visible);
        std::optional<ContentQuickLook::KeptTab> kept;
        if (row.kept)
            kept = ContentQuickLook::KeptTab {keptID, *row.kept};
        preview.end(kept);
        ASSERT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::closing);
        // Giving focus back rides the quick look's own motion; without it the plain one.
        EXPECT_EQ(animator->runs.back().motion,
            row.restoresFocus ? PanelAnimator::Motion::quickLook : PanelAnimator::Motion::emphasis);
        EXPECT_TRUE(told.empty() && focusedKept.empty()) << "nothing follows before the panel has gone";
        // These changes fall between the preview's end and the panel's, so the follow-up has to go
        // by the window's state at completion. Focus lost in that gap drops the announcement a
        // background tab would otherwise get.
        if (row.leavesFocusWhileClosing)
            now.focusedWebpage.reset();
        if (!row.acceptsCommands)
            now.runtimeStarted = false;
        animator->complete(animator->runs.size() - 1);
        EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::hidden);
        EXPECT_EQ(static_cast<int>(focusedKept.size()), row.focusKeptCalls);
        if (!focusedKept.empty()) {
            EXPECT_EQ(focusedKept[0].first, keptID);
            EXPECT_EQ(focusedKept[0].second, focused);
        }
        EXPECT_EQ(static_cast<int>(switched.size()), row.switches);
        // The switch goes to the frame the quick look came from, not to the kept tab.
        if (!switched.empty()) {
            EXPECT_EQ(switched[0], focused);
        }
        ASSERT_EQ(static_cast<int>(told.size()), row.feedbacks);
        if (!told.empty()) {
            EXPECT_EQ(told[0], keptID);
        }
    }
}

TEST_F(WindowQuickLookTest, LeavingTheFrameRetiresItsQuickLookAndClosesThePanelWithoutGivingFocusBack)
{
    holdALink();
    quickLook->focusChanged();
    EXPECT_EQ(preview.retired, 0) << "the same frame is still in focus";
    now.focusedWebpage.reset();
    // The fake's retire() runs no dismiss callback, so the closing seen below is started by
    // focusChanged(). It uses the plain motion because the frame that would get focus back has
    // been left.
    quickLook->focusChanged();
    EXPECT_EQ(preview.retired, 1);
    EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::closing);
    EXPECT_EQ(animator->runs.back().motion, PanelAnimator::Motion::emphasis);
    // A quick look stays disabled for the board until its panel is hidden.
    EXPECT_TRUE(presentation->blocksSourceInput());
    animator->complete(animator->runs.size() - 1);
    EXPECT_FALSE(presentation->blocksSourceInput());
}

TEST_F(WindowQuickLookTest, AFramesQuickLookMayOpenAgainWhileItsLastOneIsStillClosing)
{
    holdALink();
    const std::int64_t first = presentation->generation();
    preview.end(std::nullopt);
    ASSERT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::closing);
    EXPECT_EQ(quickLook->linkShortcutSource(), std::nullopt) << "the link shortcut waits for the panel to hide";
    quickLook->openQuickLook(focused, QRectF(1, 2, 3, 4));
    EXPECT_EQ(preview.opened.size(), 2u);
    EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::visible);
    // The generation rises with the new opening, which sets it apart from the one whose closing
    // was cut short.
    EXPECT_GT(presentation->generation(), first);
    // The earlier closing's completion belongs to an older opening and does nothing now.
    animator->complete(0);
    EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::visible);
}

TEST_F(WindowQuickLookTest, ClosingReachesThePreviewOnlyWhileThePanelShowsAQuickLook)
{
    // With the panel hidden the request is dropped, not saved up: a saved one would make the count
    // 2 after the second close.
    quickLook->close();
    EXPECT_EQ(preview.closed, 0);
    holdALink();
    quickLook->close();
    EXPECT_EQ(preview.closed, 1);
}

} // namespace
} // namespace plenix::window::content
