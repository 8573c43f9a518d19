/*
 * Drives a ThemePresentation through selecting, previewing, choosing, landing and committing, one
 * staged step at a time. The fixture gives the model a resolver that only records the input and
 * completion of a call, and an executor that runs when a test drains it. A test later answers a
 * recorded call with ThemeResolver's real result or with a failure, and the drain that follows
 * lets the model react and perhaps ask for its next resolution. Call numbers are therefore the
 * order in which the model asked. The last two tests use the standard resolver instead, with real
 * threads and a Qt event loop.
 */
#include "app/plenixes/themes/views/ThemePresentation.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include "platform/Executor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace plenix::themes {
namespace {

using library::PlenixIdentity;

// A resolver whose calls wait until the test completes them, in any order it likes.
struct FakeResolver {
    struct Call {
        ThemeInput input;
        ThemePresentation::Completion completion;
    };
    std::vector<Call> calls;

    // The returned function holds the shared pointer, so the recorded calls live as long as either
    // the fixture or a holder of that function, and both see the same list.
    ThemePresentation::Resolve resolve(const std::shared_ptr<FakeResolver>& self)
    {
        return [self](const ThemeInput& input, ThemePresentation::Completion completion) {
            // Input and completion are stored by value, so they stay usable after the model's call
            // returns. Growing the vector can move its elements, so do not hold a reference from
            // input() across a step that may start another resolution.
            self->calls.push_back({input, std::move(completion)});
        };
    }
};

ThemePreference preference(std::size_t presetIndex, ThemeAppearance appearance = ThemeAppearance::system)
{
    // at() throws for an index outside the catalogue, so a wrong index in a test fails at once.
    const ThemePreset& preset = ThemePreset::all().at(presetIndex);
    // Seed, id and background all come from one preset, so two preferences with different indices
    // differ at least in their preset id, which is what most checks below compare.
    return ThemePreference(preset.seed, preset.id, appearance, preset.background);
}

StoredThemePreference stored(const ThemePreference& preference)
{
    return StoredThemePreference {StoredThemePreference::Valid {preference}};
}

class ThemePresentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new model has made no call yet, so the first select() of a test is call 0.
        model = std::make_unique<ThemePresentation>(fake->resolve(fake), main);
        // The connections belong to this model object: a test that replaces the model stops
        // feeding these three counters and has to connect its own.
        QObject::connect(model.get(), &ThemePresentation::appliedChanged, [this] { ++appliedSignals; });
        QObject::connect(model.get(), &ThemePresentation::errorChanged, [this] { ++errorSignals; });
        QObject::connect(model.get(), &ThemePresentation::resolvingChanged, [this] { ++resolvingSignals; });
    }

    std::size_t callCount() const { return fake->calls.size(); }
    const ThemeInput& input(std::size_t call) const { return fake->calls.at(call).input; }

    // Completes a call with the real resolution of its input (or a failure) and delivers it.
    void complete(std::size_t call, bool fails = false)
    {
        auto& pending = fake->calls.at(call);
        // A fatal assertion in a helper returns from the helper only, so the calling test goes on
        // after this failure.
        ASSERT_TRUE(pending.completion) << "call " << call << " already completed";
        // The completion is moved out and the slot set to null before it runs. A moved-from
        // function object need not test as empty, so the explicit null is what makes a second
        // completion of the same call fail the check above.
        auto completion = std::move(pending.completion);
        pending.completion = nullptr;
        if (fails)
            completion(std::unexpected(ThemeFailure::contrastFailure()));
        else
            completion(ThemeResolver::resolve(pending.input));
        // The model reacts only once its executor has run. If a newer request was waiting, its
        // resolution is recorded during this drain, so callCount() may have grown by one when
        // complete() returns.
        main.runUntilIdle();
    }

    // With no recorded call the subtraction wraps to the largest index and at() throws. If the
    // step before did not start a new resolution, the latest call is already completed and the
    // assertion in complete() fails, so this also proves that a new call was made.
    void completeLatest(bool fails = false) { complete(callCount() - 1, fails); }

    // Selects `plenix` with a stored preference and lets its first resolution land.
    void show(const PlenixIdentity& plenix, const ThemePreference& shown)
    {
        // The final false publishes the result as soon as it arrives, without waiting for
        // landed().
        model->select(plenix, stored(shown), false);
        completeLatest();
        ASSERT_TRUE(model->applied().has_value());
    }

    // The answer is what the model is told about the save: true for stored, false for refused. The
    // preference is recorded either way, so saves counts attempts, not successes.
    ThemePresentation::Save recordingSave(bool answer = true)
    {
        return [this, answer](const ThemePreference& saved) {
            saves.push_back(saved);
            return answer;
        };
    }

    // Members are destroyed in reverse order, so the model goes first, while the executor and the
    // fake resolver still exist. Keep the model declared after both.
    platform::ManualExecutor main;
    std::shared_ptr<FakeResolver> fake = std::make_shared<FakeResolver>();
    std::unique_ptr<ThemePresentation> model;
    PlenixIdentity a;
    PlenixIdentity b;
    std::vector<ThemePreference> saves;
    int appliedSignals = 0;
    int errorSignals = 0;
    int resolvingSignals = 0;
};

