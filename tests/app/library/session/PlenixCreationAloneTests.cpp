// The plenix creation on its own, with a host whose answers each case sets and a real
// catalogue.

#include "app/library/session/PlenixCreationSession.h"

#include "tests/app/library/session/FakeSaveStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using Stored = themes::StoredThemePreference;

// Starts from the preference a missing stored theme yields and changes only the appearance, so two
// themes made here for different appearances differ in nothing else.
themes::ThemePreference theme(themes::ThemeAppearance appearance)
{
    auto preference = Stored {Stored::Missing {}}.preference();
    preference.appearance = appearance;
    return preference;
}

// Stands in for the feed the catalogue must be constructed with and drops what it is told, so the
// cases read the catalogue's own list instead of its announcements.
class QuietFeed final : public CommandBarFeed {
public:
    void update(const FrameRecord&) override { }
    void update(const PlenixRecord&) override { }
    void remove(const Identity<PlenixTag>&) override { }
    void focused(const FrameRecord&, const std::optional<std::string>&) override { }
};

class ScriptedBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) override { return {}; }
    void bringWindowForward() override { }
    bool ensurePlenix(std::uint64_t) override { return makesScenes; }
    // The handle is recorded before the answer is given, so a refused discard is listed too: the
    // list counts attempts, not releases.
    bool discardPlenix(std::uint64_t handle) override
    {
        discarded.push_back(handle);
        return releases;
    }
    void switchPlenix(std::uint64_t handle) override { shown.push_back(handle); }
    // Differs from both the 0 shown for a new draft and the host's initial -1, so a 5 on the host
    // can only have come from asking the bridge.
    std::int64_t savedFrameCount(std::uint64_t) override { return 5; }

    bool makesScenes = true;
    bool releases = true;
    std::vector<std::uint64_t> shown, discarded;
};

// Keeps what the session tells it in public fields. A case sets the answers first, drives the
// session, then reads those fields back.
class ScriptedHost final : public PlenixCreationHost {
public:
    // Leaves the host with one listed, selected plenix that has a handle, the place a cancelled
    // draft returns to. The members declared further down are already built when this body runs.
    ScriptedHost()
    {
        PlenixRecord origin;
        origin.name = "Home";
        listed.append(origin);
        selection = origin.id;
        numbers.bind(origin.id, numbers.take());
    }

    // The host's own field is the lasting owner of this pointer, so the weak copy expires once the
    // host is destroyed.
    std::weak_ptr<void> lifetime() override { return alive; }
    bool canEdit() const override { return editable; }
    bool canPromote() const override { return true; }
    const std::optional<std::string>& persistenceError() const override { return failedPersistence; }
    LibrarySessionBridge& bridge() override { return scenes; }
    PlenixHandles& handles() override { return numbers; }
    SessionCatalogue& listing() override { return listed; }
    void removeFromCatalog(const Identity<PlenixTag>& plenix) override { listed.remove(plenix); }
    void settle() override { ++settled; }
    // The crowd is added to the real set, so the count can be raised without inserting identities;
    // at its default of 0 the count is just the set's size.
    std::size_t residentCount() const override { return residents.size() + crowd; }
    bool evictCleanScene() override { return false; }
    void makeResident(const Identity<PlenixTag>& plenix) override { residents.insert(plenix); }
    void leaveResident(const Identity<PlenixTag>& plenix) override { residents.erase(plenix); }
    std::optional<Stored> storedTheme(const Identity<PlenixTag>& plenix) const override
    {
        const auto found = themes.find(plenix);
        // No entry gives an empty optional, which is not the same as an entry holding a missing
        // theme.
        return found == themes.end() ? std::nullopt : std::optional(found->second);
    }
    void keepTheme(const Identity<PlenixTag>& plenix, Stored kept) override { themes.insert_or_assign(plenix, kept); }
    void forgetTheme(const Identity<PlenixTag>& plenix) override { themes.erase(plenix); }
    const std::optional<Identity<PlenixTag>>& selected() const override { return selection; }
    void showSelected(const Identity<PlenixTag>& plenix) override { selection = plenix; }
    void showTheme(const Stored& shown) override { shownTheme = shown; }
    const std::optional<TemporaryPlenix>& temporary() const override { return draft; }
    void showTemporary(std::optional<TemporaryPlenix> temporary) override { draft = std::move(temporary); }
    bool creating() const override { return isCreating; }
    void showCreating(bool creating) override { isCreating = creating; }
    void clearFocus() override { ++cleared; }
    void showFrameCount(std::int64_t count) override { frameCount = count; }
    void showError(std::optional<std::string> message) override { error = std::move(message); }
    void switched(std::uint64_t handle) override { switches.push_back(handle); }
    void evicted(std::uint64_t handle) override { evictions.push_back(handle); }
    SaveQueueStore* saveStore() override { return &store; }
    // Takes the maximum, so a late, smaller revision cannot lower the acknowledged one.
    void raiseAcknowledgedRevision(std::int64_t revision) override { acknowledged = std::max(acknowledged, revision); }
    void claimIfUnowned(const Identity<PlenixTag>& plenix) override { claimed.push_back(plenix); }
    void share(const PlenixRecord& record) override { shared.push_back(record); }
    void queue(const PlenixRecord& record) override { queued.push_back(record); }
    // Completes with success before returning, so whatever the session does after a selection has
    // already happened when its own call returns.
    void select(const Identity<PlenixTag>& plenix, std::function<void(bool)> completion) override
    {
        selection = plenix;
        completion(true);
    }
    void save() override { ++saves; }

