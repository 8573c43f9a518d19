/*
 * Checks the rules that decide where the downloads panel sits, how tall its folder area is, which
 * status block shows, what is announced, and how arrow keys move through results. Plain values go
 * in and come out, so no window, folder or event loop is needed. Folder heights take two calls:
 * the content height is worked out first and then passed on to get the viewport.
 */
#include "app/downloads/control/DownloadsPanelRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

namespace plenix::downloads {
namespace {

TEST(DownloadsReceiverLayout, ThePanelTakesItsWidthAndPlaceFromTheWindowAndHidesPastTheLeftEdge)
{
    // The panel keeps 16 free at both sides and is at most 320 wide: 300 - 32 = 268, and a window
    // of 20 still gets 1. At 1000 it centres on the 36 wide button, 168 + 18 - 160 = 26; in focus
    // that would be 16 + 18 - 160 = -126, so it stops at 16. The hidden offset is 168 + 36 + 16 =
    // 220 to the left, or 68 in focus.
    const struct {
        double width;
        bool onPlenix;
        double panelWidth;
        double panelX;
        double buttonX;
        double hidden;
    } cases[] = {
        {300, true, 268, 16, 168, -220},
        {1000, true, 320, 26, 168, -220},
        {1000, false, 320, 16, 16, -68},
        {20, true, 1, 16, 168, -220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.onPlenix ? " plenix" : " focus"));
        const DownloadsReceiverLayout layout {c.width, 700, c.onPlenix};
        const QRectF panel = layout.panel(200);
        EXPECT_DOUBLE_EQ(panel.width(), c.panelWidth);
        EXPECT_DOUBLE_EQ(panel.x(), c.panelX);
        EXPECT_DOUBLE_EQ(layout.button().x(), c.buttonX);
        EXPECT_DOUBLE_EQ(layout.hiddenOffset(), c.hidden);
        // 16 from the bottom, the panel 10 above the button.
        EXPECT_DOUBLE_EQ(layout.button().bottom(), 700 - 16);
        EXPECT_DOUBLE_EQ(panel.bottom(), layout.button().top() - 10);
    }
}

TEST(DownloadsFolderHeights, TheFolderAreaIsCappedByTheWindowHeightAndAStatusBlockAddsItsHeight)
{
    // Without a status block the list's height is held to a limit that shrinks with the window:
    // 900 becomes 320 at 1000, and 500 becomes 108 at 300 or 40 at 200. A block adds 120 to the
    // rows. In the last row the content stays 120 while the viewport gives way to 88.
    const struct {
        double windowHeight;
        double list;
        bool status;
        double content;
        double viewport;
        double rowsMax;
    } cases[] = {
        {1000, 900, false, 320, 320, 320},
        {300, 500, false, 108, 108, 108},
        {200, 500, false, 40, 40, 40},
        // Empty: the block alone.
        {1000, 0, true, 120, 120, 120},
        // Unavailable with two transfers: the rows, then the block.
        {1000, 80, true, 200, 200, 200},
        {200, 0, true, 120, 88, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowHeight << " / " << c.list);
        const double content = DownloadsFolderHeights::content(c.windowHeight, c.list, c.status);
        EXPECT_DOUBLE_EQ(content, c.content);
        const auto heights = DownloadsFolderHeights::of(c.windowHeight, content, std::nullopt);
        EXPECT_DOUBLE_EQ(heights.viewport, c.viewport);
        EXPECT_DOUBLE_EQ(heights.rowsMax, std::min(c.rowsMax, 320.0));
        EXPECT_LE(heights.rowsMax, heights.viewport);
        EXPECT_DOUBLE_EQ(heights.status, 120);
    }
    // A search keeps the height it started with, and its status block fits inside it.
    const auto frozen = DownloadsFolderHeights::of(1000, 320, 80.0);
    EXPECT_DOUBLE_EQ(frozen.viewport, 80);
    EXPECT_DOUBLE_EQ(frozen.status, 80);
    // The held height wins both ways: 320 of content stays in 80 above, and 40 of content still
    // gets 300 here.
    EXPECT_DOUBLE_EQ(DownloadsFolderHeights::of(1000, 40, 300.0).viewport, 300);
}

TEST(DownloadsStatusBlock, TheBlockFollowsTheFolderStateTheRowsAndTheSearch)
{
    using State = DownloadFolderBrowser::State;
    // Rows on screen outrank loading, so a reload with 3 rows shows no block, but they don't hide
    // an unavailable folder. With no rows, loading comes before the search, and only an available
    // folder tells no matches from empty.
    const struct {
        State state;
        std::size_t rows;
        bool matches;
        DownloadsStatusBlock block;
    } cases[] = {
        {State::loading, 0, false, DownloadsStatusBlock::loading},
        {State::loading, 0, true, DownloadsStatusBlock::loading},
        {State::available, 0, true, DownloadsStatusBlock::noMatches},
        {State::available, 0, false, DownloadsStatusBlock::empty},
        {State::unavailable, 0, false, DownloadsStatusBlock::unavailable},
        {State::unavailable, 2, false, DownloadsStatusBlock::unavailable},
        {State::loading, 3, false, DownloadsStatusBlock::none},
        {State::available, 1, true, DownloadsStatusBlock::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << c.rows << " " << c.matches);
        EXPECT_EQ(downloadsStatusBlock(c.state, c.rows, c.matches), c.block);
    }
}

TEST(DownloadsAnnouncement, ASearchAnnouncesThePageTotalOnlyWhileItsResultsShow)
{
    // The last five rows each break one condition and expect silence: an empty query, outdated
    // results, a closed panel, the shelf flag off, an unknown total. A total of zero is still
    // announced, and 1 takes the singular.
    const struct {
        bool open;
        bool shelf;
        const char* query;
        bool current;
        std::optional<std::int64_t> total;
        std::optional<std::string> said;
    } cases[] = {
        {true, true, "rep", true, 0, "No matching files"},
        {true, true, "rep", true, 1, "1 matching file"},
        {true, true, "rep", true, 12, "12 matching files"},
        {true, true, "", true, 3, std::nullopt},
        {true, true, "rep", false, 3, std::nullopt},
        {false, true, "rep", true, 3, std::nullopt},
        {true, false, "rep", true, 3, std::nullopt},
        {true, true, "rep", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query << " " << c.total.value_or(-1));
        EXPECT_EQ(downloadsAnnouncement(c.open, c.shelf, c.query, c.current, c.total), c.said);
    }
}

TEST(DownloadsFolderChoiceNotice, ACancelledChoiceIsSilentAndAFailureSaysWhy)
{
    // A cancel can arrive as the file code or as the POSIX error ECANCELED, and both must give no
    // notice.
    EXPECT_EQ(downloadsFolderChoiceNotice(DownloadFileError::of(DownloadFileCode::cancelled)), std::nullopt);
    EXPECT_EQ(downloadsFolderChoiceNotice(DownloadFileError::posixError(ECANCELED)), std::nullopt);
    const auto refused = downloadsFolderChoiceNotice(DownloadFileError::of(DownloadFileCode::writeNoPermission));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("Couldn\u2019t use that download folder. ", 0), 0u);
    EXPECT_GT(refused->size(), std::string("Couldn\u2019t use that download folder. ").size());
    const auto posix = downloadsFolderChoiceNotice(DownloadFileError::posixError(ENOSPC));
    ASSERT_TRUE(posix);
    EXPECT_NE(posix->find("space"), std::string::npos);
}

