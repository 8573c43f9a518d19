// The small parts that hold one kind of the session's state, each on its own.

#include "app/library/session/NavigationStates.h"
#include "app/library/session/RemoteAcquisition.h"
#include "app/library/session/ResidentScenes.h"
#include "app/library/session/RetiringViewers.h"
#include "app/library/session/StoredThemes.h"
#include "app/library/session/TabActivation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

// Stands in for a media viewer and answers just one question, the target it was built with. The
// target never changes, so a test chooses by that alone which plenix a retiring viewer counts for.
class PlacedViewer final : public MediaRuntime {
public:
    explicit PlacedViewer(FrameTarget target)
        : m_target(target)
    {
    }
    FrameTarget target() const override { return m_target; }

private:
    FrameTarget m_target;
};

TEST(RetiringViewersAlone, AViewerCountsForItsPlenixUntilItsCloseHasFinished)
{
    RetiringViewers retiring;
    const auto first = std::make_shared<PlacedViewer>(FrameTarget {3, 1});
    const auto second = std::make_shared<PlacedViewer>(FrameTarget {4, 1});
    retiring.hold(first);
    retiring.hold(second);
    EXPECT_EQ(retiring.count(), 2u);
    // The first number of a target is its plenix and the second its frame. Both viewers have frame
    // number 1, so these answers can come from the plenix numbers 3 and 4 alone.
    EXPECT_TRUE(retiring.holdsPlenix(3));
    EXPECT_TRUE(retiring.holdsPlenix(4));
    EXPECT_FALSE(retiring.holdsPlenix(5));

    retiring.finished(first);
    EXPECT_EQ(retiring.count(), 1u);
    // The viewer of plenix 3 was the only one there, so the plenix is free again at once, while
    // the viewer of plenix 4 goes on being counted.
    EXPECT_FALSE(retiring.holdsPlenix(3));
    retiring.finished(second);
    EXPECT_TRUE(retiring.empty());
}

TEST(RetiringViewersAlone, FinishingAViewerNeverHeldLeavesTheOthers)
{
    RetiringViewers retiring;
    const auto held = std::make_shared<PlacedViewer>(FrameTarget {3, 1});
    retiring.hold(held);
    // This viewer has the same target {3, 1} as the held one but is another object. Finishing must
    // therefore match the viewer itself; a match by target would drop the held one and leave a
    // count of 0.
    retiring.finished(std::make_shared<PlacedViewer>(FrameTarget {3, 1}));
    EXPECT_EQ(retiring.count(), 1u);
    EXPECT_TRUE(retiring.holdsPlenix(3));
}

// Each call makes a separate object with its own frame identity. Two calls with the same token and
// target are still two acquisitions, which the test of replaced ones relies on.
std::shared_ptr<RemoteAcquisition> acquisition(const std::string& token, FrameTarget target)
{
    return std::make_shared<RemoteAcquisition>(token, target, Identity<FrameTag>(), 1, 10, MediaKind::pdf,
        RemoteResource {}, std::nullopt, 0);
}

TEST(RemoteAcquisitionsAlone, AcquisitionsAreFoundByTokenAndFillTheirFrames)
{
    RemoteAcquisitions acquisitions;
    const auto road = acquisition("road", {3, 1});
    acquisitions.admit("road", road);
    acquisitions.admit("sea", acquisition("sea", {4, 2}));
    EXPECT_EQ(acquisitions.count(), 2u);
    EXPECT_EQ(acquisitions.find("road"), road);
    EXPECT_EQ(acquisitions.find("sky"), nullptr);
    // A frame is filled when plenix and number both match, so {3, 2} is not, although plenix 3 has
    // an acquisition. The question about a whole plenix ignores the frame number: {4, 2} answers
    // for 4.
    EXPECT_TRUE(acquisitions.fills({3, 1}));
    EXPECT_FALSE(acquisitions.fills({3, 2}));
    EXPECT_TRUE(acquisitions.fillsPlenix(4));
    EXPECT_FALSE(acquisitions.fillsPlenix(5));

    acquisitions.forget(road);
    EXPECT_EQ(acquisitions.find("road"), nullptr);
    EXPECT_FALSE(acquisitions.fills({3, 1}));
    EXPECT_EQ(acquisitions.count(), 1u);
}