    std::shared_ptr<int> alive = std::make_shared<int>(0);
    bool editable = true;
    std::optional<std::string> failedPersistence;
    ScriptedBridge scenes;
    PlenixHandles numbers;
    // Must stay above the catalogue: members are built in declaration order, and the catalogue's
    // initializer uses this feed.
    QuietFeed feed;
    SessionCatalogue listed {[](std::string_view) { return true; }, feed};
    std::size_t crowd = 0;
    std::set<Identity<PlenixTag>> residents;
    std::map<Identity<PlenixTag>, Stored> themes;
    std::optional<Identity<PlenixTag>> selection;
    Stored shownTheme {Stored::Missing {}};
    std::optional<TemporaryPlenix> draft;
    bool isCreating = false;
    int settled = 0, cleared = 0, saves = 0;
    // A starting value no case expects, so reading 0 later proves that a count was really shown.
    std::int64_t frameCount = -1;
    std::optional<std::string> error;
    std::vector<std::uint64_t> switches, evictions;
    testing::FakeSaveStore store;
    std::int64_t acknowledged = 0;
    std::vector<Identity<PlenixTag>> claimed;
    std::vector<PlenixRecord> shared, queued;
};

class PlenixCreationAloneTest : public ::testing::Test {
public:
    // Copies the selection before a case can move it to a draft, which is why the host's
    // constructor must have selected something.
    PlenixCreationAloneTest() { origin = *host.selection; }

    ScriptedHost host;
    // Accepts every emoji except "?", which gives the cases a simple way to have an edit refused.
    // The host is declared first because the session is built on it.
    PlenixCreationSession creation {host, [](std::string_view emoji) { return emoji != "?"; }};
    PlenixCreation drafted {Identity<PlenixTag>(), "  Trip ", "🔥", theme(themes::ThemeAppearance::dark)};
    Identity<PlenixTag> origin;
};

TEST_F(PlenixCreationAloneTest, ADraftIsShownEditedAndPromotedInOneBatch)
{
    ASSERT_TRUE(creation.begin(drafted).has_value());
    ASSERT_TRUE(host.draft);
    EXPECT_EQ(host.draft->origin, origin);
    EXPECT_EQ(host.selection, drafted.id);
    const auto handle = host.numbers.handle(drafted.id);
    ASSERT_TRUE(handle);
    // Comparing whole vectors also proves that the draft was switched to exactly once.
    EXPECT_EQ(host.scenes.shown, std::vector {*handle});
    EXPECT_EQ(host.switches, std::vector {*handle});
    EXPECT_EQ(host.frameCount, 0);
    EXPECT_EQ(host.settled, 1);
    // Listed here only: nothing is queued, shared or claimed while drafting.
    EXPECT_EQ(host.listed.plenixes().peek().size(), 2u);
    EXPECT_TRUE(host.queued.empty() && host.shared.empty() && host.claimed.empty());

    auto edited = drafted;
    edited.name = "Trip to the sea";
    edited.theme = theme(themes::ThemeAppearance::light);
    ASSERT_TRUE(creation.update(edited));
    // The origin sits at index 0 and the draft at 1, so the edit must replace the listed record in
    // place, not append another.
    EXPECT_EQ(host.listed.plenixes().peek()[1].name, "Trip to the sea");
    EXPECT_EQ(host.shownTheme, (Stored {Stored::Valid {edited.theme}}));
    // Only the emoji differs from the edit just accepted, so the refusal can have no other cause.
    auto unlisted = edited;
    unlisted.emoji = "?";
    EXPECT_FALSE(creation.update(unlisted));

    std::optional<PlenixCreationSession::Outcome> outcome;
    // The callback writes to a local, which must outlive the pending save. Until the store
    // answers, the host stays marked as creating.
    creation.promote([&](PlenixCreationSession::Outcome answer) { outcome = std::move(answer); });
    EXPECT_TRUE(host.isCreating);
    ASSERT_EQ(host.store.waiting.size(), 1u);
    const auto batch = host.store.answer();
    ASSERT_EQ(batch.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<LibraryChange::Plenix>(batch[0].value));
    ASSERT_TRUE(std::holds_alternative<LibraryChange::Theme>(batch[1].value));
    // The outer optional tells that the callback ran, the inner value that the promotion
    // succeeded.
    ASSERT_TRUE(outcome && outcome->has_value());
    EXPECT_FALSE(host.isCreating);
    EXPECT_FALSE(host.draft);
    EXPECT_EQ(host.acknowledged, 1);
    EXPECT_EQ(host.claimed, std::vector {drafted.id});
    ASSERT_EQ(host.shared.size(), 1u);
    EXPECT_EQ(host.shared[0].name, "Trip to the sea");
}

