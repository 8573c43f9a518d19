/*
 * Checks a single download row and the free functions that derive its tile kind and percentage
 * text. A row keeps its state in observable properties, and its status and fraction are worked out
 * from them when asked. Ordinary properties notify only when their value changes, while assigning
 * the commands notifies each time and reads the availability flags again. The last test covers the
 * two ways a row comes about: from an entry of the folder, or newly admitted.
 */
#include "app/downloads/panel/DownloadTransfer.h"

#include "DownloadPanelTesting.h"

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using testing::Notifications;
using testing::rowIn;

// An extension that names a kind wins over the MIME type: photo.jpg stays an image although it is
// sent as text/plain. The MIME type decides when the extension is missing or tells nothing, as
// with file.bin. Whatever neither settles, an empty name included, is an attachment.
TEST(DownloadTransfer, TheTileKindComesFromTheExtensionOrTheMimeType)
{
    struct Row {
        std::string name;
        std::optional<std::string> mime;
        DownloadTileKind kind;
    };
    const std::vector<Row> rows {
        {"report.pdf", std::nullopt, DownloadTileKind::pdf},
        {"REPORT.PDF", std::nullopt, DownloadTileKind::pdf},
        {"file.bin", "application/pdf", DownloadTileKind::pdf},
        {"scan", "image/png", DownloadTileKind::image},
        {"photo.jpg", "text/plain", DownloadTileKind::image},
        {"drawing.svg", std::nullopt, DownloadTileKind::image},
        {"notes.txt", std::nullopt, DownloadTileKind::attachment},
        {"data.unknownextension", std::nullopt, DownloadTileKind::attachment},
        {"data", "not a type", DownloadTileKind::attachment},
        {"", std::nullopt, DownloadTileKind::attachment},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(downloadTileKind(row.name, row.mime ? std::optional<std::string_view>(*row.mime) : std::nullopt),
            row.kind)
            << row.name << " " << row.mime.value_or("(none)");
    }
}

