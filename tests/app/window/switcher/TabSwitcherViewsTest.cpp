// The switcher's panel, strip, cards and covers in a real window, over a real live source of
// visited tabs and the panel presentation with its fakes.

#include "app/commandbar/LiveIndexTesting.h"
#include "app/commandbar/panel/PanelFakes.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/window/switcher/TabSwitcherViews.h"

#include <QAccessible>
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace plenix::window::switcher {
namespace {

using commandbar::BrowserPanelPresentation;
using commandbar::testing::webRecord;

// Dereferences the result directly, so it relies on the default preference resolving for light
// mode, normal contrast and standard transparency.
themes::ResolvedTheme lightTheme()
{
    const themes::ThemeInput input = themes::ThemePreset::defaultPlenixPreference().input(themes::ThemeMode::light,
        themes::ThemeContrast::normal, themes::ThemeTransparency::standard);
    return *themes::ThemeResolver::resolve(input);
}

// Builds a tab without a live source. The frame's identity is left as default construction makes
// it, and tests then find cards by `id()`, so two tabs made here must come out with different
// identities.
VisitedTab tab(const std::string& title, const library::PlenixIdentity& plenix, const std::string& plenixName,
    const std::string& address = "https://a.test/")
{
    VisitedTab made;
    made.frame.plenix = plenix;
    made.frame.title = title;
    made.frame.address = address;
    made.plenixName = plenixName;
    return made;
}

// Covers as a test answers them: counts the reads and keeps each answer for later.
struct FakeCovers final : TabSwitcherCovers {
    // Counts every question, so a test can tell a cover that is not reading from one that asked
    // and was told no.
    bool previewReady(const library::FrameIdentity&) override
    {
        ++readinessAsked;
        return ready;
    }
    // Does not answer at once: the cover has to live with an open read until the test calls
    // `answer` or runs the stored function itself.
    void cachedCover(const VisitedTab&, std::function<void(QImage)> done) override { reads.push_back(std::move(done)); }
    // Answers the newest read, and needs one to be open. The image is 368 by 256, twice the
    // cover's 184 by 128 each way.
    void answer(QColor colour)
    {
        QImage image(368, 256, QImage::Format_ARGB32);
        image.fill(colour);
        // Taken off the list before it is called, so a read begun inside the callback is added to
        // a list that is already settled.
        auto done = std::move(reads.back());
        reads.pop_back();
        done(image);
    }
    bool ready = false;
    int readinessAsked = 0;
    std::vector<std::function<void(QImage)>> reads;
};

TEST(TabSwitcherLayout, TheTrayFitsItsCardsInsideTheWindow)
{
    struct Case {
        double window;
        std::size_t cards;
        double tray;
    };
    // A card takes 208 and the tray adds 24: one card gives 232, five give 1064. In a window of
    // 600 the tray stops at 584, 16 less than the window, and a window of 10 gives 0 rather than a
    // negative width.
    for (const Case& c : {Case {2000, 1, 232}, Case {2000, 5, 1064}, Case {600, 5, 584}, Case {10, 3, 0}})
        EXPECT_EQ(trayWidth(c.window, c.cards), c.tray) << c.cards << " cards in " << c.window;
}

TEST(TabSwitcherLayout, NamesCarryThePlenixOnlyWhenAnAlikeTitleLivesOnAnotherPlenix)
{
    const library::PlenixIdentity home, work;
    // The Inbox tabs share a title across two plenixes, so each name needs its plenix. The two
    // Docs tabs are on one plenix, whose name would not tell them apart.
    const std::vector<VisitedTab> tabs {tab("Inbox", home, "Home"), tab("Inbox", work, "Work"),
        tab("Docs", home, "Home"), tab("Docs", home, "Home")};
    EXPECT_EQ(accessibleName(tabs[0], tabs), "Inbox, Home");
    EXPECT_EQ(accessibleName(tabs[1], tabs), "Inbox, Work");
    EXPECT_EQ(accessibleName(tabs[2], tabs), "Docs") << "alike on the same plenix";
    EXPECT_EQ(cardIdentifier(tabs[0].id()),
        "tabSwitcher.card." + QString::fromStdString(tabs[0].id().text()).toUpper());
    // The prefix is 17 characters long and the identity's text 36, the length of a UUID with its
    // hyphens.
    EXPECT_EQ(cardIdentifier(tabs[0].id()).size(), 17 + 36);
}

// Puts the switcher's widgets in the panel fixture's window, with `FakeCovers` for the pictures
// and a session on its default time. A test visits tabs, starts a gesture with `session.preview`
// and then mounts the panel over it.
class SwitcherViews : public commandbar::testing::PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        commandbar::CommandBarLiveSource::Services services;
        services.main = &liveMain;
        source = commandbar::CommandBarLiveSource::create(commandbar::SwitcherOnly::yes, unread, std::move(services));
        session.setSource(source);
    }
    // Tabs visited in turn, the last one first; each title given, on its plenix.
    void visit(const std::vector<std::pair<std::string, library::PlenixRecord*>>& pages)
    {
        for (const auto& [title, on] : pages) {
            // The plenix is made known to the source before a tab on it is visited. The address
            // takes the running count of `records`, so it differs even where titles repeat.
            source->update(*on);
            auto record = webRecord(on->id, "https://" + std::to_string(records.size()) + ".test/", title);
            records.push_back(record);
            source->focused(record, std::nullopt);
        }
    }
    void visitCount(int n)
    {
        for (int i = 0; i < n; ++i)
            visit({{"Tab " + std::to_string(i), &home}});
    }
    // Opens the presentation for the switcher first, then makes the widget over it. The widget
    // covers the whole window, so a point outside the tray falls on the backdrop.
    TabSwitcherPreview& mountPreview()
    {
        open(BrowserPanelPresentation::TabSwitcherPreview {});
        preview = new TabSwitcherPreview(
            *presentation, theme, true, [this] { ++dismissals; }, session, &covers, &window);
        preview->setGeometry(window.rect());
        preview->show();
        return *preview;
    }
    // Sends the key straight to the tray, whatever has the focus. Qt offers an ignored key event
    // to the parent widgets in turn, so false means that none of them took it.
    bool key(int code, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(preview->tray(), &press);
        return press.isAccepted();
    }
    const Gesture& gesture() const { return session.gesture().peek(); }

    commandbar::testing::PumpedMain liveMain;
    commandbar::UnreadTabs unread;
    std::shared_ptr<commandbar::CommandBarLiveSource> source;
    library::PlenixRecord home = [] {
        library::PlenixRecord r;
        r.name = "Home";
        return r;
    }();
    library::PlenixRecord work = [] {
        library::PlenixRecord r;
        r.name = "Work";
        return r;
    }();
    std::vector<library::FrameRecord> records;
    TabSwitcherSession session;
    themes::ResolvedTheme theme = lightTheme();
    FakeCovers covers;
    // Null until a test makes the panel; `key` must not be called before that.
    TabSwitcherPreview* preview = nullptr;
    int dismissals = 0;
};

