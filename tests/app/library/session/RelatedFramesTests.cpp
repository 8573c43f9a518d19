// Links opened beside their opener: reservations, placements and their connectors, admissions,
// links the session opens and retries, and dropped links landing.

#include "tests/app/library/session/NavigationTesting.h"

#include <limits>

namespace plenix::library::testing {
namespace {

// Frames placed beside the opener share its first number, so the first one made in a window is {3,
// 10}; the bridge's event texts name just the second number.
constexpr FrameTarget opener {3, 1};
// There is no order after this one, so a counter that stands here cannot hand out a fresh order.
constexpr std::int64_t lastOrder = std::numeric_limits<std::int64_t>::max();

// A window whose shown plenix holds the opener's frame.
struct OpenerWindow : NavigatingWindow {
    // The member is a separate record taken at construction: rows that later archive or erase the
    // held record leave source, and the id the tests compare connectors with, as it was.
    OpenerWindow() { source = frame(opener, FrameContent::webpage("https://a.test/"), "Opener"); }
    FrameRecord source;
};

// Deriving from OpenerWindow gives every test one window of its own, while the table tests build
// further OpenerWindow objects for their rows, so that one refusal cannot colour the next.
class RelatedFramesTest : public ::testing::Test, public OpenerWindow { };

TEST_F(RelatedFramesTest, AReservationTakesTheNextOrderUnlessTheOpenerIsArchivedOrTheOrdersAreFull)
{
    // The next order is the counter plus one: from 4 the reservation returns 5, and the event
    // carries that 5 followed by the opener's frame 1.
    heldFrames(session()).lastOpeningOrder = 4;
    EXPECT_EQ(session().reserveLink(opener), 5u);
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"reserveLink 5 1 88"}));

    // Each row spoils one precondition of a reservation: a held opener record, no archive date, no
    // pending archive, and an order left to give.
    const struct {
        const char* name;
        std::function<void(OpenerWindow&)> arrange;
    } refusals[] = {
        {"no record", [](OpenerWindow& t) { heldFrames(t.session()).records.erase(opener); }},
        {"archived", [](OpenerWindow& t) { heldFrames(t.session()).records.at(opener).archivedAt = Date {}; }},
        {"being archived", [](OpenerWindow& t) { heldFrames(t.session()).pendingArchives[opener] = [] {}; }},
        {"orders full", [](OpenerWindow& t) { heldFrames(t.session()).lastOpeningOrder = lastOrder; }},
    };
    for (const auto& row : refusals) {
        OpenerWindow t;
        // The name is compared as a std::string, because comparing two char pointers would compare
        // addresses. The other rows start at 9, so an order taken by mistake would show as 10.
        heldFrames(t.session()).lastOpeningOrder = row.name == std::string("orders full") ? lastOrder : 9;
        row.arrange(t);
        // Read after the row's arrangement, since that may move the counter itself; what follows
        // must leave this value alone.
        const auto before = heldFrames(t.session()).lastOpeningOrder;
        EXPECT_EQ(t.session().reserveLink(opener), std::nullopt) << row.name;
        EXPECT_EQ(heldFrames(t.session()).lastOpeningOrder, before) << row.name;
        // No event at all means the session refuses before it tells the bridge anything.
        EXPECT_TRUE(t.bridge().events.empty()) << row.name;
    }
}