// Cutting the fraction off instead of rounding keeps 299 of 300, which is 99.67%, at 99%. Received
// counts above the total are held at 100%.
TEST(DownloadTransfer, ThePercentageIsTheIntegerPartAndReachesOneHundredOnlyWhenComplete)
{
    struct Row {
        DownloadDecimal received;
        DownloadDecimal total;
        std::string text;
    };
    // 64 times the largest 64-bit count needs more than 64 bits. One byte less than this must
    // still give 99%, which a rounding floating-point division could turn into 100%.
    const DownloadDecimal huge = static_cast<DownloadDecimal>(INT64_MAX) * 64;
    const std::vector<Row> rows {
        {1, 3, "33%"},
        {299, 300, "99%"},
        {300, 300, "100%"},
        {301, 300, "100%"},
        {0, 300, "0%"},
        {huge - 1, huge, "99%"}, // sums past 64 bits stay exact
        {huge / 2, huge, "50%"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(downloadPercentage(row.received, row.total), row.text);
}

// A pending cancel or restart hides the phase, even on a saved row. A pending return to the page
// has no text of its own, so the phase's text shows through. A saved row with nothing pending has
// no status at all.
TEST(DownloadTransfer, TheStatusFollowsThePendingActionThenThePhase)
{
    using Kind = DownloadPhase::Kind;
    struct Row {
        Kind kind;
        std::optional<DownloadRowAction> pending;
        std::optional<std::string> status;
    };
    const std::vector<Row> rows {
        {Kind::saved, DownloadRowAction::cancel, "Canceling\u2026"},
        {Kind::receiving, DownloadRowAction::restart, "Restarting\u2026"},
        {Kind::failed, DownloadRowAction::returnToPage, "Couldn\u2019t save"},
        {Kind::saved, std::nullopt, std::nullopt},
        {Kind::choosing, std::nullopt, "Preparing\u2026"},
        {Kind::restarting, std::nullopt, "Restarting\u2026"},
        {Kind::saving, std::nullopt, "Saving\u2026"},
        {Kind::cancelled, std::nullopt, "Canceled"},
    };
    for (const Row& row : rows) {
        const auto transfer = rowIn(row.kind);
        transfer->pendingAction.set(row.pending);
        EXPECT_EQ(transfer->status(), row.status) << static_cast<int>(row.kind);
    }

    // Without a total the status can only tell the bytes received, and there is no fraction. With
    // one, 2048 of 4096 gives 0.5; 5000 of 4096 is held at 1.0.
    const auto receiving = rowIn(Kind::receiving);
    receiving->received.set(2048);
    EXPECT_EQ(receiving->status(), downloadReceivedText(2048));
    EXPECT_TRUE(receiving->status()->ends_with(" received"));
    EXPECT_EQ(receiving->fraction(), std::nullopt);
    receiving->total.set(4096);
    EXPECT_EQ(receiving->status(), "50%");
    EXPECT_EQ(receiving->fraction(), 0.5);
    receiving->received.set(5000);
    EXPECT_EQ(receiving->fraction(), 1.0);
}

// Each setCommands with an object calls availability once and copies its two flags into repeatable
// and originAvailable. Assigning the same object again is therefore the way to refresh them, and
// passing null sets both to false.
TEST(DownloadTransfer, CommandsNotifyOnEveryAssignmentAndReReadTheirAvailability)
{
    const auto transfer = rowIn(DownloadPhase::Kind::receiving);
    Notifications commands(transfer->commandsProperty());
    Notifications repeatable(transfer->repeatable);
    int asked = 0;
    auto link = std::make_shared<DownloadRowCommands>();
    // The second flag turns true only from the second call on, so a change in originAvailable
    // proves that the callback was asked again and no earlier answer was reused.
    link->availability = [&] {
        ++asked;
        return DownloadRowCommands::Availability {true, asked > 1};
    };
    transfer->setCommands(link);
    EXPECT_EQ(commands.count, 1);
    EXPECT_TRUE(transfer->repeatable.peek());
    EXPECT_FALSE(transfer->originAvailable.peek());

    transfer->setCommands(link);
    EXPECT_EQ(commands.count, 2) << "the same object notifies again";
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(transfer->originAvailable.peek());
    EXPECT_EQ(repeatable.count, 1) << "an unchanged flag does not notify";

    transfer->setCommands(nullptr);
    EXPECT_EQ(commands.count, 3);
    EXPECT_FALSE(transfer->repeatable.peek());
    EXPECT_FALSE(transfer->originAvailable.peek());
}

// Failed phases compare with their message: the repeated "one" is silent, while "two" counts as a
// new value although the kind is the same. That makes two notifications from three assignments.
TEST(DownloadTransfer, RowsNotifyOnlyOnADifferentValue)
{
    const auto transfer = rowIn(DownloadPhase::Kind::receiving);
    Notifications phase(transfer->phase);
    Notifications received(transfer->received);
    transfer->phase.set(DownloadPhase::of(DownloadPhase::Kind::receiving));
    transfer->received.set(0);
    EXPECT_EQ(phase.count, 0);
    EXPECT_EQ(received.count, 0);
    transfer->phase.set(DownloadPhase::failed("one"));
    transfer->phase.set(DownloadPhase::failed("one"));
    transfer->phase.set(DownloadPhase::failed("two"));
    EXPECT_EQ(phase.count, 2);
}

// A listed row takes its id and start date from the entry and its name from the last part of the
// path, and it is saved from the beginning. The id has to come from the entry for the row to match
// it.
TEST(DownloadTransfer, AListedRowIsTheSavedFileOfItsEntry)
{
    DownloadFolderEntry entry;
    entry.file = {"/downloads/photo.png", {1, 2, 3, 4}, "/downloads"};
    entry.date = testing::noon();
    const auto row = DownloadTransfer::listed(entry.rowID(), entry);
    EXPECT_EQ(row->id(), entry.rowID());
    EXPECT_EQ(row->started(), entry.date);
    EXPECT_EQ(row->name.peek(), "photo.png");
    EXPECT_EQ(row->tileKind.peek(), DownloadTileKind::image);
    EXPECT_EQ(row->phase.peek(), DownloadPhase::saved(entry.file));
    EXPECT_EQ(row->status(), std::nullopt);

    const auto admitted = DownloadTransfer::admitted("a.pdf", testing::noon());
    EXPECT_EQ(admitted->phase.peek().kind, DownloadPhase::Kind::choosing);
    EXPECT_EQ(admitted->tileKind.peek(), DownloadTileKind::pdf);
    // Equal names and dates still give different ids, so two downloads of the same file remain
    // separate rows.
    EXPECT_NE(admitted->id(), DownloadTransfer::admitted("a.pdf", testing::noon())->id());
}

} // namespace
} // namespace plenix::downloads