TEST(RemoteAcquisitionsAlone, ForgettingAReplacedAcquisitionKeepsItsSuccessor)
{
    RemoteAcquisitions acquisitions;
    const auto first = acquisition("same", {3, 1});
    const auto second = acquisition("same", {3, 1});
    acquisitions.admit("same", first);
    acquisitions.admit("same", second);
    // By now the token "same" leads to the second acquisition. Forgetting the first must compare
    // the object and not just its token, or late news of the replaced one would remove its
    // successor.
    acquisitions.forget(first);
    EXPECT_EQ(acquisitions.find("same"), second);

    // A token held for none counts, is found as none and fills nothing.
    acquisitions.admit("empty", nullptr);
    // The two entries are "same", which admitting twice did not double, and "empty".
    EXPECT_EQ(acquisitions.count(), 2u);
    EXPECT_EQ(acquisitions.find("empty"), nullptr);
    // Asks for plenix 0 because an entry without an acquisition, if read as a target of zeros,
    // would wrongly match here.
    EXPECT_FALSE(acquisitions.fillsPlenix(0));
    EXPECT_TRUE(acquisitions.ended().empty());
}

// An acquisition has ended when it is cancelled, the page has finished with it and no clean-up has
// begun. Each of the first three rows lacks one or both of the first two conditions, the fourth
// meets all three, and the last differs from the fourth only in that cleaning has begun.
TEST(RemoteAcquisitionsAlone, OnlyCancelledOnesThePageIsDoneWithAndNoCleanUpTookHaveEnded)
{
    struct Row {
        const char* name;
        bool canceled, nativeFinished, cleaning, ended;
    };
    const Row rows[] = {
        {"running", false, false, false, false},
        {"finished by the page, not cancelled", false, true, false, false},
        {"cancelled, the page still writing", true, false, false, false},
        {"cancelled and done", true, true, false, true},
        {"cancelled, done, being cleaned up", true, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteAcquisitions acquisitions;
        const auto held = acquisition("token", {3, 1});
        held->canceled = row.canceled;
        held->nativeFinished = row.nativeFinished;
        held->cleaning = row.cleaning;
        acquisitions.admit("token", held);
        // Shared pointers compare by the object they point to, so this asks for the very
        // acquisition that was admitted and not for an equal one.
        EXPECT_EQ(acquisitions.ended(),
            row.ended ? std::vector {held} : std::vector<std::shared_ptr<RemoteAcquisition>> {});
    }
}

TEST(ResidentScenesAlone, ScenesAreHeldUntilReleasedAndTheThirtySecondFillsThem)
{
    ResidentScenes resident;
    // The vector constructs each element separately, so every plenix gets an identity of its own.
    // Filling it with copies of one value would admit the same scene again and again and never
    // reach the limit.
    std::vector<Identity<PlenixTag>> plenixes(ResidentScenes::maximum);
    // Stops one short of the end: with a maximum of 32 this admits 31 scenes, and the last is
    // admitted below to show the exact step at which the set becomes full.
    for (std::size_t index = 0; index + 1 < plenixes.size(); ++index)
        resident.admit(plenixes[index]);
    EXPECT_FALSE(resident.full());
    resident.admit(plenixes.back());
    EXPECT_TRUE(resident.full());
    EXPECT_EQ(resident.count(), 32u);
    EXPECT_TRUE(resident.holds(plenixes.front()));

    resident.release(plenixes.front());
    EXPECT_FALSE(resident.full());
    EXPECT_FALSE(resident.holds(plenixes.front()));
    EXPECT_EQ(resident.scenes().size(), 31u);
}

TEST(ResidentScenesAlone, AdmittingAHeldSceneOrReleasingAnUnknownOneChangesNothing)
{
    ResidentScenes resident;
    // Identities made by default differ from each other, so `other` is a scene that was never
    // admitted.
    const Identity<PlenixTag> work, other;
    resident.admit(work);
    resident.admit(work);
    resident.release(other);
    EXPECT_EQ(resident.count(), 1u);
    EXPECT_TRUE(resident.holds(work));
}

// Starts from the preference that a missing theme yields and changes the appearance alone. Two
// results thus differ in nothing else, and a failed comparison can only be about light or dark.
themes::StoredThemePreference stored(themes::ThemeAppearance appearance)
{
    auto theme = themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}.preference();
    theme.appearance = appearance;
    return themes::StoredThemePreference {themes::StoredThemePreference::Valid {theme}};
}

TEST(StoredThemesAlone, AKeptThemeIsShownUntilForgottenAndThenAMissingOne)
{
    StoredThemes kept;
    const Identity<PlenixTag> work;
    const themes::StoredThemePreference missing {themes::StoredThemePreference::Missing {}};
    EXPECT_FALSE(kept.holds(work));
    // For a plenix with no kept theme, `find` answers null while `themeOf` falls back to a missing
    // preference. Callers that must tell the two cases apart need `find` or `holds`.
    EXPECT_EQ(kept.find(work), nullptr);
    EXPECT_EQ(kept.themeOf(work), missing);

    kept.keep(work, stored(themes::ThemeAppearance::light));
    kept.keep(work, stored(themes::ThemeAppearance::dark));
    // Ends the test here if nothing is held, since the next line dereferences the pointer. The
    // dark theme must have replaced the light one kept just before it.
    ASSERT_NE(kept.find(work), nullptr);
    EXPECT_EQ(*kept.find(work), stored(themes::ThemeAppearance::dark));
    EXPECT_EQ(kept.themeOf(work), stored(themes::ThemeAppearance::dark));

    kept.forget(work);
    EXPECT_FALSE(kept.holds(work));
    EXPECT_EQ(kept.themeOf(work), missing);
}

