/*
 * Checks one download row as a user meets it: what it shows in each phase, which buttons appear on
 * hover or focus, and what pointer, keyboard and accessibility actions set off. A test makes a
 * transfer, attaches recorded commands where actions matter, and puts the row in a window with
 * place() or showIn(). It then changes the transfer's phase, progress or pending action and reads
 * the result from the visible child widgets, found by object name. Pointer input goes through the
 * display server and arrives later, so those tests wait for its effect.
 */
#include "app/downloads/views/DownloadTransferRow.h"

#include "../panel/DownloadPanelTesting.h"
#include "DownloadViewsTesting.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using plenix::testing::waitFor;
using namespace testing;

// Tests with a single row use the shared window through place(). Tests that loop over cases give
// each case a window of its own through showIn(), so that focus and hover don't carry over.
class DownloadTransferRowTest : public ::testing::Test {
protected:
    // A row in the window, under an empty line edit that takes the focus first.
    DownloadTransferRow& place(const DownloadTransferRef& transfer, bool reduced = true)
    {
        // A window takes one layout, so place() is called once in a test.
        auto* layout = new QVBoxLayout(&host.window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        before = new QLineEdit(&host.window);
        layout->addWidget(before);
        DownloadRowCallbacks callbacks;
        callbacks.dismiss = [this] { ++dismissed; };
        callbacks.openFile = [this](const SavedDownloadFile& file) { opened.push_back(file); };
        callbacks.reveal = [this](const SavedDownloadFile& file) { revealed.push_back(file); };
        callbacks.pressChanged = [this](bool pressed) { presses.push_back(pressed); };
        row = new DownloadTransferRow(transfer, theme(), std::move(callbacks), &bindings, &host.window);
        // Reduced motion is the default here, so that values can be read right after a change.
        row->setReduced(reduced);
        layout->addWidget(row);
        layout->addStretch();
        EXPECT_TRUE(host.show());
        // Focus inside the row would bring up its actions as hovering does, so it is parked in the
        // field once the window is shown.
        before->setFocus();
        return *row;
    }

    // A row of its own window, below a line edit when asked; the window is shown.
    DownloadTransferRow* showIn(Window& window, const DownloadTransferRef& transfer, DownloadRowBindings& rowBindings,
        QLineEdit** field = nullptr)
    {
        // The caller keeps the window and the bindings. The row and the optional field belong to
        // the window and end with it, so the returned pointers hold only as long as the window
        // does.
        auto* layout = new QVBoxLayout(&window.window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (field) {
            *field = new QLineEdit(&window.window);
            layout->addWidget(*field);
        }
        auto* shown = new DownloadTransferRow(transfer, theme(), {}, &rowBindings, &window.window);
        shown->setReduced(true);
        layout->addWidget(shown);
        layout->addStretch();
        EXPECT_TRUE(window.show());
        if (field)
            (*field)->setFocus();
        return shown;
    }

    // A transfer under way with the given count of bytes. An empty total means that the size is
    // unknown, and then there is no share to show.
    static DownloadTransferRef receiving(std::int64_t received, std::optional<std::int64_t> total)
    {
        auto transfer = rowIn(Kind::receiving, "report.pdf");
        transfer->received.set(received);
        transfer->total.set(total);
        return transfer;
    }

    // Moves the real pointer, and the enter or leave event follows later, so callers wait for what
    // it changes. A failed ASSERT here leaves only this helper, not the test.
    void hover(bool on) const
    {
        // Off: well below the row, where no test window lies.
        const QPoint point = on ? globalCentre(row) : row->mapToGlobal(QPoint(row->width() / 2, 400));
        ASSERT_TRUE(plenix::testing::xtestMove(point.x(), point.y()));
    }

    // Gives the name that assistive tools read, or an empty string when no status is visible.
    QString shownStatus() const
    {
        QWidget* status = visibleChild(row, "downloads.status");
        return status ? accessibleText(status, QAccessible::Name) : QString();
    }
    // Tells the two places of the status apart: within the text column as a detail, or elsewhere
    // in the row.
    bool statusIsDetail() const
    {
        QWidget* status = visibleChild(row, "downloads.status");
        return status && status->parentWidget() == row->textColumn();
    }

    Window host;
    QLineEdit* before = nullptr;
    DownloadTransferRow* row = nullptr;
    DownloadRowBindings bindings;
    int dismissed = 0;
    std::vector<SavedDownloadFile> opened;
    std::vector<SavedDownloadFile> revealed;
    // Gets true when a press begins and false when it ends, so one click adds two entries.
    std::vector<bool> presses;
};

// Tile and name are not buttons themselves. A click on either must still reach the open button,
// while the reveal button keeps its own click.
TEST_F(DownloadTransferRowTest, ASavedRowShowsTileNameAndRevealAndAClickAnywhereOpens)
{
    auto transfer = rowIn(Kind::saved, "photo.png");
    SavedDownloadFile file {"/downloads/photo.png", {}, "/downloads"};
    transfer->phase.set(DownloadPhase::saved(file));
    place(transfer);
    EXPECT_EQ(row->objectName(), utf8("downloads.transfer.") + QString::fromStdString(transfer->id().text()));
    // Putting the whole name in capitals and then restoring the prefix changes nothing only if the
    // id has no small letters.
    EXPECT_EQ(row->objectName(), row->objectName().toUpper().replace("DOWNLOADS.TRANSFER.", "downloads.transfer."));
    ASSERT_TRUE(visibleChild(row, "downloads.row.reveal"));
    EXPECT_EQ(accessibleText(visibleChild(row, "downloads.row.reveal"), QAccessible::Name),
        utf8("Open in File Manager"));
    EXPECT_EQ(accessibleText(visibleChild(row, "downloads.filename"), QAccessible::Name), utf8("photo.png"));
    ASSERT_TRUE(visibleChild(row, "downloads.row.open"));
    EXPECT_EQ(accessibleText(visibleChild(row, "downloads.row.open"), QAccessible::Name), utf8("Open photo.png"));
    // The controls checked below could come up on hover, so their absence is only worth checking
    // with the pointer on the row.
    hover(true);
    ASSERT_TRUE(waitFor([&] { return row->underMouse(); }, 5000));
    for (const char* hidden :
        {"downloads.status", "downloads.row.cancel", "downloads.row.restart", "downloads.row.origin"})
        EXPECT_FALSE(visibleChild(row, hidden)) << hidden;

    // A click on the tile and one on the name both reach the open button.
    const QPoint tile = row->mapToGlobal(QPoint(6 + 16, DownloadTransferRow::height / 2));
    const QPoint name = globalCentre(visibleChild(row, "downloads.filename"));
    for (const QPoint point : {tile, name}) {
        // Counted before the click, so that each click must add exactly one opened file.
        const std::size_t count = opened.size();
        ASSERT_TRUE(clickAt(point));
        ASSERT_TRUE(waitFor([&] { return opened.size() == count + 1; }, 5000));
        EXPECT_EQ(opened.back(), file);
    }
    // Two clicks give two pairs. This is compared before the reveal button is clicked, so it
    // covers the open button alone.
    EXPECT_EQ(presses, (std::vector<bool> {true, false, true, false}));
    ASSERT_TRUE(clickAt(globalCentre(visibleChild(row, "downloads.row.reveal"))));
    ASSERT_TRUE(waitFor([&] { return revealed.size() == 1; }, 5000));
    EXPECT_EQ(revealed.front(), file);
}

// At rest the status is short and stands outside the text column. On hover it gets longer and
// moves into that column, and the cancel button appears. When the pointer leaves, both changes
// must be undone.
TEST_F(DownloadTransferRowTest, AReceivingRowShowsItsShareAndItsActionsWhileHovered)
{
    const struct {
        const char* name;
        std::optional<std::int64_t> total;
        const char* resting;
        const char* hovered;
        bool fill;
    } cases[] = {
        {"known total", 1000, "42%", "42% downloaded", true},
        {"unknown total", std::nullopt, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts away from where the row comes.
        ASSERT_TRUE(plenix::testing::xtestMove(900, 700));
        Window window;
        auto transfer = receiving(420, c.total);
        RecordedCommands commands;
        commands.attach(transfer);
        // The keyboard stays on a field: focus on the row would show its actions too.
        QLineEdit* field = nullptr;
        // Stored in the fixture because hover(), shownStatus() and statusIsDetail() all work on
        // that pointer.
        row = showIn(window, transfer, bindings, &field);
        const QString received = QString::fromStdString(downloadReceivedText(420));
        const QString resting = c.resting ? utf8(c.resting) : received;
        const QString hovered = c.hovered ? utf8(c.hovered) : received;
        EXPECT_EQ(shownStatus(), resting);
        EXPECT_FALSE(statusIsDetail());
        EXPECT_FALSE(visibleChild(row, "downloads.row.cancel"));
        if (c.fill) {
            EXPECT_NEAR(row->shownFillWidth(), 0.42 * row->width(), 1);
            const QImage image = row->grab().toImage();
            // With the fill ending at 42% of the width, a pixel at 30% lies on it and one at 60%
            // beyond it. Both are taken close to the top edge.
            EXPECT_NE(image.pixelColor(int(0.3 * row->width()), 2), image.pixelColor(int(0.6 * row->width()), 2));
        } else {
            EXPECT_EQ(row->shownFillWidth(), 0);
        }
        hover(true);
        ASSERT_TRUE(waitFor([&] { return visibleChild(row, "downloads.row.cancel") != nullptr; }, 5000));
        EXPECT_EQ(shownStatus(), hovered);
        EXPECT_TRUE(statusIsDetail());
        if (c.fill) {
            QDir().mkpath(PLENIX_ARTIFACTS_DIR);
            (void)waitFor([] { return false; }, 300);
            row->grab().save(PLENIX_ARTIFACTS_DIR "/downloads-row-receiving-hovered.png");
        }
        EXPECT_FALSE(visibleChild(row, "downloads.row.restart"));
        hover(false);
        ASSERT_TRUE(waitFor([&] { return visibleChild(row, "downloads.row.cancel") == nullptr; }, 5000));
        EXPECT_EQ(shownStatus(), resting);
        // The window is destroyed at the end of this pass and the row with it, so the fixture must
        // not keep the pointer.
        row = nullptr;
    }
}

// The visible text, the tooltip and the accessible name and value can all differ. The name stays
// short, and the value carries the reason for a failure.
TEST_F(DownloadTransferRowTest, SettledRowsShowTheirRecoveryAndPendingActionsTheirStatus)
{
    const std::string failure = "The server refused the download.";
    // Shown only when the row itself has no way to start again: not repeatable and its page gone.
    // In the other cases a button takes the place of the advice.
    const QString hint = utf8(" \u00b7 Start again on the original page.");
    const struct {
        const char* name;
        DownloadPhase phase;
        bool repeatable, origin;
        std::optional<DownloadRowAction> pending;
        QString shown, tooltip, label, value;
        const char* button;
    } cases[] = {
        {"failed, not repeatable, page gone", DownloadPhase::failed(failure), false, false, {},
            utf8("Couldn\u2019t save") + hint, QString::fromStdString(failure) + hint, utf8("Couldn\u2019t save"),
            QString::fromStdString(failure) + hint, nullptr},
        {"cancelled with its page", DownloadPhase::of(Kind::cancelled), false, true, {}, utf8("Canceled"),
            utf8("Canceled"), utf8("Canceled"), QString(), "downloads.row.origin"},
        {"repeatable", DownloadPhase::failed(failure), true, true, {}, QString::fromStdString(failure),
            QString::fromStdString(failure), utf8("Couldn\u2019t save"), QString::fromStdString(failure),
            "downloads.row.restart"},
        {"pending return", DownloadPhase::of(Kind::receiving), false, true, DownloadRowAction::returnToPage,
            utf8("42%"), utf8("42%"), utf8("42%"), QString(), "downloads.row.cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transfer = receiving(42, 100);
        RecordedCommands commands;
        // Both flags are set before attach(), so the transfer has them from the start and needs no
        // refreshActions().
        commands.restart = c.repeatable;
        commands.origin = c.origin;
        commands.attach(transfer);
        transfer->phase.set(c.phase);
        transfer->pendingAction.set(c.pending);
        Window window;
        auto* shown = showIn(window, transfer, bindings);
        QWidget* detail = visibleChild(shown, "downloads.status");
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->parentWidget(), shown->textColumn());
        EXPECT_EQ(accessibleText(detail, QAccessible::Name), c.label);
        EXPECT_EQ(accessibleText(detail, QAccessible::Value), c.value);
        EXPECT_EQ(detail->toolTip(), c.tooltip);
        for (const char* button : {"downloads.row.cancel", "downloads.row.restart", "downloads.row.origin"}) {
            // A case without a button name expects none of the three. The others expect exactly
            // the one they name, so at most one action is offered at a time.
            const bool expected = c.button && std::string(button) == c.button;
            EXPECT_EQ(visibleChild(shown, button) != nullptr, expected) << button;
        }
        if (c.pending) {
            // While another action is pending the cancel button keeps its place but can't be used.
            EXPECT_FALSE(visibleChild(shown, "downloads.row.cancel")->isEnabled());
        }
        EXPECT_EQ(shown->detailText(), c.shown);
    }
}

// Two quick clicks on the same button must give one command. Since a mouse press leaves focus in
// the field, the row also has no focus to give back later.
TEST_F(DownloadTransferRowTest, ADoubleClickActsOnceAndAMousePressMovesNoFocus)
{
    auto transfer = receiving(10, 100);
    RecordedCommands commands;
    commands.attach(transfer);
    place(transfer);
    hover(true);
    ASSERT_TRUE(waitFor([&] { return visibleChild(row, "downloads.row.cancel") != nullptr; }, 5000));
    QWidget* cancel = visibleChild(row, "downloads.row.cancel");
    const QPoint at = globalCentre(cancel);
    // The wait after this lets 400 milliseconds of events pass, so that a second command would
    // have been recorded by the time of the check.
    ASSERT_TRUE(plenix::testing::xtestButton(at.x(), at.y(), 1, 2));
    (void)waitFor([] { return false; }, 400);
    EXPECT_EQ(commands.performed, (std::vector<DownloadRowAction> {DownloadRowAction::cancel}));
    EXPECT_TRUE(before->hasFocus());
    EXPECT_FALSE(row->restoresActionFocus());
}

// Follows keyboard focus through a cancel. The button can't keep focus while its action is
// pending, so the text column holds it and the row remembers to move it on. It lands on restart if
// there is one, else on the page button, else it stays on the text.
TEST_F(DownloadTransferRowTest, SpaceOnAFocusedCancelGivesFocusBackWhenTheCancelEnds)
{
    const struct {
        const char* name;
        bool repeatable, origin;
        const char* lands;
    } cases[] = {
        {"repeatable", true, true, "downloads.row.restart"},
        {"not repeatable, page open", false, true, "downloads.row.origin"},
        {"page gone", false, false, "downloads.row.text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transfer = receiving(10, 100);
        RecordedCommands commands;
        // Leaves the action pending after it is performed, as a cancel that takes time would,
        // until the test clears it below.
        commands.marksPending = true;
        commands.attach(transfer);
        Window window;
        auto* shown = showIn(window, transfer, bindings);
        shown->textColumn()->setFocus(Qt::TabFocusReason);
        // The cancel button appears because focus is in the row, and only then is it there for Tab
        // to reach.
        ASSERT_TRUE(waitFor([&] { return visibleChild(shown, "downloads.row.cancel") != nullptr; }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), visibleChild(shown, "downloads.row.cancel"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(commands.performed, (std::vector<DownloadRowAction> {DownloadRowAction::cancel}));
        EXPECT_EQ(QApplication::focusWidget(), shown->textColumn());
        // This mark is what later separates a row that owes focus to its next button from one the
        // user merely moved to.
        EXPECT_TRUE(shown->restoresActionFocus());
        EXPECT_EQ(accessibleText(visibleChild(shown, "downloads.status"), QAccessible::Name), utf8("Canceling\u2026"));
        // The controller settles the row, then ends the action and re-reads what it offers.
        commands.restart = c.repeatable;
        // What the row may offer changes when the cancel ends, and the row learns of it through
        // refreshActions(). Focus can't settle before that, since the button it goes to may not
        // exist yet.
        commands.origin = c.origin;
        transfer->phase.set(DownloadPhase::of(Kind::cancelled));
        transfer->pendingAction.set(std::nullopt);
        transfer->refreshActions();
        ASSERT_TRUE(waitFor(
            [&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == utf8(c.lands); },
            5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        // The mark is used up once focus has landed, so a later change of the row will not pull
        // focus again.
        EXPECT_FALSE(shown->restoresActionFocus());
    }
}

// Tab goes to the one action the phase calls for: cancel while receiving, even if the row could
// restart, then restart before the page button.
TEST_F(DownloadTransferRowTest, TabFromTheTextColumnGoesToTheRowsActionAndShiftTabIsLeftToQt)
{
    const struct {
        const char* name;
        DownloadPhase phase;
        bool repeatable, origin;
        const char* lands;
    } cases[] = {
        {"receiving, repeatable", DownloadPhase::of(Kind::receiving), true, true, "downloads.row.cancel"},
        {"failed, repeatable", DownloadPhase::failed("x"), true, true, "downloads.row.restart"},
        {"cancelled, page open", DownloadPhase::of(Kind::cancelled), false, true, "downloads.row.origin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transfer = receiving(10, 100);
        RecordedCommands commands;
        commands.restart = c.repeatable;
        commands.origin = c.origin;
        commands.attach(transfer);
        transfer->phase.set(c.phase);
        Window window;
        QLineEdit* field = nullptr;
        auto* shown = showIn(window, transfer, bindings, &field);
        shown->textColumn()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return shown->textColumn()->hasFocus(); }, 5000));
        QTest::keyClick(shown->textColumn(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), utf8(c.lands));
        // Tab has moved focus to the button, so it is put back before the other direction is
        // tried.
        shown->textColumn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(shown->textColumn(), Qt::Key_Backtab, Qt::ShiftModifier);
        // The line edit stands before the row in the window, so the ordinary focus order leads
        // back to it.
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}

// Focus on a button is noted in the bindings in both modes, but only a search turns it into a
// selection. The second part checks that the accessibility actions come and go with the state of
// the transfer.
TEST_F(DownloadTransferRowTest, FocusSelectsOnlyWhileSearchingAndAccessibilityActionsOnlyWhileReceiving)
{
    for (const bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "searching" : "not searching");
        auto transfer = rowIn(Kind::saved, "notes.txt");
        transfer->phase.set(DownloadPhase::saved({"/d/notes.txt", {}, "/d"}));
        Window window;
        // Each pass has its own bindings, so a selection from one pass can't show up in the other.
        DownloadRowBindings own;
        QLineEdit* field = nullptr;
        auto* shown = showIn(window, transfer, own, &field);
        shown->setSearching(searching);
        visibleChild(shown, "downloads.row.open")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(own.openFocus(), transfer->id());
        EXPECT_EQ(own.selected().has_value(), searching);
        EXPECT_EQ(shown->highlighted(), searching);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
        ASSERT_TRUE(element);
        EXPECT_EQ(bool(element->state().selected), searching);
        // Cleared so that focus on the reveal button has to make the selection again, rather than
        // the one from the open button being seen twice.
        own.setSelected(std::nullopt);
        visibleChild(shown, "downloads.row.reveal")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(own.selected().has_value(), searching);
    }

    auto transfer = receiving(10, 100);
    RecordedCommands commands;
    commands.restart = true;
    commands.attach(transfer);
    Window window;
    auto* shown = showIn(window, transfer, bindings);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(shown)->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), (QStringList {"Cancel", "Restart"}));
    actions->doAction(QStringLiteral("Restart"));
    EXPECT_EQ(commands.performed, (std::vector<DownloadRowAction> {DownloadRowAction::restart}));
    // A pending action takes away all the names, even though the transfer is still receiving. It
    // is cleared again before the phase changes, so each reason is checked alone.
    transfer->pendingAction.set(DownloadRowAction::restart);
    EXPECT_TRUE(actions->actionNames().isEmpty());
    transfer->pendingAction.set(std::nullopt);
    transfer->phase.set(DownloadPhase::of(Kind::cancelled));
    EXPECT_TRUE(actions->actionNames().isEmpty());
    // An assistive tool may still call an action from a list it read earlier. The row must ignore
    // it, so the restart stays the only command.
    actions->doAction(QStringLiteral("Cancel"));
    EXPECT_EQ(commands.performed.size(), 1u);
}

// The fill follows the received share in both modes, and only the way there differs.
TEST_F(DownloadTransferRowTest, WithReducedMotionTheFillJumpsOtherwiseItEasesThere)
{
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced" : "full motion");
        auto transfer = receiving(100, 1000);
        Window window;
        auto* shown = showIn(window, transfer, bindings);
        shown->setReduced(reduced);
        // The row was shown with 100 of 1000 bytes, so its fill rests at about a tenth of the
        // width before the count jumps to 600.
        const double start = shown->shownFillWidth();
        transfer->received.set(600);
        const double target = 0.6 * shown->width();
        if (reduced) {
            EXPECT_NEAR(shown->shownFillWidth(), target, 1);
        } else {
            // No event has run since the change, so an eased fill has not left its start yet. A
            // fill that jumped would fail here.
            EXPECT_NEAR(shown->shownFillWidth(), start, 1);
            EXPECT_TRUE(waitFor([&] { return std::abs(shown->shownFillWidth() - target) < 1; }, 3000));
        }
    }
}

} // namespace
} // namespace plenix::downloads
