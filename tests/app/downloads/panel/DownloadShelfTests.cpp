/*
 * Drives a download shelf through whole download lives and checks its row list, byte totals,
 * status text and the short receipt and completion displays. A row is inserted, accepted when it
 * starts receiving, updated by progress, moved to saving and finally settled; a failed one can go
 * back through restarting. A row counts towards the active total from its acceptance or restart
 * until it settles. Time moves by hand through the fixture's fake clock, so durations are checked
 * to the millisecond.
 */
#include "app/downloads/panel/DownloadShelf.h"

#include "DownloadPanelTesting.h"

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using testing::Notifications;
using testing::rowIn;

class DownloadShelfTest : public ::testing::Test {
protected:
    // The new row is still choosing: it stands on the list but enters the active count only with
    // accept.
    DownloadTransferRef admit(std::string name = "file.bin")
    {
        auto row = DownloadTransfer::admitted(std::move(name), clock.wall);
        shelf.insert(row);
        return row;
    }

    // No start point is passed, yet on a mounted shelf with an idle receipt the row still becomes
    // the receipt item.
    DownloadTransferRef receiving(std::int64_t received, std::optional<std::int64_t> total)
    {
        auto row = admit();
        shelf.accept(row, std::nullopt, std::nullopt, received, total);
        return row;
    }

    // Each call builds an equal value, so a row's phase can be compared with a freshly made one.
    SavedDownloadFile savedFile() const { return {"/downloads/file.bin", {1, 2, 0, 0}, "/downloads"}; }

    // Moves only the clock behind the timers. The wall time stays at noon, so the time stored with
    // a catch can be compared with clock.wall.
    void advance(std::chrono::milliseconds by) { clock.clock.advance(by); }

    // The shelf's context refers to the executor and the clock, so both are declared first: they
    // are built before the shelf and destroyed after it.
    platform::ManualExecutor main;
    testing::PanelClock clock;
    DownloadShelf shelf {clock.context(main)};
};

// Rows stand newest first. Three active rows and 61 saved ones fill the shelf to 64, with the
// active ones at indexes 61 to 63. Index 60 is therefore the oldest settled row, the one to go
// when another row arrives. Adding and dropping reach observers as a single notification.
TEST_F(DownloadShelfTest, AFullShelfDropsItsOldestSettledRowAndNeverAnActiveOne)
{
    std::vector<DownloadTransferRef> active;
    for (int index = 0; index < 3; ++index)
        active.push_back(admit());
    for (int index = 0; index < 61; ++index)
        shelf.insert(rowIn(Kind::saved));
    ASSERT_EQ(shelf.list().rows.size(), 64u);
    const auto fourthFromEnd = shelf.list().rows[60];
    Notifications list(shelf.listProperty());
    const auto newest = admit();
    const auto& rows = shelf.list().rows;
    EXPECT_EQ(list.count, 1);
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows.front(), newest);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), fourthFromEnd), rows.end());
    EXPECT_EQ(std::vector<DownloadTransferRef>(rows.end() - 3, rows.end()),
        (std::vector<DownloadTransferRef> {active[2], active[1], active[0]}));
    EXPECT_EQ(shelf.list().positions.size(), 64u);
}

// With no settled row to drop, the 65th row is kept too, so 64 is not a hard cap on the list.
TEST_F(DownloadShelfTest, AShelfOfActiveRowsGrowsPastItsLimit)
{
    for (int index = 0; index < 64; ++index)
        admit();
    const auto newest = admit();
    EXPECT_EQ(shelf.list().rows.size(), 65u);
    EXPECT_EQ(shelf.list().rows.front(), newest);
}