TEST(StoredThemesAlone, AMissingThemeReadFromTheStoreIsHeldLikeAnyOther)
{
    StoredThemes kept;
    const Identity<PlenixTag> work, other;
    // A store that has no theme is still an answer. Keeping it makes `holds` true, which separates
    // a plenix already read from one not read yet, though `themeOf` gives the same value for both.
    kept.keep(work, themes::StoredThemePreference {themes::StoredThemePreference::Missing {}});
    EXPECT_TRUE(kept.holds(work));
    EXPECT_FALSE(kept.holds(other));
    kept.forget(other);
    EXPECT_TRUE(kept.holds(work));
}

TEST(NavigationStatesAlone, AFrameKeepsOneSharedStateUntilForgotten)
{
    NavigationStates states;
    // `find` only looks and leaves the frame without a state; `of` makes one when there is none
    // and afterwards returns that same object.
    EXPECT_EQ(states.find({3, 1}), nullptr);
    const auto made = states.of({3, 1});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->history.order.empty());
    made->page = 70;
    EXPECT_EQ(states.of({3, 1}), made);
    EXPECT_EQ(states.find({3, 1}), made);
    EXPECT_EQ(states.count(), 1u);

    // The presentation that shares it keeps it after the session forgets the frame.
    states.forget({3, 1});
    EXPECT_FALSE(states.holds({3, 1}));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(made->page, 70u);
    // `made` is still alive here, so a new state cannot have been given its address. The
    // inequality therefore proves that a second state was made.
    EXPECT_NE(states.of({3, 1}), made);
}

TEST(NavigationStatesAlone, AStateReadWithTheSceneReplacesTheOneTheFrameHad)
{
    NavigationStates states;
    // Gives the frame a state first, so that the replacement has one to displace. The count below
    // stays 1 because the new state takes the same place.
    const auto before = states.of({3, 1});
    const auto read = std::make_shared<FrameNavigationState>();
    states.replace({3, 1}, read);
    EXPECT_EQ(states.find({3, 1}), read);
    EXPECT_EQ(states.of({3, 1}), read);
    EXPECT_EQ(states.count(), 1u);
    // Another frame of the same board is its own.
    EXPECT_FALSE(states.holds({3, 2}));
}

TEST(PendingTabActivationAlone, TheActivationStartedLastIsPendingUntilTakenOrCleared)
{
    PendingTabActivation pending;
    EXPECT_FALSE(pending.current());
    EXPECT_FALSE(pending.take());
    const auto first = std::make_shared<TabActivation>();
    const auto second = std::make_shared<TabActivation>();
    pending.start(first);
    EXPECT_TRUE(pending.isCurrent(first));
    pending.start(second);
    EXPECT_FALSE(pending.isCurrent(first));
    EXPECT_TRUE(pending.isCurrent(second));
    // Taking hands over the pending activation and clears it in one step, so the same activation
    // is no longer current right afterwards.
    EXPECT_EQ(pending.take(), second);
    EXPECT_FALSE(pending.current());
    EXPECT_FALSE(pending.isCurrent(second));

    pending.start(first);
    pending.clear();
    EXPECT_FALSE(pending.current());
    // None is never the pending activation, even when none is pending.
    EXPECT_FALSE(pending.isCurrent(nullptr));
}

TEST(PendingTabActivationAlone, ItAwaitsOnlyThePageOfTheFrameItShows)
{
    PendingTabActivation pending;
    EXPECT_FALSE(pending.shows({3, 1}));
    // Asks for page 0 while nothing is pending: an absent activation must not be mistaken for one
    // whose page is still 0.
    EXPECT_FALSE(pending.awaits({3, 1}, 0));
    const auto activation = std::make_shared<TabActivation>();
    pending.start(activation);
    // Before its frame is known it shows none.
    EXPECT_FALSE(pending.shows({3, 1}));
    // Changes the activation after it was started. The pending part shares the object, so the
    // frame and page filled in later are seen without starting it again.
    activation->target = FrameTarget {3, 1};
    activation->page = 70;
    EXPECT_TRUE(pending.shows({3, 1}));
    EXPECT_FALSE(pending.shows({3, 2}));
    EXPECT_TRUE(pending.awaits({3, 1}, 70));
    EXPECT_FALSE(pending.awaits({3, 1}, 71));
    EXPECT_FALSE(pending.awaits({3, 2}, 70));
}

} // namespace
} // namespace plenix::library