TEST_F(SwitcherViews, ThePanelRevealsCentresItsTrayAndReportsItsBounds)
{
    visitCount(3);
    ASSERT_TRUE(session.preview({}));
    auto& panel = mountPreview();
    EXPECT_EQ(presentation->phase(), BrowserPanelPresentation::Phase::visible) << "the panel reveals itself";
    EXPECT_EQ(panel.tray()->objectName(), "tabSwitcher.panel");
    // Three cards of 208 with 24 added: 648 wide, over a row of 624.
    EXPECT_EQ(panel.tray()->size(), QSize(3 * 208 + 24, 198));
    EXPECT_EQ(panel.tray()->geometry().center().x(), window.rect().center().x());
    EXPECT_EQ(session.trayBounds, QRectF(panel.tray()->geometry()));
    EXPECT_EQ(panel.row()->width(), 3 * 208);
    // The focus may arrive only once events are handled, so this waits up to two seconds instead
    // of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == panel.tray(); }, 2000))
        << "the tray takes the keys";
    // The tray is drawn with its cards: the highlighted cover is not the window behind it, and
    // three cards that fit fade at neither end.
    const QImage drawn = window.grab().toImage();
    QDir().mkpath(PLENIX_ARTIFACTS_DIR);
    drawn.save(PLENIX_ARTIFACTS_DIR "/tab-switcher-panel.png");
    const QColor behind = drawn.pixelColor(5, 5);
    // The tray's centre lies on the second of the three cards, the one preview mode highlights,
    // while (5, 5) is backdrop.
    EXPECT_NE(drawn.pixelColor(panel.tray()->geometry().center()), behind);
    EXPECT_EQ(panel.row()->edges(), (uikit::ChromeScrollEdges {false, false}));
    // The backdrop's press dismisses.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissals, 1);
    // The tray is 24 wider than its row, so a point 3 in from its edge lies beside the cards. The
    // tray has to keep the press, or it would reach the backdrop and dismiss.
    QTest::mouseClick(panel.tray(), Qt::LeftButton, {}, QPoint(3, 100));
    EXPECT_EQ(dismissals, 1) << "a press on the tray is not the backdrop's";
}

