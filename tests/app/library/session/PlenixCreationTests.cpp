// Creating a plenix through the creation sheet's temporary plenix, and renaming, re-emojiing
// and theming saved plenixes, with a store whose commits the test answers.

#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"

namespace plenix::library::testing {
namespace {

using Stored = themes::StoredThemePreference;

// Starts from the preference that a missing stored theme yields and changes the appearance alone.
// Two themes built here therefore differ in appearance and nothing else, unless a test alters
// another field such as recipe or schema.
themes::ThemePreference theme(themes::ThemeAppearance appearance = themes::ThemeAppearance::dark)
{
    auto preference = Stored {Stored::Missing {}}.preference();
    preference.appearance = appearance;
    return preference;
}

// Wraps a preference the way a readable saved theme is held, so that expectations can compare it
// directly with selectedTheme and with themeOf.
Stored valid(const themes::ThemePreference& preference)
{
    return Stored {Stored::Valid {preference}};
}

// Two windows share one window library and start from the same two records. The tests act through
// `window` and look at `peer` to see whether something was published. Commits stay in the fake
// store until a test answers or fails them, which lets a test inspect the session while a save is
// still under way.
class CreationTest : public ::testing::Test {
public:
    // Leaves the session as if Work had been opened: ready, bound to a handle, resident, selected,
    // with a stored theme and claimed by this window. Work takes handle 3, which is why the tests
    // expect 4 for the first draft and 5 as the number after it.
    CreationTest()
    {
        window.session->setCatalog(windows.attach(window.session, catalogue));
        peer.session->setCatalog(windows.attach(peer.session, catalogue));
        work = catalogue[0].id;
        travel = catalogue[1].id;
        auto& s = session();
        s.saveQueue().setStore(store);
        s.ready.set(true);
        s.plenixHandles().bindNext(work);
        // Binding a handle does not make a scene resident. Work has to be admitted as well, or the
        // capacity test would start counting from zero scenes instead of one.
        PlenixLibrarySessionTestAccess::residentScenes(s).admit(work);
        s.selected.set(work);
        // Work's stored theme is light while the draft's is dark, so a switch in either direction
        // shows up as a different selectedTheme.
        PlenixLibrarySessionTestAccess::storedThemes(s).keep(work, valid(theme(themes::ThemeAppearance::light)));
        s.setSwitched([this](std::uint64_t handle) { switched.push_back(handle); });
        s.setEvicted([this](std::uint64_t handle) { evicted.push_back(handle); });
        // Ownership decides which session carries out an edit. With Work claimed here, renames and
        // emoji changes of Work are handled by this window's own session.
        windows.claim(work, window.session);
    }
    PlenixLibrarySession& session() { return *window.session; }

    // Promotes and answers the commit with the next revision; the outcome.
    PlenixLibrarySession::Outcome promote()
    {
        // Stays empty until the completion runs, which tells an immediate refusal apart from a
        // promotion that is waiting for the store.
        std::optional<PlenixLibrarySession::Outcome> outcome;
        session().promoteCreation([&](PlenixLibrarySession::Outcome result) { outcome = std::move(result); });
        // A promotion refused before saving, for example for an empty name, has already called
        // back and left no commit to answer. Answering is needed only when the outcome is still
        // open.
        if (!outcome)
            store->answer();
        // An ASSERT macro returns without a value and cannot be used in a function that returns an
        // outcome. The check is therefore an EXPECT, and the next line substitutes a failure if no
        // answer came.
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(failure(LibraryFailure {"no answer"}));
    }

