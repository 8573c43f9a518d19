// Opening dock bookmarks on the selected plenix, over the session tests' fake bridge and dock.

#include "tests/app/library/session/NavigationTesting.h"

#include <Qt>

namespace plenix::library::testing {
namespace {

using Presentation = PlenixLibrarySession::BookmarkPresentation;
using Interruption = PlenixLibrarySession::BookmarkInterruption;

const Presentation overview {Presentation::Overview {false}};

native::BrowserEvent created(std::uint64_t frame, std::uint64_t page)
{
    native::BrowserEvent made;
    made.setKind(native::BrowserEventKind::created);
    made.plenixID = 3;
    made.frameID = frame;
    made.pageID = page;
    return made;
}

class BookmarkOpeningTest : public ::testing::Test, public NavigatingWindow {
public:
    BookmarkOpeningTest()
    {
        window->dock.dockEntries = {news, docs};
        selected = frame({3, 1}, FrameContent::webpage("https://a.test/"), "Selected");
        bridge().selection.frameID = 1;
        bridge().selection.plenixID = 3;
    }
    void open(const BookmarkFixture& bookmark, const Presentation& presentation = overview)
    {
        session().openBookmark(bookmark, shown, presentation);
    }
    std::vector<std::string> made() const
    {
        std::vector<std::string> found;
        for (const auto& event : window->bridge.events)
            if (event.starts_with("adjacent") || event.starts_with("removeFrame") || event.starts_with("prepare")
                || event.starts_with("retire") || event.starts_with("revealTab") || event.starts_with("switchFocus"))
                found.push_back(event);
        return found;
    }
    BookmarkFixture news {"B1", "News", "https://news.test/"};
    BookmarkFixture docs {"B2", "Docs", "https://docs.test/"};
    FrameRecord selected;
};
struct Fresh : BookmarkOpeningTest {
    void TestBody() override { }
};

TEST_F(BookmarkOpeningTest, ANewFramePlacedBesideTheSelectionOpensOnceAndIsShownWhenItsPageExists)
{
    open(news);
    open(news); // already under way
    EXPECT_EQ(made(), (std::vector<std::string> {"adjacent 1 88 32", "prepare 10 [https://news.test/]"}));
    ASSERT_TRUE(session().pendingBookmark());
    EXPECT_TRUE(session().pendingBookmark()->newFrame);
    EXPECT_TRUE(session().pendingBookmark()->ownsPreparation);

    // Another presentation takes the first open's frame back first.
    bridge().events.clear();
    open(news, Presentation {Presentation::Overview {true}});
    EXPECT_EQ(made(),
        (std::vector<std::string> {"removeFrame 10", "adjacent 1 88 32", "prepare 11 [https://news.test/]"}));

    // The page exists: the frame is adopted as a tab and revealed.
    bridge().events.clear();
    session().receive(created(11, 90));
    EXPECT_FALSE(session().pendingBookmark());
    ASSERT_TRUE(heldFrames(session()).frameTargets.size() >= 2u);
    const auto adopted = session().record({3, 11});
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->content, FrameContent::webpage("https://news.test/"));
    EXPECT_EQ(made(), (std::vector<std::string> {"revealTab 11 reduced"}));
}

TEST_F(BookmarkOpeningTest, AFrameThatShowsTheAddressIsUsedInTheirOrder)
{
    const auto second = frame({3, 2}, FrameContent::webpage("https://news.test/"), "Second");
    const auto third = frame({3, 3}, FrameContent::webpage("https://news.test/"), "Third");
    window->tabs.list = {FrameNavigationFixture(third), FrameNavigationFixture(second)};
    // The first tab in the model's order whose frame is not closing; its page is not live,
    // so it is prepared and shown once it exists.
    bridge().infos[3].closing = true;
    open(news);
    EXPECT_EQ(made(), (std::vector<std::string> {"prepare 2 [https://news.test/]"}));
    ASSERT_TRUE(session().pendingBookmark());
    EXPECT_FALSE(session().pendingBookmark()->newFrame);
    // Cancelling retires only the page the open prepared.
    bridge().residentPages[2] = 77;
    session().cancelPendingBookmark();
    EXPECT_EQ(made().back(), "retire 77 2");

    // A live page is revealed at once, with no pending open.
    bridge().events.clear();
    session().navigation({3, 2}).page = 77;
    open(news);
    EXPECT_EQ(made(), (std::vector<std::string> {"revealTab 2"}));
    EXPECT_FALSE(session().pendingBookmark());

    // The selected frame wins over the tabs; in focus mode on that very frame nothing happens.
    frame({3, 1}, FrameContent::webpage("https://news.test/"), "Selected");
    session().navigation({3, 1}).page = 70;
    bridge().events.clear();
    open(news);
    EXPECT_EQ(made(), (std::vector<std::string> {"revealTab 1"}));
    bridge().overview = false;
    bridge().events.clear();
    open(news, Presentation {Presentation::Focused {{3, 1}}});
    EXPECT_TRUE(made().empty());
    // Focused elsewhere, the matching selected frame is switched to.
    const auto focused = frame({3, 4}, FrameContent::webpage("https://c.test/"));
    open(news, Presentation {Presentation::Focused {{3, 4}}});
    EXPECT_EQ(made(), (std::vector<std::string> {"switchFocus 1"}));
    (void)focused;
}

TEST_F(BookmarkOpeningTest, RefusalsCreateNothing)
{
    const struct {
        const char* name;
        std::function<void(Fresh&)> arrange;
        BookmarkFixture bookmark;
        Presentation presentation;
        std::optional<std::string> error;
    } rows[] =
        {
            {"a full plenix", [](Fresh& t) { t.window->tabs.entryTotal = 256; }, {"B1", "", "https://news.test/"},
                overview, "This plenix is full. Archive a tab and try again."},
            {"no frame placed", [](Fresh& t) { t.bridge().refusesFrames = true; }, {"B1", "", "https://news.test/"},
                overview, "The bookmarked page could not be placed on the plenix."},
            {"the page refused", [](Fresh& t) { t.bridge().prepareRefusal = 2; }, {"B1", "", "https://news.test/"},
                overview, "refused 2"},
            {"an overlay holds the input", [](Fresh& t) { t.bridge().overlay = true; },
                {"B1", "", "https://news.test/"}, overview, std::nullopt},
            {"a bookmark the dock no longer has", [](Fresh&) {}, {"B1", "", "https://moved.test/"}, overview,
                std::nullopt},
            {"focus mode for an overview open", [](Fresh& t) { t.bridge().overview = false; },
                {"B1", "", "https://news.test/"}, overview, std::nullopt},
            {"an overview for a focused open", [](Fresh&) {}, {"B1", "", "https://news.test/"},
                Presentation {Presentation::Focused {{3, 1}}}, std::nullopt},
            {"a script address",
                [](Fresh& t) {
        t.window->dock.dockEntries.push_back({"B3", "", "javascript:alert(1)"});
             },
                {"B3", "", "javascript:alert(1)"}, overview, std::nullopt},
            {"a file address",
                [](Fresh& t) {
        t.window->dock.dockEntries.push_back({"B4", "", "file:///etc/passwd"});
             },
                {"B4", "", "file:///etc/passwd"}, overview, std::nullopt},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh t;
        row.arrange(t);
        t.open(row.bookmark, row.presentation);
        EXPECT_FALSE(t.session().pendingBookmark());
        EXPECT_EQ(t.session().operationError.peek(), row.error);
        // Nothing stays on the board: a frame placed for the open was removed again.
        const auto made = t.made();
        const auto placed =
            std::count_if(made.begin(), made.end(), [](const std::string& e) { return e.starts_with("adjacent"); });
        const auto removed =
            std::count_if(made.begin(), made.end(), [](const std::string& e) { return e.starts_with("removeFrame"); });
        EXPECT_EQ(placed - (t.bridge().refusesFrames ? 1 : 0), removed);
        EXPECT_EQ(std::count_if(made.begin(), made.end(),
                      [](const std::string& e) { return e.starts_with("prepare"); }),
            std::string(row.name) == "the page refused" ? 1 : 0);
    }
}

TEST_F(BookmarkOpeningTest, ThePageArrivingChecksEverythingAgain)
{
    const struct {
        const char* name;
        std::function<void(Fresh&)> change;
        bool shown;
        std::optional<std::string> error;
    } rows[] = {
        {"nothing changed", [](Fresh&) {}, true, std::nullopt},
        {"another frame selected", [](Fresh& t) { t.bridge().selection.frameID = 2; }, false, std::nullopt},
        {"the bookmark removed", [](Fresh& t) { t.window->dock.dockEntries.clear(); }, false, std::nullopt},
        {"another plenix", [](Fresh& t) { t.session().selected.set(t.other); }, false, std::nullopt},
        {"the plenix filled up", [](Fresh& t) { t.window->tabs.entryTotal = 256; }, false,
            "The bookmarked page could not be added to this plenix."},
        {"a gesture under way", [](Fresh& t) { t.bridge().reveals = false; }, false,
            "Finish the plenix gesture and open the bookmark again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh t;
        t.open(t.news);
        ASSERT_TRUE(t.session().pendingBookmark());
        row.change(t);
        t.bridge().events.clear();
        t.session().receive(created(10, 90));
        EXPECT_FALSE(t.session().pendingBookmark());
        EXPECT_EQ(t.session().operationError.peek(), row.error);
        const auto made = t.made();
        EXPECT_EQ(std::find(made.begin(), made.end(), "removeFrame 10") == made.end(), row.shown);
    }
}

TEST_F(BookmarkOpeningTest, WhatInterruptsAnOpen)
{
    const struct {
        const char* name;
        Interruption event;
        bool pageInput;
        bool interrupts;
    } rows[] = {
        {"a click on the board", {Interruption::Kind::pointerOnBoard, 0}, false, true},
        {"a click on the dock", {Interruption::Kind::pointerElsewhere, 0}, false, false},
        {"Return outside a field", {Interruption::Kind::key, Qt::Key_Return}, false, false},
        {"Return in a field", {Interruption::Kind::key, Qt::Key_Return}, true, true},
        {"Space outside a field", {Interruption::Kind::key, Qt::Key_Space}, false, false},
        {"keypad Enter in a field", {Interruption::Kind::key, Qt::Key_Enter}, true, true},
        {"any other key", {Interruption::Kind::key, Qt::Key_A}, false, true},
        {"any other event", {Interruption::Kind::other, 0}, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh t;
        t.open(t.news);
        t.bridge().inputFocused = row.pageInput;
        t.session().interruptBookmarkOpen(row.event);
        EXPECT_EQ(!t.session().pendingBookmark(), row.interrupts);
        const auto made = t.made();
        EXPECT_EQ(std::find(made.begin(), made.end(), "removeFrame 10") != made.end(), row.interrupts);
    }
    session().interruptBookmarkOpen({Interruption::Kind::pointerOnBoard, 0}); // nothing pending
    EXPECT_TRUE(made().empty());
}

} // namespace
} // namespace plenix::library::testing