TEST_F(SwitcherViews, ArrowsStepOnlyWithoutModifiersWhileShownAndEscapeDismisses)
{
    visitCount(3);
    ASSERT_TRUE(session.preview({}));
    mountPreview();
    ASSERT_EQ(gesture().index, 1u);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        std::size_t index;
    };
    // Each row goes on from the one before, starting at 1: right to 2, right round the end to 0,
    // left round to 2. With a modifier held the key is not accepted and the index stays at 2.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, true, 2},
        {Qt::Key_Right, Qt::NoModifier, true, 0},
        {Qt::Key_Left, Qt::NoModifier, true, 2},
        {Qt::Key_Left, Qt::ControlModifier, false, 2},
        {Qt::Key_Right, Qt::ControlModifier, false, 2},
        {Qt::Key_Right, Qt::ShiftModifier, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key(c.key, c.modifiers), c.handled) << c.key << " " << c.modifiers.toInt();
        EXPECT_EQ(gesture().index, c.index);
        EXPECT_TRUE(gesture().previewing());
    }
    EXPECT_EQ(dismissals, 0);
    // The callback here only counts, so the panel is still open after Escape; `dismiss()` below is
    // what closes it.
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(dismissals, 1);

    // A closing panel lets the arrows travel on.
    dismiss();
    EXPECT_FALSE(key(Qt::Key_Right, Qt::NoModifier));
}

TEST_F(SwitcherViews, TheHighlightIsAnnouncedWithThePlenixOfAnAlikeTitle)
{
    visit({{"Inbox", &home}, {"Inbox", &work}, {"Docs", &home}, {"Notes", &home}, {"Mail", &work}});
    ASSERT_EQ(source->switcher().candidates().peek().size(), 5u);
    ASSERT_TRUE(session.preview({}));
    open(BrowserPanelPresentation::TabSwitcherPreview {});
    // Neither sized nor shown, which the announcements do not depend on.
    preview = new TabSwitcherPreview(
        *presentation, theme, true, [] {}, session, &covers, &window);
    preview->announcer().setListening([] { return true; });
    // Index 1 is the second most recent: the first "Inbox" visited last but three.
    session.select(gesture().snapshot[3].id());
    EXPECT_EQ(preview->announcer().announced().back(), "Inbox, Work, 4 of 5");
    session.change([](Gesture& g) { g.step(TabSwitchDirection::forward); });
    EXPECT_EQ(preview->announcer().announced().back(), "Inbox, Home, 5 of 5");
}

TEST_F(SwitcherViews, CardsSayTheirPlaceAndOnlyTheHighlightedOneIsSelected)
{
    visitCount(3);
    ASSERT_TRUE(session.preview({}));
    auto& panel = mountPreview();
    const auto& cards = panel.row()->cards();
    ASSERT_EQ(cards.size(), 3u);
    // Kept through both passes of the loop: the same card object must change its ring and its
    // accessible state as the highlight comes and goes.
    TabSwitcherCard* second = cards[1];
    const QString identifier = second->objectName();
    for (const bool highlighted : {true, false}) {
        // Selects the card itself on the first pass and the one before it on the second.
        session.select(gesture().snapshot[highlighted ? 1 : 0].id());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(second);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Value), "2 of 3");
        EXPECT_EQ(face->state().selected, highlighted);
        EXPECT_EQ(second->ringWidth(), highlighted ? 3 : 1);
    }
    EXPECT_EQ(identifier, cardIdentifier(gesture().snapshot[1].id()));
    // A click on a card moves the highlight to it and chooses nothing.
    QTest::mouseClick(cards[2], Qt::LeftButton, {}, QPoint(96, 60));
    EXPECT_EQ(gesture().index, 2u);
    EXPECT_TRUE(gesture().previewing());
    // The row counts 208 for each card of 192, which leaves 16 for spacing. The cover sits 4 in
    // from the card's left, top and right, so it is 184 wide.
    EXPECT_EQ(static_cast<QWidget*>(second)->size(), QSize(192, 168));
    EXPECT_EQ(second->cover()->geometry(), QRect(4, 4, 184, 128));
}

