/*
 * Checks which notice a window shows, for how long, and what its button does. Tests put a notice
 * into the model and read the label that the view makes from it; time moves only through
 * advance(), which steps a fake clock and then runs the work that fell due. Hovering, a screen
 * reader, missing callbacks and an unpresented view each change whether or how long a notice
 * stays. Button clicks go back through the callbacks, which the fixture records.
 */
#include "app/bookmarks/WindowFeedback.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/uikit/UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::bookmarks {
namespace {

using namespace std::chrono_literals;

class FeedbackIslandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view is given no clock of its own and takes it from the window, so this must come
        // before island().
        uikit::setChromeClock(&window, uikit::ChromeClock {&timers, &loop});
        uikit::setBrowserTheme(&window, uikit::testing::presetTheme());
        window.resize(900, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Passing false leaves each callback empty, which decides what notices the view may show.
    // Otherwise they count or record their calls for the tests.
    WindowFeedback* island(bool callbacks = true)
    {
        WindowFeedback::Callbacks given;
        if (callbacks) {
            given.switchToTab = [this](const FrameIdentity&) { ++switched; };
            given.reopenSource = [this](const library::TabSource&) { ++reopened; };
            given.undoBranch = [this](const Uuid& id) { undone.push_back(id); };
            given.showBlocker = [this](const FrameIdentity&, std::uint64_t epoch) { shownEpochs.push_back(epoch); };
        }
        // The window is the parent and owns the view, so tests do not delete it.
        auto* made = new WindowFeedback(model, std::move(given), &window);
        made->setTrailingInset(16);
        // A function instead of a value, so the view reads the fixture's flag when it asks.
        made->setScreenReader([this] { return screenReader; });
        made->setArea(window.rect());
        made->show();
        return made;
    }
    // Moving the clock only makes timers due. Their callbacks wait in the executor until it is
    // run, so both steps are needed before a test looks at the view.
    void advance(platform::Duration by)
    {
        clock.advance(by);
        loop.runUntilIdle();
    }
    // Sends the events straight to the label, so the result does not depend on where the real
    // pointer is. The label must exist, so a notice has to be showing first.
    static void hover(WindowFeedback* view, bool entering)
    {
        ASSERT_TRUE(view->label());
        if (entering) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(view->label(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view->label(), &leave);
        }
    }
    // Gives "(none)" when there is no label, so a missing notice is not confused with an empty
    // text.
    std::string shown(WindowFeedback* view) const
    {
        return view->label() ? view->label()->content().text.toStdString() : std::string("(none)");
    }

    platform::FakeClock clock;
    // Uses the clock above, so it has to be declared after it and is destroyed before it.
    platform::TimerService timers {clock};
    platform::ManualExecutor loop;
    QWidget window;
    BookmarkAdditionPresentation model;
    bool screenReader = false;
    int switched = 0;
    int reopened = 0;
    std::vector<Uuid> undone;
    std::vector<std::uint64_t> shownEpochs;
};

SavedDownloadFile saved()
{
    return SavedDownloadFile {"/downloads/report.pdf", {1, 7, 0, 0}, "/downloads"};
}

TEST_F(FeedbackIslandTest, ACopiedAddressGoesAfterThreeSecondsAndLetsClicksThrough)
{
    WindowFeedback* view = island();
    model.replace(Feedback::copiedURL(Uuid::random()));
    EXPECT_EQ(shown(view), "Copied current URL");
    EXPECT_EQ(view->label()->objectName(), "window.feedback");
    EXPECT_EQ(view->label()->shownLines(), QStringList {QStringLiteral("Copied current URL")});
    // Without a button there is nothing to press, so the mouse goes through to what lies below and
    // no action region is reported.
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(view->actionRegion());
    advance(2900ms);
    EXPECT_EQ(shown(view), "Copied current URL");
    // Copying again starts the three seconds over.
    model.replace(Feedback::copiedURL(Uuid::random()));
    // 5.8 s have passed since the first copy but 2.9 s since the second, so the notice still
    // shows. The next 200 ms bring the second to 3.1 s and end it.
    advance(2900ms);
    EXPECT_EQ(shown(view), "Copied current URL");
    advance(200ms);
    EXPECT_EQ(shown(view), "(none)");
}

TEST_F(FeedbackIslandTest, HoveringADownloadNoticePausesItUntilThePointerLeaves)
{
    WindowFeedback* view = island();
    model.presentSavedDownload(saved(), Uuid::random());
    ASSERT_EQ(shown(view), "Download complete");
    ASSERT_TRUE(view->label()->actionButton());
    EXPECT_EQ(view->label()->actionButton()->text(), "Open in File Manager");
    // A notice with a button must take the mouse itself, the opposite of the copied address.
    EXPECT_FALSE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(view->actionRegion());
    // The bubble itself in the host's coordinates, without the inset above it.
    EXPECT_EQ(*view->actionRegion(),
        view->label()->bubbleRect().toAlignedRect().translated(view->label()->pos() + view->pos()));
    EXPECT_GE(view->actionRegion()->top(), WindowFeedback::topInset);
    advance(5s);
    hover(view, true);
    // Ten seconds have passed by now, half of them under the pointer, and the notice must still be
    // there.
    advance(5s);
    EXPECT_EQ(shown(view), "Download complete");
    hover(view, false);
    // Time under the pointer does not count: the notice lasts 5.9 s after the pointer leaves and
    // is gone at 6.1 s.
    advance(5900ms);
    EXPECT_EQ(shown(view), "Download complete");
    advance(200ms);
    EXPECT_EQ(shown(view), "(none)");
}

TEST_F(FeedbackIslandTest, WithAScreenReaderOnlyNoticesWithAnActionStay)
{
    screenReader = true;
    WindowFeedback* view = island();
    model.replace(Feedback::branchTidied(Uuid::random()));
    // A tidied branch offers an undo, and someone using a screen reader needs time to reach it, so
    // even a minute does not end it.
    advance(60s);
    EXPECT_EQ(shown(view), "Branch tidied");
    // This one has no button to reach and goes after its three seconds as usual.
    model.replace(Feedback::inputNotice(Uuid::random(), "No clear space nearby"));
    advance(3100ms);
    EXPECT_EQ(shown(view), "(none)");
}

TEST_F(FeedbackIslandTest, WithoutCallbacksTabArchiveAndBranchNoticesDoNotShow)
{
    WindowFeedback* view = island(false);
    const Feedback hidden[] = {
        Feedback::tabOpened(FrameIdentity {}),
        Feedback::archivedSource(Uuid::random(), library::TabSource {1, {}, "Docs", std::nullopt}),
        Feedback::branchTidied(Uuid::random()),
        Feedback::branchBlocked(Uuid::random(), FrameIdentity {}, "Notes", 2),
    };
    for (const Feedback& notice : hidden) {
        // An opened tab enters the model through its own call, which takes the frame; the other
        // kinds simply replace the current notice.
        if (notice.kind == Feedback::Kind::tabOpened)
            model.presentOpenedTab(*notice.frame, 1);
        else
            model.replace(notice);
        EXPECT_EQ(shown(view), "(none)") << notice.text();
        // No timer runs for a notice the island does not show.
        advance(10s);
        // The model still holds the notice after ten seconds: hiding it in the view neither
        // dismisses it nor starts its time.
        EXPECT_TRUE(model.feedback()) << notice.text();
    }
    // A download needs none of the callbacks, so the same view shows it.
    model.presentSavedDownload(saved(), Uuid::random());
    EXPECT_EQ(shown(view), "Download complete");
}

TEST_F(FeedbackIslandTest, AnnouncesTheNoticeWithItsAction)
{
    screenReader = true;
    WindowFeedback* view = island();
    model.presentSavedDownload(saved(), Uuid::random());
    model.replace(Feedback::inputNotice(Uuid::random(), "Couldn’t place this tab."));
    // The button's text follows the notice after a comma, and a notice without a button is read
    // out alone. Both are announced in order, though the second replaced the first at once.
    const std::vector<QString> expected {QStringLiteral("Download complete, Open in File Manager"),
        QStringLiteral("Couldn’t place this tab.")};
    EXPECT_EQ(view->announcer()->announced(), expected);
}

TEST_F(FeedbackIslandTest, ActionsDismissTheirNoticeThenAct)
{
    WindowFeedback* view = island();
    const Uuid tidy = Uuid::random();
    model.replace(Feedback::branchTidied(tidy));
    EXPECT_EQ(view->label()->objectName(), "window.tidyBranch");
    // One click passes on the id of this very notice and empties the model, so the undo cannot be
    // pressed again.
    QTest::mouseClick(view->label()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, std::vector<Uuid> {tidy});
    EXPECT_FALSE(model.feedback());

    model.replace(Feedback::branchBlocked(Uuid::random(), FrameIdentity {}, "Notes", 9));
    EXPECT_EQ(shown(view), "Notes blocks this branch");
    QTest::mouseClick(view->label()->actionButton(), Qt::LeftButton);
    // The epoch given with the notice, 9, reaches the callback unchanged.
    EXPECT_EQ(shownEpochs, std::vector<std::uint64_t> {9});

    // An action made for a notice that is gone does nothing.
    model.replace(Feedback::branchTidied(Uuid::random()));
    // Made while the tidied branch is current and run after another notice has taken its place.
    // The action must check that its notice is still the one in the model: it neither undoes
    // anything, leaving the count at 1, nor dismisses the newer notice.
    auto stale = view->action(*model.feedback());
    model.replace(Feedback::copiedURL(Uuid::random()));
    stale->perform();
    EXPECT_EQ(undone.size(), 1u);
    EXPECT_EQ(shown(view), "Copied current URL");
}

TEST_F(FeedbackIslandTest, HoldingAnOpenedTabKeepsNewerNoticesBehindIt)
{
    WindowFeedback* view = island();
    const FrameIdentity tab;
    model.presentOpenedTab(tab, 1);
    // From here the opened tab is held, so the copied address reaches the model but waits for its
    // turn on screen.
    hover(view, true);
    model.replace(Feedback::copiedURL(Uuid::random()));
    EXPECT_EQ(shown(view), "Opened in background");
    // The tab is gone while its notice is still held. The text stays under the pointer, but the
    // button is turned off so that a click cannot switch to a missing tab.
    model.dismissOpenedTab(tab);
    EXPECT_FALSE(view->label()->actionButton()->isEnabled());
    QTest::mouseClick(view->label()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(switched, 0);
    // Leaving ends the hold, and the waiting notice appears without being sent again.
    hover(view, false);
    EXPECT_EQ(shown(view), "Copied current URL");
}

TEST_F(FeedbackIslandTest, NotPresentedShowsAndTimesNothing)
{
    WindowFeedback* view = island();
    view->setPresented(false);
    model.replace(Feedback::copiedURL(Uuid::random()));
    EXPECT_EQ(shown(view), "(none)");
    // Longer than the three seconds this notice would last on screen. It survives because its time
    // does not run while the view is not presented.
    advance(10s);
    EXPECT_TRUE(model.feedback());
    view->setPresented(true);
    EXPECT_EQ(shown(view), "Copied current URL");
}

TEST_F(FeedbackIslandTest, TheNoticeSitsTopTrailingAndBelowTheIslandWhenTheyMeet)
{
    WindowFeedback* view = island();
    model.replace(Feedback::inputNotice(Uuid::random(), "Close a window before opening another."));
    // The bubble's rectangle is relative to the label, so the label's position is added to compare
    // it with the window's edges.
    const QRectF free = view->label()->bubbleRect().translated(view->label()->pos());
    // The right edge lies at 900 - 16 = 884, the window's width less the trailing inset. One pixel
    // of tolerance allows for rounding.
    EXPECT_NEAR(free.right(), 900 - 16, 1);
    EXPECT_NEAR(free.top(), WindowFeedback::topInset, 1);
    // This island reaches the bubble's place, so the notice moves down by 38 + 14 = 52 below its
    // usual top instead of covering it.
    view->setIsland(WindowFeedbackLayout::Island {800, 38, 14});
    const QRectF below = view->label()->bubbleRect().translated(view->label()->pos());
    EXPECT_NEAR(below.top(), WindowFeedback::topInset + 38 + 14, 1);
}

} // namespace
} // namespace plenix::bookmarks
