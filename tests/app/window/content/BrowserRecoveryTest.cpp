// The recovery notices as a view: the 8-second wait for a pending load on an injected clock,
// buttons that act on the state of their press, labels found by their ids.

#include "app/window/content/BrowserRecovery.h"

#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTooltip.h"
#include "app/uikit/ViewEnvironment.h"
#include "platform/qt/MainQueue.h"
#include "tests/app/uikit/UikitTestSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using namespace std::chrono_literals;

// Stands in for the window as the source of the notices. It keeps one callback, the last one given
// to observe, and returns no tokens, so the link to the view is just the copy in `changed`.
class FakeSource final : public RecoverySource {
public:
    RecoveryInputs state;
    std::vector<RecoveryNotice> performed;
    std::function<void()> changed;

    RecoveryInputs inputs() const override { return state; }
    std::vector<library::ObservationToken> observe(std::function<void()> notify) override
    {
        changed = std::move(notify);
        return {};
    }
    void perform(const RecoveryNotice& notice) override { performed.push_back(notice); }
    // Edits the state first and notifies second, because the listener may read inputs() during the
    // call and has to find the new values there. Before a view has called observe there is no
    // callback, and the edit is then silent.
    void set(const std::function<void(RecoveryInputs&)>& change)
    {
        change(state);
        if (changed)
            changed();
    }
};

// Every load shares the same target and the same 42, so two of them can differ in phase, in
// generation and in the text that follows from the phase. Tests tell a load that moved on from one
// that was merely restarted by changing just one of these.
PendingLoad load(PendingLoad::Phase phase, std::uint64_t generation = 1)
{
    return PendingLoad {FrameTarget {3, 7}, 42, generation, phase,
        phase == PendingLoad::Phase::queued ? "In line." : ""};
}

class BrowserRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 600);
        // Ties the chrome clock of the window to the fake timers, so that the 8-second wait passes
        // through clock.advance and not in real time.
        uikit::setChromeClock(&window, uikit::ChromeClock {&timers, &platform::MainQueue::executor()});
        source.state.runtimeStarted = true;
        recovery = new BrowserRecovery(source, &window);
        recovery->setTheme(uikit::testing::presetTheme(themes::ThemeMode::dark));
        recovery->place(window.rect(), 58);
    }

    // findChildren also returns hidden children, so an empty list means that the labels have left
    // the tree, not that they are invisible. A withdrawn label has to be gone by the time the call
    // that withdrew it returns, since no event loop runs in between.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> ids;
        for (auto* label : recovery->findChildren<uikit::ChromeTooltipLabel*>())
            ids.push_back(label->objectName().toStdString());
        return ids;
    }
    // Gives null when no label has that object name, which is why tests assert on the pointer
    // before they read its content.
    uikit::ChromeTooltipLabel* label(const char* id) const
    {
        return recovery->findChild<uikit::ChromeTooltipLabel*>(QString::fromLatin1(id));
    }

    // The timer service is built on the clock, so the clock has to be declared first. Members are
    // destroyed in reverse order, which also keeps the clock alive until the timers are gone.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    QWidget window;
    FakeSource source;
    BrowserRecovery* recovery = nullptr;
};

// On the test's time line the load opens at 0 s and is told at 8 s, changes phase at 9 s, is still
// untold at 16.999 s and is told again at 17 s. A wait that kept running from 0 s would show the
// second notice too early.
TEST_F(BrowserRecoveryTest, ALoadIsToldAfterEightUnchangedSecondsAndEveryChangeStartsTheWaitAgain)
{
    source.set([](RecoveryInputs& in) { in.browsingLoad = load(PendingLoad::Phase::opening); });
    clock.advance(7s);
    EXPECT_TRUE(shown().empty());
    clock.advance(1s);
    ASSERT_NE(label("page.loading"), nullptr);
    EXPECT_EQ(label("page.loading")->content().text, QStringLiteral("Plenix is still opening this page."));
    EXPECT_EQ(label("page.loading")->content().action->title, QStringLiteral("Stop"));

    // Navigating at 9 s withdraws it at once; the new phase is told 8 s later.
    clock.advance(1s);
    source.set([](RecoveryInputs& in) { in.browsingLoad = load(PendingLoad::Phase::navigating); });
    EXPECT_TRUE(shown().empty());
    clock.advance(7999ms);
    EXPECT_TRUE(shown().empty());
    clock.advance(1ms);
    ASSERT_NE(label("page.loading"), nullptr);
    EXPECT_EQ(label("page.loading")->content().text, QStringLiteral("The website is still loading."));

    // Stop acts on the load it was shown for.
    label("page.loading")->actionButton()->click();
    ASSERT_EQ(source.performed.size(), 1u);
    EXPECT_EQ(source.performed[0].action->effect, RecoveryEffect::stopLoad);
    // The captured load must be the navigating one. Had the button kept the load from the first
    // notice, the phase would be opening and the comparison would fail.
    EXPECT_EQ(source.performed[0].action->captured, load(PendingLoad::Phase::navigating));

    // The load ends: the notice leaves with it.
    source.set([](RecoveryInputs& in) { in.browsingLoad.reset(); });
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(recovery->delayed().has_value());
}

TEST_F(BrowserRecoveryTest, AQueuedLoadIsToldAtOnceAndItsCancelCarriesTheLoadItWasMadeFor)
{
    source.set([](RecoveryInputs& in) { in.browsingLoad = load(PendingLoad::Phase::queued); });
    ASSERT_NE(label("page.waiting"), nullptr);
    EXPECT_EQ(label("page.waiting")->content().text, QStringLiteral("In line."));
    // The QPointer turns null if the button is destroyed, so the assertion below checks a live
    // widget and not a dangling address.
    QPointer<QPushButton> cancel = label("page.waiting")->actionButton();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    ASSERT_EQ(source.performed.size(), 1u);
    EXPECT_EQ(source.performed[0].action->captured, load(PendingLoad::Phase::queued));
    // A press that arrives once the load moved on does nothing.
    const auto stalePress = label("page.waiting")->content().action->perform;
    // Phase and text stay the same and just the generation goes from 1 to 2, so the press can be
    // recognised as stale by nothing but the generation.
    source.set([](RecoveryInputs& in) { in.browsingLoad = load(PendingLoad::Phase::queued, 2); });
    stalePress();
    EXPECT_EQ(source.performed.size(), 1u);
    // A queued wait is no delay: nothing else appears later.
    clock.advance(8s);
    EXPECT_EQ(shown(), (std::vector<std::string> {"page.waiting"}));
}

TEST_F(BrowserRecoveryTest, NoThemeShowsNothingAndLabelsAreFoundByTheirIds)
{
    source.set([](RecoveryInputs& in) {
        in.library = RecoveryInputs::Library {};
        in.library->persistenceError = "Could not save: database or disk is full";
    });
    ASSERT_NE(label("save"), nullptr);
    EXPECT_EQ(label("save")->content().action->title, QStringLiteral("Retry Save"));
    // Above the dock: its bottom 58 + 16 from the bottom of the area.
    EXPECT_EQ(recovery->geometry().bottom() + 1, window.height() - 74);
    EXPECT_LE(recovery->width(), 420);

    // Taking the theme away removes the labels but leaves the source as it is. The notice
    // therefore returns with the next theme although the source reports no change in between.
    recovery->setTheme(std::nullopt);
    EXPECT_TRUE(shown().empty());
    recovery->setTheme(uikit::testing::presetTheme());
    EXPECT_EQ(shown(), (std::vector<std::string> {"save"}));
}

} // namespace
} // namespace plenix::window::content
