// The island's actions end to end in the real bundle: the create button opens the creation
// sheet, a name and Return add the plenix, a rename in the identity band is stored, and the
// deletion sheet deletes the shown plenix with its live page. The library shows each result
// after the bundle has quit.

#include "BundleIslandPanel.h"

namespace {

using namespace plenix::testing;
namespace fixture = plenix::library::testing;

TEST_F(BundleWindow, TheCreateButtonsSheetAddsANamedPlenixAndARenameInTheBandIsStoredBothKeptAfterQuitting)
{
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library");
    QProcess process;
    start(process);
    grabBoard(process, "island-actions-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect panel = expandedPanel(*window);
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    // The pointer over the pill opens the panel; the create button starts a temporary plenix
    // whose sheet shows a moment later, with the name field focused.
    const QPoint create = createButton(panel, 3);
    ASSERT_TRUE(xtestMove(create.x(), create.y()));
    const qsizetype before = m_output.size();
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        // Under load the panel may still be growing when the click lands.
        xtestClick(create.x(), create.y());
        return waitFor(
            process, [&] { return m_output.indexOf("Plenix sheet plenix.create.sheet shown", before) >= 0; },
            std::chrono::seconds(5));
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    const auto sheet = loggedSheet(m_output, "plenix.create.sheet");
    ASSERT_TRUE(sheet.count("plenix.create.name") && sheet.count("plenix.create.confirm")) << m_output.toStdString();
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        QThread::msleep(300);
        shown = screen();
        // The dialog is drawn over the board: its card differs from the backdrop beside it.
        const QRect card = sheet.at("plenix.create.sheet");
        return shown.pixel(card.center()) != shown.pixel(card.right() + 40, card.center().y());
    }));
    shown.copy(area).save(PLENIX_ARTIFACTS_DIR "/island-actions-create-sheet.png");

    // A name of our own replaces the drawn one; Return creates the plenix and closes the sheet.
    ASSERT_TRUE(xtestChord("Control_L", "a"));
    ASSERT_TRUE(xtestType("Reading list"));
    const auto closed = [&] { return m_output.contains("Plenix sheet plenix.create.sheet closed"); };
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (closed())
            return true;
        xtestKeys({"Return"});
        return waitFor(process, closed, std::chrono::seconds(5));
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        return storedText(m_root / "library",
                   "SELECT count(*) FROM plenixes WHERE json_extract(CAST(payload AS TEXT), '$.name') = 'Reading list'")
            == "1";
    })) << m_output.toStdString();
    // The sheet has gone from the screen: the place of its Create button shows the board again.
    const QPoint confirm = sheet.at("plenix.create.confirm").center();
    ASSERT_TRUE(waitFor(process, [&] {
        QThread::msleep(200);
        shown = screen();
        return channelDistance(shown.pixel(confirm), shown.pixel(confirm + QPoint(0, 120))) <= 12;
    })) << m_output.toStdString();
    shown.copy(panel.adjusted(-24, -12, 24, 120)).save(PLENIX_ARTIFACTS_DIR "/island-actions-created.png");

    // The new plenix is selected: its name in the band's field, replaced and submitted, is stored.
    const QRect fourPanel = expandedPanel(*window);
    const QPoint name = nameField(fourPanel);
    ASSERT_TRUE(xtestMove(name.x(), name.y()));
    ASSERT_TRUE(xtestClick(name.x(), name.y()));
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        xtestChord("Control_L", "a");
        xtestType("Renamed");
        xtestKeys({"Return"});
        return waitFor(
                   process,
                   [&] {
            return storedText(m_root / "library",
                       "SELECT count(*) FROM plenixes WHERE json_extract(CAST(payload AS TEXT), '$.name') = 'Renamed'")
                == "1";
                   },
                   std::chrono::seconds(5))
            || (xtestClick(name.x(), name.y()), false);
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();
    ASSERT_TRUE(xtestMove(window->center().x(), window->bottom() - 40));
    stop(process);

    // After quitting the library holds four plenixes, the new one under its new name.
    const fs::path library = m_root / "library";
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM plenixes"), "4");
    EXPECT_EQ(storedText(library,
                  "SELECT count(*) FROM plenixes WHERE json_extract(CAST(payload AS TEXT), '$.name') = 'Renamed'"),
        "1");
    EXPECT_EQ(storedText(library,
                  "SELECT count(*) FROM plenixes WHERE json_extract(CAST(payload AS TEXT), '$.name') = 'Reading list'"),
        "0");

    // A restart shows four plenixes in the strip: the pill is as wide as four buttons make it.
    QProcess again;
    m_output.clear();
    start(again);
    // Whichever plenix the window shows first, its board is drawn.
    static const QRegularExpression shownPlenix(R"( with \d+ frames)");
    ASSERT_TRUE(waitFor(again, [&] { return shownPlenix.match(m_output).hasMatch(); })) << m_output.toStdString();
    ASSERT_TRUE(waitFor(again, [&] {
        QThread::msleep(200);
        shown = screen();
        return browserWindow().has_value() && qGray(shown.pixel(panel.center().x(), panel.bottom() + 80)) > 60;
    })) << m_output.toStdString();
    ASSERT_TRUE(xtestMove(panel.center().x(), panel.top() + 20));
    // Open, the panel's band shows the shown plenix's name field where the board was.
    const QPoint field = nameField(panel);
    ASSERT_TRUE(waitFor(again, [&] {
        QThread::msleep(300);
        shown = screen();
        return channelDistance(shown.pixel(field), shown.pixel(field.x(), panel.bottom() + 60)) > 4;
    })) << m_output.toStdString();
    shown.copy(panel.adjusted(-24, -12, 24, 120)).save(PLENIX_ARTIFACTS_DIR "/island-actions-restarted.png");
    ASSERT_TRUE(xtestMove(window->center().x(), window->bottom() - 40));
    stop(again);
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM plenixes"), "4");
}