TEST(DownloadsResultMove, ArrowsMoveOnlyAcrossShownResultsClampAtTheEndsAndAskForMoreNearThem)
{
    // Asking for more starts within three rows of an end: of 10 rows, landing on 7 asks for older
    // and on 2 for newer, while 5 asks for neither. A step clamped at 0 or 9 still counts as used.
    // A choice that is set but has no position, hasSelection without selected, is one that left
    // the list.
    const struct {
        bool shown;
        std::size_t count;
        std::optional<std::size_t> selected;
        bool hasSelection;
        bool focused;
        int step;
        bool used;
        std::size_t index;
        bool older;
        bool newer;
    } cases[] = {
        // No search, or the results of an older text: the key passes on.
        {false, 10, std::nullopt, false, true, 1, false, 0, false, false},
        {true, 0, std::nullopt, false, true, 1, false, 0, false, false},
        // A focused row handles the key itself.
        {true, 10, std::nullopt, false, false, 1, false, 0, false, false},
        // From the field, both directions select the first row.
        {true, 10, std::nullopt, false, true, 1, true, 0, false, true},
        {true, 10, std::nullopt, false, true, -1, true, 0, false, true},
        // A selection that left the list starts again at the first row.
        {true, 10, std::nullopt, true, false, 1, true, 0, false, true},
        {true, 10, 4, true, false, 1, true, 5, false, false},
        {true, 10, 0, true, true, -1, true, 0, false, true},
        {true, 10, 9, true, true, 1, true, 9, true, false},
        {true, 10, 6, true, true, 1, true, 7, true, false},
        {true, 10, 3, true, true, -1, true, 2, false, true},
        // A short list asks both ways.
        {true, 3, 1, true, true, 1, true, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.count << " from " << (c.selected ? int(*c.selected) : -1) << " by " << c.step);
        const auto move = DownloadsResultMove::of(c.shown, c.count, c.selected, c.hasSelection, c.focused, c.step);
        EXPECT_EQ(move.used, c.used);
        // When the key passes on, the other fields carry no meaning and aren't compared.
        if (!c.used)
            continue;
        EXPECT_EQ(move.index, c.index);
        EXPECT_EQ(move.older, c.older);
        EXPECT_EQ(move.newer, c.newer);
    }
}

} // namespace
} // namespace plenix::downloads