TEST_F(ThemePresentationTest, SelectResolvesTheStoredPreferenceAndPublishesIt)
{
    // Before a selection the model already reports a usable committed preference, the default one,
    // at revision 0.
    EXPECT_EQ(model->committed(), ThemePreset::defaultPlenixPreference());
    EXPECT_EQ(model->revision(), 0u);

    const ThemePreference shown = preference(3);
    model->select(a, stored(shown), false);
    EXPECT_EQ(model->revision(), 2u); // one for the selection, one for its request
    EXPECT_TRUE(model->resolving());
    EXPECT_EQ(model->committed(), shown);
    ASSERT_EQ(callCount(), 1u);
    // The test has not called updateEnvironment(), so the preset's system appearance resolves as
    // light, with normal contrast and standard transparency.
    EXPECT_EQ(input(0), shown.input(ThemeMode::light, ThemeContrast::normal, ThemeTransparency::standard));
    EXPECT_FALSE(model->applied().has_value());

    complete(0);
    ASSERT_TRUE(model->applied().has_value());
    EXPECT_EQ(model->applied()->plenix, a);
    // The published theme carries the revision of the request that produced it, 2, and not the
    // selection's own 1.
    EXPECT_EQ(model->applied()->revision, 2u);
    EXPECT_EQ(model->applied()->theme, ThemeResolver::resolve(input(0)).value());
    EXPECT_FALSE(model->resolving());
    EXPECT_EQ(appliedSignals, 1);
    // One signal when resolving turns true at the request and one when it turns false at the
    // result.
    EXPECT_EQ(resolvingSignals, 2);
}

TEST_F(ThemePresentationTest, ResultForAPlenixNoLongerShownIsDropped)
{
    model->select(a, stored(preference(1)), false);
    // The first call is still running, so this selection only leaves a waiting request behind.
    model->select(b, stored(preference(2)), false);
    // One resolution at a time: B waits for A's to end.
    ASSERT_EQ(callCount(), 1u);

    complete(0);
    EXPECT_FALSE(model->applied().has_value());
    // Dropping the old result and starting the waiting request happen in the same drain, so
    // resolving stays true from one to the other.
    EXPECT_TRUE(model->resolving());
    ASSERT_EQ(callCount(), 2u);
    EXPECT_EQ(input(1).preset, preference(2).preset);

    complete(1);
    ASSERT_TRUE(model->applied().has_value());
    EXPECT_EQ(model->applied()->plenix, b);
    EXPECT_EQ(model->applied()->theme.input.preset, preference(2).preset);
    EXPECT_FALSE(model->resolving());
    // Only the second result was published. A count of 2 would mean the first plenix's theme had
    // been shown for a moment.
    EXPECT_EQ(appliedSignals, 1);
}

