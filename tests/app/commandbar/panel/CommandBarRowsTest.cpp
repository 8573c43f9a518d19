// The command bar's rows over a real session in a real window: what each row says, which row
// carries the backing and how it moves, clicks and hovers; and the artwork each kind of row shows.

#include "app/commandbar/panel/CommandBarResultArtwork.h"
#include "app/commandbar/panel/CommandBarRows.h"

#include "PanelFakes.h"
#include "support/EventLoopWait.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QMouseEvent>
#include <QVariantAnimation>

#include <set>

namespace plenix::commandbar::testing {
namespace {

using Layout = CommandBarResultList::Layout;
using Source = uikit::ChromeContentArtworkSource;

// Takes the contrast as its only choice, since the border around a highlighted row depends on it.
// Mode and transparency stay fixed for all the tests here.
themes::ResolvedTheme theme(themes::ThemeContrast contrast)
{
    const themes::ThemeInput input = themes::ThemePreset::defaultPlenixPreference().input(themes::ThemeMode::light,
        contrast, themes::ThemeTransparency::standard);
    return *themes::ThemeResolver::resolve(input);
}

// Every page has the id p1, which the dock test relies on to match a bookmark with its dock entry.
// The last field stays empty, so no fixture cover is involved.
CommandBarPage page(std::string address, std::optional<std::string> favicon = std::nullopt)
{
    return CommandBarPage {"p1", "A title", std::move(address), std::move(favicon), std::nullopt};
}

// The address is optional here: std::nullopt makes a frame that has none, a case the detail line
// has to survive. The id is left at its default because these tests do not look at it.
CommandBarResult placement(std::optional<std::string> address)
{
    CommandBarFrame frame;
    frame.title = "A frame";
    frame.address = std::move(address);
    return {CommandBarResult::Placement {frame, "Home"}};
}

TEST(ResultRowText, TheDetailIsTheHostInTheSplitLayoutAndTheFullAddressElsewhere)
{
    struct Case {
        const char* name;
        CommandBarResult row;
        Layout layout;
        std::optional<std::string> detail;
    };
    // In the split layout scheme, port, path and query fall away, so the local address with port
    // 8080 shows as the bare host. The other layouts repeat the address as it was given. An empty
    // address and a missing one both give no detail, not a lone dash.
    const Case cases[] = {
        {"split tab", {CommandBarResult::Tab {page("https://www.example.org/a/b?c")}}, Layout::split(),
            "— www.example.org"},
        {"single tab", {CommandBarResult::Tab {page("https://www.example.org/a/b?c")}}, Layout::single(),
            "— https://www.example.org/a/b?c"},
        {"recents bookmark", {CommandBarResult::Bookmark {page("example.org/x")}}, Layout::recents(),
            "— example.org/x"},
        {"tab without address", {CommandBarResult::Tab {page("")}}, Layout::split(), std::nullopt},
        {"split placement", placement("http://127.0.0.1:8080/p"), Layout::split(), "— 127.0.0.1"},
        {"placement without address", placement(std::nullopt), Layout::split(), std::nullopt},
        {"google", {CommandBarResult::Google {"words", false}}, Layout::single(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultRow::detailText(c.row, c.layout), c.detail);
    }
}

TEST(ResultRowText, TheOwnerLineShowsOnlyForPlacementsInTheSplitLayout)
{
    EXPECT_EQ(ResultRow::ownerText(placement("a.org"), Layout::split()), "Home");
    // The owner line does not depend on the address: a placement that has lost its detail still
    // says where it lives.
    EXPECT_EQ(ResultRow::ownerText(placement(std::nullopt), Layout::split()), "Home");
    EXPECT_EQ(ResultRow::ownerText(placement("a.org"), Layout::single()), std::nullopt);
    EXPECT_EQ(ResultRow::ownerText(placement("a.org"), Layout::recents()), std::nullopt);
    EXPECT_EQ(ResultRow::ownerText({CommandBarResult::Tab {page("a.org")}}, Layout::split()), std::nullopt);
}

TEST(ResultRowText, ALongTitleAndDetailShortenTheDetailFirst)
{
    struct Case {
        int title, detail, available;
        ResultRow::TitleLine line;
    };
    // The title takes its width first and the detail gets what is left after a gap of 5. With 150
    // available, a title of 100 leaves 150 - 100 - 5 = 45 for the detail. With 104 the rest would
    // be -1 and becomes 0. A title of 200 is itself cut to 150, and a negative width gives 0 for
    // both.
    for (const Case& c : {Case {100, 80, 300, {100, 80}}, Case {100, 80, 150, {100, 45}}, Case {100, 80, 104, {100, 0}},
             Case {200, 80, 150, {150, 0}}, Case {100, 0, 150, {100, 0}}, Case {100, 80, -5, {0, 0}}}) {
        SCOPED_TRACE(std::to_string(c.available));
        EXPECT_EQ(ResultRow::titleLine(c.title, c.detail, c.available), c.line);
    }
}

// Shows the rows of a session opened as a preview, and collects the ids that the hover and click
// callbacks report, in the order they arrive.
class Rows : public PanelFixture {
protected:
    void make(themes::ThemeContrast contrast = themes::ThemeContrast::normal)
    {
        open(BrowserPanelPresentation::Preview {});
        view = std::make_unique<CommandBarRows>(
            presentation->session(), theme(contrast), [this](const CommandBarResult::ID& id) { hovered.push_back(id); },
            [this](const CommandBarResult::ID& id) { activated.push_back(id); }, &window);
        view->setGeometry(0, 0, 500, 380);
        view->show();
        // Later steps use rows().back() and rows().at(1), so an empty list is reported here,
        // though the assertion leaves only this helper.
        ASSERT_FALSE(view->rows().empty());
    }
    // Also a child of window, but as a member of the derived fixture it is destroyed before
    // PanelFixture's members, so the window does not delete it a second time.
    std::unique_ptr<CommandBarRows> view;
    std::vector<CommandBarResult::ID> hovered;
    std::vector<CommandBarResult::ID> activated;
};

TEST_F(Rows, EveryRowAndEveryTitledSectionIsShownAndAnEmptyTitleGivesNoHeading)
{
    make();
    const CommandBarResultList& list = presentation->session().list();
    EXPECT_EQ(view->objectName().toStdString(), presentation->session().fixtureIdentifier());
    ASSERT_EQ(view->rows().size(), list.rows.size());
    // Counts the sections with a title straight from the list, so the expected number of headings
    // follows the session's data and not a fixed number.
    std::size_t titled = 0;
    for (const auto& section : list.sections)
        titled += section.title.empty() ? 0 : 1;
    EXPECT_EQ(view->headings().size(), titled);
    for (ResultHeading* heading : view->headings())
        EXPECT_EQ(heading->height(), ResultHeading::headingHeight);
    for (ResultRow* row : view->rows()) {
        EXPECT_EQ(row->objectName().toStdString(), row->result().id().identifier());
        EXPECT_EQ(row->height(), ResultRow::rowHeight);
        // Rows must not take focus on a click, or the input would lose the keyboard while the user
        // is still typing.
        EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
        // Without mouse tracking Qt sends move events only while a button is held, so plain
        // pointer movement over a row would go unnoticed.
        EXPECT_TRUE(row->hasMouseTracking());
        EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(row->accessibleName().toStdString(), row->result().accessibleName());
    }
}

TEST_F(Rows, WithNothingHighlightedNoRowHasABackingAndAMovedHighlightFades)
{
    make(themes::ThemeContrast::increased);
    CommandBarSession& session = presentation->session();
    ASSERT_TRUE(session.list().preferred);
    session.setHighlighted(std::nullopt);
    // Each change of the highlight in this test is followed by refresh, which is what brings the
    // view in line with the session.
    view->refresh();
    // Longer than the 120 ms fade checked below, so the backing has settled before it is read.
    QTest::qWait(200);
    for (ResultRow* row : view->rows()) {
        EXPECT_EQ(row->backingOpacity(), 0);
        EXPECT_FALSE(row->drawsBorder());
    }
    ResultRow* first = view->rows().at(0);
    ResultRow* second = view->rows().at(1);
    session.setHighlighted(first->result().id());
    view->refresh();
    QTest::qWait(200);
    EXPECT_EQ(first->backingOpacity(), 1);
    EXPECT_TRUE(first->drawsBorder()) << "increased contrast adds the border";
    session.setHighlighted(second->result().id());
    view->refresh();
    EXPECT_EQ(second->backingAnimation()->duration(), 120);
    // At 50 of 120 ms the fade is under way, so both backings are partly visible. The further 150
    // ms bring the total to about 200, past its end.
    QTest::qWait(50);
    EXPECT_GT(second->backingOpacity(), 0);
    EXPECT_LT(second->backingOpacity(), 1);
    EXPECT_GT(first->backingOpacity(), 0) << "the old backing fades out";
    QTest::qWait(150);
    EXPECT_EQ(second->backingOpacity(), 1);
    EXPECT_EQ(first->backingOpacity(), 0);
    EXPECT_FALSE(first->drawsBorder());
}

TEST_F(Rows, NormalContrastDrawsNoBorder)
{
    make();
    const auto highlighted = presentation->session().highlighted();
    ASSERT_TRUE(highlighted);
    ResultRow* row = view->row(*highlighted);
    ASSERT_NE(row, nullptr);
    // Read straight after make without any wait: the row highlighted from the start has its full
    // backing at once and does not fade in.
    EXPECT_EQ(row->backingOpacity(), 1);
    EXPECT_FALSE(row->drawsBorder());
}

TEST_F(Rows, AClickOnThePaddingActivatesTheRowAndAHoverReportsIt)
{
    make();
    ResultRow* row = view->rows().back();
    // A point 3 pixels in from the lower right corner, clear of icon and text, shows that the
    // whole row reacts and not just its contents.
    const QPoint padding(row->width() - 3, row->height() - 3);
    QTest::mouseMove(row, padding);
    // The pointer's entry comes back from the display server, later on a loaded machine.
    for (int wait = 0; wait < 100 && hovered.empty(); ++wait)
        QTest::qWait(20);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, padding);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated.front(), row->result().id());
    ASSERT_FALSE(hovered.empty());
    EXPECT_EQ(hovered.back(), row->result().id());
    EXPECT_FALSE(presentation->session().highlighted() == row->result().id() && hovered.empty());
}

// Reads are stored and run by hand, which separates three moments: before the row is shown, while
// its read is pending, and after the read has ended.
TEST_F(Rows, AShownRowAsksOnceForItsAddressesSavedIconAndDrawsItWhenTheReadEnds)
{
    std::set<std::string> loaded;
    std::vector<std::string> asked;
    std::vector<std::function<void()>> reads;
    QImage icon(16, 16, QImage::Format_RGBA8888_Premultiplied);
    icon.fill(QColor(0xd0, 0x20, 0x20));
    // Shared by both rows below, so asked counts the requests of the two together.
    auto lookups = std::make_shared<ArtworkLookups>();
    // Gives an icon only for addresses already in loaded, so a lookup before the read has ended
    // finds nothing, as with a saved icon that is not in memory yet.
    lookups->frameFavicon = [&loaded, icon](const library::FrameIdentity&, const std::optional<std::string>& address) {
        return address && loaded.contains(*address) ? std::optional(Source::site(icon)) : std::nullopt;
    };
    lookups->prepare = [&](const std::string& address, std::function<void()> done) {
        asked.push_back(address);
        // The address is entered before done is called, because done is the row's cue to look
        // again and the icon must be there by then.
        reads.push_back([&loaded, address, done = std::move(done)] {
            loaded.insert(address);
            done();
        });
    };
    ResultRow row(placement("https://a.test/"), Layout {Layout::Split {}}, std::nullopt,
        theme(themes::ThemeContrast::normal), &window);
    row.setGeometry(0, 0, 400, ResultRow::rowHeight);
    row.setArtworkLookups(lookups);
    // The lookups are set but the row is hidden, so a long list does not read icons for rows
    // nobody sees.
    EXPECT_TRUE(asked.empty()) << "a row not shown reads nothing";
    window.show();
    row.show();
    ASSERT_TRUE(plenix::testing::waitFor([&] { return row.isVisible(); }, 5000));
    EXPECT_EQ(asked, std::vector<std::string> {"https://a.test/"});
    // The centre of the artwork square, which starts after the row's left padding and is centred
    // in its height.
    const QPoint middle(ResultRow::padding + ResultRow::artworkSide / 2, ResultRow::rowHeight / 2);
    const auto showsIcon = [&] {
        const QColor pixel = row.grab().toImage().pixelColor(middle);
        // Allows a difference of up to 7 per channel, since drawing may shift the colour slightly.
        // Red and green are enough to tell the icon from the placeholder.
        return std::abs(pixel.red() - 0xd0) < 8 && std::abs(pixel.green() - 0x20) < 8;
    };
    EXPECT_FALSE(showsIcon()) << "nothing read yet: the placeholder";
    for (const auto& read : reads)
        read();
    EXPECT_TRUE(plenix::testing::waitFor(showsIcon, 5000)) << "the icon shows once its read has ended";
    // Hiding and showing again must not repeat the request: the row remembers which address it has
    // asked for.
    row.hide();
    row.show();
    EXPECT_EQ(asked.size(), 1u) << "shown again with the same address, it asks no more";

    // A row without a page address asks nothing.
    ResultRow action({CommandBarResult::Google {"w", false}}, Layout {Layout::Split {}}, std::nullopt,
        theme(themes::ThemeContrast::normal), &window);
    action.setArtworkLookups(lookups);
    action.show();
    EXPECT_EQ(asked.size(), 1u);
}

TEST(ResultArtwork, EachKindOfRowGivesItsArtwork)
{
    // All its functions are left empty, so this also shows that each lookup is optional and is
    // checked before use. Calling an empty std::function would throw.
    ArtworkLookups none;
    const Source placeholder = Source::unavailable();
    EXPECT_EQ(CommandBarResultArtwork::of({CommandBarResult::Tab {page("a.org")}}, none).value,
        CommandBarResultArtwork {CommandBarResultArtwork::Content {placeholder}}.value);
    EXPECT_EQ(CommandBarResultArtwork::faviconAddress({CommandBarResult::Tab {page("a.org")}}), std::nullopt)
        << "a tab loads nothing";
    // The favicon name carried by the page is used as it is, without any lookup.
    EXPECT_EQ(CommandBarResultArtwork::of({CommandBarResult::Tab {page("a.org", "FixtureFavicon")}}).value,
        CommandBarResultArtwork {CommandBarResultArtwork::Content {Source {Source::Favicon {"FixtureFavicon"}}}}.value);
    // Search and Google rows compare equal here, although they are different kinds of result: both
    // show the same search glyph.
    const auto search = CommandBarResultArtwork::of({CommandBarResult::Search {"s", "w"}});
    EXPECT_EQ(search, CommandBarResultArtwork::of({CommandBarResult::Google {"w", false}}));
    EXPECT_EQ(search.value,
        CommandBarResultArtwork {CommandBarResultArtwork::Glyph {":/assets/InputSearch.svg"}}.value);
    library::PlenixNavigationItem item;
    item.emoji = "🌿";
    EXPECT_EQ(CommandBarResultArtwork::of({CommandBarResult::Plenix {item}}).value,
        CommandBarResultArtwork {CommandBarResultArtwork::Emoji {QStringLiteral("🌿")}}.value);
}

// Takes the sources away one by one and looks again each time: the dock entry wins, then the
// favicon saved for the address, then the one the page itself carries.
TEST(ResultArtwork, ABookmarkWhoseDockEntryIsGoneFallsBackToTheSavedFaviconThenThePagesFavicon)
{
    const CommandBarResult bookmark {CommandBarResult::Bookmark {page("a.org", "PageFavicon")}};
    const Source saved {Source::Favicon {"Saved"}};
    const Source docked {Source::Favicon {"Docked"}};
    ArtworkLookups lookups;
    lookups.savedFavicon = [&](const std::string& address) -> std::optional<Source> {
        return address == "a.org" ? std::optional(saved) : std::nullopt;
    };
    // The entry has the id p1 and the address of the bookmark's page, so it matches in both.
    std::vector<ArtworkLookups::DockBookmark> dock {{"p1", "a.org", docked}};
    // Returns the current content of dock on every call, so clearing the vector is enough to play
    // the removal of the entry.
    lookups.dockBookmarks = [&] { return dock; };
    const auto shown = [&] {
        return std::get<CommandBarResultArtwork::Content>(CommandBarResultArtwork::of(bookmark, lookups).value).source;
    };
    EXPECT_EQ(shown(), docked);
    dock.clear();
    EXPECT_EQ(shown(), saved);
    // An empty function and one that finds nothing must lead to the same next step, here the
    // page's own favicon.
    lookups.savedFavicon = nullptr;
    EXPECT_EQ(shown(), (Source {Source::Favicon {"PageFavicon"}}));
    // Unlike a tab, a bookmark names an address whose saved icon may be read, even though its page
    // already carries a favicon.
    EXPECT_EQ(CommandBarResultArtwork::faviconAddress(bookmark), "a.org");
}

TEST(ResultArtwork, AnArchivedPlacementFallsBackToTheFirstDockBookmarkOfItsAddress)
{
    CommandBarResult row = placement("a.org");
    // Any date marks the frame as archived, so a default-built one will do.
    std::get<CommandBarResult::Placement>(row.value).frame.archivedAt = library::Date {};
    const Source first {Source::Favicon {"First"}};
    ArtworkLookups lookups;
    // Would answer for any frame. If the archived row asked it, the result would be Live and the
    // comparison below would fail.
    lookups.frameFavicon = [](auto&&...) -> std::optional<Source> { return Source {Source::Favicon {"Live"}}; };
    lookups.dockBookmarks = [&] {
        // The first entry has another address and is passed over. Two entries match a.org, and the
        // earlier one must win.
        return std::vector<ArtworkLookups::DockBookmark> {{"x", "b.org", Source {Source::Favicon {"Other"}}},
            {"y", "a.org", first}, {"z", "a.org", Source::image()}};
    };
    EXPECT_EQ(std::get<CommandBarResultArtwork::Content>(CommandBarResultArtwork::of(row, lookups).value).source, first)
        << "an archived frame never asks the live frame";
    // With no dock to ask, the row ends at the placeholder. It does not turn to the live frame's
    // favicon, which is still on offer.
    lookups.dockBookmarks = nullptr;
    EXPECT_EQ(std::get<CommandBarResultArtwork::Content>(CommandBarResultArtwork::of(row, lookups).value).source,
        Source::unavailable());
}

} // namespace
} // namespace plenix::commandbar::testing
