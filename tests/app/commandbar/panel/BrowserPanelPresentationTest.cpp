// The panel's phase machine over a fake bridge, a real window whose state the test sets, and an
// animation runner completed by hand: one table of the transitions and their guards.

#include "app/commandbar/panel/BrowserPanelPresentation.h"

#include "PanelFakes.h"

#include <QInputMethodEvent>

#include <functional>
#include <string>

namespace plenix::commandbar::testing {
namespace {

using Phase = BrowserPanelPresentation::Phase;

// Adds a way to start over within one test, and short forms of the steps that the rows repeat.
class PanelPhases : public PanelFixture {
protected:
    // A presentation of its own for each row, over the same window.
    void fresh()
    {
        // The order matters: the old presentation goes first, then both queues are drained, and
        // only then are the fakes replaced. A step left over from one row would otherwise run
        // against the next row's fakes.
        presentation.reset();
        main.runUntilIdle();
        turns.runUntilIdle();
        bridge = FakePanelBridge {};
        // Assigning a new fake has just cleared these two, so they have to be connected again.
        bridge.host = host;
        bridge.shown = &window;
        libraryFake = FakePanelLibrary {};
        // Rows index the runs or expect none, so those of earlier rows must be gone.
        animator->runs.clear();
        BrowserPanelPresentation::Services services;
        services.sessions = {&main, &pool};
        // Reads the fixture's pointer at each call, so a row can move the mouse by changing that
        // member.
        services.pointer = [this] { return pointer; };
        // Deferred steps wait in this queue until a row pumps it, which lets a row look at the
        // state before and after the next turn.
        services.post = [this](std::function<void()> step) { turns.post(std::move(step)); };
        services.animator = animator;
        presentation = std::make_unique<BrowserPanelPresentation>(std::move(services));
    }
    // Takes the panel from opening to visible, as opening alone stops at the first phase. A failed
    // assertion leaves only this helper; the calling row goes on.
    void openShown(const BrowserPanelPresentation::Invocation& invocation)
    {
        open(invocation);
        presentation->reveal(false);
        ASSERT_EQ(presentation->phase(), Phase::visible);
    }
    // The generation is passed in, not read from the presentation, so that a row can submit with
    // an outdated one.
    void submit(const CommandBarIntent& intent, std::int64_t generation)
    {
        presentation->submit(intent, generation, &libraryFake, bridge, false, nullptr, nullptr);
    }
    // A non-empty preedit starts a composition and an empty one ends it. sendEvent delivers at
    // once, so the state has changed when this returns.
    static void compose(QWidget* editor, const QString& preedit)
    {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(editor, &event);
    }
};

const CommandBarIntent openURL {CommandBarIntent::OpenURL {"https://example.org/"}};

// Each row drives its own new presentation, so phases and counters start from hidden and zero, and
// expected values can be absolute.
TEST_F(PanelPhases, EveryTransitionKeepsToItsGuards)
{
    struct Row {
        const char* rule;
        std::function<void()> run;
    };
    const BrowserPanelPresentation::QuickLook look {1, 5};
    const std::vector<Row> rows {
        {"opening twice only raises the focus request",
            [&] {
        open(newTab);
        EXPECT_EQ(presentation->phase(), Phase::opening);
        // The second call neither starts over nor changes the phase: the generation stays 1 and
        // the focus request goes from 0 to 1.
        open(newTab);
        EXPECT_EQ(presentation->generation(), 1);
        EXPECT_EQ(presentation->focusRequest(), 1);
        EXPECT_EQ(presentation->phase(), Phase::opening);
         }},
        {"quick look while the bar is open is ignored",
            [&] {
        openShown(newTab);
        // The bar wins over the quick look without even a focus request, unlike a second opening
        // of the bar itself.
        open(look);
        EXPECT_EQ(presentation->invocation(), BrowserPanelPresentation::Invocation(newTab));
        EXPECT_EQ(presentation->generation(), 1);
        EXPECT_EQ(presentation->focusRequest(), 0);
         }},
        {"a window that is not key, shows a sheet or runs a modal opens nothing",
            [&] {
        // Flips one flag at a time and puts it back, so each of the three conditions has to block
        // the opening by itself.
        for (bool* state : {&bridge.key, &bridge.sheet, &bridge.modal}) {
            const bool before = *state;
            *state = !before;
            open(newTab);
            *state = before;
        }
        EXPECT_EQ(presentation->phase(), Phase::hidden);
        EXPECT_EQ(presentation->generation(), 0);
        EXPECT_TRUE(bridge.overlay.empty());
         }},
        {"opening while closing raises the generation, shows at once and leaves the old completion inert",
            [&] {
        int after = 0;
        openShown(newTab);
        dismiss(true, false, [&] { ++after; });
        ASSERT_EQ(presentation->phase(), Phase::closing);
        // Remembered now because later calls may add runs; the row needs to complete exactly this
        // one after the reopening.
        const std::size_t closing = animator->runs.size() - 1;
        // No reveal is needed: opening out of the closing phase goes straight to visible, under
        // generation 2.
        open(newTab);
        EXPECT_EQ(presentation->generation(), 2);
        EXPECT_EQ(presentation->phase(), Phase::visible);
        // This completion belongs to the first generation. If it still took effect, it would hide
        // the reopened panel and run the follow-up of a close that was called off.
        animator->complete(closing);
        EXPECT_EQ(presentation->phase(), Phase::visible);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(bridge.overlay.back(), 1u);
         }},
        {"reopening the same quick look while it closes keeps its origin",
            [&] {
        openShown(look);
        const auto origin = presentation->origin();
        ASSERT_TRUE(origin);
        dismiss();
        EXPECT_EQ(presentation->origin(), origin);
        // A different quick look does not interrupt the close, whereas the same one in the next
        // call does. The origin must be the one from the first opening, as the focus has moved
        // since.
        open(BrowserPanelPresentation::QuickLook {1, 6});
        EXPECT_EQ(presentation->phase(), Phase::closing) << "another quick look waits for the close";
        open(look);
        EXPECT_EQ(presentation->phase(), Phase::visible);
        EXPECT_EQ(presentation->origin(), origin);
         }},
        {"a stale submission, a second one and one during a composition are ignored",
            [&] {
        // The field has to hold the focus before the panel opens, since the composition later in
        // this row takes place in it.
        focus(field);
        openShown(newTab);
        // Opening made the generation 1, so a submission with 0 belongs to an earlier panel and is
        // dropped.
        submit(openURL, 0);
        EXPECT_TRUE(libraryFake.submitted.empty());
        // A reopening keeps the panel open with its submission under way.
        const library::FrameIdentity frame;
        submit(CommandBarIntent {CommandBarIntent::Reopen {plenix, frame}}, 1);
        EXPECT_EQ(presentation->submittedInvocation(), std::optional<std::int64_t>(1));
        EXPECT_EQ(presentation->archiveRequest(), std::optional(plenix));
        // The generation is right this time; the submission still under way is what blocks it.
        submit(openURL, 1);
        EXPECT_TRUE(libraryFake.submitted.empty());
        // The reopening fails: the panel stays with its error, open to another try.
        turns.runUntilIdle();
        ASSERT_EQ(libraryFake.reopenings.size(), 1u);
        libraryFake.reopenings[0](library::LibraryFailure {"No archive."});
        EXPECT_EQ(presentation->submissionError(), std::optional<std::string>("No archive."));
        // A failure clears the submission and the archive request, which is what allows the next
        // attempt.
        EXPECT_FALSE(presentation->submittedInvocation());
        EXPECT_FALSE(presentation->archiveRequest());
        // A composition in the window's field holds every submission back.
        compose(field, QStringLiteral("に"));
        submit(openURL, 1);
        EXPECT_TRUE(libraryFake.submitted.empty());
        // Ending the composition is enough: the same submission with the same generation now goes
        // through and closes the panel.
        compose(field, QString());
        submit(openURL, 1);
        EXPECT_EQ(libraryFake.submitted.size(), 1u);
        EXPECT_EQ(presentation->phase(), Phase::closing);
         }},
        {"an unavailable theme keeps the panel open with its reason",
            [&] {
        libraryFake.themeChangeable = false;
        openShown(newTab);
        // The refusal keeps the generation, records the reason and asks for the focus once, so the
        // user can go on typing.
        submit(CommandBarIntent {CommandBarIntent::ChangeTheme {}}, 1);
        EXPECT_EQ(presentation->phase(), Phase::visible);
        EXPECT_EQ(presentation->submissionError(),
            std::optional<std::string>("The plenix theme is unavailable right now."));
        EXPECT_FALSE(presentation->submittedInvocation());
        EXPECT_EQ(presentation->focusRequest(), 1);
        // The next edit clears it.
        presentation->edit("a");
        EXPECT_FALSE(presentation->submissionError());
         }},
        {"an open web tab goes to the tab activation, which can give the focus back; a frame is revealed",
            [&] {
        libraryFake.selectedPlenix = plenix;
        focus(field);
        openShown(newTab);
        const library::FrameIdentity frame;
        // The true flag marks a web tab. It goes through an activation object and not a plain
        // switch, so the switches count stays 0.
        submit(CommandBarIntent {CommandBarIntent::Reveal {plenix, frame, true}}, 1);
        EXPECT_EQ(libraryFake.switches, 0);
        ASSERT_EQ(libraryFake.activations.size(), 1u);
        EXPECT_EQ(presentation->phase(), Phase::closing);
        EXPECT_TRUE(libraryFake.activations[0].valid());
        // Moves the focus away first, so that finding it in the field again proves that restore()
        // did it.
        focus(other);
        libraryFake.activations[0].restore();
        EXPECT_EQ(window.focusWidget(), field);
        // valid() is asked again after the change: it reads the window's state when called, not
        // when the activation was made.
        bridge.key = false;
        EXPECT_FALSE(libraryFake.activations[0].valid()) << "a window that is no longer key ends the switch";
        bridge.key = true;

        fresh();
        openShown(newTab);
        submit(CommandBarIntent {CommandBarIntent::Reveal {plenix, frame, false}}, 1);
        EXPECT_EQ(libraryFake.switches, 1);
        EXPECT_TRUE(libraryFake.activations.empty());

        fresh();
        // Must come after fresh(), which replaces the library fake and would wipe the failure.
        libraryFake.failure = library::LibraryFailure {"This frame is no longer open."};
        openShown(newTab);
        submit(CommandBarIntent {CommandBarIntent::Reveal {plenix, frame, true}}, 1);
        EXPECT_EQ(presentation->phase(), Phase::visible);
        EXPECT_EQ(presentation->submissionError(), std::optional<std::string>("This frame is no longer open."));
         }},
        {"a hidden dismiss skips its follow-up",
            [&] {
        int after = 0;
        // There is nothing to close, so neither an animation nor an overlay change may occur, and
        // the follow-up is dropped, not run at once.
        dismiss(true, false, [&] { ++after; });
        EXPECT_EQ(after, 0);
        EXPECT_TRUE(animator->runs.empty());
        EXPECT_TRUE(bridge.overlay.empty());
         }},
        {"an origin parked on resigning is restored once the window is key again",
            [&] {
        // The origin is taken from the focus at opening time, so this comes before openShown.
        focus(field);
        openShown(BrowserPanelPresentation::TabSwitcherPreview {});
        const auto origin = presentation->origin();
        dismiss(true, true);
        EXPECT_EQ(presentation->inactivePanelOrigin(), origin);
        // The end of the close would normally finish with the origin; a parked one has to outlast
        // it, because the window cannot take the focus yet.
        animator->complete(animator->runs.size() - 1);
        EXPECT_EQ(presentation->phase(), Phase::hidden);
        EXPECT_EQ(presentation->inactivePanelOrigin(), origin);
        focus(other);
        // Only schedules the restoration. The focus was moved to the other widget beforehand, so
        // its return to the field on the next turn can be told apart.
        presentation->restorePanelOpener(bridge, plenix);
        EXPECT_EQ(presentation->inactivePanelOrigin(), origin) << "restored on the next turn";
        turns.runUntilIdle();
        EXPECT_FALSE(presentation->inactivePanelOrigin());
        EXPECT_EQ(window.focusWidget(), field);
         }},
        {"a hover at the pointer of the last keyboard selection is ignored",
            [&] {
        openShown(BrowserPanelPresentation::Preview {});
        CommandBarSession& session = presentation->session();
        // Stops the row before rows[2] is read out of range.
        ASSERT_GE(session.list().rows.size(), 3u);
        // Also notes where the pointer is. Until it moves, a hover is taken as the list sliding
        // under a resting mouse and leaves the highlight alone.
        presentation->moveSelection(1);
        const auto highlighted = session.highlighted();
        const auto third = session.list().rows[2].id();
        ASSERT_NE(highlighted, third);
        presentation->hover(third);
        EXPECT_EQ(session.highlighted(), highlighted);
        // Any row under the pointer counts again once the position differs from the noted one,
        // here by 30 downwards.
        pointer += QPointF(0, 30);
        presentation->hover(third);
        EXPECT_EQ(session.highlighted(), std::optional(third));
        EXPECT_FALSE(presentation->pointerAtKeyboardSelection());
         }},
        {"in private mode the sessions stay untouched",
            [&] {
        // The typed text is kept apart as the private initial query, so the shared session's query
        // stays empty. Detaching then clears it.
        open(newTab, "typed", true);
        EXPECT_EQ(presentation->privateInitialQuery(), "typed");
        EXPECT_EQ(presentation->destinations().query(), "");
        EXPECT_FALSE(presentation->pointerAtKeyboardSelection());
        presentation->detach(bridge, false);
        EXPECT_EQ(presentation->privateInitialQuery(), "");
         }},
        {"overlay input goes 1, then 2 or 1 while closing, then 0",
            [&] {
        openShown(newTab);
        dismiss();
        animator->complete(animator->runs.size() - 1);
        openShown(look);
        dismiss();
        animator->complete(animator->runs.size() - 1);
        openShown(newTab);
        dismiss(false, false, [] {});
        animator->complete(animator->runs.size() - 1);
        // Three openings of three values each. The bar closed by a plain dismiss gives 1, 2, 0.
        // The quick look gives 1, 1, 0, and so does the bar when it is dismissed with a first
        // argument of false and a follow-up.
        EXPECT_EQ(bridge.overlay, (std::vector<std::uint32_t> {1, 2, 0, 1, 1, 0, 1, 1, 0}));
         }},
        {"a page holding the keyboard gives it up as the panel opens",
            [&] {
        bridge.pageFocused = true;
        open(newTab);
        // The page's hold on the keyboard is released on opening, before the panel is revealed,
        // and dismissing hands the keyboard to the host.
        EXPECT_EQ(bridge.responderCleared, 1);
        dismiss(false);
        EXPECT_EQ(bridge.hostFocused, 1) << "the plenix takes the keyboard back";
         }},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // Runs inside the trace, so a failure while setting up is reported under the rule's name
        // as well.
        fresh();
        row.run();
    }
}

// Counts signals, not values: setting a field to what it already holds must stay silent.
TEST_F(PanelPhases, FieldsNotifyOnlyOnARealChange)
{
    int phases = 0, errors = 0, generations = 0;
    QObject::connect(presentation.get(), &BrowserPanelPresentation::phaseChanged, [&] { ++phases; });
    QObject::connect(presentation.get(), &BrowserPanelPresentation::submissionErrorChanged, [&] { ++errors; });
    QObject::connect(presentation.get(), &BrowserPanelPresentation::generationChanged, [&] { ++generations; });
    libraryFake.themeChangeable = false;
    openShown(newTab);
    // One change to opening and one to visible.
    EXPECT_EQ(phases, 2);
    presentation->reveal(false);
    EXPECT_EQ(phases, 2) << "visible again is no change";
    submit(CommandBarIntent {CommandBarIntent::ChangeTheme {}}, 1);
    // The first refusal left the panel open with no submission under way, so this one is handled
    // too and arrives at the same text.
    submit(CommandBarIntent {CommandBarIntent::ChangeTheme {}}, 1);
    EXPECT_EQ(errors, 1) << "the same text twice";
    EXPECT_EQ(generations, 1);
}

} // namespace
} // namespace plenix::commandbar::testing