TEST_F(ThemePresentationTest, NewestOfManyRequestsWinsAndOnlyOneWaits)
{
    show(a, preference(0));
    model->preview(preference(1));
    model->preview(preference(2));
    model->preview(preference(3));
    ASSERT_EQ(callCount(), 2u); // the running one; the waiting one was replaced twice

    complete(1);
    ASSERT_EQ(callCount(), 3u);
    // Call 2 carries preset 3, so preset 2 was replaced while it waited and never reached the
    // resolver.
    EXPECT_EQ(input(2).preset, preference(3).preset);
    // The result for preset 1 has arrived by now but was stale, so the theme from show() is still
    // applied.
    EXPECT_EQ(model->applied()->theme.input.preset, preference(0).preset);
    complete(2);
    EXPECT_EQ(model->applied()->theme.input.preset, preference(3).preset);
    EXPECT_EQ(callCount(), 3u);
}

TEST_F(ThemePresentationTest, TwoQuickChoicesSaveOnlyTheSecondOnce)
{
    show(a, preference(0));
    model->choose(preference(1), recordingSave());
    // The second choice replaces the first one's save along with its preference. Both savers
    // append to the same list, so the single entry checked below shows that the first one did not
    // run.
    model->choose(preference(2), recordingSave());
    EXPECT_TRUE(saves.empty());

    complete(1); // the first choice's result, stale by now
    EXPECT_EQ(model->applied()->theme.input.preset, preference(0).preset);
    EXPECT_TRUE(saves.empty());

    complete(2);
    EXPECT_EQ(model->applied()->theme.input.preset, preference(2).preset);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], preference(2));
    EXPECT_EQ(model->committed(), preference(2));
    EXPECT_FALSE(model->preview().has_value());
    // The three calls are the one from show() and one for each choice. Committing after the save
    // needs no further resolution.
    EXPECT_EQ(callCount(), 3u);
}

// One change of environment, starting from light, normal and standard, and whether it alters the
// input that gets resolved.
struct EnvironmentRow {
    const char* what;
    ThemeAppearance appearance;
    ThemeMode system;
    ThemeContrast contrast;
    ThemeTransparency transparency;
    bool resolvesAgain;
};

TEST_F(ThemePresentationTest, EnvironmentChangesResolveOnlyWhenTheInputChanges)
{
    // The system mode counts only under a system appearance. A fixed light appearance stays light
    // when the system turns dark, so the input is equal and nothing runs, while a system
    // appearance goes from light to dark and resolves again. Contrast and transparency count under
    // a fixed appearance too.
    const EnvironmentRow rows[] = {
        {"unchanged", ThemeAppearance::system, ThemeMode::light, ThemeContrast::normal, ThemeTransparency::standard,
            false},
        {"system mode under a fixed light appearance", ThemeAppearance::light, ThemeMode::dark, ThemeContrast::normal,
            ThemeTransparency::standard, false},
        {"system mode under a fixed dark appearance", ThemeAppearance::dark, ThemeMode::dark, ThemeContrast::normal,
            ThemeTransparency::standard, false},
        {"system mode followed", ThemeAppearance::system, ThemeMode::dark, ThemeContrast::normal,
            ThemeTransparency::standard, true},
        {"contrast", ThemeAppearance::light, ThemeMode::light, ThemeContrast::increased, ThemeTransparency::standard,
            true},
        {"transparency", ThemeAppearance::dark, ThemeMode::light, ThemeContrast::normal, ThemeTransparency::reduced,
            true},
    };
    for (const EnvironmentRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts with a fresh model and an empty list, so call 0 is the one from show()
        // and call 1, if there is one, comes from the row's change.
        fake->calls.clear();
        model = std::make_unique<ThemePresentation>(fake->resolve(fake), main);
        show(a, preference(5, row.appearance));
        const std::uint64_t revision = model->revision();
        int notifications = 0;
        // Connected after show(), so the signals of the first resolution are not counted and a row
        // without a new input must leave the counter at zero.
        QObject::connect(model.get(), &ThemePresentation::resolvingChanged, [&] { ++notifications; });
        QObject::connect(model.get(), &ThemePresentation::revisionChanged, [&] { ++notifications; });

        model->updateEnvironment(row.system, row.contrast, row.transparency);
        EXPECT_EQ(callCount(), row.resolvesAgain ? 2u : 1u);
        EXPECT_EQ(model->revision() != revision, row.resolvesAgain);
        EXPECT_EQ(notifications != 0, row.resolvesAgain);
        if (row.resolvesAgain) {
            EXPECT_EQ(input(1).mode, effective(row.appearance, row.system));
            EXPECT_EQ(input(1).contrast, row.contrast);
            EXPECT_EQ(input(1).transparency, row.transparency);
        }
    }
}

