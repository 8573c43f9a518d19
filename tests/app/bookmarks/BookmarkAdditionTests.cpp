/*
 * Checks which notice a window shows after tabs open, downloads are saved, links fail and
 * bookmarks are added, how that notice ends, and where it is placed. The cases drive a
 * BookmarkAdditionPresentation directly and read back its feedback, expiry token or phase. Nothing
 * waits on a timer: expiry is triggered by handing the model a token it gave out earlier. File
 * lookups are answered by hand to control their order. The last cases tie the model to an undo
 * manager, where an undo offer takes its own notice away when it retires.
 */
#include "app/bookmarks/BookmarkAddition.h"

#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace plenix::bookmarks {
namespace {

using Kind = Feedback::Kind;
using Phase = BookmarkAdditionPresentation::Phase;
using Transfer = BookmarkAdditionPresentation::Transfer;

// Download files whose answers the test hands out in any order.
class HeldDownloadFiles final : public FeedbackDownloadFiles {
public:
    // Answers nothing itself. Replies are stored in call order, so asked[0] belongs to the first
    // request and a test decides when the model hears back.
    void actionReference(const SavedDownloadFile& file, bool requiresReadAccess,
        std::function<void(std::optional<DownloadFileReference>)> reply) override
    {
        asked.push_back({file, requiresReadAccess, std::move(reply)});
    }
    struct Asked {
        SavedDownloadFile file;
        bool read = false;
        std::function<void(std::optional<DownloadFileReference>)> reply;
    };
    std::vector<Asked> asked;
};

// Apart from the path these values are the same in every call, so two calls with one name build
// equal files. Tests use that to rebuild an expected notice.
SavedDownloadFile saved(const char* name)
{
    return SavedDownloadFile {std::filesystem::path("/downloads") / name, {1, 42, 0, 0}, "/downloads"};
}

std::string shownText(const BookmarkAdditionPresentation& model)
{
    const auto shown = model.feedback();
    return shown ? shown->text() : std::string("(none)");
}

TEST(WindowFeedbackModel, BackgroundTabsGoToTheLatestOpeningOrder)
{
    struct Case {
        std::vector<std::optional<std::int64_t>> orders;
        std::uint64_t count;
        std::size_t target;
    };
    // Orders 4, 2, 4 choose index 2, because an equal order goes to the later tab. Orders 4, 2
    // keep index 0. A tab without an order takes over from order 4, and 2, 4, 3 stays at index 1
    // since 3 is lower than 4.
    const Case cases[] = {
        {{4, 2, 4}, 3, 2},
        {{4, 2}, 2, 0},
        {{4, std::nullopt}, 2, 1},
        {{2, 4, 3}, 3, 1},
    };
    for (const Case& c : cases) {
        BookmarkAdditionPresentation model;
        std::vector<FrameIdentity> tabs;
        for (const auto& order : c.orders) {
            tabs.emplace_back();
            model.presentOpenedTab(tabs.back(), order);
        }
        const auto expiry = model.expiry();
        ASSERT_TRUE(expiry);
        EXPECT_EQ(expiry->count, c.count);
        EXPECT_EQ(expiry->feedback, Feedback::tabOpened(tabs[c.target]));
        EXPECT_EQ(expiry->feedback.text(), "Opened in background");
    }
}

// A tab notice covers a saved download and gives it back when dismissed, while a copied address is
// lost as soon as a tab notice replaces it.
TEST(WindowFeedbackModel, ASavedDownloadOutlastsATabBurstACopiedAddressDoesNot)
{
    BookmarkAdditionPresentation model;
    const Uuid download = Uuid::random();
    model.presentSavedDownload(saved("report.pdf"), download);
    const FrameIdentity tab;
    model.presentOpenedTab(tab, 1);
    EXPECT_EQ(shownText(model), "Opened in background");
    model.dismiss(Feedback::tabOpened(tab));
    EXPECT_EQ(model.feedback(), Feedback::downloadSaved(download, saved("report.pdf")));

    // Also ends the download's claim to return: once the tab notice goes, nothing is left to show.
    model.replace(Feedback::copiedURL(Uuid::random()));
    model.presentOpenedTab(tab, 1);
    model.dismiss(Feedback::tabOpened(tab));
    EXPECT_FALSE(model.feedback());
}

TEST(WindowFeedbackModel, StaleTokensAndHeldTabsExpireNothing)
{
    BookmarkAdditionPresentation model;
    const FrameIdentity first;
    model.presentOpenedTab(first, 1);
    // Copied before the second tab joins, because the count then goes from 1 to 2 and the model
    // gives out a different token.
    const Expiry stale = *model.expiry();
    model.presentOpenedTab(FrameIdentity {}, 2);
    model.expire(stale);
    EXPECT_EQ(shownText(model), "Opened in background");

    const Expiry current = *model.expiry();
    // Holding suspends expiry without changing the token: the same token fails here and succeeds
    // after releaseOpenedTab.
    model.holdOpenedTab(*current.feedback.frame);
    model.expire(current);
    EXPECT_EQ(model.feedback(), current.feedback);
    model.releaseOpenedTab();
    model.expire(current);
    EXPECT_FALSE(model.feedback());
}

TEST(WindowFeedbackModel, ClosingTheHeldTabKeepsItsNoticeAndMarksIt)
{
    BookmarkAdditionPresentation model;
    const FrameIdentity tab;
    model.presentOpenedTab(tab, 1);
    model.holdOpenedTab(tab);
    // A newer notice waits behind the held one.
    model.replace(Feedback::copiedURL(Uuid::random()));
    model.dismissOpenedTab(tab);
    EXPECT_TRUE(model.heldTabRemoved());
    EXPECT_EQ(model.feedback(), Feedback::tabOpened(tab));
    // Release does two things at once: it drops the closed tab's notice together with the mark,
    // and lets the waiting notice through.
    model.releaseOpenedTab();
    EXPECT_FALSE(model.heldTabRemoved());
    EXPECT_EQ(shownText(model), "Copied current URL");

    // The target of a group that is not held goes with its tab.
    const FrameIdentity other;
    model.presentOpenedTab(other, std::nullopt);
    model.dismissOpenedTab(other);
    EXPECT_FALSE(model.feedback());
}

// Notices are matched by identifier as well as by words, so equal text alone must not let one
// sender dismiss another's notice.
TEST(WindowFeedbackModel, DismissalsTouchOnlyTheNoticeTheyName)
{
    BookmarkAdditionPresentation model;
    const Uuid id = Uuid::random();
    model.replace(Feedback::inputNotice(id, "No clear space nearby"));
    model.dismiss(Feedback::inputNotice(Uuid::random(), "No clear space nearby"));
    EXPECT_EQ(shownText(model), "No clear space nearby");
    model.dismiss(Feedback::inputNotice(id, "No clear space nearby"));
    EXPECT_FALSE(model.feedback());

    // A link notice shows first; the same words again keep the first one and its token.
    model.presentLinkNotice("Couldn’t open this link", id);
    // Compared with the token after a repeat under another identifier. If the repeat gave out a
    // new token, an expiry already pending with the old one would be ignored as stale.
    const Expiry token = *model.expiry();
    model.presentLinkNotice("Couldn’t open this link", Uuid::random());
    EXPECT_EQ(model.expiry(), token);
    model.replace(Feedback::copiedURL(Uuid::random()));
    EXPECT_EQ(shownText(model), "Copied current URL");
}

// Notices about branches and archived tabs belong to the context being left. Downloads, copied
// addresses and input notices still hold in the next one and must survive.
TEST(WindowFeedbackModel, AChangeOfContextDropsOnlyTabAndBranchNotices)
{
    struct Case {
        Feedback notice;
        bool stays;
    };
    const Case cases[] = {
        {Feedback::branchTidied(Uuid::random()), false},
        {Feedback::branchBlocked(Uuid::random(), FrameIdentity {}, "Notes", 3), false},
        {Feedback::archivedSource(Uuid::random(), library::TabSource {1, {}, "Docs", std::nullopt}), false},
        {Feedback::downloadSaved(Uuid::random(), saved("a.zip")), true},
        {Feedback::copiedURL(Uuid::random()), true},
        {Feedback::inputNotice(Uuid::random(), "Close a window before opening another."), true},
    };
    for (const Case& c : cases) {
        BookmarkAdditionPresentation model;
        model.replace(c.notice);
        model.dismissTabFeedback();
        EXPECT_EQ(model.feedback().has_value(), c.stays) << c.notice.text();
    }
}

// A file action first asks for a reference and acts when the answer comes. A later action makes an
// earlier pending one void, even if the earlier answer arrives first.
TEST(WindowFeedbackModel, OnlyTheLastOfQuickFileActionsActs)
{
    auto files = std::make_shared<HeldDownloadFiles>();
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;
    FeedbackWorkspace workspace;
    workspace.reveal = [&](const std::filesystem::path& path) { revealed.push_back(path); };
    workspace.open = [&](const std::filesystem::path& path) {
        opened.push_back(path);
        return false;
    };
    BookmarkAdditionPresentation model(files, workspace);
    model.performFileAction(saved("first.txt"), false);
    model.performFileAction(saved("second.txt"), true);
    ASSERT_EQ(files->asked.size(), 2u);
    EXPECT_FALSE(files->asked[0].read);
    EXPECT_TRUE(files->asked[1].read);
    // Answered first, yet already superseded when second.txt was requested, so nothing is
    // revealed.
    files->asked[0].reply(DownloadFileReference {"/downloads/first.txt", {}});
    EXPECT_TRUE(revealed.empty());
    files->asked[1].reply(DownloadFileReference {"/downloads/second.txt", {}});
    EXPECT_EQ(opened, std::vector<std::filesystem::path> {"/downloads/second.txt"});
    // The workspace refused: the failure names the file.
    EXPECT_EQ(shownText(model), "Couldn’t open “second.txt” at its download location.");

    model.performFileAction(saved("gone.txt"), false);
    files->asked[2].reply(std::nullopt);
    EXPECT_EQ(shownText(model), "Couldn’t reveal “gone.txt” at its download location.");
    EXPECT_TRUE(revealed.empty());
}

// The stored reply outlives the model. It has to notice that the model is gone and return without
// using it.
TEST(WindowFeedbackModel, AFileActionAnsweredAfterTheModelWentDoesNothing)
{
    auto files = std::make_shared<HeldDownloadFiles>();
    auto model = std::make_unique<BookmarkAdditionPresentation>(files);
    model->performFileAction(saved("late.txt"), false);
    model.reset();
    files->asked[0].reply(std::nullopt);
    SUCCEED();
}

BookmarkAddition added(const char* id)
{
    return BookmarkAddition {BookmarkAddition::Added {BookmarkFixture {{id}, "Docs"}}};
}

TEST(BookmarkAdditionRequests, WhatTheWindowSeesByPhase)
{
    struct Case {
        Phase phase;
        bool retained;
        bool flying;
        bool arriving;
        bool arrival;
        bool notice;
    };
    // Launching moves the source from retained to flying while the bookmark stays arriving.
    // Landing clears arriving, sets the arrival and brings up the notice.
    const Case cases[] = {
        {Phase::waiting, true, false, true, false, false},
        {Phase::flying, false, true, true, false, false},
        {Phase::landed, false, false, false, true, true},
    };
    const BookmarkAdditionPresentation::Source source {library::Identity<library::PlenixTag> {}, {"tab-1"}};
    const BookmarkFixture::ID bookmark {"B1"};
    for (const Case& c : cases) {
        BookmarkAdditionPresentation model;
        model.presentAddition(added("B1"), source, Transfer::flight);
        const Uuid id = model.request()->id;
        // The steps build on each other: landed is reached by launch and then land, both with the
        // identifier of the current request.
        if (c.phase != Phase::waiting)
            model.launch(id);
        if (c.phase == Phase::landed)
            model.land(id);
        ASSERT_EQ(model.phase(), c.phase);
        EXPECT_EQ(model.retainedSource().has_value(), c.retained);
        EXPECT_EQ(model.isFlying(source), c.flying);
        EXPECT_EQ(model.isArriving(bookmark), c.arriving);
        EXPECT_EQ(model.arrival(bookmark), c.arrival ? std::optional(id) : std::nullopt);
        EXPECT_EQ(model.feedback().has_value(), c.notice);
        if (c.notice) {
            EXPECT_EQ(model.feedback(), Feedback::bookmark(id, "Bookmarked Docs"));
        }
    }
}

TEST(BookmarkAdditionRequests, StaleIdentifiersChangeNothing)
{
    const BookmarkAdditionPresentation::Source source {library::Identity<library::PlenixTag> {}, {"tab-1"}};
    BookmarkAdditionPresentation model;
    model.presentAddition(added("B1"), source, Transfer::flight);
    const Uuid first = model.request()->id;
    model.launch(Uuid::random());
    EXPECT_EQ(model.phase(), Phase::waiting);
    model.launch(first);
    model.launch(first);
    EXPECT_EQ(model.phase(), Phase::flying);

    // Replaces the request in mid-flight and goes back to waiting under a new identifier, which
    // makes first a stale one.
    model.presentAddition(added("B2"), source, Transfer::flight);
    EXPECT_EQ(model.phase(), Phase::waiting);
    model.land(first);
    model.cancel(first);
    EXPECT_EQ(model.phase(), Phase::waiting);
    EXPECT_TRUE(model.request());

    // A duplicate by flight lands at once.
    model.presentAddition(BookmarkAddition {BookmarkAddition::Duplicate {BookmarkFixture {{"B1"}, "Docs"}}}, source,
        Transfer::flight);
    EXPECT_EQ(model.phase(), Phase::landed);
    EXPECT_FALSE(model.isArriving({"B1"}));
    EXPECT_FALSE(model.arrival({"B1"}));
    EXPECT_EQ(shownText(model), "Already bookmarked");

    // A direct addition is already arrived.
    model.presentAddition(added("B3"), source, Transfer::direct);
    EXPECT_EQ(model.arrival({"B3"}), model.request()->id);
}

TEST(BookmarkAdditionRequests, CancellingWithoutARequestClearsOnlyABookmarkNotice)
{
    const BookmarkAdditionPresentation::Source source {library::Identity<library::PlenixTag> {}, {"tab-1"}};
    BookmarkAdditionPresentation model;
    model.presentAddition(BookmarkAddition {BookmarkAddition::Full {12}}, source, Transfer::direct);
    // Without an identifier, cancel applies to whatever is current. The repeat must change nothing
    // further, and the phase keeps its last value.
    model.cancel(std::nullopt);
    model.cancel(std::nullopt);
    EXPECT_FALSE(model.feedback());
    EXPECT_EQ(model.phase(), Phase::landed);

    model.presentAddition(BookmarkAddition {BookmarkAddition::Unavailable {}}, source, Transfer::direct);
    model.replace(Feedback::copiedURL(Uuid::random()));
    model.cancel(std::nullopt);
    EXPECT_EQ(shownText(model), "Copied current URL");
}

TEST(WindowFeedbackLayout, PlacesTheNoticeTopTrailingAndBelowTheIsland)
{
    struct Case {
        double width;
        std::optional<WindowFeedbackLayout::Island> island;
        double notice;
        double x;
        double y;
    };
    const WindowFeedbackLayout::Island island {400, 38, 14};
    // 1200 - 300 - 16 gives x 884, and 1000 - 320 - 16 gives 664. A 400-wide island in the middle
    // of 1000 ends at 700, past 664, so y becomes 38 + 14 = 52. In 1200 it ends at 800, short of
    // 884, and y stays 0.
    const Case cases[] = {
        {1200, island, 300, 884, 0},
        {1000, island, 320, 664, 52},
        {1000, std::nullopt, 320, 664, 0},
    };
    for (const Case& c : cases) {
        const WindowFeedbackLayout layout {c.island, 16};
        const auto [x, y] = layout.origin(0, 0, c.width, c.notice);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    const WindowFeedbackLayout layout {std::nullopt, 16};
    // The margin comes off both sides and the result is kept between 0 and 320: 300 - 32 is 268,
    // 20 - 32 would be negative and gives 0, and 1000 - 32 is cut to 320.
    const std::pair<double, double> offers[] = {{20, 0}, {300, 268}, {1000, 320}, {2000, 320}};
    for (const auto& [width, offered] : offers)
        EXPECT_EQ(layout.offeredWidth(width), offered) << width;
}

// Joins an undo manager to a feedback model. The offer registers its undo while it is being
// constructed, so a test can call undo right after offer().
struct OfferFixture : ::testing::Test {
    platform::ManualExecutor loop;
    std::shared_ptr<platform::UndoManager> manager = std::make_shared<platform::UndoManager>(loop);
    std::shared_ptr<BookmarkAdditionPresentation> model = std::make_shared<BookmarkAdditionPresentation>();
    int undone = 0;
    // Used for its address alone, as the target under which the undo is registered.
    int target = 0;

    std::shared_ptr<BranchUndoOffer> offer()
    {
        return std::make_shared<BranchUndoOffer>(manager, model, [this] {
            manager->registerUndo(&target, [this] { ++undone; });
            manager->setActionName("Tidy Branch");
        });
    }
};

TEST_F(OfferFixture, MatchesRightAfterCreationAndShowsItsNotice)
{
    manager->setGroupsByEvent(true);
    const auto made = offer();
    EXPECT_TRUE(manager->groupsByEvent());
    EXPECT_TRUE(made->matches(made->id(), *manager));
    EXPECT_EQ(model->feedback(), Feedback::branchTidied(made->id()));
    EXPECT_EQ(manager->undoActionName(), "Tidy Branch");

    platform::UndoManager other(loop);
    EXPECT_FALSE(made->matches(made->id(), other));
    EXPECT_FALSE(made->matches(Uuid::random(), *manager));
    // With a group open the next undo is no longer settled, so the offer must stop matching.
    manager->beginUndoGrouping();
    EXPECT_FALSE(made->matches(made->id(), *manager));
}

TEST_F(OfferFixture, ANewUndoGroupRetiresItAndTakesTheNoticeAway)
{
    const auto made = offer();
    int other = 0;
    manager->registerUndo(&other, [] {});
    EXPECT_FALSE(made->matches(made->id(), *manager));
    EXPECT_FALSE(model->feedback());
}

TEST_F(OfferFixture, ItsUndoRetiresItFirstAndASecondUndoDoesNothing)
{
    const auto made = offer();
    // Starts as true so that a false at the end also proves that the observer ran.
    bool matchedWhileUndoing = true;
    manager->addObserver([&](platform::UndoEvent event) {
        // The offer has to be retired before didUndo is announced; code reacting to the event must
        // not find it still valid.
        if (event == platform::UndoEvent::didUndo)
            matchedWhileUndoing = made->matches(made->id(), *manager);
    });
    ASSERT_TRUE(made->matches(made->id(), *manager));
    manager->undo();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(matchedWhileUndoing);
    EXPECT_FALSE(made->matches(made->id(), *manager));
    EXPECT_FALSE(model->feedback());
}

TEST_F(OfferFixture, RetiringLeavesANewerNoticeAlone)
{
    const auto made = offer();
    model->replace(Feedback::copiedURL(Uuid::random()));
    manager->undo();
    EXPECT_EQ(shownText(*model), "Copied current URL");
    EXPECT_EQ(undone, 1);
}

} // namespace
} // namespace plenix::bookmarks
