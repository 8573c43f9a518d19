// An archived tab brought back through the command bar in the real bundle: three frames A, B and
// C on loopback pages, written by SQL; B archived from the rail's menu, then Ctrl+T, part of B's
// title, and B's row under "Archived frames" chosen with the keyboard. The rows and the rail's
// order are read from the host's log, the board from the screen and the library by SQL.

#include "BundleCommandBar.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

// The rows top to bottom, and which of them is highlighted.
struct Rows {
    QStringList all;
    qsizetype highlighted = -1;
    QStringList archived; // the rows under "Archived frames"
};

Rows rows(const QString& output)
{
    Rows found;
    for (const auto& [title, identifiers] : listedRows(output))
        for (const QString& row : identifiers) {
            const bool marked = row.endsWith(QLatin1Char('*'));
            if (marked)
                found.highlighted = found.all.size();
            found.all.push_back(marked ? row.chopped(1) : row);
            if (title == QStringLiteral("Archived frames"))
                found.archived.push_back(found.all.back());
        }
    return found;
}

double storedX(const fs::path& library, const char* frame)
{
    const std::string query = "SELECT json_extract(CAST(payload AS TEXT), '$.placement.x') FROM frames WHERE id = '"
        + std::string(frame) + "'";
    return std::stod("0" + storedText(library, query.c_str()));
}

TEST_F(BundleCommandBar, AnArchivedTabChosenUnderArchivedFramesComesBackBetweenItsNeighbours)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xc0, 0), blue = qRgb(0, 0, 0xff);
    host::testing::writeFramesShowing(m_root / "library",
        {pages.address(red), pages.address(green), pages.address(blue)},
        {"Amber Orchard", "Bramble Lighthouse", "Cobalt Quarry"});
    const QString a = QString::fromLatin1(fixture::frame1), b = QString::fromLatin1(fixture::frame2),
                  c = QString::fromLatin1(fixture::frame3);

    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 3 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    ASSERT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return colourArea(screen, area, red).fillsBox() && colourArea(screen, area, green).fillsBox()
            && colourArea(screen, area, blue).fillsBox();
    })) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        return railTabs(m_output) == QStringList {a, b, c};
    })) << m_output.toStdString();

    // B's row on the rail, the second; its menu ends in "Archive Tab".
    const QRect rail = railFor(*window, 3);
    const QPoint second(rail.left() + 4 + 16, rail.top() + 8 + 33 + 16);
    ASSERT_TRUE(xtestButton(second.x(), second.y(), 3));
    QThread::msleep(400);
    ASSERT_TRUE(xtestKeys({"Up", "Return"}));
    ASSERT_TRUE(waitFor(process, [&] { return railTabs(m_output) == QStringList {a, c}; })) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return !colourArea(screen, area, green).fillsBox() && colourArea(screen, area, red).fillsBox()
            && colourArea(screen, area, blue).fillsBox();
    })) << m_output.toStdString();
    save(grabScreen(), area, "bundle-tab-archive-archived");

    // The command bar over the board: part of B's title lists it under "Archived frames".
    const QPoint backdrop(area.center().x(), area.bottom() - 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"b"}, {"r"}, {"a"}, {"m"}, {"b"}}));
    Rows listed;
    ASSERT_TRUE(waitFor(process, [&] {
        listed = rows(m_output);
        return listed.archived.size() == 1 && listed.archived.front().endsWith(b) && listed.highlighted >= 0;
    })) << m_output.toStdString();
    // Down to B's row, one step at a time as the log confirms each.
    const QString archived = listed.archived.front();
    for (int step = 0; step < 10 && listed.all.value(listed.highlighted) != archived; ++step) {
        const qsizetype from = listed.highlighted;
        ASSERT_TRUE(strokes({{listed.all.indexOf(archived) > from ? "Down" : "Up"}}));
        ASSERT_TRUE(waitFor(process, [&] {
            listed = rows(m_output);
            return listed.highlighted != from;
        })) << m_output.toStdString();
    }
    ASSERT_EQ(listed.all.value(listed.highlighted), archived) << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-tab-archive-row");
    ASSERT_TRUE(strokes({{"Return"}}));

    // B stands again between A and C: on the rail and on the board.
    EXPECT_TRUE(waitFor(process, [&] {
        return railTabs(m_output) == QStringList {a, b, c};
    })) << m_output.toStdString();
    QImage screen;
    ColourArea left, middle, right;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        left = colourArea(screen, area, red);
        middle = colourArea(screen, area, green);
        right = colourArea(screen, area, blue);
        return left.fillsBox() && middle.fillsBox() && right.fillsBox();
    })) << m_output.toStdString();
    EXPECT_LT(left.box.center().x(), middle.box.center().x());
    EXPECT_LT(middle.box.center().x(), right.box.center().x());
    save(screen, area, "bundle-tab-archive-reopened");
    stop(process);

    // The library forgets the archive and keeps B's place between its neighbours.
    const auto archivedAt = [&](const QString& frame) {
        const std::string query =
            "SELECT ifnull(json_extract(CAST(payload AS TEXT), '$.archivedAt'), 'none') FROM frames"
            " WHERE id = '"
            + frame.toStdString() + "'";
        return storedText(m_root / "library", query.c_str());
    };
    EXPECT_EQ(archivedAt(b), "none");
    EXPECT_EQ(archivedAt(a), "none");
    EXPECT_LT(storedX(m_root / "library", fixture::frame1), storedX(m_root / "library", fixture::frame2));
    EXPECT_LT(storedX(m_root / "library", fixture::frame2), storedX(m_root / "library", fixture::frame3));
}

} // namespace
} // namespace plenix::testing