TEST_F(BundleIslandPanel, TheDeleteButtonsSheetDeletesTheShownPlenixWithItsLivePageKeptDeletedAfterQuitting)
{
    ColourPages pages;
    writeTwoPlenixesShowing(m_root / "library", pages.address(qRgb(0x20, 0x80, 0xe0)));
    QProcess process;
    start(process);
    grabBoard(process, "island-actions-delete-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect panel = expandedPanel(*window);
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    // The page shows: it is live when the plenix goes.
    ColourArea blue;
    ASSERT_TRUE(waitFor(process, [&] {
        blue = colourArea(screen(), area, qRgb(0x20, 0x80, 0xe0));
        return blue.fillsBox() && blue.box.width() > 100;
    })) << m_output.toStdString();
    screen().copy(area).save(PLENIX_ARTIFACTS_DIR "/island-actions-delete-page.png");

    // The delete button opens the deletion sheet.
    qsizetype before = m_output.size();
    ASSERT_TRUE(openDeletionSheet(process, panel)) << m_output.toStdString();
    const auto sheet = loggedSheet(m_output, "plenix.delete.sheet");
    ASSERT_TRUE(sheet.count("plenix.delete.confirm") && sheet.count("plenix.delete.name")) << m_output.toStdString();
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        QThread::msleep(300);
        shown = screen();
        return true;
    }));
    shown.copy(area).save(PLENIX_ARTIFACTS_DIR "/island-actions-delete-sheet.png");

    // Return never deletes; Delete closes the plenix's page, writes the deletion and closes the
    // sheet by itself.
    ASSERT_TRUE(xtestKeys({"Return"}));
    QThread::msleep(300);
    EXPECT_EQ(m_output.indexOf("Plenix sheet plenix.delete.sheet closed", before), -1);
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM plenixes"), "2");
    before = m_output.size();
    ASSERT_TRUE(click(sheet.at("plenix.delete.confirm")));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.indexOf("Plenix sheet plenix.delete.sheet closed", before) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(before).toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        return storedText(m_root / "library", "SELECT count(*) FROM plenixes") == "1";
    })) << m_output.toStdString();
    QThread::msleep(500);
    shown = screen();
    shown.copy(area).save(PLENIX_ARTIFACTS_DIR "/island-actions-deleted.png");
    ASSERT_TRUE(xtestMove(window->center().x(), window->bottom() - 40));
    stop(process);
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM plenixes"), "1");
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM frames"), "1");
}

} // namespace