TEST_F(SwitcherViews, TheStripScrollsToTheHighlightAndFadesOnlyWhereCardsAreHidden)
{
    std::vector<VisitedTab> tabs;
    for (int i = 0; i < 5; ++i)
        tabs.push_back(tab("Tab " + std::to_string(i), home.id, "Home"));
    TabSwitcherRow row(theme, nullptr, {}, &window);
    row.show();
    row.setCards(tabs);
    // Exactly five times 208, so there is nothing to scroll.
    row.setRowWidth(1040);
    row.setHighlighted(tabs[4].id());
    EXPECT_EQ(row.edges(), (uikit::ChromeScrollEdges {false, false})) << "five cards in 1040 fit";
    EXPECT_EQ(row.horizontalScrollBar()->value(), 0);

    row.setRowWidth(600);
    // Goes by way of the first card, so that the call for the last one is a change of highlight
    // again at the new width.
    row.setHighlighted(tabs[0].id());
    row.setHighlighted(tabs[4].id());
    EXPECT_EQ(row.horizontalScrollBar()->value(), row.horizontalScrollBar()->maximum());
    // The 440 that do not fit are the whole scroll range. At its end the hidden cards lie only
    // before the view, so only the first edge fades; back at 0 it is the other way round.
    EXPECT_EQ(row.horizontalScrollBar()->maximum(), 1040 - 600);
    EXPECT_EQ(row.edges(), (uikit::ChromeScrollEdges {true, false}));
    row.setHighlighted(tabs[0].id());
    EXPECT_EQ(row.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(row.edges(), (uikit::ChromeScrollEdges {false, true}));
}

TEST_F(SwitcherViews, CoversReadOnlyWhileShownAndAgainWhenThePreviewIsRenewed)
{
    const VisitedTab shown = tab("Tab", home.id, "Home");
    TabSwitcherCard card(shown, theme, &covers, &window);
    EXPECT_TRUE(card.cover()->showsPlaceholder());
    EXPECT_EQ(covers.readinessAsked, 0) << "not reading: no calls";
    EXPECT_TRUE(covers.reads.empty());

    card.setReading(true);
    // `ready` is still false here: a cover without a picture reads once, whatever the answer about
    // readiness.
    ASSERT_EQ(covers.reads.size(), 1u) << "no picture yet: read once";
    covers.answer(Qt::red);
    EXPECT_FALSE(card.cover()->showsPlaceholder());
    // The picture is there and `ready` has not changed. `answer` emptied the list, so a needless
    // read would show up in it.
    card.cover()->refresh();
    EXPECT_TRUE(covers.reads.empty()) << "a shown picture is not read again while the preview is not renewed";

    // Going from not ready to ready is what makes the shown picture out of date; the red one is
    // then replaced by the blue.
    covers.ready = true;
    card.cover()->refresh();
    ASSERT_EQ(covers.reads.size(), 1u) << "the preview became ready";
    covers.answer(Qt::blue);
    EXPECT_EQ(card.cover()->image().pixelColor(0, 0), QColor(Qt::blue));

    // Selecting keeps the cover; a new address with the same artifact starts over.
    TabSwitcherCover* before = card.cover();
    card.setSelected(true);
    EXPECT_EQ(card.cover(), before);
    VisitedTab moved = shown;
    moved.frame.address = "https://b.test/";
    card.setTab(moved);
    EXPECT_TRUE(card.cover()->showsPlaceholder());

    // A read that lands after its cover went is dropped.
    ASSERT_EQ(covers.reads.size(), 1u) << "the fresh cover reads while shown";
    // Takes the open read of the cover for the moved address, lets `setTab` replace that cover,
    // and only then answers. The newest cover's own read stays unanswered, so a picture on it
    // could come only from the late one.
    auto stale = std::move(covers.reads.back());
    covers.reads.clear();
    card.setTab(shown);
    QImage late(10, 10, QImage::Format_ARGB32);
    late.fill(Qt::green);
    stale(late);
    EXPECT_TRUE(card.cover()->showsPlaceholder());
}

} // namespace
} // namespace plenix::window::switcher