// A negative count becomes 0 and a total of 0 becomes unknown, so the totals read 0 received, 0
// expected and 1 row of unknown size. The second accept finds the row already receiving and
// changes neither the active count nor the totals.
TEST_F(DownloadShelfTest, AcceptingCountsTheRowOnceAndNormalisesItsCounts)
{
    const auto row = admit("report.pdf");
    Notifications active(shelf.activeCount);
    Notifications bytes(shelf.bytes);
    shelf.accept(row, std::nullopt, "application/pdf", -5, 0);
    EXPECT_EQ(row->phase.peek().kind, Kind::receiving);
    EXPECT_EQ(row->received.peek(), 0);
    EXPECT_EQ(row->total.peek(), std::nullopt);
    EXPECT_EQ(shelf.bytes.peek(), (DownloadByteTotals {0, 0, 1}));
    EXPECT_EQ(shelf.status(), downloadReceivedText(0));
    shelf.accept(row, std::nullopt, std::nullopt, 100, 200);
    EXPECT_EQ(active.count, 1);
    EXPECT_EQ(bytes.count, 1);
    EXPECT_EQ(shelf.activeCount.peek(), 1);

    // Learning the total takes the row out of the unknown-size count, and 300 of 1000 gives 30%.
    shelf.progress(row, 300, 1000);
    EXPECT_EQ(shelf.bytes.peek(), (DownloadByteTotals {300, 1000, 0}));
    EXPECT_EQ(shelf.status(), "30%");
    shelf.progress(row, 300, 1000);
    EXPECT_EQ(bytes.count, 2) << "unchanged counts leave the totals alone";
}

// Once both totals are known the percentage is taken over the sums: (500 + 1500) / (1000 + 3000)
// is 50%. Two rows with one of unknown size, or in different phases, give the number of downloads
// instead. When both are saving, or the only one left is restarting, that phase supplies the text.
TEST_F(DownloadShelfTest, TheStatusSaysWhatTheCountedRowsAreDoing)
{
    const auto known = receiving(500, 1000);
    const auto unknown = receiving(10, std::nullopt);
    EXPECT_EQ(shelf.status(), "2 downloads in progress");
    shelf.progress(unknown, 1500, 3000);
    EXPECT_EQ(shelf.status(), "50%");
    EXPECT_EQ(shelf.bytes.peek(), (DownloadByteTotals {2000, 4000, 0}));

    shelf.beginSaving(known, 1000, 1000);
    shelf.beginSaving(unknown, 3000, 3000);
    EXPECT_EQ(shelf.status(), "Saving\u2026");

    shelf.settle(known, DownloadPhase::failed("Couldn't"));
    shelf.prepareReplacement(known);
    EXPECT_EQ(shelf.status(), "2 downloads in progress") << "restarting and saving";
    shelf.settle(unknown, DownloadPhase::saved(savedFile()));
    EXPECT_EQ(shelf.status(), "Restarting\u2026");
    shelf.settle(known, DownloadPhase::of(Kind::cancelled));
    EXPECT_EQ(shelf.status(), std::nullopt);
    EXPECT_EQ(shelf.bytes.peek(), DownloadByteTotals {});
}

// The order is flight, catch arrow for 320 milliseconds, then completion mark for 1500. Settling
// the last active row in mid-flight leaves the completion waiting; catchFile starts the arrow, and
// the arrow's end lets the mark appear. Checking one millisecond before each limit pins both
// durations.
TEST_F(DownloadShelfTest, TheCompletionWaitsForTheCatchAndLastsOneAndAHalfSeconds)
{
    shelf.mounted = true;
    const auto row = admit();
    shelf.accept(row, DownloadPoint {10, 20}, std::nullopt, 0, 100);
    EXPECT_EQ(shelf.receipt.peek(), (DownloadReceipt {DownloadReceipt::Flight {DownloadPoint {10, 20}}}));
    EXPECT_EQ(shelf.receiptItem(), row);

    // A second download while the tile flies does not fly.
    const auto second = admit();
    shelf.accept(second, DownloadPoint {1, 1}, std::nullopt, 0, 100);
    EXPECT_EQ(shelf.receiptItem(), row);
    shelf.settle(second, DownloadPhase::saved(savedFile()));

    shelf.settle(row, DownloadPhase::saved(savedFile()));
    EXPECT_FALSE(shelf.showingCompletion.peek()) << "the tile is still flying";
    EXPECT_TRUE(shelf.holdsReceiver());
    shelf.catchFile(row);
    EXPECT_EQ(shelf.receipt.peek(), (DownloadReceipt {DownloadReceipt::CatchArrow {clock.wall}}));
    advance(std::chrono::milliseconds(319));
    EXPECT_FALSE(shelf.showingCompletion.peek());
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(shelf.receipt.peek().isIdle());
    EXPECT_EQ(shelf.receiptItem(), nullptr);
    EXPECT_TRUE(shelf.showingCompletion.peek());
    EXPECT_TRUE(shelf.holdsReceiver()) << "no row is active, the mark still shows";
    advance(std::chrono::milliseconds(1499));
    EXPECT_TRUE(shelf.showingCompletion.peek());
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(shelf.showingCompletion.peek());
    EXPECT_FALSE(shelf.holdsReceiver());

    // Unmounted, the completion shows at once; a new download hides it.
    shelf.mounted = false;
    const auto third = receiving(0, 10);
    EXPECT_TRUE(shelf.receipt.peek().isIdle());
    shelf.settle(third, DownloadPhase::saved(savedFile()));
    EXPECT_TRUE(shelf.showingCompletion.peek());
    receiving(0, 10);
    EXPECT_FALSE(shelf.showingCompletion.peek());
    // Two seconds outlast the 1500 milliseconds of the hidden mark, so a timer left over from it
    // would show its effect here.
    advance(std::chrono::seconds(2));
    EXPECT_FALSE(shelf.showingCompletion.peek());
}