TEST_F(ThemePresentationTest, PublishingWaitsForTheLandingOfThatPlenix)
{
    show(a, preference(0));
    const auto shownA = model->applied();

    // The final true holds back publishing until landed() names this plenix. The resolution itself
    // runs at once.
    model->select(b, stored(preference(4)), true);
    completeLatest();
    // The theme is resolved and resolving has ended, yet the screen keeps the previous plenix's
    // theme because the landing is outstanding.
    EXPECT_EQ(model->applied(), shownA);
    EXPECT_FALSE(model->resolving());

    model->choose(preference(6), recordingSave());
    // The choice resolves before the landing as well, but its save has to wait, since a preference
    // is saved only once its theme is applied.
    completeLatest();
    EXPECT_FALSE(model->canCommit());
    EXPECT_TRUE(saves.empty());

    // A landing of some other plenix releases nothing.
    model->landed(a);
    EXPECT_EQ(model->applied(), shownA);
    EXPECT_TRUE(saves.empty());

    // The landing publishes the newest result, preset 6 and not the stored preset 4, and runs the
    // waiting save in the same step. No resolution is needed here.
    model->landed(b);
    ASSERT_TRUE(model->applied().has_value());
    EXPECT_EQ(model->applied()->plenix, b);
    EXPECT_EQ(model->applied()->theme.input.preset, preference(6).preset);
    EXPECT_EQ(saves, std::vector {preference(6)});
    EXPECT_EQ(model->committed(), preference(6));
}

TEST_F(ThemePresentationTest, ChoosingTheThemeAlreadyShownDoesNothing)
{
    show(a, preference(2));
    // The preference equals the committed one and its theme is on screen, so the call leaves no
    // preview, starts no resolution and does not save.
    model->choose(preference(2), recordingSave());
    EXPECT_EQ(callCount(), 1u);
    EXPECT_TRUE(saves.empty());
    EXPECT_FALSE(model->preview().has_value());
}

TEST_F(ThemePresentationTest, ResolverFailureKeepsTheThemeAndAForcedRetryResolvesAgain)
{
    show(a, preference(0));
    // auto makes a copy, so the comparison below is with the theme as it was before the failure.
    const auto before = model->applied();
    model->choose(preference(7), recordingSave());
    completeLatest(true);
    EXPECT_EQ(model->error(), std::optional<std::string>(ThemePresentation::resolveFailedMessage));
    EXPECT_EQ(model->applied(), before);
    EXPECT_FALSE(model->resolving());
    // The failed choice stays as the preview, which leaves the pick visible for another try, but
    // commit() refuses it while the error stands.
    EXPECT_EQ(model->preview(), preference(7));
    EXPECT_FALSE(model->commit().has_value());
    EXPECT_TRUE(saves.empty());

    // The same pick again: the input is unchanged, yet it is resolved again.
    model->choose(preference(7), recordingSave());
    // The error is cleared when the retry starts, before its result is known.
    EXPECT_FALSE(model->error().has_value());
    ASSERT_EQ(callCount(), 3u);
    EXPECT_EQ(input(2), input(1));
    completeLatest();
    EXPECT_EQ(saves, std::vector {preference(7)});
    EXPECT_EQ(model->committed(), preference(7));
    // One signal for setting the error and one for clearing it. The successful result adds none.
    EXPECT_EQ(errorSignals, 2);
}

