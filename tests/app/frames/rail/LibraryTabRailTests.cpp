// The tab rail over a real library session (with the session tests' fake bridge and store).

#include "app/frames/rail/LibraryTabRail.h"

#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::frames::rail {
namespace {

using library::FrameContent;

// A window with no behaviour of its own: it declines to select tabs and is not quitting. A test
// sets focused to choose which page counts as focused.
class NoActions final : public TabRailWindow {
public:
    std::optional<FrameTarget> focusedWebpage() const override { return focused; }
    bool selectFocusedTab(const FrameNavigationFixture&, const Identity<PlenixTag>&) override { return false; }
    bool quitting() const override { return false; }
    std::optional<FrameTarget> focused;
};

// The base class supplies the session, the bridge that records calls, and the two plenix
// identities, shown and other.
class LibraryTabRailTest : public ::testing::Test, public library::testing::NavigatingWindow { };

// One long walk through a single session, so its steps depend on each other: the page made first
// is looked up, marked, revealed and finally selected.
TEST_F(LibraryTabRailTest, ReadsTheSessionsSelectionTargetsHandlesAndMarks)
{
    const auto page = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page");
    LibraryTabRail library(window->session);
    EXPECT_EQ(library.selected(), shown);
    EXPECT_TRUE(library.canEdit());
    session().ready.set(false);
    EXPECT_FALSE(library.canEdit());
    // Set back because canMutate is expected to be true near the end.
    session().ready.set(true);
    EXPECT_EQ(library.frameTarget(page.id), (FrameTarget {3, 1}));
    EXPECT_EQ(library.frameTarget(Identity<FrameTag> {}), std::nullopt);
    EXPECT_EQ(library.record({3, 1}), page.id);
    EXPECT_EQ(library.record({3, 9}), std::nullopt);
    EXPECT_EQ(library.plenixHandle(other), 4u);
    EXPECT_TRUE(library.navigationItems().contains(shown));
    EXPECT_TRUE(library.navigationItems().contains(other));

    ASSERT_NE(library.unread(), nullptr);
    EXPECT_FALSE((*library.unread())[page.id]);
    // The mark is made on the session after the rail was built, so a rail holding its own copy
    // would miss it.
    session().unreadTabs().admit(page);
    EXPECT_TRUE((*library.unread())[page.id]) << "the rows read the session's own marks";

    library::PlenixLibrarySessionTestAccess::setPendingBookmark(session(),
        library::PlenixLibrarySession::PendingBookmark {{3, 1}, false});
    library.cancelPendingBookmark();
    EXPECT_FALSE(session().pendingBookmark());

    // A tab without a live page is revealed on the board, with the rail's insets.
    bridge().events.clear();
    library.fitTab(FrameNavigationFixture(page), shown, {102, 32, 200, 0}, false);
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"revealTab 1"}));
    EXPECT_EQ(bridge().fitInsets, (std::vector<library::EdgeInsets> {{102, 32, 200, 0}}));
    library.setTabDestinations({FrameNavigationFixture(page)}, shown);
    // One call is expected, carrying an empty list, since the tab has no live page to give a slot.
    EXPECT_EQ(bridge().slotLists, (std::vector<std::vector<std::uint32_t>> {{}}));

    // In focus mode the rail selects the focused frame by its record's UUID.
    FrameNavigationSession tabs;
    NoActions actions;
    actions.focused = FrameTarget {3, 1};
    TabRail rail(tabs, library::FrameNavigationFixtureSet::empty, library, actions, {});
    EXPECT_EQ(rail.selection(shown, true).id(), ID::of(page.id));
    EXPECT_TRUE(rail.canMutate(shown));
    EXPECT_FALSE(rail.canMutate(other));

    // Without its session every read answers as without a library.
    LibraryTabRail gone {std::weak_ptr<library::PlenixLibrarySession> {}};
    EXPECT_EQ(gone.selected(), std::nullopt);
    EXPECT_FALSE(gone.canEdit());
    EXPECT_EQ(gone.unread(), nullptr);
    EXPECT_EQ(gone.navigationItems().size(), 0u);
}

} // namespace
} // namespace plenix::frames::rail