    // The declaration order matters: the window library is built on this executor and both windows
    // point to the library, so members are constructed in this order and destroyed in the reverse
    // one.
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window window {&windows};
    Window peer {&windows};
    // Travel is given no emoji on purpose. The emoji test uses it to show that a record without
    // one is still written.
    std::vector<PlenixRecord> catalogue {plenix("Work", "🌊"), plenix("Travel")};
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    Identity<PlenixTag> work, travel;
    // The draft gets its own new identity for each fixture, is not yet in the catalogue, and has a
    // name, emoji and theme that beginCreation accepts as they stand.
    PlenixCreation draft {Identity<PlenixTag>(), "Trip", "🔥", theme()};
    std::vector<std::uint64_t> switched, evicted;
};

TEST_F(CreationTest, BeginShowsAnEmptyPlenixInThisWindowOnly)
{
    auto& s = session();
    // The baselines are taken before the creation begins, so the checks below measure what
    // beginning alone changed.
    const auto revision = s.navigationRevision().peek();
    const auto searched = window.feed->plenixes.size();
    // A message left over from an earlier operation must be gone once a creation begins, which is
    // checked further down.
    s.operationError.set("earlier");
    ASSERT_TRUE(s.beginCreation(draft));

    // The temporary plenix remembers Work next to the draft. That origin is where cancelling goes
    // back to.
    EXPECT_EQ(s.temporaryPlenix.peek(), (TemporaryPlenix {work, draft}));
    EXPECT_EQ(s.plenixHandles().handle(draft.id).value(), 4u);
    EXPECT_EQ(s.plenixHandles().plenix(4).value(), draft.id);
    EXPECT_EQ(s.plenixHandles().next(), 5u);
    EXPECT_TRUE(s.residentScenes().holds(draft.id));
    // The draft is appended after the two saved records, so its zero-based index is 2.
    EXPECT_EQ(s.catalogIndex(draft.id), 2u);
    EXPECT_EQ(s.navigationItems().peek().back(), (PlenixNavigationItem {draft.id, "Trip", "🔥"}));
    EXPECT_EQ(s.navigationRevision().peek(), revision + 1);
    EXPECT_EQ(s.selected.peek(), draft.id);
    EXPECT_EQ(s.selectedTheme.peek(), valid(draft.theme));
    // No frame has been placed on handle 4, so the count shown for the new scene starts at zero.
    EXPECT_EQ(s.frameCount.peek(), 0);
    EXPECT_EQ(s.operationError.peek(), std::nullopt);
    // The order is part of the contract: the view must have the scene for handle 4 before it is
    // told to show it.
    EXPECT_EQ(window.bridge.events, (std::vector<std::string> {"ensure 4", "switch 4"}));
    EXPECT_EQ(switched, (std::vector<std::uint64_t> {4}));

    // Nothing saved, published, owned or indexed; edits and switching wait.
    EXPECT_TRUE(s.saveQueue().pending().empty());
    // From here on the checks separate local display from saving: the draft is listed and selected
    // in this window, yet the store, the other window, the search feed and the ownership table
    // know nothing of it.
    EXPECT_EQ(store->commits, 0);
    EXPECT_EQ(peer.session->plenixes().peek().size(), 2u);
    EXPECT_EQ(window.feed->plenixes.size(), searched);
    EXPECT_EQ(windows.owner(draft.id), nullptr);
    // While a draft is shown, editing and selecting another plenix are both blocked, and promotion
    // is the step that remains open.
    EXPECT_FALSE(s.canEdit());
    EXPECT_FALSE(s.canSelectPlenix());
    EXPECT_TRUE(s.canPromotePlenix());
}

TEST_F(CreationTest, RefusedBeginningsChangeNothing)
{
    const std::string busy(PlenixLibrarySession::creationBusyText);
    const std::string capacity(PlenixLibrarySession::creationCapacityText);
    // Each row breaks one precondition of an otherwise valid beginning and names the message
    // expected for it. States of the session answer with the busy text, faults of the draft with
    // their own text, and a scene the view will not make with the capacity text.
    const struct {
        const char* name;
        std::function<void(CreationTest&)> arrange;
        std::string message;
    } rows[] = {
        {"not ready", [](CreationTest& t) { t.session().ready.set(false); }, busy},
        {"a save failed", [](CreationTest& t) { t.session().persistenceError.set("Could not save: disk I/O error"); },
            busy},
        {"nothing selected", [](CreationTest& t) { t.session().selected.set(std::nullopt); }, busy},
        {"already catalogued", [](CreationTest& t) { t.draft.id = t.travel; }, busy},
        {"a blank name", [](CreationTest& t) { t.draft.name = " \n\t "; },
            std::string(PlenixCreation::invalidNameMessage)},
        {"an emoji outside the catalogue", [](CreationTest& t) { t.draft.emoji = "🦄"; },
            std::string(PlenixCreation::unsupportedChoiceMessage)},
        {"the view admits no scene", [](CreationTest& t) { t.window.bridge.refusesScene = true; }, capacity},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fixture per row, with the row's change.
        struct Row : CreationTest {
            void TestBody() override { }
        } t;
        row.arrange(t);
        // Taken after the row's arrangement, so that the comparison covers what the refused call
        // did and not what the row set up.
        const auto before = t.session().plenixes().peek();
        const auto outcome = t.session().beginCreation(t.draft);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, row.message);
        EXPECT_FALSE(t.session().temporaryPlenix.peek().has_value());
        // A refusal must not use up a number: Work holds 3, so the next handle is still 4. This
        // includes the last row, where the refusal comes from the view.
        EXPECT_EQ(t.session().plenixHandles().next(), 4u);
        EXPECT_EQ(t.session().plenixes().peek(), before);
        // This holds for the already catalogued row too, because Travel is in the catalogue but
        // was not bound to a handle by the fixture.
        EXPECT_FALSE(t.session().plenixHandles().contains(t.draft.id));
    }
}

TEST_F(CreationTest, ASecondBeginningWhileDraftingLeavesTheFirstAlone)
{
    ASSERT_TRUE(session().beginCreation(draft));
    const auto second = session().beginCreation(PlenixCreation {Identity<PlenixTag>(), "Other", "🌊", theme()});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, PlenixLibrarySession::creationBusyText);
    EXPECT_EQ(session().temporaryPlenix.peek()->draft, draft);
    // The first draft took handle 4 and the refused one took none, so 5 is still free.
    EXPECT_EQ(session().plenixHandles().next(), 5u);
}