TEST_F(ThemePresentationTest, RefusedSaveKeepsThePreviewAndASecondChoiceSavesAgain)
{
    show(a, preference(0));
    model->choose(preference(8), recordingSave(false));
    completeLatest();
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(model->error(), std::optional<std::string>(ThemePresentation::saveFailedMessage));
    EXPECT_EQ(model->preview(), preference(8));
    EXPECT_EQ(model->committed(), preference(0));
    // After a refused save the chosen theme stays on screen as a preview, while the committed
    // preference is still the old one.
    EXPECT_EQ(model->applied()->theme.input.preset, preference(8).preset);

    model->choose(preference(8), recordingSave(true));
    EXPECT_FALSE(model->error().has_value());
    // This needs a new call to complete, so choosing again after a refused save resolves again
    // although the input is the same.
    completeLatest();
    EXPECT_EQ(saves.size(), 2u);
    EXPECT_EQ(model->committed(), preference(8));
    EXPECT_FALSE(model->error().has_value());
}

TEST_F(ThemePresentationTest, UnavailableStoredThemeShowsTheFallbackUntilOneIsChosen)
{
    const StoredThemePreference unavailable {
        StoredThemePreference::Unavailable {{1, 2, 3}, "The saved theme is damaged."}};
    model->select(a, unavailable, false);
    completeLatest();
    // The notice is the message stored with the unavailable preference, unchanged.
    EXPECT_EQ(model->recoveryNotice(), std::optional<std::string>("The saved theme is damaged."));
    EXPECT_EQ(model->committed(), unavailable.preference());
    ASSERT_TRUE(model->applied().has_value());

    // Choosing the fallback itself is a real choice while the notice shows; nothing needs resolving.
    model->choose(unavailable.preference(), recordingSave());
    // The fallback is already applied, so the save runs inside choose() without a resolution or a
    // drain. Elsewhere a choice equal to the committed preference is ignored; the notice is what
    // makes it count here.
    EXPECT_EQ(callCount(), 1u);
    EXPECT_EQ(saves, std::vector {unavailable.preference()});
    EXPECT_FALSE(model->recoveryNotice().has_value());
    EXPECT_FALSE(model->preview().has_value());
}

TEST_F(ThemePresentationTest, NoPlenixClearsTheThemeAndIgnoresChoices)
{
    show(a, preference(0));
    // Without a plenix the stored preference passed along is not resolved, so the call count stays
    // at 1, and the applied theme is removed at once.
    model->select(std::nullopt, stored(preference(1)), false);
    EXPECT_FALSE(model->applied().has_value());
    EXPECT_FALSE(model->resolving());
    EXPECT_EQ(callCount(), 1u);

    model->choose(preference(2), recordingSave());
    EXPECT_FALSE(model->preview().has_value());
    EXPECT_EQ(callCount(), 1u);
    EXPECT_TRUE(saves.empty());
}

TEST_F(ThemePresentationTest, UnsupportedPreferences)
{
    show(a, preference(0));
    ThemePreference unsupported = preference(1);
    // Recipe 2 makes the preference unsupported, while the seed and preset id remain those of a
    // real preset.
    unsupported.recipe = 2;

    // choose() ignores an unsupported preference silently, whereas preview() below reports it as
    // an error. Neither changes the preview or reaches the resolver.
    model->choose(unsupported, recordingSave());
    EXPECT_FALSE(model->error().has_value());
    EXPECT_FALSE(model->preview().has_value());

    model->preview(unsupported);
    EXPECT_EQ(model->error(), std::optional<std::string>(ThemePresentation::unsupportedMessage));
    EXPECT_FALSE(model->preview().has_value());
    EXPECT_EQ(callCount(), 1u);
}

TEST_F(ThemePresentationTest, CommitNeedsTheCurrentThemeOnScreen)
{
    show(a, preference(0));
    EXPECT_FALSE(model->commit().has_value()) << "no preview";

    model->preview(preference(1));
    EXPECT_FALSE(model->commit().has_value()) << "while resolving";
    completeLatest();

    model->preview(preference(2));
    // The failure leaves preset 1's theme applied while preset 2 is the preview, so a commit here
    // would store a theme that is not on screen.
    completeLatest(true);
    EXPECT_FALSE(model->commit().has_value()) << "while an error shows";

    // A new preview that resolves clears the earlier error and makes committing possible again.
    model->preview(preference(3));
    completeLatest();
    EXPECT_TRUE(model->canCommit());

    // Another plenix whose theme waits for its landing: nothing runs and nothing failed,
    // yet the theme on screen is still the previous plenix's.
    model->select(b, stored(preference(0)), true);
    completeLatest();
    model->preview(preference(4));
    completeLatest();
    EXPECT_FALSE(model->resolving());
    EXPECT_FALSE(model->error().has_value());
    EXPECT_EQ(model->applied()->plenix, a);
    EXPECT_FALSE(model->commit().has_value()) << "applied belongs to another plenix";
    EXPECT_EQ(model->committed(), preference(0));
    EXPECT_EQ(model->preview(), preference(4));

    model->landed(b);
    // Landing applied the theme of preset 4, so the preview and the screen agree and commit()
    // returns the preference it has just committed.
    EXPECT_EQ(model->commit(), preference(4));
    EXPECT_EQ(model->committed(), preference(4));
    EXPECT_FALSE(model->preview().has_value());
}