TEST_F(PlenixCreationAloneTest, RefusalsAndFailuresKeepWhatWasThere)
{
    {
        SCOPED_TRACE("not editable");
        // Each block restores the answer it changed, so the next refusal has a single cause.
        host.editable = false;
        const auto begun = creation.begin(drafted);
        ASSERT_FALSE(begun.has_value());
        EXPECT_EQ(begun.error().kind, LibraryRefusal::creationBusy);
        host.editable = true;
    }
    {
        SCOPED_TRACE("no scene for the draft");
        host.scenes.makesScenes = false;
        const auto begun = creation.begin(drafted);
        ASSERT_FALSE(begun.has_value());
        EXPECT_EQ(begun.error().kind, LibraryRefusal::creationCapacity);
        host.scenes.makesScenes = true;
    }
    // Checked after both refusals: neither may leave a draft, a moved selection or a second
    // catalogue entry behind.
    EXPECT_FALSE(host.draft);
    EXPECT_EQ(host.selection, origin);
    EXPECT_EQ(host.listed.plenixes().peek().size(), 1u);

    ASSERT_TRUE(creation.begin(drafted).has_value());
    std::optional<PlenixCreationSession::Outcome> outcome;
    creation.promote([&](PlenixCreationSession::Outcome answer) { outcome = std::move(answer); });
    // The store's message must reach the caller unchanged. The draft survives the failure and
    // nothing is shared, so it can still be cancelled below.
    host.store.fail("The disk is full.");
    ASSERT_TRUE(outcome && !outcome->has_value());
    EXPECT_EQ(outcome->error().message, "The disk is full.");
    EXPECT_FALSE(host.isCreating);
    EXPECT_TRUE(host.draft);
    EXPECT_TRUE(host.shared.empty());

    // A board that keeps the draft's scene keeps the draft shown.
    const auto drafting = *host.numbers.handle(drafted.id);
    host.scenes.releases = false;
    EXPECT_FALSE(creation.cancel());
    EXPECT_EQ(host.error, std::string(describe(LibraryRefusal::releaseRefused)));
    // Looks at the last entry only, since beginning the draft has already recorded a switch.
    EXPECT_EQ(host.scenes.shown.back(), drafting);
    EXPECT_EQ(host.selection, drafted.id);

    host.scenes.releases = true;
    // The same cancel succeeds once the scene can be released, so an earlier refusal leaves the
    // draft cancellable.
    EXPECT_TRUE(creation.cancel());
    EXPECT_EQ(host.selection, origin);
    EXPECT_FALSE(host.draft);
    EXPECT_EQ(host.frameCount, 5);
    // Uses the handle copied before the cancel, because a successful cancel unbinds it and it
    // could no longer be looked up.
    EXPECT_EQ(host.evictions, std::vector {drafting});
    EXPECT_FALSE(host.numbers.handle(drafted.id));
    EXPECT_EQ(host.listed.plenixes().peek().size(), 1u);
    EXPECT_FALSE(host.residents.contains(drafted.id));
}

TEST_F(PlenixCreationAloneTest, AOneStepCreationIsQueuedBeforeItIsSelectedAndSavedOnce)
{
    bool done = false;
    // The host's selection completes at once, so the callback has run by the time this call
    // returns.
    creation.create("Plenix 2", [&] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0].name, "Plenix 2");
    EXPECT_TRUE(host.queued[0].open);
    EXPECT_EQ(host.selection, host.queued[0].id);
    EXPECT_EQ(host.saves, 1);

    host.editable = false;
    // Reset so that the flag from the first creation cannot pass for the second. A refused
    // creation still calls back, yet the queue stays at one record.
    done = false;
    creation.create("Plenix 3", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(host.queued.size(), 1u);
}

} // namespace
} // namespace plenix::library