TEST_F(RelatedFramesTest, ARelatedFrameIsPlacedConnectedPublishedAndQueuedOnce)
{
    heldFrames(session()).lastOpeningOrder = 6;
    // Order 0 stands for "nothing reserved": the session then takes a fresh order itself, here 7
    // after the 6 set above.
    const auto made = session().createRelatedFrame(opener, 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->frameID, 10u);
    // No reservation: the placement names none, the connector takes the fresh order.
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"placeLink 1 88 0", "frameInfo 10", "connect 1 10 7"}));
    // The fake bridge numbers the frames it places from 10, so this window's first child is 10 and
    // the second, further down, is 11.
    const FrameTarget child {3, 10};
    const auto& record = heldFrames(session()).records.at(child);
    EXPECT_EQ(record.content, FrameContent::webpage(""));
    // Connectors are looked up by the child's record id, not by its frame target, and run from the
    // opener's record to the child's.
    const auto& connector = heldFrames(session()).connectors.at(record.id);
    EXPECT_EQ(connector, (FrameConnector {shown, source.id, record.id, 7}));
    EXPECT_EQ(session().navigation(child).sourceFrame, source.id);
    ASSERT_EQ(window->tabs.appended.size(), 1u);
    // The tab is added without being selected, so making a related frame does not by itself move
    // the user away from the opener.
    EXPECT_FALSE(window->tabs.appended[0].select);
    // Frame and connector together make one pending change. It is queued as a plain frame, and
    // changeForSave joins the connector to it when the save is prepared.
    ASSERT_EQ(session().saveQueue().pending().size(), 1u);
    const auto& queued = session().saveQueue().pending().begin()->second.change;
    ASSERT_TRUE(std::holds_alternative<LibraryChange::Frame>(queued.value));
    // Saved, the frame carries its connector.
    const auto saved = session().changeForSave(queued);
    ASSERT_TRUE(std::holds_alternative<LibraryChange::ConnectedFrame>(saved.value));

    // A reserved order is used as it is.
    bridge().events.clear();
    ASSERT_TRUE(session().createRelatedFrame(opener, 3));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"placeLink 1 88 3", "frameInfo 11", "connect 1 11 3"}));
    // A reserved order was counted when it was reserved, so using 3 neither advances the counter
    // nor pulls it back from 7.
    EXPECT_EQ(heldFrames(session()).lastOpeningOrder, 7);
}

TEST_F(RelatedFramesTest, PlacementFailuresTellTheirSentences)
{
    // The rows follow the stages of a placement. Setting placeNothing to either value stops the
    // placement, true for lack of space and false for paused editing. The removed flag is true
    // just for the refused connection, the one failure that comes after the bridge has already
    // placed a frame.
    const struct {
        const char* name;
        std::function<void(OpenerWindow&)> arrange;
        std::uint64_t order;
        std::string sentence;
        bool removed;
    } rows[] = {
        {"editing paused", [](OpenerWindow& t) { t.session().loading.set(true); }, 0,
            "The source frame is unavailable or editing is paused.", false},
        {"archived opener", [](OpenerWindow& t) { heldFrames(t.session()).records.at(opener).archivedAt = Date {}; }, 0,
            "The source frame is unavailable or editing is paused.", false},
        {"orders full", [](OpenerWindow& t) { heldFrames(t.session()).lastOpeningOrder = lastOrder; }, 0,
            "The tab opening order is full.", false},
        {"no space", [](OpenerWindow& t) { t.bridge().placeNothing = true; }, 0, "No clear space nearby", false},
        {"placements refused", [](OpenerWindow& t) { t.bridge().placeNothing = false; }, 0,
            "Cannot add a tab while editing is paused.", false},
        {"connection refused", [](OpenerWindow& t) { t.bridge().refusesConnection = true; }, 0,
            "The new tab could not be connected.", true},
    };
    for (const auto& row : rows) {
        OpenerWindow t;
        row.arrange(t);
        EXPECT_EQ(t.session().createRelatedFrame(opener, row.order), std::nullopt) << row.name;
        EXPECT_EQ(t.session().operationError.peek(), row.sentence) << row.name;
        // The opener is the one record left, so a failure at any of these stages leaves no
        // half-made child in the session, and nothing queued to be saved.
        EXPECT_EQ(heldFrames(t.session()).records.size(), 1u) << row.name;
        EXPECT_TRUE(t.session().saveQueue().pending().empty()) << row.name;
        // Counting exactly one removal catches both a placed frame left behind in the bridge and
        // one removed twice.
        const bool removed = std::ranges::count(t.bridge().events, std::string("removeFrame 10")) == 1;
        EXPECT_EQ(removed, row.removed) << row.name;
    }
    // A refused connection leaves its order used.
    OpenerWindow t;
    t.bridge().refusesConnection = true;
    EXPECT_FALSE(t.session().createRelatedFrame(opener, 0));
    // The counter went from 0 to 1 before the connection was tried and is not wound back, so
    // orders can have gaps and must not be read as a count of links.
    EXPECT_EQ(heldFrames(t.session()).lastOpeningOrder, 1);

    // With the orders full, an order reserved earlier still places.
    OpenerWindow full;
    // A full counter stops fresh orders, not orders handed out before: 12 goes through to the
    // connector without the counter being asked.
    heldFrames(full.session()).lastOpeningOrder = lastOrder;
    EXPECT_TRUE(full.session().createRelatedFrame(opener, 12));
    EXPECT_EQ(full.bridge().events.back(), "connect 1 10 12");
}

