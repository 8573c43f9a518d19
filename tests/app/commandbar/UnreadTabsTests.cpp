// The unread marks of tabs, observed per tab, and the switcher's candidates picked from its
// members in the order of the recent tabs.

#include "LiveIndexTesting.h"

#include "app/commandbar/TabSwitcherVisits.h"
#include "app/commandbar/UnreadTabs.h"

#include <gtest/gtest.h>

namespace plenix::commandbar {

// Fills the members directly, as the live source does.
struct TabSwitcherVisitsAccess {
    // Replaces a member that has the same id. Nothing is published or announced here, so a test
    // has to call publish() before it reads the candidates.
    static void add(TabSwitcherVisits& visits, const VisitedTab& tab)
    {
        visits.m_members.insert_or_assign(tab.id(), tab);
    }
    static void pin(TabSwitcherVisits& visits, const library::FrameIdentity& frame) { visits.m_pinned.insert(frame); }
    // Replaces the callback that publish() is expected to run, without running it now.
    static void onChange(TabSwitcherVisits& visits, std::function<void()> changed)
    {
        visits.m_changed = std::move(changed);
    }
};

namespace testing {
namespace {

using Access = TabSwitcherVisitsAccess;

// The tabs share one plenix and differ by frame identity, which is what the members are keyed by.
std::vector<VisitedTab> visitedTabs(std::size_t count)
{
    const auto plenix = plenixItem("Research");
    std::vector<VisitedTab> tabs;
    for (std::size_t i = 0; i < count; ++i)
        tabs.push_back({frameOn(plenix, "Tab " + std::to_string(i)), "Research", std::nullopt});
    return tabs;
}

// Keeps the order, so comparing two results also compares how the tabs are sorted.
std::vector<library::FrameIdentity> ids(const std::vector<VisitedTab>& tabs)
{
    std::vector<library::FrameIdentity> frames;
    for (const auto& tab : tabs)
        frames.push_back(tab.id());
    return frames;
}

// The limit of five counts tabs that have members, not places in the list: the member at index 8
// is still offered because only two come before it.
TEST(TabSwitcherVisits, CandidatesAreTheFirstFiveListedTabsThatHaveMembers)
{
    const auto tabs = visitedTabs(10);
    TabSwitcherVisits sparse;
    for (const std::size_t place : {1u, 3u, 8u})
        Access::add(sparse, tabs[place]);
    sparse.publish(ids(tabs));
    EXPECT_EQ(ids(sparse.candidates().peek()), (std::vector {tabs[1].id(), tabs[3].id(), tabs[8].id()}));

    TabSwitcherVisits full;
    const std::vector seven(tabs.begin(), tabs.begin() + 7);
    for (const auto& tab : seven)
        Access::add(full, tab);
    // All seven listed tabs have members here, so the limit itself cuts the result to the first
    // five.
    full.publish(ids(seven));
    EXPECT_EQ(ids(full.candidates().peek()), ids({seven.begin(), seven.begin() + 5}));
}

// A pin keeps a tab among the members, but the published list alone decides what is offered. Hence
// the pinned tab can be looked up and is still no candidate.
TEST(TabSwitcherVisits, APinnedMemberThatIsNotListedIsNotOffered)
{
    const auto tabs = visitedTabs(2);
    TabSwitcherVisits visits;
    Access::add(visits, tabs[0]);
    Access::add(visits, tabs[1]);
    Access::pin(visits, tabs[1].id());
    visits.publish({tabs[0].id()});
    EXPECT_EQ(ids(visits.candidates().peek()), (std::vector {tabs[0].id()}));
    EXPECT_TRUE(visits.member(tabs[1].id()).has_value());
}

// The callback follows each call of publish(), while subscribers of the candidates hear only of a
// changed value. The second call gives the same list, so the counts end at 2 and 1.
TEST(TabSwitcherVisits, PublishingTheSameListTwiceRunsChangedTwiceAndNotifiesOnce)
{
    const auto tabs = visitedTabs(3);
    TabSwitcherVisits visits;
    for (const auto& tab : tabs)
        Access::add(visits, tab);
    int changed = 0;
    int notified = 0;
    Access::onChange(visits, [&] { ++changed; });
    auto token = visits.candidates().subscribe([&] { ++notified; });
    visits.publish(ids(tabs));
    visits.publish(ids(tabs));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(notified, 1);
}

// The moved copy has the same record id and another plenix. Admitting it must not rebind the mark,
// which is why removing the second plenix changes nothing and removing the first clears it.
TEST(UnreadTabs, AdmittingKeepsAnEarlierMarkAndNeverMarksAnArchivedRecord)
{
    UnreadTabs unread;
    const library::PlenixIdentity first;
    const library::PlenixIdentity second;
    auto record = webRecord(first, "https://a.test/");
    unread.admit(record);
    auto moved = record;
    moved.plenix = second;
    unread.admit(moved);
    unread.removePlenix(second);
    EXPECT_TRUE(unread[record.id]); // still marked under the first plenix
    unread.removePlenix(first);
    EXPECT_FALSE(unread[record.id]);

    auto archived = webRecord(first, "https://b.test/");
    archived.archivedAt = library::Date {1};
    unread.admit(archived);
    EXPECT_FALSE(unread[archived.id]);
}

TEST(UnreadTabs, AChangeNotifiesOnlyTheObserversOfThatTab)
{
    UnreadTabs unread;
    const library::PlenixIdentity plenix;
    const auto one = webRecord(plenix, "https://one.test/");
    const auto two = webRecord(plenix, "https://two.test/");
    unread.admit(one);
    unread.admit(two);
    int ofOne = 0;
    int ofTwo = 0;
    // Reading the mark in the first function is what ties this observer to the one tab; the second
    // function then runs when that mark changes. The other tab uses observe() directly, so both
    // ways are covered.
    auto watchOne = library::trackObservation([&] { (void)unread[one.id]; }, [&] { ++ofOne; });
    auto watchTwo = unread.observe(two.id, [&] { ++ofTwo; });

    unread.clear(one.id);
    EXPECT_EQ(ofOne, 1);
    EXPECT_EQ(ofTwo, 0);
    unread.clear(one.id); // not marked: nobody hears of it
    unread.removePlenix(library::PlenixIdentity {});
    EXPECT_EQ(ofTwo, 0);
    // The first tab was cleared earlier and has no mark left to lose, so its count stays at 1 and
    // only the second tab's observer hears of the removal.
    unread.removePlenix(plenix);
    EXPECT_EQ(ofOne, 1);
    EXPECT_EQ(ofTwo, 1);
}

} // namespace
} // namespace testing
} // namespace plenix::commandbar
