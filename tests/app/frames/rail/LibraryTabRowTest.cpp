// A row over a real library session: it shows the session's unread mark and the saved favicon
// of its address, and hears a mark being cleared.

#include "app/frames/rail/LibraryTabRail.h"
#include "app/frames/rail/UnreadTabMark.h"

#include "tests/app/library/session/NavigationTesting.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace plenix::frames::rail {
namespace {

using library::FrameContent;

// Lays out the buffer as two bytes that both hold the side, then four bytes for each pixel, all
// set to the fill value. The default side of 4 gives 2 + 4 * 4 * 4 = 66 bytes. The result of
// create() is dereferenced at once, so the buffer has to be one that create() accepts.
library::FaviconRaster raster(std::uint8_t fill, std::uint8_t side = 4)
{
    std::vector<std::uint8_t> data(2 + std::size_t(side) * side * 4, fill);
    data[0] = side;
    data[1] = side;
    return *library::FaviconRaster::create(std::move(data));
}

class LibraryTabRowTest : public ::testing::Test, public library::testing::NavigatingWindow { };

TEST_F(LibraryTabRowTest, TheRowShowsTheSessionsMarkAndSavedFavicon)
{
    const auto page = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page");
    LibraryTabRow models(
        window->session, [] { return false; }, [] { return true; });
    QWidget host;
    host.resize(48, 48);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    session().unreadTabs().admit(page);
    FrameNavigationEntryInputs inputs;
    inputs.entry = FrameNavigationFixture(page);
    inputs.plenix = shown;
    inputs.selection = RailSelection::fixed(ID::of(page.id));
    // The host is the row's parent and deletes it. Because the host is declared after models, both
    // widgets are gone before the models the row was given.
    auto* row = new FrameNavigationEntry(inputs, models, &host);
    row->show();
    EXPECT_TRUE(row->isUnread());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Value), "Selected, Unread");
    EXPECT_FALSE(row->tabIcon().is<uikit::ChromeContentArtworkSource::Site>()) << "nothing cached yet";

    // The icon is installed under the same address as the page's content, which is how the row
    // comes to show it. Processing events lets queued work run before the row is read again.
    session().favicons()->install(raster(0x40), library::BookmarkIconUpdate::preserve(), "https://a.test/");
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->tabIcon().is<uikit::ChromeContentArtworkSource::Site>());
    EXPECT_TRUE(row->artwork()->source().is<uikit::ChromeContentArtworkSource::Site>()) << "the row heard its address";

    // Withdraws the mark admitted above by the same frame id; the selection part of the accessible
    // value has to survive.
    session().unreadTabs().clear(page.id);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->unreadMark()->unread());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Value), "Selected");

    EXPECT_EQ(row->tidyBranch().disabledReason, "This tab has no active descendants")
        << "a frame target without a branch";
}

} // namespace
} // namespace plenix::frames::rail