TEST_F(RelatedFramesTest, AdmissionsMarkBackgroundLinksUnreadAndDeferTidyBranches)
{
    const auto made = session().createRelatedFrame(opener, 0);
    ASSERT_TRUE(made);
    const FrameTarget child {3, made->frameID};
    // The unread marks and the deferred branches are both kept by record id, while admittedLink is
    // called with the frame target.
    const auto childID = heldFrames(session()).records.at(child).id;
    // Outside a tidy branch the bridge does the rest.
    EXPECT_FALSE(session().admittedLink(child, false));
    EXPECT_TRUE(session().unreadTabs()[childID]);
    EXPECT_FALSE(session().admittedLink(child, true));
    EXPECT_TRUE(heldFrames(session()).deferredRoots.empty());

    // Below a tidy root a background link waits for its branch.
    session().tidyRoots.set({source.id});
    EXPECT_TRUE(session().admittedLink(child, false));
    // The child maps to the root whose branch has to be tidied, not to its direct opener; in this
    // test the two are the same frame.
    EXPECT_EQ(heldFrames(session()).deferredRoots.at(childID), source.id);
    // A foreground one is selected and revealed by the session.
    bridge().events.clear();
    EXPECT_TRUE(session().admittedLink(child, true));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectAdmitted 10", "revealAdmitted 10"}));
    // Not while branch edits are held back.
    session().setSuspendsBranchEdits(true);
    EXPECT_FALSE(session().admittedLink(child, true));
    EXPECT_FALSE(session().admittedLink({3, 99}, true));
}

TEST_F(RelatedFramesTest, ARefusedLinkIsRememberedAndItsRetryOpensItAgain)
{
    // The numbers 70 and 2 come back in the keyboardPage event at the end, and the final true is
    // the request to return there.
    const WebLinkIntent link {"https://b.test/", "https://a.test/", "", 70, 2, true};
    // A value other than 0 makes the bridge refuse the load, and it is kept as the reason of the
    // failed link.
    bridge().admission = 4;
    EXPECT_FALSE(session().openLink(link, opener, false));
    // The load is asked for after the frame is placed and connected, so a refusal at that point
    // has to take the frame out again, which is the last event.
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"frameInfo 1", "placeLink 1 88 0", "frameInfo 10", "connect 1 10 1",
            "loadRelated 10", "removeFrame 10"}));
    ASSERT_TRUE(session().failedLink.peek());
    EXPECT_EQ(session().failedLink.peek()->reason, 4);
    EXPECT_EQ(session().linkError(), "refused 4");
    // The address and referrer stay in the navigation state of frame 10 although that frame has
    // been removed from the bridge.
    EXPECT_EQ(session().navigation({3, 10}).pendingURL, "https://b.test/");
    EXPECT_EQ(session().navigation({3, 10}).pendingReferrer, "https://a.test/");

    bridge().admission = 0;
    bridge().events.clear();
    session().retryOpeningLink();
    // A retry that succeeds clears both the remembered link and the error derived from it.
    EXPECT_EQ(session().failedLink.peek(), std::nullopt);
    EXPECT_EQ(session().linkError(), std::nullopt);
    // A background link that asked to return gives the keyboard back to its page.
    EXPECT_EQ(bridge().events.back(), "keyboardPage 70 2");

    // A source on another plenix drops the remembered link, and so does switching plenix.
    session().failedLink.set(PlenixLibrarySession::FailedLink {source.id, link, true, 2});
    session().selected.set(other);
    session().retryOpeningLink();
    EXPECT_EQ(session().failedLink.peek(), std::nullopt);
    session().failedLink.set(PlenixLibrarySession::FailedLink {source.id, link, true, 2});
    // The other plenix is selected at this point, so activating the shown one is a real switch,
    // and it drops the link without a retry.
    session().activatePreparedPlenix(shown, *session().catalogIndex(shown), 3);
    EXPECT_EQ(session().failedLink.peek(), std::nullopt);
}

