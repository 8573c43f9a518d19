// The command bar's rows in the real bundle: typing part of a stored frame's title lists that
// frame under the open tabs, highlighted, with the Google search closing the actions; Down moves
// the highlight; a typed address puts opening it first. The rows are read from the host's log.

#include "BundleCommandBar.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

QString highlightedRow(const QString& output)
{
    for (const auto& [title, rows] : listedRows(output))
        for (const QString& row : rows)
            if (row.endsWith(QLatin1Char('*')))
                return row.chopped(1);
    return {};
}

} // namespace

TEST_F(BundleCommandBar, TypingPartOfAFramesTitleListsItsTabHighlightedAndDownMovesTheHighlight)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0);
    const QRgb blue = qRgb(0, 0, 0xff);
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue)},
        {"Crimson Harbour", "Teal Meadow"});
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 2 frames")) << m_output.toStdString();
    const std::optional<QRect> onScreen = shownArea(process);
    ASSERT_TRUE(onScreen) << m_output.toStdString();
    const QRect area = *onScreen;
    ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, red).fillsBox(); }))
        << m_output.toStdString();
    const QPoint backdrop(area.center().x(), area.bottom() - 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    QThread::msleep(300);

    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"c"}, {"r"}, {"i"}, {"m"}}));
    // The frame's tab leads the open tabs, highlighted; the Google search closes the actions.
    ASSERT_TRUE(waitFor(process, [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.front().first == QStringLiteral("Open tabs")
            && sections.front().second.value(0).startsWith(QStringLiteral("commandBar.frame.F1000000"))
            && sections.front().second.value(0).endsWith(QLatin1Char('*'))
            && sections.back().first == QStringLiteral("Actions")
            && sections.back().second.value(sections.back().second.size() - 1) == QStringLiteral("commandBar.google");
    })) << m_output.toStdString();
    const QString tab = highlightedRow(m_output);
    // Beside the rows, the preview card shows the frame's title and address.
    EXPECT_TRUE(waitFor(process, [&] {
        const qsizetype at = m_output.lastIndexOf(QStringLiteral("The command bar previews "));
        const QString line = m_output.mid(at).section(QLatin1Char('\n'), 0, 0);
        return at >= 0 && line.contains(QStringLiteral("commandBar.preview.F1000000-0000-4000-8000-000000000001 \""))
            && line.endsWith(QStringLiteral(" at \"%1\"").arg(QString::fromStdString(pages.address(red))));
    })) << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-command-bar-rows-typed");

    ASSERT_TRUE(strokes({{"Down"}}));
    ASSERT_TRUE(waitFor(process, [&] {
        const QString now = highlightedRow(m_output);
        return !now.isEmpty() && now != tab;
    })) << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-command-bar-rows-down");
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();

    // A typed address: opening it comes first.
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 2)")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"e"}, {"x"}, {"a"}, {"m"}, {"p"}, {"l"}, {"e"}, {"period"}, {"o"}, {"r"}, {"g"}}));
    EXPECT_TRUE(waitFor(process, [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.front().second.value(0) == QStringLiteral("commandBar.openURL*");
    })) << m_output.toStdString();
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-command-bar-rows-address");
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, "The command bar is hidden (opening 2)")) << m_output.toStdString();
    stop(process);
}

} // namespace plenix::testing
