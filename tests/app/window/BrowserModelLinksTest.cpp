/*
 * Drives links opened from a page through their whole life: acceptance, the pending reveal,
 * adoption of the new page, and finish. Other tests cover the switch to an opened tab and the way
 * back to its source. The model runs over fakes that write their calls to one log, so most tests
 * act, then compare what take() returns with an exact list of calls in order. Request numbers tie
 * the steps together, and page 20 in frame 3:1 is the usual opener. The last two tests run
 * LinkReveals alone over a hand-made host, without a model or a session.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A page that stands for the opener's embedded page; the bridge fake only looks at page ids.
class OpenerPage final : public native::PlenixEmbeddedPage {
public:
    // The callback is dropped, not answered with an empty result, so code that waits for a preview
    // from this page never hears back.
    void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)>) override
    {
    }
    void readScroll(std::function<void(QPointF, bool)>) override { }
    void restoreScroll(QPointF) override { }
    void setPlenixProtected(bool) override { }
    bool setFrozen(bool) override { return true; }
    double beginPinchAt(QPointF) override { return 1; }
    void magnifyBy(double, QPointF, std::function<void(double)>) override { }
    void endPinchAt(QPointF) override { }
    void stop() override { }
    void bindPage(std::uint64_t, bool, native::EmbeddedPageCallbacks) override { }
    void resignFrameActions() override { }
    void reload() override { }
    void visitHistoryEntry(std::int32_t) override { }
    void originalPDFCommand(const std::string&, const std::string&, const std::string&) override { }
    void setWaitingColor(const QColor&) override { }
    void setLogicalPageSize(QSizeF) override { }
    void presentIn(QWidget*, QRectF, QRectF, double, bool) override { }
    void hide() override { }
    void leaveOverviewViewport() override { }
    void loadAddress(const std::string&) override { }
    void focus() override { }
    void close() override { }
    bool matchingPixels() const override { return true; }
    native::EmbeddedPageActivity activity() const override { return {}; }
    std::optional<std::string> displayTitle() const override { return std::nullopt; }
    std::optional<std::string> displayAddress() const override { return std::nullopt; }
    std::optional<std::string> displayCaptionAddress() const override { return std::nullopt; }
    bool faviconWaiting() const override { return false; }
    QImage displayFavicon() const override { return {}; }
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const override { return std::nullopt; }
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const override { return std::nullopt; }
    std::uint64_t siteIconSelection() const override { return 0; }
    bool bookmarkIconResolved() const override { return false; }
    // There is no widget behind the page, so the tests cannot rely on anything being presented.
    QWidget* presentationView() const override { return nullptr; }
};

// A window whose frame 1 on plenix 3 shows page 20 at document generation 5; a link's new
// frame lands as frame 50 with its own saved record.
struct LinkWindow : TestWindow {
    // With a session, frames 1 and 50 come with saved records, which later tests reach through
    // session->records. Without one, they are put straight into the bridge and plenix 3 is made
    // active by hand, since no session is there to select it.
    explicit LinkWindow(bool withSession = true)
        : TestWindow(withSession, true)
    {
        if (withSession) {
            webpage(1);
            webpage(50, "https://opened.test/");
        } else {
            bridge->addFrame({3, 1});
            bridge->addFrame({3, 50});
            model->activePlenix.set(3);
        }
        // Acceptance finds the opener's frame through this entry: page 20 gives 3:1, which becomes
        // the link's source. A page without an entry is refused.
        bridge->pageFrames[20] = {3, 1};
        bridge->generations[20] = 5;
        // Drops what the setup logged, so the first take() of a test starts with the test's own
        // calls.
        take();
    }

    // The request number is the link's identity from here on: the pending reveal stores it, and
    // finish clears the reveal when the numbers match.
    std::optional<AcceptedLink> accept(std::uint64_t request, bool foreground = true)
    {
        return model->acceptLink(request, 20, &opener, foreground);
    }
    // The model takes ownership of the adopted page, so each call makes a new one. The opener
    // member is a different object: it is lent by pointer and stays owned by this window.
    bool adopt(const AcceptedLink& link) { return model->adoptLink(std::make_unique<OpenerPage>(), 20, link); }

    OpenerPage opener;
};

TEST(BrowserModelLinks, AcceptedForegroundLinkIsRevealedOnAdoption)
{
    LinkWindow window;
    const auto link = window.accept(1);
    ASSERT_TRUE(link.has_value());
    // The fake session hands out order 7 at acceptance. The same number must come back in the
    // adoption and in the release below, which shows that one reservation is carried through.
    EXPECT_EQ(link->order, 7u);
    EXPECT_EQ(link->source, (FrameTarget {3, 1}));
    ASSERT_TRUE(window.model->linkReveal().has_value());
    // The document generation of page 20 is copied at acceptance. Adoption compares it with the
    // bridge's current value, so 5 against 6 would mean the opener has navigated.
    EXPECT_EQ(window.model->linkReveal()->generation, 5u);
    EXPECT_TRUE(window.adopt(*link));
    // The sequence matters: the order is reserved during acceptance, the page is adopted before
    // the session activates its tab, and the bridge hears the outcome last, once the switch has
    // been made.
    EXPECT_THAT(window.take(),
        ElementsAre("session.reserveLink 1", "bridge.adoptEmbeddedPage 20 order 7", "session.activateOpenedTab",
            "bridge.revealed yes"));
    // The switch used up the reveal; finishing gives the slot back.
    EXPECT_FALSE(window.model->linkReveal().has_value());
    link->finish();
    EXPECT_THAT(window.take(), ElementsAre("bridge.releaseLink 7 3"));
}

// A lost reveal does not lose the page: adoption still returns true in each row, but no tab is
// activated and the bridge is told "no".
TEST(BrowserModelLinks, RevealIsWithheldWhenAnythingChangedBeforeAdoption)
{
    struct Row {
        const char* name;
        std::function<void(LinkWindow&)> change;
    };
    const Row rows[] =
        {
            {"opener navigated", [](LinkWindow& w) { w.bridge->generations[20] = 6; }},
            {"focus mode entered",
                [](LinkWindow& w) {
        // The focused frame is the link's own source frame, so entering focus mode withholds the
        // reveal even when the opener itself is the frame in focus.
        w.model->focusedWebpage.set(w.model->frames().at({3, 1}));
             }},
            {"window no longer key", [](LinkWindow& w) { w.bridge->window.isKey = false; }},
            {"sheet shown", [](LinkWindow& w) { w.bridge->window.hasSheet = true; }},
            {"another plenix selected", [](LinkWindow& w) { w.session->selected = library::PlenixIdentity {}; }},
            {"another plenix shown", [](LinkWindow& w) { w.model->activePlenix.set(4); }},
            {"reveal cancelled by the user", [](LinkWindow& w) { w.model->cancelLinkReveal(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window for each row keeps one change from hiding the effect of the next.
        LinkWindow window;
        const auto link = window.accept(1);
        ASSERT_TRUE(link.has_value());
        // The change has to fall between acceptance and adoption. The take() after it discards the
        // reservation and anything the change logged, which leaves the calls of the adoption
        // alone.
        row.change(window);
        window.take();
        EXPECT_TRUE(window.adopt(*link));
        EXPECT_THAT(window.take(), ElementsAre("bridge.adoptEmbeddedPage 20 order 7", "bridge.revealed no"));
    }
}

TEST(BrowserModelLinks, AdoptionIsRefusedWhenTheLinkNoLongerFits)
{
    LinkWindow window;
    auto link = window.accept(1);
    ASSERT_TRUE(link.has_value());
    // Another opener.
    EXPECT_FALSE(window.model->adoptLink(std::make_unique<OpenerPage>(), 21, *link));
    // The source frame shows another page now.
    window.bridge->pageFrames.clear();
    // Frame 3:1 now shows page 22 and page 20 is in no frame, so the source recorded in the link
    // no longer belongs to its opener.
    window.bridge->pageFrames[22] = {3, 1};
    EXPECT_FALSE(window.adopt(*link));
    // Another model's link.
    LinkWindow other;
    auto foreign = other.accept(1);
    ASSERT_TRUE(foreign.has_value());
    EXPECT_FALSE(window.adopt(*foreign));
    // The log is not empty here, because accepting the link reserved an order. What counts is that
    // none of the refused adoptions reached the bridge.
    EXPECT_THAT(window.take(), Not(Contains("bridge.adoptEmbeddedPage 20 order 7")));
}

// There is one slot for a pending reveal, and the request number in it shows whose it is. The
// steps below share one window on purpose, since each depends on what the step before left in the
// slot.
TEST(BrowserModelLinks, BackgroundLinksLeaveThePendingReveal)
{
    LinkWindow window;
    const auto first = window.accept(1);
    // Request 2 is accepted like any other link but does not touch the slot, which still holds
    // request 1 afterwards.
    const auto background = window.accept(2, false);
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(window.model->linkReveal()->request, 1u);

    // A foreground link cancels the earlier reveal even when it makes none.
    window.bridge->window.isKey = false;
    // Request 3 is accepted although the window is not key. It drops the reveal of request 1 and
    // stores none of its own, so the slot ends up empty.
    const auto unrevealed = window.accept(3);
    ASSERT_TRUE(unrevealed.has_value());
    EXPECT_FALSE(window.model->linkReveal().has_value());

    // Finishing an older request leaves a newer reveal alone.
    window.bridge->window.isKey = true;
    const auto newer = window.accept(4);
    // The slot holds request 4 while this link is request 1, so finish must compare the numbers
    // before it clears anything. The next finish, with 4 against 4, does clear it.
    first->finish();
    EXPECT_EQ(window.model->linkReveal()->request, 4u);
    newer->finish();
    EXPECT_FALSE(window.model->linkReveal().has_value());
}

TEST(BrowserModelLinks, RefusalsOfAcceptance)
{
    LinkWindow window;
    // A missing page id and a missing opener are each enough for a refusal, and neither gives the
    // user a notice.
    EXPECT_FALSE(window.model->acceptLink(1, std::nullopt, &window.opener, true).has_value());
    EXPECT_FALSE(window.model->acceptLink(1, 20, nullptr, true).has_value());
    // A page no frame of this window shows: nothing is reserved.
    EXPECT_FALSE(window.model->acceptLink(1, 99, &window.opener, true).has_value());
    // The empty log proves that these checks come before the reservation. Were the order reserved
    // first, a refused link would have to give it back.
    EXPECT_THAT(window.take(), IsEmpty());
    // Leaves the fake session without an order to hand out. This refusal comes after the session
    // was asked, and it is the one here that the user is told about.
    window.session->reservedOrder.reset();
    EXPECT_FALSE(window.accept(1).has_value());
    EXPECT_THAT(window.take(),
        ElementsAre("session.reserveLink 1", "feedback.inputNotice " + std::string(BrowserModel::linkRefusedNotice)));
}

TEST(BrowserModelLinks, WithoutSessionTheRevealCommitsTheVisitedFrame)
{
    LinkWindow window(false);
    // Reduced motion is read through this hook, and it shows up as the word "reduced" in the
    // commit logged below.
    window.model->setSystemReducesMotion([] { return true; });
    const auto link = window.accept(1);
    ASSERT_TRUE(link.has_value());
    // Without a session nothing can be reserved, and 0 stands for no reservation.
    EXPECT_EQ(link->order, 0u);
    EXPECT_TRUE(window.adopt(*link));
    // With no session to activate a tab, the model commits frame 3:50 through the bridge itself,
    // again after the adoption and before the outcome is reported.
    EXPECT_THAT(window.take(),
        ElementsAre("bridge.adoptEmbeddedPage 20 order 0", "bridge.commitVisitedFrame 3:50 reduced",
            "bridge.revealed yes"));
    // Order 0 has nothing to release, so the bridge gets no releaseLink call.
    link->finish();
    EXPECT_THAT(window.take(), IsEmpty());
}

TEST(BrowserModelLinks, RevealedFrameOfAnotherPlenixIsNotSwitchedTo)
{
    LinkWindow window;
    const auto link = window.accept(1);
    // The record of the new frame, not the opener, is moved to another plenix. The pending reveal
    // is still valid, so the "no" below comes from the check on where the link landed.
    window.session->records.at({3, 50}).plenix = library::PlenixIdentity {};
    window.take();
    EXPECT_TRUE(window.adopt(*link));
    EXPECT_THAT(window.take(), ElementsAre("bridge.adoptEmbeddedPage 20 order 7", "bridge.revealed no"));
}

// Each row gives the edge the caller passes and the edge the session reports at the time of the
// switch. A session that refuses and an edge that no longer matches lead to different notices.
TEST(BrowserModelLinks, SwitchToOpenedTab)
{
    library::FrameConnector edge;
    struct Row {
        const char* name;
        // What the fake session answers when it is asked to activate the tab.
        bool activates;
        std::optional<library::FrameConnector> edge;
        std::optional<library::FrameConnector> current;
        bool focused;
        std::vector<std::string> calls;
    };
    // Copied from edge, not built anew, so that the opening order is the one difference between
    // the two and must be enough to count as a change.
    library::FrameConnector moved = edge;
    moved.openingOrder = 9;
    const std::string failed = "feedback.inputNotice " + std::string(BrowserModel::switchFailedNotice);
    const std::string unavailable = "feedback.inputNotice " + std::string(BrowserModel::sourceUnavailableNotice);
    // In each row the session is asked before a notice appears. When it refuses in focus mode, the
    // bridge is also sent to focus frame 3:1, ahead of the notice.
    const Row rows[] = {
        {"switched", true, std::nullopt, std::nullopt, false, {"session.activateOpenedTab"}},
        {"session fails", false, std::nullopt, std::nullopt, false, {"session.activateOpenedTab", failed}},
        {"session fails in focus mode", false, std::nullopt, std::nullopt, true,
            {"session.activateOpenedTab", "bridge.switchFocusFrame 3:1", failed}},
        {"edge unchanged", true, edge, edge, false, {"session.activateOpenedTab"}},
        {"edge changed", true, edge, moved, false, {"session.activateOpenedTab", unavailable, unavailable}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkWindow window;
        window.session->activates = row.activates;
        window.session->edge = row.current;
        if (row.focused)
            window.model->focusedWebpage.set(window.model->frames().at({3, 1}));
        // Focus is set before this call, so whatever focusing logs is not counted among the calls
        // of the switch.
        window.take();
        // The tab is named by the id of its saved record, not by its frame 3:50.
        window.model->switchToOpenedTab(window.session->records.at({3, 50}).id, false, row.edge);
        EXPECT_EQ(window.take(), row.calls);
    }
}

TEST(BrowserModelLinks, SwitchWhileTheWindowCannotRevealFailsAtOnce)
{
    LinkWindow window;
    // A modal state is tested before the session is asked, so the notice stands alone in the log,
    // without an activateOpenedTab in front of it.
    window.bridge->window.applicationModal = true;
    window.model->switchToOpenedTab(window.session->records.at({3, 50}).id, false, std::nullopt);
    EXPECT_THAT(window.take(), ElementsAre("feedback.inputNotice " + std::string(BrowserModel::switchFailedNotice)));
}

TEST(TabSourceActions, ActionTable)
{
    // The rows rely on each newly made identity being different: this one must not equal the
    // PlenixIdentity {} of the first row, which stands for another plenix.
    const library::PlenixIdentity plenix;
    TabSource source;
    source.edge.plenix = plenix;
    // The remembered source is itself archived at 10. A current source without a date still gives
    // Reveal, so whether the origin is archived is read from the current one.
    source.archivedAt = library::Date {10};
    // Starts from a copy with the archive date removed, so a row is live unless its change sets a
    // date, and differs from source in nothing else it does not mention.
    auto with = [&](std::function<void(TabSource&)> change) {
        TabSource changed = source;
        changed.archivedAt.reset();
        change(changed);
        return changed;
    };
    const auto archived = with([](TabSource& s) { s.archivedAt = library::Date {10}; });
    struct Row {
        const char* name;
        std::optional<library::PlenixIdentity> selected;
        std::optional<TabSource> current;
        // Recovering turns the offer to reopen into the reopening itself, but only for the same
        // archiving: date 10 against 10 gives Reopen, while 11 against 10 gives Unavailable.
        bool recovering;
        TabSource::Action action;
    };
    const Row rows[] = {
        {"another plenix", library::PlenixIdentity {}, with([](TabSource&) {}), false, {TabSource::Retire {}}},
        {"no plenix selected", std::nullopt, with([](TabSource&) {}), false, {TabSource::Retire {}}},
        {"live origin", plenix, with([](TabSource&) {}), false, {TabSource::Reveal {}}},
        {"archived origin", plenix, archived, false, {TabSource::OfferReopen {archived}}},
        {"archived origin while recovering", plenix, archived, true, {TabSource::Reopen {}}},
        {"archived again while recovering", plenix, with([](TabSource& s) { s.archivedAt = library::Date {11}; }), true,
            {TabSource::Unavailable {}}},
        {"edge changed", plenix, with([](TabSource& s) { s.edge.openingOrder = 5; }), false,
            {TabSource::Unavailable {}}},
        {"no current source", plenix, std::nullopt, false, {TabSource::Unavailable {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(source.action(0, row.selected, row.current, row.recovering), row.action);
    }
}

TEST(BrowserModelLinks, GoToSource)
{
    const std::string unavailable = "feedback.inputNotice " + std::string(BrowserModel::sourceUnavailableNotice);
    struct Row {
        const char* name;
        // The archive date the session holds now; no value means the origin is live.
        std::optional<library::Date> current;
        bool recovering;
        // The fake session's answer to reopenSource. Rows that never get that far leave it at
        // true.
        bool reopens;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"live origin", std::nullopt, false, true, {"session.activateOpenedTab"}},
        {"archived origin", library::Date {10}, false, true, {"feedback.archivedSource Origin"}},
        {"reopened while recovering", library::Date {10}, true, true,
            {"session.reopenSource", "session.activateOpenedTab"}},
        {"reopen refused", library::Date {10}, true, false, {"session.reopenSource", unavailable}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkWindow window;
        TabSource source;
        // The edge has to name the window's own plenix; with any other, the action would be to
        // retire the source and nothing below would be reached.
        source.edge.plenix = window.plenix;
        source.title = "Origin";
        source.archivedAt = library::Date {10};
        TabSource current = source;
        current.archivedAt = row.current;
        window.session->source = current;
        // The switch that follows checks the edge again, so the session must report the same one
        // or a live origin would end in the unavailable notice.
        window.session->edge = source.edge;
        window.session->reopens = row.reopens;
        window.model->goToSource(source, row.recovering);
        EXPECT_EQ(window.take(), row.calls);
    }

    // Nothing while the window cannot reveal or the library cannot switch plenixes.
    LinkWindow window;
    TabSource source;
    source.edge.plenix = window.plenix;
    // This source is live and in the selected plenix, so it would normally be revealed. The empty
    // log at the end is therefore due to the two conditions set below.
    window.session->source = source;
    window.bridge->window.hasSheet = true;
    window.model->goToSource(source, false);
    // The sheet is taken away again so that the second attempt is stopped by canSelectPlenix
    // alone.
    window.bridge->window.hasSheet = false;
    window.session->commands.canSelectPlenix = false;
    window.model->goToSource(source, false);
    EXPECT_THAT(window.take(), IsEmpty());
}

// The reveals alone, over a host of the test's own and a window without a library session.
class RevealHost final : public LinkRevealHost {
public:
    // The interface returns a reference, so the pointer has to live in the host. It stays null
    // here, which is why accepted links carry order 0.
    const std::shared_ptr<WindowLibrarySession>& library() const override { return session; }
    std::optional<FrameTarget> focusTarget() const override { return focus; }
    bool canRevealLink() const override { return canReveal; }
    std::uint64_t activePlenix() const override { return active; }
    bool reducesMotion() const override { return reduces; }

    std::shared_ptr<WindowLibrarySession> session;
    std::optional<FrameTarget> focus;
    bool canReveal = true;
    // Matches plenix 3 of the opener's frame, so a reveal is allowed until a row changes
    // something.
    std::uint64_t active = 3;
    bool reduces = false;
};

// Frame 1 of plenix 3 shows the opener, page 20 at document generation 5.
struct RevealWindow {
    RevealWindow()
    {
        bridge.addFrame({3, 1});
        bridge.pageFrames[20] = {3, 1};
        bridge.generations[20] = 5;
    }
    // Members are built in this order: the bridge and the feedback need the log, and the reveals
    // need the host and both fakes. Moving one up would hand out something not yet built.
    Log log;
    RevealHost host;
    FakeBridge bridge {log, true};
    FakeFeedback feedback {log};
    LinkReveals reveals {host, bridge, feedback};
    OpenerPage opener;
};

TEST(LinkRevealsAlone, AForegroundLinkIsRevealedOnlyWhileNothingChangedSinceItsAcceptance)
{
    struct Row {
        const char* name;
        std::function<void(RevealHost&, FakeBridge&)> change;
        bool reveals;
    };
    const Row rows[] =
        {
            {"nothing changed", [](RevealHost&, FakeBridge&) {}, true},
            {"a frame entered focus mode",
                [](RevealHost& host, FakeBridge&) {
        // Frame 7 is not the opener's frame: any focus target that appears after acceptance is
        // enough to stop the reveal.
        host.focus = FrameTarget {3, 7};
             },
                false},
            {"the window cannot reveal", [](RevealHost& host, FakeBridge&) { host.canReveal = false; }, false},
            {"another plenix is shown", [](RevealHost& host, FakeBridge&) { host.active = 4; }, false},
            {"the opener's document changed", [](RevealHost&, FakeBridge& bridge) { bridge.generations[20] = 6; },
                false},
            {"the opener's page left its frame", [](RevealHost&, FakeBridge& bridge) { bridge.pageFrames.erase(20); },
                false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RevealWindow window;
        LinkReveals& reveals = window.reveals;
        const auto accepted = reveals.accept(1, 20, &window.opener, true);
        ASSERT_TRUE(accepted);
        // The host has no session, so no order was reserved.
        EXPECT_EQ(accepted->order, 0u);
        ASSERT_TRUE(reveals.pending());
        EXPECT_EQ(reveals.pending()->generation, 5u);
        row.change(window.host, window.bridge);
        EXPECT_EQ(reveals.mayReveal(1, 20), row.reveals);
        // Another request never reveals; finishing the request forgets the reveal.
        EXPECT_FALSE(reveals.mayReveal(2, 20));
        // The row where nothing changed gives this its point: request 1 could be revealed a moment
        // ago and no longer can once it is finished.
        reveals.finish(*accepted);
        EXPECT_FALSE(reveals.pending());
        EXPECT_FALSE(reveals.mayReveal(1, 20));
    }
}

TEST(LinkRevealsAlone, ABackgroundLinkOrOneWithoutAnOpenerIsNotRevealed)
{
    RevealWindow window;
    LinkReveals& reveals = window.reveals;
    OpenerPage& opener = window.opener;
    EXPECT_FALSE(reveals.accept(1, std::nullopt, &opener, true));
    EXPECT_FALSE(reveals.accept(1, 20, nullptr, true));
    // A page the bridge shows in no frame.
    EXPECT_FALSE(reveals.accept(1, 21, &opener, true));
    // A background link still gets its source frame and is accepted; what it does not get is a
    // pending reveal.
    const auto background = reveals.accept(2, 20, &opener, false);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->source, (FrameTarget {3, 1}));
    EXPECT_FALSE(reveals.pending());
    // None of these refusals is reported to the user, in contrast to a session that cannot reserve
    // an order.
    EXPECT_THAT(window.log, Not(Contains(::testing::HasSubstr("feedback"))));
}

} // namespace
} // namespace plenix::window::testing