TEST_F(CreationTest, SceneCapacityEvictsOneCleanSceneOrRefuses)
{
    // The rows sit on both sides of the limit, counting Work. With 30 others there are 31 scenes
    // and the draft becomes the 32nd without an eviction. With 31 others there are 32 already, so
    // one clean scene must go, or the beginning is refused if none is clean.
    const struct {
        std::size_t others;
        bool clean;
        bool admitted;
        std::size_t evictions;
    } rows[] = {{30, false, true, 0}, {31, true, true, 1}, {31, false, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.others);
        struct Row : CreationTest {
            void TestBody() override { }
        } t;
        auto& s = t.session();
        // `work` is resident already; the rows add the others up to 31 or 32 scenes.
        for (std::size_t index = 0; index < row.others; ++index) {
            auto record = plenix("P" + std::to_string(index));
            s.updateCatalog(record);
            // Explicit numbers from 100 upwards keep these scenes clear of the running counter, so
            // the next handle is still 4 when the draft begins.
            s.plenixHandles().bind(record.id, 100 + index);
            PlenixLibrarySessionTestAccess::residentScenes(s).admit(record.id);
        }
        // Reporting frame work for each handle leaves no scene that may be evicted, which is what
        // turns a full set of scenes into a refusal.
        if (!row.clean)
            s.setHoldsFrameWork([](std::uint64_t) { return true; });
        const auto outcome = s.beginCreation(t.draft);
        EXPECT_EQ(outcome.has_value(), row.admitted);
        if (!outcome) {
            EXPECT_EQ(outcome.error().message, PlenixLibrarySession::creationCapacityText);
        }
        EXPECT_EQ(t.evicted.size(), row.evictions);
        // A handle is spent only on an admitted draft: the counter moves from 4 to 5 then, and
        // stays at 4 after a refusal.
        EXPECT_EQ(s.plenixHandles().next(), row.admitted ? 5u : 4u);
        EXPECT_LE(s.residentScenes().count(), PlenixLibrarySession::maximumResidentScenes);
    }
}

// The same text is treated in three ways. Beginning lists it trimmed, an update lists it exactly
// as typed so that the list follows the text field, and promotion trims it again for the saved
// record.
TEST_F(CreationTest, TheNameIsTrimmedWhenListedShownAsTypedAndTrimmedWhenCommitted)
{
    auto& s = session();
    draft.name = "  Trip \n";
    ASSERT_TRUE(s.beginCreation(draft));
    EXPECT_EQ(s.navigationItems().peek().back().name, "Trip");
    EXPECT_EQ(s.plenixes().peek().back().name, "Trip");

    const auto revision = s.navigationRevision().peek();
    // An update equal to the current draft changes nothing in the list. Another emoji makes this a
    // real change, and the untrimmed name comes along with it.
    draft.emoji = "🌊";
    EXPECT_TRUE(s.updateCreation(draft));
    EXPECT_EQ(s.navigationItems().peek().back().name, "  Trip \n");
    EXPECT_EQ(s.navigationRevision().peek(), revision + 1);

    ASSERT_TRUE(promote());
    // The new plenix is written as two changes in one batch, first its record and then its theme,
    // both under the draft's identity.
    ASSERT_EQ(store->written.size(), 2u);
    EXPECT_EQ(std::get<LibraryChange::Plenix>(store->written[0].value).record.name, "Trip");
    EXPECT_EQ(std::get<LibraryChange::Theme>(store->written[1].value).plenix, draft.id);
    EXPECT_EQ(std::get<LibraryChange::Theme>(store->written[1].value).preference, draft.theme);
    // Promotion also replaces the listed name, so the blanks typed in the sheet do not outlive the
    // save.
    EXPECT_EQ(s.navigationItems().peek().back().name, "Trip");
}