// Saving the flying row does not end the flight while another row is active. When that last row
// fails, the receipt goes idle at once without a catch, and the earlier success brings no
// completion mark.
TEST_F(DownloadShelfTest, AFailedLastRowRetiresTheFlyingTileWithoutACompletion)
{
    shelf.mounted = true;
    const auto flying = receiving(0, 10);
    const auto other = receiving(0, 10);
    ASSERT_EQ(shelf.receiptItem(), flying);
    shelf.settle(flying, DownloadPhase::saved(savedFile()));
    EXPECT_EQ(shelf.receiptItem(), flying) << "a saved receipt item keeps flying";
    shelf.settle(other, DownloadPhase::failed("no"));
    EXPECT_TRUE(shelf.receipt.peek().isIdle());
    EXPECT_EQ(shelf.receiptItem(), nullptr);
    EXPECT_FALSE(shelf.showingCompletion.peek());
    advance(std::chrono::seconds(2));
    EXPECT_FALSE(shelf.showingCompletion.peek());
}

// Restarting clears the received bytes and the total, hence {0, 0, 1}, and counts the row right
// away, so the accept that follows must not count it again. Retiring the receipt beforehand leaves
// it idle, which makes any new flight from that accept visible.
TEST_F(DownloadShelfTest, ARestartedRowCountsAgainButNeverFlies)
{
    shelf.mounted = true;
    const auto row = receiving(40, 100);
    shelf.retireReceipt(row);
    shelf.settle(row, DownloadPhase::failed("no"));
    EXPECT_EQ(shelf.activeCount.peek(), 0);
    shelf.prepareReplacement(row);
    EXPECT_EQ(row->phase.peek().kind, Kind::restarting);
    EXPECT_EQ(row->received.peek(), 0);
    EXPECT_EQ(shelf.activeCount.peek(), 1);
    EXPECT_EQ(shelf.bytes.peek(), (DownloadByteTotals {0, 0, 1}));
    EXPECT_EQ(shelf.status(), "Restarting\u2026");
    shelf.accept(row, DownloadPoint {1, 2}, std::nullopt, 5, 50);
    EXPECT_EQ(shelf.activeCount.peek(), 1);
    EXPECT_EQ(shelf.bytes.peek(), (DownloadByteTotals {5, 50, 0}));
    EXPECT_TRUE(shelf.receipt.peek().isIdle());
    shelf.prepareReplacement(row);
    EXPECT_EQ(shelf.activeCount.peek(), 1) << "only a failed or cancelled row restarts";
}

// The first outcome stands: a late failure leaves phase, totals and active count as they were. The
// file being placed is cleared by both calls, so that part of settling runs even for a row that is
// already settled.
TEST_F(DownloadShelfTest, SettlingASettledRowOnlyForgetsTheFileBeingPlaced)
{
    const auto row = receiving(10, 10);
    shelf.beginSaving(row, 10, 10);
    row->placingFile = DownloadFileIdentity {1, 2, 0, 0};
    shelf.settle(row, DownloadPhase::saved(savedFile()));
    EXPECT_EQ(row->placingFile, std::nullopt);
    row->placingFile = DownloadFileIdentity {1, 2, 0, 0};
    Notifications bytes(shelf.bytes);
    shelf.settle(row, DownloadPhase::failed("late"));
    EXPECT_EQ(row->placingFile, std::nullopt);
    EXPECT_EQ(row->phase.peek(), DownloadPhase::saved(savedFile()));
    EXPECT_EQ(bytes.count, 0);
    EXPECT_EQ(shelf.activeCount.peek(), 0);
}

} // namespace
} // namespace plenix::downloads