TEST_F(ThemePresentationTest, SaveThatSelectsAnotherPlenixCommitsNothing)
{
    show(a, preference(0));
    // The callback re-enters the model and changes the selection before it reports success, so the
    // model has to check after the save that its choice is still the current one.
    model->choose(preference(1), [this](const ThemePreference& saved) {
        saves.push_back(saved);
        model->select(b, stored(preference(2)), false);
        return true;
    });
    // Landing preset 1 runs the save, which in turn selects the other plenix and starts call 2.
    // The second completeLatest() below answers that call.
    completeLatest();
    EXPECT_EQ(saves, std::vector {preference(1)});
    EXPECT_EQ(model->plenix(), b);
    // This is the stored preference of the newly selected plenix. Preset 1 was saved but must not
    // be written over it.
    EXPECT_EQ(model->committed(), preference(2));
    EXPECT_FALSE(model->preview().has_value());
    completeLatest();
    EXPECT_EQ(model->applied()->plenix, b);
}

TEST_F(ThemePresentationTest, ResultAfterTheModelIsGoneIsDropped)
{
    model->select(a, stored(preference(0)), false);
    // The fake still holds the completion of the running call, so the result arrives after the
    // model is destroyed and must not touch it.
    model.reset();
    complete(0);
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST(ThemePresentationResolverTest, StandardResolverWorksOffTheCallingThread)
{
    const ThemeInput in = preference(9).input(ThemeMode::dark, ThemeContrast::increased, ThemeTransparency::standard);
    std::promise<std::pair<std::thread::id, ThemeResult<ResolvedTheme>>> delivered;
    auto result = delivered.get_future();
    {
        // The function object is gone at the end of this scope, before the outcome is read, so
        // delivery must not depend on the caller keeping it.
        const ThemePresentation::Resolve resolve = ThemePresentation::standardResolver();
        resolve(in, [&delivered](ThemeResult<ResolvedTheme> outcome) {
            delivered.set_value({std::this_thread::get_id(), std::move(outcome)});
        });
    }
    // get() blocks until the completion has run, wherever that happens.
    auto [thread, outcome] = result.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, ThemeResolver::resolve(in).value());
}

// The default model: the standard resolver's worker thread and the main queue of a real
// event loop.
TEST(ThemePresentationResolverTest, DefaultModelPublishesThroughTheMainQueue)
{
    // QCoreApplication keeps using argc and argv, so they are locals declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "themes_presentation_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // Declared after the application, so it is destroyed while the application still exists.
    ThemePresentation model;
    const PlenixIdentity plenix;
    model.select(plenix, stored(preference(10)), false);
    EXPECT_TRUE(model.resolving());
    // The deadline only guards against a hang; the loop ends as soon as the theme lands.
    QDeadlineTimer deadline(30000);
    // Events are handled in short passes so that the applied theme and the deadline are checked
    // again between them.
    while (!model.applied() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(model.applied().has_value());
    EXPECT_EQ(model.applied()->plenix, plenix);
    EXPECT_EQ(model.applied()->theme,
        ThemeResolver::resolve(
            preference(10).input(ThemeMode::light, ThemeContrast::normal, ThemeTransparency::standard))
            .value());
    EXPECT_FALSE(model.resolving());
}

} // namespace
} // namespace plenix::themes