TEST_F(CreationTest, DraftUpdates)
{
    ASSERT_TRUE(session().beginCreation(draft));
    auto unsupported = theme();
    unsupported.recipe = 2;
    // Gives each row its own copy of the draft with one field changed. The fixture's draft stays
    // as it was and can be restored between rows.
    const auto with = [this](auto change) {
        auto changed = draft;
        change(changed);
        return changed;
    };
    // Acceptance, list changes and theme changes are separate columns because they are
    // independent. A new theme leaves the records and the navigation revision alone, and a new
    // name or emoji leaves the stored theme alone. The empty name is accepted here, since a name
    // may be cleared while typing; promotion is where it is refused.
    const struct {
        const char* name;
        PlenixCreation update;
        bool accepted;
        bool catalogueChanges;
        bool themeChanges;
    } rows[] = {
        {"equal", draft, true, false, false},
        {"an emoji outside the catalogue", with([](auto& d) { d.emoji = "🦄"; }), false, false, false},
        {"an unsupported theme", with([&](auto& d) { d.theme = unsupported; }), false, false, false},
        {"another plenix", with([](auto& d) { d.id = Identity<PlenixTag>(); }), false, false, false},
        {"only the theme", with([](auto& d) { d.theme = theme(themes::ThemeAppearance::light); }), true, false, true},
        {"an empty name", with([](auto& d) { d.name = ""; }), true, true, false},
        {"another emoji", with([](auto& d) { d.emoji = "🌊"; }), true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto& s = session();
        const auto before = s.temporaryPlenix.peek();
        const auto records = s.plenixes().peek();
        const auto revision = s.navigationRevision().peek();
        // themeOf is compared before and after the update, so the draft must already have a stored
        // theme for that comparison to say anything.
        ASSERT_TRUE(s.storedThemes().holds(draft.id));
        const auto storedTheme = s.storedThemes().themeOf(draft.id);
        // The counter and its subscription belong to one pass of the loop, so notifications from
        // one row do not reach the next.
        int told = 0;
        auto token = s.temporaryPlenix.subscribe([&] { ++told; });
        EXPECT_EQ(s.updateCreation(row.update), row.accepted);
        // Observers hear about an update once, and only if it was accepted and differs from the
        // draft. The equal row is accepted yet expects 0, the refused rows expect 0, and the
        // others expect 1.
        EXPECT_EQ(told, row.accepted && !(row.update == before->draft) ? 1 : 0);
        EXPECT_EQ(s.plenixes().peek() != records, row.catalogueChanges);
        EXPECT_EQ(s.navigationRevision().peek() != revision, row.catalogueChanges);
        EXPECT_EQ(s.storedThemes().themeOf(draft.id) != storedTheme, row.themeChanges);
        if (row.catalogueChanges) {
            EXPECT_EQ(s.navigationItems().peek().back().name, row.update.name);
        }
        if (row.themeChanges) {
            EXPECT_EQ(s.selectedTheme.peek(), valid(row.update.theme));
        }
        if (row.accepted) {
            // Back to the first draft for the next row.
            EXPECT_TRUE(s.updateCreation(draft));
        }
        EXPECT_TRUE(s.saveQueue().pending().empty());
    }
}

TEST_F(CreationTest, PromotionCommitsOneBatchWhileCreatingAndPublishesAfterwards)
{
    auto& s = session();
    ASSERT_TRUE(s.beginCreation(draft));
    // Kept outside the callback so that the test can look at the session between the request and
    // the store's answer.
    std::optional<PlenixLibrarySession::Outcome> outcome;
    s.promoteCreation([&](PlenixLibrarySession::Outcome result) { outcome = std::move(result); });

    // The commit waits: the sheet can change nothing meanwhile.
    ASSERT_EQ(store->waiting.size(), 1u);
    // The batch stands on its own: it covers no queued keys and carries no bookmark revision.
    EXPECT_EQ(store->waiting.front().covers.size(), 0u);
    EXPECT_EQ(store->waiting.front().bookmarkRevision, std::nullopt);
    EXPECT_TRUE(s.creating.peek());
    EXPECT_FALSE(s.canPromotePlenix());
    // This update would be valid at any other time. It is refused because the batch has been
    // handed over, and a later edit would leave the window showing something other than what is
    // being saved.
    EXPECT_FALSE(s.updateCreation(PlenixCreation {draft.id, "Else", "🔥", theme()}));
    EXPECT_FALSE(s.cancelCreation());
    EXPECT_TRUE(s.temporaryPlenix.peek().has_value());
    EXPECT_EQ(peer.session->plenixes().peek().size(), 2u);

    // The fake store answers with the revision after this one, so the acknowledged revision must
    // move to 42.
    store->revision = 41;
    store->answer();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(s.saveQueue().acknowledgedRevision(), 42);
    EXPECT_FALSE(s.temporaryPlenix.peek().has_value());
    EXPECT_FALSE(s.creating.peek());
    EXPECT_EQ(s.selected.peek(), draft.id);
    // The plenix keeps handle 4 through promotion, so the scene already on display carries on
    // under the same number.
    EXPECT_EQ(s.plenixHandles().handle(draft.id).value(), 4u);
    // Ownership, the other window's list and the search feed are filled in once the store has
    // answered, which is the counterpart of the checks made while a draft is open.
    EXPECT_EQ(windows.owner(draft.id), window.session);
    ASSERT_EQ(peer.session->plenixes().peek().size(), 3u);
    EXPECT_EQ(peer.session->plenixes().peek().back().id, draft.id);
    ASSERT_FALSE(window.feed->plenixes.empty());
    EXPECT_EQ(window.feed->plenixes.back().id, draft.id);
    EXPECT_TRUE(s.canEdit());
    EXPECT_TRUE(s.saveQueue().pending().empty());
}

TEST_F(CreationTest, FailedPromotionsKeepTheDraft)
{
    auto& s = session();
    ASSERT_TRUE(s.beginCreation(draft));
    // Clearing the name is a legal update but not a legal promotion. The refusal comes before
    // anything reaches the store, so the commit count stays at 0 and the draft stays selected.
    draft.name = "";
    ASSERT_TRUE(s.updateCreation(draft));
    auto outcome = promote();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, PlenixCreation::invalidNameMessage);
    EXPECT_EQ(store->commits, 0);
    EXPECT_FALSE(s.creating.peek());
    EXPECT_EQ(s.selected.peek(), draft.id);

    draft.name = "Trip";
    ASSERT_TRUE(s.updateCreation(draft));
    std::optional<PlenixLibrarySession::Outcome> failed;
    // This time the draft is valid and the commit itself fails, so the callback has to be kept
    // here instead of going through promote(), which would answer with success.
    s.promoteCreation([&](PlenixLibrarySession::Outcome result) { failed = std::move(result); });
    store->fail("database or disk is full");
    ASSERT_TRUE(failed.has_value());
    ASSERT_FALSE(*failed);
    // Only the store's own words are searched for, which leaves room for other text around them in
    // the message.
    EXPECT_NE(failed->error().message.find("database or disk is full"), std::string::npos);
    EXPECT_FALSE(s.creating.peek());
    // After a failed commit the draft must be intact and creating must be false again, or the
    // retry below could not start.
    EXPECT_EQ(s.temporaryPlenix.peek()->draft, draft);
    EXPECT_EQ(peer.session->plenixes().peek().size(), 2u);

    // The sheet may try again.
    EXPECT_TRUE(promote());
    EXPECT_EQ(peer.session->plenixes().peek().size(), 3u);
}