TEST_F(RelatedFramesTest, LinkDropsReserveALandingAndTakeAnOrderOnlyWhenItIsReserved)
{
    // The first number becomes the frame of the landing target, {3, 40}. The second, 9, moves to
    // the end of the placement: {100, 120, 300, 200, 9}.
    const native::BrowserSavedFrame geometry {40, 9, 100, 120, 300, 200};
    heldFrames(session()).lastOpeningOrder = 2;
    const auto placed = session().reserveLinkDrop(opener, geometry);
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(placed->origin, opener);
    EXPECT_EQ(placed->target, (FrameTarget {3, 40}));
    // The edge already names the child's id and order 3, the one after 2, so the connector is
    // settled when the landing is reserved.
    EXPECT_EQ(placed->edge, (FrameConnector {shown, source.id, placed->child, 3}));
    EXPECT_EQ(placed->bounds, (Placement {100, 120, 300, 200, 9}));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"reserveLanding 40 88"}));
    // A link opened in between takes the order between two drops.
    ASSERT_TRUE(session().createRelatedFrame(opener, 0));
    const auto next = session().reserveLinkDrop(opener, geometry);
    ASSERT_TRUE(next);
    // The first drop took 3 and the related frame 4, which leaves 5: drops and links draw on the
    // same counter.
    EXPECT_EQ(next->edge.openingOrder, 5);

    // The first five causes share one sentence; a full plenix and a busy landing have their own,
    // because the user can do something about them.
    const struct {
        const char* name;
        std::function<void(OpenerWindow&)> arrange;
        native::BrowserSavedFrame at;
        std::string sentence;
    } rows[] = {
        {"editing paused", [](OpenerWindow& t) { t.session().ready.set(false); }, geometry,
            "The source plenix is unavailable."},
        {"archived", [](OpenerWindow& t) { heldFrames(t.session()).records.at(opener).archivedAt = Date {}; }, geometry,
            "The source plenix is unavailable."},
        {"other plenix", [](OpenerWindow& t) { t.session().selected.set(t.other); }, geometry,
            "The source plenix is unavailable."},
        {"no frame id", [](OpenerWindow&) {}, native::BrowserSavedFrame {0, 9, 1, 2, 3, 4},
            "The source plenix is unavailable."},
        {"orders full", [](OpenerWindow& t) { heldFrames(t.session()).lastOpeningOrder = lastOrder; }, geometry,
            "The source plenix is unavailable."},
        {"full", [](OpenerWindow& t) { t.window->tabs.entryTotal = 256; }, geometry,
            "This plenix is full. Archive a tab and try again."},
        {"landing busy", [](OpenerWindow& t) { t.bridge().landingFree = false; }, geometry,
            "Another item is still landing. Try again."},
    };
    for (const auto& row : rows) {
        OpenerWindow t;
        row.arrange(t);
        const auto before = heldFrames(t.session()).lastOpeningOrder;
        const auto refused = t.session().reserveLinkDrop(opener, row.at);
        // This has to stop the test, because reading error() from a result that holds a value is
        // undefined.
        ASSERT_FALSE(refused) << row.name;
        EXPECT_EQ(refused.error().message, row.sentence) << row.name;
        // The busy landing is the row that matters most here: it fails at the last step, so an
        // unchanged counter shows that the order is taken after the landing is granted.
        EXPECT_EQ(heldFrames(t.session()).lastOpeningOrder, before) << row.name;
    }
}

} // namespace
} // namespace plenix::library::testing