TEST_F(CreationTest, APrivateWindowCannotPromote)
{
    Window privateWindow(nullptr);
    auto& s = *privateWindow.session;
    s.ready.set(true);
    // The temporary plenix is set directly, so promotion is refused even with a draft present. The
    // window has no library behind it, and the answer arrives at once with the busy text.
    s.temporaryPlenix.set(testing::temporaryPlenix(Identity<PlenixTag>()));
    std::optional<PlenixLibrarySession::Outcome> outcome;
    s.promoteCreation([&](PlenixLibrarySession::Outcome result) { outcome = std::move(result); });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message, PlenixLibrarySession::creationBusyText);
    EXPECT_FALSE(s.creating.peek());
}

TEST_F(CreationTest, CancellingGoesBackToTheOriginAndHandlesAreNeverReused)
{
    auto& s = session();
    EXPECT_TRUE(s.cancelCreation()); // nothing to cancel
    // Two frames sit on Work's handle 3. Going back must count them again, giving 2 where the
    // draft's scene showed 0.
    window.bridge.placed = {{1, 3}, {2, 3}};
    ASSERT_TRUE(s.beginCreation(draft));
    // Cleared after the beginning, so the lists below hold the effects of the cancellation alone.
    switched.clear();
    window.bridge.events.clear();

    EXPECT_TRUE(s.cancelCreation());
    // The window shows Work again before the draft's scene is discarded, so the scene being
    // removed is no longer the one on display.
    EXPECT_EQ(window.bridge.events, (std::vector<std::string> {"switch 3", "discard 4"}));
    EXPECT_EQ(s.selected.peek(), work);
    EXPECT_EQ(s.selectedTheme.peek(), valid(theme(themes::ThemeAppearance::light)));
    EXPECT_EQ(s.frameCount.peek(), 2);
    EXPECT_EQ(switched, (std::vector<std::uint64_t> {3}));
    // Discarding the draft's scene is reported through the eviction callback, after which handle
    // 4, the record, the theme and the residency are all gone.
    EXPECT_EQ(evicted, (std::vector<std::uint64_t> {4}));
    EXPECT_FALSE(s.catalogIndex(draft.id).has_value());
    EXPECT_EQ(s.plenixes().peek().size(), 2u);
    EXPECT_FALSE(s.plenixHandles().contains(draft.id));
    EXPECT_FALSE(s.plenixHandles().plenix(4).has_value());
    EXPECT_FALSE(s.storedThemes().holds(draft.id));
    EXPECT_FALSE(s.residentScenes().holds(draft.id));
    EXPECT_FALSE(s.temporaryPlenix.peek().has_value());
    EXPECT_EQ(store->commits, 0);

    // The next draft gets the next handle; an origin without a stored theme shows none.
    PlenixLibrarySessionTestAccess::storedThemes(s).forget(work);
    ASSERT_TRUE(s.beginCreation(PlenixCreation {Identity<PlenixTag>(), "Again", "🌊", theme()}));
    // Handle 4 was given up by the cancelled draft but is not handed out again, so a late message
    // that names 4 cannot reach a newer plenix.
    EXPECT_EQ(s.plenixHandles().handle(s.temporaryPlenix.peek()->draft.id).value(), 5u);
    EXPECT_TRUE(s.cancelCreation());
    EXPECT_EQ(s.selectedTheme.peek(), (Stored {Stored::Missing {}}));
}

TEST_F(CreationTest, ARefusedDiscardShowsTheDraftAgainUntilASecondCancel)
{
    auto& s = session();
    ASSERT_TRUE(s.beginCreation(draft));
    window.bridge.events.clear();
    // The view refuses to let go of scene 4, which forces the cancellation to undo its own first
    // step.
    window.bridge.refusesDiscard = {4};
    EXPECT_FALSE(s.cancelCreation());
    // Work was shown first and the draft was brought back after the refusal. No discard is
    // recorded, and the draft stays selected so that the person can try again.
    EXPECT_EQ(window.bridge.events, (std::vector<std::string> {"switch 3", "switch 4"}));
    EXPECT_EQ(s.operationError.peek(), PlenixLibrarySession::releaseRefusedText);
    EXPECT_EQ(s.selected.peek(), draft.id);
    EXPECT_TRUE(s.temporaryPlenix.peek().has_value());

    window.bridge.refusesDiscard.clear();
    EXPECT_TRUE(s.cancelCreation());
    EXPECT_EQ(s.selected.peek(), work);
}

TEST_F(CreationTest, RenamingNormalisesAndQueuesTheRecord)
{
    // 255 letters, then a family emoji of seven code points, then more.
    const std::string family = "👨‍👩‍👧‍👦";
    // The limit of 256 counts the whole family emoji as one character: 255 letters and the emoji
    // make exactly 256, so the emoji is kept whole and "tail" is cut. Counting code points would
    // have split it.
    const std::string long255(255, 'a');
    // Renaming is more lenient than creating: blanks become a default name and long input is cut,
    // where a new draft with a blank name is refused. The last row trims to the current name, so
    // it succeeds without queuing a save.
    const struct {
        const char* name;
        std::string input;
        std::string stored;
        bool queued;
    } rows[] = {
        {"blanks only", " \n\t ", "Untitled Plenix", true},
        {"300 characters", std::string(300, 'b'), std::string(256, 'b'), true},
        {"an emoji at the limit", long255 + family + "tail", long255 + family, true},
        {"the current name with blanks", "  Work\n", "Work", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        struct Row : CreationTest {
            void TestBody() override { }
        } t;
        auto& s = t.session();
        EXPECT_TRUE(s.rename(row.input, t.work));
        EXPECT_EQ(s.plenixes().peek()[0].name, row.stored);
        EXPECT_EQ(s.navigationItems().peek()[0].name, row.stored);
        EXPECT_EQ(s.hasPending(s.recordKey(t.work.rawValue)), row.queued);
        // Queuing publishes: the other window lists the name at the same position.
        EXPECT_EQ(t.peer.session->plenixes().peek()[0].name, row.stored);
        EXPECT_EQ(s.operationError.peek(), std::nullopt);
    }
}

TEST_F(CreationTest, EditsOfAPlenixOpenElsewhereAreTheOwnersAndRefusalsSetTheMessage)
{
    auto& s = session();
    auto& other = *peer.session;
    // The fixture makes only its own window ready. The peer needs this too, because it is the one
    // that carries out edits of Travel.
    other.ready.set(true);
    windows.claim(travel, peer.session);
    EXPECT_TRUE(s.rename("Trips", travel));
    EXPECT_EQ(other.plenixes().peek()[1].name, "Trips");
    EXPECT_EQ(s.plenixes().peek()[1].name, "Trips");
    // The request came from this window but the owner queues the save, so the record is pending in
    // one queue and not in both.
    EXPECT_TRUE(other.hasPending(other.recordKey(travel.rawValue)));
    EXPECT_FALSE(s.hasPending(s.recordKey(travel.rawValue)));

    // The owner refuses: its message, this window's false.
    other.loading.set(true);
    EXPECT_FALSE(s.setEmoji("🔥", travel));
    EXPECT_EQ(other.operationError.peek(), PlenixLibrarySession::emojiRefusedText);
    EXPECT_EQ(s.operationError.peek(), std::nullopt);

    // An open draft blocks edits of this window's own saved plenixes as well, and here the message
    // appears in the window that asked.
    ASSERT_TRUE(s.beginCreation(draft));
    EXPECT_FALSE(s.rename("Job", work));
    EXPECT_EQ(s.operationError.peek(), PlenixLibrarySession::renameRefusedText);
    EXPECT_FALSE(s.setEmoji("🔥", work));
    EXPECT_EQ(s.operationError.peek(), PlenixLibrarySession::emojiRefusedText);
    EXPECT_EQ(s.plenixes().peek()[0].name, "Work");
}

TEST_F(CreationTest, EmojiChanges)
{
    auto& s = session();
    EXPECT_FALSE(s.setEmoji("🦄", work));
    EXPECT_EQ(s.operationError.peek(), PlenixLibrarySession::emojiRefusedText);
    EXPECT_EQ(s.plenixes().peek()[0].emoji, "🌊");

    // Clears the refusal above, so the next call starts without an old message.
    s.operationError.set(std::nullopt);
    // Asking for the emoji already in place counts as success but queues no write.
    EXPECT_TRUE(s.setEmoji("🌊", work)); // already that emoji
    EXPECT_TRUE(s.saveQueue().pending().empty());

    // A record without an emoji is written whatever the switcher showed for it.
    const auto revision = s.navigationRevision().peek();
    EXPECT_TRUE(s.setEmoji("🔥", travel));
    EXPECT_EQ(s.plenixes().peek()[1].emoji, "🔥");
    EXPECT_EQ(s.navigationItems().peek()[1].emoji, "🔥");
    EXPECT_EQ(s.navigationRevision().peek(), revision + 1);
    EXPECT_TRUE(s.hasPending(s.recordKey(travel.rawValue)));
    // Travel had no owner before. Editing it from this window claims it, so later edits from other
    // windows are carried out here.
    EXPECT_EQ(windows.owner(travel), window.session);
    EXPECT_EQ(window.feed->plenixes.back().emoji, "🔥");
}

TEST_F(CreationTest, ThemesAreCommittedForTheSelectedPlenixOnly)
{
    auto& s = session();
    int told = 0;
    auto token = s.selectedTheme.subscribe([&] { ++told; });
    const auto dark = theme();
    // A theme goes to the store straight away, without waiting for queued saves to be collected.
    EXPECT_TRUE(s.commitTheme(dark));
    ASSERT_EQ(store->waiting.size(), 1u);
    EXPECT_EQ(std::get<LibraryChange::Theme>(store->waiting.front().changes[0].value).preference, dark);
    store->answer();
    // Committing the same theme again still writes, bringing the commits to 2, but selectedTheme
    // does not change and its observer is not told a second time.
    EXPECT_TRUE(s.commitTheme(dark));
    EXPECT_EQ(store->commits, 2);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(s.storedThemes().themeOf(work), valid(dark));
    // Themes are neither published nor indexed.
    EXPECT_EQ(peer.session->plenixes().peek(), catalogue);

    auto unsupported = dark;
    // A schema that is not supported is refused before it reaches the store, as the unchanged
    // commit count at the end shows.
    unsupported.schema = 7;
    EXPECT_FALSE(s.commitTheme(unsupported));
    EXPECT_TRUE(s.canChangeTheme(work));
    EXPECT_FALSE(s.canChangeTheme(travel));
    s.loading.set(true);
    EXPECT_FALSE(s.canChangeTheme(work));
    EXPECT_FALSE(s.commitTheme(dark));
    EXPECT_EQ(store->commits, 2);
    // The second commit was left unanswered, so it is answered here before the fixture goes away.
    store->drain();
}

TEST_F(CreationTest, APrivateWindowRenamesInMemoryAndNeverChangesThemes)
{
    // Without a window library there is nobody to publish to. Names and emojis still change in the
    // catalogue and the search feed, but nothing is queued for saving.
    Window privateWindow(nullptr);
    auto& s = *privateWindow.session;
    auto record = plenix("Private Window");
    s.setCatalog({record});
    s.ready.set(true);
    s.selected.set(record.id);
    EXPECT_TRUE(s.rename("Secret", record.id));
    EXPECT_TRUE(s.setEmoji("🌊", record.id));
    EXPECT_EQ(s.plenixes().peek()[0].name, "Secret");
    EXPECT_EQ(privateWindow.feed->plenixes.back().emoji, "🌊");
    EXPECT_TRUE(s.saveQueue().pending().empty());
    // Being ready and selected is enough for a theme change in a regular window, but not in this
    // one.
    EXPECT_FALSE(s.canChangeTheme(record.id));
}

TEST(DeletionState, LandingIsClearedOnlyByItsOwnAnimation)
{
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window window(&windows);
    auto& s = *window.session;
    // Two default identities are distinct, so `later` stands for a different deletion than the one
    // that is landing.
    const Identity<PlenixTag> doomed, later;
    s.deletionLanding.set(doomed);
    s.finishDeletionLanding(later);
    EXPECT_EQ(s.deletionLanding.peek(), doomed);
    // An animation that finishes without naming a plenix must not clear a landing that belongs to
    // one.
    s.finishDeletionLanding(std::nullopt);
    EXPECT_EQ(s.deletionLanding.peek(), doomed);
    s.finishDeletionLanding(doomed);
    EXPECT_EQ(s.deletionLanding.peek(), std::nullopt);
    s.finishDeletionLanding(std::nullopt);
    EXPECT_EQ(s.deletionLanding.peek(), std::nullopt);
}

TEST(DeletionState, RetiredBranchUndoTargetsLoseTheirActions)
{
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window window(&windows);
    auto& s = *window.session;
    auto manager = std::make_shared<platform::UndoManager>(main);
    auto gone = std::make_shared<platform::UndoManager>(main);
    const Identity<PlenixTag> one, two;
    auto& held = BranchTidyTestAccess::undoTargets(s.branchTidy());
    // Plenix one holds targets 0 and 2, plenix two holds 1 and 3. Target 2 belongs to the second
    // undo manager, so retiring one has to work across managers.
    held = {std::make_shared<BranchUndoTarget>(BranchUndoTarget {one, manager}),
        std::make_shared<BranchUndoTarget>(BranchUndoTarget {two, manager}),
        std::make_shared<BranchUndoTarget>(BranchUndoTarget {one, gone}),
        std::make_shared<BranchUndoTarget>(BranchUndoTarget {two, manager})};
    std::vector<int> ran;
    for (int index = 0; index < 4; ++index) {
        auto& owner = index == 2 ? *gone : *manager;
        // Each action gets a group of its own, so one call of undo runs one action and the order
        // in `ran` is visible.
        owner.beginUndoGrouping();
        owner.registerUndo(s.branchTidy().undoTargets()[static_cast<std::size_t>(index)].get(),
            [&ran, index] { ran.push_back(index); });
        owner.endUndoGrouping();
    }
    // The test gives up its reference to this manager before retiring, so the call below also
    // meets a target whose manager the test no longer holds.
    gone.reset();

    s.retireBranchUndo(one);
    ASSERT_EQ(s.branchTidy().undoTargets().size(), 2u);
    EXPECT_EQ(s.branchTidy().undoTargets()[0]->plenix, two);
    while (manager->canUndo())
        manager->undo();
    // Undo runs the newest action first, which gives 3 and then 1. Action 0 is missing because its
    // target was retired together with plenix one.
    EXPECT_EQ(ran, (std::vector<int> {3, 1}));

    // Passing no plenix retires the targets of all of them.
    s.retireBranchUndo(std::nullopt);
    EXPECT_TRUE(s.branchTidy().undoTargets().empty());
    EXPECT_FALSE(manager->canRedo());
}

} // namespace
} // namespace plenix::library::testing
